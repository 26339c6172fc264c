// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Raster kit speed on a synthetic editor scene of 406 x 388 pixels: a background image, five
// 48-pixel knobs from 65-frame strips with value texts, ten two-frame switches, four curve
// pictures, a 256-segment anti-aliased trace and two further labels. "Full" repaints all of
// it; "Tick" repaints only the trace's area and one switch, as a frame with only those dirty
// does. The same scene drawn with cairo runs beside it for scale.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/raster/RasterBitmap.h"
#include "platform/raster/RasterDraw.h"
#include "platform/raster/RasterFont.h"

#if defined(QUILLON_BENCH_CAIRO)
#include <cairo.h>
#endif

namespace {

// Times the drawing of one fixed scene through two renderers that share the same positions, texts,
// trace values and source images. Those images are built once in memory, and the cairo side
// converts them to its own pixel format. Each benchmark constructs a scene before its timed loop,
// so fonts, surfaces and image set-up stay out of the figures. A scene's Draw lays the background
// first, then the pictures and texts, then the trace, and finally advances a frame counter that
// turns the knobs and scrolls the trace. Benchmarks of single operations call the kit directly or
// use one scene method, mostly after a full Draw has filled the surface.
constexpr int kWidth = 406, kHeight = 388;
constexpr int kKnob = 48, kKnobFrames = 65;
constexpr int kSwitchW = 30, kSwitchH = 20;
constexpr int kTraceX = 75, kTraceY = 300, kTraceW = 256, kTraceH = 60;
constexpr int kCurve = 62;

// Position and size in pixels; the right and bottom edges, x + w and y + h, lie just outside the
// rectangle.
struct Rect {
  int x, y, w, h;
};

// Where things sit; the same for both renderers.
struct Layout {
  Rect knobs[5];
  Rect switches[10];
  Rect curves[4];
  Rect knobText[5];
  Rect labels[2];
  Layout() {
    // Each text box shares its knob's centre line and starts 4 pixels below it: for i = 2 the knob
    // is {170, 30, 48, 48} and the text {160, 82, 68, 14}, both centred on x = 194.
    for (int i = 0; i < 5; ++i) {
      knobs[i] = {20 + i * 75, 30, kKnob, kKnob};
      knobText[i] = {10 + i * 75, 82, 68, 14};
    }
    // Two rows of five, filled row by row: i = 7 gives column 2, row 1, so {170, 140, 30, 20}.
    for (int i = 0; i < 10; ++i) switches[i] = {20 + (i % 5) * 75, 110 + (i / 5) * 30, kSwitchW, kSwitchH};
    for (int i = 0; i < 4; ++i) curves[i] = {40 + i * 85, 190, kCurve, kCurve};
    labels[0] = {10, 8, 200, 14};
    labels[1] = {260, 8, 140, 14};
  }
};

// The order matters: entries 0 to 4 belong to the knobs and 5 and 6 to the two labels, and the
// drawing code picks them by those indices.
const char* const kTexts[7] = {"20.0 ms", "100 ms", "90.0 %", "180 ms", "0.0 dB", "Quillon",
                               "Korvel Sound"};

// Curve points of the four pictures, relative 0..1 (start, control, end).
const float kCurvePts[4][6] = {{0.79f, 1.0f, 0.87f, 0.262f, 1.0f, 0.0f},
                               {0.0f, 0.0f, 0.04f, 0.1f, 0.4f, 0.1f},
                               {0.0f, 0.1f, 0.5f, 0.1f, 1.0f, 0.1f},
                               {0.0f, 0.1f, 0.05f, 1.0f, 0.5f, 1.0f}};

// The trace's history: a table, as the display holds its values ready.
float TraceValue(int i) {
  // Filled on the first call only, so later calls cost a lookup rather than a sine. The values run
  // from about 0.05 to 0.95, which keeps the trace inside its box.
  static const std::vector<float> values = [] {
    std::vector<float> v(1024);
    for (size_t k = 0; k < v.size(); ++k) v[k] = 0.5f + 0.45f * std::sin(static_cast<float>(k) * 0.07f);
    return v;
  }();
  // The mask wraps the index because the table's length is a power of two: 1030 reads entry 6. A
  // growing frame counter therefore never runs past the end, and a new table size must also be a
  // power of two.
  return values[static_cast<size_t>(i) & 1023];
}

// ---- Images for both renderers ---------------------------------------------------------------

struct Images {
  RasterMemBitmap background{kWidth, kHeight};
  // The frames are stacked vertically, 48 x 3120 pixels in all, so frame f starts at row f * 48.
  RasterMemBitmap knob{kKnob, kKnob * kKnobFrames};
  RasterMemBitmap button{kSwitchW, kSwitchH * 2};
  Images() {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        background.Row(y)[x] = RasterPack(255, static_cast<uint32_t>(40 + x % 50),
                                          static_cast<uint32_t>(60 + y % 70), 90);
      }
    }
    // A disc with a soft edge and a pointer per frame, transparent outside.
    for (int f = 0; f < kKnobFrames; ++f) {
      // The pointer's angle in radians from straight up, clockwise: frame 0 gives -2.6, frame 32
      // gives 0 and frame 64 gives 2.6. Dividing by the frame count less one makes the last frame
      // reach the end of the range.
      const double a = -2.6 + 5.2 * f / (kKnobFrames - 1);
      for (int y = 0; y < kKnob; ++y) {
        for (int x = 0; x < kKnob; ++x) {
          // 23.5 is the midpoint of pixels 0 to 47, so the disc is symmetric in its frame.
          const double dx = x - 23.5, dy = y - 23.5, d = std::sqrt(dx * dx + dy * dy);
          // Opaque up to 21 pixels from the centre and transparent from 22; in between the alpha
          // falls linearly, so d = 21.5 gives 0.5, stored as 128.
          const double alpha = std::clamp(22.0 - d, 0.0, 1.0);
          // The pixel's offset is projected on the pointer's direction and on its normal. The
          // pointer is then a bar from 4 to 20 pixels out and just under 3 wide, wholly within the
          // opaque part of the disc.
          const double along = dx * std::sin(a) - dy * std::cos(a);
          const double across = std::fabs(dx * std::cos(a) + dy * std::sin(a));
          const bool pointer = along > 4 && along < 20 && across < 1.5;
          const uint32_t c = pointer ? 240u : static_cast<uint32_t>(120 + y);
          // The colour is stored unscaled by alpha; ToCairo does that multiplication for the other
          // renderer.
          knob.Row(f * kKnob + y)[x] =
              RasterPack(static_cast<uint32_t>(alpha * 255.0 + 0.5), c, c / 2, c / 3);
        }
      }
    }
    for (int y = 0; y < kSwitchH * 2; ++y) {
      for (int x = 0; x < kSwitchW; ++x) {
        // Taking y modulo the frame height gives both stacked frames their own 2-pixel border. The
        // border is partly transparent, so drawing a switch needs real blending there.
        const bool edge = x < 2 || y % kSwitchH < 2 || x >= kSwitchW - 2 || y % kSwitchH >= kSwitchH - 2;
        button.Row(y)[x] = RasterPack(edge ? 160u : 255u, y < kSwitchH ? 80u : 250u, 200, 40);
      }
    }
  }
};

const Images& SharedImages() {
  // Built on the first call and kept until the program ends, so scenes can hold references to it
  // and both renderers start from the same pixels.
  static const Images images;
  return images;
}

// ---- The raster kit --------------------------------------------------------------------------

struct KitScene {
  const Images& img = SharedImages();
  RasterSysBitmap surface{kWidth, kHeight};
  Layout layout;
  RasterCachedFont font;
  int frame = 0;

  KitScene() {
    RasterFontDesc d;
    d.faceName = "Verdana";
    d.height = 12;
    d.quality = kRasterFontQualityAntialiased;
    font.SetFont(RasterCreateFont(d), kRasterFontOwnsHandle | kRasterFontNative);
    font.SetTextColor(RasterPack(255, 230, 230, 230));
  }

  // Blits of the host clip to the area being redrawn first, as the editor does.
  void Blit(const RasterBitmap& src, const Rect& dst, int sx, int sy, const Rect& area,
            uint32_t mode) {
    // Intersects the destination with the redrawn area, then moves the source origin by the amount
    // cut off at the left and top. With area {75, 110, 256, 250} the background is read from (75,
    // 110) and only 256 x 250 pixels are copied.
    const int l = std::max(dst.x, area.x), t = std::max(dst.y, area.y);
    const int r = std::min(dst.x + dst.w, area.x + area.w), b = std::min(dst.y + dst.h, area.y + area.h);
    // An empty intersection has a zero or negative size, which must not reach the blit.
    if (r <= l || b <= t) return;
    RasterBlit(surface, src, l, t, sx + l - dst.x, sy + t - dst.y, r - l, b - t, 1.0f, mode);
  }

  static bool Meets(const Rect& a, const Rect& b) {
    // Strict comparisons, so rectangles that only share an edge do not meet: x spans 0 to 10 and
    // 10 to 20 give false.
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
  }

  void Text(const Rect& r, const char* text) {
    // RasterRect is filled with right and bottom edges, not a size: the label {10, 8, 200, 14}
    // becomes {10, 8, 210, 22}.
    RasterRect rr{r.x, r.y, r.x + r.w, r.y + r.h};
    font.DrawText(&surface, text, -1, rr, kRasterTextNoClip | kRasterTextCentre);
  }

  void Trace() {
    const uint32_t ink = RasterPack(255, 255, 220, 120);
    // Joins neighbouring values, so the loop stops one short and the last end point is x = 330,
    // the box's last column. Nothing here clips to a redrawn area; a caller repainting part of the
    // scene must include the whole trace box.
    for (int i = 0; i < kTraceW - 1; ++i) {
      const float top = kTraceY + kTraceH - 1, span = kTraceH - 1;
      // Larger values lie higher: 0.5 gives 359 - 29.5 = 329.5, which the cast cuts to row 329.
      const float y1 = top - TraceValue(i + frame) * span;
      const float y2 = top - TraceValue(i + 1 + frame) * span;
      RasterLine(surface, kTraceX + i, static_cast<int>(y1), kTraceX + i + 1, static_cast<int>(y2),
                 ink, 1.0f, kRasterAlpha, true);
    }
  }

  void Draw(const Rect& area, bool full) {
    // The copy replaces the old pixels in the area. It has to come first, or the blended items
    // would build up over the previous frame.
    Blit(img.background, {0, 0, kWidth, kHeight}, 0, 0, area, kRasterCopy);
    if (full) {
      for (int i = 0; i < 5; ++i) {
        // The knobs stand 13 frames apart, so they show different pictures: 0, 13, 26, 39 and 52
        // at frame 0. The modulo brings each back to the strip's start after frame 64.
        Blit(img.knob, layout.knobs[i], 0, ((frame + i * 13) % kKnobFrames) * kKnob, area, kRasterAlpha);
        Text(layout.knobText[i], kTexts[i]);
      }
      for (int i = 0; i < 10; ++i) {
        Blit(img.button, layout.switches[i], 0, (i % 2) * kSwitchH, area, kRasterAlpha);
      }
      for (int i = 0; i < 4; ++i) {
        const Rect& c = layout.curves[i];
        const float* p = kCurvePts[i];
        // Maps 0..1 onto the first to last pixel of the picture, hence the size less one. For the
        // first curve x = 0.79 gives 0.79 * 61 + 40 = 88.19. Y is not flipped, so 1.0 is the
        // bottom row.
        auto X = [&](float v) { return v * static_cast<float>(c.w - 1) + static_cast<float>(c.x); };
        auto Y = [&](float v) { return v * static_cast<float>(c.h - 1) + static_cast<float>(c.y); };
        RasterQuadBezier(surface, X(p[0]), Y(p[1]), X(p[2]), Y(p[3]), X(p[4]), Y(p[5]),
                         RasterPack(255, 20, 20, 20), 1.0f, kRasterCopy, true, 0.0f);
      }
      Text(layout.labels[0], kTexts[5]);
      Text(layout.labels[1], kTexts[6]);
    } else {
      const Rect& sw = layout.switches[3];
      // The source row selects the second button frame, the same one a full paint gives switch 3,
      // since 3 is odd.
      if (Meets(sw, area)) Blit(img.button, sw, 0, kSwitchH, area, kRasterAlpha);
    }
    Trace();
    // Advanced only after everything is drawn, so knobs and trace within one Draw use the same
    // frame number.
    ++frame;
  }
};

void BM_KitFullRepaint(benchmark::State& state) {
  KitScene scene;
  const Rect all{0, 0, kWidth, kHeight};
  for (auto _ : state) {
    scene.Draw(all, true);
    benchmark::DoNotOptimize(scene.surface.Pixels());
  }
}
BENCHMARK(BM_KitFullRepaint)->Unit(benchmark::kMicrosecond);

void BM_KitTraceTick(benchmark::State& state) {
  KitScene scene;
  // One untimed full paint, so the ticks start from a complete picture.
  scene.Draw({0, 0, kWidth, kHeight}, true);
  const Rect& sw = scene.layout.switches[3];
  // The union of the trace's and the switch's rectangles, as the dirty-area collection gives.
  const int l = std::min(kTraceX, sw.x), t = std::min(kTraceY, sw.y);
  const int r = std::max(kTraceX + kTraceW, sw.x + sw.w), b = std::max(kTraceY + kTraceH, sw.y + sw.h);
  // With the present layout this is {75, 110, 256, 250}: the switch sets the top edge and the
  // trace box the other three.
  const Rect area{l, t, r - l, b - t};
  for (auto _ : state) {
    scene.Draw(area, false);
    benchmark::DoNotOptimize(scene.surface.Pixels());
  }
}
BENCHMARK(BM_KitTraceTick)->Unit(benchmark::kMicrosecond);

void BM_KitBlitBackground(benchmark::State& state) {
  KitScene scene;
  for (auto _ : state) {
    // Calls the kit directly, without the scene's clipping, so the figure is that of one plain
    // copy of the whole surface.
    RasterBlit(scene.surface, scene.img.background, 0, 0, 0, 0, kWidth, kHeight, 1.0f, kRasterCopy);
    benchmark::DoNotOptimize(scene.surface.Pixels());
  }
}
BENCHMARK(BM_KitBlitBackground)->Unit(benchmark::kMicrosecond);

void BM_KitAlphaBlitKnob(benchmark::State& state) {
  KitScene scene;
  scene.Draw({0, 0, kWidth, kHeight}, true);  // an opaque surface, as under every knob
  for (auto _ : state) {
    // Source row 20 * 48 = 960 is the top of frame 20. The target stays the same, so later passes
    // blend over the knob already there.
    RasterBlit(scene.surface, scene.img.knob, 10, 10, 0, 20 * kKnob, kKnob, kKnob, 1.0f, kRasterAlpha);
    benchmark::DoNotOptimize(scene.surface.Pixels());
  }
}
BENCHMARK(BM_KitAlphaBlitKnob)->Unit(benchmark::kMicrosecond);

void BM_KitTrace(benchmark::State& state) {
  KitScene scene;
  scene.Draw({0, 0, kWidth, kHeight}, true);
  for (auto _ : state) {
    scene.Trace();
    // Trace leaves the counter alone; without this step each pass would draw the same lines again.
    ++scene.frame;
    benchmark::DoNotOptimize(scene.surface.Pixels());
  }
}
BENCHMARK(BM_KitTrace)->Unit(benchmark::kMicrosecond);

void BM_KitText(benchmark::State& state) {
  KitScene scene;
  scene.Draw({0, 0, kWidth, kHeight}, true);
  for (auto _ : state) {
    for (int i = 0; i < 7; ++i) {
      // Indices 0 to 4 take the knob boxes, while 5 and 6 map to labels 0 and 1, matching the
      // order of kTexts.
      scene.Text(i < 5 ? scene.layout.knobText[i] : scene.layout.labels[i - 5], kTexts[i]);
    }
    benchmark::DoNotOptimize(scene.surface.Pixels());
  }
}
BENCHMARK(BM_KitText)->Unit(benchmark::kMicrosecond);

// ---- cairo -----------------------------------------------------------------------------------

#if defined(QUILLON_BENCH_CAIRO)

// A cairo surface holding a copy of a kit image (premultiplied, as cairo wants it).
cairo_surface_t* ToCairo(const RasterBitmap& bmp) {
  // The caller owns the returned surface and must destroy it, as CairoScene's destructor does.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bmp.Width(), bmp.Height());
  // Cairo asks for a flush before its pixels are touched directly and for mark_dirty afterwards,
  // so that it does not work from stale contents.
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < bmp.Height(); ++y) {
    // The stride is in bytes and may exceed four times the width, so the row address is computed
    // on the byte pointer before the cast.
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    for (int x = 0; x < bmp.Width(); ++x) {
      const uint32_t p = bmp.Row(y)[x], a = RasterAlpha(p);
      // Integer division rounds down: red 240 at alpha 128 becomes 120. At alpha 255 the colour is
      // unchanged.
      const uint32_t r = RasterRed(p) * a / 255, g = RasterGreen(p) * a / 255, b = RasterBlue(p) * a / 255;
      row[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  cairo_surface_mark_dirty(s);
  return s;
}

struct CairoScene {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  // Members are initialised in declaration order, so the surface must stay declared above the
  // context that draws on it.
  cairo_t* cr = cairo_create(surface);
  cairo_surface_t* background = ToCairo(SharedImages().background);
  cairo_surface_t* knob = ToCairo(SharedImages().knob);
  cairo_surface_t* button = ToCairo(SharedImages().button);
  Layout layout;
  int frame = 0;

  CairoScene() {
    // Set outside any save and restore pair, so the font stays in force for each later Draw.
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 10.3);
  }
  ~CairoScene() {
    cairo_surface_destroy(button);
    cairo_surface_destroy(knob);
    cairo_surface_destroy(background);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }

  void Image(cairo_surface_t* img, const Rect& dst, int sx, int sy) {
    cairo_save(cr);
    // The clip keeps a single frame of a strip visible and is intersected with the one Draw has
    // set. The restore below brings back the former clip and source.
    cairo_rectangle(cr, dst.x, dst.y, dst.w, dst.h);
    cairo_clip(cr);
    // Places the image so that its pixel (sx, sy) falls on the destination's corner: frame 2 of
    // the knob strip, drawn at y = 30, has its origin at 30 - 96 = -66.
    cairo_set_source_surface(cr, img, dst.x - sx, dst.y - sy);
    cairo_paint(cr);
    cairo_restore(cr);
  }

  void Text(const Rect& r, const char* text) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, text, &e);
    cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
    // Centres by the advance width: an advance of 40 in a 68-pixel box starts 14 pixels in. Cairo
    // places text by its baseline, here 10 pixels below the box's top.
    cairo_move_to(cr, r.x + (r.w - e.x_advance) / 2, r.y + 10);
    cairo_show_text(cr, text);
  }

  void Trace() {
    cairo_set_source_rgb(cr, 1.0, 0.86, 0.47);
    cairo_set_line_width(cr, 1.0);
    for (int i = 0; i < kTraceW; ++i) {
      // The added half puts points at pixel centres, since cairo's whole coordinates lie on pixel
      // edges. All points form one path, stroked once after the loop.
      const double y = kTraceY + kTraceH - 1 - TraceValue(i + frame) * (kTraceH - 1) + 0.5;
      if (i == 0) {
        cairo_move_to(cr, kTraceX + i + 0.5, y);
      } else {
        cairo_line_to(cr, kTraceX + i + 0.5, y);
      }
    }
    cairo_stroke(cr);
  }

  void Draw(const Rect& area, bool full) {
    // The matching restore removes the clip and operator set here. Without it, clips would keep
    // intersecting from one Draw to the next.
    cairo_save(cr);
    cairo_rectangle(cr, area.x, area.y, area.w, area.h);
    cairo_clip(cr);
    // SOURCE makes the background replace what is there; OVER, set after it, blends the rest.
    // Image inherits whichever is current, because its save copies the state.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    Image(background, {0, 0, kWidth, kHeight}, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    if (full) {
      for (int i = 0; i < 5; ++i) {
        Image(knob, layout.knobs[i], 0, ((frame + i * 13) % kKnobFrames) * kKnob);
        Text(layout.knobText[i], kTexts[i]);
      }
      for (int i = 0; i < 10; ++i) Image(button, layout.switches[i], 0, (i % 2) * kSwitchH);
      // Must follow the knob loop, whose texts leave their light colour as the current source.
      cairo_set_source_rgb(cr, 0.08, 0.08, 0.08);
      for (int i = 0; i < 4; ++i) {
        const Rect& c = layout.curves[i];
        const float* p = kCurvePts[i];
        auto X = [&](float v) { return static_cast<double>(v) * (c.w - 1) + c.x + 0.5; };
        auto Y = [&](float v) { return static_cast<double>(v) * (c.h - 1) + c.y + 0.5; };
        // The quadratic as a cubic with control points 2/3 of the way to the quadratic's.
        const double x0 = X(p[0]), y0 = Y(p[1]), qx = X(p[2]), qy = Y(p[3]), x1 = X(p[4]), y1 = Y(p[5]);
        cairo_move_to(cr, x0, y0);
        // Cairo paths offer only cubic curves. For a start of 0, a control of 30 and an end of 60,
        // the two cubic controls are 20 and 40.
        cairo_curve_to(cr, x0 + 2.0 / 3 * (qx - x0), y0 + 2.0 / 3 * (qy - y0), x1 + 2.0 / 3 * (qx - x1),
                       y1 + 2.0 / 3 * (qy - y1), x1, y1);
        cairo_set_line_width(cr, 1.0);
        cairo_stroke(cr);
      }
      Text(layout.labels[0], kTexts[5]);
      Text(layout.labels[1], kTexts[6]);
    } else {
      // Needs no overlap test, as the clip set above discards whatever falls outside the area.
      Image(button, layout.switches[3], 0, kSwitchH);
    }
    Trace();
    cairo_restore(cr);
    // Completes any pending drawing within the timed pass.
    cairo_surface_flush(surface);
    ++frame;
  }
};

void BM_CairoFullRepaint(benchmark::State& state) {
  CairoScene scene;
  const Rect all{0, 0, kWidth, kHeight};
  for (auto _ : state) scene.Draw(all, true);
}
BENCHMARK(BM_CairoFullRepaint)->Unit(benchmark::kMicrosecond);

void BM_CairoTraceTick(benchmark::State& state) {
  CairoScene scene;
  scene.Draw({0, 0, kWidth, kHeight}, true);
  const Rect& sw = scene.layout.switches[3];
  const int l = std::min(kTraceX, sw.x), t = std::min(kTraceY, sw.y);
  const int r = std::max(kTraceX + kTraceW, sw.x + sw.w), b = std::max(kTraceY + kTraceH, sw.y + sw.h);
  // The same union as in the kit's tick, so both renderers repaint equal areas.
  const Rect area{l, t, r - l, b - t};
  for (auto _ : state) scene.Draw(area, false);
}
BENCHMARK(BM_CairoTraceTick)->Unit(benchmark::kMicrosecond);

#endif

}  // namespace

BENCHMARK_MAIN();
