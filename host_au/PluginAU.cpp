// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "host_au/PluginAU.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "core/HostCodes.h"
#include "host_au/AUCustomProperties.h"
#include "host_au/CFHelpers.h"

namespace {

// Parameter-block slots: each value in its own long, the first in params[0].
int SlotCount(const ComponentParameters* p) { return p->paramSize / static_cast<int>(sizeof(long)); }
// Keeps the low 32 bits of the long, so a slot holding -1 reads as 0xFFFFFFFF.
UInt32 SlotU32(const ComponentParameters* p, int i) { return static_cast<UInt32>(p->params[i]); }
// A Float32 travels as its 32 bits in the low half of the slot.
Float32 SlotF32(const ComponentParameters* p, int i) {
  // Copying the bits keeps the value exact: 0x3F800000 comes out as 1.0, where a numeric
  // conversion of the slot would give 1065353216.
  const UInt32 bits = SlotU32(p, i);
  Float32 value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}
// A long is as wide as a pointer on macOS, so the whole slot is the address.
template <typename T>
T SlotPtr(const ComponentParameters* p, int i) {
  return reinterpret_cast<T>(p->params[i]);
}

// Entry turns this answer into the 1 or 0 of the can-do call. It only announces selectors;
// Dispatch does not consult it.
bool CanDo(int selector) {
  switch (selector) {
    case kAudioUnitInitializeSelect:
    case kAudioUnitUninitializeSelect:
    case kAudioUnitGetPropertyInfoSelect:
    case kAudioUnitGetPropertySelect:
    case kAudioUnitSetPropertySelect:
    case kAudioUnitGetParameterSelect:
    case kAudioUnitSetParameterSelect:
    case kAudioUnitResetSelect:
    case kAudioUnitAddPropertyListenerSelect:
    case kAudioUnitRemovePropertyListenerSelect:
    case kAudioUnitRenderSelect:
    case kAudioUnitAddRenderNotifySelect:
    case kAudioUnitRemoveRenderNotifySelect:
    case kAudioUnitScheduleParametersSelect:
      return true;
    default:
      return false;  // also the selectors answered without being announced (18, the MIDI ones)
  }
}

// How many parameter slots each selector reads; a shorter block is refused
// instead of read past its end.
int SlotsNeeded(int selector) {
  // Each count is the highest slot index the handler reads, plus one. Stop-note reads slots 1 and
  // 2, so it needs 3 even though slot 0 is ignored. Raise the count here when a handler starts
  // reading a further slot.
  switch (selector) {
    case kAudioUnitGetPropertyInfoSelect:
    case kAudioUnitGetPropertySelect:
    case kAudioUnitSetPropertySelect:
    case kAudioUnitSetParameterSelect:
    case kAudioUnitRenderSelect:
    case kMusicDeviceStartNoteSelect:
      return 5;
    case kAudioUnitGetParameterSelect:
    case kMusicDeviceMIDIEventSelect:
      return 4;
    case kAudioUnitAddPropertyListenerSelect:
    case kAudioUnitRemovePropertyListenerWithUserDataSelect:
    case kMusicDeviceStopNoteSelect:
      return 3;
    case kAudioUnitRemovePropertyListenerSelect:
    case kAudioUnitAddRenderNotifySelect:
    case kAudioUnitScheduleParametersSelect:
    case kMusicDeviceSysExSelect:
      return 2;
    case kAudioUnitRemoveRenderNotifySelect:
      return 1;
    default:
      // Covers selectors whose handlers read no slot, such as initialize and reset, and unknown
      // ones, which DispatchLocked answers with badComponentSelector.
      return 0;
  }
}

}  // namespace

// ---------------------------------------------------------------- the entry

ComponentResult PluginAU::Entry(ComponentParameters* params, void* storage, CreateFunction create) {
  if (!params) return paramErr;
  // Nothing may unwind through the host's C call; allocations are the only
  // thing that throws here.
  try {
    // Open, close and can-do are answered before the storage check further down, because they are
    // valid without an object: open has yet to make one.
    switch (params->what) {
      case kComponentOpenSelect: {
        if (SlotCount(params) < 1 || !create) return paramErr;
        auto instance = SlotPtr<ComponentInstance>(params, 0);
        PluginAU* plug = create();
        if (!plug) return memFullErr;
        // The instance is stored before anything else runs on the object, since NotifyHostOfParam
        // names it as the sender of its events.
        plug->mInstance = instance;
        plug->IdentifyHost();
        plug->DropUnfilledPresets();
        // From here on the Component Manager passes this pointer back as `storage` with every call
        // on the instance.
        SetComponentInstanceStorage(instance, reinterpret_cast<Handle>(plug));
        return noErr;
      }
      case kComponentCloseSelect: {
        auto* plug = static_cast<PluginAU*>(storage);
        // An instance whose open failed has no object, so closing it is a success with nothing to
        // free.
        if (!plug) return noErr;
        // From a render callback or notifier of the unit's own render: that
        // render still reads the object, so it closes it when it returns.
        if (plug->mRenderGuard.RenderingHere()) {
          // DispatchRender reads this flag as the render unwinds and then calls Close itself.
          plug->mCloseDeferred = true;
          return noErr;
        }
        Close(plug);
        return noErr;
      }
      case kComponentCanDoSelect:
        if (SlotCount(params) < 1) return paramErr;
        // Selectors are signed 16-bit numbers, so the slot is cut to that width first: 0xFFFF is
        // looked up as -1.
        return CanDo(static_cast<SInt16>(params->params[0])) ? 1 : 0;
      default:
        break;
    }
    auto* plug = static_cast<PluginAU*>(storage);
    // Everything below needs the object, so null storage ends here.
    if (!plug) return badComponentInstance;
    if (params->what == kComponentVersionSelect) return plug->GetVersion(false);
    // Checked once for all handlers, which is why none of them tests the block's length again.
    if (SlotCount(params) < SlotsNeeded(params->what)) return paramErr;
    return plug->Dispatch(params);
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
}

void PluginAU::Close(PluginAU* plug) {
  {
    // Holding both locks waits for a call or render still running on another thread before the
    // buses are reset. The inner scope then releases them, because the guard is a member of the
    // object and must not be held when the delete destroys it.
    std::scoped_lock lock(plug->Mutex(), plug->mRenderGuard);
    plug->ResetBuses();
  }
  delete plug;
}

// Chooses the locking for each selector. Setting a property, rendering, the render notifiers, MIDI
// events and reading the gain trace have arrangements of their own; the rest run in DispatchLocked
// under the plug-in lock alone.
ComponentResult PluginAU::Dispatch(const ComponentParameters* p) {
  switch (p->what) {
    case kAudioUnitSetPropertySelect:
      return DispatchSetProperty(p);
    case kAudioUnitRenderSelect:
      return DispatchRender(p);
    case kAudioUnitAddRenderNotifySelect:
      AddRenderNotify(SlotPtr<AURenderCallback>(p, 0), SlotPtr<void*>(p, 1));
      return noErr;
    case kAudioUnitRemoveRenderNotifySelect:
      RemoveRenderNotify(SlotPtr<AURenderCallback>(p, 0));
      return noErr;
    case kMusicDeviceMIDIEventSelect:
      return MidiEvent(p);  // delivered under the plug-in lock, which DeliverMidi takes
    case kAudioUnitGetPropertySelect:
      if (SlotU32(p, 0) == kPluginAUProperty_GainTraceFrames) {
        // The render writes the trace: a read waits for a render in progress.
        std::scoped_lock lock(Mutex(), mRenderGuard);
        return GetPropertyFromHost(p);
      }
      // Other properties are read under the plug-in lock only, by way of the default case and
      // DispatchLocked.
      [[fallthrough]];
    default: {
      std::lock_guard lock(Mutex());
      return DispatchLocked(p);
    }
  }
}

// Call with the plug-in lock held; no handler here takes it on the caller's behalf.
ComponentResult PluginAU::DispatchLocked(const ComponentParameters* p) {
  switch (p->what) {
    case kAudioUnitInitializeSelect:
      return Initialize();
    case kAudioUnitUninitializeSelect:
      // Cleared before Deactivate, mirroring Initialize, which sets it after Activate: while the
      // flag is true the activation is complete.
      mActive.store(false, std::memory_order_release);
      Deactivate();
      return noErr;
    case kAudioUnitGetPropertyInfoSelect:
      return GetPropertyInfoFromHost(p);
    case kAudioUnitGetPropertySelect:
      return GetPropertyFromHost(p);
    case kAudioUnitGetParameterSelect:
      return GetParamProc(this, SlotU32(p, 0), SlotU32(p, 1), SlotU32(p, 2), SlotPtr<Float32*>(p, 3));
    case kAudioUnitSetParameterSelect:
      // The slots are parameter ID, scope, element, value and frame offset. The value is the one
      // slot that has to go through SlotF32.
      return SetParamProc(this, SlotU32(p, 0), SlotU32(p, 1), SlotU32(p, 2), SlotF32(p, 3), SlotU32(p, 4));
    case kAudioUnitResetSelect:
      OnReset();
      return noErr;
    case kAudioUnitAddPropertyListenerSelect:
      AddPropertyListener(SlotU32(p, 0), SlotPtr<AudioUnitPropertyListenerProc>(p, 1), SlotPtr<void*>(p, 2));
      return noErr;
    case kAudioUnitRemovePropertyListenerSelect:
      // This selector's block ends after the procedure, so there is no user data to compare and
      // false is passed; the next case passes slot 2 as well.
      RemovePropertyListener(SlotU32(p, 0), SlotPtr<AudioUnitPropertyListenerProc>(p, 1), false, nullptr);
      return noErr;
    case kAudioUnitRemovePropertyListenerWithUserDataSelect:
      RemovePropertyListener(SlotU32(p, 0), SlotPtr<AudioUnitPropertyListenerProc>(p, 1), true,
                             SlotPtr<void*>(p, 2));
      return noErr;
    case kAudioUnitScheduleParametersSelect:
      return ScheduleParameters(SlotPtr<const AudioUnitParameterEvent*>(p, 0), SlotU32(p, 1));
    case kMusicDeviceSysExSelect:
      return SysEx(p);
    case kMusicDevicePrepareInstrumentSelect:
    case kMusicDeviceReleaseInstrumentSelect:
      return noErr;
    case kMusicDeviceStartNoteSelect:
      // Slots 0 and 1, the instrument and the group, are not used.
      return StartNote(SlotPtr<NoteInstanceID*>(p, 2), SlotU32(p, 3), SlotPtr<const MusicDeviceNoteParams*>(p, 4));
    case kMusicDeviceStopNoteSelect:
      // The note ID in slot 1 is the note number that StartNote handed out, so 60 comes back as
      // note 60. The mask keeps a foreign ID within the MIDI range. DeliverMidi takes the plug-in
      // lock itself, so this call relies on a lock that its own thread can take again.
      DeliverMidi(MidiMessage::MakeNoteOff(static_cast<int>(SlotU32(p, 1) & 0x7F),
                                           static_cast<int32_t>(SlotU32(p, 2)), 0));
      return noErr;
    default:
      return badComponentSelector;
  }
}

// Slots are property ID, scope, element, data pointer and data size.
ComponentResult PluginAU::DispatchSetProperty(const ComponentParameters* p) {
  const AudioUnitPropertyID id = SlotU32(p, 0);
  const AudioUnitScope scope = SlotU32(p, 1);
  // Host code, run with no lock of ours held: a listener that changes a
  // property of its own then takes the locks afresh (see RenderGuard.h).
  NotifyPropertyListeners(id, scope, 0);
  const void* data = SlotPtr<const void*>(p, 3);
  // A connection leaves before either lock is taken here, unlike the other properties.
  if (id == kAudioUnitProperty_MakeConnection) return SetConnection(scope, data, SlotU32(p, 4));
  // A thread that is not rendering never waits for the render guard while it
  // holds the plug-in lock: scoped_lock backs off instead.
  if (TouchesRenderPath(id)) {
    // These properties change what a render reads, so the render guard keeps the change out of the
    // middle of one.
    std::scoped_lock lock(Mutex(), mRenderGuard);
    return SetPropertyValue(id, scope, SlotU32(p, 2), data, SlotU32(p, 4));
  }
  std::lock_guard lock(Mutex());
  return SetPropertyValue(id, scope, SlotU32(p, 2), data, SlotU32(p, 4));
}

ComponentResult PluginAU::DispatchRender(const ComponentParameters* p) {
  OSStatus status = noErr;
  bool closeNow = false;
  {
    // The inner scope ends before the deferred close below. Close takes the same locks and then
    // deletes the object that owns the guard, so it cannot run while this lock is alive.
    std::scoped_lock lock(Mutex(), mRenderGuard);
    status = RenderProc(this, SlotPtr<AudioUnitRenderActionFlags*>(p, 0), SlotPtr<const AudioTimeStamp*>(p, 1),
                        SlotU32(p, 2), SlotU32(p, 3), SlotPtr<AudioBufferList*>(p, 4));
    // Read while the guard is held: once it is released the object may be
    // another thread's to close.
    closeNow = mCloseDeferred && mRenderGuard.HeldOnceHere();
  }
  // The object is gone after this call. Only the local status may be used from here on, no member.
  if (closeNow) Close(this);  // closed by the host from inside this render
  return status;
}

ComponentResult PluginAU::Initialize() {
  if (!InitializeCheck()) return badComponentSelector;
  Activate();
  // Set last and with release order, so a thread that sees true through an acquiring load also
  // sees what Activate wrote.
  mActive.store(true, std::memory_order_release);
  return noErr;
}

// Size and writability come from the same GetProperty that delivers values, with `info` set so
// that the two answers stay together in one place.
ComponentResult PluginAU::GetPropertyInfoFromHost(const ComponentParameters* p) {
  PropertyRequest request;
  request.info = true;
  const OSStatus status = GetProperty(SlotU32(p, 0), SlotU32(p, 1), SlotU32(p, 2), request);
  // The outputs are written only when GetProperty reported something, and either pointer may be
  // null if the host wants just one of them.
  if (request.reported) {
    if (auto* size = SlotPtr<UInt32*>(p, 3)) *size = request.size;
    if (auto* writable = SlotPtr<Boolean*>(p, 4)) *writable = request.writable ? 1 : 0;
  }
  return status;
}

ComponentResult PluginAU::GetPropertyFromHost(const ComponentParameters* p) {
  auto* ioSize = SlotPtr<UInt32*>(p, 4);
  PropertyRequest request;
  request.data = SlotPtr<void*>(p, 3);
  // The size slot works both ways: it brings in the room in the host's buffer and takes back the
  // size of the value. Without it the capacity counts as 0.
  request.capacity = ioSize ? *ioSize : 0;
  const OSStatus status = GetProperty(SlotU32(p, 0), SlotU32(p, 1), SlotU32(p, 2), request);
  // After a failure the host's size variable keeps the value it came in with.
  if (status == noErr && request.reported && ioSize) *ioSize = request.size;
  return status;
}

// The slots are status, data 1, data 2 and frame offset; the first three are cut to a byte each.
// Slots 0x90, 60, 100 and 32 make a note-on for note 60 at velocity 100, 32 frames into the block.
ComponentResult PluginAU::MidiEvent(const ComponentParameters* p) {
  MidiMessage message;
  message.offset = static_cast<int32_t>(SlotU32(p, 3));
  message.status = static_cast<uint8_t>(SlotU32(p, 0));
  message.data1 = static_cast<uint8_t>(SlotU32(p, 1));
  message.data2 = static_cast<uint8_t>(SlotU32(p, 2));
  DeliverMidi(message);
  return noErr;
}

ComponentResult PluginAU::SysEx(const ComponentParameters* p) {
  SysExRecord sysex;
  sysex.data = SlotPtr<const UInt8*>(p, 0);
  const UInt32 length = SlotU32(p, 1);
  // A null pointer is accepted only with length 0, which passes on an empty record.
  if (!sysex.data && length > 0) return paramErr;
  // The record's size is signed, so a length above INT32_MAX is capped instead of turning
  // negative.
  sysex.size = static_cast<int32_t>(std::min<UInt32>(length, INT32_MAX));
  OnSysEx(sysex);
  return noErr;
}

OSStatus PluginAU::StartNote(NoteInstanceID* noteID, UInt32 offset, const MusicDeviceNoteParams* params) {
  if (!params) return paramErr;
  // Pitch and velocity become MIDI data bytes; anything else cannot be sent.
  const Float32 pitch = params->mPitch;
  const Float32 velocity = params->mVelocity;
  // Written as negated range tests so that NaN, which fails every comparison, is refused too. This
  // also makes the integer conversions below well defined.
  if (!(pitch >= 0.0f && pitch < 128.0f) || !(velocity >= 0.0f && velocity < 128.0f)) return paramErr;
  // The fraction is dropped: a pitch of 60.7 plays note 60.
  const int note = static_cast<int>(pitch);
  // The note number doubles as the ID that the stop-note selector sends back, so two starts of the
  // same pitch share one ID.
  if (noteID) *noteID = static_cast<NoteInstanceID>(note);
  DeliverMidi(MidiMessage::MakeNoteOn(note, static_cast<int>(velocity), static_cast<int32_t>(offset), 0));
  return noErr;
}

// ------------------------------------------------------------ construction

PluginAU::PluginAU(const PluginDescription& description)
    : PluginBase(description, kApiAU), mCreationRecord{description.bundleID, description.editorViewClass} {
  BuildBuses();
  // Gives the unit scratch buffers for 1024 frames before the host names a size. In a constructor
  // the call reaches this class's version, not an override further down.
  SetMaxBlockSize(1024);
}

PluginAU::~PluginAU() = default;

// ------------------------------------------------------ host notifications

void PluginAU::NotifyHostOfParam(AudioUnitEventType type, int paramIndex) {
  // Zeroed first because the argument is a union and only its parameter member is filled in below.
  AudioUnitEvent event;
  std::memset(&event, 0, sizeof(event));
  event.mEventType = type;
  event.mArgument.mParameter.mAudioUnit = mInstance;
  event.mArgument.mParameter.mParameterID = static_cast<AudioUnitParameterID>(paramIndex);
  event.mArgument.mParameter.mScope = kAudioUnitScope_Global;
  event.mArgument.mParameter.mElement = 0;
  // With no listener and no object named as the sender, no listener is left out of the
  // notification.
  AUEventListenerNotify(nullptr, nullptr, &event);
}

// Opens a gesture that EndInformHostOfParamChange closes with the same index; the value changes
// sent in between belong to it, which lets a host record them as one move.
void PluginAU::BeginInformHostOfParamChange(int paramIndex) {
  NotifyHostOfParam(kAudioUnitEvent_BeginParameterChangeGesture, paramIndex);
}

void PluginAU::InformHostOfParamChange(int paramIndex, double normalizedValue) {
  // The host reads the value back from the unit; only the change is sent.
  (void)normalizedValue;
  NotifyHostOfParam(kAudioUnitEvent_ParameterValueChange, paramIndex);
}

void PluginAU::EndInformHostOfParamChange(int paramIndex) {
  NotifyHostOfParam(kAudioUnitEvent_EndParameterChangeGesture, paramIndex);
}

void PluginAU::InformHostOfPresetChange() {
  // The host learns only that the current preset changed and has to read the property to get it.
  NotifyPropertyListeners(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0);
}

void PluginAU::SetLatencySamples(int32_t samples) {
  NotifyPropertyListeners(kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0);
  PluginBase::SetLatencySamples(samples);
}

void PluginAU::ResizeEditor(int width, int height) {
  (void)width;
  (void)height;
  // The size is not passed on, and without an editor nothing happens.
  if (Editor()) OnEditorResized();
}

bool PluginAU::SendMidiMessage(const MidiMessage& message) {
  (void)message;
  return false;  // an Audio Unit effect has no MIDI output
}

// Builds the new buffers first and swaps them in under the locks, so a render never meets a
// half-resized set. A negative size is ignored, while 0 is accepted and gives empty buffers.
void PluginAU::SetMaxBlockSize(int frames) {
  if (frames < 0) return;
  const auto length = static_cast<std::size_t>(frames);
  // Built before the guard is taken; the old buffers end up here and are
  // freed after it is released.
  std::vector<float> in;
  std::vector<float> out;
  std::vector<float> discard;
  try {
    // One block holds all channels: 512 frames with 2 input channels take 1024 floats. The discard
    // buffer has room for a single channel.
    in.assign(length * static_cast<std::size_t>(NumInChannels()), 0.0f);
    out.assign(length * static_cast<std::size_t>(NumOutChannels()), 0.0f);
    discard.assign(length, 0.0f);
  } catch (const std::bad_alloc&) {
    // Out of memory at this point leaves the old buffers and the old size in force, as nothing has
    // been swapped yet.
    return;
  }
  std::scoped_lock lock(Mutex(), mRenderGuard);
  PluginBase::SetMaxBlockSize(frames);
  // The base keeps its old size when it cannot allocate; so do we.
  if (BlockSize() != frames) return;
  // Swapping allocates nothing and cannot throw. The three buffers and mMaxFrames must change
  // together under the guard, because the frame limit is only true of buffers of that length.
  mInScratch.swap(in);
  mOutScratch.swap(out);
  mDiscard.swap(discard);
  mMaxFrames = frames;
}

// ------------------------------------------------------ host identification

void PluginAU::SetHost(const char* name, int32_t version) { SetHostCode(HostCodeForName(name), version); }

// Works the host out once and then returns the stored code, with kHostUninit meaning that none is
// stored yet. The sources are tried in order: the stored code, the main bundle's identifier, then
// an empty name.
int32_t PluginAU::GetHostCode() {
  if (PluginBase::GetHostCode() != kHostUninit) return PluginBase::GetHostCode();
  // The unit is loaded into the host's process, so the main bundle belongs to the host
  // application. Both references are borrowed and need no release.
  CFBundleRef mainBundle = CFBundleGetMainBundle();
  CFStringRef identifier = mainBundle ? CFBundleGetIdentifier(mainBundle) : nullptr;
  if (identifier) {
    SetHost(cfh::ToUTF8(identifier).c_str(), 0);
    if (PluginBase::GetHostCode() != kHostUninit) return PluginBase::GetHostCode();
  }
  SetHost("", 0);
  return PluginBase::GetHostCode();
}

void PluginAU::IdentifyHost() {
  // Called for its side effect of storing the code, which is in place before OnHostKnown runs.
  GetHostCode();
  OnHostKnown();
}

OSStatus PluginAU::SetHostIdentifier(const AUHostIdentifier& identifier) {
  // A host may leave the name null; it is then looked up as an empty string.
  const std::string name = identifier.hostName ? cfh::ToUTF8(identifier.hostName) : std::string();
  const AUNumVersion& v = identifier.hostVersion;
  // Packs the version as major, minor and bug-fix numbers; the last two share a byte, four bits
  // each. Major 0x07 with 0x32 gives 0x00070302.
  const int32_t version = (int32_t(v.majorRev) << 16) | (int32_t(v.minorAndBugRev >> 4) << 8) |
                          int32_t(v.minorAndBugRev & 0x0F);
  SetHost(name.c_str(), version);
  OnHostKnown();
  return noErr;
}

// -------------------------------------------------------------- host timing
//
// Each query calls the host's function when the host gave one; values a
// failing host function produced are not used.

int32_t PluginAU::GetSamplePosition() {
  // Position 0 stands for unknown as well: no host function, or one that failed.
  if (!mHostCallbacks.transportStateProc) return 0;
  Boolean playing = 0, changed = 0, cycling = 0;
  Float64 sample = 0.0, cycleStart = 0.0, cycleEnd = 0.0;
  if (mHostCallbacks.transportStateProc(mHostCallbacks.hostUserData, &playing, &changed, &sample, &cycling,
                                        &cycleStart, &cycleEnd) != noErr)
    return 0;
  // Adding a half before truncating rounds to the nearest frame: 99.6 becomes 100.1 and then 100.
  const double position = std::trunc(sample + 0.5);
  if (!(position > double(INT32_MIN))) return position < 0.0 ? INT32_MIN : 0;  // also NaN
  // Converting a double outside the integer's range is undefined, hence the limits on both sides:
  // 3000000000 returns 2147483647.
  return position >= double(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(position);
}

// Keeps the last good tempo, so a host that stops answering, or answers with 0, a negative,
// infinite or NaN tempo, leaves the previous value in use.
double PluginAU::GetHostTempo() {
  if (mHostCallbacks.beatAndTempoProc) {
    Float64 beat = 0.0, tempo = 0.0;
    if (mHostCallbacks.beatAndTempoProc(mHostCallbacks.hostUserData, &beat, &tempo) == noErr && tempo > 0.0 &&
        std::isfinite(tempo))
      mLastHostTempo.store(tempo, std::memory_order_relaxed);
  }
  // Relaxed order is enough because the tempo stands alone and publishes no other data.
  return mLastHostTempo.load(std::memory_order_relaxed);
}

namespace {
int TruncateToInt(Float32 value) {
  if (!(value > float(INT_MIN))) return value < 0.0f ? INT_MIN : 0;  // also NaN
  // float(INT_MAX) rounds up to 2147483648, which no int holds, so the test must be >= for that
  // value to be caught. Lower values are cut toward zero: 3.9 gives 3.
  return value >= float(INT_MAX) ? INT_MAX : static_cast<int>(value);
}
}  // namespace

// Either pointer may be null. When the host has no such function or it fails, both outputs keep
// what the caller put there, so set defaults before calling.
void PluginAU::GetTimeSignature(int* numerator, int* denominator) {
  if (!mHostCallbacks.musicalTimeLocationProc) return;
  UInt32 toNextBeat = 0, den = 0;
  Float32 num = 0.0f;
  Float64 downBeat = 0.0;
  if (mHostCallbacks.musicalTimeLocationProc(mHostCallbacks.hostUserData, &toNextBeat, &num, &den, &downBeat) !=
      noErr)
    return;
  if (numerator) *numerator = TruncateToInt(num);
  // The host's denominator is unsigned; the cap keeps a huge one from turning negative.
  if (denominator) *denominator = static_cast<int>(std::min<UInt32>(den, INT_MAX));
}

// Asks the host's three functions independently, so one that is missing or fails leaves only its
// own fields as the caller set them.
void PluginAU::GetTransportInfo(TransportInfo* info) {
  if (!info) return;
  void* user = mHostCallbacks.hostUserData;
  if (mHostCallbacks.beatAndTempoProc) {
    Float64 beat = 0.0, tempo = 0.0;
    if (mHostCallbacks.beatAndTempoProc(user, &beat, &tempo) == noErr) {
      // A tempo or beat that is not above zero, NaN included, leaves the caller's value in the
      // field.
      if (tempo > 0.0) info->tempo = tempo;
      if (beat > 0.0) info->ppqPosition = beat;
    }
  }
  if (mHostCallbacks.transportStateProc) {
    Boolean playing = 0, changed = 0, cycling = 0;
    Float64 sample = 0.0, cycleStart = 0.0, cycleEnd = 0.0;
    if (mHostCallbacks.transportStateProc(user, &playing, &changed, &sample, &cycling, &cycleStart, &cycleEnd) ==
        noErr) {
      if (sample > 0.0) info->samplePosition = sample;
      if (cycleStart > 0.0) info->cycleStartPpq = cycleStart;
      if (cycleEnd > 0.0) info->cycleEndPpq = cycleEnd;
      // The two flags are copied whenever the query succeeds, since false is a real answer for
      // them.
      info->playing = playing != 0;
      info->cycling = cycling != 0;
    }
  }
  if (mHostCallbacks.musicalTimeLocationProc) {
    UInt32 toNextBeat = 0, den = 0;
    Float32 num = 0.0f;
    Float64 downBeat = 0.0;
    if (mHostCallbacks.musicalTimeLocationProc(user, &toNextBeat, &num, &den, &downBeat) == noErr) {
      // Numerator and denominator get the same limits as in GetTimeSignature; the bar position is
      // taken only when above zero.
      info->numerator = TruncateToInt(num);
      info->denominator = static_cast<int>(std::min<UInt32>(den, INT_MAX));
      if (downBeat > 0.0) info->lastBarPpq = downBeat;
    }
  }
}
