// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Defines the LV2 user interface library's entry for a plug-in built on the
// LV2 adapters:
//
//   PLUGIN_LV2UI_ENTRY(uiURI, bundleID, CreatePlugin)
//
// makes `lv2ui_descriptor` with C linkage and default visibility, answering
// index 0 with the UI's descriptor, whose instantiate makes the plug-in class
// (built against PluginLV2UI) with the given creation function as the mirror
// behind the editor.  bundleID is the identifier the editor loads its images
// by.

#include "host_lv2/ui/PluginLV2UI.h"

#define PLUGIN_LV2UI_ENTRY(uri, bundleID, createFunction)                                                     \
  namespace {                                                                                                   \
  LV2UI_Handle PluginLV2UIInstantiateEntry(const LV2UI_Descriptor*, const char* pluginURI,                     \
                                           const char* bundlePath, LV2UI_Write_Function write,                  \
                                           LV2UI_Controller controller, LV2UI_Widget* widget,                   \
                                           const LV2_Feature* const* features) {                                \
    return PluginLV2UI::Instantiate(pluginURI, bundlePath, bundleID, write, controller, widget, features,      \
                                    []() -> PluginLV2UI* { return createFunction(); });                        \
  }                                                                                                             \
  }                                                                                                             \
  extern "C" __attribute__((visibility("default"))) const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) { \
    static const LV2UI_Descriptor descriptor = PluginLV2UI::MakeDescriptor(uri, &PluginLV2UIInstantiateEntry); \
    return index == 0 ? &descriptor : nullptr;                                                                  \
  }
