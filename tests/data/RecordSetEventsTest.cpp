// Dataset events of record sets: which form and grid events each operation
// runs, what the silenced states keep quiet, the counted scroll-event
// switch, what a scroll flags, property changes, the reset of the change
// lists, and a new record whose initialisation fails.
#include "data/StoreSession.h"

#include "base/DateUtils.h"
#include "base/SharedLists.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"

#include <gtest/gtest.h>

#include <functional>

namespace kx::test {
namespace {

using TTrace = std::vector<std::string>;

// Each handler appends its event's name, so T ends up as the firing order. The handlers hold T by
// reference: it has to outlive the form, or they must not run once it is gone.
void RecordFormEvents(TkxForm& F, TTrace& T) {
  auto On = [&T](const char* Name) { return [&T, Name](TkxComponent*) { T.push_back(Name); }; };
  F.OnBeforeCancel = On("BeforeCancel");
  F.OnAfterCancel = On("AfterCancel");
  F.OnBeforeClose = On("BeforeClose");
  F.OnAfterClose = On("AfterClose");
  F.OnBeforeDelete = On("BeforeDelete");
  F.OnAfterDelete = On("AfterDelete");
  F.OnBeforeEdit = On("BeforeEdit");
  F.OnAfterEdit = On("AfterEdit");
  F.OnBeforeInsert = On("BeforeInsert");
  F.OnAfterInsert = On("AfterInsert");
  F.OnBeforeOpen = On("BeforeOpen");
  F.OnAfterOpen = On("AfterOpen");
  F.OnBeforePost = On("BeforePost");
  F.OnAfterPost = On("AfterPost");
  F.OnBeforeScroll = On("BeforeScroll");
  F.OnAfterScroll = On("AfterScroll");
  F.OnBeforeDuplicate = On("BeforeDuplicate");
  F.OnAfterDuplicate = On("AfterDuplicate");
  F.OnStateChange = On("StateChange");
  // This event has a signature of its own, so On cannot serve it. The field name goes into the
  // entry, which shows the order of several changes, such as "FieldChange Since" before
  // "FieldChange Active".
  F.OnFieldChange = [&T](TkxComponent*, TkxComponent*, const std::string& Name) {
    T.push_back("FieldChange " + Name);
  };
}

// The entries look the same as those of a form, so a test that recorded both into one trace could
// not tell them apart.
void RecordGridEvents(TkxQueryGrid& G, TTrace& T) {
  auto On = [&T](const char* Name) { return [&T, Name](TkxComponent*) { T.push_back(Name); }; };
  G.OnBeforeOpen = On("BeforeOpen");
  G.OnAfterOpen = On("AfterOpen");
  G.OnBeforeClose = On("BeforeClose");
  G.OnAfterClose = On("AfterClose");
  G.OnBeforeScroll = On("BeforeScroll");
  G.OnAfterScroll = On("AfterScroll");
}

// Runs one operation per case on a fresh record set and compares the whole trace, so a missing, an
// extra and a misplaced event all fail.
TEST(RecordSetEvents, FormEventsPerOperation) {
  using TOp = std::function<void(TSsRecordSet&)>;
  struct {
    const char* Name;
    TOp Before; // brings the record set into shape, untraced
    TOp Act;
    TTrace Trace;
  } Cases[] = {
      {"Open",
       [](TSsRecordSet& R) { R.Close(); },
       [](TSsRecordSet& R) { R.TryOpen(); },
       {"BeforeOpen", "AfterOpen", "AfterScroll"}},
      {"Close", nullptr, [](TSsRecordSet& R) { R.Close(); }, {"BeforeClose", "AfterClose"}},
      {"Scroll",
       nullptr,
       [](TSsRecordSet& R) { R.Data().Next(); },
       {"BeforeScroll", "AfterScroll"}},
      // The default values reach the form's field-change event, in field order.
      {"Append",
       nullptr,
       [](TSsRecordSet& R) { R.Append(); },
       {"BeforeInsert", "BeforeScroll", "FieldChange Since", "FieldChange Active",
        "FieldChange Code", "AfterInsert", "StateChange", "AfterScroll"}},
      {"Edit",
       nullptr,
       [](TSsRecordSet& R) { R.Edit(); },
       {"BeforeEdit", "AfterEdit", "StateChange"}},
      {"FieldChange",
       [](TSsRecordSet& R) { R.Edit(); },
       [](TSsRecordSet& R) { R.SetFieldValue(*R.OwnForm()->FindById(201), Variant("Bob")); },
       {"FieldChange Name"}},
      {"Post",
       [](TSsRecordSet& R) { R.Edit(); },
       [](TSsRecordSet& R) { R.Post(); },
       {"BeforePost", "AfterPost", "StateChange"}},
      {"PostInBrowseState", nullptr, [](TSsRecordSet& R) { R.Post(); }, {}},
      {"Cancel",
       [](TSsRecordSet& R) { R.Edit(); },
       [](TSsRecordSet& R) { R.Cancel(); },
       {"BeforeCancel", "AfterCancel"}},
      {"Duplicate",
       nullptr,
       [](TSsRecordSet& R) {
         // Outside a duplication this Append alone would trace eight entries, from BeforeInsert to
         // AfterScroll, and the value change one more. Between BeginDuplicate and EndDuplicate
         // they stay quiet, and the form hears just the enclosing pair.
         R.BeginDuplicate();
         R.Append();
         R.SetFieldValue(*R.OwnForm()->FindById(201), Variant("Copy"));
         R.EndDuplicate();
       },
       {"BeforeDuplicate", "AfterDuplicate"}},
      {"MassCalculation",
       [](TSsRecordSet& R) { R.States |= rstRecalculate; },
       [](TSsRecordSet& R) {
         // Four operations that have events of their own in the cases above. With rstRecalculate
         // set, none of them may reach the form.
         R.Edit();
         R.SetFieldValue(*R.OwnForm()->FindById(201), Variant("All"));
         R.Data().Next();
         R.Close();
       },
       {}},
  };
  TStoreSession Store;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSsRecordSet& RS = Store.Session().AddRecordSet(Store.Design(2));
    RS.OpenRecords();
    if (C.Before) C.Before(RS);
    TTrace Trace;
    // Hooked after the opening and Before, so their events stay out of the trace. In the Post
    // case, for example, the preceding Edit leaves no BeforeEdit behind.
    RecordFormEvents(*RS.OwnForm(), Trace);
    C.Act(RS);
    EXPECT_EQ(Trace, C.Trace);
    // MassCalculation leaves its flag set; it is taken off before the record set is dropped.
    RS.States = 0;
    RS.OwnForm()->OnFieldChange = nullptr; // the form goes with the trace
    Store.Session().FormRecordSets().Clear();
  }
}

// Looks at two sides of a query's moves: the events of its grid, and what the record set of the
// owning form collects in ChangedQueries and ChangedProps.
TEST(RecordSetEvents, GridEventsAndWhatAQueryScrollTellsItsForm) {
  TTrace Trace; // outlives the forms whose events write it
  TStoreSession Store;
  TSsRecordSet& RS = Store.Record(2, 1);
  TSsRecordSet& Lines = *RS.Queries().FindQuery(1);
  TSsRecordSet& Prices = *RS.Queries().FindQuery(3);
  RecordGridEvents(*Lines.QueryGrid(), Trace);
  ASSERT_TRUE(Lines.TryOpen());
  EXPECT_EQ(Trace, (TTrace{"BeforeOpen", "AfterOpen", "AfterScroll"}));
  // The open's after-scroll told the form which queries still wait.
  EXPECT_NE(RS.ChangedQueries.IndexOf(&Prices), -1);
  EXPECT_EQ(RS.ChangedQueries.IndexOf(RS.Queries().FindQuery(2)), -1); // refreshed by hand

  Trace.clear();
  // The open has already filled ChangedQueries. The lists are emptied so that what is found after
  // the scroll comes from the scroll alone.
  RS.ClearChanges();
  Lines.Data().Next();
  EXPECT_EQ(Trace, (TTrace{"BeforeScroll", "AfterScroll"}));
  // The move is recorded on the form's record set, not on the query's own, as a single change that
  // points at the grid.
  ASSERT_EQ(RS.ChangedProps.Count(), 1);
  EXPECT_EQ(RS.ChangedProps.GetProps(0).Control, Lines.QueryGrid());
  EXPECT_EQ(RS.ChangedProps.GetProps(0).PropName, "recno");

  Trace.clear();
  // A duplicating record set keeps its scroll and its close quiet. The flag is then cleared and
  // the query reopened, to show that the same Close is heard again.
  Lines.States |= rstDuplicate;
  Lines.Data().Next();
  Lines.Close();
  EXPECT_TRUE(Trace.empty());
  Lines.States = 0;
  Lines.TryOpen();
  Trace.clear();
  Lines.Close();
  EXPECT_EQ(Trace, (TTrace{"BeforeClose", "AfterClose"}));
}

TEST(RecordSetEvents, AScrollOfTheFormFlagsItsChildren) {
  TStoreSession Store;
  TSsRecordSet& RS = Store.Session().AddRecordSet(Store.Design(2));
  RS.OpenRecords();
  RS.OpenChildren();
  TSsRecordSet& Orders = *RS.Forms().GetRecordSet(0);
  TSsRecordSet& Totals = *RS.Queries().FindQuery(2);
  EXPECT_FALSE(Orders.NeedOpen());
  EXPECT_FALSE(Totals.NeedOpen());
  RS.ClearChanges();
  Orders.Data().Next();
  // A sub-form's scroll is a "recno" change of its form on the main page.
  ASSERT_EQ(RS.ChangedProps.Count(), 1);
  EXPECT_EQ(RS.ChangedProps.GetProps(0).Control, Orders.OwnForm());
  // The children were loaded for the previous main record. Sub-form and query 1 are now flagged
  // for reopening, while query 2, the one refreshed by hand, is left as it is.
  RS.Data().Next();
  EXPECT_TRUE(Orders.NeedOpen());
  EXPECT_TRUE(RS.Queries().FindQuery(1)->NeedOpen());
  EXPECT_FALSE(Totals.NeedOpen());
}

// Disabling is a counter, not a flag: after three disables, two enables still leave the events off
// and the third turns them on. Nested callers can thus silence scrolling without undoing each
// other.
TEST(RecordSetEvents, ScrollEventsAreCounted) {
  TTrace Trace; // outlives the forms whose events write it
  TStoreSession Store;
  TSsRecordSet& RS = Store.Session().AddRecordSet(Store.Design(2));
  RS.OpenRecords();
  RecordFormEvents(*RS.OwnForm(), Trace);
  for (int I = 0; I < 3; ++I)
    RS.DisableScrollEvents();
  for (int I = 0; I < 2; ++I) {
    RS.EnableScrollEvents();
    EXPECT_FALSE(RS.ScrollEventsEnabled());
  }
  RS.Data().Next();
  EXPECT_TRUE(Trace.empty());
  RS.EnableScrollEvents();
  EXPECT_TRUE(RS.ScrollEventsEnabled());
  RS.EnableScrollEvents(); // one too many changes nothing
  // The count stops at zero. If it went to -1, the next disable would merely bring it back to zero
  // instead of to one.
  EXPECT_EQ(RS.ScrollOffCount(), 0);
  EXPECT_TRUE(RS.ScrollEventsEnabled());
  RS.Data().Next();
  EXPECT_EQ(Trace, (TTrace{"BeforeScroll", "AfterScroll"}));
}

// Covers three rules of the change lists: a repeated change of one property is kept once, nothing
// is recorded while a state flag is set, and ClearChanges empties what a request left behind.
TEST(RecordSetEvents, PropertyChangesAndTheirReset) {
  TStoreSession Store;
  TSsRecordSet& RS = Store.Record(2, 1);
  TkxForm& F = *RS.OwnForm();
  RS.ClearChanges();
  auto& Group = *dynamic_cast<TkxGroupBox*>(F.FindControlByName("GroupBox1"));
  auto& Label = *dynamic_cast<TkxLabel*>(F.FindControlByName("Label1"));
  Label.SetVisible(false);
  Label.SetVisible(true); // sent once, with the value of the time of sending
  // Disabling the group also records the five controls that follow it in the expected list. Label1
  // comes first because it changed first.
  Group.SetEnabled(false);
  std::vector<std::string> Sent;
  for (int I = 0; I < RS.ChangedProps.Count(); ++I) {
    const TUniPropData& P = RS.ChangedProps.GetProps(I);
    Sent.push_back(P.Control->Name + " " + P.PropName);
  }
  EXPECT_EQ(Sent, (std::vector<std::string>{"Label1 visible", "GroupBox1 enabled",
                                            "LookupComboBox1 enabled", "Edit2 enabled",
                                            "LookupComboBox2 enabled", "ObjectField1 enabled",
                                            "ObjectField2 enabled"}));

  // Nothing is recorded while a state is set.
  RS.ClearChanges();
  RS.States |= rstInsert;
  Label.SetCaption("x");
  RS.States = 0;
  EXPECT_EQ(RS.ChangedProps.Count(), 0);

  // Everything a request collected goes at the start of the next.
  Label.SetCaption("y");
  // Filled by hand, so the reset is tested for these lists without staging the operations behind
  // them. RS merely serves as an entry.
  RS.ChangedFields.AddUnique(F.FindById(201));
  RS.ChangedLabels.AddUnique(&Label);
  RS.ChangedQueries.AddUnique(&RS);
  RS.ChangedForms.AddUnique(&RS);
  F.Msgs.Add("old");
  RS.GotoUrl = "?fm=1";
  RS.DocUrl = "/doc";
  RS.PrintErrors = "e";
  RS.ShowMessage("T", "M", mtError, {mbOK});
  RS.ActionRunner = RS.NewActionRunner();
  Label.Value = Variant(5);
  RS.ClearChanges();
  // Counts cannot be negative, so a sum of zero means that each of the six lists is empty.
  EXPECT_EQ(RS.ChangedProps.Count() + RS.ChangedFields.Count() + RS.ChangedLabels.Count() +
                RS.ChangedQueries.Count() + RS.ChangedForms.Count() + F.Msgs.Count(),
            0);
  EXPECT_TRUE(RS.GotoUrl.empty() && RS.DocUrl.empty() && RS.PrintErrors.empty());
  EXPECT_FALSE(RS.MsgInfo.Pending);
  EXPECT_TRUE(RS.MsgInfo.Msg.empty());
  EXPECT_EQ(RS.ActionRunner, nullptr);
  EXPECT_TRUE(Label.Value.IsUnassigned());
}

// Append needs an id from the generator and fails halfway once that is dropped. The insert must
// then be undone completely: no state flag, browse state, scroll events on, and three rows with no
// empty fourth.
TEST(RecordSetEvents, AFailingGeneratorLeavesNoInsertBehind) {
  TStoreSession Store;
  TSsRecordSet& RS = Store.Session().AddRecordSet(Store.Design(4));
  RS.OpenRecords();
  Store.Exec("drop generator gen_t4");
  EXPECT_ANY_THROW(RS.Append());
  EXPECT_EQ(RS.States, 0u);
  EXPECT_EQ(RS.Data().State(), dsBrowse);
  EXPECT_TRUE(RS.ScrollEventsEnabled());
  EXPECT_EQ(RS.Data().RecordCount(), 3);
}

} // namespace
} // namespace kx::test
