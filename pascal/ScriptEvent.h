// Event properties: the host stores the script procedure a script assigned
// (Button.OnClick := DoClick, or @DoClick) in a ScriptEvent and fires it later
// with the event's arguments, var arguments included. The procedure runs in
// the runner that assigned it; when that runner is gone the handler is skipped.
#pragma once

#include "pascal/Compiler.h"
#include "pascal/HostObject.h"

#include <type_traits>

namespace kx::pascal {

// One argument of an event: a Variant or a host object. A var parameter's new
// value is written back into it.
struct EventArg {
  Variant V;
  HostObject* Obj = nullptr;
  bool IsObject = false;
  EventArg(HostObject* O) : Obj(O), IsObject(true) {}
  template <class X>
  requires(std::is_constructible_v<Variant, X> && !std::is_convertible_v<X, HostObject*>)
      EventArg(X&& Val)
      : V(std::forward<X>(Val)) {}
};

class ScriptEvent {
public:
  // The property's value: the stored procedure value (nil when none).
  const Value& Get() const { return FProc; }
  // Stores a procedure value; nil removes the handler.
  void Set(const Value& ProcValue);
  void Clear() { FProc = Value::Heap(VK::Proc, nullptr); }
  // A handler is set and its runner still lives.
  bool Assigned() const { return Target() != nullptr; }
  Runner* Target() const;
  // Runs the handler with one argument per parameter, converted to the
  // parameter types; false when nothing ran. Errors of the handler propagate.
  bool Invoke(std::vector<EventArg>& Args, Variant* Result = nullptr) const;
  bool Invoke(std::vector<EventArg>&& Args, Variant* Result = nullptr) const {
    return Invoke(Args, Result);
  }
  // The same with values already of the parameter types (by-reference
  // parameters refer to Args[I]).
  bool InvokeValues(std::vector<Value>& Args, Value* Result = nullptr) const;

private:
  Value FProc = Value::Heap(VK::Proc, nullptr);
};

// Declares an event property bound to a ScriptEvent member of the C++ class T:
// DeclareEvent(C, "TButton", "property OnClick: TNotifyEvent read write", &TButton::OnClick).
template <class T>
void DeclareEvent(Compiler& C, const std::string& Class, const std::string& Header,
                  ScriptEvent T::*Member) {
  C.DeclareProperty(
      Class, Header, [Member](HostCall& H) { H.Result = (SelfOf<T>(H).*Member).Get(); },
      [Member](HostCall& H) { (SelfOf<T>(H).*Member).Set(H.Arg(0)); });
}

} // namespace kx::pascal
