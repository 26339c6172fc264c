/*
 * Holds the installed factory in one atomic pointer shared by the whole program; each request
 * loads it once, so the pointer tested is the one called.
 */
#include "editor_framework/PlatformGraphics.h"

#include <atomic>

#include "editor_framework/HeadlessGraphics.h"

namespace {
std::atomic<GraphicsHostFactory> gFactory{nullptr};
}  // namespace

void SetGraphicsHostFactory(GraphicsHostFactory factory) { gFactory.store(factory); }

GraphicsHost* NewPlatformGraphicsHost(PluginBase* plug, int width, int height, int refreshFPS) {
  if (GraphicsHostFactory factory = gFactory.load()) return factory(plug, width, height, refreshFPS);
  return new HeadlessGraphics(plug, width, height, refreshFPS);
}
