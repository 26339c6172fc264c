// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include <climits>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "state/Preset.h"
#include "state/StateChunk.h"

namespace {

// These tests pin down how StateChunk appends values and reads them back by position, and how
// Preset limits its name. Writes return the new size, and reads return the next position or -1, so
// calls can be chained. This helper writes a length that need not match the bytes behind it, which
// lets the string tests present false lengths.
StateChunk WithLength(int32_t length, const std::string& bytes) {
  StateChunk chunk;
  chunk.PutValue(length);
  chunk.PutBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
  return chunk;
}

}  // namespace

TEST(StateChunk, ValuesRoundTripAtAnyAlignment) {
  StateChunk chunk;
  EXPECT_EQ(chunk.Bytes(), nullptr);
  EXPECT_EQ(chunk.PutBool(true), 1);
  // The one-byte flag puts the double at offset 1, so it is stored unaligned.
  EXPECT_EQ(chunk.PutValue(-2.5), 9);
  EXPECT_EQ(chunk.PutValue(int32_t{-7}), 13);
  // A string is a 4-byte length and its characters, 13 + 4 + 3 = 20; a null string stores just a
  // zero length.
  EXPECT_EQ(chunk.PutString("abc"), 20);
  EXPECT_EQ(chunk.PutString(nullptr), 24);

  bool flag = false;
  double d = 0.0;
  int32_t i = 0;
  std::string s, empty = "x";
  int32_t pos = chunk.GetBool(&flag, 0);
  pos = chunk.GetValue(&d, pos);
  pos = chunk.GetValue(&i, pos);
  pos = chunk.GetString(&s, pos);
  pos = chunk.GetString(&empty, pos);
  EXPECT_EQ(pos, 24);
  EXPECT_TRUE(flag);
  EXPECT_EQ(d, -2.5);
  EXPECT_EQ(i, -7);
  EXPECT_EQ(s, "abc");
  EXPECT_EQ(empty, "");

  // Any non-zero byte reads as true.
  const uint8_t two = 2;
  StateChunk other;
  other.PutBytes(&two, 1);
  EXPECT_EQ(other.GetBool(&flag, 0), 1);
  EXPECT_TRUE(flag);
}

TEST(StateChunk, FailedReadsReturnMinusOneAndChain) {
  StateChunk chunk;
  chunk.PutValue(1.0);
  double d = 42.0;
  EXPECT_EQ(chunk.GetValue(&d, 1), -1);  // 7 bytes left
  EXPECT_EQ(chunk.GetValue(&d, -1), -1);
  // Adding the value's size to this position would overflow an int32_t.
  EXPECT_EQ(chunk.GetValue(&d, INT32_MAX), -1);
  EXPECT_EQ(d, 42.0);
  bool flag = false;
  // Only 4 of the 8 bytes needed are left at position 4, so the inner read gives -1, and the outer
  // one passes the failure on.
  EXPECT_EQ(chunk.GetBool(&flag, chunk.GetValue(&d, 4)), -1);
  EXPECT_EQ(chunk.GetBool(&flag, 8), -1);
}

TEST(StateChunk, GetStringChecksItsLength) {
  struct Case {
    const char* what;
    int32_t length;
    std::string bytes;
    int32_t wantPos;
    const char* wantText;  // null: the text is left alone
  };
  const Case cases[] = {
      {"zero", 0, "", 4, ""},
      {"exact", 3, "abc", 7, "abc"},
      {"stops at a zero byte", 5, std::string("ab\0cd", 5), 9, "ab"},
      {"negative", -1, "abc", -1, nullptr},
      {"past the end", 4, "abc", -1, nullptr},
      {"would overflow", INT32_MAX, "abc", -1, nullptr},
      {"most negative", INT32_MIN, "abc", -1, nullptr},
  };
  for (const Case& c : cases) {
    const StateChunk chunk = WithLength(c.length, c.bytes);
    std::string text = "untouched";
    // A zero byte ends the text but not the field: with length 5 the position still moves to 4 + 5
    // = 9, so later reads stay in step.
    EXPECT_EQ(chunk.GetString(&text, 0), c.wantPos) << c.what;
    EXPECT_EQ(text, c.wantText ? c.wantText : "untouched") << c.what;
  }
  StateChunk three;
  three.PutBytes("abc", 3);
  std::string text;
  EXPECT_EQ(three.GetString(&text, 0), -1);  // not even a length
}

TEST(StateChunk, GrowingResizingAndCopying) {
  StateChunk chunk;
  chunk.PutBytes("0123456789", 10);
  // The source is the very buffer being extended, so its bytes must survive any move that growing
  // causes.
  EXPECT_EQ(chunk.AppendChunk(chunk), 20);  // appending itself
  EXPECT_EQ(std::memcmp(chunk.Bytes() + 10, "0123456789", 10), 0);
  EXPECT_EQ(chunk.PutBytes(nullptr, 5), 20);
  EXPECT_EQ(chunk.PutBytes("x", -1), 20);
  // The size has to be refused before any copying, as the source holds far fewer bytes than it
  // claims.
  EXPECT_EQ(chunk.PutBytes("x", StateChunk::kMaxSize), 20);  // beyond the size limit: unchanged
  EXPECT_EQ(chunk.Resize(-1), 20);
  EXPECT_EQ(chunk.Resize(4), 4);

  const StateChunk copy = chunk;
  // Writing to the original must not reach the copy, which keeps its own bytes.
  chunk.Bytes()[0] = 'X';
  EXPECT_EQ(copy.Bytes()[0], '0');
  EXPECT_FALSE(copy == chunk);
  chunk.Clear();
  EXPECT_EQ(chunk.Size(), 0);
}

TEST(Preset, NamesAreCutAt256Characters) {
  Preset preset;
  EXPECT_FALSE(preset.initialized);
  EXPECT_EQ(preset.name, "empty");
  preset.SetName(std::string(300, 'p').c_str());
  EXPECT_EQ(preset.name, std::string(256, 'p'));
  // A null name gives an empty one, not the initial "empty".
  preset.SetName(nullptr);
  EXPECT_EQ(preset.name, "");
}
