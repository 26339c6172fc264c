// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// A small plug-in for the editor framework's tests: a handful of parameters of
// each type, host operations that record what the editor reports, and a
// headless host whose images are made in memory.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/Parameter.h"
#include "core/PluginBase.h"
#include "editor_framework/HeadlessGraphics.h"
#include "editor_framework/StockControls.h"
#include "platform/raster/RasterBitmap.h"

class EditorTestPlugin : public PluginBase {
public:
  enum Params { kTime = 0, kShape, kOnOff, kLevel, kAmount, kNumParams };

  struct Event {
    char kind;  // 'B' begin gesture, 'I' value reported, 'E' end gesture
    int param;
    double value;
    bool operator==(const Event&) const = default;
  };

  EditorTestPlugin()
      : PluginBase(kNumParams, "2-2", 1, "Test", "Test", "Korvel Sound", 0x10000, 0x54657374, 0x4B72766C, 0,
                   false, false, false, kApiAU) {
    GetParam(kTime)->DefineDouble("time", 20.0, 0.0, 1000.0, 0.1, "ms", "", 2.5);
    GetParam(kShape)->DefineEnum("shape", 1, 3);
    GetParam(kShape)->AddDisplayText(0, "[analog 2]");
    GetParam(kShape)->AddDisplayText(1, "[analog 1]");
    GetParam(kShape)->AddDisplayText(2, "[digital]");
    GetParam(kOnOff)->DefineBool("on", false);
    GetParam(kLevel)->DefineDouble("level", -20.0, -60.0, 0.0, 0.1, "dB");
    GetParam(kAmount)->DefineDouble("amount", 0.5, 0.0, 1.0, 0.01, "");
  }

  // A host writing a parameter: the real value, then the bound controls.
  void SetFromHost(int index, double value) {
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    GetParam(index)->SetValue(value);
    if (Editor()) Editor()->UpdateParameterControls(index, value, false);
    OnParameterChange(index);
  }

  std::vector<Event> TakeEvents() {
    std::lock_guard<std::mutex> lock(mEventLock);
    std::vector<Event> out;
    out.swap(mEvents);
    return out;
  }

  void BeginInformHostOfParamChange(int index) override { Record({'B', index, 0.0}); }
  void InformHostOfParamChange(int index, double normalized) override { Record({'I', index, normalized}); }
  void EndInformHostOfParamChange(int index) override { Record({'E', index, 0.0}); }
  void InformHostOfPresetChange() override {}
  int32_t GetSamplePosition() override { return 0; }
  double GetHostTempo() override { return 120.0; }
  void GetTimeSignature(int* numerator, int* denominator) override { *numerator = *denominator = 4; }
  void GetTransportInfo(TransportInfo* info) override { *info = TransportInfo(); }
  void ResizeEditor(int width, int height) override { mResized = {width, height}; }
  bool SendMidiMessage(const MidiMessage&) override { return false; }

  std::pair<int, int> mResized{0, 0};

private:
  void Record(const Event& event) {
    std::lock_guard<std::mutex> lock(mEventLock);
    mEvents.push_back(event);
  }
  std::mutex mEventLock;
  std::vector<Event> mEvents;
};

// A headless host whose images come from a function instead of the bundle,
// counting how often it was asked.
class TestGraphics : public HeadlessGraphics {
public:
  using Maker = std::function<RasterBitmap*(int id, const char* name)>;

  TestGraphics(PluginBase* plug, int width = 100, int height = 100, Maker maker = nullptr)
      : HeadlessGraphics(plug, width, height, 40), mMaker(std::move(maker)) {}

  RasterBitmap* LoadPlatformBitmap(int id, const char* name) override {
    ++mLoads;
    return mMaker ? mMaker(id, name) : HeadlessGraphics::LoadPlatformBitmap(id, name);
  }

  int mLoads = 0;

private:
  Maker mMaker;
};

// A control that records what the host does with it.
class ProbeControl : public Control {
public:
  ProbeControl(PluginBase* plug, const PixelRect& rect, int paramIdx = -1) : Control(plug, rect, paramIdx) {}

  bool Paint(GraphicsHost*) override {
    ++mPaints;
    return true;
  }
  void MouseDown(int x, int y, const MouseModifiers& mod) override {
    mLog.push_back("down " + std::to_string(x) + "," + std::to_string(y));
    Control::MouseDown(x, y, mod);
  }
  void MouseUp(int x, int y, const MouseModifiers&) override {
    mLog.push_back("up " + std::to_string(x) + "," + std::to_string(y));
  }
  void MouseDrag(int x, int y, int dx, int dy, const MouseModifiers&) override {
    mLog.push_back("drag " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(dx) + "," +
                   std::to_string(dy));
  }
  void MouseDoubleClick(int x, int y, const MouseModifiers& mod) override {
    mLog.push_back("double");
    Control::MouseDoubleClick(x, y, mod);
  }
  void MouseWheel(int, int, const MouseModifiers&, float steps) override {
    mLog.push_back("wheel " + std::to_string(static_cast<int>(steps)));
  }
  bool KeyDown(int, int, int key) override {
    mLog.push_back("key " + std::to_string(key));
    return true;
  }
  void TextEntered(const char* text) override { mLog.push_back(std::string("text ") + text); }

  int mPaints = 0;
  std::vector<std::string> mLog;
};

// A fixture: the plug-in with a test host attached (surfaces created) and a view open.
struct EditorFixture {
  explicit EditorFixture(int width = 100, int height = 100, TestGraphics::Maker maker = nullptr) {
    plug = std::make_unique<EditorTestPlugin>();
    gui = new TestGraphics(plug.get(), width, height, std::move(maker));
  }
  ~EditorFixture() {
    if (plug->Editor() != gui) delete gui;
  }
  EditorFixture(const EditorFixture&) = delete;
  EditorFixture& operator=(const EditorFixture&) = delete;
  // Hands the host to the plug-in, which pushes every value and creates the surfaces.
  void Attach(bool openView = true) {
    plug->AttachEditor(gui);
    if (openView) gui->AttachView(nullptr);
    plug->TakeEvents();
  }
  template <class T>
  T* Add(T* control) {
    gui->AddControl(control);
    return control;
  }

  std::unique_ptr<EditorTestPlugin> plug;
  TestGraphics* gui;  // owned by the plug-in once attached
};

// Mouse buttons as the tests press them.
inline const MouseModifiers kLeft(true);
inline const MouseModifiers kRight(false, true);

// A strip description without pixels: enough for sizes and mouse behaviour.
inline BitmapStrip Strip(int width, int frameHeight, int frames) {
  BitmapStrip s;
  s.width = width;
  s.height = frameHeight * frames;
  s.frames = frames;
  return s;
}

// Values the plug-in was told about, in order.
inline std::vector<double> Reported(EditorTestPlugin& plug) {
  std::vector<double> values;
  for (const EditorTestPlugin::Event& e : plug.TakeEvents())
    if (e.kind == 'I') values.push_back(e.value);
  return values;
}
