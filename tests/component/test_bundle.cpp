// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// End to end through the bundle, as a host loads and drives it: the bundle's
// layout and exports, rendering a signal with notes over many block sizes
// against an independent computation of the gain, rendering through a
// connection from a second instance, bypass, the gain trace and the stored
// state.

#include <string>
#include <vector>

#include "BundleHost.h"
#include "host_au/AUCustomProperties.h"

namespace {

// Plays notes into opened instances and compares sound, gain trace and stored parameters with
// values worked out here. The events in kEvents go two ways: ExpectedGain runs them through
// ReferenceGain to get one gain per frame, and SendEvents passes them to the unit as MIDI with
// offsets from the block start. ExpectShaped brings both together by comparing the output with
// gain times Sample. The times in SetUpLinearEnvelope and ExpectedGain must therefore agree, and a
// block's events must be sent before that block is rendered.
enum Param : AudioUnitParameterID {
  kAttackTime = 0,
  kDecayTime = 1,
  kSustain = 2,
  kReleaseTime = 3,
  kAttackShape = 5,
  kReleaseShape = 6,
  kInverse = 8,
};

TEST(Bundle, LayoutIdentityAndExports) {
  Bundle& b = Bundle::Get();
  ASSERT_NE(b.bundle, nullptr);
  EXPECT_EQ(Text(CFBundleGetIdentifier(b.bundle)), "com.KorvelSound.audiounit.Quillon");
  EXPECT_EQ(Text(static_cast<CFStringRef>(CFBundleGetValueForInfoDictionaryKey(b.bundle, CFSTR("CFBundleExecutable")))),
            "Quillon");
  ASSERT_NE(b.description, nullptr);
  EXPECT_EQ(b.component.componentType, FourCC("aumf"));
  EXPECT_EQ(b.component.componentSubType, FourCC("Ksqn"));
  EXPECT_EQ(b.component.componentManufacturer, FourCC("Ksnd"));
  EXPECT_NE(b.registered, nullptr);
  // Compares references: the lookup by identifier must give the very bundle that was opened.
  EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("com.KorvelSound.audiounit.Quillon")), b.bundle);

  // Only the entry is exported: the framework's and the plug-in's symbols stay inside.
  EXPECT_NE(CFBundleGetFunctionPointerForName(b.bundle, CFSTR("Quillon_Entry")), nullptr);
  // These are mangled C++ names, which change with a function's signature. Once a name is out of
  // date, the lookup gives null whether or not the function is exported.
  for (CFStringRef hidden : {CFSTR("_Z12CreatePluginv"), CFSTR("_ZN8PluginAU10RenderProcEPvPjPK14AudioTimeStampjjP15AudioBufferList"),
                             CFSTR("_ZN10PluginBase8RunBlockEi")})
    EXPECT_EQ(CFBundleGetFunctionPointerForName(b.bundle, hidden), nullptr) << Text(hidden);
}

// The gain Quillon applies, computed plainly for linear ("[digital]") shapes
// with a full sustain and the default bottom level (silence).
class ReferenceGain {
public:
  // Times become whole samples by truncation: at 44100 Hz, 5 ms is 220.5 samples, so the release
  // step is -1/220. Each time must come to at least one sample.
  ReferenceGain(double rate, double attackMs, double decayMs, double releaseMs)
      : mAttackStep(1.0 / int(rate * 0.001 * attackMs)),
        mDecayStep(-1.0 / int(rate * 0.001 * decayMs)),
        mReleaseStep(-1.0 / int(rate * 0.001 * releaseMs)) {}

  void NoteOn(int velocity) {
    if (velocity == 0) return NoteOff();
    // Only the first held note starts the attack; further ones just raise the count. mLevel is not
    // reset, so a note during a release rises from the level reached.
    if (mHeld++ == 0) mStage = kAttack;
  }
  void NoteOff() {
    // Only the last held note starts the release. A note-off with nothing held takes the count to
    // -1, and the next line puts it back to 0.
    if (mHeld-- > 1) return;
    mHeld = 0;
    if (mStage != kIdle) mStage = kRelease;
  }
  // Moves the envelope by one sample and then returns its gain, so it must be called exactly once
  // per frame. A note-on at frame 100 already gives 1/441 at frame 100.
  double Next() {
    switch (mStage) {
      case kIdle:
        mLevel = 0.0;
        break;
      case kAttack:
        mLevel += mAttackStep;
        // The overshoot is cut to 1.0, and the decay begins with the next call.
        if (mLevel >= 1.0) mLevel = 1.0, mStage = kDecay;
        break;
      case kDecay:
        mLevel += mDecayStep;
        // With full sustain the first decay step falls below 1.0 and is set back at once, so the
        // decay lasts one frame whatever its time.
        if (mLevel <= 1.0) mLevel = 1.0, mStage = kSustaining;
        break;
      case kSustaining:
        mLevel = 1.0;
        break;
      case kRelease:
        mLevel += mReleaseStep;
        if (mLevel <= 0.0) mLevel = 0.0, mStage = kIdle;
        break;
    }
    // In exact arithmetic this equals mLevel: 0.25 gives -0.75 + 1.0 = 0.25. The gain trace is
    // compared for equality, so rewriting the formula could round differently and fail there.
    return (0.0 - 1.0) * (1.0 - mLevel) + 1.0;  // bottom gain 0, not inverted
  }

private:
  enum Stage { kIdle, kAttack, kDecay, kSustaining, kRelease };
  double mAttackStep, mDecayStep, mReleaseStep;
  Stage mStage = kIdle;
  double mLevel = 0.0;
  // Notes held on all channels together; it never stays below 0.
  int mHeld = 0;
};

struct NoteEvent {
  // Counted from the start of the whole render, not of a block. Lists must be sorted by it, since
  // both readers walk them once, forwards.
  int frame;
  UInt32 status, data1, data2;
};

// Two overlapping notes, then a note ended by a note-on of velocity 0 during
// its attack.
const std::vector<NoteEvent> kEvents = {
    {100, 0x90, 60, 100}, {300, 0x91, 64, 90}, {700, 0x80, 60, 0}, {1500, 0x81, 64, 0},
    {1800, 0x90, 67, 127}, {2100, 0x90, 67, 0},
};
// Leaves room for the last release: it starts at frame 2100 from 300/441, about 0.68, and needs
// some 150 of the 220 steps, so the level is 0 by about frame 2250.
constexpr int kTotalFrames = 2600;

// The decay time is not set here, because with full sustain it has no effect on the expected gain.
void SetUpLinearEnvelope(HostedUnit& host) {
  host.SetParam(kAttackTime, 10.0f);   // 441 samples
  host.SetParam(kReleaseTime, 5.0f);   // 220 samples
  host.SetParam(kSustain, 100.0f);
  host.SetParam(kAttackShape, 2.0f);   // [digital]
  host.SetParam(kReleaseShape, 2.0f);  // [digital]
}

// The gain for every frame of the render.
std::vector<double> ExpectedGain(const std::vector<NoteEvent>& events, int total) {
  ReferenceGain gain(44100.0, 10.0, 100.0, 5.0);
  std::vector<double> out(total);
  std::size_t next = 0;
  for (int f = 0; f < total; ++f) {
    // Events due at frame f are applied before Next, so they already count for that frame, and
    // several at one frame apply in list order.
    for (; next < events.size() && events[next].frame <= f; ++next) {
      const NoteEvent& e = events[next];
      // The mask drops the channel, so 0x91 at frame 300 counts as a second held note beside 0x90
      // at frame 100. The note-off at 700 then leaves one held, and the release waits until 1500.
      if ((e.status & 0xF0) == 0x90) gain.NoteOn(int(e.data2));
      if ((e.status & 0xF0) == 0x80) gain.NoteOff();
    }
    out[f] = gain.Next();
  }
  return out;
}

// Uses the index in out as the sample time, so the render must start at time 0 and run without
// gaps.
void ExpectShaped(const std::vector<float>& out, UInt32 channel, const std::vector<double>& gain) {
  for (std::size_t f = 0; f < gain.size(); ++f)
    ASSERT_NEAR(out[f], float(gain[f] * double(Sample(channel, double(f)))), 1e-6) << "channel " << channel
                                                                                 << " frame " << f;
}

// Sends the events of [from, to) with offsets from blockStart.
void SendEvents(HostedUnit& host, int blockStart, int from, int to, std::size_t& next) {
  // next belongs to the caller and carries over from block to block, so each event is sent once.
  for (; next < kEvents.size() && kEvents[next].frame < to; ++next) {
    const NoteEvent& e = kEvents[next];
    // An event before this block would mean that an earlier call missed it, and its offset would
    // be negative.
    ASSERT_GE(e.frame, from);
    ASSERT_EQ(MusicDeviceMIDIEvent(host.unit, e.status, e.data1, e.data2, UInt32(e.frame - blockStart)), noErr);
  }
}

TEST(Render, NotesShapeTheSignalAtEveryBlockSize) {
  struct Case {
    UInt32 block;
    bool early;  // events sent one block ahead, with offsets beyond the block
  };
  // Block 1 puts every event at offset 0, 37 does not divide 2600 and leaves a last block of 10
  // frames, and 4096 renders everything in one call. In the early case of 64, the first call
  // covers events up to frame 127, so the note at 100 is sent with offset 100 while only frames 0
  // to 63 are rendered.
  const Case cases[] = {{1, false}, {37, false}, {512, false}, {4096, false}, {64, true}, {333, true}, {1, true}};
  const std::vector<double> gain = ExpectedGain(kEvents, kTotalFrames);
  for (const Case& c : cases) {
    SCOPED_TRACE("block " + std::to_string(c.block) + (c.early ? " early" : ""));
    // A new instance for each case, so no envelope state or pending event carries over.
    HostedUnit host;
    host.Prepare();
    SetUpLinearEnvelope(host);
    host.Initialize();
    std::vector<float> left(kTotalFrames), right(kTotalFrames);
    std::size_t next = 0;
    for (int start = 0; start < kTotalFrames; start += int(c.block)) {
      const UInt32 frames = std::min<UInt32>(c.block, UInt32(kTotalFrames - start));
      SendEvents(host, start, start, start + int(frames) * (c.early ? 2 : 1), next);
      ASSERT_EQ(host.Render(start, frames, left.data() + start, right.data() + start), noErr);
    }
    ExpectShaped(left, 0, gain);
    ExpectShaped(right, 1, gain);
  }
  // The course itself: silent before the first note, rising from it, full in
  // the sustain, silent again after the releases.
  EXPECT_EQ(gain[99], 0.0);
  EXPECT_NEAR(gain[100], 1.0 / 441, 1e-12);
  EXPECT_EQ(gain[1000], 1.0);
  EXPECT_EQ(gain[1750], 0.0);
  // The attack from frame 1800 has made 300 of 441 steps by frame 2099, about 0.68, so the release
  // that follows starts below full level.
  EXPECT_GT(gain[2099], 0.6);
  EXPECT_EQ(gain[2500], 0.0);
}

TEST(Render, ThroughAConnectionFromASecondInstance) {
  HostedUnit upstream;
  upstream.Prepare();
  upstream.SetParam(kInverse, 1.0f);  // no notes: gain 1, the signal passes
  upstream.Initialize();
  // Declared after upstream and so destroyed first: the connection never outlives its source.
  HostedUnit host;
  // No callback is set here; the input comes through the connection made below.
  host.Prepare(false);
  const AudioUnitConnection connection = {upstream.unit, 0, 0};
  ASSERT_EQ(AudioUnitSetProperty(host.unit, kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, 0, &connection,
                                 sizeof(connection)),
            noErr);
  SetUpLinearEnvelope(host);
  host.Initialize();

  const std::vector<double> gain = ExpectedGain(kEvents, kTotalFrames);
  std::vector<float> left(kTotalFrames), right(kTotalFrames);
  std::size_t next = 0;
  constexpr UInt32 kBlock = 256;
  int blocks = 0;
  for (int start = 0; start < kTotalFrames; start += int(kBlock), ++blocks) {
    const UInt32 frames = std::min<UInt32>(kBlock, UInt32(kTotalFrames - start));
    SendEvents(host, start, start, start + int(frames), next);
    ASSERT_EQ(host.Render(start, frames, left.data() + start, right.data() + start), noErr);
  }
  // The source must be pulled exactly once per block, 11 times here: ten blocks of 256 frames and
  // one of 40.
  EXPECT_EQ(upstream.feed.calls, blocks);
  ExpectShaped(left, 0, gain);
  ExpectShaped(right, 1, gain);
}

TEST(Render, BypassPassesTheInputUnchanged) {
  HostedUnit host;
  host.Prepare();
  SetUpLinearEnvelope(host);
  host.Initialize();
  const UInt32 bypass = 1;
  ASSERT_EQ(AudioUnitSetProperty(host.unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &bypass,
                                 sizeof(bypass)),
            noErr);
  std::vector<float> left(512), right(512);
  // Without bypass this envelope would silence the frames before the note and fade in from frame
  // 10, so the exact comparison below shows that it is left out.
  ASSERT_EQ(MusicDeviceMIDIEvent(host.unit, 0x90, 60, 100, 10), noErr);
  ASSERT_EQ(host.Render(0, 512, left.data(), right.data()), noErr);
  for (UInt32 i = 0; i < 512; ++i) {
    ASSERT_EQ(left[i], Sample(0, i));
    ASSERT_EQ(right[i], Sample(1, i));
  }
}

// The trace's frames of the last render call, as a host reads them.
std::vector<float> TraceOf(HostedUnit& host) {
  UInt32 size = 0;
  Boolean writable = true;
  EXPECT_EQ(AudioUnitGetPropertyInfo(host.unit, kPluginAUProperty_GainTraceFrames, kAudioUnitScope_Global, 0, &size,
                                     &writable),
            noErr);
  EXPECT_FALSE(writable);
  // The fill of -1 lies outside the gain range of 0 to 1, so an entry that was not written stands
  // out.
  std::vector<float> trace(size / sizeof(float) + 4, -1.0f);  // room to spare: the size says what was written
  UInt32 capacity = static_cast<UInt32>(trace.size() * sizeof(float));
  EXPECT_EQ(AudioUnitGetProperty(host.unit, kPluginAUProperty_GainTraceFrames, kAudioUnitScope_Global, 0,
                                 trace.data(), &capacity),
            noErr);
  // The buffer offered is four floats larger than the trace, so the unit must have written back
  // the real size.
  EXPECT_EQ(capacity, size);
  trace.resize(capacity / sizeof(float));
  return trace;
}

// Returns the status instead of asserting it, so that refusals can be tested as well.
OSStatus SetTrace(HostedUnit& host, UInt32 on, AudioUnitScope scope = kAudioUnitScope_Global) {
  return AudioUnitSetProperty(host.unit, kPluginAUProperty_GainTrace, scope, 0, &on, sizeof on);
}

TEST(Render, GainTraceHoldsTheGainOfEveryFrame) {
  const std::vector<double> gain = ExpectedGain(kEvents, kTotalFrames);
  for (UInt32 block : {1u, 333u, 4096u}) {
    SCOPED_TRACE("block " + std::to_string(block));
    HostedUnit host;
    host.Prepare();
    SetUpLinearEnvelope(host);
    host.Initialize();
    ASSERT_EQ(SetTrace(host, 1), noErr);
    EXPECT_TRUE(TraceOf(host).empty());  // nothing rendered yet
    std::vector<float> left(kTotalFrames), right(kTotalFrames);
    std::size_t next = 0;
    for (int start = 0; start < kTotalFrames; start += int(block)) {
      const UInt32 frames = std::min<UInt32>(block, UInt32(kTotalFrames - start));
      SendEvents(host, start, start, start + int(frames), next);
      ASSERT_EQ(host.Render(start, frames, left.data() + start, right.data() + start), noErr);
      const std::vector<float> trace = TraceOf(host);
      // The trace covers the last render call alone, so its length follows the block, including a
      // shorter last one.
      ASSERT_EQ(trace.size(), frames);
      // Compared for equality, without the tolerance that ExpectShaped allows the sound.
      for (UInt32 i = 0; i < frames; ++i)
        ASSERT_EQ(trace[i], float(gain[start + i])) << "frame " << start + i;
    }
    ExpectShaped(left, 0, gain);  // tracing changes nothing of the sound
  }
}

TEST(Render, GainTraceSwitchingBypassAndRefusals) {
  HostedUnit host;
  host.Prepare();
  SetUpLinearEnvelope(host);
  host.Initialize();
  std::vector<float> left(512), right(512);
  // Starts at a value that is neither on nor off, so reading 0 shows that the property was
  // written.
  UInt32 on = 7;
  UInt32 size = sizeof on;
  ASSERT_EQ(AudioUnitGetProperty(host.unit, kPluginAUProperty_GainTrace, kAudioUnitScope_Global, 0, &on, &size), noErr);
  EXPECT_EQ(on, 0u);  // off until a host turns it on
  ASSERT_EQ(host.Render(0, 512, left.data(), right.data()), noErr);
  EXPECT_TRUE(TraceOf(host).empty());

  EXPECT_EQ(SetTrace(host, 1, kAudioUnitScope_Input), kAudioUnitErr_InvalidProperty);
  // Two bytes where the property takes a UInt32.
  const UInt16 shortValue = 1;
  EXPECT_EQ(AudioUnitSetProperty(host.unit, kPluginAUProperty_GainTrace, kAudioUnitScope_Global, 0, &shortValue,
                                 sizeof shortValue),
            kAudioUnitErr_InvalidPropertyValue);
  ASSERT_EQ(SetTrace(host, 1), noErr);
  // Sample times go on without a gap: 512 + 100 = 612, then 612 + 64 = 676.
  ASSERT_EQ(host.Render(512, 100, left.data(), right.data()), noErr);
  std::vector<float> trace = TraceOf(host);
  ASSERT_EQ(trace.size(), 100u);
  EXPECT_EQ(trace[50], 0.0f);  // no note: the bottom level
  // A host buffer too small for the frames is refused, not overrun.
  float small[10];
  // Room for 10 floats, while the trace holds 100.
  UInt32 capacity = sizeof small;
  EXPECT_EQ(AudioUnitGetProperty(host.unit, kPluginAUProperty_GainTraceFrames, kAudioUnitScope_Global, 0, small,
                                 &capacity),
            kAudioUnitErr_InvalidPropertyValue);

  // Bypassed, the input passes unchanged: gain 1.
  const UInt32 bypass = 1;
  ASSERT_EQ(AudioUnitSetProperty(host.unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &bypass,
                                 sizeof(bypass)),
            noErr);
  ASSERT_EQ(host.Render(612, 64, left.data(), right.data()), noErr);
  trace = TraceOf(host);
  ASSERT_EQ(trace.size(), 64u);
  // No note is held, so the envelope itself would give 0; the trace must report what was applied
  // to the sound.
  for (float g : trace) ASSERT_EQ(g, 1.0f);

  ASSERT_EQ(SetTrace(host, 0), noErr);
  ASSERT_EQ(host.Render(676, 64, left.data(), right.data()), noErr);
  // The frames of the bypassed render must not linger once tracing is off.
  EXPECT_TRUE(TraceOf(host).empty());
}

TEST(State, ClassInfoRoundTripAndRefusal) {
  // Neither prepared nor initialized: the state must work on an instance that has just been
  // opened.
  HostedUnit host;
  host.SetParam(kAttackTime, 321.0f);
  host.SetParam(kSustain, 42.5f);
  CFPropertyListRef saved = nullptr;
  UInt32 size = sizeof(saved);
  // The caller owns the list it gets back and releases it.
  ASSERT_EQ(AudioUnitGetProperty(host.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &saved, &size),
            noErr);
  // Moves both parameters away from the saved values, so that a refused state and a restored one
  // can be told apart.
  host.SetParam(kAttackTime, 1.0f);
  host.SetParam(kSustain, 1.0f);

  // A state made for another component changes nothing.
  CFMutableDictionaryRef foreign = CFDictionaryCreateMutableCopy(nullptr, 0, static_cast<CFDictionaryRef>(saved));
  const SInt32 otherSubtype = SInt32(FourCC("Xsqn"));
  CFNumberRef number = CFNumberCreate(nullptr, kCFNumberSInt32Type, &otherSubtype);
  CFDictionarySetValue(foreign, CFSTR("subtype"), number);
  CFRelease(number);
  // The property takes the address of a CFPropertyListRef, hence the variable.
  CFPropertyListRef plist = foreign;
  EXPECT_EQ(AudioUnitSetProperty(host.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &plist,
                                 sizeof(plist)),
            kAudioUnitErr_InvalidPropertyValue);
  // Both must keep 1.0: a refused state may not be applied in part.
  EXPECT_EQ(host.Param(kAttackTime), 1.0f);
  EXPECT_EQ(host.Param(kSustain), 1.0f);
  CFRelease(foreign);

  ASSERT_EQ(AudioUnitSetProperty(host.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &saved,
                                 sizeof(saved)),
            noErr);
  EXPECT_EQ(host.Param(kAttackTime), 321.0f);
  EXPECT_EQ(host.Param(kSustain), 42.5f);
  CFRelease(saved);

  // A second instance takes the state too.
  HostedUnit other;
  // The first list has been released, so saved can take a new one.
  ASSERT_EQ(AudioUnitGetProperty(host.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &saved, &size),
            noErr);
  ASSERT_EQ(AudioUnitSetProperty(other.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &saved,
                                 sizeof(saved)),
            noErr);
  EXPECT_EQ(other.Param(kAttackTime), 321.0f);
  CFRelease(saved);
}

}  // namespace
