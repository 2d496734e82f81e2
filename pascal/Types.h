// Compile-time descriptions the interpreter shares with the compiler: types,
// routine signatures, routines, host classes and their members. All of them
// belong to a compiled Program (or to the HostLibrary that declared them) and
// are immutable once compilation ends.
#pragma once

#include "pascal/Token.h"
#include "pascal/Value.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kx::pascal {

enum class TypeKind : uint8_t {
  Void,
  Integer, // all integer types and their subranges
  Boolean,
  Char,
  Enum,
  Float, // Single, Double, Extended, TDateTime
  Currency,
  String,
  Variant,
  Set,
  Record,
  Array,    // static array
  DynArray, // also the open array parameters and array of const
  Proc,     // procedural type, plain or "of object"
  Class,    // host classes
  Nil,      // the type of nil
  TypeRef,  // a type name used as a value (typecasts, Low(TEnum), TFoo.Create)
};

// How an integer type stores: values are computed in 64 bits and wrap to the
// variable's width when stored, as Pascal without overflow checks does.
enum class IntWidth : uint8_t { I64, S8, U8, S16, U16, S32, U32 };

struct Type;
struct Field {
  std::string Name;
  const Type* T = nullptr;
};

enum class ParamMode : uint8_t { Value, Const, Var, Out };

struct Param {
  std::string Name;
  const Type* T = nullptr;
  ParamMode Mode = ParamMode::Value;
  bool HasDefault = false;
  Value Default;
  // A by-value String parameter of a host method that refers to the caller's
  // variable when the argument is one, so the host can fill it in place (a
  // stream's Read(Buffer: string; ...)); any other argument is passed as a
  // copy, as by value.
  bool WriteBack = false;
  // Passed as a reference (two slots: the reference and a keep-alive value).
  bool ByRef() const;
};

struct Signature {
  std::vector<Param> Params;
  const Type* Result = nullptr; // null for a procedure
  bool OfObject = false;
};

struct Type {
  TypeKind Kind = TypeKind::Void;
  std::string Name;
  IntWidth Width = IntWidth::I64;
  int64_t Low = 0, High = 0; // ordinals; the index range of a static array
  bool IsDate = false;       // TDateTime: a Float that becomes a date Variant
  bool IsSingle = false;
  bool IsOpen = false;         // open array parameter type
  bool IsConstArray = false;   // array of const (elements are Variants)
  size_t MaxLen = 0;           // string[N]: a text stored into it is cut to N bytes
  const Type* Elem = nullptr;  // array element, set element
  const Type* Base = nullptr;  // the enumeration of an enum subrange
  const Type* Index = nullptr; // static array index type
  std::vector<Field> Fields;   // record
  std::vector<std::string> EnumNames;
  Signature Sig; // Proc
  const ClassInfo* Class = nullptr;
  const Type* Referred = nullptr; // TypeRef: the type named

  bool IsOrdinal() const {
    return Kind == TypeKind::Integer || Kind == TypeKind::Boolean || Kind == TypeKind::Char ||
           Kind == TypeKind::Enum;
  }
  bool IsNumeric() const {
    return Kind == TypeKind::Integer || Kind == TypeKind::Float || Kind == TypeKind::Currency;
  }
  // Records and static arrays own their storage (see Value.h).
  bool IsAggregate() const { return Kind == TypeKind::Record || Kind == TypeKind::Array; }
  int64_t Count() const { return High - Low + 1; }
  int FieldIndex(const std::string& Name) const; // -1 when none (case-insensitive)
};

std::string TypeName(const Type* T);

// --- host binding points -------------------------------------------------------

// One call from a script into the host: the arguments as the declared header
// gives them (a var parameter is a reference: use Arg(), which follows it).
struct HostCall {
  Runner& Run;
  Value* Self; // the object of a method call, null for a global function
  Value* Args; // one slot per parameter (by-reference parameters take two)
  const Signature& Sig;
  Value& Result;
  const std::vector<int>& ArgSlots;
  const ClassInfo* Class = nullptr; // the class a constructor was called on
  Value& Arg(size_t I) const {
    Value& V = Args[ArgSlots[I]];
    return V.K == VK::Ref ? *V.R : V;
  }
  size_t Count() const { return Sig.Params.size(); }
  // Conversions of arguments and results at the boundary.
  Variant ArgVariant(size_t I) const;
  void SetResult(const Variant& V);
  void SetArg(size_t I, const Variant& V); // var and out parameters
};

using HostFn = std::function<void(HostCall&)>;

struct MethodInfo {
  std::string Name;
  Signature Sig;
  HostFn Fn; // empty: declared but not bound (fails when called)
  bool IsConstructor = false;
  bool NilSelfOk = false; // called on nil it does nothing (Free)
};

struct PropertyInfo {
  std::string Name;
  const Type* T = nullptr;
  std::vector<Param> Index; // an indexed property's parameters
  HostFn Get, Set;          // Set empty: read-only
  bool IsDefault = false;
  bool SetUnbound = false; // declared writable without a binding: Set fails when it runs
};

// Constructs a host exception from its message, for exception classes.
using ExceptionFactory = std::function<std::exception_ptr(const std::string& Msg)>;

struct ClassInfo {
  std::string Name;
  const ClassInfo* Parent = nullptr;
  const Type* ClassType = nullptr; // the script type of this class
  std::vector<MethodInfo> Methods;
  std::vector<PropertyInfo> Properties;
  ExceptionFactory MakeException; // set for exception classes

  bool InheritsFrom(const ClassInfo* Other) const;
  const MethodInfo* FindMethod(const std::string& Name) const;     // searches parents
  const PropertyInfo* FindProperty(const std::string& Name) const; // searches parents
  const PropertyInfo* DefaultProperty() const;
};

class Stmt;
class Compound;

// A script routine or a host function. The frame layout is fixed by the compiler:
// parameters first, then the result, then locals and temporaries.
struct Routine {
  std::string Name;
  SourcePos Pos;
  Signature Sig;
  int Level = 0; // 0: global routine; nested routines count up
  int FrameSize = 0;
  std::vector<int> ParamSlots; // first slot of each parameter
  int ResultSlot = -1;
  std::vector<std::pair<int, const Type*>> Locals; // slots to initialise by type
  std::unique_ptr<Stmt> Body; // null for host functions and unresolved forwards
  Compound* Block = nullptr;  // Body, the compound statement it always is
  HostFn Host;
  bool IsHost = false;
  bool Forward = false; // declared, body still to come
  // Every slot of the frame holds a plain number (an ordinal, currency or
  // real): parameters by value, the result and the locals. Such a frame is
  // set up and given back without touching heap values.
  bool PlainFrame = false;
  std::vector<std::pair<int, VK>> NumberLocals; // PlainFrame: Locals with their kinds
  ~Routine();
};

} // namespace kx::pascal
