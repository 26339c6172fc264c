#pragma once
// Dispatch of a selector with its parameter slots to an instance's entry,
// shared by the component manager and the Audio Unit calls.

#include <CoreServices/CoreServices.h>

#include <cstring>

// badComponentInstance for a null, unknown or closing instance.
ComponentResult DispatchSelector(ComponentInstance ci, SInt16 what, const long* slots, int count);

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
