// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// A minimal spin lock for the audio thread's side of short critical sections.
//
// The holder must only do brief, allocation-free work, so a waiter spins with a
// CPU pause hint for a short while and then yields its time slice rather than
// burning it (the holder may have been preempted).  Not recursive.

#include <atomic>
#include <thread>

class SpinLock {
public:
  SpinLock() = default;
  SpinLock(const SpinLock&) = delete;
  SpinLock& operator=(const SpinLock&) = delete;

  void Lock() noexcept {
    for (;;) {
      if (!mFlag.test_and_set(std::memory_order_acquire)) return;
      int spins = 0;
      // Wait on a plain load so the cache line is not bounced while it is held.
      while (mFlag.test(std::memory_order_relaxed)) {
        if (++spins < kSpinsBeforeYield) {
          Pause();
        } else {
          std::this_thread::yield();
        }
      }
    }
  }

  bool TryLock() noexcept { return !mFlag.test_and_set(std::memory_order_acquire); }
  void Unlock() noexcept { mFlag.clear(std::memory_order_release); }

private:
  static constexpr int kSpinsBeforeYield = 64;

  static void Pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    __asm__ __volatile__("yield");
#endif
  }

  std::atomic_flag mFlag;  // clear on construction
};

// Holds a SpinLock for the lifetime of the guard.
class SpinLockGuard {
public:
  explicit SpinLockGuard(SpinLock& lock) noexcept : mLock(lock) { mLock.Lock(); }
  ~SpinLockGuard() { mLock.Unlock(); }
  SpinLockGuard(const SpinLockGuard&) = delete;
  SpinLockGuard& operator=(const SpinLockGuard&) = delete;

private:
  SpinLock& mLock;
};
