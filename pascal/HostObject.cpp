/*
 * Converts between C++ host objects and the script values that stand for them. Going out,
 * ObjectValue picks a script class and wraps the object's weak link in a new HostRef; coming back,
 * ObjectOf checks that the handle is a live host object before giving its pointer. SetResultObject
 * applies the first path to a call's result.
 */
#include "pascal/HostObject.h"

#include "pascal/Errors.h"
#include "pascal/Program.h"

namespace kx::pascal {

const ClassInfo* BoundClass(const Program& Prog, HostObject* Obj) {
  const ClassInfo* C = nullptr;
  std::string_view Name = Obj->ScriptClassName();
  if (!Name.empty()) C = Prog.FindClass(std::string(Name));
  // typeid of the dereferenced object gives its dynamic type, so a derived object finds its own
  // binding.
  return C ? C : Prog.FindClassOf(typeid(*Obj));
}

Value ObjectValue(const Program& Prog, HostObject* Obj, const ClassInfo* Declared) {
  if (!Obj) return Value::Heap(VK::Obj, nullptr);
  const ClassInfo* C = BoundClass(Prog, Obj);
  // A class that does not fit the declared type would break the type checks
  // the compiler made, so the declared class wins then.
  if (!C || (Declared && !C->InheritsFrom(Declared))) C = Declared;
  // Reached when neither a binding nor a declared class exists.
  if (!C) C = Prog.FindClass("TObject");
  return Value::Heap(VK::Obj, new HostRef(Obj->Link(), C));
}

HostObject* ObjectOf(const Value& V, const std::string& What) {
  if (!V.P) return nullptr;
  // A nil value was returned above; other objects, such as exceptions, fail this cast.
  auto* R = dynamic_cast<HostRef*>(static_cast<ObjectRef*>(V.P));
  if (!R) throw EInvalidCast("'" + What + "' is not a host object");
  if (!R->Alive()) throw EAccessViolation("Access to a freed object ('" + What + "')");
  return R->Object();
}

void RaiseWrongClass(const std::string& What, const std::type_info&) {
  throw EInvalidCast("'" + What + "' is not an object of the expected class");
}

void RaiseNilObject(const std::string& What) {
  throw EAccessViolation("Access violation: '" + What + "' is nil");
}

void SetResultObject(HostCall& H, HostObject* Obj) {
  // The call's own class takes precedence over the signature's result type.
  const ClassInfo* Declared = H.Class;
  if (!Declared && H.Sig.Result && H.Sig.Result->Kind == TypeKind::Class)
    Declared = H.Sig.Result->Class;
  H.Result = ObjectValue(H.Run.Prog(), Obj, Declared);
}

} // namespace kx::pascal
