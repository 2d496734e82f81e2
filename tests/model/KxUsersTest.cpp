#include "model/KxUsers.h"
#include "SmallStack.h"
#include "base/Exceptions.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kx {
namespace {

// A design as the desktop designer stores it: an administrator without
// restrictions (role -1 by its role id), a clerk with rights on some forms,
// and a user whose role was deleted from the design.
const char* UsersXml = R"(<?xml version="1.0"?>
<users>
  <user id="1" name="Admin" password="21232F297A57A5A743894A0E4A801FC3" roleid="-1"/>
  <user id="2" name="Иван &amp; Co" password="5f4dcc3b5aa765d61d8327deb882cf99" roleid="10"/>
  <user id="3" name="ghost" password="x" roleid="99"/>
</users>)";

const char* RolesXml = R"(<roles>
  <role id="10" name="Clerk &amp; Co" intfid="7">
    <fright form="1" visible="1" adding="1" editing="0" deleting="0"
            selcond="[City] = 'A&amp;B'" editcond="[Sum] &lt; 100" delcond="" applyselcondtoobj="1">
      <cright name="Price" visible="0" editing="0"/>
      <cright name="" visible="0" editing="1"/>
    </fright>
    <fright form="2" visible="0"/>
    <fright form="3" visible="true" adding="yes"/>
    <rright report="5" visible="0"/>
  </role>
  <role id="11" name="NoIntf" intfid="42"/>
</roles>)";

const char* IntfsXml = R"(<interfaces>
  <interface id="6" name="Main" default="1">
    <tab fmid="1"/><tab fmid="3"/>
    <menuitem kind="0" caption="Sales">
      <menuitem kind="2" caption="Customers" id="1"/>
      <menuitem kind="0" caption="More">
        <menuitem kind="0" caption="Deep"><menuitem kind="3" caption="R &amp; D" id="5"/></menuitem>
      </menuitem>
      <menuitem kind="1"/>
    </menuitem>
    <menuitem kind="2" caption="Products" id="2"/>
  </interface>
  <interface id="7" name="Clerk"/>
</interfaces>)";

class KxUsersTest : public ::testing::Test {
protected:
  void SetUp() override {
    M.Users.LoadFromString(UsersXml);
    M.Roles.LoadFromString(RolesXml);
    M.Intfs.LoadFromString(IntfsXml);
  }
  TkxUserManager M;
};

TEST_F(KxUsersTest, FormChecks) {
  struct Case {
    int32_t Role, Form;
    bool Visible, Adding, Editing, Deleting;
  } Cases[] = {
      {-1, 1, true, true, true, true},     // no restriction
      {10, 1, true, true, false, false},   // the right's flags
      {10, 2, false, false, false, false}, // absent flags read as false
      {10, 3, false, false, false, false}, // only the text "1" is true
      {10, 9, true, true, true, true},     // no right record allows
      {99, 1, false, false, false, false}, // a role that does not exist gets nothing
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << "role " << C.Role << " form " << C.Form);
    EXPECT_EQ(M.CheckFormVisible(C.Role, C.Form), C.Visible);
    EXPECT_EQ(M.CheckFormAdding(C.Role, C.Form), C.Adding);
    EXPECT_EQ(M.CheckFormEditing(C.Role, C.Form), C.Editing);
    EXPECT_EQ(M.CheckFormDeleting(C.Role, C.Form), C.Deleting);
  }
}

TEST_F(KxUsersTest, ConditionsAreDecodedOnce) {
  EXPECT_EQ(M.GetSelCond(10, 1), "[City] = 'A&B'");
  EXPECT_EQ(M.GetEditCond(10, 1), "[Sum] < 100");
  EXPECT_EQ(M.GetDelCond(10, 1), "");
  EXPECT_TRUE(M.GetApplySelCondToObj(10, 1));
  EXPECT_FALSE(M.GetApplySelCondToObj(10, 2)); // attribute absent
  EXPECT_FALSE(M.GetApplySelCondToObj(10, 9)); // no right
  for (int32_t Role : {-1, 99}) {
    EXPECT_EQ(M.GetSelCond(Role, 1), "");
    EXPECT_FALSE(M.GetApplySelCondToObj(Role, 1));
  }
}

TEST_F(KxUsersTest, ControlAndReportRights) {
  EXPECT_FALSE(M.CheckControlVisible(10, 1, "Price"));
  EXPECT_TRUE(M.CheckControlVisible(10, 1, "price")); // names compare exactly
  EXPECT_TRUE(M.CheckControlVisible(10, 1, ""));      // the empty name is always visible...
  EXPECT_TRUE(M.CheckControlEditing(10, 1, ""));      // ...but editing uses its right
  EXPECT_FALSE(M.CheckControlEditing(10, 1, "Price"));
  EXPECT_TRUE(M.CheckControlEditing(10, 9, "Price"));
  EXPECT_TRUE(M.CheckControlVisible(-1, 1, "Price"));
  EXPECT_FALSE(M.CheckControlVisible(99, 1, "Price"));
  EXPECT_FALSE(M.CheckReportVisible(10, 5));
  EXPECT_TRUE(M.CheckReportVisible(10, 6));
  EXPECT_TRUE(M.CheckReportVisible(-1, 5));
  EXPECT_FALSE(M.CheckReportVisible(99, 5));
}

TEST_F(KxUsersTest, UsersAndNames) {
  ASSERT_EQ(M.Users.Count(), 3);
  EXPECT_EQ(M.Users.FindUserByName("ADMIN")->Id, 1);
  EXPECT_EQ(M.Users.FindUserByName("иван & co")->Id, 2); // the program's escapes decoded
  EXPECT_EQ(M.Users.FindUser(2)->Password, "5f4dcc3b5aa765d61d8327deb882cf99");
  EXPECT_EQ(M.Roles.FindRole(10)->Name, "Clerk &amp; Co"); // role names stay raw
  EXPECT_EQ(M.Users.FindUser(4), nullptr);
  EXPECT_EQ(M.Users.AddUser()->Id, 4);
}

TEST_F(KxUsersTest, Interfaces) {
  EXPECT_EQ(M.GetIntf(10)->Name, "Clerk");
  EXPECT_EQ(M.GetIntf(11)->Name, "Main"); // intfid names no interface: the default
  EXPECT_EQ(M.GetIntf(-1)->Name, "Main");
  const TkxIntf* I = M.Intfs.FindIntf(6);
  ASSERT_EQ(I->Tabs.Count(), 2);
  EXPECT_EQ(I->Tabs.GetTab(1), 3);
  ASSERT_EQ(I->Menu.Count(), 2);
  const TkxMenuItem* Sales = I->Menu.GetMenuItem(0);
  ASSERT_EQ(Sales->Items.Count(), 3);
  EXPECT_EQ(Sales->Items.GetMenuItem(2)->Kind, miDiv);
  const TkxMenuItem* Deep = Sales->Items.GetMenuItem(1)->Items.GetMenuItem(0);
  EXPECT_EQ(Deep->Caption, "Deep");
  ASSERT_EQ(Deep->Items.Count(), 1);
  EXPECT_EQ(Deep->Items.GetMenuItem(0)->Caption, "R & D");
  EXPECT_EQ(Deep->Items.GetMenuItem(0)->Kind, miReport);
  EXPECT_EQ(I->Menu.GetMenuItem(1)->Caption, "Products");

  TkxIntfList NoDefault;
  NoDefault.LoadFromString(R"(<i><interface id="1" name="x"/></i>)");
  EXPECT_EQ(NoDefault.FindDefaultIntf(), nullptr);
}

// Menus are shown and freed level within level: a document whose menu
// items nest without end (start tags never closed) is refused with a clear
// error rather than taking the request thread's stack.
TEST(KxInterfaces, EndlesslyNestedMenuIsRefused) {
  std::string Xml = "<i><interface id=\"1\" name=\"x\">";
  for (int I = 0; I < 10000; ++I)
    Xml += "<menuitem kind=\"0\" caption=\"m\">";
  bool Refused = false;
  OnSmallStack([&] {
    TkxIntfList L;
    try {
      L.LoadFromString(Xml);
    } catch (const Exception&) {
      Refused = true;
    }
  });
  EXPECT_TRUE(Refused);
}

// The id a new item gets before the reader sets the stored one is the
// greatest id + 1; the greatest integer as a stored id must not overflow it.
TEST(KxUsersIds, GreatestStoredIdDoesNotOverflow) {
  TkxUserList U;
  U.LoadFromString(R"(<u><user id="2147483647" name="a"/><user id="3" name="b"/></u>)");
  ASSERT_EQ(U.Count(), 2);
  EXPECT_EQ(U.Items(1)->Id, 3);
  TkxRoleList R;
  R.LoadFromString(R"(<r><role id="2147483647"/><role id="4"/></r>)");
  EXPECT_EQ(R.FindRole(4)->Id, 4);
  TkxIntfList I;
  I.LoadFromString(R"(<i><interface id="2147483647"/><interface id="5"/></i>)");
  EXPECT_EQ(I.FindIntf(5)->Id, 5);
}

TEST_F(KxUsersTest, ElementsBeforeTheirParentsAreIgnored) {
  TkxRoleList R;
  R.LoadFromString(
      R"(<r><cright name="a"/><fright form="1"/><role id="3"/><cright name="b"/></r>)");
  ASSERT_EQ(R.Count(), 1);
  EXPECT_EQ(R.FindRole(3)->FormRights.Count(), 0);
  TkxIntfList I;
  I.LoadFromString(R"(<x><tab fmid="1"/><menuitem kind="2"/><interface id="2"/></x>)");
  ASSERT_EQ(I.Count(), 1);
  EXPECT_EQ(I.FindIntf(2)->Menu.Count(), 0);
  EXPECT_EQ(I.FindIntf(2)->Tabs.Count(), 0);
}

TEST_F(KxUsersTest, LoadReplacesAndReadsStreams) {
  std::istringstream S(R"(<u><user id="5" name="solo"/></u>)");
  S.get(); // the reader rewinds the stream itself
  M.Users.LoadFromStream(S);
  ASSERT_EQ(M.Users.Count(), 1);
  EXPECT_EQ(M.Users.Items(0)->Name, "solo");
  TkxUserManager Empty;
  // Without users the session runs with role -1, which every check allows.
  EXPECT_TRUE(Empty.CheckFormDeleting(-1, 1));
  EXPECT_FALSE(Empty.CheckFormDeleting(0, 1));
}

TEST(KxPasswords, DigestIsLowerCaseHexOfTheUtf8Bytes) {
  EXPECT_EQ(Md5Hex("password"), "5f4dcc3b5aa765d61d8327deb882cf99");
  EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
}

} // namespace
} // namespace kx
