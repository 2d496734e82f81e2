/*
 * Checks how the main settings object takes its design resolution and its actions text from XML,
 * given as text or as a stream. The resolution is parsed and falls back to 96, while the actions
 * are kept as raw text. Loading can be repeated on one object, and a null or empty stream leaves
 * what is already there.
 */
#include "model/DesignSettings.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kx {
namespace {

TEST(DesignSettingsTest, DefaultsBeforeLoading) {
  TKXMain M;
  EXPECT_EQ(M.DesignTimePPI, 96);
  EXPECT_EQ(M.Actions, "");
  EXPECT_EQ(M.LastModified, 0);
}

TEST(DesignSettingsTest, DesignTimePPIFromTheSettings) {
  // The last designer element decides: 120 followed by a nested 144 gives 144, and 120 followed by
  // a bare element gives 96.
  struct {
    const char* Xml;
    int32_t Expected;
  } Cases[] = {
      {"<settings><designer designtimeppi=\"120\"/></settings>", 120},
      {"<designer DesignTimePPI=\"144\"></designer>", 144},
      {"<a><designer designtimeppi=\"120\"/><b><designer designtimeppi=\"144\"/></b></a>", 144},
      {"<settings><other designtimeppi=\"120\"/></settings>", 96},
      {"<settings><Designer designtimeppi=\"120\"/></settings>", 96}, // names match exactly
      {"", 96},
      {"not xml at all", 96},
      // 0, negative or unreadable values would divide the scaling by zero
      {"<designer designtimeppi=\"0\"/>", 96},
      {"<designer designtimeppi=\"-120\"/>", 96},
      {"<designer designtimeppi=\"abc\"/>", 96},
      {"<designer/>", 96},
      {"<designer designtimeppi=\"120\"/><designer/>", 96},
  };
  for (const auto& C : Cases) {
    // A fresh object per row, so an expected 96 can't be hidden or faked by the row before.
    TKXMain M;
    M.LoadSettings(std::string_view(C.Xml));
    EXPECT_EQ(M.DesignTimePPI, C.Expected) << C.Xml;
  }
}

TEST(DesignSettingsTest, StreamsAndMissingBlobs) {
  TKXMain M;
  M.LoadSettings(static_cast<std::istream*>(nullptr));
  M.LoadActions(static_cast<std::istream*>(nullptr));
  EXPECT_EQ(M.DesignTimePPI, 96);
  EXPECT_EQ(M.Actions, "");

  std::istringstream Settings("<designer designtimeppi=\"120\"/>");
  M.LoadSettings(&Settings);
  EXPECT_EQ(M.DesignTimePPI, 120);

  std::istringstream Empty("");
  M.LoadSettings(&Empty);
  EXPECT_EQ(M.DesignTimePPI, 120);

  // The line break and the entity must come back unchanged, which parsing and writing the XML
  // again could alter.
  std::istringstream Actions("<actions>\r\n<a x=\"&amp;\"/></actions>");
  M.LoadActions(&Actions);
  EXPECT_EQ(M.Actions, "<actions>\r\n<a x=\"&amp;\"/></actions>");
}

} // namespace
} // namespace kx
