// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// One preset: a name and a saved state block.

#include <string>

#include "state/StateChunk.h"

struct Preset {
  static constexpr std::size_t kMaxNameLength = 256;

  bool initialized = false;
  std::string name = "empty";  // at most kMaxNameLength characters
  StateChunk state;

  void SetName(const char* text);  // cuts at kMaxNameLength; null gives ""
};
