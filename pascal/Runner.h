// A runner executes one compiled program for one user: it owns the program's
// global variables and the value stack of its calls. Procedures and functions
// are found by name case-insensitively and called with Variant arguments.
// A runner is used by one thread at a time; runners of one program run in
// parallel.
#pragma once

#include "pascal/Program.h"
#include "pascal/ValueStack.h"

#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace kx {
class HostObject;
struct HostLink;
} // namespace kx

namespace kx::pascal {

using ::kx::HostLink;
using ::kx::HostObject;

// Bounds that turn runaway scripts into script errors instead of crashes.
struct RunLimits {
  int MaxDepth = 4000; // nested script calls
  // Bytes of the thread's stack the interpreter may use, counted from the
  // thread's outermost run, so runs nested through host code in other
  // runners count too.
  size_t MaxNativeStack = 6u << 20;
  int64_t MaxArrayLength = int64_t(1) << 27;
  size_t MaxStringLength = size_t(1) << 30;
  // Seconds a run the host started may take; 0: no limit. Checked at loop
  // back-edges and calls; a run over it ends with ERunTimeLimit, which no
  // except block of the run catches (finally blocks run). Runs nested in
  // another run on the same thread share the earliest deadline.
  int MaxRunTime = 0;
};

// How a run-time error came about, which decides what the host makes of it.
enum class ErrorSource : uint8_t {
  Interpreter, // the interpreter's own error: division by zero, range, nil, stack,
               // RaiseException, the run-time limit
  Host,        // C++ code of a host member raised it (an exception object)
  Script,      // the script raised an exception object ("raise E.Create(...)")
};

// Where a run-time error happened: the innermost statement that failed.
struct ErrorPlace {
  SourcePos Pos;
  std::string Routine; // the script routine; empty for the main block
  std::string Host;    // the host member whose C++ code raised it ("TList.Add"), if any
  ErrorSource Source = ErrorSource::Interpreter;
  bool Valid = false;
  std::string Module() const { return Pos.ModuleName(); }
  // "Module(3:5) in Routine", for logs and messages.
  std::string ToString() const;
};

// Told when a run started by the host (not a nested one) ends with an error,
// before the exception propagates; At says where it arose.
using ErrorHook = std::function<void(const std::exception_ptr& E, const ErrorPlace& At)>;
// Gives the exception a failed run the host started leaves with, in place of
// E (which it may return unchanged).
using ErrorConverter =
    std::function<std::exception_ptr(const std::exception_ptr& E, const ErrorPlace& At)>;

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
  // The same; var and out parameters are written back into Args.
  bool TryCallRef(const std::string& Name, std::vector<Variant>& Args, Variant* Result = nullptr);
  // Calls a routine with values already of its parameter types.
  Value Call(const Routine& R, std::vector<Value> Args);
  // The same with Args[I] itself as the variable of a by-reference parameter,
  // and Self as the object of a method value.
  Value Invoke(const Routine& R, std::vector<Value>& Args, Value* Self = nullptr);

  // Global variables by name; false when the program declares none of that name.
  bool GetGlobal(const std::string& Name, Value& Out) const;
  bool SetGlobal(const std::string& Name, const Value& V);
  // The same as Variants, converted as calls by name convert (EVariantError
  // when the value does not fit).
  bool GetGlobalVariant(const std::string& Name, Variant& Out) const;
  bool SetGlobalVariant(const std::string& Name, const Variant& V);
  // A host object (or nil) into a global of a class type ("Self", "Session");
  // false, changing nothing, when there is no such global, its type is not a
  // class, or the object's class does not fit it.
  bool SetGlobalObject(const std::string& Name, HostObject* Obj);

  // Write and WriteLn go here (standard output when not set).
  std::function<void(std::string_view)> Output;
  // Called when a run started by the host ends with an error.
  ErrorHook OnError;
  // Then decides what leaves the run (every run the host starts: calls by
  // name, event handlers, the initialisation); not set, the error itself.
  ErrorConverter ConvertError;
  const ErrorPlace& ErrorAt() const { return FError; }

  // Objects scripts created: the runner owns them until a script frees them,
  // and frees the rest when it goes.
  HostObject* Adopt(std::unique_ptr<HostObject> Obj);
  // Frees an object the runner owns; false (nothing done) for any other.
  bool FreeOwned(HostObject* Obj);
  // Hands an object the runner owns over to the caller (a node attached to a
  // JSON tree now belongs to the tree); null when the runner does not own it.
  std::unique_ptr<HostObject> Release(HostObject* Obj);
  bool Owns(HostObject* Obj) const { return FOwned.count(Obj) != 0; }
  // An object the runner owns that stands for Part of Owner (a view of a
  // list some object keeps), one per part and owner: Make runs when there is
  // none yet or the one made before was freed. Making one frees the views
  // whose owners are gone, so a runner that lives long does not keep one for
  // every object it ever saw.
  HostObject* View(const void* Part, HostObject& Owner,
                   const std::function<std::unique_ptr<HostObject>()>& Make);
  // Procedure values made by this runner hold it (see RunnerLink).
  const std::shared_ptr<RunnerLink>& Link() const { return FLink; }

  // --- used by the interpreter ---
  Value* GlobalSlots() { return FGlobals.get(); }
  ValueStack& Stack() { return FStack; }
  int Depth = 0;
  // While a run is in progress: the lowest address of the native stack its
  // calls may reach (see RunLimits::MaxNativeStack); 0: no bound.
  uintptr_t StackFloor = 0;
  void NoteError(const SourcePos& Pos, const Routine* Rt);
  void NoteHostError(const std::string& Member); // C++ code of a host member raised
  // A raise statement throws the exception in flight; it came about as Source.
  void NoteRaise(ErrorSource Source);
  // How the exception P came about, as far as this runner saw it.
  ErrorSource SourceOf(const std::exception_ptr& P) const;
  void ClearError();
  void Write(std::string_view Text);
  std::vector<std::exception_ptr> Handling; // exceptions whose handlers run (innermost last)
  std::vector<ErrorSource> HandlingSources; // how each of them came about

private:
  friend class RunEntry;
  std::shared_ptr<const Program> FProg;
  RunLimits FLimits;
  std::unique_ptr<Value[]> FGlobals;
  ValueStack FStack;
  ErrorPlace FError;
  std::exception_ptr FErrorOf; // the exception FError belongs to
  std::exception_ptr FHostOf;  // the exception FHost belongs to
  std::string FHost;
  std::exception_ptr FRaisedOf; // the exception a raise statement threw
  ErrorSource FRaisedSource = ErrorSource::Script;
  int FEntries = 0; // runs in progress, nested ones included
  std::shared_ptr<RunnerLink> FLink;
  std::unordered_map<HostObject*, std::unique_ptr<HostObject>> FOwned;
  std::vector<std::unique_ptr<HostObject>> FFreed; // freed during the current run
  // By the part and its owner's link; the entry holds the owner's link
  // weakly, to tell a gone owner and an address used again.
  struct ViewEntry {
    std::weak_ptr<HostLink> Owner;
    std::shared_ptr<HostLink> View;
  };
  std::map<std::pair<const void*, const HostLink*>, ViewEntry> FViews;
  void DropGoneViews();
};

} // namespace kx::pascal
