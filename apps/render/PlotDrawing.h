// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The picture's drawing (PlotPicture on the raster kit, with libpng, FreeType
// and fontconfig) lives in a shared object of its own beside the program,
// loaded the first time a render asks for --plot: a render without it loads
// none of those libraries.  The object answers one table of functions.

#include <cstdint>
#include <string>
#include <vector>

#include "apps/render/PlotPicture.h"

struct PlotDrawing {
  PlotLayout (*layout)(const PlotSize& size);
  // Null when the canvas cannot be had; deleted with deleteCanvas.
  PlotCanvas* (*makeCanvas)(const PlotLayout& layout, const PlotContent& content);
  void (*deleteCanvas)(PlotCanvas* canvas);
  bool (*drawFrame)(PlotCanvas* canvas);
  void (*drawData)(PlotCanvas* canvas);
  // The picture as PNG, opaque, with the fast encoding.
  bool (*encodePng)(const PlotCanvas* canvas, std::vector<uint8_t>& bytes);
};

// The table's layout; the object answers only the version it was built with.
inline constexpr int kPlotDrawingVersion = 1;
inline constexpr const char* kPlotDrawingEntry = "QuillonPlotDrawing";
inline constexpr const char* kPlotDrawingFile = "libquillon-render-plot.so";
extern "C" const PlotDrawing* QuillonPlotDrawing(int version);

// Loads the object once per process (never unloaded): beside the program, in
// the installed library folder, else where the build put it.  Null, with the
// reason, when it cannot be loaded.
const PlotDrawing* LoadPlotDrawing(std::string& reason);
