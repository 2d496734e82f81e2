// The select that reads one lookup value: the display text a lookup box
// shows for a record id of its source form (for a tree source, the record's
// whole path), which the lookup-text reader of the model runs.
#pragma once

#include <cstdint>
#include <string>

namespace kx {

class TSession;
class TkxLookupComboBox;

// "select S.id,S.D from S where id=RecordId" with S the source form's table
// (a tree source: its path select standing in for it) and D its shown
// column ("id" when the shown component is a record id); empty when the box
// has no source form or field.
std::string SqlLookupValue(TSession& Session, const TkxLookupComboBox& Box, int64_t RecordId);

} // namespace kx
