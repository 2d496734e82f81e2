// A dynamic_cast for the form components that remembers its answer per
// dynamic type. Reading a design or rendering a page asks the same
// component "are you a T?" for two dozen classes per property; a failed
// dynamic_cast walks the whole class tree comparing type names, and that was
// most of the time of a form copy. Within one complete object the offset
// from the component to its T part is fixed by its most derived class, so
// it is looked up once per class and thread, and kept in a small table per
// target class in front of the lookup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <typeinfo>
#include <type_traits>
#include <unordered_map>

namespace kx {

namespace detail {

constexpr std::ptrdiff_t NoCast = PTRDIFF_MIN;

template <class Target, class Source>
std::ptrdiff_t CastOffset(Source& Obj) {
  constexpr unsigned SlotBits = 6;
  struct TMemo {
    const std::type_info* Type[1u << SlotBits] = {};
    std::ptrdiff_t Offset[1u << SlotBits] = {};
    std::unordered_map<const std::type_info*, std::ptrdiff_t> Known;
  };
  thread_local TMemo Memo;
  const std::type_info* Type = &typeid(Obj);
  const unsigned Slot =
      unsigned((uintptr_t(Type) * UINT64_C(0x9E3779B97F4A7C15)) >> (64 - SlotBits));
  if (Memo.Type[Slot] == Type) return Memo.Offset[Slot];
  std::ptrdiff_t Offset;
  auto It = Memo.Known.find(Type);
  if (It != Memo.Known.end()) {
    Offset = It->second;
  } else {
    auto* P = dynamic_cast<Target*>(&Obj);
    Offset = P ? reinterpret_cast<const char*>(P) - reinterpret_cast<const char*>(&Obj) : NoCast;
    Memo.Known.emplace(Type, Offset);
  }
  Memo.Type[Slot] = Type;
  Memo.Offset[Slot] = Offset;
  return Offset;
}

} // namespace detail

// dynamic_cast<T*>(C) of a fully built object; null stays null. T may be
// const; so may the component.
template <class T, class C>
T* ComponentCast(C* Obj) {
  static_assert(std::is_polymorphic_v<C>);
  static_assert(std::is_const_v<T> || !std::is_const_v<C>, "the cast would drop const");
  if (!Obj) return nullptr;
  using Plain = std::remove_const_t<C>;
  using Target = std::remove_const_t<T>;
  std::ptrdiff_t Offset = detail::CastOffset<Target>(const_cast<Plain&>(*Obj));
  if (Offset == detail::NoCast) return nullptr;
  using Bytes = std::conditional_t<std::is_const_v<C>, const char, char>;
  return reinterpret_cast<T*>(reinterpret_cast<Bytes*>(Obj) + Offset);
}

// dynamic_cast<T&>(C): std::bad_cast when C is no T.
template <class T, class C>
T& ComponentRef(C& Obj) {
  T* P = ComponentCast<T>(&Obj);
  if (!P) throw std::bad_cast();
  return *P;
}

} // namespace kx
