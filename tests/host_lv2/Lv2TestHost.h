// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// A small LV2 host on lilv, loading plug-ins the way real hosts do: the world
// is loaded from LV2_PATH, the plug-in found by its URI, instantiated with a
// URID map and the options feature, its ports connected to buffers here.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include "host_lv2/LV2Ports.h"
#include "host_lv2/UridTable.h"
#include "model/QuillonModel.h"

namespace lv2test {

constexpr const char* kQuillonURI = "urn:korvel-sound:quillon";

// Port indexes of the Quillon bundle, from the adapter's layout and the model's parameter count.
constexpr int kNumParams = quillon::kNumParams;
constexpr LV2Ports kPorts{2, 2, static_cast<uint32_t>(kNumParams)};
enum Port : uint32_t {
  kInL = kPorts.AudioIn(0),
  kInR = kPorts.AudioIn(1),
  kOutL = kPorts.AudioOut(0),
  kOutR = kPorts.AudioOut(1),
  kEvents = kPorts.Events(),
  kGain = kPorts.Gain(),
  kFirstControl = kPorts.Control(0),
};
constexpr uint32_t kEnabled = kPorts.Enabled();  // the bypass
constexpr uint32_t kNotify = kPorts.Notify();    // the notification output, last

using UridMap = UridTable;

// The world, loaded once per process from the build's LV2 folder.
struct World {
  LilvWorld* world = nullptr;
  const LilvPlugin* quillon = nullptr;

  static World& Get() {
    static World instance;
    return instance;
  }

private:
  World() {
    setenv("LV2_PATH", QUILLON_LV2_DIR, 1);
    world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* uri = lilv_new_uri(world, kQuillonURI);
    quillon = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    lilv_node_free(uri);
  }
};

// An atom sequence input buffer of MIDI events.
class EventBuffer {
public:
  EventBuffer(UridMap& map, uint32_t capacity = 8192) : mStorage((capacity + 7) / 8 + 2) {
    mSequenceType = map.Map(LV2_ATOM__Sequence);
    mMidiType = map.Map(LV2_MIDI__MidiEvent);
    Clear();
  }
  LV2_Atom_Sequence* Sequence() { return reinterpret_cast<LV2_Atom_Sequence*>(mStorage.data()); }
  void Clear() {
    Sequence()->atom.type = mSequenceType;
    lv2_atom_sequence_clear(Sequence());
  }
  // An event of any type with the given bytes.
  bool Add(int64_t frame, uint32_t type, const std::vector<uint8_t>& bytes) {
    struct {
      LV2_Atom_Event event;
      uint8_t data[64];
    } e;
    e.event.time.frames = frame;
    e.event.body.size = static_cast<uint32_t>(bytes.size());
    e.event.body.type = type;
    std::memcpy(e.data, bytes.data(), bytes.size());
    const uint32_t capacity = static_cast<uint32_t>(mStorage.size() * 8 - sizeof(LV2_Atom));
    return lv2_atom_sequence_append_event(Sequence(), capacity, &e.event) != nullptr;
  }
  bool Midi(int64_t frame, uint8_t status, uint8_t d1, uint8_t d2) { return Add(frame, mMidiType, {status, d1, d2}); }

private:
  std::vector<uint64_t> mStorage;
  LV2_URID mSequenceType = 0;
  LV2_URID mMidiType = 0;
};

// One instance with its buffers.  Audio, events, the meter, the controls and
// the notification output are connected as a host connects them before
// activation (the notification port's capacity set again before every run).
class Instance {
public:
  Instance(double rate, int32_t maxBlock = 4096, bool withMap = true) : events(map) {
    options[0] = {LV2_OPTIONS_INSTANCE, 0, map.Map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
                  map.Map(LV2_ATOM__Int), &mMaxBlock};
    options[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
    mMaxBlock = maxBlock;
    optionsFeature = {LV2_OPTIONS__options, options};
    const LV2_Feature* features[] = {withMap ? map.Feature() : &optionsFeature, &optionsFeature, nullptr};
    instance = lilv_plugin_instantiate(World::Get().quillon, rate, features);
    controls.assign(kNumParams, 0.0f);
    if (!instance) return;
    for (int p = 0; p < kNumParams; ++p) {
      const LilvPort* port = lilv_plugin_get_port_by_index(World::Get().quillon, kFirstControl + p);
      LilvNode* def = nullptr;
      lilv_port_get_range(World::Get().quillon, port, &def, nullptr, nullptr);
      controls[p] = def ? lilv_node_as_float(def) : 0.0f;
      lilv_node_free(def);
    }
  }
  ~Instance() {
    if (!instance) return;
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // Connects everything to buffers of `frames` frames and activates.
  void Start(uint32_t frames) {
    Resize(frames);
    lilv_instance_activate(instance);
  }
  void Resize(uint32_t frames) {
    for (auto* buffer : {&inL, &inR, &outL, &outR}) buffer->assign(frames, 0.0f);
    Connect(kInL, inL.data());
    Connect(kInR, inR.data());
    Connect(kOutL, outL.data());
    Connect(kOutR, outR.data());
    Connect(kEvents, events.Sequence());
    Connect(kGain, &gain);
    for (int p = 0; p < kNumParams; ++p) Connect(kFirstControl + p, &controls[p]);
    Connect(kEnabled, &enabled);
    Connect(kNotify, Notify());
  }
  void Connect(uint32_t port, void* data) { lilv_instance_connect_port(instance, port, data); }
  void Run(uint32_t frames) {
    Notify()->atom.type = 0;
    Notify()->atom.size = static_cast<uint32_t>(notifyStorage.size() * 8 - sizeof(LV2_Atom));
    lilv_instance_run(instance, frames);
  }
  LV2_Atom_Sequence* Notify() { return reinterpret_cast<LV2_Atom_Sequence*>(notifyStorage.data()); }

  template <typename T>
  const T* Extension(const char* uri) {
    return static_cast<const T*>(lilv_instance_get_extension_data(instance, uri));
  }

  UridMap map;
  LV2_Options_Option options[2];
  LV2_Feature optionsFeature;
  LilvInstance* instance = nullptr;
  EventBuffer events;
  std::vector<float> inL, inR, outL, outR;
  std::vector<float> controls;
  float gain = -1.0f;
  float enabled = 1.0f;
  std::vector<uint64_t> notifyStorage = std::vector<uint64_t>(1024);

private:
  int32_t mMaxBlock = 4096;
};

}  // namespace lv2test
