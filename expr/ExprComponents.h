// How expressions see the components of a form: the static type letter of a
// component, the data-set column that holds its value, the component an
// object field shows, and the resolution of a field reference ("Name",
// "!Name", "Lookup|Field|...") against a form design at parse time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class TFormManager;
class TkxComponent;
class TkxField;
class TkxForm;
class TkxObjectField;

// The letter of the component's class (edit 's', number 'n', date 'd', time
// 't', label 'v', any other '?').
char ComponentTypeLetter(const TkxComponent* C);

// "f" + Id; a file field's description column "f" + Id + "d", a database
// image's source column "f" + Id + "src".
std::string ComponentColumn(const TkxField& F);

// The component that object field F of Form shows: lookup box ObjId of Form,
// its source form, the component FieldId there; when that is itself a lookup
// box whose source form exists, that form's component SourceFId. Null when a
// step is missing.
const TkxField* ObjectFieldSource(const TFormManager& Forms, const TkxForm& Form,
                                  const TkxObjectField& F);

// Splits a reference at every "|" (empty items kept).
std::vector<std::string> SplitFieldPath(std::string_view Name);

// Resolves a field reference on Form at parse time (the form design of the
// record set, or of its parent for a query's "!" and ":" names). Returns the
// field component at the end of the path (an object field replaced by what
// it shows) or, for a single-item name when labels are allowed, a calculated
// label. Raises ECalcError at Pos for every failure.
const TkxComponent* FindFieldComponent(const TFormManager& Forms, const TkxForm& Form,
                                       std::string_view Name, bool SkipLabels, int32_t Pos);

} // namespace kx
