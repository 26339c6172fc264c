// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "editor/CurveDisplay.h"

#include <algorithm>

#include "editor_framework/GraphicsHost.h"
#include "platform/raster/RasterBitmap.h"
#include "platform/raster/RasterDraw.h"

// Stores curve points in slots allocated once and paints them as lines or Bezier segments inside
// the control's rectangle. Changes go through SetPoint, which brackets its stores with BeginUpdate
// and EndUpdate; Paint copies what it needs with ReadSnapshot and hands it to DrawCurve, while
// GetCurves copies the full lists by the same retry scheme. mSequence joins the two sides, so
// stores made after construction belong between BeginUpdate and EndUpdate. Curves or points beyond
// the fixed room are dropped here.
CurveDisplay::CurveDisplay(PluginBase* plug, const PixelRect& rect, const std::vector<Curve>& curves)
    : Control(plug, rect, -1, Blend(Blend::BlendNone, 1.0f)),
      mColor(kColorBlack),
      mSlots(std::make_unique<Slot[]>(kMaxCurves)) {
  const int n = std::min(static_cast<int>(curves.size()), kMaxCurves);
  for (int c = 0; c < n; ++c) {
    const int count = std::min(static_cast<int>(curves[c].size()), kMaxPoints);
    for (int p = 0; p < count; ++p) {
      mSlots[c].points[p].x.store(curves[c][p].x, std::memory_order_relaxed);
      mSlots[c].points[p].y.store(curves[c][p].y, std::memory_order_relaxed);
    }
    mSlots[c].count.store(count, std::memory_order_relaxed);
  }
  mNCurves.store(n, std::memory_order_release);
}

void CurveDisplay::BeginUpdate() {
  // Only the outermost call moves the sequence: a second increment from a nested SetPoint would
  // make it even in mid-change. The depth is a plain int, so writers must exclude one another.
  if (mUpdateDepth++ > 0) return;
  mSequence.fetch_add(1, std::memory_order_relaxed);  // odd: a change is under way
  // Keeps the relaxed stores that follow from becoming visible ahead of the odd sequence number.
  std::atomic_thread_fence(std::memory_order_release);
}

void CurveDisplay::EndUpdate() {
  // An unmatched call returns here, so it cannot flip the sequence to odd.
  if (mUpdateDepth <= 0 || --mUpdateDepth > 0) return;
  mSequence.fetch_add(1, std::memory_order_release);  // even again: the change is complete
  SetRedraw();
}

void CurveDisplay::SetPoint(int curveIdx, int pointIdx, const Point& point) {
  BeginUpdate();
  int nCurves = mNCurves.load(std::memory_order_relaxed);
  if (nCurves == 0) {
    mSlots[0].count.store(0, std::memory_order_relaxed);
    mNCurves.store(nCurves = 1, std::memory_order_relaxed);
  }
  Slot& slot = mSlots[std::clamp(curveIdx, 0, nCurves - 1)];
  const int count = slot.count.load(std::memory_order_relaxed);
  // With three points, index 1 replaces the second, while 7 or -1 appends at 3. In a full curve
  // `at` is 16 and nothing is stored.
  const int at = pointIdx >= 0 && pointIdx < count ? pointIdx : count;
  if (at < kMaxPoints) {
    slot.points[at].x.store(point.x, std::memory_order_relaxed);
    slot.points[at].y.store(point.y, std::memory_order_relaxed);
    if (at == count) slot.count.store(count + 1, std::memory_order_relaxed);
  }
  EndUpdate();
}

void CurveDisplay::ReadSnapshot(Snapshot* snap) const {
  for (;;) {
    const uint32_t before = mSequence.load(std::memory_order_acquire);
    if (before & 1u) continue;  // a change is being written: its end is moments away
    snap->nCurves = std::min(mNCurves.load(std::memory_order_relaxed), kMaxCurves);
    for (int c = 0; c < snap->nCurves; ++c) {
      const Slot& slot = mSlots[c];
      // The full count is kept though at most three points are copied; DrawCurve needs it just to
      // tell nothing, line and Bezier apart.
      snap->counts[c] = slot.count.load(std::memory_order_relaxed);
      const int drawn = std::min(snap->counts[c], 3);
      for (int p = 0; p < drawn; ++p) {
        snap->points[c][p].x = slot.points[p].x.load(std::memory_order_relaxed);
        snap->points[c][p].y = slot.points[p].y.load(std::memory_order_relaxed);
      }
    }
    // Holds the relaxed loads above before the second look at the sequence; otherwise a torn copy
    // could pass the check.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (mSequence.load(std::memory_order_relaxed) == before) return;
  }
}

std::vector<CurveDisplay::Curve> CurveDisplay::GetCurves() const {
  std::vector<Curve> curves;
  for (;;) {
    const uint32_t before = mSequence.load(std::memory_order_acquire);
    if (before & 1u) continue;
    // Starts each attempt from empty curves, so a retry does not append to points left by a failed
    // one.
    curves.assign(std::min(mNCurves.load(std::memory_order_relaxed), kMaxCurves), Curve());
    for (std::size_t c = 0; c < curves.size(); ++c) {
      const Slot& slot = mSlots[c];
      const int count = std::min(slot.count.load(std::memory_order_relaxed), kMaxPoints);
      for (int p = 0; p < count; ++p)
        curves[c].push_back(
            {slot.points[p].x.load(std::memory_order_relaxed), slot.points[p].y.load(std::memory_order_relaxed)});
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    if (mSequence.load(std::memory_order_relaxed) == before) return curves;
  }
}

void CurveDisplay::DrawCurve(GraphicsHost* graphics, const Point* points, int count) const {
  if (count < 2) return;
  // x = 1 lands on the last column inside the rectangle (R - 1), y = 1 on the last row.
  const float w = static_cast<float>(mRECT.R - mRECT.L - 1);
  const float h = static_cast<float>(mRECT.B - mRECT.T - 1);
  const float l = static_cast<float>(mRECT.L);
  const float t = static_cast<float>(mRECT.T);
  // For a rectangle with L = 43 and R = 105, w is 61, so x = 1 gives 104.
  auto px = [&](int i) { return points[i].x * w + l; };
  auto py = [&](int i) { return points[i].y * h + t; };
  if (count == 2) {
    graphics->StrokeLine(mColor, px(0), py(0), px(1), py(1), nullptr, false);
    return;
  }
  RasterSysBitmap* bitmap = graphics->GetDrawBitmap();
  if (!bitmap) return;
  RasterQuadBezier(*bitmap, px(0), py(0), px(1), py(1), px(2), py(2), PackColor(mColor), 1.0f, kRasterCopy, true,
                   0.0f);
}

bool CurveDisplay::Paint(GraphicsHost* graphics) {
  Snapshot snap;
  ReadSnapshot(&snap);
  for (int c = 0; c < snap.nCurves; ++c) DrawCurve(graphics, snap.points[c], snap.counts[c]);
  return true;
}
