// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "apps/render/ParameterSettings.h"

namespace {

// A few parameters shaped like the plug-in's, as a host reads them.
std::vector<HostParameter> Fixture() {
  // Each entry gives the id, name, lowest, highest and default value, one more number, the unit,
  // and the display texts with the value each stands for. The ids equal the positions, so "2=1"
  // means the same entry whichever of the two is matched.
  std::vector<HostParameter> p(5);
  // The range is in milliseconds, so "0.05s" must be scaled to 50, and "2s" becomes 2000 and falls
  // outside it.
  p[0] = {0, "attack time", 0.0f, 1000.0f, 20.0f, 26, "ms", {}};
  // The off/on pair makes this a switch: the words true, false, yes and no are accepted here but
  // refused for the attack shape, which has three texts.
  p[1] = {1, "inverse", 0.0f, 1.0f, 0.0f, 2, "", {{"off", 0.0f}, {"on", 1.0f}}};
  p[2] = {2, "attack shape", 0.0f, 2.0f, 1.0f, 1, "",
          {{"[analog 2]", 0.0f}, {"[analog 1]", 1.0f}, {"[digital]", 2.0f}}};
  // The text ends in a space, yet "-inf" must match it, so neither case nor outer spaces may
  // count. The range stops at -0.1, which makes 0 an error.
  p[3] = {3, "bottom level", -60.0f, -0.1f, -60.0f, 26, "dB", {{"-Inf ", -60.0f}}};
  p[4] = {4, "sustain level", 0.0f, 100.0f, 90.0f, 26, "%", {}};
  return p;
}

}  // namespace

// Each row is resolved on its own against the same fixture, and both the parameter it picks and
// the value it yields are compared.
TEST(ParameterSettings, ResolvesNamesIndexesNumbersAndTexts) {
  struct Case {
    const char* mSetting;
    uint32_t mId;
    // In the parameter's own unit, after any conversion: "0.05s" for a parameter in ms gives 50.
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
      // Symbols, units, display texts without brackets, switch words.
      {"attack_time=50", 0, 50.0f},
      {"ATTACK_TIME=50", 0, 50.0f},
      {"bottom_level=-20", 3, -20.0f},
      {"attack time=50ms", 0, 50.0f},
      {"attack time=50 ms", 0, 50.0f},
      {"attack time=0.05s", 0, 50.0f},
      {"bottom level=-20dB", 3, -20.0f},
      {"bottom level=-20 db", 3, -20.0f},
      {"sustain level=90%", 4, 90.0f},
      {"attack_shape=digital", 2, 2.0f},
      {"attack shape=ANALOG 1", 2, 1.0f},
      {"attack shape=[ digital ]", 2, 2.0f},
      {"inverse=true", 1, 1.0f},
      {"inverse=Yes", 1, 1.0f},
      {"inverse=1", 1, 1.0f},
      {"inverse=false", 1, 0.0f},
      {"inverse=no", 1, 0.0f},
      {"inverse=0", 1, 0.0f},
  };
  const std::vector<HostParameter> params = Fixture();
  for (const Case& c : cases) {
    ParameterSetting setting;
    std::string error;
    // A failed row ends the test here, since the id and value checked next mean something only
    // after a successful resolve.
    ASSERT_TRUE(ResolveSetting(c.mSetting, params, setting, error)) << c.mSetting << ": " << error;
    EXPECT_EQ(setting.mId, c.mId) << c.mSetting;
    // Compared with a few units of float rounding allowed, because values such as -0.1 or 0.05 s
    // times 1000 have no exact binary form on the way.
    EXPECT_FLOAT_EQ(setting.mValue, c.mValue) << c.mSetting;
  }
}

TEST(ParameterSettings, ErrorsSayWhatIsValid) {
  struct Case {
    const char* mSetting;
    // A part of the message is enough, so one row can pin the opening words and another the list
    // of valid values at the end.
    const char* mError;
  } cases[] = {
      {"attack time", "expected NAME=VALUE"},
      {"attack=5", "unknown parameter \"attack\"; valid: attack time, inverse, attack shape, bottom level, "
                   "sustain level, their symbols (see --list-params) or an index from 0 to 4"},
      {"5=1", "unknown parameter \"5\""},
      {"inverse=maybe", "\"maybe\" is not a value of \"inverse\"; valid: a number from 0 to 1, or off, on, "
                        "on/off, true/false, yes/no"},
      {"attack time=", "\"\" is not a value of \"attack time\"; valid: a number from 0 to 1000 (ms or s)"},
      {"attack time=12Hz", "\"12Hz\" is not a value"},
      {"attack time=12 dB", "\"12 dB\" is not a value"},
      {"attack time=2s", "2s is outside the range of \"attack time\""},
      {"attack shape=yes", "\"yes\" is not a value"},  // not a switch
      {"attack time=5000", "5000 is outside the range of \"attack time\""},
      {"attack time=nan", "\"nan\" is not a value"},
      {"attack time=0x10", "\"0x10\" is not a value"},
      {"attack time=1e999", "1e999 is outside the range of \"attack time\""},  // beyond a double
      {"bottom level=0", "0 is outside the range of \"bottom level\"; valid: a number from -60 to -0.1 (dB), or -Inf"},
      {"attack shape=analog", "valid: a number from 0 to 2, or analog 2, analog 1, digital"},
  };
  const std::vector<HostParameter> params = Fixture();
  for (const Case& c : cases) {
    ParameterSetting setting;
    std::string error;
    EXPECT_FALSE(ResolveSetting(c.mSetting, params, setting, error)) << c.mSetting;
    EXPECT_NE(error.find(c.mError), std::string::npos) << c.mSetting << ": " << error;
    // The message must stay on one line, even where it lists the valid names or texts.
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
  }
}

// A table with a symbol column, every line within 100 columns (texts wrap).
TEST(ParameterSettings, ListingShowsSymbolRangeDefaultUnitAndValues) {
  // A copy that can grow: the sixth parameter added below has a 28-character name that sets the
  // column widths and a text list too long for one line.
  std::vector<HostParameter> params = Fixture();
  params.push_back({5, "a parameter with a long name", 0.0f, 9.0f, 0.0f, 1, "", {}});
  // Ten texts of 17 characters with their values, such as "9 choice number 9", need at least 170
  // columns, so they can't fit within 100.
  for (int i = 0; i < 10; ++i) params.back().mTexts.push_back({"[choice number " + std::to_string(i) + "]", float(i)});
  const std::string listing = ListParameters(params);
  // The padding is part of what is compared. The longest symbol has 28 characters and two spaces
  // follow it, so "attack_time" with its 11 is followed by 19. The last fragment stops after the
  // range and leaves the rest of its row open.
  const char* expected[] = {
      "#  symbol                        name                          range        default  unit     values\n",
      "0  attack_time                   attack time                   0 to 1000    20       ms\n",
      ("1  inverse                       inverse                       0 to 1       0        boolean\n"
       "      0 off, 1 on\n"),
      "3  bottom_level                  bottom level                  -60 to -0.1  -60      dB\n      -60 -Inf\n",
      "5  a_parameter_with_a_long_name  a parameter with a long name  0 to 9",
  };
  for (const char* line : expected) EXPECT_NE(listing.find(line), std::string::npos) << line << "\n" << listing;
  std::istringstream lines(listing);
  int count = 0;
  // getline drops the newline, so the size is the printed width of the line.
  for (std::string line; std::getline(lines, line); ++count) EXPECT_LE(line.size(), 100u) << line;
  EXPECT_GT(count, 7) << "the long list of texts wraps: " << listing;
  // The last text has to survive the wrapping, with its value and its words still on one line.
  EXPECT_NE(listing.find("9 choice number 9"), std::string::npos) << listing;
}

// One symbol per parameter, as the LV2 ports get them: lower case, runs of
// other characters one underscore, never a leading digit, repeats numbered.
TEST(ParameterSettings, SymbolsFollowTheNames) {
  std::vector<HostParameter> params(6);
  // The last name is split into two literals because a hex escape takes as many hex digits as
  // follow: joined up, the "c" of "cho" would become part of \xA9.
  const char* names[] = {"Attack Time", "attack-time", "  x 10 ", "3 band", "", ("\xC3\xA9" "cho delay")};
  for (size_t i = 0; i < params.size(); ++i) params[i].mName = names[i];
  // Characters that can't be in a symbol vanish at the ends: "  x 10 " gives "x_10", and the two
  // bytes of the accented letter leave nothing before "cho_delay". An empty name still gets "_",
  // and a leading digit gets an underscore in front.
  const std::vector<std::string> expected = {"attack_time", "attack_time_2", "x_10", "_3_band", "_", "cho_delay"};
  EXPECT_EQ(SymbolsOf(params), expected);
  ParameterSetting setting;
  std::string error;
  // The numbered symbol must also work as a name in a setting, or the second of two like-named
  // parameters could not be reached by symbol.
  ASSERT_TRUE(ResolveSetting("attack_time_2=1", params, setting, error)) << error;
  EXPECT_EQ(setting.mId, params[1].mId);
}
