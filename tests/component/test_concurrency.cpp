// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// One thread renders through the fast-dispatch render function, which takes
// no plug-in lock, while other host threads automate parameters, send MIDI,
// reset, restore the stored state and change the render path's own records
// (bypass, render notifiers, the render callback).  Run under
// ThreadSanitizer in CI; here every output sample must stay a gain of 0..1
// times its input, and every call must succeed.

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "BundleHost.h"
#include "model/QuillonModel.h"

namespace {

using Clock = std::chrono::steady_clock;

// Renders on one thread while four workers call into the same instance, and counts whatever goes
// wrong. The audio thread calls the render function obtained through fast dispatch and checks each
// sample against the input recomputed with Sample. The workers loop until stop is set; all threads
// share the atomic counters, which are judged after every thread has been joined. This notifier
// counts its calls in the atomic integer passed as context.
OSStatus QuietNotifier(void* context, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32,
                       AudioBufferList*) {
  static_cast<std::atomic<int>*>(context)->fetch_add(1, std::memory_order_relaxed);
  return noErr;
}

// A second function with its own address. Removal goes by function and context, so the worker that
// adds and removes this one leaves QuietNotifier registered.
OSStatus PassingNotifier(void* context, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, UInt32 bus,
                         UInt32 frames, AudioBufferList* list) {
  return QuietNotifier(context, flags, time, bus, frames, list);
}

TEST(Concurrency, FastRenderAgainstHostThreads) {
  HostedUnit host;
  host.Prepare();
  host.Initialize();
  AudioUnitRenderProc render = nullptr;
  UInt32 size = sizeof(render);
  // The element names the selector whose function is wanted.
  ASSERT_EQ(AudioUnitGetProperty(host.unit, kAudioUnitProperty_FastDispatch, kAudioUnitScope_Global,
                                 kAudioUnitRenderSelect, &render, &size),
            noErr);
  AudioUnitSetParameterProc setParam = nullptr;
  size = sizeof(setParam);
  ASSERT_EQ(AudioUnitGetProperty(host.unit, kAudioUnitProperty_FastDispatch, kAudioUnitScope_Global,
                                 kAudioUnitSetParameterSelect, &setParam, &size),
            noErr);
  // The fast functions take the instance's storage as first argument, not the instance.
  void* storage = GetComponentInstanceStorage(host.unit);
  CFPropertyListRef state = nullptr;
  size = sizeof(state);
  ASSERT_EQ(AudioUnitGetProperty(host.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, &size),
            noErr);

  std::atomic<int> notified{0};
  std::atomic<int> passing{0};
  ASSERT_EQ(AudioUnitAddRenderNotify(host.unit, QuietNotifier, &notified), noErr);

  const auto deadline = Clock::now() + std::chrono::seconds(3);
  std::atomic<bool> stop{false};
  std::atomic<int> failures{0};
  std::atomic<long> blocks{0};
  // Threads count failures instead of asserting, since a failed ASSERT would only leave the
  // function it stands in. Relaxed order is enough, because the joins come before the final read.
  auto check = [&](OSStatus status) {
    if (status != noErr) failures.fetch_add(1, std::memory_order_relaxed);
  };

  std::thread audio([&] {
    constexpr UInt32 kBlock = 128;
    std::vector<float> left(kBlock), right(kBlock);
    double time = 0.0;
    while (!stop.load(std::memory_order_relaxed)) {
      struct {
        UInt32 count;
        UInt32 pad;
        AudioBuffer buffers[2];
      } list = {2, 0, {{1, kBlock * 4, left.data()}, {1, kBlock * 4, right.data()}}};
      AudioTimeStamp stamp;
      std::memset(&stamp, 0, sizeof(stamp));
      stamp.mSampleTime = time;
      stamp.mFlags = kAudioTimeStampSampleTimeValid;
      AudioUnitRenderActionFlags flags = 0;
      check(render(storage, &flags, &stamp, 0, kBlock, reinterpret_cast<AudioBufferList*>(&list)));
      for (UInt32 i = 0; i < kBlock; ++i) {
        // The same channel and time that Feed was given for this block, so this is the exact
        // input.
        const float in[2] = {Sample(0, time + i), Sample(1, time + i)};
        const float out[2] = {left[i], right[i]};
        // Compares magnitudes, because the gain at any moment depends on how the threads
        // interleave. The margins allow for rounding: an input of 0.5 admits up to about
        // 0.5000006, and the fixed 1e-7 covers inputs near zero.
        for (int ch = 0; ch < 2; ++ch)
          if (!std::isfinite(out[ch]) || std::fabs(out[ch]) > std::fabs(in[ch]) * 1.000001f + 1e-7f)
            failures.fetch_add(1, std::memory_order_relaxed);
      }
      time += kBlock;
      blocks.fetch_add(1, std::memory_order_relaxed);
    }
  });

  // step is copied into the thread, as the lambda passed in is a temporary. What it captured by
  // reference are locals of the test, so the threads must be joined before the test returns. The
  // fixed seeds repeat each worker's random numbers, but not the interleaving.
  auto worker = [&](unsigned seed, auto&& step) {
    return std::thread([&, seed, step] {
      std::mt19937 random(seed);
      while (!stop.load(std::memory_order_relaxed)) step(random);
    });
  };
  std::vector<std::thread> threads;
  // Automation through the entry and through the fast parameter function.
  threads.push_back(worker(1, [&](std::mt19937& r) {
    const auto id = AudioUnitParameterID(r() % quillon::kNumParams);
    // The range is the same for whichever parameter is drawn, and the calls must return noErr for
    // every value in it.
    const Float32 value = std::uniform_real_distribution<Float32>(-100.0f, 1100.0f)(r);
    check(AudioUnitSetParameter(host.unit, id, kAudioUnitScope_Global, 0, value, 0));
    check(setParam(storage, AudioUnitParameterID(r() % quillon::kNumParams), kAudioUnitScope_Global, 0, value, 0));
  }));
  // Notes, note-offs and channel pressure at offsets inside and beyond the block.
  threads.push_back(worker(2, [&](std::mt19937& r) {
    // Offsets run from 0 to 299 against blocks of 128 frames, so 200 lies beyond the block being
    // rendered.
    const auto offset = UInt32(r() % 300);
    const UInt32 kinds[] = {0x90, 0x80, 0xD0, 0xB0};
    check(MusicDeviceMIDIEvent(host.unit, kinds[r() % 4], 60, UInt32(r() % 128), offset));
  }));
  // Resets, bypass and the render path's records.
  threads.push_back(worker(3, [&](std::mt19937& r) {
    check(AudioUnitReset(host.unit, kAudioUnitScope_Global, 0));
    const auto bypass = UInt32(r() % 2);
    check(AudioUnitSetProperty(host.unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &bypass,
                               sizeof(bypass)));
    check(AudioUnitAddRenderNotify(host.unit, PassingNotifier, &passing));
    // Sets the same function and context again, so the input stays the known signal while the
    // record is rewritten.
    const AURenderCallbackStruct callback = {Feed::Callback, &host.feed};
    check(AudioUnitSetProperty(host.unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &callback,
                               sizeof(callback)));
    check(AudioUnitRemoveRenderNotify(host.unit, PassingNotifier, &passing));
    std::this_thread::yield();
  }));
  // The stored state, saved and restored.
  threads.push_back(worker(4, [&](std::mt19937&) {
    // Reads the one list saved before the threads started, which no thread changes.
    check(AudioUnitSetProperty(host.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state,
                               sizeof(state)));
    CFPropertyListRef saved = nullptr;
    UInt32 bytes = sizeof(saved);
    check(AudioUnitGetProperty(host.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &saved, &bytes));
    // Each pass gets a list of its own and must release it.
    if (saved) CFRelease(saved);
  }));

  while (Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  stop.store(true);
  audio.join();
  for (std::thread& t : threads) t.join();
  // Only after the joins, since the last worker passes state until it stops.
  CFRelease(state);

  EXPECT_EQ(failures.load(), 0);
  // Shows that the audio thread kept running; without blocks, zero failures would mean nothing.
  EXPECT_GT(blocks.load(), 10);
  EXPECT_GT(notified.load(), 0);
}

}  // namespace
