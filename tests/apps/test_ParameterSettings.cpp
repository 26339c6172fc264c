/*
 * Checks how a NAME=VALUE string becomes a parameter id and a float, and how the parameter list is
 * printed, using a hand-made list of parameters. Accepted and refused settings are each a table
 * run in a loop: every row goes through ResolveSetting, whose bool result decides whether the
 * setting or the error text is compared. The rows and expected messages repeat the fixture's
 * names, ranges and texts, so a change to the fixture has to be carried into all three tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/render/ParameterSettings.h"

namespace {

// A few parameters shaped like the plug-in's, as a host reads them.
std::vector<HostParameter> Fixture() {
  // Each entry's id equals its position, so a row that names a parameter by number, such as 2=1,
  // expects id 2.
  std::vector<HostParameter> p(4);
  p[0] = {0, "attack time", 0.0f, 1000.0f, 20.0f, 26, "ms", {}};
  p[1] = {1, "inverse", 0.0f, 1.0f, 0.0f, 2, "", {{"off", 0.0f}, {"on", 1.0f}}};
  p[2] = {2, "attack shape", 0.0f, 2.0f, 1.0f, 1, "",
          {{"[analog 2]", 0.0f}, {"[analog 1]", 1.0f}, {"[digital]", 2.0f}}};
  // The text ends in a space. "bottom level=-inf" must match it all the same, while the listing
  // has to print the space.
  p[3] = {3, "bottom level", -60.0f, -0.1f, -60.0f, 26, "dB", {{"-Inf ", -60.0f}}};
  return p;
}

}  // namespace

TEST(ParameterSettings, ResolvesNamesIndexesNumbersAndTexts) {
  struct Case {
    const char* mSetting;
    uint32_t mId;
    float mValue;
  } cases[] = {
      {"attack time=50", 0, 50.0f},
      {"  Attack TIME = 12.5 ", 0, 12.5f},
      {"attack time=1e3", 0, 1000.0f},
      {"inverse=on", 1, 1.0f},
      {"inverse=OFF", 1, 0.0f},
      {"attack shape=[digital]", 2, 2.0f},
      {"attack shape=[Analog 2]", 2, 0.0f},
      {"2=1", 2, 1.0f},
      {"bottom level=-inf", 3, -60.0f},   // a text, not the number infinity
      {"bottom level=-0.1", 3, -0.1f},
      {"3=-6", 3, -6.0f},
      {"attack time=1e-400", 0, 0.0f},  // below a double's smallest: 0, within the range
      {"attack time=-1e-400", 0, 0.0f},
  };
  const std::vector<HostParameter> params = Fixture();
  for (const Case& c : cases) {
    ParameterSetting setting;
    std::string error;
    // A refused row ends the test here, before the lines below compare a setting that was not
    // resolved.
    ASSERT_TRUE(ResolveSetting(c.mSetting, params, setting, error)) << c.mSetting << ": " << error;
    EXPECT_EQ(setting.mId, c.mId) << c.mSetting;
    EXPECT_FLOAT_EQ(setting.mValue, c.mValue) << c.mSetting;
  }
}

TEST(ParameterSettings, ErrorsSayWhatIsValid) {
  struct Case {
    const char* mSetting;
    const char* mError;
  } cases[] = {
      {"attack time", "expected NAME=VALUE"},
      {"attack=5", "unknown parameter \"attack\"; valid: attack time, inverse, attack shape, bottom level "
                   "or an index from 0 to 3"},
      {"4=1", "unknown parameter \"4\""},
      {"inverse=maybe", "\"maybe\" is not a value of \"inverse\"; valid: a number from 0 to 1, or off, on"},
      {"attack time=", "\"\" is not a value of \"attack time\"; valid: a number from 0 to 1000"},
      {"attack time=5000", "5000 is outside the range of \"attack time\""},
      {"attack time=nan", "\"nan\" is not a value"},
      {"attack time=12ms", "\"12ms\" is not a value"},
      {"attack time=0x10", "\"0x10\" is not a value"},
      {"attack time=1e999", "1e999 is outside the range of \"attack time\""},  // beyond a double
      {"bottom level=0", "0 is outside the range of \"bottom level\"; valid: a number from -60 to -0.1, or -Inf"},
      {"attack shape=digital", "valid: a number from 0 to 2, or [analog 2], [analog 1], [digital]"},
  };
  const std::vector<HostParameter> params = Fixture();
  for (const Case& c : cases) {
    ParameterSetting setting;
    std::string error;
    EXPECT_FALSE(ResolveSetting(c.mSetting, params, setting, error)) << c.mSetting;
    // A substring is enough, so a row may give only the part of the message it is about.
    EXPECT_NE(error.find(c.mError), std::string::npos) << c.mSetting << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
  }
}

TEST(ParameterSettings, ListingShowsRangeDefaultUnitAndTexts) {
  const std::string listing = ListParameters(Fixture());
  // The run of spaces is part of the match, so different column widths fail here even with the
  // right values.
  EXPECT_NE(listing.find("attack time   0 to 1000"), std::string::npos) << listing;
  EXPECT_NE(listing.find("20       ms"), std::string::npos) << listing;
  EXPECT_NE(listing.find("boolean  0 \"off\", 1 \"on\""), std::string::npos) << listing;
  EXPECT_NE(listing.find("-60 to -0.1"), std::string::npos) << listing;
  EXPECT_NE(listing.find("-60 \"-Inf \""), std::string::npos) << listing;
}
