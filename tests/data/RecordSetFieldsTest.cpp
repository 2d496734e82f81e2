// Field values of record sets: new ids and default values, counters at
// post, the normalisation of entered values, lookup texts and the copies
// from a chosen lookup record, field paths, the loop guard of lookup
// copies, and clearing pictures and files.
#include "data/StoreSession.h"

#include "base/CompilerQuirks.h"
#include "base/DateUtils.h"
#include "base/Exceptions.h"
#include "base/Formats.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "model/KxFields.h"
#include "model/KxForm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace kx::test {
namespace {

TkxField& FieldOf(TSsRecordSet& RS, int32_t Id) {
  TkxField* F = RS.OwnForm()->FindById(Id);
  if (!F) throw Exception("no field " + std::to_string(Id));
  return *F;
}

Variant Column(TSsRecordSet& RS, const std::string& Name) {
  return RS.Data().FieldByName(Name).Value();
}

std::string Text(TSsRecordSet& RS, const std::string& Name) {
  return RS.Data().FieldByName(Name).AsString();
}

TEST(RecordSetFields, NewRecordsGetIdsAndDefaults) {
  TStoreSession Store;
  TSession& S = Store.Session();
  TSsRecordSet& RS = S.AddRecordSet(Store.Design(2));
  RS.OpenRecords();
  RS.ClearChanges();
  RS.Append();
  EXPECT_EQ(RS.GetRecId(), 66); // the generator continues after the sample rows
  EXPECT_EQ(RS.States, 0u);
  EXPECT_EQ(Column(RS, "f213").AsInteger(), 66);             // the record id
  EXPECT_DOUBLE_EQ(Column(RS, "f202").AsDateTime(), Date()); // today
  EXPECT_EQ(Column(RS, "f204").AsInteger(), 1);              // the default expression
  EXPECT_TRUE(Column(RS, "f216").IsNull());                  // a default that gives Null
  EXPECT_TRUE(Column(RS, "f203").IsNull());                  // a default that fails ...
  TStringList& Msgs = RS.OwnForm()->Msgs;
  ASSERT_EQ(Msgs.Count(), 1); // ... in Msgs with its field
  EXPECT_EQ(Msgs[0].rfind("Notes: ", 0), 0u);
  EXPECT_EQ(reinterpret_cast<intptr_t>(Msgs.Objects(0)), 203);
  EXPECT_EQ(RS.ChangedFields.Count(), 0); // defaults are no changes to show
  EXPECT_TRUE(Column(RS, "f212").IsNull());
  RS.Post();
  // The counter is drawn at post, after the sample rows' 1 to 65.
  EXPECT_EQ(Column(RS, "f212").AsInteger(), 66);
  EXPECT_TRUE(RS.WasInserting);
  // Posting a main record writes it.
  EXPECT_EQ(Store.Query("select count(*) from t2"), "66");

  // A simple form's record is always 1, the rows of its sub-form count up.
  TSsRecordSet& Book = S.AddRecordSet(Store.Design(5));
  Book.OpenRecords();
  Book.Append();
  EXPECT_EQ(Book.GetRecId(), 1);
  Book.Cancel();
  TSsRecordSet& Lines = *Book.Forms().GetRecordSet(0);
  Lines.TryOpen();
  Book.Edit();
  for (int64_t Id : {1, 2, 3}) {
    Lines.Append();
    EXPECT_EQ(Lines.GetRecId(), Id);
    EXPECT_EQ(Column(Lines, "pid").AsInteger(), 1);
    Lines.Post();
  }
  // Posted rows are kept in the rows copy.
  EXPECT_EQ(Lines.RowsCopyData()->RecordCount(), 5);
}

TEST(RecordSetFields, EnteredValuesAreNormalised) {
  TStoreSession Store;
  Store.Exec("alter table t2 alter column f212 type bigint");
  TSsRecordSet& RS = Store.Record(2, 1);
  RS.Edit();
  const TDateTime Day = EncodeDate(2024, 5, 14);
  struct {
    const char* Name;
    int32_t Field;
    Variant In;
    Variant Out; // Null: the value is dropped
  } Cases[] = {
      {"RoundedToPrecision", 205, Variant(12345.678), Variant(12345.68)},
      {"NegativeRounded", 205, Variant(-0.125), Variant(-0.13)},
      {"JustBelowTheLimit", 205, Variant(9999999999999.99), Variant(9999999999999.99)},
      {"AboveTenToThe13", 205, Variant(10000000000000.5), Variant::Null()},
      {"BelowMinusTenToThe13", 205, Variant(-10000000000000.5), Variant::Null()},
      {"DateWithTime", 202, Variant::FromDateTime(Day + 0.75), Variant::FromDateTime(Day)},
      {"TimeToMinutes", 209, Variant::FromDateTime(Day + EncodeTime(10, 35, 47, 600)),
       Variant::FromDateTime(EncodeTime(10, 35, 0, 0))},
      {"TextCutInCharacters", 201, Variant("ÄÖÜäöüßéèêx"), Variant("ÄÖÜäöüßéèê")},
      {"ShortTextKept", 201, Variant("Bob"), Variant("Bob")},
      {"CounterTooLarge", 212, Variant(int64_t(2147483648LL)), Variant::Null()},
      {"CounterTooSmall", 212, Variant(int64_t(-2147483649LL)), Variant::Null()},
      {"CounterAtTheLimit", 212, Variant(int64_t(2147483647LL)), Variant(int64_t(2147483647LL))},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    RS.SetFieldValue(FieldOf(RS, C.Field), C.In);
    KX_GCC12_NO_FALSE_RESTRICT_BEGIN
    Variant V = Column(RS, "f" + std::to_string(C.Field));
    KX_GCC12_NO_FALSE_RESTRICT_END
    if (C.Out.IsNull()) {
      EXPECT_TRUE(V.IsNull()) << V.AsString();
    } else if (C.Out.IsString()) {
      EXPECT_EQ(V.AsString(), C.Out.AsString());
    } else if (C.Out.IsInteger()) {
      EXPECT_EQ(V.AsInteger(), C.Out.AsInteger());
    } else {
      EXPECT_NEAR(V.AsDouble(), C.Out.AsDouble(),
                  std::max(1e-9, std::fabs(C.Out.AsDouble()) * 1e-15));
    }
  }
  // The write-back is no second change: the handler is on again afterwards.
  RS.ClearChanges();
  RS.SetFieldValue(FieldOf(RS, 205), Variant(1.005));
  EXPECT_EQ(RS.ChangedFields.Count(), 2); // Credit once, and Double credit that follows it
  EXPECT_NE(RS.Data().FieldByName("f205").OnChange, nullptr);
}

TEST(RecordSetFields, LookupsCopyFromTheChosenRecord) {
  TStoreSession Store;
  TSsRecordSet& RS = Store.Record(2, 1);
  RS.Edit();
  RS.ClearChanges();
  TkxField& City = FieldOf(RS, 206);

  // A tree source: the display text keeps the whole path; the object fields
  // and inserted values follow the chosen record.
  RS.SetFieldValue(City, Variant(4));
  EXPECT_EQ(Text(RS, "f206l"), "Europe\\France\\Lyon");
  EXPECT_EQ(Text(RS, "f210"), "Lyon");
  EXPECT_EQ(Column(RS, "f211").AsInteger(), 2);
  EXPECT_EQ(Text(RS, "f211l"), "Europe\\France");
  EXPECT_EQ(Text(RS, "f214"), "Europe\\France\\Lyon"); // the parent's path, "\", the value
  EXPECT_EQ(Text(RS, "f215"), "Europe\\France");
  EXPECT_EQ(Column(RS, "f215id").AsInteger(), 2);
  std::vector<int32_t> Changed;
  for (int I = 0; I < RS.ChangedFields.Count(); ++I)
    Changed.push_back(static_cast<TkxField*>(RS.ChangedFields.Items(I))->Id);
  EXPECT_EQ(Changed, (std::vector<int32_t>{206, 214, 215, 210, 211}));

  // A root has no parent path.
  RS.SetFieldValue(City, Variant(1));
  EXPECT_EQ(Text(RS, "f206l"), "Europe");
  EXPECT_EQ(Text(RS, "f214"), "Europe");
  EXPECT_TRUE(Column(RS, "f215").IsNull());
  EXPECT_TRUE(Column(RS, "f211").IsNull());

  // Clearing the lookup clears what it copied.
  RS.SetFieldValue(City, Variant(4));
  RS.SetFieldValue(City, Variant::Null());
  for (const char* C : {"f206", "f206l", "f210", "f211", "f211l", "f214", "f215", "f215id"})
    EXPECT_TRUE(Column(RS, C).IsNull()) << C;

  // A plain source: its display field, and the price copied into the row.
  RS.OpenChildren();
  TSsRecordSet& Orders = *RS.Forms().GetRecordSet(0);
  Orders.Edit();
  Orders.SetFieldValue(FieldOf(Orders, 301), Variant(2));
  EXPECT_EQ(Text(Orders, "f301l"), "Ink");
  EXPECT_DOUBLE_EQ(Column(Orders, "f303").AsDouble(), 4.25);
  Orders.ClearLookupField(*dynamic_cast<TkxLookupComboBox*>(&FieldOf(Orders, 301)));
  EXPECT_TRUE(Column(Orders, "f301l").IsNull());
  EXPECT_TRUE(Column(Orders, "f301").IsNull());
}

TEST(RecordSetFields, FieldPaths) {
  TStoreSession Store;
  TSsRecordSet& RS = Store.Record(2, 1); // in Paris (3)
  struct {
    const char* Path;
    std::string Value;
  } Cases[] = {
      {"Name", "C01"},
      {"name", "C01"},
      {"City", "3"},
      {"Code", "1"},                          // a record id
      {"Name|anything", "C01"},               // not a lookup: the walk ends
      {"City|City", "Europe\\France\\Paris"}, // the stored display text
      {"City|Region", "2"},                   // read from the source record
      {"City|Region|City", "Europe\\France"}, // two hops, through the tree path
  };
  for (const auto& C : Cases)
    EXPECT_EQ(RS.GetFieldValue(C.Path).AsString(), C.Value) << C.Path;

  struct {
    const char* Path;
    const char* Message;
  } Errors[] = {
      {"", "Field name is empty"},
      {"Nope", "Field not found: Nope"},
      {"City|Nope", "Field not found: City|Nope"},
      {"City||City", "Field not found: City||City"},
  };
  for (const auto& E : Errors) {
    try {
      RS.GetFieldValue(E.Path);
      ADD_FAILURE() << E.Path << " did not raise";
    } catch (const Exception& X) {
      EXPECT_STREQ(X.what(), E.Message);
    }
  }

  // The stored text still answers once the looked-up record is gone; a
  // path that needs the record reads nothing.
  Store.Exec("delete from t1 where id=3");
  EXPECT_EQ(RS.GetFieldValue("City|City").AsString(), "Europe\\France\\Paris");
  EXPECT_TRUE(RS.GetFieldValue("City|Region").IsNull());

  // A record without a city ends the walk with Null.
  TSsRecordSet& None = Store.Record(2, 2);
  EXPECT_TRUE(None.GetFieldValue("City|Region").IsNull());
}

TEST(RecordSetFields, ExpressionsReadPathsThroughTheSession) {
  TStoreSession Store;
  TSession& S = Store.Session();
  TSsRecordSet& RS = Store.Record(2, 1);
  EXPECT_EQ(S.EvalExpr("[City|City]", RS.OwnForm()).AsString(), "Europe\\France\\Paris");
  EXPECT_EQ(S.EvalExpr("[City|Region|City]", RS.OwnForm()).AsString(), "Europe\\France");
  EXPECT_EQ(S.EvalExpr("[Name] + '!'", RS.OwnForm()).AsString(), "C01!");
  EXPECT_DOUBLE_EQ(S.EvalExpr("1 + 2", nullptr).AsDouble(), 3);
  EXPECT_ANY_THROW(S.EvalExpr("[Name]", nullptr)); // no form to name a field of

  // A built-in that writes a field does it as a change of the record set,
  // and only while the record is edited.
  const std::string Move = "ADDHOUR([Since], [Call at], 6, 'Since')";
  RS.Edit();
  RS.SetFieldValue(FieldOf(RS, 209), Variant::FromDateTime(EncodeTime(20, 0, 0, 0)));
  RS.Post();
  EXPECT_NEAR(S.EvalExpr(Move, RS.OwnForm()).AsDouble(), EncodeTime(2, 0, 0, 0), 1e-9);
  EXPECT_DOUBLE_EQ(Column(RS, "f202").AsDateTime(), EncodeDate(2024, 3, 2));
  RS.Edit();
  RS.ClearChanges();
  S.EvalExpr(Move, RS.OwnForm());
  EXPECT_DOUBLE_EQ(Column(RS, "f202").AsDateTime(), EncodeDate(2024, 3, 3));
  ASSERT_EQ(RS.ChangedFields.Count(), 1);
  EXPECT_EQ(RS.ChangedFields.Items(0), &FieldOf(RS, 202));
}

TEST(RecordSetFields, LookupCopiesIntoItselfStopAtTheLoopGuard) {
  TStoreSession Store;
  TSsRecordSet& RS = Store.Record(7, 1);
  RS.Edit();
  RS.ClearChanges();
  RS.SetFieldValue(FieldOf(RS, 701), Variant(2));
  TStringList& Msgs = RS.OwnForm()->Msgs;
  ASSERT_EQ(Msgs.Count(), 1);
  EXPECT_EQ(Msgs[0], "A loop was detected while modifying the field or label [Next].");
  // The next change runs the whole way again.
  RS.ClearChanges();
  RS.SetFieldValue(FieldOf(RS, 701), Variant(1));
  EXPECT_EQ(Msgs.Count(), 1);
}

TEST(RecordSetFields, PicturesAndFiles) {
  TStoreSession Store;
  TSession& S = Store.Session();
  TSsRecordSet& RS = Store.Record(2, 1);
  namespace fs = std::filesystem;
  const std::string Dir = S.GetCacheDir();
  for (const char* Name : {"2-1-207.png", "2-1-207t.png", "2-1-208.png", "3-1-207.png"})
    std::ofstream(Dir + Name) << "x";
  TkxField& Photo = FieldOf(RS, 207);
  TkxField& Contract = FieldOf(RS, 208);
  RS.Edit();
  RS.ClearChanges();
  EXPECT_FALSE(RS.IsFieldModified(Photo));
  RS.ClearImage(Photo);
  EXPECT_EQ(Column(RS, "f207c").AsInteger(), 1);
  EXPECT_TRUE(RS.IsFieldModified(Photo));
  for (const char* C : {"f207", "f207src", "f207dest", "f207thumb"})
    EXPECT_TRUE(Column(RS, C).IsNull()) << C;
  EXPECT_FALSE(fs::exists(Dir + "2-1-207.png"));
  EXPECT_FALSE(fs::exists(Dir + "2-1-207t.png"));
  EXPECT_TRUE(fs::exists(Dir + "2-1-208.png"));
  EXPECT_TRUE(fs::exists(Dir + "3-1-207.png"));
  RS.SetFieldValue(Photo, Variant::Null()); // Null clears through the same way
  EXPECT_EQ(Column(RS, "f207c").AsInteger(), 2);
  EXPECT_EQ(RS.ChangedFields.Count(), 1);

  RS.ClearFieldData(Contract);
  EXPECT_EQ(Column(RS, "f208c").AsInteger(), 1);
  EXPECT_TRUE(Column(RS, "f208d").IsNull());
  EXPECT_FALSE(RS.IsFieldModified(FieldOf(RS, 201)));
  RS.SetFieldValue(FieldOf(RS, 201), Variant("Other"));
  EXPECT_TRUE(RS.IsFieldModified(FieldOf(RS, 201)));

  // The browser never names a server file (scripts store through SetFieldValue).
  EXPECT_THROW(RS.ChangeFieldValue(Photo, Variant("/etc/passwd")), EInvalidOperation);
  EXPECT_THROW(RS.ChangeFieldValue(Contract, Variant::Null()), EInvalidOperation);
  std::string Errors;
  RS.PrintToTemplate("a.odt", "b.odt", Errors);
  EXPECT_NE(Errors.find("not available in this version"), std::string::npos);
}

} // namespace
} // namespace kx::test
