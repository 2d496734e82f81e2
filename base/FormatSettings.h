// The number and date format settings of the process. They are an immutable
// value published atomically: a reader takes one snapshot per conversion, and
// a script that replaces them never tears a conversion in progress.
#pragma once

#include <memory>
#include <string>

namespace kx {

struct TFormatSettings {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';
  char DateSeparator = '/';
  char TimeSeparator = ':';
  char ListSeparator = ',';
  std::string ShortDateFormat = "d/m/y";
  std::string LongDateFormat = "dd\" \"mmmm\" \"yyyy";
  std::string ShortTimeFormat = "hh:nn";
  std::string LongTimeFormat = "hh:nn:ss";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::string CurrencyString = "$";
  int CurrencyFormat = 0;
  int NegCurrFormat = 0;
  int CurrencyDecimals = 2;
  int TwoDigitYearCenturyWindow = 50;
  std::string ShortMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string LongMonthNames[12] = {"January", "February", "March",     "April",
                                    "May",     "June",     "July",      "August",
                                    "September", "October", "November", "December"};
  std::string ShortDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::string LongDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
};

using TFormatSettingsPtr = std::shared_ptr<const TFormatSettings>;

// The current process-wide settings (one snapshot; cheap to take). Until
// something replaces them they are ServerFormatSettings(), so code that runs
// without the server's start-up converts as the server does.
TFormatSettingsPtr DefaultFormatSettings();
// Replaces the process-wide settings for every later conversion.
void SetDefaultFormatSettings(const TFormatSettings& S);

// The settings the server sets at start-up: decimal ",", thousands " ",
// date separator ".", short date "dd/mm/yyyy", short time "hh:mm",
// long time "hh:mm:ss", time separator ":".
TFormatSettings ServerFormatSettings();

} // namespace kx
