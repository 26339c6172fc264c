// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Dispatch of a selector with its parameter slots to an instance's entry,
// shared by the component manager and the Audio Unit calls.

#include <CoreServices/CoreServices.h>

#include <cstddef>
#include <cstring>

// A parameter block with room for kMaxSlots parameters.
constexpr int kMaxSlots = 8;
union ParameterBlock {
  ComponentParameters mParameters;
  unsigned char mBytes[offsetof(ComponentParameters, params) + kMaxSlots * sizeof(long)];
};

// A block of the selector and the slots in order; the slots unused are 0.
// The number of slots is known where the block is made, so the copy is a
// few moves (a call per MIDI event makes one).
template <size_t N>
void FillBlock(ParameterBlock& block, SInt16 what, const long (&slots)[N]) {
  static_assert(N <= kMaxSlots);
  std::memset(&block, 0, sizeof block);
  block.mParameters.what = what;
  block.mParameters.paramSize = static_cast<UInt8>(N * sizeof(long));
  std::memcpy(block.mBytes + offsetof(ComponentParameters, params), slots, sizeof slots);
}

inline void FillBlock(ParameterBlock& block, SInt16 what) {
  std::memset(&block, 0, sizeof block);
  block.mParameters.what = what;
}

// Calls the entry of an open instance with the block; badComponentInstance
// for a null, unknown or closing instance.
ComponentResult CallInstance(ComponentInstance ci, ComponentParameters* cp);

template <size_t N>
ComponentResult DispatchSelector(ComponentInstance ci, SInt16 what, const long (&slots)[N]) {
  ParameterBlock block;
  FillBlock(block, what, slots);
  return CallInstance(ci, &block.mParameters);
}

inline ComponentResult DispatchSelector(ComponentInstance ci, SInt16 what) {
  ParameterBlock block;
  FillBlock(block, what);
  return CallInstance(ci, &block.mParameters);
}

// Slot values: signed integers sign-extend, unsigned ones zero-extend,
// pointers convert, and a Float32 travels as its bits in the low half.
inline long SlotOf(UInt32 value) { return static_cast<long>(value); }
inline long SlotOfSigned(SInt32 value) { return static_cast<long>(value); }
inline long SlotOf(const void* pointer) { return reinterpret_cast<long>(pointer); }
inline long SlotOfFloat(Float32 value) {
  UInt32 bits;
  std::memcpy(&bits, &value, sizeof bits);
  return static_cast<long>(bits);
}
template <typename Function>
long SlotOfFunction(Function function) {
  return reinterpret_cast<long>(function);
}
