// Creating a record set from a design: the private copy with the role's tab
// visibility, the parsed expressions and their errors, the sub-form and
// query children, colouring, the create scripts in their order and their
// errors, and what deleting a record set runs.
#include "data/StoreSession.h"
#include "data/TestDatabase.h"

#include "base/Exceptions.h"
#include "base/FileText.h"
#include "base/Logger.h"
#include "base/TextHelpers.h"
#include "data/ScriptPorts.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "model/KxReports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace kx::test {
namespace {

// What the script layer raises for a run-time error of a script.
KX_DECLARE_EXCEPTION(ETestScriptError, Exception);

template <class T>
T& Control(TSsRecordSet& RS, const char* Name) {
  auto* C = dynamic_cast<T*>(RS.OwnForm()->FindControlByName(Name));
  if (!C) throw Exception(std::string("no control ") + Name);
  return *C;
}

TEST(RecordSetCreate, PrivateCopyWithChildrenAndParsedExpressions) {
  TStoreSession Store;
  TSsRecordSet& RS = Store.Session().AddRecordSet(Store.Design(2));
  TkxForm& Fm = *RS.OwnForm();
  EXPECT_NE(&Fm, &Store.Design(2));
  EXPECT_TRUE(RS.OwnsForm);
  EXPECT_EQ(Fm.RecordSet, static_cast<IFormRecordSet*>(&RS));
  EXPECT_EQ(Store.Design(2).RecordSet, nullptr);
  ASSERT_EQ(Store.Session().FormRecordSets().Count(), 1);

  // Fields in tab order: the group box's where the group box is, the
  // picture last.
  ASSERT_EQ(RS.Fields.size(), 18u);
  EXPECT_EQ(RS.Fields[0]->Id, 201);
  EXPECT_EQ(RS.Fields[6]->Id, 206);
  EXPECT_EQ(RS.Fields[17]->Id, 207);

  ASSERT_EQ(RS.Forms().Count(), 1);
  TSsRecordSet& Orders = *RS.Forms().GetRecordSet(0);
  EXPECT_EQ(Orders.OwnForm()->Id, 3);
  EXPECT_EQ(Orders.Parent(), &RS);
  EXPECT_EQ(Orders.RowsCopyData(), nullptr); // made when it opens

  // Query children in grid order; the one refreshed by hand starts closed.
  ASSERT_EQ(RS.Queries().Count(), 3);
  struct {
    int32_t Id;
    const char* Grid;
    bool NeedOpen;
  } Queries[] = {{1, "qgOrders", true}, {3, "qgPrices", true}, {2, "qgTotals", false}};
  for (int I = 0; I < 3; ++I) {
    TSsRecordSet& Q = *RS.Queries().GetRecordSet(I);
    SCOPED_TRACE(Queries[I].Grid);
    EXPECT_EQ(Q.Report()->Id, Queries[I].Id);
    EXPECT_TRUE(Q.OwnsReport);
    EXPECT_EQ(Q.Parent(), &RS);
    EXPECT_EQ(Q.NeedOpen(), Queries[I].NeedOpen);
    auto& Grid = Control<TkxQueryGrid>(RS, Queries[I].Grid);
    EXPECT_EQ(Grid.RecordSet, static_cast<IQueryRecordSet*>(&Q));
    EXPECT_EQ(Q.QueryGrid(), &Grid);
    EXPECT_EQ(Q.Report()->Session, &Store.Session());
  }
  // The grids take their designs' fonts.
  EXPECT_EQ(Control<TkxGrid>(RS, "grdOrders").Font().Name(), "Arial");
  EXPECT_EQ(Control<TkxQueryGrid>(RS, "qgOrders").Font().Name(), "Verdana");

  // One calculated field and one label parse; each failure is a line of Msgs.
  ASSERT_EQ(RS.FieldExprs.size(), 1u);
  EXPECT_EQ(RS.FieldExprs[0]->Component->Name, "CalcEdit3");
  ASSERT_EQ(RS.LabelExprs.size(), 1u);
  EXPECT_EQ(RS.LabelExprs[0]->Label->Name, "lblStatus");
  // The third: the form's creation list, which no script services run here.
  ASSERT_EQ(Fm.Msgs.Count(), 3);
  EXPECT_EQ(reinterpret_cast<intptr_t>(Fm.Msgs.Objects(0)), 218);
  EXPECT_EQ(reinterpret_cast<intptr_t>(Fm.Msgs.Objects(1)), 0);
  EXPECT_NE(Fm.Msgs.Strings(2).find("action list not run"), std::string::npos)
      << Fm.Msgs.Strings(2);
  EXPECT_EQ(Orders.FieldExprs.size(), 1u);

  // The first colouring rule that fails to parse ends the parsing.
  EXPECT_NE(RS.ColoringTrees().Tree(0), nullptr);
  EXPECT_EQ(RS.ColoringTrees().Tree(1), nullptr);
  EXPECT_EQ(RS.ColoringTrees().Tree(2), nullptr);
  TSsRecordSet& Lines = *RS.Queries().GetRecordSet(0);
  EXPECT_NE(Lines.ColoringTrees().Tree(0), nullptr);
  EXPECT_EQ(Lines.ColoringTrees().Tree(1), nullptr);
  // The trees evaluate on the copy's current record: C01 has 100.50 of
  // credit, C12 1 200.50 (only the first rule has a tree).
  const TColoringList& Rules = *RS.ColoringRules();
  RS.OpenRecord(1);
  EXPECT_EQ(RS.ColoringTrees().FirstMatch(Rules, ""), -1);
  RS.OpenRecord(12);
  EXPECT_EQ(RS.ColoringTrees().FirstMatch(Rules, ""), 0);

  // The copy's controls report their changes to the record set.
  Control<TkxLabel>(RS, "Label1").SetCaption("Full name");
  ASSERT_EQ(RS.ChangedProps.Count(), 1);
  EXPECT_EQ(RS.ChangedProps.GetProps(0).PropName, "caption");
}

TEST(RecordSetCreate, TabSheetsFollowTheRole) {
  struct {
    const char* Name;
    int32_t RoleId;
    bool SecretVisible;
  } Cases[] = {{"NoRole", -1, true}, {"Administrators", 1, true}, {"Clerks", 2, false}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TStoreSession Store(C.RoleId);
    TSsRecordSet& RS = Store.Session().AddRecordSet(Store.Design(2));
    EXPECT_TRUE(Control<TkxTabSheet>(RS, "TabSheet1").RoleVisible);
    EXPECT_EQ(Control<TkxTabSheet>(RS, "TabSheet2").RoleVisible, C.SecretVisible);
  }
}

// Script services that record what the record sets ask of them.
struct TRecordingScripts : IScriptServices {
  std::vector<std::string> Log;
  std::string FailIn; // the procedure that raises a script error

  struct TRunner : TRunScript {
    TRunner(TSession& S, TRecordingScripts& O) : TRunScript(S), Owner(O) {}
    bool LoadBin() override {
      Owner.Log.push_back("LoadBin " + Script->Name);
      return true;
    }
    void BindVars() override { Owner.Log.push_back("BindVars"); }
    void BindForm(TSsRecordSet& RS) override {
      Owner.Log.push_back("BindForm " + RS.OwnForm()->FormCaption);
    }
    bool TryRunProc(std::string_view Name, const std::vector<Variant>&, Variant&,
                    uint32_t) override {
      std::string Module = Script ? Script->Name : std::string("-");
      Owner.Log.push_back(std::string(Name) + " " + Module);
      if (Owner.FailIn == Name) throw ETestScriptError("boom\nin <" + Module + ">");
      return true;
    }
    TRecordingScripts& Owner;
  };
  struct TActions : TActionRunner {
    TActions(TSsRecordSet& RS, TRecordingScripts& O) : TActionRunner(RS), Owner(O) {}
    void Run(Variant& Result) override {
      Owner.Log.push_back("Actions " + RecordSet().OwnForm()->FormCaption + " " + FActionsXml);
      Result = Variant("done");
    }
    TRecordingScripts& Owner;
  };

  std::unique_ptr<TScriptManager> NewScriptManager(TMetaData& M) override {
    return std::make_unique<TScriptManager>(&M);
  }
  std::unique_ptr<TRunScript> NewRunScript(TSession& S) override {
    return std::make_unique<TRunner>(S, *this);
  }
  std::unique_ptr<TExtRunManager> NewExtRunManager(TSession&) override {
    return std::make_unique<TExtRunManager>();
  }
  std::unique_ptr<TActionRunner> NewActionRunner(TSsRecordSet& RS) override {
    return std::make_unique<TActions>(RS, *this);
  }
};

struct TScriptsInUse {
  explicit TScriptsInUse(IScriptServices& S) { SetScriptServices(&S); }
  ~TScriptsInUse() { SetScriptServices(nullptr); }
};

TEST(RecordSetCreate, CreateScriptsRunMainFormFirstThenSubForms) {
  TRecordingScripts Scripts;
  TScriptsInUse Use(Scripts);
  TStoreSession Store;
  Store.Session().OnCreateForm = [&](TSession&, TkxForm& F) {
    Scripts.Log.push_back("OnCreateForm " + F.FormCaption);
  };
  Store.Session().AddRecordSet(Store.Design(2));
  const std::vector<std::string> Expected = {
      "LoadBin Customers",
      "BindVars",
      "BindForm Customers",
      "FORM_CREATE Customers",
      "OnCreateForm Customers",
      "Actions Customers <actions><action kind=\"1\"/></actions>",
      // Orders has no module of its own.
      "OnCreateForm Orders",
      "Actions Orders <actions><action kind=\"2\"/></actions>",
  };
  EXPECT_EQ(Scripts.Log, Expected);

  // Deleting runs the forms' destroy scripts, sub-forms first.
  Scripts.Log.clear();
  Store.Session().FormRecordSets().Clear();
  EXPECT_EQ(Scripts.Log, (std::vector<std::string>{"FORM_DESTROY -", "FORM_DESTROY Customers"}));
}

TEST(RecordSetCreate, ScriptErrorEndsTheStepsAndGoesToMsgs) {
  TRecordingScripts Scripts;
  Scripts.FailIn = "FORM_CREATE";
  TScriptsInUse Use(Scripts);
  TStoreSession Store;
  SetScriptErrorTextHook([](const std::exception& E) -> std::optional<std::string> {
    if (!dynamic_cast<const ETestScriptError*>(&E)) return std::nullopt;
    return std::string("Script error: ") + E.what() + "\n";
  });
  bool CreateEventRan = false;
  Store.Session().OnCreateForm = [&](TSession&, TkxForm&) { CreateEventRan = true; };
  TSsRecordSet& RS = Store.Session().AddRecordSet(Store.Design(2));
  SetScriptErrorTextHook(nullptr);
  // The script's text, escaped, its line feeds as breaks; the later steps
  // of the form that failed did not run, the sub-form's did.
  TStringList& Msgs = RS.OwnForm()->Msgs;
  EXPECT_EQ(Msgs.Strings(Msgs.Count() - 1), "Script error: boom<br>in &lt;Customers&gt;<br>");
  EXPECT_TRUE(CreateEventRan);
  EXPECT_EQ(std::count(Scripts.Log.begin(), Scripts.Log.end(),
                       "Actions Customers <actions><action kind=\"1\"/></actions>"),
            0);
  EXPECT_EQ(RS.Forms().Count(), 1);
}

TEST(RecordSetCreate, OtherCreateErrorsGoToMsgsWithBreaks) {
  TStoreSession Store;
  Store.Session().OnCreateForm = [](TSession&, TkxForm& F) {
    if (F.Id == 2) throw Exception("no <b>\nway");
  };
  TSsRecordSet& RS = Store.Session().AddRecordSet(Store.Design(2));
  TStringList& Msgs = RS.OwnForm()->Msgs;
  EXPECT_EQ(Msgs.Strings(Msgs.Count() - 1), "no &lt;b&gt;<br>way");
}

TEST(RecordSetCreate, InertActionRunnerLogsAndRaisesTheListAsNotRun) {
  TStoreSession Store;
  std::string LogFile = ScratchDir() + "/actions.log";
  std::filesystem::remove(LogFile);
  Logger().SetFileName(LogFile);
  TSsRecordSet& RS = Store.Session().AddRecordSet(Store.Design(2));
  Variant Result = Variant("untouched");
  RunActions(Result, "", RS); // an empty list makes no runner at all
  EXPECT_TRUE(Result.IsNull());
  EXPECT_NO_THROW(RunActions(Result, "<actions>\n</actions>", RS)); // nothing left undone
  Result = Variant("untouched");
  EXPECT_THROW(RunActions(Result, "<actions><action kind=\"1\"/></actions>", RS),
               EInvalidOperation);
  Logger().SetFileName("");
  const std::string Text = ReadFileText(LogFile);
  EXPECT_NE(Text.find("Form 2 (Customers): action list not run"), std::string::npos);
  EXPECT_NE(Text.find("Form 3 (Orders): action list not run"), std::string::npos);
  // The creation goes on; the record page shows what did not run.
  const TStringList& Msgs = RS.OwnForm()->Msgs;
  bool Shown = false;
  for (int I = 0; I < Msgs.Count(); ++I)
    Shown = Shown || Msgs.Strings(I).find("action list not run") != std::string::npos;
  EXPECT_TRUE(Shown);
}

TEST(RecordSetDelete, EventsRunAndTheRecordSetGoesEvenWhenOneRaises) {
  TStoreSession Store;
  TSession& S = Store.Session();
  TSsRecordSet& RS = S.AddRecordSet(Store.Design(2));
  std::vector<std::string> Log;
  RS.OwnForm()->OnDestroy = [&](TkxComponent*) {
    Log.push_back("OnDestroy");
    throw Exception("destroy failed");
  };
  S.OnDestroyForm = [&](TSession&, TkxForm& F) { Log.push_back("OnDestroyForm " + F.FormCaption); };
  std::weak_ptr<TSsRecordSet> Handle = RS.SelfHandle();
  std::weak_ptr<IFormRecordSet> FormHandle = RS.Handle();
  EXPECT_FALSE(Handle.expired());
  EXPECT_THROW(S.FormRecordSets().DeleteRecordSet(&RS), Exception);
  EXPECT_EQ(Log, (std::vector<std::string>{"OnDestroy", "OnDestroyForm Customers"}));
  EXPECT_EQ(S.FormRecordSets().Count(), 0);
  EXPECT_TRUE(Handle.expired());
  EXPECT_TRUE(FormHandle.expired());
}

TEST(RecordSetCreate, CustomFilterFormIsAWeakHandle) {
  TStoreSession Store;
  TSession& S = Store.Session();
  TSsRecordSet& A = S.AddRecordSet(Store.Design(2));
  TSsRecordSet& B = S.AddRecordSet(Store.Design(4));
  A.OwnForm()->SetCustomFilterForm(B.OwnForm());
  EXPECT_EQ(A.CustomFilterRecordSet(), static_cast<IExprRecordSet*>(&B));
  S.FormRecordSets().DeleteRecordSet(&B);
  EXPECT_EQ(A.OwnForm()->CustomFilterForm(), nullptr);
  EXPECT_EQ(A.CustomFilterRecordSet(), nullptr);
}

} // namespace
} // namespace kx::test
