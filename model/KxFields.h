// The data-holding field classes of a form: text, memo, number, date, time
// and check-box fields, the counter, the record id, the object field, and the
// combo and lookup boxes with their lists. Each adds its design properties to
// TkxField and copies them in its Assign; the field rules they carry
// (FieldRules.h) are copied for them. The values themselves live in the
// record set's dataset (column "f" + Id), not here.
#pragma once

#include "base/Colors.h"
#include "base/Formats.h"
#include "base/StringList.h"
#include "model/FieldRules.h"
#include "model/KxComponent.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class TkxForm;

class TkxEdit : public TkxField, public TEditRules {
public:
  const char* ClassName() const override { return "TkxEdit"; }
  std::unique_ptr<TkxComponent> Clone() const override { return std::make_unique<TkxEdit>(*this); }
};

class TkxMemo : public TkxField, public TMemoRules {
public:
  const char* ClassName() const override { return "TkxMemo"; }
  std::unique_ptr<TkxComponent> Clone() const override { return std::make_unique<TkxMemo>(*this); }
};

// A number field.
class TkxCalcEdit : public TkxField, public TCalcEditRules {
public:
  const char* ClassName() const override { return "TkxCalcEdit"; }
  std::unique_ptr<TkxComponent> Clone() const override {
    return std::make_unique<TkxCalcEdit>(*this);
  }
  void Assign(const TkxComponent& Source) override;
  // The format-float pattern of the field's values: "0", or "0." and
  // Precission times "0" (PadZeros) or "#", with "," in front when grouping.
  std::string GetDisplayFormat() const;

  bool GroupDigits = false;
  double MaxValue = 0;
  double MinValue = 0;
  bool PadZeros = false;
  int32_t Precission = 0; // decimal places (the design's spelling)
};

class TkxDateEdit : public TkxField, public TDateEditRules {
public:
  const char* ClassName() const override { return "TkxDateEdit"; }
  std::unique_ptr<TkxComponent> Clone() const override {
    return std::make_unique<TkxDateEdit>(*this);
  }
  void Assign(const TkxComponent& Source) override;

  bool DateNow = false; // a new record gets today's date
  bool HideButton = false;
};

class TkxTimeEdit : public TkxField, public TTimeEditRules {
public:
  const char* ClassName() const override { return "TkxTimeEdit"; }
  std::unique_ptr<TkxComponent> Clone() const override {
    return std::make_unique<TkxTimeEdit>(*this);
  }
  void Assign(const TkxComponent& Source) override;
  // "hh", "hh:nn" or "hh:nn:ss".
  std::string GetTimeFormatStr() const;

  bool CurTime = false; // a new record gets the current time
  bool HideButton = false;
  TkxTimeFormat TimeFormat = ttHH;
};

class TkxCheckBox : public TkxField, public TCheckBoxRules {
public:
  const char* ClassName() const override { return "TkxCheckBox"; }
  std::unique_ptr<TkxComponent> Clone() const override {
    return std::make_unique<TkxCheckBox>(*this);
  }
  void Assign(const TkxComponent& Source) override; // the caption included

  std::string CheckedText;
  std::string UnCheckedText;
};

// An auto-numbered field.
class TkxCounter : public TkxField, public TCounterRules {
public:
  const char* ClassName() const override { return "TkxCounter"; }
  std::unique_ptr<TkxComponent> Clone() const override {
    return std::make_unique<TkxCounter>(*this);
  }
  void Assign(const TkxComponent& Source) override;

  bool ReadOnly = false;
};

// Shows the record id; adds nothing.
class TkxRecordId : public TkxField {
public:
  const char* ClassName() const override { return "TkxRecordId"; }
  std::unique_ptr<TkxComponent> Clone() const override {
    return std::make_unique<TkxRecordId>(*this);
  }
};

// Shows field FieldId of the record that lookup box ObjId of the same form
// points to; it has no column of its own.
class TkxObjectField : public TkxField {
public:
  const char* ClassName() const override { return "TkxObjectField"; }
  std::unique_ptr<TkxComponent> Clone() const override {
    return std::make_unique<TkxObjectField>(*this);
  }
  void Assign(const TkxComponent& Source) override;

  int32_t FieldId = 0;
  int32_t ObjId = 0;
};

class TkxCustomComboBox : public TkxField, public TComboBoxRules {
public:
  const char* ClassName() const override { return "TkxCustomComboBox"; }
  std::unique_ptr<TkxComponent> Clone() const override {
    return std::make_unique<TkxCustomComboBox>(*this);
  }
  void Assign(const TkxComponent& Source) override;

  // Script properties of a form copy: the caption of the source form and the
  // name of its shown field, found in the session's form manager; empty when
  // either id is 0, nothing is found, or the form has no record set.
  std::string SourceFormName() const;
  std::string SourceFieldName() const;

  int32_t DropDownCount = 8;
  std::string Filter; // filter-language text restricting the list's source records
  TStringList Items;  // fixed list items
  void SetItems(const TStringList& Lines) { Items.Assign(Lines); }
  int32_t SourceFId = 0; // the shown field in the source form
  int32_t SourceTId = 0; // the source form; 0 = fixed items only
  TComboBoxStyle Style = csDropDown;

private:
  const TkxForm* FindSourceForm() const;
};

// A text field whose list offers Items or the values of a source form's field.
class TkxComboBox : public TkxCustomComboBox {
public:
  const char* ClassName() const override { return "TkxComboBox"; }
  std::unique_ptr<TkxComponent> Clone() const override {
    return std::make_unique<TkxComboBox>(*this);
  }
};

// One value copied from the chosen record into this form: source field id
// (in the source form) to destination field id (in this form).
struct TInsertValueData {
  int32_t SrcField = 0;
  int32_t DestField = 0;
};

class TInsertedValues {
public:
  TInsertedValues() = default;
  TInsertedValues(const TInsertedValues& Source) { Assign(Source); }
  TInsertedValues& operator=(const TInsertedValues&) = delete;
  int Count() const { return int(FItems.size()); }
  TInsertValueData* Items(int Index) const; // EListError outside the list
  TInsertValueData* Add();
  void Clear() { FItems.clear(); }
  void Assign(const TInsertedValues& Source); // fresh copies of every item
  // Appends the items of the design text: items joined by "|", each the
  // source id, ";" and the destination id; a part that is no number gives 0.
  void AddFromText(std::string_view Text);

private:
  std::vector<std::unique_ptr<TInsertValueData>> FItems;
};

// A further column of a lookup box's open list.
struct TLCbxListField {
  int32_t FieldId = 0; // in the source form
  int32_t Width = 0;
  bool Searchable = false;
};

class TLCbxListFields {
public:
  TLCbxListFields() = default;
  TLCbxListFields(const TLCbxListFields& Source) { Assign(Source); }
  TLCbxListFields& operator=(const TLCbxListFields&) = delete;
  int Count() const { return int(FItems.size()); }
  TLCbxListField* Items(int Index) const; // EListError outside the list
  TLCbxListField* Add();
  void Clear() { FItems.clear(); }
  void Assign(const TLCbxListFields& Source);

private:
  std::vector<std::unique_ptr<TLCbxListField>> FItems;
};

// An object field: its column holds the id of a record of the source form,
// "f" + Id + "l" its display text.
class TkxLookupComboBox : public TkxCustomComboBox {
public:
  const char* ClassName() const override { return "TkxLookupComboBox"; }
  std::unique_ptr<TkxComponent> Clone() const override {
    return std::make_unique<TkxLookupComboBox>(*this);
  }
  // The lists and ListWidthExtra; not HideButton, HideList or OnCreateForm.
  void Assign(const TkxComponent& Source) override;

  bool HideButton = false;
  bool HideList = false;
  TInsertedValues InsertedValues;
  TLCbxListFields ListFields;
  int32_t ListWidthExtra = 0;
  TCreateFormEvent OnCreateForm;
};

} // namespace kx
