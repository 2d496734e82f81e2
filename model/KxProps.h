// Per-class questions about any component (is it required, its default
// value, check expression, list source, text size, display format, its
// calculation expression, whether it stays editable), answered here once so
// that the record set, the SQL builder and the renderer need not test every
// class themselves. Each takes any component, or null, and gives the
// default of its question for classes that do not have the property.
#pragma once

#include <cstdint>
#include <string>

namespace kx {

class TkxComponent;

bool GetRequired(const TkxComponent* C);               // default False
std::string GetDefaultValue(const TkxComponent* C);    // default empty
std::string GetCheckExpression(const TkxComponent* C); // default empty
int32_t GetSourceTId(const TkxComponent* C);           // combo and lookup boxes; default 0
int32_t GetSourceFId(const TkxComponent* C);
std::string GetComboFilter(const TkxComponent* C);
// Edit, memo, combo box and file field; 0 for a lookup box and the rest.
int32_t GetFieldSize(const TkxComponent* C);
// The number format of a number field; empty for the rest.
std::string GetDisplayFormat(const TkxComponent* C);
// The calculation of a calculated field or label; empty for the rest.
std::string GetExpression(const TkxComponent* C);
// Whether a field with an expression may still be changed by hand; True
// for classes without the property.
bool GetEditable(const TkxComponent* C);

} // namespace kx
