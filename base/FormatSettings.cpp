#include "base/FormatSettings.h"

#include <atomic>

namespace kx {

TFormatSettings ServerFormatSettings() {
  TFormatSettings S;
  // The fields the server's start-up does not set keep the platform's defaults,
  // among them the currency layout "1 234,50$" / "-1 234,50$".
  S.CurrencyFormat = 1;
  S.NegCurrFormat = 5;
  S.DecimalSeparator = ',';
  S.ThousandSeparator = ' ';
  S.DateSeparator = '.';
  S.TimeSeparator = ':';
  S.ShortDateFormat = "dd/mm/yyyy";
  S.ShortTimeFormat = "hh:mm";
  S.LongTimeFormat = "hh:mm:ss";
  return S;
}

namespace {

// The process starts with the server's settings already in place, so that
// tools and tests that never run the server's start-up convert exactly as the
// server does, and the start-up step that sets them again changes nothing.
std::atomic<TFormatSettingsPtr>& Current() {
  static std::atomic<TFormatSettingsPtr> Settings{
      std::make_shared<const TFormatSettings>(ServerFormatSettings())};
  return Settings;
}

} // namespace

TFormatSettingsPtr DefaultFormatSettings() {
  return Current().load(std::memory_order_acquire);
}

void SetDefaultFormatSettings(const TFormatSettings& S) {
  Current().store(std::make_shared<const TFormatSettings>(S), std::memory_order_release);
}

} // namespace kx
