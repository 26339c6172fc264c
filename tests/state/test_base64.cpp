// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "state/Base64.h"

namespace {

// These tests check Base64 against fixed vectors in both directions, then where decoding stops,
// then a large round trip. Encode and Decode wrap the raw buffers so that expectations can compare
// strings.
std::string Encode(const std::string& text) {
  return Base64Encode(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The '#' filling makes an overstated byte count show up as stray characters in the result.
std::string Decode(const char* text, std::size_t capacity) {
  std::vector<uint8_t> out(capacity, '#');
  const std::size_t n = Base64Decode(text, out.data(), out.size());
  return std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace

TEST(Base64, StandardVectorsBothWays) {
  // The last pair reaches both symbols: 0xFB 0xFF splits into 62, 63 and a padded 60, hence
  // "+/8=".
  const char* cases[][2] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "+/8="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Encode(c[0]), c[1]);
    EXPECT_EQ(Decode(c[1], 16), c[0]) << c[1];
  }
}

TEST(Base64, DecodingStopsAtAForeignCharacterOrAFullBlock) {
  EXPECT_EQ(Decode("Zm9v=Zm9v", 16), "foo");
  EXPECT_EQ(Decode("Zm9v Zm9v", 16), "foo");
  // The first group gives three bytes, and the second is cut after one.
  EXPECT_EQ(Decode("Zm9vYmFy", 4), "foob");
  EXPECT_EQ(Decode("Zm9vYmFy", 0), "");
  EXPECT_EQ(Decode(nullptr, 4), "");
}

TEST(Base64, LargeBlocksRoundTrip) {
  std::vector<uint8_t> bytes(5001);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + 7);
  const std::string text = Base64Encode(bytes.data(), bytes.size());
  // 5001 bytes make 1667 whole groups, so 1667 * 4 characters without padding.
  ASSERT_EQ(text.size(), 6668u);
  std::vector<uint8_t> back(bytes.size());
  EXPECT_EQ(Base64Decode(text.c_str(), back.data(), back.size()), bytes.size());
  EXPECT_EQ(back, bytes);
}
