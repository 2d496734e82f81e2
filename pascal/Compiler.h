// The compiler facade of the script engine: preprocesses and compiles one
// module into an immutable Program, collecting messages with their type
// ("Error", "Warning", "Hint"), module and position. The host declares its
// API as Pascal header text, each declaration bound to its C++ callback in
// the same call: functions, types (enumerations, sets, records, procedure
// types), constants, variables, classes with parents, constructors, methods,
// properties (indexed, default, read-only or read-write, events), exception
// classes. It does so before compiling or from the uses handler when the
// compiler asks for the unit "SYSTEM". HostObject.h and ScriptEvent.h hold
// what the callbacks use. A member declared without a callback compiles and
// fails when it runs, naming the member.
#pragma once

#include "pascal/Preprocessor.h"
#include "pascal/Program.h"

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace kx::pascal {

struct CompilerMessage {
  std::string Text;           // the short message, without position
  std::string Type = "Error"; // "Error", "Warning" or "Hint"
  std::string Module;
  int Line = 0, Col = 0;
  std::string ToString() const; // "[Error] Module(3:5): text"
};

class Compiler;
class Parser;

// Unit names come upper-cased; "SYSTEM" is asked once at the start of every
// compilation. False rejects the unit.
using UsesHandler = std::function<bool(Compiler& C, const std::string& UnitName)>;
// Called when the script begins a procedure or function; a non-empty answer is
// a compile error with that text.
using FunctionStartHandler = std::function<std::string(const std::string& Name)>;

class Compiler {
public:
  Compiler();
  ~Compiler();
  Compiler(const Compiler&) = delete;
  Compiler& operator=(const Compiler&) = delete;

  void Define(const std::string& Symbol);
  void ClearDefines();
  void SetIncludeHandler(IncludeHandler H) { FOnInclude = std::move(H); }
  void SetDirectiveHandler(DirectiveHandler H) { FOnDirective = std::move(H); }
  void SetUsesHandler(UsesHandler H) { FOnUses = std::move(H); }
  void SetFunctionStartHandler(FunctionStartHandler H) { FOnFunctionStart = std::move(H); }

  // Host declarations. Made outside a compilation they hold for every later
  // one; made from the uses handler they hold for the current compilation.
  // A bad header or a name declared twice fails the compilation ("Duplicate
  // identifier '%s'").
  void DeclareFunction(const std::string& Header, HostFn Fn); // "function F(A: Integer): String"
  void DeclareType(const std::string& Name, const std::string& Decl); // "(a, b)", "array of String"
  void DeclareConst(const std::string& Name, const std::string& Expr);
  // A constant of a given type: ("toEOF", "Char", "#0"), ("clRed", "TColor", "$0000FF").
  void DeclareConst(const std::string& Name, const std::string& TypeName, const std::string& Expr);
  void DeclareVar(const std::string& Name, const std::string& TypeName);
  void DeclareClass(const std::string& Name, const std::string& Parent,
                    ExceptionFactory MakeException = {});
  // A class whose objects are the C++ class T (a HostObject): objects the host
  // hands to scripts get this script class by their C++ type.
  template <class T>
  void DeclareClass(const std::string& Name, const std::string& Parent) {
    DeclareClassOf(Name, Parent, typeid(T));
  }
  void DeclareClassOf(const std::string& Name, const std::string& Parent,
                      const std::type_info& CppType);
  // An exception class raised as (and caught from) the C++ exception E, which
  // is constructed from its message.
  template <class E>
  void DeclareException(const std::string& Name, const std::string& Parent = "Exception") {
    DeclareExceptionOf(
        Name, Parent, [](const std::string& Msg) { return std::make_exception_ptr(E(Msg)); },
        typeid(E));
  }
  void DeclareExceptionOf(const std::string& Name, const std::string& Parent, ExceptionFactory Make,
                          const std::type_info& CppType);
  // "function Add(S: String): Integer", "constructor Create(AOwner: TComponent); virtual".
  void DeclareMethod(const std::string& Class, const std::string& Header,
                     HostFn Fn); // "constructor Create" too
  // A method whose by-value String parameters refer to the caller's variable
  // when a variable is passed (Param::WriteBack): the host fills it in place.
  void DeclareMethodWriteBack(const std::string& Class, const std::string& Header, HostFn Fn);
  // "property Items[Index: Integer]: String read write; default" (read-only without
  // "write"). A writable property without Set compiles and fails when written.
  void DeclareProperty(const std::string& Class, const std::string& Header, HostFn Get,
                       HostFn Set = {});
  // The same from a name and a type list: the property type, then the index
  // types ("Variant String": Variant indexed by String).
  enum class Access { ReadOnly, ReadWrite };
  void DeclareProperty(const std::string& Class, const std::string& Name,
                       const std::string& TypeList, Access Mode, HostFn Get, HostFn Set = {},
                       bool IsDefault = false);

  // Scripts may declare functions of shared libraries ("external 'fn@lib.so'")
  // only when this is on; off, such a declaration is a compile error.
  void SetAllowExternal(bool On) { FAllowExternal = On; }
  bool AllowExternal() const { return FAllowExternal; }
  // True when a host function of that name (case-insensitive) is declared.
  bool IsHostFunction(const std::string& Name) const;

  // Compiles; false when an error was found. Never throws.
  bool Compile(const std::string& Text, const std::string& ModuleName = "");
  std::shared_ptr<const Program> Output() const { return FOutput; }
  const std::vector<CompilerMessage>& Messages() const { return FMessages; }
  // Adds a message to the current compilation (from handlers).
  void AddMessage(CompilerMessage M) { FMessages.push_back(std::move(M)); }
  // Forgets the last result and messages.
  void Clear();

private:
  friend class Parser;
  struct Decl {
    enum Kind { Function, Type, Const, Var, Class, Method, Property } K;
    std::string A, B, C;
    HostFn Fn, Fn2;
    ExceptionFactory Make;
    const std::type_info* CppType = nullptr;
    bool WriteBack = false;
  };
  void Apply(const Decl& D);

  std::vector<std::string> FDefines;
  IncludeHandler FOnInclude;
  DirectiveHandler FOnDirective;
  UsesHandler FOnUses;
  FunctionStartHandler FOnFunctionStart;
  bool FAllowExternal = false;
  std::vector<Decl> FPersistent;
  Parser* FActive = nullptr;
  std::shared_ptr<const Program> FOutput;
  std::vector<CompilerMessage> FMessages;
};

} // namespace kx::pascal
