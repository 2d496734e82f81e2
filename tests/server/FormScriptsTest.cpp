// A form module's events seen over HTTP: the customers' module of the demo
// database (set by SQL for each case) answers record pages, field changes
// and saves, and the browser sees what it did in the page, in the page
// update or in the refused save.
#include "SessionFixture.h"

#include "base/SqlLiterals.h"
#include "data/DBEngine.h"
#include "script/ScriptServices.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kxtest {
namespace {

using nlohmann::json;

class FormScripts : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Db() = BuildDemoDatabase("formscripts"); }
  static std::string& Db() {
    static std::string Path;
    return Path;
  }
  void TearDown() override {
    Browser.reset();
    Server.reset();
    kx::UninstallScriptServices();
  }
  // Serves the demo database with Module as the customers' form module and
  // logs the administrator in.
  void Serve(const std::string& Module) {
    {
      kx::TDBEngine E;
      E.SetDatabase(Db());
      E.Connect();
      E.Execute("update kx_scripts set script = " + kx::SqlTextLiteral(Module) +
                " where name = 'Customers';");
      E.Disconnect();
    }
    kx::InstallScriptServices(kx::TScriptOptions{});
    Server = std::make_unique<TInProcessServer>("formscripts", "[demo]\nDatabase=" + Db() + "\n");
    Browser = std::make_unique<TBrowser>(Server->Port());
    ASSERT_EQ(LogInToDemo(*Browser), "?fm=2");
  }
  // The record page's fresh-page token.
  static std::string Fresh(const std::string& Html) { return FreshOf(Html); }
  // Opens customer Rec's page and posts Body (field values) as a field
  // change; the reply.
  THttpReply Change(int Rec, const std::string& Body) {
    const std::string Url = "/demo/?fm=2&rec=" + std::to_string(Rec);
    THttpReply Page = Browser->Get(Url);
    EXPECT_EQ(Page.Status, 200) << Page.Body;
    Token = Fresh(Page.Body);
    return Browser->Post(Url + "&fieldchange", Body + "&fresh=" + Token);
  }
  static bool Has(const std::string& Body, const std::string& Part) {
    return Body.find(Part) != std::string::npos;
  }
  std::unique_ptr<TInProcessServer> Server;
  std::unique_ptr<TBrowser> Browser;
  std::string Token;
};

// What the module's handlers do to the controls and fields comes back in
// the field change's page update.
TEST_F(FormScripts, AFieldChangeAnswersWithTheScriptsChanges) {
  Serve("procedure DoChange(Sender, Control: TObject; const FieldName: String); begin\n"
        "  if FieldName <> 'Name' then Exit;\n"
        "  Self.Fields['Notes'] := 'Renamed to ' + Self.AsS['Name'];\n"
        "  Label5.Caption := 'Notes of ' + UpperCase(Self.AsS['Name']);\n"
        "end;\n"
        "procedure FORM_CREATE; begin Self.OnFieldChange := @DoChange; end;\n");
  THttpReply R = Change(3, "f201=Corner%20Shop");
  ASSERT_EQ(R.Status, 222) << R.Body;
  EXPECT_TRUE(Has(R.Body, "\"Renamed to Corner Shop\"")) << R.Body;
  EXPECT_TRUE(Has(R.Body, "\"Notes of CORNER SHOP\"")) << R.Body;
  EXPECT_EQ(Browser->Post("/demo/?fm=2&rec=3&cancel", "").Status, 222);
}

// OnValidate refusing the record: the save answers 224 with the form's
// errors, and nothing is written.
TEST_F(FormScripts, AValidateHandlerThatRefusesBlocksTheSave) {
  Serve("procedure DoValidate(Sender: TObject; var Ok: Boolean); begin\n"
        "  Ok := Self.AsS['Name'] <> 'Nobody';\n"
        "  if not Ok then Self.Msgs.Add('Nobody is not a customer');\n"
        "end;\n"
        "procedure FORM_CREATE; begin Self.OnValidate := @DoValidate; end;\n");
  ASSERT_EQ(Change(4, "f201=Nobody").Status, 222);
  THttpReply R = Browser->Post("/demo/?fm=2&rec=4&post", "fresh=" + Token);
  EXPECT_EQ(R.Status, 224) << R.Body;
  EXPECT_TRUE(Has(R.Body, "Nobody is not a customer")) << R.Body;
  EXPECT_EQ(Browser->Post("/demo/?fm=2&rec=4&cancel", "").Status, 222);
  const std::string After = Browser->Get("/demo/?fm=2&rec=4").Body;
  EXPECT_FALSE(Has(After, "Nobody")) << "the refused name was saved";
}

// A handler that raises: the command answers the JSON error 99 with the
// script's error text, which says where it arose, for an error of the
// interpreter and for an exception object alike.
TEST_F(FormScripts, ARaisingHandlerAnswersWithTheScriptError) {
  struct TCase {
    const char* Name;
    const char* Raise;
    const char* Class;
  } Cases[] = {{"RaiseException", "RaiseException(erCustomError, 'no renaming <today>')", ""},
               {"ExceptionObject", "raise Exception.Create('no renaming <today>')",
                "Exception class: Exception<br>"}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Browser.reset();
    Server.reset(); // its folder goes before the next server lays out its own
    kx::UninstallScriptServices();
    Serve("procedure DoChange(Sender, Control: TObject; const FieldName: String); begin\n  " +
          std::string(C.Raise) +
          ";\nend;\n"
          "procedure FORM_CREATE; begin Self.OnFieldChange := @DoChange; end;\n");
    THttpReply R = Change(5, "f201=Other");
    EXPECT_EQ(R.Status, 223) << R.Body;
    const json Error = json::parse(R.Body, nullptr, false);
    ASSERT_TRUE(Error.is_object()) << R.Body;
    EXPECT_EQ(Error.value("code", 0), 99) << R.Body;
    // The script error text as the error pages show it, the message escaped.
    const std::string Text = Error.value("error", "");
    EXPECT_TRUE(Has(Text, "no renaming &lt;today&gt;<br>")) << R.Body;
    EXPECT_TRUE(Has(Text, C.Class)) << R.Body;
    EXPECT_TRUE(Has(Text, "<br>Module name: Customers<br>Module kind: Web form<br>"
                          "Procedure name: DoChange<br>Line: 2"))
        << R.Body;
    Browser->Post("/demo/?fm=2&rec=5&cancel", "");
  }
}

// FORM_CREATE of a new customer: the page of the new record shows the
// field the module set, the label it renamed and the control it hid.
TEST_F(FormScripts, ANewRecordsPageShowsWhatFormCreateDid) {
  Serve("procedure Inserted(Sender: TObject); begin Self.Fields['Active'] := 1; end;\n"
        "procedure FORM_CREATE; begin\n"
        "  Self.OnAfterInsert := @Inserted;\n"
        "  Label4.Caption := 'Limit of credit';\n"
        "  CalcEdit1.Hide;\n"
        "end;\n");
  THttpReply Added = Browser->Post("/demo/?formadd", "id=2");
  ASSERT_EQ(Added.Status, 222) << Added.Body;
  ASSERT_EQ(Added.Body.rfind("?fm=2&rec=", 0), 0u) << Added.Body;
  THttpReply Page = Browser->Get("/demo/" + Added.Body);
  ASSERT_EQ(Page.Status, 200) << Page.Body;
  EXPECT_TRUE(Has(Page.Body, ">Limit of credit<")) << Page.Body;
  const size_t Check = Page.Body.find("id=f204");
  ASSERT_NE(Check, std::string::npos) << Page.Body;
  const std::string CheckBox = Page.Body.substr(Check, Page.Body.find('>', Check) - Check);
  EXPECT_TRUE(Has(CheckBox, "checked")) << CheckBox;
  const size_t Limit = Page.Body.find("id=f205");
  ASSERT_NE(Limit, std::string::npos) << Page.Body;
  const size_t Box = Page.Body.rfind("<", Limit);
  EXPECT_TRUE(Has(Page.Body.substr(Box, Limit - Box + 200), "display:none"))
      << Page.Body.substr(Box, 300);
  Browser->Post("/demo/" + Added.Body + "&cancel", "");
}

} // namespace
} // namespace kxtest
