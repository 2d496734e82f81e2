// The built-ins that read stored data the session does not hold: any
// form's records aggregated, filtered or found by id or value, and the
// uniqueness of the current record's values among the stored records.
// Aggregates become a one-source, one-field report design run through the
// report SELECT, so their filters and lookup paths are the reports' own;
// the other lookups send one select each. Every value reaches the SQL text
// through the literal writer (base/SqlLiterals.h), by the column's kind.
#include "base/Exceptions.h"
#include "base/SqlLiterals.h"
#include "base/StringList.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "base/Utf8.h"
#include "expr/ExprArgs.h"
#include "expr/ExprBuiltins.h"
#include "expr/ExprMessages.h"
#include "expr/ExprPorts.h"
#include "expr/ExprTree.h"
#include "model/FormLookups.h"
#include "model/FormManager.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxReports.h"
#include "model/ModelMessages.h"

#include <fmt/format.h>

#include <cmath>

namespace kx {

namespace {

IExprRecordSet& RecordSetOf(TFuncCall& Call) {
  IExprRecordSet* RS = Call.Node.RecordSet;
  if (!RS) throw Exception(rsformsnotavailable.Text());
  return *RS;
}

std::string Arg(TFuncCall& Call, size_t I) {
  std::string Buf;
  return std::string(TextArg(Call.Args[I], Buf));
}

const TkxForm& FindFormByCaption(IExprRecordSet& RS, std::string_view Name) {
  const TkxForm* F = RS.Session().Forms().FindFormByName(Name);
  if (!F) throw Exception(Format(rsformnotfound.Text(), {Name}));
  return *F;
}

const TkxField& FindField(const TkxForm& Form, std::string_view Name) {
  const TkxField* C = Form.FindByFieldName(Name);
  if (!C) throw Exception(Format(rsfieldnotfound.Text(), {Name}));
  return *C;
}

std::string TableOf(const TkxForm& Form) {
  return fmt::format("t{}", Form.Id);
}

// Fills Field with the path's steps, each a component of the form the
// previous lookup box reads; the last step is returned.
TRpField& FillPath(const TFormManager& Forms, const TkxForm& From, const std::string& Path,
                   TRpField& Field) {
  TStringList Items;
  SplitString(Path, "|", Items);
  auto NotFound = [&Path] { return Exception(Format(rsfieldnotfound.Text(), {Path})); };
  const TkxForm* StepForm = &From;
  TRpField* Step = &Field;
  for (int I = 0; I < Items.Count(); ++I) {
    const TkxField* C = StepForm ? StepForm->FindByFieldName(Items[I]) : nullptr;
    if (!C) throw NotFound();
    if (I > 0) Step = Step->AddSubField();
    Step->Id = 0;
    Step->TId = StepForm->Id;
    Step->FId = C->Id;
    Step->Tp = ComponentToRpFieldType(C);
    if (I + 1 == Items.Count()) break;
    auto* Box = dynamic_cast<const TkxLookupComboBox*>(C);
    if (!Box) throw NotFound();
    StepForm = Forms.FindForm(Box->SourceTId);
  }
  return *Step;
}

Variant DBAggregate(TFuncCall& Call, const std::string& FormName, std::string Path,
                    const std::string& Filter, TRpTotalFunc Total) {
  IExprRecordSet& RS = RecordSetOf(Call);
  const TFormManager& Forms = RS.Session().Forms();
  const TkxForm& Form = FindFormByCaption(RS, FormName);
  const TkxForm* ParentForm = Form.PId > 0 ? Forms.FindForm(Form.PId) : nullptr;

  TReportData Design;
  TRpSource& Source = *Design.Sources.AddSource();
  Source.Id = ParentForm ? ParentForm->Id : Form.Id;
  Source.TId = ParentForm ? Form.Id : 0;
  Source.Filter = Filter;
  const bool HasPath = !Path.empty();
  if (HasPath) {
    const TkxForm* From = &Form;
    if (Path[0] == '!') {
      Path.erase(0, 1);
      if (ParentForm) From = ParentForm;
    }
    TRpField& F = *Source.Fields.AddField();
    F.Name = Path;
    F.Visible = true;
    F.Func = Total;
    const TRpField& Last = FillPath(Forms, *From, Path, F);
    if ((Total == tfSum || Total == tfAvg) && Last.Tp != flNumber)
      throw Exception(Format(rsfieldincompatiblewithfunc.Text(), {Path}));
  } else if (Total == tfCount) {
    TRpField& F = *Source.Fields.AddField();
    F.Id = 0;
    F.Func = tfCount;
    F.Visible = true;
    if (ParentForm) {
      // A sub-form's rows come joined to every parent record, with one empty
      // row for a parent that has none: its own record ids are counted, which
      // that row lacks, so the count is of the sub-form's rows.
      F.TId = Form.Id;
      F.Tp = flRecId;
    } else {
      // Counted, not read: the source selects "0 as f0" and every row counts.
      F.Tp = flNumber;
      F.Zero = true;
    }
  }

  std::unique_ptr<IExprDataSet> D = RS.Session().OpenReport(Design, &RS);
  Variant Result = Variant::Null();
  if (HasPath || Total == tfCount)
    Result = D->FieldValue("f0");
  else if (D->FieldCount() > 0)
    // The leading id columns: a sub-form's rows carry the parent's id first.
    Result = D->FieldValueAt(ParentForm && D->FieldCount() > 1 ? 1 : 0);
  if (Result.IsEmptyOrNull() &&
      (Total == tfSum || Total == tfAvg || Total == tfCount || Total == tfDistCount))
    Result = int32_t(0);
  return Result;
}

// The longest text written as a literal: 16383 characters of up to four
// bytes each fill Firebird's 64 KiB statement literal.
constexpr size_t MaxLiteralChars = 16383;

// The condition of one DBUNIQUE item: the column compared with the value
// written by the column's kind. A memo too long for a literal is bound as
// a parameter instead (added to Params).
std::string UniqueCondition(const TkxField& C, const std::string& Column, const Variant& V,
                            IExprSession::TExprParams& Params) {
  if (V.IsEmptyOrNull()) return Column + " is null";
  if (dynamic_cast<const TkxMemo*>(&C)) {
    std::string Lower = Utf8LowerCase(V.AsString());
    if (Utf8Length(Lower) > MaxLiteralChars) {
      std::string Name = fmt::format("u{}", Params.size());
      Params.emplace_back(Name, std::move(Lower));
      return "LOWER(" + Column + ")=:" + Name;
    }
  }
  if (dynamic_cast<const TkxRecordId*>(&C)) return "id=" + SqlIntegerLiteral(Int64Arg(V));
  switch (ComponentToRpFieldType(&C)) {
  case flText:
    return "LOWER(" + Column + ")=" + SqlTextLiteral(Utf8LowerCase(V.AsString()));
  case flDate:
    return Column + "=" + SqlDateLiteral(DateTimeArg(V));
  case flTime:
    return Column + "=" + SqlTimeLiteral(DateTimeArg(V));
  case flNumber: {
    // A relative tolerance: a value read back through a double may differ
    // in its last digits from the stored one.
    const double D = DoubleArg(V);
    const std::string Val = SqlNumberLiteral(D), Abs = SqlNumberLiteral(std::fabs(D));
    return Column + ">=" + Val + "-" + Abs + "*2e-12 and " + Column + "<=" + Val + "+" + Abs +
           "*2e-12";
  }
  case flBool:
  case flCounter:
    return Column + "=" + SqlIntegerLiteral(Int64Arg(V));
  default:
    return Column + "=" + SqlTextLiteral(V.AsString());
  }
}

} // namespace

Variant FnDbGet(TFuncCall& Call) {
  return DBAggregate(Call, Arg(Call, 0), Arg(Call, 1), Arg(Call, 2), tfNone);
}
Variant FnDbGetId(TFuncCall& Call) {
  return DBAggregate(Call, Arg(Call, 0), "", Arg(Call, 1), tfNone);
}
Variant FnDbSum(TFuncCall& Call) {
  return DBAggregate(Call, Arg(Call, 0), Arg(Call, 1), Arg(Call, 2), tfSum);
}
Variant FnDbAvg(TFuncCall& Call) {
  return DBAggregate(Call, Arg(Call, 0), Arg(Call, 1), Arg(Call, 2), tfAvg);
}
Variant FnDbMax(TFuncCall& Call) {
  return DBAggregate(Call, Arg(Call, 0), Arg(Call, 1), Arg(Call, 2), tfMax);
}
Variant FnDbMin(TFuncCall& Call) {
  return DBAggregate(Call, Arg(Call, 0), Arg(Call, 1), Arg(Call, 2), tfMin);
}
Variant FnDbCount(TFuncCall& Call) {
  return DBAggregate(Call, Arg(Call, 0), "", Arg(Call, 1), tfCount);
}
Variant FnDbCountD(TFuncCall& Call) {
  return DBAggregate(Call, Arg(Call, 0), Arg(Call, 1), Arg(Call, 2), tfDistCount);
}
Variant FnDbMergeAll(TFuncCall& Call) {
  return DBAggregate(Call, Arg(Call, 0), Arg(Call, 1), Arg(Call, 2), tfMergeAll);
}
Variant FnDbMerge(TFuncCall& Call) {
  return DBAggregate(Call, Arg(Call, 0), Arg(Call, 1), Arg(Call, 2), tfMerge);
}

Variant FnDbGetById(TFuncCall& Call) {
  IExprRecordSet& RS = RecordSetOf(Call);
  const TkxForm& Form = FindFormByCaption(RS, Arg(Call, 0));
  const TkxField& C = FindField(Form, Arg(Call, 1));
  const std::string Column = GetComponentColumnName(C);
  std::unique_ptr<IExprDataSet> D =
      RS.Session().OpenDataSet("select " + Column + " from " + TableOf(Form) +
                               " where id=" + SqlIntegerLiteral(Int64Arg(Call.Args[2])));
  return D->FieldValue(Column);
}

Variant FnObjId(TFuncCall& Call) {
  IExprRecordSet& RS = RecordSetOf(Call);
  const TkxForm& Form = FindFormByCaption(RS, Arg(Call, 0));
  const TkxField& C = FindField(Form, Arg(Call, 1));
  const std::string Where =
      " where " + GetComponentColumnName(C) + "=" + SqlTextLiteral(Arg(Call, 2));
  // A tree's node is named by its whole path when its parent box shows
  // exactly this field. The path select joins the table to its ancestors,
  // so it is read as a derived table: a condition appended to it would name
  // an ambiguous column.
  std::string From = TableOf(Form);
  if (C.Id != 0 && Form.GetParentFieldSourceFId() == C.Id)
    if (std::string Tree = RS.Session().TreePathSelect(Form); !Tree.empty())
      From = "(" + Tree + ")";
  const std::string Sql = "select id from " + From + Where;
  std::unique_ptr<IExprDataSet> D = RS.Session().OpenDataSet(Sql);
  Variant Id = D->FieldValue("id");
  return Id.IsEmptyOrNull() ? int64_t(0) : Int64Arg(Id);
}

Variant FnDbUnique(TFuncCall& Call) {
  IExprRecordSet& RS = RecordSetOf(Call);
  TkxForm* Form = RS.Form();
  if (!Form || Form->Id == -1) throw Exception(rsformsnotavailable.Text());
  const std::string Fields = Arg(Call, 0);
  if (Trim(Fields).empty()) return int32_t(1);
  TStringList Items;
  SplitString(Fields, ";", Items);
  IExprDataSet& D = RS.DataSet();
  const bool Modified = D.Modified();
  bool Changed = false;
  std::string Where;
  IExprSession::TExprParams Params;
  for (int I = 0; I < Items.Count(); ++I) {
    const TkxField& C = FindField(*Form, Items[I]);
    if (dynamic_cast<const TkxObjectField*>(&C))
      throw Exception(Format(rscannotuseobjectfield.Text(), {C.FieldName}));
    const std::string Column = GetComponentColumnName(C);
    const Variant V = D.FieldValue(Column);
    if (!Where.empty()) Where += " and ";
    Where += UniqueCondition(C, Column, V, Params);
    if (Modified && Utf8CompareText(V.AsString(), D.OldFieldValue(Column).AsString()) != 0)
      Changed = true;
  }
  // Two rows are enough to decide.
  std::unique_ptr<IExprDataSet> Found =
      RS.Session().OpenDataSetWith("select count(*) as n from (select first 2 id from " +
                                       TableOf(*Form) + " where " + Where + ")",
                                   Params);
  const int64_t N = Int64Arg(Found->FieldValue("n"));
  if (D.State() == dsInsert) return int32_t(N > 0 ? 0 : 1);
  return int32_t(N > 1 || (N > 0 && Changed) ? 0 : 1);
}

} // namespace kx
