// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Counts heap allocations made through the global operator new while
// gCounting is set.  Linking tests/support/AllocationCounter.cpp into a
// test binary replaces the global allocation functions for that binary only.

#include <atomic>

namespace allocation_counter {

extern std::atomic<bool> gCounting;
extern std::atomic<long> gAllocations;

}  // namespace allocation_counter
