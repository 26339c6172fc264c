// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// A scrolling trace: a fixed history of values 0..1, one per pixel column,
// newest at the right.  The plug-in pushes one value per block of its display
// down-sampler from the audio thread; Paint draws the history.
//
// With W the rectangle's width the history always holds W + 2 values (the
// oldest and the newest are not drawn): each push drops the oldest value.
//
// Threads: one writer (the audio thread) and the painter on the user-interface
// thread share the history through the control's own sequence lock.  The
// history is a ring of atomic doubles; a push makes the sequence odd, stores
// the value, moves the ring's start and makes it even again, so it never waits
// and never allocates.  Paint copies the ring into its snapshot and copies again
// when a push ran meanwhile, then draws from the snapshot.
//
// A push does not mark the control dirty by itself: it raises a flag, and the
// frame timer's NeedsPaint places the trace of the history now and marks the
// control dirty only when those points (or the colour) differ from the ones
// last painted.  A flat trace that scrolls, or a trace that moves less than a
// pixel, therefore costs the timer one pass over the columns and no painting.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "editor_framework/Control.h"

class SignalDisplay : public Control {
public:
  SignalDisplay(PluginBase* plug, const PixelRect& rect, double seconds);
  bool Paint(GraphicsHost* graphics) override;
  // Dirty, or values arrived since the last paint that draw different points.
  bool NeedsPaint() override;

  // Replaces the trace colour; no redraw flag.
  void SetColor(const Color& color) { mColor = color; }
  const Color& GetColor() const { return mColor; }

  // Values per second the display consumes so that its width spans `seconds`.
  double GetDisplayRate() const { return mSeconds > 0.0 ? mRECT.W() / mSeconds : 0.0; }

  // Pushes 1 - value when invert is set, else value, and notes that the
  // trace may have changed (nothing is reported to the plug-in).
  void AddValue(const double& value, bool invert);
  // Pushes n values in order and notes a change once; nothing for n <= 0.
  void AddValues(const double* values, int n);
  // AddValues on the first channel's array.
  void AddChannelValues(double* const* channels, int n);

  // The history, oldest first (a consistent copy).
  std::vector<double> GetHistory() const;
  int HistorySize() const { return mSize; }

private:
  void Push(double value);  // inside a write section
  void BeginWrite();
  void EndWrite();
  void CopyHistory(double* out) const;
  // The row of each drawn column for a history (oldest first), kNoRow where
  // the value names no pixel.
  void PlaceTrace(const double* history, int* rows) const;
  static constexpr int kNoRow = INT32_MIN;

  double mSeconds;
  Color mColor;
  int mSize;                                    // W + 2
  std::unique_ptr<std::atomic<double>[]> mRing;  // mSize values; the oldest at mStart
  std::atomic<int> mStart{0};
  std::atomic<uint32_t> mSequence{0};
  std::atomic<bool> mPushed{false};  // values arrived since NeedsPaint last looked
  // Painter only (the user-interface thread):
  std::vector<double> mSnapshot;
  std::vector<int> mRows;             // the trace being placed, one row a column
  std::vector<int> mShownRows;        // the rows last painted
  uint32_t mShownPixel = 0;           // the colour last painted
  bool mShown = false;                // painted at least once
  std::vector<int> mTraceX, mTraceY;  // the points of one run of finite rows
};
