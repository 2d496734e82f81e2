// The states and locate options of datasets, shared by the dataset layer, the
// model's record-set port and the scripts, which number them in this order.
#pragma once

#include <cstdint>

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

} // namespace kx
