// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The Turtle writer's rules that lilv's view of the bundle does not show.

#include <gtest/gtest.h>

#include "host_lv2/LV2Turtle.h"

namespace {

// Checks how a release number packed as major, minor and patch bytes becomes an LV2 minor and
// micro version, first against a table and then by order.
int32_t Packed(int major, int minor, int patch) { return major << 16 | minor << 8 | patch; }

TEST(LV2Turtle, EveryReleaseHasAHigherEvenNonZeroMinorVersion) {
  struct Case {
    int major, minor, patch;
    int32_t lv2Minor, lv2Micro;
  } cases[] = {
      {1, 0, 0, 2000, 0}, {1, 0, 1, 2000, 1}, {1, 2, 3, 2004, 3},   {1, 255, 255, 2510, 255},
      {2, 0, 0, 4000, 0}, {0, 1, 0, 2, 0},    {10, 4, 2, 20008, 2},
  };
  // The table expects minor = 2 * (1000 * major + minor) and micro = patch: 1.2.3 packs to
  // 0x010203 and gives 2004 and 3.
  for (const Case& c : cases) {
    const lv2turtle::Version v = lv2turtle::VersionOf(Packed(c.major, c.minor, c.patch));
    EXPECT_EQ(v.minor, c.lv2Minor) << c.major << "." << c.minor << "." << c.patch;
    EXPECT_EQ(v.micro, c.lv2Micro) << c.major << "." << c.minor << "." << c.patch;
    EXPECT_EQ(v.minor % 2, 0);
  }
  // Ordered as the releases are.
  lv2turtle::Version last{};
  for (const int32_t packed : {Packed(0, 1, 0), Packed(0, 255, 9), Packed(1, 0, 0), Packed(1, 0, 7), Packed(1, 1, 0),
                               Packed(1, 255, 255), Packed(2, 0, 0)}) {
    const lv2turtle::Version v = lv2turtle::VersionOf(packed);
    // A higher micro counts only under an equal minor, so 0.255.9 (510, 9) must still sort below
    // 1.0.0 (2000, 0).
    EXPECT_TRUE(v.minor > last.minor || (v.minor == last.minor && v.micro > last.micro)) << packed;
    last = v;
  }
}

}  // namespace
