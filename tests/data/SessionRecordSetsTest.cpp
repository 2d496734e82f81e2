// The session's record-set operations: finding the record set a request
// addresses, the scripts' CreateForm, FindForm and Forms, the report record
// sets, the lookups of the record sets' lists, and the display formats a
// form's and a report's datasets get.
#include "data/StoreSession.h"

#include "base/CompilerQuirks.h"
#include "base/Exceptions.h"
#include "data/DisplayFormats.h"
#include "data/KxDataSet.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "expr/ExprPorts.h"
#include "model/FormManager.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxReports.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

TEST(SessionRecordSets, FindRecordSetByFormRecordAndTable) {
  TStoreSession Store;
  TSession& S = Store.Session();
  TSsRecordSet& A = Store.Record(2, 1);
  TSsRecordSet& B = Store.Record(2, 2);
  TSsRecordSet& Closed = S.AddRecordSet(Store.Design(4));
  TSsRecordSet& Orders = *A.Forms().GetRecordSet(0);
  struct {
    const char* Name;
    int32_t FormId;
    int64_t RecId;
    int32_t TableId;
    TSsRecordSet* Found;
  } Cases[] = {
      {"First", 2, 1, 0, &A},
      {"Second", 2, 2, 0, &B},
      {"OtherRecord", 2, 3, 0, nullptr},
      {"SubForm", 2, 1, 3, &Orders},
      {"NoSuchSubForm", 2, 1, 6, nullptr},
      {"ClosedDataSet", 4, 0, 0, nullptr},
      {"OtherForm", 5, 1, 0, nullptr},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(S.FindRecordSet(C.FormId, C.RecId, C.TableId), C.Found) << C.Name;
  (void)Closed;

  EXPECT_EQ(S.FindForm("customers", 2), B.OwnForm());
  EXPECT_EQ(S.FindForm("Customers", 7), nullptr);
  EXPECT_EQ(S.FormCount(), 3);
  EXPECT_EQ(&S.Forms(1), B.OwnForm());
  EXPECT_THROW(S.Forms(3), EListError);

  EXPECT_EQ(S.FormRecordSets().FindForm(4), &Closed);
  EXPECT_EQ(S.FormRecordSets().FindFormByName("PRODUCTS"), &Closed);
  EXPECT_EQ(A.FindRecordSetByName("customers"), &A);
  EXPECT_EQ(A.FindRecordSetByName("Orders"), &Orders);
  EXPECT_EQ(A.FindRecordSetByName("price list"), A.Queries().FindQuery(3));
  EXPECT_EQ(A.Queries().FindQueryByName("Totals"), A.Queries().FindQuery(2));
  EXPECT_EQ(A.FindRecordSetByName("Products"), nullptr);
}

TEST(SessionRecordSets, CreateFormForScripts) {
  TStoreSession Store;
  TSession& S = Store.Session();
  TkxForm& F = S.CreateForm("products");
  EXPECT_EQ(F.Id, 4);
  EXPECT_NE(&F, &Store.Design(4));
  EXPECT_EQ(S.FormCount(), 1);
  struct {
    const char* Name;
    const char* Message;
  } Errors[] = {
      {"Nothing", "Form [Nothing] not found"},
      {"Orders", "Invalid method call child form: Orders"},
  };
  for (const auto& E : Errors) {
    try {
      S.CreateForm(E.Name);
      ADD_FAILURE() << E.Name;
    } catch (const Exception& X) {
      EXPECT_STREQ(X.what(), E.Message);
    }
  }
  EXPECT_EQ(S.FormCount(), 1);
}

TEST(SessionRecordSets, FormsSeeTheSessionThroughTheirRecordSet) {
  TStoreSession Store;
  TSession& S = Store.Session();
  TkxForm& F = S.CreateForm("Customers");
  ISessionPort& P = F.RecordSet->Session();
  EXPECT_EQ(&P, static_cast<ISessionPort*>(&S));
  EXPECT_EQ(P.FindForm(4), &Store.Design(4));
  EXPECT_EQ(P.FindFormByCaption("notebook"), &Store.Design(5));
  int32_t Id = 0;
  EXPECT_TRUE(P.FindReport("price LIST", Id));
  EXPECT_EQ(Id, 3);
  EXPECT_FALSE(P.FindReport("none", Id));
  EXPECT_EQ(P.CachePath(false), S.GetCacheDir());
  // Expressions without a form (the braces of a script's query) see the
  // session itself: its design's forms and the path select of its tree.
  IExprSession& E = S.ExprSession();
  EXPECT_EQ(E.Forms().FindForm(4), &Store.Design(4));
  std::unique_ptr<IExprDataSet> Paths = E.OpenDataSet(
      "select p.f101 from (" + E.TreePathSelect(Store.Design(1)) + ") p where p.id=3");
  EXPECT_EQ(Paths->FieldValue("f101").AsString(), "Europe\\France\\Paris");
  // The script methods of the form act on its record set.
  F.Open();
  EXPECT_EQ(F.RecordCount(), 65);
  F.MoveNext();
  EXPECT_EQ(F.RecId(), 2);
  EXPECT_EQ(F.Fields("Name").AsString(), "C02");
}

TEST(DisplayFormats, FormFieldsByTheirComponents) {
  TFormManager Forms;
  auto Other = std::make_unique<TkxForm>();
  Other->Id = 9;
  auto* Time = Other->CreateComponent<TkxTimeEdit>();
  Time->Id = 901;
  Time->TimeFormat = ttHHMMSS;
  Time->SetParent(Other.get());
  auto* Number = Other->CreateComponent<TkxCalcEdit>();
  Number->Id = 902;
  Number->Precission = 3;
  Number->SetParent(Other.get());
  Forms.AddForm(std::move(Other));

  TkxForm F;
  F.Id = 8;
  auto Add = [&](auto* C, int32_t Id) {
    C->Id = Id;
    C->SetParent(&F);
    return C;
  };
  auto* Price = Add(F.CreateComponent<TkxCalcEdit>(), 801);
  Price->Precission = 2;
  Price->GroupDigits = Price->PadZeros = true;
  Add(F.CreateComponent<TkxCalcEdit>(), 802); // no decimals
  Add(F.CreateComponent<TkxTimeEdit>(), 803)->TimeFormat = ttHHMM;
  auto* Box = Add(F.CreateComponent<TkxLookupComboBox>(), 804);
  Box->SourceTId = 9;
  auto Obj = [&](int32_t Id, int32_t ObjId, int32_t FieldId) {
    auto* O = Add(F.CreateComponent<TkxObjectField>(), Id);
    O->ObjId = ObjId;
    O->FieldId = FieldId;
  };
  Obj(805, 804, 901); // shows a time edit of another form
  Obj(806, 804, 902); // shows a number of another form
  Obj(807, 0, 902);   // no object: stands for itself
  Obj(808, 804, 999); // a broken chain
  Obj(809, 804, 0);
  Add(F.CreateComponent<TkxEdit>(), 810);
  Add(F.CreateComponent<TkxCalcEdit>(), 811); // no column in the result

  TkxMemDataSet D;
  KX_GCC12_NO_FALSE_RESTRICT_BEGIN
  for (int32_t Id = 801; Id <= 810; ++Id)
    D.FieldDefs().Add("f" + std::to_string(Id), TFieldType::ftFloat);
  KX_GCC12_NO_FALSE_RESTRICT_END
  D.CreateTable();
  D.Open();
  for (int I = 0; I < D.FieldCount(); ++I)
    D.Fields(I).DisplayFormat = "kept";
  // A record set that reads whole records has every column: one missing
  // is a fault and stops the open. A list's select names fewer.
  try {
    SetFormDisplayFormats(Forms, F, D, TMissingColumn::Raise);
    ADD_FAILURE() << "a missing column passed";
  } catch (const EDatabaseError& E) {
    EXPECT_NE(std::string(E.what()).find("Field not found: \"f811\""), std::string::npos)
        << E.what();
  }
  for (int I = 0; I < D.FieldCount(); ++I)
    D.Fields(I).DisplayFormat = "kept";
  SetFormDisplayFormats(Forms, F, D, TMissingColumn::Skip);
  struct {
    const char* Column;
    const char* Format;
  } Cases[] = {
      {"f801", ",0.00"},    {"f802", "0"},     {"f803", "hh:nn"}, {"f804", "kept"},
      {"f805", "hh:nn:ss"}, {"f806", "0.###"}, {"f807", "kept"},  {"f808", "kept"},
      {"f809", "kept"},     {"f810", "kept"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(D.FieldByName(C.Column).DisplayFormat, C.Format) << C.Column;
}

TEST(DisplayFormats, VisibleNumberAndDateColumnsOfAReport) {
  auto Kept = [](TkxMemDataSet& D) {
    D.CreateTable();
    D.Open();
    for (int I = 0; I < D.FieldCount(); ++I)
      D.Fields(I).DisplayFormat = "kept";
  };
  TReportData R;
  R.SqlMode = true;
  for (auto [Field, Format] : {std::pair{"n", "0.0"}, {"d", "dd.mm"}, {"t", "x"}}) {
    TSQLField* S = R.SQLFields.AddSQLField();
    S->FieldNameDS = Field;
    S->DisplayFormat = Format;
  }
  TRpCalcField* C = R.CalcFields.AddCalcField();
  C->Id = 1;
  C->Tp = flNumber;
  C->Size = 2;
  TkxMemDataSet D;
  D.FieldDefs().Add("n", TFieldType::ftFloat);
  D.FieldDefs().Add("d", TFieldType::ftDate);
  D.FieldDefs().Add("t", TFieldType::ftString, 10);
  D.FieldDefs().Add("cf1", TFieldType::ftFloat);
  Kept(D);
  SetReportDisplayFormats(R, D);
  EXPECT_EQ(D.FieldByName("n").DisplayFormat, "0.0");
  EXPECT_EQ(D.FieldByName("d").DisplayFormat, "dd.mm");
  EXPECT_EQ(D.FieldByName("t").DisplayFormat, "kept"); // a text keeps its own
  EXPECT_EQ(D.FieldByName("cf1").DisplayFormat, ",0.00");

  // A column the report does not show keeps the dataset's format.
  TReportData Sources;
  TRpSource* Src = Sources.Sources.AddSource();
  for (int32_t Id : {1, 2}) {
    TRpField* F = Src->Fields.AddField();
    F->Id = Id;
    F->Tp = flNumber;
    F->Visible = Id == 2;
  }
  TkxMemDataSet D2;
  D2.FieldDefs().Add("f1", TFieldType::ftFloat);
  D2.FieldDefs().Add("f2", TFieldType::ftFloat);
  Kept(D2);
  SetReportDisplayFormats(Sources, D2);
  EXPECT_EQ(D2.FieldByName("f1").DisplayFormat, "kept");
  EXPECT_EQ(D2.FieldByName("f2").DisplayFormat, ""); // its design's (none without forms)
}

} // namespace
} // namespace kx::test
