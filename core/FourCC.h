// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Four-character codes ('aumf', 'Ksqn') as the 32-bit numbers that hosts and
// files carry: the first character in the high byte.  Only the first four
// characters count; a shorter text is padded with zero bytes.

#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr uint32_t FourCC(std::string_view code) {
  uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value = (value << 8) | (i < code.size() ? static_cast<unsigned char>(code[i]) : 0u);
  return value;
}
