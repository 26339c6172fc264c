// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Interleavings of host threads with a render in progress that once blocked
// each other: each scene is forced with flags, and one that has not finished
// within seconds is reported as the deadlock it is (its threads cannot be
// joined, so the process ends).  Run under ThreadSanitizer in CI.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <AudioToolbox/AudioUnitUtilities.h>

#include "AUTestUnit.h"

namespace {

using namespace std::chrono_literals;
constexpr AudioUnitScope kGlobal = kAudioUnitScope_Global;

// Waits for the flag; false when it is still clear after the limit.
bool WaitFor(const std::atomic<bool>& flag, std::chrono::milliseconds limit = 5000ms) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!flag.load()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Joins the threads, or ends the process when they have not finished in time.
void JoinOrReportDeadlock(std::vector<std::thread>& threads, const std::atomic<int>& finished, const char* scene) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (finished.load() < static_cast<int>(threads.size())) {
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "%s: the threads block each other (deadlock)\n", scene);
      std::_Exit(1);
    }
    std::this_thread::sleep_for(1ms);
  }
  for (std::thread& t : threads) t.join();
}

AudioUnitRenderProc FastRender(const TestUnit& unit) {
  AudioUnitRenderProc proc = nullptr;
  EXPECT_EQ(unit.Get(kAudioUnitProperty_FastDispatch, kGlobal, kAudioUnitRenderSelect, &proc), noErr);
  return proc;
}

// One thread renders through the fast-dispatch function, and its input
// callback sets a parameter; meanwhile a property listener on another thread
// changes the slice size.  The listener must not hold the plug-in lock while
// it waits for the render, nor the render wait for a lock the listener holds.
struct SliceSizeScene {
  AudioUnit unit = nullptr;
  std::atomic<bool> rendering{false};
  std::atomic<bool> listening{false};
  std::atomic<OSStatus> sliceStatus{1};
  std::atomic<OSStatus> paramStatus{1};

  static void Listener(void* context, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
    auto* s = static_cast<SliceSizeScene*>(context);
    s->listening = true;
    if (!WaitFor(s->rendering)) return;
    const UInt32 frames = 512;
    s->sliceStatus = AudioUnitSetProperty(s->unit, kAudioUnitProperty_MaximumFramesPerSlice, kGlobal, 0, &frames,
                                          sizeof(frames));
  }
  static OSStatus Input(void* context, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                        AudioBufferList* list) {
    auto* s = static_cast<SliceSizeScene*>(context);
    s->rendering = true;
    if (WaitFor(s->listening)) {
      std::this_thread::sleep_for(20ms);  // the listener is now waiting for this render
      s->paramStatus = AudioUnitSetParameter(s->unit, 2, kGlobal, 0, 50.0f, 0);
    }
    for (UInt32 j = 0; j < list->mNumberBuffers; ++j)
      std::fill_n(static_cast<float*>(list->mBuffers[j].mData), frames, 0.25f);
    return noErr;
  }
};

TEST(AdapterConcurrency, ListenerChangesTheSliceSizeWhileARenderCallbackAutomates) {
  TestUnit unit;
  unit.Initialize();
  SliceSizeScene scene;
  scene.unit = unit.unit;
  const AURenderCallbackStruct callback = {SliceSizeScene::Input, &scene};
  ASSERT_EQ(unit.Set(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, callback), noErr);
  ASSERT_EQ(AudioUnitAddPropertyListener(unit.unit, kAudioUnitProperty_OfflineRender, SliceSizeScene::Listener,
                                         &scene),
            noErr);
  const AudioUnitRenderProc render = FastRender(unit);
  ASSERT_NE(render, nullptr);
  void* plug = unit.Plug();

  std::atomic<int> finished{0};
  std::atomic<OSStatus> renderStatus{1};
  std::vector<float> left(256), right(256);
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    BufferList list(2);
    list[0] = AudioBuffer{1, 256 * 4, left.data()};
    list[1] = AudioBuffer{1, 256 * 4, right.data()};
    AudioUnitRenderActionFlags flags = 0;
    const AudioTimeStamp stamp = SampleTime(0);
    renderStatus = render(plug, &flags, &stamp, 0, 256, list.List());
    ++finished;
  });
  threads.emplace_back([&] {
    EXPECT_EQ(unit.Set(kAudioUnitProperty_OfflineRender, kGlobal, 0, UInt32(1)), noErr);
    ++finished;
  });
  JoinOrReportDeadlock(threads, finished, "a listener changing the slice size during a render");

  EXPECT_EQ(renderStatus.load(), noErr);
  EXPECT_EQ(scene.paramStatus.load(), noErr);
  EXPECT_EQ(scene.sliceStatus.load(), noErr);
  EXPECT_EQ(unit.Param(2), 50.0f);
  UInt32 frames = 0;
  EXPECT_EQ(unit.Get(kAudioUnitProperty_MaximumFramesPerSlice, kGlobal, 0, &frames), noErr);
  EXPECT_EQ(frames, 512u);
}

// A host's StreamFormat listener, called while the host connects the unit to
// another, waits for its audio thread to render the unit: the listener runs
// with no lock of the unit held, so the render is not kept waiting.
struct ConnectionScene {
  AudioUnitRenderProc render = nullptr;
  void* plug = nullptr;
  std::atomic<bool> renderNow{false};
  std::atomic<bool> rendered{false};
  std::atomic<bool> waitedInVain{false};
  static void Listener(void* context, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
    auto* s = static_cast<ConnectionScene*>(context);
    if (s->rendered) return;
    s->renderNow = true;
    if (!WaitFor(s->rendered, 3000ms)) s->waitedInVain = true;
  }
};

TEST(AdapterConcurrency, AStreamFormatListenerDuringAConnectionDoesNotHoldUpTheRender) {
  TestUnit source;
  TestUnit dest;
  source.Initialize();
  dest.Initialize();
  ConnectionScene scene;
  scene.render = FastRender(dest);
  scene.plug = dest.Plug();
  ASSERT_EQ(AudioUnitAddPropertyListener(dest.unit, kAudioUnitProperty_StreamFormat, ConnectionScene::Listener,
                                         &scene),
            noErr);
  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    if (WaitFor(scene.renderNow)) {
      std::vector<float> left(128), right(128);
      BufferList list(2);
      list[0] = AudioBuffer{1, 128 * 4, left.data()};
      list[1] = AudioBuffer{1, 128 * 4, right.data()};
      AudioUnitRenderActionFlags flags = 0;
      const AudioTimeStamp stamp = SampleTime(0);
      EXPECT_EQ(scene.render(scene.plug, &flags, &stamp, 0, 128, list.List()), noErr);
      scene.rendered = true;
    }
    ++finished;
  });
  threads.emplace_back([&] {
    const AudioUnitConnection connection = {source.unit, 0, 0};
    EXPECT_EQ(dest.Set(kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, 0, connection), noErr);
    ++finished;
  });
  JoinOrReportDeadlock(threads, finished, "a StreamFormat listener during a connection");
  EXPECT_TRUE(scene.rendered.load());
  EXPECT_FALSE(scene.waitedInVain.load()) << "the render waited for the host's listener";
}

// The editor's thread changes a parameter and the host's event listener,
// called with the change, takes its time; a MIDI event sent meanwhile must
// not wait for it.
struct SlowListenerScene {
  std::atomic<bool> inside{false};
  std::atomic<bool> midiSent{false};
  std::atomic<bool> waitedInVain{false};
  static void Listener(void* context, void*, const AudioUnitEvent*, UInt64, AudioUnitParameterValue) {
    auto* s = static_cast<SlowListenerScene*>(context);
    s->inside = true;
    if (!WaitFor(s->midiSent, 3000ms)) s->waitedInVain = true;
  }
};

TEST(AdapterConcurrency, MidiDoesNotWaitForTheHostsParameterListener) {
  TestUnit unit;
  unit.Initialize();
  SlowListenerScene scene;
  AUEventListenerRef listener = nullptr;
  ASSERT_EQ(AUEventListenerCreate(SlowListenerScene::Listener, &scene, nullptr, nullptr, 0.0f, 0.0f, &listener),
            noErr);
  AudioUnitEvent event;
  std::memset(&event, 0, sizeof(event));
  event.mEventType = kAudioUnitEvent_ParameterValueChange;
  event.mArgument.mParameter = {unit.unit, 2, kGlobal, 0};
  ASSERT_EQ(AUEventListenerAddEventType(listener, nullptr, &event), noErr);

  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  PluginAU* plug = unit.Plug();
  threads.emplace_back([&] {
    plug->SetParameterFromGUI(2, 0.5);  // as the editor does
    ++finished;
  });
  threads.emplace_back([&] {
    if (WaitFor(scene.inside)) {
      EXPECT_EQ(MusicDeviceMIDIEvent(unit.unit, 0x90, 60, 100, 0), noErr);
      EXPECT_EQ(AudioUnitSetParameter(unit.unit, 0, kGlobal, 0, 5.0f, 0), noErr);
      scene.midiSent = true;
    }
    ++finished;
  });
  JoinOrReportDeadlock(threads, finished, "MIDI during a parameter notification");
  AUListenerDispose(listener);
  EXPECT_TRUE(scene.inside.load());
  EXPECT_FALSE(scene.waitedInVain.load()) << "the MIDI event waited for the host's listener";
  EXPECT_EQ(unit.Param(2), 50.0f);
}

}  // namespace
