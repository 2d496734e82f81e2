// Host objects as scripts see them. A C++ class whose objects scripts use
// derives from HostObject (base/HostObject.h); scripts hold HostRef handles
// that share a small link with the object, which the object clears when it
// is destroyed. So a script that keeps a handle to an object the host has
// freed (or that it freed itself) gets a script error on use, never a
// dangling pointer. The host keeps objects that scripts may free through
// HostPtr, the same weak link.
//
// The helpers below are what host callbacks use: the typed Self of a method,
// object arguments, object results and constructors (objects a constructor
// makes belong to the runner until the script frees them).
#pragma once

#include "base/HostObject.h"
#include "pascal/Runner.h"
#include "pascal/Types.h"

#include <memory>
#include <string_view>
#include <typeinfo>

namespace kx::pascal {

// The objects themselves and their links live in base/ (the form components
// and the session are such objects); the engine names them as its own.
using ::kx::HostLink;
using ::kx::HostObject;

// A weak handle for the host: null once the object is gone.
template <class T>
class HostPtr {
public:
  HostPtr() = default;
  HostPtr(T* Obj) : FLink(Obj ? Obj->Link() : nullptr) {}
  T* get() const { return FLink && FLink->Obj ? static_cast<T*>(FLink->Obj) : nullptr; }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }

private:
  std::shared_ptr<HostLink> FLink;
};

// The script's handle of a host object.
struct HostRef : ObjectRef {
  HostRef(std::shared_ptr<HostLink> L, const ClassInfo* Cls) : FLink(std::move(L)), FClass(Cls) {}
  const ClassInfo* Class() const override { return FClass; }
  bool Alive() const override { return FLink->Obj != nullptr; }
  const void* Identity() const override { return FLink.get(); }
  HostObject* Object() const { return FLink->Obj; }

private:
  std::shared_ptr<HostLink> FLink;
  const ClassInfo* FClass;
};

// The script class bound to Obj's C++ type (or ScriptClassName); null when none.
const ClassInfo* BoundClass(const Program& Prog, HostObject* Obj);
// The script value of Obj (nil for null). Its class is the one its C++ type
// (or ScriptClassName) is bound to, else Declared.
Value ObjectValue(const Program& Prog, HostObject* Obj, const ClassInfo* Declared);
// The host object of a value: null for nil; raises for a freed object and for
// objects that are not host objects (exceptions). What names the use.
HostObject* ObjectOf(const Value& V, const std::string& What);
[[noreturn]] void RaiseWrongClass(const std::string& What, const std::type_info& Want);
[[noreturn]] void RaiseNilObject(const std::string& What);

template <class T>
T* ObjectAs(const Value& V, const std::string& What) {
  HostObject* O = ObjectOf(V, What);
  if (!O) return nullptr;
  T* X = dynamic_cast<T*>(O);
  if (!X) RaiseWrongClass(What, typeid(T));
  return X;
}

// The object a method or property is called on (never nil: the call checks).
template <class T>
T& SelfOf(HostCall& H) {
  T* X = H.Self ? ObjectAs<T>(*H.Self, "Self") : nullptr;
  if (!X) RaiseNilObject("Self");
  return *X;
}

// An object argument; null for nil.
template <class T>
T* ObjectArg(HostCall& H, size_t I) {
  return ObjectAs<T>(H.Arg(I), H.Sig.Params[I].Name);
}

// The result of a function or property getter of a class type.
void SetResultObject(HostCall& H, HostObject* Obj);

// A constructor's work: a new T owned by the runner, as the call's result.
template <class T, class... A>
T* CreateObject(HostCall& H, A&&... Args) {
  auto P = std::make_unique<T>(std::forward<A>(Args)...);
  T* Raw = P.get();
  H.Run.Adopt(std::move(P));
  SetResultObject(H, Raw);
  return Raw;
}

// A callback on the typed Self: Method<TList>([](TList& L, HostCall& H) {...}).
template <class T, class F>
HostFn Method(F Fn) {
  return [Fn = std::move(Fn)](HostCall& H) { Fn(SelfOf<T>(H), H); };
}

} // namespace kx::pascal
