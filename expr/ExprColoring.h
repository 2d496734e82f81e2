// The parsed conditions of a record set's row-colouring rules. The rules
// themselves belong to a form or query design that sessions share, so the
// trees are kept beside them by the record set that evaluates them, one
// slot per rule position, and never stored into the shared design.
#pragma once

#include "expr/ExprTree.h"

#include <string_view>
#include <vector>

namespace kx {

class IExprRecordSet;
class TColoringList;

class TColoringTrees {
public:
  // Parses each rule's condition in order against RecordSet (labels are
  // skipped; SubFormRows reads a sub-form's rows copy). Parsing stops
  // without an error at the first condition that fails: that rule and the
  // ones after it keep no tree. Earlier trees are dropped first.
  void Parse(const TColoringList& Rules, IExprRecordSet& RecordSet, bool SubFormRows);
  void Clear() { FTrees.clear(); }
  // The tree of the rule at Position; null when it has none (an empty
  // condition, a failed parse, or a position past the parsed ones).
  TExpression* Tree(int Position) const;

  // The position of the first rule with a tree whose FieldName equals
  // FieldName exactly (empty for row rules) and whose condition gives
  // Boolean True on the record set's current record; -1 when none. Null,
  // numbers and texts never match. An evaluation error passes to the caller.
  int FirstMatch(const TColoringList& Rules, std::string_view FieldName) const;

private:
  std::vector<TExpressionPtr> FTrees;
};

} // namespace kx
