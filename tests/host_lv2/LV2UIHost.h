// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// A small LV2 user-interface host on the UI descriptor itself: QuillonUI.so
// opened with dlopen and instantiated inside a parent X window of the test's
// own, with the URID map, ui:touch, ui:resize and the idle interface.  It
// records what the UI writes and touches, passes port events on, idles the
// UI and reads its window's pixels back from the X server.  The processor,
// where a test wants one, is Quillon.so opened the same way, so no program
// holds two builds of the plug-in class.

#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>

#include "host_lv2/LV2Ports.h"
#include "host_lv2/UridTable.h"
#include "model/QuillonModel.h"
#include "platform/raster/RasterBitmap.h"

// Xlib last: its macros clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace lv2test {

constexpr const char* kQuillonUIURI = "urn:korvel-sound:quillon#ui";
constexpr const char* kPluginURI = "urn:korvel-sound:quillon";
// The port layout of a stereo plug-in with Quillon's parameters.
constexpr LV2Ports kUIPorts{2, 2, static_cast<uint32_t>(quillon::kNumParams)};
constexpr uint32_t kUIControl0 = kUIPorts.Control(0);  // the first control input's port index
constexpr uint32_t kUIEnabled = kUIPorts.Enabled();    // the bypass control's port index
constexpr uint32_t kUINotify = kUIPorts.Notify();      // the notification output's port index
constexpr int kEditorW = 406, kEditorH = 388;

// A library opened for the test's lifetime (RTLD_LOCAL: the UI's and the
// processor's classes stay apart).
inline void* OpenLibrary(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

class UIHost {
public:
  struct Write {
    uint32_t port;
    float value;
  };
  struct Touch {
    uint32_t port;
    bool grabbed;
  };

  // With offerTouch false the host gives no ui:touch (the UI must cope); with
  // embed false no ui:parent (the host shows the UI through ui:showInterface).
  // scale: the ui:scaleFactor the host passes in its options (0: none).
  UIHost(UridTable& urids, bool offerTouch = true, bool embed = true, float scale = 0.0f) : mUrids(urids) {
    mLibrary = OpenLibrary(std::string(QUILLON_LV2_DIR) + "/Quillon.lv2/QuillonUI.so");
    if (!mLibrary) {
      ADD_FAILURE() << dlerror();
      return;
    }
    auto entry = reinterpret_cast<const LV2UI_Descriptor* (*)(uint32_t)>(dlsym(mLibrary, "lv2ui_descriptor"));
    if (!entry || !(mDescriptor = entry(0))) {
      ADD_FAILURE() << "no lv2ui_descriptor(0)";
      return;
    }
    mDisplay = XOpenDisplay(nullptr);
    if (!mDisplay) {
      ADD_FAILURE() << "no X display";
      return;
    }
    mScale = scale;
    const int factor = scale >= 1.5f ? 2 : 1;
    mParent = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, kEditorW * factor, kEditorH * factor,
                                  0, 0, 0);
    XMapWindow(mDisplay, mParent);
    XSync(mDisplay, False);

    mParentFeature = {LV2_UI__parent, reinterpret_cast<void*>(static_cast<uintptr_t>(mParent))};
    mTouchFeature = {LV2_UI__touch, &mTouch};
    mResizeFeature = {LV2_UI__resize, &mResize};
    mIdleFeature = {LV2_UI__idleInterface, nullptr};
    std::vector<const LV2_Feature*> features = {mUrids.Feature(), &mResizeFeature, &mIdleFeature};
    if (embed) features.push_back(&mParentFeature);
    if (offerTouch) features.push_back(&mTouchFeature);
    mOptions[0] = {LV2_OPTIONS_INSTANCE, 0, mUrids.Map(LV2_UI__scaleFactor), sizeof(float),
                   mUrids.Map(LV2_ATOM__Float), &mScale};
    mOptionsFeature = {LV2_OPTIONS__options, mOptions};
    if (scale > 0.0f) features.push_back(&mOptionsFeature);
    features.push_back(nullptr);
    const std::string bundle = std::string(QUILLON_LV2_DIR) + "/Quillon.lv2/";
    mHandle = mDescriptor->instantiate(mDescriptor, kPluginURI, bundle.c_str(), &WriteThunk, this, &mWidget,
                                       features.data());
    if (!mHandle) {
      ADD_FAILURE() << "the UI did not instantiate";
      return;
    }
    mIdle = static_cast<const LV2UI_Idle_Interface*>(mDescriptor->extension_data(LV2_UI__idleInterface));
    mShow = static_cast<const LV2UI_Show_Interface*>(mDescriptor->extension_data(LV2_UI__showInterface));
  }
  ~UIHost() {
    if (mHandle) mDescriptor->cleanup(mHandle);
    if (mDisplay) {
      XDestroyWindow(mDisplay, mParent);
      XCloseDisplay(mDisplay);
    }
  }
  UIHost(const UIHost&) = delete;
  UIHost& operator=(const UIHost&) = delete;

  // Cleans the UI up, then calls every entry as a careless host does: with
  // the cleaned-up handle and with a null one (and cleans up twice).
  void CallEntriesAfterCleanup() {
    LV2UI_Handle old = mHandle;
    mDescriptor->cleanup(mHandle);
    mHandle = nullptr;
    const float value = 1.0f;
    for (LV2UI_Handle handle : {old, static_cast<LV2UI_Handle>(nullptr)}) {
      mDescriptor->port_event(handle, kUIControl0, sizeof value, 0, &value);
      EXPECT_NE(mIdle->idle(handle), 0);
      EXPECT_NE(mShow->show(handle), 0);
      EXPECT_EQ(mShow->hide(handle), 0);
      mDescriptor->cleanup(handle);
    }
  }

  bool Ok() const { return mHandle && mIdle && mWidget; }
  bool Instantiated() const { return mHandle && mIdle && mShow; }
  LV2UI_Widget RawWidget() const { return mWidget; }
  int Show() { return mShow->show(mHandle); }
  int Hide() { return mShow->hide(mHandle); }
  int IdleOnce() { return mIdle->idle(mHandle); }
  unsigned long Widget() const { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(mWidget)); }
  std::string WidgetId() const { return std::to_string(Widget()); }
  std::pair<int, int> RequestedSize() const { return mSize; }

  void Control(int param, float value) {
    mDescriptor->port_event(mHandle, kUIControl0 + static_cast<uint32_t>(param), sizeof value, 0, &value);
  }
  void Event(const LV2_Atom* atom) {
    mDescriptor->port_event(mHandle, kUINotify, static_cast<uint32_t>(sizeof(LV2_Atom) + atom->size),
                            mUrids.Map(LV2_ATOM__eventTransfer), atom);
  }
  // Every event of a sequence the processor wrote, as a host passes them on.
  int Events(const LV2_Atom_Sequence* sequence) {
    int n = 0;
    LV2_ATOM_SEQUENCE_FOREACH(sequence, event) {
      Event(&event->body);
      ++n;
    }
    return n;
  }

  // The host's idle calls for a while (the UI draws at 40 frames a second).
  void IdleFor(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      EXPECT_EQ(mIdle->idle(mHandle), 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // The widget's pixels as the server shows them, as raster-kit pixels (alpha 255).
  std::vector<uint32_t> Pixels(int w = kEditorW, int h = kEditorH) {
    std::vector<uint32_t> out;
    // Only a mapped window has pixels to read (the server refuses the read otherwise).
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(mDisplay, Widget(), &attributes) || attributes.map_state != IsViewable) return out;
    XImage* image = XGetImage(mDisplay, Widget(), 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes,
                              ZPixmap);
    if (!image) return out;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        out.push_back(RasterPack(255, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
      }
    XDestroyImage(image);
    return out;
  }

  std::vector<Write> writes;
  std::vector<Touch> touches;

private:
  static void WriteThunk(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t format,
                         const void* buffer) {
    auto* self = static_cast<UIHost*>(controller);
    EXPECT_EQ(format, 0u);
    EXPECT_EQ(size, sizeof(float));
    if (format == 0 && size == sizeof(float)) self->writes.push_back({port, *static_cast<const float*>(buffer)});
  }
  static void TouchThunk(LV2UI_Feature_Handle handle, uint32_t port, bool grabbed) {
    static_cast<UIHost*>(handle)->touches.push_back({port, grabbed});
  }
  static int ResizeThunk(LV2UI_Feature_Handle handle, int w, int h) {
    static_cast<UIHost*>(handle)->mSize = {w, h};
    return 0;
  }

  UridTable& mUrids;
  void* mLibrary = nullptr;
  const LV2UI_Descriptor* mDescriptor = nullptr;
  LV2UI_Handle mHandle = nullptr;
  LV2UI_Widget mWidget = nullptr;
  const LV2UI_Idle_Interface* mIdle = nullptr;
  const LV2UI_Show_Interface* mShow = nullptr;
  Display* mDisplay = nullptr;
  Window mParent = 0;
  LV2UI_Touch mTouch{this, &TouchThunk};
  LV2UI_Resize mResize{this, &ResizeThunk};
  LV2_Feature mParentFeature{}, mTouchFeature{}, mResizeFeature{}, mIdleFeature{}, mOptionsFeature{};
  float mScale = 0.0f;
  LV2_Options_Option mOptions[2] = {};
  std::pair<int, int> mSize{0, 0};
};

// Quillon.so as a host runs it: every port connected, the notification port
// too, its capacity set before each run.
class Processor {
public:
  static constexpr uint32_t kRun = 512;

  Processor(UridTable& urids, double rate) : mUrids(urids) {
    void* library = OpenLibrary(std::string(QUILLON_LV2_DIR) + "/Quillon.lv2/Quillon.so");
    if (!library) {
      ADD_FAILURE() << dlerror();
      return;
    }
    auto entry = reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(dlsym(library, "lv2_descriptor"));
    mDescriptor = entry ? entry(0) : nullptr;
    if (!mDescriptor) return;
    const LV2_Feature* features[] = {mUrids.Feature(), nullptr};
    mHandle = mDescriptor->instantiate(mDescriptor, rate, "", features);
    if (!mHandle) return;
    mEvents->atom.type = mUrids.Map(LV2_ATOM__Sequence);
    lv2_atom_sequence_clear(mEvents);
    mDescriptor->connect_port(mHandle, kUIPorts.AudioIn(0), in.data());
    mDescriptor->connect_port(mHandle, kUIPorts.AudioIn(1), in.data());
    mDescriptor->connect_port(mHandle, kUIPorts.AudioOut(0), outL.data());
    mDescriptor->connect_port(mHandle, kUIPorts.AudioOut(1), outR.data());
    mDescriptor->connect_port(mHandle, kUIPorts.Events(), mEvents);
    mDescriptor->connect_port(mHandle, kUIPorts.Gain(), &gain);
    for (uint32_t p = 0; p < controls.size(); ++p) mDescriptor->connect_port(mHandle, kUIControl0 + p, &controls[p]);
    mDescriptor->connect_port(mHandle, kUIEnabled, &enabled);
    mDescriptor->connect_port(mHandle, kUINotify, notify);
    mDescriptor->activate(mHandle);
  }
  ~Processor() {
    if (mHandle) {
      mDescriptor->deactivate(mHandle);
      mDescriptor->cleanup(mHandle);
    }
  }
  Processor(const Processor&) = delete;
  Processor& operator=(const Processor&) = delete;

  bool Ok() const { return mHandle != nullptr; }
  void NoteOn(int64_t frame) { Midi(frame, 0x90, 60, 127); }
  void NoteOff(int64_t frame) { Midi(frame, 0x80, 60, 0); }
  // One run; the notification port then holds what the processor wrote.
  void Run(uint32_t frames = kRun) {
    notify->atom.type = 0;
    notify->atom.size = notifyCapacity;
    mDescriptor->run(mHandle, frames);
    lv2_atom_sequence_clear(mEvents);
  }

  std::vector<float> in = std::vector<float>(kRun, 0.25f), outL = std::vector<float>(kRun),
                     outR = std::vector<float>(kRun);
  // The parameters' defaults, in index order (a new parameter's goes last).
  static constexpr float kDefaults[] = {20, 100, 90, 180, 0, 1, 0, -60, 0, 0, 0, 0, 0, 0, 0};
  static_assert(std::size(kDefaults) == quillon::kNumParams, "a default for every parameter");
  std::vector<float> controls = std::vector<float>(std::begin(kDefaults), std::end(kDefaults));
  float gain = 0.0f;
  float enabled = 1.0f;
  std::vector<uint64_t> notifyStorage = std::vector<uint64_t>(2048);
  LV2_Atom_Sequence* notify = reinterpret_cast<LV2_Atom_Sequence*>(notifyStorage.data());
  uint32_t notifyCapacity = static_cast<uint32_t>(notifyStorage.size() * 8 - sizeof(LV2_Atom));

private:
  void Midi(int64_t frame, uint8_t status, uint8_t data1, uint8_t data2) {
    struct {
      LV2_Atom_Event event;
      uint8_t bytes[3];
    } e{{{frame}, {3, mUrids.Map(LV2_MIDI__MidiEvent)}}, {status, data1, data2}};
    lv2_atom_sequence_append_event(mEvents, static_cast<uint32_t>(mEventStorage.size() * 8 - sizeof(LV2_Atom)),
                                   &e.event);
  }

  UridTable& mUrids;
  const LV2_Descriptor* mDescriptor = nullptr;
  LV2_Handle mHandle = nullptr;
  std::vector<uint64_t> mEventStorage = std::vector<uint64_t>(1024);
  LV2_Atom_Sequence* mEvents = reinterpret_cast<LV2_Atom_Sequence*>(mEventStorage.data());
};

}  // namespace lv2test
