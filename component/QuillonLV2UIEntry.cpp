// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The LV2 user interface library's exported entry for the Quillon plug-in:
// the editor over a mirror of the plug-in, in the X11 layer's window (the
// maker is installed by QuillonEditorX11.cpp when the library is loaded).

#include "host_lv2/ui/PluginLV2UIEntry.h"
#include "plugin/Quillon.h"

PLUGIN_LV2UI_ENTRY(quillon::kUIURI, Quillon::kBundleID, CreatePlugin)
