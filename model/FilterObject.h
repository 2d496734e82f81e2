// The user filter of a form: per field, the values to match, whether the
// match is negated and whether empty values match. Filled by the filter
// page, by a saved preset of the form design (the "FILTER:" text read by
// Load) and by scripts; the SQL builder turns it into WHERE text.
#pragma once

#include "base/HostObject.h"
#include "base/StringList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class TkxForm;

// One condition. A value is one text, or a range "start .. end" whose sides
// may be empty.
class TFilterField : public HostObject {
public:
  explicit TFilterField(const TkxForm& AForm);

  const TkxForm& Form() const { return *FForm; }
  // The FieldName of the form's field with FieldId; empty when there is none.
  std::string FieldName() const;
  // The start of a range value; empty for a single value.
  std::string Value(int Index) const;
  // The end of a range value (its first 255 characters); the whole value
  // for a single value.
  std::string EndValue(int Index) const;

  int32_t FieldId = 0;
  bool IsNot = false;
  bool IsNull = false;
  TStringList Values; // delimiter ";", no quote character, strict delimiting

private:
  const TkxForm* FForm;
};

class TFilterObject : public HostObject {
public:
  explicit TFilterObject(const TkxForm& AForm) : FForm(&AForm) {}
  // Source's conditions, copied for AForm (a copy of Source's form).
  TFilterObject(const TFilterObject& Source, const TkxForm& AForm);
  TFilterObject(const TFilterObject&) = delete;
  TFilterObject& operator=(const TFilterObject&) = delete;

  const TkxForm& Form() const { return *FForm; }
  int Count() const { return int(FItems.size()); }
  TFilterField* Fields(int Index) const; // EListError outside the list

  // A new condition with FieldId 0.
  TFilterField* AddField();
  // A new condition on the form's field of that name; "Field not found: %s"
  // when the form has no such field.
  TFilterField* AddField(std::string_view FieldName);
  // The first condition on that field, null when none; the same error for
  // a name that is no field of the form.
  TFilterField* FindField(std::string_view FieldName) const;
  // Removes and frees F; nothing when F is not in this filter.
  void DeleteField(const TFilterField* F);
  void Clear() { FItems.clear(); }

  // Reads a "FILTER:" text: "FILTER:" then conditions joined by " ~~ ", each
  // "id|not|null|v1;v2...". A text without the prefix leaves the filter
  // empty. A malformed condition raises (EListError for a missing part,
  // EConvertError for an id that is no integer) after the conditions read
  // before it and the new, partly read one have been appended.
  void Load(std::string_view Text);

private:
  const TkxForm* FForm;
  std::vector<std::unique_ptr<TFilterField>> FItems;
};

} // namespace kx
