/*
 * Renders the demo block by block on its own thread and, when asked, writes the rendered blocks to
 * a recording. Start readies the unit, the pattern and the buffers before the thread exists; Run
 * then gives PlayBlock a start position that grows by one block each turn. An error ends Run and
 * waits in mError until Stop has joined the thread and settled the recording.
 */
#include "apps/editor/DemoPlayer.h"

#include <sndfile.h>

#include <chrono>

#include "apps/render/DemoMaterial.h"
#include "apps/render/OutputFormats.h"
#include "apps/render/SampleLayout.h"

namespace {
constexpr int64_t kLoopFrames = static_cast<int64_t>(kDemoSeconds * kDemoSampleRate);
}  // namespace

bool DemoPlayer::Start(const std::string& output, std::string& reason) {
  if (!mUnit.Prepare(kDemoSampleRate, kBlockFrames, reason)) return false;
  mPattern = MakeDemoPattern(kDemoSeconds);
  mIn.assign(2 * kBlockFrames, 0.0f);
  mOut.assign(2 * kBlockFrames * sizeof(float), 0);  // no layout takes more than a float
  if (!output.empty()) {
    const int format = ChooseOutputFormat(output, SF_FORMAT_WAV | SF_FORMAT_PCM_24, kDemoSampleRate, reason);
    if (format == 0 || !mOutput.Open(output, format, kDemoSampleRate, reason)) return false;
    mRecording = true;
  }
  mRunning = true;
  mThread = std::thread([this] { Run(); });
  return true;
}

bool DemoPlayer::Stop(std::string* reason) {
  mRunning = false;
  // The join comes before the error and the recording are touched, because the audio thread uses
  // both without a lock.
  if (mThread.joinable()) mThread.join();
  std::string error = mError;
  if (mRecording) {
    mRecording = false;
    if (error.empty()) {
      if (!mOutput.Commit(error)) mOutput.Abandon();
    } else {
      mOutput.Abandon();
    }
  }
  if (reason) *reason = error;
  return error.empty();
}

void DemoPlayer::Run() {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::duration<double>(static_cast<double>(kBlockFrames) / kDemoSampleRate);
  const auto start = Clock::now();
  int64_t block = 0;
  while (mRunning) {
    std::string reason;
    if (!PlayBlock(block * kBlockFrames, reason)) {
      mError = reason;
      return;
    }
    ++block;
    mFrames = block * kBlockFrames;
    // Each deadline is counted from the start, not from the last wake-up, so delays do not add up:
    // after block 3 the thread waits until three periods past the start.
    std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(period * block));
  }
}

bool DemoPlayer::PlayBlock(int64_t start, std::string& reason) {
  // The demo repeats; its notes are sent with their offsets in the block.
  const int64_t inLoop = start % kLoopFrames;
  if (inLoop < kBlockFrames) mNextEvent = 0;
  const int64_t loopStart = start - inLoop;
  while (mNextEvent < mPattern.size()) {
    const MidiFileEvent& event = mPattern[mNextEvent];
    const int64_t at = loopStart + static_cast<int64_t>(event.mSeconds * kDemoSampleRate);
    if (at >= start + kBlockFrames) break;
    // For a block starting at 512, an event at 600 gets offset 88. One at 500, from a loop that
    // began inside the previous block, is already past and goes out at offset 0.
    const uint32_t offset = at > start ? static_cast<uint32_t>(at - start) : 0;
    if (!mUnit.SendMidi(event.mStatus, event.mData1, event.mData2, offset, reason)) return false;
    ++mNextEvent;
  }
  MakeDemoChord(kDemoSampleRate, inLoop, kBlockFrames, kLoopFrames, mIn.data());
  const HostedUnit::InterleavedInput input{mIn.data(), SampleLayout::Float, 2, 1.0f};
  const SampleLayout layout = mRecording ? mOutput.Layout() : SampleLayout::Float;
  const float scale = mRecording ? mOutput.Scale() : 1.0f;
  if (!mUnit.Render(static_cast<double>(start), kBlockFrames, input, mOut.data(), layout, scale, reason)) return false;
  if (!mRecording) return true;
  return mOutput.Write(mOut.data(), kBlockFrames, reason);
}
