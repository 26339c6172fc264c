// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Redraw cost of a synthetic editor of 406 x 388 pixels, shaped like the
// plug-in's: a background image, five 65-frame knob strips with value text,
// ten switches, four Bezier pictures, two labels and a 256-segment
// anti-aliased trace.  Two figures: a full repaint, and one tick of the frame
// timer in which only the trace and one button are dirty.  The same scene
// drawn with cairo (full, and the trace area only) runs in the same program
// for scale.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/CairoImage.h"
#include "core/PluginBase.h"
#include "editor_framework/HeadlessGraphics.h"
#include "editor_framework/StockControls.h"
#include "platform/raster/RasterDraw.h"

namespace {

constexpr int kWidth = 406;
constexpr int kHeight = 388;
constexpr int kKnobSize = 48;
constexpr int kKnobFrames = 65;
// BenchTrace starts at value 1 and CairoScene::Trace does the same. With the 256-pixel-wide kTrace
// both stop at value 256, so values 0 and 257 are never read. A wider kTrace needs more points
// here.
constexpr int kTracePoints = 258;  // 256 segments are drawn from the middle 257 values
constexpr double kPi = 3.141592653589793;

struct KnobPlace {
  int x, y;
  const char* text;
};
const KnobPlace kKnobs[] = {
    {50, 140, "20.0ms"}, {136, 140, "100ms"}, {222, 140, "90.0%"}, {308, 140, "180ms"}, {26, 224, "-Inf dB"}};
// The position is the top left corner. The flag picks the image strip: 32-pixel frames when set,
// 20-pixel frames when clear.
struct ButtonPlace {
  int x, y;
  bool big;
};
// The order matters at the end: QuillonScene keeps the last switch it creates as the one
// BM_QuillonTick marks dirty, so the entry at (308, 318), just right of the trace, has to stay
// last.
const ButtonPlace kButtons[] = {{144, 232, true},  {108, 232, true},  {180, 232, true},  {98, 140, false},
                                {184, 140, false}, {356, 140, false}, {259, 228, false}, {279, 228, false},
                                {356, 346, false}, {308, 318, true}};
// Paired by index with kCurvePoints: entry i is the rectangle that row i of the points is scaled
// into.
const PixelRect kCurves[] = {
    {43, 51, 105, 113}, {129, 51, 191, 113}, {215, 51, 277, 113}, {301, 51, 363, 113}};
// Each row holds start, control and end point as x, y fractions of the rectangle, with y growing
// downwards. In the first row 0.79 of a 62-pixel-wide rectangle at 43 gives x = 0.79 * 61 + 43 =
// 91.19, and y = 1.0 lands on the bottom row, 112.
const float kCurvePoints[4][6] = {{0.79f, 1.0f, 0.87f, 0.262f, 1.0f, 0.0f},
                                  {0.0f, 0.0f, 0.04f, 0.1f, 0.4f, 0.1f},
                                  {0.0f, 0.1f, 0.5f, 0.1f, 1.0f, 0.1f},
                                  {0.0f, 0.1f, 0.05f, 1.0f, 0.5f, 1.0f}};
const PixelRect kTrace(43, 315, 299, 369);
const PixelRect kLabels[] = {{320, 231, 383, 248}, {320, 251, 383, 268}};
const char* const kLabelTexts[] = {"[analog 2]", "[analog 1]"};
const Color kInk(255, 64, 64, 64);

// ---- Synthetic images ----

RasterMemBitmap* MakeBackground() {
  auto* image = new RasterMemBitmap(kWidth, kHeight);
  // The integer divisions keep the gradient in byte range: the first colour value runs from 200 to
  // 239 across the width, the second from 205 to 234 down the height. Alpha is 255 throughout, so
  // the image is opaque.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      image->Row(y)[x] = RasterPack(255, 200 + (x * 40) / kWidth, 205 + (y * 30) / kHeight, 210);
  return image;
}

// Frames are stacked downwards, frame f starting at row 48 * f, for a strip of 48 x 3120 pixels.
// The caller receives a newly allocated bitmap.
RasterMemBitmap* MakeKnobStrip() {
  auto* image = new RasterMemBitmap(kKnobSize, kKnobSize * kKnobFrames);
  for (int f = 0; f < kKnobFrames; ++f) {
    const int top = f * kKnobSize;
    // The disc has to come before the pointer, which is blended on top of it. Radius 21 around the
    // centre of a 48-pixel frame leaves a margin, so neighbouring frames do not touch.
    RasterFillCircle(*image, 24, top + 24, 21, RasterPack(255, 40, 60, 140), 1.0f, kRasterCopy, true);
    // The angle is measured from straight up, clockwise: frame 0 points to -135 degrees, frame 32
    // to 0 and frame 64 to +135. Dividing by the frame count less one is what makes the last frame
    // reach the end of the sweep.
    const double a = -0.75 * kPi + 1.5 * kPi * f / (kKnobFrames - 1);
    RasterLine(*image, 24, top + 24, 24 + static_cast<int>(18 * std::sin(a)),
               top + 24 - static_cast<int>(18 * std::cos(a)), RasterPack(255, 250, 250, 250), 1.0f,
               kRasterAlpha, true);
  }
  return image;
}

// Two square frames, one above the other: the dark disc is frame 0, the bright one frame 1.
RasterMemBitmap* MakeButtonStrip(int size) {
  auto* image = new RasterMemBitmap(size, 2 * size);
  RasterFillCircle(*image, size / 2, size / 2, size / 2 - 1, RasterPack(255, 90, 20, 20), 1.0f, kRasterCopy,
                   true);
  RasterFillCircle(*image, size / 2, size + size / 2, size / 2 - 1, RasterPack(255, 240, 40, 40), 1.0f,
                   kRasterCopy, true);
  return image;
}

std::vector<double> TraceValues() {
  std::vector<double> v(kTracePoints);
  // A sine that fades with i, centred on 0.5. Its swing of at most 0.45 keeps the values between
  // 0.05 and 0.95, so the trace stays inside its rectangle without clamping.
  for (int i = 0; i < kTracePoints; ++i) v[i] = 0.5 + 0.45 * std::sin(i * 0.07) * std::exp(-0.004 * i);
  return v;
}

// ---- A minimal plug-in to own the editor ----

class BenchPlugin : public PluginBase {
public:
  BenchPlugin()
      : PluginBase(1, "2-2", 1, "Bench", "Bench", "Korvel Sound", 0x10000, 1, 2, 0, false, false, false,
                   kApiAU) {}
  // There is no host behind this plug-in: notifications are dropped, and queries get fixed answers
  // such as 120 bpm and 4/4.
  void BeginInformHostOfParamChange(int) override {}
  void InformHostOfParamChange(int, double) override {}
  void EndInformHostOfParamChange(int) override {}
  void InformHostOfPresetChange() override {}
  int32_t GetSamplePosition() override { return 0; }
  double GetHostTempo() override { return 120.0; }
  void GetTimeSignature(int* n, int* d) override { *n = *d = 4; }
  void GetTransportInfo(TransportInfo* info) override { *info = TransportInfo(); }
  void ResizeEditor(int, int) override {}
  bool SendMidiMessage(const MidiMessage&) override { return false; }
};

class BenchGraphics : public HeadlessGraphics {
public:
  using HeadlessGraphics::HeadlessGraphics;
  // Images are generated by id and the file name is ignored, so the benchmark needs no files on
  // disk. The ids must agree with those QuillonScene passes: 3 gives the 20-pixel buttons, 4 the
  // 32-pixel ones. An unknown id yields null.
  RasterBitmap* LoadPlatformBitmap(int id, const char*) override {
    switch (id) {
      case 1: return MakeBackground();
      case 2: return MakeKnobStrip();
      case 3: return MakeButtonStrip(20);
      case 4: return MakeButtonStrip(32);
      default: return nullptr;
    }
  }
};

// A film-strip knob with its value text underneath.
class BenchKnob : public Control {
public:
  // The control's rectangle is 13 pixels taller than the picture to hold the text row. Only the
  // text pointer is kept, so the string must outlive the control; the literals in kKnobs do.
  BenchKnob(PluginBase* plug, int x, int y, const BitmapStrip& strip, const char* text,
            const TextStyle& style)
      : Control(plug, PixelRect(x, y, x + kKnobSize, y + kKnobSize + 13)), mStrip(strip), mTextValue(text) {
    mText = style;
  }
  bool Paint(GraphicsHost* g) override {
    g->DrawFrame(mStrip, PixelRect(mRECT.L, mRECT.T, mRECT.R, mRECT.T + kKnobSize),
                 FrameForValue(mStrip.frames, GetValue()), &mBlend);
    PixelRect text(mRECT.L, mRECT.B - 13, mRECT.R, mRECT.B);
    return g->DrawText(&mText, mTextValue, &text);
  }

private:
  BitmapStrip mStrip;
  const char* mTextValue;
};

// A quadratic Bezier picture, as the envelope stage displays draw it.
class BenchCurve : public Control {
public:
  BenchCurve(PluginBase* plug, const PixelRect& rect, const float* p) : Control(plug, rect), mP(p) {}
  bool Paint(GraphicsHost* g) override {
    // One is taken off width and height so that a fraction of 1.0 falls on the last pixel column
    // or row instead of just outside the rectangle.
    const float w = static_cast<float>(mRECT.W() - 1);
    const float h = static_cast<float>(mRECT.H() - 1);
    const float l = static_cast<float>(mRECT.L);
    const float t = static_cast<float>(mRECT.T);
    RasterQuadBezier(*g->GetDrawBitmap(), mP[0] * w + l, mP[1] * h + t, mP[2] * w + l, mP[3] * h + t,
                     mP[4] * w + l, mP[5] * h + t, PackColor(kInk), 1.0f, kRasterCopy, true, 0.0f);
    return true;
  }

private:
  const float* mP;
};

// The scrolling trace: one anti-aliased segment per pixel column.
class BenchTrace : public Control {
public:
  // The values are computed once here, which keeps the sine and exponential out of the measured
  // Paint.
  BenchTrace(PluginBase* plug, const PixelRect& rect) : Control(plug, rect), mValues(TraceValues()) {}
  bool Paint(GraphicsHost* g) override {
    const double top = mRECT.T;
    const double bottom = mRECT.B - 1;
    // Segments join neighbouring columns, so there is one fewer than there are columns: 255 for a
    // width of 256. The highest index read below is then 256.
    const int segments = mRECT.W() - 1;
    for (int i = 0; i < segments; ++i) {
      // A value of 1 maps to the top row and 0 to the bottom one. With rows 315 to 368, 0.5 gives
      // 368 - 0.5 * 53 = 341.5.
      const double y1 = bottom - mValues[i + 1] * (bottom - top);
      const double y2 = bottom - mValues[i + 2] * (bottom - top);
      g->StrokeLine(kInk, static_cast<float>(mRECT.L + i), static_cast<float>(y1),
                    static_cast<float>(mRECT.L + i + 1), static_cast<float>(y2), &mBlend, true);
    }
    return true;
  }

private:
  std::vector<double> mValues;
};

struct QuillonScene {
  BenchPlugin plug;
  BenchGraphics* gui;
  Control* trace = nullptr;
  Control* button = nullptr;

  QuillonScene() {
    gui = new BenchGraphics(&plug, kWidth, kHeight, 40);
    const BitmapStrip knob = gui->LoadBitmapStrip(2, "knob.png", kKnobFrames);
    const BitmapStrip small = gui->LoadBitmapStrip(3, "button_20.png", 2);
    const BitmapStrip big = gui->LoadBitmapStrip(4, "button_32.png", 2);
    gui->SetBackgroundImage(1, "background.png");
    const TextStyle style(13, Color(255, 85, 85, 85), "Verdana", TextStyle::StyleNormal,
                          TextStyle::AlignCenter, 0, TextStyle::AntiAliased);
    TextStyle label = style;
    label.align = TextStyle::AlignLeft;
    // The index comes from the element's address, which works only while r is a reference into
    // kCurves; a copy would have an unrelated address.
    for (const PixelRect& r : kCurves) gui->AddControl(new BenchCurve(&plug, r, kCurvePoints[&r - kCurves]));
    for (const KnobPlace& k : kKnobs) gui->AddControl(new BenchKnob(&plug, k.x, k.y, knob, k.text, style));
    for (const ButtonPlace& b : kButtons) {
      auto* sw = new SwitchControl(&plug, b.x, b.y, -1, b.big ? big : small);
      gui->AddControl(sw);
      button = sw;  // the last one: the trigger beside the trace
    }
    for (int i = 0; i < 2; ++i) gui->AddControl(new TextControl(&plug, kLabels[i], label, kLabelTexts[i]));
    trace = new BenchTrace(&plug, kTrace);
    gui->AddControl(trace);
    plug.AttachEditor(gui);
    gui->Tick();  // fonts and first-use work out of the measurement
  }
};

void BM_QuillonFullRepaint(benchmark::State& state) {
  QuillonScene scene;
  for (auto _ : state) {
    // Everything is marked again on every pass, so each timed tick has the whole editor to
    // repaint. The marking itself is part of the measured time.
    scene.gui->SetAllControlsDirty();
    benchmark::DoNotOptimize(scene.gui->Tick());
  }
  // QUILLON_BENCH_PNG=path keeps a picture of the scene, to check what was measured.
  if (const char* path = std::getenv("QUILLON_BENCH_PNG")) scene.gui->WriteFramePng(path);
}
BENCHMARK(BM_QuillonFullRepaint)->Unit(benchmark::kMicrosecond);

// Same scene and same Tick call as the full repaint, but with two controls marked per pass; the
// difference between the figures shows what limiting the dirty area saves.
void BM_QuillonTick(benchmark::State& state) {
  QuillonScene scene;
  for (auto _ : state) {
    scene.trace->MarkDirty(false);
    scene.button->MarkDirty(false);
    benchmark::DoNotOptimize(scene.gui->Tick());
  }
}
BENCHMARK(BM_QuillonTick)->Unit(benchmark::kMicrosecond);

// ---- The same scene with cairo ----

struct CairoScene {
  cairo_surface_t* target;
  cairo_t* cr;
  cairo_surface_t* background;
  cairo_surface_t* knob;
  cairo_surface_t* small;
  cairo_surface_t* big;
  std::vector<double> values = TraceValues();

  // The generated bitmaps are freed when the constructor returns, so the surfaces from ToCairo
  // must not depend on their pixels afterwards.
  CairoScene() {
    std::unique_ptr<RasterMemBitmap> bg(MakeBackground()), k(MakeKnobStrip()), s(MakeButtonStrip(20)),
        b(MakeButtonStrip(32));
    background = ToCairo(*bg);
    knob = ToCairo(*k);
    small = ToCairo(*s);
    big = ToCairo(*b);
    target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cr = cairo_create(target);
    cairo_select_font_face(cr, "Verdana", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 13);
    // One untimed pass takes first-use work such as font lookup out of the measurement. It also
    // leaves the line width at 1.0, set in Trace, which the curves of later passes use without
    // setting it themselves.
    DrawAll();
  }
  ~CairoScene() {
    cairo_destroy(cr);
    for (cairo_surface_t* s : {target, background, knob, small, big}) cairo_surface_destroy(s);
  }

  void Image(cairo_surface_t* image, int x, int y, int w, int h, int srcY) {
    // Shifting the source up by srcY brings the wanted frame under the rectangle, which cuts off
    // the others. For a knob at y = 140 and srcY = 1536 the strip starts at -1396, so its row 1536
    // lands on 140.
    cairo_set_source_surface(cr, image, x, y - srcY);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
  }
  void Trace() {
    const double top = kTrace.T;
    const double bottom = kTrace.B - 1;
    cairo_set_source_rgb(cr, 64 / 255.0, 64 / 255.0, 64 / 255.0);
    cairo_set_line_width(cr, 1.0);
    // Cairo's whole coordinates lie on pixel edges, so 0.5 is added to go through pixel centres.
    // The whole trace is one path with one stroke, whereas BenchTrace draws each segment with its
    // own call.
    cairo_move_to(cr, kTrace.L + 0.5, bottom - values[1] * (bottom - top) + 0.5);
    for (int i = 1; i < kTrace.W(); ++i)
      cairo_line_to(cr, kTrace.L + i + 0.5, bottom - values[i + 1] * (bottom - top) + 0.5);
    cairo_stroke(cr);
  }
  void Background() {
    cairo_set_source_surface(cr, background, 0, 0);
    // SOURCE replaces the old pixels without blending. OVER must be set back afterwards, because
    // the images and text drawn next rely on their transparency.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  }
  void DrawAll() {
    Background();
    for (int i = 0; i < 4; ++i) {
      const PixelRect& r = kCurves[i];
      const float* p = kCurvePoints[i];
      const double w = r.W() - 1, h = r.H() - 1;
      const double x0 = p[0] * w + r.L, y0 = p[1] * h + r.T, x1 = p[2] * w + r.L, y1 = p[3] * h + r.T;
      const double x2 = p[4] * w + r.L, y2 = p[5] * h + r.T;
      cairo_set_source_rgb(cr, 64 / 255.0, 64 / 255.0, 64 / 255.0);
      cairo_move_to(cr, x0, y0);
      // Cairo has only cubic curves. Moving each end point two thirds of the way to the
      // quadratic's control point gives the two cubic control points of exactly the same curve.
      cairo_curve_to(cr, x0 + 2.0 / 3 * (x1 - x0), y0 + 2.0 / 3 * (y1 - y0), x2 + 2.0 / 3 * (x1 - x2),
                     y2 + 2.0 / 3 * (y1 - y2), x2, y2);
      cairo_stroke(cr);
    }
    cairo_set_source_rgb(cr, 85 / 255.0, 85 / 255.0, 85 / 255.0);
    for (const KnobPlace& k : kKnobs) {
      // Frame 32 is the middle of the strip, with the pointer straight up.
      Image(knob, k.x, k.y, kKnobSize, kKnobSize, 32 * kKnobSize);
      // Image has made the knob strip the current source, so the text colour has to be set again
      // for each knob.
      cairo_set_source_rgb(cr, 85 / 255.0, 85 / 255.0, 85 / 255.0);
      cairo_text_extents_t e;
      cairo_text_extents(cr, k.text, &e);
      // Centred by advance width: a text 30 pixels wide starts 9 pixels into the 48. Cairo places
      // text by its baseline, here 11 pixels below the top of the text row.
      cairo_move_to(cr, k.x + (kKnobSize - e.x_advance) / 2, k.y + kKnobSize + 11);
      cairo_show_text(cr, k.text);
    }
    for (const ButtonPlace& b : kButtons) {
      const int size = b.big ? 32 : 20;
      Image(b.big ? big : small, b.x, b.y, size, size, 0);
    }
    for (int i = 0; i < 2; ++i) {
      cairo_set_source_rgb(cr, 85 / 255.0, 85 / 255.0, 85 / 255.0);
      cairo_move_to(cr, kLabels[i].L, kLabels[i].T + 11);
      cairo_show_text(cr, kLabelTexts[i]);
    }
    Trace();
    cairo_surface_flush(target);
  }
  void DrawTraceArea() {
    // Saving and restoring removes the clip again; without it the clip would stay in force for
    // every later drawing on this context.
    cairo_save(cr);
    cairo_rectangle(cr, kTrace.L, kTrace.T, kTrace.W(), kTrace.H());
    cairo_clip(cr);
    Background();
    Trace();
    cairo_restore(cr);
    cairo_surface_flush(target);
  }
};

void BM_CairoFullRepaint(benchmark::State& state) {
  CairoScene scene;
  for (auto _ : state) scene.DrawAll();
}
BENCHMARK(BM_CairoFullRepaint)->Unit(benchmark::kMicrosecond);

// Only background and trace are redrawn here. The button that BM_QuillonTick also marks lies right
// of the clip, so this is the smaller job of the two.
void BM_CairoTraceRepaint(benchmark::State& state) {
  CairoScene scene;
  for (auto _ : state) scene.DrawTraceArea();
}
BENCHMARK(BM_CairoTraceRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
