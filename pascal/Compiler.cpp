/*
 * Turns host declarations and script text into a Program. The Declare calls pack their arguments
 * into a Decl and pass it to Apply, which stores it while no compilation runs and hands it to the
 * active Parser otherwise. Compile makes a new Program and Parser, replays the stored
 * declarations, asks the uses handler for SYSTEM, then preprocesses and parses. FActive is the
 * state they share: it says which of the two ways a declaration goes. A thrown error becomes a
 * message, and a result is published only when parsing ends without one.
 */
#include "pascal/Compiler.h"

#include "pascal/Parser.h"

namespace kx::pascal {

std::string CompilerMessage::ToString() const {
  return "[" + Type + "] " + Module + "(" + std::to_string(Line) + ":" + std::to_string(Col) +
         "): " + Text;
}

Compiler::Compiler() = default;
Compiler::~Compiler() = default;

void Compiler::Define(const std::string& Symbol) {
  FDefines.push_back(Symbol);
}
void Compiler::ClearDefines() {
  FDefines.clear();
}

// Nothing is checked while storing, so a bad header given outside a compilation shows up only when
// Compile replays it. The meaning of A, B and C depends on K: for a Const they are name,
// expression and type name, for a Method class and header.
void Compiler::Apply(const Decl& D) {
  if (!FActive) {
    FPersistent.push_back(D);
    return;
  }
  switch (D.K) {
  case Decl::Function:
    FActive->HostFunction(D.A, D.Fn);
    break;
  case Decl::Type:
    FActive->HostType(D.A, D.B);
    break;
  case Decl::Const:
    FActive->HostConst(D.A, D.B, D.C);
    break;
  case Decl::Var:
    FActive->HostVar(D.A, D.B);
    break;
  case Decl::Class:
    FActive->HostClass(D.A, D.B, D.Make, D.CppType);
    break;
  case Decl::Method:
    FActive->HostMethod(D.A, D.B, D.Fn, D.WriteBack);
    break;
  case Decl::Property:
    FActive->HostProperty(D.A, D.B, D.Fn, D.Fn2);
    break;
  }
}

void Compiler::DeclareFunction(const std::string& Header, HostFn Fn) {
  Apply(Decl{Decl::Function, Header, "", "", std::move(Fn), {}, {}});
}
void Compiler::DeclareType(const std::string& Name, const std::string& T) {
  Apply(Decl{Decl::Type, Name, T, "", {}, {}, {}});
}
void Compiler::DeclareConst(const std::string& Name, const std::string& E) {
  Apply(Decl{Decl::Const, Name, E, "", {}, {}, {}});
}
void Compiler::DeclareConst(const std::string& Name, const std::string& TypeName,
                            const std::string& E) {
  Apply(Decl{Decl::Const, Name, E, TypeName, {}, {}, {}});
}
void Compiler::DeclareVar(const std::string& Name, const std::string& T) {
  Apply(Decl{Decl::Var, Name, T, "", {}, {}, {}});
}
void Compiler::DeclareClass(const std::string& Name, const std::string& Parent,
                            ExceptionFactory Make) {
  Apply(Decl{Decl::Class, Name, Parent, "", {}, {}, std::move(Make)});
}
void Compiler::DeclareClassOf(const std::string& Name, const std::string& Parent,
                              const std::type_info& CppType) {
  Decl D{Decl::Class, Name, Parent, "", {}, {}, {}};
  D.CppType = &CppType;
  Apply(D);
}
void Compiler::DeclareExceptionOf(const std::string& Name, const std::string& Parent,
                                  ExceptionFactory Make, const std::type_info& CppType) {
  Decl D{Decl::Class, Name, Parent, "", {}, {}, std::move(Make)};
  D.CppType = &CppType;
  Apply(D);
}
void Compiler::DeclareMethod(const std::string& Class, const std::string& Header, HostFn Fn) {
  Apply(Decl{Decl::Method, Class, Header, "", std::move(Fn), {}, {}});
}
void Compiler::DeclareMethodWriteBack(const std::string& Class, const std::string& Header,
                                      HostFn Fn) {
  Decl D{Decl::Method, Class, Header, "", std::move(Fn), {}, {}};
  D.WriteBack = true;
  Apply(D);
}
void Compiler::DeclareProperty(const std::string& Class, const std::string& Header, HostFn Get,
                               HostFn Set) {
  Apply(Decl{Decl::Property, Class, Header, "", std::move(Get), std::move(Set), {}});
}

void Compiler::DeclareProperty(const std::string& Class, const std::string& Name,
                               const std::string& TypeList, Access Mode, HostFn Get, HostFn Set,
                               bool IsDefault) {
  // "Variant String" becomes "property Name[I1: String]: Variant read write".
  std::vector<std::string> Words;
  size_t P = 0;
  while (P < TypeList.size()) {
    size_t B = TypeList.find_first_not_of(" \t", P);
    if (B == std::string::npos) break;
    size_t E = TypeList.find_first_of(" \t", B);
    if (E == std::string::npos) E = TypeList.size();
    Words.push_back(TypeList.substr(B, E - B));
    P = E;
  }
  // The first word is the property's own type, so index types start at Words[1]: "Variant String
  // Integer" for Items gives "property Items[I1: String; I2: Integer]: Variant read".
  std::string H = "property " + Name;
  if (Words.size() > 1) {
    H += "[";
    for (size_t I = 1; I < Words.size(); ++I)
      H += (I > 1 ? "; I" : "I") + std::to_string(I) + ": " + Words[I];
    H += "]";
  }
  H += ": " + (Words.empty() ? std::string("?") : Words[0]) + " read";
  if (Mode == Access::ReadWrite) H += " write";
  if (IsDefault) H += "; default";
  DeclareProperty(Class, H, std::move(Get), std::move(Set));
}

// During a compilation the parser answers, because declarations made from the uses handler reach
// it and never enter FPersistent.
bool Compiler::IsHostFunction(const std::string& Name) const {
  if (FActive) return FActive->IsHostFunction(Name);
  std::string U = UpperAscii(Name);
  for (const Decl& D : FPersistent) {
    if (D.K != Decl::Function) continue;
    // The name follows "procedure " or "function ".
    std::string H = UpperAscii(D.A);
    size_t P = H.find(' ');
    if (P == std::string::npos) continue;
    size_t B = H.find_first_not_of(' ', P);
    // For "FUNCTION TRIM(S: STRING)" P is 8, B is 9 and E is 13, which cuts out "TRIM". A header
    // that ends with the name leaves E at npos, and substr then takes the rest of the string.
    size_t E = H.find_first_of(" (:;", B);
    if (H.substr(B, E - B) == U) return true;
  }
  return false;
}

// Only this object's reference to the Program is dropped; a caller still holding the pointer from
// Output keeps its Program alive.
void Compiler::Clear() {
  FOutput.reset();
  FMessages.clear();
}

bool Compiler::Compile(const std::string& Text, const std::string& ModuleName) {
  Clear();
  auto Prog = std::make_shared<Program>();
  Parser P(*this, *Prog);
  // Must be set before the replay below. With FActive null, Apply would append to FPersistent
  // while the loop is walking over it.
  FActive = &P;
  // Clears FActive on each way out, the returns in the catch blocks included. R is declared after
  // P and so is destroyed first, which means FActive never points to a dead parser.
  struct Reset {
    Parser*& A;
    ~Reset() { A = nullptr; }
  } R{FActive};
  try {
    // Replay keeps the order in which the host declared things, so a class reaches the parser
    // before methods declared after it.
    for (const Decl& D : FPersistent) {
      Parser* Saved = FActive;
      Apply(D);
      FActive = Saved;
    }
    // Runs after the replay and before the script is read, so what the handler declares can build
    // on the stored declarations and is known when parsing starts. Without a handler there is no
    // check.
    if (FOnUses && !FOnUses(*this, "SYSTEM"))
      throw ECompileError("Unknown unit 'SYSTEM'", SourcePos{});
    Preprocessor Pre(Prog->FModuleNames);
    Pre.Define("KEXORA");
    for (const std::string& D : FDefines)
      Pre.Define(D);
    Pre.SetIncludeHandler(FOnInclude);
    Pre.SetDirectiveHandler(FOnDirective);
    std::vector<Token> Tokens = Pre.Run(Text, ModuleName);
    P.Run(std::move(Tokens));
  } catch (const ECompileError& E) {
    CompilerMessage M;
    M.Text = E.Text();
    M.Module = E.Pos().ModuleName();
    M.Line = E.Pos().Line;
    M.Col = E.Pos().Col;
    FMessages.push_back(std::move(M));
    return false;
  } catch (const std::exception& E) {
    // These exceptions carry no source position, so Line and Col stay 0 and the module is the name
    // the caller passed.
    CompilerMessage M;
    M.Text = E.what();
    M.Module = ModuleName;
    FMessages.push_back(std::move(M));
    return false;
  }
  // Reached only without an exception. After a failure Output stays null, because Clear dropped
  // the previous result at the start.
  FOutput = std::move(Prog);
  return true;
}

} // namespace kx::pascal
