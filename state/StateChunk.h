// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// A growable byte buffer for stored state.  Values are appended in the
// machine's (little-endian) byte order at no alignment; every read takes a
// position and returns the position after what it read, or -1 when the read
// does not fit, so failed reads chain without checks in between.

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

class StateChunk {
public:
  // Chunks never grow past this many bytes: sizes and positions stay
  // representable as signed 32-bit counts.
  static constexpr int32_t kMaxSize = 0x7FFFFFF0;

  int32_t Size() const { return static_cast<int32_t>(mBytes.size()); }
  uint8_t* Bytes() { return mBytes.empty() ? nullptr : mBytes.data(); }
  const uint8_t* Bytes() const { return mBytes.empty() ? nullptr : mBytes.data(); }
  void Clear() { mBytes.clear(); }
  int32_t Resize(int32_t size);

  template <typename T>
  int32_t PutValue(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    return PutBytes(&value, static_cast<int32_t>(sizeof(T)));
  }
  int32_t PutBytes(const void* bytes, int32_t count);
  int32_t AppendChunk(const StateChunk& other);
  int32_t PutString(const char* text);
  int32_t PutBool(bool value);

  template <typename T>
  int32_t GetValue(T* value, int32_t pos) const {
    static_assert(std::is_trivially_copyable_v<T>);
    if (!Fits(pos, static_cast<int32_t>(sizeof(T)))) return -1;
    std::memcpy(value, mBytes.data() + pos, sizeof(T));
    return pos + static_cast<int32_t>(sizeof(T));
  }
  int32_t GetBool(bool* value, int32_t pos) const;
  int32_t GetString(std::string* text, int32_t pos) const;

  bool operator==(const StateChunk& other) const { return mBytes == other.mBytes; }

private:
  // True when count bytes at pos lie inside the chunk; no overflow for any input.
  bool Fits(int32_t pos, int32_t count) const {
    return pos >= 0 && count >= 0 && static_cast<int64_t>(pos) + count <= static_cast<int64_t>(mBytes.size());
  }

  std::vector<uint8_t> mBytes;
};
