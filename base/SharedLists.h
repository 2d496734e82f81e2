// The small containers every layer shares: the per-request list of control
// property changes that the page update sends to the browser, a list of
// unique pointers, a list of 32-bit values, the named variables of sessions
// and templates, the parameter list of forms with its read and write events,
// the UTF-8 string list, and the message-box and navigation declarations.
// Lists keep insertion order and free what they own; none locks (each belongs
// to one session, record set, form or script run).
#pragma once

#include "base/HostObject.h"
#include "base/StringList.h"
#include "base/Variant.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class TkxControl; // the design control, defined by the application model

// --- property changes ---
struct TUniPropData {
  TkxControl* Control = nullptr; // not owned
  std::string PropName;          // "visible", "enabled", "color", "font", ...
  // GetControlId and GetValueText belong to the model layer.
};

// At most one item per (control, property name) pair, in first-change order.
class TUniPropList {
public:
  int Count() const { return int(FItems.size()); }
  // Raises EListError for an index outside the list.
  TUniPropData& GetProps(int Index) const;
  // Same control object and exactly the same name, or null.
  TUniPropData* FindProp(const TkxControl* Control, std::string_view PropName) const;
  TUniPropData& AddProp(TkxControl* Control, std::string_view PropName);
  void Clear() { FItems.clear(); }

private:
  std::vector<std::unique_ptr<TUniPropData>> FItems;
};

// Pointers without duplicates (identity); not owned.
class TUniList {
public:
  int Count() const { return int(FItems.size()); }
  void* Items(int Index) const; // EListError outside the list
  int IndexOf(const void* P) const;
  // The index of P, appended when absent.
  int AddUnique(void* P);
  void Clear() { FItems.clear(); }

private:
  std::vector<void*> FItems;
};

class TCardinalList {
public:
  int Count() const { return int(FItems.size()); }
  uint32_t GetValues(int Index) const; // EListError outside the list
  void AddValue(uint32_t V) { FItems.push_back(V); }
  void Clear() { FItems.clear(); }

private:
  std::vector<uint32_t> FItems;
};

// --- named variables ---
struct TVrData {
  std::string Name;
  Variant Value;
};

class TVarList {
public:
  int Count() const { return int(FItems.size()); }
  TVrData& GetVars(int Index) const; // EListError outside the list
  // Appends without any duplicate check.
  TVrData& AddVar(std::string_view Name, const Variant& Value);
  // The first record whose name equals Name by Utf8CompareText, or null.
  TVrData* FindVar(std::string_view Name) const;
  void Clear() { FItems.clear(); }

private:
  std::vector<std::unique_ptr<TVrData>> FItems;
};

// --- form parameters ---
struct TParamData {
  std::string Name;
  void* Obj = nullptr; // not owned
  Variant Value;
  // When a script attached the object: its link, which sees the object
  // gone once it is freed (Obj would dangle).
  std::shared_ptr<HostLink> ObjLink;
};

class TParamList;
// Sender, parameter name.
using TParamNotifyEvent = std::function<void(TParamList&, const std::string&)>;

// Read accessors fire OnGetParam before they read (a handler may create or
// refresh the parameter); write accessors fire OnSetParam after writing.
// Names are found with Utf8CompareText, the first match wins.
class TParamList : public HostObject {
public:
  int Count() const { return int(FItems.size()); }
  const std::string& GetNames(int Index) const;
  Variant GetValues(std::string_view Name); // Null when absent
  void SetValues(std::string_view Name, const Variant& V);
  void* GetObjects(std::string_view Name); // null when absent
  void SetObjects(std::string_view Name, void* O);
  Variant GetValueFromIndex(int Index);
  void SetValueFromIndex(int Index, const Variant& V);
  void* GetObjectFromIndex(int Index);
  void SetObjectFromIndex(int Index, void* O);
  // The same for an object scripts hold: the parameter keeps its link.
  void SetHostObject(std::string_view Name, HostObject* O);
  void SetHostObjectFromIndex(int Index, HostObject* O);
  bool ParamExists(std::string_view Name) const { return FindParam(Name) != nullptr; }
  // Frees the items, never the objects attached to them.
  void Clear() { FItems.clear(); }

  TParamData& GetParams(int Index) const; // EListError outside the list
  TParamData* FindParam(std::string_view Name) const;
  TParamData& AddParam(std::string_view Name, const Variant& Value, void* Obj);
  void DoGetParam(const std::string& Name);
  void DoSetParam(const std::string& Name);

  TParamNotifyEvent OnGetParam;
  TParamNotifyEvent OnSetParam;

private:
  void SetObjects(std::string_view Name, void* O, std::shared_ptr<HostLink> L);

  std::vector<std::unique_ptr<TParamData>> FItems;
};

// --- UTF-8 string list ---
class TStringListUtf8;
using TStringListCompareEvent =
    std::function<int(const TStringListUtf8&, std::string_view, std::string_view)>;

// The string list used everywhere: OnCompare when set, else Utf8CompareText
// unless CaseSensitive, else the case-sensitive UTF-8 order clamped to -1, 0, 1.
class TStringListUtf8 : public TStringList {
public:
  int DoCompareText(std::string_view S1, std::string_view S2) const override;
  TStringListCompareEvent OnCompare;
};

// --- message boxes and navigation ---
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn {
  mbYes,
  mbNo,
  mbOK,
  mbCancel,
  mbAbort,
  mbRetry,
  mbIgnore,
  mbAll,
  mbNoToAll,
  mbYesToAll,
  mbHelp,
  mbClose
};

// A set of buttons; bit N stands for the button with number N (bits 0 to 11).
class TMsgDlgButtons {
public:
  constexpr TMsgDlgButtons() = default;
  constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> Buttons) {
    for (TMsgDlgBtn B : Buttons)
      FBits |= Bit(B);
  }
  static constexpr TMsgDlgButtons FromBits(uint32_t Bits) {
    TMsgDlgButtons R;
    R.FBits = Bits & 0xFFF;
    return R;
  }
  constexpr uint32_t Bits() const { return FBits; }
  constexpr bool Contains(TMsgDlgBtn B) const { return (FBits & Bit(B)) != 0; }
  constexpr void Include(TMsgDlgBtn B) { FBits |= Bit(B); }
  constexpr void Exclude(TMsgDlgBtn B) { FBits &= ~Bit(B); }
  constexpr bool Empty() const { return FBits == 0; }
  friend constexpr bool operator==(TMsgDlgButtons, TMsgDlgButtons) = default;

private:
  static constexpr uint32_t Bit(TMsgDlgBtn B) { return uint32_t(1) << unsigned(B); }
  uint32_t FBits = 0;
};

enum TGotoOption { gtoDefault, gtoReplaceUrl, gtoNewTab };

// The message box a request posts to the browser.
struct TMsgInfo {
  std::string Msg;
  std::string Title;
  TMsgDlgType MsgType = mtWarning;
  TMsgDlgButtons Buttons;
  bool Pending = false;    // waits for the browser's answer
  bool FromAction = false; // posted by an action list; the answer goes to it
};

} // namespace kx
