// What the row commands of a record page (sub-form and query grids, lookup
// records) share: moving a grid's dataset to a posted row, and the record
// set a command opens for another record and closes again when it cannot
// use it. Internal to render/.
#pragma once

#include "model/KxComponent.h"

#include <cstdint>

namespace kx {

class TDataSet;
class THtmlShow;
class TkxForm;
class TSsRecordSet;

// Row (from 1) becomes the current row; the scroll events run when it moves.
void MoveToRow(TDataSet& D, int64_t Row);

// Closes Made (when set) and clears it, and the renderer's RecordSet when
// that is the one; an error of its closing events is dropped: the failure
// being answered matters more.
void CloseMade(THtmlShow& H, TSsRecordSet*& Made);

// The session's open record set of Source's record Id, else a new one
// (Made) that opens it with the role's condition after the OnCreateForm
// handler of Sender (when set); null when the record is not found, the new
// one being closed again.
TSsRecordSet* OpenTarget(THtmlShow& H, const TkxForm& Source, int64_t Id, TkxComponent* Sender,
                         const TCreateFormEvent& OnCreateForm, TSsRecordSet*& Made);

} // namespace kx
