// Numeric subtrees compiled to a short program over double slots, so that
// the arithmetic of calculated fields runs without variants, virtual calls
// per node or field look-ups by name. A subtree compiles when it is made of
// number literals, plain fields of the record set's own form, negations,
// the four arithmetic operators and the comparisons over numbers, not, and
// and or over comparisons, and IIF, with at least one operator.
//
// The program only ever gives what the tree would give when every field it
// reads holds a double: any other value (Null, an integer, currency, a
// date, a text, no current row) and a zero divisor stop it before it has
// changed anything, and the tree evaluates instead, with every rule and
// error text of its own. Reading fields has no side effects, so a stopped
// run leaves nothing behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

class IExprRecordSet;
class TEField;
class TExpression;
class TkxForm;

class TNumProgram {
public:
  // Gives the root of every largest subtree of Root that compiles its
  // program (TExpression::NumProgram).
  static void AttachTo(TExpression& Root);

  // How a run went.
  enum class TRun : uint8_t {
    Stopped, // the tree must evaluate
    Number,  // a double
    Boolean  // a comparison's or a logical operator's result, 0 or 1
  };
  // Runs the program on the current row of the record set.
  TRun Run(double& Out);

  // One step: Dst = A op B over slots; a load reads field A (its column's
  // position in B); a jump goes to Dst, testing slot A.
  enum class TOp : uint8_t {
    Load,
    Move,
    Neg,
    Not,
    Add,
    Sub,
    Mul,
    Div,
    Eq,
    Ne,
    Le,
    Lt,
    Ge,
    Gt,
    JumpIfFalse,
    JumpIfTrue,
    Jump,
    Return
  };
  struct TInstr {
    TOp Op;
    uint16_t Dst = 0, A = 0, B = 0;
  };

private:
  struct TField {
    TEField* Node;
    std::string Column; // the data set's column, once the node has resolved it
    int Index = -1;     // the column's position under FLayout
  };
  TNumProgram() = default;
  // Finds the fields' columns and the form they belong to; false, and the
  // program is given up, when one is no plain field of the own form.
  bool Prepare();
  TRun Stop();

  std::vector<TInstr> FCode;
  std::vector<double> FSlots; // the literals first, then the operands
  std::vector<TField> FFields;
  IExprRecordSet* FRecordSet = nullptr;
  TkxForm* FForm = nullptr; // the form the fields were found in; null until then
  uint64_t FLayout = 0;
  int FCallDepth = 0; // IIFs inside each other, which count as call nesting
  bool FBoolean = false;
  bool FGivenUp = false;
  uint32_t FRuns = 0, FStops = 0;

  friend class TNumCompiler;
};

} // namespace kx
