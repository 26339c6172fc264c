// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "apps/editor/Recorder.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>

#include "apps/render/OutputFormats.h"
#include "apps/render/SampleLayout.h"

namespace {
constexpr double kRingSeconds = 4.0;         // how far the disk may fall behind
constexpr std::size_t kChunkFrames = 4096;   // written at a time
constexpr auto kIdleWait = std::chrono::milliseconds(10);
}  // namespace

Recorder::~Recorder() {
  std::string ignored;
  if (mOpen.load()) Finish(ignored);
}

bool Recorder::Open(const std::string& path, int sampleRate, std::string& reason, int64_t maxFrames) {
  const int format = ChooseOutputFormat(path, SF_FORMAT_WAV | SF_FORMAT_PCM_24, sampleRate, reason);
  if (format == 0 || !mOutput.Open(path, format, sampleRate, reason)) return false;
  mPath = path;
  mRate = sampleRate;
  mRing = std::make_unique<SpscRing<float>>(static_cast<std::size_t>(kRingSeconds * sampleRate) * 2);
  mChunk.assign(2 * kChunkFrames, 0.0f);
  mLeft.assign(kChunkFrames, 0.0f);
  mRight.assign(kChunkFrames, 0.0f);
  mBytes.assign(2 * kChunkFrames * sizeof(float), 0);
  mStopping = false;
  mFailed = false;
  mError.clear();
  mLimit = maxFrames;
  mPushed = 0;
  mOpen.store(true, std::memory_order_release);
  mWriter = std::thread([this] { Drain(); });
  return true;
}

void Recorder::Push(const float* interleaved, uint32_t frames) {
  if (!mOpen.load(std::memory_order_acquire) || mFailed.load(std::memory_order_relaxed)) return;
  if (mLimit >= 0) frames = static_cast<uint32_t>(std::min<int64_t>(frames, mLimit - mPushed));
  mPushed += frames;
  // Whole frames only: half a frame would swap the channels of all that follow.
  const std::size_t samples = 2 * static_cast<std::size_t>(frames);
  const std::size_t fits = std::min(samples, mRing->Room() / 2 * 2);
  mRing->Push(interleaved, fits);
  if (fits < samples) mDropped.fetch_add(static_cast<int64_t>((samples - fits) / 2), std::memory_order_relaxed);
}

void Recorder::Drain() {
  for (;;) {
    const bool last = mStopping.load();  // read before the ring: nothing is pushed after it is set
    const std::size_t got = mRing->Pop(mChunk.data(), mChunk.size()) / 2;
    if (got > 0) {
      // After a failure later frames are taken from the ring and let go.
      if (!mFailed.load() && !WriteChunk(mChunk.data(), got)) mFailed.store(true);
      continue;
    }
    if (last) return;
    std::this_thread::sleep_for(kIdleWait);
  }
}

bool Recorder::WriteChunk(const float* interleaved, std::size_t frames) {
  for (std::size_t i = 0; i < frames; ++i) {
    mLeft[i] = interleaved[2 * i];
    mRight[i] = interleaved[2 * i + 1];
  }
  FromPlanar(mLeft.data(), mRight.data(), static_cast<uint32_t>(frames), mOutput.Layout(), mOutput.Scale(),
             mBytes.data());
  if (!mOutput.Write(mBytes.data(), static_cast<int64_t>(frames), mError)) return false;
  mWritten.fetch_add(static_cast<int64_t>(frames));
  return true;
}

bool Recorder::Finish(std::string& reason) {
  if (!mOpen) return true;
  mOpen.store(false, std::memory_order_release);
  mStopping = true;
  if (mWriter.joinable()) mWriter.join();
  if (!mFailed.load()) return mOutput.Commit(reason);
  // The file so far is finished as it stands: its header is rewritten in
  // place, which needs no more room.
  std::string why;
  const bool kept = mWritten.load() > 0 && mOutput.Commit(why);
  if (!kept) mOutput.Abandon();
  reason = mError + (kept ? "; the recording stopped there, and what was recorded before is kept"
                          : "; nothing of the recording could be kept");
  return false;
}
