// A small application for expression tests: an order form with fields of
// every kind, calculated labels and a lookup path Customer|City|Region
// through two source forms, a sub-form of order lines, an in-memory session
// and record sets, and helpers that show values and trees as short texts.
#pragma once

#include "base/DateUtils.h"
#include "base/SysUtils.h"
#include "expr/ExprMemRecordSet.h"
#include "expr/ExprParser.h"
#include "expr/ExprTree.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxShapes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kx::test {

template <class T>
T* AddField(TkxForm& F, int32_t Id, const std::string& FieldName) {
  T* C = F.CreateComponent<T>();
  C->SetParent(&F);
  C->Id = Id;
  C->FieldName = FieldName;
  return C;
}

inline TkxLabel* AddLabel(TkxForm& F, const std::string& FieldName, const std::string& Expr) {
  auto* L = F.CreateComponent<TkxLabel>();
  L->SetParent(&F);
  L->FieldName = FieldName;
  L->Expression = Expr;
  return L;
}

// Form 1 "Orders": the fields of every class, labels, lookups.
inline std::unique_ptr<TkxForm> MakeOrders() {
  auto F = std::make_unique<TkxForm>();
  F->Id = 1;
  F->FormCaption = "Orders";
  AddField<TkxEdit>(*F, 2, "Name");
  AddField<TkxCalcEdit>(*F, 3, "Price");
  AddField<TkxCalcEdit>(*F, 4, "Qty");
  AddField<TkxDateEdit>(*F, 5, "Born");
  AddField<TkxTimeEdit>(*F, 6, "At");
  AddField<TkxCheckBox>(*F, 7, "Done");
  auto* Cust = AddField<TkxLookupComboBox>(*F, 8, "Customer");
  Cust->SourceTId = 2;
  Cust->SourceFId = 21;
  AddField<TkxRecordId>(*F, 9, "RecNo");
  AddField<TkxFile>(*F, 10, "Doc");
  AddField<TkxDBImage>(*F, 11, "Photo");
  AddField<TkxLookupComboBox>(*F, 12, "NoLink"); // no source form
  auto* Obj = AddField<TkxObjectField>(*F, 13, "CustPhone");
  Obj->ObjId = 8;
  Obj->FieldId = 24;
  auto* Obj2 = AddField<TkxObjectField>(*F, 14, "CustCity");
  Obj2->ObjId = 8;
  Obj2->FieldId = 22; // a lookup box itself: shows the city's Town
  auto* Box = F->CreateComponent<TkxGroupBox>();
  Box->SetParent(F.get());
  auto* Deep = F->CreateComponent<TkxMemo>();
  Deep->SetParent(Box);
  Deep->Id = 15;
  Deep->FieldName = "Note";
  auto* Gone = AddField<TkxLookupComboBox>(*F, 16, "Gone");
  Gone->SourceTId = 99; // a source form that does not exist
  Gone->SourceFId = 1;
  AddLabel(*F, "Total", "[Price] * [Qty]");
  AddLabel(*F, "Title", "'Order ' + [Name]");
  AddLabel(*F, "Loop", "[loop] + 1");
  AddLabel(*F, "PingA", "[PingB]");
  AddLabel(*F, "PingB", "[PingA]");
  AddLabel(*F, "Bad", "1 +");
  AddLabel(*F, "Plain", ""); // no expression: not a calculated label
  F->CalcFields.Add("Gross=[Price] * [Qty] * 1.2");
  F->CalcFields.Add("Broken=[Price] +");
  return F;
}

// Form 2 "Customers" and form 3 "Cities" (a tree).
inline std::unique_ptr<TkxForm> MakeCustomers() {
  auto F = std::make_unique<TkxForm>();
  F->Id = 2;
  F->FormCaption = "Customers";
  AddField<TkxEdit>(*F, 21, "CName");
  auto* City = AddField<TkxLookupComboBox>(*F, 22, "City");
  City->SourceTId = 3;
  City->SourceFId = 31;
  AddField<TkxRecordId>(*F, 23, "CId");
  AddField<TkxEdit>(*F, 24, "Phone");
  return F;
}

inline std::unique_ptr<TkxForm> MakeCities() {
  auto F = std::make_unique<TkxForm>();
  F->Id = 3;
  F->FormCaption = "Cities";
  F->ParentField = 33;
  AddField<TkxEdit>(*F, 31, "Town");
  AddField<TkxEdit>(*F, 32, "Region");
  AddField<TkxLookupComboBox>(*F, 33, "Parent");
  return F;
}

// Form 4 "Lines": a sub-form of Orders.
inline std::unique_ptr<TkxForm> MakeLines() {
  auto F = std::make_unique<TkxForm>();
  F->Id = 4;
  F->PId = 1;
  F->FormCaption = "Lines";
  AddField<TkxEdit>(*F, 41, "Item");
  AddField<TkxCalcEdit>(*F, 42, "Amount");
  AddLabel(*F, "Twice", "[Amount] * 2");
  return F;
}

class ExprTest : public ::testing::Test {
protected:
  ExprTest() : Orders(Session), Lines(Session) {
    Session.FormManager.AddForm(MakeOrders());
    Session.FormManager.AddForm(MakeCustomers());
    Session.FormManager.AddForm(MakeCities());
    Session.FormManager.AddForm(MakeLines());
    OrdersForm = MakeOrders();
    LinesForm = MakeLines();
    Orders.FormCopy = OrdersForm.get();
    Lines.FormCopy = LinesForm.get();
    Lines.ParentRS = &Orders;
    auto& D = Orders.Data;
    D.Set("f2", "Smith");
    D.Set("f3", 2.5);
    D.Set("f4", int64_t(4));
    D.Set("f5", Variant::FromDateTime(45000));
    D.Set("f6", Variant::FromDateTime(0.5));
    D.Set("f7", int64_t(1));
    D.Set("f8", int64_t(7));
    D.Set("f8l", "ACME");
    D.Set("f9", int64_t(100));
    D.Set("f10d", "contract");
    D.Set("f11src", "photo.png");
    D.Set("f12", Variant::Null());
    D.Set("f13", "555-1234");
    D.Set("f14", "Paris");
    D.Set("f15", "deep note");
    D.Set("f16", int64_t(3));
    Lines.Data.Set("f41", "bolt");
    Lines.Data.Set("f42", int64_t(6));
    Session.Tables["t2"][7].Set("f22", int64_t(70));
    Session.Tables["t2"][7].Set("f24", "555-1234");
    Session.Tables["(tree 3)"][70].Set("f32", "Ile-de-France");
    Session.Tables["(tree 3)"][70].Set("f31", "Paris");
  }

  TExpressionPtr Parse(const std::string& Text, IExprRecordSet* RS = nullptr,
                       bool SkipLabels = false) {
    TExpressionBuilder B;
    B.RecordSet = RS ? RS : &Orders;
    B.SkipLabels = SkipLabels;
    return B.Build(Text);
  }

  // The value as Show gives it, or "message @position" of an ECalcError.
  std::string EvalShown(const std::string& Text, IExprRecordSet* RS = nullptr);

  TExprMemSession Session;
  std::unique_ptr<TkxForm> OrdersForm, LinesForm;
  TExprMemRecordSet Orders, Lines;
};

// "int 3", "double 3.5", "bool true", "text 'ab'", "null", "empty", ...
inline std::string Show(const Variant& V) {
  switch (V.VarType()) {
  case TVarType::vtUnassigned:
    return "empty";
  case TVarType::vtNull:
    return "null";
  case TVarType::vtBoolean:
    return V.GetBool() ? "bool true" : "bool false";
  case TVarType::vtInteger:
    return "int " + std::to_string(V.GetInt());
  case TVarType::vtDouble:
    return "double " + FloatToStr(V.GetDouble(), TFormatSettings{});
  case TVarType::vtCurrency:
    return "currency " + std::to_string(V.GetCurrency().Scaled);
  case TVarType::vtDate: {
    // A value within the first day is a time of day.
    const TDateTime D = V.GetDate();
    const TFormatSettings FS;
    if (D >= 0 && D < 1) return "time " + FormatDateTime("hh:nn:ss.zzz", D, FS);
    if (TimeOf(D) == 0) return "date " + FormatDateTime("yyyy-mm-dd", D, FS);
    return "date " + FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", D, FS);
  }
  case TVarType::vtString:
    return "text '" + V.GetString() + "'";
  default:
    return V.TypeName();
  }
}

inline std::string ExprTest::EvalShown(const std::string& Text, IExprRecordSet* RS) {
  try {
    auto E = Parse(Text, RS);
    Variant V = Variant::Null();
    if (E) E->Calc(V);
    return Show(V);
  } catch (const ECalcError& E) {
    return E.Message() + " @" + std::to_string(E.Position);
  }
}

// One row of an evaluation table: its name, the expression and what
// EvalShown gives.
struct TEvalCase {
  const char* Name;
  const char* Text;
  std::string Expected;
};
inline void PrintTo(const TEvalCase& C, std::ostream* Os) {
  *Os << C.Name;
}
inline std::string EvalCaseName(const ::testing::TestParamInfo<TEvalCase>& I) {
  return I.param.Name;
}
class EvalTable : public ExprTest, public ::testing::WithParamInterface<TEvalCase> {};

// The tree as an s-expression: (+ 1 (* 2 3)), (not [a]), (neg 1),
// IIF(...), 'text', [Field]@type.
inline std::string Dump(const TExpression* E) {
  if (!E) return "nil";
  if (auto* N = dynamic_cast<const TENumber*>(E)) return FloatToStr(N->Value, TFormatSettings{});
  if (auto* S = dynamic_cast<const TEString*>(E)) return "'" + S->Value + "'";
  if (auto* F = dynamic_cast<const TEField*>(E)) return "[" + F->Name + "]";
  if (auto* Q = dynamic_cast<const TEQueryField*>(E)) return "{" + Q->Name + "}";
  if (auto* U = dynamic_cast<const TEUnary*>(E))
    return std::string(U->IsNot ? "(not " : "(neg ") + Dump(U->Operand.get()) + ")";
  if (auto* B = dynamic_cast<const TEBinary*>(E))
    return "(" + B->Operator + " " + Dump(B->Left.get()) + " " + Dump(B->Right.get()) + ")";
  if (auto* Fn = dynamic_cast<const TEFunction*>(E)) {
    std::string S = Fn->Name + "(";
    for (size_t I = 0; I < Fn->Args.size(); ++I)
      S += (I ? " " : "") + Dump(Fn->Args[I].get());
    return S + ")";
  }
  return "?";
}

} // namespace kx::test
