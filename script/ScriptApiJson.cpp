// JSON documents in scripts: the node classes and the reading functions.
#include "base/JsonTree.h"
#include "base/Streams.h"
#include "base/Utf8.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiHelpers.h"

#include <climits>

namespace kx {

using namespace api;
using pascal::Method;
using pascal::SetResultObject;
using A = pascal::Compiler::Access;

namespace {

// Variant to node, by the Variant's kind.
std::unique_ptr<TJSONData> VariantToJson(const Variant& V) {
  // Unassigned and Null both become a JSON null. The default branch takes every kind without a
  // case of its own, strings included, and stores its text, so such a kind gives a JSON string and
  // no error.
  switch (V.VarType()) {
  case TVarType::vtUnassigned:
  case TVarType::vtNull:
    return std::make_unique<TJSONNull>();
  case TVarType::vtInteger: {
    int64_t I = V.GetInt();
    // The node class follows the size of the number: 2147483647 still fits 32 bits and gets a
    // TJSONIntegerNumber, 2147483648 gets a TJSONInt64Number.
    if (I >= INT32_MIN && I <= INT32_MAX) return std::make_unique<TJSONIntegerNumber>(I);
    return std::make_unique<TJSONInt64Number>(I);
  }
  case TVarType::vtDouble:
  case TVarType::vtCurrency:
    return std::make_unique<TJSONFloatNumberEx>(V.AsDouble());
  case TVarType::vtBoolean:
    return std::make_unique<TJSONBoolean>(V.GetBool());
  default:
    return std::make_unique<TJSONString>(V.AsString());
  }
}

// Gives a tree the runner made to the script as its own.
void ResultOwned(HostCall& H, std::unique_ptr<TJSONData> Node) {
  // The pointer is taken first because Node is empty after the move. Adopt makes the runner the
  // owner, which lets TakeNode release the node later, when the script attaches it to a tree.
  TJSONData* Raw = Node.get();
  H.Run.Adopt(std::move(Node));
  SetResultObject(H, Raw);
}

// Leaves the decision to the container that would receive Child, before anything changes hands. A
// target that is neither an array nor an object, such as a number, throws.
void CheckChild(const TJSONData& Target, const TJSONData* Child) {
  if (auto* A = dynamic_cast<const TJSONArray*>(&Target)) return A->CheckChild(Child);
  if (auto* O = dynamic_cast<const TJSONObject*>(&Target)) return O->CheckChild(Child);
  throw EJSON("Only arrays and objects hold JSON values");
}

// The node argument I, checked for attaching under Target and taken from
// the runner (the tree owns it from now on).
std::unique_ptr<TJSONData> TakeNode(HostCall& H, size_t I, const TJSONData& Target) {
  TJSONData* N = pascal::ObjectArg<TJSONData>(H, I);
  // The check has to come before Release. From then on a local unique_ptr owns the node, and an
  // exception would destroy it while the script still refers to it.
  CheckChild(Target, N);
  std::unique_ptr<HostObject> Own = H.Run.Release(N);
  // Release gives nothing for a node the runner doesn't own, such as one that already sits in a
  // tree. This keeps a node from getting two owners; a script can attach a Clone instead.
  if (!Own) throw EJSON("The JSON value belongs to another owner");
  (void)Own.release();
  // Own has let go of the node without destroying it, so the pointer returned here is its sole
  // owner.
  return std::unique_ptr<TJSONData>(N);
}

// Turns an "array of const" argument into Variants, in order. An argument that is no aggregate
// gives an empty vector, from which CreateArray and CreateObject build an empty container.
std::vector<Variant> ConstArray(HostCall& H, size_t I) {
  std::vector<Variant> R;
  if (const pascal::AggObj* O = pascal::AggOf(H.Arg(I)))
    for (const Value& E : O->E)
      R.push_back(pascal::VariantOf(E));
  return R;
}

template <class T, class F>
HostFn On(F Fn) {
  return Method<T>(std::move(Fn));
}

void DeclareData(pascal::Compiler& C) {
  // JSONType hands its result over as a plain number, so the order here has to match the values of
  // the C++ side: jtUnknown is 0 and jtObject is 6.
  C.DeclareType("TJSONtype",
                "(jtUnknown, jtNumber, jtString, jtBoolean, jtNull, jtArray, jtObject)");
  // FormatJSON receives the chosen options as one 32-bit number, so the order of these names has
  // to agree with the flags it tests.
  C.DeclareType("TFormatOption", "(foSingleLineArray, foSingleLineObject, foDoNotQuoteMembers, "
                                 "foUseTabchar, foSkipWhiteSpace, foFormatFloat)");
  C.DeclareType("TFormatOptions", "set of TFormatOption");
  // The three classes first: members of each name the others.
  C.DeclareClass<TJSONData>("TJSONData", "TObject");
  C.DeclareClass<TJSONArray>("TJSONArray", "TJSONData");
  C.DeclareClass<TJSONObject>("TJSONObject", "TJSONData");
  using D = TJSONData;
  C.DeclareMethod("TJSONData", "procedure Clear", On<D>([](D& N, HostCall&) { N.Clear(); }));
  // FindPath and GetPath return a node that stays in its tree. Nothing is adopted, so the runner
  // doesn't become its owner and the node lives only as long as the tree keeps it.
  C.DeclareMethod("TJSONData", "function FindPath(Const APath : String) : TJSONdata",
                  On<D>([](D& N, HostCall& H) { SetResultObject(H, N.FindPath(StrArg(H, 0))); }));
  C.DeclareMethod("TJSONData", "function GetPath(Const APath : String) : TJSONdata",
                  On<D>([](D& N, HostCall& H) { SetResultObject(H, N.GetPath(StrArg(H, 0))); }));
  // A clone is a new tree owned by the runner, so unlike a node found by path it can be attached
  // elsewhere.
  C.DeclareMethod("TJSONData", "function Clone : TJSONData",
                  On<D>([](D& N, HostCall& H) { ResultOwned(H, N.Clone()); }));
  C.DeclareMethod("TJSONData", "function JSONType: TJSONType",
                  On<D>([](D& N, HostCall& H) { ResultInt(H, N.JSONType()); }));
  C.DeclareMethod("TJSONData",
                  "function FormatJSON(Options: TFormatOptions; Indentsize: Integer): String",
                  On<D>([](D& N, HostCall& H) {
                    ResultStr(H, N.FormatJSON(uint32_t(SetArg(H, 0)), int(IntArg(H, 1))));
                  }));
  C.DeclareProperty("TJSONData", "Count", "Integer", A::ReadOnly,
                    On<D>([](D& N, HostCall& H) { ResultInt(H, N.Count()); }));
  C.DeclareProperty(
      "TJSONData", "Items", "TJSONData Integer", A::ReadWrite,
      On<D>([](D& N, HostCall& H) { SetResultObject(H, N.Items(int(IntArg(H, 0)))); }),
      On<D>([](D& N, HostCall& H) {
        // The Items call below is made for its check alone and its result is dropped. Were a bad
        // index found only in SetItems, TakeNode would already have taken the node from the
        // runner, and the failed call would destroy it.
        int Index = int(IntArg(H, 0));
        N.Items(Index); // the index is checked before the new value is taken
        N.SetItems(Index, TakeNode(H, 1, N));
      }),
      true);
  C.DeclareProperty("TJSONData", "Value", "variant", A::ReadWrite,
                    On<D>([](D& N, HostCall& H) { H.SetResult(N.GetValue()); }),
                    On<D>([](D& N, HostCall& H) { N.SetValue(H.ArgVariant(0)); }));
  for (const char* Name : {"AsString", "AsUnicodeString"}) {
    // The engine's strings are UTF-8, so both are the same text.
    C.DeclareProperty("TJSONData", Name, SameText(Name, "AsString") ? "String" : "UnicodeString",
                      A::ReadWrite, On<D>([](D& N, HostCall& H) { ResultStr(H, N.AsString()); }),
                      On<D>([](D& N, HostCall& H) { N.SetAsString(StrArg(H, 0)); }));
  }
  C.DeclareProperty("TJSONData", "AsFloat", "Double", A::ReadWrite,
                    On<D>([](D& N, HostCall& H) { ResultFloat(H, N.AsFloat()); }),
                    On<D>([](D& N, HostCall& H) { N.SetAsFloat(FloatArg(H, 0)); }));
  // Both directions keep the low 32 bits: a node that holds 4294967297 reads as 1. AsInt64 gives
  // the full value.
  C.DeclareProperty("TJSONData", "AsInteger", "Integer", A::ReadWrite,
                    On<D>([](D& N, HostCall& H) { ResultInt(H, int32_t(N.AsInt64())); }),
                    On<D>([](D& N, HostCall& H) { N.SetAsInt64(int32_t(IntArg(H, 0))); }));
  C.DeclareProperty("TJSONData", "AsInt64", "Int64", A::ReadWrite,
                    On<D>([](D& N, HostCall& H) { ResultInt(H, N.AsInt64()); }),
                    On<D>([](D& N, HostCall& H) { N.SetAsInt64(IntArg(H, 0)); }));
  C.DeclareProperty("TJSONData", "AsBoolean", "Boolean", A::ReadWrite,
                    On<D>([](D& N, HostCall& H) { ResultBool(H, N.AsBoolean()); }),
                    On<D>([](D& N, HostCall& H) { N.SetAsBoolean(BoolArg(H, 0)); }));
  C.DeclareProperty("TJSONData", "IsNull", "Boolean", A::ReadOnly,
                    On<D>([](D& N, HostCall& H) { ResultBool(H, N.IsNull()); }));
  C.DeclareProperty("TJSONData", "AsJSON", "String", A::ReadOnly,
                    On<D>([](D& N, HostCall& H) { ResultStr(H, N.AsJSON()); }));
}

void DeclareArray(pascal::Compiler& C) {
  using R = TJSONArray;
  C.DeclareMethod("TJSONArray", "constructor Create",
                  [](HostCall& H) { ResultOwned(H, std::make_unique<TJSONArray>()); });
  C.DeclareMethod("TJSONArray", "constructor CreateArray(Elements: array of const)",
                  [](HostCall& H) {
                    // Arr owns the array while it fills, so an exception on the way frees it with
                    // the elements added so far. The elements [1, 'a', True] give an integer, a
                    // string and a boolean node.
                    auto Arr = std::make_unique<TJSONArray>();
                    for (const Variant& V : ConstArray(H, 0))
                      Arr->Add(VariantToJson(V));
                    ResultOwned(H, std::move(Arr));
                  });
  // Add makes a new node from the Variant, so the script gives nothing away; AddArray and
  // AddObject move the script's own node into the array.
  C.DeclareMethod(
      "TJSONArray", "function Add(Value: Variant): Integer",
      On<R>([](R& A, HostCall& H) { ResultInt(H, A.Add(VariantToJson(H.ArgVariant(0)))); }));
  for (const char* Header : {"function AddArray(Arr: TJSONArray): Integer",
                             "function AddObject(Obj: TJSONObject): Integer"})
    C.DeclareMethod("TJSONArray", Header,
                    On<R>([](R& A, HostCall& H) { ResultInt(H, A.Add(TakeNode(H, 0, A))); }));
  C.DeclareMethod("TJSONArray", "Procedure Delete(Index : Integer)",
                  On<R>([](R& A, HostCall& H) { A.Delete(int(IntArg(H, 0))); }));
  C.DeclareMethod(
      "TJSONArray", "procedure Exchange(Index1, Index2: Integer)",
      On<R>([](R& A, HostCall& H) { A.Exchange(int(IntArg(H, 0)), int(IntArg(H, 1))); }));
  C.DeclareMethod("TJSONArray", "procedure Insert(Index: Integer; Value: Variant)",
                  On<R>([](R& A, HostCall& H) {
                    A.Insert(int(IntArg(H, 0)), VariantToJson(H.ArgVariant(1)));
                  }));
  for (const char* Header : {"procedure InsertArray(Index: Integer; Arr: TJSONArray)",
                             "procedure InsertObject(Index: Integer; Obj: TJSONObject)"})
    C.DeclareMethod("TJSONArray", Header, On<R>([](R& A, HostCall& H) {
                      int Index = int(IntArg(H, 0));
                      // An index equal to Count is allowed and appends: with three elements, 0 to
                      // 3 pass while -1 and 4 throw. The test stands before TakeNode so that a bad
                      // index leaves the node with the runner.
                      if (Index < 0 || Index > A.Count())
                        throw EListError("List index (" + std::to_string(Index) +
                                         ") out of bounds");
                      A.Insert(Index, TakeNode(H, 1, A));
                    }));
  C.DeclareMethod("TJSONArray", "Procedure Remove(Item : TJSONData)",
                  On<R>([](R& A, HostCall& H) { A.Remove(pascal::ObjectArg<TJSONData>(H, 0)); }));
  C.DeclareMethod("TJSONArray", "function IndexOf(obj: TJSONData): Integer",
                  On<R>([](R& A, HostCall& H) {
                    ResultInt(H, A.IndexOf(pascal::ObjectArg<TJSONData>(H, 0)));
                  }));
}

void DeclareObject(pascal::Compiler& C) {
  using O = TJSONObject;
  C.DeclareMethod("TJSONObject", "constructor Create",
                  [](HostCall& H) { ResultOwned(H, std::make_unique<TJSONObject>()); });
  C.DeclareMethod("TJSONObject", "constructor CreateObject(Elements: array of const)",
                  [](HostCall& H) {
                    std::vector<Variant> E = ConstArray(H, 0);
                    // The elements ['a', 1, 'b'] are three, so they throw here, before an object
                    // is made.
                    if (E.size() % 2)
                      throw EJSON("Odd number of elements: names and values must alternate");
                    auto Obj = std::make_unique<TJSONObject>();
                    // Elements 0 and 1 are the first pair, 2 and 3 the second. Names go through
                    // AsString, so the number 5 in a name's place becomes "5".
                    for (size_t I = 0; I < E.size(); I += 2)
                      Obj->Add(E[I].AsString(), VariantToJson(E[I + 1]));
                    ResultOwned(H, std::move(Obj));
                  });
  C.DeclareMethod("TJSONObject", "function Add(const AName: String; Value: Variant): Integer",
                  On<O>([](O& Obj, HostCall& H) {
                    ResultInt(H, Obj.Add(StrArg(H, 0), VariantToJson(H.ArgVariant(1))));
                  }));
  for (const char* Header : {"function AddArray(const AName: String; Arr: TJSONArray): Integer",
                             "function AddObject(const AName: String; Obj: TJSONObject): Integer"})
    C.DeclareMethod("TJSONObject", Header, On<O>([](O& Obj, HostCall& H) {
                      // A name already in use is refused before TakeNode, so the script's node
                      // stays with the runner and can still be added under another name.
                      if (Obj.IndexOfName(StrArg(H, 0)) >= 0)
                        throw EJSON("Duplicate object member: \"" + StrArg(H, 0) + "\"");
                      ResultInt(H, Obj.Add(StrArg(H, 0), TakeNode(H, 1, Obj)));
                    }));
  C.DeclareMethod("TJSONObject", "Procedure Delete(Index : Integer)",
                  On<O>([](O& Obj, HostCall& H) { Obj.Delete(int(IntArg(H, 0))); }));
  C.DeclareMethod(
      "TJSONObject", "Procedure Remove(Item : TJSONData)",
      On<O>([](O& Obj, HostCall& H) { Obj.Remove(pascal::ObjectArg<TJSONData>(H, 0)); }));
  C.DeclareMethod("TJSONObject", "function IndexOf(obj: TJSONData): Integer",
                  On<O>([](O& Obj, HostCall& H) {
                    ResultInt(H, Obj.IndexOf(pascal::ObjectArg<TJSONData>(H, 0)));
                  }));
  C.DeclareMethod("TJSONObject", "Function IndexOfName(const AName: String): Integer",
                  On<O>([](O& Obj, HostCall& H) { ResultInt(H, Obj.IndexOfName(StrArg(H, 0))); }));
  C.DeclareProperty("TJSONObject", "Names", "String Integer", A::ReadOnly,
                    On<O>([](O& Obj, HostCall& H) { ResultStr(H, Obj.Names(int(IntArg(H, 0)))); }));
  // Reading lends a node that stays in the object. Writing goes through TakeNode, so the assigned
  // node must belong to the runner and afterwards belongs to the object.
  C.DeclareProperty(
      "TJSONObject", "Elements", "TJSONData String", A::ReadWrite,
      On<O>([](O& Obj, HostCall& H) { SetResultObject(H, Obj.Elements(StrArg(H, 0))); }),
      On<O>([](O& Obj, HostCall& H) { Obj.SetElements(StrArg(H, 0), TakeNode(H, 1, Obj)); }), true);
}

} // namespace

// DeclareData has to run first: it declares all three classes, and the other two functions add
// members to them.
void DeclareJsonApi(pascal::Compiler& C) {
  DeclareData(C);
  DeclareArray(C);
  DeclareObject(C);
}

// The three reading functions differ in where the text comes from; each hands its new tree to the
// runner through ResultOwned. If ParseJson throws, nothing has been adopted.
void DeclareJsonFunctions(pascal::Compiler& C) {
  C.DeclareFunction("function ReadJSONFromString(Const JSON : String) : TJSONData",
                    [](HostCall& H) { ResultOwned(H, ParseJson(StrArg(H, 0))); });
  C.DeclareFunction("function ReadJSONFromStream(Const JSON : TStream) : TJSONData",
                    [](HostCall& H) {
                      TStream& S = NeedObject<TStream>(H, 0);
                      // A byte order mark counts only at the very start, so it is skipped only
                      // when the stream stands there. A stream at position 10 is read from that
                      // point to its end.
                      if (S.Position() == 0) SkipUtf8Bom(S);
                      ResultOwned(H, ParseJson(S.ReadRest()));
                    });
  C.DeclareFunction("function ReadJSONFromFile(Const FileName: String) : TJSONData",
                    [](HostCall& H) {
                      // F is local, so the file is closed when the handler ends, also when parsing
                      // throws. The share mode lets others have the file open meanwhile.
                      TFileStream F(StrArg(H, 0), fmOpenRead | fmShareDenyNone);
                      SkipUtf8Bom(F);
                      ResultOwned(H, ParseJson(F.ReadRest()));
                    });
  C.DeclareFunction("function JSONStringToString(const S: String): String",
                    [](HostCall& H) { ResultStr(H, JsonUnescape(StrArg(H, 0))); });
  C.DeclareFunction("function StringToJSONString(const S: String; Strict: Boolean): String",
                    [](HostCall& H) { ResultStr(H, JsonEscape(StrArg(H, 0), BoolArg(H, 1))); });
}

} // namespace kx
