// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The host-independent frame of a plug-in: identity, channel configurations
// and per-channel buffers, sample rate and block size, the parameter and
// preset lists, the editor and the plug-in lock.  A host adapter derives from
// it and implements the host operations; the plug-in derives from the adapter.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "core/EditorFeed.h"
#include "core/MidiMessage.h"
#include "core/Parameter.h"
#include "core/PluginDescription.h"
#include "core/PluginEditor.h"
#include "state/Preset.h"
#include "state/StateChunk.h"

struct ChannelIO {
  int32_t inputs = 0;
  int32_t outputs = 0;
};

// Storage on cache-line boundaries, so that the wide loads and stores of the
// sample conversions never straddle two lines.
template <typename T>
struct CacheLineAllocator {
  using value_type = T;
  static constexpr std::align_val_t kAlignment{64};
  CacheLineAllocator() = default;
  template <typename U>
  CacheLineAllocator(const CacheLineAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlignment)); }
  void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, kAlignment); }
  friend bool operator==(const CacheLineAllocator&, const CacheLineAllocator&) { return true; }
};
using SampleScratch = std::vector<double, CacheLineAllocator<double>>;

struct InChannel {
  bool connected = false;
  double** slot = nullptr;         // this channel's entry in the input data array
  SampleScratch scratch;           // block size long
  // Converting on demand: the host buffer of this block not yet converted,
  // or silent when the host gave none (the scratch is then zeroed on demand).
  const float* source = nullptr;
  int sourceFrames = 0;            // how many frames the source holds
  bool silent = false;

  // The host's buffer of this block (null: silence), converted on demand.
  void Attach(const float* buffer, int frames) {
    source = buffer;
    sourceFrames = buffer ? frames : 0;
    silent = !buffer;
  }
  // No host buffer any more: the scratch holds what the channel reads.
  void Forget() {
    source = nullptr;
    sourceFrames = 0;
    silent = false;
  }
};

struct OutChannel {
  bool connected = false;
  double** slot = nullptr;         // this channel's entry in the output data array
  float* destination = nullptr;    // single-precision host buffer for this block
  SampleScratch scratch;           // block size long
};

// A system-exclusive message as the host adapter delivers it.
struct SysExRecord {
  int32_t offset = 0;
  int32_t size = 0;
  const uint8_t* data = nullptr;
};

// What the host reports about its transport.
struct TransportInfo {
  bool playing = false;
  bool cycling = false;
  double samplePosition = 0.0;
  double ppqPosition = 0.0;
  double lastBarPpq = 0.0;
  double cycleStartPpq = 0.0;
  double cycleEndPpq = 0.0;
  double tempo = 0.0;
  int32_t numerator = 4;
  int32_t denominator = 4;
};

// Interface codes a build can serve.
enum PluginApi : int32_t {
  kApiVST2 = 0,
  kApiVST3 = 1,
  kApiAU = 2,
  kApiRTAS = 3,
  kApiAAX = 4,
  kApiStandalone = 5,
  kApiLV2 = 6,
};

class PluginBase {
public:
  static constexpr int kNameSize = 128;

  PluginBase(int numParams, const char* channelIOText, int numPresets, const char* effectName,
             const char* productName, const char* manufacturerName, int32_t version, int32_t uniqueID,
             int32_t manufacturerID, int32_t latency, bool receivesMidi, bool usesStateChunks,
             bool isInstrument, int32_t pluginApi);
  PluginBase(const PluginDescription& description, int32_t pluginApi);
  virtual ~PluginBase();
  PluginBase(const PluginBase&) = delete;
  PluginBase& operator=(const PluginBase&) = delete;

  // ---- Virtual operations: the plug-in overrides what it needs. ----
  virtual void OnReset();
  virtual void OnParameterChange(int paramIndex);
  virtual void ProcessAudio(double** inputs, double** outputs, int frames);
  // A block that the plug-in can tell at once is one constant gain with
  // nothing due in it, processed straight between the host's buffers (each
  // from frame `offset` on): true when it did so, false to have the block
  // attached and processed as usual.  Called only through TryHeldBlock.
  virtual bool ProcessHeldFromHost(const float* const* inputs, float* const* outputs, int offset, int frames) {
    (void)inputs;
    (void)outputs;
    (void)offset;
    (void)frames;
    return false;
  }
  virtual void OnEditorOpen() {}
  virtual void OnEditorClose() {}
  virtual void SetActive(bool active);
  virtual void OnMidiMessage(const MidiMessage& message);
  virtual void OnSysEx(const SysExRecord& sysex) { (void)sysex; }
  virtual bool GetMidiNoteName(int note, char* text, std::size_t size);
  virtual bool SaveState(StateChunk* chunk);
  virtual int32_t LoadState(const StateChunk& chunk, int32_t startPos);
  virtual bool StateMatches(const double* values, int startIndex) const;
  virtual void OnEditorResized() {}
  virtual bool OnAboutRequest() { return false; }
  // A host asks for a view: the editor, made now where the build loads its
  // editor only then.  True when there is one.
  virtual bool EnsureEditor() { return Editor() != nullptr; }
  // What a host is told of the editor without making one that is made on
  // request: whether there is one, and the system version its window layer
  // reports (PluginEditor::GetUserOSVersion; 0 for none).
  virtual bool OffersEditor() { return Editor() != nullptr; }
  virtual int OfferedEditorOSVersion() { return Editor() ? Editor()->GetUserOSVersion() : 0; }
  virtual void OnHostKnown() {}
  virtual void SetParameterFromGUI(int paramIndex, double normalizedValue);

  // Host operations: the host adapter implements them.
  virtual void BeginInformHostOfParamChange(int paramIndex) = 0;
  virtual void InformHostOfParamChange(int paramIndex, double normalizedValue) = 0;
  virtual void EndInformHostOfParamChange(int paramIndex) = 0;
  virtual void InformHostOfPresetChange() = 0;
  virtual bool IsOfflineRender() { return false; }
  virtual int32_t GetSamplePosition() = 0;
  virtual double GetHostTempo() = 0;
  virtual void GetTimeSignature(int* numerator, int* denominator) = 0;
  virtual void GetTransportInfo(TransportInfo* info) = 0;
  virtual int32_t GetHostCode() { return mHostCode; }
  virtual int32_t GetPluginApi() { return mPluginApi; }
  virtual void ResizeEditor(int width, int height) = 0;
  virtual void IdentifyHost() {}
  virtual void AttachEditor(PluginEditor* editor);
  virtual void SetLatencySamples(int32_t samples) { mLatency = samples; }
  virtual bool SendMidiMessage(const MidiMessage& message) = 0;
  virtual bool SendSysExMessage(const SysExRecord& sysex) { (void)sysex; return false; }
  virtual void RefreshEditorValues();
  virtual void OnPresetRestored() {}
  virtual void SetMaxBlockSize(int frames);
  // The gain the plug-in applied to the last frame it processed, for a host's
  // meter; 1 unless the plug-in reports one.  Read on the audio thread after
  // a block.
  virtual double LastGain() const { return 1.0; }
  // Where the processor's trace and lights go when the editor is not in this
  // process (the LV2 adapter's notification port); null when the adapter
  // carries none.  The plug-in's own editor, where it has one, takes them
  // instead.
  virtual EditorFeed* HostEditorFeed() { return nullptr; }

  // ---- Gain trace ----
  // While the trace is on, a plug-in that reports its gain writes the gain of
  // every frame of a block to GainTrace() (block-size long; null while off),
  // and the pass-through writes 1.  GainTraceFrames() is the length of the
  // last block processed.  Turning it on allocates: the adapter does it
  // under the plug-in lock and its render guard, never on the audio path.
  // False when the buffer could not be had (the trace stays off).
  bool SetGainTraceEnabled(bool on);
  bool GainTraceEnabled() const { return mGainTraceOn; }
  float* GainTrace() { return mGainTraceOn ? mGainTrace.data() : nullptr; }
  const float* GainTrace() const { return mGainTraceOn ? mGainTrace.data() : nullptr; }
  int GainTraceFrames() const { return mGainTraceFrames; }

  // ---- Lifecycle steps every host adapter takes ----
  // Each takes the plug-in lock.
  // A host sets a parameter's real value: clamped to its range, the editor's
  // controls follow, then the change handler.  False for an index outside the
  // list or a value that is not a finite number (nothing changes then).
  bool SetParameterFromHost(int paramIndex, double value);
  // The audio thread's way in, for an adapter whose host hands over control
  // changes and MIDI inside its processing call (LV2 run()).  Neither takes
  // the plug-in lock, so a host thread holding it (a state save) never holds
  // up the audio thread: the value is stored (an atomic) and the plug-in's
  // in-run handler passes the change on to its processor under the
  // processor's own spin lock, allocating nothing.  The editor is not told:
  // the hosts that call these show no editor of this instance.
  bool SetParameterInRun(int paramIndex, double value);
  void DeliverMidiInRun(const MidiMessage& message) { OnMidiMessageInRun(message); }
  // What the two call.  The defaults are the ordinary handlers; a plug-in
  // whose handlers take the plug-in lock or allocate overrides both.
  virtual void OnParameterChangeInRun(int paramIndex) { OnParameterChange(paramIndex); }
  virtual void OnMidiMessageInRun(const MidiMessage& message) { OnMidiMessage(message); }
  // Initialise: every change handler once, so the derived state matches the
  // values, then SetActive(true).  Deactivate: SetActive(false).
  void Activate();
  void Deactivate();
  // A new sample rate, then OnReset.  A rate that is not a positive finite
  // number is refused and changes nothing.
  bool ChangeSampleRate(double rate);
  // A new maximum block size, then OnReset.  False when the buffers could not
  // be had (the old size stays).
  bool ChangeMaxBlockSize(int frames);
  // One incoming short MIDI message, due at its offset in the next block.
  void DeliverMidi(const MidiMessage& message);
  // Whether delivering MIDI may allocate to make room in a full queue.  An
  // adapter whose host delivers MIDI on the audio thread turns it off; a full
  // queue then drops the message rather than touching the heap there.
  void SetMidiDeliveryMayAllocate(bool may) { mMidiMayAllocate = may; }
  bool MidiDeliveryMayAllocate() const { return mMidiMayAllocate; }
  // A stored state: LoadState from the start of the chunk, then the editor
  // shows the values.  False when the chunk held nothing to load.
  bool RestoreState(const StateChunk& chunk);
  // Processes the attached channels: the plug-in's processing, or when
  // bypassed the pass-through (the plug-in still processes into its scratch,
  // so its MIDI and state keep time).
  void ProcessBlock(int frames);

  // ---- Channels and processing ----
  // The adapter's processing entry.  Channel runs are clipped to the channels
  // that exist and frame counts to the block size; a missing input buffer
  // reads as silence and a missing output buffer is not written.  Nothing
  // here allocates.
  bool LegalIO(int inputs, int outputs) const;
  const std::vector<ChannelIO>& ChannelConfigurations() const { return mChannelIO; }
  int NumInChannels() const { return static_cast<int>(mInChannels.size()); }
  int NumOutChannels() const { return static_cast<int>(mOutChannels.size()); }
  bool IsInChannelConnected(int ch) const;
  bool IsOutChannelConnected(int ch) const;
  void SetInputsConnected(int first, int count, bool connected);
  void SetOutputsConnected(int first, int count, bool connected);
  void AttachInputs(int first, int count, const float* const* buffers, int frames);
  void AttachOutputs(int first, int count, float* const* buffers);
  // Both at once for an adapter that has an entry for every channel (null
  // for none; unconnected channels' entries are ignored), each buffer from
  // frame `offset` on: the per-block attach of a run cut into blocks.
  void AttachAll(const float* const* inputs, float* const* outputs, int offset, int frames);
  void RunBlock(int frames);
  void PassThroughBlock(int frames);
  // The short way for a block the adapter knows holds no event: the plug-in's
  // ProcessHeldFromHost, when it converts on demand, every channel is
  // connected, no gain trace is asked for and the block is not bypassed.
  // False when the block still has to be attached and processed.
  bool TryHeldBlock(const float* const* inputs, float* const* outputs, int offset, int frames) {
    if (!mConvertsOnDemand || !mAllConnected || mGainTraceOn || frames <= 0 || frames > mBlockSize ||
        IsBypassed())
      return false;
    if (!ProcessHeldFromHost(inputs, outputs, offset, frames)) return false;
    mGainTraceFrames = 0;
    return true;
  }
  void NotifyAllParameters();

  // ---- Converting on demand ----
  // A plug-in that processes some stretches straight from the host's
  // single-precision buffers turns this on (in its constructor).  AttachInputs
  // then only records the buffers, and the plug-in's ProcessAudio converts
  // what it uses: WidenInputs before it reads frames [begin, end) from the
  // input scratch, NarrowOutputs after it wrote them to the output scratch,
  // or HostInput and HostOutput for a stretch it reads and writes in single
  // precision (rounding as the scratch path does).  Stretches are processed
  // in order, each read before it is written, so in-place host buffers work.
  void SetConvertsOnDemand(bool on) { mConvertsOnDemand = on; }
  bool ConvertsOnDemand() const { return mConvertsOnDemand; }
  // The block's host buffer of input channel ch not yet converted, or null
  // (no channel, none given, unconnected, already in the scratch, or shorter
  // than end): read the scratch after WidenInputs then.
  // A stretch ending at frame end may read it only when it holds that many.
  const float* HostInput(int ch, int end) const {
    if (ch < 0 || ch >= NumInChannels()) return nullptr;
    const InChannel& channel = mInChannels[ch];
    return end <= channel.sourceFrames ? channel.source : nullptr;
  }
  // Where output channel ch is delivered this block, or null when it is not
  // (no channel, unconnected, no host buffer, a bypassed block's processing,
  // or ProcessAudio called outside RunBlock).
  float* HostOutput(int ch) const {
    return ch >= 0 && ch < NumOutChannels() && mDelivering ? mOutChannels[ch].destination : nullptr;
  }
  void WidenInputs(int begin, int end);
  void NarrowOutputs(int begin, int end);
  // Converts the whole block's inputs now, for an adapter whose host buffers
  // may not outlive the call that attached them.
  void KeepInputs(int frames);

  // ---- Identity and host ----
  void SetHostCode(int32_t code, int32_t hostVersion) { mHostCode = code; mHostVersion = hostVersion; }
  int32_t HostVersion() const { return mHostVersion; }
  int32_t GetVersion(bool decimal) const;
  const char* EffectName() const { return mEffectName; }
  const char* ProductName() const { return mProductName; }
  const char* ManufacturerName() const { return mManufacturerName; }
  int32_t UniqueID() const { return mUniqueID; }
  int32_t ManufacturerID() const { return mManufacturerID; }
  bool ReceivesMidi() const { return mReceivesMidi; }
  bool UsesStateChunks() const { return mUsesStateChunks; }
  bool IsInstrument() const { return mIsInstrument; }

  // ---- Timing ----
  void SetSamplingRate(double rate) { mSampleRate = rate; }
  double SampleRate() const { return mSampleRate; }
  int BlockSize() const { return mBlockSize; }
  int32_t Latency() const { return mLatency; }
  uint32_t TailSize() const { return mTailSize; }
  bool IsBypassed() const { return mBypassed.load(std::memory_order_relaxed); }
  void SetBypassed(bool bypassed) { mBypassed.store(bypassed, std::memory_order_relaxed); }

  // ---- Parameters ----
  int NumParams() const { return static_cast<int>(mParams.size()); }
  Parameter* GetParam(int index);              // null outside 0..NumParams()-1
  const Parameter* GetParam(int index) const;
  const std::vector<std::string>& ParamGroups() const { return mParamGroups; }

  // ---- Editor ----
  PluginEditor* Editor() const { return mEditor.get(); }
  // The feed of the plug-in's own editor (what its processor shows besides
  // the parameters), for an adapter that receives those values from a
  // processor elsewhere (the LV2 user interface); null without an editor.
  void SetEditorFeed(EditorFeed* feed) { mEditorFeed = feed; }
  EditorFeed* GetEditorFeed() const { return mEditorFeed; }

  // ---- State (parameter block: one double per parameter, index order) ----
  bool SerializeParams(StateChunk* chunk);
  int32_t UnserializeParams(const StateChunk& chunk, int32_t startPos);

  // ---- Presets ----
  int PresetCount() const { return static_cast<int>(mPresets.size()); }
  const char* PresetName(int index) const;     // "" when the index names no preset
  int CurrentPresetIndex() const { return mCurrentPreset; }
  const Preset* GetPreset(int index) const;    // null outside the list
  bool RecallPreset(int index);
  bool RecallPresetNamed(const char* name);
  void ModifyCurrentPreset(const char* name = nullptr);
  void DropUnfilledPresets();
  void InformHostOfAllParams();
  void MakeDefaultPresets(const char* name, int count);
  void FillEmptyPresets();
  void MakePresetFromValues(const char* name, const double* values);  // one per parameter
  void MakePresetFromNamedParams(const char* name, int count, const int* indexes, const double* values);
  void MakePresetFromStateChunk(const char* name, const StateChunk& chunk);
  void MakePresetFromBlob(const char* name, const char* base64, int32_t byteCount);
  // One preset per declaration, in order, made with MakePresetFromNamedParams
  // while every parameter still holds its default.
  void MakeFactoryPresets(const std::vector<PresetDeclaration>& presets);

  // ---- Preset list chunk, text dumps, preset and bank files ----
  // The file readers check the whole file before they apply anything: a file
  // that is refused (too large, truncated, inconsistent, for another plug-in)
  // leaves the presets and parameters as they were.
  bool SerializePresets(StateChunk* chunk);
  int32_t UnserializePresets(const StateChunk& chunk, int32_t startPos);
  // paramIdentifiers: one text per parameter, indexed by parameter.
  bool DumpPresetSrcCode(const char* fileName, const char* const* paramIdentifiers);
  bool DumpPresetBlob(const char* fileName);
  bool DumpAllPresetsBlob(const char* fileName);
  bool SaveProgramAsFXP(const char* fileName);
  bool SaveBankAsFXB(const char* fileName);
  bool LoadProgramFromFXP(const char* fileName);
  bool LoadBankFromFXB(const char* fileName);

  // ---- Lock ----
  std::recursive_mutex& Mutex() { return mMutex; }

protected:
  std::vector<std::string> mInputBusLabels;
  std::vector<std::string> mOutputBusLabels;

private:
  // Everything a failed file load may have touched, so it can be put back.
  struct SavedState {
    std::vector<Preset> presets;
    int currentPreset = 0;
    std::vector<double> values;
  };

  Preset* FirstEmptyPreset();
  std::string DefaultUserPresetName() const;
  void CopyOutputsToHost(int frames);
  void PassHostBuffersThrough(int frames);
  bool PassThroughNeedsScratch(int frames) const;
  void EndBlockOnDemand();
  void UpdateAllConnected();
  SavedState CaptureState() const;
  void RestoreState(const SavedState& saved);
  void ReloadCurrentPreset();

  std::vector<ChannelIO> mChannelIO;
  mutable std::recursive_mutex mMutex;
  char mEffectName[kNameSize] = {};
  char mProductName[kNameSize] = {};
  char mManufacturerName[kNameSize] = {};
  int32_t mUniqueID = 0;
  int32_t mManufacturerID = 0;
  int32_t mVersion = 0;
  int32_t mPluginApi = kApiAU;
  int32_t mHostCode = -1;
  int32_t mHostVersion = 0;
  bool mUsesStateChunks = false;
  bool mIsInstrument = false;
  bool mReceivesMidi = false;
  bool mMidiMayAllocate = true;
  bool mConvertsOnDemand = false;
  bool mAllConnected = false;  // every input and output channel connected (UpdateAllConnected)
  bool mDelivering = false;  // inside RunBlock's processing: converted outputs go to the host
  std::atomic<bool> mBypassed{false};  // set by a host thread, read by the audio thread
  int mCurrentPreset = 0;
  double mSampleRate = 44100.0;
  int mBlockSize = 0;
  int32_t mLatency = 0;
  uint32_t mTailSize = 0;
  std::vector<std::string> mParamGroups;
  std::unique_ptr<PluginEditor> mEditor;
  EditorFeed* mEditorFeed = nullptr;  // not owned
  std::vector<std::unique_ptr<Parameter>> mParams;
  std::vector<std::unique_ptr<Preset>> mPresets;
  std::vector<double*> mInData;
  std::vector<double*> mOutData;
  std::vector<InChannel> mInChannels;
  std::vector<OutChannel> mOutChannels;
  bool mGainTraceOn = false;
  std::vector<float> mGainTrace;  // block-size long while the trace is on, else empty
  int mGainTraceFrames = 0;
};
