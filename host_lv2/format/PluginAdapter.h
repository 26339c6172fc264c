// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The host adapter of the LV2 build.  A plug-in derives from PluginAdapter;
// its sources are compiled once per format, and the format's build puts this
// folder on the include path.

#include "host_lv2/PluginLV2.h"

using PluginAdapter = PluginLV2;
