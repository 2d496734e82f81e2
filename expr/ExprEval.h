// The entry points through which the other subsystems evaluate expression
// texts on a record set, the on-demand computation of calculated labels, and
// the list of pre-parsed expressions a record set keeps for its form.
#pragma once

#include "base/Variant.h"
#include "expr/ExprTree.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class IExprRecordSet;
class TkxComponent;
class TkxLabel;

// Parses Text against the record set (labels allowed) and evaluates it;
// blanks and comments only give Null. Errors pass to the caller.
Variant EvalExpr(std::string_view Text, IExprRecordSet& RecordSet);
// The same with the caller's SkipLabels.
Variant EvalExprEx(std::string_view Text, IExprRecordSet& RecordSet, bool SkipLabels);
// Looks Name up among the "name=expression" lines of the record set's form
// CalcFields (UTF-8 case-insensitive): false when absent. Present: Value is
// the expression's value, or Null when it fails to parse or evaluate (the
// error is swallowed), and the result is true.
bool EvalFormCalcField(IExprRecordSet& RecordSet, std::string_view Name, Variant& Value);
// Parses the label's Expression against the record set and stores its value
// in the label's Value (Null for an expression without a tree).
void CalcLabelValue(TkxLabel& Label, IExprRecordSet& RecordSet);

// The text a computed value shows as (a label's caption): a time of day,
// that is a value of a time-typed expression (Tree, null when none) or a
// date-time whose date part is 30 December 1899, as the time alone, in the
// time field's own format when Tree reads a time field, else in the default
// long time format; any other value as its plain text.
std::string ExprValueText(const TExpression* Tree, const Variant& Value);

// One parsed expression of a form or query: the calculated field or the
// label it belongs to (neither owned), its text and its tree (owned).
struct TExprData {
  TkxComponent* Component = nullptr;
  TkxLabel* Label = nullptr;
  std::string ExprText;
  TExpressionPtr Expr;
};
using TExprList = std::vector<std::unique_ptr<TExprData>>;

} // namespace kx
