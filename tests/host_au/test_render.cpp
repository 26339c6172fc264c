// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Rendering as a host drives it: render callbacks and connections feeding the
// input, host buffer lists of every shape, render notifiers, bypass, and the
// host-timing queries the adapter answers for the plug-in.

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AUTestUnit.h"

namespace {

constexpr AudioUnitScope kGlobal = kAudioUnitScope_Global;
constexpr AudioUnitScope kInput = kAudioUnitScope_Input;
// The status these tests expect for a refused render: a bad time stamp, bus, frame count or buffer
// list, and also a connection cycle.
constexpr OSStatus kBadValue = kAudioUnitErr_InvalidPropertyValue;

// The signal depends only on absolute sample time and channel, so a test can recompute any frame
// without keeping what was fed. Channel 1 runs at twice the rate of channel 0, so swapped channels
// show up. Sample(0, 0) is 0.5 * sin(0.05), not zero, so even the first frame differs from
// silence.
float Sample(UInt32 channel, double time) { return float(0.5 * std::sin(0.05 * (time + 1.0) * (channel + 1.0))); }

// The buffer index serves as the channel number and each buffer holds one float per frame, not
// interleaved. Every mData must already point at room for the given number of frames.
void FillSignal(const AudioTimeStamp* time, UInt32 frames, AudioBufferList* list) {
  for (UInt32 j = 0; j < list->mNumberBuffers; ++j) {
    auto* data = static_cast<float*>(list->mBuffers[j].mData);
    for (UInt32 i = 0; i < frames; ++i) data[i] = Sample(j, time->mSampleTime + i);
  }
}

// A render callback that fills each buffer with a known signal.
struct Feed {
  // Counts each pull, failed ones included, because it is raised before the result is looked at.
  int calls = 0;
  // Anything but noErr makes the callback return that status without writing to the buffers.
  OSStatus result = noErr;
  static OSStatus Callback(void* context, AudioUnitRenderActionFlags*, const AudioTimeStamp* time, UInt32,
                           UInt32 frames, AudioBufferList* list) {
    auto* feed = static_cast<Feed*>(context);
    ++feed->calls;
    if (feed->result != noErr) return feed->result;
    FillSignal(time, frames, list);
    return noErr;
  }
  // The unit is handed a pointer to this object, so the Feed must stay in place for as long as the
  // unit may render.
  void Attach(const TestUnit& unit) {
    const AURenderCallbackStruct callback = {Callback, this};
    ASSERT_EQ(unit.Set(kAudioUnitProperty_SetRenderCallback, kInput, 0, callback), noErr);
  }
};

// One log shared by several notifiers, so the order of calls between them is kept as well as the
// order within each.
struct Notes {
  std::vector<std::pair<int, AudioUnitRenderActionFlags>> calls;
};
// The tag tells apart two registrations of the same function, which differ only in their context.
struct Notifier {
  Notes* notes;
  int tag;
  static OSStatus Callback(void* context, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*, UInt32, UInt32,
                           AudioBufferList*) {
    auto* n = static_cast<Notifier*>(context);
    // The flags are stored by value at the time of the call. 4 is the pre-render bit and 8 the
    // post-render bit, the numbers the expected lists below are written in.
    n->notes->calls.push_back({n->tag, *flags});
    return noErr;
  }
};
// A second function that records nothing, for checking that notifiers are told apart by function.
OSStatus OtherNotifier(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32, AudioBufferList*) {
  return noErr;
}

// Host-owned output buffers.
struct Outputs {
  // The fill value 9.0 lies outside the signal's range of -0.5 to 0.5 and is not silence, so an
  // untouched sample can be recognised. The buffers hold raw pointers into the data vectors, which
  // must therefore not be resized afterwards. Sizes are in bytes: 64 frames give 256.
  explicit Outputs(UInt32 channels, UInt32 frames) : list(channels), data(channels, std::vector<float>(frames, 9.0f)) {
    for (UInt32 k = 0; k < channels; ++k) list[k] = AudioBuffer{1, frames * 4, data[k].data()};
  }
  BufferList list;
  std::vector<std::vector<float>> data;
};

// Starts each call with cleared flags and a stamp built from the sample time alone. Two calls with
// the same time therefore look to the unit like two requests for the same block.
OSStatus Render(const TestUnit& unit, double time, UInt32 frames, AudioBufferList* list, UInt32 bus = 0) {
  AudioUnitRenderActionFlags flags = 0;
  const AudioTimeStamp stamp = SampleTime(time);
  return AudioUnitRender(unit.unit, &flags, &stamp, bus, frames, list);
}

// "inverse" on and no note: the gain is 1, so the output is the input.
void PassThrough(const TestUnit& unit) { ASSERT_EQ(unit.SetParam(8, 1.0f), noErr); }

// Compares exactly, with no tolerance, which holds because the gain is 1 and both sides evaluate
// Sample at the same times. The time given is that of the first frame. The ASSERT leaves only this
// helper, so the calling test goes on after a mismatch.
void ExpectSignal(const std::vector<float>& data, UInt32 channel, double time, UInt32 frames) {
  for (UInt32 i = 0; i < frames; ++i) ASSERT_EQ(data[i], Sample(channel, time + i)) << "frame " << i;
}

// A MIDI event sent while another thread holds the plug-in lock reaches
// the plug-in only once the lock is released.
TEST(Render, MidiEventsWaitForThePluginLock) {
  TestUnit unit(TestUnit::kInstrument);
  // The mutex is recursive, so the event has to come from another thread: on this one the lock
  // would be entered again without waiting.
  std::unique_lock<std::recursive_mutex> lock(unit.Plug()->Mutex());
  std::thread sender([&] { EXPECT_EQ(MusicDeviceMIDIEvent(unit.unit, 0x90, 60, 100, 0), noErr); });
  // Gives the sender time to reach the lock. If it is slower than that, the check for 0 messages
  // still holds, so timing cannot make the test fail wrongly.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(TestInstrumentMidiMessages(unit.Plug()), 0);
  // The release has to come before the join: the sender is waiting for this lock, and joining
  // while holding it would never end.
  lock.unlock();
  sender.join();
  EXPECT_EQ(TestInstrumentMidiMessages(unit.Plug()), 1);
}

// Render works in both states: before Initialize, after Uninitialize, and
// when the unit's own render callback uninitialises it.
TEST(Render, RendersWhetherInitialisedOrNot) {
  TestUnit unit;
  // The parameter is set before Initialize, and the renders in all the states below rely on it
  // keeping its value.
  PassThrough(unit);
  struct Uninitialiser {
    AudioUnit unit = nullptr;
    bool armed = false;
    static OSStatus Input(void* context, AudioUnitRenderActionFlags*, const AudioTimeStamp* time, UInt32,
                          UInt32 frames, AudioBufferList* list) {
      auto* u = static_cast<Uninitialiser*>(context);
      // The flag stays set until the test clears it, so only the render at time 128 uninitialises
      // the unit.
      if (u->armed) {
        EXPECT_EQ(AudioUnitUninitialize(u->unit), noErr);
      }
      // Writes into the list after the unit has been uninitialised, so the buffers of the running
      // render have to survive that call.
      FillSignal(time, frames, list);
      return noErr;
    }
  } uninitialiser{unit.unit};
  const AURenderCallbackStruct callback = {Uninitialiser::Input, &uninitialiser};
  ASSERT_EQ(unit.Set(kAudioUnitProperty_SetRenderCallback, kInput, 0, callback), noErr);
  Outputs out(2, 64);
  EXPECT_EQ(Render(unit, 0, 64, out.list.List()), noErr);
  ExpectSignal(out.data[0], 0, 0, 64);

  unit.Initialize();
  EXPECT_EQ(Render(unit, 64, 64, out.list.List()), noErr);
  ExpectSignal(out.data[0], 0, 64, 64);

  uninitialiser.armed = true;
  // New buffers full of 9.0, so nothing left from the earlier renders can pass for the output of
  // this one.
  Outputs second(2, 64);
  EXPECT_EQ(Render(unit, 128, 64, second.list.List()), noErr);
  ExpectSignal(second.data[1], 1, 128, 64);
  uninitialiser.armed = false;
  // The unit was uninitialised inside the previous render and is not initialised again, so this
  // covers rendering after Uninitialize.
  EXPECT_EQ(Render(unit, 192, 64, second.list.List()), noErr);
  ExpectSignal(second.data[0], 0, 192, 64);
}

TEST(Render, RefusedRequestsTouchNothing) {
  TestUnit unit;
  unit.Initialize();
  Feed feed;
  feed.Attach(unit);
  Notes notes;
  Notifier notifier{&notes, 1};
  ASSERT_EQ(AudioUnitAddRenderNotify(unit.unit, Notifier::Callback, &notifier), noErr);
  // One frame more than the limit of 1024, so that the request for 1025 frames is refused for the
  // limit and not for the size of the buffers.
  Outputs out(2, 1025);
  AudioUnitRenderActionFlags flags = 0;
  AudioTimeStamp invalid = SampleTime(0);
  // Replaces the flags altogether, so the stamp no longer declares its sample time valid, although
  // the field still holds 0.
  invalid.mFlags = kAudioTimeStampHostTimeValid;
  EXPECT_EQ(AudioUnitRender(unit.unit, &flags, &invalid, 0, 64, out.list.List()), kBadValue);
  EXPECT_EQ(AudioUnitRender(unit.unit, &flags, nullptr, 0, 64, out.list.List()), kBadValue);
  EXPECT_EQ(Render(unit, 0, 64, out.list.List(), 1), kBadValue);  // no output bus 1
  EXPECT_EQ(Render(unit, 0, 1025, out.list.List()), kBadValue);   // beyond the maximum of 1024
  EXPECT_EQ(Render(unit, 0, 64, nullptr), kBadValue);
  // A host buffer too small for the block would be written past its end.
  out.list[1].mDataByteSize = 63 * 4;
  // 64 frames need 256 bytes and the second buffer now claims 252. The first is large enough, so
  // every buffer has to be checked before any is written.
  EXPECT_EQ(Render(unit, 0, 64, out.list.List()), kBadValue);
  // None of the six refusals got as far as pulling the input, calling the notifier or writing a
  // sample.
  EXPECT_EQ(feed.calls, 0);
  EXPECT_TRUE(notes.calls.empty());
  EXPECT_EQ(out.data[0], std::vector<float>(1025, 9.0f));

  out.list[1].mDataByteSize = 1025 * 4;
  // The same set-up with the size restored renders at exactly the maximum, which shows that the
  // limit is inclusive and that the refusals came from the requests themselves.
  EXPECT_EQ(Render(unit, 0, 1024, out.list.List()), noErr);
  EXPECT_EQ(feed.calls, 1);
}

TEST(Render, PullsOncePerTimeStampAndNotifiesInOrder) {
  TestUnit unit;
  unit.Initialize();
  PassThrough(unit);
  Feed feed;
  feed.Attach(unit);
  Notes notes;
  Notifier first{&notes, 1};
  Notifier second{&notes, 2};
  ASSERT_EQ(AudioUnitAddRenderNotify(unit.unit, Notifier::Callback, &first), noErr);
  // Registered between the two Notifier entries, with no context, so that the later removal has a
  // different function in the list to leave alone.
  ASSERT_EQ(AudioUnitAddRenderNotify(unit.unit, OtherNotifier, nullptr), noErr);
  ASSERT_EQ(AudioUnitAddRenderNotify(unit.unit, Notifier::Callback, &second), noErr);  // same function again
  Outputs out(2, 256);
  ASSERT_EQ(Render(unit, 1000, 256, out.list.List()), noErr);
  // The repeated time stamp is answered from the input already pulled: the feed stays at one call
  // and the output is still the full signal.
  ASSERT_EQ(Render(unit, 1000, 256, out.list.List()), noErr);
  EXPECT_EQ(feed.calls, 1);
  ExpectSignal(out.data[0], 0, 1000, 256);
  ExpectSignal(out.data[1], 1, 1000, 256);
  using Calls = std::vector<std::pair<int, AudioUnitRenderActionFlags>>;
  // Both renders notify, although only the first pulled. Within a render the notifiers run in the
  // order they were added, before and after alike; the second phase is not reversed.
  EXPECT_EQ(notes.calls, (Calls{{1, 4}, {2, 4}, {1, 8}, {2, 8}, {1, 4}, {2, 4}, {1, 8}, {2, 8}}));

  // Removal takes the first notifier with the function, whatever its context.
  notes.calls.clear();
  ASSERT_EQ(AudioUnitRemoveRenderNotify(unit.unit, Notifier::Callback, &second), noErr);
  ASSERT_EQ(Render(unit, 1256, 256, out.list.List()), noErr);
  EXPECT_EQ(feed.calls, 2);
  // The removal named the second notifier's context, yet it is tag 1 that has gone, as the first
  // entry with that function.
  EXPECT_EQ(notes.calls, (Calls{{2, 4}, {2, 8}}));

  // A failing input: its status comes back, no post-render notification, and
  // the next call with the same time stamp pulls again.
  notes.calls.clear();
  // An arbitrary status, to show that the input's own code is handed back unchanged.
  feed.result = -1234;
  EXPECT_EQ(Render(unit, 1512, 256, out.list.List()), -1234);
  EXPECT_EQ(notes.calls, (Calls{{2, 4}}));
  feed.result = noErr;
  EXPECT_EQ(Render(unit, 1512, 256, out.list.List()), noErr);
  // One pull for time 1000, one for 1256, then two for 1512: the failed one, which Feed counts
  // too, and the repeat. Had the failed block been remembered as pulled, this would be 3.
  EXPECT_EQ(feed.calls, 4);
  ExpectSignal(out.data[0], 0, 1512, 256);
}

TEST(Render, HostBufferListsOfEveryShape) {
  TestUnit unit;
  unit.Initialize();
  PassThrough(unit);
  Feed feed;
  feed.Attach(unit);

  // Null data: the buffers are pointed at the adapter's own scratch.
  BufferList empty(2);
  // The host may leave the size at 0 together with the null pointer; the render fills in both,
  // here 128 * 4 = 512 bytes.
  empty[0] = AudioBuffer{1, 0, nullptr};
  empty[1] = AudioBuffer{1, 0, nullptr};
  ASSERT_EQ(Render(unit, 0, 128, empty.List()), noErr);
  for (UInt32 k = 0; k < 2; ++k) {
    ASSERT_NE(empty[k].mData, nullptr);
    EXPECT_EQ(empty[k].mDataByteSize, 128u * 4);
    const auto* data = static_cast<const float*>(empty[k].mData);
    // Copied into a vector only because ExpectSignal takes one. The samples belong to the adapter,
    // so they are read before the next render.
    ExpectSignal(std::vector<float>(data, data + 128), k, 0, 128);
  }
  // Each channel needs scratch of its own, or the second would overwrite the first.
  EXPECT_NE(empty[0].mData, empty[1].mData);

  // More buffers than the bus has channels: the extra ones get silence and
  // nothing is written past them.
  Outputs three(3, 128);
  ASSERT_EQ(Render(unit, 128, 128, three.list.List()), noErr);
  ExpectSignal(three.data[0], 0, 128, 128);
  ExpectSignal(three.data[1], 1, 128, 128);
  // The extra buffer began as 9.0, so the zeros were really written and not just left there.
  EXPECT_EQ(three.data[2], std::vector<float>(128, 0.0f));
  BufferList nulls(4);
  for (UInt32 k = 0; k < 4; ++k) nulls[k] = AudioBuffer{1, 0, nullptr};
  ASSERT_EQ(Render(unit, 256, 128, nulls.List()), noErr);
  // Starts at 2 because the first two buffers carry the channels, checked above. The extra null
  // buffers must also be given memory, and it must hold silence.
  for (UInt32 k = 2; k < 4; ++k) {
    const auto* data = static_cast<const float*>(nulls[k].mData);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::vector<float>(data, data + 128), std::vector<float>(128, 0.0f));
  }

  // One buffer: only the first channel goes out.
  Outputs one(1, 64);
  ASSERT_EQ(Render(unit, 384, 64, one.list.List()), noErr);
  ExpectSignal(one.data[0], 0, 384, 64);
}

TEST(Render, BypassAndRenderCallbackChanges) {
  TestUnit unit;
  unit.Initialize();
  Feed feed;
  feed.Attach(unit);
  Outputs out(2, 64);
  ASSERT_EQ(Render(unit, 0, 64, out.list.List()), noErr);
  // The input was pulled, but with no note sounding the gate is shut and the output is exactly
  // zero, not merely quiet.
  EXPECT_EQ(out.data[0], std::vector<float>(64, 0.0f));  // no note: silence

  ASSERT_EQ(unit.Set(kAudioUnitProperty_BypassEffect, kGlobal, 0, UInt32(1)), noErr);
  ASSERT_EQ(Render(unit, 64, 64, out.list.List()), noErr);
  // Bypass sends the input straight out although the gate is still shut, which sets it apart from
  // the silence just before.
  ExpectSignal(out.data[0], 0, 64, 64);
  ExpectSignal(out.data[1], 1, 64, 64);
  ASSERT_EQ(unit.Set(kAudioUnitProperty_BypassEffect, kGlobal, 0, UInt32(0)), noErr);

  // A callback replaced by none leaves the input unconnected.
  const AURenderCallbackStruct none = {nullptr, nullptr};
  ASSERT_EQ(unit.Set(kAudioUnitProperty_SetRenderCallback, kInput, 0, none), noErr);
  ASSERT_EQ(unit.SetParam(8, 1.0f), noErr);
  ASSERT_EQ(Render(unit, 128, 64, out.list.List()), noErr);
  // The renders at 0 and 64 pulled the feed. The third succeeded without an input and left the
  // count at 2.
  EXPECT_EQ(feed.calls, 2);
  // The wrong scope and an input bus that does not exist are refused with the same status.
  EXPECT_EQ(unit.Set(kAudioUnitProperty_SetRenderCallback, kGlobal, 0, none), kAudioUnitErr_InvalidProperty);
  EXPECT_EQ(unit.Set(kAudioUnitProperty_SetRenderCallback, kInput, 1, none), kAudioUnitErr_InvalidProperty);
}

// Notes played while bypassed still reach the processor at their frames: a
// note begun during the bypass holds the gate open when it ends, and one
// released during it has closed the gate.
TEST(Render, NotesPlayedWhileBypassedStillCount) {
  TestUnit unit;
  unit.Initialize();
  Feed feed;
  feed.Attach(unit);
  // A short release lets the tail die within the 40 blocks rendered below: 40 * 64 = 2560 frames,
  // about 58 ms at 44100 Hz.
  ASSERT_EQ(unit.SetParam(3, 20.0f), noErr);  // release 20 ms
  Outputs out(2, 64);
  double time = 0;
  // Time moves on by 64 with every block and carries over between calls, so each render is a new
  // block that pulls new input. Afterwards the buffers hold only the last block.
  auto render = [&](int blocks) {
    for (int b = 0; b < blocks; ++b, time += 64) ASSERT_EQ(Render(unit, time, 64, out.list.List()), noErr);
  };
  auto bypass = [&](UInt32 on) { ASSERT_EQ(unit.Set(kAudioUnitProperty_BypassEffect, kGlobal, 0, on), noErr); };

  bypass(1);
  // A note-on for frame 50, inside the single block of 64 that is rendered while bypassed.
  ASSERT_EQ(MusicDeviceMIDIEvent(unit.unit, 0x90, 60, 100, 50), noErr);
  render(1);
  ExpectSignal(out.data[0], 0, 0, 64);
  bypass(0);
  render(40);
  // After 58 ms a 20 ms release would have ended, so sound here means that the note is still held
  // and is not just fading.
  EXPECT_NE(out.data[0], std::vector<float>(64, 0.0f));  // held open

  bypass(1);
  // The matching note-off, at frame 10 of the one bypassed block. If it were lost, the gate would
  // stay open and the last block would not be silent.
  ASSERT_EQ(MusicDeviceMIDIEvent(unit.unit, 0x80, 60, 0, 10), noErr);
  render(1);
  bypass(0);
  render(40);
  EXPECT_EQ(out.data[0], std::vector<float>(64, 0.0f));  // released during the bypass
  EXPECT_EQ(out.data[1], std::vector<float>(64, 0.0f));
}

TEST(Render, ThroughAConnectionFromAnotherUnit) {
  TestUnit source;
  TestUnit dest;
  source.Initialize();
  dest.Initialize();
  PassThrough(source);
  PassThrough(dest);
  Feed feed;
  // Only the source has a callback, so the count tells whether a render of the destination reached
  // through the connection.
  feed.Attach(source);

  // A source output that does not exist: refused, nothing connected.
  AudioUnitConnection connection = {source.unit, 3, 0};
  EXPECT_EQ(dest.Set(kAudioUnitProperty_MakeConnection, kInput, 0, connection), kAudioUnitErr_InvalidProperty);
  // Now the source output is valid, but the destination's input bus is 1 while the property is set
  // on bus 0.
  connection = {source.unit, 0, 1};
  EXPECT_EQ(dest.Set(kAudioUnitProperty_MakeConnection, kInput, 0, connection), kAudioUnitErr_InvalidProperty);
  Outputs out(2, 200);
  ASSERT_EQ(Render(dest, 0, 200, out.list.List()), noErr);
  // The destination rendered without an input, so neither refused connection was kept.
  EXPECT_EQ(feed.calls, 0);

  connection = {source.unit, 0, 0};
  ASSERT_EQ(dest.Set(kAudioUnitProperty_MakeConnection, kInput, 0, connection), noErr);
  ASSERT_EQ(Render(dest, 200, 200, out.list.List()), noErr);
  EXPECT_EQ(feed.calls, 1);
  // The signal passed through both units, each at gain 1, so it still matches bit for bit.
  ExpectSignal(out.data[0], 0, 200, 200);
  ExpectSignal(out.data[1], 1, 200, 200);

  // A disconnect.
  connection = {nullptr, 0, 0};
  ASSERT_EQ(dest.Set(kAudioUnitProperty_MakeConnection, kInput, 0, connection), noErr);
  ASSERT_EQ(Render(dest, 400, 200, out.list.List()), noErr);
  // The render after the disconnect succeeds and does not reach the source any more.
  EXPECT_EQ(feed.calls, 1);
}

TEST(Render, AConnectionCycleIsRefusedNotRecursed) {
  TestUnit unit;
  unit.Initialize();
  const AudioUnitConnection self = {unit.unit, 0, 0};
  // Setting the connection succeeds even though it points back at the unit; the cycle is found
  // only when a render follows it.
  ASSERT_EQ(unit.Set(kAudioUnitProperty_MakeConnection, kInput, 0, self), noErr);
  Outputs out(2, 64);
  EXPECT_EQ(Render(unit, 0, 64, out.list.List()), kBadValue);
}

// ---- host timing ----

struct Transport {
  Float64 beat = 0.0, tempo = 0.0, sample = 0.0, cycleStart = 0.0, cycleEnd = 0.0, downBeat = 0.0;
  Float32 numerator = 0.0f;
  UInt32 denominator = 0;
  Boolean playing = 0, cycling = 0;
};

// Writes through every pointer without testing it, as the two functions below do, so the caller
// has to supply them all.
OSStatus BeatAndTempo(void* user, Float64* beat, Float64* tempo) {
  auto* t = static_cast<Transport*>(user);
  *beat = t->beat;
  *tempo = t->tempo;
  return noErr;
}
OSStatus MusicalTime(void* user, UInt32* toNextBeat, Float32* numerator, UInt32* denominator, Float64* downBeat) {
  auto* t = static_cast<Transport*>(user);
  *toNextBeat = 0;
  *numerator = t->numerator;
  *denominator = t->denominator;
  *downBeat = t->downBeat;
  return noErr;
}
OSStatus TransportState(void* user, Boolean* playing, Boolean* changed, Float64* sample, Boolean* cycling,
                        Float64* cycleStart, Float64* cycleEnd) {
  auto* t = static_cast<Transport*>(user);
  *playing = t->playing;
  *changed = 0;
  *sample = t->sample;
  *cycling = t->cycling;
  *cycleStart = t->cycleStart;
  *cycleEnd = t->cycleEnd;
  return noErr;
}

// ---- changes from inside a render ----

// A host that changes a property through the entry from the rendering thread
// itself: from its input render callback (which also feeds the signal), from
// a pre-render or from a post-render notifier.
struct Reentry {
  enum From { kCallback, kPreRender, kPostRender };
  AudioUnit unit = nullptr;
  From from = kCallback;
  AudioUnitPropertyID id = 0;
  AudioUnitScope scope = kGlobal;
  // The new value as raw bytes, so that one type can carry a change of any property, whatever its
  // size.
  std::vector<unsigned char> value;
  OSStatus status = 1;  // not fired yet
  bool armed = true;

  template <typename T>
  void Change(AudioUnitPropertyID property, AudioUnitScope inScope, const T& v) {
    id = property;
    scope = inScope;
    value.resize(sizeof(T));
    // A byte copy, so T has to be a plain struct or number. Pointers inside it, such as those in
    // HostCallbackInfo, are copied as they are, and what they point at must outlive the render.
    std::memcpy(value.data(), &v, sizeof(T));
  }
  // Works once. The flag is cleared before the call, so a callback that runs again during the
  // change, or in a later render, does not repeat it.
  void Fire() {
    if (!armed) return;
    armed = false;
    status = AudioUnitSetProperty(unit, id, scope, 0, value.data(), UInt32(value.size()));
  }
  static OSStatus Input(void* context, AudioUnitRenderActionFlags*, const AudioTimeStamp* time, UInt32,
                        UInt32 frames, AudioBufferList* list) {
    auto* r = static_cast<Reentry*>(context);
    // The change comes before the fill, while the render is waiting for this input, and the signal
    // is supplied whatever the outcome.
    if (r->from == kCallback) r->Fire();
    FillSignal(time, frames, list);
    return noErr;
  }
  static OSStatus Notify(void* context, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*, UInt32, UInt32,
                         AudioBufferList*) {
    auto* r = static_cast<Reentry*>(context);
    // A notifier is called in both phases, so the flag has to match the chosen one. With kCallback
    // neither side holds and nothing is fired here.
    if ((r->from == kPreRender && (*flags & kAudioUnitRenderAction_PreRender)) ||
        (r->from == kPostRender && (*flags & kAudioUnitRenderAction_PostRender)))
      r->Fire();
    return noErr;
  }
  void Attach(const TestUnit& u) {
    // Both registrations keep a pointer to this object, so it must outlive the renders. They are
    // made outside a render, where setting the callback is still allowed.
    unit = u.unit;
    const AURenderCallbackStruct callback = {Input, this};
    ASSERT_EQ(u.Set(kAudioUnitProperty_SetRenderCallback, kInput, 0, callback), noErr);
    ASSERT_EQ(AudioUnitAddRenderNotify(u.unit, Notify, this), noErr);
  }
};

UInt32 MaxFrames(const TestUnit& unit) {
  UInt32 frames = 0;
  EXPECT_EQ(unit.Get(kAudioUnitProperty_MaximumFramesPerSlice, kGlobal, 0, &frames), noErr);
  return frames;
}

// Renders through the entry or through the function FastDispatch hands out.
OSStatus RenderVia(bool fast, const TestUnit& unit, double time, UInt32 frames, AudioBufferList* list) {
  if (!fast) return Render(unit, time, frames, list);
  AudioUnitRenderProc proc = nullptr;
  // For this property the element number carries the selector of the wanted function, not a bus.
  EXPECT_EQ(unit.Get(kAudioUnitProperty_FastDispatch, kGlobal, kAudioUnitRenderSelect, &proc), noErr);
  AudioUnitRenderActionFlags flags = 0;
  const AudioTimeStamp stamp = SampleTime(time);
  // The fast function takes the plug-in object itself and not the unit's handle, so this path goes
  // round the entry. The tests run both to show that they keep the same rules.
  return proc(unit.Plug(), &flags, &stamp, 0, frames, list);
}

TEST(RenderReentry, SliceSizeChangeFromTheRenderingThreadIsRefused) {
  for (const Reentry::From from : {Reentry::kCallback, Reentry::kPreRender, Reentry::kPostRender}) {
    for (const bool fast : {false, true}) {
      SCOPED_TRACE(testing::Message() << "from " << from << (fast ? ", fast render" : ", entry render"));
      TestUnit unit;
      unit.Initialize();
      PassThrough(unit);
      // Raises the limit so that the change to 1 would shrink the scratch memory while a block of
      // 4096 frames is using it.
      ASSERT_EQ(unit.Set(kAudioUnitProperty_MaximumFramesPerSlice, kGlobal, 0, UInt32(4096)), noErr);
      Reentry reentry;
      reentry.from = from;
      reentry.Change(kAudioUnitProperty_MaximumFramesPerSlice, kGlobal, UInt32(1));
      reentry.Attach(unit);
      // Null buffers make the output lie in the adapter's scratch, the memory that a slice size
      // change made during the render would disturb.
      BufferList nulls(2);
      nulls[0] = AudioBuffer{1, 0, nullptr};
      nulls[1] = AudioBuffer{1, 0, nullptr};
      ASSERT_EQ(RenderVia(fast, unit, 0, 4096, nulls.List()), noErr);
      EXPECT_EQ(reentry.status, kAudioUnitErr_CannotDoInCurrentContext);
      EXPECT_EQ(MaxFrames(unit), 4096u);
      for (UInt32 k = 0; k < 2; ++k) {
        const auto* data = static_cast<const float*>(nulls[k].mData);
        ASSERT_NE(data, nullptr);
        ExpectSignal(std::vector<float>(data, data + 4096), k, 0, 4096);
      }
      // Outside a render the same change is made.
      EXPECT_EQ(unit.Set(kAudioUnitProperty_MaximumFramesPerSlice, kGlobal, 0, UInt32(1)), noErr);
      EXPECT_EQ(MaxFrames(unit), 1u);
    }
  }
}

TEST(RenderReentry, EveryRenderPathChangeFromTheRenderingThreadIsRefusedAndChangesNothing) {
  Transport t;
  // Differs from the default of 120, so a tempo of 98 would show that the host callbacks had been
  // installed after all.
  t.tempo = 98.0;
  const HostCallbackInfo callbacks = {&t, BeatAndTempo, MusicalTime, TransportState, nullptr};
  const AudioUnitConnection disconnect = {nullptr, 0, 0};
  const AURenderCallbackStruct none = {nullptr, nullptr};
  struct Case {
    const char* name;
    // Loads the change into a Reentry. Some of these functions capture locals of the test by
    // reference, so they can be used only while the test runs.
    std::function<void(Reentry&)> arm;
  };
  const std::vector<Case> cases = {
      {"slice size", [](Reentry& r) { r.Change(kAudioUnitProperty_MaximumFramesPerSlice, kGlobal, UInt32(64)); }},
      {"sample rate", [](Reentry& r) { r.Change(kAudioUnitProperty_SampleRate, kGlobal, Float64(48000.0)); }},
      {"input format", [](Reentry& r) { r.Change(kAudioUnitProperty_StreamFormat, kInput, FloatFormat(2, 48000)); }},
      {"output format",
       [](Reentry& r) { r.Change(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, FloatFormat(2, 48000)); }},
      {"connection", [&](Reentry& r) { r.Change(kAudioUnitProperty_MakeConnection, kInput, disconnect); }},
      {"render callback", [&](Reentry& r) { r.Change(kAudioUnitProperty_SetRenderCallback, kInput, none); }},
      {"host callbacks", [&](Reentry& r) { r.Change(kAudioUnitProperty_HostCallbacks, kGlobal, callbacks); }},
  };
  for (const Case& c : cases) {
    for (const Reentry::From from : {Reentry::kCallback, Reentry::kPreRender, Reentry::kPostRender}) {
      SCOPED_TRACE(testing::Message() << c.name << " from " << from);
      TestUnit unit;
      unit.Initialize();
      PassThrough(unit);
      Reentry reentry;
      reentry.from = from;
      c.arm(reentry);
      reentry.Attach(unit);
      // 512 frames are more than the 64 that the slice size case asks for, so the second render
      // below would be refused if that change had been made.
      Outputs out(2, 512);
      ASSERT_EQ(Render(unit, 0, 512, out.list.List()), noErr);
      EXPECT_EQ(reentry.status, kAudioUnitErr_CannotDoInCurrentContext);

      // All the defaults are checked in every case, not only the one attacked, so a change that
      // disturbed another setting would show too.
      EXPECT_EQ(MaxFrames(unit), 1024u);
      Float64 rate = 0.0;
      EXPECT_EQ(unit.Get(kAudioUnitProperty_SampleRate, kGlobal, 0, &rate), noErr);
      EXPECT_EQ(rate, 44100.0);
      EXPECT_EQ(unit.Plug()->GetHostTempo(), 120.0);
      // The callback still feeds the input.
      ASSERT_EQ(Render(unit, 512, 512, out.list.List()), noErr);
      // If the connection or render callback case had taken effect, the input would be gone and
      // this signal missing.
      ExpectSignal(out.data[0], 0, 512, 512);
      ExpectSignal(out.data[1], 1, 512, 512);
    }
  }
}

TEST(RenderReentry, AChangeFromAnotherThreadWaitsForTheRenderAndIsMade) {
  TestUnit unit;
  unit.Initialize();
  PassThrough(unit);
  // The callback starts another thread that changes the slice size while
  // this one is still rendering.
  struct Starter {
    const TestUnit* unit;
    std::thread thread;
    OSStatus status = 1;
    static OSStatus Input(void* context, AudioUnitRenderActionFlags*, const AudioTimeStamp* time, UInt32,
                          UInt32 frames, AudioBufferList* list) {
      auto* s = static_cast<Starter*>(context);
      // Starts the thread only once: assigning to a std::thread that is still joinable ends the
      // program.
      if (!s->thread.joinable())
        s->thread = std::thread(
            [s] { s->status = s->unit->Set(kAudioUnitProperty_MaximumFramesPerSlice, kGlobal, 0, UInt32(256)); });
      // The callback must not wait for the thread it started. The change waits for this render to
      // finish, so a join here would block both.
      FillSignal(time, frames, list);
      return noErr;
    }
  } starter{&unit, {}};
  const AURenderCallbackStruct callback = {Starter::Input, &starter};
  ASSERT_EQ(unit.Set(kAudioUnitProperty_SetRenderCallback, kInput, 0, callback), noErr);
  Outputs out(2, 1024);
  ASSERT_EQ(Render(unit, 0, 1024, out.list.List()), noErr);
  // The whole block of 1024 frames comes out, although the limit of 256 was asked for in the
  // middle of it.
  ExpectSignal(out.data[0], 0, 0, 1024);
  // The join also makes the status written by the other thread visible here, so it has to come
  // before the checks.
  starter.thread.join();
  EXPECT_EQ(starter.status, noErr);
  EXPECT_EQ(MaxFrames(unit), 256u);
}

// A host that closes the unit from inside the unit's own render: the render
// runs to its end on the object it started with, which is then deleted (the
// sanitizers see any use after the delete, and a leak).
TEST(RenderReentry, CloseFromInsideTheRenderIsMadeWhenTheRenderReturns) {
  struct Closer {
    AudioUnit unit = nullptr;
    Reentry::From from = Reentry::kCallback;
    OSStatus status = 1;
    bool armed = true;
    void Fire() {
      if (!armed) return;
      // Cleared first because the render goes on after the close and may call back again; a second
      // close would be made on a dead handle.
      armed = false;
      status = CloseComponent(unit);
      // Every call on the closed instance is refused from here on.
      Float32 value = 0.0f;
      // The handle is refused at once, even though the object behind it is still finishing its
      // render.
      EXPECT_EQ(AudioUnitGetParameter(unit, 0, kGlobal, 0, &value), badComponentInstance);
    }
    static OSStatus Input(void* context, AudioUnitRenderActionFlags*, const AudioTimeStamp* time, UInt32,
                          UInt32 frames, AudioBufferList* list) {
      auto* c = static_cast<Closer*>(context);
      if (c->from == Reentry::kCallback) c->Fire();
      FillSignal(time, frames, list);
      return noErr;
    }
    static OSStatus Notify(void* context, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*, UInt32, UInt32,
                           AudioBufferList*) {
      auto* c = static_cast<Closer*>(context);
      if ((c->from == Reentry::kPreRender && (*flags & kAudioUnitRenderAction_PreRender)) ||
          (c->from == Reentry::kPostRender && (*flags & kAudioUnitRenderAction_PostRender)))
        c->Fire();
      return noErr;
    }
  };
  for (const Reentry::From from : {Reentry::kCallback, Reentry::kPreRender, Reentry::kPostRender}) {
    for (const bool fast : {false, true}) {
      SCOPED_TRACE(testing::Message() << "from " << from << (fast ? ", fast render" : ", entry render"));
      TestUnit unit;
      unit.Initialize();
      PassThrough(unit);
      Closer closer{unit.unit, from};
      const AURenderCallbackStruct callback = {Closer::Input, &closer};
      ASSERT_EQ(unit.Set(kAudioUnitProperty_SetRenderCallback, kInput, 0, callback), noErr);
      ASSERT_EQ(AudioUnitAddRenderNotify(unit.unit, Closer::Notify, &closer), noErr);
      Outputs out(2, 256);
      // Even when the close comes from the pre-render notifier, the rest of the render still pulls
      // the input, fills the buffers and returns noErr.
      EXPECT_EQ(RenderVia(fast, unit, 0, 256, out.list.List()), noErr);
      EXPECT_EQ(closer.status, noErr);
      ExpectSignal(out.data[0], 0, 0, 256);
      unit.unit = nullptr;  // closed by the host
    }
  }
}

TEST(HostTiming, DefaultsAndHostValues) {
  TestUnit unit;
  PluginAU* plug = unit.Plug();
  EXPECT_EQ(plug->GetHostTempo(), 120.0);
  EXPECT_EQ(plug->GetSamplePosition(), 0);
  // Starts at -1, which is no valid time signature, so that values left alone can be told from
  // values written.
  int numerator = -1, denominator = -1;
  plug->GetTimeSignature(&numerator, &denominator);
  EXPECT_EQ(numerator, -1);  // untouched without the host's function
  EXPECT_EQ(denominator, -1);

  Transport t;
  const HostCallbackInfo callbacks = {&t, BeatAndTempo, MusicalTime, TransportState, nullptr};
  ASSERT_EQ(unit.Set(kAudioUnitProperty_HostCallbacks, kGlobal, 0, callbacks), noErr);
  EXPECT_EQ(unit.Set(kAudioUnitProperty_HostCallbacks, kInput, 0, callbacks), kAudioUnitErr_InvalidProperty);
  t.tempo = 98.0;
  EXPECT_EQ(plug->GetHostTempo(), 98.0);
  t.tempo = 0.0;
  // A tempo of 0 is not taken over. The last usable one stays in force, not the default of 120.
  EXPECT_EQ(plug->GetHostTempo(), 98.0);
  t.sample = 10.4;
  EXPECT_EQ(plug->GetSamplePosition(), 10);
  t.sample = 10.5;
  // Positions are rounded to the nearest sample: 10.4 gives 10 and 10.5 gives 11. One too large
  // for the integer, such as 1e300, is held at INT32_MAX.
  EXPECT_EQ(plug->GetSamplePosition(), 11);
  t.sample = 1e300;
  EXPECT_EQ(plug->GetSamplePosition(), INT32_MAX);
  t.numerator = 6.9f;
  t.denominator = 8;
  plug->GetTimeSignature(&numerator, &denominator);
  // The numerator is cut off and not rounded, unlike the sample position: 6.9 gives 6.
  EXPECT_EQ(numerator, 6);
  EXPECT_EQ(denominator, 8);

  // Puts every field back to zero in place. The registered callbacks still point at this object,
  // so they report the new values from the next call.
  t = Transport{};
  t.tempo = 140.0;
  t.beat = 16.0;
  t.sample = 44100.0;
  t.cycleEnd = 32.0;
  t.playing = 1;
  t.numerator = 3.0f;
  t.denominator = 4;
  TransportInfo info;
  info.cycleStartPpq = -5.0;  // values the host does not give stay as they were
  plug->GetTransportInfo(&info);
  EXPECT_EQ(info.tempo, 140.0);
  EXPECT_EQ(info.ppqPosition, 16.0);
  EXPECT_EQ(info.samplePosition, 44100.0);
  // The host reported a cycle start of 0, which counts as not given, so the -5 set beforehand
  // remains. The cycle end of 32 is not zero and is taken.
  EXPECT_EQ(info.cycleStartPpq, -5.0);
  EXPECT_EQ(info.cycleEndPpq, 32.0);
  EXPECT_TRUE(info.playing);
  EXPECT_FALSE(info.cycling);
  EXPECT_EQ(info.numerator, 3);
  EXPECT_EQ(info.denominator, 4);
  EXPECT_EQ(info.lastBarPpq, 0.0);
}

}  // namespace
