// The button and message-box commands over real HTTP on a demo database
// whose customer form carries the tests' own buttons: refusals of buttons
// the page does not offer, the answer to an action list's box as its result,
// a list going on after each answer, a second click starting afresh, a
// field change abandoning a stopped list, a script's box answered through
// its handler, and handlers that start other lists while a list waits.
#include "SessionFixture.h"

#include "base/UrlCoding.h"
#include "data/PrintPorts.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "render/PrintToTemplate.h"
#include "script/ScriptOptions.h"
#include "script/ScriptServices.h"
#include "server/MainServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kxtest {
namespace {

using nlohmann::json;

std::string ReadFile(const std::string& Path) {
  std::stringstream S;
  S << std::ifstream(Path).rdbuf();
  return S.str();
}

void InsertAfter(std::string& Text, const std::string& Mark, const std::string& What) {
  const size_t At = Text.find(Mark);
  ASSERT_NE(At, std::string::npos) << Mark;
  Text.insert(At + Mark.size(), What);
}

// An action that writes Value (an expression) into the customer's notes.
std::string Note(const std::string& Value) {
  return "<action type=\"7\" expression=\"SETFIELD(''Notes'', " + Value + ")\"/>";
}

std::string Box(const std::string& Message, const std::string& Buttons) {
  return "<action type=\"10\" title=\"Test\" message=\"" + Message + "\" msgtype=\"2\" buttons=\"" +
         Buttons + "\"/>";
}

const char* const OkOnly = "1;0;0;0;0;0;0;0;0;0;0";

std::string Button(const std::string& Name, int Top, const std::string& Actions) {
  std::string S = "  object " + Name +
                  ": TkxButton\n    Left = 8\n    Top = " + std::to_string(Top) +
                  "\n    Width = 100\n    Height = 25\n    Caption = '" + Name + "'\n";
  if (!Actions.empty()) S += "    ActionOnClick = '<actions>" + Actions + "</actions>'\n";
  return S + "  end\n";
}

std::string GroupBox(const std::string& Name, int Top, const std::string& Inner) {
  return "  object " + Name + ": TkxGroupBox\n    Left = 200\n    Top = " + std::to_string(Top) +
         "\n    Width = 200\n    Height = 60\n    Caption = '" + Name + "'\n" + Inner + "  end\n";
}

std::string Sheet(const std::string& Name, const std::string& Inner) {
  return "  object " + Name + ": TkxTabSheet\n    Caption = '" + Name + "'\n" + Inner + "  end\n";
}

// The customers' form module of the tests: it hides and disables some
// buttons and gives three of them script handlers that show boxes.
const char* const FormModule = R"(
procedure Answered(Sender: TObject; Button: TMsgDlgBtn);
begin
  Self.Fields['Notes'] := 'answered ' + IntToStr(Ord(Button));
end;

procedure AskClick(Sender: TObject);
begin
  Self.MessageDlg('Question', 'Which one?', mtConfirmation, [mbYes, mbNo, mbHelp], @Answered);
end;

procedure Second(Sender: TObject; Button: TMsgDlgBtn);
begin
  Self.Fields['Notes'] := 'second ' + IntToStr(Ord(Button));
end;

procedure First(Sender: TObject; Button: TMsgDlgBtn);
begin
  Self.MessageDlg('Question', 'And then?', mtConfirmation, [mbOK, mbCancel], @Second);
end;

procedure ChainClick(Sender: TObject);
begin
  Self.MessageDlg('Question', 'First?', mtConfirmation, [mbYes, mbNo], @First);
end;

procedure MixAnswered(Sender: TObject; Button: TMsgDlgBtn);
begin
  btnOther.Click;
end;

procedure MixClick(Sender: TObject);
begin
  btnTwo.Click;
  Self.MessageDlg('Question', 'Mix?', mtConfirmation, [mbYes], @MixAnswered);
end;

// The request being served, as the session gives it to a button handler.
procedure RequestClick(Sender: TObject);
begin
  Self.Fields['Notes'] := Session.Request.Method + ' ' + Session.Request.QueryFields.Values['rec'] +
    ' ' + Session.Request.ContentFields.Values['bn'] + ' ' + Session.Request.RemoteAddr;
end;

procedure FORM_CREATE;
begin
  btnRequest.SetClickHandler(@RequestClick);
  btnHidden.Visible := False;
  gbHidden.Visible := False;
  gbLocked.Enabled := False;
  tsGone.TabVisible := False;
  btnScript.SetClickHandler(@AskClick);
  btnChain.SetClickHandler(@ChainClick);
  btnMix.SetClickHandler(@MixClick);
end;

begin
end.
)";

void AddTestButtons(const std::string& Design) {
  const std::string Lfm = Design + "/forms/2-customers.lfm";
  std::string S = ReadFile(Lfm);
  const std::string Buttons =
      Button("btnResult", 700, Box("Which?", "1;1;1;1;1;1;1;1;1;1;1") + Note("RESULT()")) +
      Button("btnTwo", 730,
             Note("''one''") + Box("First", OkOnly) + Note("''two''") + Box("Second", OkOnly) +
                 Note("''three''")) +
      Button("btnOther", 760, Note("''other''")) +
      Button("btnPrint", 970,
             "<action type=\"2\" template=\"customer.html\"/>" + Box("Printed", OkOnly) +
                 Note("''printed''")) +
      Button("btnGo", 940, Note("''before''") + "<action type=\"6\"/>" + Note("''after''")) +
      Button("btnClerkHidden", 790, Note("''clerk''")) +
      Button("btnHidden", 820, Note("''hidden''")) + Button("btnScript", 850, "") +
      Button("btnChain", 880, "") + Button("btnMix", 910, "") + Button("btnRequest", 1000, "") +
      GroupBox("gbHidden", 700, Button("btnInHidden", 20, Note("''in hidden''"))) +
      GroupBox("gbLocked", 770, Button("btnLocked", 20, Note("''locked''"))) +
      "  object pcTest: TkxPageControl\n    Left = 420\n    Top = 700\n    Width = 300\n"
      "    Height = 120\n" +
      Sheet("tsOpen", Button("btnOnOpen", 8, Note("''open''"))) +
      Sheet("tsSecret", Button("btnOnSecret", 8, Note("''secret''"))) +
      Sheet("tsGone", Button("btnOnGone", 8, Note("''gone''"))) + "  end\n";
  const size_t Grid = S.find("  object Grid: TkxGrid");
  ASSERT_NE(Grid, std::string::npos);
  S.insert(Grid, Buttons);
  std::ofstream(Lfm) << S;

  std::ofstream(Design + "/scripts/Customers.pas") << FormModule;

  const std::string Roles = Design + "/users/roles.xml";
  std::string R = ReadFile(Roles);
  InsertAfter(R, "<cright name=\"lblDiscount\" visible=\"0\" editing=\"0\"/>\n",
              "      <cright name=\"btnClerkHidden\" visible=\"0\" editing=\"0\"/>\n"
              "      <cright name=\"tsSecret\" visible=\"0\" editing=\"0\"/>\n");
  std::ofstream(Roles) << R;
}

struct TReply {
  int Status = 0;
  json Body;
};

// One customer page in one browser: opened afresh by each case (the
// record set of the case before is cancelled), then commands posted with
// its token. Nothing is saved.
class TCustomerPage {
public:
  TCustomerPage(TBrowser& B, int RecId) : FB(B), FRecId(RecId) {
    FB.Post(Url("cancel"), "");
    THttpReply Page = FB.Get(Url(""));
    EXPECT_EQ(Page.Status, 200);
    const std::string Mark = "data-fresh=";
    const size_t P = Page.Body.find(Mark);
    if (P == std::string::npos) {
      ADD_FAILURE() << "no record page: " << Page.Body.substr(0, 400);
      return;
    }
    const size_t E = Page.Body.find_first_of(" >", P + Mark.size());
    FFresh = Page.Body.substr(P + Mark.size(), E - P - Mark.size());
  }
  ~TCustomerPage() { FB.Post(Url("cancel"), ""); }

  TReply Click(const std::string& Name) { return Send("bnclick", "bn=" + Encode(Name)); }
  TReply Answer(const std::string& Bn) { return Send("msgbnclick", "bn=" + Encode(Bn)); }
  TReply Send(const std::string& Command, const std::string& Body, const std::string& Fresh = "") {
    THttpReply R = FB.Post(Url(Command), Body + "&fresh=" + (Fresh.empty() ? FFresh : Fresh));
    return {R.Status, json::parse(R.Body, nullptr, false)};
  }
  const std::string& Fresh() const { return FFresh; }

private:
  static std::string Encode(const std::string& S) { return kx::PercentEncode(S, ""); }
  std::string Url(const std::string& Command) const {
    return "/demo/?fm=2&rec=" + std::to_string(FRecId) + (Command.empty() ? "" : "&" + Command);
  }
  TBrowser& FB;
  int FRecId;
  std::string FFresh;
};

// The value an update gives the field with that element id; "(unchanged)"
// when it leaves the field alone.
std::string FieldOf(const TReply& R, const std::string& Id) {
  if (!R.Body.is_object() || !R.Body.contains("fields")) return "(no update)";
  for (const json& F : R.Body["fields"])
    if (F.value("field", "") == Id) return F.value("value", "");
  return "(unchanged)";
}

std::string Notes(const TReply& R) {
  return FieldOf(R, "f203");
}

std::string BoxText(const TReply& R) {
  if (!R.Body.is_object() || !R.Body.contains("msgInfo")) return "(no box)";
  return R.Body["msgInfo"].value("msg", "");
}

std::string ErrorText(const TReply& R) {
  return R.Body.is_object() ? R.Body.value("error", "") : "";
}

class ButtonCommands : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    kx::InstallScriptServices(kx::TScriptOptions());
    // Print actions reach the engine as the server's start-up wires it.
    kx::SetPrintServices(&kx::TemplatePrintServices());
    const std::string Db = BuildDemoDatabase("buttons", true, AddTestButtons);
    Server = new TInProcessServer("buttons", "[demo]\nDatabase=" + Db + "\n");
    // The connection's print templates: the one the print button fills.
    const std::string Templates = Server->Folder().Dir() + "templates/";
    std::filesystem::create_directories(Templates);
    std::ofstream(Templates + "customer.html") << "<html><body>A customer card</body></html>";
    Admin = new TBrowser(Server->Port());
    Clerk = new TBrowser(Server->Port());
    LogInToDemo(*Admin);
    LogInToDemo(*Clerk, "clerk", "clerk");
  }
  static void TearDownTestSuite() {
    delete Admin;
    delete Clerk;
    delete Server;
    Admin = Clerk = nullptr;
    Server = nullptr;
    kx::UninstallScriptServices();
    kx::SetPrintServices(nullptr);
  }

  // The runner the customer's record set keeps between requests.
  static bool KeepsARunner(const TBrowser& B, int RecId) {
    std::shared_ptr<kx::TSession> S;
    {
      std::lock_guard L(Server->Server().Sessions());
      S = Server->Server().Sessions().FindSession(B.Cookie("demo_browserid"), "demo");
    }
    if (!S) return false;
    kx::TSsRecordSet* RS = S->FindRecordSet(2, RecId, 0);
    return RS && RS->ActionRunner != nullptr;
  }

  static TInProcessServer* Server;
  static TBrowser* Admin;
  static TBrowser* Clerk;
};
TInProcessServer* ButtonCommands::Server = nullptr;
TBrowser* ButtonCommands::Admin = nullptr;
TBrowser* ButtonCommands::Clerk = nullptr;

// A refused button answers "Button not found." and runs nothing; the rows
// that run show the button is refused for what the row names alone.
TEST_F(ButtonCommands, ButtonsThePageDoesNotOfferAreNotFound) {
  const struct {
    const char* Name;
    bool AsClerk;
    const char* Button;
    const char* Ran; // the notes it wrote; "" refused
  } Cases[] = {
      {"UnknownName", false, "btnNoSuch", ""},
      {"NamesAreExact", false, "btnother", ""},
      {"ALabelIsNoButton", false, "Label1", ""},
      {"EmptyName", false, "", ""},
      {"HiddenByTheScript", false, "btnHidden", ""},
      {"InsideAHiddenGroupBox", false, "btnInHidden", ""},
      {"InsideADisabledGroupBox", false, "btnLocked", ""},
      {"HiddenFromTheClerksRole", true, "btnClerkHidden", ""},
      {"OnASheetHiddenFromTheClerksRole", true, "btnOnSecret", ""},
      {"OnAHiddenSheet", false, "btnOnGone", ""},
      {"TheSameButtonForTheAdmin", false, "btnClerkHidden", "clerk"},
      {"TheClerksOpenSheet", true, "btnOnOpen", "open"},
      {"ASheetNotShownNow", false, "btnOnSecret", "secret"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TCustomerPage Page(C.AsClerk ? *Clerk : *Admin, 1);
    TReply R = Page.Click(C.Button);
    if (*C.Ran) {
      EXPECT_EQ(R.Status, 222) << R.Body.dump();
      EXPECT_EQ(Notes(R), C.Ran);
      continue;
    }
    EXPECT_EQ(R.Status, 223) << R.Body.dump();
    EXPECT_EQ(R.Body.value("code", 0), 99);
    EXPECT_EQ(ErrorText(R), "Button not found.");
  }
}

TEST_F(ButtonCommands, BothCommandsCheckThePagesToken) {
  const struct {
    const char* Name;
    const char* Command;
    const char* Body;
    bool Stale;
    int Code;
  } Cases[] = {
      {"ClickWithoutANumber", "bnclick", "bn=btnOther", false, 99},
      {"ClickOnAStalePage", "bnclick", "bn=btnOther", true, 9},
      {"AnswerWithoutANumber", "msgbnclick", "bn=okbn", false, 99},
      {"AnswerOnAStalePage", "msgbnclick", "bn=okbn", true, 9},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TCustomerPage Page(*Admin, 1);
    const std::string Fresh = C.Stale ? std::to_string(std::stoll(Page.Fresh()) - 1) : "12x";
    TReply R = Page.Send(C.Command, C.Body, Fresh);
    EXPECT_EQ(R.Status, 223);
    EXPECT_EQ(R.Body.value("code", 0), C.Code) << R.Body.dump();
  }
}

// What the browser may post as an answer, and what the list reads from it.
TEST_F(ButtonCommands, AnActionListReadsTheAnswerAsItsResult) {
  const struct {
    const char* Name;
    const char* Bn;
    const char* Result;
  } Cases[] = {
      {"Ok", "okbn", "1"},
      {"Cancel", "cancelbn", "2"},
      {"Abort", "abortbn", "3"},
      {"Retry", "retrybn", "4"},
      {"Ignore", "ignorebn", "5"},
      {"Yes", "yesbn", "6"},
      {"No", "nobn", "7"},
      {"All", "allbn", "8"},
      {"NoToAll", "noToAllbn", "9"},
      {"YesToAll", "yesToAllbn", "10"},
      {"Close", "closebn", "11"},
      {"Help", "helpbn", "0"},
      {"NamesAreExact", "OKbn", "0"},
      {"UnknownName", "maybebn", "0"},
      {"UnderTwoCharacters", "b", "0"},
      {"NothingBeforeTheSuffix", "bn", "0"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TCustomerPage Page(*Admin, 1);
    TReply Shown = Page.Click("btnResult");
    ASSERT_EQ(Shown.Status, 222) << Shown.Body.dump();
    ASSERT_EQ(BoxText(Shown), "Which?");
    EXPECT_EQ(Shown.Body["msgInfo"]["buttons"],
              json({"yes", "no", "ok", "cancel", "abort", "retry", "ignore", "all", "noToAll",
                    "yesToAll", "close"}));
    TReply R = Page.Answer(C.Bn);
    EXPECT_EQ(R.Status, 222) << R.Body.dump();
    EXPECT_EQ(Notes(R), C.Result);
    EXPECT_EQ(BoxText(R), "(no box)");
  }
}

TEST_F(ButtonCommands, AStoppedListGoesOnAfterEachAnswerAndIsDroppedAtItsEnd) {
  TCustomerPage Page(*Admin, 2);
  TReply R = Page.Click("btnTwo");
  EXPECT_EQ(Notes(R), "one");
  EXPECT_EQ(BoxText(R), "First");
  EXPECT_TRUE(KeepsARunner(*Admin, 2));

  R = Page.Answer("okbn");
  EXPECT_EQ(R.Status, 222) << R.Body.dump();
  EXPECT_EQ(Notes(R), "two");
  EXPECT_EQ(BoxText(R), "Second");
  EXPECT_TRUE(KeepsARunner(*Admin, 2)) << "stopped again: kept for the next answer";

  R = Page.Answer("okbn");
  EXPECT_EQ(Notes(R), "three");
  EXPECT_EQ(BoxText(R), "(no box)");
  EXPECT_FALSE(KeepsARunner(*Admin, 2)) << "a list at its end is dropped";
}

// What the click's reply carried is not sent again with the answer's: the
// browser would open the printed document a second time.
TEST_F(ButtonCommands, TheAnswersUpdateHoldsOnlyWhatTheAnswerChanged) {
  TCustomerPage Page(*Admin, 2);
  TReply Printed = Page.Click("btnPrint");
  ASSERT_EQ(Printed.Status, 222) << Printed.Body.dump();
  EXPECT_NE(Printed.Body.value("docUrl", ""), "") << Printed.Body.dump();
  EXPECT_EQ(BoxText(Printed), "Printed");
  TReply R = Page.Answer("okbn");
  EXPECT_EQ(Notes(R), "printed");
  EXPECT_FALSE(R.Body.contains("docUrl")) << R.Body.dump();
}

TEST_F(ButtonCommands, ASecondClickStartsTheListFromItsFirstLine) {
  TCustomerPage Page(*Admin, 2);
  Page.Click("btnTwo");
  EXPECT_EQ(Notes(Page.Answer("okbn")), "two");
  TReply R = Page.Click("btnTwo");
  EXPECT_EQ(Notes(R), "one");
  EXPECT_EQ(BoxText(R), "First");
  EXPECT_EQ(Notes(Page.Answer("okbn")), "two");
}

// Only a box that waits takes an answer; every such answer still gets an
// update, which changes nothing.
TEST_F(ButtonCommands, AnAnswerWithoutAWaitingBoxRunsNothing) {
  {
    SCOPED_TRACE("NoBoxShown");
    TCustomerPage Page(*Admin, 3);
    TReply R = Page.Answer("okbn");
    EXPECT_EQ(R.Status, 222) << R.Body.dump();
    EXPECT_EQ(Notes(R), "(unchanged)");
  }
  {
    SCOPED_TRACE("TheSameAnswerTwice");
    TCustomerPage Page(*Admin, 3);
    Page.Click("btnTwo");
    EXPECT_EQ(Notes(Page.Answer("okbn")), "two");
    EXPECT_EQ(Notes(Page.Click("btnResult")), "(unchanged)");
    EXPECT_EQ(Notes(Page.Answer("yesbn")), "6");
    TReply Again = Page.Answer("yesbn");
    EXPECT_EQ(Again.Status, 222);
    EXPECT_EQ(Notes(Again), "(unchanged)");
  }
  {
    // The list stopped to send the browser elsewhere: the next record page
    // goes on with it, not an answer to a box never shown.
    SCOPED_TRACE("AListWaitingForANavigation");
    TCustomerPage Page(*Admin, 3);
    TReply Go = Page.Click("btnGo");
    EXPECT_EQ(Go.Body.value("gotoUrl", ""), "?usermon") << Go.Body.dump();
    EXPECT_TRUE(KeepsARunner(*Admin, 3));
    TReply R = Page.Answer("okbn");
    EXPECT_EQ(R.Status, 222);
    EXPECT_EQ(Notes(R), "(unchanged)");
    EXPECT_TRUE(KeepsARunner(*Admin, 3));
  }
  {
    SCOPED_TRACE("AFieldChangeAbandonedTheList");
    TCustomerPage Page(*Admin, 3);
    Page.Click("btnTwo");
    TReply Changed = Page.Send("fieldchange", "f201=Renamed");
    EXPECT_EQ(Changed.Status, 222) << Changed.Body.dump();
    EXPECT_EQ(BoxText(Changed), "(no box)");
    EXPECT_FALSE(KeepsARunner(*Admin, 3));
    TReply R = Page.Answer("okbn");
    EXPECT_EQ(R.Status, 222);
    EXPECT_EQ(Notes(R), "(unchanged)");
  }
}

TEST_F(ButtonCommands, AScriptsBoxPassesTheButtonToItsHandler) {
  const struct {
    const char* Name;
    const char* Bn;
    int Status;
    const char* Result; // the notes, or the error text
  } Cases[] = {
      {"Yes", "yesbn", 222, "answered 0"},
      {"No", "nobn", 222, "answered 1"},
      {"Help", "helpbn", 222, "answered 10"},
      {"UnknownName", "maybebn", 223, "Unknown BnType"},
      {"UnderTwoCharacters", "y", 223, "Unknown BnType"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TCustomerPage Page(*Admin, 4);
    TReply Shown = Page.Click("btnScript");
    ASSERT_EQ(Shown.Status, 222) << Shown.Body.dump();
    EXPECT_EQ(BoxText(Shown), "Which one?");
    EXPECT_EQ(Shown.Body["msgInfo"]["buttons"], json({"yes", "no", "help"}));
    EXPECT_FALSE(KeepsARunner(*Admin, 4));
    TReply R = Page.Answer(C.Bn);
    EXPECT_EQ(R.Status, C.Status) << R.Body.dump();
    EXPECT_EQ(C.Status == 222 ? Notes(R) : ErrorText(R), C.Result);
    // Answered either way: the box waits no more.
    EXPECT_EQ(Notes(Page.Answer("yesbn")), "(unchanged)");
  }
}

// A button handler reads the request it serves through Session.Request.
TEST_F(ButtonCommands, AHandlerReadsTheClickRequestThroughTheSession) {
  TCustomerPage Page(*Admin, 4);
  TReply R = Page.Click("btnRequest");
  ASSERT_EQ(R.Status, 222) << R.Body.dump();
  EXPECT_EQ(Notes(R), "POST 4 btnRequest 127.0.0.1");
}

// The handler of the first box shows the second box with a handler of its
// own, replacing the handler that is running.
TEST_F(ButtonCommands, AHandlerMayAskTheNextQuestion) {
  TCustomerPage Page(*Admin, 4);
  EXPECT_EQ(BoxText(Page.Click("btnChain")), "First?");
  TReply R = Page.Answer("yesbn");
  EXPECT_EQ(R.Status, 222) << R.Body.dump();
  EXPECT_EQ(BoxText(R), "And then?");
  EXPECT_EQ(R.Body["msgInfo"]["buttons"], json({"ok", "cancel"}));
  R = Page.Answer("cancelbn");
  EXPECT_EQ(Notes(R), "second 3");
  EXPECT_EQ(BoxText(R), "(no box)");
}

// btnMix clicks btnTwo, whose list stops at its first box, then shows a
// box of its own; its handler clicks btnOther, which drops the stopped
// list while the answer is still delivering to it.
TEST_F(ButtonCommands, AHandlerThatStartsAnotherListLeavesTheStoppedOneWhole) {
  TCustomerPage Page(*Admin, 5);
  TReply R = Page.Click("btnMix");
  EXPECT_EQ(Notes(R), "one");
  EXPECT_EQ(BoxText(R), "Mix?");
  EXPECT_TRUE(KeepsARunner(*Admin, 5));

  R = Page.Answer("yesbn");
  EXPECT_EQ(R.Status, 222) << R.Body.dump();
  // btnOther's list ran, then the stopped list went on to its next box.
  EXPECT_EQ(Notes(R), "two");
  EXPECT_EQ(BoxText(R), "Second");
  EXPECT_TRUE(KeepsARunner(*Admin, 5)) << "the list that showed the box waits for it";

  R = Page.Answer("okbn");
  EXPECT_EQ(Notes(R), "three");
  EXPECT_FALSE(KeepsARunner(*Admin, 5));
}

TEST_F(ButtonCommands, TheDemoButtonAsksBeforeItMarksTheCustomerInactive) {
  for (const bool Yes : {false, true}) {
    SCOPED_TRACE(Yes ? "Yes" : "No");
    TCustomerPage Page(*Clerk, 7);
    TReply Shown = Page.Click("btnInactive");
    ASSERT_EQ(Shown.Status, 222) << Shown.Body.dump();
    EXPECT_EQ(BoxText(Shown), "Mark this customer inactive?");
    EXPECT_EQ(Shown.Body["msgInfo"].value("type", -1), 3);
    EXPECT_EQ(Shown.Body["msgInfo"]["buttons"], json({"yes", "no"}));
    TReply R = Page.Answer(Yes ? "yesbn" : "nobn");
    EXPECT_EQ(R.Status, 222) << R.Body.dump();
    EXPECT_EQ(FieldOf(R, "f204"), Yes ? "0" : "(unchanged)");
    // The status label follows the active box.
    EXPECT_EQ(R.Body["labels"].dump(),
              Yes ? R"([{"fieldName":"Status","value":"Inactive"}])" : "[]");
    EXPECT_EQ(BoxText(R), "(no box)");
  }
}

} // namespace
} // namespace kxtest
