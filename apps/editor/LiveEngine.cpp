// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "apps/editor/LiveEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "apps/editor/Recorder.h"
#include "apps/render/DemoMaterial.h"

namespace {

// Channel messages only: system messages (clock, sysex and the like) mean
// nothing to the unit.
bool IsChannelMessage(uint8_t status) { return status >= 0x80 && status < 0xF0; }

}  // namespace

// The buffers take their full size here, two floats for each frame of the longest slice, and the
// reason gets room in advance, so that periods need not allocate.
LiveEngine::LiveEngine(HostedUnit& unit) : mUnit(unit) {
  mIn.assign(2 * kMaxSlice, 0.0f);
  mOut.assign(2 * kMaxSlice, 0.0f);
  mPlanarIn.assign(2 * kMaxSlice, 0.0f);
  mReason.reserve(256);
}

bool LiveEngine::Prepare(double sampleRate, LiveMaterial material, std::string& reason) {
  // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
  if (!(sampleRate >= 1000.0 && sampleRate <= 768000.0)) {
    reason = "the sound system's sample rate (" + std::to_string(sampleRate) + " Hz) is out of range";
    return false;
  }
  if (!mUnit.Prepare(sampleRate, static_cast<int>(kMaxSlice), reason)) return false;
  mRate = sampleRate;
  mMaterial = material;
  // At least one frame, because Material takes positions modulo this length and SendPattern moves
  // on by it.
  mLoopFrames = std::max<int64_t>(1, static_cast<int64_t>(kDemoSeconds * sampleRate));
  mPattern.clear();
  for (const MidiFileEvent& e : MakeDemoPattern(kDemoSeconds))
    mPattern.push_back({static_cast<int64_t>(e.mSeconds * sampleRate), e.mStatus, e.mData1, e.mData2});
  // The pattern's times are counted in mPosition's frames, so these go back to zero together.
  // FramesPlayed starts over too, which is why LiveSession adds up the seconds before it prepares
  // a new rate.
  mNextEvent = 0;
  mLoopStart = 0;
  mFileAt = 0;
  mPosition = 0;
  mFrames.store(0);
  // The chord's wave table is made on its first use: here, not on the audio thread.
  MakeDemoChord(static_cast<int>(sampleRate), 0, 1, mLoopFrames, mIn.data());
  if (material == LiveMaterial::File && mFile.size() < 2) {
    reason = "the file holds no audio";
    return false;
  }
  return true;
}

// A system message is queued too and dropped later in Send, so true means only that there was
// room.
bool LiveEngine::QueueKeyboard(uint8_t status, uint8_t data1, uint8_t data2) {
  return mKeyboard.Push({status, data1, data2});
}

bool LiveEngine::QueueIncoming(uint8_t status, uint8_t data1, uint8_t data2) {
  return mIncoming.Push({status, data1, data2});
}

// Once this returns, no period renders until Resume, so the file, recorder and material may be
// changed. Called from within a period it would wait for itself and never return.
void LiveEngine::Suspend() {
  mSuspended.store(true);
  while (mInProcess.load()) std::this_thread::yield();
}

void LiveEngine::Resume() { mSuspended.store(false); }

// The audio thread marks itself busy before it looks at the suspension, so
// Suspend, which sets the flag before it looks at the mark, never misses a
// period in progress.
bool LiveEngine::Enter() {
  mInProcess.store(true);
  if (!mSuspended.load()) return true;
  mInProcess.store(false);
  return false;
}

// Turns planar buffers into the interleaved ones Slice works on. The suspension is looked at once,
// so a period that began silent stays silent to its end even when Resume comes meanwhile.
void LiveEngine::Process(const float* inL, const float* inR, float* outL, float* outR, uint32_t frames,
                         LiveMidiFeed* midi) {
  if (!Enter()) {
    std::fill(outL, outL + frames, 0.0f);
    std::fill(outR, outR + frames, 0.0f);
    return;
  }
  // A message read from the feed before its slice waits here, so it must outlive the loop's
  // passes.
  LiveMidi held;
  bool holding = false;
  for (uint32_t done = 0; done < frames;) {
    const uint32_t n = std::min(frames - done, kMaxSlice);
    const float* in = nullptr;
    if (mMaterial == LiveMaterial::Inputs) {
      for (uint32_t i = 0; i < n; ++i) {
        mPlanarIn[2 * i] = inL ? inL[done + i] : 0.0f;
        mPlanarIn[2 * i + 1] = inR ? inR[done + i] : 0.0f;
      }
      in = mPlanarIn.data();
    }
    Slice(in, mOut.data(), n, done, midi, held, holding);
    for (uint32_t i = 0; i < n; ++i) {
      outL[done + i] = mOut[2 * i];
      outR[done + i] = mOut[2 * i + 1];
    }
    done += n;
  }
  Leave();
}

void LiveEngine::ProcessInterleaved(const float* in, float* out, uint32_t frames, LiveMidiFeed* midi) {
  if (!Enter()) {
    std::fill(out, out + 2 * static_cast<std::size_t>(frames), 0.0f);
    return;
  }
  LiveMidi held;
  bool holding = false;
  for (uint32_t done = 0; done < frames;) {
    const uint32_t n = std::min(frames - done, kMaxSlice);
    Slice(in ? in + 2 * static_cast<std::size_t>(done) : nullptr, out + 2 * static_cast<std::size_t>(done), n, done,
          midi, held, holding);
    done += n;
  }
  Leave();
}

void LiveEngine::Slice(const float* in, float* out, uint32_t frames, uint32_t sliceStart, LiveMidiFeed* midi,
                       LiveMidi& held, bool& holding) {
  // Queued messages carry no offset and go out at the period's first frame; one queued while later
  // slices render waits for the next period.
  if (sliceStart == 0) {
    SendQueued(mKeyboard);
    SendQueued(mIncoming);
  }
  SendFeed(midi, sliceStart, frames, held, holding);
  if (mMaterial == LiveMaterial::Demo) SendPattern(mPosition, frames);
  const HostedUnit::InterleavedInput input{Material(in, mPosition, frames), SampleLayout::Float, 2, 1.0f};
  if (!mUnit.Render(static_cast<double>(mPosition), frames, input, out, SampleLayout::Float, 1.0f, mReason)) {
    mFailures.fetch_add(1, std::memory_order_relaxed);
    std::fill(out, out + 2 * static_cast<std::size_t>(frames), 0.0f);
  }
  // After a failed render the silence is recorded as well, so the recording keeps step with what
  // was played.
  if (mRecorder) mRecorder->Push(out, frames);
  mPosition += frames;
  mFrames.store(mPosition, std::memory_order_relaxed);
}

void LiveEngine::Send(uint8_t status, uint8_t data1, uint8_t data2, uint32_t offset) {
  if (!IsChannelMessage(status)) return;
  if (!mUnit.SendMidi(status, data1, data2, offset, mReason)) mFailures.fetch_add(1, std::memory_order_relaxed);
}

void LiveEngine::SendQueued(SpscRing<QueuedMidi>& queue) {
  QueuedMidi m{};
  while (queue.Pop(m)) Send(m.mStatus, m.mData1, m.mData2, 0);
}

void LiveEngine::SendFeed(LiveMidiFeed* midi, uint32_t sliceStart, uint32_t frames, LiveMidi& held, bool& holding) {
  if (!midi) return;
  for (;;) {
    if (!holding && !midi->Next(held)) return;
    holding = true;
    // In a period of 5000 frames a message at 3000 is held through the first slice, which ends at
    // 2048, then sent in the second at 3000 - 2048 = 952.
    if (held.mOffset >= sliceStart + frames) return;  // a later slice's
    Send(held.mStatus, held.mData1, held.mData2, held.mOffset > sliceStart ? held.mOffset - sliceStart : 0);
    holding = false;
  }
}

// The demo repeats; its notes are sent with their offsets in the slice.
void LiveEngine::SendPattern(int64_t start, uint32_t frames) {
  if (mPattern.empty()) return;
  for (;;) {
    if (mNextEvent == mPattern.size()) {
      mLoopStart += mLoopFrames;
      mNextEvent = 0;
    }
    const PatternEvent& e = mPattern[mNextEvent];
    const int64_t at = mLoopStart + e.mFrame;
    // The scan stops at the first event beyond the slice, so the pattern must be in time order.
    // With a loop of 1000 frames, an event at 100 falls at 1100 in the second round; a slice
    // starting at 1024 sends it at 76.
    if (at >= start + frames) return;
    Send(e.mStatus, e.mData1, e.mData2, at > start ? static_cast<uint32_t>(at - start) : 0);
    ++mNextEvent;
  }
}

// The slice's input: the live one, the chord at this point of its loop, or
// the file looped.
const float* LiveEngine::Material(const float* in, int64_t start, uint32_t frames) {
  switch (mMaterial) {
    case LiveMaterial::Inputs:
      if (in) return in;
      std::fill(mIn.begin(), mIn.begin() + 2 * frames, 0.0f);
      return mIn.data();
    case LiveMaterial::Demo: {
      // One slice may run over the loop's end: the chord starts again there.
      uint32_t done = 0;
      while (done < frames) {
        // With a loop of 1000 frames, a slice of 300 starting at 900 is made in two pieces: 100
        // frames from 900, then 200 from the loop's first frame.
        const int64_t inLoop = (start + done) % mLoopFrames;
        const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(frames - done, mLoopFrames - inLoop));
        MakeDemoChord(static_cast<int>(mRate), inLoop, n, mLoopFrames, mIn.data() + 2 * done);
        done += n;
      }
      return mIn.data();
    }
    case LiveMaterial::File: {
      const std::size_t fileFrames = mFile.size() / 2;
      for (uint32_t done = 0; done < frames;) {
        // The modulo below keeps mFileAt under fileFrames, so n is at least 1 and the loop ends.
        // Prepare refuses a file without a whole frame, which would make the divisor zero.
        const std::size_t n = std::min<std::size_t>(frames - done, fileFrames - mFileAt);
        std::memcpy(mIn.data() + 2 * done, mFile.data() + 2 * mFileAt, 2 * n * sizeof(float));
        done += static_cast<uint32_t>(n);
        mFileAt = (mFileAt + n) % fileFrames;
      }
      return mIn.data();
    }
  }
  return mIn.data();
}
