// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The render's picture: where everything goes on it, and drawing it with the
// raster kit.  From the top: a title line, the input's waveform overview,
// the output's over a faint copy of the input (left channel above right in
// each), the plug-in's gain on a linear axis, a strip with the note marks
// and the trigger and reset presses, and the time axis.

#include <memory>
#include <string>
#include <vector>

#include "apps/render/PlotData.h"
#include "platform/raster/RasterBitmap.h"

struct PlotRect {
  int mX = 0;
  int mY = 0;
  int mW = 0;
  int mH = 0;
  int Right() const { return mX + mW; }    // exclusive
  int Bottom() const { return mY + mH; }   // exclusive
};

// The picture's geometry for a size.  The data areas share one left edge
// and width: pixel column c of the reduction is x = mInput.mX + c.
struct PlotLayout {
  int mWidth = 0;
  int mHeight = 0;
  int mFontPx = 0;        // the labels' em size
  int mTitleFontPx = 0;
  PlotRect mTitle;
  PlotRect mInput;
  PlotRect mOutput;
  PlotRect mGain;
  PlotRect mMarks;
  int mAxisY = 0;         // the time axis line; ticks go down from it
  int mTickLength = 0;
  int mLabelY = 0;        // top of the tick labels

  int Columns() const { return mGain.mW; }
  // The gain axis: y of a gain (0 at the bottom edge, kPlotGainTop at the top).
  int GainY(double gain) const;
  // The centre row of a waveform lane (channel 0 or 1) of a waveform panel.
  static int LaneZeroY(const PlotRect& panel, int channel);
  static int LaneHalfHeight(const PlotRect& panel);
};

// The gain at the top of the gain axis: a little room above unity.
constexpr double kPlotGainTop = 1.1;

PlotLayout LayoutPlot(const PlotSize& size);

// A tick of the time axis.
struct PlotTick {
  double mSeconds = 0.0;
  int mColumn = 0;        // the data column the tick sits on
  std::string mLabel;     // "0.5", "12", "1:05"
};

// Ticks for the seconds first..end of the reduction at `rate`, at a step of
// 1, 2 or 5 times a power of ten seconds (or whole minutes) that keeps the
// labels apart.
std::vector<PlotTick> PlotTimeTicks(const PlotLayout& layout, const PlotColumns& columns, int rate);

// A time as the axis writes it: seconds below a minute, m:ss above, with the
// decimals the step needs.
std::string PlotTimeText(double seconds, int decimals);

// What is drawn.
struct PlotContent {
  const PlotColumns* mColumns = nullptr;
  const std::vector<PlotMark>* mMarks = nullptr;
  PlotCaption mCaption;
  PlotLevels mLevels;
};

// A picture drawn in two steps: first everything the audio does not change
// (panels, grid, labels, marks, title; with its fonts, the slow part), which
// the render command draws on a thread of its own while the audio renders,
// then the waveforms and the gain curve from the finished columns.  The
// layout and the content must outlive the canvas; DrawFrame reads of the
// columns only their range, so the render may fill them meanwhile.
class PlotCanvas {
public:
  PlotCanvas(const PlotLayout& layout, const PlotContent& content);
  ~PlotCanvas();
  PlotCanvas(const PlotCanvas&) = delete;
  PlotCanvas& operator=(const PlotCanvas&) = delete;

  // False when the bitmap cannot be had.
  bool DrawFrame();
  void DrawData();
  const RasterBitmap& Bitmap() const;

private:
  struct Painter;
  std::unique_ptr<RasterBitmap> mBitmap;
  std::unique_ptr<Painter> mPainter;
  const PlotLayout& mLayout;
  const PlotContent& mContent;
};

// The picture's colours, for the tests' probes.
namespace plot_colors {
inline constexpr uint32_t kBackground = RasterPack(255, 255, 255, 255);
inline constexpr uint32_t kPanel = RasterPack(255, 248, 249, 251);
inline constexpr uint32_t kInput = RasterPack(255, 52, 101, 164);
inline constexpr uint32_t kOutput = RasterPack(255, 222, 104, 38);
inline constexpr uint32_t kGain = RasterPack(255, 24, 122, 70);
inline constexpr uint32_t kNoteOn = RasterPack(255, 24, 122, 70);
inline constexpr uint32_t kNoteOff = RasterPack(255, 196, 52, 46);
inline constexpr uint32_t kPress = RasterPack(255, 118, 72, 176);
inline constexpr uint32_t kAxis = RasterPack(255, 96, 102, 112);
inline constexpr uint32_t kText = RasterPack(255, 36, 40, 48);
}  // namespace plot_colors
