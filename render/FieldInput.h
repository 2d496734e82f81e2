// What the browser's inputs send and expect: the conversion of a text typed
// into a field control to the field's value, and the date and time formats
// the page scripts' pickers write.
#pragma once

#include "base/Variant.h"

#include <string>
#include <string_view>

namespace kx {

class TkxComponent;

// The value of Text typed into the control of Component: the empty text
// gives Null; a number field the number (thousand separators of a field
// that groups its digits dropped first, since it shows them), a date, time
// or counter field the date, time or integer, each Null when the text does
// not convert (a number also when it has more digits than the field keeps);
// any other control the text itself.
Variant TextToFieldValue(const TkxComponent& Component, std::string_view Text);

// What kind of value Component's control takes when the text typed into it
// must convert ("number", "date", "time", "integer"), or nullptr for a
// control that takes the text itself. A field change refuses text that does
// not convert instead of storing Null for it, which would clear the value.
const char* TypedValueKind(const TkxComponent& Component);

// The script line of the page templates' pickers with the process-wide
// formats: const formatSettings = {shortDateFormat: "dd.mm.yyyy",
// dateSeparator: ".", longTimeFormat: "hh:nn:ss", timeSeparator: ":" }.
std::string FormatSettingsScript();

} // namespace kx
