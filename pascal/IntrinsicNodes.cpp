/*
 * Evaluates calls to the Pascal intrinsics at run time. A call node holds a row of function
 * pointers and its argument nodes; Int, Flt and Val run the matching entry of the row or derive
 * the result from another one. The rows are constants without state of their own, so what an entry
 * knows comes from the node, the frame and the runner's limits. Routines that change a variable
 * work out their other operands first and take the reference to the variable last, so evaluating
 * an operand cannot disturb a reference already held.
 */
#include "pascal/IntrinsicNodes.h"

#include "base/Exceptions.h"
#include "base/SysUtils.h"
#include "pascal/ExprNodes.h"
#include "pascal/SystemUnit.h"

#include <algorithm>
#include <cmath>

namespace kx::pascal {

int64_t IntrinsicExpr::Int(Frame& F) {
  if (Eval.Int) return Eval.Int(*this, F);
  Value Tmp;
  Val(F, Tmp);
  return Tmp.I;
}

double IntrinsicExpr::Flt(Frame& F) {
  if (Eval.Flt) return Eval.Flt(*this, F);
  Value Tmp;
  Val(F, Tmp);
  return Tmp.D;
}

// The node's static type picks the fallback. Only Float goes through Flt, so Boolean, Char and
// other ordinal results travel as integers.
void IntrinsicExpr::Val(Frame& F, Value& Out) {
  if (Eval.Val) return Eval.Val(*this, F, Out);
  if (T->Kind == TypeKind::Float)
    Out = Value::Float(Flt(F));
  else
    Out = Value::Int(Int(F));
}

namespace {

using Node = IntrinsicExpr;

// S is taken by value and changed in place, so the caller's string is untouched. Bytes outside
// 'a'..'z', including those of multi-byte characters, pass through unchanged.
std::string UpperAsciiStr(std::string S) {
  for (char& C : S)
    if (C >= 'a' && C <= 'z') C = char(C - 32);
  return S;
}

std::string LowerAsciiStr(std::string S) {
  for (char& C : S)
    if (C >= 'A' && C <= 'Z') C = char(C + 32);
  return S;
}

// A dynamic array without an AggObj is an empty one, hence length 0 for a null pointer.
int64_t Len(const Value& V, const Type* T) {
  if (T->Kind == TypeKind::String) return int64_t(StrOf(V).size());
  if (T->Kind == TypeKind::Char) return 1;
  const AggObj* O = AggOf(V);
  return O ? int64_t(O->E.size()) : 0;
}

int64_t LenOfArg(Node& E, Frame& F) {
  Value Tmp;
  return Len(Peek(E.A[0].get(), F, Tmp), E.A[0]->T);
}

// Negative lengths count as 0, and the limits are checked before anything is allocated. The limits
// apply only when a Runner is given. A string grows with zero characters; an array of length 0 is
// stored as a null Agg, the form Len reads as empty.
void SetLengthOf(Value& V, const Type* T, int64_t N, Runner* Run) {
  if (N < 0) N = 0;
  if (T->Kind == TypeKind::String) {
    if (Run && size_t(N) > Run->Limits().MaxStringLength)
      throw EOutOfMemory("Out of memory: string too long");
    if (N == 0) {
      V = MakeStr("");
      return;
    }
    MutableStr(V).resize(size_t(N), '\0');
    return;
  }
  if (Run && N > Run->Limits().MaxArrayLength) throw EOutOfMemory("Out of memory: array too long");
  if (N == 0) {
    V = Value::Heap(VK::Agg, nullptr);
    return;
  }
  AggObj* O = AggOf(V);
  // Resizing in place is allowed only for the sole holder. With another reference alive, the other
  // variable would see its array change length too.
  if (!O || O->Rc != 1) {
    // A shared array gets its own copy first (as Pascal's SetLength does).
    auto* Copy = new AggObj();
    if (O) Copy->E = O->E;
    V = Value::Heap(VK::Agg, Copy);
    O = Copy;
  }
  // Only added slots need an initial value: growing from 3 to 5 initialises indices 3 and 4, while
  // shrinking skips the loop.
  size_t Old = O->E.size();
  O->E.resize(size_t(N));
  for (size_t I = Old; I < O->E.size(); ++I)
    InitValue(O->E[I], T->Elem);
}

void SetLengthVal(Node& E, Frame& F, Value&) {
  std::vector<int64_t> Dims;
  for (size_t I = 1; I < E.A.size(); ++I)
    Dims.push_back(E.A[I]->Int(F));
  // The reference is taken after the dimensions are evaluated, because a dimension may call a
  // function that changes the same variable.
  Value* V = E.A[0]->Ref(F, nullptr);
  SetLengthOf(*V, E.A[0]->T, Dims[0], F.Run);
  // SetLength(A, N, M) sizes every element too.
  const Type* T = E.A[0]->T;
  std::vector<Value*> Level{V};
  // Level holds pointers to the arrays sized in the previous round. They stay valid because a
  // later round resizes what an element holds, not the vector the element sits in. SetLength(A, 2,
  // 3) first gives A two elements, then gives both length 3.
  for (size_t D = 1; D < Dims.size(); ++D) {
    T = T->Elem;
    std::vector<Value*> NextLevel;
    for (Value* X : Level)
      if (AggObj* O = AggOf(*X))
        for (Value& El : O->E) {
          SetLengthOf(El, T, Dims[D], F.Run);
          NextLevel.push_back(&El);
        }
    Level = std::move(NextLevel);
  }
}

void AddTo(Node& E, Frame& F, bool Up) {
  int64_t N = E.A.size() > 1 ? E.A[1]->Int(F) : 1;
  Value* V = E.A[0]->Ref(F, nullptr);
  // The sum is formed in unsigned arithmetic, where overflow wraps; in signed arithmetic it would
  // be undefined behaviour.
  int64_t R = Up ? int64_t(uint64_t(V->I) + uint64_t(N)) : int64_t(uint64_t(V->I) - uint64_t(N));
  StoreInt(*V, R, E.A[0]->T);
}

void SetMember(Node& E, Frame& F, bool In) {
  int64_t El = E.A[1]->Int(F);
  Value* V = E.A[0]->Ref(F, nullptr);
  std::bitset<256> B = SetBits(*V);
  // An element outside 0..255 has no bit, so the set keeps its members.
  if (El >= 0 && El < 256) B.set(size_t(El), In);
  *V = MakeSet(B);
}

void DeleteVal(Node& E, Frame& F, Value&) {
  int64_t Idx = E.A[1]->Int(F), Cnt = E.A[2]->Int(F);
  Value* V = E.A[0]->Ref(F, nullptr);
  int64_t L = int64_t(StrOf(*V).size());
  // A start outside the string or a count below 1 deletes nothing. Otherwise the count is cut to
  // what is left: for 'abcdef', index 5 and count 10, min(10, 6 - 5 + 1) = 2 removes 'ef'.
  if (Idx < 1 || Idx > L || Cnt <= 0) return;
  MutableStr(*V).erase(size_t(Idx - 1), size_t(std::min(Cnt, L - Idx + 1)));
}

void InsertVal(Node& E, Frame& F, Value&) {
  Value Tmp;
  E.A[0]->Val(F, Tmp);
  std::string Src = E.A[0]->T->Kind == TypeKind::Char ? std::string(1, char(Tmp.I)) : StrOf(Tmp);
  int64_t Idx = E.A[2]->Int(F);
  Value* V = E.A[1]->Ref(F, nullptr);
  int64_t L = int64_t(StrOf(*V).size());
  // The position is clamped rather than rejected: index 9 in 'abc' becomes 4, which appends.
  if (Idx < 1) Idx = 1;
  if (Idx > L + 1) Idx = L + 1;
  if (F.Run && uint64_t(L) + Src.size() > F.Run->Limits().MaxStringLength)
    throw EOutOfMemory("Out of memory: string too long");
  MutableStr(*V).insert(size_t(Idx - 1), Src);
}

void CopyVal(Node& E, Frame& F, Value& Out) {
  Value Tmp;
  const Value& S = Peek(E.A[0].get(), F, Tmp);
  const bool IsStr = E.A[0]->T->Kind == TypeKind::String;
  // Omitted arguments mean the whole value: strings start at 1, arrays at 0, and INT64_MAX stands
  // for "to the end".
  int64_t Idx = E.A.size() > 1 ? E.A[1]->Int(F) : (IsStr ? 1 : 0);
  int64_t Cnt = E.A.size() > 2 ? E.A[2]->Int(F) : INT64_MAX;
  if (IsStr) {
    const std::string& Str = StrOf(S);
    int64_t L = int64_t(Str.size());
    // Raising the index leaves the count alone, so Copy('abc', -1, 2) gives 'ab'.
    if (Idx < 1) Idx = 1;
    if (Idx > L || Cnt <= 0) {
      Out = MakeStr("");
      return;
    }
    Out = MakeStr(Str.substr(size_t(Idx - 1), size_t(std::min(Cnt, L - Idx + 1))));
    return;
  }
  const AggObj* O = AggOf(S);
  int64_t L = O ? int64_t(O->E.size()) : 0;
  if (Idx < 0) Idx = 0;
  Value R = Value::Heap(VK::Agg, nullptr);
  if (Idx < L && Cnt > 0) {
    auto* N = new AggObj();
    R.P = N;
    // Comparing with L - Idx avoids the overflow that Idx + Cnt would hit with the default count.
    // For L = 5 and Idx = 3, a count of 1 ends at 4 and INT64_MAX ends at 5.
    int64_t End = Cnt > L - Idx ? L : Idx + Cnt;
    const Type* Elem = E.T->Elem;
    for (int64_t I = Idx; I < End; ++I) {
      N->E.emplace_back();
      if (Elem->IsAggregate()) InitValue(N->E.back(), Elem);
      CopyInto(N->E.back(), O->E[size_t(I)], Elem);
    }
  }
  // Out is written only after the last read of the source elements.
  Out = std::move(R);
}

void TrimVal(Node& E, Frame& F, Value& Out) {
  Value Tmp;
  const std::string& S = StrOf(Peek(E.A[0].get(), F, Tmp));
  size_t B = 0, End = S.size();
  // Control characters are trimmed along with blanks. The unsigned cast keeps bytes from 128 up
  // from comparing as negative and being trimmed where char is signed.
  while (B < End && static_cast<unsigned char>(S[B]) <= ' ')
    ++B;
  while (End > B && static_cast<unsigned char>(S[End - 1]) <= ' ')
    --End;
  Out = MakeStr(S.substr(B, End - B));
}

void StringOfCharVal(Node& E, Frame& F, Value& Out) {
  int64_t C = E.A[0]->Int(F);
  int64_t N = E.A[1]->Int(F);
  if (N < 0) N = 0;
  if (F.Run && size_t(N) > F.Run->Limits().MaxStringLength)
    throw EOutOfMemory("Out of memory: string too long");
  Out = MakeStr(std::string(size_t(N), char(C)));
}

int64_t PosInt(Node& E, Frame& F) {
  // Two temporaries are needed because both string references are in use at the same time.
  Value T1, T2;
  const std::string& Sub = StrOf(Peek(E.A[0].get(), F, T1));
  const std::string& S = StrOf(Peek(E.A[1].get(), F, T2));
  // find would report an empty Sub at offset 0, which would come out as position 1.
  if (Sub.empty()) return 0;
  size_t P = S.find(Sub);
  return P == std::string::npos ? 0 : int64_t(P + 1);
}

// The returned reference may lie in Tmp, so the caller must keep Tmp alive while it uses the
// result.
const Variant& VariantArg(Node& E, Frame& F, Value& Tmp) {
  return VariantOf(Peek(E.A[0].get(), F, Tmp));
}

const std::string& StringArg(Node& E, Frame& F, Value& Tmp) {
  return StrOf(Peek(E.A[0].get(), F, Tmp));
}

} // namespace

const IntrinsicEval EvalNone{};

const IntrinsicEval EvalLength{.Int = LenOfArg};
// High of a string is its length (strings count from 1), of an array the last index.
const IntrinsicEval EvalHigh{.Int = [](Node& E, Frame& F) {
  // An empty dynamic array gives 0 - 1 = -1, so a loop from Low to High does not run.
  return E.A[0]->T->Kind == TypeKind::String ? LenOfArg(E, F) : LenOfArg(E, F) - 1;
}};
const IntrinsicEval EvalLow{
    .Int = [](Node& E, Frame&) -> int64_t { return E.A[0]->T->Kind == TypeKind::String ? 1 : 0; }};
const IntrinsicEval EvalSetLength{.Val = SetLengthVal};
const IntrinsicEval EvalInc{.Val = [](Node& E, Frame& F, Value&) { AddTo(E, F, true); }};
const IntrinsicEval EvalDec{.Val = [](Node& E, Frame& F, Value&) { AddTo(E, F, false); }};
const IntrinsicEval EvalOrd{.Int = [](Node& E, Frame& F) { return E.A[0]->Int(F); }};
// The cast keeps the low eight bits, so Chr(321) is character 65.
const IntrinsicEval EvalChr{
    .Int = [](Node& E, Frame& F) -> int64_t { return uint8_t(E.A[0]->Int(F)); }};
// Past the ends of their type they wrap to its width (Succ(MaxInt) is
// Low(Integer), Pred of a Byte 0 is 255), as the other integer arithmetic does.
static int64_t WrapToResult(const Node& E, int64_t V) {
  // Only Integer results are wrapped; Int64 widths and other ordinal kinds depend on E.T alone,
  // not on the argument's type.
  return E.T->Kind == TypeKind::Integer ? WrapInt(V, E.T->Width) : V;
}
const IntrinsicEval EvalSucc{.Int = [](Node& E, Frame& F) {
  return WrapToResult(E, int64_t(uint64_t(E.A[0]->Int(F)) + 1));
}};
const IntrinsicEval EvalPred{.Int = [](Node& E, Frame& F) {
  return WrapToResult(E, int64_t(uint64_t(E.A[0]->Int(F)) - 1));
}};
const IntrinsicEval EvalAssigned{.Int = [](Node& E, Frame& F) -> int64_t {
  Value Tmp;
  E.A[0]->Val(F, Tmp);
  // Nil objects and empty dynamic arrays both have a null P, so an array of length 0 counts as not
  // assigned.
  return Tmp.P != nullptr;
}};
const IntrinsicEval EvalCopy{.Val = CopyVal};
const IntrinsicEval EvalDelete{.Val = DeleteVal};
const IntrinsicEval EvalInsert{.Val = InsertVal};

const IntrinsicEval EvalAbs{.Int =
                                [](Node& E, Frame& F) {
                                  // Abs(Low(Integer)) stays negative in 32 bits.
                                  int64_t V = E.A[0]->Int(F);
                                  // Negating through uint64_t is defined even for the lowest
                                  // Int64, whose positive counterpart does not exist.
                                  return WrapToResult(E, V < 0 ? int64_t(0 - uint64_t(V)) : V);
                                },
                            .Flt = [](Node& E, Frame& F) { return std::fabs(E.A[0]->Flt(F)); }};
const IntrinsicEval EvalSqr{.Int =
                                [](Node& E, Frame& F) {
                                  int64_t V = E.A[0]->Int(F);
                                  // The product wraps to the result width: Sqr(50000) is
                                  // 2500000000, which a signed 32-bit result holds as -1794967296.
                                  return WrapToResult(E, int64_t(uint64_t(V) * uint64_t(V)));
                                },
                            .Flt =
                                [](Node& E, Frame& F) {
                                  double V = E.A[0]->Flt(F);
                                  return RealResult(V, V, V * V);
                                }};
// Testing the low bit also works for negative numbers, where a remainder would be -1.
const IntrinsicEval EvalOdd{
    .Int = [](Node& E, Frame& F) -> int64_t { return (E.A[0]->Int(F) & 1) != 0; }};
const IntrinsicEval EvalTrunc{
    .Int = [](Node& E, Frame& F) { return RealToInt64(std::trunc(E.A[0]->Flt(F))); }};
// In the default rounding mode ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
const IntrinsicEval EvalRound{
    .Int = [](Node& E, Frame& F) { return RealToInt64(std::nearbyint(E.A[0]->Flt(F))); }};

const IntrinsicEval EvalInt{.Flt = [](Node& E, Frame& F) { return std::trunc(E.A[0]->Flt(F)); }};
const IntrinsicEval EvalFrac{.Flt = [](Node& E, Frame& F) {
  double V = E.A[0]->Flt(F);
  // The fraction keeps the sign of V: -2.75 gives -0.75.
  return V - std::trunc(V);
}};
const IntrinsicEval EvalSqrt{.Flt = [](Node& E, Frame& F) {
  double V = E.A[0]->Flt(F);
  // A NaN compares false here and passes through std::sqrt as a NaN.
  if (V < 0) throw EInvalidOp("Invalid floating point operation");
  return std::sqrt(V);
}};
// Sin and Cos of an infinity are invalid operations, Exp past the largest
// Double an overflow (see RealResult).
const IntrinsicEval EvalSin{.Flt = [](Node& E, Frame& F) {
  double V = E.A[0]->Flt(F);
  return RealResult(V, V, std::sin(V));
}};
const IntrinsicEval EvalCos{.Flt = [](Node& E, Frame& F) {
  double V = E.A[0]->Flt(F);
  return RealResult(V, V, std::cos(V));
}};
const IntrinsicEval EvalArcTan{.Flt = [](Node& E, Frame& F) { return std::atan(E.A[0]->Flt(F)); }};
const IntrinsicEval EvalExp{.Flt = [](Node& E, Frame& F) {
  double V = E.A[0]->Flt(F);
  return RealResult(V, V, std::exp(V));
}};
// Ln(0) is the platform's division by zero, of a negative an invalid operation.
const IntrinsicEval EvalLn{.Flt = [](Node& E, Frame& F) {
  double V = E.A[0]->Flt(F);
  if (V == 0) throw EZeroDivide("Floating point division by zero");
  if (V < 0) throw EInvalidOp("Invalid floating point operation");
  return std::log(V);
}};

const IntrinsicEval EvalIntToStr{
    .Val = [](Node& E, Frame& F, Value& Out) { Out = MakeStr(std::to_string(E.A[0]->Int(F))); }};
const IntrinsicEval EvalFloatToStr{
    .Val = [](Node& E, Frame& F, Value& Out) { Out = MakeStr(FloatToStr(E.A[0]->Flt(F))); }};
// Integer's range: a larger number is as invalid as a word.
const IntrinsicEval EvalStrToInt{.Int = [](Node& E, Frame& F) -> int64_t {
  Value Tmp;
  try {
    return StrToInt(StringArg(E, F, Tmp));
  } catch (const EConvertError&) {
    // A library function's error, as the host functions' errors are: it
    // leaves the run as the exception object it is.
    F.Run->NoteHostError("StrToInt");
    throw;
  }
}};
// The default is evaluated only when the conversion fails, so its side effects happen only then.
const IntrinsicEval EvalStrToIntDef{.Int = [](Node& E, Frame& F) -> int64_t {
  Value Tmp;
  int32_t V;
  if (TryStrToInt(StringArg(E, F, Tmp), V)) return V;
  return E.A[1]->Int(F);
}};
const IntrinsicEval EvalPos{.Int = PosInt};
const IntrinsicEval EvalUpperCase{.Val = [](Node& E, Frame& F, Value& Out) {
  Value Tmp;
  Out = MakeStr(UpperAsciiStr(StringArg(E, F, Tmp)));
}};
const IntrinsicEval EvalLowerCase{.Val = [](Node& E, Frame& F, Value& Out) {
  Value Tmp;
  Out = MakeStr(LowerAsciiStr(StringArg(E, F, Tmp)));
}};
const IntrinsicEval EvalTrim{.Val = TrimVal};
const IntrinsicEval EvalStringOfChar{.Val = StringOfCharVal};

const IntrinsicEval EvalInclude{.Val = [](Node& E, Frame& F, Value&) { SetMember(E, F, true); }};
const IntrinsicEval EvalExclude{.Val = [](Node& E, Frame& F, Value&) { SetMember(E, F, false); }};

const IntrinsicEval EvalNull{
    .Val = [](Node&, Frame&, Value& Out) { Out = MakeVariant(Variant::Null()); }};
const IntrinsicEval EvalUnassigned{
    .Val = [](Node&, Frame&, Value& Out) { Out = MakeVariant(Variant()); }};
const IntrinsicEval EvalVarIsNull{.Int = [](Node& E, Frame& F) -> int64_t {
  Value Tmp;
  return VariantArg(E, F, Tmp).IsNull();
}};
const IntrinsicEval EvalVarIsEmpty{.Int = [](Node& E, Frame& F) -> int64_t {
  Value Tmp;
  return VariantArg(E, F, Tmp).IsUnassigned();
}};

namespace {

// Both arguments are evaluated, the first first.
template <bool Least>
int64_t MinMaxInt(Node& E, Frame& F) {
  // The two declarators are evaluated in order, which the arguments of a single std::min call
  // would not guarantee.
  int64_t X = E.A[0]->Int(F), Y = E.A[1]->Int(F);
  return Least ? std::min(X, Y) : std::max(X, Y);
}
template <bool Least>
double MinMaxFlt(Node& E, Frame& F) {
  double X = E.A[0]->Flt(F), Y = E.A[1]->Flt(F);
  // If either operand is a NaN the comparison is false and X, the first argument, is returned.
  return Least ? std::min(X, Y) : std::max(X, Y);
}

} // namespace

const IntrinsicEval EvalMin{.Int = MinMaxInt<true>, .Flt = MinMaxFlt<true>};
const IntrinsicEval EvalMax{.Int = MinMaxInt<false>, .Flt = MinMaxFlt<false>};
// Random(N) is an integer below N, Random without an argument a fraction.
const IntrinsicEval EvalRandom{.Int = [](Node& E, Frame& F) { return RandomBelow(E.A[0]->Int(F)); },
                               .Flt = [](Node&, Frame&) { return RandomFraction(); }};

} // namespace kx::pascal
