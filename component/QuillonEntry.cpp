// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The component's exported entry: the Audio Unit for the Quillon plug-in.

#include "host_au/PluginAUEntry.h"
#include "plugin/Quillon.h"

PLUGIN_AU_ENTRY(Quillon_Entry, CreatePlugin)
