// Action lists: the XML read into a tree of lines, the runner that walks it
// on a real record set, stops at a line that waits for the browser and goes
// on after it when run again, and the kinds of actions on the club design.
#include "ScriptHost.h"
#include "ScriptSession.h"
#include "data/TestDatabase.h"

#include "base/Exceptions.h"
#include "data/DBEngine.h"
#include "data/PrintPorts.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "expr/ExprEval.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "pascal/Runner.h"
#include "render/PrintToTemplate.h"
#include "script/KxActions.h"
#include "script/ScriptErrors.h"
#include "script/ScriptModules.h"
#include "script/ScriptRunners.h"
#include "script/ScriptServices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kx::test {
namespace {

// --- the reader ---

std::string Buttons(TMsgDlgButtons B) {
  // The table's order is also the order of the eleven flags in a buttons attribute. In
  // "1;0;0;0;0;1;1;0;0;0;1" the flags at 0, 5, 6 and 10 are set, which dumps as "OK,Yes,No,Close".
  static const std::pair<TMsgDlgBtn, const char*> Names[] = {
      {mbOK, "OK"},           {mbCancel, "Cancel"},     {mbAbort, "Abort"}, {mbRetry, "Retry"},
      {mbIgnore, "Ignore"},   {mbYes, "Yes"},           {mbNo, "No"},       {mbAll, "All"},
      {mbNoToAll, "NoToAll"}, {mbYesToAll, "YesToAll"}, {mbClose, "Close"}};
  std::string R;
  // The walk follows the table and not the set, so the text doesn't depend on how the set was
  // filled. An empty set gives an empty string.
  for (auto& [Btn, N] : Names)
    if (B.Contains(Btn)) R += R.empty() ? N : std::string(",") + N;
  return R;
}

// Renders an action as its type number, a "d" when it is disabled, and then the properties of its
// concrete class, found by dynamic_cast. Kinds without properties here, such as 5 and 6, dump as
// the bare number. The expected trees in the reader's cases are written in this form, so a change
// here changes them too.
std::string DumpAction(const TBaseAction& A) {
  std::string R = std::to_string(int(A.ActionType)) + (A.Disabled ? "d" : "");
  if (auto* G = dynamic_cast<const TGotoFormAction*>(&A)) R += " form=" + G->FormName;
  if (auto* P = dynamic_cast<const TPrintAction*>(&A))
    R += " template=" + P->TemplateName + " expression=" + P->Expression +
         " outfile=" + P->OutFile + " fileaction=" + std::to_string(int(P->FileAction)) +
         " save=" + (P->SaveRecord ? "1" : "0");
  if (auto* M = dynamic_cast<const TMassCalcAction*>(&A))
    R += " form=" + M->FormName + " filter=" + M->Filter + " table=" + M->TableName +
         " field=" + M->FieldName + " expression=" + M->Expression;
  if (auto* O = dynamic_cast<const TOpenReportAction*>(&A)) R += " rp=" + O->ReportName;
  if (auto* C = dynamic_cast<const TCallFuncAction*>(&A)) R += " expression=" + C->Expression;
  // The bar is put between fields, so an empty last field stays visible: "A;B;" is read as three
  // fields and dumps as "A|B|". No fields and a single empty field both dump as "fields=".
  if (auto* C = dynamic_cast<const TClearFieldsAction*>(&A)) {
    R += " fields=";
    for (size_t I = 0; I < C->Fields.size(); ++I)
      R += (I ? "|" : "") + C->Fields[I];
  }
  // The id is held apart from the other attributes, which follow in the order of Props. A disabled
  // attribute shows twice, as the "d" after the type and as the property "disabled:1".
  if (auto* C = dynamic_cast<const TActionCustom*>(&A)) {
    R += " id=" + C->ActionId;
    for (const TActionProp& P : C->Props)
      R += " " + P.Name + ":" + P.Value;
  }
  if (auto* S = dynamic_cast<const TShowMessageAction*>(&A))
    R += " title=" + S->Title + " message=" + S->Message +
         " msgtype=" + std::to_string(S->MsgType) + " exprmsg=" + S->ExprMsg +
         " buttons=" + Buttons(S->Buttons);
  return R;
}

// Flattens a tree of lines to one string: siblings are joined by "; " and children follow their
// line in braces. A branch without children has no braces, so an empty elseif dumps as
// "elseif(b)".
std::string Dump(const TActionLines& Lines) {
  std::string R;
  for (int I = 0; I < Lines.Count(); ++I) {
    const TActionLine& L = Lines[I];
    if (!R.empty()) R += "; ";
    switch (L.Kind) {
    // A line of this kind must own an action, since the pointer is followed without a test.
    case alkAction:
      R += "action " + DumpAction(*L.Action);
      break;
    case alkIf:
      R += "if(" + L.Cond + ")";
      break;
    case alkElseIf:
      R += "elseif(" + L.Cond + ")";
      break;
    case alkElse:
      R += "else";
      break;
    case alkComment:
      R += "comment(" + L.Text + ")";
      break;
    default:
      R += "?";
      break;
    }
    if (L.Lines.Count()) R += " {" + Dump(L.Lines) + "}";
  }
  return R;
}

// Builds Depth if elements, each inside the one before, to try the reader's limit from both sides.
// Nested(2) opens two ifs and then closes two, within one actions element.
std::string Nested(int Depth) {
  std::string S;
  for (int I = 0; I < Depth; ++I)
    S += "<if cond=\"True\">";
  for (int I = 0; I < Depth; ++I)
    S += "</if>";
  return "<actions>" + S + "</actions>";
}

// An empty Error means that the load must succeed and Tree is compared. With an Error set, Tree is
// not looked at.
struct TReadCase {
  const char* Name;
  std::string Xml;
  std::string Tree;  // when the load succeeds
  std::string Error; // part of the message when it fails
};

TEST(ActionReader, ReadsTheBuildersXml) {
  // One flag for each button in the order of the table in Buttons. The reader wants exactly
  // eleven, as the two cases with 2 and 0 items show.
  const std::string Eleven = "1;0;0;0;0;1;1;0;0;0;1";
  // An empty Tree with an empty Error means that the XML is accepted but yields no lines, as for
  // an action whose type is absent, 0 or not a number. Type 11 is a number without a kind and
  // fails instead.
  const TReadCase Cases[] = {
      {"empty", "<actions></actions>", "", ""},
      {"capitals", "<ACTIONS><ACTION TYPE=\"7\" EXPRESSION=\"1+2\"/></ACTIONS>",
       "action 7 expression=1+2", ""},
      {"type absent, 0 or not a number",
       "<actions><action form=\"A\"/><action type=\"0\"/><action type=\"x\"/></actions>", "", ""},
      {"elseif and else are siblings",
       "<actions><if cond=\"a\"><comment text=\"1\"/></if><elseif cond=\"b\"/>"
       "<else><action type=\"5\"/></else></actions>",
       "if(a) {comment(1)}; elseif(b); else {action 5}", ""},
      {"stray end tags", "<actions></if></else><comment text=\"x\"/></elseif></actions>",
       "comment(x)", ""},
      {"comment children stay at its level",
       "<actions><comment text=\"c\"><action type=\"6\"/></comment></actions>",
       "comment(c); action 6", ""},
      {"custom properties keep disabled",
       "<actions><action disabled=\"1\" type=\"9\" id=\"X1\" Color=\"clRed\"/></actions>",
       "action 9d id=X1 disabled:1 Color:clRed", ""},
      {"fileaction default and 0",
       "<actions><action type=\"2\" template=\"a.html\"/>"
       "<action type=\"2\" fileaction=\"0\" saverecord=\"1\"/></actions>",
       "action 2 template=a.html expression= outfile= fileaction=1 save=0; "
       "action 2 template= expression= outfile= fileaction=0 save=1",
       ""},
      {"doubly escaped text",
       "<actions><action type=\"7\" expression=\"[A] &amp;lt; 2\"/></actions>",
       "action 7 expression=[A] < 2", ""},
      {"mass calculation and clear fields",
       "<actions><action type=\"3\" form=\"F\" filter=\"x\" table=\"T\" field=\"G\" "
       "expression=\"1\"/><action type=\"8\" fields=\"A;B;\"/><action type=\"8\"/></actions>",
       "action 3 form=F filter=x table=T field=G expression=1; action 8 fields=A|B|; action 8 "
       "fields=",
       ""},
      {"eleven buttons in order",
       "<actions><action type=\"10\" title=\"T\" message=\"M\" msgtype=\"3\" buttons=\"" + Eleven +
           "\"/></actions>",
       "action 10 title=T message=M msgtype=3 exprmsg= buttons=OK,Yes,No,Close", ""},
      {"fewer than eleven buttons", "<actions><action type=\"10\" buttons=\"1;0\"/></actions>", "",
       "Action [Show message], attribute \"buttons\": 2 items where 11 are expected"},
      {"no buttons attribute", "<actions><action type=\"10\"/></actions>", "",
       "Action [Show message], attribute \"buttons\": 0 items where 11 are expected"},
      {"unknown type", "<actions><action type=\"11\"/></actions>", "", "Unknown action type: 11"},
      {"nesting at the cap", Nested(MaxActionNesting), "", ""},
      {"nesting over the cap", Nested(MaxActionNesting + 1), "", "nested too deeply"},
  };
  for (const TReadCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TActionLines Lines;
    TActionLinesReader Reader(Lines);
    std::string Error;
    // The exception is turned into text, so that an unexpected failure is reported under its
    // case's name and the cases after it still run.
    try {
      Reader.Parse(C.Xml);
    } catch (const std::exception& E) {
      Error = E.what();
    }
    // A load that wrongly succeeds is caught here too, because Error is then empty and the
    // expected part isn't found in it.
    if (!C.Error.empty()) {
      EXPECT_NE(Error.find(C.Error), std::string::npos) << Error;
      continue;
    }
    EXPECT_EQ(Error, "");
    // Tests whether the name starts with "nesting". Such a case only shows that the load succeeds,
    // and its long tree is not compared. A new case whose name starts with this word would skip
    // the comparison as well.
    if (std::string(C.Name).rfind("nesting", 0) != 0) {
      EXPECT_EQ(Dump(Lines), C.Tree);
    }
  }
}

// --- the runner and the kinds on a real record set ---

// The club design: 1 Members (Name, Fee) with member 1 Ann (fee 120) and
// member 2 Bob (no fee).
class Actions : public ::testing::Test {
protected:
  // The database is built once for the suite, so what a case posts is seen by the cases after it.
  // A case that changes a stored fee must therefore put it back. A derived fixture's suite runs
  // this again and gets a newly built database.
  static void SetUpTestSuite() {
    Client();
    Db() = BuildTestDatabase("club");
  }
  // Returns a reference to a function-local static, so the suite's set-up can assign the path and
  // the fixture needs no static member defined outside the class.
  static std::string& Db() {
    static std::string Path;
    return Path;
  }
  // The script and print services are installed before the session opens, and TearDown frees the
  // session before it takes them away. The session therefore has them for its whole life.
  void SetUp() override {
    InstallScriptServices(TraceOptions());
    SetPrintServices(&TemplatePrintServices());
    Club = std::make_unique<TScriptSession>(Db(), std::vector<TScriptRow>{});
  }
  void TearDown() override {
    Club.reset();
    SetPrintServices(nullptr);
    UninstallScriptServices();
  }
  // The record set belongs to the session, so the reference ends with Club or with
  // DeleteRecordSet. The record is opened in browse state; a case that changes fields calls Edit
  // first.
  TSsRecordSet& Member(int64_t Id) {
    TSsRecordSet& RS = Club->Session().AddRecordSet(Club->Design(1));
    RS.OpenRecord(Id);
    return RS;
  }
  // Wraps the lines in the actions element and loads them. A body that the reader refuses throws
  // here, outside the catch in Run, and so fails the test instead of giving an "error: " text.
  static std::unique_ptr<TActionListRunner> Runner(TSsRecordSet& RS, const std::string& Body) {
    auto R = std::make_unique<TActionListRunner>(RS);
    R->Load("<actions>" + Body + "</actions>");
    return R;
  }
  // Reduces the outcome of a run to one string that the tables can compare: "error: " and the
  // message for an exception, "Null" for a Null result, otherwise the result as text, such as
  // "True" or "121".
  static std::string Run(TActionListRunner& R) {
    Variant V;
    try {
      R.Run(V);
    } catch (const std::exception& E) {
      return std::string("error: ") + E.what();
    }
    return V.IsNull() ? "Null" : V.AsString();
  }
  std::unique_ptr<TScriptSession> Club;
};

// Expr is put into the attribute as it stands, so it must already be escaped for XML and hold no
// double quotes. The Pascal texts in single quotes go through unchanged.
std::string Call(const std::string& Expr, bool Disabled = false) {
  return std::string("<action ") + (Disabled ? "disabled=\"1\" " : "") +
         "type=\"7\" expression=\"" + Expr + "\"/>";
}
// A message with only its first flag set, the OK button. It is the line that makes a list wait for
// the browser in the cases on stopping.
const std::string Msg = "<action type=\"10\" message=\"Hi\" buttons=\"1;0;0;0;0;0;0;0;0;0;0\"/>";

TEST_F(Actions, RunsBranchesOnTheRecordsValues) {
  struct TCase {
    const char* Name;
    int64_t Member;
    std::string Body;
    std::string Result;
  };
  // Member 1 has the fee 120, so [Fee] > 100 is True and the if branch runs. Member 2 has no fee,
  // the comparison gives Null, and the else branch runs. A condition has to be a Boolean True: the
  // number 1 and the text 'True' leave the result at 'none'.
  const TCase Cases[] = {
      {"empty list", 1, "", "Null"},
      {"comments only", 1, "<comment text=\"a\"/>", "Null"},
      {"last action wins", 1, Call("'a'") + Call("'b'"), "b"},
      {"disabled action neither runs nor changes the result", 1, Call("'a'") + Call("'b'", true),
       "a"},
      {"if true", 1,
       "<if cond=\"[Fee] &gt; 100\">" + Call("'if'") + "</if><else>" + Call("'else'") + "</else>",
       "if"},
      {"if false, elseif true, else", 1,
       "<if cond=\"[Fee] &lt; 100\">" + Call("'if'") + "</if><elseif cond=\"[Name] = 'Ann'\">" +
           Call("'elseif'") + "</elseif><else>" + Call("'else'") + "</else>",
       "elseif"},
      {"if true, elseif true", 1,
       "<if cond=\"1 = 1\">" + Call("'if'") + "</if><elseif cond=\"1 = 1\">" + Call("'elseif'") +
           "</elseif>",
       "if"},
      {"Null condition takes no branch", 2,
       "<if cond=\"[Fee] &gt; 100\">" + Call("'if'") + "</if><else>" + Call("'else'") + "</else>",
       "else"},
      {"a number or a text is not True", 1,
       Call("'none'") + "<if cond=\"1\">" + Call("'one'") + "</if><if cond=\"'True'\">" +
           Call("'text'") + "</if>",
       "none"},
      {"an action ends the if-chain", 1,
       "<if cond=\"1 = 1\">" + Call("'if'") + "</if>" + Call("'mid'") + "<elseif cond=\"1 = 1\">" +
           Call("'elseif'") + "</elseif>",
       "elseif"},
      {"a comment ends the if-chain", 1,
       "<if cond=\"1 = 1\">" + Call("'if'") + "</if><comment text=\"c\"/><else>" + Call("'else'") +
           "</else>",
       "else"},
      {"an else after no if always runs", 1, "<else>" + Call("'else'") + "</else>", "else"},
      {"a failing action is wrapped and ends the run", 1, Call("'a'") + Call("1 +") + Call("'b'"),
       "error: An error occurred while executing action [Call function].\n\n"},
      {"a failing condition is not wrapped", 1, "<if cond=\"1 +\">" + Call("'a'") + "</if>",
       "error: "},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSsRecordSet& RS = Member(C.Member);
    auto R = Runner(RS, C.Body);
    std::string Got = Run(*R);
    // An expected error is compared as a prefix only, because the cause follows the fixed heading
    // in the message.
    if (C.Result.rfind("error: ", 0) == 0) {
      EXPECT_EQ(Got.rfind(C.Result, 0), 0u) << Got;
    } else {
      EXPECT_EQ(Got, C.Result);
      // The result reaches the caller's Variant and also the form's ActionResult, and the two must
      // agree after a run that succeeds.
      EXPECT_EQ(RS.OwnForm()->ActionResult.IsNull() ? "Null"
                                                    : RS.OwnForm()->ActionResult.AsString(),
                C.Result);
    }
    EXPECT_FALSE(R->Resuming());
    // The next case opens the record again, so it doesn't start with the ActionResult that this
    // one left on the form.
    Club->Session().FormRecordSets().DeleteRecordSet(&RS);
  }
}

// No line keeps a mark after a run that completed.
bool AnyPaused(const TActionLines& Lines) {
  // Searches depth first, because a stop inside a branch may mark lines at several levels.
  for (int I = 0; I < Lines.Count(); ++I)
    if (Lines[I].Paused || AnyPaused(Lines[I].Lines)) return true;
  return false;
}

TEST_F(Actions, StopsAtAMessageAndResumesAfterIt) {
  TSsRecordSet& RS = Member(1);
  // The condition of the elseif is true as well. The second run ending in "after" thus shows two
  // things: lines already done are not repeated, and the resumed chain still knows that its if
  // branch was taken.
  auto R = Runner(RS, "<if cond=\"1 = 1\">" + Call("'before'") + Msg + Call("'after'") +
                          "</if><elseif cond=\"1 = 1\">" + Call("'elseif'") + "</elseif><else>" +
                          Call("'else'") + "</else>");
  EXPECT_EQ(Run(*R), "Null"); // the message's own result
  EXPECT_TRUE(R->Resuming());
  EXPECT_TRUE(RS.MsgInfo.Pending);
  EXPECT_TRUE(RS.MsgInfo.FromAction);
  EXPECT_EQ(RS.MsgInfo.Msg, "Hi");
  // The answer arrives: the box is gone and the button's code is the result.
  RS.MsgInfo.Pending = false;
  // Stands in for the browser's answer. The number doesn't survive as the list's result, because
  // the line after the message sets its own.
  RS.OwnForm()->ActionResult = int32_t(6);
  EXPECT_EQ(Run(*R), "after");
  EXPECT_FALSE(R->Resuming());
  EXPECT_FALSE(AnyPaused(R->Lines));
}

// The runner looks at the URL after an action and not before the first one. With "?fm=9" already
// set, 'a' runs and the list stops. Once the URL is cleared, the next run goes on at 'b' and
// completes.
TEST_F(Actions, AUrlSetBeforeTheListStopsItAfterItsFirstAction) {
  TSsRecordSet& RS = Member(1);
  RS.GotoUrl = "?fm=9";
  auto R = Runner(RS, Call("'a'") + Call("'b'"));
  EXPECT_EQ(Run(*R), "a");
  EXPECT_TRUE(R->Resuming());
  RS.GotoUrl.clear();
  EXPECT_EQ(Run(*R), "b");
  EXPECT_FALSE(R->Resuming());
}

TEST_F(Actions, RunActionsAbandonsAStoppedList) {
  TSsRecordSet& RS = Member(1);
  Variant V;
  // RunActions hands back no runner, so the lines after the message can't be resumed. Had the list
  // gone on, V would hold 'after' and not the message's Null.
  RunActions(V, "<actions>" + Msg + Call("'after'") + "</actions>", RS);
  EXPECT_TRUE(V.IsNull());
  EXPECT_TRUE(RS.OwnForm()->ActionResult.IsNull());
}

TEST_F(Actions, AButtonKeepsItsStoppedRunnerUntilItIsResumed) {
  TSsRecordSet& RS = Member(1);
  auto& Button = *RS.OwnForm()->CreateComponent<TkxButton>();
  Button.ActionOnClick = "<actions>" + Call("'before'") + Msg + Call("'after'") + "</actions>";
  EXPECT_TRUE(Button.Click());
  // The button leaves its runner on the record set when the list stopped, which lets a later
  // request find it and go on. ActionResult is Null here because the message ran last, after
  // 'before'.
  ASSERT_TRUE(RS.ActionRunner);
  EXPECT_TRUE(RS.ActionRunner->Resuming());
  EXPECT_TRUE(RS.OwnForm()->ActionResult.IsNull());
  RS.MsgInfo.Pending = false;
  Variant V;
  RS.ActionRunner->Run(V);
  EXPECT_EQ(V.AsString(), "after");
  // The runner is finished but still held by the record set, since it was run directly. The next
  // click lets go of it, and because that list runs to its end no runner is left.
  EXPECT_FALSE(RS.ActionRunner->Resuming());
  // A new click starts from the top with a new runner.
  Button.ActionOnClick = "<actions>" + Call("'again'") + "</actions>";
  EXPECT_TRUE(Button.Click());
  EXPECT_FALSE(RS.ActionRunner);
  EXPECT_EQ(RS.OwnForm()->ActionResult.AsString(), "again");
}

// An action that starts another list on the same record set, as a creation
// list that mass-calculates its own form does.
class TNestingAction : public TBaseAction {
public:
  // The counter is shared by reference through the levels, so it counts the executions of the
  // whole chain.
  explicit TNestingAction(int& ACount) : Count(ACount) {}
  std::string GetActionName() const override { return "nest"; }
  void Execute(Variant& Result) override {
    ++Count;
    // Each execution starts a list that holds another such action, so only the runner's depth
    // limit ends the chain. RecordSet is inherited and not set in this test; the runner has to set
    // it before it calls Execute.
    TActionListRunner Inner(*RecordSet);
    TActionLine& L = Inner.Lines.AddLine();
    L.Kind = alkAction;
    L.Action = std::make_unique<TNestingAction>(Count);
    Inner.Run(Result);
  }
  int& Count;
};

TEST_F(Actions, ListsNestedTooDeeplyFail) {
  TSsRecordSet& RS = Member(1);
  int Count = 0;
  TActionListRunner R(RS);
  TActionLine& L = R.Lines.AddLine();
  L.Kind = alkAction;
  L.Action = std::make_unique<TNestingAction>(Count);
  const std::string Got = Run(R);
  EXPECT_NE(Got.find("Action lists nested too deeply"), std::string::npos) << Got;
  // The outer list counts as the first level. With a limit of 3, the outer list and two inner ones
  // would execute their action, and the fourth list would fail before executing its own, leaving
  // the count at 3.
  EXPECT_EQ(Count, MaxActionListDepth);
  // The depth is given back: a list runs again afterwards.
  auto Again = Runner(RS, Call("'ok'"));
  EXPECT_EQ(Run(*Again), "ok");
}

// GotoUrl is the address the record set must hold after the run. It is empty for the kinds that
// only give a result.
struct TKindCase {
  const char* Name;
  std::string Body;
  std::string Result;
  std::string GotoUrl;
};

TEST_F(Actions, KindsThatLeaveAPageOrAResult) {
  // The form is found whatever the case of its name: "members" leads to form 1. Saving and
  // clearing need a record in edit and otherwise give False without an error. An extension action
  // that isn't declared and a blank expression both give Null.
  const TKindCase Cases[] = {
      {"go to form", "<action type=\"1\" form=\"members\"/>", "True", "?fm=1"},
      {"go to a missing form", "<action type=\"1\" form=\"Nope\"/>",
       "error: An error occurred while executing action [Go to form].\n\nForm [Nope] not found",
       ""},
      {"open a missing report", "<action type=\"4\" rp=\"Nope\"/>",
       "error: An error occurred while executing action [Open report].\n\nReport [Nope] not "
       "found",
       ""},
      {"user monitor", "<action type=\"6\"/>", "True", "?usermon"},
      {"call function", Call("[Fee] + 1"), "121", ""},
      {"call function with a blank expression", Call(" "), "Null", ""},
      {"save changes in browse state", "<action type=\"5\"/>", "False", ""},
      {"clear fields in browse state", "<action type=\"8\" fields=\"Fee\"/>", "False", ""},
      {"an extension action no module declares", "<action type=\"9\" id=\"X\"/>", "Null", ""},
  };
  for (const TKindCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSsRecordSet& RS = Member(1);
    auto R = Runner(RS, C.Body);
    const std::string Got = Run(*R);
    if (C.Result.rfind("error: ", 0) == 0) {
      EXPECT_EQ(Got.rfind(C.Result, 0), 0u) << Got;
    } else {
      EXPECT_EQ(Got, C.Result);
    }
    // Checked after failures as well, so a go-to action that fails must leave no redirect behind.
    EXPECT_EQ(RS.GotoUrl, C.GotoUrl);
    Club->Session().FormRecordSets().DeleteRecordSet(&RS);
  }
}

TEST_F(Actions, ShowMessageTakesTheExpressionOrTheTextAsWritten) {
  TSsRecordSet& RS = Member(1);
  // Both texts are given, and the evaluated expression wins over the message. The set flags at 5
  // and 6, counted from 0, are Yes and No.
  auto R = Runner(RS, "<action type=\"10\" title=\"T\" msgtype=\"2\" message=\"[Name]\" "
                      "exprmsg=\"[Name] + '!'\" buttons=\"0;0;0;0;0;1;1;0;0;0;0\"/>");
  Run(*R);
  EXPECT_EQ(RS.MsgInfo.Msg, "Ann!");
  EXPECT_EQ(RS.MsgInfo.Title, "T");
  EXPECT_EQ(RS.MsgInfo.MsgType, mtInformation);
  EXPECT_EQ(RS.MsgInfo.Buttons, (TMsgDlgButtons{mbYes, mbNo}));
  // Drops the first box, so the second list starts without a message still waiting and its own
  // text is what gets checked.
  RS.MsgInfo = TMsgInfo();
  // An expression of blanks counts as absent. The message is then shown as written: "[Name]" is
  // not replaced by the member's name.
  auto R2 = Runner(RS, "<action type=\"10\" message=\"[Name]\" exprmsg=\"  \" "
                       "buttons=\"1;0;0;0;0;0;0;0;0;0;0\"/>");
  Run(*R2);
  EXPECT_EQ(RS.MsgInfo.Msg, "[Name]");
}

TEST_F(Actions, ClearFieldsSkipsUnknownNames) {
  TSsRecordSet& RS = Member(1);
  RS.Edit();
  // The unknown name is passed over without making the action fail, and "fee" finds the field Fee
  // in spite of its case.
  auto Clear = Runner(RS, "<action type=\"8\" fields=\"Nope;fee\"/>");
  EXPECT_EQ(Run(*Clear), "True");
  EXPECT_TRUE(RS.GetFieldValue("Fee").IsNull());
  EXPECT_EQ(RS.GetFieldValue("Name").AsString(), "Ann");
  // Nothing was posted, so the stored fee of 120 stays for the other cases.
  RS.Cancel();
}

// Saving validates and mass calculation recalculates through the record
// set's own routines.
TEST_F(Actions, SaveAndClearFieldsOnARecordInEdit) {
  TSsRecordSet& RS = Member(1);
  TkxField& Fee = *RS.OwnForm()->FindByFieldName("Fee");
  RS.Edit();
  auto Clear = Runner(RS, "<action type=\"8\" fields=\"Nope;fee\"/>");
  EXPECT_EQ(Run(*Clear), "True");
  EXPECT_TRUE(RS.GetFieldValue("Fee").IsNull());
  // The fee was just cleared to Null, so the 130 read back later can only come from this value and
  // its post.
  RS.SetFieldValue(Fee, int32_t(130));
  auto Save = Runner(RS, "<action type=\"5\"/>");
  EXPECT_EQ(Run(*Save), "True");
  EXPECT_TRUE(RS.IsEditing()); // back in edit after the post
  // Drops only the edit state that the action opened again after its post. The 130 is already
  // stored.
  RS.Cancel();
  {
    // Opens the record again after the post, which shows that 130 is in the database and not just
    // in the first record set. The fee then goes back to 120, which other cases on Ann rely on.
    TSsRecordSet& Fresh = Member(1);
    EXPECT_EQ(Fresh.GetFieldValue("Fee").AsString(), "130");
    Fresh.Edit();
    Fresh.SetFieldValue(*Fresh.OwnForm()->FindByFieldName("Fee"), int32_t(120));
    Fresh.Post();
  }
}

TEST_F(Actions, MassCalculationOverFilteredRecords) {
  TSsRecordSet& RS = Member(1);
  // The calculation goes over the stored records of the named form and not over the record that
  // runs the list. The action runs on Ann, but the filter picks Bob, whose fee becomes 7 while
  // hers stays 120.
  auto R = Runner(RS, "<action type=\"3\" form=\"Members\" filter=\"[Name] = 'Bob'\" "
                      "field=\"Fee\" expression=\"7\"/>");
  EXPECT_EQ(Run(*R), "True");
  EXPECT_EQ(Member(2).GetFieldValue("Fee").AsString(), "7");
  EXPECT_EQ(Member(1).GetFieldValue("Fee").AsString(), "120");
  // Puts Bob's fee back to Null. The case of the Null condition needs him without a fee.
  auto Back = Runner(RS, "<action type=\"3\" form=\"Members\" filter=\"[Name] = 'Bob'\" "
                         "field=\"Fee\" expression=\"Null\"/>");
  EXPECT_EQ(Run(*Back), "True");
  EXPECT_TRUE(Member(2).GetFieldValue("Fee").IsNull());
}

TEST_F(Actions, PrintFindsTemplatesOnlyInsideTheFolder) {
  TSsRecordSet& RS = Member(1);
  const std::string Dir = Club->Session().GetTemplatesDir();
  std::filesystem::create_directories(Dir + "sub");
  std::ofstream(Dir + "sub/inv.html") << "<p>[Name]</p>";
  // The templates folder ends with a separator, so the first parent_path only drops that and the
  // second one goes up a level. The file really exists where "../x.html" points, so "not found"
  // means that the path was refused and not that there was nothing to open.
  std::ofstream(std::filesystem::path(Dir).parent_path().parent_path() / "x.html") << "secret";
  struct TCase {
    const char* Name;
    std::string Result;
  };
  // A leading slash and backslashes are accepted as long as the path stays in the folder: both
  // last names lead to sub/inv.html. The third name goes down one level and up two, which ends
  // outside.
  const TCase Cases[] = {
      {"../x.html", "error"},    {"\\..\\x.html", "error"}, {"a/../../x.html", "error"},
      {"/sub/inv.html", "True"}, {"sub\\inv.html", "True"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The cases share one record set, so the address of an earlier print would otherwise still be
    // there for the check after a refused one.
    RS.DocUrl.clear();
    auto R = Runner(RS, std::string("<action type=\"2\" template=\"") + C.Name + "\"/>");
    const std::string Got = Run(*R);
    if (C.Result == "error") {
      EXPECT_NE(Got.find("Template [" + std::string(C.Name) + "] not found."), std::string::npos)
          << Got;
      EXPECT_EQ(RS.DocUrl, "");
    } else {
      EXPECT_EQ(Got, "True") << RS.PrintErrors;
      // GetCachePath gives the prefix of the browser's address with true and the folder on disk
      // with false. The document keeps the template's relative path under both.
      EXPECT_EQ(RS.DocUrl, Club->Session().GetCachePath(true) + "sub/inv.html");
      EXPECT_TRUE(std::filesystem::exists(Club->Session().GetCachePath(false) + "sub/inv.html"));
    }
  }
}

} // namespace
} // namespace kx::test

namespace kx::test {
namespace {

// Declares the extension action: the id that action lines refer to, the Pascal function DoIt that
// carries it out, and the name "Do it" that error messages show. The order of the controls n, c, t
// and g is the order of the function's parameters.
const char* const ActsHeader =
    "{@action\nid=act1\norigname=DoIt\nname=Do it\ngroup=G\n"
    "ui=<ui><number name=\"n\"/><color name=\"c\"/><text name=\"t\"/>"
    "<grid name=\"g\"><text name=\"a\"/><number name=\"b\"/></grid></ui>\ndescription=x\n@}\n";

class ExtensionActions : public Actions {
protected:
  // Replaces the session from SetUp by one that has the header script and a web script with the
  // given Pascal code; the id act1 ties the two together. References taken from the earlier
  // session end here, so the record set must be asked for again after each call.
  TSsRecordSet& MemberWith(const std::string& Web) {
    Club = std::make_unique<TScriptSession>(
        Db(), std::vector<TScriptRow>{{0, skExpr, "Acts", ActsHeader},
                                      {0, skWebExpr, "ActsWeb", "{@action id=act1\n@}\n" + Web}});
    // Reports script errors at once, where they would otherwise show up later as a puzzling result
    // of the action.
    EXPECT_FALSE(Club->Session().GetScriptMan().HasErrors())
        << MessageText(Club->Session().GetScriptMan());
    return Member(1);
  }
};

// Returns its arguments as one text so a case can compare them together: the three plain values,
// the number of grid rows, both cells of each row with Null written as "null", and ",self" when
// Self is set during the call.
const std::string Typed =
    "type TVariantArray2d = array of array of Variant;\n"
    "function DoIt(N, C: Integer; T: String; G: TVariantArray2d): String;\n"
    "var I: Integer;\n"
    "begin\n"
    "  Result := IntToStr(N) + ',' + IntToStr(C) + ',' + T + ',' + IntToStr(Length(G));\n"
    "  for I := 0 to Length(G) - 1 do begin\n"
    "    Result := Result + ',' + VarToStr(G[I][0]);\n"
    "    if VarIsNull(G[I][1]) then Result := Result + ',null' else Result := Result + ',' + "
    "VarToStr(G[I][1]);\n"
    "  end;\n"
    "  if Self <> nil then Result := Result + ',self';\n"
    "end;\n";

TEST_F(ExtensionActions, ArgumentsFollowTheControlsOfTheUserInterface) {
  TSsRecordSet& RS = MemberWith(Typed);
  struct TCase {
    const char* Name;
    std::string Attributes;
    std::string Result;
  };
  // The grid's first row names its columns, and cells are placed by name: "b;a" is stored, yet a
  // comes first in the array, as in the user interface. The row "7;p&003Bq" gives "p;q" and 7,
  // since the escape keeps a semicolon inside a cell. The "x" in the number column becomes Null,
  // whereas the plain number "5x" becomes 0. A header alone gives no rows.
  const TCase Cases[] = {
      {"valid values", "n=\"5\" c=\"clRed\" t=\"x\" g=\"b;a|7;p&amp;003Bq|x;r\"",
       "5,255,x,2,p;q,7,r,null,self"},
      {"invalid number and empty colour", "n=\"5x\" c=\"\"", "0,536870911,,0,self"},
      {"header only", "g=\"a;b\"", "0,536870911,,0,self"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto R = Runner(RS, "<action type=\"9\" id=\"act1\" " + C.Attributes + "/>");
    EXPECT_EQ(Run(*R), C.Result);
  }
}

// The grid goes as the array whatever its parameter's type is named.
TEST_F(ExtensionActions, AGridReachesEveryParameterTypeAsTheArray) {
  struct TCase {
    const char* Name;
    std::string Param;
    std::string Rows;
  };
  // Rows holds the variable section and the first statement, which copies the parameter into a
  // typed array. The scripts declare only TRows themselves, so TVariantArray2d has to be known to
  // them without a declaration.
  const TCase Cases[] = {
      {"Variant", "Variant", "var A: TVariantArray2d; begin A := G;\n"},
      {"OwnAlias", "TRows", "var A: TRows; begin A := G;\n"},
      {"DeclaredType", "TVariantArray2d", "var A: TVariantArray2d; begin A := G;\n"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSsRecordSet& RS = MemberWith("type TRows = array of array of Variant;\n"
                                  "function DoIt(N, C: Integer; T: String; G: " +
                                  C.Param + "): String;\n" + C.Rows +
                                  "  Result := IntToStr(Length(A)) + ',' + VarToStr(A[1][0]);\n"
                                  "end;\n");
    auto R = Runner(RS, "<action type=\"9\" id=\"act1\" g=\"a;b|p;1|q;2\"/>");
    // The header "a;b" is not counted, which leaves two rows, and A[1][0] is the a cell of the
    // second one.
    EXPECT_EQ(Run(*R), "2,q");
  }
}

TEST_F(ExtensionActions, SelfIsPutBackAfterAFailingProcedure) {
  TSsRecordSet& RS = MemberWith("function DoIt(N, C: Integer; T: String; G: Variant): String;\n"
                                "begin raise Exception.Create('broken'); end;\n");
  auto R = Runner(RS, "<action type=\"9\" id=\"act1\"/>");
  const std::string Got = Run(*R);
  // The heading names the action by the name in its header, "Do it", and not by its id or its
  // function.
  EXPECT_EQ(Got.rfind("error: An error occurred while executing action [Do it].\n\n", 0), 0u)
      << Got;
  EXPECT_NE(Got.find("broken"), std::string::npos) << Got;
  auto* Runners = dynamic_cast<TPascalExtRunManager*>(&Club->Session().ExtRunMan());
  ASSERT_TRUE(Runners);
  const TScriptData* Web = Club->Session().GetScriptMan().FindScriptByName("ActsWeb");
  // Gets the runner that the session keeps for the web script. It outlives the call, so a Self
  // left over from the failed procedure would still be set when the script is used next.
  pascal::Runner* Exec = Runners->FindExec(Web);
  ASSERT_TRUE(Exec);
  Variant Self;
  ASSERT_TRUE(Exec->GetGlobalVariant("Self", Self));
  // Three forms count as no object, because the variable may come back as Null, unassigned or an
  // empty text.
  EXPECT_TRUE(Self.IsNull() || Self.IsUnassigned() || Self.AsString().empty());
}

} // namespace
} // namespace kx::test

namespace kx::test {
namespace {

// The renderer's store design: 2 Customers (check box Active, picture
// Photo, file Contract, lookup City) of which customer 1 is C01 with a
// city, 5 Notebook (a simple form), the report "Customer list" (id 6).
class StoreActions : public ::testing::Test {
protected:
  // Built once for the suite from the design in the source tree. The cases here cancel their edits
  // or make none, so the stored customers stay as they were built.
  static void SetUpTestSuite() {
    Client();
    Db() = BuildDatabaseFrom(std::string(KX_SOURCE_DIR) + "/tests/render/data/store", "actions");
  }
  static std::string& Db() {
    static std::string Path;
    return Path;
  }
  void SetUp() override {
    InstallScriptServices(TraceOptions());
    SetPrintServices(&TemplatePrintServices());
    Store = std::make_unique<TScriptSession>(Db(), std::vector<TScriptRow>{});
  }
  void TearDown() override {
    Store.reset();
    SetPrintServices(nullptr);
    UninstallScriptServices();
  }
  TSsRecordSet& Customer(int64_t Id) {
    TSsRecordSet& RS = Store->Session().AddRecordSet(Store->Design(2));
    RS.OpenRecord(Id);
    return RS;
  }
  // The runner lives only for this call, so a list that stops here can't be resumed. As the load
  // is outside the try, XML that is refused fails the test directly.
  static std::string Run(TSsRecordSet& RS, const std::string& Body) {
    TActionListRunner R(RS);
    R.Load("<actions>" + Body + "</actions>");
    Variant V;
    try {
      R.Run(V);
    } catch (const std::exception& E) {
      return std::string("error: ") + E.what();
    }
    return V.IsNull() ? "Null" : V.AsString();
  }
  std::unique_ptr<TScriptSession> Store;
};

// The Notebook form with List as its creation list, in a session opened
// after the change; the stored form is put back when the case ends.
class StoreCreationLists : public StoreActions {
protected:
  // Leaves out the session that the base fixture opens. The form must be changed in the database
  // before a session reads the design, so Notebook opens it later.
  void SetUp() override {
    InstallScriptServices(TraceOptions());
    SetPrintServices(&TemplatePrintServices());
  }
  // The session is freed first and the form then written back over a separate connection. This
  // also happens after a failed case, so the next one starts from the original form.
  void TearDown() override {
    StoreActions::TearDown();
    StoreNotebook("");
  }
  // Starts from the form's file each time, so lists from earlier cases don't pile up. An empty
  // List writes the file's text back unchanged.
  static void StoreNotebook(const std::string& List) {
    std::ifstream In(std::string(KX_SOURCE_DIR) + "/tests/render/data/store/forms/5-notebook.lfm");
    std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    if (!List.empty()) {
      const std::string At = "  ViewType = vtSimpleForm";
      // Replacing zero characters inserts the property just before the ViewType line; if that line
      // were missing from the file, replace would throw. The list stands between single quotes, so
      // it must not contain one itself.
      Text.replace(Text.find(At), 0, "  ActionOnCreate = '" + List + "'\n");
    }
    TDBEngine E(Client());
    E.SetDatabase(Db());
    E.Connect();
    E.Execute("update kx_forms set form = " + SqlQuoted(Text) + " where id = 5");
    E.Disconnect();
  }
  // The order matters: store the form, open the session, add the record set. The creation list has
  // already run when AddRecordSet returns, so the cases check its effects without opening a
  // record.
  TSsRecordSet& Notebook(const std::string& List) {
    StoreNotebook(List);
    Store = std::make_unique<TScriptSession>(Db(), std::vector<TScriptRow>{});
    return Store->Session().AddRecordSet(Store->Design(5));
  }
};

TEST_F(StoreCreationLists, StopForGoodAtAMessage) {
  // The Null result tells how far the list got: the first line alone would leave 2 and the last
  // one 3, while the message leaves Null. Unlike a button's list, a creation list leaves no runner
  // to resume.
  TSsRecordSet& RS = Notebook("<actions><action type=\"7\" expression=\"1 + 1\"/>" + Msg +
                              "<action type=\"7\" expression=\"3\"/></actions>");
  EXPECT_TRUE(RS.MsgInfo.Pending);
  EXPECT_EQ(RS.MsgInfo.Msg, "Hi");
  EXPECT_TRUE(RS.OwnForm()->ActionResult.IsNull()); // the last line never ran
  EXPECT_FALSE(RS.ActionRunner);
}

TEST_F(StoreCreationLists, ACreationListThatMassCalculatesItsOwnFormFails) {
  TSsRecordSet& RS = Notebook(
      "<actions><action type=\"3\" form=\"Notebook\" field=\"Text\" expression=\"1\"/></actions>");
  std::string Msgs;
  // The failure doesn't come out of AddRecordSet as an exception. It is collected in the form's
  // messages, which is where the text is looked for.
  for (int I = 0; I < RS.OwnForm()->Msgs.Count(); ++I)
    Msgs += RS.OwnForm()->Msgs[I] + "\n";
  EXPECT_NE(Msgs.find("Action lists nested too deeply"), std::string::npos) << Msgs;
}

TEST_F(StoreActions, PagesToGoTo) {
  struct TCase {
    const char* Name;
    std::string Body;
    std::string GotoUrl;
  };
  // A simple form has no list to show, so the address names its record at once. The report is
  // found although its name is written in another case.
  const TCase Cases[] = {
      {"a form list", "<action type=\"1\" form=\"Customers\"/>", "?fm=2"},
      {"a simple form opens its record", "<action type=\"1\" form=\"Notebook\"/>", "?fm=5&rec=1"},
      {"a report", "<action type=\"4\" rp=\"customer list\"/>", "?rp=6"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSsRecordSet& RS = Customer(1);
    EXPECT_EQ(Run(RS, C.Body), "True");
    EXPECT_EQ(RS.GotoUrl, C.GotoUrl);
    EXPECT_EQ(RS.GotoOption, gtoDefault);
    // Removes the record set together with its GotoUrl, so the next case begins without a
    // redirect.
    Store->Session().FormRecordSets().DeleteRecordSet(&RS);
  }
}

TEST_F(StoreActions, ClearFieldsByKind) {
  TSsRecordSet& RS = Customer(1);
  // If the city were empty from the start, finding it Null after the action would prove nothing.
  ASSERT_FALSE(RS.GetFieldValue("City").IsNull());
  RS.Edit();
  EXPECT_EQ(Run(RS, "<action type=\"8\" fields=\"Active;City;Missing;Notes\"/>"), "True");
  const Variant Active = RS.GetFieldValue("Active");
  EXPECT_FALSE(Active.IsNull());
  // A check box is cleared to 0 and not to Null, unlike the lookup and the notes. The unknown name
  // "Missing" in the list doesn't keep the others from being cleared.
  EXPECT_EQ(Active.AsString(), "0");
  EXPECT_TRUE(RS.GetFieldValue("City").IsNull());
  EXPECT_TRUE(RS.GetFieldValue("Notes").IsNull());
  RS.Cancel();
}

TEST_F(StoreActions, PrintNamesTheTemplateByAnExpression) {
  TSsRecordSet& RS = Customer(1);
  const std::string Dir = Store->Session().GetTemplatesDir();
  std::filesystem::create_directories(Dir + "sub");
  std::ofstream(Dir + "sub/Invoice #1.html") << "<p>[Name]</p>";
  // The expression joins to sub\Invoice #1.html, so a computed name may use a backslash just like
  // one written in the template attribute.
  EXPECT_EQ(Run(RS, "<action type=\"2\" expression=\"'sub\\' + 'Invoice #1.html'\"/>"), "True")
      << RS.PrintErrors;
  // The address is percent-encoded, with the space as %20 and # as %23, because a bare # would
  // start the fragment of a URL. The file on disk keeps its plain name.
  EXPECT_EQ(RS.DocUrl, Store->Session().GetCachePath(true) + "sub/Invoice%20%231.html");
  std::ifstream Doc(Store->Session().GetCachePath(false) + "sub/Invoice #1.html");
  std::string Text((std::istreambuf_iterator<char>(Doc)), std::istreambuf_iterator<char>());
  // The template's [Name] was replaced by the customer's value, so the document was filled in and
  // not just copied.
  EXPECT_NE(Text.find("C01"), std::string::npos) << Text;
  // The rule on staying inside the folder also holds for a name built from data: with the customer
  // C01 the expression gives ../C01.html.
  EXPECT_EQ(Run(RS, "<action type=\"2\" expression=\"'../' + [Name] + '.html'\"/>"),
            "error: An error occurred while executing action [Print].\n\nTemplate [../C01.html] "
            "not found.");
  // An expression that gives an empty name makes the action answer False; it is not treated as a
  // missing template.
  EXPECT_EQ(Run(RS, "<action type=\"2\" expression=\"''\"/>"), "False");
}

} // namespace
} // namespace kx::test
