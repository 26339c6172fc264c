// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "host_lv2/LV2Notify.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <lv2/ui/ui.h>

void LV2NotifyUrids::Map(const LV2_URID_Map& map, const std::string& pluginURI) {
  auto urid = [&map](const std::string& uri) { return map.map(map.handle, uri.c_str()); };
  feed = urid(pluginURI + "#EditorFeed");
  trace = urid(pluginURI + "#trace");
  lights = urid(pluginURI + "#lights");
  atomDouble = urid(LV2_ATOM__Double);
  atomBool = urid(LV2_ATOM__Bool);
  atomVector = urid(LV2_ATOM__Vector);
  atomObject = urid(LV2_ATOM__Object);
  atomSequence = urid(LV2_ATOM__Sequence);
  eventTransfer = urid(LV2_ATOM__eventTransfer);
}

// ------------------------------------------------------------------ writer

void LV2NotifyWriter::Map(const LV2_URID_Map& map, const std::string& pluginURI) {
  mUrids.Map(map, pluginURI);
  mMap = map;
  lv2_atom_forge_init(&mForge, &mMap);
}

void LV2NotifyWriter::TraceValue(double value) {
  if (mCount == static_cast<int>(mTrace.size())) {
    std::copy(mTrace.begin() + kMaxTraceValues, mTrace.end(), mTrace.begin());
    mCount = kMaxTraceValues;
  }
  mTrace[static_cast<std::size_t>(mCount++)] = value;
}

void LV2NotifyWriter::Light(int index, bool on) {
  if (index < 0 || index >= kMaxLights) return;
  mLightCount = std::max(mLightCount, index + 1);
  const int32_t state = on ? 1 : 0;
  mLights[static_cast<std::size_t>(index)] = state;
  mLightsChanged |= state != mSentLights[static_cast<std::size_t>(index)];
}

namespace {

// A property whose value is an atom:Vector: its key and the vector's headers,
// as the message lays them out (LV2's own records, 24 bytes, 64-bit aligned).
struct VectorProperty {
  LV2_Atom_Property_Body property;  // key, context, the value's atom header
  LV2_Atom_Vector_Body vector;      // child size and type
};

VectorProperty VectorPropertyOf(LV2_URID key, LV2_URID vectorType, uint32_t childSize, uint32_t childType,
                                uint32_t n) {
  VectorProperty p{};
  p.property.key = key;
  p.property.value.size = static_cast<uint32_t>(sizeof(LV2_Atom_Vector_Body)) + childSize * n;
  p.property.value.type = vectorType;
  p.vector.child_size = childSize;
  p.vector.child_type = childType;
  return p;
}

constexpr uint32_t Padded(uint32_t size) { return (size + 7u) / 8u * 8u; }

}  // namespace

// One event at frame 0: the object with the trace and, if asked, the lights.
// The event is laid out whole in the writer's own storage, its sizes known
// beforehand, and handed to the forge in one write: the cost of a short run
// is mostly this message, and a forge write per header would double it.
void LV2NotifyWriter::WriteMessage(const double* values, int n, bool withLights) {
  const auto count = static_cast<uint32_t>(n);
  const auto lights = static_cast<uint32_t>(mLightCount);
  uint8_t* out = mMessage.data();
  auto put = [&out](const void* data, std::size_t size) {
    std::memcpy(out, data, size);
    out += size;
  };
  LV2_Atom_Event event{};
  event.body.type = mUrids.atomObject;
  event.body.size = static_cast<uint32_t>(sizeof(LV2_Atom_Object_Body) + sizeof(VectorProperty)) + 8 * count +
                    (withLights ? static_cast<uint32_t>(sizeof(VectorProperty)) + Padded(4 * lights) : 0);
  const LV2_Atom_Object_Body object{0, mUrids.feed};
  const VectorProperty trace =
      VectorPropertyOf(mUrids.trace, mUrids.atomVector, sizeof(double), mUrids.atomDouble, count);
  put(&event, sizeof event);
  put(&object, sizeof object);
  put(&trace, sizeof trace);
  put(values, 8 * count);
  if (withLights) {
    const VectorProperty head =
        VectorPropertyOf(mUrids.lights, mUrids.atomVector, sizeof(int32_t), mUrids.atomBool, lights);
    put(&head, sizeof head);
    put(mLights.data(), 4 * lights);
    const uint64_t zero = 0;
    put(&zero, Padded(4 * lights) - 4 * lights);
  }
  lv2_atom_forge_raw(&mForge, mMessage.data(), static_cast<uint32_t>(out - mMessage.data()));
}

// An empty sequence, or an empty atom where the port has no room even for a
// sequence's body: never a capacity the host could read as contents.
// How many trace values fit in a message in `capacity` bytes of sequence
// body, at most kMaxTraceValues; -1 when not even the headers fit.
int LV2NotifyWriter::TraceRoom(uint32_t capacity, bool withLights) const {
  // Besides the values: the sequence's body, the event's and the object's
  // headers, the trace's property and vector headers, the lights.
  const auto lightBytes = Padded(4 * static_cast<uint32_t>(mLightCount));
  const uint32_t fixed = static_cast<uint32_t>(sizeof(LV2_Atom_Sequence_Body)) + 16 + 8 + (16 + 8) +
                         (withLights ? 16 + 8 + lightBytes : 0);
  if (capacity < fixed) return -1;
  return static_cast<int>(std::min<uint32_t>((capacity - fixed) / 8, kMaxTraceValues));
}

void LV2NotifyWriter::WriteMessageOrEmpty(LV2_Atom_Sequence* port) {
  const int count = PendingTraceValues();
  const double* newest = mTrace.data() + (mCount - count);
  mCount = 0;
  if (!port || !mUrids.Mapped()) return;
  const bool lightsChanged = std::exchange(mLightsChanged, false);
  const uint32_t capacity = port->atom.size;
  lv2_atom_forge_set_buffer(&mForge, reinterpret_cast<uint8_t*>(port), sizeof(LV2_Atom) + capacity);
  LV2_Atom_Forge_Frame sequence;
  if (!lv2_atom_forge_sequence_head(&mForge, &sequence, 0)) return WriteEmpty(port);

  // The lights go with a message when one changed, and with every
  // kLightsRefresh-th message, so that a user interface opened later learns them.
  const bool withLights = lightsChanged || mSinceLights + 1 >= kLightsRefresh;
  const int send = std::min(count, TraceRoom(capacity, withLights));
  if (send > 0 || (send == 0 && lightsChanged)) {
    WriteMessage(newest + (count - send), send, withLights);
    if (withLights) mSentLights = mLights;
    mSinceLights = withLights ? 0 : mSinceLights + 1;
  }
  lv2_atom_forge_pop(&mForge, &sequence);
}

// ------------------------------------------------------------------ reader

namespace {

// The elements of an atom:Vector of the child type and size (n of them), else null.
const void* VectorOf(const LV2_Atom* atom, const LV2NotifyUrids& urids, uint32_t childType, uint32_t childSize,
                     uint32_t* n) {
  if (!atom || atom->type != urids.atomVector || atom->size < sizeof(LV2_Atom_Vector_Body)) return nullptr;
  const auto* vector = reinterpret_cast<const LV2_Atom_Vector*>(atom);
  if (vector->body.child_type != childType || vector->body.child_size != childSize) return nullptr;
  *n = (atom->size - static_cast<uint32_t>(sizeof(LV2_Atom_Vector_Body))) / childSize;
  return vector + 1;
}

}  // namespace

// The feed's two properties, found by walking the object's body with every
// property header and value checked to lie inside it (the atom utilities trust
// each property's own size).  False for a property that runs past the body.
bool LV2NotifyReader::FindProperties(const LV2_Atom_Object* object, const LV2_Atom** trace,
                                     const LV2_Atom** lights) const {
  const auto* body = reinterpret_cast<const uint8_t*>(object + 1);
  const uint32_t length = object->atom.size - static_cast<uint32_t>(sizeof(LV2_Atom_Object_Body));
  uint32_t at = 0;
  while (at < length) {
    if (length - at < sizeof(LV2_Atom_Property_Body)) return false;
    const auto* property = reinterpret_cast<const LV2_Atom_Property_Body*>(body + at);
    const uint32_t room = length - at - static_cast<uint32_t>(sizeof(LV2_Atom_Property_Body));
    if (property->value.size > room) return false;
    if (property->key == mUrids.trace) *trace = &property->value;
    if (property->key == mUrids.lights) *lights = &property->value;
    // The next property starts 64-bit aligned; the last may end unpadded.
    const uint32_t step = static_cast<uint32_t>(sizeof(LV2_Atom_Property_Body)) + property->value.size;
    at += std::min(step + (8u - step % 8u) % 8u, length - at);
  }
  return true;
}

bool LV2NotifyReader::Read(const LV2_Atom* atom, uint32_t size, EditorFeed& feed) const {
  if (!atom || !mUrids.Mapped() || size < sizeof(LV2_Atom) + sizeof(LV2_Atom_Object_Body) ||
      atom->size > size - sizeof(LV2_Atom) || atom->size < sizeof(LV2_Atom_Object_Body) ||
      atom->type != mUrids.atomObject)
    return false;
  const auto* object = reinterpret_cast<const LV2_Atom_Object*>(atom);
  if (object->body.otype != mUrids.feed) return false;
  const LV2_Atom* trace = nullptr;
  const LV2_Atom* lights = nullptr;
  if (!FindProperties(object, &trace, &lights)) return false;
  uint32_t nTrace = 0;
  uint32_t nLights = 0;
  const void* values = VectorOf(trace, mUrids, mUrids.atomDouble, sizeof(double), &nTrace);
  const void* states = VectorOf(lights, mUrids, mUrids.atomBool, sizeof(int32_t), &nLights);
  if (!values && !states) return false;
  for (uint32_t i = 0; values && i < nTrace; ++i) {
    double value = 0.0;
    std::memcpy(&value, static_cast<const uint8_t*>(values) + i * sizeof(double), sizeof value);
    feed.TraceValue(value);
  }
  for (uint32_t i = 0; states && i < nLights; ++i) {
    int32_t state = 0;
    std::memcpy(&state, static_cast<const uint8_t*>(states) + i * sizeof(int32_t), sizeof state);
    feed.Light(static_cast<int>(i), state != 0);
  }
  return true;
}
