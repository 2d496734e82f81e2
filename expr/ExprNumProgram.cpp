/*
 * Turns the numeric parts of a parsed expression into flat code over double slots and runs that
 * code in place of the tree. Compiling scans the tree bottom up and gives a program to the root of
 * each part that fits; ProgramCalc and ProgramCalcDouble then run it and return false when the
 * tree has to evaluate instead. Literals must be gathered before any code is emitted, because
 * operand slots start behind them. A program keeps state between runs: the column positions, the
 * layout they belong to, and the counts of runs and stops that decide when it is given up.
 */
#include "expr/ExprNumProgram.h"

#include "expr/ExprFunctions.h"
#include "expr/ExprPorts.h"
#include "expr/ExprTree.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <span>

namespace kx {

namespace {

using TOp = TNumProgram::TOp;
using TInstr = TNumProgram::TInstr;

// What a subtree gives when every field in it holds a double.
enum class TKind : uint8_t { None, Number, Boolean };

// Slot numbers, field indexes and jump targets are all 16 bits wide, so literals, slots, fields
// and steps are each held to this count.
constexpr size_t MaxSlots = std::numeric_limits<uint16_t>::max();
// A load of a column without a usable position: no row is that wide.
constexpr uint16_t NoColumn = std::numeric_limits<uint16_t>::max();
// Stops before the program is given up (when it stops more often than it runs).
constexpr uint32_t StopsTolerated = 32;

// And and or become jumps: the left value already sits in the result slot, so jumping over the
// right operand leaves it as the result. Scan lets no operator through that would reach the
// default.
TOp OpOf(TBinOp Op) {
  switch (Op) {
  case TBinOp::Add:
    return TOp::Add;
  case TBinOp::Sub:
    return TOp::Sub;
  case TBinOp::Mul:
    return TOp::Mul;
  case TBinOp::Div:
    return TOp::Div;
  case TBinOp::Eq:
    return TOp::Eq;
  case TBinOp::Ne:
    return TOp::Ne;
  case TBinOp::Le:
    return TOp::Le;
  case TBinOp::Lt:
    return TOp::Lt;
  case TBinOp::Ge:
    return TOp::Ge;
  case TBinOp::Gt:
    return TOp::Gt;
  case TBinOp::And:
    return TOp::JumpIfFalse;
  case TBinOp::Or:
    return TOp::JumpIfTrue;
  default:
    return TOp::Return;
  }
}

// Relies on Add to Div standing together in TBinOp; an operator declared between them would count
// as arithmetic.
bool IsArithmetic(TBinOp Op) {
  return Op >= TBinOp::Add && Op <= TBinOp::Div;
}
bool IsComparison(TBinOp Op) {
  return Op >= TBinOp::Eq && Op <= TBinOp::Gt;
}

} // namespace

// Finds the subtrees that compile and compiles each.
class TNumCompiler {
public:
  // The kind of E when all of E compiles, with its operator count in Ops;
  // gives a program to each compiling child of a node that does not.
  static TKind Scan(TExpression& E, int& Ops);
  // Builds the program apart from the tree and hands it to Root only when nothing was refused;
  // otherwise Root stays without one.
  static void Attach(TExpression& Root, TKind Kind);

private:
  explicit TNumCompiler(TNumProgram& P) : FProgram(P) {}
  void CollectLiterals(TExpression& E);
  // Emits E with its value ending in slot Want (-1: any); the slot it is in.
  uint16_t Compile(TExpression& E, int Want);
  uint16_t Target(int Want) { return Want >= 0 ? uint16_t(Want) : Allocate(); }
  uint16_t Allocate();
  size_t Emit(TOp Op, uint16_t Dst, uint16_t A = 0, uint16_t B = 0);
  // Points the jump at Index to the next step to be emitted.
  void Land(size_t Index) { FProgram.FCode[Index].Dst = uint16_t(FProgram.FCode.size()); }

  TNumProgram& FProgram;
  size_t FLiterals = 0; // literal slots, the first ones
  size_t FTop = 0;      // the next free operand slot
  // The nesting of IIFs at the point being compiled; its maximum is kept in the program for the
  // check in Run.
  int FCallDepth = 0;
  bool FRefused = false; // too big, or fields of more than one record set
};

// Works from the leaves up. Ops lets callers tell a bare literal or field, which gets no program,
// from real arithmetic: [a] + 2 * 3 gives 1 for the product and 1 for the sum, so 2.
TKind TNumCompiler::Scan(TExpression& E, int& Ops) {
  Ops = 0;
  if (dynamic_cast<TENumber*>(&E)) return TKind::Number;
  if (auto* F = dynamic_cast<TEField*>(&E)) return F->Plain() ? TKind::Number : TKind::None;

  TExpression* Kids[3] = {};
  size_t Count = 0;
  auto* U = dynamic_cast<TEUnary*>(&E);
  auto* B = dynamic_cast<TEBinary*>(&E);
  auto* Fn = dynamic_cast<TEFunction*>(&E);
  if (U) {
    Kids[Count++] = U->Operand.get();
  } else if (B) {
    Kids[Count++] = B->Left.get();
    Kids[Count++] = B->Right.get();
  } else if (Fn) {
    // Only IIF compiles; the arguments of other calls may hold subtrees that do.
    if (!Fn->IsPlainIIF()) {
      // Each argument is a separate root here, as the call itself cannot join a program. In F([a]
      // + 1) * 2 only [a] + 1 gets one.
      for (auto& A : Fn->Args) {
        int ArgOps;
        if (!A) continue;
        if (TKind K = Scan(*A, ArgOps); K != TKind::None && ArgOps > 0) Attach(*A, K);
      }
      return TKind::None;
    }
    // Kids has three places, so IsPlainIIF must accept no call with more arguments.
    for (auto& A : Fn->Args)
      Kids[Count++] = A.get();
  } else {
    return TKind::None;
  }

  TKind K[3] = {};
  int KidOps[3] = {};
  bool All = true;
  // All children are scanned even after one has failed, since a failing child still hands out
  // programs inside itself. A missing child counts as failing.
  for (size_t I = 0; I < Count; ++I) {
    K[I] = Kids[I] ? Scan(*Kids[I], KidOps[I]) : TKind::None;
    All = All && K[I] != TKind::None;
  }
  TKind Own = TKind::None;
  if (All && U) {
    Own = U->IsNot ? (K[0] == TKind::Boolean ? TKind::Boolean : TKind::None)
                   : (K[0] == TKind::Number ? TKind::Number : TKind::None);
  } else if (All && B) {
    // Comparisons take numbers only. In ([a] < 1) = ([b] < 2) the outer node therefore fails and
    // each side gets its own program.
    if (IsArithmetic(B->Op) && K[0] == TKind::Number && K[1] == TKind::Number)
      Own = TKind::Number;
    else if (IsComparison(B->Op) && K[0] == TKind::Number && K[1] == TKind::Number)
      Own = TKind::Boolean;
    else if ((B->Op == TBinOp::And || B->Op == TBinOp::Or) && K[0] == TKind::Boolean &&
             K[1] == TKind::Boolean)
      Own = TKind::Boolean;
  } else if (All && Fn) {
    // Both branches must be of one kind, because a program has a single FBoolean for its result.
    if (K[0] == TKind::Boolean && K[1] == K[2]) Own = K[1];
  }
  // This node ends the growth of its children's subtrees, so those that compiled are the largest
  // ones and become roots.
  if (Own == TKind::None) {
    for (size_t I = 0; I < Count; ++I)
      if (K[I] != TKind::None && KidOps[I] > 0) Attach(*Kids[I], K[I]);
    return TKind::None;
  }
  Ops = 1;
  for (size_t I = 0; I < Count; ++I)
    Ops += KidOps[I];
  return Own;
}

void TNumCompiler::Attach(TExpression& Root, TKind Kind) {
  std::unique_ptr<TNumProgram> P(new TNumProgram);
  TNumCompiler C(*P);
  C.CollectLiterals(Root);
  if (C.FRefused) return;
  // Operands start behind the literals, which have to survive from one run to the next and so must
  // not be overwritten.
  C.FTop = C.FLiterals;
  const uint16_t Result = C.Compile(Root, -1);
  C.Emit(TOp::Return, 0, Result);
  // After a refusal the emitted code may hold wrapped or zero slot numbers; it is dropped here
  // with P.
  if (C.FRefused) return;
  P->FBoolean = Kind == TKind::Boolean;
  Root.NumProgram = std::move(P);
}

// Follows child pointers without testing them, which holds because Scan accepts no node with a
// missing child.
void TNumCompiler::CollectLiterals(TExpression& E) {
  if (auto* N = dynamic_cast<TENumber*>(&E)) {
    // The same literal twice takes one slot; -0 and 0 stay apart.
    for (size_t I = 0; I < FLiterals; ++I)
      if (std::memcmp(&FProgram.FSlots[I], &N->Value, sizeof(double)) == 0) return;
    if (FLiterals >= MaxSlots) {
      FRefused = true;
      return;
    }
    FProgram.FSlots.push_back(N->Value);
    ++FLiterals;
  } else if (auto* U = dynamic_cast<TEUnary*>(&E)) {
    CollectLiterals(*U->Operand);
  } else if (auto* B = dynamic_cast<TEBinary*>(&E)) {
    CollectLiterals(*B->Left);
    CollectLiterals(*B->Right);
  } else if (auto* Fn = dynamic_cast<TEFunction*>(&E)) {
    for (auto& A : Fn->Args)
      CollectLiterals(*A);
  }
}

// Compile lowers FTop to release slots, so FSlots grows only when more operands are live at once
// than before.
uint16_t TNumCompiler::Allocate() {
  if (FTop >= MaxSlots) {
    FRefused = true;
    return 0;
  }
  if (FTop >= FProgram.FSlots.size()) FProgram.FSlots.push_back(0);
  return uint16_t(FTop++);
}

size_t TNumCompiler::Emit(TOp Op, uint16_t Dst, uint16_t A, uint16_t B) {
  if (FProgram.FCode.size() >= MaxSlots) FRefused = true;
  FProgram.FCode.push_back({Op, Dst, A, B});
  return FProgram.FCode.size() - 1;
}

// Operands take slots in stack fashion. For [a] * 2 + [b] the literal 2 has slot 0; [a] loads into
// 1, the product goes back into 1, [b] loads into 2, and the sum ends in 1.
uint16_t TNumCompiler::Compile(TExpression& E, int Want) {
  if (FRefused) return 0;
  if (auto* N = dynamic_cast<TENumber*>(&E)) {
    uint16_t Slot = 0;
    // Ends without a bound check because CollectLiterals has stored every literal of this tree,
    // compared by the same bytes.
    while (std::memcmp(&FProgram.FSlots[Slot], &N->Value, sizeof(double)) != 0)
      ++Slot;
    if (Want < 0 || Want == Slot) return Slot;
    Emit(TOp::Move, uint16_t(Want), Slot);
    return uint16_t(Want);
  }
  if (auto* F = dynamic_cast<TEField*>(&E)) {
    const uint16_t Dst = Target(Want);
    if (FProgram.FFields.size() >= MaxSlots) FRefused = true;
    FProgram.FFields.push_back({F, {}, -1});
    if (!FProgram.FRecordSet) FProgram.FRecordSet = F->RecordSet;
    // Every field reads the one record set the program opens the row of.
    if (F->RecordSet != FProgram.FRecordSet) FRefused = true;
    // The column position is unknown until Run has seen the data set; it fills in B then.
    Emit(TOp::Load, Dst, uint16_t(FProgram.FFields.size() - 1), NoColumn);
    return Dst;
  }
  const size_t Mark = FTop;
  if (auto* U = dynamic_cast<TEUnary*>(&E)) {
    const uint16_t A = Compile(*U->Operand, -1);
    // Releasing the operand before taking Dst lets the result reuse its slot. This works because
    // each step reads its operands before it writes.
    FTop = Mark;
    const uint16_t Dst = Target(Want);
    Emit(U->IsNot ? TOp::Not : TOp::Neg, Dst, A);
    return Dst;
  }
  if (auto* B = dynamic_cast<TEBinary*>(&E)) {
    if (B->Op == TBinOp::And || B->Op == TBinOp::Or) {
      // The left value is the result when it decides; the right one is
      // not evaluated then.
      const uint16_t Dst = Target(Want);
      Compile(*B->Left, Dst);
      // Keeps Dst reserved while the right operand is compiled. With Mark 3 and no wanted slot,
      // Dst is 3 and FTop becomes 4; with wanted slot 1, FTop stays 3.
      FTop = std::max(Mark, size_t(Dst) + 1);
      const size_t Jump = Emit(OpOf(B->Op), 0, Dst);
      Compile(*B->Right, Dst);
      Land(Jump);
      FTop = std::max(Mark, size_t(Dst) + 1);
      return Dst;
    }
    const uint16_t L = Compile(*B->Left, -1);
    // FTop is not lowered between the two operands, so the right one cannot overwrite the left.
    const uint16_t R = Compile(*B->Right, -1);
    FTop = Mark;
    const uint16_t Dst = Target(Want);
    Emit(OpOf(B->Op), Dst, L, R);
    return Dst;
  }
  auto& Fn = dynamic_cast<TEFunction&>(E); // a plain IIF: Scan let nothing else through
  // Dst is taken before Base is noted, so neither the condition nor a branch uses it for scratch
  // values. Both branches must end in this one slot.
  const uint16_t Dst = Target(Want);
  const size_t Base = FTop;
  FProgram.FCallDepth = std::max(FProgram.FCallDepth, ++FCallDepth);
  const uint16_t Cond = Compile(*Fn.Args[0], -1);
  FTop = Base;
  const size_t ToElse = Emit(TOp::JumpIfFalse, 0, Cond);
  Compile(*Fn.Args[1], Dst);
  FTop = Base;
  // The then branch jumps over the else branch. ToElse may land only after this step is emitted,
  // or a false condition would hit the jump and skip the else branch too.
  const size_t ToEnd = Emit(TOp::Jump, 0);
  Land(ToElse);
  Compile(*Fn.Args[2], Dst);
  FTop = Base;
  Land(ToEnd);
  --FCallDepth;
  return Dst;
}

void TNumProgram::AttachTo(TExpression& Root) {
  int Ops;
  if (TKind K = TNumCompiler::Scan(Root, Ops); K != TKind::None && Ops > 0)
    TNumCompiler::Attach(Root, K);
}

// All fields must resolve to one form, since Run fetches a single row. A failure is final: nothing
// resets FGivenUp.
bool TNumProgram::Prepare() {
  FForm = nullptr;
  for (TField& F : FFields) {
    TkxForm* Form = nullptr;
    const std::string* Column = F.Node->OwnFormColumn(Form);
    if (!Column || (FForm && Form != FForm)) {
      FGivenUp = true;
      return false;
    }
    FForm = Form;
    F.Column = *Column;
  }
  // Zero means no layout yet; Run refuses a data set layout of 0, so it cannot match a real one.
  FLayout = 0;
  return true;
}

// The first 32 stops are free. At 33 stops a program with 20 finished runs is given up, while one
// with 40 goes on.
TNumProgram::TRun TNumProgram::Stop() {
  if (++FStops > StopsTolerated && FStops > FRuns) FGivenUp = true;
  return TRun::Stopped;
}

// Out is written by the Return step alone, so a stopped run leaves the caller's value as it was.
TNumProgram::TRun TNumProgram::Run(double& Out) {
  if (FGivenUp) return TRun::Stopped;
  // An IIF nested too deeply stops with the tree's own error.
  if (FCallDepth > 0 && FCallDepth > CallNestingRoom()) return TRun::Stopped;
  std::span<const Variant> Row;
  if (!FFields.empty()) {
    IExprDataSet* DS = FForm ? FRecordSet->DataSetOfForm(FForm) : nullptr;
    if (!DS) {
      if (!Prepare()) return TRun::Stopped;
      DS = FRecordSet->DataSetOfForm(FForm);
      if (!DS) return Stop();
    }
    Row = DS->RowValuesRef(FLayout);
    if (Row.empty()) {
      // First use, or the data set was opened again: find the positions anew.
      const uint64_t Layout = DS->ColumnLayout();
      // With the layout unchanged the positions still hold, so the empty row has another cause and
      // searching the columns again would not help.
      if (Layout == 0 || Layout == FLayout) return Stop();
      for (TInstr& I : FCode) {
        if (I.Op != TOp::Load) continue;
        const int Index = DS->FieldIndex(FFields[I.A].Column);
        I.B = Index >= 0 && Index < NoColumn ? uint16_t(Index) : NoColumn;
      }
      FLayout = Layout;
      Row = DS->RowValuesRef(Layout);
      if (Row.empty()) return Stop();
    }
  }
  double* S = FSlots.data();
  const TInstr* Code = FCode.data();
  // Next moves on before the step runs, so a jump just overwrites it. The loop has no bound of its
  // own: it ends at a Stop or at the Return that Attach puts last.
  for (size_t Next = 0;;) {
    const TInstr* I = Code + Next++;
    switch (I->Op) {
    case TOp::Load: {
      if (I->B >= Row.size()) return Stop();
      const Variant& V = Row[I->B];
      if (!V.IsDouble()) return Stop();
      S[I->Dst] = V.GetDouble();
      break;
    }
    case TOp::Move:
      S[I->Dst] = S[I->A];
      break;
    case TOp::Neg:
      S[I->Dst] = -S[I->A];
      break;
    case TOp::Not:
      S[I->Dst] = S[I->A] != 0 ? 0 : 1;
      break;
    case TOp::Add:
      S[I->Dst] = S[I->A] + S[I->B];
      break;
    case TOp::Sub:
      S[I->Dst] = S[I->A] - S[I->B];
      break;
    case TOp::Mul:
      S[I->Dst] = S[I->A] * S[I->B];
      break;
    case TOp::Div:
      // The tree raises the error, at its position.
      if (S[I->B] == 0) return Stop();
      S[I->Dst] = S[I->A] / S[I->B];
      break;
    case TOp::Eq:
      S[I->Dst] = S[I->A] == S[I->B];
      break;
    case TOp::Ne:
      S[I->Dst] = S[I->A] != S[I->B];
      break;
    case TOp::Le:
      S[I->Dst] = S[I->A] <= S[I->B];
      break;
    case TOp::Lt:
      S[I->Dst] = S[I->A] < S[I->B];
      break;
    case TOp::Ge:
      S[I->Dst] = S[I->A] >= S[I->B];
      break;
    case TOp::Gt:
      S[I->Dst] = S[I->A] > S[I->B];
      break;
    case TOp::JumpIfFalse:
      if (S[I->A] == 0) Next = I->Dst;
      break;
    case TOp::JumpIfTrue:
      if (S[I->A] != 0) Next = I->Dst;
      break;
    case TOp::Jump:
      Next = I->Dst;
      break;
    case TOp::Return:
      Out = S[I->A];
      // The count stays at its maximum instead of wrapping to 0, which would make Stop take a
      // proven program for one that hardly runs.
      if (FRuns < std::numeric_limits<uint32_t>::max()) ++FRuns;
      return FBoolean ? TRun::Boolean : TRun::Number;
    }
  }
}

// NumProgram must be set. On false Result is untouched and the caller evaluates the tree.
bool TExpression::ProgramCalc(Variant& Result) {
  double D;
  switch (NumProgram->Run(D)) {
  case TNumProgram::TRun::Number:
    Result = D;
    return true;
  case TNumProgram::TRun::Boolean:
    Result = D != 0;
    return true;
  default:
    return false;
  }
}

// Follows the CalcDouble convention: a number comes back in Out, a Boolean as a variant in Slot,
// and IsDouble says which.
bool TExpression::ProgramCalcDouble(double& Out, Variant& Slot, bool& IsDouble) {
  switch (NumProgram->Run(Out)) {
  case TNumProgram::TRun::Number:
    IsDouble = true;
    return true;
  case TNumProgram::TRun::Boolean:
    Slot = Out != 0;
    IsDouble = false;
    return true;
  default:
    return false;
  }
}

} // namespace kx
