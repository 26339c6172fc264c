// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Quillon's real editor on the headless host, with the bundle's images: a full
// repaint, and one steady tick of the frame timer while audio plays (the trace
// scrolls by three values, the trigger light changes, one knob moves, with the
// attack picture it drives).  The same scene drawn with cairo runs in the same
// program as the anchor: every image, the four curves, the texts and the trace,
// in full and clipped to the area the tick redraws.

#include <CoreFoundation/CoreFoundation.h>
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/CairoImage.h"
#include "editor/QuillonEditor.h"
#include "editor_framework/HeadlessGraphics.h"
#include "platform/raster/RasterDraw.h"
#include "platform/raster/RasterPng.h"
#include "plugin/Quillon.h"

namespace {

const char* const kBundle = QUILLON_COMPONENT_DIR;

bool OpenBundle() {
  static const bool opened = [] {
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(kBundle),
                                                           static_cast<CFIndex>(std::strlen(kBundle)), true);
    CFBundleRef bundle = url ? CFBundleCreate(nullptr, url) : nullptr;
    if (url) CFRelease(url);
    return bundle != nullptr;
  }();
  return opened;
}

// Opens the bundle before the plug-in (and so its editor) is made.
struct BundleOpened {
  BundleOpened() { OpenBundle(); }
};

struct Editor : BundleOpened {
  Editor() {
    plugin.SetMaxBlockSize(512);
    plugin.OnReset();
    plugin.NotifyAllParameters();
    gui = dynamic_cast<HeadlessGraphics*>(plugin.Editor());
    gui->AttachView(nullptr);
    gui->Tick();
    signal = dynamic_cast<SignalDisplay*>(gui->GetControl(21));
    trigger = dynamic_cast<ThreeStatesBitmapControl*>(gui->GetControl(19));
  }
  void SetFromHost(int index, double value) {
    std::lock_guard<std::recursive_mutex> lock(plugin.Mutex());
    plugin.GetParam(index)->SetValue(value);
    gui->UpdateParameterControls(index, value, false);
    plugin.OnParameterChange(index);
  }
  // What 1/40 s of audio (and a moving knob) leave for the next tick.
  void Play(int tick, bool knob) {
    for (int i = 0; i < 3; ++i) signal->AddValue(0.5 + 0.4 * ((tick + i) % 7) / 7.0, false);
    if (tick % 2) trigger->LightUp(); else trigger->LightOff();
    if (knob) SetFromHost(Quillon::kAttackTime, 100 + 10 * (tick % 50));
  }

  Quillon plugin;
  HeadlessGraphics* gui = nullptr;
  SignalDisplay* signal = nullptr;
  ThreeStatesBitmapControl* trigger = nullptr;
};

void BM_EditorFullRepaint(benchmark::State& state) {
  Editor e;
  const PixelRect all(0, 0, QuillonEditor::kWidth, QuillonEditor::kHeight);
  for (auto _ : state) e.gui->DrawArea(all);
}
BENCHMARK(BM_EditorFullRepaint)->Unit(benchmark::kMicrosecond);

// The floor under a redraw on this machine: the two copies every one makes of its area (the
// background image onto the drawing surface, the surface onto the headless screen) and
// nothing else, with bitmaps of the editor's size and kinds. range(0): 0 the whole editor,
// 1 the area of a tick with a moving knob, 2 that of a tick with the trace and the trigger.
void BM_RedrawCopiesOnly(benchmark::State& state) {
  RasterMemBitmap background(QuillonEditor::kWidth, QuillonEditor::kHeight, 4), screen(background.Width(),
                                                                                       background.Height(), 4);
  RasterSysBitmap surface(background.Width(), background.Height());
  const PixelRect areas[] = {{0, 0, QuillonEditor::kWidth, QuillonEditor::kHeight}, {43, 51, 356, 369},
                             {43, 315, 356, 369}};
  const PixelRect& a = areas[state.range(0)];
  for (auto _ : state) {
    RasterBlit(surface, background, a.L, a.T, a.L, a.T, a.W(), a.H(), 1.0f, kRasterCopy);
    RasterBlit(screen, surface, a.L, a.T, a.L, a.T, a.W(), a.H(), 1.0f, kRasterCopy);
    benchmark::ClobberMemory();
  }
  state.counters["area_px"] = static_cast<double>(a.W()) * a.H();
}
BENCHMARK(BM_RedrawCopiesOnly)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// range(0): 1 with a knob moving, 0 with only the trace and the trigger changing.
// The time is the tick's alone, read from the steady clock round it: pausing the
// benchmark's timer for the audio's part would add its own reading of the thread's
// processor time (a system call) to every tick. The CPU column includes the audio.
void BM_EditorTickWhilePlaying(benchmark::State& state) {
  Editor e;
  const bool knob = state.range(0) != 0;
  int tick = 0;
  PixelRect area;
  for (auto _ : state) {
    e.Play(tick++, knob);
    const auto start = std::chrono::steady_clock::now();
    e.gui->Tick();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  e.Play(tick, knob);
  e.gui->CollectDirtyArea(&area);
  state.counters["area_px"] = static_cast<double>(area.W()) * area.H();
}
BENCHMARK(BM_EditorTickWhilePlaying)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMicrosecond);

// ---- The same scene with cairo ----

cairo_surface_t* LoadImage(const char* name) {
  const std::string path = std::string(kBundle) + "/Contents/Resources/" + name;
  std::unique_ptr<RasterMemBitmap> image = RasterLoadPng(path.c_str());
  return image ? ToCairo(*image) : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
}

struct CairoScene {
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, QuillonEditor::kWidth,
                                                       QuillonEditor::kHeight);
  cairo_t* cr = cairo_create(target);
  cairo_surface_t* background = LoadImage("KSQuillon_Background.png");
  cairo_surface_t* knobBlue = LoadImage("knob_left_darkblue_48.png");
  cairo_surface_t* knobRed = LoadImage("knob_left_red_48.png");
  cairo_surface_t* red = LoadImage("button_red_20.png");
  cairo_surface_t* blue = LoadImage("button_blue_32.png");
  cairo_surface_t* trio = LoadImage("trio_button_blue_48.png");
  std::vector<double> trace = std::vector<double>(258, 0.0);

  CairoScene() {
    for (std::size_t i = 0; i < trace.size(); ++i) trace[i] = 0.5 + 0.4 * static_cast<double>(i % 37) / 37.0;
    cairo_select_font_face(cr, "Verdana", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 13);
  }
  ~CairoScene() {
    cairo_destroy(cr);
    for (cairo_surface_t* s : {target, background, knobBlue, knobRed, red, blue, trio}) cairo_surface_destroy(s);
  }

  void Image(cairo_surface_t* image, int x, int y, int w, int h, int srcY) {
    cairo_set_source_surface(cr, image, x, y - srcY);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
  }
  void Ink(int grey) { cairo_set_source_rgb(cr, grey / 255.0, grey / 255.0, grey / 255.0); }
  void Text(const char* text, double x, double y, bool centred, double width) {
    cairo_text_extents_t e;
    if (centred) cairo_text_extents(cr, text, &e);
    cairo_move_to(cr, centred ? x + (width - e.x_advance) / 2 : x, y + 11);
    cairo_show_text(cr, text);
  }
  void Curves() {
    const PixelRect rects[] = {{43, 51, 105, 113}, {129, 51, 191, 113}, {215, 51, 277, 113}, {301, 51, 363, 113}};
    const double points[4][6] = {{0.79, 1.0, 0.87, 0.262, 1.0, 0.0},
                                 {0.0, 0.0, 0.04, 0.1, 0.4, 0.1},
                                 {0.0, 0.1, 0.5, 0.1, 1.0, 0.1},
                                 {0.0, 0.1, 0.05, 1.0, 0.5, 1.0}};
    Ink(64);
    cairo_set_line_width(cr, 1.0);
    for (int i = 0; i < 4; ++i) {
      const PixelRect& r = rects[i];
      const double* p = points[i];
      const double w = r.W() - 1, h = r.H() - 1;
      const double x0 = p[0] * w + r.L, y0 = p[1] * h + r.T, x1 = p[2] * w + r.L, y1 = p[3] * h + r.T;
      const double x2 = p[4] * w + r.L, y2 = p[5] * h + r.T;
      cairo_move_to(cr, x0, y0);
      cairo_curve_to(cr, x0 + 2.0 / 3 * (x1 - x0), y0 + 2.0 / 3 * (y1 - y0), x2 + 2.0 / 3 * (x1 - x2),
                     y2 + 2.0 / 3 * (y1 - y2), x2, y2);
      cairo_stroke(cr);
    }
  }
  void Trace() {
    const double top = 315, bottom = 368;
    Ink(64);
    cairo_move_to(cr, 43.5, bottom - trace[1] * (bottom - top) + 0.5);
    for (int i = 1; i < 256; ++i) cairo_line_to(cr, 43 + i + 0.5, bottom - trace[i + 1] * (bottom - top) + 0.5);
    cairo_stroke(cr);
  }
  void Draw() {
    cairo_set_source_surface(cr, background, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    Curves();
    const int knobs[5][2] = {{50, 140}, {136, 140}, {222, 140}, {308, 140}, {26, 224}};
    const char* texts[5] = {"20ms", "100ms", "90.0%", "180ms", "-Inf dB"};
    for (int i = 0; i < 5; ++i) {
      Image(i == 4 ? knobRed : knobBlue, knobs[i][0], knobs[i][1], 48, 48, 48 * 10);
      Ink(85);
      Text(texts[i], knobs[i][0], knobs[i][1] + 48, true, 48);
    }
    Ink(85);
    Text("[analog 2]", 320, 231, false, 0);
    Text("[analog 1]", 320, 251, false, 0);
    for (int i = 0; i < 3; ++i) {
      Image(red, 259 + 20 * i, 228, 20, 20, i == 1 ? 20 : 0);
      Image(red, 259 + 20 * i, 248, 20, 20, i == 0 ? 20 : 0);
    }
    for (int x : {108, 144, 180}) Image(blue, x, 232, 32, 32, 0);
    for (int x : {98, 184, 356}) Image(red, x, 140, 20, 20, 0);
    Image(trio, 308, 318, 48, 48, 48);
    Image(red, 356, 346, 20, 20, 0);
    Trace();
    cairo_surface_flush(target);
  }
  void DrawClipped(const PixelRect& r) {
    cairo_save(cr);
    cairo_rectangle(cr, r.L, r.T, r.W(), r.H());
    cairo_clip(cr);
    Draw();
    cairo_restore(cr);
  }
};

void BM_CairoFullRepaint(benchmark::State& state) {
  CairoScene scene;
  for (auto _ : state) scene.Draw();
}
BENCHMARK(BM_CairoFullRepaint)->Unit(benchmark::kMicrosecond);

// The area the editor's tick redraws: the union of the trace, the trigger and
// (range(0) = 1) the moving attack knob with its picture.
void BM_CairoTickArea(benchmark::State& state) {
  CairoScene scene;
  const PixelRect area = state.range(0) ? PixelRect(43, 51, 356, 369) : PixelRect(43, 315, 356, 369);
  for (auto _ : state) scene.DrawClipped(area);
}
BENCHMARK(BM_CairoTickArea)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
