// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// A single-producer, single-consumer ring of trivially copyable items: one
// thread pushes, one other thread pops, neither ever waits or allocates
// after construction.  The indices are atomics with acquire/release order,
// so ThreadSanitizer sees the hand-over (a ring inside an uninstrumented
// library would look like a race to it).

#include <atomic>
#include <cstddef>
#include <memory>
#include <type_traits>

template <typename T>
class SpscRing {
  static_assert(std::is_trivially_copyable_v<T>);

public:
  // Room for at least `capacity` items (rounded up to a power of two).
  explicit SpscRing(std::size_t capacity) {
    std::size_t size = 2;
    while (size < capacity + 1) size *= 2;
    mMask = size - 1;
    mItems = std::make_unique<T[]>(size);
  }

  std::size_t Capacity() const { return mMask; }

  // Producer: copies up to `count` items in; returns how many fitted.
  std::size_t Push(const T* items, std::size_t count) {
    const std::size_t head = mHead.load(std::memory_order_relaxed);
    const std::size_t tail = mTail.load(std::memory_order_acquire);
    const std::size_t room = mMask - ((head - tail) & mMask);
    const std::size_t n = count < room ? count : room;
    for (std::size_t i = 0; i < n; ++i) mItems[(head + i) & mMask] = items[i];
    mHead.store((head + n) & mMask, std::memory_order_release);
    return n;
  }
  bool Push(const T& item) { return Push(&item, 1) == 1; }

  // Producer: how many items fit now.
  std::size_t Room() const {
    return mMask - ((mHead.load(std::memory_order_relaxed) - mTail.load(std::memory_order_acquire)) & mMask);
  }

  // Consumer: copies up to `count` items out; returns how many there were.
  std::size_t Pop(T* items, std::size_t count) {
    const std::size_t tail = mTail.load(std::memory_order_relaxed);
    const std::size_t head = mHead.load(std::memory_order_acquire);
    const std::size_t ready = (head - tail) & mMask;
    const std::size_t n = count < ready ? count : ready;
    for (std::size_t i = 0; i < n; ++i) items[i] = mItems[(tail + i) & mMask];
    mTail.store((tail + n) & mMask, std::memory_order_release);
    return n;
  }
  bool Pop(T& item) { return Pop(&item, 1) == 1; }

  // Consumer: items waiting.
  std::size_t Ready() const {
    return (mHead.load(std::memory_order_acquire) - mTail.load(std::memory_order_relaxed)) & mMask;
  }

private:
  std::unique_ptr<T[]> mItems;
  std::size_t mMask = 0;
  alignas(64) std::atomic<std::size_t> mHead{0};
  alignas(64) std::atomic<std::size_t> mTail{0};
};
