// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Numbers: an integer (SInt8 to SInt64) or a floating value (Float32,
// Float64), with the conversions between them.

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "CFInternal.h"

// Keeps a number as either a 64-bit integer or a double, tagged with one of six sized types.
// Creation maps the caller's type name through SizedType, loads the bytes at that width and widens
// them; reading maps the requested name the same way, narrows the value and reports whether it
// survived. Comparison, equality and hashing work on the value and ignore the type, so an SInt8 5
// and a Float64 5.0 are equal and share a hash.
struct __CFNumber : CFObject {
  __CFNumber(CFAllocatorRef allocator, CFNumberType type) : CFObject(kTypeIDNumber, allocator), mType(type) {}

  bool IsFloat() const { return mType == kCFNumberFloat32Type || mType == kCFNumberFloat64Type; }

  bool Equal(const CFObject& other) const override;
  CFHashCode Hash() const override;
  std::string Describe() const override;

  CFNumberType mType;  // one of the sized types 1-6
  // Just one of mInteger and mFloat carries the value, chosen by IsFloat(); the other stays zero.
  // A Float32 is held widened to double, which loses nothing.
  int64_t mInteger = 0;
  double mFloat = 0.0;
};

namespace {

__CFNumber* AsNumber(CFTypeRef cf) { return As<__CFNumber>(cf, kTypeIDNumber); }

// The sized type each type name stands for; 0 for an unknown one.
CFNumberType SizedType(CFNumberType type) {
  switch (type) {
    case kCFNumberSInt8Type:
    case kCFNumberCharType: return kCFNumberSInt8Type;
    case kCFNumberSInt16Type:
    case kCFNumberShortType: return kCFNumberSInt16Type;
    case kCFNumberSInt32Type:
    case kCFNumberIntType: return kCFNumberSInt32Type;
    case kCFNumberSInt64Type:
    // Counting long as 64 bits holds only where it is 8 bytes wide, since CFNumberCreate reads and
    // CFNumberGetValue writes that many bytes through the caller's pointer.
    case kCFNumberLongType:
    case kCFNumberLongLongType:
    case kCFNumberCFIndexType: return kCFNumberSInt64Type;
    case kCFNumberFloat32Type:
    case kCFNumberFloatType: return kCFNumberFloat32Type;
    case kCFNumberFloat64Type:
    case kCFNumberDoubleType: return kCFNumberFloat64Type;
    default: return 0;
  }
}

// A value of type T read from unaligned caller memory.
template <typename T>
T Load(const void* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

constexpr double kTwoPow63 = 9223372036854775808.0;

// Integer to a narrower integer: the low bits, exact when the value survives.
template <typename T>
bool StoreInteger(int64_t value, void* out) {
  // Storing 300 as int8_t keeps the low byte, 44, and returns false, because widening 44 back does
  // not give 300. The bytes are written either way.
  auto narrowed = static_cast<T>(value);
  std::memcpy(out, &narrowed, sizeof narrowed);
  return static_cast<int64_t>(narrowed) == value;
}

// Floating to integer: truncated towards zero, saturated at the limits, NaN 0.
template <typename T>
bool StoreTruncated(double value, void* out) {
  T result;
  bool exact;
  if (std::isnan(value)) {
    result = 0;
    exact = false;
  } else {
    double truncated = std::trunc(value);
    // For int8_t, low is -128 and highExclusive 128: 127.9 truncates to 127 and is stored as
    // inexact, while 128.0 saturates to 127. The range is tested first because converting an
    // out-of-range double to an integer type is undefined behaviour.
    constexpr double low = static_cast<double>(std::numeric_limits<T>::min());
    // The largest T + 1 is a power of two, exactly representable.
    constexpr double highExclusive = -low;
    if (truncated < low) {
      result = std::numeric_limits<T>::min();
      exact = false;
    } else if (truncated >= highExclusive) {
      result = std::numeric_limits<T>::max();
      exact = false;
    } else {
      result = static_cast<T>(truncated);
      exact = truncated == value;
    }
  }
  std::memcpy(out, &result, sizeof result);
  return exact;
}

// The value as a long double, exact for every SInt64 and Float64.
long double Wide(const __CFNumber& n) {
  return n.IsFloat() ? static_cast<long double>(n.mFloat) : static_cast<long double>(n.mInteger);
}

CFComparisonResult Compare(const __CFNumber& a, const __CFNumber& b) {
  if (!a.IsFloat() && !b.IsFloat())
    return a.mInteger < b.mInteger ? kCFCompareLessThan
           : a.mInteger > b.mInteger ? kCFCompareGreaterThan : kCFCompareEqualTo;
  bool aNaN = a.IsFloat() && std::isnan(a.mFloat);
  bool bNaN = b.IsFloat() && std::isnan(b.mFloat);
  // NaN equals NaN and orders before every other value, so that numbers
  // can be dictionary keys.
  if (aNaN || bNaN) return aNaN && bNaN ? kCFCompareEqualTo : aNaN ? kCFCompareLessThan : kCFCompareGreaterThan;
  long double x = Wide(a);
  long double y = Wide(b);
  return x < y ? kCFCompareLessThan : x > y ? kCFCompareGreaterThan : kCFCompareEqualTo;
}

}  // namespace

bool __CFNumber::Equal(const CFObject& other) const {
  return Compare(*this, static_cast<const __CFNumber&>(other)) == kCFCompareEqualTo;
}

CFHashCode __CFNumber::Hash() const {
  // Equal values hash alike: integral floating values hash as integers.
  if (!IsFloat()) return HashBytes(&mInteger, sizeof mInteger);
  // Compare treats NaNs as equal whatever their bits, so they need one common hash instead of a
  // hash of those bits.
  if (std::isnan(mFloat)) return 0x7FF8;
  // The range test keeps the cast defined and lets infinities, which equal their own truncation,
  // fall through to the byte hash. Both zeros become integer 0 here, so -0.0 and 0.0, which
  // compare equal, hash alike too.
  if (std::trunc(mFloat) == mFloat && mFloat >= -kTwoPow63 && mFloat < kTwoPow63) {
    auto integral = static_cast<int64_t>(mFloat);
    return HashBytes(&integral, sizeof integral);
  }
  return HashBytes(&mFloat, sizeof mFloat);
}

std::string __CFNumber::Describe() const {
  char text[64];
  std::to_chars_result result;
  // Formatting as float gives the shortest text that reads back as the same float: a Float32 0.1
  // prints as 0.1, whereas its widened double would print as 0.10000000149011612.
  if (mType == kCFNumberFloat32Type)
    result = std::to_chars(text, text + sizeof text, static_cast<float>(mFloat));
  else if (mType == kCFNumberFloat64Type)
    result = std::to_chars(text, text + sizeof text, mFloat);
  else
    result = std::to_chars(text, text + sizeof text, mInteger);
  return std::string(text, result.ptr);
}

CFTypeID CFNumberGetTypeID(void) { return kTypeIDNumber; }

CFNumberRef CFNumberCreate(CFAllocatorRef alloc, CFNumberType theType, const void* valuePtr) {
  CFNumberType type = SizedType(theType);
  if (!type || !valuePtr) return nullptr;
  auto* number = new __CFNumber(alloc, type);
  switch (type) {
    case kCFNumberSInt8Type:
      number->mInteger = Load<int8_t>(valuePtr);
      break;
    case kCFNumberSInt16Type:
      number->mInteger = Load<int16_t>(valuePtr);
      break;
    case kCFNumberSInt32Type:
      number->mInteger = Load<int32_t>(valuePtr);
      break;
    case kCFNumberSInt64Type:
      number->mInteger = Load<int64_t>(valuePtr);
      break;
    case kCFNumberFloat32Type:
      number->mFloat = Load<float>(valuePtr);
      break;
    default:
      number->mFloat = Load<double>(valuePtr);
      break;
  }
  return number;
}

// Answers with the sized type, not the name used at creation: a number made as kCFNumberIntType
// reports kCFNumberSInt32Type. Zero means the argument was not a number.
CFNumberType CFNumberGetType(CFNumberRef number) {
  __CFNumber* n = AsNumber(number);
  return n ? n->mType : 0;
}

CFIndex CFNumberGetByteSize(CFNumberRef number) {
  switch (CFNumberGetType(number)) {
    case kCFNumberSInt8Type: return 1;
    case kCFNumberSInt16Type: return 2;
    case kCFNumberSInt32Type:
    case kCFNumberFloat32Type: return 4;
    case kCFNumberSInt64Type:
    case kCFNumberFloat64Type: return 8;
    default: return 0;
  }
}

Boolean CFNumberIsFloatType(CFNumberRef number) {
  __CFNumber* n = AsNumber(number);
  return n && n->IsFloat();
}

// A true result means the stored value came through unchanged, NaN included. A lossy conversion
// still writes its result to valuePtr before returning false; a bad number, type or pointer writes
// nothing.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr) {
  __CFNumber* n = AsNumber(number);
  CFNumberType type = SizedType(theType);
  if (!n || !type || !valuePtr) return false;
  if (!n->IsFloat()) {
    const int64_t v = n->mInteger;
    switch (type) {
      case kCFNumberSInt8Type: return StoreInteger<int8_t>(v, valuePtr);
      case kCFNumberSInt16Type: return StoreInteger<int16_t>(v, valuePtr);
      case kCFNumberSInt32Type: return StoreInteger<int32_t>(v, valuePtr);
      case kCFNumberSInt64Type: return StoreInteger<int64_t>(v, valuePtr);
      case kCFNumberFloat32Type: {
        auto f = static_cast<float>(v);
        std::memcpy(valuePtr, &f, sizeof f);
        return static_cast<long double>(f) == static_cast<long double>(v);
      }
      default: {
        auto d = static_cast<double>(v);
        std::memcpy(valuePtr, &d, sizeof d);
        return static_cast<long double>(d) == static_cast<long double>(v);
      }
    }
  }
  const double v = n->mFloat;
  switch (type) {
    case kCFNumberSInt8Type: return StoreTruncated<int8_t>(v, valuePtr);
    case kCFNumberSInt16Type: return StoreTruncated<int16_t>(v, valuePtr);
    case kCFNumberSInt32Type: return StoreTruncated<int32_t>(v, valuePtr);
    case kCFNumberSInt64Type: return StoreTruncated<int64_t>(v, valuePtr);
    case kCFNumberFloat32Type: {
      float f;
      // A finite value beyond the largest float is made an infinity by hand, as the cast is
      // undefined for it. So 1e300 stores +infinity and returns false, while a NaN or a stored
      // infinity goes through the cast and returns true.
      if (std::isfinite(v) && std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max()))
        f = v > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
      else
        f = static_cast<float>(v);
      std::memcpy(valuePtr, &f, sizeof f);
      return static_cast<double>(f) == v || (std::isnan(v) && std::isnan(f));
    }
    default:
      std::memcpy(valuePtr, &v, sizeof v);
      return true;
  }
}

CFComparisonResult CFNumberCompare(CFNumberRef a, CFNumberRef b, void*) {
  __CFNumber* x = AsNumber(a);
  __CFNumber* y = AsNumber(b);
  // Anything that is not a number sorts before a number, and two such arguments count as equal.
  if (!x || !y) return x ? kCFCompareGreaterThan : y ? kCFCompareLessThan : kCFCompareEqualTo;
  return Compare(*x, *y);
}
