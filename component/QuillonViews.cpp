// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "component/QuillonViews.h"

#include "editor_framework/GraphicsHost.h"
#include "host_au/PluginAU.h"

namespace QuillonViews {

PluginAU* PluginOf(AudioUnit unit) {
  return unit ? reinterpret_cast<PluginAU*>(GetComponentInstanceStorage(unit)) : nullptr;
}

// The dynamic_cast also gives null for an editor of another type.
GraphicsHost* EditorOf(PluginAU* plug) { return plug ? dynamic_cast<GraphicsHost*>(plug->Editor()) : nullptr; }

GraphicsHost* EditorForView(PluginAU* plug) {
  if (!plug || !plug->EnsureEditor()) return nullptr;  // made on the first view request where it is loaded then
  return EditorOf(plug);
}

}  // namespace QuillonViews
