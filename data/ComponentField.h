// The data-set field that holds a form component's value: the column is the
// component's (f<id>, f<id>d for a file field, f<id>src for a database
// image), looked up in the data set of the component's record set. Record
// sets, scripts and the renderer reach a component's field through here.
#pragma once

#include "base/Variant.h"

namespace kx {

class TDataSet;
class TField;
class TkxComponent;

// The field of the component's column; a missing column raises the data
// set's EDatabaseError ("Field not found: ...").
TField& GetComponentField(TDataSet& DataSet, const TkxComponent& Component);
// That field's value in the current row (Null when there is no row).
Variant GetComponentFieldValue(TDataSet& DataSet, const TkxComponent& Component);

} // namespace kx
