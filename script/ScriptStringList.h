// The string list objects scripts create and are handed (TStrings,
// TStringList, TStringListUtf8): the server's UTF-8 string list with the
// script's change and compare events and with Objects[] as weak handles, so
// reading the object of an item whose object was freed gives a handle that
// fails on use instead of a dangling pointer.
#pragma once

#include "base/SharedLists.h"
#include "pascal/HostObject.h"
#include "pascal/ScriptEvent.h"

#include <unordered_map>

namespace kx {

class TScriptStringList : public HostObject, public TStringListUtf8 {
public:
  // Utf8: the object is a TStringListUtf8 (ClassName answers that).
  explicit TScriptStringList(bool Utf8 = false);
  TScriptStringList(const TScriptStringList&) = delete;
  TScriptStringList& operator=(const TScriptStringList&) = delete;
  std::string_view ImplClassName() const override {
    return FUtf8 ? "TStringListUtf8" : "TStringList";
  }

  // The object of an item as a weak link (null for nil) and back.
  void* ObjectKey(HostObject* Obj);
  pascal::Value ObjectValue(const pascal::Program& Prog, void* Key) const;

  pascal::ScriptEvent OnChangeEvent, OnChangingEvent, OnCompareEvent;
  int Capacity = 0;
  // Points the compare hook at OnCompareEvent, or back to the default order.
  void CompareEventChanged();

private:
  bool FUtf8;
  std::unordered_map<HostLink*, std::shared_ptr<HostLink>> FLinks;
};

} // namespace kx
