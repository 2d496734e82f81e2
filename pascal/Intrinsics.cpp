// Routines the compiler implements itself because they are generic over their
// argument types (Length, High, Inc, Copy, Min...), change their arguments in
// place (SetLength, Delete, Insert), or are the runner's output (Write,
// WriteLn); and the declaration of the system unit (SystemUnit.h) in the
// compiler's built-in scope.
#include "pascal/Parser.h"
#include "pascal/SystemUnit.h"

#include "base/SysUtils.h"

#include <cmath>
#include <cstdio>

namespace kx::pascal {

namespace {

// Intrinsics of the system unit, numbered after the core's own.
enum SystemIntrinsic : int {
  // Core and system ids share one int Id and the same switches, so the two ranges must not meet.
  InMin = 1000,
  InMax,
  InRandom,
};

struct IntrinsicName {
  const char* Name;
  int Id;
};

// Several names may map to one Id, which makes them aliases with identical behaviour and messages.
// A new Id needs more than a row: a case in ParseIntrinsic to check and type its arguments, and,
// unless that case returns a literal or another node, a case in Int, Flt or Val to evaluate it.
const IntrinsicName Names[] = {
    {"Write", InWrite},
    {"WriteLn", InWriteLn},
    {"Length", InLength},
    {"SetLength", InSetLength},
    {"High", InHigh},
    {"Low", InLow},
    {"Inc", InInc},
    {"Dec", InDec},
    {"Ord", InOrd},
    {"Chr", InChr},
    {"Succ", InSucc},
    {"Pred", InPred},
    {"SizeOf", InSizeOf},
    {"Assigned", InAssigned},
    {"Copy", InCopy},
    {"Delete", InDelete},
    {"Insert", InInsert},
    {"Exit", InExit},
    {"Break", InBreak},
    {"Continue", InContinue},
    {"Abs", InAbs},
    {"Sqr", InSqr},
    {"Odd", InOdd},
    {"Trunc", InTrunc},
    {"Round", InRound},
    {"Int", InInt},
    {"Frac", InFrac},
    {"Sqrt", InSqrt},
    {"Sin", InSin},
    {"Cos", InCos},
    {"ArcTan", InArcTan},
    {"Exp", InExp},
    {"Ln", InLn},
    {"Pi", InPi},
    {"IntToStr", InIntToStr},
    {"StrToInt", InStrToInt},
    {"StrToIntDef", InStrToIntDef},
    {"Pos", InPos},
    {"UpperCase", InUpperCase},
    {"LowerCase", InLowerCase},
    {"Trim", InTrim},
    {"StringOfChar", InStringOfChar},
    {"Include", InInclude},
    {"Exclude", InExclude},
    {"Null", InNull},
    {"Unassigned", InUnassigned},
    {"VarIsNull", InVarIsNull},
    {"VarIsEmpty", InVarIsEmpty},
    {"Concat", InConcat},
    {"FloatToStr", InFloatToStr},
    {"Min", InMin},
    {"Max", InMax},
    {"Random", InRandom},
    // Other names the scripts of the usual engines call these by.
    {"GetArrayLength", InLength},
    {"SetArrayLength", InSetLength},
    {"Int64ToStr", InIntToStr},
    {"AnsiPos", InPos},
};

// One intrinsic call; Id selects the operation.
class IntrinsicExpr : public Expr {
public:
  int Id;
  // The arguments are already checked and coerced by ParseIntrinsic. The evaluation methods read
  // them by the expected kind without testing again.
  std::vector<ExprPtr> A;
  const Type* ArgT = nullptr;
  IntrinsicExpr(int I, std::vector<ExprPtr> Args) : Id(I), A(std::move(Args)) {}
  int64_t Int(Frame& F) override;
  double Flt(Frame& F) override;
  void Val(Frame& F, Value& Out) override;
  bool IsCall() const override { return true; }
};

// S is a copy, changed byte by byte. Only ASCII letters are affected, whatever the locale.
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

// True when values of the type fit a signed 32-bit Integer. U32 is excluded along with I64 because
// its upper half, such as 4294967295, does not fit.
bool Narrow32(const Type* T) {
  return T->Width != IntWidth::I64 && T->Width != IntWidth::U32;
}

// A null AggObj means an empty dynamic array. A Char counts as a string of one character.
int64_t Len(const Value& V, const Type* T) {
  if (T->Kind == TypeKind::String) return int64_t(StrOf(V).size());
  if (T->Kind == TypeKind::Char) return 1;
  const AggObj* O = AggOf(V);
  return O ? int64_t(O->E.size()) : 0;
}

// Handles the ids with an ordinal result; the others go through Val and are read from Tmp.I. Val
// in turn calls Int for non-Float nodes, so an id with a case in neither method would recurse
// without end.
int64_t IntrinsicExpr::Int(Frame& F) {
  Value Tmp;
  switch (Id) {
  case InLength:
    return Len(Peek(A[0].get(), F, Tmp), A[0]->T);
  case InHigh:
    if (A[0]->T->Kind == TypeKind::String) return Len(Peek(A[0].get(), F, Tmp), A[0]->T);
    // An empty dynamic array yields -1, one below the 0 that Low returns.
    return Len(Peek(A[0].get(), F, Tmp), A[0]->T) - 1;
  case InLow:
    // The answer follows from the type, so the argument is not evaluated.
    return A[0]->T->Kind == TypeKind::String ? 1 : 0;
  case InOrd:
    return A[0]->Int(F);
  case InChr:
    // Only the low eight bits survive: 256 becomes character 0.
    return uint8_t(A[0]->Int(F));
  case InSucc:
    return A[0]->Int(F) + 1;
  case InPred:
    return A[0]->Int(F) - 1;
  case InAssigned: {
    A[0]->Val(F, Tmp);
    // An empty dynamic array is held as a null pointer and so counts as not assigned.
    return Tmp.P != nullptr;
  }
  case InAbs: {
    int64_t V = A[0]->Int(F);
    // Going through uint64_t makes negating the lowest Int64 defined; the result is the same
    // negative number.
    return V < 0 ? int64_t(0 - uint64_t(V)) : V;
  }
  case InSqr: {
    int64_t V = A[0]->Int(F);
    return int64_t(uint64_t(V) * uint64_t(V));
  }
  case InOdd:
    return (A[0]->Int(F) & 1) != 0;
  case InTrunc:
  case InRound: {
    double V = A[0]->Flt(F);
    double R = Id == InTrunc ? std::trunc(V) : std::nearbyint(V);
    // The bound is 2 to the power 63, where a cast to int64_t would be undefined. The test is
    // negated so that a NaN, for which every ordered comparison is false, is refused as well.
    if (!(std::fabs(R) < 9.2233720368547758e18))
      throw EInvalidOp("Invalid floating point operation");
    return int64_t(R);
  }
  case InStrToInt:
    try {
      // Integer's range: a larger number is as invalid as a word.
      return StrToInt(StrOf(Peek(A[0].get(), F, Tmp)));
    } catch (const EConvertError&) {
      // A library function's error, as the host functions' errors are: it
      // leaves the run as the exception object it is.
      F.Run->NoteHostError("StrToInt");
      throw;
    }
  case InStrToIntDef: {
    int32_t V;
    // The second argument is evaluated only when the text is not a valid Integer.
    if (TryStrToInt(StrOf(Peek(A[0].get(), F, Tmp)), V)) return V;
    return A[1]->Int(F);
  }
  case InMin:
  case InMax: {
    // X is evaluated before Y, so side effects of the arguments happen in source order.
    int64_t X = A[0]->Int(F), Y = A[1]->Int(F);
    return Id == InMin ? std::min(X, Y) : std::max(X, Y);
  }
  case InRandom:
    return RandomBelow(A[0]->Int(F));
  case InPos: {
    // Tmp serves the first argument, so the second needs a scratch value of its own while both
    // references are in use.
    Value T2;
    const std::string& Sub = StrOf(Peek(A[0].get(), F, Tmp));
    const std::string& S = StrOf(Peek(A[1].get(), F, T2));
    // Without this test an empty Sub would be found at offset 0 and reported as position 1.
    if (Sub.empty()) return 0;
    size_t P = S.find(Sub);
    return P == std::string::npos ? 0 : int64_t(P + 1);
  }
  case InVarIsNull:
    return VariantOf(Peek(A[0].get(), F, Tmp)).IsNull();
  case InVarIsEmpty:
    return VariantOf(Peek(A[0].get(), F, Tmp)).IsUnassigned();
  default:
    break;
  }
  Val(F, Tmp);
  return Tmp.I;
}

// Handles the ids that can yield a real. Abs, Sqr, Min, Max and Random also have a case in Int;
// which method applies follows from the result type ParseIntrinsic gave the node.
double IntrinsicExpr::Flt(Frame& F) {
  switch (Id) {
  case InAbs:
    return std::fabs(A[0]->Flt(F));
  case InSqr: {
    double V = A[0]->Flt(F);
    return V * V;
  }
  case InInt:
    return std::trunc(A[0]->Flt(F));
  case InFrac: {
    double V = A[0]->Flt(F);
    // Truncation goes towards zero, so the fraction has the sign of V: -1.25 gives -0.25.
    return V - std::trunc(V);
  }
  case InSqrt: {
    double V = A[0]->Flt(F);
    if (V < 0) throw EInvalidOp("Invalid floating point operation");
    return std::sqrt(V);
  }
  case InSin:
    return std::sin(A[0]->Flt(F));
  case InCos:
    return std::cos(A[0]->Flt(F));
  case InArcTan:
    return std::atan(A[0]->Flt(F));
  case InExp:
    return std::exp(A[0]->Flt(F));
  case InLn: {
    double V = A[0]->Flt(F);
    // Zero is refused together with negatives, since std::log would return minus infinity for it.
    // A NaN passes the test and stays a NaN.
    if (V <= 0) throw EInvalidOp("Invalid floating point operation");
    return std::log(V);
  }
  case InPi:
    return M_PI;
  case InMin:
  case InMax: {
    double X = A[0]->Flt(F), Y = A[1]->Flt(F);
    return Id == InMin ? std::min(X, Y) : std::max(X, Y);
  }
  case InRandom:
    return RandomFraction();
  default:
    break;
  }
  Value Tmp;
  Val(F, Tmp);
  return Tmp.D;
}

// Sizes one string or one array level; Val calls it again for the elements of further dimensions.
// Negative lengths become 0 and the limits, if there is a Runner, are checked before memory is
// taken.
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
  // Length 0 drops the object altogether, keeping the rule that an empty array is a null Agg.
  if (N == 0) {
    V = Value::Heap(VK::Agg, nullptr);
    return;
  }
  AggObj* O = AggOf(V);
  // An array with other holders is replaced by a copy for this variable only, so the others keep
  // their old length. A null array gets a fresh object by the same path.
  if (!O || O->Rc != 1) {
    // A shared array gets its own copy first (as Pascal's SetLength does).
    auto* Copy = new AggObj();
    if (O) Copy->E = O->E;
    V = Value::Heap(VK::Agg, Copy);
    O = Copy;
  }
  size_t Old = O->E.size();
  O->E.resize(size_t(N));
  // Elements that survive keep their values. Growing from 2 to 4 initialises indices 2 and 3 only.
  for (size_t I = Old; I < O->E.size(); ++I)
    InitValue(O->E[I], T->Elem);
}

// Handles the statement-like intrinsics, which change an argument and leave Out alone, and the
// functions whose result is a string, array or variant. What remains is a number or ordinal and
// comes from Flt or Int at the end.
void IntrinsicExpr::Val(Frame& F, Value& Out) {
  Value Tmp;
  switch (Id) {
  case InSetLength: {
    std::vector<int64_t> Dims;
    for (size_t I = 1; I < A.size(); ++I)
      Dims.push_back(A[I]->Int(F));
    // Dimensions come first: evaluating one may run script code that reallocates the storage this
    // pointer refers to.
    Value* V = A[0]->Ref(F, nullptr);
    SetLengthOf(*V, A[0]->T, Dims[0], F.Run);
    // SetLength(A, N, M) sizes every element too.
    const Type* T = A[0]->T;
    // One round per further dimension. SetLength(A, 2, 3) starts with Level = {A}, sizes both
    // elements of A to 3 and collects them for a possible third dimension. An array of length 0
    // adds nothing, so the rounds after it have no work.
    std::vector<Value*> Level{V};
    for (size_t D = 1; D < Dims.size(); ++D) {
      T = T->Elem;
      std::vector<Value*> NextLevel;
      for (Value* X : Level)
        if (AggObj* O = AggOf(*X))
          for (Value& E : O->E) {
            SetLengthOf(E, T, Dims[D], F.Run);
            NextLevel.push_back(&E);
          }
      Level = std::move(NextLevel);
    }
    return;
  }
  case InInc:
  case InDec: {
    int64_t N = A.size() > 1 ? A[1]->Int(F) : 1;
    Value* V = A[0]->Ref(F, nullptr);
    // Unsigned arithmetic makes an overflow wrap instead of being undefined. StoreInt then stores
    // the result according to the variable's own type.
    int64_t R =
        Id == InInc ? int64_t(uint64_t(V->I) + uint64_t(N)) : int64_t(uint64_t(V->I) - uint64_t(N));
    StoreInt(*V, R, A[0]->T);
    return;
  }
  case InInclude:
  case InExclude: {
    int64_t E = A[1]->Int(F);
    Value* V = A[0]->Ref(F, nullptr);
    std::bitset<256> B = SetBits(*V);
    // Elements outside 0..255 are ignored, since the bitset has no place for them and set would
    // throw.
    if (E >= 0 && E < 256) B.set(size_t(E), Id == InInclude);
    *V = MakeSet(B);
    return;
  }
  case InDelete: {
    int64_t Idx = A[1]->Int(F), Cnt = A[2]->Int(F);
    Value* V = A[0]->Ref(F, nullptr);
    int64_t L = int64_t(StrOf(*V).size());
    if (Idx < 1 || Idx > L || Cnt <= 0) return;
    // The count is limited to the characters left: in 'hello', index 4 and count 9 give min(9, 5 -
    // 4 + 1) = 2, leaving 'hel'. Taking the minimum this way never adds index and count, which
    // could overflow.
    MutableStr(*V).erase(size_t(Idx - 1), size_t(std::min(Cnt, L - Idx + 1)));
    return;
  }
  case InInsert: {
    A[0]->Val(F, Tmp);
    // Copying the source first lets it be the same variable as the target.
    std::string Src = A[0]->T->Kind == TypeKind::Char ? std::string(1, char(Tmp.I)) : StrOf(Tmp);
    int64_t Idx = A[2]->Int(F);
    Value* V = A[1]->Ref(F, nullptr);
    int64_t L = int64_t(StrOf(*V).size());
    // Out-of-range positions insert at the nearest end; L + 1 is the position after the last
    // character.
    if (Idx < 1) Idx = 1;
    if (Idx > L + 1) Idx = L + 1;
    MutableStr(*V).insert(size_t(Idx - 1), Src);
    return;
  }
  case InCopy: {
    const Value& S = Peek(A[0].get(), F, Tmp);
    // Copy with one argument takes everything: the first index depends on the kind, and INT64_MAX
    // exceeds the length of anything stored.
    int64_t Idx = A.size() > 1 ? A[1]->Int(F) : (A[0]->T->Kind == TypeKind::String ? 1 : 0);
    int64_t Cnt = A.size() > 2 ? A[2]->Int(F) : INT64_MAX;
    if (A[0]->T->Kind == TypeKind::String) {
      const std::string& Str = StrOf(S);
      int64_t L = int64_t(Str.size());
      // The count is not shortened when the index is raised, so Copy('hello', 0, 2) gives 'he'.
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
    // An empty selection leaves R as a null Agg, the usual form of an empty array.
    Value R = Value::Heap(VK::Agg, nullptr);
    if (Idx < L && Cnt > 0) {
      auto* N = new AggObj();
      R.P = N;
      // Checks the count against the remaining length instead of computing Idx + Cnt first, which
      // would overflow for the default count. With L = 4 and Idx = 1, a count of 2 ends at 3 and a
      // count of 8 ends at 4.
      int64_t End = Cnt > L - Idx ? L : Idx + Cnt;
      for (int64_t I = Idx; I < End; ++I) {
        N->E.emplace_back();
        if (T->Elem->IsAggregate()) InitValue(N->E.back(), T->Elem);
        CopyInto(N->E.back(), O->E[size_t(I)], T->Elem);
      }
    }
    // The result is built in R and handed over at the end, so the source is not read after Out
    // changes.
    Out = std::move(R);
    return;
  }
  case InIntToStr:
    Out = MakeStr(std::to_string(A[0]->Int(F)));
    return;
  case InFloatToStr:
    Out = MakeStr(FloatToStr(A[0]->Flt(F)));
    return;
  case InUpperCase:
    Out = MakeStr(UpperAsciiStr(StrOf(Peek(A[0].get(), F, Tmp))));
    return;
  case InLowerCase:
    Out = MakeStr(LowerAsciiStr(StrOf(Peek(A[0].get(), F, Tmp))));
    return;
  case InTrim: {
    const std::string& S = StrOf(Peek(A[0].get(), F, Tmp));
    size_t B = 0, E = S.size();
    // Anything up to and including the blank is trimmed, so tabs and line ends go too. The
    // unsigned comparison spares bytes from 128 up.
    while (B < E && static_cast<unsigned char>(S[B]) <= ' ')
      ++B;
    while (E > B && static_cast<unsigned char>(S[E - 1]) <= ' ')
      --E;
    Out = MakeStr(S.substr(B, E - B));
    return;
  }
  case InStringOfChar: {
    int64_t C = A[0]->Int(F);
    int64_t N = A[1]->Int(F);
    if (N < 0) N = 0;
    // The length is tested before the string is built, so an oversized request allocates nothing.
    if (F.Run && size_t(N) > F.Run->Limits().MaxStringLength)
      throw EOutOfMemory("Out of memory: string too long");
    Out = MakeStr(std::string(size_t(N), char(C)));
    return;
  }
  case InNull:
    Out = MakeVariant(Variant::Null());
    return;
  case InUnassigned:
    Out = MakeVariant(Variant());
    return;
  default:
    break;
  }
  if (T->Kind == TypeKind::Float)
    Out = Value::Float(Flt(F));
  else
    Out = Value::Int(Int(F));
}

// Write and WriteLn: each argument with an optional width and decimals.
class WriteStmt : public Stmt {
public:
  // Width and Decimals are null when not written. Without Decimals a Float prints in scientific
  // notation and a Currency with four places.
  struct Arg {
    ExprPtr E, Width, Decimals;
  };
  std::vector<Arg> Args;
  bool Line = false;
  Flow Exec(Frame& F) override;
};

// Formats a real without padding it; Exec pads every kind of value in one place. Width matters
// here only for choosing the number of digits in scientific notation.
std::string FormatReal(double V, int64_t Width, int64_t Decimals, bool HasDecimals,
                       bool Single = false) {
  char Buf[512];
  if (std::isnan(V)) return "Nan";
  if (std::isinf(V)) return V > 0 ? "+Inf" : "-Inf";
  if (HasDecimals) {
    // The clamp to 100 places keeps the text within Buf: the largest Double has 309 digits before
    // the point, so sign, digits, point, decimals and terminator need 412 bytes.
    std::snprintf(Buf, sizeof Buf, "%.*f", int(std::clamp<int64_t>(Decimals, 0, 100)), V);
    return Buf;
  }
  // Scientific notation: 17 significant digits and a three-digit exponent for
  // a Double (10 and two for a Single), fewer when a width asks for it.
  int ExpDigits = Single ? 2 : 3;
  int MaxDigits = Single ? 10 : 17;
  // The 4 covers the sign or blank, the decimal point, the 'E' and the exponent's sign. A Double
  // with width 15 gets 15 - 4 - 3 = 8 digits, so 1234.5 becomes ' 1.2345000E+003', exactly 15
  // characters.
  int Digits =
      Width > 0 ? int(std::clamp<int64_t>(Width - 4 - ExpDigits, 2, MaxDigits)) : MaxDigits;
  std::snprintf(Buf, sizeof Buf, "%.*E", Digits - 1, V);
  std::string S = Buf;
  size_t E = S.find('E');
  std::string Mant = S.substr(0, E);
  // The exponent is taken apart and written again because printf uses at least two digits, while
  // the output needs a fixed number for the type.
  int Exp = std::atoi(S.c_str() + E + 1);
  char ExpBuf[16];
  std::snprintf(ExpBuf, sizeof ExpBuf, "E%c%0*d", Exp < 0 ? '-' : '+', ExpDigits, std::abs(Exp));
  // A blank takes the place of the minus sign, so positive and negative numbers line up.
  return (V < 0 ? "" : " ") + Mant + ExpBuf;
}

Flow WriteStmt::Exec(Frame& F) {
  // The whole line is collected before the single Write call. If evaluating an argument throws,
  // nothing of this statement has been written.
  std::string Out;
  Value Tmp;
  for (Arg& A : Args) {
    const Type* T = A.E->T;
    std::string S;
    // The width is evaluated before the value it applies to; 0 means no padding.
    int64_t W = A.Width ? A.Width->Int(F) : 0;
    switch (T->Kind) {
    case TypeKind::Integer:
      S = std::to_string(A.E->Int(F));
      break;
    case TypeKind::Boolean:
      S = A.E->Int(F) ? "TRUE" : "FALSE";
      break;
    case TypeKind::Char:
      S = std::string(1, char(A.E->Int(F)));
      break;
    case TypeKind::Enum:
      S = OrdinalName(A.E->Int(F), T);
      break;
    case TypeKind::Float:
      S = FormatReal(A.E->Flt(F), W, A.Decimals ? A.Decimals->Int(F) : 0, A.Decimals != nullptr,
                     T->IsSingle);
      break;
    case TypeKind::Currency:
      // A Currency is an integer count of ten-thousandths: 12345 prints as 1.2345.
      S = FormatReal(double(A.E->Int(F)) / 10000.0, W, A.Decimals ? A.Decimals->Int(F) : 4, true);
      break;
    case TypeKind::String:
      S = StrOf(Peek(A.E.get(), F, Tmp));
      break;
    case TypeKind::Variant:
      S = VariantOf(Peek(A.E.get(), F, Tmp)).AsString();
      break;
    default:
      S = "?";
      break;
    }
    // Pads on the left only, so a value longer than its width is printed in full. 42 with width 5
    // gets three blanks. Widths of 4096 and more are ignored.
    if (W > int64_t(S.size()) && W < 4096) S.insert(0, size_t(W) - S.size(), ' ');
    Out += S;
  }
  if (Line) Out += '\n';
  F.Run->Write(Out);
  return Flow::Normal;
}

} // namespace

// Fills the built-in scope in two steps: first a symbol for each name in the table, then the
// system unit's declarations. The host declaration methods put the latter in the system scope, so
// they have to be moved before the host adds its own.
void Parser::DeclareIntrinsics() {
  for (const IntrinsicName& N : Names) {
    Symbol* S = NewSymbol(SymKind::Intrinsic, N.Name, SourcePos{});
    S->Intrinsic = N.Id;
    Declare(S);
  }
  // The system unit is declared as host declarations are (into the system
  // scope), then moved beneath it: a host that declares a name again shadows
  // the built-in one, and the built-ins do not count as host functions.
  for (const SystemDecl& D : SystemUnitDecls()) {
    switch (D.K) {
    case SystemDecl::Type:
      HostType(D.Name, D.Text);
      break;
    case SystemDecl::Const:
      HostConst(D.Name, D.Text);
      break;
    case SystemDecl::Function:
      HostFunction(D.Text, D.Fn);
      break;
    }
  }
  // emplace does not replace an existing entry. A system unit name that is already an intrinsic is
  // therefore reported as a duplicate instead of silently hiding it.
  for (auto& [Key, Sym] : FSystemScope->Names)
    if (!FBuiltinScope->Names.emplace(Key, Sym).second)
      Fail("Duplicate identifier '" + Sym->Name + "'", Sym->Pos);
  // Emptied only after the loop, which walks this very container.
  FSystemScope->Names.clear();
  FHostFunctions.clear();
}

// Missing parentheses and an empty pair both mean no arguments, so Random and Random() parse
// alike. The count is checked after the closing parenthesis has been read.
std::vector<ExprPtr> Parser::ParseArgList(size_t Min, size_t Max, const std::string& Name) {
  std::vector<ExprPtr> Args;
  if (Accept(Tok::LParen)) {
    if (!Is(Tok::RParen)) {
      do {
        // A bracket at the start of an argument is a set constructor, which has a parser of its
        // own.
        if (Is(Tok::LBracket))
          Args.push_back(ParseSetCtor());
        else
          Args.push_back(ParseExpr());
      } while (Accept(Tok::Comma));
    }
    Expect(Tok::RParen);
  }
  if (Args.size() < Min) Fail("Not enough actual parameters for '" + Name + "'");
  if (Args.size() > Max) Fail("Too many actual parameters for '" + Name + "'");
  return Args;
}

StmtPtr Parser::ParseWrite(bool Line, const SourcePos& Pos) {
  auto W = std::make_unique<WriteStmt>();
  W->Pos = Pos;
  W->Line = Line;
  if (Accept(Tok::LParen)) {
    if (!Is(Tok::RParen)) {
      do {
        WriteStmt::Arg A;
        // Remembered before parsing, so that an error points to the start of the argument and not
        // to the token after it.
        SourcePos AP = Cur().Pos;
        A.E = ParseExpr();
        CheckValue(A.E.get(), AP);
        const Type* T = A.E->T;
        if (T == FVoid || (!T->IsOrdinal() && !T->IsNumeric() && T->Kind != TypeKind::String &&
                           T->Kind != TypeKind::Variant))
          Fail("Illegal type in Write/WriteLn statement: '" + TypeName(T) + "'", AP);
        if (Accept(Tok::Colon)) {
          A.Width = Coerce(ParseExpr(), StdType("INTEGER"), Cur().Pos);
          // Decimals can follow only a width, as in X:8:2, and only for Float and Currency values.
          if (Accept(Tok::Colon)) {
            if (T->Kind != TypeKind::Float && T->Kind != TypeKind::Currency)
              Fail("Decimals are only allowed for reals");
            A.Decimals = Coerce(ParseExpr(), StdType("INTEGER"), Cur().Pos);
          }
        }
        W->Args.push_back(std::move(A));
      } while (Accept(Tok::Comma));
    }
    Expect(Tok::RParen);
  }
  return W;
}

// Turns a call into a typed node. Each case parses its arguments, checks or coerces their types,
// and fixes the result type that later decides between Int, Flt and Val. Answers known from the
// types alone become literals, and Concat becomes ordinary additions.
ExprPtr Parser::ParseIntrinsic(int Id, const SourcePos& Pos) {
  const Type* Int = StdType("INTEGER");
  const Type* I64 = StdType("INT64");
  const Type* Dbl = StdType("DOUBLE");
  const Type* Str = StdType("STRING");
  const Type* Bool = StdType("BOOLEAN");
  const Type* Chr = StdType("CHAR");
  const Type* Var = StdType("VARIANT");
  auto Make = [&](std::vector<ExprPtr> Args, const Type* T, bool Foldable = true) -> ExprPtr {
    // A call is constant when it is foldable and its arguments all are. With no arguments the loop
    // leaves C as it was, which is why Null, Unassigned and the bare Random have to pass false.
    bool C = Foldable;
    for (auto& A : Args)
      C = C && A->IsConst;
    auto N = std::make_unique<IntrinsicExpr>(Id, std::move(Args));
    N->T = T;
    N->Pos = Pos;
    N->IsConst = C;
    return Fold(std::move(N));
  };
  auto Lvalue = [&](ExprPtr& E) {
    // An expression without a position of its own is reported at the position of the call.
    if (!E->IsLValue() || E->ReadOnly) Fail("Variable required", E->Pos.Module ? E->Pos : Pos);
  };
  switch (Id) {
  case InWrite:
  case InWriteLn:
  case InExit:
  case InBreak:
  case InContinue:
    Fail("Statement intrinsic used in an expression", Pos);
  case InLength: {
    auto A = ParseArgList(1, 1, "Length");
    const Type* T = A[0]->T;
    // A fixed array's length is part of its type, so the call becomes a literal and the argument
    // is dropped.
    if (T->Kind == TypeKind::Array) return MakeLiteral(Value::Int(T->Count()), Int, Pos);
    // A Variant is measured as text, by the length of its string form.
    if (T->Kind == TypeKind::Variant)
      A[0] = Coerce(std::move(A[0]), Str, Pos);
    else if (T->Kind != TypeKind::String && T->Kind != TypeKind::DynArray &&
             T->Kind != TypeKind::Char)
      Fail("Length: string or array expected", Pos);
    return Make(std::move(A), Int);
  }
  case InHigh:
  case InLow: {
    auto A = ParseArgList(1, 1, Id == InHigh ? "High" : "Low");
    const Type* T = A[0]->T;
    // Both a type name and a variable are accepted. An ordinal value that is neither, such as
    // High(5), is refused.
    if (T->Kind == TypeKind::TypeRef)
      T = T->Referred;
    else if (T->IsOrdinal() && !A[0]->IsLValue())
      Fail("Type or variable expected", Pos);
    if (T->IsOrdinal() || T->Kind == TypeKind::Array) {
      // For an array the bounds have the index type: High of an array[1..10] is 10. Integer bounds
      // are widened to Integer, or to Int64 when the type's range does not fit 32 bits.
      const Type* RT = T->Kind == TypeKind::Array ? T->Index : T;
      if (RT->Kind == TypeKind::Integer)
        RT = (RT->Low >= INT32_MIN && RT->High <= INT32_MAX) ? Int : I64;
      return MakeLiteral(Value::Int(Id == InHigh ? T->High : T->Low), RT, Pos);
    }
    if (T->Kind != TypeKind::String && T->Kind != TypeKind::DynArray)
      Fail("Ordinal type or array expected", Pos);
    return Make(std::move(A), Int);
  }
  case InSetLength: {
    // One variable and up to three dimensions.
    auto A = ParseArgList(2, 4, "SetLength");
    Lvalue(A[0]);
    const Type* T = A[0]->T;
    if (T->Kind != TypeKind::String && !(T->Kind == TypeKind::DynArray && !T->IsOpen))
      Fail("SetLength: string or dynamic array variable expected", Pos);
    for (size_t I = 1; I < A.size(); ++I) {
      // The position is read first because A[I] is moved away in the call, and the order in which
      // arguments are evaluated is not fixed.
      SourcePos P = A[I]->Pos;
      A[I] = Coerce(std::move(A[I]), I64, P);
    }
    const Type* X = T;
    // Every dimension after the first must find another dynamic array one level down. The
    // evaluation relies on this when it steps from T to T->Elem without a test.
    for (size_t I = 2; I < A.size(); ++I) {
      X = X->Elem;
      if (!X || X->Kind != TypeKind::DynArray) Fail("SetLength: too many dimensions", Pos);
    }
    return Make(std::move(A), FVoid, false);
  }
  case InInc:
  case InDec: {
    auto A = ParseArgList(1, 2, Id == InInc ? "Inc" : "Dec");
    Lvalue(A[0]);
    if (!A[0]->T->IsOrdinal()) Fail("Ordinal variable expected", Pos);
    if (A.size() > 1) A[1] = Coerce(std::move(A[1]), I64, Pos);
    return Make(std::move(A), FVoid, false);
  }
  case InOrd: {
    auto A = ParseArgList(1, 1, "Ord");
    // A quoted character may be typed as a constant string; it is turned into a Char so that
    // Ord('A') gives 65.
    if (A[0]->T->Kind == TypeKind::String && A[0]->IsConst)
      A[0] = Coerce(std::move(A[0]), Chr, Pos);
    if (!A[0]->T->IsOrdinal()) Fail("Ordinal expression expected", Pos);
    // Int64 and U32 arguments need an Int64 result; other ordinals fit Integer.
    const Type* RT = A[0]->T->Kind == TypeKind::Integer &&
                             !(A[0]->T->Width != IntWidth::I64 && A[0]->T->Width != IntWidth::U32)
                         ? I64
                         : Int;
    return Make(std::move(A), RT);
  }
  case InChr: {
    auto A = ParseArgList(1, 1, "Chr");
    A[0] = Coerce(std::move(A[0]), I64, Pos);
    return Make(std::move(A), Chr);
  }
  case InSucc:
  case InPred: {
    auto A = ParseArgList(1, 1, Id == InSucc ? "Succ" : "Pred");
    if (!A[0]->T->IsOrdinal()) Fail("Ordinal expression expected", Pos);
    // The result keeps the argument's type, so Succ of an enumeration value is of that
    // enumeration. T is saved before A is moved.
    const Type* T = A[0]->T;
    return Make(std::move(A), T);
  }
  case InSizeOf: {
    auto A = ParseArgList(1, 1, "SizeOf");
    const Type* T = A[0]->T->Kind == TypeKind::TypeRef ? A[0]->T->Referred : A[0]->T;
    // Works on the type only; the argument is never evaluated. Arrays multiply and records add up
    // their parts without padding, so a record of a Byte and a Double counts 1 + 8 = 9. It is a
    // std::function because it calls itself for nested types.
    std::function<int64_t(const Type*)> Size = [&](const Type* X) -> int64_t {
      switch (X->Kind) {
      case TypeKind::Integer:
        switch (X->Width) {
        case IntWidth::S8:
        case IntWidth::U8:
          return 1;
        case IntWidth::S16:
        case IntWidth::U16:
          return 2;
        case IntWidth::S32:
        case IntWidth::U32:
          return 4;
        default:
          return 8;
        }
      case TypeKind::Boolean:
      case TypeKind::Char:
        return 1;
      case TypeKind::Enum:
        // An enumeration takes one byte as long as its highest ordinal fits in one.
        return X->High < 256 ? 1 : 4;
      case TypeKind::Float:
        return X->IsSingle ? 4 : 8;
      case TypeKind::Currency:
        return 8;
      case TypeKind::Variant:
        return 16;
      case TypeKind::Set:
        return 32;
      case TypeKind::Array:
        return X->Count() * Size(X->Elem);
      case TypeKind::Record: {
        int64_t S = 0;
        for (const Field& Fd : X->Fields)
          S += Size(Fd.T);
        return S;
      }
      default:
        return 8;
      }
    };
    return MakeLiteral(Value::Int(Size(T)), Int, Pos);
  }
  case InAssigned: {
    auto A = ParseArgList(1, 1, "Assigned");
    TypeKind K = A[0]->T->Kind;
    if (K != TypeKind::Class && K != TypeKind::Proc && K != TypeKind::DynArray &&
        K != TypeKind::Nil)
      Fail("Assigned: object, procedure value or dynamic array expected", Pos);
    return Make(std::move(A), Bool, false);
  }
  case InCopy: {
    auto A = ParseArgList(1, 3, "Copy");
    const Type* T = A[0]->T;
    // Char and Variant sources are converted to strings, so only strings and dynamic arrays reach
    // the evaluation.
    if (T->Kind == TypeKind::Char || T->Kind == TypeKind::Variant) {
      A[0] = Coerce(std::move(A[0]), Str, Pos);
      T = Str;
    }
    if (T->Kind != TypeKind::String && T->Kind != TypeKind::DynArray)
      Fail("Copy: string or dynamic array expected", Pos);
    for (size_t I = 1; I < A.size(); ++I)
      A[I] = Coerce(std::move(A[I]), I64, Pos);
    // The array result is typed from the element type, not from T, so an open array parameter also
    // yields an ordinary dynamic array.
    const Type* RT = T->Kind == TypeKind::String ? Str : DynArrayOf(T->Elem);
    return Make(std::move(A), RT);
  }
  case InDelete: {
    auto A = ParseArgList(3, 3, "Delete");
    Lvalue(A[0]);
    if (A[0]->T->Kind != TypeKind::String) Fail("Delete: string variable expected", Pos);
    A[1] = Coerce(std::move(A[1]), I64, Pos);
    A[2] = Coerce(std::move(A[2]), I64, Pos);
    return Make(std::move(A), FVoid, false);
  }
  case InInsert: {
    auto A = ParseArgList(3, 3, "Insert");
    // A Char stays as it is because the evaluation makes the one-character string itself.
    if (A[0]->T->Kind != TypeKind::Char) A[0] = Coerce(std::move(A[0]), Str, Pos);
    Lvalue(A[1]);
    if (A[1]->T->Kind != TypeKind::String) Fail("Insert: string variable expected", Pos);
    A[2] = Coerce(std::move(A[2]), I64, Pos);
    return Make(std::move(A), FVoid, false);
  }
  case InAbs:
  case InSqr: {
    auto A = ParseArgList(1, 1, Id == InAbs ? "Abs" : "Sqr");
    const Type* T = A[0]->T;
    // Currency and Variant are computed as Double, and the result is a Double too.
    if (T->Kind == TypeKind::Variant || T->Kind == TypeKind::Currency) {
      A[0] = Coerce(std::move(A[0]), Dbl, Pos);
      T = Dbl;
    }
    if (T->Kind == TypeKind::Integer) return Make(std::move(A), Narrow32(T) ? Int : I64);
    if (T->Kind != TypeKind::Float) Fail("Numeric expression expected", Pos);
    return Make(std::move(A), Dbl);
  }
  case InOdd: {
    auto A = ParseArgList(1, 1, "Odd");
    A[0] = Coerce(std::move(A[0]), I64, Pos);
    return Make(std::move(A), Bool);
  }
  case InTrunc:
  case InRound: {
    auto A = ParseArgList(1, 1, Id == InTrunc ? "Trunc" : "Round");
    A[0] = Coerce(std::move(A[0]), Dbl, Pos);
    // The result is Int64, since a Double easily exceeds the Integer range.
    return Make(std::move(A), I64);
  }
  case InInt:
  case InFrac:
  case InSqrt:
  case InSin:
  case InCos:
  case InArcTan:
  case InExp:
  case InLn: {
    auto A = ParseArgList(1, 1, "function");
    A[0] = Coerce(std::move(A[0]), Dbl, Pos);
    return Make(std::move(A), Dbl);
  }
  case InPi:
    ParseArgList(0, 0, "Pi");
    return MakeLiteral(Value::Float(M_PI), Dbl, Pos);
  case InIntToStr: {
    auto A = ParseArgList(1, 1, "IntToStr");
    A[0] = Coerce(std::move(A[0]), I64, Pos);
    return Make(std::move(A), Str);
  }
  case InFloatToStr: {
    auto A = ParseArgList(1, 1, "FloatToStr");
    A[0] = Coerce(std::move(A[0]), Dbl, Pos);
    return Make(std::move(A), Str, false);
  }
  case InStrToInt:
  case InStrToIntDef: {
    auto A = ParseArgList(Id == InStrToInt ? 1 : 2, Id == InStrToInt ? 1 : 2, "StrToInt");
    A[0] = Coerce(std::move(A[0]), Str, Pos);
    if (A.size() > 1) A[1] = Coerce(std::move(A[1]), I64, Pos);
    // Not foldable, so a text that is no number is reported when the call runs, not while parsing.
    return Make(std::move(A), Int, false);
  }
  case InPos: {
    auto A = ParseArgList(2, 2, "Pos");
    A[0] = Coerce(std::move(A[0]), Str, Pos);
    A[1] = Coerce(std::move(A[1]), Str, Pos);
    return Make(std::move(A), Int);
  }
  case InUpperCase:
  case InLowerCase:
  case InTrim: {
    auto A = ParseArgList(1, 1, "function");
    A[0] = Coerce(std::move(A[0]), Str, Pos);
    return Make(std::move(A), Str);
  }
  case InStringOfChar: {
    auto A = ParseArgList(2, 2, "StringOfChar");
    A[0] = Coerce(std::move(A[0]), Chr, Pos);
    A[1] = Coerce(std::move(A[1]), I64, Pos);
    // Left unfolded even for constant arguments, so the length is tested against the runner's
    // limits when the call executes.
    return Make(std::move(A), Str, false);
  }
  case InInclude:
  case InExclude: {
    auto A = ParseArgList(2, 2, Id == InInclude ? "Include" : "Exclude");
    Lvalue(A[0]);
    if (A[0]->T->Kind != TypeKind::Set) Fail("Set variable expected", Pos);
    // A set type without an element type imposes no conversion.
    if (A[0]->T->Elem) A[1] = Coerce(std::move(A[1]), A[0]->T->Elem, Pos);
    return Make(std::move(A), FVoid, false);
  }
  case InNull:
  case InUnassigned:
    ParseArgList(0, 0, "Null");
    return Make({}, Var, false);
  case InVarIsNull:
  case InVarIsEmpty: {
    auto A = ParseArgList(1, 1, "VarIsNull");
    A[0] = Coerce(std::move(A[0]), Var, Pos);
    return Make(std::move(A), Bool, false);
  }
  case InMin:
  case InMax: {
    auto A = ParseArgList(2, 2, Id == InMin ? "Min" : "Max");
    // Both arguments must be Integer for an integer result; one real, Currency or Variant makes
    // the whole call a Double. Min(2, 2.5) is therefore the Double 2.
    bool Ints = true;
    for (ExprPtr& E : A) {
      TypeKind K = E->T->Kind;
      if (K != TypeKind::Integer && K != TypeKind::Float && K != TypeKind::Currency &&
          K != TypeKind::Variant)
        Fail("Numeric expression expected", E->Pos.Module ? E->Pos : Pos);
      Ints = Ints && K == TypeKind::Integer;
    }
    if (Ints) {
      // Worked out before A is moved into Make. A single Int64 or U32 argument is enough to make
      // the result Int64.
      bool Narrow = Narrow32(A[0]->T) && Narrow32(A[1]->T);
      return Make(std::move(A), Narrow ? Int : I64);
    }
    for (ExprPtr& E : A)
      E = Coerce(std::move(E), Dbl, Pos);
    return Make(std::move(A), Dbl);
  }
  case InRandom: {
    auto A = ParseArgList(0, 1, "Random");
    // The argument decides the type: none gives a Double fraction, one gives an Integer. Neither
    // is folded, or each run of the call would return the same number.
    if (A.empty()) return Make({}, Dbl, false);
    A[0] = Coerce(std::move(A[0]), I64, Pos);
    return Make(std::move(A), Int, false);
  }
  case InConcat: {
    auto A = ParseArgList(1, 1 << 16, "Concat");
    // Converting the first operand makes the chain start as a string. Concat(A, B, C) becomes (A +
    // B) + C, so no Concat node exists at run time.
    ExprPtr R = Coerce(std::move(A[0]), Str, Pos);
    for (size_t I = 1; I < A.size(); ++I)
      R = MakeBinary(Tok::Plus, std::move(R), std::move(A[I]), Pos);
    return R;
  }
  default:
    break;
  }
  // Reached only by an Id without a case above. Nothing is returned after it, so Fail must not
  // return.
  Fail("Unknown intrinsic", Pos);
}

} // namespace kx::pascal
