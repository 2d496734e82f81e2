/*
 * Checks the settings that decide how numbers and dates are written, and the replacing of the
 * defaults for the whole process. FloatToStr and FormatFloat read those defaults when they get no
 * settings argument, while a pointer taken earlier from DefaultFormatSettings keeps its old
 * values. Since the defaults are shared, the tests that replace them end by setting the server
 * settings again.
 */
#include "base/FormatSettings.h"
#include "base/SysUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace kx {
namespace {

TEST(FormatSettingsTest, ServerSettings) {
  const TFormatSettings S = ServerFormatSettings();
  EXPECT_EQ(S.DecimalSeparator, ',');
  EXPECT_EQ(S.ThousandSeparator, ' ');
  EXPECT_EQ(S.DateSeparator, '.');
  EXPECT_EQ(S.TimeSeparator, ':');
  EXPECT_EQ(S.ShortDateFormat, "dd/mm/yyyy");
  EXPECT_EQ(S.ShortTimeFormat, "hh:mm");
  EXPECT_EQ(S.LongTimeFormat, "hh:mm:ss");
  // Day 45662 is 5 January 2025; the "/" in ShortDateFormat comes out as the DateSeparator.
  EXPECT_EQ(FormatDateTime("ddddd", 45662, S), "05.01.2025");
  EXPECT_EQ(FloatToStr(1234.5, S), "1234,5");
  EXPECT_EQ(FormatFloat(",0.0", 1234.5, S), "1 234,5");
}

TEST(FormatSettingsTest, ReplacingTheDefaultsKeepsEarlierSnapshots) {
  SetDefaultFormatSettings(ServerFormatSettings());
  const TFormatSettingsPtr Before = DefaultFormatSettings();
  TFormatSettings Dot;
  SetDefaultFormatSettings(Dot);
  EXPECT_EQ(Before->DecimalSeparator, ',');
  EXPECT_EQ(DefaultFormatSettings()->DecimalSeparator, '.');
  EXPECT_EQ(FloatToStr(1.5), "1.5");
  SetDefaultFormatSettings(ServerFormatSettings());
  EXPECT_EQ(FloatToStr(1.5), "1,5");
}

// Readers see either the old or the new settings, never a mixture.
TEST(FormatSettingsTest, ConcurrentReadersSeeWholeSnapshots) {
  TFormatSettings A = ServerFormatSettings();
  TFormatSettings B;
  std::atomic<bool> Stop{false};
  std::atomic<int> Torn{0};
  std::vector<std::thread> Readers;
  for (int I = 0; I < 4; ++I)
    Readers.emplace_back([&] {
      while (!Stop) {
        // This text needs both separators, so a mixture of the two settings would show as "1
        // 234.5" or "1,234,5".
        const std::string T = FormatFloat(",0.0", 1234.5);
        if (T != "1 234,5" && T != "1,234.5") ++Torn;
      }
    });
  for (int I = 0; I < 2000; ++I)
    SetDefaultFormatSettings(I % 2 ? A : B);
  Stop = true;
  for (std::thread& T : Readers)
    T.join();
  EXPECT_EQ(Torn, 0);
  SetDefaultFormatSettings(ServerFormatSettings());
}

} // namespace
} // namespace kx
