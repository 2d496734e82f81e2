// String lists and streams of the script API.
#include "base/FileText.h"
#include "base/Streams.h"
#include "base/Utf8.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiHelpers.h"
#include "script/ScriptStringList.h"

#include <algorithm>
#include <cstring>

namespace kx {

using namespace api;
using pascal::CreateObject;
using pascal::EventArg;
using pascal::Method;
using pascal::ObjectArg;
using pascal::SetResultObject;
using A = pascal::Compiler::Access;

TScriptStringList::TScriptStringList(bool Utf8) : FUtf8(Utf8) {
  OnChange.Fn = [this] {
    if (OnChangeEvent.Assigned()) OnChangeEvent.Invoke({EventArg(static_cast<HostObject*>(this))});
  };
  OnChanging.Fn = [this] {
    if (OnChangingEvent.Assigned())
      OnChangingEvent.Invoke({EventArg(static_cast<HostObject*>(this))});
  };
}

void TScriptStringList::CompareEventChanged() {
  if (!OnCompareEvent.Assigned()) {
    OnCompare = nullptr;
    return;
  }
  OnCompare = [this](const TStringListUtf8&, std::string_view S1, std::string_view S2) {
    Variant R;
    if (!OnCompareEvent.Invoke(
            {EventArg(static_cast<HostObject*>(this)), EventArg(S1), EventArg(S2)}, &R))
      return Utf8CompareText(S1, S2);
    return int(std::clamp<int64_t>(R.AsInteger(), -1, 1));
  };
}

void* TScriptStringList::ObjectKey(HostObject* Obj) {
  if (!Obj) return nullptr;
  const std::shared_ptr<HostLink>& L = Obj->Link();
  FLinks.emplace(L.get(), L);
  return L.get();
}

pascal::Value TScriptStringList::ObjectValue(const pascal::Program& Prog, void* Key) const {
  if (!Key) return Value::Heap(VK::Obj, nullptr);
  auto It = FLinks.find(static_cast<HostLink*>(Key));
  if (It == FLinks.end()) return Value::Heap(VK::Obj, nullptr);
  HostObject* Obj = It->second->Obj;
  const pascal::ClassInfo* Cls = Obj ? pascal::BoundClass(Prog, Obj) : nullptr;
  if (!Cls) Cls = Prog.FindClass("TObject");
  return Value::Heap(VK::Obj, new pascal::HostRef(It->second, Cls));
}

namespace {

// A TStrings argument: every list scripts see is a TStringList.
TStringList& ListArg(HostCall& H, size_t I) {
  HostObject* O = pascal::ObjectOf(H.Arg(I), H.Sig.Params[I].Name);
  if (!O) pascal::RaiseNilObject(H.Sig.Params[I].Name);
  auto* L = dynamic_cast<TStringList*>(O);
  if (!L) pascal::RaiseWrongClass(H.Sig.Params[I].Name, typeid(TStringList));
  return *L;
}

void WriteWholeFile(const std::string& FileName, std::string_view Bytes) {
  TFileStream F(FileName, fmCreate);
  F.WriteText(Bytes);
}

template <class F>
HostFn L(F Fn) {
  return Method<TScriptStringList>(std::move(Fn));
}

void DeclareStrings(pascal::Compiler& C) {
  C.DeclareClass("TStrings", "TPersistent");
  // Every list is a TStringList, so the TStrings members reach its storage.
  C.DeclareMethod("TStrings", "constructor Create", [](HostCall& H) {
    bool Utf8 = H.Class && SameText(H.Class->Name, "TStringListUtf8");
    CreateObject<TScriptStringList>(H, Utf8);
  });
  C.DeclareMethod("TStrings", "function Add(S: string): Integer;",
                  L([](TScriptStringList& S, HostCall& H) { ResultInt(H, S.Add(StrArg(H, 0))); }));
  C.DeclareMethod("TStrings", "procedure AddStrings(Strings: TStrings);",
                  L([](TScriptStringList& S, HostCall& H) { S.AddStrings(ListArg(H, 0)); }));
  C.DeclareMethod("TStrings", "procedure Clear;",
                  L([](TScriptStringList& S, HostCall&) { S.Clear(); }));
  C.DeclareMethod("TStrings", "procedure Delete(Index: Integer);",
                  L([](TScriptStringList& S, HostCall& H) { S.Delete(int(IntArg(H, 0))); }));
  C.DeclareMethod(
      "TStrings", "function IndexOf(const S: string): Integer; ",
      L([](TScriptStringList& S, HostCall& H) { ResultInt(H, S.IndexOf(StrArg(H, 0))); }));
  C.DeclareMethod(
      "TStrings", "procedure Insert(Index: Integer; S: string); ",
      L([](TScriptStringList& S, HostCall& H) { S.Insert(int(IntArg(H, 0)), StrArg(H, 1)); }));
  // Files and streams hold the text as bytes: no encoding is detected or
  // converted, and a byte-order mark stays in the first line.
  C.DeclareMethod(
      "TStrings", "procedure LoadFromFile(FileName: string);",
      L([](TScriptStringList& S, HostCall& H) { S.SetText(ReadFileText(StrArg(H, 0))); }));
  C.DeclareMethod(
      "TStrings", "procedure SaveToFile(FileName: string);",
      L([](TScriptStringList& S, HostCall& H) { WriteWholeFile(StrArg(H, 0), S.Text()); }));
  C.DeclareMethod("TStrings", "procedure BeginUpdate;",
                  L([](TScriptStringList& S, HostCall&) { S.BeginUpdate(); }));
  C.DeclareMethod("TStrings", "procedure EndUpdate;",
                  L([](TScriptStringList& S, HostCall&) { S.EndUpdate(); }));
  C.DeclareMethod("TStrings", "function Equals(Strings: TStrings): Boolean;",
                  L([](TScriptStringList& S, HostCall& H) {
                    TStringList& O = ListArg(H, 0);
                    bool Same = S.Count() == O.Count();
                    for (int I = 0; Same && I < S.Count(); ++I)
                      Same = S[I] == O[I];
                    ResultBool(H, Same);
                  }));
  C.DeclareMethod("TStrings", "procedure Exchange(Index1, Index2: Integer);",
                  L([](TScriptStringList& S, HostCall& H) {
                    S.Exchange(int(IntArg(H, 0)), int(IntArg(H, 1)));
                  }));
  C.DeclareMethod(
      "TStrings", "function IndexOfName(Name: string): Integer;",
      L([](TScriptStringList& S, HostCall& H) { ResultInt(H, S.IndexOfName(StrArg(H, 0))); }));
  C.DeclareMethod("TStrings", "procedure LoadFromStream(Stream: TStream); ",
                  L([](TScriptStringList& S, HostCall& H) {
                    S.SetText(NeedObject<TStream>(H, 0).ReadRest());
                  }));
  C.DeclareMethod(
      "TStrings", "procedure Move(CurIndex, NewIndex: Integer); ",
      L([](TScriptStringList& S, HostCall& H) { S.Move(int(IntArg(H, 0)), int(IntArg(H, 1))); }));
  C.DeclareMethod(
      "TStrings", "procedure SaveToStream(Stream: TStream); ",
      L([](TScriptStringList& S, HostCall& H) { NeedObject<TStream>(H, 0).WriteText(S.Text()); }));
  C.DeclareMethod("TStrings", "function AddObject(S: string; AObject: TObject): Integer",
                  L([](TScriptStringList& S, HostCall& H) {
                    void* K = S.ObjectKey(pascal::ObjectOf(H.Arg(1), "AObject"));
                    ResultInt(H, S.AddObject(StrArg(H, 0), K));
                  }));
  C.DeclareMethod("TStrings", "function IndexOfObject(AObject: TObject): Integer",
                  L([](TScriptStringList& S, HostCall& H) {
                    HostObject* O = pascal::ObjectOf(H.Arg(0), "AObject");
                    ResultInt(H, O ? S.IndexOfObject(O->Link().get()) : S.IndexOfObject(nullptr));
                  }));
  C.DeclareMethod("TStrings", "procedure InsertObject(Index: Integer; S: string; AObject: TObject)",
                  L([](TScriptStringList& S, HostCall& H) {
                    void* K = S.ObjectKey(pascal::ObjectOf(H.Arg(2), "AObject"));
                    S.InsertObject(int(IntArg(H, 0)), StrArg(H, 1), K);
                  }));

  C.DeclareProperty(
      "TStrings", "Capacity", "Integer", A::ReadWrite,
      L([](TScriptStringList& S, HostCall& H) { ResultInt(H, std::max(S.Capacity, S.Count())); }),
      L([](TScriptStringList& S, HostCall& H) {
        if (IntArg(H, 0) < S.Count()) throw EListError("List capacity out of bounds");
        S.Capacity = int(IntArg(H, 0));
      }));
  auto CharProp = [&](const char* Name, char (TStringList::*Get)() const,
                      void (TStringList::*Set)(char)) {
    C.DeclareProperty("TStrings", Name, "Char", A::ReadWrite,
                      L([Get](TScriptStringList& S, HostCall& H) {
                        ResultInt(H, static_cast<unsigned char>((S.*Get)()));
                      }),
                      L([Set](TScriptStringList& S, HostCall& H) { (S.*Set)(CharArg(H, 0)); }));
  };
  CharProp("Delimiter", &TStringList::Delimiter, &TStringList::SetDelimiter);
  C.DeclareProperty("TStrings", "DelimitedText", "string", A::ReadWrite,
                    L([](TScriptStringList& S, HostCall& H) { ResultStr(H, S.DelimitedText()); }),
                    L([](TScriptStringList& S, HostCall& H) { S.SetDelimitedText(StrArg(H, 0)); }));
  CharProp("NameValueSeparator", &TStringList::NameValueSeparator,
           &TStringList::SetNameValueSeparator);
  CharProp("QuoteChar", &TStringList::QuoteChar, &TStringList::SetQuoteChar);
  C.DeclareProperty("TStrings", "Count", "Integer", A::ReadOnly,
                    L([](TScriptStringList& S, HostCall& H) { ResultInt(H, S.Count()); }));
  C.DeclareProperty("TStrings", "Text", "string", A::ReadWrite,
                    L([](TScriptStringList& S, HostCall& H) { ResultStr(H, S.Text()); }),
                    L([](TScriptStringList& S, HostCall& H) { S.SetText(StrArg(H, 0)); }));
  C.DeclareProperty("TStrings", "CommaText", "string", A::ReadWrite,
                    L([](TScriptStringList& S, HostCall& H) { ResultStr(H, S.CommaText()); }),
                    L([](TScriptStringList& S, HostCall& H) { S.SetCommaText(StrArg(H, 0)); }));
  C.DeclareProperty(
      "TStrings", "Strings", "string Integer", A::ReadWrite,
      L([](TScriptStringList& S, HostCall& H) { ResultStr(H, S.Strings(int(IntArg(H, 0)))); }),
      L([](TScriptStringList& S, HostCall& H) { S.SetStrings(int(IntArg(H, 0)), StrArg(H, 1)); }),
      true);
  C.DeclareProperty(
      "TStrings", "StrictDelimiter", "Boolean", A::ReadWrite,
      L([](TScriptStringList& S, HostCall& H) { ResultBool(H, S.StrictDelimiter()); }),
      L([](TScriptStringList& S, HostCall& H) { S.SetStrictDelimiter(BoolArg(H, 0)); }));
  C.DeclareProperty("TStrings", "Objects", "TObject Integer", A::ReadWrite,
                    L([](TScriptStringList& S, HostCall& H) {
                      H.Result = S.ObjectValue(H.Run.Prog(), S.Objects(int(IntArg(H, 0))));
                    }),
                    L([](TScriptStringList& S, HostCall& H) {
                      S.SetObjects(int(IntArg(H, 0)),
                                   S.ObjectKey(pascal::ObjectOf(H.Arg(1), "Value")));
                    }));
  C.DeclareProperty(
      "TStrings", "Names", "string Integer", A::ReadOnly,
      L([](TScriptStringList& S, HostCall& H) { ResultStr(H, S.Names(int(IntArg(H, 0)))); }));
  C.DeclareProperty(
      "TStrings", "Values", "string string", A::ReadWrite,
      L([](TScriptStringList& S, HostCall& H) { ResultStr(H, S.Values(StrArg(H, 0))); }),
      L([](TScriptStringList& S, HostCall& H) { S.SetValues(StrArg(H, 0), StrArg(H, 1)); }));
  C.DeclareProperty("TStrings", "ValueFromIndex", "string Integer", A::ReadWrite,
                    L([](TScriptStringList& S, HostCall& H) {
                      ResultStr(H, S.ValueFromIndex(int(IntArg(H, 0))));
                    }),
                    L([](TScriptStringList& S, HostCall& H) {
                      S.SetValueFromIndex(int(IntArg(H, 0)), StrArg(H, 1));
                    }));

  C.DeclareClass<TScriptStringList>("TStringList", "TStrings");
  C.DeclareMethod("TStringList", "function Find(S: string; var Index: Integer): Boolean",
                  L([](TScriptStringList& S, HostCall& H) {
                    int Index = 0;
                    bool Found = S.Find(StrArg(H, 0), Index);
                    H.Arg(1) = Value::Int(Index);
                    ResultBool(H, Found);
                  }));
  C.DeclareMethod("TStringList", "procedure Sort",
                  L([](TScriptStringList& S, HostCall&) { S.Sort(); }));
  C.DeclareProperty(
      "TStringList", "CaseSensitive", "Boolean", A::ReadWrite,
      L([](TScriptStringList& S, HostCall& H) { ResultBool(H, S.CaseSensitive()); }),
      L([](TScriptStringList& S, HostCall& H) { S.SetCaseSensitive(BoolArg(H, 0)); }));
  C.DeclareProperty("TStringList", "Duplicates", "TDuplicates", A::ReadWrite,
                    L([](TScriptStringList& S, HostCall& H) { ResultInt(H, S.Duplicates()); }),
                    L([](TScriptStringList& S, HostCall& H) {
                      int64_t V = IntArg(H, 0);
                      if (V < dupIgnore || V > dupError)
                        throw ERangeError("Duplicates out of range");
                      S.SetDuplicates(TDuplicates(V));
                    }));
  C.DeclareProperty("TStringList", "Sorted", "Boolean", A::ReadWrite,
                    L([](TScriptStringList& S, HostCall& H) { ResultBool(H, S.Sorted()); }),
                    L([](TScriptStringList& S, HostCall& H) { S.SetSorted(BoolArg(H, 0)); }));
  pascal::DeclareEvent(C, "TStringList", "property OnChange: TNotifyEvent read write",
                       &TScriptStringList::OnChangeEvent);
  pascal::DeclareEvent(C, "TStringList", "property OnChanging: TNotifyEvent read write",
                       &TScriptStringList::OnChangingEvent);

  C.DeclareType("TStringListCompareEvent",
                "function(Sender: TStringList; const s1, s2: String): Integer");
  C.DeclareClass("TStringListUtf8", "TStringList");
  C.DeclareProperty("TStringListUtf8", "property OnCompare: TStringListCompareEvent read write",
                    L([](TScriptStringList& S, HostCall& H) { H.Result = S.OnCompareEvent.Get(); }),
                    L([](TScriptStringList& S, HostCall& H) {
                      S.OnCompareEvent.Set(H.Arg(0));
                      S.CompareEventChanged();
                    }));
}

// --- streams -------------------------------------------------------------------

// At most Length(Buffer) bytes move whatever Count says: the buffer is the
// script's string and nothing lies beyond it.
int64_t BufferCount(HostCall& H) {
  int64_t Count = IntArg(H, 1);
  int64_t Len = int64_t(StrArg(H, 0).size());
  return std::clamp<int64_t>(Count, 0, Len);
}

template <class F>
HostFn S(F Fn) {
  return Method<TStream>(std::move(Fn));
}

void DeclareStreams(pascal::Compiler& C) {
  C.DeclareClass<TStream>("TStream", "TObject");
  C.DeclareMethodWriteBack("TStream",
                           "function Read(Buffer: string; Count: LongInt): LongInt; virtual;",
                           S([](TStream& St, HostCall& H) {
                             int64_t N = BufferCount(H);
                             if (N == 0) return ResultInt(H, 0);
                             std::string& Buf = pascal::MutableStr(H.Arg(0));
                             ResultInt(H, St.Read(Buf.data(), N));
                           }));
  C.DeclareMethod("TStream", "function Write(Buffer: string; Count: LongInt): LongInt; virtual;",
                  S([](TStream& St, HostCall& H) {
                    ResultInt(H, St.Write(StrArg(H, 0).data(), BufferCount(H)));
                  }));
  C.DeclareMethod("TStream", "function Seek(Offset: LongInt; Origin: Word): LongInt; virtual;",
                  S([](TStream& St, HostCall& H) {
                    ResultInt(H, St.Seek(IntArg(H, 0), uint16_t(IntArg(H, 1))));
                  }));
  C.DeclareMethodWriteBack("TStream", "procedure ReadBuffer(Buffer: string; Count: LongInt)",
                           S([](TStream& St, HostCall& H) {
                             int64_t N = BufferCount(H);
                             if (N < IntArg(H, 1)) throw EStreamError("Stream read error");
                             if (N == 0) return;
                             std::string& Buf = pascal::MutableStr(H.Arg(0));
                             St.ReadBuffer(Buf.data(), N);
                           }));
  C.DeclareMethod("TStream", "procedure WriteBuffer(Buffer: string; Count: LongInt)",
                  S([](TStream& St, HostCall& H) {
                    int64_t N = BufferCount(H);
                    if (N < IntArg(H, 1)) throw EStreamError("Stream write error");
                    St.WriteBuffer(StrArg(H, 0).data(), N);
                  }));
  C.DeclareMethod("TStream", "function CopyFrom(Source: TStream; Count: Int64): Int64",
                  S([](TStream& St, HostCall& H) {
                    TStream& Src = NeedObject<TStream>(H, 0);
                    if (&Src == &St) throw EStreamError("A stream cannot copy from itself");
                    ResultInt(H, St.CopyFrom(Src, IntArg(H, 1)));
                  }));
  C.DeclareProperty("TStream", "Position", "Int64", A::ReadWrite,
                    S([](TStream& St, HostCall& H) { ResultInt(H, St.Position()); }),
                    S([](TStream& St, HostCall& H) { St.SetPosition(IntArg(H, 0)); }));
  C.DeclareProperty("TStream", "Size", "Int64", A::ReadWrite,
                    S([](TStream& St, HostCall& H) { ResultInt(H, St.Size()); }),
                    S([](TStream& St, HostCall& H) { St.SetSize(IntArg(H, 0)); }));
}

void DeclareFileAndMemoryStreams(pascal::Compiler& C) {
  C.DeclareClass<TFileStream>("TFileStream", "TStream");
  C.DeclareMethod(
      "TFileStream", "constructor Create(FileName: string; Mode: Word)",
      [](HostCall& H) { CreateObject<TFileStream>(H, StrArg(H, 0), uint16_t(IntArg(H, 1))); });
  C.DeclareProperty(
      "TFileStream", "Handle", "Integer", A::ReadOnly,
      Method<TFileStream>([](TFileStream& F, HostCall& H) { ResultInt(H, F.Handle()); }));

  C.DeclareClass<TMemoryStream>("TMemoryStream", "TStream");
  // The constructor every class inherits from TObject, bound to this class.
  C.DeclareMethod("TMemoryStream", "constructor Create",
                  [](HostCall& H) { CreateObject<TMemoryStream>(H); });
  auto M = [](auto Fn) { return Method<TMemoryStream>(std::move(Fn)); };
  C.DeclareMethod("TMemoryStream", "procedure Clear",
                  M([](TMemoryStream& St, HostCall&) { St.Clear(); }));
  C.DeclareMethod(
      "TMemoryStream", "procedure LoadFromStream(Stream: TStream)",
      M([](TMemoryStream& St, HostCall& H) { St.LoadFromStream(NeedObject<TStream>(H, 0)); }));
  C.DeclareMethod("TMemoryStream", "procedure LoadFromFile(FileName: string)",
                  M([](TMemoryStream& St, HostCall& H) { St.LoadFromFile(StrArg(H, 0)); }));
  C.DeclareMethod(
      "TMemoryStream", "procedure SaveToStream(Stream: TStream)",
      M([](TMemoryStream& St, HostCall& H) { St.SaveToStream(NeedObject<TStream>(H, 0)); }));
  C.DeclareMethod("TMemoryStream", "procedure SaveToFile(FileName: string)",
                  M([](TMemoryStream& St, HostCall& H) { St.SaveToFile(StrArg(H, 0)); }));
  C.DeclareMethod("TMemoryStream", "procedure SetSize(NewSize: LongInt)",
                  M([](TMemoryStream& St, HostCall& H) { St.SetSize(IntArg(H, 0)); }));

  C.DeclareClass<TStringStream>("TStringStream", "TMemoryStream");
  C.DeclareMethod("TStringStream", "constructor Create(AString: string)",
                  [](HostCall& H) { CreateObject<TStringStream>(H, StrArg(H, 0)); });
  C.DeclareProperty(
      "TStringStream", "DataString", "String", A::ReadOnly,
      Method<TStringStream>([](TStringStream& St, HostCall& H) { ResultStr(H, St.DataString()); }));
}

} // namespace

void DeclareStringsAndStreamsApi(pascal::Compiler& C) {
  C.DeclareConst("soFromBeginning", "LongInt", "0");
  C.DeclareConst("soFromCurrent", "LongInt", "1");
  C.DeclareConst("soFromEnd", "LongInt", "2");
  C.DeclareConst("toEOF", "Char", "#0");
  C.DeclareConst("toSymbol", "Char", "#1");
  C.DeclareConst("toString", "Char", "#2");
  C.DeclareConst("ToInteger", "Char", "#3");
  C.DeclareConst("toFloat", "Char", "#4");
  C.DeclareConst("fmCreate", "LongInt", "$FF00");
  C.DeclareConst("fmOpenRead", "LongInt", "0");
  C.DeclareConst("fmOpenWrite", "LongInt", "1");
  C.DeclareConst("fmOpenReadWrite", "LongInt", "2");
  C.DeclareConst("fmShareCompat", "LongInt", "0");
  C.DeclareConst("fmShareExclusive", "LongInt", "16");
  C.DeclareConst("fmShareDenyWrite", "LongInt", "32");
  C.DeclareConst("fmShareDenyRead", "LongInt", "48");
  C.DeclareConst("fmShareDenyNone", "LongInt", "64");
  C.DeclareConst("SecsPerDay", "LongInt", "86400");
  C.DeclareConst("MSecPerDay", "LongInt", "86400000");
  C.DeclareConst("DateDelta", "LongInt", "693594");
  C.DeclareType("TAlignment", "(taLeftJustify, taRightJustify, taCenter)");
  C.DeclareType("TDuplicates", "(dupIgnore, dupAccept, dupError)");
  C.DeclareType("THandle", "LongInt");
  C.DeclareType("TNotifyEvent", "procedure (Sender: TObject)");
  DeclareStreams(C);
  DeclareStrings(C);
  DeclareFileAndMemoryStreams(C);
}

} // namespace kx
