// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Registration, open, close, dispatch, listeners and reference counts used
// from several threads at once.  Run under ThreadSanitizer in CI; under the
// address sanitizer a late call into a closed instance or a disposed
// listener shows up as a use after free.
#include <AudioToolbox/AudioUnitUtilities.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct InstanceState {
  std::atomic<int> renders{0};
};

std::atomic<int> gOpens{0};
std::atomic<int> gCloses{0};

// A component that owns an object per instance, made at open and deleted
// at close, as a real component does.
ComponentResult OwningEntry(ComponentParameters* cp, void* storage) {
  switch (cp->what) {
    case kComponentOpenSelect:
      ++gOpens;
      SetComponentInstanceStorage(reinterpret_cast<ComponentInstance>(cp->params[0]),
                                  reinterpret_cast<Handle>(new InstanceState));
      return 0;
    case kComponentCloseSelect:
      ++gCloses;
      delete static_cast<InstanceState*>(storage);
      return 0;
    case kAudioUnitRenderSelect:
      static_cast<InstanceState*>(storage)->renders++;
      return 0;
    case kAudioUnitGetParameterSelect:
      *reinterpret_cast<Float32*>(cp->params[3]) = 1.0f;
      return 0;
    default:
      return 0;
  }
}

struct ListenerState {
  std::atomic<int> heard{0};
};

void CountEvent(void* refCon, void*, const AudioUnitEvent*, UInt64, AudioUnitParameterValue) {
  static_cast<ListenerState*>(refCon)->heard++;
}

}  // namespace

TEST(PlatformConcurrency, OpenCloseAndCallFromManyThreads) {
  ComponentDescription cd{kAudioUnitType_MusicEffect, 0x436F6E63 /* 'Conc' */, 0x4B736E64, 0, 0};
  Component shared = RegisterComponent(&cd, OwningEntry, 0, nullptr, nullptr, nullptr);
  AudioUnit renderUnit = nullptr;
  ASSERT_EQ(OpenAComponent(shared, &renderUnit), noErr);

  std::atomic<bool> stop{false};
  std::thread renderer([&] {
    AudioTimeStamp stamp{};
    stamp.mFlags = kAudioTimeStampSampleTimeValid;
    // At least once, however late this thread starts.
    do {
      AudioUnitRender(renderUnit, nullptr, &stamp, 0, 64, nullptr);
    } while (!stop);
  });

  constexpr int kThreads = 6;
  constexpr int kRounds = 300;
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([t] {
      ComponentDescription own{kAudioUnitType_MusicEffect, static_cast<OSType>(0x54000000 + t), 0x4B736E64, 0, 0};
      Component mine = RegisterComponent(&own, OwningEntry, 0, nullptr, nullptr, nullptr);
      for (int i = 0; i < kRounds; ++i) {
        AudioUnit unit = nullptr;
        ASSERT_EQ(OpenAComponent(i % 2 ? mine : FindNextComponent(nullptr, &own), &unit), noErr);
        EXPECT_EQ(AudioUnitSetParameter(unit, 0, 0, 0, 0.5f, 0), noErr);
        EXPECT_NE(GetComponentInstanceStorage(unit), nullptr);
        EXPECT_EQ(CloseComponent(unit), noErr);
        EXPECT_EQ(AudioUnitInitialize(unit), badComponentInstance);
      }
    });
  }
  for (auto& w : workers) w.join();
  stop = true;
  renderer.join();
  EXPECT_GT(reinterpret_cast<InstanceState*>(GetComponentInstanceStorage(renderUnit))->renders.load(), 0);
  EXPECT_EQ(CloseComponent(renderUnit), noErr);
  EXPECT_EQ(gOpens.load(), gCloses.load());
  EXPECT_EQ(UnregisterComponent(shared), noErr);
}

// A unit closed by one thread while another keeps calling it: once the
// caller knows the close has returned, its next call is refused, however
// many calls it made before.  The storage outlives the unit, so calls that
// overlap the close are harmless here.
ComponentResult KeptStorageEntry(ComponentParameters* cp, void* storage) {
  static InstanceState kept;
  if (cp->what == kComponentOpenSelect)
    SetComponentInstanceStorage(reinterpret_cast<ComponentInstance>(cp->params[0]), reinterpret_cast<Handle>(&kept));
  else if (cp->what == kMusicDeviceMIDIEventSelect)
    static_cast<InstanceState*>(storage)->renders++;
  return 0;
}

TEST(PlatformConcurrency, CallsAfterACloseOnAnotherThreadAreRefused) {
  ComponentDescription cd{kAudioUnitType_MusicEffect, 0x436C6F73 /* 'Clos' */, 0x4B736E64, 0, 0};
  Component component = RegisterComponent(&cd, KeptStorageEntry, 0, nullptr, nullptr, nullptr);
  for (int round = 0; round < 20; ++round) {
    AudioUnit unit = nullptr;
    ASSERT_EQ(OpenAComponent(component, &unit), noErr);
    std::atomic<bool> started{false};
    std::atomic<bool> closed{false};
    OSStatus afterClose = noErr;
    std::thread caller([&] {
      for (;;) {
        const bool wasClosed = closed.load();
        const OSStatus status = MusicDeviceMIDIEvent(unit, 0x90, 60, 100, 0);
        started = true;
        if (wasClosed) {
          afterClose = status;
          return;
        }
      }
    });
    while (!started) std::this_thread::yield();
    EXPECT_EQ(CloseComponent(unit), noErr);
    closed = true;
    caller.join();
    EXPECT_EQ(afterClose, badComponentInstance) << "round " << round;
  }
  EXPECT_EQ(UnregisterComponent(component), noErr);
}

TEST(PlatformConcurrency, ListenersComeAndGoWhileEventsAreSent) {
  ComponentDescription cd{kAudioUnitType_MusicEffect, 0x4576656E /* 'Even' */, 0x4B736E64, 0, 0};
  Component component = RegisterComponent(&cd, OwningEntry, 0, nullptr, nullptr, nullptr);
  AudioUnit unit = nullptr;
  ASSERT_EQ(OpenAComponent(component, &unit), noErr);
  AudioUnitEvent event;
  std::memset(&event, 0, sizeof event);
  event.mEventType = kAudioUnitEvent_ParameterValueChange;
  event.mArgument.mParameter = {unit, 2, kAudioUnitScope_Global, 0};

  std::atomic<bool> stop{false};
  std::atomic<bool> notifying{false};
  std::vector<std::thread> notifiers;
  for (int n = 0; n < 2; ++n)
    notifiers.emplace_back([&] {
      do {
        AUEventListenerNotify(nullptr, nullptr, &event);
        notifying = true;
      } while (!stop);
    });

  // The listeners begin once events flow, and go on past their 200 rounds
  // until one of them has heard something, so a late notifier thread cannot
  // leave them all deaf.
  std::atomic<int> heardTotal{0};
  std::vector<std::thread> listeners;
  for (int t = 0; t < 4; ++t) {
    listeners.emplace_back([&] {
      while (!notifying) std::this_thread::yield();
      for (int i = 0; i < 200 || (heardTotal.load() == 0 && i < 200000); ++i) {
        // Freed right after disposal: a delivery after AUListenerDispose
        // returned would touch freed memory.
        auto state = std::make_unique<ListenerState>();
        AUEventListenerRef listener = nullptr;
        ASSERT_EQ(AUEventListenerCreate(CountEvent, state.get(), nullptr, nullptr, 0, 0, &listener), noErr);
        ASSERT_EQ(AUEventListenerAddEventType(listener, nullptr, &event), noErr);
        std::this_thread::yield();
        ASSERT_EQ(AUListenerDispose(listener), noErr);
        heardTotal += state->heard.load();
      }
    });
  }
  for (auto& l : listeners) l.join();
  stop = true;
  for (auto& n : notifiers) n.join();
  EXPECT_GT(heardTotal.load(), 0);
  CloseComponent(unit);
  UnregisterComponent(component);
}

namespace {
// A unit that, like the adapter, holds its own lock while it handles a call
// and sends the parameter's change event from inside that lock.
struct LockedUnit {
  std::recursive_mutex mutex;
  AudioUnit self = nullptr;
  Float32 value = 0;
};

ComponentResult LockingEntry(ComponentParameters* cp, void* storage) {
  auto* unit = static_cast<LockedUnit*>(storage);
  switch (cp->what) {
    case kComponentOpenSelect: {
      auto* state = new LockedUnit;
      state->self = reinterpret_cast<AudioUnit>(cp->params[0]);
      SetComponentInstanceStorage(state->self, reinterpret_cast<Handle>(state));
      return 0;
    }
    case kComponentCloseSelect:
      delete unit;
      return 0;
    case kAudioUnitGetParameterSelect: {
      std::lock_guard<std::recursive_mutex> lock(unit->mutex);
      *reinterpret_cast<Float32*>(cp->params[3]) = unit->value;
      return 0;
    }
    case kAudioUnitSetParameterSelect: {
      std::lock_guard<std::recursive_mutex> lock(unit->mutex);
      std::memcpy(&unit->value, &cp->params[3], sizeof unit->value);
      AudioUnitEvent event;
      std::memset(&event, 0, sizeof event);
      event.mEventType = kAudioUnitEvent_ParameterValueChange;
      event.mArgument.mParameter = {unit->self, 0, kAudioUnitScope_Global, 0};
      AUEventListenerNotify(nullptr, nullptr, &event);
      return 0;
    }
    default:
      return 0;
  }
}

// A host listener that, whichever unit changed, reads the first unit.
void ReadFirstUnit(void* refCon, void*, const AudioUnitEvent*, UInt64, AudioUnitParameterValue) {
  Float32 value;
  AudioUnitGetParameter(*static_cast<AudioUnit*>(refCon), 0, kAudioUnitScope_Global, 0, &value);
}
}  // namespace

// Two units notify the same listener from two threads, each holding its own
// lock, and the listener calls into one of them.  Deliveries to one
// listener must not wait for each other, or the thread inside the listener
// (waiting for the first unit's lock) and the thread holding that lock
// (waiting for the listener) block each other for ever.
TEST(PlatformConcurrency, DeliveriesToOneListenerDoNotWaitForEachOther) {
  ComponentDescription cd{kAudioUnitType_MusicEffect, 0x4C6F636B /* 'Lock' */, 0x4B736E64, 0, 0};
  Component component = RegisterComponent(&cd, LockingEntry, 0, nullptr, nullptr, nullptr);
  AudioUnit units[2] = {nullptr, nullptr};
  for (AudioUnit& unit : units) ASSERT_EQ(OpenAComponent(component, &unit), noErr);
  AUEventListenerRef listener = nullptr;
  ASSERT_EQ(AUEventListenerCreate(ReadFirstUnit, &units[0], nullptr, nullptr, 0, 0, &listener), noErr);
  for (AudioUnit unit : units) {
    AudioUnitEvent event;
    std::memset(&event, 0, sizeof event);
    event.mEventType = kAudioUnitEvent_ParameterValueChange;
    event.mArgument.mParameter = {unit, 0, kAudioUnitScope_Global, 0};
    ASSERT_EQ(AUEventListenerAddEventType(listener, nullptr, &event), noErr);
  }

  std::mutex doneMutex;
  std::condition_variable doneChanged;
  int done = 0;
  std::vector<std::thread> setters;
  for (AudioUnit unit : units)
    setters.emplace_back([&, unit] {
      for (int i = 0; i < 5000; ++i) AudioUnitSetParameter(unit, 0, kAudioUnitScope_Global, 0, 0.001f * static_cast<Float32>(i), 0);
      std::lock_guard<std::mutex> lock(doneMutex);
      ++done;
      doneChanged.notify_all();
    });
  bool finished;
  {
    std::unique_lock<std::mutex> lock(doneMutex);
    finished = doneChanged.wait_for(lock, std::chrono::seconds(30), [&] { return done == 2; });
  }
  if (!finished) {
    // Blocked for good: leave the threads and their units behind.
    for (auto& setter : setters) setter.detach();
    FAIL() << "the two notifying threads block each other";
  }
  for (auto& setter : setters) setter.join();
  EXPECT_EQ(AUListenerDispose(listener), noErr);
  for (AudioUnit unit : units) EXPECT_EQ(CloseComponent(unit), noErr);
  EXPECT_EQ(UnregisterComponent(component), noErr);
}

TEST(PlatformConcurrency, SharedObjectsAndConstantStrings) {
  CFMutableDictionaryRef dict =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  std::vector<std::thread> threads;
  std::vector<CFStringRef> constants(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        CFRetain(dict);
        CFRelease(dict);
      }
      constants[static_cast<size_t>(t)] = CFSTR("shared constant");
      std::string own = "thread " + std::to_string(t);
      (void)__CFStringMakeConstantString(own.c_str());
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(CFGetRetainCount(dict), 1);
  for (CFStringRef s : constants) EXPECT_EQ(s, constants[0]);
  CFRelease(dict);
}
