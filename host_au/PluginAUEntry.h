// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Defines a component's exported entry for a plug-in built on PluginAU:
//
//   PLUGIN_AU_ENTRY(Quillon_Entry, CreatePlugin)
//
// makes `Quillon_Entry` with C linkage and default visibility (the bundle's
// executable exports nothing else), answering every selector through
// PluginAU::Entry and making the plug-in object with the given creation
// function when the host opens an instance.

#include "host_au/PluginAU.h"

#define PLUGIN_AU_ENTRY(entryName, createFunction)                                                  \
  extern "C" __attribute__((visibility("default"))) ComponentResult entryName(ComponentParameters* params, \
                                                                               void* storage) {            \
    return PluginAU::Entry(params, storage, []() -> PluginAU* { return createFunction(); });               \
  }
