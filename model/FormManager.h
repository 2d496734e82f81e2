// The form designs of one loaded application version, in the order of
// loading, found by id or by caption. The metadata object fills one manager
// once (one AddForm per parsed form); afterwards every subsystem reads it
// without a lock. Private form copies of sessions are never added here.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace kx {

class TkxForm;
class TStringList;

class TFormManager {
public:
  TFormManager();
  TFormManager(const TFormManager&) = delete;
  TFormManager& operator=(const TFormManager&) = delete;
  ~TFormManager();

  // Appends the form; the manager owns it, with its components, from then on.
  const TkxForm* AddForm(std::unique_ptr<TkxForm> Form);
  int FormCount() const { return int(FForms.size()); }
  const TkxForm* GetForms(int Index) const; // EListError outside the list
  // The first form with that id; null when none. Duplicates are not
  // detected: the earlier form wins.
  const TkxForm* FindForm(int32_t Id) const;
  // The first form whose FormCaption equals Name under Utf8CompareText.
  const TkxForm* FindFormByName(std::string_view Name) const;
  // Empties List, then adds (FormCaption, form) for every top-level form.
  void AllForms(TStringList& List) const;
  // Empties List, then adds (FormCaption, form) for every form whose parent
  // form is ParentId.
  void SubForms(int32_t ParentId, TStringList& List) const;

private:
  std::vector<std::unique_ptr<TkxForm>> FForms;
};

} // namespace kx
