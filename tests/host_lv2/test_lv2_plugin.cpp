// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Quillon as an LV2 host loads it: through lilv from LV2_PATH, compared sample
// by sample with the Audio Unit component fed the same audio, notes and
// parameter changes.

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lv2/core/lv2.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/port-props/port-props.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "Lv2TestHost.h"
#include "component/BundleHost.h"

using namespace lv2test;

namespace {

// ---- The description a host reads ----

struct Node {
  // Takes ownership of the node and frees it on destruction, so only nodes the caller must free
  // belong here. A node borrowed from a collection, such as the result of lilv_nodes_get_first,
  // would be freed twice.
  explicit Node(LilvNode* n) : node(n) {}
  ~Node() { lilv_node_free(node); }
  // A copy would free the same node twice. Uri can still return a Node by value, because C++17
  // constructs the returned temporary directly in the caller's variable.
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  LilvNode* node;
};

Node Uri(const char* uri) { return Node(lilv_new_uri(World::Get().world, uri)); }

TEST(LV2Description, PortsAndTheirProperties) {
  const auto C = [](int param) { return kPorts.Control(param); };
  const LilvPlugin* p = World::Get().quillon;
  ASSERT_NE(p, nullptr) << "Quillon not found on LV2_PATH " << QUILLON_LV2_DIR;
  LilvNode* name = lilv_plugin_get_name(p);
  EXPECT_STREQ(lilv_node_as_string(name), "Quillon");
  lilv_node_free(name);
  ASSERT_EQ(lilv_plugin_get_num_ports(p), kNotify + 1);

  Node audio = Uri(LV2_CORE__AudioPort), control = Uri(LV2_CORE__ControlPort), input = Uri(LV2_CORE__InputPort),
       output = Uri(LV2_CORE__OutputPort), atomPort = Uri(LV2_ATOM__AtomPort);
  struct Row {
    uint32_t index;
    const char* symbol;
    const LilvNode* kind;
    const LilvNode* direction;
  } rows[] = {
      {kInL, "in_l", audio.node, input.node},         {kInR, "in_r", audio.node, input.node},
      {kOutL, "out_l", audio.node, output.node},      {kOutR, "out_r", audio.node, output.node},
      {kEvents, "events", atomPort.node, input.node}, {kGain, "gain", control.node, output.node},
      {C(quillon::kAttackTime), "attack_time", control.node, input.node},
      {C(quillon::kSustainLevel), "sustain_level", control.node, input.node},
      {C(quillon::kAttackShape), "attack_shape", control.node, input.node},
      {C(quillon::kBottomLevel), "bottom_level", control.node, input.node},
      {C(quillon::kReleaseTimeX10), "release_time_x_10", control.node, input.node}, {kEnabled, "enabled", control.node, input.node},
      {kNotify, "notify", atomPort.node, output.node},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.symbol);
    const LilvPort* port = lilv_plugin_get_port_by_index(p, r.index);
    ASSERT_NE(port, nullptr);
    EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(p, port)), r.symbol);
    EXPECT_TRUE(lilv_port_is_a(p, port, r.kind));
    EXPECT_TRUE(lilv_port_is_a(p, port, r.direction));
  }

  Node midiEvent = Uri(LV2_MIDI__MidiEvent);
  EXPECT_TRUE(lilv_port_supports_event(p, lilv_plugin_get_port_by_index(p, kEvents), midiEvent.node));

  // Ranges, defaults, units and the kinds of value.
  struct Range {
    uint32_t index;
    float def, min, max;
    const char* property;  // a port property it must have, or null
    const char* unit;
  } ranges[] = {
      {C(quillon::kAttackTime), 20, 0, 1000, nullptr, "http://lv2plug.in/ns/extensions/units#ms"},
      {C(quillon::kSustainLevel), 90, 0, 100, nullptr, "http://lv2plug.in/ns/extensions/units#pc"},
      {C(quillon::kVelocity), 0, 0, 1, LV2_CORE__toggled, nullptr},
      {C(quillon::kAttackShape), 1, 0, 2, LV2_CORE__enumeration, nullptr},
      {C(quillon::kReleaseShape), 0, 0, 2, LV2_CORE__integer, nullptr},
      {C(quillon::kBottomLevel), -60, -60, -0.1f, nullptr, "http://lv2plug.in/ns/extensions/units#db"},
      {C(quillon::kReset), 0, 0, 1, LV2_PORT_PROPS__trigger, nullptr},  // reset: a momentary action
      {kEnabled, 1, 0, 1, LV2_CORE__toggled, nullptr},
  };
  Node unitKey = Uri("http://lv2plug.in/ns/extensions/units#unit");
  for (const Range& r : ranges) {
    SCOPED_TRACE(r.index);
    const LilvPort* port = lilv_plugin_get_port_by_index(p, r.index);
    LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
    lilv_port_get_range(p, port, &def, &min, &max);
    ASSERT_TRUE(def && min && max);
    EXPECT_FLOAT_EQ(lilv_node_as_float(def), r.def);
    EXPECT_FLOAT_EQ(lilv_node_as_float(min), r.min);
    EXPECT_FLOAT_EQ(lilv_node_as_float(max), r.max);
    lilv_node_free(def);
    lilv_node_free(min);
    lilv_node_free(max);
    if (r.property) {
      Node property = Uri(r.property);
      EXPECT_TRUE(lilv_port_has_property(p, port, property.node));
    }
    if (r.unit) {
      LilvNodes* units = lilv_port_get_value(p, port, unitKey.node);
      ASSERT_EQ(lilv_nodes_size(units), 1u);
      EXPECT_STREQ(lilv_node_as_uri(lilv_nodes_get_first(units)), r.unit);
      lilv_nodes_free(units);
    }
  }

  // The attack shape's scale points name its values as hosts show them.
  LilvScalePoints* points = lilv_port_get_scale_points(p, lilv_plugin_get_port_by_index(p, kPorts.Control(quillon::kAttackShape)));
  std::map<float, std::string> labels;
  LILV_FOREACH(scale_points, i, points) {
    const LilvScalePoint* point = lilv_scale_points_get(points, i);
    labels[lilv_node_as_float(lilv_scale_point_get_value(point))] =
        lilv_node_as_string(lilv_scale_point_get_label(point));
  }
  lilv_scale_points_free(points);
  EXPECT_EQ(labels, (std::map<float, std::string>{{0.0f, "[analog 2]"}, {1.0f, "[analog 1]"}, {2.0f, "[digital]"}}));

  // Features and extensions.
  Node map = Uri(LV2_URID__map), hardRT = Uri(LV2_CORE__hardRTCapable), state = Uri(LV2_STATE__interface);
  LilvNodes* required = lilv_plugin_get_required_features(p);
  EXPECT_EQ(lilv_nodes_size(required), 1u);
  EXPECT_TRUE(lilv_nodes_contains(required, map.node));
  lilv_nodes_free(required);
  LilvNodes* optional = lilv_plugin_get_optional_features(p);
  EXPECT_TRUE(lilv_nodes_contains(optional, hardRT.node));
  lilv_nodes_free(optional);
  EXPECT_TRUE(lilv_plugin_has_extension_data(p, state.node));
}

// The user interface as hosts find it: an X11 UI in its own binary, driven by
// the host's idle calls, fed by the notification port and the controls, never
// needing the processor's instance.
TEST(LV2Description, TheUserInterfaceAndWhatItTakes) {
  const LilvPlugin* p = World::Get().quillon;
  ASSERT_NE(p, nullptr);
  LilvUIs* uis = lilv_plugin_get_uis(p);
  ASSERT_EQ(lilv_uis_size(uis), 1u);
  const LilvUI* ui = lilv_uis_get(uis, lilv_uis_begin(uis));
  EXPECT_STREQ(lilv_node_as_uri(lilv_ui_get_uri(ui)), "urn:korvel-sound:quillon#ui");
  Node x11 = Uri("http://lv2plug.in/ns/extensions/ui#X11UI");
  EXPECT_TRUE(lilv_ui_is_a(ui, x11.node));
  char* binary = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
  EXPECT_EQ(std::string(binary), std::string(QUILLON_LV2_DIR) + "/Quillon.lv2/QuillonUI.so");
  lilv_free(binary);

  World& w = World::Get();
  Node uiNode = Uri("urn:korvel-sound:quillon#ui");
  auto objects = [&](const char* predicate) {
    Node pred = Uri(predicate);
    std::vector<std::string> out;
    LilvNodes* nodes = lilv_world_find_nodes(w.world, uiNode.node, pred.node, nullptr);
    LILV_FOREACH (nodes, i, nodes) out.emplace_back(lilv_node_as_string(lilv_nodes_get(nodes, i)));
    lilv_nodes_free(nodes);
    return out;
  };
  using Strings = std::vector<std::string>;
  const std::string ui_ = "http://lv2plug.in/ns/extensions/ui#";
  EXPECT_EQ(objects(LV2_CORE__requiredFeature), Strings{ui_ + "idleInterface"});
  Strings optional = objects(LV2_CORE__optionalFeature);
  std::sort(optional.begin(), optional.end());
  EXPECT_EQ(optional, (Strings{LV2_OPTIONS__options, LV2_URID__map, ui_ + "noUserResize", ui_ + "parent",
                               ui_ + "resize", ui_ + "touch"}));
  EXPECT_EQ(objects(LV2_OPTIONS__supportedOption), Strings{ui_ + "scaleFactor"});
  Strings extensions = objects(LV2_CORE__extensionData);
  std::sort(extensions.begin(), extensions.end());
  EXPECT_EQ(extensions, (Strings{ui_ + "idleInterface", ui_ + "showInterface"}));

  // One notification per control, and the notification port's events.
  Node notification = Uri("http://lv2plug.in/ns/extensions/ui#portNotification");
  Node symbol = Uri(LV2_CORE__symbol), protocol = Uri("http://lv2plug.in/ns/extensions/ui#protocol");
  std::map<std::string, std::string> protocols;
  LilvNodes* notes = lilv_world_find_nodes(w.world, uiNode.node, notification.node, nullptr);
  LILV_FOREACH (nodes, i, notes) {
    const LilvNode* n = lilv_nodes_get(notes, i);
    LilvNode* s = lilv_world_get(w.world, n, symbol.node, nullptr);
    LilvNode* q = lilv_world_get(w.world, n, protocol.node, nullptr);
    if (s && q) protocols[lilv_node_as_string(s)] = lilv_node_as_uri(q);
    lilv_node_free(s);
    lilv_node_free(q);
  }
  lilv_nodes_free(notes);
  EXPECT_EQ(protocols.size(), std::size_t(kNumParams + 1));
  EXPECT_EQ(protocols["notify"], LV2_ATOM__eventTransfer);
  EXPECT_EQ(protocols["attack_time"], ui_ + "floatProtocol");
  lilv_uis_free(uis);
}

// What hosts show besides the controls: the bypass they give their own
// button, the stereo groups, the documentation and the version.
TEST(LV2Description, BypassGroupsCommentAndVersion) {
  const LilvPlugin* p = World::Get().quillon;
  ASSERT_NE(p, nullptr);
  Node designation = Uri(LV2_CORE__designation), enabled = Uri(LV2_CORE__enabled), group = Uri(LV2_PORT_GROUPS__group);
  LilvNodes* designated = lilv_port_get_value(p, lilv_plugin_get_port_by_index(p, kEnabled), designation.node);
  ASSERT_EQ(lilv_nodes_size(designated), 1u);
  EXPECT_TRUE(lilv_node_equals(lilv_nodes_get_first(designated), enabled.node));
  lilv_nodes_free(designated);
  // The null port class means that any kind of port may match, so this search has to arrive at the
  // enabled port by its designation alone.
  const LilvPort* byDesignation = lilv_plugin_get_port_by_designation(p, nullptr, enabled.node);
  ASSERT_NE(byDesignation, nullptr);
  EXPECT_EQ(lilv_port_get_index(p, byDesignation), kEnabled);

  const std::string in = std::string(kQuillonURI) + "#in", out = std::string(kQuillonURI) + "#out";
  // The group member is a reference to one of the two strings above, so those strings must outlive
  // the table.
  struct Row {
    uint32_t index;
    const std::string& group;
    const char* side;
  } rows[] = {{kInL, in, LV2_PORT_GROUPS__left},
              {kInR, in, LV2_PORT_GROUPS__right},
              {kOutL, out, LV2_PORT_GROUPS__left},
              {kOutR, out, LV2_PORT_GROUPS__right}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    const LilvPort* port = lilv_plugin_get_port_by_index(p, r.index);
    LilvNodes* groups = lilv_port_get_value(p, port, group.node);
    ASSERT_EQ(lilv_nodes_size(groups), 1u);
    EXPECT_EQ(lilv_node_as_uri(lilv_nodes_get_first(groups)), r.group);
    lilv_nodes_free(groups);
    Node side = Uri(r.side);
    // Left and right are each used by an input and an output, so this lookup only shows that some
    // port carries the designation. The check of the port's own value below ties it to the row.
    EXPECT_EQ(lilv_plugin_get_port_by_designation(p, nullptr, side.node) != nullptr, true);
    LilvNodes* sides = lilv_port_get_value(p, port, designation.node);
    ASSERT_EQ(lilv_nodes_size(sides), 1u);
    EXPECT_TRUE(lilv_node_equals(lilv_nodes_get_first(sides), side.node));
    lilv_nodes_free(sides);
  }
  Node stereo = Uri(LV2_PORT_GROUPS__StereoGroup), rdfType = Uri("http://www.w3.org/1999/02/22-rdf-syntax-ns#type");
  for (const std::string* g : {&in, &out}) {
    Node subject = Uri(g->c_str());
    // Asks whether the exact statement that the group is a stereo group exists. The port checks
    // above would pass even if the group's URI were never described anywhere.
    EXPECT_TRUE(lilv_world_ask(World::Get().world, subject.node, rdfType.node, stereo.node)) << *g;
  }
  Node mainInput = Uri(LV2_PORT_GROUPS__mainInput);
  LilvNodes* mains = lilv_plugin_get_value(p, mainInput.node);
  ASSERT_EQ(lilv_nodes_size(mains), 1u);
  EXPECT_EQ(lilv_node_as_uri(lilv_nodes_get_first(mains)), in);
  lilv_nodes_free(mains);

  Node comment = Uri("http://www.w3.org/2000/01/rdf-schema#comment");
  LilvNodes* comments = lilv_plugin_get_value(p, comment.node);
  ASSERT_EQ(lilv_nodes_size(comments), 1u);
  // Only one phrase is looked for, so the rest of the text can be reworded without touching this
  // test.
  EXPECT_NE(std::string(lilv_node_as_string(lilv_nodes_get_first(comments))).find("MIDI notes"), std::string::npos);
  lilv_nodes_free(comments);

  // 1.0.0: hosts show a minor version of 0 as no version at all.
  for (const auto& [key, value] : {std::pair{LV2_CORE__minorVersion, 2000}, std::pair{LV2_CORE__microVersion, 0}}) {
    Node predicate = Uri(key);
    LilvNodes* values = lilv_plugin_get_value(p, predicate.node);
    ASSERT_EQ(lilv_nodes_size(values), 1u) << key;
    EXPECT_EQ(lilv_node_as_int(lilv_nodes_get_first(values)), value) << key;
    lilv_nodes_free(values);
  }
}

// ---- The released port list ----

// What a release fixes: LV2's minor version, every port (index and symbol) and
// every Audio Unit parameter (ID and name), in index order.
struct PortList {
  int minorVersion = -1;
  std::vector<std::string> ports;   // "index symbol"
  std::vector<std::string> params;  // "ID name"
};

PortList ReadReleased(const char* path) {
  PortList list;
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t space = line.find(' ');
    const std::string key = line.substr(0, space), rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (key == "lv2:minorVersion") list.minorVersion = std::stoi(rest);
    else if (key == "lv2:port") list.ports.push_back(rest);
    else if (key == "au:parameter") list.params.push_back(rest);
    else ADD_FAILURE() << "unknown line in " << path << ": " << line;
  }
  return list;
}

// The list as the generated description and the component show it.
PortList Generated() {
  PortList list;
  const LilvPlugin* p = World::Get().quillon;
  Node minor = Uri(LV2_CORE__minorVersion);
  LilvNodes* values = lilv_plugin_get_value(p, minor.node);
  if (values && lilv_nodes_size(values) == 1) list.minorVersion = lilv_node_as_int(lilv_nodes_get_first(values));
  lilv_nodes_free(values);
  for (uint32_t i = 0; i < lilv_plugin_get_num_ports(p); ++i)
    list.ports.push_back(std::to_string(i) + " " +
                         lilv_node_as_string(lilv_port_get_symbol(p, lilv_plugin_get_port_by_index(p, i))));
  HostedUnit unit;
  UInt32 size = 0;
  Boolean writable = false;
  EXPECT_EQ(AudioUnitGetPropertyInfo(unit.unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &size,
                                     &writable),
            noErr);
  std::vector<AudioUnitParameterID> ids(size / sizeof(AudioUnitParameterID));
  EXPECT_EQ(AudioUnitGetProperty(unit.unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids.data(),
                                 &size),
            noErr);
  for (AudioUnitParameterID id : ids) {
    AudioUnitParameterInfo info{};
    UInt32 infoSize = sizeof(info);
    EXPECT_EQ(AudioUnitGetProperty(unit.unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id, &info,
                                   &infoSize),
              noErr);
    if (info.cfNameString) CFRelease(info.cfNameString);
    if (info.unitName) CFRelease(info.unitName);
    list.params.push_back(std::to_string(id) + " " + info.name);
  }
  return list;
}

// Empty when `now` keeps what `released` fixed: every released port and
// parameter where it was, new ones only after them, and new ports only with a
// higher minor version.  Else what breaks the rule.
std::string BreaksTheReleasedList(const PortList& released, const PortList& now) {
  const auto prefix = [](const std::vector<std::string>& old, const std::vector<std::string>& cur,
                         const char* what) -> std::string {
    for (std::size_t i = 0; i < old.size(); ++i)
      if (i >= cur.size() || cur[i] != old[i])
        return std::string(what) + " \"" + old[i] + "\" is now \"" + (i < cur.size() ? cur[i] : "gone") + "\"";
    return "";
  };
  if (now.minorVersion < released.minorVersion) return "the minor version went down";
  if (std::string e = prefix(released.ports, now.ports, "port"); !e.empty()) return e;
  if (std::string e = prefix(released.params, now.params, "parameter"); !e.empty()) return e;
  if (now.ports.size() > released.ports.size() && now.minorVersion == released.minorVersion)
    return "ports were added without a higher lv2:minorVersion";
  return "";
}

// The rule itself, on small lists.
TEST(LV2ReleasedPorts, OnlyAddedAtTheEndAndWithAHigherMinorVersion) {
  const PortList released{2000, {"0 in", "1 gain", "2 enabled"}, {"0 gain"}};
  const struct {
    const char* what;
    PortList now;
    bool keeps;
  } cases[] = {
      {"unchanged", released, true},
      {"a new release with the same ports", {2002, released.ports, released.params}, true},
      {"a port added at the end with a higher version", {2002, {"0 in", "1 gain", "2 enabled", "3 wet"}, {"0 gain"}},
       true},
      {"a port added at the end, same version", {2000, {"0 in", "1 gain", "2 enabled", "3 wet"}, {"0 gain"}}, false},
      {"a port put before a released one", {2002, {"0 in", "1 gain", "2 wet", "3 enabled"}, {"0 gain"}}, false},
      {"a port renamed", {2002, {"0 in", "1 level", "2 enabled"}, {"0 gain"}}, false},
      {"a port removed", {2002, {"0 in", "1 gain"}, {"0 gain"}}, false},
      {"a parameter put first", {2002, released.ports, {"0 wet", "1 gain"}}, false},
      {"a parameter added last", {2000, released.ports, {"0 gain", "1 wet"}}, true},
      {"a lower version", {1998, released.ports, released.params}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(BreaksTheReleasedList(released, c.now).empty(), c.keeps) << c.what;
}

// The bundle and the component against the list kept beside this test: a port
// or parameter can only be added after all released ones (a new LV2 port only
// with a higher lv2:minorVersion).  On a release the file is brought up to date.
TEST(LV2ReleasedPorts, TheBuiltBundleKeepsTheReleasedList) {
  ASSERT_NE(World::Get().quillon, nullptr);
  const PortList released = ReadReleased(QUILLON_RELEASED_PORTS);
  ASSERT_FALSE(released.ports.empty());
  ASSERT_FALSE(released.params.empty());
  const PortList now = Generated();
  std::string listing = "lv2:minorVersion " + std::to_string(now.minorVersion) + "\n";
  for (const std::string& port : now.ports) listing += "lv2:port " + port + "\n";
  for (const std::string& param : now.params) listing += "au:parameter " + param + "\n";
  EXPECT_EQ(BreaksTheReleasedList(released, now), "") << "the built list:\n" << listing;
}

TEST(LV2Description, TheLibraryExportsOnlyItsDescriptor) {
  const std::string path = std::string(QUILLON_LV2_DIR) + "/Quillon.lv2/Quillon.so";
  // RTLD_NOW resolves all undefined functions at load time, so a missing dependency fails here and
  // not at some later call. RTLD_LOCAL keeps the library's symbols from serving libraries loaded
  // afterwards.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto descriptor = reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(dlsym(library, "lv2_descriptor"));
  ASSERT_NE(descriptor, nullptr);
  ASSERT_NE(descriptor(0), nullptr);
  EXPECT_STREQ(descriptor(0)->URI, kQuillonURI);
  // An LV2 host asks for descriptors at index 0, 1 and so on until it gets null. This null is what
  // tells it that the library holds a single plug-in.
  EXPECT_EQ(descriptor(1), nullptr);
  for (const char* hidden : {"_Z12CreatePluginv", "_ZN9PluginLV23RunEj", "Quillon_Entry"})
    EXPECT_EQ(dlsym(library, hidden), nullptr) << hidden;
  dlclose(library);
}

// ---- One processor behind both adapters ----

struct MidiAt {
  // Counted from the start of the whole render. Each renderer turns it into an offset within the
  // run or slice that contains it.
  int64_t frame;
  uint8_t status, data1, data2;
};
struct ChangeAt {
  int64_t frame;  // applied before the first run that starts at or after it
  int param;
  float value;
};

// Long enough for the last change, at frame 8192, to take effect at every run size. With runs of
// 5000 that change waits until frame 10000, and a shortened run of 2000 frames still follows it.
constexpr int64_t kLength = 12000;

// Keep the list in frame order, since the LV2 path appends events to the atom sequence as listed
// and a sequence needs ascending times. Note 64 starts on the second channel (0x91), while its
// note-on with velocity 0, which MIDI defines as a note-off, arrives on the first (0x90). Both
// adapters must treat that alike.
const std::vector<MidiAt> kNotes = {
    {100, 0x90, 60, 100}, {700, 0x91, 64, 50},  {2500, 0xD0, 90, 0}, {3000, 0x80, 60, 0},
    {3001, 0x90, 64, 0},  {5000, 0x90, 62, 127}, {6500, 0xD0, 30, 0}, {9000, 0x80, 62, 64},
};

// Host parameter changes, including values that snap (sustain 99.97 acts as
// 100, attack 0.03 as 0) and one out of range (decay 2000, held at 1000).
const std::vector<ChangeAt> kChanges = {
    {0, 0, 5.0f},       {0, 1, 40.0f},   {0, 2, 50.0f},   {0, 3, 30.0f},   {0, 4, 1.0f},
    {0, 9, 1.0f},       {0, 5, 2.0f},    {4096, 2, 99.97f}, {4096, 7, -12.0f}, {4096, 6, 1.0f},
    {8192, 0, 0.03f},   {8192, 1, 2000.0f}, {8192, 8, 1.0f}, {8192, 13, 1.0f},
};

struct Stereo {
  std::vector<float> left, right;
};

// The Audio Unit path: the component from its bundle, fed by its render
// callback, notes through MusicDeviceMIDIEvent, changes through
// AudioUnitSetParameter, rendered in runs of at most the slice size.
Stereo RenderAU(double rate, uint32_t run, const std::vector<ChangeAt>& changes,
                const std::vector<MidiAt>& notes = kNotes) {
  HostedUnit unit;
  unit.Prepare();
  // The sample rate is set before Initialize, because an Audio Unit allocates its rendering
  // resources for the current format when it is initialized.
  const Float64 sampleRate = rate;
  EXPECT_EQ(AudioUnitSetProperty(unit.unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Global, 0, &sampleRate,
                                 sizeof(sampleRate)),
            noErr);
  unit.Initialize();
  Stereo out{std::vector<float>(kLength), std::vector<float>(kLength)};
  // This cursor only moves forward, so the changes must be sorted by frame. An entry placed after
  // a later one would be applied late.
  std::size_t nextChange = 0;
  for (int64_t t = 0; t < kLength; t += run) {
    // Changes take effect only at the start of a run, never between its slices, which matches
    // control ports that hold one value per run. A change at 4096 lands exactly there with runs of
    // 64 but at 5000 with runs of 5000, so only renders with equal run sizes can be compared.
    for (; nextChange < changes.size() && changes[nextChange].frame <= t; ++nextChange)
      unit.SetParam(static_cast<AudioUnitParameterID>(changes[nextChange].param), changes[nextChange].value);
    // A run longer than the slice size is rendered in slices.
    const int64_t end = std::min<int64_t>(t + run, kLength);
    for (int64_t s = t; s < end; s += HostedUnit::kMaxFrames) {
      const auto n = static_cast<UInt32>(std::min<int64_t>(HostedUnit::kMaxFrames, end - s));
      for (const MidiAt& m : notes) {
        // The window includes its first frame and excludes its end, so each note is delivered in
        // exactly one slice. A note on a boundary goes to the slice that starts there, at offset
        // 0.
        if (m.frame < s || m.frame >= s + n) continue;
        EXPECT_EQ(MusicDeviceMIDIEvent(unit.unit, m.status, m.data1, m.data2, static_cast<UInt32>(m.frame - s)),
                  noErr);
      }
      EXPECT_EQ(unit.Render(double(s), n, &out.left[s], &out.right[s]), noErr);
    }
  }
  return out;
}

// The LV2 path: the same signal, notes as MIDI events in the atom sequence,
// changes through the control ports.
Stereo RenderLV2(double rate, uint32_t run, const std::vector<ChangeAt>& changes, int32_t maxBlock = 1024,
                 const std::vector<MidiAt>& notes = kNotes) {
  Instance lv2(rate, maxBlock);
  // The fatal ASSERT macros can't be used in a function that returns a value, so the failure is
  // recorded here and the function leaves below with silent buffers of full length.
  EXPECT_NE(lv2.instance, nullptr);
  Stereo out{std::vector<float>(kLength), std::vector<float>(kLength)};
  if (!lv2.instance) return out;
  lv2.Start(run);
  std::size_t nextChange = 0;
  for (int64_t t = 0; t < kLength; t += run) {
    // The last run is cut to what is left: with runs of 5000 it starts at frame 10000 and has 2000
    // frames.
    const auto n = static_cast<uint32_t>(std::min<int64_t>(run, kLength - t));
    for (; nextChange < changes.size() && changes[nextChange].frame <= t; ++nextChange)
      lv2.controls[changes[nextChange].param] = changes[nextChange].value;
    for (uint32_t i = 0; i < n; ++i) {
      // The signal is computed from the absolute frame, so the input is the same whatever the run
      // size.
      lv2.inL[i] = Sample(0, double(t + i));
      lv2.inR[i] = Sample(1, double(t + i));
    }
    // Without clearing, the previous run's notes would be played again at the same offsets.
    lv2.events.Clear();
    // Selects the notes inside this run and makes their times relative to it. With runs of 512,
    // the event at frame 2500 belongs to the run starting at 2048 and gets offset 452.
    for (const MidiAt& m : notes)
      if (m.frame >= t && m.frame < t + n) lv2.events.Midi(m.frame - t, m.status, m.data1, m.data2);
    lv2.Run(n);
    std::copy_n(lv2.outL.begin(), n, out.left.begin() + t);
    std::copy_n(lv2.outR.begin(), n, out.right.begin() + t);
  }
  return out;
}

// Frames where the two differ, and the first of them.
void ExpectSameSamples(const Stereo& a, const Stereo& b) {
  // Compares for exact equality, without a tolerance. NaN is unequal to itself, so a NaN counts as
  // a difference even when both sides have it. Counting first and expecting once gives a single
  // failure instead of one per frame.
  long differing = 0;
  long first = -1;
  for (std::size_t i = 0; i < a.left.size(); ++i) {
    if (a.left[i] != b.left[i] || a.right[i] != b.right[i]) {
      if (first < 0) first = long(i);
      ++differing;
    }
  }
  EXPECT_EQ(differing, 0) << "first at frame " << first;
}

// Sum of squares, accumulated in double so that small samples aren't lost. It is used to show that
// a render isn't silent, since two silent renders would also match exactly.
double Energy(const std::vector<float>& samples) {
  double sum = 0.0;
  for (float s : samples) sum += double(s) * s;
  return sum;
}

TEST(LV2AgainstAudioUnit, SampleExactOverRatesAndRunSizesWithNotesAndChanges) {
  for (double rate : {44100.0, 48000.0}) {
    // 5000 frames is longer than the LV2 instance's 1024-frame blocks.
    for (uint32_t run : {1u, 64u, 512u, 4096u, 5000u}) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, runs of " << run);
      const Stereo au = RenderAU(rate, run, kChanges);
      const Stereo lv2 = RenderLV2(rate, run, kChanges);
      ExpectSameSamples(au, lv2);
      EXPECT_GT(Energy(lv2.left), 1.0);  // the notes opened the envelope
    }
  }
}

// Apart from the LV2 side's maximum block length, 0 instead of 1024, this repeats one case of the
// test above. How a long run is divided must therefore not be audible.
TEST(LV2AgainstAudioUnit, WithoutAMaximumBlockLengthTheDefaultBlocksGiveTheSameResult) {
  ExpectSameSamples(RenderAU(44100.0, 4096, kChanges), RenderLV2(44100.0, 4096, kChanges, 0));
}

// Hosts send all notes off (controller 123) or all sound off (120) when the
// transport stops: both builds release every held note.
TEST(LV2AgainstAudioUnit, AllNotesOffAndAllSoundOffReleaseInBothBuilds) {
  // Parameter 3 is the release time. At 44100 Hz, 20 ms are 882 frames, so a release starting at
  // frame 3000 ends by 3882, before the silence check begins at 3900.
  const std::vector<ChangeAt> quickRelease = {{0, 3, 20.0f}};
  for (uint8_t controller : {uint8_t(123), uint8_t(120)}) {
    SCOPED_TRACE(int(controller));
    // The two notes are held on different channels, but the controller arrives only on the first
    // (0xB0). Silence afterwards shows that both were released. With runs of 512 the message sits
    // in the run starting at 2560, at offset 440, so it also has to act in mid-run.
    const std::vector<MidiAt> notes = {{100, 0x90, 60, 100}, {700, 0x91, 64, 50}, {3000, 0xB0, controller, 0}};
    const Stereo au = RenderAU(44100.0, 512, quickRelease, notes);
    const Stereo lv2 = RenderLV2(44100.0, 512, quickRelease, 1024, notes);
    ExpectSameSamples(au, lv2);
    EXPECT_GT(std::fabs(lv2.left[2999]), 0.0f);  // open until then
    // Released over 20 ms: silent from then on.
    for (int64_t i = 3000 + 900; i < kLength; ++i) ASSERT_EQ(lv2.left[i], 0.0f) << i;
  }
}

// ---- State ----

struct Property {
  std::vector<uint8_t> bytes;
  uint32_t type = 0;
  uint32_t flags = 0;
};
using Store = std::map<uint32_t, Property>;

// The host's store callback: the handle is the Store itself. It copies the bytes, because the
// plug-in's buffer need not outlive the call, and a second value under the same key replaces the
// first.
LV2_State_Status StoreInto(LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type,
                           uint32_t flags) {
  const auto* bytes = static_cast<const uint8_t*>(value);
  (*static_cast<Store*>(handle))[key] = Property{std::vector<uint8_t>(bytes, bytes + size), type, flags};
  return LV2_STATE_SUCCESS;
}

// The host's retrieve callback. The returned pointer leads into the Store, which must stay alive
// and unchanged while the plug-in restores. For an unknown key it returns null and leaves the
// size, type and flags untouched.
const void* RetrieveFrom(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) {
  auto& store = *static_cast<Store*>(handle);
  auto found = store.find(key);
  if (found == store.end()) return nullptr;
  // An empty vector's data() may be null, which the plug-in would take for a missing property. The
  // "empty" case below expects LV2_STATE_ERR_UNKNOWN and not LV2_STATE_ERR_NO_PROPERTY, so it
  // depends on this non-null address.
  static const uint8_t kNothing = 0;  // an empty value is still a value
  *size = found->second.bytes.size();
  *type = found->second.type;
  *flags = found->second.flags;
  return found->second.bytes.empty() ? &kNothing : found->second.bytes.data();
}

// Failures are recorded with EXPECT and give back whatever was stored, possibly nothing. Callers
// that read begin() rely on at least one property being there.
Store Save(Instance& lv2) {
  Store store;
  const auto* state = lv2.Extension<LV2_State_Interface>(LV2_STATE__interface);
  EXPECT_NE(state, nullptr);
  if (state) {
    EXPECT_EQ(state->save(lilv_instance_get_handle(lv2.instance), StoreInto, &store, 0, nullptr), LV2_STATE_SUCCESS);
  }
  return store;
}

LV2_State_Status Restore(Instance& lv2, Store& store) {
  const auto* state = lv2.Extension<LV2_State_Interface>(LV2_STATE__interface);
  return state->restore(lilv_instance_get_handle(lv2.instance), RetrieveFrom, &store, 0, nullptr);
}

// An instance with the changes of the first block applied through its ports.
void ApplyChanges(Instance& lv2, int64_t upTo) {
  // Everything up to the given frame is written before a single run, so the last entry for a
  // parameter wins: up to 4096, parameter 2 ends at 99.97 and its earlier 50 never reaches the
  // plug-in. The short run is needed because the plug-in sees its ports only while running.
  for (const ChangeAt& c : kChanges)
    if (c.frame <= upTo) lv2.controls[c.param] = c.value;
  lv2.Run(16);
}

TEST(LV2State, SavesTheClassInfoBytesAndRoundTrips) {
  Instance a(44100.0);
  a.Start(64);
  ApplyChanges(a, 4096);
  Store saved = Save(a);
  ASSERT_EQ(saved.size(), 1u);
  const Property& chunk = saved.begin()->second;
  // URIDs are plain numbers that mean something only within one map, so the type is compared
  // through the map of the instance that saved it.
  EXPECT_EQ(chunk.type, a.map.Map(LV2_ATOM__Chunk));
  EXPECT_EQ(chunk.flags & LV2_STATE_IS_PORTABLE, uint32_t(LV2_STATE_IS_PORTABLE));

  // The Audio Unit with the same changes stores the same bytes in its ClassInfo.
  HostedUnit unit;
  unit.Prepare();
  unit.Initialize();
  for (const ChangeAt& c : kChanges)
    if (c.frame <= 4096) unit.SetParam(static_cast<AudioUnitParameterID>(c.param), c.value);
  CFPropertyListRef classInfo = nullptr;
  UInt32 size = sizeof(classInfo);
  ASSERT_EQ(AudioUnitGetProperty(unit.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &classInfo,
                                 &size),
            noErr);
  // The data is borrowed from the dictionary, so the bytes are compared before classInfo, which
  // the caller owns, is released.
  auto data = static_cast<CFDataRef>(CFDictionaryGetValue(static_cast<CFDictionaryRef>(classInfo), CFSTR("data")));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(CFDataGetBytePtr(data), CFDataGetBytePtr(data) + CFDataGetLength(data)),
            chunk.bytes);
  CFRelease(classInfo);

  // A fresh instance restored from it saves the same state, and the host
  // setting the control ports to the saved values changes nothing.
  Instance b(44100.0);
  b.Start(64);
  // The saved key and type are numbers from the first instance's map. Restoring here works only as
  // long as the second instance's map gives the same URIs the same numbers.
  EXPECT_EQ(Restore(b, saved), LV2_STATE_SUCCESS);
  b.controls = a.controls;
  b.Run(16);
  EXPECT_EQ(Save(b).begin()->second.bytes, chunk.bytes);
}

TEST(LV2State, RefusesTruncatedForeignAndMissingStatesAndChangesNothing) {
  Instance source(44100.0);
  source.Start(64);
  ApplyChanges(source, 8192);
  const Store good = Save(source);
  const uint32_t key = good.begin()->first;
  const Property& chunk = good.begin()->second;

  Instance target(44100.0);
  target.Start(64);
  // The reference for every refused case. All cases run on this one target in turn, so a refused
  // restore that altered anything is caught right after it.
  const std::vector<uint8_t> before = Save(target).begin()->second.bytes;

  // A value's size divides 16 but not 12, so the first case stops part-way through a value while
  // the 16-byte block further down is whole. The status also has to tell a wrong type and a
  // missing property apart from damaged contents.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t type;
    bool present;
    LV2_State_Status status;
  } cases[] = {
      {"ends inside a value", std::vector<uint8_t>(chunk.bytes.begin(), chunk.bytes.begin() + 12), chunk.type, true,
       LV2_STATE_ERR_UNKNOWN},
      {"empty", {}, chunk.type, true, LV2_STATE_ERR_UNKNOWN},
      {"longer than the parameter block", std::vector<uint8_t>(chunk.bytes.size() + 8, 0), chunk.type, true,
       LV2_STATE_ERR_UNKNOWN},
      {"of another type", chunk.bytes, target.map.Map(LV2_ATOM__String), true, LV2_STATE_ERR_BAD_TYPE},
      {"missing", chunk.bytes, chunk.type, false, LV2_STATE_ERR_NO_PROPERTY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Store store;
    // For the missing case the store stays empty, so that row's bytes and type go unused.
    if (c.present) store[key] = Property{c.bytes, c.type, LV2_STATE_IS_POD};
    EXPECT_EQ(Restore(target, store), c.status);
    EXPECT_EQ(Save(target).begin()->second.bytes, before);
  }

  // An older version's shorter block of whole values loads what it holds.
  Store older;
  older[key] = Property{std::vector<uint8_t>(chunk.bytes.begin(), chunk.bytes.begin() + 16), chunk.type, 0};
  EXPECT_EQ(Restore(target, older), LV2_STATE_SUCCESS);
  // A shorter block replaces only the values it contains: the first 16 bytes come from the saved
  // state and the rest stay as the target had them.
  std::vector<uint8_t> expected = before;
  std::copy_n(chunk.bytes.begin(), 16, expected.begin());
  EXPECT_EQ(Save(target).begin()->second.bytes, expected);
}

// ---- Bad input from a host ----

TEST(LV2HostInput, InstantiateRefusesBadSampleRates) {
  // NaN needs its own case, because every ordered comparison with it is false: a check written as
  // "rate <= 0" would let it through.
  for (double rate : {0.0, -44100.0, std::nan(""), double(INFINITY)}) {
    SCOPED_TRACE(rate);
    Instance lv2(rate);
    EXPECT_EQ(lv2.instance, nullptr);
  }
}

// A host that ignores the required URID map (lv2apply does) gets audio and
// controls; events and state, which need the host's URIDs, are left alone.
TEST(LV2HostInput, WithoutTheUridMapAudioAndControlsStillWork) {
  Instance lv2(44100.0, 4096, false);
  ASSERT_NE(lv2.instance, nullptr);
  lv2.Start(256);
  lv2.inL.assign(256, 0.5f);
  lv2.events.Midi(0, 0x90, 60, 127);  // its types are not the plug-in's: ignored
  lv2.Run(256);
  // The input is 0.5 throughout, so zeros show that the envelope stayed closed. Had the note been
  // read, it would have begun to open.
  EXPECT_EQ(lv2.outL, std::vector<float>(256, 0.0f));
  lv2.controls[8] = 1.0f;  // inverse: unity gain while the envelope is closed
  lv2.Run(256);
  EXPECT_EQ(lv2.outL, std::vector<float>(256, 0.5f));
  Store store;
  const auto* state = lv2.Extension<LV2_State_Interface>(LV2_STATE__interface);
  // Saving has to report the missing feature, since property keys and types can't be expressed
  // without the host's map.
  EXPECT_EQ(state->save(lilv_instance_get_handle(lv2.instance), StoreInto, &store, 0, nullptr),
            LV2_STATE_ERR_NO_FEATURE);
}

// Renders 4096 frames of the known signal with one note, after the given
// control values, and returns the left output.
std::vector<float> RenderWith(const std::vector<std::pair<int, float>>& controls, bool unknownEvents = false,
                              bool inPlace = false) {
  Instance lv2(44100.0);
  lv2.Start(4096);
  for (uint32_t i = 0; i < 4096; ++i) {
    lv2.inL[i] = Sample(0, i);
    lv2.inR[i] = Sample(1, i);
  }
  // Points the outputs at the input buffers, so the result replaces the input and is read back
  // from inL. It comes out right only if each input sample is read before its place is written.
  if (inPlace) {
    lv2.Connect(kOutL, lv2.inL.data());
    lv2.Connect(kOutR, lv2.inR.data());
  }
  for (const auto& [param, value] : controls) {
    // The empty run after each value makes the plug-in take it before the next one is written.
    // Without it, the sequence 50 then NaN for one parameter would show the plug-in only the NaN,
    // and there would be no previous value to keep.
    lv2.controls[param] = value;
    lv2.Run(0);
  }
  if (unknownEvents) {
    // These come before the note at frame 100, so the test also shows that reading continues past
    // an event it can't use. Their times rise, as a sequence requires.
    lv2.events.Add(50, lv2.map.Map(LV2_ATOM__Int), {1, 2, 3, 4});
    lv2.events.Add(60, lv2.map.Map(LV2_MIDI__MidiEvent), {0xF0, 0x7E, 0xF7});  // system exclusive
    lv2.events.Add(70, lv2.map.Map(LV2_MIDI__MidiEvent), {0x40, 0x40});        // no status byte
  }
  lv2.events.Midi(100, 0x90, 60, 100);
  lv2.Run(4096);
  return inPlace ? lv2.inL : lv2.outL;
}

TEST(LV2HostInput, ControlValuesAreHeldToTheRangeAndNaNKeepsThePreviousValue) {
  const float nan = std::nanf("");
  // Sustain is lowered to 40 so that the decay, parameter 1, has a long way to fall and its time
  // shapes the output. The note at frame 100 leaves 3996 frames, and even the 50 ms attack used
  // below takes only 2205 of them, so the decay is reached in each case.
  EXPECT_EQ(RenderWith({{1, 5000.0f}, {2, 40.0f}}), RenderWith({{1, 1000.0f}, {2, 40.0f}}));
  EXPECT_EQ(RenderWith({{1, -INFINITY}, {2, 40.0f}}), RenderWith({{1, 0.0f}, {2, 40.0f}}));
  EXPECT_EQ(RenderWith({{0, 50.0f}, {0, nan}, {2, 40.0f}}), RenderWith({{0, 50.0f}, {2, 40.0f}}));
  EXPECT_NE(RenderWith({{0, 50.0f}}), RenderWith({{0, 20.0f}}));  // the port does reach the parameter
}

TEST(LV2HostInput, UnknownEventsAreSkippedAndInPlaceBuffersWork) {
  const std::vector<float> reference = RenderWith({{2, 40.0f}});
  EXPECT_EQ(RenderWith({{2, 40.0f}}, true), reference);
  EXPECT_EQ(RenderWith({{2, 40.0f}}, false, true), reference);
}

TEST(LV2HostInput, NullPortsRenderSilenceInsteadOfCrashing) {
  Instance lv2(44100.0);
  lv2.Start(256);
  lv2.controls[8] = 1.0f;  // inverse: the input passes at unity gain
  // The inverse setting has to be taken in while the ports are still connected. From then on, any
  // input that was read would come through at full level.
  lv2.Run(256);
  for (uint32_t port : {uint32_t(kInL), uint32_t(kInR), uint32_t(kEvents), uint32_t(kGain), uint32_t(kFirstControl)})
    lv2.Connect(port, nullptr);
  // Both buffers are filled so that a mistake shows: 0.5 in the output would mean the disconnected
  // input was still read, and 1.0 that the output was never written.
  lv2.inL.assign(256, 0.5f);
  lv2.outL.assign(256, 1.0f);
  lv2.Run(256);
  EXPECT_EQ(lv2.outL, std::vector<float>(256, 0.0f));
  // With the outputs gone as well there is nothing left to compare. The last run only has to
  // return.
  lv2.Connect(kOutL, nullptr);
  lv2.Connect(kOutR, nullptr);
  lv2.Run(256);
}

// The "enabled" port: 0 passes the input through unchanged (the meter reads
// unity), and the notes played meanwhile still count, so a note that ended
// while bypassed has closed the gate when processing resumes.
TEST(LV2Bypass, TheEnabledPortPassesTheInputAndTheNotesStillCount) {
  Instance lv2(44100.0);
  lv2.Start(4096);
  for (uint32_t i = 0; i < 4096; ++i) lv2.inL[i] = lv2.inR[i] = Sample(0, i);
  lv2.controls[3] = 20.0f;  // release 20 ms
  lv2.events.Midi(0, 0x90, 60, 100);
  lv2.Run(4096);
  EXPECT_NE(lv2.outL, lv2.inL);  // the envelope is still rising
  lv2.events.Clear();

  lv2.enabled = 0.0f;
  // The release starts at offset 100 of the bypassed run and takes 882 frames at 20 ms, so it is
  // over well before that run's 4096 frames end. The next run must then be silent from its first
  // sample.
  lv2.events.Midi(100, 0x80, 60, 0);
  lv2.Run(4096);
  EXPECT_EQ(lv2.outL, lv2.inL);
  EXPECT_EQ(lv2.outR, lv2.inR);
  EXPECT_EQ(lv2.gain, 1.0f);
  // Events stay in the buffer until cleared. Left in place, the note-off would be sent again in
  // the next run.
  lv2.events.Clear();

  lv2.enabled = 1.0f;
  lv2.Run(4096);
  EXPECT_EQ(lv2.outL, std::vector<float>(4096, 0.0f));  // released while bypassed
  EXPECT_EQ(lv2.gain, 0.0f);
}

TEST(LV2Meter, TheGainPortFollowsTheEnvelope) {
  Instance lv2(44100.0);
  lv2.Start(512);
  lv2.Run(512);
  EXPECT_EQ(lv2.gain, 0.0f);  // idle at the bottom level (silence)
  lv2.controls[2] = 100.0f;   // sustain at full level
  lv2.events.Midi(0, 0x90, 60, 127);
  // Forty runs of 512 are 20480 frames, about 464 ms, while the default 20 ms attack needs 882.
  // Clearing after the first run sends the note-on only once, and as no note-off follows, the
  // envelope settles at the sustain level of 100, a gain of 1.
  for (int i = 0; i < 40; ++i) {
    lv2.Run(512);
    lv2.events.Clear();
  }
  EXPECT_FLOAT_EQ(lv2.gain, 1.0f);
}

}  // namespace
