// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Host names to host codes, and codes to display names.

#include <string>

#include <gtest/gtest.h>

#include "support/ScopedLocale.h"
#include "core/HostCodes.h"

namespace {

TEST(HostCodes, FirstFragmentInTheLowerCasedNameDecides) {
  struct Case {
    const char* name;
    int32_t code;
  };
  const Case cases[] = {
      {"Steinberg CuBaSe 12", kHostCubase},
      {"Ableton Live 9", kHostAbletonLive},
      {"com.apple.logic10", kHostLogic},
      {"Digital Performer", kHostDigitalPerformer},
      {"Olive Tree", kHostAbletonLive},  // "live" is tried before anything later
      {"Nuendo Live", kHostNuendo},      // "nuendo" is tried first
      {"com.apple.garageband10", kHostGarageBand},
      {"PreSonus Studio One", kHostStudioOne},
      {"Melodyne", kHostMelodyneStudio},
      {"quillon-render", kHostUnknown},
      {"", kHostUnknown},
      {nullptr, kHostUnknown},
  };
  for (const Case& c : cases) EXPECT_EQ(HostCodeForName(c.name), c.code) << (c.name ? c.name : "(null)");

  // Only the first 255 characters are looked at.
  EXPECT_EQ(HostCodeForName((std::string(250, 'x') + "reaper").c_str()), kHostUnknown);
  EXPECT_EQ(HostCodeForName((std::string(249, 'x') + "reaper").c_str()), kHostReaper);
}

// Only ASCII letters are lowered: in a Turkish locale the C library would
// lower 'I' to a dotless i.
TEST(HostCodes, TheHostsLocaleDoesNotChangeTheMatch) {
  ScopedLocale turkish(LC_CTYPE, {"tr_TR.ISO-8859-9", "tr_TR.ISO8859-9", "tr_TR"});
  if (!turkish.Active()) GTEST_SKIP() << "no Turkish locale installed";
  EXPECT_EQ(HostCodeForName("ABLETON LIVE"), kHostAbletonLive);
  EXPECT_EQ(HostCodeForName("DIGITAL PERFORMER"), kHostDigitalPerformer);
}

TEST(HostCodes, DisplayNames) {
  struct Case {
    int32_t code;
    const char* name;
  };
  const Case cases[] = {{kHostSonar, "Sonar"},     {kHostVegas, "Vegas"},  {kHostMelodyneStudio, "Unknown"},
                        {10, "Unknown"},           {-1, "Unknown"},        {31, "Unknown"},
                        {kHostVST3TestHost, "VST3PluginTestHost"}};
  for (const Case& c : cases) {
    char text[19];
    HostDisplayName(c.code, text, sizeof(text));
    EXPECT_STREQ(text, c.name) << c.code;
  }
  char small[5];
  HostDisplayName(kHostGarageBand, small, sizeof(small));
  EXPECT_STREQ(small, "Gara");
}

}  // namespace
