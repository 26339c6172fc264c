// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "component/QuillonViews.h"

#include "editor_framework/GraphicsHost.h"
#include "host_au/PluginAU.h"

namespace QuillonViews {

PluginAU* PluginOf(AudioUnit unit) {
  return unit ? reinterpret_cast<PluginAU*>(GetComponentInstanceStorage(unit)) : nullptr;
}

GraphicsHost* EditorOf(PluginAU* plug) {
  if (!plug || !plug->EnsureEditor()) return nullptr;  // made on the first view request where it is loaded then
  return dynamic_cast<GraphicsHost*>(plug->Editor());
}

}  // namespace QuillonViews
