/*
 * Turns a form's stored filter, or a filter-language text, into SQL condition text with no "where"
 * of its own. SqlFormFilter walks the filter's fields, settles for each a column and the component
 * class that decides the comparison, and has ValueClause write one clause per value.
 * ParseFormFilter instead hands the text to a parser set up with the form, the joins and the
 * aliases. Both routes extend the caller's Joins and Aliases, so the statement must be assembled
 * from these after the call, not before. The clause helpers end their text in " or " and
 * SqlFormFilter cuts the last one off, so a new helper has to keep that ending.
 */
#include "data/SqlFilters.h"

#include "base/CompilerQuirks.h"
#include "base/DateUtils.h"
#include "base/FormatSettings.h"
#include "base/Formats.h"
#include "base/SqlLiterals.h"
#include "base/SysUtils.h"
#include "base/Utf8.h"
#include "data/DBObjectNames.h"
#include "data/NoFormRecordSet.h"
#include "data/Session.h"
#include "data/SqlLookups.h"
#include "data/SqlSelect.h"
#include "data/SqlSourceFilter.h"
#include "expr/ExprParser.h"
#include "expr/ExprPorts.h"
#include "expr/FilterParsers.h"
#include "model/FilterObject.h"
#include "model/FormLookups.h"
#include "model/FormManager.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxShapes.h"

#include <memory>

namespace kx {

namespace {

template <class T>
const T* As(const TkxComponent* C) {
  // A null C gives null, so results of FindById can be passed in unchecked.
  return dynamic_cast<const T*>(C);
}

// The filter object a form's conditions come from: a record set's form copy
// carries its own; a shared design form has the session's.
const TFilterObject& FormFilterObject(TSession& Session, const TkxForm& Form) {
  if (Form.RecordSet) return Form.Filter;
  return Session.GetFormData(Form).Filter();
}

// A number typed into a filter page as its SQL literal; false when it is no
// plain number once its decimal comma is a point.
bool NumberLiteral(const std::string& Text, std::string& Literal) {
  const std::string T = NumberTextToSql(Text);
  if (!IsSqlDecimal(T)) return false;
  Literal = SqlDecimalLiteral(T);
  return true;
}

// A plain integer ("-12"; not "$1F", "+5" or " 5", which Pascal reads).
bool IntegerLiteral(const std::string& Text, std::string& Literal) {
  int64_t I = 0;
  // The text tests come first because TryStrToInt64 alone would accept the Pascal forms. A number
  // outside the 64-bit range fails here too, and its value then adds no clause.
  if (!IsSqlDecimal(Text) || Text.find('.') != std::string::npos || !TryStrToInt64(Text, I))
    return false;
  Literal = SqlIntegerLiteral(I);
  return true;
}

// "(" + the bound tests joined by " and " + ") or ", or "" when the value
// has neither bound.
std::string BoundsClause(const std::string& C, const std::string& LoTest,
                         const std::string& HiTest) {
  std::string P;
  if (!LoTest.empty()) P = C + ">=" + LoTest;
  if (!HiTest.empty()) P += (P.empty() ? "" : " and ") + C + "<=" + HiTest;
  // With bounds 3 and 7 the text is "(C>=3 and C<=7) or "; with the lower one alone it is "(C>=3)
  // or ".
  return P.empty() ? "" : "(" + P + ") or ";
}

// The range of a number value; "" when a bound present is no number.
std::string NumberRangeClause(const std::string& C, const TFilterField& F, int I, bool Tolerant) {
  std::string Lo, Hi;
  const std::string LoText = F.Value(I), HiText = F.EndValue(I);
  // One bad bound drops the whole value: "5" to "abc" adds nothing, rather than an open range from
  // 5.
  if (!LoText.empty() && !NumberLiteral(LoText, Lo)) return "";
  if (!HiText.empty() && !NumberLiteral(HiText, Hi)) return "";
  if (Tolerant) {
    // A relative tolerance on both bounds: doubles that print alike may
    // differ in their last bits.
    auto Abs = [](const std::string& N) { return N[0] == '-' ? N.substr(1) : N; };
    // The margin widens the range outward whatever the sign, hence the absolute value: a lower
    // bound of -5 becomes "-5-5*2e-12" and an upper one "-5+5*2e-12". A bound of 0 gets no margin.
    KX_GCC12_NO_FALSE_RESTRICT_BEGIN
    if (!Lo.empty()) Lo += "-" + Abs(Lo) + "*2e-12";
    if (!Hi.empty()) Hi += "+" + Abs(Hi) + "*2e-12";
    KX_GCC12_NO_FALSE_RESTRICT_END
  }
  return BoundsClause(C, Lo, Hi);
}

std::string QuotedBoundsClause(const std::string& C, const std::string& Lo, const std::string& Hi) {
  return BoundsClause(C, Lo.empty() ? "" : SqlTextLiteral(Lo),
                      Hi.empty() ? "" : SqlTextLiteral(Hi));
}

// The clauses of one value V (index I) of filter field F over column C,
// compared as component Cls; each ends with " or ".
std::string ValueClause(TSession& Session, const TkxField* Cls, const std::string& C,
                        const TFilterField& F, int I) {
  const std::string& V = F.Values[I];
  std::string N;
  // The stored value of a lookup box is a record id, so it must be a plain integer before it is
  // used for the tree search or the comparison.
  if (const auto* Box = As<TkxLookupComboBox>(Cls)) {
    if (!IntegerLiteral(V, N)) return "";
    std::string B = GetTreeBranchIds(Session, Box->SourceTId, N);
    // The column's id is searched for in the branch's id text with a backslash on both sides, so
    // that id 1 does not match inside 12.
    if (!B.empty()) return SqlTextLiteral(B) + " containing '\\' || " + C + " || '\\' or ";
    return C + "=" + N + " or ";
  }
  if (As<TkxEdit>(Cls) || As<TkxComboBox>(Cls) || As<TkxMemo>(Cls) || As<TkxFile>(Cls) ||
      As<TkxDBImage>(Cls))
    return C + " containing " + SqlTextLiteral(V) + " or ";
  if (As<TkxCalcEdit>(Cls)) return NumberRangeClause(C, F, I, true);
  if (As<TkxCounter>(Cls) || As<TkxRecordId>(Cls)) return NumberRangeClause(C, F, I, false);
  if (As<TkxDateEdit>(Cls)) {
    std::string Lo, Hi;
    // A preset replaces both bounds, and the value's own end is then not read. Without one, either
    // end may be empty, which leaves the range open on that side.
    if (!DatePresetBounds(V, Lo, Hi)) {
      Lo = DateTextToSql(F.Value(I));
      Hi = DateTextToSql(F.EndValue(I));
    }
    return QuotedBoundsClause(C, Lo, Hi);
  }
  if (const auto* Time = As<TkxTimeEdit>(Cls)) {
    std::string Lo = F.Value(I), Hi = F.EndValue(I);
    // Lo and Hi are adjusted in place according to the field's time format before they are quoted.
    TimeRangeBounds(Time->TimeFormat, Lo, Hi);
    return QuotedBoundsClause(C, Lo, Hi);
  }
  if (As<TkxCheckBox>(Cls)) {
    if (!IntegerLiteral(V, N)) return "";
    return C + "=" + N + " or ";
  }
  return "";
}

} // namespace

std::string SqlFormFilter(TSession& Session, const TkxForm& Form, std::string& Joins,
                          TAliasList& Aliases) {
  const std::string T = FormTableName(Form.Id);
  const TFilterObject& Filter = FormFilterObject(Session, Form);
  std::string Result;
  for (int K = 0; K < Filter.Count(); ++K) {
    const TFilterField& F = *Filter.Fields(K);
    const TkxField* Comp = Form.FindById(F.FieldId);
    // A filter field whose component the form does not have is passed over and restricts nothing.
    if (!Comp) continue;
    // The column, and the component whose class decides the comparison.
    std::string C;
    const TkxField* Cls = Comp;
    if (const auto* Object = As<TkxObjectField>(Comp)) {
      const TkxField* Shown = nullptr;
      std::string Key, ShownColumn;
      ObjectFieldJoinKey(Session, *Object, Shown, Key, ShownColumn);
      if (!Shown) continue;
      const auto* Box = As<TkxLookupComboBox>(Form.FindById(Object->ObjId));
      std::string Unused;
      // The join has to be added before AliasStr looks up Key for the column's prefix.
      if (!Box || !AddObjectFieldJoin(Session, *Box, *Object, Unused, Joins, Aliases)) continue;
      C = AliasStr(Aliases, Key) + "." + ShownColumn;
      // The comparison follows the component shown, not the object field: one showing a date edit
      // is filtered by date range.
      Cls = Shown;
    } else if (As<TkxFile>(Comp)) {
      C = T + "." + FieldColumnName(Comp->Id) + kDescSuffix;
    } else if (As<TkxDBImage>(Comp)) {
      C = T + "." + FieldColumnName(Comp->Id) + kSourceSuffix;
    } else if (As<TkxRecordId>(Comp)) {
      C = T + ".id";
    } else {
      C = T + "." + FieldColumnName(Comp->Id);
    }

    std::string L = F.IsNull ? C + " is null or " : "";
    for (int I = 0; I < F.Values.Count(); ++I)
      if (!F.Values[I].empty()) L += ValueClause(Session, Cls, C, F, I);
    // When no value gave a clause there is nothing to negate either, so the field is left out even
    // with IsNot set.
    if (L.empty()) continue;
    // Every clause ends in these four characters. A check box with IsNull and the value "1" gives
    // "C is null or C=1 or ", cut here to "C is null or C=1".
    L.resize(L.size() - 4); // the last " or "
    if (F.IsNot) L = "not (" + L + ")";
    Result += "(" + L + ") and ";
  }
  // Removes the five characters of the last " and ".
  if (!Result.empty()) Result.resize(Result.size() - 5);
  return Result;
}

std::string ParseFormFilter(TSession& Session, const TkxForm& Form, IExprRecordSet* ExprRecordSet,
                            const std::string& Filter, std::string& Joins, TAliasList& Aliases) {
  // Blank text returns before a parser is built, leaving Joins and Aliases untouched.
  if (Trim(Filter).empty()) return "";
  // Declared ahead of the builder and parser, which hold pointers to it or to each other and must
  // not outlive what they point to.
  TNoFormRecordSet Empty(Session);
  TExpressionBuilder Builder;
  Builder.RecordSet = ExprRecordSet ? ExprRecordSet : &Empty;
  Builder.SkipLabels = true;
  TSQLSourceFilterParser Parser(Session);
  Parser.Builder = &Builder;
  Parser.Form = &Form;
  Parser.ParentForm = &Form;
  Parser.Aliases = &Aliases;
  Parser.Joins = Joins;
  std::string Result = Parser.Parse(Filter);
  // The parser works on its own joins text, so the caller's is replaced only once Parse has
  // returned; if Parse raises, it keeps its old content.
  Joins = Parser.Joins;
  return Result;
}

std::string ParseSourceFilter(ISqlRecordSet& RecordSet, IExprRecordSet* ExprRecordSet,
                              const std::string& Filter, std::string& Joins, TAliasList& Aliases) {
  return ParseFormFilter(RecordSet.SqlSession(), RecordSet.SqlForm(), ExprRecordSet, Filter, Joins,
                         Aliases);
}

std::string NumberTextToSql(const std::string& Text) {
  std::string R = Text;
  size_t P = R.find(DefaultFormatSettings()->DecimalSeparator);
  if (P != std::string::npos) R[P] = '.';
  return R;
}

std::string DateTextToSql(const std::string& Text) {
  // Empty text is an open bound, so it must not reach StrToDate, which raises on it.
  if (Text.empty()) return "";
  return DateToSqlStr(StrToDate(Text));
}

bool DatePresetBounds(const std::string& Text, std::string& Lower, std::string& Upper) {
  Lower.clear();
  Upper.clear();
  if (Text.empty() || Text[0] != '$') return false;
  const int32_t N = StrToInt(std::string_view(Text).substr(1));
  // Today is read once, so both bounds come from the same day even if midnight passes during the
  // call.
  const TDateTime Today = Date();
  int Y = 0, M = 0, D = 0;
  DecodeDate(Today, Y, M, D);
  // Set ahead of the switch, so an unlisted number such as "$9" still gives "up to today" with no
  // lower bound.
  Upper = DateToSqlStr(Today);
  switch (N) {
  case 1:
    Lower = Upper;
    break;
  case 2:
    // DayOfTheWeek counts Monday as 1, so on a Wednesday (3) two days are taken off, and on a
    // Monday none.
    Lower = DateToSqlStr(Today - (DayOfTheWeek(Today) - 1)); // weeks begin on Monday
    break;
  case 3:
    Lower = DateToSqlStr(EncodeDate(Y, M, 1));
    break;
  case 4:
    Lower = DateToSqlStr(EncodeDate(Y, 1, 1));
    break;
  default:
    break;
  }
  return true;
}

void ObjectFieldJoinKey(TSession& Session, const TkxObjectField& Field, const TkxField*& Shown,
                        std::string& Key, std::string& ShownColumn) {
  Shown = nullptr;
  Key.clear();
  ShownColumn.clear();
  // Each step passes a null on to the next, so a single test of C covers a missing form, box,
  // source form or component.
  const TkxForm* Own = FormOf(Field);
  const auto* Box = Own ? As<TkxLookupComboBox>(Own->FindById(Field.ObjId)) : nullptr;
  const TkxForm* Source = Box ? Session.GetFormMan().FindForm(Box->SourceTId) : nullptr;
  const TkxField* C = Source ? Source->FindById(Field.FieldId) : nullptr;
  // Key and ShownColumn are still empty here; callers must test Shown before using them.
  if (!C) return;
  Key = LookupJoinKey(*Box);
  ShownColumn = As<TkxRecordId>(C) ? std::string("id") : FieldColumnName(Field.FieldId);
  Shown = C;
}

} // namespace kx
