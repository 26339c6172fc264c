// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "state/StateChunk.h"

#include <new>

// Edits a byte buffer at its end and reads it by position. Appends go through PutBytes, and each
// returns the resulting size, so an unchanged size means nothing was added. Reads test Fits first
// and leave the output untouched on -1. Resize ignores sizes out of range and fills growth with
// zeros.
int32_t StateChunk::Resize(int32_t size) {
  if (size < 0 || size > kMaxSize) return Size();
  try {
    mBytes.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    // The chunk keeps its old contents when it cannot grow.
  }
  return Size();
}

int32_t StateChunk::PutBytes(const void* bytes, int32_t count) {
  const int32_t oldSize = Size();
  if (count <= 0) return oldSize;
  // Subtracting avoids the signed overflow that oldSize + count could cause.
  if (!bytes || count > kMaxSize - oldSize) return oldSize;
  // The source may lie inside this chunk (AppendChunk of itself); remember
  // where, because growing moves the storage.
  const auto* src = static_cast<const uint8_t*>(bytes);
  const uint8_t* begin = mBytes.data();
  const bool inside = !mBytes.empty() && src >= begin && src < begin + mBytes.size();
  const std::size_t insideOffset = inside ? static_cast<std::size_t>(src - begin) : 0;
  try {
    mBytes.resize(static_cast<std::size_t>(oldSize) + static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    return oldSize;
  }
  // Appending a 10-byte chunk to itself copies bytes 0-9 to 10-19 of the new storage.
  if (inside) src = mBytes.data() + insideOffset;
  std::memcpy(mBytes.data() + oldSize, src, static_cast<std::size_t>(count));
  return Size();
}

int32_t StateChunk::AppendChunk(const StateChunk& other) { return PutBytes(other.Bytes(), other.Size()); }

int32_t StateChunk::PutString(const char* text) {
  const int32_t oldSize = Size();
  const std::size_t length = text ? std::strlen(text) : 0;
  // The 4 bytes are the length prefix; 64-bit arithmetic lets a full chunk give a negative room.
  const int64_t room = static_cast<int64_t>(kMaxSize) - oldSize - 4;
  if (room < 0 || length > static_cast<uint64_t>(room)) return oldSize;
  const auto length32 = static_cast<int32_t>(length);
  if (PutValue(length32) == oldSize) return oldSize;
  // If the text cannot follow its length, the length is removed too, so no half string remains.
  // Null or empty text stores just a zero length.
  if (PutBytes(text, length32) != oldSize + 4 + length32) {
    mBytes.resize(static_cast<std::size_t>(oldSize));  // shrinking never throws
    return oldSize;
  }
  return Size();
}

int32_t StateChunk::PutBool(bool value) {
  const uint8_t byte = value ? 1 : 0;
  return PutBytes(&byte, 1);
}

int32_t StateChunk::GetBool(bool* value, int32_t pos) const {
  if (!Fits(pos, 1)) return -1;
  *value = mBytes[static_cast<std::size_t>(pos)] != 0;
  return pos + 1;
}

int32_t StateChunk::GetString(std::string* text, int32_t pos) const {
  int32_t length = 0;
  const int32_t start = GetValue(&length, pos);
  // Fits also refuses a negative stored length.
  if (start < 0 || !Fits(start, length)) return -1;
  const auto* first = reinterpret_cast<const char*>(mBytes.data()) + start;
  // Text stops at the first zero byte, but the returned position skips the full stored length:
  // "ab", NUL, "cd" at 0 yields "ab" and 9.
  const void* zero = length > 0 ? std::memchr(first, 0, static_cast<std::size_t>(length)) : nullptr;
  const std::size_t used = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - first)
                                : static_cast<std::size_t>(length);
  text->assign(first, used);
  return start + length;
}
