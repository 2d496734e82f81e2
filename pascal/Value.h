// Run-time values of the interpreter. A Value is one 16-byte slot: ordinals,
// currency (scaled) and reals inline, texts, aggregates, sets, Variants, objects
// and procedure values on the heap with a reference count. The compiler knows
// every slot's type, so nodes read the union directly; the kind tag only says
// which member owns a heap reference.
//
// Value semantics follow Pascal: strings are copy-on-write; records and static
// arrays keep their storage and assignment copies the contents into it (so a
// var parameter into one stays valid); dynamic arrays are shared references.
#pragma once

#include "base/Variant.h"

#include <bitset>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace kx::pascal {

enum class VK : uint8_t { None, Int, Float, Ref, Str, Agg, Set, Var, Obj, Proc };

// Reference-counted heap part of a value. A negative count marks an object that
// belongs to a compiled program (constants): it is shared by runners of all
// threads, so it is never counted and never changed in place.
struct HeapObj {
  int32_t Rc = 1;
  virtual ~HeapObj() = default;
  bool Immortal() const { return Rc < 0; }
};

inline void Retain(HeapObj* P) {
  if (P && P->Rc > 0) ++P->Rc;
}
inline void Release(HeapObj* P) {
  if (P && P->Rc > 0 && --P->Rc == 0) delete P;
}

class Value {
public:
  union {
    int64_t I;
    double D;
    HeapObj* P;
    Value* R;
  };
  VK K = VK::None;

  Value() : I(0) {}
  ~Value() {
    if (K >= VK::Str) Release(P);
  }
  Value(const Value& O) : I(O.I), K(O.K) {
    if (K >= VK::Str) Retain(P);
  }
  Value(Value&& O) noexcept : I(O.I), K(O.K) {
    O.K = VK::None;
    O.I = 0;
  }
  Value& operator=(const Value& O) {
    if (O.K >= VK::Str) Retain(O.P);
    HeapObj* Old = K >= VK::Str ? P : nullptr;
    I = O.I;
    K = O.K;
    Release(Old);
    return *this;
  }
  Value& operator=(Value&& O) noexcept {
    if (this == &O) return *this;
    HeapObj* Old = K >= VK::Str ? P : nullptr;
    I = O.I;
    K = O.K;
    O.K = VK::None;
    O.I = 0;
    Release(Old);
    return *this;
  }

  static Value Int(int64_t V) {
    Value R;
    R.K = VK::Int;
    R.I = V;
    return R;
  }
  static Value Float(double V) {
    Value R;
    R.K = VK::Float;
    R.D = V;
    return R;
  }
  // Takes over one reference of P (which may be null: the empty text, the
  // empty set, Unassigned, nil).
  static Value Heap(VK Kind, HeapObj* P) {
    Value R;
    R.K = Kind;
    R.P = P;
    return R;
  }
  void Reset() { *this = Value(); }
};

struct StrObj : HeapObj {
  std::string S;
  StrObj() = default;
  explicit StrObj(std::string Text) : S(std::move(Text)) {}
};

// Records, static arrays and dynamic arrays: their elements in order.
struct AggObj : HeapObj {
  std::vector<Value> E;
};

struct SetObj : HeapObj {
  std::bitset<256> Bits;
};

struct VarObj : HeapObj {
  Variant V;
  // An Integer (32 bits or fewer, signed) given to an array of const, as
  // Format needs to know: its %x and %u show 32 bits.
  bool Int32 = false;
  VarObj() = default;
  explicit VarObj(Variant X, bool AnInt32 = false) : V(std::move(X)), Int32(AnInt32) {}
};

struct ClassInfo;
struct Routine;
class Runner;

// A host object as scripts see it. The host decides what it points at and
// whether it still lives; using one that does not is a script error.
struct ObjectRef : HeapObj {
  virtual const ClassInfo* Class() const = 0;
  virtual bool Alive() const { return true; }
  // What "=" compares: two handles of the same object are equal.
  virtual const void* Identity() const { return this; }
};

// An exception as a script object: wraps the very C++ exception in flight, so
// that raising it again rethrows the same object.
struct ExceptionRef : ObjectRef {
  ExceptionRef(std::exception_ptr Ptr, const ClassInfo* Cls);
  const ClassInfo* Class() const override { return FClass; }
  const void* Identity() const override { return FObject; }
  const std::exception_ptr& Ptr() const { return FPtr; }
  std::string Message() const;
  void SetMessage(const std::string& Msg);

private:
  std::exception_ptr FPtr;
  const std::exception* FObject = nullptr;
  const ClassInfo* FClass;
};

// What a procedure value knows of the runner that made it: the runner clears
// Run when it goes, so an event handler the host keeps longer is skipped
// instead of running on a dead runner.
struct RunnerLink {
  Runner* Run = nullptr;
};

// A procedure value: a script routine (with the runner that made it, for
// events the host fires later) or a host routine.
struct ProcObj : HeapObj {
  const Routine* Code = nullptr;
  Value Self; // the object of an "of object" value, when there is one
  std::weak_ptr<RunnerLink> Owner;
};

// --- helpers -----------------------------------------------------------------

inline const std::string& EmptyString() {
  static const std::string E;
  return E;
}
inline const std::string& StrOf(const Value& V) {
  return V.P ? static_cast<StrObj*>(V.P)->S : EmptyString();
}
inline Value MakeStr(std::string S) {
  if (S.empty()) return Value::Heap(VK::Str, nullptr);
  return Value::Heap(VK::Str, new StrObj(std::move(S)));
}
// The text of V ready to be changed in place (copied first when shared).
std::string& MutableStr(Value& V);

inline AggObj* AggOf(const Value& V) {
  return static_cast<AggObj*>(V.P);
}
inline const Variant& VariantOf(const Value& V) {
  static const Variant Unassigned;
  return V.P ? static_cast<VarObj*>(V.P)->V : Unassigned;
}
inline Value MakeVariant(Variant X) {
  return Value::Heap(VK::Var, new VarObj(std::move(X)));
}
inline bool IsInt32Arg(const Value& V) {
  return V.P && static_cast<VarObj*>(V.P)->Int32;
}

} // namespace kx::pascal
