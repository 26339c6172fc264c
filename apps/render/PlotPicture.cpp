// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "apps/render/PlotPicture.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/raster/RasterDraw.h"
#include "platform/raster/RasterFont.h"

namespace {

namespace pc = plot_colors;

// RasterPack takes alpha first, then red, green and blue. Alpha stays at 255 because VLine stores
// these values straight into the bitmap, without blending.
constexpr uint32_t kBorder = RasterPack(255, 206, 211, 218);
constexpr uint32_t kGrid = RasterPack(255, 230, 233, 238);
constexpr uint32_t kZero = RasterPack(255, 196, 202, 210);
constexpr uint32_t kLevel = RasterPack(255, 120, 127, 138);
constexpr uint32_t kSubtle = RasterPack(255, 104, 110, 122);
// An opaque colour: `over` moved towards `colour` by `weight`.  Fills drawn
// with it are plain copies, far cheaper than blending every pixel.
constexpr uint32_t Mix(uint32_t colour, uint32_t over, double weight) {
  // The channels go through double because c may be smaller than o, and an unsigned difference
  // would wrap. The 0.5 rounds to nearest before the cast cuts the fraction: o = 255, c = 55 and
  // weight 0.28 give 199.5, stored as 199.
  auto channel = [&](uint32_t c, uint32_t o) {
    return static_cast<uint32_t>(static_cast<double>(o) + (static_cast<double>(c) - static_cast<double>(o)) * weight + 0.5);
  };
  return RasterPack(255, channel(RasterRed(colour), RasterRed(over)), channel(RasterGreen(colour), RasterGreen(over)),
                    channel(RasterBlue(colour), RasterBlue(over)));
}
// Both mixes assume the panel colour lies underneath. They are opaque, so they cover any grid line
// already drawn there.
constexpr uint32_t kFaintInput = Mix(plot_colors::kInput, plot_colors::kPanel, 0.28);
constexpr uint32_t kGainFill = Mix(plot_colors::kGain, plot_colors::kPanel, 0.13);
constexpr const char* kFontFace = "DejaVu Sans";

// The picture's pixels, mapped on their own and on transparent huge pages where the kernel
// has them: a fresh picture of the default size otherwise takes 700 page faults, which cost
// more than drawing it. Pixels start as 0, as a RasterMemBitmap's; a size that cannot be had
// gives an empty bitmap.
class PictureBitmap : public RasterBitmap {
public:
  PictureBitmap(int width, int height) {
    if (width <= 0 || height <= 0 || width > kRasterMaxDimension || height > kRasterMaxDimension) return;
    // Widened to size_t before multiplying, so the product is not formed in int. The length is
    // then rounded up to whole huge pages: 1200x600 needs 2,880,000 bytes and gets two pages, 4
    // MiB.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * sizeof(uint32_t);
    mLength = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    // Mapped a huge page longer, then trimmed to start on a huge page's boundary.
    void* mapped = mmap(nullptr, mLength + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return;
    const auto start = reinterpret_cast<uintptr_t>(mapped);
    // The first huge page boundary at or after the mapping's start. The extra huge page asked for
    // above guarantees that mLength bytes still fit behind it.
    const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start) munmap(mapped, aligned - start);
    // What is left of the extra page after the head went. A start half a MiB past a boundary loses
    // 1.5 MiB in front and 0.5 MiB here; a start already on a boundary loses nothing in front and
    // 2 MiB here.
    if (const uintptr_t tail = start + kHugePage - aligned) munmap(reinterpret_cast<void*>(aligned + mLength), tail);
    mMapped = reinterpret_cast<void*>(aligned);
#if defined(MADV_HUGEPAGE)
    madvise(mMapped, mLength, MADV_HUGEPAGE);  // a refusal leaves ordinary pages
#endif
    // The base class's fields are set only once the mapping has succeeded, so each early return
    // above leaves the bitmap empty.
    mPixels = static_cast<uint32_t*>(mMapped);
    // Counted in pixels, not bytes; rows follow each other without padding.
    mRowSpan = width;
    mWidth = width;
    mHeight = height;
  }
  ~PictureBitmap() override {
    // Only the kept part is unmapped, since the constructor already gave back the head and the
    // tail. mMapped is null when no mapping was had.
    if (mMapped != nullptr) munmap(mMapped, mLength);
  }

private:
  static constexpr size_t kHugePage = size_t{2} << 20;
  void* mMapped = nullptr;
  size_t mLength = 0;
};

// Rounds to nearest but never goes below `least`: base 12 at scale 0.5 gives 6, which a least of 9
// raises to 9.
int Scaled(double base, double scale, int least) { return std::max(least, static_cast<int>(std::lround(base * scale))); }

// ---- text ----

class Font {
public:
  Font(int px, bool bold, bool upward = false) {
    RasterFontDesc desc;
    desc.height = -px;
    desc.escapement = upward ? 900 : 0;
    desc.weight = bold ? 700 : 400;
    desc.quality = kRasterFontQualityAntialiased;
    desc.faceName = kFontFace;
    // mFont takes over the handle through the ownership flag, so nothing here frees it. Without a
    // handle mFont is left as constructed.
    if (RasterFontHandle* handle = RasterCreateFont(desc)) mFont.SetFont(handle, kRasterFontOwnsHandle | kRasterFontNative);
  }
  int Width(const std::string& text) {
    RasterRect r{0, 0, 0, 0};
    // With the measure flag there is no bitmap to draw on; the call writes the text's extent into
    // r.
    mFont.DrawText(nullptr, text.c_str(), -1, r, kRasterTextMeasure);
    return r.R - r.L;
  }
  int Height() const { return mFont.LineHeight(); }
  // Draws with the top-left at (x, y).
  void Draw(RasterBitmap& dst, const std::string& text, int x, int y, uint32_t color) {
    // The colour is state kept in the font, so it is set before each draw; one Font serves texts
    // of several colours.
    mFont.SetTextColor(color);
    RasterRect r{x, y, x + Width(text) + 1, y + Height()};
    mFont.DrawText(&dst, text.c_str(), -1, r, kRasterTextNoClip);
  }
  void DrawRight(RasterBitmap& dst, const std::string& text, int right, int y, uint32_t color) {
    Draw(dst, text, right - Width(text), y, color);
  }
  // The text cut with an ellipsis to fit `width`.
  std::string Fit(const std::string& text, int width) {
    // Text that fits comes back unchanged. Otherwise the end is shortened until the rest plus the
    // ellipsis fits.
    if (Width(text) <= width) return text;
    std::string cut = text;
    while (!cut.empty()) {
      // Continuation bytes (10xxxxxx) are dropped together with their lead byte, so the cut never
      // leaves part of a UTF-8 character before the ellipsis.
      cut.pop_back();
      while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) cut.pop_back();
      if (!cut.empty()) cut.pop_back();  // the lead byte of a cut character, or one plain character
      if (Width(cut + "\u2026") <= width) return cut + "\u2026";
    }
    // Reached when not even the ellipsis alone fits, which includes a negative width.
    return {};
  }

private:
  RasterCachedFont mFont;
};

// ---- lines ----

void HLine(RasterBitmap& dst, int x, int right, int y, uint32_t color, float weight = 1.0f) {
  // `right` is exclusive: the line covers x to right - 1. VLine differs, as its `bottom` is drawn
  // too.
  RasterFillRect(dst, x, y, right - x, 1, color, weight, kRasterCopy);
}

// Opaque: a plain store a row (the waveforms and the gain are thousands of these).
void VLine(RasterBitmap& dst, int x, int top, int bottom, uint32_t color) {
  // Both ends are inclusive, so equal ends draw one pixel, and callers may give them in either
  // order.
  if (bottom < top) std::swap(top, bottom);
  // The loop below writes to memory directly, so the column and both ends must be limited to the
  // bitmap first.
  if (x < 0 || x >= dst.Width()) return;
  top = std::max(top, 0);
  bottom = std::min(bottom, dst.Height() - 1);
  if (top > bottom) return;
  uint32_t* pixel = dst.Row(top) + x;
  for (int y = top; y <= bottom; ++y, pixel += dst.RowSpan()) *pixel = color;
}

void DashedHLine(RasterBitmap& dst, int x, int right, int y, int dash, uint32_t color) {
  // A dash and its gap take 2 * dash pixels: from x = 75 with dash 4, pixels 75 to 78 are drawn,
  // then 83 to 86. The last dash is cut at `right`. `dash` must be positive or the loop would not
  // advance.
  for (int at = x; at < right; at += 2 * dash) HLine(dst, at, std::min(at + dash, right), y, color);
}

void Frame(RasterBitmap& dst, const PlotRect& r) {
  RasterFillRect(dst, r.mX, r.mY, r.mW, r.mH, pc::kPanel, 1.0f, kRasterCopy);
  // The border lies one pixel outside the rectangle, so it takes no row or column from the data.
  HLine(dst, r.mX - 1, r.Right() + 1, r.mY - 1, kBorder);
  HLine(dst, r.mX - 1, r.Right() + 1, r.Bottom(), kBorder);
  VLine(dst, r.mX - 1, r.mY - 1, r.Bottom(), kBorder);
  VLine(dst, r.Right(), r.mY - 1, r.Bottom(), kBorder);
}

}  // namespace

// ---- the parts ----

struct PlotCanvas::Painter {
  // The painter only refers to the layout, content and bitmap, so it must not outlive them.
  // DrawFrame fills this struct as an aggregate, so the order of the members here must match the
  // order of its initialisers.
  const PlotLayout& layout;
  const PlotContent& content;
  RasterBitmap& dst;
  Font label;
  Font upward;  // the panels' names, reading upwards
  Font title;
  // Worked out once, so the guide lines, the gain grid and the axis labels share the same columns.
  std::vector<PlotTick> ticks;

  const std::vector<PlotColumn>& Columns() const { return content.mColumns->Columns(); }
  // One column is one pixel. The input panel's left edge serves for the other panels and the marks
  // strip too, because LayoutPlot gives them the same x and width.
  int X(int column) const { return layout.mInput.mX + column; }

  void Panels() {
    for (const PlotRect* r : {&layout.mInput, &layout.mOutput, &layout.mGain}) Frame(dst, *r);
    // The strip gets no frame of its own: it starts just below the gain panel's lower border, and
    // the time axis runs along its foot.
    RasterFillRect(dst, layout.mMarks.mX, layout.mMarks.mY, layout.mMarks.mW, layout.mMarks.mH, pc::kPanel, 1.0f,
                   kRasterCopy);
    // The ticks' guide lines run through every panel.
    for (const PlotTick& tick : ticks) {
      for (const PlotRect* r : {&layout.mInput, &layout.mOutput, &layout.mGain, &layout.mMarks})
        VLine(dst, X(tick.mColumn), r->mY, r->Bottom() - 1, kGrid);
    }
  }

  void LaneLines(const PlotRect& panel) {
    for (int ch = 0; ch < 2; ++ch) {
      const int zero = PlotLayout::LaneZeroY(panel, ch);
      const int half = PlotLayout::LaneHalfHeight(panel);
      // These two lines stand at full scale, +1 and -1, because Wave scales samples by the same
      // half height.
      HLine(dst, panel.mX, panel.Right(), zero - half, kGrid);
      HLine(dst, panel.mX, panel.Right(), zero + half, kGrid);
      HLine(dst, panel.mX, panel.Right(), zero, kZero);
      // Left out when a lane is lower than the text, where the letters would run into the
      // neighbouring lane.
      if (panel.mH / 2 >= label.Height())
        label.DrawRight(dst, ch == 0 ? "L" : "R", panel.mX - layout.mFontPx / 2, zero - label.Height() / 2, kSubtle);
    }
    const int split = panel.mY + panel.mH / 2;
    HLine(dst, panel.mX, panel.Right(), split, kBorder);
  }

  // Minimum to maximum of each column as one vertical run.
  template <typename Get>
  void Wave(const PlotRect& panel, Get get, uint32_t color) {
    const int half = PlotLayout::LaneHalfHeight(panel);
    for (int ch = 0; ch < 2; ++ch) {
      const int zero = PlotLayout::LaneZeroY(panel, ch);
      auto y = [&](float v) {
        // Samples beyond full scale are held at the lane's edge, so a loud channel cannot draw
        // over the other. With half = 35, a value of -0.5 lands 18 rows below zero.
        const double clamped = std::clamp(static_cast<double>(v), -1.0, 1.0);
        return zero - static_cast<int>(std::lround(clamped * half));
      };
      for (size_t c = 0; c < Columns().size(); ++c) {
        const MinMax& m = get(Columns()[c], ch);
        // Columns that received no frames stay blank instead of showing a false zero.
        if (m.mSeen) VLine(dst, X(static_cast<int>(c)), y(m.mMax), y(m.mMin), color);
      }
    }
  }

  void Waveforms() {
    auto in = [](const PlotColumn& c, int ch) -> const MinMax& { return c.mIn[ch]; };
    auto out = [](const PlotColumn& c, int ch) -> const MinMax& { return c.mOut[ch]; };
    Wave(layout.mInput, in, pc::kInput);
    // The input goes in first and the output over it, both opaque, so the faint input shows only
    // where the output does not reach. Swapping the two would hide the output.
    Wave(layout.mOutput, in, kFaintInput);
    Wave(layout.mOutput, out, pc::kOutput);
  }

  // The gain panel's grid and level lines, drawn over the curve's fill.
  void GainGrid() {
    const PlotRect& g = layout.mGain;
    const int dash = std::max(3, layout.mFontPx / 3);
    // Panels drew these guide lines already, but GainFill has painted over them since, so they are
    // drawn again here.
    for (const PlotTick& tick : ticks) VLine(dst, X(tick.mColumn), g.mY, g.Bottom() - 1, kGrid);
    for (double level : {0.25, 0.5, 0.75}) HLine(dst, g.mX, g.Right(), layout.GainY(level), kGrid);
    const double bottom = content.mLevels.mBottom;
    DashedHLine(dst, g.mX, g.Right(), layout.GainY(1.0), dash, kLevel);
    // A bottom level of 0 would put the dashes on the panel's last row, so it gets no line.
    if (bottom > 0.0) DashedHLine(dst, g.mX, g.Right(), layout.GainY(bottom), dash, kLevel);
  }

  void GainLabels() {
    const PlotRect& g = layout.mGain;
    const double bottom = content.mLevels.mBottom;
    const int right = g.mX - layout.mFontPx / 2;
    auto at = [&](double level) { return layout.GainY(level) - label.Height() / 2; };
    label.DrawRight(dst, "unity", right, at(1.0), pc::kText);
    const int bottomY = layout.GainY(bottom);
    const bool roomForHalf = layout.GainY(0.0) - layout.GainY(1.0) > 3 * label.Height();
    // "unity" and "bottom" are always written; "0.5" and "0" give way when they come within a text
    // height of "bottom". With a bottom level of 0, "bottom" stands alone at the foot. "0.5" also
    // needs more than three text heights between 0 and unity.
    if (roomForHalf && std::abs(layout.GainY(0.5) - bottomY) > label.Height()) label.DrawRight(dst, "0.5", right, at(0.5), kSubtle);
    if (std::abs(layout.GainY(0.0) - bottomY) > label.Height()) label.DrawRight(dst, "0", right, at(0.0), kSubtle);
    label.DrawRight(dst, "bottom", right, at(bottom), pc::kText);
  }

  // Light below the curve: from each column's lowest gain down.
  void GainFill() {
    const PlotRect& g = layout.mGain;
    for (size_t c = 0; c < Columns().size(); ++c) {
      const PlotColumn& column = Columns()[c];
      if (column.mGain.mSeen)
        VLine(dst, X(static_cast<int>(c)), layout.GainY(column.mGain.mMin) + 1, g.Bottom() - 1, kGainFill);
    }
  }

  // Each column from its lowest to its highest gain, joined to the column
  // before.
  void GainLine() {
    const PlotRect& g = layout.mGain;
    const int thick = std::max(1, static_cast<int>(std::lround(layout.mFontPx / 6.0)));
    bool havePrevious = false;
    float previous = 0.0f;
    for (size_t c = 0; c < Columns().size(); ++c) {
      const PlotColumn& column = Columns()[c];
      if (!column.mGain.mSeen) {
        // A column without gain breaks the line, so the next one is not joined across the gap.
        havePrevious = false;
        continue;
      }
      float low = column.mGain.mMin;
      float high = column.mGain.mMax;
      // Stretching the run to the previous column's last gain closes vertical gaps: after a column
      // ending at 0.2, one spanning 0.6 to 0.8 is drawn from 0.2 to 0.8.
      if (havePrevious) {
        low = std::min(low, previous);
        high = std::max(high, previous);
      }
      // The thickness is added upwards from the highest gain and cut at the panel's top. A 12
      // pixel font gives 2 rows, so a flat gain covers its own row and the one above.
      const int top = std::max(g.mY, layout.GainY(high) - thick + 1);
      const int bottom = std::min(g.Bottom() - 1, layout.GainY(low));
      VLine(dst, X(static_cast<int>(c)), top, bottom, pc::kGain);
      // The last gain, not the highest or lowest, is what directly precedes the next column's
      // first frame.
      previous = column.mGainLast;
      havePrevious = true;
    }
  }

  // Each panel's name in its colour, upright along the left edge, centred on the panel.
  void PanelNames() {
    auto name = [&](const PlotRect& r, const std::string& text, uint32_t color) {
      const int w = upward.Width(text);  // measured along its own line
      // A name longer than its panel is high is left out, as it would run into the neighbouring
      // panel.
      if (w > r.mH) return;
      // Upward text starts at its lower end. With mY = 100, mH = 160 and a text 40 long, it starts
      // at 200 and ends at 160, centred on 180.
      upward.Draw(dst, text, std::max(1, layout.mFontPx / 4), r.mY + (r.mH + w) / 2, color);
    };
    name(layout.mInput, "Input", pc::kInput);
    name(layout.mOutput, "Output", pc::kOutput);
    name(layout.mGain, "Gain", pc::kGain);
  }

  void Marks() {
    const PlotRect& m = layout.mMarks;
    const int base = m.Bottom() - 1;
    const int full = m.mH - 2;
    const int wide = std::max(1, layout.mFontPx / 10);
    for (const PlotMark& mark : *content.mMarks) {
      const int column = content.mColumns->ColumnOf(mark.mFrame);
      // Marks outside the shown range have no column.
      if (column < 0) continue;
      const int x = X(column);
      switch (mark.mKind) {
        case PlotMark::NoteOn: {
          const double share = content.mLevels.mVelocity ? mark.mVelocity / 127.0 : 1.0;
          // At least two rows, so that the softest notes stay visible. In a strip 30 high, `full`
          // is 28: velocity 64 gives 14 rows, and velocity 1 would round to 0 but gets 2.
          const int h = std::max(2, static_cast<int>(std::lround(full * share)));
          RasterFillRect(dst, x, base - h + 1, wide, h, pc::kNoteOn, 1.0f, kRasterCopy);
          break;
        }
        case PlotMark::NoteOff:
          RasterFillRect(dst, x, base - full / 2 + 1, wide, full / 2, pc::kNoteOff, 1.0f, kRasterCopy);
          break;
        case PlotMark::TriggerPress:
        case PlotMark::ResetPress: {
          const bool trigger = mark.mKind == PlotMark::TriggerPress;
          RasterFillRect(dst, x, m.mY + 1, wide, full, pc::kPress, 1.0f, kRasterCopy);
          // "trigger" is written at the strip's top and "reset" from about its middle, so presses
          // close together do not put one word on the other.
          label.Draw(dst, trigger ? "trigger" : "reset", x + wide + 2, trigger ? m.mY : m.mY + m.mH / 2 - 1,
                     pc::kPress);
          break;
        }
      }
    }
    // The strip's legend, at its left: note-ons rise the full strip, note-offs half of it.
    const int right = m.mX - layout.mFontPx / 2;
    // The two-line legend needs two text heights; a lower strip gets the single word instead.
    if (m.mH >= 2 * label.Height()) {
      label.DrawRight(dst, "note on", right, m.mY + m.mH / 2 - label.Height(), pc::kNoteOn);
      label.DrawRight(dst, "off", right, m.mY + m.mH / 2, pc::kNoteOff);
    } else {
      label.DrawRight(dst, "notes", right, m.mY + (m.mH - label.Height()) / 2, kSubtle);
    }
  }

  void TimeAxis() {
    const PlotRect& g = layout.mGain;
    HLine(dst, g.mX - 1, g.Right() + 1, layout.mAxisY, pc::kAxis);
    for (const PlotTick& tick : ticks) {
      const int x = X(tick.mColumn);
      VLine(dst, x, layout.mAxisY, layout.mAxisY + layout.mTickLength, pc::kAxis);
      // Centred on its tick, kept inside the picture at the ends.
      const int w = label.Width(tick.mLabel);
      // The inner max keeps the upper bound from falling below 0, which std::clamp requires when a
      // label is wider than the picture.
      const int left = std::clamp(x - w / 2, 0, std::max(0, layout.mWidth - 1 - w));
      label.Draw(dst, tick.mLabel, left, layout.mLabelY, pc::kText);
    }
    // The axis's name, left of the first label.
    int right = g.mX - layout.mFontPx / 2;
    // The first label is centred on its tick and may reach left of the panel; "time" then moves
    // further left to clear it.
    if (!ticks.empty()) right = std::min(right, X(ticks.front().mColumn) - label.Width(ticks.front().mLabel) / 2 - layout.mFontPx / 2);
    label.DrawRight(dst, "time", right, layout.mLabelY, kSubtle);
  }

  void Title() {
    const PlotCaption& caption = content.mCaption;
    const int y = layout.mTitle.mY + (layout.mTitle.mH - title.Height()) / 2;
    const int x = layout.mTitle.mX;
    const double seconds = caption.mSampleRate > 0 ? double(caption.mTotalFrames) / caption.mSampleRate : 0.0;
    // Seconds carry their unit; m:ss speaks for itself.
    auto time = [](double t) { return PlotTimeText(t, 2) + (t < 59.995 ? " s" : ""); };
    // The 59.995 above is where rounding to two decimals reaches 60 and PlotTimeText changes to
    // minutes, so the unit disappears exactly when the colon appears.
    std::string right = std::to_string(caption.mSampleRate) + " Hz \u00b7 " + time(seconds);
    const PlotColumns& columns = *content.mColumns;
    // The range is named only when part of the render is shown.
    if (columns.FirstFrame() > 0 || columns.EndFrame() < caption.mTotalFrames) {
      const double a = double(columns.FirstFrame()) / caption.mSampleRate;
      const double b = double(columns.EndFrame()) / caption.mSampleRate;
      right = "showing " + time(a) + " \u2013 " + time(b) + " of " + time(seconds) + " \u00b7 " +
              std::to_string(caption.mSampleRate) + " Hz";
    }
    if (label.Width(right) > layout.mTitle.mW / 3) right.clear();  // a small picture keeps the name
    const int rightWidth = label.Width(right);
    const int room = layout.mTitle.mW - rightWidth - 2 * layout.mFontPx;
    // The name may take two thirds of the room, or more on a wide picture, where 40 font sizes are
    // enough for the settings. With room 1800 and font 12 the choices are 1200 and 1320, so the
    // name gets up to 1320.
    const std::string name = title.Fit(caption.mInputName, std::max(room * 2 / 3, room - 40 * layout.mFontPx));
    title.Draw(dst, name, x, y, pc::kText);
    int used = title.Width(name);
    std::string settings;
    for (const std::string& s : caption.mChangedSettings) settings += (settings.empty() ? "" : ", ") + s;
    if (settings.empty()) settings = "default settings";
    // The settings get whatever width the name actually left, so a short name leaves them more.
    const std::string fitted = label.Fit("  \u2014  " + settings, room - used);
    // The smaller text is set low beside the title, a quarter of the height difference above its
    // foot. Heights of 18 and 14 put it at y + 3.
    const int labelY = y + title.Height() - label.Height() - (title.Height() - label.Height()) / 4;
    label.Draw(dst, fitted, x + used, labelY, kSubtle);
    label.DrawRight(dst, right, layout.mTitle.Right(), labelY, kSubtle);
  }
};

int PlotLayout::GainY(double gain) const {
  // Gains outside 0 to kPlotGainTop are held at the panel's edges: 0 gives its last row and
  // kPlotGainTop its first. That is why the scale is mH - 1, the steps between rows.
  const double share = std::clamp(gain / kPlotGainTop, 0.0, 1.0);
  return mGain.Bottom() - 1 - static_cast<int>(std::lround(share * (mGain.mH - 1)));
}

// The 3 keeps the full-scale lines inside the lane. A panel 148 high has lanes of 74 and a half
// height of 35; with zero at row 37, the upper lane uses rows 2 to 72.
int PlotLayout::LaneHalfHeight(const PlotRect& panel) { return std::max(1, (panel.mH / 2 - 3) / 2); }

int PlotLayout::LaneZeroY(const PlotRect& panel, int channel) {
  const int lane = panel.mH / 2;
  return panel.mY + channel * lane + lane / 2;
}

PlotLayout LayoutPlot(const PlotSize& size) {
  PlotLayout l;
  l.mWidth = size.mWidth;
  l.mHeight = size.mHeight;
  // The tighter direction decides, so a wide but low picture gets small text: 1200x300 scales by
  // 0.5, and the font of 6 is raised to its least, 9.
  const double scale = std::min(size.mWidth / 1200.0, size.mHeight / 600.0);
  l.mFontPx = Scaled(12.0, scale, 9);
  l.mTitleFontPx = Scaled(15.0, scale, 10);
  const int f = l.mFontPx;
  const int left = static_cast<int>(f * 5.8) + 4;
  const int right = std::max(6, f);
  const int gap = std::max(3, f / 2);
  l.mTitle = {left, std::max(2, f / 3), size.mWidth - left - right, static_cast<int>(l.mTitleFontPx * 1.8)};
  l.mTickLength = std::max(3, f / 2);
  const int axisRoom = l.mTickLength + 2 + static_cast<int>(f * 1.35) + std::max(2, f / 3);
  const int marks = std::max(8, static_cast<int>(f * 2.5));
  const int top = l.mTitle.Bottom() + 1;
  // The panels share what the title, marks, axis and gaps leave over. At 1200x600 that is 496
  // rows: 148 for each waveform and 200 for the gain. At 200x120 it is 45 rows, split 13, 13 and
  // 19.
  const int panels = size.mHeight - top - axisRoom - marks - 2 * gap - 2;
  const int wave = panels * 3 / 10;
  const int x = left;
  const int w = size.mWidth - left - right;
  l.mInput = {x, top, w, wave};
  l.mOutput = {x, l.mInput.Bottom() + gap, w, wave};
  // Taking the remainder gives the gain panel the rows lost when `wave` was rounded down.
  l.mGain = {x, l.mOutput.Bottom() + gap, w, panels - 2 * wave};
  l.mMarks = {x, l.mGain.Bottom() + 1, w, marks};
  l.mAxisY = l.mMarks.Bottom();
  l.mLabelY = l.mAxisY + l.mTickLength + 2;
  return l;
}

std::string PlotTimeText(double seconds, int decimals) {
  decimals = std::clamp(decimals, 0, 6);
  long long units = 1;
  for (int i = 0; i < decimals; ++i) units *= 10;
  // Rounding the whole time before splitting it lets a carry reach the seconds and minutes: 59.996
  // with two decimals becomes 6000 hundredths and reads "1:00.00". Negative times read as 0.
  const long long total = std::llround(std::max(seconds, 0.0) * static_cast<double>(units));
  const long long whole = total / units;
  const long long fraction = total % units;
  char text[48];
  // Minutes are not split into hours: 125 seconds read "2:05" and 3600 read "60:00".
  if (whole < 60)
    std::snprintf(text, sizeof text, "%lld", whole);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  std::string out = text;
  if (decimals > 0) {
    // The fraction is below 10^decimals: zero-padded to exactly that many digits.
    char digits[24];
    std::snprintf(digits, sizeof digits, ".%0*lld", decimals, fraction);
    out += digits;
  }
  return out;
}

std::vector<PlotTick> PlotTimeTicks(const PlotLayout& layout, const PlotColumns& columns, int rate) {
  std::vector<PlotTick> ticks;
  // Guards the divisions below against a zero rate and an empty range.
  if (rate <= 0 || columns.EndFrame() <= columns.FirstFrame()) return ticks;
  const double start = double(columns.FirstFrame()) / rate;
  const double end = double(columns.EndFrame()) / rate;
  const double spacing = layout.mFontPx * 7.0;  // pixels between labels, at least
  const double perPixel = (end - start) / layout.Columns();
  static constexpr double kSteps[] = {0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30,
                                      60, 120, 300, 600, 900, 1800, 3600, 7200, 14400, 36000};
  // Kept when no step in the table is wide enough, so very long ranges may have labels closer than
  // the spacing.
  double step = kSteps[std::size(kSteps) - 1];
  for (double s : kSteps) {
    // The table ascends, so the first step that fits is the smallest. With font 12 the spacing is
    // 84 pixels: 10 seconds over 1115 columns give 55.75 pixels for 0.5 and 111.5 for 1, so the
    // step is 1.
    if (s / perPixel >= spacing) {
      step = s;
      break;
    }
  }
  // Just enough decimals to write the step: 0.5 needs one, 0.05 two. The small subtraction stops a
  // logarithm a hair above a whole number from adding a digit.
  const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
  // Ticks fall on multiples of the step, not on offsets from the start: a range from 1.3 with step
  // 0.5 begins at k = 3, which is 1.5. Multiplying k each time keeps rounding errors from adding
  // up.
  for (long long k = static_cast<long long>(std::ceil(start / step - 1e-9));; ++k) {
    const double t = static_cast<double>(k) * step;
    if (t > end + 1e-9) break;
    // A tick exactly at the end names the frame after the last one, which has no column, so it is
    // moved back onto the last frame.
    const int64_t frame = std::min<int64_t>(std::llround(t * rate), columns.EndFrame() - 1);
    const int column = columns.ColumnOf(frame);
    if (column < 0) continue;
    ticks.push_back({t, column, PlotTimeText(t, decimals)});
  }
  return ticks;
}

PlotCanvas::PlotCanvas(const PlotLayout& layout, const PlotContent& content) : mLayout(layout), mContent(content) {}

// Defined here, where Painter is a complete type, as destroying the painter requires.
PlotCanvas::~PlotCanvas() = default;

bool PlotCanvas::DrawFrame() {
  mBitmap = std::make_unique<PictureBitmap>(mLayout.mWidth, mLayout.mHeight);
  // After a false return there is no painter for this bitmap, so DrawData must not be called.
  if (mBitmap->IsEmpty()) return false;
  RasterFillRect(*mBitmap, 0, 0, mLayout.mWidth, mLayout.mHeight, plot_colors::kBackground, 1.0f, kRasterCopy);
  // Allocations from here on may throw; the drawing module's DrawFrame wrapper turns that into
  // false.
  mPainter.reset(new Painter{mLayout,
                             mContent,
                             *mBitmap,
                             Font(mLayout.mFontPx, false),
                             Font(mLayout.mFontPx, true, true),
                             Font(mLayout.mTitleFontPx, true),
                             PlotTimeTicks(mLayout, *mContent.mColumns, mContent.mCaption.mSampleRate)});
  // None of these reach into the waveform and gain areas but their grid.
  mPainter->Panels();
  mPainter->LaneLines(mLayout.mInput);
  mPainter->LaneLines(mLayout.mOutput);
  mPainter->GainLabels();
  mPainter->PanelNames();
  // The marks are read now, so they must be complete before DrawFrame. The columns' minima and
  // maxima are not read until DrawData; the frame needs only their range.
  mPainter->Marks();
  mPainter->TimeAxis();
  mPainter->Title();
  return true;
}

// Needs a successful DrawFrame first. The order matters because the drawing is opaque: the fill
// would hide the gain grid and the grid would cut the gain line if either came later.
void PlotCanvas::DrawData() {
  mPainter->Waveforms();
  mPainter->GainFill();
  mPainter->GainGrid();
  mPainter->GainLine();
}

// Valid only once DrawFrame has made the bitmap; another DrawFrame replaces it and ends earlier
// references.
const RasterBitmap& PlotCanvas::Bitmap() const { return *mBitmap; }
