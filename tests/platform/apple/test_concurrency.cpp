// Registration, open, close, dispatch, listeners and reference counts used
// from several threads at once.  Run under ThreadSanitizer in CI; under the
// address sanitizer a late call into a closed instance or a disposed
// listener shows up as a use after free.
#include <AudioToolbox/AudioUnitUtilities.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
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
    while (!stop) AudioUnitRender(renderUnit, nullptr, &stamp, 0, 64, nullptr);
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
  std::vector<std::thread> notifiers;
  for (int n = 0; n < 2; ++n)
    notifiers.emplace_back([&] {
      while (!stop) AUEventListenerNotify(nullptr, nullptr, &event);
    });

  std::atomic<int> heardTotal{0};
  std::vector<std::thread> listeners;
  for (int t = 0; t < 4; ++t) {
    listeners.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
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
