// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "state/Preset.h"

#include <cstring>

void Preset::SetName(const char* text) {
  if (!text) {
    name.clear();
    return;
  }
  name.assign(text, strnlen(text, kMaxNameLength));
}
