// A test helper that describes a statement tree element by element: its class
// and every field that differs from the constructor's default, lists in
// order. Two trees with equal descriptions mean the same statement, so a
// field that a printer drops shows up as a difference after a round trip.
//
// Names are described as Firebird reads them (an unquoted part upper-cased,
// a quoted part as written), since that is what printing must keep; leaves
// are short: a literal as its text ("1", "'x'", "NULL"), a literal
// expression as Lit(...), a column reference as Col(...).
#pragma once

#include <string>

namespace kx {
class TSQLElement;
}

namespace kx::test {

// The description of an element and its children; "nil" for none. An
// element of a class the helper does not know is described as
// "UNDESCRIBED<class>", which a test can look for.
std::string DescribeSQL(const TSQLElement* Element);

} // namespace kx::test
