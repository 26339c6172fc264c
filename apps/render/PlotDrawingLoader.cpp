// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Finds and loads the drawing object for --plot, once per process.

#include <dlfcn.h>

#include <filesystem>
#include <mutex>

#include "apps/render/PlotDrawing.h"
#include "apps/render/ProgramFolder.h"

#ifndef QUILLON_PLOT_DRAWING_BUILT
#define QUILLON_PLOT_DRAWING_BUILT "libquillon-render-plot.so"
#endif

namespace {

// Beside the program (the build tree), installed (bin/ beside lib/quillon/),
// then where the build put it (tests that link the render in).
std::vector<std::string> Candidates() {
  std::vector<std::string> paths;
  if (const std::filesystem::path dir = ProgramFolder(); !dir.empty()) {
    paths.push_back((dir / kPlotDrawingFile).string());
    paths.push_back((dir / ".." / "lib" / "quillon" / kPlotDrawingFile).lexically_normal().string());
  }
  paths.emplace_back(QUILLON_PLOT_DRAWING_BUILT);
  return paths;
}

const PlotDrawing* Load(std::string& reason) {
  std::string failures;
  for (const std::string& path : Candidates()) {
    if (!std::filesystem::exists(path)) continue;
    void* object = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!object) {
      const char* message = dlerror();
      failures = message ? message : path;
      continue;
    }
    const auto entry = reinterpret_cast<const PlotDrawing* (*)(int)>(dlsym(object, kPlotDrawingEntry));
    if (const PlotDrawing* drawing = entry ? entry(kPlotDrawingVersion) : nullptr) return drawing;
    failures = path + " is not this version's drawing object";
    dlclose(object);
  }
  reason = "cannot load the picture's drawing (" + (failures.empty() ? std::string(kPlotDrawingFile) + " is missing" : failures) + ")";
  return nullptr;
}

}  // namespace

const PlotDrawing* LoadPlotDrawing(std::string& reason) {
  static std::mutex mutex;
  static const PlotDrawing* drawing = nullptr;
  static std::string failure;
  std::lock_guard lock(mutex);
  if (!drawing && failure.empty()) drawing = Load(failure);
  if (!drawing) reason = failure;
  return drawing;
}
