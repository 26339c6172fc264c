// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "editor/SignalDisplay.h"

#include <algorithm>
#include <cmath>

#include "editor_framework/GraphicsHost.h"
#include "platform/raster/RasterBitmap.h"
#include "platform/raster/RasterDraw.h"

SignalDisplay::SignalDisplay(PluginBase* plug, const PixelRect& rect, double seconds)
    : Control(plug, rect, -1, Blend(Blend::BlendNone, 1.0f)),
      mSeconds(seconds),
      mColor(kColorBlack),
      mSize(std::max(rect.W(), 0) + 2),
      mRing(std::make_unique<std::atomic<double>[]>(static_cast<std::size_t>(mSize))),
      mSnapshot(static_cast<std::size_t>(mSize), 0.0),
      mRows(static_cast<std::size_t>(std::max(rect.W(), 0))),
      mShownRows(mRows.size()),
      mTraceX(static_cast<std::size_t>(std::max(rect.W(), 0))),
      mTraceY(mTraceX.size()) {
  for (int i = 0; i < mSize; ++i) mRing[i].store(0.0, std::memory_order_relaxed);
}

void SignalDisplay::BeginWrite() {
  mSequence.fetch_add(1, std::memory_order_relaxed);
  // Keeps the value stores that follow from becoming visible ahead of the odd count, which would
  // let a reader accept a half-written history.
  std::atomic_thread_fence(std::memory_order_release);
}

void SignalDisplay::EndWrite() { mSequence.fetch_add(1, std::memory_order_release); }

void SignalDisplay::Push(double value) {
  // The slot of the oldest value takes the newest; the ring's start moves on.
  const int start = mStart.load(std::memory_order_relaxed);
  mRing[start].store(value, std::memory_order_relaxed);
  mStart.store(start + 1 == mSize ? 0 : start + 1, std::memory_order_relaxed);
}

void SignalDisplay::AddValue(const double& value, bool invert) {
  BeginWrite();
  Push(invert ? 1.0 - value : value);
  EndWrite();
  mPushed.store(true, std::memory_order_release);
}

void SignalDisplay::AddValues(const double* values, int n) {
  if (n <= 0 || !values) return;
  BeginWrite();
  for (int i = 0; i < n; ++i) Push(values[i]);
  EndWrite();
  mPushed.store(true, std::memory_order_release);
}

void SignalDisplay::AddChannelValues(double* const* channels, int n) {
  if (channels) AddValues(channels[0], n);
}

void SignalDisplay::CopyHistory(double* out) const {
  for (;;) {
    const uint32_t before = mSequence.load(std::memory_order_acquire);
    if (before & 1u) continue;  // a push is being written
    const int start = mStart.load(std::memory_order_relaxed);
    // With mSize 5 and start 3 the slots are read in the order 3, 4, 0, 1, 2.
    for (int i = 0, j = start; i < mSize; ++i, j = j + 1 == mSize ? 0 : j + 1)
      out[i] = mRing[j].load(std::memory_order_relaxed);
    // Holds the ring loads before the second read of the count; otherwise an unchanged count would
    // not show that the copy is consistent.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (mSequence.load(std::memory_order_relaxed) == before) return;
  }
}

std::vector<double> SignalDisplay::GetHistory() const {
  std::vector<double> history(static_cast<std::size_t>(mSize));
  CopyHistory(history.data());
  return history;
}

void SignalDisplay::PlaceTrace(const double* history, int* rows) const {
  const double bottom = mRECT.B - 1;
  const double span = mRECT.B - 1 - mRECT.T;
  const int w = static_cast<int>(mRows.size());
  for (int i = 0; i < w; ++i) {
    const float y = static_cast<float>(bottom - history[i + 1] * span);
    rows[i] = std::isfinite(y) ? TruncateToPixel(y) : kNoRow;
  }
}

bool SignalDisplay::NeedsPaint() {
  if (IsDirty()) return true;
  // Read after the flag is taken: a push that lands later raises it again.
  if (!mPushed.exchange(false, std::memory_order_acq_rel)) return false;
  if (mShown && PackColor(mColor) == mShownPixel) {
    CopyHistory(mSnapshot.data());
    PlaceTrace(mSnapshot.data(), mRows.data());
    if (mRows == mShownRows) return false;
  }
  MarkDirty(false);
  return true;
}

// One point a column, drawn as joined anti-aliased lines set up once. A value
// that names no pixel (NaN, an infinity) leaves out the two lines that meet it.
// What was drawn is kept, so that NeedsPaint can tell whether new values change it.
bool SignalDisplay::Paint(GraphicsHost* graphics) {
  RasterSysBitmap* bitmap = graphics->GetDrawBitmap();
  if (!bitmap) return true;
  CopyHistory(mSnapshot.data());
  PlaceTrace(mSnapshot.data(), mRows.data());
  const uint32_t pixel = PackColor(mColor);
  const float weight = GraphicsHost::BlendWeight(&mBlend);
  const uint32_t mode = GraphicsHost::BlendMode(&mBlend);
  const int w = static_cast<int>(mRows.size());
  int n = 0;  // points in the run so far
  auto drawRun = [&] {
    if (n >= 2) RasterPolyline(*bitmap, mTraceX.data(), mTraceY.data(), n, pixel, weight, mode, true);
    n = 0;
  };
  for (int i = 0; i < w; ++i) {
    if (mRows[i] == kNoRow) {
      drawRun();
      continue;
    }
    mTraceX[n] = mRECT.L + i;
    mTraceY[n] = mRows[i];
    ++n;
  }
  drawRun();
  mShownRows.swap(mRows);
  mShownPixel = pixel;
  mShown = true;
  return true;
}
