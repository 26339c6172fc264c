// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Reading what an LV2 host hands over at instantiation: its features by URI
// and its options by key.  Shared by the processor and the user interface.

#include <cstdint>
#include <cstring>

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>

namespace lv2 {

// The data of the host's feature with this URI, or null.
inline const void* FindFeature(const LV2_Feature* const* features, const char* uri) {
  for (int i = 0; features && features[i]; ++i)
    if (features[i]->URI && std::strcmp(features[i]->URI, uri) == 0) return features[i]->data;
  return nullptr;
}

// Copies the option with this key into `value` when the host gives it with
// the expected type and exactly the value's size; false otherwise, leaving
// `value` as it was.
template <typename T>
bool FindOption(const LV2_Options_Option* options, uint32_t key, uint32_t type, T* value) {
  for (int i = 0; options && options[i].key != 0; ++i) {
    const LV2_Options_Option& option = options[i];
    if (option.key != key || option.type != type || option.size != sizeof(T) || !option.value) continue;
    std::memcpy(value, option.value, sizeof(T));  // the host's storage may be misaligned
    return true;
  }
  return false;
}

}  // namespace lv2
