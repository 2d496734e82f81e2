// The table of a form read off its stored design (LFM text) with the form
// design reader: what the database of a design must hold for that form.
#pragma once

#include "data/FormTable.h"

#include <string_view>

namespace kx {

// False when the text is no form design (it does not start an object);
// errors of the text raise.
bool FormTableFromDesign(std::string_view LfmText, TFormTable& Table);

} // namespace kx
