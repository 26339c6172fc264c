// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// A small picture of straight and quadratic Bezier segments whose points are
// given relative to the control's rectangle (x 0..1 left to right, y 0..1 top
// to bottom).  A curve of two points is a straight line; of three or more, one
// quadratic Bezier (start, control, end; later points are ignored); of fewer,
// nothing.  The editor shows one per envelope stage.
//
// Threads: the points are written by the plug-in's parameter handler (under
// the plug-in lock, on whichever thread changed a parameter) and read by Paint
// on the user-interface thread, which takes no lock.  They cross through a
// sequence lock: every coordinate is an atomic float, a writer makes the
// sequence odd before it writes and even again after, and Paint copies the
// points it draws and starts over when the sequence was odd or moved while it
// copied.  So the writer never waits, the painter never sees a picture that is
// half old and half new (BeginUpdate/EndUpdate make several SetPoint calls one
// change), and no point storage is ever resized while it may be read: every
// curve has room for kMaxPoints points from construction on.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "editor_framework/Control.h"

class CurveDisplay : public Control {
public:
  struct Point {
    float x = 0.0f;
    float y = 0.0f;
  };
  using Curve = std::vector<Point>;

  // Room of each curve, and the most curves a display holds.  SetPoint beyond
  // the room of a curve is ignored (only the first three points are drawn).
  static constexpr int kMaxPoints = 16;
  static constexpr int kMaxCurves = 8;

  CurveDisplay(PluginBase* plug, const PixelRect& rect, const std::vector<Curve>& curves);
  bool Paint(GraphicsHost* graphics) override;

  // Replaces the colour; does not mark the control for redraw.
  void SetColor(const Color& color) { mColor = color; }
  const Color& GetColor() const { return mColor; }

  // Replaces point `pointIdx` of curve `curveIdx` (clamped to the last curve;
  // a curve is made when there is none), or appends when the index is at or
  // past the curve's end.  Sets the redraw flag.
  void SetPoint(int curveIdx, int pointIdx, const Point& point);
  // Groups the SetPoint calls between them into one change for the painter.
  void BeginUpdate();
  void EndUpdate();

  // A consistent copy of the points (for tests and inspection).
  std::vector<Curve> GetCurves() const;
  int NCurves() const { return mNCurves.load(std::memory_order_acquire); }

private:
  struct AtomicPoint {
    std::atomic<float> x{0.0f};
    std::atomic<float> y{0.0f};
  };
  struct Slot {
    std::array<AtomicPoint, kMaxPoints> points;
    std::atomic<int> count{0};
  };
  // What Paint draws: up to three points of each curve.
  struct Snapshot {
    int nCurves = 0;
    int counts[kMaxCurves] = {};
    Point points[kMaxCurves][3] = {};
  };

  void ReadSnapshot(Snapshot* snap) const;
  void DrawCurve(GraphicsHost* graphics, const Point* points, int count) const;

  Color mColor;
  std::unique_ptr<Slot[]> mSlots;  // kMaxCurves slots, allocated once
  std::atomic<int> mNCurves{0};
  std::atomic<uint32_t> mSequence{0};
  int mUpdateDepth = 0;  // writer side only
};
