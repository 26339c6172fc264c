// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The drawing object's table: PlotPicture and the PNG encoder behind plain
// functions, so the program reaches them only through dlsym.

#include <exception>
#include <new>

#include "apps/render/PlotDrawing.h"
#include "platform/raster/RasterFlatPng.h"

namespace {

PlotCanvas* MakeCanvas(const PlotLayout& layout, const PlotContent& content) {
  return new (std::nothrow) PlotCanvas(layout, content);
}

void DeleteCanvas(PlotCanvas* canvas) { delete canvas; }

bool DrawFrame(PlotCanvas* canvas) {
  try {
    return canvas->DrawFrame();
  } catch (const std::exception&) {  // out of memory: the caller says so
    return false;
  }
}

void DrawData(PlotCanvas* canvas) { canvas->DrawData(); }

bool EncodePng(const PlotCanvas* canvas, std::vector<uint8_t>& bytes) {
  try {
    return RasterEncodeFlatPng(canvas->Bitmap(), bytes);
  } catch (const std::exception&) {
    return false;
  }
}

const PlotDrawing kDrawing = {&LayoutPlot, &MakeCanvas, &DeleteCanvas, &DrawFrame, &DrawData, &EncodePng};

}  // namespace

extern "C" __attribute__((visibility("default"))) const PlotDrawing* QuillonPlotDrawing(int version) {
  return version == kPlotDrawingVersion ? &kDrawing : nullptr;
}
