// The parser and semantic pass of the compiler, in one pass: Pascal declares
// every name before its use (forward declarations included), so each construct
// is resolved and type-checked as it is read and comes out as executable nodes
// (ExprNodes.h, StmtNodes.h, CallNodes.h) with names turned into slots.
// Internal to the engine; the facade is Compiler.h.
#pragma once

#include "pascal/CallNodes.h"
#include "pascal/Compiler.h"
#include "pascal/Intrinsics.h"

#include <deque>
#include <unordered_map>

namespace kx::pascal {

enum class SymKind : uint8_t { Const, Type, Var, Routine, Intrinsic, Class };

struct Symbol {
  SymKind Kind = SymKind::Var;
  std::string Name;
  const Type* T = nullptr;
  Value ConstVal; // Const
  // A real constant written as digits: its exact Currency (see FloatLiteral).
  bool ExactReal = false, ExactNegative = false, ExactFits = false, ExactFour = false;
  uint64_t ExactMagnitude = 0;
  int Level = 0; // Var: 0 for globals
  int Slot = 0;
  bool ByRef = false;    // a var/out/const-record parameter: the slot holds a reference
  bool ReadOnly = false; // const parameters and loop variables of the moment
  Routine* Rt = nullptr; // Routine
  int Intrinsic = InNone;
  SourcePos Pos;
};

struct Scope {
  std::unordered_map<std::string, Symbol*> Names; // upper-case keys
  Scope* Parent = nullptr;
};

// The object of an enclosing with statement: its members are names in the body.
struct WithScope {
  const Type* T;
  int Slot;
  int Level;
};

class Parser {
public:
  Parser(Compiler& C, Program& P);
  // Compiles the program's tokens. Throws ECompileError.
  void Run(std::vector<Token> Tokens);

  // Host declarations (see Compiler.h); they go to the system scope.
  void HostFunction(const std::string& Header, HostFn Fn);
  void HostType(const std::string& Name, const std::string& Decl);
  void HostConst(const std::string& Name, const std::string& ExprText,
                 const std::string& TypeName = "");
  void HostVar(const std::string& Name, const std::string& TypeName);
  void HostClass(const std::string& Name, const std::string& Parent, ExceptionFactory Make,
                 const std::type_info* CppType = nullptr);
  void HostMethod(const std::string& Class, const std::string& Header, HostFn Fn,
                  bool WriteBack = false);
  void HostProperty(const std::string& Class, const std::string& Header, HostFn Get, HostFn Set);
  bool IsHostFunction(const std::string& Name) const;

private:
  // The intrinsics' checks type their arguments with the parser's tools.
  friend struct IntrinsicCall;

  // --- tokens (ParserCore.cpp) ---
  const Token& Cur() const { return FToks[FPos]; }
  const Token& PeekTok(size_t N = 1) const { return FToks[std::min(FPos + N, FToks.size() - 1)]; }
  void Next() {
    if (FPos + 1 < FToks.size()) ++FPos;
  }
  bool Is(Tok T) const { return Cur().Kind == T; }
  bool IsWord(const char* UpperWord) const; // an identifier with that text
  bool Accept(Tok T);
  void Expect(Tok T);
  std::string ExpectIdent();
  [[noreturn]] void Fail(const std::string& Msg) const;
  [[noreturn]] void Fail(const std::string& Msg, const SourcePos& Pos) const;
  [[noreturn]] void Unexpected(const char* What) const;
  // Parses Text (host declarations) with F, then returns to the program's tokens.
  template <class Fn>
  void WithText(const std::string& Text, Fn&& F);
  void Enter(int Depth); // nesting guard against stack exhaustion

  // --- scopes and symbols ---
  Symbol* NewSymbol(SymKind K, const std::string& Name, const SourcePos& Pos);
  void Declare(Symbol* S); // into the current scope; "Duplicate identifier '%s'"
  Symbol* Lookup(const std::string& Name) const;
  Type* NewType(TypeKind K, const std::string& Name = "");
  const Type* StdType(const char* UpperName) const;
  void DeclareStandard();
  void DeclareIntrinsics();
  void DeclareType(const std::string& Name, const Type* T);
  int AllocSlots(int N);       // in the current frame (globals at level 0)
  int AllocVar(const Type* T); // a slot initialised to T's zero value
  ExprPtr VarNode(const Symbol* S, const SourcePos& Pos);
  ExprPtr SlotNode(int Level, int Slot, bool Deref, const Type* T, const SourcePos& Pos);
  Value Immortal(Value V); // literals shared by all runners
  void MakeImmortal(const Value& V);

  // --- declarations (ParserDecl.cpp) ---
  void ParseProgram();
  void ParseUses();
  void ParseDeclarations(bool Global);
  void ParseConstSection();
  void ParseTypeSection();
  void ParseVarSection(bool Global);
  const Type* ParseType(const std::string& Name = "");
  const Type* ParseTypeRef(); // a type name, "string" or "array of" (parameters)
  const Type* ParseRecordType(const std::string& Name);
  const Type* ParseArrayType(const std::string& Name);
  const Type* ParseEnumType(const std::string& Name);
  const Type* ParseProcType(const std::string& Name);
  void ParseParams(Signature& Sig, bool Host);
  void ParseRoutine();
  Routine* ParseRoutineHeader(bool& IsFunction, std::string& Name, SourcePos& Pos, Signature& Sig);
  void ParseRoutineBody(Routine* R, Scope* ParamScope);
  void ParseExternal(const std::string& Name, const SourcePos& Pos, Signature& Sig);
  void InitTypedConst(const Symbol* S,
                      const SourcePos& Pos); // "= value" of a typed constant or variable
  StmtPtr ParseInitValue(ExprPtr Target, const Type* T);
  Value ConstValue(ExprPtr E, const Type* Want);
  int64_t ConstOrdinal(const Type** T = nullptr);
  bool SameSignature(const Signature& A, const Signature& B) const;

  // --- statements (ParserStmt.cpp) ---
  StmtPtr ParseStatement();
  StmtPtr ParseCompound();
  void ParseStatementList(std::vector<StmtPtr>& Out, Tok End1, Tok End2 = Tok::Eof,
                          Tok End3 = Tok::Eof);
  StmtPtr ParseIf();
  StmtPtr ParseWhile();
  StmtPtr ParseRepeat();
  StmtPtr ParseFor();
  StmtPtr ParseCase();
  StmtPtr ParseWith();
  StmtPtr ParseTry();
  StmtPtr ParseRaise();
  StmtPtr ParseWrite(bool Line, const SourcePos& Pos);
  StmtPtr ParseSimpleStatement();
  StmtPtr MakeAssign(ExprPtr Dst, ExprPtr Src, const SourcePos& Pos);

  // --- expressions (ParserExpr.cpp) ---
  ExprPtr ParseExpr();
  ExprPtr ParseSimple();
  ExprPtr ParseTerm();
  ExprPtr ParseFactor();
  ExprPtr ParseDesignator();
  ExprPtr ParseIdentifier();
  ExprPtr ParsePostfix(ExprPtr E);
  ExprPtr ParseSetCtor();
  ExprPtr MakeBinary(Tok Op, ExprPtr L, ExprPtr R, const SourcePos& Pos);
  ExprPtr MakeUnary(Tok Op, ExprPtr E, const SourcePos& Pos);
  // E stands at least one level above a subtree Below levels deep; a tree
  // deeper than the run-time stack allows for is a compile error.
  ExprPtr Deeper(ExprPtr E, int Below);
  static int DepthOf(const std::vector<ArgSpec>& Args);
  static int DepthOf(const std::vector<ExprPtr>& Args);
  // The node builders behind MakeBinary, MakeUnary, Coerce and TypeCast,
  // which add the depth of the operands to what they build.
  ExprPtr CurrencyExtNode(Tok Op, ExprPtr L, ExprPtr R, const SourcePos& Pos);
  ExprPtr BinaryNode(Tok Op, ExprPtr L, ExprPtr R, const SourcePos& Pos);
  ExprPtr UnaryNode(Tok Op, ExprPtr E, const SourcePos& Pos);
  ExprPtr CoerceNode(ExprPtr E, const Type* To, const SourcePos& Pos);
  ExprPtr CastNode(ExprPtr E, const Type* To, const SourcePos& Pos);
  // A real constant beside a Currency operand made that Currency when exact.
  void CurrencyConstants(ExprPtr& L, ExprPtr& R, const SourcePos& Pos);
  ExprPtr MakeLiteral(Value V, const Type* T, const SourcePos& Pos);
  ExprPtr Fold(ExprPtr E);
  ExprPtr Coerce(ExprPtr E, const Type* To, const SourcePos& Pos);
  bool CanCoerce(const Expr* E, const Type* To) const;
  ExprPtr TypeCast(ExprPtr E, const Type* To, const SourcePos& Pos);
  ExprPtr ParseCall(Routine* R, const SourcePos& Pos, bool& HadParens);
  void ParseArgs(const Signature& Sig, std::vector<ArgSpec>& Out, const std::vector<int>& Slots,
                 Tok Close, const std::string& What);
  ExprPtr MemberOf(ExprPtr Obj, const Type* ClassT, const std::string& Name, const SourcePos& Pos);
  ExprPtr ClassMember(const ClassInfo* C, const std::string& Name, const SourcePos& Pos);
  ExprPtr ArrayCtor(ExprPtr SetLike, const Type* ArrT, const SourcePos& Pos);
  const Type* SetTypeOf(const Type* Elem);
  const Type* DynArrayOf(const Type* Elem);
  const Type* OrdinalBase(const Type* T) const;
  bool Compatible(const Type* A, const Type* B) const;
  bool IsRoutineName(const Expr* E) const;
  // Fails for a routine named without the arguments it needs (only a
  // procedure value may be made of it).
  void CheckValue(const Expr* E, const SourcePos& Pos) const;

  // --- intrinsics (IntrinsicChecks.cpp) ---
  // A call of intrinsic S: its arguments parsed and checked by its table row.
  ExprPtr ParseIntrinsic(const Symbol& S, const SourcePos& Pos);
  std::vector<ExprPtr> ParseArgList(size_t Min, size_t Max, const std::string& Name);

  Compiler& FC;
  Program& FP;
  std::vector<Token> FToks;
  size_t FPos = 0;
  std::deque<Symbol> FSymbols;
  std::deque<Scope> FScopes;
  Scope* FBuiltinScope = nullptr; // intrinsics and standard types
  Scope* FSystemScope = nullptr;  // host declarations
  Scope* FScope = nullptr;
  std::vector<WithScope> FWiths;
  Routine* FRoutine = nullptr;         // being compiled; null in the main block
  std::vector<Routine*> FOpenRoutines; // FRoutine and the routines around it
  int FLevel = 0;
  int FLoopDepth = 0;
  int FDepth = 0;
  int FExceptDepth = 0;
  int FCoercedDepth = 0; // deepest operand Coerce converted since MakeBinary began
  std::unordered_map<std::string, Routine*> FHostFunctions;
  std::unordered_map<const Type*, const Type*> FSetTypes, FDynTypes;
  std::vector<StmtPtr> FInit; // initialisations of globals
  const Type* FEmptySet = nullptr;
  const Type* FNilType = nullptr;
  const Type* FVoid = nullptr;
};

std::string UpperAscii(std::string S);

} // namespace kx::pascal
