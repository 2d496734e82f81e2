// The rules a field puts on its value, each declared once: its calculation
// (Expression), the value of a new record (DefaultValue), the check before a
// record is posted (CheckExpression), Required, whether a calculated field may
// still be changed by hand (Editable) and the text size of its column
// (FieldSize). The table at the end is the one place that says which class
// carries which rule; the classes derive from their row. The design reader
// (LfmProperties.cpp, LfmParser.cpp), Assign (KxComponent.cpp) and the getters
// of KxProps.h find a rule through its holder, so none of them lists classes.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

namespace kx {

class TkxComponent;

struct TExpressionRule {
  std::string Expression;
};
struct TDefaultValueRule {
  std::string DefaultValue;
};
struct TCheckExpressionRule {
  std::string CheckExpression;
};
struct TRequiredRule {
  bool Required = false;
};
struct TEditableRule {
  bool Editable = false;
};
struct TFieldSizeRule {
  int32_t FieldSize = 0;
};

// A rule the class reads from its design and answers, but that its Assign
// does not copy.
template <class Rule>
struct TUncopied : Rule {};

// The copy of the rules, called by TkxComponent::Assign on every component
// that carries some.
class IFieldRules {
public:
  virtual void AssignRules(const TkxComponent& Source) = 0;

protected:
  ~IFieldRules() = default;
};

// The rules of class Owner: copied only from a source of Owner's class (or a
// descendant), as every class copies its own properties.
template <class Owner, class... Rules>
class TFieldRules : public IFieldRules, public Rules... {
public:
  void AssignRules(const TkxComponent& Source) override {
    auto* S = dynamic_cast<const TFieldRules*>(&Source);
    if (!S || S == this) return;
    (CopyRule<Rules>(*S), ...);
  }

private:
  template <class R>
  struct IsUncopied : std::false_type {};
  template <class R>
  struct IsUncopied<TUncopied<R>> : std::true_type {};

  template <class R>
  void CopyRule(const TFieldRules& S) {
    if constexpr (!IsUncopied<R>::value) static_cast<R&>(*this) = static_cast<const R&>(S);
  }
};

class TkxLabel;
class TkxEdit;
class TkxMemo;
class TkxCalcEdit;
class TkxDateEdit;
class TkxTimeEdit;
class TkxCheckBox;
class TkxCounter;
class TkxCustomComboBox;
class TkxDBImage;
class TkxFile;

using TLabelRules = TFieldRules<TkxLabel, TExpressionRule>;
using TEditRules = TFieldRules<TkxEdit, TExpressionRule, TDefaultValueRule, TCheckExpressionRule,
                               TRequiredRule, TEditableRule, TFieldSizeRule>;
using TMemoRules = TFieldRules<TkxMemo, TExpressionRule, TDefaultValueRule, TCheckExpressionRule,
                               TRequiredRule, TEditableRule, TFieldSizeRule>;
using TCalcEditRules = TFieldRules<TkxCalcEdit, TExpressionRule, TDefaultValueRule,
                                   TCheckExpressionRule, TRequiredRule, TEditableRule>;
using TDateEditRules = TFieldRules<TkxDateEdit, TExpressionRule, TDefaultValueRule,
                                   TCheckExpressionRule, TRequiredRule, TEditableRule>;
using TTimeEditRules = TFieldRules<TkxTimeEdit, TExpressionRule, TDefaultValueRule,
                                   TCheckExpressionRule, TRequiredRule, TEditableRule>;
// A check box has no Required: an unchecked box is a value.
using TCheckBoxRules = TFieldRules<TkxCheckBox, TExpressionRule, TDefaultValueRule,
                                   TCheckExpressionRule, TEditableRule>;
using TCounterRules = TFieldRules<TkxCounter, TCheckExpressionRule, TRequiredRule>;
// Both combo boxes; a lookup box's FieldSize is read and copied, but its
// column holds a record id (GetFieldSize answers 0).
using TComboBoxRules =
    TFieldRules<TkxCustomComboBox, TExpressionRule, TDefaultValueRule, TCheckExpressionRule,
                TRequiredRule, TEditableRule, TFieldSizeRule>;
// An image field's Assign leaves its check expression as it is.
using TDBImageRules = TFieldRules<TkxDBImage, TUncopied<TCheckExpressionRule>, TRequiredRule>;
// A file field's FieldSize is the length of its description column.
using TFileRules = TFieldRules<TkxFile, TCheckExpressionRule, TRequiredRule, TFieldSizeRule>;

} // namespace kx
