// A text of everything a form tree holds, for tests that compare two trees
// (a copy and a fresh read of the same design): every property of every
// component class, the collections item by item, the events (whether each is
// set), the run-time links, and the links between the components. A
// component is named by its place in the tree ("3" is the form's fourth
// owned component, "3.0" the first one that one owns, "Grid" and "Tree" the
// form's extracted pair), so a link that points outside the dumped tree
// shows as "OUTSIDE" and the texts of two trees differ wherever they do.
#pragma once

#include <string>

namespace kx {
class TkxForm;
}

namespace kx::test {

std::string DumpForm(const TkxForm& Form);

} // namespace kx::test
