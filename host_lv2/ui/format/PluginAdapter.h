// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The host adapter of the LV2 user interface's build: the plug-in class runs
// there as a mirror that processes nothing and drives the editor.  The UI's
// build puts this folder on the include path.

#include "host_lv2/ui/PluginLV2UI.h"

using PluginAdapter = PluginLV2UI;
