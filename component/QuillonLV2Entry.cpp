// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The LV2 library's exported entry for the Quillon plug-in.

#include "host_lv2/PluginLV2Entry.h"
#include "plugin/Quillon.h"

PLUGIN_LV2_ENTRY(Quillon::kURI, CreatePlugin)
