/*
 * Parse turns the rule conditions into trees, and FirstMatch evaluates them later in rule order
 * until one gives True. Trees and rules are paired only by position, so both calls need the same
 * list in the same order, with a new Parse after a change.
 */
#include "expr/ExprColoring.h"

#include "expr/ExprParser.h"
#include "model/KxShapes.h"

#include <algorithm>

namespace kx {

void TColoringTrees::Parse(const TColoringList& Rules, IExprRecordSet& RecordSet,
                           bool SubFormRows) {
  FTrees.clear();
  for (int I = 0; I < Rules.Count(); ++I) {
    TExpressionBuilder Builder;
    Builder.RecordSet = &RecordSet;
    Builder.SkipLabels = true;
    Builder.SubFormRows = SubFormRows;
    try {
      FTrees.push_back(Builder.Build(Rules.Items(I)->Expression));
    } catch (const std::exception&) {
      return; // this rule and the ones after it stay without a tree
    }
  }
}

TExpression* TColoringTrees::Tree(int Position) const {
  if (Position < 0 || size_t(Position) >= FTrees.size()) return nullptr;
  return FTrees[size_t(Position)].get();
}

int TColoringTrees::FirstMatch(const TColoringList& Rules, std::string_view FieldName) const {
  // After a parse that stopped early there are fewer trees than rules.
  int N = std::min(Rules.Count(), int(FTrees.size()));
  for (int I = 0; I < N; ++I) {
    TExpression* E = FTrees[size_t(I)].get();
    if (!E || Rules.Items(I)->FieldName != FieldName) continue;
    Variant V = Variant::Null();
    E->Calc(V);
    if (V.IsBoolean() && V.GetBool()) return I;
  }
  return -1;
}

} // namespace kx
