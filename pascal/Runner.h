// A runner executes one compiled program for one user: it owns the program's
// global variables and the value stack of its calls. Procedures and functions
// are found by name case-insensitively and called with Variant arguments.
// A runner is used by one thread at a time; runners of one program run in
// parallel.
#pragma once

#include "pascal/Program.h"

#include <functional>
#include <memory>
#include <string_view>

namespace kx::pascal {

// Bounds that turn runaway scripts into script errors instead of crashes.
struct RunLimits {
  int MaxDepth = 4000;              // nested script calls
  size_t MaxNativeStack = 6u << 20; // bytes of the thread's stack the interpreter may use
  int64_t MaxArrayLength = int64_t(1) << 27;
  size_t MaxStringLength = size_t(1) << 30;
};

// Where a run-time error happened: the innermost statement that failed.
struct ErrorPlace {
  SourcePos Pos;
  std::string Routine; // empty for the main block
  bool Valid = false;
};

class ValueStack;
struct Frame;

class Runner {
public:
  explicit Runner(std::shared_ptr<const Program> Prog, RunLimits Limits = {});
  ~Runner();
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  const Program& Prog() const { return *FProg; }
  const RunLimits& Limits() const { return FLimits; }

  // Runs the main block (begin ... end.) when the program has one.
  void RunMain();
  bool HasRoutine(const std::string& Name) const { return FProg->FindRoutine(Name) != nullptr; }
  // Calls a script routine with the arguments converted to its parameter types;
  // false when there is none. Errors propagate as exceptions (ErrorAt() tells where).
  bool TryCall(const std::string& Name, const std::vector<Variant>& Args,
               Variant* Result = nullptr);
  // Calls a routine with values already of its parameter types.
  Value Call(const Routine& R, std::vector<Value> Args);

  // Global variables by name; false when the program declares none of that name.
  bool GetGlobal(const std::string& Name, Value& Out) const;
  bool SetGlobal(const std::string& Name, const Value& V);

  // Write and WriteLn go here (standard output when not set).
  std::function<void(std::string_view)> Output;
  const ErrorPlace& ErrorAt() const { return FError; }

  // --- used by the interpreter ---
  Value* GlobalSlots() { return FGlobals.get(); }
  ValueStack& Stack() { return *FStack; }
  int Depth = 0;
  const char* StackBase = nullptr;
  void NoteError(const SourcePos& Pos, const Routine* Rt);
  void ClearError();
  void Write(std::string_view Text);
  std::vector<std::exception_ptr> Handling; // exceptions whose handlers run (innermost last)

private:
  void EnterRun(const char* Base);
  std::shared_ptr<const Program> FProg;
  RunLimits FLimits;
  std::unique_ptr<Value[]> FGlobals;
  std::unique_ptr<ValueStack> FStack;
  ErrorPlace FError;
  std::exception_ptr FErrorOf; // the exception FError belongs to
};

} // namespace kx::pascal
