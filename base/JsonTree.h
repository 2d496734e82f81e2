// The JSON documents scripts build, read and write: a tree of nodes, each a
// host object, so a script's handle to a node survives inserts around it and
// fails on use once the node is deleted. A node belongs to its parent array
// or object; a root belongs to whoever made it. Attaching a node that
// already has a parent, or into itself or below itself, raises (double
// ownership would crash when freed, a cycle would loop), and so does
// nesting deeper than JsonMaxDepth, when parsing and when attaching.
// Text: AsJSON in the default style of the server's JSON writer, FormatJSON
// one item per line; parsing by nlohmann-json's SAX parser. Writing, parsing
// and freeing walk a tree without recursing per level, so a tree's depth
// costs no stack.
#pragma once

#include "base/Exceptions.h"
#include "base/HostObject.h"
#include "base/Json.h"
#include "base/Variant.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

constexpr int JsonMaxDepth = 1000;

KX_DECLARE_EXCEPTION(EJSON, Exception);

enum TJSONtype { jtUnknown, jtNumber, jtString, jtBoolean, jtNull, jtArray, jtObject };
// FormatJSON options, as bits of their ordinals.
enum TFormatOption : uint32_t {
  foSingleLineArray = 1,
  foSingleLineObject = 2,
  foDoNotQuoteMembers = 4,
  foUseTabchar = 8,
  foSkipWhiteSpace = 16,
  foFormatFloat = 32,
};

class TJSONArray;
class TJSONObject;
class TJsonFormatter;
class TJsonBuilder;

class TJSONData : public HostObject {
public:
  ~TJSONData() override = default;
  virtual TJSONtype JSONType() const = 0;
  virtual std::unique_ptr<TJSONData> Clone() const = 0;
  TJSONData* Parent() const { return FParent; }

  // Children of arrays and objects; none for the others.
  virtual int Count() const { return 0; }
  // The I-th child; EListError outside the children.
  virtual TJSONData* Items(int Index) const;
  // Replaces the I-th child with Value, which the container takes.
  virtual void SetItems(int Index, std::unique_ptr<TJSONData> Value);
  // Empties a container; sets a value node to its type's empty value.
  virtual void Clear() = 0;

  // Conversions; a node that has no such form raises EConvertError
  // ("Cannot convert data from array value").
  virtual Variant GetValue() const;
  virtual void SetValue(const Variant& V);
  virtual std::string AsString() const;
  virtual void SetAsString(const std::string& S);
  virtual double AsFloat() const;
  virtual void SetAsFloat(double V);
  virtual int64_t AsInt64() const;
  virtual void SetAsInt64(int64_t V);
  virtual bool AsBoolean() const;
  virtual void SetAsBoolean(bool V);
  virtual bool IsNull() const { return false; }

  std::string AsJSON() const;
  std::string FormatJSON(uint32_t Options, int IndentSize) const;
  // The node at a path of member names and [index] parts ("a.b[2]"); nil
  // when there is none. GetPath raises naming the path and what is missing.
  TJSONData* FindPath(std::string_view Path);
  TJSONData* GetPath(std::string_view Path);

  // Nesting levels of the node and everything below it (1 for a value).
  int Height() const;
  // Levels from the root down to this node (1 for a root).
  int Depth() const;
  // A tree a script freed goes when the run ends; its nodes are gone for the
  // script at once.
  void Detached() override;

protected:
  friend class TJSONArray;
  friend class TJSONObject;
  friend class TJsonFormatter;
  friend class TJsonBuilder;
  [[noreturn]] void ConvertError() const;
  virtual const char* TypeText() const = 0;
  // Appends the JSON text of a number, string, Boolean or null; PlainFloat
  // marks every float as FormatJSON's float option does.
  virtual void AppendValueText(std::string& Out, bool PlainFloat) const;
  // Moves the children of an array or object to Out, leaving it empty (how
  // a tree is freed without recursion).
  virtual void TakeChildren(std::vector<std::unique_ptr<TJSONData>>& Out);
  // Frees the nodes of Work and everything below them, one node at a time.
  static void FreeNodes(std::vector<std::unique_ptr<TJSONData>>& Work);
  // Resolves Path below this node; on failure NotFound is the rest of the
  // path at the node that lacks it.
  virtual TJSONData* DoFindPath(std::string_view Path, std::string& NotFound);
  // Checks that Child may be attached here (no parent, no cycle, depth).
  void CheckAttach(const TJSONData* Child) const;
  TJSONData* FParent = nullptr;
};

class TJSONNumber : public TJSONData {
public:
  TJSONtype JSONType() const override { return jtNumber; }
  bool AsBoolean() const override { return AsFloat() != 0; }
  void SetAsBoolean(bool V) override { SetAsInt64(V ? 1 : 0); }
  void SetAsString(const std::string& S) override;

protected:
  const char* TypeText() const override { return "number"; }
};

class TJSONIntegerNumber : public TJSONNumber {
public:
  explicit TJSONIntegerNumber(int64_t V = 0) : Value(V) {}
  std::unique_ptr<TJSONData> Clone() const override;
  void Clear() override { Value = 0; }
  Variant GetValue() const override { return Variant(Value); }
  void SetValue(const Variant& V) override { Value = V.AsInteger(); }
  std::string AsString() const override { return std::to_string(Value); }
  double AsFloat() const override { return double(Value); }
  void SetAsFloat(double V) override;
  int64_t AsInt64() const override { return Value; }
  void SetAsInt64(int64_t V) override { Value = V; }
  std::string_view ImplClassName() const override { return "TJSONIntegerNumber"; }
  int64_t Value;

protected:
  void AppendValueText(std::string& Out, bool) const override { AppendJsonInt(Out, Value); }
};

// A 64-bit integer that does not fit 32 bits.
class TJSONInt64Number : public TJSONIntegerNumber {
public:
  using TJSONIntegerNumber::TJSONIntegerNumber;
  std::unique_ptr<TJSONData> Clone() const override;
  std::string_view ImplClassName() const override { return "TJSONInt64Number"; }
};

class TJSONQWordNumber : public TJSONNumber {
public:
  explicit TJSONQWordNumber(uint64_t V = 0) : Value(V) {}
  std::unique_ptr<TJSONData> Clone() const override;
  void Clear() override { Value = 0; }
  Variant GetValue() const override;
  void SetValue(const Variant& V) override { Value = uint64_t(V.AsInteger()); }
  std::string AsString() const override { return std::to_string(Value); }
  double AsFloat() const override { return double(Value); }
  void SetAsFloat(double V) override;
  int64_t AsInt64() const override { return int64_t(Value); }
  void SetAsInt64(int64_t V) override { Value = uint64_t(V); }
  std::string_view ImplClassName() const override { return "TJSONQWordNumber"; }
  uint64_t Value;

protected:
  void AppendValueText(std::string& Out, bool) const override { AppendJsonUInt(Out, Value); }
};

// Every float of a JSON tree: the value and the formatting mark. Marked, it
// writes the shortest general text with "." ("2.0", "0.1"); unmarked, the
// default float text of the JSON library the scripts were written against
// ("2.0000000000000000E+000").
class TJSONFloatNumberEx : public TJSONNumber {
public:
  explicit TJSONFloatNumberEx(double V = 0) : Value(V) {}
  std::string GetAsString() const { return JsonFloatText(Value, PlainFloat); }
  std::unique_ptr<TJSONData> Clone() const override;
  void Clear() override { Value = 0; }
  Variant GetValue() const override { return Variant(Value); }
  void SetValue(const Variant& V) override { Value = V.AsDouble(); }
  std::string AsString() const override { return GetAsString(); }
  double AsFloat() const override { return Value; }
  void SetAsFloat(double V) override { Value = V; }
  int64_t AsInt64() const override;
  void SetAsInt64(int64_t V) override { Value = double(V); }
  std::string_view ImplClassName() const override { return "TJSONFloatNumberEx"; }
  double Value;
  bool PlainFloat = false;

protected:
  void AppendValueText(std::string& Out, bool Plain) const override {
    AppendJsonFloat(Out, Value, Plain || PlainFloat);
  }
};

class TJSONString : public TJSONData {
public:
  explicit TJSONString(std::string V = {}) : Value(std::move(V)) {}
  TJSONtype JSONType() const override { return jtString; }
  std::unique_ptr<TJSONData> Clone() const override;
  void Clear() override { Value.clear(); }
  Variant GetValue() const override { return Variant(Value); }
  void SetValue(const Variant& V) override { Value = V.AsString(); }
  std::string AsString() const override { return Value; }
  void SetAsString(const std::string& S) override { Value = S; }
  double AsFloat() const override;
  void SetAsFloat(double V) override;
  int64_t AsInt64() const override;
  void SetAsInt64(int64_t V) override { Value = std::to_string(V); }
  bool AsBoolean() const override;
  void SetAsBoolean(bool V) override { Value = V ? "True" : "False"; }
  std::string_view ImplClassName() const override { return "TJSONString"; }
  std::string Value;

protected:
  const char* TypeText() const override { return "string"; }
  void AppendValueText(std::string& Out, bool) const override { AppendJsonQuoted(Out, Value); }
};

class TJSONBoolean : public TJSONData {
public:
  explicit TJSONBoolean(bool V = false) : Value(V) {}
  TJSONtype JSONType() const override { return jtBoolean; }
  std::unique_ptr<TJSONData> Clone() const override;
  void Clear() override { Value = false; }
  Variant GetValue() const override { return Variant(Value); }
  void SetValue(const Variant& V) override { Value = V.AsBoolean(); }
  std::string AsString() const override { return Value ? "True" : "False"; }
  void SetAsString(const std::string& S) override;
  double AsFloat() const override { return Value ? 1 : 0; }
  void SetAsFloat(double V) override { Value = V != 0; }
  int64_t AsInt64() const override { return Value ? 1 : 0; }
  void SetAsInt64(int64_t V) override { Value = V != 0; }
  bool AsBoolean() const override { return Value; }
  void SetAsBoolean(bool V) override { Value = V; }
  std::string_view ImplClassName() const override { return "TJSONBoolean"; }
  bool Value;

protected:
  const char* TypeText() const override { return "boolean"; }
  void AppendValueText(std::string& Out, bool) const override { Out += Value ? "true" : "false"; }
};

class TJSONNull : public TJSONData {
public:
  TJSONtype JSONType() const override { return jtNull; }
  std::unique_ptr<TJSONData> Clone() const override;
  void Clear() override {}
  Variant GetValue() const override { return Variant::Null(); }
  bool IsNull() const override { return true; }
  std::string_view ImplClassName() const override { return "TJSONNull"; }

protected:
  const char* TypeText() const override { return "Null"; }
  void AppendValueText(std::string& Out, bool) const override { Out += "null"; }
};

class TJSONArray : public TJSONData {
public:
  TJSONArray() = default;
  ~TJSONArray() override;
  TJSONtype JSONType() const override { return jtArray; }
  std::unique_ptr<TJSONData> Clone() const override;
  int Count() const override { return int(FItems.size()); }
  TJSONData* Items(int Index) const override;
  void SetItems(int Index, std::unique_ptr<TJSONData> Value) override;
  void Clear() override { FItems.clear(); }
  // Appends or inserts a node the array takes (after CheckAttach).
  int Add(std::unique_ptr<TJSONData> Value);
  void Insert(int Index, std::unique_ptr<TJSONData> Value);
  void Delete(int Index);
  void Exchange(int Index1, int Index2);
  // Deletes Item when it is a child (nothing otherwise).
  void Remove(const TJSONData* Item);
  int IndexOf(const TJSONData* Item) const;
  // Checks a node before Add, Insert or SetItems take it.
  void CheckChild(const TJSONData* Child) const { CheckAttach(Child); }
  std::string_view ImplClassName() const override { return "TJSONArray"; }

protected:
  const char* TypeText() const override { return "array"; }
  void TakeChildren(std::vector<std::unique_ptr<TJSONData>>& Out) override;
  TJSONData* DoFindPath(std::string_view Path, std::string& NotFound) override;

private:
  friend class TJsonFormatter;
  friend class TJsonBuilder;
  std::vector<std::unique_ptr<TJSONData>> FItems;
};

class TJSONObject : public TJSONData {
public:
  TJSONObject() = default;
  ~TJSONObject() override;
  TJSONtype JSONType() const override { return jtObject; }
  std::unique_ptr<TJSONData> Clone() const override;
  int Count() const override { return int(FItems.size()); }
  TJSONData* Items(int Index) const override;
  void SetItems(int Index, std::unique_ptr<TJSONData> Value) override;
  void Clear() override { FItems.clear(); }
  const std::string& Names(int Index) const;
  int IndexOfName(std::string_view Name) const;
  // The member; nil when none (Elements raises "Unknown object member").
  TJSONData* Find(std::string_view Name) const;
  TJSONData* Elements(std::string_view Name) const;
  // Adds a member (a second one of the same name raises).
  int Add(const std::string& Name, std::unique_ptr<TJSONData> Value);
  // Replaces the member of that name, or adds it.
  void SetElements(const std::string& Name, std::unique_ptr<TJSONData> Value);
  void Delete(int Index);
  void Remove(const TJSONData* Item);
  int IndexOf(const TJSONData* Item) const;
  void CheckChild(const TJSONData* Child) const { CheckAttach(Child); }
  std::string_view ImplClassName() const override { return "TJSONObject"; }

protected:
  const char* TypeText() const override { return "object"; }
  void TakeChildren(std::vector<std::unique_ptr<TJSONData>>& Out) override;
  TJSONData* DoFindPath(std::string_view Path, std::string& NotFound) override;

private:
  friend class TJsonFormatter;
  friend class TJsonBuilder;
  struct TMember {
    std::string Name;
    std::unique_ptr<TJSONData> Value;
  };
  std::vector<TMember> FItems;
};

// Parses JSON text (UTF-8) into a new tree; EJSON with the parser's
// message on bad text, a member given twice or nesting deeper than
// JsonMaxDepth.
std::unique_ptr<TJSONData> ParseJson(std::string_view Text);

// The escaping of a JSON string value without the quotes; Strict also
// escapes "/". JsonUnescape undoes it (EJSON on a bad escape).
std::string JsonEscape(std::string_view S, bool Strict);
std::string JsonUnescape(std::string_view S);

} // namespace kx
