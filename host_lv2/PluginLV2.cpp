// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "host_lv2/PluginLV2.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>

#include "core/HostCodes.h"
#include "host_lv2/LV2Features.h"

namespace {

PluginLV2* Self(LV2_Handle instance) { return static_cast<PluginLV2*>(instance); }

// What an unconnected control port reads: a NaN, which changes nothing.
const float kUnconnectedControl = std::numeric_limits<float>::quiet_NaN();

using lv2::FindFeature;

// The descriptor's functions; the instance is the plug-in object.  Nothing
// may unwind through the host's C call.
void ConnectPortEntry(LV2_Handle instance, uint32_t port, void* data) { Self(instance)->ConnectPort(port, data); }
void ActivateEntry(LV2_Handle instance) { Self(instance)->ActivatePorts(); }
void RunEntry(LV2_Handle instance, uint32_t frames) { Self(instance)->Run(frames); }
void DeactivateEntry(LV2_Handle instance) { Self(instance)->Deactivate(); }
void CleanupEntry(LV2_Handle instance) { delete Self(instance); }

LV2_State_Status SaveEntry(LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle,
                           uint32_t flags, const LV2_Feature* const* features) {
  (void)flags;
  (void)features;
  try {
    return Self(instance)->SaveStateTo(store, handle);
  } catch (const std::bad_alloc&) {
    return LV2_STATE_ERR_NO_SPACE;
  }
}

LV2_State_Status RestoreEntry(LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                              uint32_t flags, const LV2_Feature* const* features) {
  (void)flags;
  (void)features;
  try {
    return Self(instance)->RestoreStateFrom(retrieve, handle);
  } catch (const std::bad_alloc&) {
    return LV2_STATE_ERR_NO_SPACE;
  }
}

const void* ExtensionDataEntry(const char* uri) {
  static const LV2_State_Interface state = {&SaveEntry, &RestoreEntry};
  return uri && std::strcmp(uri, LV2_STATE__interface) == 0 ? &state : nullptr;
}

}  // namespace

// ------------------------------------------------------------ construction

PluginLV2::PluginLV2(const PluginDescription& description)
    : PluginBase(description, kApiLV2),
      mDescription(description),
      mAudioIn(static_cast<std::size_t>(NumInChannels()), nullptr),
      mAudioOut(static_cast<std::size_t>(NumOutChannels()), nullptr),
      mControls(static_cast<std::size_t>(NumParams()) + 1, &kUnconnectedControl),
      mSeenControl(static_cast<std::size_t>(NumParams()) + 1, 0),
      mLastControl(static_cast<std::size_t>(NumParams()), 0.0f) {
  // Every channel has its port; a port the host leaves unconnected reads as
  // silence or is not written.
  SetInputsConnected(0, NumInChannels(), true);
  SetOutputsConnected(0, NumOutChannels(), true);
  SetMaxBlockSize(kDefaultBlockSize);
  // LV2 delivers MIDI inside run(): the queue sized at activation is all it
  // gets (at least a block's length of events per block).
  SetMidiDeliveryMayAllocate(false);
}

PluginLV2::~PluginLV2() = default;

LV2_Descriptor PluginLV2::MakeDescriptor(const char* uri,
                                         LV2_Handle (*instantiate)(const LV2_Descriptor*, double, const char*,
                                                                   const LV2_Feature* const*)) {
  LV2_Descriptor descriptor;
  descriptor.URI = uri;
  descriptor.instantiate = instantiate;
  descriptor.connect_port = &ConnectPortEntry;
  descriptor.activate = &ActivateEntry;
  descriptor.run = &RunEntry;
  descriptor.deactivate = &DeactivateEntry;
  descriptor.cleanup = &CleanupEntry;
  descriptor.extension_data = &ExtensionDataEntry;
  return descriptor;
}

LV2_Handle PluginLV2::Instantiate(double rate, const LV2_Feature* const* features, CreateFunction create) {
  if (!(std::isfinite(rate) && rate > 0.0) || !create) return nullptr;
  // The description requires the URID map; a host that gives none anyway
  // (lv2apply does not) still gets audio and controls, but no events and no
  // state, which only the host's URIDs can name.
  const auto* map = static_cast<const LV2_URID_Map*>(FindFeature(features, LV2_URID__map));
  if (map && !map->map) return nullptr;
  try {
    std::unique_ptr<PluginLV2> plug(create());
    if (!plug) return nullptr;
    if (map) plug->MapUrids(*map);
    const int maxBlock = plug->MaxBlockLengthOption(features);
    // Without a usable maximum the default block size stays, and longer runs
    // are processed in blocks of it.
    if (maxBlock > 0) plug->ChangeMaxBlockSize(std::min(maxBlock, kMaxBlockLimit));
    if (!plug->ChangeSampleRate(rate)) return nullptr;
    plug->IdentifyHost();
    plug->DropUnfilledPresets();
    return plug.release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void PluginLV2::MapUrids(const LV2_URID_Map& map) {
  auto urid = [&map](const char* uri) { return map.map(map.handle, uri); };
  mUrids.atomChunk = urid(LV2_ATOM__Chunk);
  mUrids.atomInt = urid(LV2_ATOM__Int);
  mUrids.atomSequence = urid(LV2_ATOM__Sequence);
  mUrids.atomBeatTime = urid(LV2_ATOM__beatTime);
  mUrids.midiEvent = urid(LV2_MIDI__MidiEvent);
  mUrids.maxBlockLength = urid(LV2_BUF_SIZE__maxBlockLength);
  mUrids.stateKey = urid(StateKeyURI().c_str());
  mNotify.Map(map, mDescription.uri);
  mHostMapped = true;
}

// The host's bufsz:maxBlockLength from the options feature, or 0.
int PluginLV2::MaxBlockLengthOption(const LV2_Feature* const* features) const {
  if (!mHostMapped) return 0;
  const auto* options = static_cast<const LV2_Options_Option*>(FindFeature(features, LV2_OPTIONS__options));
  int32_t value = 0;
  lv2::FindOption(options, mUrids.maxBlockLength, mUrids.atomInt, &value);
  return std::max(value, 0);
}

void PluginLV2::SetMaxBlockSize(int frames) {
  if (frames <= 0) return;
  PluginBase::SetMaxBlockSize(frames);
}

// ------------------------------------------------------------------ ports

void PluginLV2::ConnectPort(uint32_t port, void* data) {
  const uint32_t inputs = static_cast<uint32_t>(NumInChannels());
  const uint32_t outputs = static_cast<uint32_t>(NumOutChannels());
  if (port < inputs) {
    mAudioIn[port] = static_cast<const float*>(data);
  } else if (port < inputs + outputs) {
    mAudioOut[port - inputs] = static_cast<float*>(data);
  } else if (port == EventPort()) {
    mEvents = data;
  } else if (port == GainPort()) {
    mGain = static_cast<float*>(data);
  } else if (port == EnabledPort()) {
    mControls[static_cast<std::size_t>(NumParams())] = data ? static_cast<const float*>(data) : &kUnconnectedControl;
  } else if (port == NotifyPort()) {
    mNotifyPort = static_cast<LV2_Atom_Sequence*>(data);
  } else if (port < PortCount()) {
    mControls[port - ControlPort(0)] = data ? static_cast<const float*>(data) : &kUnconnectedControl;
  }
  // A port the plug-in does not have is ignored.
}

void PluginLV2::ActivatePorts() {
  // A control port applies only when it differs from the parameter's value.
  for (int i = 0; i < NumParams(); ++i) mLastControl[i] = static_cast<float>(GetParam(i)->Value());
  mControlsStale = true;
  OnReset();
  Activate();
}

// ------------------------------------------------------------------ run

void PluginLV2::Run(uint32_t frames) {
  if (ControlsMoved()) ApplyChangedControls();
  EventCursor events = StartEvents();
  // Most runs between notes hold one gain over a single block: the processor
  // takes them straight between the host's buffers.
  if (!events.at && frames > 0 && frames <= static_cast<uint32_t>(BlockSize()) &&
      TryHeldBlock(mAudioIn.data(), mAudioOut.data(), 0, static_cast<int>(frames))) {
    WriteGainPort();
    mNotify.Write(mNotifyPort);
    return;
  }
  if (frames == 0) {
    DeliverEvents(&events, 1, 0, 1);  // due at the start of the next block
  } else {
    // One walk through the events for the whole run, a block's worth at a time.
    ForEachBlock(frames, static_cast<uint32_t>(std::max(BlockSize(), 1)), [&](uint32_t begin, uint32_t length) {
      DeliverEvents(&events, frames, begin, length);
      ProcessRun(begin, length);
    });
  }
  mNotify.Write(mNotifyPort);
}

// Whether a control input changed since the last run (or the parameters
// moved apart from the ports).  Most runs change nothing: one pass compares
// each port's bits with the last run's, four at a time with independent sums
// so that the loads overlap, and only a difference walks the parameters.
inline bool PluginLV2::ControlsMoved() const {
  const std::size_t count = mControls.size();
  const float* const* ports = mControls.data();
  const uint32_t* seen = mSeenControl.data();
  auto differs = [&](std::size_t i) {
    uint32_t bits;
    std::memcpy(&bits, ports[i], sizeof bits);
    return bits ^ seen[i];
  };
  uint32_t a = mControlsStale ? 1u : 0u, b = 0, c = 0, d = 0;
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    a |= differs(i);
    b |= differs(i + 1);
    c |= differs(i + 2);
    d |= differs(i + 3);
  }
  for (; i < count; ++i) a |= differs(i);
  return (a | b | c | d) != 0;
}

// The walk: each port's value read once and remembered for the next pass.  A
// changed control port reaches the processor through the base's in-run path,
// without the plug-in lock.  A NaN keeps the parameter as it was; a value out
// of range (infinities too) is held to the range.  "enabled" sets the base's
// bypass: below 0.5 bypassed; a NaN (or no port) leaves it as it was.
void PluginLV2::ApplyChangedControls() {
  mControlsStale = false;
  for (int i = 0; i < NumParams(); ++i) {
    const float value = *mControls[i];
    std::memcpy(&mSeenControl[i], &value, sizeof value);
    if (std::isnan(value) || value == mLastControl[i]) continue;
    mLastControl[i] = value;
    const Parameter* param = GetParam(i);
    SetParameterInRun(i, std::clamp(static_cast<double>(value), param->Min(), param->Max()));
  }
  const auto enabledIndex = static_cast<std::size_t>(NumParams());
  const float enabled = *mControls[enabledIndex];
  std::memcpy(&mSeenControl[enabledIndex], &enabled, sizeof enabled);
  if (!std::isnan(enabled)) SetBypassed(enabled < 0.5f);
}

// The event sequence's events, or an empty walk when there is none the
// plug-in can read: no port, no URIDs, another type, a size too small for the
// sequence's header, or times in beats.
inline PluginLV2::EventCursor PluginLV2::StartEvents() const {
  const auto* sequence = static_cast<const LV2_Atom_Sequence*>(mEvents);
  if (!sequence || !mHostMapped || sequence->atom.type != mUrids.atomSequence ||
      sequence->atom.size <= sizeof(LV2_Atom_Sequence_Body) || sequence->body.unit == mUrids.atomBeatTime)
    return {};  // nothing to read, or no event in it
  const auto* body = reinterpret_cast<const uint8_t*>(&sequence->body);
  return {body + sizeof(LV2_Atom_Sequence_Body), body + sequence->atom.size};
}

// The MIDI events of the run that fall into frames [begin, begin + length),
// each at its offset from begin, taken from where the cursor stands.  Events
// before the run count as at its first frame, after it as at its last; one
// out of time order plays at the first frame still to come.  The walk stops at
// the sequence's declared end: an event whose header or body runs past it is
// never read.  Events of other types are skipped.
void PluginLV2::DeliverEvents(EventCursor* cursor, uint32_t runFrames, uint32_t begin, uint32_t length) {
  const int64_t last = static_cast<int64_t>(runFrames) - 1;
  const int64_t blockEnd = static_cast<int64_t>(begin) + length;
  while (cursor->at) {
    const auto left = static_cast<std::size_t>(cursor->end - cursor->at);
    LV2_Atom_Event event;
    if (left < sizeof event) break;
    std::memcpy(&event, cursor->at, sizeof event);  // the host's buffer may be misaligned
    if (event.body.size > left - sizeof event) break;
    const int64_t frame = std::clamp<int64_t>(event.time.frames, 0, last);
    if (frame >= blockEnd) return;  // for a later block
    const uint8_t* bytes = cursor->at + sizeof event;
    // Events are padded to 8 bytes; the last one's padding may lie past the end.
    cursor->at += std::min(left, (sizeof event + std::size_t{event.body.size} + 7) / 8 * 8);
    if (event.body.type == mUrids.midiEvent)
      DeliverEvent(bytes, event.body.size, static_cast<int32_t>(std::max<int64_t>(frame - begin, 0)));
  }
  *cursor = {};
}

// One MIDI event: only a whole channel message plays; a truncated one (a
// note-on without its velocity) and system messages are ignored.
void PluginLV2::DeliverEvent(const uint8_t* bytes, uint32_t size, int32_t offset) {
  MidiMessage message;
  if (MidiMessage::FromBytes(bytes, size, offset, &message)) DeliverMidiInRun(message);
}

// One block of the run through the base's channel buffers.  Each stretch of
// the inputs is read before that stretch is written, so in-place buffers (an
// input and an output sharing memory) work.
void PluginLV2::ProcessRun(uint32_t begin, uint32_t length) {
  const int frames = static_cast<int>(length);
  AttachAll(mAudioIn.data(), mAudioOut.data(), static_cast<int>(begin), frames);
  ProcessBlock(frames);
  WriteGainPort();
}

// Bypassed, the input passes at unity gain.
inline void PluginLV2::WriteGainPort() {
  if (mGain) *mGain = IsBypassed() ? 1.0f : static_cast<float>(LastGain());
}

// ------------------------------------------------------------------ state

LV2_State_Status PluginLV2::SaveStateTo(LV2_State_Store_Function store, LV2_State_Handle handle) {
  if (!mHostMapped) return LV2_STATE_ERR_NO_FEATURE;
  if (!store) return LV2_STATE_ERR_UNKNOWN;
  StateChunk chunk;
  if (!SaveState(&chunk)) return LV2_STATE_ERR_UNKNOWN;
  return store(handle, mUrids.stateKey, chunk.Bytes(), static_cast<size_t>(chunk.Size()), mUrids.atomChunk,
               LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

// The state chunk the plug-in saved: one little-endian double per parameter.
// An older version's shorter block of whole values is accepted; a block that
// ends inside a value, is longer than this version's, or is of another type
// is refused before anything changes.
bool PluginLV2::StateIsPlausible(const void* value, size_t size, uint32_t type) const {
  if (!value || type != mUrids.atomChunk) return false;
  const size_t valueSize = sizeof(double);
  return size > 0 && size % valueSize == 0 && size <= static_cast<size_t>(NumParams()) * valueSize;
}

LV2_State_Status PluginLV2::RestoreStateFrom(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) {
  if (!mHostMapped) return LV2_STATE_ERR_NO_FEATURE;
  if (!retrieve) return LV2_STATE_ERR_UNKNOWN;
  size_t size = 0;
  uint32_t type = 0;
  uint32_t flags = 0;
  const void* value = retrieve(handle, mUrids.stateKey, &size, &type, &flags);
  if (!value) return LV2_STATE_ERR_NO_PROPERTY;
  if (type != mUrids.atomChunk) return LV2_STATE_ERR_BAD_TYPE;
  if (!StateIsPlausible(value, size, type)) return LV2_STATE_ERR_UNKNOWN;
  StateChunk chunk;
  if (chunk.PutBytes(static_cast<const uint8_t*>(value), static_cast<int32_t>(size)) != static_cast<int32_t>(size))
    return LV2_STATE_ERR_NO_SPACE;
  std::lock_guard lock(Mutex());
  if (!RestoreState(chunk)) return LV2_STATE_ERR_UNKNOWN;
  // The host restores the control ports to the same values; those equal to
  // the restored parameters change nothing.
  for (int i = 0; i < NumParams(); ++i) mLastControl[i] = static_cast<float>(GetParam(i)->Value());
  mControlsStale = true;
  return LV2_STATE_SUCCESS;
}

// ------------------------------------------------------ host operations

void PluginLV2::InformHostOfParamChange(int paramIndex, double normalizedValue) {
  (void)paramIndex;
  (void)normalizedValue;
}

void PluginLV2::GetTimeSignature(int* numerator, int* denominator) {
  (void)numerator;
  (void)denominator;
}

void PluginLV2::ResizeEditor(int width, int height) {
  (void)width;
  (void)height;
  if (Editor()) OnEditorResized();
}

// An LV2 host does not name itself.
void PluginLV2::IdentifyHost() {
  SetHostCode(kHostUnknown, 0);
  OnHostKnown();
}

bool PluginLV2::SendMidiMessage(const MidiMessage& message) {
  (void)message;
  return false;  // no MIDI output port
}
