// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The LV2 host adapter: sits between PluginBase and the plug-in as the Audio
// Unit adapter does, hands the plug-in's declaration on to the base with
// interface code kApiLV2 and answers the LV2 descriptor's functions.
//
// Ports, in index order: the audio inputs, the audio outputs, one event input
// (an atom sequence of MIDI events), one control output with the gain the
// plug-in applied last (a meter), then one control input per parameter in
// parameter order, in the parameter's own units, then the "enabled" control
// input (lv2:enabled: 1 processes, 0 bypasses, as the Audio Unit's
// BypassEffect property does), then the notification output for the user
// interface (LV2Ports.h; its messages in LV2Notify.h); the later ports come
// last so that the earlier ones keep their indexes.
//
// Threads.  instantiate, activate, deactivate, cleanup and restore are the
// host's instantiation calls, never made while run() runs; run() is the audio
// thread; save() may run on another thread at the same time as run().  run()
// allocates nothing: buffers are sized at instantiation from the host's
// maximum block length (or the default), and a longer run is processed in
// blocks of that size.  It takes no lock another thread may hold for long:
// changed control ports and MIDI events reach the processor through the
// base's in-run path (the processor's spin lock only), and save() copies the
// parameter values (atomics) under the plug-in lock, which run() never takes.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "core/PluginBase.h"
#include "host_lv2/LV2Notify.h"
#include "host_lv2/LV2Ports.h"

class PluginLV2 : public PluginBase {
public:
  using CreateFunction = PluginLV2* (*)();

  // The block size used when the host gives no maximum block length, and the
  // largest one taken from the host (a larger run is split, never refused).
  static constexpr int kDefaultBlockSize = 1024;
  static constexpr int kMaxBlockLimit = 65536;

  explicit PluginLV2(const PluginDescription& description);
  ~PluginLV2() override;

  const PluginDescription& Description() const { return mDescription; }
  // The key under which the state extension stores the state chunk.
  std::string StateKeyURI() const { return mDescription.uri + "#state"; }

  // ---- Ports ----
  LV2Ports Ports() const {
    return {static_cast<uint32_t>(NumInChannels()), static_cast<uint32_t>(NumOutChannels()),
            static_cast<uint32_t>(NumParams())};
  }
  uint32_t AudioInPort(int channel) const { return Ports().AudioIn(channel); }
  uint32_t AudioOutPort(int channel) const { return Ports().AudioOut(channel); }
  uint32_t EventPort() const { return Ports().Events(); }
  uint32_t GainPort() const { return Ports().Gain(); }
  uint32_t ControlPort(int paramIndex) const { return Ports().Control(paramIndex); }
  uint32_t EnabledPort() const { return Ports().Enabled(); }
  uint32_t NotifyPort() const { return Ports().Notify(); }
  uint32_t PortCount() const { return Ports().Count(); }

  // ---- The descriptor's functions ----
  // A descriptor for the plug-in's URI whose instantiate makes the plug-in
  // with the given function (see PluginLV2Entry.h).
  static LV2_Descriptor MakeDescriptor(const char* uri,
                                       LV2_Handle (*instantiate)(const LV2_Descriptor*, double, const char*,
                                                                 const LV2_Feature* const*));
  // Null for a sample rate that is not a positive finite number or when the
  // plug-in cannot be made.
  static LV2_Handle Instantiate(double rate, const LV2_Feature* const* features, CreateFunction create);

  // The blocks a run of `frames` frames is processed in: each(begin, length)
  // for consecutive blocks of at most `block` frames.  The position is
  // counted in 64 bits, so a count near 2^32 cannot wrap it.
  template <typename Each>
  static void ForEachBlock(uint32_t frames, uint32_t block, Each&& each) {
    const uint64_t step = std::max<uint32_t>(block, 1);
    for (uint64_t begin = 0; begin < frames; begin += step)
      each(static_cast<uint32_t>(begin), static_cast<uint32_t>(std::min<uint64_t>(step, frames - begin)));
  }

  void ConnectPort(uint32_t port, void* data);
  void ActivatePorts();
  void Run(uint32_t frames);
  LV2_State_Status SaveStateTo(LV2_State_Store_Function store, LV2_State_Handle handle);
  LV2_State_Status RestoreStateFrom(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

  // ---- Host operations of the base ----
  // LV2 hosts read parameters from the control ports, which only they write.
  // The processor has no editor: its user interface (PluginLV2UI, a binary of
  // its own) writes the control ports through the host.
  void BeginInformHostOfParamChange(int paramIndex) override { (void)paramIndex; }
  void InformHostOfParamChange(int paramIndex, double normalizedValue) override;
  void EndInformHostOfParamChange(int paramIndex) override { (void)paramIndex; }
  void InformHostOfPresetChange() override {}
  int32_t GetSamplePosition() override { return 0; }
  double GetHostTempo() override { return 120.0; }
  void GetTimeSignature(int* numerator, int* denominator) override;
  void GetTransportInfo(TransportInfo* info) override { (void)info; }
  void ResizeEditor(int width, int height) override;
  void IdentifyHost() override;
  bool SendMidiMessage(const MidiMessage& message) override;
  void SetMaxBlockSize(int frames) override;
  // The processor's trace and lights go to the notification port.
  EditorFeed* HostEditorFeed() override { return &mNotify; }

private:
  struct Urids {
    LV2_URID atomChunk = 0;
    LV2_URID atomInt = 0;
    LV2_URID atomSequence = 0;
    LV2_URID atomBeatTime = 0;
    LV2_URID midiEvent = 0;
    LV2_URID maxBlockLength = 0;
    LV2_URID stateKey = 0;
  };

  void MapUrids(const LV2_URID_Map& map);
  int MaxBlockLengthOption(const LV2_Feature* const* features) const;
  bool ControlsMoved() const;
  void ApplyChangedControls();
  // Where the walk through the run's event sequence has got to: the next
  // event's first byte and the sequence's declared end.
  struct EventCursor {
    const uint8_t* at = nullptr;
    const uint8_t* end = nullptr;
  };
  EventCursor StartEvents() const;
  void DeliverEvents(EventCursor* cursor, uint32_t runFrames, uint32_t begin, uint32_t length);
  void DeliverEvent(const uint8_t* bytes, uint32_t size, int32_t offset);
  void ProcessRun(uint32_t begin, uint32_t length);
  void WriteGainPort();
  bool StateIsPlausible(const void* value, size_t size, uint32_t type) const;

  PluginDescription mDescription;
  Urids mUrids;
  bool mHostMapped = false;               // the host gave its URID map
  std::vector<const float*> mAudioIn;     // host buffers, one per input channel
  std::vector<float*> mAudioOut;          // host buffers, one per output channel
  const void* mEvents = nullptr;          // LV2_Atom_Sequence
  float* mGain = nullptr;
  // The control inputs: one per parameter, then "enabled" (index NumParams()).
  // Never null: an unconnected port reads a NaN.
  std::vector<const float*> mControls;
  std::vector<uint32_t> mSeenControl;     // the bits each control input held at the last run
  std::vector<float> mLastControl;        // the value each control port last applied
  bool mControlsStale = true;             // the parameters moved apart from the ports (activation, restore)
  LV2NotifyWriter mNotify;                // the run's message for the user interface
  LV2_Atom_Sequence* mNotifyPort = nullptr;
};
