#include "pascal/Runner.h"

#include "pascal/CallNodes.h"
#include "pascal/HostObject.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>

#include <pthread.h>

namespace kx::pascal {

std::string ErrorPlace::ToString() const {
  if (!Valid) return std::string();
  std::string S = FormatPos(Pos);
  if (!Routine.empty()) S += " in " + Routine;
  return S;
}

constinit thread_local ThreadRuns GThreadRuns;

namespace {

using Clock = std::chrono::steady_clock;

// Loop passes and calls between two readings of the clock.
constexpr int ChecksPerReading = 1024;

// The low end of the calling thread's stack, asked once per thread (for the
// main thread the platform reads the process's memory map); null when the
// platform does not tell.
const char* StackLowEnd() {
  thread_local const char* Low = [] {
    pthread_attr_t Attr;
    if (pthread_getattr_np(pthread_self(), &Attr) != 0) return static_cast<const char*>(nullptr);
    void* Addr = nullptr;
    size_t Size = 0;
    const int Rc = pthread_attr_getstack(&Attr, &Addr, &Size);
    pthread_attr_destroy(&Attr);
    return Rc == 0 ? static_cast<const char*>(Addr) : nullptr;
  }();
  return Low;
}

// What the thread's stack holds below Here, less a reserve for what a script
// does at its deepest call: evaluate an expression (the compiler bounds how
// deep), call host code and libraries. Unknown counts as unlimited.
size_t StackBudgetBelow(const char* Here) {
  const char* End = StackLowEnd();
  if (!End || Here <= End) return SIZE_MAX;
  const size_t Room = size_t(Here - End);
  constexpr size_t Reserve = 512u << 10;
  return Room > 2 * Reserve ? Room - Reserve : Room / 2;
}

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

} // namespace

void CheckDeadline() {
  ThreadRuns& T = GThreadRuns;
  T.Countdown = ChecksPerReading;
  const int64_t Now = NowNs();
  if (Now < T.Deadline) return;
  T.Expired = true;
  // The finally blocks the error passes through get a period of their own to
  // clean up; one that runs away too is stopped again.
  T.Deadline = Now + int64_t(T.Seconds) * 1000000000;
  RaiseRunTimeLimit();
}

void RaiseRunTimeLimit() {
  throw ERunTimeLimit("Script run time limit of " + std::to_string(GThreadRuns.Seconds) +
                      " s exceeded");
}

// One run the host started or a nested one (an event fired from host code a
// script called). The outermost one of its runner forgets the last error,
// tells the error hook when the run fails and takes part in the thread's
// runs: the first of those on the thread measures the native stack from
// here; each may bring the deadline forward.
class RunEntry {
public:
  RunEntry(Runner& R, const char* Base) : FRun(R), FOuter(R.FEntries == 0 && R.Depth == 0) {
    ++R.FEntries;
    if (!FOuter) return;
    R.ClearError();
    ThreadRuns& T = GThreadRuns;
    FSaved = T;
    if (T.Count++ == 0) {
      T.StackBase = Base;
      T.StackBudget = StackBudgetBelow(Base);
      T.Expired = false;
    }
    const uintptr_t From = reinterpret_cast<uintptr_t>(T.StackBase);
    const uintptr_t Room = std::min<uintptr_t>(R.Limits().MaxNativeStack, T.StackBudget);
    R.StackFloor = From > Room ? From - Room : 0;
    const int Limit = R.Limits().MaxRunTime;
    if (Limit <= 0) return;
    const int64_t Deadline = NowNs() + int64_t(Limit) * 1000000000;
    if (T.Timed && T.Deadline <= Deadline) return;
    T.Timed = true;
    T.Deadline = Deadline;
    T.Seconds = Limit;
    T.Countdown = ChecksPerReading;
  }
  ~RunEntry() {
    --FRun.FEntries;
    if (!FOuter) return;
    FRun.FFreed.clear();
    FRun.StackFloor = 0;
    // What a deep recursion grew is given back; the first chunk stays.
    FRun.FStack.Trim();
    ThreadRuns& T = GThreadRuns;
    if (--T.Count == 0) {
      T = ThreadRuns();
      return;
    }
    // An expired thread keeps its grace period and stays expired: the runs
    // further out must not catch the error either.
    if (T.Expired) return;
    T.Timed = FSaved.Timed;
    T.Deadline = FSaved.Deadline;
    T.Seconds = FSaved.Seconds;
  }
  // The exception the run leaves with.
  std::exception_ptr Failed() {
    std::exception_ptr P = std::current_exception();
    if (!FOuter) return P;
    // A host routine called by name has no statement to place its error.
    if (!FRun.FError.Valid && FRun.FHostOf == std::current_exception()) {
      FRun.FError.Host = FRun.FHost;
      FRun.FError.Source = ErrorSource::Host;
    }
    if (FRun.OnError) {
      try {
        FRun.OnError(P, FRun.FError);
      } catch (...) {
        // The hook must not replace the script's error.
      }
    }
    if (!FRun.ConvertError) return P;
    std::exception_ptr Q = FRun.ConvertError(P, FRun.FError);
    return Q ? Q : P;
  }

private:
  Runner& FRun;
  bool FOuter;
  ThreadRuns FSaved;
};

Runner::Runner(std::shared_ptr<const Program> Prog, RunLimits Limits)
    : FProg(std::move(Prog)), FLimits(Limits), FLink(std::make_shared<RunnerLink>()) {
  FLink->Run = this;
  FGlobals = std::make_unique<Value[]>(size_t(FProg->GlobalSlots()) + 1);
  for (auto& [Slot, T] : FProg->GlobalInit())
    InitValue(FGlobals[size_t(Slot)], T);
  if (FProg->Init()) {
    RunEntry E(*this, static_cast<const char*>(__builtin_frame_address(0)));
    Frame F{FGlobals.get(), nullptr, this, nullptr, 0};
    const_cast<Stmt*>(FProg->Init())->Exec(F);
  }
}

Runner::~Runner() {
  FLink->Run = nullptr;
  // Values may refer to each other's heap objects; free them before the stack,
  // and the objects scripts created after the handles to them.
  FGlobals.reset();
  FFreed.clear();
  FOwned.clear();
}

void Runner::RunMain() {
  if (!FProg->Main()) return;
  RunEntry E(*this, static_cast<const char*>(__builtin_frame_address(0)));
  try {
    Frame F{FGlobals.get(), nullptr, this, nullptr, 0};
    const_cast<Stmt*>(FProg->Main())->Exec(F);
  } catch (...) {
    std::rethrow_exception(E.Failed());
  }
}

Value Runner::Invoke(const Routine& R, std::vector<Value>& Args, Value* Self) {
  RunEntry E(*this, static_cast<const char*>(__builtin_frame_address(0)));
  try {
    if (Args.size() != R.Sig.Params.size())
      throw EScriptError("Wrong number of arguments for '" + R.Name +
                         "': " + std::to_string(Args.size()) + " given, " +
                         std::to_string(R.Sig.Params.size()) + " expected");
    Value Result;
    CallWithValues(*this, &R, Self, Args.data(), Result);
    return Result;
  } catch (...) {
    std::rethrow_exception(E.Failed());
  }
}

Value Runner::Call(const Routine& R, std::vector<Value> Args) {
  return Invoke(R, Args);
}

namespace {

// The arguments of a call by name: given Variants converted to the parameter
// types, missing trailing ones from their defaults (or zero values).
std::vector<Value> ArgsFor(const Routine& R, const std::vector<Variant>& Args) {
  if (Args.size() > R.Sig.Params.size())
    throw EScriptError("Too many arguments for '" + R.Name + "': " + std::to_string(Args.size()) +
                       " given, " + std::to_string(R.Sig.Params.size()) + " expected");
  std::vector<Value> Vals;
  for (size_t I = 0; I < Args.size(); ++I)
    Vals.push_back(FromVariant(Args[I], R.Sig.Params[I].T));
  for (size_t I = Vals.size(); I < R.Sig.Params.size(); ++I) {
    const Param& P = R.Sig.Params[I];
    if (P.HasDefault) {
      Vals.push_back(P.Default);
      continue;
    }
    Value V;
    InitValue(V, P.T);
    Vals.push_back(std::move(V));
  }
  return Vals;
}

} // namespace

bool Runner::TryCall(const std::string& Name, const std::vector<Variant>& Args, Variant* Result) {
  const Routine* R = FProg->FindRoutine(Name);
  if (!R) return false;
  std::vector<Value> Vals = ArgsFor(*R, Args);
  Value V = Invoke(*R, Vals);
  if (Result) *Result = R->Sig.Result ? ToVariant(V, R->Sig.Result) : Variant();
  return true;
}

bool Runner::TryCallRef(const std::string& Name, std::vector<Variant>& Args, Variant* Result) {
  const Routine* R = FProg->FindRoutine(Name);
  if (!R) return false;
  std::vector<Value> Vals = ArgsFor(*R, Args);
  Value V = Invoke(*R, Vals);
  for (size_t I = 0; I < Args.size(); ++I) {
    const Param& P = R->Sig.Params[I];
    if (P.Mode == ParamMode::Var || P.Mode == ParamMode::Out) Args[I] = ToVariant(Vals[I], P.T);
  }
  if (Result) *Result = R->Sig.Result ? ToVariant(V, R->Sig.Result) : Variant();
  return true;
}

bool Runner::GetGlobal(const std::string& Name, Value& Out) const {
  const GlobalVar* G = FProg->FindGlobal(Name);
  if (!G) return false;
  Out = FGlobals[size_t(G->Slot)];
  return true;
}

bool Runner::SetGlobal(const std::string& Name, const Value& V) {
  const GlobalVar* G = FProg->FindGlobal(Name);
  if (!G) return false;
  CopyInto(FGlobals[size_t(G->Slot)], V, G->T);
  return true;
}

bool Runner::GetGlobalVariant(const std::string& Name, Variant& Out) const {
  const GlobalVar* G = FProg->FindGlobal(Name);
  if (!G) return false;
  Out = ToVariant(FGlobals[size_t(G->Slot)], G->T);
  return true;
}

bool Runner::SetGlobalVariant(const std::string& Name, const Variant& V) {
  const GlobalVar* G = FProg->FindGlobal(Name);
  if (!G) return false;
  CopyInto(FGlobals[size_t(G->Slot)], FromVariant(V, G->T), G->T);
  return true;
}

bool Runner::SetGlobalObject(const std::string& Name, HostObject* Obj) {
  const GlobalVar* G = FProg->FindGlobal(Name);
  if (!G || G->T->Kind != TypeKind::Class) return false;
  if (Obj) {
    const ClassInfo* C = BoundClass(*FProg, Obj);
    if (C && !C->InheritsFrom(G->T->Class)) return false;
  }
  FGlobals[size_t(G->Slot)] = ObjectValue(*FProg, Obj, G->T->Class);
  return true;
}

HostObject* Runner::Adopt(std::unique_ptr<HostObject> Obj) {
  HostObject* Raw = Obj.get();
  if (Raw) FOwned.emplace(Raw, std::move(Obj));
  return Raw;
}

std::unique_ptr<HostObject> Runner::Release(HostObject* Obj) {
  auto It = FOwned.find(Obj);
  if (It == FOwned.end()) return nullptr;
  std::unique_ptr<HostObject> Out = std::move(It->second);
  FOwned.erase(It);
  return Out;
}

HostObject* Runner::View(const void* Part, HostObject& Owner,
                         const std::function<std::unique_ptr<HostObject>()>& Make) {
  const std::shared_ptr<HostLink>& OwnerLink = Owner.Link();
  auto It = FViews.find({Part, OwnerLink.get()});
  if (It != FViews.end() && It->second.View && It->second.View->Obj &&
      It->second.Owner.lock() == OwnerLink)
    return It->second.View->Obj;
  DropGoneViews();
  HostObject* Obj = Adopt(Make());
  if (Obj) FViews[{Part, OwnerLink.get()}] = {OwnerLink, Obj->Link()};
  return Obj;
}

void Runner::DropGoneViews() {
  for (auto It = FViews.begin(); It != FViews.end();) {
    HostObject* V = It->second.View ? It->second.View->Obj : nullptr;
    std::shared_ptr<HostLink> Owner = It->second.Owner.lock();
    if (V && Owner && Owner->Obj) {
      ++It;
      continue;
    }
    // A script that still holds such a view gets the freed-object error,
    // as it would from the view itself.
    if (V) FreeOwned(V);
    It = FViews.erase(It);
  }
}

bool Runner::FreeOwned(HostObject* Obj) {
  auto It = FOwned.find(Obj);
  if (It == FOwned.end()) return false;
  std::unique_ptr<HostObject> Gone = std::move(It->second);
  FOwned.erase(It);
  Gone->Detach();
  // A script may free the object whose host method is still running (the
  // Sender of the event it handles); the object dies when the run ends.
  if (FEntries > 0) {
    FFreed.push_back(std::move(Gone));
    return true;
  }
  Gone.reset();
  return true;
}

void Runner::NoteError(const SourcePos& Pos, const Routine* Rt) {
  std::exception_ptr P = std::current_exception();
  if (FError.Valid && FErrorOf == P) return;
  FError.Source = SourceOf(P);
  FErrorOf = P;
  FError.Pos = Pos;
  FError.Routine = Rt ? Rt->Name : std::string();
  FError.Host = FHostOf == P ? FHost : std::string();
  FError.Valid = true;
}

void Runner::NoteRaise(ErrorSource Source) {
  FRaisedOf = std::current_exception();
  FRaisedSource = Source;
}

ErrorSource Runner::SourceOf(const std::exception_ptr& P) const {
  if (FError.Valid && FErrorOf == P) return FError.Source;
  if (FRaisedOf == P) return FRaisedSource;
  if (FHostOf == P) return ErrorSource::Host;
  return ErrorSource::Interpreter;
}

void Runner::NoteHostError(const std::string& Member) {
  std::exception_ptr P = std::current_exception();
  // A script error inside an event the host fired is already placed.
  if ((FError.Valid && FErrorOf == P) || FHostOf == P) return;
  FHostOf = P;
  FHost = Member;
}

void Runner::ClearError() {
  FError = ErrorPlace();
  FErrorOf = nullptr;
  FHostOf = nullptr;
  FHost.clear();
  FRaisedOf = nullptr;
}

void Runner::Write(std::string_view Text) {
  if (Output) {
    Output(Text);
    return;
  }
  std::fwrite(Text.data(), 1, Text.size(), stdout);
}

} // namespace kx::pascal
