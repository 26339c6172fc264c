// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Defines the LV2 library entry for a plug-in built on PluginLV2:
//
//   PLUGIN_LV2_ENTRY(Quillon::kURI, CreatePlugin)
//
// makes `lv2_descriptor` with C linkage and default visibility, answering
// index 0 with the plug-in's descriptor, whose instantiate makes the plug-in
// object with the given creation function.

#include "host_lv2/PluginLV2.h"

#define PLUGIN_LV2_ENTRY(uri, createFunction)                                                              \
  namespace {                                                                                               \
  LV2_Handle PluginLV2InstantiateEntry(const LV2_Descriptor*, double rate, const char*,                    \
                                       const LV2_Feature* const* features) {                                \
    return PluginLV2::Instantiate(rate, features, []() -> PluginLV2* { return createFunction(); });         \
  }                                                                                                         \
  }                                                                                                         \
  extern "C" __attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(uint32_t index) { \
    static const LV2_Descriptor descriptor = PluginLV2::MakeDescriptor(uri, &PluginLV2InstantiateEntry);   \
    return index == 0 ? &descriptor : nullptr;                                                              \
  }
