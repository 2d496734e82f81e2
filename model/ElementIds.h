// How the page update names a changed control and writes the value of a
// changed property: the browser element id of every kind of control (the
// ids the record page was written with) and the text of each property name
// the setters report, computed when the update is built.
#pragma once

#include "model/KxGraphics.h"

#include <string>

namespace kx {

class TkxControl;
struct TUniPropData;

// "f" + id for a field, "q" + id for a query grid, "t" + id for a sub-form
// grid and for a form, "pgrid" + id for a pivot grid, the Name otherwise.
std::string GetControlId(const TkxControl& Control);
std::string GetControlId(const TUniPropData& Prop);
// The current value of the item's property as the browser takes it; empty
// for a name it does not know (names are compared exactly).
std::string GetValueText(const TUniPropData& Prop);
// "b", "i", "u", "s" for bold, italic, underlined, struck out, in this
// order, each only when set.
std::string FontStyleLetters(TFontStyles Style);

} // namespace kx
