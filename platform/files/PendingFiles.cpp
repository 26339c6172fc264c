// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "platform/files/PendingFiles.h"

#include <atomic>
#include <climits>
#include <cstring>

#include <unistd.h>

namespace files::pending {
namespace {

// Keeps a table of paths that UnlinkAll walks to delete files. Add takes a slot from kFree to
// kFilling, copies the path and then sets kListed; Remove returns it to kFree. UnlinkAll acts on
// kListed slots only, so it passes over a half-copied path.
enum : int { kFree = 0, kFilling = 1, kListed = 2 };

struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX]{};  // zero like the state: the table is constant-initialised, its pages untouched until used
};

constexpr int kSlots = 32;
constinit Slot gSlots[kSlots];

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots' states");

}  // namespace

int Add(const char* path) {
  const std::size_t length = std::strlen(path);
  if (length >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!gSlots[i].state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire)) continue;
    std::memcpy(gSlots[i].path, path, length + 1);
    // Pairs with the acquire load in UnlinkAll: whoever sees kListed also sees the complete path.
    gSlots[i].state.store(kListed, std::memory_order_release);
    return i;
  }
  return -1;
}

void Remove(int slot) {
  // The range check makes the -1 of a failed Add harmless here.
  if (slot >= 0 && slot < kSlots) gSlots[slot].state.store(kFree, std::memory_order_release);
}

void UnlinkAll() {
  for (Slot& slot : gSlots)
    if (slot.state.load(std::memory_order_acquire) == kListed) ::unlink(slot.path);
}

}  // namespace files::pending
