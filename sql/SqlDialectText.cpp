// The text pass of the dialect translation and the SQL literals of the
// values it splices in.
#include "sql/SqlDialect.h"

#include "base/DateUtils.h"
#include "base/FormatSettings.h"
#include "base/SysUtils.h"
#include "base/Utf8.h"
#include "data/NoFormRecordSet.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "expr/ExprMessages.h"
#include "expr/ExprParser.h"
#include "expr/ExprPorts.h"
#include "expr/ExprTree.h"
#include "model/FormLookups.h"
#include "model/FormManager.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/ModelMessages.h"
#include "sql/SqlMessages.h"
#include "sql/SqlTree.h"

#include <fmt/format.h>

namespace kx {

namespace {

// The marker that makes a dialect name an identifier the rewrite resolves,
// and the character a "." inside brackets travels as, so that only real
// qualifier dots separate names.
constexpr std::string_view DialectMarker = "___";
constexpr char DotPlaceholder = '\x01';

// Numbers as Firebird reads them, whatever a script set the process-wide
// formats to.
const TFormatSettings& SqlNumberFormats() {
  static const TFormatSettings FS = [] {
    TFormatSettings S;
    S.DecimalSeparator = '.';
    S.ThousandSeparator = ',';
    return S;
  }();
  return FS;
}

// A date, a time of day or a whole moment, in the forms Firebird reads
// whatever the process-wide date format is. A moment keeps its date: its
// time alone compared with a timestamp column would match the wrong rows,
// and the process format's "dd.mm.yyyy" is not a literal Firebird reads.
std::string DateTimeText(TDateTime D, bool DateOnly = false) {
  int Y = 0, M = 0, Day = 0, H = 0, N = 0, S = 0, Ms = 0;
  DecodeDateTime(D, Y, M, Day, H, N, S, Ms);
  const bool Midnight = H == 0 && N == 0 && S == 0 && Ms == 0;
  std::string Date = fmt::format("{:04}-{:02}-{:02}", Y, M, Day);
  std::string Time = fmt::format("{:02}:{:02}:{:02}", H, N, S);
  if (DateOnly) return Date;
  // The day 0 of the encoding: a time value with no date, midnight
  // included (a time column cannot read a date).
  if (Y == 1899 && M == 12 && Day == 30) return Time;
  if (Midnight) return Date;
  return Date + " " + Time;
}

// The value's text without quotes and without the process-wide formats.
std::string PlainText(const Variant& V) {
  switch (V.VarType()) {
  case TVarType::vtDouble:
    return FloatToStr(V.GetDouble(), SqlNumberFormats());
  case TVarType::vtCurrency:
    return CurrToStr(V.GetCurrency(), SqlNumberFormats());
  case TVarType::vtDate:
    return DateTimeText(V.GetDate());
  default:
    return V.AsString();
  }
}

TSqlValueSource SourceOf(const TFormManager& Forms, const TkxComponent& C) {
  if (dynamic_cast<const TkxDateEdit*>(&C)) return TSqlValueSource::DateField;
  if (IsNumericComponent(Forms, &C)) return TSqlValueSource::NumericField;
  return TSqlValueSource::OtherField;
}

// Brackets up to "]" (or the end of the text): the content and the position
// after the construct.
std::string_view Enclosed(std::string_view Sql, size_t Open, char Close, size_t& Next) {
  size_t End = Sql.find(Close, Open + 1);
  if (End == std::string_view::npos) {
    Next = Sql.size();
    return Sql.substr(Open + 1);
  }
  Next = End + 1;
  return Sql.substr(Open + 1, End - Open - 1);
}

// A value goes in as one token of its own: a negative number right after a
// minus would otherwise make "--", a line comment that hides the rest of the
// line from the statement.
void AppendValue(std::string& Out, const std::string& Literal) {
  if (!Out.empty() && Out.back() == '-' && !Literal.empty() && Literal[0] == '-') Out += ' ';
  Out += Literal;
}

} // namespace

std::string SqlLiteralOf(const Variant& Value, TSqlValueSource Source) {
  if (Value.IsEmptyOrNull()) return "null";
  if (Source == TSqlValueSource::DateField && Value.IsDate())
    return QuoteSQLString(DateTimeText(Value.GetDate(), true), {});
  // Only a real number goes in bare: a text in a numeric component (a
  // script may put one there) must not become SQL.
  const bool MayBeBare =
      Source == TSqlValueSource::NumericField || Source == TSqlValueSource::Expression;
  if (MayBeBare && (Value.IsNumeric() || Value.IsBoolean())) return PlainText(Value);
  return QuoteSQLString(PlainText(Value), {});
}

TkxSQLParser::TkxSQLParser(TSession& ASession, TSsRecordSet* ARecordSet)
    : Session(ASession), RecordSet(ARecordSet) {}

TkxSQLParser::~TkxSQLParser() = default;

std::string TkxSQLParser::ValueReference(char Kind, std::string_view FieldName) {
  if (FieldName.empty()) throw ESQLDialectError(rsfieldnameempty.Text());
  TSsRecordSet* Parent = RecordSet ? RecordSet->GetParent() : nullptr;
  if (!Parent) throw ESQLDialectError(rsformsnotavailable.Text());
  TSsRecordSet* Holder = Parent;
  if (Kind == '!' && Parent->GetParent()) Holder = Parent->GetParent();
  // A parent without a form (a report) has no fields to read.
  TkxForm* Form = Holder->GetFormCopy();
  if (!Form) throw ESQLDialectError(rsformsnotavailable.Text());
  const TkxField* Field = Form->FindByFieldName(FieldName);
  if (!Field)
    throw ESQLDialectError(Format(rsfieldnotfound.Text(),
                                  {Variant(Form->FormCaption + " -> " + std::string(FieldName))}));
  Variant V = Holder->GetComponentFieldValue(*Field);
  return SqlLiteralOf(V, SourceOf(Session.GetFormMan(), *Field));
}

IExprRecordSet& TkxSQLParser::ExpressionRecordSet() {
  if (!RecordSet) {
    if (!FNoForm) FNoForm = std::make_unique<TNoFormRecordSet>(Session);
    return *FNoForm;
  }
  TSsRecordSet* Bound = RecordSet->GetParent() ? RecordSet->GetParent() : RecordSet;
  IExprRecordSet* View = Bound->GetExprRecordSet();
  if (!View) throw EInvalidOperation("The record set of the query has no expressions");
  return *View;
}

std::string TkxSQLParser::ExpressionValue(std::string_view Text) {
  if (Trim(Text).empty()) throw ESQLDialectError(rsexpressionempty.Text());
  if (!FBuilder) {
    FBuilder = std::make_unique<TExpressionBuilder>();
    FBuilder->RecordSet = &ExpressionRecordSet();
    FBuilder->SkipLabels = true;
  }
  FExpression.reset();
  FExpression = FBuilder->Build(Text);
  Variant V = Variant::Null(); // a text of comments only
  if (FExpression) FExpression->Calc(V);
  return SqlLiteralOf(V, TSqlValueSource::Expression);
}

std::string TkxSQLParser::PrepareText(std::string_view Sql) {
  // The builder and the last expression live for this pass only, also when
  // it fails.
  struct TPassEnd {
    TkxSQLParser& P;
    ~TPassEnd() {
      P.FExpression.reset();
      P.FBuilder.reset();
    }
  } End{*this};
  std::string Out;
  Out.reserve(Sql.size() + Sql.size() / 4);
  size_t I = 0;
  while (I < Sql.size()) {
    const char C = Sql[I];
    size_t Next = I + 1;
    if (C == '\'' || C == '"') {
      // Literals and quoted names are copied through their closing quote; a
      // doubled quote closes and reopens, which copies the same bytes.
      size_t Close = Sql.find(C, I + 1);
      Next = Close == std::string_view::npos ? Sql.size() : Close + 1;
      Out.append(Sql.substr(I, Next - I));
    } else if (C == '/' && I + 1 < Sql.size() && Sql[I + 1] == '*') {
      size_t Close = Sql.find("*/", I + 2);
      Next = Close == std::string_view::npos ? Sql.size() : Close + 2;
      Out.append(Sql.substr(I, Next - I));
    } else if (C == '-' && I + 1 < Sql.size() && Sql[I + 1] == '-') {
      // A line comment is copied as written too: a value spliced into it
      // could hold a line break, end the comment and run as SQL.
      size_t Close = Sql.find_first_of("\r\n", I + 2);
      Next = Close == std::string_view::npos ? Sql.size() : Close;
      Out.append(Sql.substr(I, Next - I));
    } else if (C == '[') {
      std::string_view Content = Enclosed(Sql, I, ']', Next);
      if (Content.empty()) throw ESQLDialectError(rsemptysquarebrackets.Text());
      if (Content[0] == '!' || Content[0] == ':') {
        AppendValue(Out, ValueReference(Content[0], Content.substr(1)));
      } else {
        Out += '"';
        Out += DialectMarker;
        for (char Ch : Content) {
          if (Ch == '.')
            Out += DotPlaceholder;
          else if (Ch == '"')
            Out += "\"\""; // read back as one quote: the name stays one identifier
          else
            Out += Ch;
        }
        Out += '"';
      }
    } else if (C == '{') {
      AppendValue(Out, ExpressionValue(Enclosed(Sql, I, '}', Next)));
    } else {
      Out += C;
    }
    I = Next;
  }
  return Out;
}

} // namespace kx
