// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Readies the pages of freshly allocated memory on a thread of its own.  The
// first write into each page of a new block (the drawing bitmap, the shared
// image the server reads) costs a fault that allocates and clears it, about
// half a millisecond for a window's worth on the thread that draws.  Warm()
// asks the kernel to do that for a block from its end backwards while the
// caller goes on from its start, so the two meet in the middle and the
// caller never waits.  Contents are left as they are.  Where the kernel or
// the thread cannot be had, the pages simply fault in as before.

#include <cstddef>
#include <thread>

class PageWarmer {
public:
  static constexpr std::size_t kMinimumBytes = 64 * 1024;

  PageWarmer() = default;
  ~PageWarmer() { Join(); }
  PageWarmer(const PageWarmer&) = delete;
  PageWarmer& operator=(const PageWarmer&) = delete;

  // Starts readying the whole pages of [start, start + bytes), after the
  // previous block's work has ended; a block under kMinimumBytes is left to
  // fault in (a thread costs more than its few pages).  The memory must stay
  // mapped until Join().
  void Warm(void* start, std::size_t bytes);
  // Waits until the current block's work has ended.
  void Join();

private:
  std::thread mThread;
};
