// The expression tree: the node classes that the parser builds and that are
// evaluated in place against the current record of the record set they were
// built for. Every node owns its children. Calc writes the node's value into
// a variant in which Null and Empty (never assigned) are distinct.
//
// A tree must not outlive the record set and form design it was built
// against: field nodes keep the component they resolved on first use.
#pragma once

#include "base/Variant.h"
#include "expr/ExprTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kx {

class IExprDataSet;
class IExprRecordSet;
class TNumProgram;
class TkxField;
class TkxForm;
class TkxLabel;
class TReportData;

class TExpression {
public:
  explicit TExpression(int32_t APosition);
  TExpression(const TExpression&) = delete;
  TExpression& operator=(const TExpression&) = delete;
  virtual ~TExpression();

  // The base class gives Empty.
  virtual void Calc(Variant& Result);
  // The node's value when it is a double, without a variant round trip:
  // true with the number in Out; otherwise false with the value, whatever
  // its kind (Null, integer, currency, text...), in Slot. The node is
  // evaluated once either way, so numeric subtrees pass doubles up while
  // every other kind keeps the variant rules.
  virtual bool CalcDouble(double& Out, Variant& Slot);
  // The static type letter (tyNumber, tyText, ...).
  virtual char ExprType() const { return tyUnknown; }

  int32_t Position;  // 1-based byte index of the node's first character
  int32_t Depth = 1; // height of the subtree; the parser bounds it
  // The subtree compiled (ExprNumProgram.h), on the root of a numeric
  // subtree that compiles; tried first, the tree evaluating when it stops.
  std::unique_ptr<TNumProgram> NumProgram;

protected:
  // The program's value as Calc gives it: false when it stopped.
  bool ProgramCalc(Variant& Result);
  // The program's value as CalcDouble gives it, IsDouble its result: false
  // when it stopped.
  bool ProgramCalcDouble(double& Out, Variant& Slot, bool& IsDouble);
};
using TExpressionPtr = std::unique_ptr<TExpression>;

class TENumber : public TExpression {
public:
  TENumber(double AValue, int32_t APosition) : TExpression(APosition), Value(AValue) {}
  void Calc(Variant& Result) override { Result = Value; }
  bool CalcDouble(double& Out, Variant&) override {
    Out = Value;
    return true;
  }
  char ExprType() const override { return tyNumber; }
  double Value;
};

class TEString : public TExpression {
public:
  TEString(std::string AValue, int32_t APosition)
      : TExpression(APosition), Value(std::move(AValue)) {}
  void Calc(Variant& Result) override { Result = Value; }
  char ExprType() const override { return tyText; }
  std::string Value;
};

// A reference to a form field or a calculated label, possibly a path through
// lookup boxes ("Customer|City"), with its "!" or ":" prefix.
class TEField : public TExpression {
public:
  TEField(std::string AName, char AType, IExprRecordSet* ARecordSet, bool ASkipLabels,
          bool ASubFormRows, int32_t APosition);
  void Calc(Variant& Result) override;
  bool CalcDouble(double& Out, Variant& Slot) override;
  char ExprType() const override { return Type; }
  // The column of a plain reference to a field of the record set's own
  // form, found as the first evaluation finds it, with that form; null for
  // every other reference (a label, a lookup path, "!", the rows copy, a
  // record set without a form of its own).
  const std::string* OwnFormColumn(TkxForm*& Form);

  std::string Name; // the whole reference as written
  char Type;
  IExprRecordSet* RecordSet; // not owned
  bool SkipLabels;
  bool SubFormRows;
  // One item, no "!", not the rows copy.
  bool Plain() const { return FPlain; }

private:
  // The data set of a plain field already resolved in the record set's
  // current form, or null when the general walk must run.
  IExprDataSet* PlainDataSet();
  // The plain field's value in place, read by the column's position; null
  // when the data set gives no value in place or lacks the column.
  const Variant* PlainValueRef(IExprDataSet& DS);
  // Finds the first item's component in Form, once per form.
  void CacheComponent(TkxForm& Form);
  void CalcPath(TkxForm& Form, IExprRecordSet& FormRS, IExprDataSet* DS, Variant& Result);
  bool CalcLabel(TkxForm& Form, IExprRecordSet& FormRS, Variant& Result);

  // Name split at "|", the prefix taken off the first item.
  std::vector<std::string> FItems;
  bool FParentPrefix = false; // "!"
  bool FPlain = false;        // one item, no "!", not the rows copy
  // The first item's component, found on first use in the form it was found in.
  TkxForm* FCachedForm = nullptr;
  TkxField* FCachedField = nullptr;
  std::string FCachedColumn;
  TkxLabel* FCachedLabel = nullptr;
  // The column's position under the data set's column layout FLayout.
  uint64_t FLayout = 0;
  int FColumnIndex = -1;
};

// A column of a query record set, named by its grid column's caption.
class TEQueryField : public TExpression {
public:
  TEQueryField(std::string AName, char AType, const TReportData* AReport,
               IExprRecordSet* ARecordSet, int32_t APosition);
  void Calc(Variant& Result) override;
  char ExprType() const override { return Type; }

  std::string Name;
  char Type;
  const TReportData* Report; // not owned
  IExprRecordSet* RecordSet; // the query record set whose data set is read; not owned

private:
  // The data-set column of the grid column with that caption, found on first use.
  bool FColumnKnown = false;
  bool FHasColumn = false;
  std::string FColumn;
};

// Not (IsNot) or arithmetic negation.
class TEUnary : public TExpression {
public:
  TEUnary(bool AIsNot, TExpressionPtr AOperand, int32_t APosition);
  void Calc(Variant& Result) override;
  bool CalcDouble(double& Out, Variant& Slot) override;
  char ExprType() const override { return IsNot ? tyBoolean : tyNumber; }

  bool IsNot;
  TExpressionPtr Operand;

private:
  // Not or negation of the operand's value, in place.
  void Apply(Variant& Value) const;
};

enum class TBinOp : uint8_t { Or, And, Not, Eq, Ne, Le, Lt, Ge, Gt, Add, Sub, Mul, Div };
// The operator of a text from the operator table ("|", "&", "!", "=", ...).
TBinOp BinOpOf(const std::string& Operator);

class TEBinary : public TExpression {
public:
  TEBinary(TExpressionPtr ALeft, TExpressionPtr ARight, std::string AOperator, int32_t APosition);
  void Calc(Variant& Result) override;
  bool CalcDouble(double& Out, Variant& Slot) override;
  char ExprType() const override;

  TExpressionPtr Left, Right;
  std::string Operator;
  TBinOp Op;

private:
  // Evaluates the tree: true with a double result in Out, else false with
  // the result in Result.
  bool Eval(double& Out, Variant& Result);
  bool EvalOperands(Variant& L, Variant& R, double& Out, Variant& Result);
  // The operands' values between evaluations, so that texts keep their
  // buffers; a node entered again while it evaluates (a script that
  // recalculates the field being calculated) takes slots of its own.
  Variant FLeftSlot, FRightSlot;
  bool FSlotsBusy = false;
};

// A call of a built-in or an extension function.
class TEFunction : public TExpression {
public:
  TEFunction(std::string AName, std::vector<TExpressionPtr> AArgs, int32_t ABuiltin,
             int32_t AExtension, IExprRecordSet* ARecordSet, int32_t APosition);
  void Calc(Variant& Result) override;
  // IIF hands its chosen branch's double through; other calls evaluate
  // as Calc does.
  bool CalcDouble(double& Out, Variant& Slot) override;
  char ExprType() const override { return GetResultType(); }
  // The built-in row's result letter, the extension function's, or '\0'.
  char GetResultType() const;
  // The built-in IIF with its three arguments (the parser allows no other
  // count), evaluated without an argument array.
  bool IsPlainIIF() const { return FIsIIF && Args.size() == 3 && Extension < 0; }

  std::string Name; // as written
  std::vector<TExpressionPtr> Args;
  int32_t Builtin;           // index in the built-in table, -1 none
  int32_t Extension;         // index among the design's extension functions, -1 none
  IExprRecordSet* RecordSet; // not owned

private:
  // Runs Body with the call-nesting bound and wraps its errors in the
  // "NAME -> message" chain.
  template <class TBody>
  auto Guarded(TBody&& Body);
  bool FIsIIF;
};

// Applies a binary operator to two values by their run-time kinds; errors
// are raised at ErrorPos (the right operand's position). Shared with the
// built-ins that compare values.
void ApplyBinaryOp(TBinOp Op, const std::string& Operator, const Variant& L, const Variant& R,
                   int32_t ErrorPos, Variant& Result);

} // namespace kx
