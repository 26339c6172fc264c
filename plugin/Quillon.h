#pragma once
// Quillon: a stereo amplitude shaper whose gain follows an attack-decay-
// sustain-release envelope that MIDI notes open and close.

#include <cstdint>
#include <memory>

#include "core/MidiMessage.h"
#include "core/SpinLock.h"
#include "dsp/EnvelopeGenerator.h"
#include "plugin/QuillonEditorLink.h"
// The build's host adapter: each format's build puts its own on the include path.
#include "PluginAdapter.h"

class Quillon : public PluginAdapter {
public:
  enum ParamIndex : int {
    kAttackTime = 0,
    kDecayTime = 1,
    kSustainLevel = 2,
    kReleaseTime = 3,
    kVelocity = 4,
    kAttackShape = 5,
    kReleaseShape = 6,
    kBottomLevel = 7,
    kInverse = 8,
    kAftertouch = 9,
    kTrigger = 10,
    kReset = 11,
    kAttackTimeX10 = 12,
    kDecayTimeX10 = 13,
    kReleaseTimeX10 = 14,
    kNumParams = 15,
  };

  static constexpr const char* kBundleID = "com.KorvelSound.audiounit.Quillon";
  static constexpr const char* kCocoaViewClass = "Quillon_View";
  static constexpr const char* kURI = "https://www.example.com/korvel-sound/quillon";
  static constexpr const char* kMakerHomepage = "https://www.example.com/korvel-sound/";
  static constexpr int kQueueCapacity = 1024;
  static constexpr int kQueueGrowthStep = 1024;

  // What Quillon declares to every host adapter.
  static PluginDescription Description();

  Quillon();
  // The raw value of a shape parameter truncated toward zero.  Values far
  // outside the range (never produced by the parameter model) map to an
  // out-of-range shape rather than reaching an undefined conversion.
  static int ShapeOf(double raw);
  ~Quillon() override;

  void OnReset() override;
  void OnParameterChange(int paramIndex) override;
  void ProcessAudio(double** inputs, double** outputs, int frames) override;
  void OnMidiMessage(const MidiMessage& message) override;
  // From the audio thread inside LV2 run(): the processor's part of the
  // handlers, under the audio lock alone.
  void OnParameterChangeInRun(int paramIndex) override { UpdateProcessor(paramIndex); }
  void OnMidiMessageInRun(const MidiMessage& message) override;
  double LastGain() const override { return mLastGain; }

  // Inspection.  Not synchronised with a block in progress on another thread.
  const EnvelopeGenerator& Envelope() const { return mEnvelope; }
  const MidiQueue& Queue() const { return *mMidiQueue; }
  double BottomGain() const { return mBottomGain; }
  int32_t HeldNotes() const { return mHeldNotes; }
  int32_t AttackMultiplier() const { return mAttackMultiplier; }
  int32_t DecayMultiplier() const { return mDecayMultiplier; }
  int32_t ReleaseMultiplier() const { return mReleaseMultiplier; }
  int32_t ChannelPressureValue() const { return mChannelPressure; }
  bool VelocitySensitive() const { return mVelocitySensitive; }
  bool Inverse() const { return mInverse; }
  bool AftertouchEnabled() const { return mAftertouchEnabled; }
  bool TriggerHeld() const { return mTriggerHeld; }

private:
  void DefineParameters();
  // The processor's reaction to a parameter's new value, and its steps; each
  // takes the audio lock around what the block reads.
  void UpdateProcessor(int paramIndex);
  template <typename Update>
  void UnderAudioLock(Update&& update);
  void TimeChanged(int paramIndex, double ms);
  void AttackShapeChanged(int shape);
  void ReleaseShapeChanged(int shape);
  void BottomLevelChanged(double dB);
  void TriggerChanged(bool on);
  void ResetChanged(bool on);
  void MultiplierChanged(int timeIndex, int32_t* multiplier, bool on);
  void HandleMessage(const MidiMessage& message);
  void NoteOff();
  void ReleaseAllNotes();
  void Drop(const MidiMessage& message);
  void ApplyDroppedNotes();
  void RenderRun(const double* in0, const double* in1, double* out0, double* out1, int begin, int end);
  bool QueueMustGrow() const;
  bool QueueWithoutGrowing(const MidiMessage& message);

  EnvelopeGenerator mEnvelope;
  // Held through a pointer so that a larger or resized queue can be made
  // outside the spin lock and swapped in under it (see OnMidiMessage, OnReset).
  std::unique_ptr<MidiQueue> mMidiQueue;
  // The note messages a full queue dropped, applied at the end of the next
  // block so that the count of held notes stays exact.
  DroppedNotes mDropped;
  double mBottomGain = 0.0;
  int32_t mHeldNotes = 0;
  int32_t mAttackMultiplier = 1;
  int32_t mDecayMultiplier = 1;
  int32_t mReleaseMultiplier = 1;
  int32_t mChannelPressure = 0;
  bool mVelocitySensitive = false;
  bool mInverse = false;
  bool mAftertouchEnabled = false;
  bool mTriggerHeld = false;
  double mLastGain = 0.0;  // the gain of the last frame processed

  QuillonEditorLink mEditorLink;

  // Keeps ProcessAudio apart from the handlers when the host renders without
  // the plug-in lock.  Lock order: plug-in lock, then this.
  SpinLock mAudioLock;
};

// The creation function the host adapter calls when the host opens an
// instance.  The caller owns the result.
PluginAdapter* CreatePlugin();
