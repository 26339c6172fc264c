// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Quillon: a stereo amplitude shaper whose gain follows an attack-decay-
// sustain-release envelope that MIDI notes open and close.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/MidiMessage.h"
#include "core/SpinLock.h"
#include "dsp/EnvelopeGenerator.h"
#include "model/QuillonEditorSide.h"
#include "model/QuillonModel.h"
#include "plugin/QuillonTrace.h"
// The build's host adapter: each format's build puts its own on the include path.
#include "PluginAdapter.h"

// The keys held down, per channel, so that a note-off of a key an
// all-notes-off already released changes nothing: the count of held notes
// stays exact.  Any other note-off keeps its usual effect on the count.
class HeldKeys {
public:
  void Press(int channel, int key);
  // True when the note-off is for a key an all-notes-off released (it is then forgotten).
  bool ReleaseWasAllOff(int channel, int key);
  void AllOff();  // every key down is now released
  void Clear();   // forget every key (a reset)

private:
  struct Key {
    uint8_t down = 0;      // note-ons not yet matched by a note-off
    uint8_t released = 0;  // of those, how many an all-notes-off released
  };
  static std::size_t IndexOf(int channel, int key) {
    return static_cast<std::size_t>((channel & 0x0F) * 128 + (key & 0x7F));
  }
  std::array<Key, 16 * 128> mKeys{};
  int32_t mDown = 0;  // keys with a note-on not yet matched
};

class Quillon : public PluginAdapter {
public:
  // The parameter indices and identifiers, shared with the editor.
  using ParamIndex = quillon::ParamIndex;
  using enum quillon::ParamIndex;

  static constexpr const char* kBundleID = quillon::kBundleID;
  static constexpr const char* kCocoaViewClass = quillon::kCocoaViewClass;
  static constexpr const char* kURI = quillon::kURI;
  static constexpr const char* kMakerHomepage = quillon::kMakerHomepage;
  static constexpr int kQueueCapacity = 1024;
  static constexpr int kQueueGrowthStep = 1024;

  // What Quillon declares to every host adapter.
  static PluginDescription Description();
  // The factory library (QuillonPresets.cpp), the first preset the defaults.
  static std::vector<PresetDeclaration> FactoryPresets();

  Quillon();
  // The raw value of a shape parameter truncated toward zero (see QuillonModel.h).
  static constexpr int ShapeOf(double raw) { return quillon::ShapeOf(raw); }
  ~Quillon() override;

  void OnReset() override;
  void OnParameterChange(int paramIndex) override;
  void ProcessAudio(double** inputs, double** outputs, int frames) override;
  bool ProcessHeldFromHost(const float* const* inputs, float* const* outputs, int offset, int frames) override;
  void OnMidiMessage(const MidiMessage& message) override;
  // From the audio thread inside LV2 run(): the processor's part of the
  // handlers, under the audio lock alone.
  void OnParameterChangeInRun(int paramIndex) override { UpdateProcessor(paramIndex); }
  void OnMidiMessageInRun(const MidiMessage& message) override;
  double LastGain() const override { return mLastGain; }
  // Where the editor is loaded on the first view request: makes it, feeds
  // it the trace from the next block on and shows the current parameters.
  bool EnsureEditor() override;
  bool OffersEditor() override { return Editor() || QuillonEditorOnRequestOSVersion() > 0; }
  int OfferedEditorOSVersion() override {
    return Editor() ? PluginAdapter::OfferedEditorOSVersion() : QuillonEditorOnRequestOSVersion();
  }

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
  void NoteOn(int velocity);
  void NoteOff();
  void ReleaseAllNotes();
  void ApplyDroppedNotes();
  void RenderRun(const double* in0, const double* in1, double* out0, double* out1, int begin, int end);
  double HeldEnvelope();
  void HoldRun(double g, const double* in0, const double* in1, double* out0, double* out1, int begin, int end);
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
  HeldKeys mKeys;
  int32_t mAttackMultiplier = 1;
  int32_t mDecayMultiplier = 1;
  int32_t mReleaseMultiplier = 1;
  int32_t mChannelPressure = 0;
  bool mVelocitySensitive = false;
  bool mInverse = false;
  bool mAftertouchEnabled = false;
  bool mTriggerHeld = false;
  double mLastGain = 0.0;  // the gain of the last frame processed

  // The editor in the builds that have one (null in the LV2 processor's), and
  // the trace that feeds it or the adapter's feed.
  std::unique_ptr<QuillonEditorSide> mEditorSide;
  QuillonTrace mTrace;

  // Keeps ProcessAudio apart from the handlers when the host renders without
  // the plug-in lock.  Lock order: plug-in lock, then this.
  SpinLock mAudioLock;
};

// The creation function the host adapter calls when the host opens an
// instance.  The caller owns the result.
PluginAdapter* CreatePlugin();
