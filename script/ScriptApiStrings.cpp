// String lists and streams of the script API.
#include "base/FileText.h"
#include "base/Streams.h"
#include "base/Utf8.h"
#include "base/WholeFile.h"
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

// Gives scripts string lists and streams, and connects the lists' change hooks and comparison to
// script events. A script list either has its own storage or is a view on a TStringList that
// another object keeps; the declared members reach both through List(). Objects attached to items
// are stored as raw link pointers, which a table of shared links turns back into script values.
// The public function at the end declares constants and types first, then the stream base, the
// lists, and the file and memory streams, as later headers name earlier types.
TScriptStringList::TScriptStringList(bool Utf8) : FUtf8(Utf8) {
  // The hooks are installed whether or not a script event is set, as the Fire methods test that
  // themselves. They capture this, so they are right only while the object stays at its address.
  OnChange.Fn = [this] { FireChange(); };
  OnChanging.Fn = [this] { FireChanging(); };
}

// The sender is the script's list object, which for a view means the view and not the owner. The
// cast away from const is needed because the event argument takes a mutable HostObject pointer.
void TScriptStrings::FireChange() const {
  if (OnChangeEvent.Assigned())
    OnChangeEvent.Invoke({EventArg(static_cast<HostObject*>(const_cast<TScriptStrings*>(this)))});
}

// Counterpart for the other event. Each method tests its own event, so a script can assign one
// without the other.
void TScriptStrings::FireChanging() const {
  if (OnChangingEvent.Assigned())
    OnChangingEvent.Invoke({EventArg(static_cast<HostObject*>(const_cast<TScriptStrings*>(this)))});
}

// Brings the list's comparison function in line with OnCompareEvent. It has to run after each
// change to that event, as the property setter does; a cleared event also clears the function.
void TScriptStringList::CompareEventChanged() {
  if (!OnCompareEvent.Assigned()) {
    OnCompare = nullptr;
    return;
  }
  OnCompare = [this](const TStringListUtf8&, std::string_view S1, std::string_view S2) {
    Variant R;
    // Invoke reports false when no result was obtained from the script, and the comparison then
    // falls back to the ordinary text order.
    if (!OnCompareEvent.Invoke(
            {EventArg(static_cast<HostObject*>(this)), EventArg(S1), EventArg(S2)}, &R))
      return Utf8CompareText(S1, S2);
    // The script's 64-bit result is reduced to its sign before it becomes an int. A result of
    // 4294967296 gives 1, whereas a bare cast to a 32-bit int would give 0 and report the strings
    // as equal.
    return int(std::clamp<int64_t>(R.AsInteger(), -1, 1));
  };
}

// Turns an object into the pointer stored beside an item. The key is the address of the object's
// link, not of the object, so it can still be looked up after the object is freed. Nil becomes a
// null key.
void* TScriptStrings::ObjectKey(HostObject* Obj) {
  if (!Obj) return nullptr;
  const std::shared_ptr<HostLink>& L = Obj->Link();
  // The table's shared pointer keeps the link alive, so its address cannot be reused by another
  // link while the entry exists. Adding the same object twice leaves the first entry unchanged.
  FLinks.emplace(L.get(), L);
  return L.get();
}

// The way back from a stored key to a script value. A null key, or one absent from the table,
// reads as nil; the key is used for the lookup and is not dereferenced.
pascal::Value TScriptStrings::ObjectValue(const pascal::Program& Prog, void* Key) const {
  if (!Key) return Value::Heap(VK::Obj, nullptr);
  auto It = FLinks.find(static_cast<HostLink*>(Key));
  if (It == FLinks.end()) return Value::Heap(VK::Obj, nullptr);
  // Obj is null once the object has been freed, though the link remains. The script then gets a
  // reference built on that link, not nil.
  HostObject* Obj = It->second->Obj;
  const pascal::ClassInfo* Cls = Obj ? pascal::BoundClass(Prog, Obj) : nullptr;
  // Used both for a freed object and for one whose class is not bound in this program, so the
  // reference has a class to go by.
  if (!Cls) Cls = Prog.FindClass("TObject");
  return Value::Heap(VK::Obj, new pascal::HostRef(It->second, Cls));
}

namespace {

// Src's items for a list another object keeps (OwnerItemsArg).
const TStringList& ItemsForOwner(TScriptStrings& Src, TStringList& Texts) {
  // A view's items carry no objects, so its list can be returned directly. A script's own list may
  // hold link keys, which mean nothing without its table, so that one is copied as text.
  if (!dynamic_cast<TScriptStringList*>(&Src)) return Src.List();
  // Add appends, so the caller passes an empty list. The result may refer to Texts, which
  // therefore has to outlive its use.
  for (const auto& Item : Src.List())
    Texts.Add(Item.Str);
  return Texts;
}

} // namespace

// This version passes the source list itself, with its item objects, and leaves the second
// argument unused. The view's version passes text alone.
const TStringList& TScriptStrings::ItemsFrom(TScriptStrings& Src, TStringList&) {
  return Src.List();
}

// Neither the owner nor its list belongs to the view. FItems points at storage kept by the owner,
// so it is valid only as long as FOwner is.
TScriptStringListView::TScriptStringListView(HostObject& Owner, TStringList& Items)
    : FOwner(&Owner), FItems(&Items) {}

// The owner is tested on each access, before FItems is followed. A script that kept the view after
// freeing the owner gets an exception instead of a read through a dangling pointer.
TStringList& TScriptStringListView::List() {
  if (!FOwner) throw EAccessViolation("Access to the list of a freed object");
  return *FItems;
}

// The owner's list may outlive the view, and with it the table that keeps links alive, so objects
// are refused. Nil is allowed, which lets AddObject(S, nil) work on a view.
void* TScriptStringListView::ObjectKey(HostObject* Obj) {
  if (Obj) throw EListError("The items of this list cannot hold objects");
  return nullptr;
}

// Keeps link keys out of the owner's list when AddStrings is called on a view.
const TStringList& TScriptStringListView::ItemsFrom(TScriptStrings& Src, TStringList& Texts) {
  return ItemsForOwner(Src, Texts);
}

// Sets or removes the hooks on the owner's list to match the view's events. Both are installed as
// soon as one event is assigned, and both are removed when neither is. List() raises here if the
// owner has been freed.
void TScriptStringListView::EventsChanged() {
  TStringList& L = List();
  if (!OnChangeEvent.Assigned() && !OnChangingEvent.Assigned()) {
    L.OnChange.Fn = nullptr;
    L.OnChanging.Fn = nullptr;
    return;
  }
  // The hooks hold the view's link, not the view: they do nothing once the
  // view is gone, and the owner's list may outlive it.
  std::shared_ptr<HostLink> Me = Link();
  // Once the view is gone its link holds null, and dynamic_cast of null gives null, so the hook
  // does nothing.
  L.OnChange.Fn = [Me] {
    if (auto* V = dynamic_cast<TScriptStringListView*>(Me->Obj)) V->FireChange();
  };
  L.OnChanging.Fn = [Me] {
    if (auto* V = dynamic_cast<TScriptStringListView*>(Me->Obj)) V->FireChanging();
  };
}

// Returns the live list and not a copy, so changes made by the caller show in the script's list.
TStringList& StringsArg(HostCall& H, size_t I) {
  return NeedObject<TScriptStrings>(H, I).List();
}

// The returned reference may be to Texts itself, so the caller has to keep Texts alive for as long
// as it uses the result.
const TStringList& OwnerItemsArg(HostCall& H, size_t I, TStringList& Texts) {
  return ItemsForOwner(NeedObject<TScriptStrings>(H, I), Texts);
}

// Returns an owner's list to the script as a view, registered with the run under the address of
// the list.
void SetResultView(HostCall& H, HostObject& Owner, TStringList& Items) {
  // The lambda holds references to this function's arguments, so it may be called only while View
  // is running.
  HostObject* View = H.Run.View(
      &Items, Owner, [&] { return std::make_unique<TScriptStringListView>(Owner, Items); });
  pascal::SetResultObject(H, View);
}

namespace {

// A member that works on the items alone, and one that needs the list object.
template <class F>
HostFn L(F Fn) {
  // List() is called anew for each call, before Fn runs, so a view whose owner is gone raises
  // before the member does anything.
  return Method<TScriptStrings>(
      [Fn = std::move(Fn)](TScriptStrings& X, HostCall& H) { Fn(X.List(), H); });
}
template <class F>
HostFn LX(F Fn) {
  // Here Fn calls List() itself. It is used where a member also needs the link table, the stored
  // capacity or the events.
  return Method<TScriptStrings>(std::move(Fn));
}

// Declares three classes in order of descent, TStrings, TStringList and TStringListUtf8, since
// each names the one before as its parent.
void DeclareStrings(pascal::Compiler& C) {
  C.DeclareClass("TStrings", "TPersistent");
  // Every list is a TStringList, so the TStrings members reach its storage.
  C.DeclareMethod("TStrings", "constructor Create", [](HostCall& H) {
    // This one constructor also serves the derived classes, and the name of the class being
    // created decides the flag. SameText ignores case; without a class the list is a plain one.
    bool Utf8 = H.Class && SameText(H.Class->Name, "TStringListUtf8");
    CreateObject<TScriptStringList>(H, Utf8);
  });
  C.DeclareMethod("TStrings", "function Add(S: string): Integer;",
                  L([](TStringList& S, HostCall& H) { ResultInt(H, S.Add(StrArg(H, 0))); }));
  C.DeclareMethod("TStrings", "procedure AddStrings(Strings: TStrings);",
                  LX([](TScriptStrings& X, HostCall& H) {
                    // Declared outside the call because ItemsFrom may return a reference to it.
                    // The receiving list picks the version: a view takes the texts only.
                    TStringList Texts;
                    X.List().AddStrings(X.ItemsFrom(NeedObject<TScriptStrings>(H, 0), Texts));
                  }));
  C.DeclareMethod("TStrings", "procedure Clear;", L([](TStringList& S, HostCall&) { S.Clear(); }));
  C.DeclareMethod("TStrings", "procedure Delete(Index: Integer);",
                  L([](TStringList& S, HostCall& H) { S.Delete(int(IntArg(H, 0))); }));
  C.DeclareMethod("TStrings", "function IndexOf(const S: string): Integer; ",
                  L([](TStringList& S, HostCall& H) { ResultInt(H, S.IndexOf(StrArg(H, 0))); }));
  C.DeclareMethod(
      "TStrings", "procedure Insert(Index: Integer; S: string); ",
      L([](TStringList& S, HostCall& H) { S.Insert(int(IntArg(H, 0)), StrArg(H, 1)); }));
  // Files and streams hold the text as bytes: no encoding is detected or
  // converted, and a byte-order mark stays in the first line.
  C.DeclareMethod("TStrings", "procedure LoadFromFile(FileName: string);",
                  L([](TStringList& S, HostCall& H) { S.SetText(ReadFileText(StrArg(H, 0))); }));
  C.DeclareMethod("TStrings", "procedure SaveToFile(FileName: string);",
                  L([](TStringList& S, HostCall& H) { WriteWholeFile(StrArg(H, 0), S.Text()); }));
  C.DeclareMethod("TStrings", "procedure BeginUpdate;",
                  L([](TStringList& S, HostCall&) { S.BeginUpdate(); }));
  C.DeclareMethod("TStrings", "procedure EndUpdate;",
                  L([](TStringList& S, HostCall&) { S.EndUpdate(); }));
  C.DeclareMethod("TStrings", "function Equals(Strings: TStrings): Boolean;",
                  L([](TStringList& S, HostCall& H) {
                    TStringList& O = StringsArg(H, 0);
                    // The counts are compared first, so O[I] stays in range. The loop ends at the
                    // first difference, and two empty lists are equal.
                    bool Same = S.Count() == O.Count();
                    for (int I = 0; Same && I < S.Count(); ++I)
                      Same = S[I] == O[I];
                    ResultBool(H, Same);
                  }));
  C.DeclareMethod(
      "TStrings", "procedure Exchange(Index1, Index2: Integer);",
      L([](TStringList& S, HostCall& H) { S.Exchange(int(IntArg(H, 0)), int(IntArg(H, 1))); }));
  C.DeclareMethod(
      "TStrings", "function IndexOfName(Name: string): Integer;",
      L([](TStringList& S, HostCall& H) { ResultInt(H, S.IndexOfName(StrArg(H, 0))); }));
  C.DeclareMethod(
      "TStrings", "procedure LoadFromStream(Stream: TStream); ",
      L([](TStringList& S, HostCall& H) { S.SetText(NeedObject<TStream>(H, 0).ReadRest()); }));
  C.DeclareMethod(
      "TStrings", "procedure Move(CurIndex, NewIndex: Integer); ",
      L([](TStringList& S, HostCall& H) { S.Move(int(IntArg(H, 0)), int(IntArg(H, 1))); }));
  C.DeclareMethod(
      "TStrings", "procedure SaveToStream(Stream: TStream); ",
      L([](TStringList& S, HostCall& H) { NeedObject<TStream>(H, 0).WriteText(S.Text()); }));
  C.DeclareMethod("TStrings", "function AddObject(S: string; AObject: TObject): Integer",
                  LX([](TScriptStrings& X, HostCall& H) {
                    // The key is made before the item is added. On a view an object raises here,
                    // and the list stays unchanged.
                    void* K = X.ObjectKey(pascal::ObjectOf(H.Arg(1), "AObject"));
                    ResultInt(H, X.List().AddObject(StrArg(H, 0), K));
                  }));
  C.DeclareMethod("TStrings", "function IndexOfObject(AObject: TObject): Integer",
                  L([](TStringList& S, HostCall& H) {
                    HostObject* O = pascal::ObjectOf(H.Arg(0), "AObject");
                    // Searches by the link's address directly, without ObjectKey, so that a lookup
                    // adds nothing to the table. Nil looks for an item that has no object.
                    ResultInt(H, O ? S.IndexOfObject(O->Link().get()) : S.IndexOfObject(nullptr));
                  }));
  C.DeclareMethod("TStrings", "procedure InsertObject(Index: Integer; S: string; AObject: TObject)",
                  LX([](TScriptStrings& X, HostCall& H) {
                    // As in AddObject, the link is in the table before its key enters the list.
                    void* K = X.ObjectKey(pascal::ObjectOf(H.Arg(2), "AObject"));
                    X.List().InsertObject(int(IntArg(H, 0)), StrArg(H, 1), K);
                  }));

  C.DeclareProperty("TStrings", "Capacity", "Integer", A::ReadWrite,
                    LX([](TScriptStrings& X, HostCall& H) {
                      // Capacity is a number remembered for the script and not read from the
                      // list's storage. Set to 10 with 3 items it reads 10; once the list has
                      // grown to 12 items it reads 12.
                      ResultInt(H, std::max(X.Capacity, X.List().Count()));
                    }),
                    LX([](TScriptStrings& X, HostCall& H) {
                      // With 3 items a capacity of 2 is refused and 3 is accepted. A refused value
                      // leaves the remembered one as it was.
                      if (IntArg(H, 0) < X.List().Count())
                        throw EListError("List capacity out of bounds");
                      X.Capacity = int(IntArg(H, 0));
                    }));
  // Declares a Char property from a pair of TStringList member functions. The pointers are
  // captured by value because the accessors outlive this function.
  auto CharProp = [&](const char* Name, char (TStringList::*Get)() const,
                      void (TStringList::*Set)(char)) {
    C.DeclareProperty("TStrings", Name, "Char", A::ReadWrite, L([Get](TStringList& S, HostCall& H) {
                        // char may be signed: byte 167 would then read as -89. Going through
                        // unsigned char keeps the value within 0 to 255.
                        ResultInt(H, static_cast<unsigned char>((S.*Get)()));
                      }),
                      L([Set](TStringList& S, HostCall& H) { (S.*Set)(CharArg(H, 0)); }));
  };
  CharProp("Delimiter", &TStringList::Delimiter, &TStringList::SetDelimiter);
  C.DeclareProperty("TStrings", "DelimitedText", "string", A::ReadWrite,
                    L([](TStringList& S, HostCall& H) { ResultStr(H, S.DelimitedText()); }),
                    L([](TStringList& S, HostCall& H) { S.SetDelimitedText(StrArg(H, 0)); }));
  CharProp("NameValueSeparator", &TStringList::NameValueSeparator,
           &TStringList::SetNameValueSeparator);
  CharProp("QuoteChar", &TStringList::QuoteChar, &TStringList::SetQuoteChar);
  C.DeclareProperty("TStrings", "Count", "Integer", A::ReadOnly,
                    L([](TStringList& S, HostCall& H) { ResultInt(H, S.Count()); }));
  C.DeclareProperty("TStrings", "Text", "string", A::ReadWrite,
                    L([](TStringList& S, HostCall& H) { ResultStr(H, S.Text()); }),
                    L([](TStringList& S, HostCall& H) { S.SetText(StrArg(H, 0)); }));
  C.DeclareProperty("TStrings", "CommaText", "string", A::ReadWrite,
                    L([](TStringList& S, HostCall& H) { ResultStr(H, S.CommaText()); }),
                    L([](TStringList& S, HostCall& H) { S.SetCommaText(StrArg(H, 0)); }));
  C.DeclareProperty(
      "TStrings", "Strings", "string Integer", A::ReadWrite,
      L([](TStringList& S, HostCall& H) { ResultStr(H, S.Strings(int(IntArg(H, 0)))); }),
      L([](TStringList& S, HostCall& H) { S.SetStrings(int(IntArg(H, 0)), StrArg(H, 1)); }), true);
  C.DeclareProperty("TStrings", "StrictDelimiter", "Boolean", A::ReadWrite,
                    L([](TStringList& S, HostCall& H) { ResultBool(H, S.StrictDelimiter()); }),
                    L([](TStringList& S, HostCall& H) { S.SetStrictDelimiter(BoolArg(H, 0)); }));
  C.DeclareProperty("TStrings", "Objects", "TObject Integer", A::ReadWrite,
                    LX([](TScriptStrings& X, HostCall& H) {
                      // Items hold keys, so the value has to be rebuilt through the link table,
                      // and the running program is needed to find the object's script class.
                      H.Result = X.ObjectValue(H.Run.Prog(), X.List().Objects(int(IntArg(H, 0))));
                    }),
                    LX([](TScriptStrings& X, HostCall& H) {
                      // ObjectKey records the link before the key is stored; assigning nil stores
                      // a null key and so detaches the object.
                      X.List().SetObjects(int(IntArg(H, 0)),
                                          X.ObjectKey(pascal::ObjectOf(H.Arg(1), "Value")));
                    }));
  C.DeclareProperty(
      "TStrings", "Names", "string Integer", A::ReadOnly,
      L([](TStringList& S, HostCall& H) { ResultStr(H, S.Names(int(IntArg(H, 0)))); }));
  C.DeclareProperty(
      "TStrings", "Values", "string string", A::ReadWrite,
      L([](TStringList& S, HostCall& H) { ResultStr(H, S.Values(StrArg(H, 0))); }),
      L([](TStringList& S, HostCall& H) { S.SetValues(StrArg(H, 0), StrArg(H, 1)); }));
  C.DeclareProperty(
      "TStrings", "ValueFromIndex", "string Integer", A::ReadWrite,
      L([](TStringList& S, HostCall& H) { ResultStr(H, S.ValueFromIndex(int(IntArg(H, 0)))); }),
      L([](TStringList& S, HostCall& H) { S.SetValueFromIndex(int(IntArg(H, 0)), StrArg(H, 1)); }));

  C.DeclareClass<TScriptStringList>("TStringList", "TStrings");
  C.DeclareMethod("TStringList", "function Find(S: string; var Index: Integer): Boolean",
                  L([](TStringList& S, HostCall& H) {
                    int Index = 0;
                    bool Found = S.Find(StrArg(H, 0), Index);
                    // Index is a var parameter, and storing into the argument slot is how it gets
                    // back to the caller. It is written whether or not the string was found.
                    H.Arg(1) = Value::Int(Index);
                    ResultBool(H, Found);
                  }));
  C.DeclareMethod("TStringList", "procedure Sort", L([](TStringList& S, HostCall&) { S.Sort(); }));
  C.DeclareProperty("TStringList", "CaseSensitive", "Boolean", A::ReadWrite,
                    L([](TStringList& S, HostCall& H) { ResultBool(H, S.CaseSensitive()); }),
                    L([](TStringList& S, HostCall& H) { S.SetCaseSensitive(BoolArg(H, 0)); }));
  C.DeclareProperty("TStringList", "Duplicates", "TDuplicates", A::ReadWrite,
                    L([](TStringList& S, HostCall& H) { ResultInt(H, S.Duplicates()); }),
                    L([](TStringList& S, HostCall& H) {
                      // Checked before the cast, so the list gets no value outside the
                      // enumeration. Ordinals 0 to 2 pass and 3 raises ERangeError.
                      int64_t V = IntArg(H, 0);
                      if (V < dupIgnore || V > dupError)
                        throw ERangeError("Duplicates out of range");
                      S.SetDuplicates(TDuplicates(V));
                    }));
  C.DeclareProperty("TStringList", "Sorted", "Boolean", A::ReadWrite,
                    L([](TStringList& S, HostCall& H) { ResultBool(H, S.Sorted()); }),
                    L([](TStringList& S, HostCall& H) { S.SetSorted(BoolArg(H, 0)); }));
  // Declares a notify event on top of a ScriptEvent member, for TStringList and the classes below
  // it.
  auto ChangeEvent = [&](const char* Name, pascal::ScriptEvent TScriptStrings::*Member) {
    C.DeclareProperty(
        "TStringList", std::string("property ") + Name + ": TNotifyEvent read write",
        LX([Member](TScriptStrings& X, HostCall& H) { H.Result = (X.*Member).Get(); }),
        LX([Member](TScriptStrings& X, HostCall& H) {
          (X.*Member).Set(H.Arg(0));
          // Must follow Set, because a view decides from the new event whether the owner's list
          // needs hooks. Without this call, a handler assigned to a view with no hooks would not
          // be reached.
          X.EventsChanged();
        }));
  };
  ChangeEvent("OnChange", &TScriptStrings::OnChangeEvent);
  ChangeEvent("OnChanging", &TScriptStrings::OnChangingEvent);

  // Comes after TStringList, which its header names, and before the OnCompare property that uses
  // it.
  C.DeclareType("TStringListCompareEvent",
                "function(Sender: TStringList; const s1, s2: String): Integer");
  C.DeclareClass("TStringListUtf8", "TStringList");
  C.DeclareProperty("TStringListUtf8", "property OnCompare: TStringListCompareEvent read write",
                    Method<TScriptStringList>([](TScriptStringList& S, HostCall& H) {
                      H.Result = S.OnCompareEvent.Get();
                    }),
                    Method<TScriptStringList>([](TScriptStringList& S, HostCall& H) {
                      S.OnCompareEvent.Set(H.Arg(0));
                      // Reads the event just set, so the two calls cannot change places.
                      S.CompareEventChanged();
                    }));
}

// --- streams -------------------------------------------------------------------

// At most Length(Buffer) bytes move whatever Count says: the buffer is the
// script's string and nothing lies beyond it.
int64_t BufferCount(HostCall& H) {
  // Expects the buffer in argument 0 and the count in argument 1, as the four read and write
  // methods declare them. For a 10-byte buffer a count of 100 becomes 10, and -5 becomes 0.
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
  // Read and ReadBuffer fill Buffer although their headers do not mark it var, so they are
  // declared in the write-back form. The writing methods use the plain one.
  C.DeclareMethodWriteBack("TStream",
                           "function Read(Buffer: string; Count: LongInt): LongInt; virtual;",
                           S([](TStream& St, HostCall& H) {
                             int64_t N = BufferCount(H);
                             // An empty buffer ends here with 0 bytes and the stream untouched, so
                             // a script has to give the string its length before reading.
                             if (N == 0) return ResultInt(H, 0);
                             std::string& Buf = pascal::MutableStr(H.Arg(0));
                             // The string keeps its length whatever Read returns. If 4 bytes
                             // arrive in a 10-byte buffer, the result is 4 and the length is still
                             // 10.
                             ResultInt(H, St.Read(Buf.data(), N));
                           }));
  C.DeclareMethod("TStream", "function Write(Buffer: string; Count: LongInt): LongInt; virtual;",
                  S([](TStream& St, HostCall& H) {
                    ResultInt(H, St.Write(StrArg(H, 0).data(), BufferCount(H)));
                  }));
  C.DeclareMethod("TStream", "function Seek(Offset: LongInt; Origin: Word): LongInt; virtual;",
                  S([](TStream& St, HostCall& H) {
                    // Origin is a Word in the header, hence the cut to 16 bits. The soFrom
                    // constants 0 to 2 fit it.
                    ResultInt(H, St.Seek(IntArg(H, 0), uint16_t(IntArg(H, 1))));
                  }));
  C.DeclareMethodWriteBack("TStream", "procedure ReadBuffer(Buffer: string; Count: LongInt)",
                           S([](TStream& St, HostCall& H) {
                             int64_t N = BufferCount(H);
                             // Unlike Read, this method does not settle for less: a count of 100
                             // with a 10-byte buffer raises before the stream is read. A negative
                             // count is clamped to 0, passes this test and returns below.
                             if (N < IntArg(H, 1)) throw EStreamError("Stream read error");
                             if (N == 0) return;
                             std::string& Buf = pascal::MutableStr(H.Arg(0));
                             St.ReadBuffer(Buf.data(), N);
                           }));
  C.DeclareMethod("TStream", "procedure WriteBuffer(Buffer: string; Count: LongInt)",
                  S([](TStream& St, HostCall& H) {
                    int64_t N = BufferCount(H);
                    // The same rule for writing: a count beyond the string's length raises before
                    // a byte is written, while a negative count becomes a write of 0 bytes.
                    if (N < IntArg(H, 1)) throw EStreamError("Stream write error");
                    St.WriteBuffer(StrArg(H, 0).data(), N);
                  }));
  C.DeclareMethod("TStream", "function CopyFrom(Source: TStream; Count: Int64): Int64",
                  S([](TStream& St, HostCall& H) {
                    TStream& Src = NeedObject<TStream>(H, 0);
                    // Both sides would share one position, so reading would move the place to
                    // write and the other way round.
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

// Adds the concrete streams under TStream, which must be declared by then. TStringStream follows
// TMemoryStream because it descends from it.
void DeclareFileAndMemoryStreams(pascal::Compiler& C) {
  C.DeclareClass<TFileStream>("TFileStream", "TStream");
  // Mode takes one of the fm constants, or a sum of them. The cast to 16 unsigned bits keeps
  // fmCreate, $FF00, intact.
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
  // Goes through the same WriteWholeFile as the lists' SaveToFile and is given the stream's Data,
  // without using the script-visible position.
  C.DeclareMethod(
      "TMemoryStream", "procedure SaveToFile(FileName: string)",
      M([](TMemoryStream& St, HostCall& H) { WriteWholeFile(StrArg(H, 0), St.Data()); }));
  C.DeclareMethod("TMemoryStream", "procedure SetSize(NewSize: LongInt)",
                  M([](TMemoryStream& St, HostCall& H) { St.SetSize(IntArg(H, 0)); }));

  C.DeclareClass<TStringStream>("TStringStream", "TMemoryStream");
  // CreateObject names the C++ type to build, so this class needs its own constructor. The one
  // declared for TMemoryStream would build a TMemoryStream, which has no DataString.
  C.DeclareMethod("TStringStream", "constructor Create(AString: string)",
                  [](HostCall& H) { CreateObject<TStringStream>(H, StrArg(H, 0)); });
  C.DeclareProperty(
      "TStringStream", "DataString", "String", A::ReadOnly,
      Method<TStringStream>([](TStringStream& St, HostCall& H) { ResultStr(H, St.DataString()); }));
}

} // namespace

// Single entry for this part of the script API. Constants and types come first, because the class
// declarations that follow refer to some of them.
void DeclareStringsAndStreamsApi(pascal::Compiler& C) {
  // Values for the Origin argument of Seek.
  C.DeclareConst("soFromBeginning", "LongInt", "0");
  C.DeclareConst("soFromCurrent", "LongInt", "1");
  C.DeclareConst("soFromEnd", "LongInt", "2");
  // These five are Char values, #0 to #4, and not integers.
  C.DeclareConst("toEOF", "Char", "#0");
  C.DeclareConst("toSymbol", "Char", "#1");
  C.DeclareConst("toString", "Char", "#2");
  C.DeclareConst("ToInteger", "Char", "#3");
  C.DeclareConst("toFloat", "Char", "#4");
  C.DeclareConst("fmCreate", "LongInt", "$FF00");
  // Open modes use the values 0 to 2 and the share modes are multiples of 16, so one of each can
  // be added without overlap: fmOpenReadWrite + fmShareDenyNone is 2 + 64 = 66.
  C.DeclareConst("fmOpenRead", "LongInt", "0");
  C.DeclareConst("fmOpenWrite", "LongInt", "1");
  C.DeclareConst("fmOpenReadWrite", "LongInt", "2");
  C.DeclareConst("fmShareCompat", "LongInt", "0");
  C.DeclareConst("fmShareExclusive", "LongInt", "16");
  C.DeclareConst("fmShareDenyWrite", "LongInt", "32");
  C.DeclareConst("fmShareDenyRead", "LongInt", "48");
  C.DeclareConst("fmShareDenyNone", "LongInt", "64");
  // 24 * 60 * 60 seconds; the next constant is the same day in milliseconds, 1000 times as many.
  C.DeclareConst("SecsPerDay", "LongInt", "86400");
  C.DeclareConst("MSecPerDay", "LongInt", "86400000");
  C.DeclareConst("DateDelta", "LongInt", "693594");
  C.DeclareType("TAlignment", "(taLeftJustify, taRightJustify, taCenter)");
  // The order matters: the Duplicates property passes ordinals to and from the C++ enumeration, so
  // both must list the names in the same order.
  C.DeclareType("TDuplicates", "(dupIgnore, dupAccept, dupError)");
  C.DeclareType("THandle", "LongInt");
  // Needed before DeclareStrings, whose OnChange and OnChanging properties are of this type.
  C.DeclareType("TNotifyEvent", "procedure (Sender: TObject)");
  // TStream goes first because the lists' stream methods name it in their headers and the file and
  // memory streams descend from it.
  DeclareStreams(C);
  DeclareStrings(C);
  DeclareFileAndMemoryStreams(C);
}

} // namespace kx
