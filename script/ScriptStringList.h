// The string list objects scripts create and are handed (TStrings,
// TStringList, TStringListUtf8). Two kinds share the script classes: a list
// of its own (the server's UTF-8 string list with the script's change and
// compare events), and a view of a list another object keeps (a form's
// messages, a combo box's items, a filter condition's values), whose reads
// and writes reach that object's list and fail once the object is gone.
// Objects[] are weak handles, so reading the object of an item whose object
// was freed gives a handle that fails on use instead of a dangling pointer.
#pragma once

#include "base/SharedLists.h"
#include "pascal/HostObject.h"
#include "pascal/ScriptEvent.h"

#include <unordered_map>

namespace kx {

class TScriptStrings : public HostObject {
public:
  TScriptStrings() = default;
  TScriptStrings(const TScriptStrings&) = delete;
  TScriptStrings& operator=(const TScriptStrings&) = delete;

  // The items scripts read and write.
  virtual TStringList& List() = 0;
  // The object of an item as a weak link (null for nil) and back.
  virtual void* ObjectKey(HostObject* Obj);
  pascal::Value ObjectValue(const pascal::Program& Prog, void* Key) const;
  // Src's items as this list takes them (Assign, AddStrings); Texts may
  // receive them.
  virtual const TStringList& ItemsFrom(TScriptStrings& Src, TStringList& Texts);
  // The change events; EventsChanged follows an assignment of either.
  pascal::ScriptEvent OnChangeEvent, OnChangingEvent;
  virtual void EventsChanged() {}
  int Capacity = 0;

protected:
  void FireChange() const;
  void FireChanging() const;

private:
  std::unordered_map<HostLink*, std::shared_ptr<HostLink>> FLinks;
};

class TScriptStringList : public TScriptStrings, public TStringListUtf8 {
public:
  // Utf8: the object is a TStringListUtf8 (ClassName answers that).
  explicit TScriptStringList(bool Utf8 = false);
  std::string_view ImplClassName() const override {
    return FUtf8 ? "TStringListUtf8" : "TStringList";
  }
  TStringList& List() override { return *this; }

  pascal::ScriptEvent OnCompareEvent;
  // Points the compare hook at OnCompareEvent, or back to the default order.
  void CompareEventChanged();

private:
  bool FUtf8;
};

class TScriptStringListView : public TScriptStrings {
public:
  TScriptStringListView(HostObject& Owner, TStringList& Items);
  std::string_view ScriptClassName() const override { return "TStringList"; }
  // Raises EAccessViolation once the owner is gone.
  TStringList& List() override;
  // The owner's list keeps texts (and, for a form's messages, the server's
  // own item data): a script object cannot be attached to one of its items.
  void* ObjectKey(HostObject* Obj) override;
  // For the same reason only texts come from a script's own list.
  const TStringList& ItemsFrom(TScriptStrings& Src, TStringList& Texts) override;
  // Hooks the owner's list while a change event is assigned.
  void EventsChanged() override;

private:
  pascal::HostPtr<HostObject> FOwner;
  TStringList* FItems;
};

// The items of a TStrings argument, a list of its own or a view.
TStringList& StringsArg(pascal::HostCall& H, size_t I);
// The items of a TStrings argument as a list another object keeps takes
// them: a script's own list holds its objects as links only it can read, so
// it gives its texts alone (into Texts); a view gives its items.
const TStringList& OwnerItemsArg(pascal::HostCall& H, size_t I, TStringList& Texts);
// Gives the script the view of Items, a list Owner keeps: the same view
// object for every read of one running runner.
void SetResultView(pascal::HostCall& H, HostObject& Owner, TStringList& Items);

} // namespace kx
