// Lookups that connect the design objects of forms and reports to database
// names, dataset columns and each other: table and column names, the
// component an object field or lookup box stands for, walks along
// "|"-separated field paths through lookup boxes, the form component behind
// a report column, a lookup box's display text, type names for messages and
// the check of a value typed into a filter. The forms are those of the
// session's loaded design (its form manager).
#pragma once

#include "base/Variant.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace kx {

class IDataSetPort;
class TFormManager;
class TkxComponent;
class TkxForm;
class TkxLookupComboBox;
class TkxObjectField;
class TReportData;
struct TRpField;

// --- names ---
std::string TableStr(int64_t Id); // "t" + Id
std::string FieldStr(int64_t Id); // "f" + Id
// The column holding the component's value: f<id>d for a file field,
// f<id>src for a database image, else f<id>.
std::string GetComponentColumnName(const TkxComponent& Component);
// The current row's value of that column; a missing column raises the dataset's error.
Variant GetComponentFieldValue(IDataSetPort& DataSet, const TkxComponent& Component);

// --- object fields and lookup boxes ---
// The form that owns a component (the component itself for a form).
const TkxForm* FormOf(const TkxComponent& C);
// Field FieldId of the source form of lookup box ObjId; null when missing.
const TkxComponent* GetObjectFieldComponent(const TFormManager& Forms, const TkxObjectField& F);
// As above; with Follow, one more step when the result is itself a lookup box.
const TkxComponent* GetSourceComponent(const TFormManager& Forms, const TkxObjectField& F,
                                       bool Follow);
const TkxComponent* GetLookupSourceComponent(const TFormManager& Forms,
                                             const TkxLookupComboBox& Box);
bool IsTreeSource(const TFormManager& Forms, const TkxLookupComboBox& Box);
bool IsNumericComponent(const TFormManager& Forms, const TkxComponent* C);
// The TRpFieldType code of the component (an object field: of what it shows).
int32_t GetComponentFieldType(const TFormManager& Forms, const TkxComponent* C);

// --- field paths ("Customer|City") ---
const TkxComponent* FindComponentByFieldPath(const TFormManager& Forms, const TkxForm& Form,
                                             std::string_view Path);
// Fills the chain of report field records for the path, Component being its
// first step.
void FillRpFieldByPath(const TFormManager& Forms, const TkxComponent& Component,
                       std::string_view Path, TRpField& RpField);
// The form component behind report column FieldId; null when none.
const TkxComponent* GetRpFieldComponent(const TFormManager& Forms, const TReportData& Report,
                                        int32_t FieldId);

// --- lookup text ---
// Runs the display-value SQL of the box for a record id on the session's
// database and gives the second column of the first row (empty: no row).
// The SQL builder and the database engine live above the model.
using TLookupValueReader =
    std::function<std::string(const TkxLookupComboBox& Box, int64_t RecordId)>;
// The text the box shows for RecordId: empty for 0 or a box without source
// form or field; for a tree source, unless KeepPath, the last part of the
// ancestor path indented by two blanks per level.
std::string GetLookupText(const TFormManager& Forms, const TkxLookupComboBox& Box, int64_t RecordId,
                          bool KeepPath, const TLookupValueReader& Read);

// --- type names and value checks ---
std::string VarTypeToStr(const Variant& V);
std::string ComponentTypeToStr(const TkxComponent* C);
// A dataset error whose message starts with "Invalid value for field ".
bool IsInvalidValueError(const std::exception& E);
// Checks (and normalises) a value typed into a filter for the component.
bool CheckFieldValue(const TkxComponent* C, std::string& Value);

} // namespace kx
