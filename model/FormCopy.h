// The private form copy a record set works on, made from a loaded design
// tree instead of reading the design text again. CopyForm clones the form
// and every component it owns (Clone, KxComponent.h: every property, event
// and collection), then links the clones as the source's components are
// linked: each owned by the copy of its owner in the same order, each
// control in the Controls of the copy of its container in the same order,
// and the form's list grid and tree, which are out of the tree, with the
// Parent they had. Nothing of the copy points into the source, and the
// source is only read, so many sessions may copy one shared design at once.
#pragma once

#include <memory>

namespace kx {

class TkxForm;

// EInvalidOperation when a class has no Clone of its own, or when a
// container lists a control the form does not hold (a broken tree).
std::unique_ptr<TkxForm> CopyForm(const TkxForm& Source);

} // namespace kx
