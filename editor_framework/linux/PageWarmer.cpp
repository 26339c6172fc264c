// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "editor_framework/linux/PageWarmer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <system_error>

namespace {

// Populating by chunks from the end lets the caller's writes from the start
// find ready pages instead of contending for the same ones.
constexpr std::uintptr_t kChunk = 64 * 1024;

void Populate(std::uintptr_t begin, std::uintptr_t end) {
#ifdef MADV_POPULATE_WRITE
  while (end > begin) {
    const std::uintptr_t from = end - begin > kChunk ? end - kChunk : begin;
    // Fails on kernels before 5.14 (EINVAL): the pages then fault in at first use.
    if (madvise(reinterpret_cast<void*>(from), end - from, MADV_POPULATE_WRITE) != 0) return;
    end = from;
  }
#else
  (void)begin;
  (void)end;
#endif
}

}  // namespace

void PageWarmer::Warm(void* start, std::size_t bytes) {
  Join();
  if (!start || bytes < kMinimumBytes) return;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto address = reinterpret_cast<std::uintptr_t>(start);
  const std::uintptr_t begin = (address + page - 1) / page * page;
  const std::uintptr_t end = (address + bytes) / page * page;
  if (end <= begin) return;
  try {
    mThread = std::thread(Populate, begin, end);
  } catch (const std::system_error&) {
    // No thread: the pages fault in where they are first written.
  }
}

void PageWarmer::Join() {
  if (mThread.joinable()) mThread.join();
}
