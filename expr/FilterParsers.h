// The filter language: a sequence of comparisons "[Field] operator value"
// joined by "&" (and) and "|" (or) and grouped by "{" and "}", turned into
// Firebird WHERE text. Role selection conditions, lookup-box filters, report
// and query source filters, scripts' custom filters and query add rules are
// written in it. The right-hand value is an expression of the expression
// language, evaluated while the filter is parsed, so the result holds only
// constants.
//
// TSQLFilterParser owns the grammar and assembles the SQL; what a name means
// and how a value is checked and written are five virtual hooks, which the
// SQL builder's source parser (data/SqlSourceFilter.h) gives meaning over a
// form's tables and joins. Filter texts are outside input: values reach the
// SQL only through the hooks, and the base hooks write a value as quoted
// text (base/SqlLiterals.h), never raw.
#pragma once

#include "base/Exceptions.h"
#include "base/Formats.h"
#include "base/Messages.h"
#include "expr/ExprTree.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

class TExpressionBuilder;

KX_RESOURCESTRING(rsfpsrcfldnotfound, "Source field [%s] not found");
KX_RESOURCESTRING(rsfpsrcfldexcept, "Source field expected");
KX_RESOURCESTRING(rsinvalidcmpop, "Invalid comparison operation");
KX_RESOURCESTRING(rsfpcmpopexpect, "Comparsion operation expected");
KX_RESOURCESTRING(rsfpboolopexpect, "Boolean operation expected");
KX_RESOURCESTRING(rscharlbrexpext, "Character { expected");
KX_RESOURCESTRING(rscharrbrexpect, "Character } expected");
KX_RESOURCESTRING(rsfpexprnotparsed, "Expression not parsed");
KX_RESOURCESTRING(rsincompatibletypessrcfieldandexpr,
                  "The result of the expression is not compatible with the source field. Got %s, "
                  "expected %s.");
KX_RESOURCESTRING(rsselcond, "Selection condition");

// A syntax or type error of a filter; Position is the 1-based byte position
// in the filter text.
class EFilterParserError : public Exception {
public:
  EFilterParserError(std::string Msg, int32_t APosition)
      : Exception(std::move(Msg)), Position(APosition) {}
  const char* ClassName() const noexcept override { return "EFilterParserError"; }
  int32_t Position;
};

// A filter error of a statement's condition, with the label of the
// condition that failed ("Selection condition").
class ESQLSelectStatementError : public Exception {
public:
  ESQLSelectStatementError(std::string Msg, std::string ASourceLabel, int32_t APosition)
      : Exception(std::move(Msg)), Position(APosition), SourceLabel(std::move(ASourceLabel)) {}
  const char* ClassName() const noexcept override { return "ESQLSelectStatementError"; }
  int32_t Position;
  std::string SourceLabel;
};

class TSQLFilterParser {
public:
  TSQLFilterParser() = default;
  TSQLFilterParser(const TSQLFilterParser&) = delete;
  TSQLFilterParser& operator=(const TSQLFilterParser&) = delete;
  virtual ~TSQLFilterParser() = default;

  // The WHERE text of AText, "" for a filter without conditions. Builder
  // must be set; its record set is where the values are evaluated. Raises
  // EFilterParserError for every syntax and type error (and for an error of
  // the expression language in a value, its position moved into the filter
  // text); other errors of the hooks propagate.
  std::string Parse(std::string_view AText);

  TExpressionBuilder* Builder = nullptr; // not owned
  std::string Text;                      // the filter being parsed
  int32_t Pos = 1;                       // 1-based position of the next character
  int32_t TokenPos = 1;                  // where the current token starts

protected:
  // The SQL column of a field name (the text between the brackets, without
  // "?"); empty when the name is unknown. Base: empty.
  virtual std::string GetFieldName(const std::string& Name);
  // False when the value text does not suit the current field; may rewrite
  // it into its SQL form. Base: the value as quoted text.
  virtual bool CheckValue(std::string& Value);
  // Whether the operator (lower case, as read) is allowed for the current
  // field. Base: when it occurs within "= <> <= >= == # in notin".
  virtual bool CheckOp(const std::string& Op);
  // The whole comparison for a value that needs a special form; empty to
  // let the parser write column, operator and value. Base: empty.
  virtual std::string GetValueSQL(const std::string& Value);
  // The current field's type name for messages. Base: empty.
  virtual std::string GetFieldTypeName();

private:
  struct TState;
  void WriteComparison(TState& S);
  void WriteList(TState& S, const Variant& V);
  [[noreturn]] void RaiseIncompatible(const std::string& Got, int32_t At);
};

// Widens the two time texts to whole units of a time edit's format: ttHH
// "hh:00:00:0000" .. "hh:59:59:9999", ttHHMM "hh:nn:00:0000" ..
// "hh:nn:59:9999", ttHHMMSS "hh:nn:ss:0000" .. "hh:nn:ss:9999" (Firebird
// reads the last part as ten-thousandths of a second). An empty text stays
// empty; any other is read as a time in the process-wide format, and an
// invalid one raises EConvertError.
void TimeRangeBounds(TkxTimeFormat TimeFormat, std::string& Begin, std::string& End);
// The begin or end bound of one parsed time.
std::string TimeBeginBound(TkxTimeFormat TimeFormat, TDateTime Time);
std::string TimeEndBound(TkxTimeFormat TimeFormat, TDateTime Time);

// The value text a filter compares: numbers written with "." whatever the
// process-wide decimal separator is (a field check reads "."), a time of day
// (a date-time on the day 0) as the time alone, everything else by the
// variant's text conversion.
std::string FilterValueText(const Variant& V);

} // namespace kx
