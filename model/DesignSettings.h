// The settings of a whole application design, from the one row of kx_main:
// the database's start-up action list, the pixel density the designs were
// drawn at (forms and report grids are scaled from it to 96), and the time of
// the last design change. The metadata object fills one per loaded design
// version and then only reads it.
#pragma once

#include "base/Variant.h" // TDateTime

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace kx {

class TKXMain {
public:
  // The density of a design that does not say otherwise.
  static constexpr int32_t DefaultDesignTimePPI = 96;

  // The whole action-list XML of the actions column; no stream: unchanged.
  void LoadActions(std::istream* Stream);
  void LoadActions(std::string_view Text) { Actions = std::string(Text); }
  // Reads DesignTimePPI from the designtimeppi attribute of every "designer"
  // element of the settings XML (the last wins); no stream: unchanged.
  void LoadSettings(std::istream* Stream);
  void LoadSettings(std::string_view Xml);

  std::string Actions;
  // Always above 0: a stored value of 0 or less, or an unreadable one, is
  // taken as 96, since scaling divides by it and would collapse every form.
  int32_t DesignTimePPI = DefaultDesignTimePPI;
  TDateTime LastModified = 0;
};

} // namespace kx
