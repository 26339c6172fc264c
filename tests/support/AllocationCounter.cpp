// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Replaces the global allocation functions with ones that count while a
// counting is switched on; malloc-based, so every form pairs with free.

#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace allocation_counter {
// Both objects are constant-initialized, so an operator new called from another file's static
// constructor, before main, already finds the flag off and the count at zero.
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
}  // namespace allocation_counter

namespace {

using allocation_counter::gAllocations;
using allocation_counter::gCounting;

// Counts the request before malloc runs, so a failed allocation is counted too. The relaxed add
// loses no count between threads, but the flag orders nothing: a thread may act on its old value
// briefly after a switch.
void* Allocate(std::size_t size) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which the throwing forms would take for exhausted memory, so a zero
  // size asks for one byte.
  return std::malloc(size ? size : 1);
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  const auto alignment = static_cast<std::size_t>(align);
  void* p = nullptr;
  // posix_memalign refuses alignments below a pointer's size: on a 64-bit system a request for 4
  // is raised to 8. It reports failure by its return value.
  if (posix_memalign(&p, alignment < sizeof(void*) ? sizeof(void*) : alignment, size ? size : 1) != 0)
    return nullptr;
  return p;
}

}  // namespace

void* operator new(std::size_t size) {
  // A throwing form must not return null, so null becomes bad_alloc here; the nothrow forms pass
  // it on.
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t align) {
  if (void* p = AllocateAligned(size, align)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) {
  if (void* p = AllocateAligned(size, align)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, align);
}
// Frees leave gAllocations alone: it counts allocations made, not blocks still live.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
// Memory from posix_memalign is released by plain free, so the alignment is not needed.
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
