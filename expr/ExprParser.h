// TExpressionBuilder: turns one expression text into a tree (ExprTree.h) in a
// single pass: a recursive-descent parser over six operator levels
//   0 "|"   1 "&"   2 "!"   3 "=" "<>" "<=" "<" ">=" ">"   4 "+" "-"   5 "*" "/"
// and the primary level (unary minus, parentheses, literals, field
// references, function calls). While parsing it resolves field references
// against the record set's form or query design, resolves function names
// against the built-in table and the design's extension functions, and checks
// the static types of operators and arguments. Every problem is an
// ECalcError with a 1-based byte position.
#pragma once

#include "expr/ExprLexer.h"
#include "expr/ExprTree.h"

#include <cstdint>
#include <string_view>

namespace kx {

class IExprRecordSet;

class TExpressionBuilder : public TExprLexer {
public:
  // The tree of Text, owned by the caller; null for a text of blanks and
  // comments only (callers treat that as Null). RecordSet must be set.
  TExpressionPtr Build(std::string_view AText);

  IExprRecordSet* RecordSet = nullptr; // not owned
  bool SkipLabels = false;             // a reference never resolves to a label
  bool SubFormRows = false;            // field nodes read the sub-form's rows copy

  // Bounds that keep hostile texts from exhausting the stack while parsing,
  // evaluating or freeing a tree.
  static constexpr int MaxNesting = 100;    // brackets, calls and prefixes inside each other
  static constexpr int MaxTreeDepth = 1000; // operator chains

private:
  TExpressionPtr ParseExpr(int Level);
  TExpressionPtr ParseOperand(); // level 6
  TExpressionPtr ParsePrimary();
  TExpressionPtr ParseFieldRef(int32_t Start);
  TExpressionPtr ParseCall(std::string Name, int32_t Start);
  std::string_view FindOperator(int Level);
  void CheckTypes(std::string_view Op, const TExpression& L, const TExpression& R,
                  int32_t LeftStart, int32_t RightStart) const;
  void CheckDepth(const TExpression& E) const;
  [[noreturn]] void RaiseUnexpected() const;

  int FNesting = 0;
};

} // namespace kx
