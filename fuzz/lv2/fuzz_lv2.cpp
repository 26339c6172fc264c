// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The LV2 build's host input on arbitrary bytes: the state a host restores
// and the event sequence on the MIDI port, reached only through the LV2 entry
// points, as a host reaches them.
//
// Input layout:
//   byte 0       bit 0: restore a state first; bits 1..7: the run's frame
//                count in steps of 9 (0 to 1143, so runs of one, several and
//                part of a block all occur)
//   with bit 0:  byte 1 the state's length L (bits 0..6) and type (bit 7:
//                atom:Sequence instead of atom:Chunk), then L bytes of state
//   the rest     the body of the atom sequence after its unit and padding:
//                events as the host writes them (frames, size, type, bytes)
//
// The sequence is copied into a buffer that ends exactly where its declared
// size ends, so reading past it is caught.  The URIDs are mapped in a fixed
// order at start (see kUris), so seed files keep their meaning.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

extern "C" const LV2_Descriptor* lv2_descriptor(uint32_t index);

namespace {

// Mapped first, in this order: atom:Sequence is 1, atom:Chunk 2,
// midi:MidiEvent 3, atom:frameTime 4, atom:beatTime 5.
const char* const kUris[] = {LV2_ATOM__Sequence, LV2_ATOM__Chunk, LV2_MIDI__MidiEvent, LV2_ATOM__frameTime,
                             LV2_ATOM__beatTime};

std::vector<std::string>& Uris() {
  static std::vector<std::string> uris;
  return uris;
}

LV2_URID Map(LV2_URID_Map_Handle, const char* uri) {
  std::vector<std::string>& uris = Uris();
  for (std::size_t i = 0; i < uris.size(); ++i)
    if (uris[i] == uri) return static_cast<LV2_URID>(i + 1);
  uris.emplace_back(uri);
  return static_cast<LV2_URID>(uris.size());
}

struct State {
  std::vector<uint8_t> bytes;
  uint32_t type = 0;
};

const void* Retrieve(LV2_State_Handle handle, uint32_t, size_t* size, uint32_t* type, uint32_t* flags) {
  const auto* state = static_cast<const State*>(handle);
  *size = state->bytes.size();
  *type = state->type;
  *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
  return state->bytes.data();
}

LV2_State_Status Store(LV2_State_Handle, uint32_t, const void*, size_t, uint32_t, uint32_t) {
  return LV2_STATE_SUCCESS;
}

// Port order of the bundle's description: audio in L R, out L R, the MIDI
// events, the gain meter, then the controls (left unconnected: a host may).
enum Port : uint32_t { kInL, kInR, kOutL, kOutR, kEvents, kGain };

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (const char* uri : kUris) Map(nullptr, uri);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const LV2_Descriptor* descriptor = lv2_descriptor(0);
  if (!descriptor) return 0;
  LV2_URID_Map map{nullptr, Map};
  const LV2_Feature mapFeature{LV2_URID__map, &map};
  const LV2_Feature* features[] = {&mapFeature, nullptr};
  LV2_Handle instance = descriptor->instantiate(descriptor, 48000.0, "/nonexistent/Quillon.lv2/", features);
  if (!instance) return 0;

  const bool restore = (data[0] & 1) != 0;
  const uint32_t frames = (data[0] >> 1) * 9u;
  std::size_t at = 1;
  if (restore && at < size) {
    State state;
    const std::size_t length = std::min<std::size_t>(data[at] & 0x7F, size - at - 1);
    state.type = Map(nullptr, (data[at] & 0x80) ? LV2_ATOM__Sequence : LV2_ATOM__Chunk);
    state.bytes.assign(data + at + 1, data + at + 1 + length);
    at += 1 + length;
    const auto* interface =
        static_cast<const LV2_State_Interface*>(descriptor->extension_data(LV2_STATE__interface));
    if (interface) {
      interface->restore(instance, Retrieve, &state, 0, features);
      interface->save(instance, Store, nullptr, 0, features);
    }
  }

  // The sequence: its header, then the input's bytes as its body, nothing after.
  const std::size_t bodyBytes = size - at;
  std::vector<uint8_t> buffer(sizeof(LV2_Atom_Sequence) + bodyBytes);
  LV2_Atom_Sequence header{};
  header.atom.size = static_cast<uint32_t>(sizeof(LV2_Atom_Sequence_Body) + bodyBytes);
  header.atom.type = Map(nullptr, LV2_ATOM__Sequence);
  std::memcpy(buffer.data(), &header, sizeof header);
  if (bodyBytes) std::memcpy(buffer.data() + sizeof header, data + at, bodyBytes);

  std::vector<float> in(frames + 1, 0.25f), outL(frames + 1), outR(frames + 1);
  float gain = 0;
  descriptor->connect_port(instance, kInL, in.data());
  descriptor->connect_port(instance, kInR, in.data());
  descriptor->connect_port(instance, kOutL, outL.data());
  descriptor->connect_port(instance, kOutR, outR.data());
  descriptor->connect_port(instance, kEvents, buffer.data());
  descriptor->connect_port(instance, kGain, &gain);
  if (descriptor->activate) descriptor->activate(instance);
  descriptor->run(instance, frames);
  if (descriptor->deactivate) descriptor->deactivate(instance);
  descriptor->cleanup(instance);
  return 0;
}
