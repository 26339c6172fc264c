// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "plugin/Quillon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <new>

#include "QuillonVersion.h"
#include "core/FourCC.h"
#include "core/SampleLoop.h"

// Threads.  Every handler (OnMidiMessage, OnParameterChange, OnReset) runs with
// the plug-in lock held, but a host that renders through the direct render
// function runs ProcessAudio without it, and LV2 run() hands over its control
// changes and MIDI on the audio thread without it (the InRun handlers).  The
// audio lock (a spin lock) closes that gap: ProcessAudio holds it for the whole
// block, and the handlers hold it only around their brief, allocation-free
// writes to what the block reads (the envelope, the queue, the counters and
// flags).  Anything that allocates is done before taking it: a larger MIDI
// queue is built outside and swapped in under it, and the old storage is freed
// after.  The audio thread therefore never waits for an allocation, and a
// handler waits at most for one block.

namespace {

// major << 16 | minor << 8 | patch, from the project's version.
static_assert(QUILLON_VERSION_MINOR < 256 && QUILLON_VERSION_PATCH < 256, "the packed version has a byte each");
constexpr int32_t kVersion = QUILLON_VERSION_MAJOR << 16 | QUILLON_VERSION_MINOR << 8 | QUILLON_VERSION_PATCH;

// The gains of a moving stretch's envelope values for the host's gain trace:
// the same expression the block applies, so the same values.
// The gain for an envelope value: from the bottom level at 0 to unity at 1,
// or the other way round with "inverse".
inline double GainOf(double e, bool inverse, double bottomMinusOne) {
  return inverse ? bottomMinusOne * e + 1.0 : bottomMinusOne * (1.0 - e) + 1.0;
}

// Channel pressure (0..1) lifts the envelope towards 1 in decay and sustain
// (the stage after the sample's step), when aftertouch is on.
inline double Lifted(double e, int32_t stage, bool aftertouch, double pressure) {
  if (aftertouch && (stage == EnvelopeGenerator::Decay || stage == EnvelopeGenerator::Sustain))
    return e + (1.0 - e) * pressure;
  return e;
}

QUILLON_SAMPLE_LOOP void TraceGains(const double* __restrict envelope, int count, bool inverse,
                                    double bottomMinusOne, float* __restrict out) {
  if (inverse)
    for (int k = 0; k < count; ++k) out[k] = static_cast<float>(GainOf(envelope[k], true, bottomMinusOne));
  else
    for (int k = 0; k < count; ++k) out[k] = static_cast<float>(GainOf(envelope[k], false, bottomMinusOne));
}

// A constant gain over a stretch of the host's single-precision samples,
// rounded as the double-precision path rounds it: widened, multiplied, then
// narrowed.  Where the gain is itself a float (0 and 1 among them: the idle
// gate's bottom level and unity) the product of two floats is exact in
// double precision, so that path rounds once, exactly as a float multiply
// does: those stretches multiply in single precision, twice the samples per
// instruction.  Kernels for separate buffers and for one buffer in place,
// and one for both channels at once in each case.
QUILLON_SAMPLE_LOOP void ScaleSeparate(double g, const float* __restrict in, float* __restrict out, int n) {
  for (int k = 0; k < n; ++k) out[k] = static_cast<float>(g * static_cast<double>(in[k]));
}

QUILLON_SAMPLE_LOOP void ScaleInPlace(double g, float* __restrict samples, int n) {
  for (int k = 0; k < n; ++k) samples[k] = static_cast<float>(g * static_cast<double>(samples[k]));
}

QUILLON_SAMPLE_LOOP void ScaleSeparateStereo(double g, const float* __restrict in0, const float* __restrict in1,
                                             float* __restrict out0, float* __restrict out1, int n) {
  for (int k = 0; k < n; ++k) {
    out0[k] = static_cast<float>(g * static_cast<double>(in0[k]));
    out1[k] = static_cast<float>(g * static_cast<double>(in1[k]));
  }
}

QUILLON_SAMPLE_LOOP void ScaleInPlaceStereo(double g, float* __restrict samples0, float* __restrict samples1,
                                            int n) {
  for (int k = 0; k < n; ++k) {
    samples0[k] = static_cast<float>(g * static_cast<double>(samples0[k]));
    samples1[k] = static_cast<float>(g * static_cast<double>(samples1[k]));
  }
}

QUILLON_SAMPLE_LOOP void ScaleSeparate(float g, const float* __restrict in, float* __restrict out, int n) {
  for (int k = 0; k < n; ++k) out[k] = g * in[k];
}

QUILLON_SAMPLE_LOOP void ScaleInPlace(float g, float* __restrict samples, int n) {
  for (int k = 0; k < n; ++k) samples[k] = g * samples[k];
}

QUILLON_SAMPLE_LOOP void ScaleSeparateStereo(float g, const float* __restrict in0, const float* __restrict in1,
                                             float* __restrict out0, float* __restrict out1, int n) {
  for (int k = 0; k < n; ++k) {
    out0[k] = g * in0[k];
    out1[k] = g * in1[k];
  }
}

QUILLON_SAMPLE_LOOP void ScaleInPlaceStereo(float g, float* __restrict samples0, float* __restrict samples1,
                                            int n) {
  for (int k = 0; k < n; ++k) {
    samples0[k] = g * samples0[k];
    samples1[k] = g * samples1[k];
  }
}

inline float Scaled(double g, float x) { return static_cast<float>(g * static_cast<double>(x)); }
inline float Scaled(float g, float x) { return g * x; }

bool Overlap(const float* a, const float* b, int n) { return a < b + n && b < a + n; }

template <typename Gain>
void ScaleChannel(Gain g, const float* in, float* out, int n) {
  if (!out) return;
  if (in == out) {
    ScaleInPlace(g, out, n);
  } else if (!Overlap(in, out, n)) {
    ScaleSeparate(g, in, out, n);
  } else {
    for (int k = 0; k < n; ++k) out[k] = Scaled(g, in[k]);
  }
}

// Any layout: the two common ones in one pass; else both channels one after
// the other, unless the first output overlaps the second input: then frame
// by frame, each frame read before it is written.
template <typename Gain>
void ScaleStereoAt(Gain g, const float* in0, const float* in1, float* out0, float* out1, int n) {
  if (out0 && out1 && !Overlap(out0, out1, n) && !Overlap(in0, out1, n) && !Overlap(in1, out0, n)) {
    if (!Overlap(in0, out0, n) && !Overlap(in1, out1, n)) {
      ScaleSeparateStereo(g, in0, in1, out0, out1, n);
      return;
    }
    if (in0 == out0 && in1 == out1) {
      ScaleInPlaceStereo(g, out0, out1, n);
      return;
    }
  }
  if (out0 && Overlap(out0, in1, n)) {
    for (int k = 0; k < n; ++k) {
      const float a = in0[k];
      const float b = in1[k];
      out0[k] = Scaled(g, a);
      if (out1) out1[k] = Scaled(g, b);
    }
    return;
  }
  ScaleChannel(g, in0, out0, n);
  ScaleChannel(g, in1, out1, n);
}

void ScaleStereo(double g, const float* in0, const float* in1, float* out0, float* out1, int n) {
  const auto single = static_cast<float>(g);
  if (static_cast<double>(single) == g) {
    ScaleStereoAt(single, in0, in1, out0, out1, n);
  } else {
    ScaleStereoAt(g, in0, in1, out0, out1, n);
  }
}

// The same from frame `at` of each buffer on (a null output stays null).
void ScaleStereoFrom(double g, const float* in0, const float* in1, float* out0, float* out1, int at, int n) {
  auto from = [at](float* buffer) { return buffer ? buffer + at : nullptr; };
  ScaleStereo(g, in0 + at, in1 + at, from(out0), from(out1), n);
}

std::recursive_mutex& CreationMutex() {
  static std::recursive_mutex mutex;  // made on first use, destroyed at exit
  return mutex;
}

// A MidiQueue of the given capacity and growth step, or null when the storage
// cannot be had.
std::unique_ptr<MidiQueue> NewQueue(int capacity, int growthStep) {
  try {
    auto queue = std::make_unique<MidiQueue>(capacity, growthStep);
    if (queue->Capacity() != capacity) return nullptr;
    return queue;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The capacity MidiQueue::SetBlockCapacity gives for a block size: the size
// rounded up to a multiple of 512 messages.
int BlockCapacity(int blockSize) {
  const int64_t rounded = (std::max<int64_t>(blockSize, 0) + 511) / 512 * 512;
  return static_cast<int>(std::min<int64_t>(rounded, std::numeric_limits<int>::max() / 512 * 512));
}

}  // namespace

PluginAdapter* CreatePlugin() {
  std::lock_guard<std::recursive_mutex> lock(CreationMutex());
  return new Quillon();
}

PluginDescription Quillon::Description() {
  PluginDescription d;
  d.numParams = kNumParams;
  d.channelIO = "2-2";
  d.factoryPresets = FactoryPresets();
  d.numPresets = static_cast<int>(d.factoryPresets.size());
  d.effectName = "Quillon";
  d.productName = "";
  d.manufacturerName = "Korvel Sound";
  d.version = kVersion;
  d.uniqueID = FourCC("Ksqn");
  d.manufacturerID = FourCC("Ksnd");
  d.latency = 0;
  d.receivesMidi = true;
  d.usesStateChunks = false;
  d.isInstrument = false;
  d.bundleID = kBundleID;
  d.editorViewClass = kCocoaViewClass;
  d.uri = kURI;
  d.makerHomepage = kMakerHomepage;
  d.licenseURI = quillon::kLicenseURI;
  d.summary =
      "Shapes the loudness of a stereo signal with an attack, decay, sustain and release envelope that MIDI notes "
      "open and close: the gain rises from the bottom level when a note starts and falls back to it after the last "
      "note ends. The attack and release curves can be chosen; velocity can scale the envelope and channel "
      "pressure lift it; the trigger switch holds it open without notes, and the inverse mode ducks the signal "
      "instead.";
  return d;
}

Quillon::Quillon()
    : PluginAdapter(Description()), mMidiQueue(std::make_unique<MidiQueue>(kQueueCapacity, kQueueGrowthStep)) {
  mEnvelope.Init(SampleRate(), 10, 15, 0.95, 30);
  // Held and idle stretches are processed from the host's buffers directly.
  SetConvertsOnDemand(true);
  DefineParameters();
  MakeFactoryPresets(FactoryPresets());
  mEditorSide = MakeQuillonEditor(*this);
  SetEditorFeed(mEditorSide.get());
  mTrace.SetFeed(mEditorSide ? mEditorSide.get() : HostEditorFeed());
  // The parameter defaults; the default curves, bottom gain and flags already match them.
  mEnvelope.SetAll(20, 100, 0.9, 180);
  mTrace.PrepareRates(SampleRate());
  mTrace.CommitRates();
}

Quillon::~Quillon() = default;

bool Quillon::EnsureEditor() {
  std::lock_guard<std::recursive_mutex> lock(Mutex());
  if (mEditorSide) return true;
  std::unique_ptr<QuillonEditorSide> side = MakeQuillonEditorOnRequest(*this);  // attaches the editor
  if (!side) return Editor() != nullptr;
  SetEditorFeed(side.get());
  {
    SpinLockGuard audio(mAudioLock);
    mTrace.SetFeed(side.get());
  }
  mEditorSide = std::move(side);
  // The curve pictures and shape labels follow the parameters as they are.
  for (const int index : {kAttackTime, kDecayTime, kSustainLevel, kReleaseTime, kAttackShape, kReleaseShape, kInverse})
    mEditorSide->ParameterChanged(index);
  return true;
}

// In the order of quillon::ParamIndex; a new parameter is defined after all
// existing ones (stored states are values in index order).
void Quillon::DefineParameters() {
  GetParam(kAttackTime)->DefineDouble("attack time", 20, 0, 1000, 0.1, "ms", "", 2.5);
  GetParam(kDecayTime)->DefineDouble("decay time", 100, 0, 1000, 0.1, "ms", "", 2.5);
  GetParam(kSustainLevel)->DefineDouble("sustain level", 90, 0, 100, 0.1, "%", "", 1);
  GetParam(kReleaseTime)->DefineDouble("release time", 180, 0, 1000, 0.1, "ms", "", 2.5);
  GetParam(kVelocity)->DefineBool("velocity", false);
  GetParam(kBottomLevel)->DefineDouble("bottom level", -60, -60, -0.1, 0.1, "dB", "", 1);
  GetParam(kAttackShape)->DefineEnum("attack shape", 1, 3);
  GetParam(kReleaseShape)->DefineEnum("release shape", 0, 3);
  GetParam(kInverse)->DefineBool("inverse", false);
  GetParam(kAftertouch)->DefineBool("aftertouch", false);
  GetParam(kTrigger)->DefineBool("trigger", false);
  GetParam(kReset)->DefineBool("reset", false);
  GetParam(kReset)->SetMomentary(true);  // fades the envelope out when pressed; its release does nothing
  GetParam(kAttackTimeX10)->DefineBool("attack time x 10", false);
  GetParam(kDecayTimeX10)->DefineBool("decay time x 10", false);
  GetParam(kReleaseTimeX10)->DefineBool("release time x 10", false);

  // The host shows the attack shape's curves the other way round from the
  // release shape's.
  Parameter* attackShape = GetParam(kAttackShape);
  attackShape->AddDisplayText(1, "[analog 1]", 0.0);
  attackShape->AddDisplayText(0, "[analog 2]", 0.0);
  attackShape->AddDisplayText(2, "[digital]", 0.0);
  Parameter* releaseShape = GetParam(kReleaseShape);
  releaseShape->AddDisplayText(0, "[analog 1]", 0.0);
  releaseShape->AddDisplayText(1, "[analog 2]", 0.0);
  releaseShape->AddDisplayText(2, "[digital]", 0.0);

  GetParam(kBottomLevel)->AddSnapValue(-60, "-Inf ");
  GetParam(kSustainLevel)->AddSnapValue(0, "0");
  GetParam(kSustainLevel)->AddSnapValue(100, "100");
  for (int index : {kAttackTime, kDecayTime, kReleaseTime}) GetParam(index)->AddSnapValue(0, "0.0");
  for (int index : {kAttackTime, kDecayTime, kReleaseTime}) GetParam(index)->SetPrecision(0);
}

void Quillon::OnReset() {
  std::lock_guard<std::recursive_mutex> lock(Mutex());
  // Empty the queue and size it for the block size.  A new size needs new
  // storage, so a fresh queue is sized here and swapped in under the audio
  // lock; at an unchanged size the queue is only emptied and nothing allocates.
  const bool resize = BlockCapacity(BlockSize()) != mMidiQueue->Capacity();
  std::unique_ptr<MidiQueue> fresh;
  if (resize) {
    fresh = NewQueue(0, 0);
    if (fresh) {
      fresh->SetBlockCapacity(BlockSize());
      if (fresh->Capacity() != fresh->GrowthStep()) fresh.reset();  // its storage could not be had
    }
  }
  mTrace.PrepareRates(SampleRate());
  {
    SpinLockGuard audio(mAudioLock);
    mEnvelope.SetSamplingRate(SampleRate());
    mTrace.CommitRates();
    if (fresh) {
      mMidiQueue.swap(fresh);
    } else {
      mMidiQueue->Clear();
      // Same size: this only sets the growth step.  After a failed resize the
      // old size is kept, empty.
      if (!resize) mMidiQueue->SetBlockCapacity(BlockSize());
    }
    mChannelPressure = 0;
    mHeldNotes = 0;
    mKeys.Clear();
    mDropped = DroppedNotes{};
  }
  // fresh now holds the old queue, freed here outside the audio lock.
}

template <typename Update>
void Quillon::UnderAudioLock(Update&& update) {
  SpinLockGuard audio(mAudioLock);
  update();
}

void Quillon::OnParameterChange(int paramIndex) {
  std::lock_guard<std::recursive_mutex> lock(Mutex());
  if (!GetParam(paramIndex)) return;
  UpdateProcessor(paramIndex);
  switch (paramIndex) {
    case kAttackTime:
    case kDecayTime:
    case kSustainLevel:
    case kReleaseTime:
    case kAttackShape:
    case kReleaseShape:
    case kInverse:
      if (mEditorSide) mEditorSide->ParameterChanged(paramIndex);
      break;
    default:
      break;
  }
}

void Quillon::UpdateProcessor(int paramIndex) {
  Parameter* param = GetParam(paramIndex);
  if (!param) return;
  const double v = param->SnappedValue();
  const bool on = param->Value() >= 0.5;

  switch (paramIndex) {
    case kAttackTime:
    case kDecayTime:
    case kReleaseTime:
      TimeChanged(paramIndex, v);
      param->SetPrecision(v <= 9.9 ? 1 : 0);
      break;
    case kSustainLevel:
      UnderAudioLock([&] { mEnvelope.SetSustain(v * 0.01); });
      break;
    case kVelocity:
      UnderAudioLock([&] { mVelocitySensitive = on; });
      break;
    case kAttackShape:
      AttackShapeChanged(ShapeOf(param->Value()));
      break;
    case kReleaseShape:
      ReleaseShapeChanged(ShapeOf(param->Value()));
      break;
    case kBottomLevel:
      BottomLevelChanged(v);
      break;
    case kInverse:
      UnderAudioLock([&] { mInverse = on; });
      break;
    case kAftertouch:
      UnderAudioLock([&] { mAftertouchEnabled = on; });
      break;
    case kTrigger:
      TriggerChanged(on);
      break;
    case kReset:
      ResetChanged(on);
      break;
    case kAttackTimeX10:
      MultiplierChanged(kAttackTime, &mAttackMultiplier, on);
      break;
    case kDecayTimeX10:
      MultiplierChanged(kDecayTime, &mDecayMultiplier, on);
      break;
    case kReleaseTimeX10:
      MultiplierChanged(kReleaseTime, &mReleaseMultiplier, on);
      break;
    default:
      break;
  }
}

// One of the three times, given in milliseconds before its "x 10" multiplier.
void Quillon::TimeChanged(int paramIndex, double ms) {
  UnderAudioLock([&] {
    switch (paramIndex) {
      case kAttackTime:
        mEnvelope.SetAttackTime(mAttackMultiplier * ms);
        break;
      case kDecayTime:
        mEnvelope.SetDecayTime(mDecayMultiplier * ms);
        break;
      default:
        mEnvelope.SetReleaseTime(mReleaseMultiplier * ms);
        break;
    }
  });
}

// An "x 10" switch: the multiplier, then its time again with it.
void Quillon::MultiplierChanged(int timeIndex, int32_t* multiplier, bool on) {
  UnderAudioLock([&] { *multiplier = on ? 10 : 1; });
  TimeChanged(timeIndex, GetParam(timeIndex)->SnappedValue());
}

void Quillon::AttackShapeChanged(int shape) {
  UnderAudioLock([&] {
    if (shape == 2) {
      mEnvelope.SetAttackLinear(true);
      return;
    }
    mEnvelope.SetAttackCurve(shape == 0 ? EnvelopeGenerator::kSteepAttackRatio
                                        : EnvelopeGenerator::kDefaultAttackRatio);
    mEnvelope.SetAttackLinear(false);
  });
}

void Quillon::ReleaseShapeChanged(int shape) {
  UnderAudioLock([&] {
    if (shape == 2) {
      mEnvelope.SetReleaseLinear(true);
      return;
    }
    mEnvelope.SetReleaseCurve(shape == 1 ? EnvelopeGenerator::kSoftReleaseRatio
                                         : EnvelopeGenerator::kDefaultReleaseRatio);
    mEnvelope.SetReleaseLinear(false);
  });
}

void Quillon::BottomLevelChanged(double dB) {
  const double gain = dB == -60.0 ? 0.0 : std::pow(10.0, dB * 0.05);
  UnderAudioLock([&] { mBottomGain = gain; });
}

// The switch holds the gate open; with no notes held it opens or closes the
// envelope itself.
void Quillon::TriggerChanged(bool on) {
  UnderAudioLock([&] {
    mTriggerHeld = on;
    if (mHeldNotes != 0) return;
    if (on) {
      mEnvelope.NoteStart();  // the velocity gain stays as it was
    } else {
      mEnvelope.NoteEnd();
    }
  });
}

void Quillon::ResetChanged(bool on) {
  if (!on) return;
  UnderAudioLock([&] {
    mEnvelope.StartFade();
    mHeldNotes = 0;
    mKeys.Clear();
  });
}

// True when the next Push would have to enlarge the storage: no room at the end
// and nothing handled at the front to compact away.  Needs the audio lock (the
// block consumes messages); capacity and growth step change only under the
// plug-in lock.
bool Quillon::QueueMustGrow() const {
  return mMidiQueue->GrowthStep() > 0 && mMidiQueue->PendingCount() >= mMidiQueue->Capacity();
}

// Queues the message when there is room; false when the queue is full and
// would have to grow.
bool Quillon::QueueWithoutGrowing(const MidiMessage& message) {
  SpinLockGuard audio(mAudioLock);
  if (QueueMustGrow()) return false;
  mMidiQueue->Push(message);
  return true;
}

// On the audio thread nothing may allocate: a full queue drops the message,
// and what it does to the held notes is still counted, so a flood can never
// leave the gate open for good.  One pass under the audio lock.
void Quillon::OnMidiMessageInRun(const MidiMessage& message) {
  SpinLockGuard audio(mAudioLock);
  if (QueueMustGrow()) {
    mDropped.Count(message);
  } else {
    mMidiQueue->Push(message);
  }
}

void Quillon::OnMidiMessage(const MidiMessage& message) {
  std::lock_guard<std::recursive_mutex> lock(Mutex());
  // Where delivery runs on the audio thread it is the in-run path.
  if (!MidiDeliveryMayAllocate()) {
    OnMidiMessageInRun(message);
    return;
  }
  if (QueueWithoutGrowing(message)) return;
  // The queue is full.  Build the next larger one (twice the size, in whole
  // growth steps) without the audio lock, then copy the pending messages over
  // in one block and swap under it.  Doubling keeps a burst of any length
  // linear overall.
  const int capacity = mMidiQueue->NextCapacity();
  std::unique_ptr<MidiQueue> grown;
  if (capacity > 0) grown = NewQueue(capacity, mMidiQueue->GrowthStep());
  {
    SpinLockGuard audio(mAudioLock);
    if (!QueueMustGrow()) {
      mMidiQueue->Push(message);  // the block made room meanwhile
    } else if (grown && grown->CopyPendingFrom(*mMidiQueue)) {
      grown->Push(message);
      mMidiQueue.swap(grown);
    } else {
      mDropped.Count(message);  // no storage for a larger queue
    }
  }
  // grown now holds the old (or the unused) queue, freed outside the audio lock.
}

void Quillon::HandleMessage(const MidiMessage& message) {
  switch (message.GetKind()) {
    case MidiMessage::KindNoteOn:
      if (message.NoteVelocity() > 0) {
        mKeys.Press(message.Channel(), message.data1);
        NoteOn(message.NoteVelocity());
        break;
      }
      [[fallthrough]];  // a note-on with velocity 0 is a note-off
    case MidiMessage::KindNoteOff:
      if (!mKeys.ReleaseWasAllOff(message.Channel(), message.data1)) NoteOff();
      break;
    case MidiMessage::KindControlChange:
      if (message.IsAllNotesOff()) {
        mKeys.AllOff();
        ReleaseAllNotes();
      }
      break;
    case MidiMessage::KindChannelAftertouch:
      // MIDI data bytes are 7-bit; a malformed byte above 127 must not lift
      // the envelope past 1 (which would amplify the signal).
      mChannelPressure = std::min(message.ChannelPressure(), 127);
      break;
    default:
      break;
  }
}

void Quillon::NoteOn(int velocity) {
  const int32_t held = mHeldNotes++;
  if (held == 0 && !mTriggerHeld) {
    mEnvelope.SetVelocityGain(mVelocitySensitive ? velocity / 127.0 : 1.0);
    mEnvelope.NoteStart();
  }
}

void Quillon::NoteOff() {
  const int32_t held = mHeldNotes--;
  if (held > 1 || mTriggerHeld) return;
  ReleaseAllNotes();
}

// What the last note-off does: no note is held any more, and unless the
// trigger switch holds the gate the envelope is released.
void Quillon::ReleaseAllNotes() {
  mHeldNotes = 0;
  if (mTriggerHeld) return;
  const int32_t stage = mEnvelope.Stage();
  if (stage != EnvelopeGenerator::Idle && stage != EnvelopeGenerator::Fade) mEnvelope.NoteEnd();
}

// The dropped notes in the order that can never leave the gate open when it
// should close: an all-notes-off first, then the note-ons, then the note-offs.
void Quillon::ApplyDroppedNotes() {
  if (!mDropped.Any()) return;
  const DroppedNotes dropped = mDropped;
  mDropped = DroppedNotes{};
  if (dropped.allOff) {
    mKeys.AllOff();
    ReleaseAllNotes();
  }
  for (int32_t i = 0; i < dropped.ons; ++i) NoteOn(dropped.velocity);
  for (int32_t i = 0; i < dropped.offs; ++i) NoteOff();
}

// ------------------------------------------------------------ held keys

void HeldKeys::Press(int channel, int key) {
  Key& k = mKeys[IndexOf(channel, key)];
  // A key pressed again was let go meanwhile: a release it still owed is moot.
  k.released = 0;
  if (k.down == 0) ++mDown;
  if (k.down < UINT8_MAX) ++k.down;
}

bool HeldKeys::ReleaseWasAllOff(int channel, int key) {
  Key& k = mKeys[IndexOf(channel, key)];
  if (k.released > 0) {
    --k.released;
    return true;
  }
  if (k.down > 0 && --k.down == 0) --mDown;
  return false;
}

void HeldKeys::AllOff() {
  if (mDown == 0) return;
  for (Key& k : mKeys) {
    k.released = static_cast<uint8_t>(std::min<int>(k.released + k.down, UINT8_MAX));
    k.down = 0;
  }
  mDown = 0;
}

void HeldKeys::Clear() {
  mKeys = {};
  mDown = 0;
}

void Quillon::ProcessAudio(double** inputs, double** outputs, int frames) {
  SpinLockGuard audio(mAudioLock);
  const double* in0 = inputs[0];
  const double* in1 = inputs[1];
  double* out0 = outputs[0];
  double* out1 = outputs[1];
  MidiQueue& queue = *mMidiQueue;

  // The block runs in stretches between the frames at which messages fall due;
  // within a stretch only the envelope moves.
  int i = 0;
  while (i < frames) {
    while (!queue.IsEmpty() && queue.Front().offset <= i) {
      HandleMessage(queue.Front());
      queue.PopFront();
    }
    const int end = !queue.IsEmpty() && queue.Front().offset < frames ? queue.Front().offset : frames;
    RenderRun(in0, in1, out0, out1, i, end);
    i = end;
  }

  ApplyDroppedNotes();
  mTrace.BlockEnd(mEnvelope.Stage());
  queue.EndBlock(frames);
}

// A block with no message queued or dropped while the envelope holds: the same
// steps as ProcessAudio's holding stretch over the whole block (trace, gain,
// light), from the host's buffers to its outputs without the scratch.
bool Quillon::ProcessHeldFromHost(const float* const* inputs, float* const* outputs, int offset, int frames) {
  if (!inputs[0] || !inputs[1]) return false;
  SpinLockGuard audio(mAudioLock);
  if (!mMidiQueue->IsEmpty() || mDropped.Any() || !mEnvelope.IsHolding()) return false;
  const double e = HeldEnvelope();
  mTrace.Frames(e, frames, mInverse);
  const double g = GainOf(e, mInverse, mBottomGain - 1.0);
  ScaleStereoFrom(g, inputs[0], inputs[1], outputs[0], outputs[1], offset, frames);
  mLastGain = g;
  mTrace.BlockEnd(mEnvelope.Stage());
  mMidiQueue->EndBlock(frames);
  return true;
}

// The holding envelope's value, lifted by channel pressure in decay and
// sustain as RenderRun lifts it.
double Quillon::HeldEnvelope() {
  const double e = mEnvelope.Hold();
  return Lifted(e, mEnvelope.Stage(), mAftertouchEnabled, mAftertouchEnabled ? mChannelPressure / 127.0 : 0.0);
}

// Frames begin..end-1, with no message falling due among them.  The stages that
// hold still (Idle, Sustain) become one constant gain; the moving ones run the
// envelope's own loop for the stage.  Either way each frame gets exactly the
// value a per-frame NextSample would give.
void Quillon::RenderRun(const double* in0, const double* in1, double* out0, double* out1, int begin,
                        int end) {
  // Local copies: stores to the outputs cannot then force these to be re-read.
  const double bottomMinusOne = mBottomGain - 1.0;
  const bool inverse = mInverse;
  const bool aftertouch = mAftertouchEnabled;
  const double pressure = aftertouch ? mChannelPressure / 127.0 : 0.0;  // the division only where it is used

  auto gainOf = [inverse, bottomMinusOne](double e) { return GainOf(e, inverse, bottomMinusOne); };

  // The host's gain trace, when it asked for one: the same gains, frame by frame.
  float* trace = GainTrace();
  int i = begin;
  double lastGain = mLastGain;
  while (i < end) {
    if (mEnvelope.IsHolding()) {
      const double e = HeldEnvelope();
      mTrace.Frames(e, end - i, inverse);
      const double g = gainOf(e);
      if (trace) std::fill(trace + i, trace + end, static_cast<float>(g));
      HoldRun(g, in0, in1, out0, out1, i, end);
      lastGain = g;
      break;
    }
    // The moving stages hand their values to the editor link a chunk at a time.
    double values[QuillonTrace::kValuesChunk];
    const int from = i;
    const int chunk = std::min(end - i, QuillonTrace::kValuesChunk);
    WidenInputs(from, from + chunk);
    mEnvelope.Advance(chunk, [&](double value, int32_t stage) {
      const double e = Lifted(value, stage, aftertouch, pressure);
      values[i - from] = e;
      const double g = gainOf(e);
      out0[i] = g * in0[i];
      out1[i] = g * in1[i];
      lastGain = g;
      ++i;
    });
    NarrowOutputs(from, i);
    mTrace.Values(values, i - from, inverse);
    if (trace) TraceGains(values, i - from, inverse, bottomMinusOne, trace + from);
  }
  mLastGain = lastGain;
}

// Frames begin..end-1 at one gain: straight from the host's buffers to its
// outputs when it gave both inputs (nothing to write when the block is
// bypassed), else through the scratch.
void Quillon::HoldRun(double g, const double* in0, const double* in1, double* out0, double* out1, int begin,
                      int end) {
  const float* host0 = HostInput(0, end);
  const float* host1 = HostInput(1, end);
  if (host0 && host1) {
    ScaleStereoFrom(g, host0, host1, HostOutput(0), HostOutput(1), begin, end - begin);
    return;
  }
  WidenInputs(begin, end);
  for (int i = begin; i < end; ++i) {
    out0[i] = g * in0[i];
    out1[i] = g * in1[i];
  }
  NarrowOutputs(begin, end);
}
