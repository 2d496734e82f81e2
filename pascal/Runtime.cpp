// Value helpers of the interpreter and the small members of the shared
// descriptions (types, classes, routines).
#include "pascal/Interp.h"

#include <cmath>
#include <cstring>
#include <strings.h>

namespace kx::pascal {

namespace {

// The sizes are compared first, so a name that is merely the beginning of a longer one does not
// match it.
bool SameTextAscii(const std::string& A, const std::string& B) {
  return A.size() == B.size() && strncasecmp(A.c_str(), B.c_str(), A.size()) == 0;
}

} // namespace

// --- descriptions ----------------------------------------------------------------

bool Param::ByRef() const {
  // WriteBack makes a parameter by-reference whatever its Mode is.
  if (Mode == ParamMode::Var || Mode == ParamMode::Out || WriteBack) return true;
  // Constant records and arrays are read in place instead of copied.
  return Mode == ParamMode::Const && T && (T->IsAggregate());
}

// The result also indexes AggObj::E of a record value, because InitValue makes one element per
// field in this same order. Reordering Fields after values exist would pair elements with the
// wrong types.
int Type::FieldIndex(const std::string& N) const {
  for (size_t I = 0; I < Fields.size(); ++I)
    if (SameTextAscii(Fields[I].Name, N)) return int(I);
  return -1;
}

// A declared name ends the recursion; only unnamed types are spelled out from their parts. An
// unnamed dynamic array of an unnamed array[1..3] of Integer reads "array of array[1..3] of
// Integer".
std::string TypeName(const Type* T) {
  if (!T) return "untyped";
  if (!T->Name.empty()) return T->Name;
  switch (T->Kind) {
  case TypeKind::Set:
    return "set of " + TypeName(T->Elem);
  case TypeKind::DynArray:
    if (T->IsConstArray) return "array of const";
    return "array of " + TypeName(T->Elem);
  case TypeKind::Array:
    return "array[" + std::to_string(T->Low) + ".." + std::to_string(T->High) + "] of " +
           TypeName(T->Elem);
  case TypeKind::Record:
    return "record";
  case TypeKind::Proc:
    return T->Sig.Result ? "function" : "procedure";
  case TypeKind::Nil:
    return "nil";
  case TypeKind::Integer:
    return "Integer";
  case TypeKind::Enum:
    return T->Base ? TypeName(T->Base) : "enumeration";
  default:
    return "type";
  }
}

// A class counts as inheriting from itself, and a null Other gives false. Descriptions are
// compared by address, not by name.
bool ClassInfo::InheritsFrom(const ClassInfo* Other) const {
  for (const ClassInfo* C = this; C; C = C->Parent)
    if (C == Other) return true;
  return false;
}

// The search goes from the class up to its ancestors, so a member of the nearer class hides one of
// the same name further up. FindProperty and DefaultProperty follow the same order.
const MethodInfo* ClassInfo::FindMethod(const std::string& N) const {
  for (const ClassInfo* C = this; C; C = C->Parent)
    for (const MethodInfo& M : C->Methods)
      if (SameTextAscii(M.Name, N)) return &M;
  return nullptr;
}

const PropertyInfo* ClassInfo::FindProperty(const std::string& N) const {
  for (const ClassInfo* C = this; C; C = C->Parent)
    for (const PropertyInfo& P : C->Properties)
      if (SameTextAscii(P.Name, N)) return &P;
  return nullptr;
}

const PropertyInfo* ClassInfo::DefaultProperty() const {
  for (const ClassInfo* C = this; C; C = C->Parent)
    for (const PropertyInfo& P : C->Properties)
      if (P.IsDefault) return &P;
  return nullptr;
}

Routine::~Routine() = default;

// --- heap objects -------------------------------------------------------------------

std::string& MutableStr(Value& V) {
  // A string value without an object is the empty string, as InitValue leaves it; the object is
  // made at the first change.
  if (!V.P) {
    V.K = VK::Str;
    V.P = new StrObj();
  } else if (V.P->Rc != 1) {
    // Other values share this text, so V gets a copy of its own before the caller writes to it.
    // The old object is let go only after its text has been read.
    auto* Copy = new StrObj(static_cast<StrObj*>(V.P)->S);
    Release(V.P);
    V.P = Copy;
  }
  return static_cast<StrObj*>(V.P)->S;
}

ExceptionRef::ExceptionRef(std::exception_ptr Ptr, const ClassInfo* Cls)
    : FPtr(std::move(Ptr)), FClass(Cls) {
  // The exception object lives as long as the exception_ptr; find its address.
  try {
    // Throwing and catching by reference is how standard C++ reaches the object behind an
    // exception_ptr. FPtr must not be null, as rethrow_exception requires an exception.
    std::rethrow_exception(FPtr);
  } catch (const std::exception& E) {
    FObject = &E;
  } catch (...) {
  }
}

std::string ExceptionRef::Message() const {
  return FObject ? FObject->what() : "Unknown exception";
}

// The text changes in the exception object itself, so whoever holds the same exception sees it.
// Exceptions not derived from Exception, such as std::bad_alloc, keep their message.
void ExceptionRef::SetMessage(const std::string& Msg) {
  if (auto* K = dynamic_cast<const Exception*>(FObject)) const_cast<Exception*>(K)->SetMessage(Msg);
}

// --- values -------------------------------------------------------------------------

void InitValue(Value& V, const Type* T) {
  // Strings, dynamic arrays and object references start without a heap object, meaning empty or
  // nil. Records and static arrays get their AggObj at once, filled recursively, since their
  // elements must exist before anything is stored in them.
  V.Reset();
  switch (T->Kind) {
  case TypeKind::Float:
    V.K = VK::Float;
    return;
  case TypeKind::String:
    V.K = VK::Str;
    return;
  case TypeKind::Variant:
    V.K = VK::Var;
    return;
  case TypeKind::Set:
    V.K = VK::Set;
    return;
  case TypeKind::DynArray:
    V.K = VK::Agg;
    return;
  case TypeKind::Class:
  case TypeKind::Nil:
    V.K = VK::Obj;
    return;
  case TypeKind::Proc:
    V.K = VK::Proc;
    return;
  case TypeKind::Record: {
    auto* A = new AggObj();
    V.K = VK::Agg;
    // V takes the object over before the elements are made, so an exception on the way does not
    // leave it without an owner.
    V.P = A;
    A->E.resize(T->Fields.size());
    for (size_t I = 0; I < T->Fields.size(); ++I)
      InitValue(A->E[I], T->Fields[I].T);
    return;
  }
  case TypeKind::Array: {
    auto* A = new AggObj();
    V.K = VK::Agg;
    V.P = A;
    A->E.resize(size_t(T->Count()));
    for (Value& E : A->E)
      InitValue(E, T->Elem);
    return;
  }
  // The ordinal types end here, and so does Currency, whose value is kept as a scaled integer in
  // I.
  default:
    V.K = VK::Int;
    return;
  }
}

Value CloneAgg(const Value& Src, const Type* T) {
  Value R;
  InitValue(R, T);
  CopyInto(R, Src, T);
  return R;
}

// Makes a new array of the same length; a source without an object gives an empty array. Elements
// that are not aggregates are plainly assigned, so CloneDyn does not descend into them.
Value CloneDyn(const Value& Src, const Type* T) {
  Value R;
  R.K = VK::Agg;
  const AggObj* S = AggOf(Src);
  if (!S) return R;
  auto* D = new AggObj();
  R.P = D;
  D->E.resize(S->E.size());
  for (size_t I = 0; I < S->E.size(); ++I) {
    if (T->Elem->IsAggregate()) InitValue(D->E[I], T->Elem);
    CopyInto(D->E[I], S->E[I], T->Elem);
  }
  return R;
}

// Aggregates are copied element by element into the object Dst already has, so pointers to its
// elements stay valid. Everything else is a plain assignment.
void CopyInto(Value& Dst, const Value& Src, const Type* T) {
  if (!T->IsAggregate()) {
    Dst = Src;
    return;
  }
  if (&Dst == &Src || Dst.P == Src.P) return;
  AggObj* D = AggOf(Dst);
  const AggObj* S = AggOf(Src);
  if (!D) {
    InitValue(Dst, T);
    D = AggOf(Dst);
  }
  if (!S) return;
  // With differing lengths only the common part is copied: three elements into two copies two, and
  // two into three leaves the third as it was.
  size_t N = std::min(D->E.size(), S->E.size());
  if (T->Kind == TypeKind::Record) {
    for (size_t I = 0; I < N; ++I)
      CopyInto(D->E[I], S->E[I], T->Fields[I].T);
  } else if (T->Elem->IsAggregate()) {
    for (size_t I = 0; I < N; ++I)
      CopyInto(D->E[I], S->E[I], T->Elem);
  } else {
    for (size_t I = 0; I < N; ++I)
      D->E[I] = S->E[I];
  }
}

// V is the position in the base enumeration, even for a type with a Base. With the names Red,
// Green, Blue, 1 gives "Green" and 7 gives "7".
std::string OrdinalName(int64_t V, const Type* T) {
  const Type* E = T->Kind == TypeKind::Enum && T->Base ? T->Base : T;
  if (E->Kind == TypeKind::Enum && V >= 0 && size_t(V) < E->EnumNames.size())
    return E->EnumNames[size_t(V)];
  if (T->Kind == TypeKind::Boolean) return V ? "True" : "False";
  if (T->Kind == TypeKind::Char) return std::string(1, char(V));
  return std::to_string(V);
}

// Enumerations leave as their number, and arrays lose their lower bound: element 5 of an
// array[5..7] becomes item 0. Sets, records, procedure values and objects other than nil raise
// EVariantError, also as array elements.
Variant ToVariant(const Value& V, const Type* T) {
  switch (T->Kind) {
  case TypeKind::Integer:
  case TypeKind::Enum:
    return Variant(int64_t(V.I));
  case TypeKind::Char:
    return Variant(std::string(1, char(V.I)));
  case TypeKind::Boolean:
    return Variant(V.I != 0);
  case TypeKind::Float:
    if (T->IsDate) return Variant::FromDateTime(V.D);
    return Variant(V.D);
  case TypeKind::Currency: {
    Currency C;
    C.Scaled = V.I;
    return Variant(C);
  }
  case TypeKind::String:
    return Variant(StrOf(V));
  case TypeKind::Variant:
    return VariantOf(V);
  case TypeKind::DynArray:
  case TypeKind::Array: {
    TVariantArray A;
    if (const AggObj* O = AggOf(V)) {
      A.reserve(O->E.size());
      for (const Value& E : O->E)
        A.push_back(ToVariant(E, T->Elem));
    }
    return Variant(std::move(A));
  }
  case TypeKind::Class:
  case TypeKind::Nil:
    if (!V.P) return Variant::Null();
    break;
  default:
    break;
  }
  throw EVariantError("Could not convert " + TypeName(T) + " to a Variant");
}

// This accepts less than ToVariant produces: a static array converts to a Variant but not back.
Value FromVariant(const Variant& X, const Type* T) {
  Value R;
  switch (T->Kind) {
  case TypeKind::Integer:
    StoreInt(R, X.AsInteger(), T);
    return R;
  case TypeKind::Enum:
    return Value::Int(X.AsInteger());
  case TypeKind::Boolean:
    return Value::Int(X.AsBoolean() ? 1 : 0);
  case TypeKind::Char: {
    std::string S = X.AsString();
    // The cast keeps bytes above 127 positive: byte 0xE9 becomes 233, not -23.
    return Value::Int(S.empty() ? 0 : uint8_t(S[0]));
  }
  case TypeKind::Float:
    if (T->IsDate) return Value::Float(X.AsDateTime());
    return Value::Float(X.AsDouble());
  case TypeKind::Currency:
    // A Double converts as a store into a Currency does: scaled, half to even.
    if (X.IsDouble()) {
      const long double S = std::nearbyint(ScaledCurrency(X.GetDouble()));
      // The bounds are -2^63 and 2^63, the upper one excluded because the largest int64_t is 2^63
      // - 1. The negated test also catches NaN, which fails both comparisons. It must come before
      // the cast, which is undefined for values out of range.
      if (!(S >= -9223372036854775808.0L && S < 9223372036854775808.0L))
        RaiseVariantConvertError(X.VarType(), TVarType::vtCurrency);
      return Value::Int(int64_t(S));
    }
    return Value::Int(X.AsCurrency().Scaled);
  case TypeKind::String: {
    Value S = MakeStr(X.AsString());
    return S;
  }
  case TypeKind::Variant:
    return MakeVariant(X);
  case TypeKind::DynArray: {
    Value A;
    A.K = VK::Agg;
    if (!X.IsArray()) {
      if (X.IsEmptyOrNull()) return A;
      throw EVariantError(std::string("Could not convert variant of type (") + X.TypeName() +
                          ") into type (" + TypeName(T) + ")");
    }
    auto* O = new AggObj();
    // A owns the array before its items are converted, because an item that does not fit throws.
    A.P = O;
    for (const Variant& E : X.GetArray())
      O->E.push_back(FromVariant(E, T->Elem));
    return A;
  }
  case TypeKind::Class:
  case TypeKind::Nil:
    if (X.IsEmptyOrNull()) {
      R.K = VK::Obj;
      return R;
    }
    break;
  default:
    break;
  }
  throw EVariantError(std::string("Could not convert variant of type (") + X.TypeName() +
                      ") into type (" + TypeName(T) + ")");
}

void RaiseRange(const char* What, int64_t Index) {
  throw ERangeError(std::string(What) + " index out of bounds (" + std::to_string(Index) + ")");
}

void RaiseNil(const char* What) {
  throw EAccessViolation(std::string("Access violation: ") + What + " is nil");
}

// --- host calls ------------------------------------------------------------------------

Variant HostCall::ArgVariant(size_t I) const {
  return ToVariant(Arg(I), Sig.Params[I].T);
}

void HostCall::SetResult(const Variant& V) {
  // For a procedure the value is dropped.
  if (Sig.Result) Result = FromVariant(V, Sig.Result);
}

void HostCall::SetArg(size_t I, const Variant& V) {
  const Type* T = Sig.Params[I].T;
  // The conversion finishes before the argument is touched, so a value that does not fit leaves it
  // unchanged.
  Value N = FromVariant(V, T);
  CopyInto(Arg(I), N, T);
}

// --- node defaults ------------------------------------------------------------------------

int64_t Expr::Int(Frame& F) {
  Value V;
  Val(F, V);
  return V.I;
}

double Expr::Flt(Frame& F) {
  Value V;
  Val(F, V);
  return V.K == VK::Int ? double(V.I) : V.D;
}

// Int and Flt call Val by default, and Val calls one of them back. A node must therefore override
// Val or the one matching its type, or evaluation never ends. Nodes whose values are neither
// integers nor floats need their own Val.
void Expr::Val(Frame& F, Value& Out) {
  if (T && T->Kind == TypeKind::Float) {
    Out = Value::Float(Flt(F));
    return;
  }
  Out = Value::Int(Int(F));
}

Value* Expr::Ref(Frame&, Value*) {
  throw EScriptError("Internal error: not a variable");
}

// The operands come by reference, so with a null result the caller still owns them, untouched.
// IfOn works the same way.
std::unique_ptr<Stmt> Expr::StoreInSlot(std::unique_ptr<Expr>&, int, IntWidth) {
  return nullptr;
}

std::unique_ptr<Stmt> Expr::IfOn(std::unique_ptr<Expr>&, std::unique_ptr<Stmt>&,
                                 std::unique_ptr<Stmt>&) {
  return nullptr;
}

// --- frames ---------------------------------------------------------------------------------

Value* ValueStack::PushChunk(size_t N, Mark& M) {
  if (!FTop) {
    // Before the first frame of the runner (or after frames of no slots):
    // the first chunk, which stays.
    if (FChunks.empty())
      FChunks.push_back(Chunk{std::make_unique<Value[]>(FirstChunk), FirstChunk});
    FCur = 0;
    FTop = FChunks[0].Data.get();
    FEnd = FTop + FChunks[0].Size;
    // A frame larger than the first chunk goes on to the next one, leaving the first empty.
    if (N <= FChunks[0].Size) return Push(N, M);
  }
  // The mark is taken before the switch, so it names the old chunk and its exact top. The slots
  // left at the end of that chunk stay unused meanwhile.
  M = Mark{FTop, FEnd, FCur};
  // Past the end of the current chunk: the next one, renewed when it is too
  // small for the frame (no frame lies in it now), or a new one twice the
  // size of the last.
  const size_t Next = FCur + 1;
  if (Next < FChunks.size() && FChunks[Next].Size < N) FChunks.resize(Next);
  if (Next == FChunks.size()) {
    // After a chunk of 1024 slots a small frame gets one of 2048, if LargestChunk allows it; a
    // frame of 5000 gets at least 5000, even beyond LargestChunk. Growing FChunks moves only the
    // owning pointers, so the addresses of slots in use stay valid.
    const size_t Size = std::max(std::min(FChunks.back().Size * 2, LargestChunk), N);
    FChunks.push_back(Chunk{std::make_unique<Value[]>(Size), Size});
  }
  FCur = Next;
  Value* Base = FChunks[FCur].Data.get();
  FTop = Base + N;
  FEnd = Base + FChunks[FCur].Size;
  return Base;
}

void ValueStack::Trim() {
  // Chunks are given back only when no frame has slots in use. FTop and FEnd then point into the
  // first chunk and stay valid.
  if (FChunks.size() <= 1 || FCur != 0 || FTop != FChunks[0].Data.get()) return;
  FChunks.resize(1);
}

size_t ValueStack::Capacity() const {
  size_t N = 0;
  for (const Chunk& C : FChunks)
    N += C.Size;
  return N;
}

} // namespace kx::pascal
