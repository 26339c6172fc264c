// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The host adapter of the Audio Unit build.  A plug-in derives from
// PluginAdapter; its sources are compiled once per format, and the format's
// build puts this folder on the include path.

#include "host_au/PluginAU.h"

using PluginAdapter = PluginAU;
