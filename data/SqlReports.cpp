#include "data/SqlReports.h"

#include "base/CompilerQuirks.h"
#include "base/Exceptions.h"
#include "base/SqlLiterals.h"
#include "base/StringList.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "base/Utf8.h"
#include "data/DBObjectNames.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "data/SqlFilters.h"
#include "data/SqlLookups.h"
#include "data/SqlPorts.h"
#include "data/SqlSelect.h"
#include "data/SqlSourceFilter.h"
#include "expr/ExprParser.h"
#include "expr/FilterParsers.h"
#include "model/FormLookups.h"
#include "model/FormManager.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxReports.h"

#include <cstdint>
#include <string_view>

namespace kx {

namespace {

// The longest upper bound of a range value kept: the report window never
// writes longer ones, and a stored design must not make the text grow.
constexpr size_t MaxFieldUpperBound = 1024;
constexpr size_t MaxTotalUpperBound = 255;

std::string FieldName(const TRpField& F) {
  return FieldColumnName(F.Id);
}

void DropLast(std::string& S, size_t N) {
  S.resize(S.size() > N ? S.size() - N : 0);
}

bool IsRangeType(TRpFieldType T) {
  return T == flNumber || T == flDate || T == flTime || T == flCounter || T == flRecId;
}

// A number of the report window as its literal: a plain decimal (its
// decimal comma made a point) or a Pascal integer ("$1F", "+5"); false for
// anything else.
bool NumberLiteral(const std::string& Text, std::string& Literal) {
  const std::string T = NumberTextToSql(Text);
  if (IsSqlDecimal(T)) {
    Literal = SqlDecimalLiteral(T);
    return true;
  }
  int64_t I = 0;
  if (!TryStrToInt64(Text, I)) return false;
  Literal = SqlIntegerLiteral(I);
  return true;
}

// An integer (a lookup id, a check box state), Pascal forms included.
bool IntegerLiteral(const std::string& Text, std::string& Literal) {
  int64_t I = 0;
  if (!TryStrToInt64(Text, I)) return false;
  Literal = SqlIntegerLiteral(I);
  return true;
}

// A date bound: a short-format date as 'yyyy-mm-dd', since Firebird reads
// '01/02/2024' month first and the process format may differ; any other
// text as it is, quoted.
std::string DateBoundLiteral(const std::string& Text) {
  TDateTime D = 0;
  if (TryStrToDate(Text, D)) return SqlDateLiteral(D);
  return SqlTextLiteral(Text);
}

struct TRange {
  std::string Lo, Hi;
};

// The bounds of a range value: before and after its first " .. " (the
// upper one cut to MaxHi characters); a value without " .. " is both.
TRange SplitRange(const std::string& Value, size_t MaxHi) {
  size_t P = Value.find(" .. ");
  if (P == std::string::npos) return {Value, Utf8Copy(Value, 0, MaxHi)};
  return {Value.substr(0, P), Utf8Copy(Value.substr(P + 4), 0, MaxHi)};
}

// What a parameter filter is built over: the column (or the aggregate) C,
// the field's type T and whether it is a total's.
struct TParamFilter {
  TSession& Session;
  const TRpField& Field;
  std::string C;
  TRpFieldType T;
  bool Total;

  // The clauses of one range value, "(" + ... + ") or ", or "" when it has
  // no bound or a bound that is not what the type compares.
  std::string RangeClause(const std::string& Value) const {
    TRange R = SplitRange(Value, Total ? MaxTotalUpperBound : MaxFieldUpperBound);
    std::string Lo, Hi;
    switch (T) {
    case flNumber:
    case flCounter:
    case flRecId: {
      if (!R.Lo.empty() && !NumberLiteral(R.Lo, Lo)) return "";
      if (!R.Hi.empty() && !NumberLiteral(R.Hi, Hi)) return "";
      if (T == flNumber) {
        // A relative tolerance: doubles that print alike may differ in
        // their last bits.
        auto Abs = [](const std::string& N) { return N[0] == '-' ? N.substr(1) : N; };
        if (!Lo.empty()) Lo += "-" + Abs(Lo) + "*2e-12";
        if (!Hi.empty()) Hi += "+" + Abs(Hi) + "*2e-12";
      }
      break;
    }
    case flDate:
      if (!R.Lo.empty()) Lo = DateBoundLiteral(R.Lo);
      if (!R.Hi.empty()) Hi = DateBoundLiteral(R.Hi);
      break;
    case flTime: {
      const auto* Edit =
          dynamic_cast<const TkxTimeEdit*>(GetRpFieldComponent(Session, true, Field));
      TimeRangeBounds(Edit ? Edit->TimeFormat : ttHHMMSS, R.Lo, R.Hi);
      if (!R.Lo.empty()) Lo = SqlTextLiteral(R.Lo);
      if (!R.Hi.empty()) Hi = SqlTextLiteral(R.Hi);
      break;
    }
    default:
      return "";
    }
    std::string P;
    if (!Lo.empty()) P = C + ">=" + Lo + " and ";
    if (!Hi.empty()) P += C + "<=" + Hi + " and ";
    if (P.empty()) return "";
    DropLast(P, 5);
    return "(" + P + ") or ";
  }

  // A lookup value: the record and its descendants in a tree source, else
  // as a check box value.
  std::string ObjectClause(const std::string& Value) const {
    const auto* Box =
        dynamic_cast<const TkxLookupComboBox*>(GetRpFieldComponent(Session, true, Field));
    if (!Box || !IsTreeSource(Session.GetFormMan(), *Box)) return Total ? "" : BoolClause(Value);
    std::string N;
    if (!IntegerLiteral(Value, N)) return "";
    std::string B = GetTreeBranchIds(Session, Box->SourceTId, N);
    return SqlTextLiteral(B) + " containing '\\' || " + C + " || '\\' or ";
  }

  std::string BoolClause(const std::string& Value) const {
    std::string N;
    if (!IntegerLiteral(Value, N)) return "";
    return C + "=" + N + " or ";
  }

  std::string ValueClause(const std::string& Value) const {
    if (IsRangeType(T)) return RangeClause(Value);
    switch (T) {
    case flText:
      return C + " containing " + SqlTextLiteral(Total ? Value : UnescapeSemicolon(Value)) + " or ";
    case flFile:
      return Total ? "" : C + " containing " + SqlTextLiteral(UnescapeSemicolon(Value)) + " or ";
    case flObject:
      return ObjectClause(Value);
    case flBool:
      return Total ? "" : BoolClause(Value);
    default:
      return "";
    }
  }

  std::string Build() const {
    std::string L;
    if (Field.Null && !Total) L = C + " is null or ";
    TStringList Values;
    SplitString(Field.Value, ";", Values);
    for (int I = 0; I < Values.Count(); ++I)
      if (!Values[I].empty()) L += ValueClause(Values[I]);
    if (Field.Null && Total) L += C + " is null or ";
    DropLast(L, 4);
    if (L.empty()) return "";
    if (Field.IsNot) L = "not (" + L + ")";
    return "(" + L + ")";
  }
};

// The column of the outer select grouped by date: C as the day, or the
// year with the week, month, quarter or half-year. The texts are the
// designer's own, blanks included.
std::string DateColumn(TRpDateDetail Detail, const std::string& C) {
  const char* Pattern = "%0:s,";
  switch (Detail) {
  case ddDay:
    break;
  case ddWeek:
    Pattern = "(extract (year from %0:s) || '.' || trim(iif(extract (week from %0:s) < 10, '0', "
              "'') || (extract (week from %0:s)))) as %0:s,";
    break;
  case ddMonth:
    Pattern = "(extract (year from %0:s) || '.' || trim(iif(extract (month from %0:s) < 10, '0', "
              "'') || (extract (month from %0:s)))) as %0:s,";
    break;
  case ddQuart:
    Pattern = "(extract (year from %0:s)  || '.' || ROUND((CAST(EXTRACT(MONTH FROM %0:s) AS "
              "FLOAT)/3 + 0.3))) as %0:s,";
    break;
  case ddHalfYear:
    Pattern = "(extract (year from %0:s)  || '.' ||iif(extract(month from %0:s) <= 6, 1, 2)) as "
              "%0:s,";
    break;
  case ddYear:
    Pattern = "(extract (year from %0:s)) as %0:s,";
    break;
  }
  return StringReplaceAll(Pattern, "%0:s", C);
}

// AllZero on column I of every source when every source has it Zero: a
// count over a column no source provides counts every row.
void MarkAllZero(TReportData& Design) {
  const int N = Design.Sources.Count();
  const int Columns = Design.Sources.GetSource(0)->Fields.Count();
  for (int I = 0; I < Columns; ++I) {
    bool All = true;
    for (int S = 0; S < N && All; ++S) {
      const TRpFieldList& F = Design.Sources.GetSource(S)->Fields;
      All = I < F.Count() && F.GetField(I)->Zero;
    }
    for (int S = 0; S < N; ++S) {
      const TRpFieldList& F = Design.Sources.GetSource(S)->Fields;
      if (I < F.Count()) F.GetField(I)->AllZero = All;
    }
  }
}

// The column a source gives for a field it does not provide.
std::string ZeroColumn(const TRpField& F) {
  const std::string Id = std::to_string(F.Id);
  switch (F.Func) {
  case tfProfit:
    return "0 as income" + Id + ", 0 as outcome" + Id + ",";
  case tfSum:
    return "0 as f" + Id + ",";
  case tfCount:
    return (F.AllZero ? "0 as f" : "null as f") + Id + ",";
  default:
    return "null as f" + Id + ",";
  }
}

// The column a source gives for a field along its path, joining every step
// after the first once per statement.
std::string PathColumn(TSession& Session, const TRpSource& Source, const TRpField& F,
                       std::string& Joins, TAliasList& Aliases) {
  const TRpField* Step = &F;
  std::string Key = FormTableName(Step->TId);
  std::string Ref = Key; // the table or alias the step reads
  while (Step->Tp == flObject && Step->SubField) {
    const TRpField* Parent = Step;
    Step = Step->SubField.get();
    KX_GCC12_NO_FALSE_RESTRICT_BEGIN
    Key += "_" + FieldColumnName(Parent->FId) + "_" + FormTableName(Step->TId);
    KX_GCC12_NO_FALSE_RESTRICT_END
    if (!Aliases.Contains(Key)) {
      Aliases.Add(Key);
      const std::string Alias = AliasStr(Aliases, Key);
      const TkxComponent* A =
          GetRpFieldComponent(Session, false, Parent->Parent ? *Parent->Parent : *Parent);
      const TkxComponent* B = GetRpFieldComponent(Session, false, *Parent);
      // A step whose components are gone is joined as an optional one.
      std::string Join = A && B ? JoinStr(Session, *A, *B) : std::string(" left join ");
      Joins += Join + JoinSource(Session.GetFormMan(), Step->TId) + " " + Alias + " on " + Ref +
               "." + FieldColumnName(Parent->FId) + "=" + Alias + ".id";
    }
    Ref = AliasStr(Aliases, Key);
  }
  const std::string Id = std::to_string(F.Id);
  const std::string Value = Ref + "." + FieldColumnName(Step->FId);
  if (F.Func == tfProfit) {
    if (Source.Kind == skIncome) return Value + " as income" + Id + ",0 as outcome" + Id + ",";
    return "0 as income" + Id + "," + Value + " as outcome" + Id + ",";
  }
  std::string Column = FieldColumnName(Step->FId);
  if (Step->Tp == flFile) Column += kDescSuffix;
  if (Step->Tp == flRecId) Column = "id";
  return Ref + "." + Column + " as " + FieldName(F) + ",";
}

// Where a source filter's values are read: a query grid's form record, else
// the report's own record set.
IExprRecordSet* ValuesRecordSet(TSsRecordSet& RecordSet) {
  TSsRecordSet* Parent = RecordSet.GetParent();
  IExprRecordSet* R = Parent ? Parent->GetExprRecordSet() : nullptr;
  return R ? R : RecordSet.GetExprRecordSet();
}

// Whether the source's select has columns of its own.
bool HasColumns(const TRpSource& Source) {
  for (int I = 0; I < Source.Fields.Count(); ++I)
    if (Source.Fields.GetField(I)->Tp != flNone) return true;
  return false;
}

bool StartsWithCf(std::string_view Name) {
  return Name.size() >= 2 && (Name[0] == 'c' || Name[0] == 'C') &&
         (Name[1] == 'f' || Name[1] == 'F');
}

} // namespace

std::string SqlReportSelect(TSsRecordSet& RecordSet, TReportData& Design) {
  return Design.SqlMode ? SqlReportFromSqlMode(Design, RecordSet)
                        : SqlReportFromSources(Design, RecordSet);
}

std::string SqlTotalExpr(const TRpField& Field) {
  const std::string C = FieldName(Field);
  const std::string Id = std::to_string(Field.Id);
  switch (Field.Func) {
  case tfSum:
    return "coalesce(sum(" + C + "),0)";
  case tfAvg:
    return "coalesce(avg(" + C + "),0)";
  case tfMax:
    return "max(" + C + ")";
  case tfMin:
    return "min(" + C + ")";
  case tfCount:
    return "count(" + C + ")";
  case tfProfit:
    return "coalesce(sum(income" + Id + ")-sum(outcome" + Id + "),0)";
  case tfDistCount:
    return "count(distinct " + C + ")";
  case tfMergeAll:
    return "list(" + C + ",'; ')";
  case tfMerge:
    return "list(distinct " + C + ",'; ')";
  case tfNone:
    break;
  }
  return "";
}

std::string SqlRpFieldFilter(TSession& Session, const TRpField& Field) {
  return TParamFilter{Session, Field, FieldName(Field), GetTopField(&Field)->Tp, false}.Build();
}

std::string SqlRpTotalFilter(TSession& Session, const TRpField& Field) {
  TRpFieldType T =
      Field.Func == tfCount || Field.Func == tfDistCount ? flNumber : GetTopField(&Field)->Tp;
  return TParamFilter{Session, Field, SqlTotalExpr(Field), T, true}.Build();
}

std::string SqlSourceFilter(TSsRecordSet& RecordSet, TAliasList& Aliases, std::string& Joins,
                            const TRpSource& Source) {
  TSession& Session = RecordSet.Session();
  const TFormManager& Forms = Session.GetFormMan();
  TExpressionBuilder Builder;
  Builder.RecordSet = ValuesRecordSet(RecordSet);
  Builder.SkipLabels = true;
  TSQLSourceFilterParser Parser(Session);
  Parser.Builder = &Builder;
  Parser.ParentForm = Forms.FindForm(Source.Id);
  Parser.Form = Source.TId > 0 ? Forms.FindForm(Source.TId) : Parser.ParentForm;
  Parser.Aliases = &Aliases;
  Parser.Joins = Joins;
  std::string Result = Parser.Parse(Source.Filter);
  Joins = Parser.Joins;
  return Result;
}

std::string SqlReportSourceSelect(TSsRecordSet& RecordSet, const TRpSource& Source) {
  TSession& Session = RecordSet.Session();
  TAliasList Aliases;
  std::string Joins;
  std::string Columns;
  for (int I = 0; I < Source.Fields.Count(); ++I) {
    const TRpField& F = *Source.Fields.GetField(I);
    if (F.Tp == flNone) continue;
    Columns += F.Zero ? ZeroColumn(F) : PathColumn(Session, Source, F, Joins, Aliases);
  }
  DropLast(Columns, 1);
  const std::string B = FormTableName(Source.Id);
  std::string Sql = "select " + Columns + " from " + B;
  if (Source.TId > 0) {
    const std::string S = FormTableName(Source.TId);
    Sql += " left join " + S + " on " + B + ".id=" + S + ".pid";
  }
  std::string Where;
  if (!Trim(Source.Filter).empty()) Where = SqlSourceFilter(RecordSet, Aliases, Joins, Source);
  Sql += Joins;
  if (!Where.empty()) Sql += " where " + Where;
  return Sql;
}

std::string SqlReportFromSources(TReportData& Design, TSsRecordSet& RecordSet) {
  if (Design.Sources.Count() == 0) return "";
  TSession& Session = RecordSet.Session();
  MarkAllZero(Design);

  std::string Columns, Group, Where, Having;
  bool Grouped = false;
  const TRpFieldList& First = Design.Sources.GetSource(0)->Fields;
  for (int I = 0; I < First.Count(); ++I) {
    const TRpField& F = *First.GetField(I);
    if (F.Tp == flNone) continue;
    const std::string C = FieldName(F);
    if (F.Param) {
      if (F.Func != tfNone) {
        std::string Cond = SqlRpTotalFilter(Session, F);
        if (!Cond.empty()) Having += Cond + " and ";
      } else {
        std::string Cond = SqlRpFieldFilter(Session, F);
        if (!Cond.empty()) Where += Cond + " and ";
      }
    }
    if (!F.Visible) continue;
    if (I == Design.DateField) {
      Columns += DateColumn(Design.DateDetail, C);
      Group += C + ",";
      Grouped = true;
    } else if (F.Func != tfNone) {
      Columns += SqlTotalExpr(F) + " as " + C + ",";
      Grouped = true;
    } else {
      Columns += C + ",";
      Group += C + ",";
    }
  }
  DropLast(Where, 5);
  DropLast(Having, 5);

  std::string Union;
  for (int N = 0; N < Design.Sources.Count(); ++N) {
    const TRpSource& Source = *Design.Sources.GetSource(N);
    if (N > 0) Union += " union all ";
    try {
      Union += SqlReportSourceSelect(RecordSet, Source);
    } catch (const EFilterParserError& E) {
      throw CarryNamedSource(ESourceFilterError(E.Message(), Source.Filter, N + 1, E.Position), E);
    }
  }

  const bool Simple = Design.IsSimpleMode();
  if (Simple) {
    // The record ids make a query grid's rows editable.
    const TRpSource& Source = *Design.Sources.GetSource(0);
    std::string Ids = " " + FormTableName(Source.Id) + ".id as id";
    if (Source.TId > 0) Ids += "," + FormTableName(Source.TId) + ".id as tid";
    if (HasColumns(Source)) Ids += ",";
    Union.insert(std::string_view("select").size(), Ids);
    if (Source.TId > 0) Columns = "tid," + Columns;
    Columns = "id," + Columns;
  }
  DropLast(Columns, 1);
  DropLast(Group, 1);

  std::string Sql = "select ";
  if (Design.First > 0) Sql += "first " + std::to_string(Design.First) + " ";
  Sql += Columns + " from (" + Union + ") ";
  if (!Where.empty()) Sql += " where " + Where;
  if (!Simple && Grouped) {
    if (!Group.empty()) Sql += " group by " + Group;
    if (!Having.empty()) Sql += " having " + Having;
  }

  std::string Order;
  const TRpGridSortList& Sort = Design.Grid.SortCols;
  for (int I = 0; I < Sort.Count(); ++I) {
    const TRpGridSortData& S = *Sort.GetCol(I);
    const std::string Name = S.Col ? S.Col->FieldName : std::string();
    // Calculated columns are computed in memory and sorted there.
    if (Name.empty() || StartsWithCf(Name)) continue;
    if (!Order.empty()) Order += ",";
    Order += Name;
    if (S.Desc) Order += " desc";
  }
  if (!Order.empty()) Sql += " order by " + Order;
  return Sql;
}

std::string SqlReportFromSqlMode(TReportData& Design, TSsRecordSet& RecordSet) {
  std::string Sql = TranslateSQL(Design.SQL, RecordSet.Session(), &RecordSet);
  std::string Order;
  const TRpGridSortList& Sort = Design.Grid.SortCols;
  for (int I = 0; I < Sort.Count(); ++I) {
    const TRpGridSortData& S = *Sort.GetCol(I);
    int Index = Design.IndexOfFieldNameDS(S.Col ? S.Col->FieldName : std::string());
    // Calculated columns are sorted in memory after the rows are computed.
    if (Design.IsCalcField(Index)) return Sql;
    if (!Order.empty()) Order += ",";
    Order += std::to_string(Index + 1);
    if (S.Desc) Order += " desc";
  }
  if (!Order.empty()) Sql += " order by " + Order;
  return Sql;
}

const TkxComponent* GetRpFieldComponent(TSession& Session, bool Follow, const TRpField& Field) {
  const TRpField* F = Follow ? GetTopField(&Field) : &Field;
  if (F->TId == 0) return nullptr;
  const TkxForm* Form = Session.GetFormMan().FindForm(F->TId);
  return Form ? Form->FindById(F->FId) : nullptr;
}

} // namespace kx
