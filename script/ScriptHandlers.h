// Event properties of the program's classes. The model keeps its events as
// std::function; a script that assigns a procedure stores a callable that
// holds the procedure (a ScriptEvent): it runs in the runner that assigned
// it (whose error conversion names the module), passes var arguments back,
// and does nothing once that runner is gone. Reading the property gives the
// stored procedure back, nil when there is none or when the server set the
// handler itself; writing nil removes it.
#pragma once

#include "base/SharedLists.h"
#include "model/KxComponent.h"
#include "model/KxForm.h"
#include "pascal/ScriptEvent.h"
#include "script/ScriptApiHelpers.h"

#include <functional>
#include <memory>

namespace kx::api {

// The callable stored in a model event. Args turns the event's C++ arguments
// into script arguments and back.
template <class Fn>
struct TScriptHandler;

template <class... A>
struct TScriptHandler<std::function<void(A...)>> {
  std::shared_ptr<pascal::ScriptEvent> Event = std::make_shared<pascal::ScriptEvent>();
  void operator()(A... Args) const;
};

inline pascal::EventArg ObjArg(HostObject* O) {
  return pascal::EventArg(O);
}

// Sender, and other component arguments.
template <>
inline void TScriptHandler<TNotifyEvent>::operator()(TkxComponent* Sender) const {
  Event->Invoke({ObjArg(Sender)});
}
template <>
inline void TScriptHandler<TCreateFormEvent>::operator()(TkxComponent* Sender, TkxForm* Fm) const {
  Event->Invoke({ObjArg(Sender), ObjArg(Fm)});
}
template <>
inline void TScriptHandler<TValidateEvent>::operator()(TkxComponent* Sender, bool& Ok) const {
  std::vector<pascal::EventArg> Args{ObjArg(Sender), pascal::EventArg(Variant(Ok))};
  if (Event->Invoke(Args)) Ok = Args[1].V.AsBoolean();
}
template <>
inline void TScriptHandler<TFieldChangeEvent>::operator()(TkxComponent* Sender,
                                                          TkxComponent* Control,
                                                          const std::string& FieldName) const {
  Event->Invoke({ObjArg(Sender), ObjArg(Control), pascal::EventArg(Variant(FieldName))});
}
template <>
inline void TScriptHandler<TMsgButtonClickEvent>::operator()(TkxComponent* Sender,
                                                             TMsgDlgBtn Button) const {
  Event->Invoke({ObjArg(Sender), pascal::EventArg(Variant(int64_t(Button)))});
}
template <>
inline void TScriptHandler<TPrintEvent>::operator()(TkxComponent* Sender, TPrintActionType Action,
                                                    const std::string& SourceName,
                                                    const std::string& FieldName,
                                                    std::string& Value, bool& Accept) const {
  std::vector<pascal::EventArg> Args{ObjArg(Sender),
                                     pascal::EventArg(Variant(int64_t(Action))),
                                     pascal::EventArg(Variant(SourceName)),
                                     pascal::EventArg(Variant(FieldName)),
                                     pascal::EventArg(Variant(Value)),
                                     pascal::EventArg(Variant(Accept))};
  if (!Event->Invoke(Args)) return;
  Value = Args[4].V.AsString();
  Accept = Args[5].V.AsBoolean();
}

// The script value of a model event: the procedure a script stored, else nil.
template <class Fn>
pascal::Value HandlerValue(const Fn& F) {
  if (auto* S = F.template target<TScriptHandler<Fn>>()) return S->Event->Get();
  return pascal::ScriptEvent().Get();
}

// A model event made from a procedure value; empty for nil.
template <class Fn>
Fn HandlerOf(const pascal::Value& Proc) {
  TScriptHandler<Fn> S;
  S.Event->Set(Proc);
  if (!S.Event->Target()) return Fn();
  return Fn(std::move(S));
}

// Declares an event property bound to the std::function member Member of
// the host class T.
template <class T, class Fn>
void DeclareModelEvent(pascal::Compiler& C, const std::string& Class, const std::string& Name,
                       const std::string& Type, Fn T::*Member) {
  C.DeclareProperty(
      Class, "property " + Name + ": " + Type + " read write",
      [Member](HostCall& H) { H.Result = HandlerValue(pascal::SelfOf<T>(H).*Member); },
      [Member](HostCall& H) { pascal::SelfOf<T>(H).*Member = HandlerOf<Fn>(H.Arg(0)); });
}

} // namespace kx::api
