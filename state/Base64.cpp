// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "state/Base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Returns -1 for anything outside the alphabet, including '=' and the terminating NUL, which is
// what ends the loop in Base64Decode.
int SextetOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string Base64Encode(const uint8_t* bytes, std::size_t size) {
  std::string text;
  if (!bytes || size == 0) return text;
  // Rounds up to whole groups of three: 4 bytes give 6 / 3 * 4 = 8 characters.
  text.reserve((size + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const uint32_t group = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    text += kAlphabet[(group >> 18) & 63];
    text += kAlphabet[(group >> 12) & 63];
    text += kAlphabet[(group >> 6) & 63];
    text += kAlphabet[group & 63];
  }
  const std::size_t rest = size - i;
  if (rest > 0) {
    // Missing bytes count as zero bits: the single byte 0x4D gives sextets 19 and 16, hence
    // "TQ==".
    uint32_t group = uint32_t{bytes[i]} << 16;
    if (rest == 2) group |= uint32_t{bytes[i + 1]} << 8;
    text += kAlphabet[(group >> 18) & 63];
    text += kAlphabet[(group >> 12) & 63];
    text += rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
    text += '=';
  }
  return text;
}

// Stops at the first character outside the alphabet or once capacity bytes are written, so text
// needs a terminator unless out fills first.
std::size_t Base64Decode(const char* text, uint8_t* out, std::size_t capacity) {
  if (!text || !out) return 0;
  std::size_t written = 0;
  uint32_t bits = 0;
  int bitCount = 0;
  for (const char* p = text; written < capacity; ++p) {
    const int sextet = SextetOf(*p);
    if (sextet < 0) break;
    bits = ((bits << 6) | static_cast<uint32_t>(sextet)) & 0xFFFFFF;
    bitCount += 6;
    if (bitCount >= 8) {
      bitCount -= 8;
      // The cast drops bits already written: after "TQ", 1232 >> 4 yields 0x4D and four bits stay
      // pending.
      out[written++] = static_cast<uint8_t>(bits >> bitCount);
    }
  }
  return written;
}
