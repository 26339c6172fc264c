// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// What the render's picture shows, gathered while the render streams: the
// picture's options, the marks (notes, trigger and reset presses) and the
// reduction of the audio and the plug-in's gain to one minimum and maximum
// per pixel column.  Memory grows with the picture's width, never with the
// render's length.

#include <cstdint>
#include <string>
#include <vector>

constexpr int kPlotDefaultWidth = 1200;
constexpr int kPlotDefaultHeight = 600;
constexpr int kPlotMinWidth = 200;
constexpr int kPlotMinHeight = 120;
constexpr int kPlotMaxWidth = 8000;
constexpr int kPlotMaxHeight = 4000;

// What the command line asked for.
struct PlotRequest {
  std::string mPath;   // empty: no picture
  std::string mRange;  // "START,END", empty for the whole render
  std::string mSize;   // "WxH", empty for the default
};

struct PlotSize {
  int mWidth = kPlotDefaultWidth;
  int mHeight = kPlotDefaultHeight;
};

// "WxH" (an x or X between two whole numbers) within the accepted sizes.
// On failure `reason` says what is accepted.
bool ParsePlotSize(const std::string& text, PlotSize& out, std::string& reason);

// Seconds from the start of the render; mEnd > mStart.
struct PlotRange {
  double mStart = 0.0;
  double mEnd = 0.0;
};

// "START,END" in seconds, 0 <= START < END.
bool ParsePlotRange(const std::string& text, PlotRange& out, std::string& reason);

// The smallest and largest value seen in one column; empty until a value
// comes.
struct MinMax {
  float mMin = 0.0f;
  float mMax = 0.0f;
  bool mSeen = false;

  void Add(float low, float high) {
    if (!mSeen) {
      mMin = low;
      mMax = high;
      mSeen = true;
      return;
    }
    if (low < mMin) mMin = low;
    if (high > mMax) mMax = high;
  }
};

// One pixel column of the picture.
struct PlotColumn {
  MinMax mIn[2];   // input, left and right, full scale 1
  MinMax mOut[2];  // output
  MinMax mGain;
  float mGainFirst = 0.0f;  // the gain of the column's first and last frames, to join neighbours
  float mGainLast = 0.0f;
};

// A mark on the time axis.
struct PlotMark {
  enum Kind { NoteOn, NoteOff, TriggerPress, ResetPress };
  Kind mKind = NoteOn;
  int64_t mFrame = 0;
  int mVelocity = 0;  // note-on: 1..127
};

// The planar float view of one rendered block, as the unit saw it.
struct PlotBlock {
  int64_t mFirstFrame = 0;
  int mFrames = 0;
  const float* mIn[2] = {nullptr, nullptr};
  const float* mOut[2] = {nullptr, nullptr};
  const float* mGain = nullptr;  // the plug-in's own gain, one value a frame
};

// Reduces the frames first..end-1 of a render to `columns` columns: column c
// takes frames first + floor(c * n / columns) up to the next column's first
// (n = end - first), so every column of a range longer than the picture is
// wide holds at least one frame.
class PlotColumns {
public:
  PlotColumns(int64_t first, int64_t end, int columns);

  void Add(const PlotBlock& block);

  int64_t FirstFrame() const { return mFirst; }
  int64_t EndFrame() const { return mEnd; }
  const std::vector<PlotColumn>& Columns() const { return mColumns; }
  // The column a frame falls in (frames outside the range give -1).
  int ColumnOf(int64_t frame) const;

private:
  void AddSpan(const PlotBlock& block, int offset, int count, PlotColumn& column);
  int64_t ColumnStart(int column) const;
  // Moves the cursor to the column of `frame` (within the range).
  void Seek(int64_t frame);

  int64_t mFirst = 0;
  int64_t mEnd = 0;
  std::vector<PlotColumn> mColumns;
  // The column the last block ended in, and its frames: blocks come in
  // order, so most find their column here without a division.
  int mCursor = 0;
  int64_t mCursorStart = 0;
  int64_t mCursorEnd = 0;
};

// Everything the picture's text says.
struct PlotCaption {
  std::string mInputName;                // the input's file name, or the demo's name
  std::vector<std::string> mChangedSettings;  // "attack time 5 ms", ...
  int mSampleRate = 0;
  int64_t mTotalFrames = 0;
};

// The envelope's levels the gain axis marks.
struct PlotLevels {
  double mBottom = 0.0;   // the gain of the bottom level
  bool mVelocity = false; // note-on marks take the velocity as their height
};
