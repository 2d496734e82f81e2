// The states and locate options of datasets, shared by the dataset layer, the
// model's record-set port and the scripts, which number them in this order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace kx {

enum TDataSetState {
  dsInactive,
  dsBrowse,
  dsEdit,
  dsInsert,
  dsSetKey,
  dsCalcFields,
  dsFilter,
  dsNewValue,
  dsOldValue,
  dsCurValue,
  dsBlockRead,
  dsInternalCalc,
  dsOpening
};

enum TLocateOption : uint8_t { loCaseInsensitive, loPartialKey };
using TLocateOptions = uint8_t; // bit N for the option of ordinal N
constexpr TLocateOptions LocateOptionBit(TLocateOption O) {
  return TLocateOptions(1u << O);
}

// The distance from row RecNo to row RecordNo, for any RecordNo a script
// passes: taken in 64 bits and cut to the int range, since a move stops at
// the first or last row anyway.
inline int32_t ClampedMoveDistance(int32_t RecordNo, int32_t RecNo) {
  return int32_t(std::clamp<int64_t>(int64_t(RecordNo) - RecNo,
                                     std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
}

} // namespace kx
