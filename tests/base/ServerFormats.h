// Puts the server's start-up format settings in place for one test and
// gives the process back the settings it had, so test order never matters.
#pragma once

#include "base/FormatSettings.h"

namespace kx::test {

class TServerFormats {
public:
  TServerFormats() : FSaved(DefaultFormatSettings()) {
    SetDefaultFormatSettings(ServerFormatSettings());
  }
  ~TServerFormats() { SetDefaultFormatSettings(*FSaved); }
  TServerFormats(const TServerFormats&) = delete;
  TServerFormats& operator=(const TServerFormats&) = delete;

private:
  TFormatSettingsPtr FSaved;
};

} // namespace kx::test
