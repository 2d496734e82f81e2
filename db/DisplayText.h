// The text a page shows for a dataset field: numbers and times through the
// field's display format, everything else as the field's own text. It lives
// with the datasets because it reads their fields.
#pragma once

#include <string>

namespace kx {

class TField;

// Null gives the empty text. A float field with a display format is
// formatted by it (with NbSp every blank becomes "&nbsp;", so thousand groups
// do not wrap); a time field with a display format is formatted as a time;
// any other field gives its text under the process-wide format settings.
std::string GetFieldDisplayText(const TField& Field, bool NbSp);

} // namespace kx
