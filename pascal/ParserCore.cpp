// The parser's token handling, scopes, standard types and host declarations.
#include "base/SysUtils.h"
#include "pascal/Parser.h"

#include "pascal/External.h"
#include "pascal/HostObject.h"

#include <cctype>

namespace kx::pascal {

namespace {

// Deeper nesting than this in one program is an attack or a generator gone
// wrong; refusing it keeps the recursive parser within its stack.
constexpr int MaxNesting = 400;

} // namespace

// Gives the key form of a name, which makes scopes, classes and globals case-insensitive: "MaxInt"
// and "MAXINT" both become "MAXINT". The cast to unsigned char is needed because toupper is
// undefined for negative values other than EOF, which bytes above 127 would be where char is
// signed.
std::string UpperAscii(std::string S) {
  for (char& C : S)
    C = char(std::toupper(static_cast<unsigned char>(C)));
  return S;
}

Parser::Parser(Compiler& C, Program& P) : FC(C), FP(P) {
  // FScopes is a deque, so the raw Scope pointers kept here and in Parent stay valid when later
  // scopes are appended. Names resolve from the program to the system scope and then to the
  // built-in one.
  FScopes.emplace_back();
  FBuiltinScope = &FScopes.back();
  FScopes.emplace_back();
  FSystemScope = &FScopes.back();
  FSystemScope->Parent = FBuiltinScope;
  FScope = FBuiltinScope;
  // Cur() indexes FToks without a check, so the list must never be empty while declarations are
  // made before Run.
  FToks.push_back(Token{}); // Eof until Run
  // The order matters: the system unit's headers name the standard types, and DeclareIntrinsics
  // also moves beneath the host's scope the routines that DeclareStandard left in the system
  // scope.
  DeclareStandard();
  DeclareIntrinsics();
  FScope = FSystemScope;
}

// --- tokens --------------------------------------------------------------------------

bool Parser::IsWord(const char* W) const {
  // Matches words that are plain identifiers to the lexer, such as READ or DEFAULT. W must be in
  // capitals, since only the token's text is converted.
  return Cur().Kind == Tok::Ident && UpperAscii(Cur().Text) == W;
}

// Leaves the position alone when the token differs. At the last token Next stays put, so accepting
// Eof succeeds without moving past the end.
bool Parser::Accept(Tok T) {
  if (!Is(T)) return false;
  Next();
  return true;
}

// Reports the current token as the one found, so it must be called before that token is consumed.
// A host header starting with Foo gives: 'procedure' or 'function' expected but identifier 'Foo'
// found.
void Parser::Unexpected(const char* What) const {
  std::string Found =
      Cur().Kind == Tok::Ident ? "identifier '" + Cur().Text + "'" : TokName(Cur().Kind);
  Fail(std::string(What) + " expected but " + Found + " found");
}

void Parser::Expect(Tok T) {
  if (!Accept(T)) Unexpected(TokName(T));
}

// Returns the name as it was spelled, copied before Next moves on; capitals are applied only when
// a key is made of it.
std::string Parser::ExpectIdent() {
  if (!Is(Tok::Ident)) Unexpected("Identifier");
  std::string N = Cur().Text;
  Next();
  return N;
}

// Blames the current token. Code that notices an error after reading further passes the position
// it saved earlier to the overload below.
void Parser::Fail(const std::string& Msg) const {
  throw ECompileError(Msg, Cur().Pos);
}
void Parser::Fail(const std::string& Msg, const SourcePos& Pos) const {
  throw ECompileError(Msg, Pos);
}

// Does no counting itself: the caller passes its own depth. A depth of 400 is still accepted, 401
// is refused.
void Parser::Enter(int Depth) {
  if (Depth > MaxNesting) Fail("Program nested too deeply");
}

// Swaps the parser's input for the text of one declaration, so that host headers go through the
// same parsing methods as a program. F must consume the text completely; anything left before Eof
// is an error. Names are looked up and declared in the system scope meanwhile, whatever scope was
// current.
template <class Fn>
void Parser::WithText(const std::string& Text, Fn&& F) {
  std::vector<Token> Saved = std::move(FToks);
  size_t SavedPos = FPos;
  Scope* SavedScope = FScope;
  FScope = FSystemScope;
  // Tokens, position and scope are put back on both paths, so a declaration that fails leaves the
  // parser's input as it was. The exception already carries its own position, taken while the
  // declaration's tokens were still in place.
  try {
    Preprocessor Pre(FP.FModuleNames);
    FToks = Pre.Run(Text, "SYSTEM");
    FPos = 0;
    F();
    if (!Is(Tok::Eof)) Unexpected("End of declaration");
  } catch (...) {
    FToks = std::move(Saved);
    FPos = SavedPos;
    FScope = SavedScope;
    throw;
  }
  FToks = std::move(Saved);
  FPos = SavedPos;
  FScope = SavedScope;
}

// --- symbols ---------------------------------------------------------------------------

Symbol* Parser::NewSymbol(SymKind K, const std::string& Name, const SourcePos& Pos) {
  // Scopes hold bare pointers to symbols; a deque keeps their addresses when it grows at the end,
  // which a vector would not.
  FSymbols.emplace_back();
  Symbol* S = &FSymbols.back();
  S->Kind = K;
  S->Name = Name;
  S->Pos = Pos;
  return S;
}

// Enters S into the current scope only, so a name of an outer scope may be declared again and is
// then shadowed. On a duplicate the first symbol stays in the map and the error points at the
// second.
void Parser::Declare(Symbol* S) {
  std::string Key = UpperAscii(S->Name);
  auto [It, Inserted] = FScope->Names.emplace(Key, S);
  if (!Inserted) Fail("Duplicate identifier '" + S->Name + "'", S->Pos);
  // Routines declared while the system scope is current are the host's functions; IsHostFunction
  // answers from this map. DeclareIntrinsics clears it after the built-in ones.
  if (FScope == FSystemScope && S->Kind == SymKind::Routine) FHostFunctions[Key] = S->Rt;
}

// Searches from the current scope outwards, so the innermost declaration wins. Returns null for an
// unknown name and leaves the message to the caller. The objects of enclosing with statements are
// not considered here.
Symbol* Parser::Lookup(const std::string& Name) const {
  std::string Key = UpperAscii(Name);
  for (Scope* S = FScope; S; S = S->Parent) {
    auto It = S->Names.find(Key);
    if (It != S->Names.end()) return It->second;
  }
  return nullptr;
}

// The program owns the types, while the parser owns the symbols: nodes and class data can point at
// a Type without depending on the parser's lifetime.
Type* Parser::NewType(TypeKind K, const std::string& Name) {
  FP.FTypes.push_back(std::make_unique<Type>());
  Type* T = FP.FTypes.back().get();
  T->Kind = K;
  T->Name = Name;
  return T;
}

void Parser::DeclareType(const std::string& Name, const Type* T) {
  Symbol* S = NewSymbol(SymKind::Type, Name, Cur().Pos);
  S->T = T;
  Declare(S);
}

// Searches the built-in scope alone, so a type the host or the script declares under the same name
// does not change the result. The name must be in capitals and already declared, as there is no
// test for a miss.
const Type* Parser::StdType(const char* UpperName) const {
  auto It = FBuiltinScope->Names.find(UpperName);
  return It->second->T;
}

Value Parser::Immortal(Value V) {
  MakeImmortal(V);
  return V;
}

void Parser::MakeImmortal(const Value& V) {
  // Kinds ordered before Str carry no heap object. The test for an immortal object also stops a
  // second visit to a shared one, which would otherwise enter FConstants twice and be owned twice.
  if (V.K < VK::Str || !V.P || V.P->Immortal()) return;
  // The program owns the object from now on; runners never count it. Its
  // parts are shared as it is (the texts of a typed constant array, which
  // runners of several threads read at once), so they are the program's too.
  V.P->Rc = -1;
  FP.FConstants.emplace_back(V.P);
  if (V.K == VK::Agg)
    for (const Value& E : static_cast<AggObj*>(V.P)->E)
      MakeImmortal(E);
}

// Fills the built-in scope with the standard types, constants and classes. Each later step builds
// on earlier ones: method headers name types such as String, and a class must follow its parent.
void Parser::DeclareStandard() {
  auto Int = [&](const char* Name, IntWidth W, int64_t Lo, int64_t Hi) {
    Type* T = NewType(TypeKind::Integer, Name);
    T->Width = W;
    T->Low = Lo;
    T->High = Hi;
    DeclareType(Name, T);
    return T;
  };
  Type* Integer = Int("Integer", IntWidth::S32, INT32_MIN, INT32_MAX);
  Int("ShortInt", IntWidth::S8, -128, 127);
  Int("SmallInt", IntWidth::S16, -32768, 32767);
  Int("Byte", IntWidth::U8, 0, 255);
  Int("Word", IntWidth::U16, 0, 65535);
  Type* Cardinal = Int("Cardinal", IntWidth::U32, 0, UINT32_MAX);
  Type* Int64 = Int("Int64", IntWidth::I64, INT64_MIN, INT64_MAX);
  // An alias is a second symbol for the same Type object, so LongInt and Integer are one type even
  // where types are compared by pointer.
  DeclareType("LongInt", Integer);
  DeclareType("LongWord", Cardinal);
  DeclareType("NativeInt", Int64);
  DeclareType("UInt64", Int64);
  DeclareType("QWord", Int64);
  Type* Bool = NewType(TypeKind::Boolean, "Boolean");
  Bool->High = 1;
  DeclareType("Boolean", Bool);
  DeclareType("ByteBool", Bool);
  DeclareType("WordBool", Bool);
  DeclareType("LongBool", Bool);
  // False is declared with the value 0 and True with 1, matching the upper bound set on the type.
  for (int B = 0; B < 2; ++B) {
    Symbol* S = NewSymbol(SymKind::Const, B ? "True" : "False", SourcePos{});
    S->T = Bool;
    S->ConstVal = Value::Int(B);
    Declare(S);
  }
  auto IntConst = [&](const char* Name, int64_t V, const Type* T) {
    Symbol* S = NewSymbol(SymKind::Const, Name, SourcePos{});
    S->T = T;
    S->ConstVal = Value::Int(V);
    Declare(S);
  };
  IntConst("MaxInt", INT32_MAX, Integer);
  IntConst("MaxLongInt", INT32_MAX, Integer);
  Type* Char = NewType(TypeKind::Char, "Char");
  Char->High = 255;
  DeclareType("Char", Char);
  DeclareType("AnsiChar", Char);
  DeclareType("WideChar", Char);
  Type* Str = NewType(TypeKind::String, "String");
  DeclareType("String", Str);
  for (const char* N :
       {"AnsiString", "UnicodeString", "WideString", "UTF8String", "RawByteString", "ShortString"})
    DeclareType(N, Str);
  // Double, Extended and Single are three separate Type objects, whereas Real is merely another
  // name for Double. The date types in the loop below are separate as well, each marked by IsDate.
  Type* Dbl = NewType(TypeKind::Float, "Double");
  DeclareType("Double", Dbl);
  DeclareType("Real", Dbl);
  Type* Ext = NewType(TypeKind::Float, "Extended");
  DeclareType("Extended", Ext);
  Type* Sgl = NewType(TypeKind::Float, "Single");
  Sgl->IsSingle = true;
  DeclareType("Single", Sgl);
  for (const char* N : {"TDateTime", "TDate", "TTime"}) {
    Type* D = NewType(TypeKind::Float, N);
    D->IsDate = true;
    DeclareType(N, D);
  }
  DeclareType("Currency", NewType(TypeKind::Currency, "Currency"));
  Type* Var = NewType(TypeKind::Variant, "Variant");
  DeclareType("Variant", Var);
  DeclareType("OleVariant", Var);
  // The types of the empty set, of nil and of a procedure's missing result are kept in fields and
  // not declared, so looking up a name does not find them. The empty set gets the widest integer
  // type as its element type.
  Type* E = NewType(TypeKind::Set, "set");
  E->Elem = Int64;
  FEmptySet = E;
  FNilType = NewType(TypeKind::Nil, "nil");
  FVoid = NewType(TypeKind::Void, "procedure");

  // TObject and the exception classes of the base layer: try/except needs them
  // in every program.
  FScope = FBuiltinScope;
  // HostClass declares straight into the current scope, hence the built-in one here. HostMethod
  // parses its header in the system scope but still finds these types through the parent link.
  HostClass("TObject", "", {});
  // A live host object may report the name of its implementing class. An exception, a host object
  // that is gone or an empty answer falls back to the name of the declared class.
  HostMethod("TObject", "function ClassName: String", [](HostCall& C) {
    auto* Ref = static_cast<ObjectRef*>(C.Self->P);
    if (auto* H = dynamic_cast<HostRef*>(Ref); H && H->Alive()) {
      std::string_view Impl = H->Object()->ImplClassName();
      if (!Impl.empty()) {
        C.Result = MakeStr(std::string(Impl));
        return;
      }
    }
    C.Result = MakeStr(Ref->Class()->Name);
  });
  // Derived classes inherit this constructor, but it can only make a plain HostObject. It
  // therefore serves TObject alone, the class without a parent, and raises for a descendant that
  // has no constructor of its own.
  HostMethod("TObject", "constructor Create", [](HostCall& C) {
    if (C.Class->Parent)
      throw EScriptError("Class '" + C.Class->Name + "' has no constructor bound to the host");
    CreateObject<HostObject>(C);
  });
  HostMethod("TObject", "procedure Free", [](HostCall& C) {
    // Only what a script created is freed; the host's objects belong to their owners.
    if (auto* R = dynamic_cast<HostRef*>(static_cast<ObjectRef*>(C.Self->P)))
      C.Run.FreeOwned(R->Object());
  });
  auto* Root = const_cast<ClassInfo*>(FP.FindClass("TObject"));
  // The last method registered is Free, which gets the flag for a nil Self. Another method
  // registered in between would receive it instead.
  Root->Methods.back().NilSelfOk = true;
  FP.FClassByType[std::type_index(typeid(HostObject))] = Root;
  // Libraries stay loaded for the life of the process: unloading one that
  // runners of other sessions still call would crash them.
  HostFunction("procedure UnloadDll(const Name: String)", [](HostCall&) {});
  HostFunction("function DllGetLastError: LongInt",
               [](HostCall& C) { C.Result = Value::Int(LastExternalError()); });
  auto Exc = [&](const char* Name, const char* Parent, ExceptionFactory Make) {
    HostClass(Name, Parent, std::move(Make));
  };
// Declares one exception class with a factory that makes the C++ exception of the same name from a
// message. HostClass rejects an unknown parent, so EStreamError has to come before EFOpenError and
// EMathError before EZeroDivide.
#define KX_EXC(Name, Parent)                                                                       \
  Exc(#Name, #Parent, [](const std::string& M) { return std::make_exception_ptr(Name(M)); })
  KX_EXC(Exception, TObject);
  HostMethod("Exception", "constructor Create(const Msg: String)", [](HostCall& C) {
    // A class declared without a factory borrows the one of its nearest ancestor, at the latest
    // that of Exception. The new object still records C.Class, so it keeps the class the script
    // asked for.
    const ClassInfo* Cls = C.Class;
    while (Cls && !Cls->MakeException)
      Cls = Cls->Parent;
    std::string Msg = StrOf(C.Arg(0));
    C.Result = Value::Heap(VK::Obj, new ExceptionRef(Cls->MakeException(Msg), C.Class));
  });
  HostMethod("Exception", "constructor CreateFmt(const Msg: String; const Args: array of const)",
             [](HostCall& C) {
               const ClassInfo* Cls = C.Class;
               while (Cls && !Cls->MakeException)
                 Cls = Cls->Parent;
               TVariantArray Args;
               // Int32 runs parallel to Args and tells Format which arguments were 32-bit
               // integers. Both lists must grow together; they stay empty when there is no
               // aggregate to read from.
               std::vector<bool> Int32;
               if (const AggObj* O = AggOf(C.Arg(1)))
                 for (const Value& E : O->E) {
                   Args.push_back(VariantOf(E));
                   Int32.push_back(IsInt32Arg(E));
                 }
               std::string Msg = Format(StrOf(C.Arg(0)), Args, Int32);
               C.Result = Value::Heap(VK::Obj, new ExceptionRef(Cls->MakeException(Msg), C.Class));
             });
  HostProperty(
      "Exception", "property Message: String read write",
      [](HostCall& C) { C.Result = MakeStr(static_cast<ExceptionRef*>(C.Self->P)->Message()); },
      [](HostCall& C) { static_cast<ExceptionRef*>(C.Self->P)->SetMessage(StrOf(C.Arg(0))); });
  KX_EXC(EConvertError, Exception);
  KX_EXC(EVariantError, Exception);
  KX_EXC(EListError, Exception);
  KX_EXC(EInOutError, Exception);
  KX_EXC(EStreamError, Exception);
  KX_EXC(EFOpenError, EStreamError);
  KX_EXC(EDatabaseError, Exception);
  KX_EXC(EAbort, Exception);
  KX_EXC(EAccessViolation, Exception);
  KX_EXC(EOutOfMemory, Exception);
  KX_EXC(EMathError, Exception);
  KX_EXC(EDivByZero, Exception);
  KX_EXC(EZeroDivide, EMathError);
  KX_EXC(EOverflow, EMathError);
  KX_EXC(EInvalidOp, EMathError);
  KX_EXC(ERangeError, Exception);
  KX_EXC(EIntOverflow, Exception);
  KX_EXC(EInvalidCast, Exception);
  KX_EXC(EInvalidOperation, Exception);
  KX_EXC(EStackOverflow, Exception);
  KX_EXC(EScriptError, Exception);
#undef KX_EXC
  // Can only be looked up once Exception has been registered above.
  FP.FExceptionClass = FP.FindClass("Exception");
}

// --- slots -------------------------------------------------------------------------------

int Parser::AllocSlots(int N) {
  if (FLevel == 0) {
    int S = FP.FGlobalSlots;
    FP.FGlobalSlots += N;
    return S;
  }
  int S = FRoutine->FrameSize;
  FRoutine->FrameSize += N;
  return S;
}

// Also records the slot with its type in the list of globals or of the routine's locals. Slots
// taken directly through AllocSlots are not entered there.
int Parser::AllocVar(const Type* T) {
  int S = AllocSlots(1);
  if (FLevel == 0)
    FP.FGlobalInit.emplace_back(S, T);
  else
    FRoutine->Locals.emplace_back(S, T);
  return S;
}

// Picks the accessor by the distance between the declaring level and the level being compiled, and
// settles it at compile time. Deref is for slots that hold a reference, as by-reference parameters
// do.
ExprPtr Parser::SlotNode(int Level, int Slot, bool Deref, const Type* T, const SourcePos& Pos) {
  ExprPtr E;
  // The main block and the initialisations run on a frame whose slots are the
  // globals themselves (Runner.cpp), so there a global is read like a local.
  if (Level == 0 && FLevel != 0) {
    if (Deref)
      E = std::make_unique<VarExpr<GlobalAcc, true>>(GlobalAcc{Slot});
    else
      E = std::make_unique<VarExpr<GlobalAcc, false>>(GlobalAcc{Slot});
  } else if (Level == FLevel) {
    if (Deref)
      E = std::make_unique<VarExpr<LocalAcc, true>>(LocalAcc{Slot});
    else
      E = std::make_unique<VarExpr<LocalAcc, false>>(LocalAcc{Slot});
  } else {
    // The variable belongs to an enclosing routine: the first number is how many levels to go out.
    // Code at level 3 reading a variable of level 1 gets 2.
    OuterAcc A{FLevel - Level, Slot};
    if (Deref)
      E = std::make_unique<VarExpr<OuterAcc, true>>(A);
    else
      E = std::make_unique<VarExpr<OuterAcc, false>>(A);
  }
  E->T = T;
  E->Pos = Pos;
  return E;
}

ExprPtr Parser::VarNode(const Symbol* S, const SourcePos& Pos) {
  return SlotNode(S->Level, S->Slot, S->ByRef, S->T, Pos);
}

// --- host declarations --------------------------------------------------------------------

bool Parser::IsHostFunction(const std::string& Name) const {
  return FHostFunctions.count(UpperAscii(Name)) != 0;
}

// Parses a header such as "function DllGetLastError: LongInt" and registers a routine that runs
// Fn. The semicolon at the end is optional.
void Parser::HostFunction(const std::string& Header, HostFn Fn) {
  WithText(Header, [&] {
    bool IsFunction = Is(Tok::KwFunction);
    if (!IsFunction && !Is(Tok::KwProcedure)) Unexpected("'procedure' or 'function'");
    Next();
    SourcePos Pos = Cur().Pos;
    std::string Name = ExpectIdent();
    FP.FRoutines.push_back(std::make_unique<Routine>());
    Routine* R = FP.FRoutines.back().get();
    R->Name = Name;
    R->Pos = Pos;
    R->IsHost = true;
    R->Host = std::move(Fn);
    ParseParams(R->Sig, true);
    if (IsFunction) {
      Expect(Tok::Colon);
      R->Sig.Result = ParseTypeRef();
    }
    Accept(Tok::Semicolon);
    // Needs the complete parameter list, so it follows ParseParams. It fills ParamSlots and yields
    // the frame size.
    R->FrameSize = LayoutParams(R->Sig, R->ParamSlots);
    Symbol* S = NewSymbol(SymKind::Routine, Name, Pos);
    S->Rt = R;
    Declare(S);
  });
}

void Parser::HostType(const std::string& Name, const std::string& Decl) {
  WithText(Decl, [&] {
    SourcePos Pos = Cur().Pos;
    const Type* T = ParseType(Name);
    Symbol* S = NewSymbol(SymKind::Type, Name, Pos);
    S->T = T;
    Declare(S);
  });
}

// The type name and the value are separate texts, parsed one after the other, because each must
// end at its own Eof. Without a type name the constant takes the type of its expression.
void Parser::HostConst(const std::string& Name, const std::string& Text,
                       const std::string& TypeName) {
  const Type* Want = nullptr;
  if (!TypeName.empty()) WithText(TypeName, [&] { Want = ParseTypeRef(); });
  WithText(Text, [&] {
    SourcePos Pos = Cur().Pos;
    ExprPtr E = ParseExpr();
    const Type* T = Want ? Want : E->T;
    Symbol* S = NewSymbol(SymKind::Const, Name, Pos);
    S->T = T;
    S->ConstVal = ConstValue(std::move(E), T);
    Declare(S);
  });
}

void Parser::HostVar(const std::string& Name, const std::string& TypeName) {
  WithText(TypeName, [&] {
    SourcePos Pos = Cur().Pos;
    const Type* T = ParseType();
    // AllocVar chooses between globals and a routine's frame by FLevel, so the level is set to 0
    // for the allocation and restored afterwards.
    int SavedLevel = FLevel;
    FLevel = 0;
    Symbol* S = NewSymbol(SymKind::Var, Name, Pos);
    S->T = T;
    S->Level = 0;
    S->Slot = AllocVar(T);
    FLevel = SavedLevel;
    Declare(S);
    // Stores the index the new entry is about to get, so this line must stay ahead of the
    // push_back.
    FP.FGlobalByName[UpperAscii(Name)] = FP.FGlobals.size();
    FP.FGlobals.push_back(GlobalVar{Name, T, S->Slot, false});
  });
}

void Parser::HostClass(const std::string& Name, const std::string& Parent, ExceptionFactory Make,
                       const std::type_info* CppType) {
  const ClassInfo* P = nullptr;
  if (!Parent.empty()) {
    // Parents are resolved at once, so a class can only be declared after the class it derives
    // from.
    P = FP.FindClass(Parent);
    if (!P) Fail("Unknown parent class '" + Parent + "' of '" + Name + "'");
  }
  // Only the current scope counts as a duplicate: a host class may shadow a built-in one. Testing
  // before anything is created keeps the class tables free of a rejected class.
  if (Lookup(Name) && FScope->Names.count(UpperAscii(Name)))
    Fail("Duplicate identifier '" + Name + "'");
  FP.FClasses.push_back(std::make_unique<ClassInfo>());
  ClassInfo* C = FP.FClasses.back().get();
  C->Name = Name;
  C->Parent = P;
  C->MakeException = std::move(Make);
  // ClassInfo and Type point at each other: the type leads to the members, and ClassType serves as
  // the result type of constructors.
  Type* T = NewType(TypeKind::Class, Name);
  T->Class = C;
  C->ClassType = T;
  FP.FClassByName[UpperAscii(Name)] = C;
  if (CppType) FP.FClassByType[std::type_index(*CppType)] = C;
  DeclareType(Name, T);
}

void Parser::HostMethod(const std::string& Class, const std::string& Header, HostFn Fn,
                        bool WriteBack) {
  auto* C = const_cast<ClassInfo*>(FP.FindClass(Class));
  if (!C) Fail("Unknown class '" + Class + "'");
  WithText(Header, [&] {
    MethodInfo M;
    bool IsFunction = Is(Tok::KwFunction);
    M.IsConstructor = Is(Tok::KwConstructor);
    if (!IsFunction && !M.IsConstructor && !Is(Tok::KwProcedure))
      Unexpected("'procedure', 'function' or 'constructor'");
    Next();
    M.Name = ExpectIdent();
    ParseParams(M.Sig, true);
    // Write-back applies only to String parameters passed by value; the flag stays off for all
    // others, even when the caller asked for it.
    if (WriteBack)
      for (Param& P : M.Sig.Params)
        P.WriteBack = P.Mode == ParamMode::Value && P.T->Kind == TypeKind::String;
    if (IsFunction) {
      Expect(Tok::Colon);
      M.Sig.Result = ParseTypeRef();
    }
    // A constructor header names no result, so the class itself becomes its result type.
    if (M.IsConstructor) M.Sig.Result = C->ClassType;
    // Directives of the declaring header mean nothing to a host binding.
    while (Accept(Tok::Semicolon)) {
      if (IsWord("VIRTUAL") || IsWord("OVERRIDE") || IsWord("DYNAMIC") || IsWord("ABSTRACT") ||
          IsWord("REINTRODUCE") || IsWord("OVERLOAD") || IsWord("STDCALL") || IsWord("CDECL"))
        Next();
    }
    // Only the methods of this very class are compared, so a descendant may declare a method of
    // its parent again. Overloads are not kept apart: a second method of the same name fails even
    // with the OVERLOAD directive.
    for (const MethodInfo& Old : C->Methods)
      if (UpperAscii(Old.Name) == UpperAscii(M.Name)) Fail("Duplicate identifier '" + M.Name + "'");
    M.Fn = std::move(Fn);
    C->Methods.push_back(std::move(M));
  });
}

// Accepts headers such as "property Message: String read write", optionally with index parameters
// in brackets before the colon and "; default" at the end.
void Parser::HostProperty(const std::string& Class, const std::string& Header, HostFn Get,
                          HostFn Set) {
  auto* C = const_cast<ClassInfo*>(FP.FindClass(Class));
  if (!C) Fail("Unknown class '" + Class + "'");
  WithText(Header, [&] {
    PropertyInfo P;
    Expect(Tok::KwProperty);
    P.Name = ExpectIdent();
    if (Accept(Tok::LBracket)) {
      Signature Sig;
      do {
        ParamMode Mode = Accept(Tok::KwConst) ? ParamMode::Const : ParamMode::Value;
        std::vector<std::string> Names{ExpectIdent()};
        while (Accept(Tok::Comma))
          Names.push_back(ExpectIdent());
        Expect(Tok::Colon);
        const Type* T = ParseTypeRef();
        // Names sharing one type become separate index parameters: "X, Y: Integer" adds two
        // entries with the same type and mode.
        for (auto& N : Names)
          P.Index.push_back(Param{N, T, Mode, false, {}});
      } while (Accept(Tok::Semicolon));
      Expect(Tok::RBracket);
    }
    Expect(Tok::Colon);
    P.T = ParseTypeRef();
    bool Writable = false;
    // READ is accepted but changes nothing, as Get is stored in any case. WRITE decides whether
    // the property can be set.
    while (Is(Tok::Ident)) {
      if (IsWord("READ")) {
        Next();
      } else if (IsWord("WRITE")) {
        Writable = true;
        Next();
      } else {
        break;
      }
    }
    if (Accept(Tok::Semicolon) && IsWord("DEFAULT")) {
      Next();
      P.IsDefault = true;
      Accept(Tok::Semicolon);
    }
    // A default property is reached by an index on the object itself, so without index parameters
    // it would have no use.
    if (P.IsDefault && P.Index.empty()) Fail("Default property '" + P.Name + "' must be indexed");
    for (const PropertyInfo& Old : C->Properties)
      if (UpperAscii(Old.Name) == UpperAscii(P.Name)) Fail("Duplicate identifier '" + P.Name + "'");
    P.Get = std::move(Get);
    // A setter passed for a property without WRITE is dropped, so the header has the last word on
    // whether it can be written.
    if (Writable) P.Set = Set ? std::move(Set) : HostFn();
    // A writable property without a setter still gets a function, which raises when it is called.
    // The lambda holds its own copy of the full name, so it does not depend on C or P.
    if (Writable && !P.Set) {
      P.SetUnbound = true;
      P.Set = [Name = C->Name + "." + P.Name](HostCall&) {
        throw EScriptError("'" + Name + "' is declared but not bound to the host");
      };
    }
    C->Properties.push_back(std::move(P));
  });
}

// --- whole program --------------------------------------------------------------------------

void Parser::Run(std::vector<Token> Tokens) {
  FToks = std::move(Tokens);
  FPos = 0;
  FScopes.emplace_back();
  Scope* Global = &FScopes.back();
  Global->Parent = FSystemScope;
  FScope = Global;
  ParseProgram();
  // Initialisations of globals collect in FInit during parsing and become one compound statement,
  // in the order they were added. A program without them gets no such node.
  if (!FInit.empty()) {
    auto C = std::make_unique<Compound>();
    C->Body = std::move(FInit);
    FP.FInit = std::move(C);
  }
}

} // namespace kx::pascal
