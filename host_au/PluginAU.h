// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The Audio Unit host adapter: sits between PluginBase and the plug-in, hands
// the plug-in's declaration on to the base with interface code kApiAU and
// binds the base's host operations to the Audio Unit host.  It answers the
// component entry's selectors, the property protocol, the fast-dispatch
// functions, listeners and render notifiers, renders the buses and tells the
// host about parameter gestures.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <AudioToolbox/AudioUnitUtilities.h>
#include <AudioUnit/AudioUnit.h>
#include <CoreFoundation/CoreFoundation.h>

#include "core/PluginBase.h"
#include "host_au/AUBus.h"
#include "host_au/RenderGuard.h"

// What the adapter keeps of the plug-in's description for the host's view.
struct AUCreationRecord {
  std::string bundleID;        // bundle identifier of the component
  std::string cocoaViewClass;  // class name of the editor's view factory
};

class PluginAU : public PluginBase {
public:
  using CreateFunction = PluginAU* (*)();

  // The most frames per slice a host may ask for; larger requests are refused
  // rather than allocated.
  static constexpr UInt32 kMaxFramesLimit = 65536;
  // The most buffers one input pull hands upstream.
  static constexpr int kMaxPullBuffers = 128;

  // The component entry: one selector with its parameter block.  storage is
  // the instance's storage (the plug-in object) for every selector but open.
  static ComponentResult Entry(ComponentParameters* params, void* storage, CreateFunction create);

  explicit PluginAU(const PluginDescription& description);
  ~PluginAU() override;

  const AUCreationRecord& CreationRecord() const { return mCreationRecord; }

  // ---- Fast-dispatch functions (also reached through the entry) ----
  static OSStatus GetParamProc(void* plug, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue* value);
  static OSStatus SetParamProc(void* plug, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue value, UInt32 bufferOffset);
  static OSStatus RenderProc(void* plug, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                             UInt32 bus, UInt32 frames, AudioBufferList* list);

  // ---- Host identification ----
  void SetHost(const char* name, int32_t version);

  // ---- Bus labels ----
  void SetInputBusLabel(int index, const char* text);
  void SetOutputBusLabel(int index, const char* text);

  // ---- Host operations of the base ----
  void BeginInformHostOfParamChange(int paramIndex) override;
  void InformHostOfParamChange(int paramIndex, double normalizedValue) override;
  void EndInformHostOfParamChange(int paramIndex) override;
  void InformHostOfPresetChange() override;
  bool IsOfflineRender() override { return mOffline.load(std::memory_order_relaxed); }
  int32_t GetSamplePosition() override;
  double GetHostTempo() override;
  void GetTimeSignature(int* numerator, int* denominator) override;
  void GetTransportInfo(TransportInfo* info) override;
  int32_t GetHostCode() override;
  void ResizeEditor(int width, int height) override;
  void IdentifyHost() override;
  void SetLatencySamples(int32_t samples) override;
  bool SendMidiMessage(const MidiMessage& message) override;
  void SetMaxBlockSize(int frames) override;

private:
  // One property request: GetPropertyInfo (info, no data) or GetProperty.
  struct PropertyRequest {
    bool info = false;
    void* data = nullptr;
    UInt32 capacity = 0;   // bytes the host's buffer holds
    UInt32 size = 0;       // the property's size, reported back
    bool writable = false;
    bool reported = false; // size and writable were set
  };
  struct PropertyListener {
    AudioUnitPropertyID id;
    AudioUnitPropertyListenerProc proc;
    void* context;
    std::uint64_t serial;  // order of registration, never reused
  };
  struct RenderNotifier {
    AURenderCallback proc;
    void* context;
  };

  struct PropertyGetter;  // the steps of GetProperty (PluginAUProperties.cpp)

  // Every selector but open and close.  Those that change or run what the
  // render path reads take the plug-in lock together with the render guard;
  // all others run under the plug-in lock, taken once here.
  ComponentResult Dispatch(const ComponentParameters* params);
  // Resets the buses and deletes the plug-in, once no render is in progress.
  static void Close(PluginAU* plug);
  ComponentResult DispatchLocked(const ComponentParameters* params);
  ComponentResult DispatchSetProperty(const ComponentParameters* params);
  ComponentResult DispatchRender(const ComponentParameters* params);
  ComponentResult Initialize();
  ComponentResult GetPropertyInfoFromHost(const ComponentParameters* params);
  ComponentResult GetPropertyFromHost(const ComponentParameters* params);
  ComponentResult MidiEvent(const ComponentParameters* params);
  ComponentResult SysEx(const ComponentParameters* params);

  // ---- Properties ----
  OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                       PropertyRequest& request);
  OSStatus SetPropertyValue(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                            const void* data, UInt32 size);
  static bool TouchesRenderPath(AudioUnitPropertyID id);
  OSStatus GetParameterInfo(AudioUnitElement element, AudioUnitParameterInfo* info);
  OSStatus StringFromValue(AudioUnitParameterStringFromValue* request);
  OSStatus ValueFromString(AudioUnitParameterValueFromString* request);
  OSStatus ParameterIDName(AudioUnitParameterNameInfo* request);
  OSStatus ClumpName(AudioUnitParameterNameInfo* request);
  OSStatus ValueStrings(AudioUnitElement element, CFArrayRef* out);
  OSStatus FactoryPresets(CFArrayRef* out);
  OSStatus BuildClassInfo(CFPropertyListRef* out);
  OSStatus LoadClassInfo(CFPropertyListRef plist);
  OSStatus CocoaUI(AudioUnitCocoaViewInfo* info);
  int ClumpIndexFor(const char* group);
  void NotifyPropertyListeners(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element);
  void AddPropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* context);
  void RemovePropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, bool matchContext,
                              void* context);
  void AddRenderNotify(AURenderCallback proc, void* context);
  void RemoveRenderNotify(AURenderCallback proc);
  void NotifyHostOfParam(AudioUnitEventType type, int paramIndex);
  OSStatus ScheduleParameters(const AudioUnitParameterEvent* events, UInt32 count);
  OSStatus StartNote(NoteInstanceID* noteID, UInt32 offset, const MusicDeviceNoteParams* params);
  OSStatus SetHostIdentifier(const AUHostIdentifier& identifier);

  // ---- Buses and connections ----
  void BuildBuses();
  void ResetBuses();
  static int ConnectedHostChannels(const std::vector<AUBus>& buses, int excluded);
  bool ChannelCountIsLegal(AudioUnitScope scope, int bus, int channels) const;
  void AssessInputConnections();
  bool InitializeCheck() const;
  AUBus* StreamFormatBus(AudioUnitScope scope, AudioUnitElement element);
  OSStatus GetStreamFormat(AudioUnitScope scope, AudioUnitElement element, PropertyRequest& request);
  OSStatus SetStreamFormat(AudioUnitScope scope, AudioUnitElement element, const AudioStreamBasicDescription& f);
  // Called with no adapter lock held; takes them itself.
  OSStatus SetConnection(AudioUnitScope scope, const void* data, UInt32 size);
  OSStatus SetRenderCallback(AudioUnitScope scope, AudioUnitElement element, const AURenderCallbackStruct& cb);
  OSStatus GetElementName(AudioUnitScope scope, AudioUnitElement element, PropertyRequest& request);

  // ---- Rendering ----
  OSStatus Render(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp, UInt32 bus,
                  UInt32 frames, AudioBufferList* list);
  OSStatus PullInput(int busIndex, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                     UInt32 frames);
  void CallRenderNotifiers(AudioUnitRenderActionFlags action, const AudioTimeStamp* timeStamp, UInt32 bus,
                           UInt32 frames, AudioBufferList* list);

  AUCreationRecord mCreationRecord;
  ComponentInstance mInstance = nullptr;
  std::atomic<bool> mActive{false};  // read by the render path without the plug-in lock
  std::atomic<bool> mOffline{false};
  double mLastRenderSampleTime = -1.0;
  std::atomic<double> mLastHostTempo{120.0};
  HostCallbackInfo mHostCallbacks = {};
  std::vector<float> mInScratch;
  std::vector<float> mOutScratch;
  std::vector<float> mDiscard;     // receives pulled channels the bus has no plug-in channel for
  int mMaxFrames = 0;              // frames the scratch buffers hold
  bool mPulling = false;           // an input pull is in progress (catches connection cycles)
  // Closed by the host from inside a render on the rendering thread: the
  // close is made when that render returns.  Touched only by the rendering
  // thread, under the render guard.
  bool mCloseDeferred = false;
  std::vector<RenderNotifier> mRenderNotifiers;
  std::size_t mRenderNotifiersVersion = 0;  // counts swaps of the list
  std::vector<PropertyListener> mPropertyListeners;  // in order of serial
  std::uint64_t mNextListenerSerial = 1;
  std::vector<AUBus> mInBuses;
  std::vector<AUBus> mOutBuses;
  std::vector<AUInputConnection> mInConnections;
  std::vector<std::string> mClumpNames;  // parameter groups in the order the host first saw them
  RenderGuard mRenderGuard;
};
