/*
 * Chained lookups from unit to plug-in to editor, where a null passes straight through.
 */
#include "component/QuillonViews.h"

#include "editor_framework/GraphicsHost.h"
#include "host_au/PluginAU.h"

namespace QuillonViews {

PluginAU* PluginOf(AudioUnit unit) {
  return unit ? reinterpret_cast<PluginAU*>(GetComponentInstanceStorage(unit)) : nullptr;
}

// The dynamic_cast also gives null for an editor of another type.
GraphicsHost* EditorOf(PluginAU* plug) { return plug ? dynamic_cast<GraphicsHost*>(plug->Editor()) : nullptr; }

}  // namespace QuillonViews
