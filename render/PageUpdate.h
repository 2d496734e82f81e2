// The JSON page update: what one command changed on a record page (field
// values, images, labels, control properties, grids, pivot tables, errors),
// a pending message box, or the address the browser must go to instead.
#pragma once

#include <string>

namespace kx {

class THtmlShow;

// Builds the update of Renderer.RecordSet (which must be set) into Json.
// NoAutoGoto: no reload when the record's state or id moved away from the
// page's. A navigation "back" of a top-level form closes its record set
// and clears Renderer.RecordSet. Never sets Renderer.Code.
void BuildFormReply(THtmlShow& Renderer, std::string& Json, bool NoAutoGoto);

} // namespace kx
