/*
 * Registers a small class library with a Pascal compiler, so that scripts can create, read and
 * change C++ objects. Each registered lambda gets a HostCall: it takes the object and the
 * arguments from it, works on the C++ members and leaves an answer in H.Result. Types are declared
 * before the members whose declarations name them. The list methods that change items call Changed
 * last, so a script handler sees the finished list. The Scene owns the objects that the host
 * itself can destroy, and the two functions that reach them exist only when a Scene is given.
 */
#include "TestHost.h"

#include "pascal/ExprNodes.h"

#include <algorithm>

namespace kx::pascal::testhost {

namespace {

std::string Str(HostCall& H, size_t I) {
  return StrOf(H.Arg(I));
}

TStringList& List(HostCall& H) {
  return SelfOf<TStringList>(H);
}

// Turns argument 0 into a checked position, so callers can index Items directly. With three items,
// 0 to 2 pass, while 3 and -1 throw before anything is touched.
size_t Index(HostCall& H, const TStringList& L) {
  int64_t I = H.Arg(0).I;
  if (I < 0 || uint64_t(I) >= L.Items.size())
    throw EListError("List index out of bounds (" + std::to_string(I) + ")");
  return size_t(I);
}

// An Integer property of TControl bound to a member.
HostFn GetInt(int TControl::*M) {
  // The member pointer is captured by value, because the closure is called long after GetInt has
  // returned.
  return [M](HostCall& H) { H.Result = Value::Int(SelfOf<TControl>(H).*M); };
}
HostFn SetInt(int TControl::*M) {
  // The script's 64-bit integer is cut down to int here, without a range check.
  return [M](HostCall& H) { SelfOf<TControl>(H).*M = int(H.Arg(0).I); };
}

} // namespace

// The list passes itself as the single argument, which is the Sender of TNotifyEvent.
void TStringList::Changed() {
  OnChange.Invoke({this});
}

// The count rises before the event, so a handler that reads Clicks finds the current click already
// counted.
void TControl::Click() {
  ++Clicks;
  OnClick.Invoke({this});
  // Still here after the handler, even when it freed this control.
  Caption += "";
}

// The unique_ptr members own the buttons. Parent and Children only link them, so one button can be
// destroyed while the form lives on.
Scene::Scene() {
  Form.Name = "Form";
  Form.Caption = "Main form";
  Ok->Name = "OkButton";
  Ok->Caption = "OK";
  Ok->Parent = &Form;
  Cancel->Name = "CancelButton";
  Cancel->Caption = "Cancel";
  Cancel->Parent = &Form;
  // The order decides the script's Controls index: OK is 0 and Cancel is 1.
  Form.Children = {Ok.get(), Cancel.get()};
}

void Register(Compiler& C, Scene* Host) {
  // TControl::Align holds the ordinal as a plain int, so its default of 0 means alNone. Reordering
  // the names would change what stored numbers mean.
  C.DeclareType("TAlign", "(alNone, alTop, alBottom, alClient)");
  C.DeclareType("TFontStyle", "(fsBold, fsItalic, fsUnderline, fsStrikeOut)");
  C.DeclareType("TFontStyles", "set of TFontStyle");
  C.DeclareType("TRect", "record Left, Top, Right, Bottom: Integer; end");
  C.DeclareType("TNotifyEvent", "procedure (Sender: TObject)");
  C.DeclareType("TValidateEvent", "procedure (Sender: TObject; var Ok: Boolean)");
  C.DeclareConst("MaxItems", "Integer", "1000");
  C.DeclareConst("DefaultCaption", "'Untitled'");
  C.DeclareException<EHostError>("EHostError");

  C.DeclareClass("TPersistent", "TObject");
  C.DeclareClass("TStrings", "TPersistent");
  C.DeclareClass<TStringList>("TStringList", "TStrings");
  // Creating the abstract list makes a string list, as the class library does.
  C.DeclareMethod("TStrings", "constructor Create",
                  [](HostCall& H) { CreateObject<TStringList>(H); });
  C.DeclareMethod("TStrings", "function Add(const S: String): Integer;", [](HostCall& H) {
    TStringList& L = List(H);
    L.Items.push_back(Str(H, 0));
    // The index is worked out before the event: the first Add returns 0, even if the handler then
    // adds or removes items.
    H.Result = Value::Int(int64_t(L.Items.size()) - 1);
    L.Changed();
  });
  C.DeclareMethod("TStrings", "procedure Clear;", [](HostCall& H) {
    List(H).Items.clear();
    List(H).Changed();
  });
  C.DeclareMethod("TStrings", "procedure Delete(Index: Integer); virtual;", [](HostCall& H) {
    TStringList& L = List(H);
    // Index throws before erase runs, so a bad index leaves the list as it was and fires no event.
    L.Items.erase(L.Items.begin() + std::ptrdiff_t(Index(H, L)));
    L.Changed();
  });
  C.DeclareMethod("TStrings", "function IndexOf(const S: String): Integer", [](HostCall& H) {
    TStringList& L = List(H);
    // The -1 stands unless a match replaces it. The loop stops at the first match, so the lowest
    // index wins among duplicates.
    H.Result = Value::Int(-1);
    for (size_t I = 0; I < L.Items.size(); ++I)
      if (L.Items[I] == Str(H, 0)) {
        H.Result = Value::Int(int64_t(I));
        break;
      }
  });
  C.DeclareMethod("TStrings", "procedure SaveToFile(const FileName: String)", {});
  C.DeclareProperty("TStrings", "property Count: Integer read",
                    [](HostCall& H) { H.Result = Value::Int(int64_t(List(H).Items.size())); });
  // The type text names the value first and the index second, but the setter receives them the
  // other way round: index in argument 0, value in argument 1.
  C.DeclareProperty(
      "TStrings", "Strings", "String Integer", Compiler::Access::ReadWrite,
      [](HostCall& H) {
        TStringList& L = List(H);
        H.Result = MakeStr(L.Items[Index(H, L)]);
      },
      [](HostCall& H) {
        TStringList& L = List(H);
        L.Items[Index(H, L)] = Str(H, 1);
        L.Changed();
      },
      true);
  C.DeclareProperty(
      "TStrings", "property Text: String read write",
      [](HostCall& H) {
        std::string T;
        // A newline follows each item, the last one too: items a and b read as "a\nb\n".
        for (const std::string& S : List(H).Items)
          T += S + "\n";
        H.Result = MakeStr(std::move(T));
      },
      [](HostCall& H) {
        TStringList& L = List(H);
        L.Items.clear();
        std::string T = Str(H, 0);
        // Splits at newlines without making an empty item from a final one. For "a\nb\n", P goes
        // 0, 2, 4 and stops at the size, giving a and b. "a\n\nb" keeps its empty middle item, and
        // an empty text leaves an empty list.
        for (size_t P = 0; P < T.size();) {
          size_t E = T.find('\n', P);
          if (E == std::string::npos) E = T.size();
          L.Items.push_back(T.substr(P, E - P));
          P = E + 1;
        }
        // One event covers the whole assignment, however many lines it brought.
        L.Changed();
      });
  // Declared writable, bound for reading only: assignments fail when they run.
  C.DeclareProperty("TStrings", "property Capacity: Integer read write",
                    [](HostCall& H) { H.Result = Value::Int(int64_t(List(H).Items.capacity())); });
  C.DeclareMethod("TStringList", "procedure Sort", [](HostCall& H) {
    // Compares bytes, so upper case sorts before lower case: "Zoo" comes before "apple".
    std::sort(List(H).Items.begin(), List(H).Items.end());
    List(H).Changed();
  });
  DeclareEvent(C, "TStringList", "property OnChange: TNotifyEvent read write",
               &TStringList::OnChange);

  C.DeclareClass<TControl>("TControl", "TPersistent");
  C.DeclareClass<TButton>("TButton", "TControl");
  C.DeclareMethod("TControl", "constructor Create(AParent: TControl)", [](HostCall& H) {
    TControl* P = ObjectArg<TControl>(H, 0);
    // One constructor serves both classes, so the name of the class being created picks the C++
    // type. The Clicks getter needs a real TButton.
    TControl* X = H.Class->Name == "TButton" ? CreateObject<TButton>(H) : CreateObject<TControl>(H);
    X->Parent = P;
    // A nil parent is allowed. The control then joins no Children list.
    if (P) P->Children.push_back(X);
  });
  C.DeclareProperty(
      "TControl", "property Name: String read write",
      [](HostCall& H) { H.Result = MakeStr(SelfOf<TControl>(H).Name); },
      [](HostCall& H) { SelfOf<TControl>(H).Name = Str(H, 0); });
  C.DeclareProperty(
      "TControl", "property Caption: String read write",
      [](HostCall& H) { H.Result = MakeStr(SelfOf<TControl>(H).Caption); },
      [](HostCall& H) { SelfOf<TControl>(H).Caption = Str(H, 0); });
  C.DeclareProperty("TControl", "Left", "Integer", Compiler::Access::ReadWrite,
                    GetInt(&TControl::Left), SetInt(&TControl::Left));
  C.DeclareProperty("TControl", "Top", "Integer", Compiler::Access::ReadWrite,
                    GetInt(&TControl::Top), SetInt(&TControl::Top));
  C.DeclareProperty("TControl", "Width", "Integer", Compiler::Access::ReadWrite,
                    GetInt(&TControl::Width), SetInt(&TControl::Width));
  C.DeclareProperty("TControl", "Height", "Integer", Compiler::Access::ReadWrite,
                    GetInt(&TControl::Height), SetInt(&TControl::Height));
  C.DeclareProperty(
      "TControl", "property BoundsRect: TRect read write",
      [](HostCall& H) {
        TControl& X = SelfOf<TControl>(H);
        // The getter writes into a record that must already have its four fields, in TRect's
        // order: Left, Top, Right, Bottom.
        std::vector<Value>& R = AggOf(H.Result)->E;
        R[0] = Value::Int(X.Left);
        R[1] = Value::Int(X.Top);
        // TRect keeps edges where the control keeps sizes: Left 10 and Width 30 give Right 40. The
        // setter subtracts again, so a rectangle with Right below Left stores a negative width.
        R[2] = Value::Int(X.Left + X.Width);
        R[3] = Value::Int(X.Top + X.Height);
      },
      [](HostCall& H) {
        TControl& X = SelfOf<TControl>(H);
        const std::vector<Value>& R = AggOf(H.Arg(0))->E;
        X.Left = int(R[0].I);
        X.Top = int(R[1].I);
        X.Width = int(R[2].I - R[0].I);
        X.Height = int(R[3].I - R[1].I);
      });
  C.DeclareProperty(
      "TControl", "property Visible: Boolean read write",
      [](HostCall& H) { H.Result = Value::Int(SelfOf<TControl>(H).Visible); },
      [](HostCall& H) { SelfOf<TControl>(H).Visible = H.Arg(0).I != 0; });
  C.DeclareProperty(
      "TControl", "property Style: TFontStyles read write",
      [](HostCall& H) { H.Result = MakeSet(SelfOf<TControl>(H).Style); },
      [](HostCall& H) { SelfOf<TControl>(H).Style = SetBits(H.Arg(0)); });
  C.DeclareProperty(
      "TControl", "property Align: TAlign read write",
      [](HostCall& H) { H.Result = Value::Int(SelfOf<TControl>(H).Align); },
      [](HostCall& H) { SelfOf<TControl>(H).Align = int(H.Arg(0).I); });
  C.DeclareProperty("TControl", "property Parent: TControl read",
                    [](HostCall& H) { SetResultObject(H, SelfOf<TControl>(H).Parent.get()); });
  C.DeclareProperty("TControl", "property Controls[Index: Integer]: TControl read",
                    [](HostCall& H) {
                      TControl& X = SelfOf<TControl>(H);
                      int64_t I = H.Arg(0).I;
                      if (I < 0 || uint64_t(I) >= X.Children.size())
                        throw EListError("Control index out of bounds (" + std::to_string(I) + ")");
                      SetResultObject(H, X.Children[size_t(I)].get());
                    });
  C.DeclareMethod("TControl", "function FindControl(const Name: String): TControl",
                  [](HostCall& H) {
                    TControl* Found = nullptr;
                    // Looks at direct children only and skips empty pointers. There is no break,
                    // so the last of several equal names is returned.
                    for (const HostPtr<TControl>& K : SelfOf<TControl>(H).Children)
                      if (K && K->Name == Str(H, 0)) Found = K.get();
                    SetResultObject(H, Found);
                  });
  // Counts the slots, including those whose pointer is empty.
  C.DeclareProperty("TControl", "property ControlCount: Integer read", [](HostCall& H) {
    H.Result = Value::Int(int64_t(SelfOf<TControl>(H).Children.size()));
  });
  DeclareEvent(C, "TControl", "property OnClick: TNotifyEvent read write", &TControl::OnClick);
  DeclareEvent(C, "TControl", "property OnValidate: TValidateEvent read write",
               &TControl::OnValidate);
  C.DeclareMethod("TControl", "function Validate: Boolean", [](HostCall& H) {
    TControl& X = SelfOf<TControl>(H);
    // The second argument starts as true, so Validate answers True unless a handler changes its
    // var parameter. The answer is read back from the same vector after the call.
    std::vector<EventArg> A{&X, true};
    X.OnValidate.Invoke(A);
    H.Result = Value::Int(A[1].V.AsBoolean());
  });
  C.DeclareMethod("TControl", "procedure Click",
                  Method<TControl>([](TControl& X, HostCall&) { X.Click(); }));
  C.DeclareProperty("TButton", "property Clicks: Integer read",
                    [](HostCall& H) { H.Result = Value::Int(SelfOf<TButton>(H).Clicks); });

  C.DeclareFunction("procedure HostFail(const Msg: String)",
                    [](HostCall& H) { throw EHostError(Str(H, 0)); });
  C.DeclareVar("Form", "TControl");
  // Without a Scene the script API ends here, and HostButton and HostDestroy are not declared.
  if (!Host) return;
  C.DeclareFunction("function HostButton(const Name: String): TButton", [Host](HostCall& H) {
    std::string N = Str(H, 0);
    // Matches the short names "OK" and "Cancel", not the controls' Name values. Any other name, or
    // a button already destroyed, gives a null pointer.
    TButton* B = N == "OK" ? Host->Ok.get() : N == "Cancel" ? Host->Cancel.get() : nullptr;
    SetResultObject(H, B);
  });
  // The host destroys one of its own objects while scripts may hold it.
  C.DeclareFunction("procedure HostDestroy(const Name: String)", [Host](HostCall& H) {
    // Resetting an empty unique_ptr does nothing, so destroying the same button twice is harmless.
    if (Str(H, 0) == "OK") Host->Ok.reset();
    if (Str(H, 0) == "Cancel") Host->Cancel.reset();
  });
}

} // namespace kx::pascal::testhost
