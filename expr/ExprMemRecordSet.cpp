/*
 * Answers the expression evaluator's data requests from vectors and maps held in memory. A lookup
 * select is cut into column, table and id, the row is found in Tables, and its one value is copied
 * into a fresh one-column data set that the caller owns. Field reads and writes on a record set
 * first turn a form field into a column name and then go to its Data row. Readers may cache column
 * positions under a layout token, which changes whenever columns are added or cleared.
 */
#include "expr/ExprMemRecordSet.h"

#include "base/Exceptions.h"
#include "base/SysUtils.h"
#include "base/Utf8.h"
#include "expr/ExprComponents.h"
#include "model/KxForm.h"
#include "model/KxReports.h"

#include <atomic>

namespace kx {

namespace {
// Column names are short ("f12"): a byte loop beats a library compare call.
bool SameName(const std::string& A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < B.size(); ++I)
    if (A[I] != B[I]) return false;
  return true;
}
} // namespace

TExprMemDataSet::TExprMemDataSet() {
  NewLayout();
}

void TExprMemDataSet::NewLayout() {
  // Apart from the database data sets' tokens (a counter from 1), so that a
  // reader never takes one layout for the other.
  static std::atomic<uint64_t> Layouts{0};
  // The top bit marks these tokens, so the first is 0x8000000000000001. The atomic increment gives
  // data sets created on different threads distinct tokens.
  FLayout = (uint64_t(1) << 63) | ++Layouts;
}

// Overwriting a value keeps the layout, since no position moves. Adding a column may reallocate
// Values, so spans taken earlier from RowValuesRef must not be used afterwards.
void TExprMemDataSet::Set(std::string_view Column, Variant Value) {
  if (int I = FieldIndex(Column); I >= 0) {
    Values[size_t(I)] = std::move(Value);
    return;
  }
  Names.emplace_back(Column);
  Values.push_back(std::move(Value));
  NewLayout();
}

void TExprMemDataSet::Clear() {
  Names.clear();
  Values.clear();
  NewLayout();
}

int TExprMemDataSet::FieldIndex(std::string_view Column) {
  for (size_t I = 0; I < Names.size(); ++I)
    if (SameName(Names[I], Column)) return int(I);
  return -1;
}

bool TExprMemDataSet::HasField(std::string_view Column) {
  return FieldIndex(Column) >= 0;
}

Variant TExprMemDataSet::FieldValue(std::string_view Column) {
  if (int I = FieldIndex(Column); I >= 0) return Values[size_t(I)];
  throw EDatabaseError("Field not found: " + std::string(Column));
}

Variant TExprMemDataSet::FieldValueAt(int Index) {
  if (Index < 0 || size_t(Index) >= Values.size()) return Variant::Null();
  return Values[size_t(Index)];
}

// The span views Values itself, without a copy. A stale token gets an empty span instead of values
// at shifted positions.
std::span<const Variant> TExprMemDataSet::RowValuesRef(uint64_t Layout) {
  if (Layout != FLayout) return {};
  return Values;
}

std::unique_ptr<IExprDataSet> TExprMemSession::OpenDataSet(const std::string& Sql) {
  // Recorded before parsing, so rejected statements are listed too.
  Statements.push_back(Sql);
  static const std::string Select = "select ", From = " from ", Where = " where id=";
  // First " from " but last " where id=", so a parenthesised select may hold its own: "select f1
  // from (select * from t2 where id=3) where id=7" gives column f1, the whole parenthesis as
  // table, and id 7.
  size_t F = Sql.find(From), W = Sql.rfind(Where);
  if (!Sql.starts_with(Select) || F == std::string::npos || W == std::string::npos || W < F)
    throw EDatabaseError("Unsupported statement: " + Sql);
  std::string Column = Sql.substr(Select.size(), F - Select.size());
  std::string Table = Sql.substr(F + From.size(), W - F - From.size());
  int64_t Id = StrToInt64(Sql.substr(W + Where.size()));
  auto T = Tables.find(Table);
  if (T == Tables.end()) throw EDatabaseError("Table unknown: " + Table);
  auto Result = std::make_unique<TExprMemDataSet>();
  auto Row = T->second.find(Id);
  if (Row == T->second.end()) {
    Result->Set(Column, Variant::Null());
    return Result;
  }
  Result->Set(Column, Row->second.FieldValue(Column));
  return Result;
}

std::string TExprMemSession::TreePathSelect(const TkxForm& Form) {
  return "tree " + std::to_string(Form.Id);
}

int TExprMemSession::FindExtFunc(std::string_view Name) {
  for (size_t I = 0; I < ExtFuncs.size(); ++I)
    if (ExtFuncs[I].Info.Name == Name) return int(I);
  return -1;
}

const TExprExtFunc& TExprMemSession::ExtFunc(int Index) {
  return ExtFuncs.at(size_t(Index)).Info;
}

TExtCallStatus TExprMemSession::CallExtFunc(int Index, TkxForm* Self, std::span<const Variant> Args,
                                            Variant& Result) {
  TExtFunc& F = ExtFuncs.at(size_t(Index));
  // Result stays untouched unless the status is Done and a callable is set; the caller must check
  // the returned status.
  if (F.Status == TExtCallStatus::Done && F.Fn) Result = F.Fn(Args, Self);
  return F.Status;
}

std::optional<std::string> TExprMemSession::ScriptErrorText(const std::exception& E) {
  if (ScriptErrors) return ScriptErrors(E);
  return std::nullopt;
}

void TExprMemRecordSet::SetFieldValue(TkxField& Field, const Variant& Value) {
  std::string Column = ComponentColumn(Field);
  Data.Set(Column, Value);
  Writes.emplace_back(std::move(Column), Value);
}

std::unique_ptr<IExprDataSet> TExprMemSession::OpenReport(const TReportData& Design,
                                                          IExprRecordSet* Parent) {
  (void)Parent;
  throw EDatabaseError("No database for report " + Design.Name);
}

std::unique_ptr<IExprDataSet> TExprMemSession::OpenDataSetWith(const std::string& Sql,
                                                               const TExprParams& Params) {
  (void)Params;
  return OpenDataSet(Sql);
}

// Tests this record set first, then its direct children in order, without going deeper. Where a
// form is set, only its caption counts and the query name is ignored.
IExprRecordSet* TExprMemRecordSet::FindRecordSetByName(std::string_view Name) {
  auto Named = [Name](TExprMemRecordSet& R) {
    if (R.FormCopy) return Utf8CompareText(R.FormCopy->FormCaption, Name) == 0;
    return R.Query && Utf8CompareText(R.Query->Name, Name) == 0;
  };
  if (Named(*this)) return this;
  for (TExprMemRecordSet* C : Children)
    if (Named(*C)) return C;
  return nullptr;
}

// Needs a form: without one, every path raises, even if Data has such a column.
Variant TExprMemRecordSet::GetFieldValue(std::string_view Path) {
  TkxField* F = FormCopy ? FormCopy->FindByFieldName(Path) : nullptr;
  if (!F) throw Exception("Field not found: " + std::string(Path));
  return Data.FieldValue(ComponentColumn(*F));
}

Variant TExprMemRecordSet::GetOldValue(TkxField& Field) {
  return Data.FieldValue(ComponentColumn(Field));
}

} // namespace kx
