/*
 * Fills the lists of users, roles and interfaces from XML and answers what a role may see and do.
 * Each load empties its list and runs a SAX reader that appends an item at a start tag and copies
 * the attributes into it. A rights question goes from role id to role, then to the entry for the
 * form, report or control. An absent entry restricts nothing, whereas a role id of zero or more
 * that names no role is denied. The questions change no state but the flag that limits logging.
 */
#include "model/KxUsers.h"

#include "base/Logger.h"
#include "base/SAXBaseReader.h"
#include "base/TextHelpers.h"
#include "base/Utf8.h"

#include <openssl/evp.h>

#include <algorithm>

namespace kx {

namespace {

// Searches from the front, so the first of several matching items wins, and null means no match.
// The result type is taken from Items without calling it, and the list keeps ownership of the
// item.
template <class List, class Pred>
auto FindFirst(const List& L, Pred P) -> decltype(L.Items(0)) {
  for (const auto& Item : L)
    if (P(*Item)) return Item.get();
  return nullptr;
}

// The id a new item gets before the reader replaces it: the greatest + 1.
// (Counted in 64 bits: a stored id may be the greatest integer; the reader
// replaces the id at once, so the wrapped value is never kept.)
template <class List>
int32_t NextId(const List& L) {
  // Starting at -1 gives an empty list the id 0; ids 3 and 7 give 8. Stored ids below -1 have no
  // influence.
  int64_t Max = -1;
  for (const auto& Item : L)
    Max = std::max<int64_t>(Max, Item->Id);
  // The sum cannot overflow in 64 bits. After 2147483647 the cast through uint32_t wraps it to
  // -2147483648.
  return int32_t(uint32_t(Max + 1));
}

// Menus are built, shown and freed level within level; designs nest a few
// levels, and a document nesting deeper (menu items whose start tags are
// never closed) would take the request thread's stack.
constexpr size_t MaxMenuDepth = 256;

// Takes every "user" element at whatever depth it stands and ignores all others.
class TkxUsersReader : public TSAXBaseReader {
public:
  explicit TkxUsersReader(TkxUserList& Users) : FUsers(Users) {}

protected:
  void DoStartElement(const std::string&, const std::string& LocalName, const std::string&,
                      const TXmlAttributes& Atts) override {
    if (LocalName != "user") return;
    TkxUser* U = FUsers.AddUser();
    U->Id = GetInt(Atts, "id");
    U->Name = XmlToStr(GetStr(Atts, "name"));
    // The digest is taken as it stands in the attribute, unlike the name, which goes through
    // XmlToStr.
    U->Password = GetStr(Atts, "password");
    U->RoleId = GetInt(Atts, "roleid");
  }

private:
  TkxUserList& FUsers;
};

// FRole and FRight point at the items that later elements belong to. They stay usable while the
// lists grow, because the lists hold their items by pointer.
class TkxRolesReader : public TSAXBaseReader {
public:
  explicit TkxRolesReader(TkxRoleList& Roles) : FRoles(Roles) {}

protected:
  // Nesting is not checked: rights belong to the last role or form right
  // started before them, which is how the designer writes the document.
  void DoStartElement(const std::string&, const std::string& LocalName, const std::string&,
                      const TXmlAttributes& Atts) override {
    if (LocalName == "role") {
      FRole = FRoles.AddRole();
      FRole->Id = GetInt(Atts, "id");
      FRole->Name = GetStr(Atts, "name");
      FRole->IntfId = GetInt(Atts, "intfid");
      // Without this reset, a control right that comes before the new role's first form right
      // would be added to the previous role.
      FRight = nullptr;
    } else if (LocalName == "fright") {
      // A form right before the first role has no owner and is skipped.
      if (!FRole) return;
      FRight = FRole->FormRights.AddRight();
      FRight->FormId = GetInt(Atts, "form");
      FRight->Visible = GetBool(Atts, "visible");
      FRight->Adding = GetBool(Atts, "adding");
      FRight->Editing = GetBool(Atts, "editing");
      FRight->Deleting = GetBool(Atts, "deleting");
      FRight->SelCond = XmlToStr(GetStr(Atts, "selcond"));
      FRight->EditCond = XmlToStr(GetStr(Atts, "editcond"));
      FRight->DelCond = XmlToStr(GetStr(Atts, "delcond"));
      FRight->ApplySelCondToObj = GetBool(Atts, "applyselcondtoobj");
    } else if (LocalName == "cright") {
      if (!FRight) return;
      TkxControlRight* C = FRight->ControlRights.AddRight();
      C->Name = GetStr(Atts, "name");
      C->Visible = GetBool(Atts, "visible");
      C->Editing = GetBool(Atts, "editing");
    } else if (LocalName == "rright") {
      // Report rights belong to the role itself. FRight is left alone, so a control right after
      // this element still goes to the last form right.
      if (!FRole) return;
      TkxReportRight* R = FRole->ReportRights.AddRight();
      R->ReportId = GetInt(Atts, "report");
      R->Visible = GetBool(Atts, "visible");
    }
  }

private:
  TkxRoleList& FRoles;
  TkxRole* FRole = nullptr;
  TkxFormRight* FRight = nullptr;
};

// Builds the menu tree with a stack of open lists. The bottom entry is the interface's own menu
// and the top entry is the list that takes the next item.
class TkxIntfsReader : public TSAXBaseReader {
public:
  explicit TkxIntfsReader(TkxIntfList& Intfs) : FIntfs(Intfs) {}

protected:
  void DoStartElement(const std::string&, const std::string& LocalName, const std::string&,
                      const TXmlAttributes& Atts) override {
    if (LocalName == "interface") {
      FIntf = FIntfs.AddIntf();
      FIntf->Id = GetInt(Atts, "id");
      FIntf->Name = XmlToStr(GetStr(Atts, "name"));
      FIntf->IsDefault = GetBool(Atts, "default");
      // Starts the stack afresh, which also drops levels the previous interface left open. From
      // here on the stack is never empty, as the call of back() below requires.
      FMenus.assign(1, &FIntf->Menu);
    } else if (LocalName == "tab") {
      if (FIntf) FIntf->Tabs.AddTab(GetInt(Atts, "fmid"));
    } else if (LocalName == "menuitem") {
      if (!FIntf) return;
      // The stack also counts the interface's own menu, so an item of level N arrives with N
      // entries. Level 256 is accepted and level 257 raises.
      if (FMenus.size() > MaxMenuDepth)
        throw Exception("Interface " + std::to_string(FIntf->Id) + ": menus nested deeper than " +
                        std::to_string(MaxMenuDepth) + " levels");
      TkxMenuItem* M = FMenus.back()->AddMenuItem();
      // The enum has int32_t as its underlying type, so a number beyond the named kinds is kept as
      // read.
      M->Kind = TkxMenuItemKind(GetInt(Atts, "kind"));
      M->Caption = XmlToStr(GetStr(Atts, "caption"));
      M->Id = GetInt(Atts, "id");
      // Pushed for items of every kind, even those without children, because each end tag pops one
      // level.
      FMenus.push_back(&M->Items);
    }
  }

  // The menu list of the enclosing level becomes current again. A stack of
  // the open levels gives the same list as walking down the last items.
  void DoEndElement(const std::string&, const std::string& LocalName, const std::string&) override {
    // The size check keeps the interface's own menu on the stack and makes an end tag before the
    // first interface harmless to the empty vector.
    if (LocalName == "menuitem" && FMenus.size() > 1) FMenus.pop_back();
  }

private:
  TkxIntfList& FIntfs;
  TkxIntf* FIntf = nullptr;
  std::vector<TkxMenuItemList*> FMenus;
};

// The stored blob is always read from its start, whatever was read before.
void Rewind(std::istream& Stream) {
  // Clearing comes first, since seekg does nothing on a stream in a fail state.
  Stream.clear();
  Stream.seekg(0);
}

} // namespace

TkxControlRight* TkxControlRightList::FindRight(std::string_view Name) const {
  return FindFirst(*this, [&](const TkxControlRight& R) { return R.Name == Name; });
}

TkxFormRight* TkxFormRightList::FindRight(int32_t FormId) const {
  return FindFirst(*this, [&](const TkxFormRight& R) { return R.FormId == FormId; });
}

TkxReportRight* TkxReportRightList::FindRight(int32_t ReportId) const {
  return FindFirst(*this, [&](const TkxReportRight& R) { return R.ReportId == ReportId; });
}

TkxUser* TkxUserList::FindUser(int32_t Id) const {
  return FindFirst(*this, [&](const TkxUser& U) { return U.Id == Id; });
}

// Names match when Utf8CompareText returns 0 for them, and the first such user in list order is
// returned.
TkxUser* TkxUserList::FindUserByName(std::string_view Name) const {
  return FindFirst(*this, [&](const TkxUser& U) { return Utf8CompareText(U.Name, Name) == 0; });
}

TkxUser* TkxUserList::AddUser() {
  // The id is counted before appending. Afterwards the new item's own Id of 0 would count too, and
  // an empty list would give 1 instead of 0.
  int32_t Id = NextId(*this);
  TkxUser* U = Append();
  U->Id = Id;
  return U;
}

void TkxUserList::LoadFromString(std::string_view Xml) {
  // Emptied before parsing, so pointers to users from an earlier load are no longer valid.
  Clear();
  TkxUsersReader(*this).Parse(Xml);
}

void TkxUserList::LoadFromStream(std::istream& Stream) {
  Clear();
  Rewind(Stream);
  TkxUsersReader(*this).Parse(Stream);
}

TkxRole* TkxRoleList::FindRole(int32_t Id) const {
  return FindFirst(*this, [&](const TkxRole& R) { return R.Id == Id; });
}

TkxRole* TkxRoleList::AddRole() {
  // Counted before appending, as in AddUser.
  int32_t Id = NextId(*this);
  TkxRole* R = Append();
  R->Id = Id;
  return R;
}

void TkxRoleList::LoadFromString(std::string_view Xml) {
  Clear();
  TkxRolesReader(*this).Parse(Xml);
}

void TkxRoleList::LoadFromStream(std::istream& Stream) {
  Clear();
  Rewind(Stream);
  TkxRolesReader(*this).Parse(Stream);
}

TkxIntf* TkxIntfList::FindIntf(int32_t Id) const {
  return FindFirst(*this, [&](const TkxIntf& I) { return I.Id == Id; });
}

// If several interfaces are marked as default, the first one in the document wins; null means none
// is marked.
TkxIntf* TkxIntfList::FindDefaultIntf() const {
  return FindFirst(*this, [](const TkxIntf& I) { return I.IsDefault; });
}

TkxIntf* TkxIntfList::AddIntf() {
  // Counted before appending, as in AddUser.
  int32_t Id = NextId(*this);
  TkxIntf* I = Append();
  I->Id = Id;
  return I;
}

void TkxIntfList::LoadFromString(std::string_view Xml) {
  Clear();
  TkxIntfsReader(*this).Parse(Xml);
}

void TkxIntfList::LoadFromStream(std::istream& Stream) {
  Clear();
  Rewind(Stream);
  TkxIntfsReader(*this).Parse(Stream);
}

std::string Md5Hex(std::string_view Text) {
  unsigned char Digest[EVP_MAX_MD_SIZE];
  unsigned int Len = 0;
  EVP_Digest(Text.data(), Text.size(), Digest, &Len, EVP_md5(), nullptr);
  static const char Hex[] = "0123456789abcdef";
  std::string R;
  for (unsigned I = 0; I < Len; ++I) {
    // Each byte gives two digits, the high half first: 0x3A becomes "3a". The 16 bytes of an MD5
    // digest thus make 32 characters.
    R += Hex[Digest[I] >> 4];
    R += Hex[Digest[I] & 15];
  }
  return R;
}

void TkxUserManager::ReportMissingRole(int32_t RoleId) const {
  // Once per loaded design: every request of such a user would repeat it.
  if (FMissingRoleLogged.exchange(true)) return;
  WriteLog("Role " + std::to_string(RoleId) + " does not exist: its users get no rights");
}

// Has three outcomes: a negative role id gives no denial and no entry, a missing role gives a
// denial, and an existing role gives its entry for the form or null. Callers must test Denied
// first, because Right is null in both of the first two cases.
TkxUserManager::TRightLookup TkxUserManager::FindFormRight(int32_t RoleId, int32_t FormId) const {
  if (RoleId < 0) return {};
  const TkxRole* Role = Roles.FindRole(RoleId);
  // A user whose role has been deleted from the design must not gain every
  // right: such a role gets none.
  if (!Role) {
    ReportMissingRole(RoleId);
    return {true, nullptr};
  }
  return {false, Role->FormRights.FindRight(FormId)};
}

// The member pointer picks the flag, so the four form checks share one rule. If role 3 has an
// entry for form 12 with Adding false, the answer is false; without that entry, or for role -1, it
// is true.
bool TkxUserManager::CheckFlag(int32_t RoleId, int32_t FormId, bool TkxFormRight::*Flag) const {
  TRightLookup L = FindFormRight(RoleId, FormId);
  if (L.Denied) return false;
  return L.Right ? L.Right->*Flag : true;
}

std::string TkxUserManager::GetCond(int32_t RoleId, int32_t FormId,
                                    std::string TkxFormRight::*Cond) const {
  TRightLookup L = FindFormRight(RoleId, FormId);
  // An empty text means no condition, but a denied role gets it as well. The denial itself shows
  // only in the Check methods.
  return L.Right ? L.Right->*Cond : std::string();
}

bool TkxUserManager::CheckFormVisible(int32_t RoleId, int32_t FormId) const {
  return CheckFlag(RoleId, FormId, &TkxFormRight::Visible);
}

bool TkxUserManager::CheckFormAdding(int32_t RoleId, int32_t FormId) const {
  return CheckFlag(RoleId, FormId, &TkxFormRight::Adding);
}

bool TkxUserManager::CheckFormEditing(int32_t RoleId, int32_t FormId) const {
  return CheckFlag(RoleId, FormId, &TkxFormRight::Editing);
}

bool TkxUserManager::CheckFormDeleting(int32_t RoleId, int32_t FormId) const {
  return CheckFlag(RoleId, FormId, &TkxFormRight::Deleting);
}

bool TkxUserManager::CheckReportVisible(int32_t RoleId, int32_t ReportId) const {
  // Follows the same order as FindFormRight: a negative id is unrestricted, a missing role is
  // refused, and a report without an entry is visible.
  if (RoleId < 0) return true;
  const TkxRole* Role = Roles.FindRole(RoleId);
  if (!Role) {
    ReportMissingRole(RoleId);
    return false;
  }
  const TkxReportRight* R = Role->ReportRights.FindRight(ReportId);
  return R ? R->Visible : true;
}

bool TkxUserManager::CheckControlVisible(int32_t RoleId, int32_t FormId,
                                         std::string_view ControlName) const {
  // A control without a name cannot have an entry, so it is answered before the role is looked up.
  // CheckControlEditing has no such shortcut and refuses a missing role even for an empty name.
  if (ControlName.empty()) return true;
  TRightLookup L = FindFormRight(RoleId, FormId);
  if (L.Denied) return false;
  const TkxControlRight* C = L.Right ? L.Right->ControlRights.FindRight(ControlName) : nullptr;
  return C ? C->Visible : true;
}

bool TkxUserManager::CheckControlEditing(int32_t RoleId, int32_t FormId,
                                         std::string_view ControlName) const {
  TRightLookup L = FindFormRight(RoleId, FormId);
  if (L.Denied) return false;
  const TkxControlRight* C = L.Right ? L.Right->ControlRights.FindRight(ControlName) : nullptr;
  // Only the control's own entry counts here; the form's Editing flag is not consulted, so a
  // caller needing both must also ask CheckFormEditing.
  return C ? C->Editing : true;
}

std::string TkxUserManager::GetSelCond(int32_t RoleId, int32_t FormId) const {
  return GetCond(RoleId, FormId, &TkxFormRight::SelCond);
}

std::string TkxUserManager::GetEditCond(int32_t RoleId, int32_t FormId) const {
  return GetCond(RoleId, FormId, &TkxFormRight::EditCond);
}

std::string TkxUserManager::GetDelCond(int32_t RoleId, int32_t FormId) const {
  return GetCond(RoleId, FormId, &TkxFormRight::DelCond);
}

bool TkxUserManager::GetApplySelCondToObj(int32_t RoleId, int32_t FormId) const {
  TRightLookup L = FindFormRight(RoleId, FormId);
  // Without an entry GetSelCond is empty too, so there is no condition to apply. The field's
  // default of true matters only inside an existing entry.
  return L.Right ? L.Right->ApplySelCondToObj : false;
}

// Falls back to the default interface when either the role or the interface it names is not found.
// The result is null when no interface is marked as default, so callers must check it. A missing
// role is not logged here.
TkxIntf* TkxUserManager::GetIntf(int32_t RoleId) const {
  if (const TkxRole* Role = Roles.FindRole(RoleId))
    if (TkxIntf* I = Intfs.FindIntf(Role->IntfId)) return I;
  return Intfs.FindDefaultIntf();
}

} // namespace kx
