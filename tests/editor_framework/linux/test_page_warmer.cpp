// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The page warmer readies memory without changing it: a block written
// before and during its work reads back as written, whatever its size or
// alignment, and the warmer can be joined and reused at once.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "editor_framework/linux/PageWarmer.h"

namespace {

struct Block {
  std::size_t bytes;
  std::size_t offset;  // from a page boundary, so the block starts mid-page
};

TEST(PageWarmer, LeavesContentsAsTheyAre) {
  const Block blocks[] = {{630 * 1024, 0}, {630 * 1024 + 100, 12}, {PageWarmer::kMinimumBytes - 1, 0}, {0, 0}};
  PageWarmer warmer;
  for (const Block& block : blocks) {
    SCOPED_TRACE(block.bytes);
    // Fresh pages, as a new bitmap's: calloc leaves a large block untouched.
    std::unique_ptr<unsigned char, decltype(&std::free)> memory(
        static_cast<unsigned char*>(std::calloc(block.bytes + block.offset + 1, 1)), &std::free);
    ASSERT_NE(memory, nullptr);
    unsigned char* start = memory.get() + block.offset;
    for (std::size_t i = 0; i < block.bytes; i += 997) start[i] = static_cast<unsigned char>(i % 251 + 1);
    warmer.Warm(start, block.bytes);
    // The caller goes on writing while the warmer works.
    for (std::size_t i = 1; i < block.bytes; i += 4093) start[i] = 0xA5;
    warmer.Join();
    for (std::size_t i = 0; i < block.bytes; ++i) {
      const unsigned char written = i % 997 == 0 ? static_cast<unsigned char>(i % 251 + 1) : 0;
      const unsigned char expected = i % 4093 == 1 ? 0xA5 : written;
      if (start[i] != expected) {
        ADD_FAILURE() << "byte " << i << " changed";
        break;
      }
    }
  }
  warmer.Warm(nullptr, 1 << 20);  // nothing to do
  warmer.Join();
}

// Memory freed right after Join is not touched again; a warmer destroyed
// while working waits for its thread.
TEST(PageWarmer, JoinAndDestructionEndTheWork) {
  for (int round = 0; round < 8; ++round) {
    auto memory = std::make_unique<unsigned char[]>(2 << 20);
    PageWarmer warmer;
    warmer.Warm(memory.get(), 2 << 20);
    if (round % 2) warmer.Join();
  }
}

}  // namespace
