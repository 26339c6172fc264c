// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// What the bundle's view entries share: the plug-in object behind an audio
// unit (its instance storage) and the plug-in's editor.

#include <AudioUnit/AudioUnit.h>

class GraphicsHost;
class PluginAU;

namespace QuillonViews {

// The plug-in stored in an open unit's instance storage; null for a null,
// closed or unknown unit.
PluginAU* PluginOf(AudioUnit unit);
// The plug-in's editor as it is, or null when it has none yet: what idling
// and closing a view ask, which never make one.
GraphicsHost* EditorOf(PluginAU* plug);
// The plug-in's editor for a view about to be made (made now if it is made
// on request), or null when it has none.
GraphicsHost* EditorForView(PluginAU* plug);

}  // namespace QuillonViews
