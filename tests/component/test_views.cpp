// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The editor's views through the bundle, as a host reaches them: CocoaUI
// names the bundle and the factory, the factory opens and idles the X11 view,
// the view closes with its host window and opens again, and the Carbon view
// component answers its three selectors.

#include <gtest/gtest.h>

#include <AudioToolbox/AudioUnitUtilities.h>
#include <AudioUnit/AUViewFactory.h>

#include <mutex>
#include <vector>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include <dlfcn.h>

#include "tests/component/BundleHost.h"

// Xlib last: its macros would clash with the names above.
#include <X11/Xlib.h>

#include "tests/support/PrivateDisplay.h"
#include "tests/support/Xdotool.h"

// The bundle's font layer uses fontconfig, whose caches live until the process
// ends; the bundle's own suppression does not reach this program's leak check.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
// The leak check at exit has crashed ("Tracer caught signal 11") reading the
// dynamic thread-local block of a loaded bundle.  Not scanning thread-local
// storage for roots keeps the check working; it can only report more.
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }

namespace {

const AUViewFactory* Factory(AudioUnit unit, std::string* className) {
  AudioUnitCocoaViewInfo info{};
  UInt32 size = sizeof info;
  if (AudioUnitGetProperty(unit, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &info, &size) != noErr)
    return nullptr;
  *className = Text(info.mCocoaAUViewClass[0]);
  CFBundleRef bundle = CFBundleCreate(nullptr, info.mCocoaAUViewBundleLocation);
  CFRelease(info.mCocoaAUViewBundleLocation);
  const auto* factory =
      static_cast<const AUViewFactory*>(CFBundleGetDataPointerForName(bundle, info.mCocoaAUViewClass[0]));
  CFRelease(info.mCocoaAUViewClass[0]);
  CFRelease(bundle);
  return factory;
}

void IdleFor(const AUViewFactory* factory, AudioUnit unit, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    factory->idle(unit);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Idles the view until its idle call answers `wanted`, at most two seconds;
// the last answer.
unsigned IdleUntil(const AUViewFactory* factory, AudioUnit unit, unsigned wanted) {
  unsigned answer = factory->idle(unit);
  for (int tries = 0; tries < 400 && answer != wanted; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    answer = factory->idle(unit);
  }
  return answer;
}

// xdotool with the arguments while the view idles; then a little longer.
void Xdotool(const AUViewFactory* factory, AudioUnit unit, std::vector<std::string> args) {
  ASSERT_TRUE(XdotoolWhileIdling(std::move(args), [&](int ms) { IdleFor(factory, unit, ms); }))
      << "xdotool could not be started";
}

// Begin and end gestures the adapter reports, per parameter.
struct GestureLog {
  std::mutex lock;
  std::vector<std::pair<AudioUnitEventType, AudioUnitParameterID>> events;
  static void Proc(void* self, void*, const AudioUnitEvent* event, UInt64, AudioUnitParameterValue) {
    auto* log = static_cast<GestureLog*>(self);
    std::lock_guard<std::mutex> guard(log->lock);
    log->events.emplace_back(event->mEventType, event->mArgument.mParameter.mParameterID);
  }
  int Count(AudioUnitEventType type, AudioUnitParameterID id) {
    std::lock_guard<std::mutex> guard(lock);
    return static_cast<int>(std::count(events.begin(), events.end(), std::make_pair(type, id)));
  }
};

}  // namespace

TEST(Views, FactoryThroughCocoaUI) {
  if (!PrivateDisplay::Ensure()) GTEST_SKIP() << PrivateDisplay::SkipReason();
  HostedUnit host;
  std::string className;
  const AUViewFactory* factory = Factory(host.unit, &className);
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(className, "Quillon_View");
  EXPECT_EQ(factory->interfaceVersion(), 0u);
  CFStringRef description = factory->copyDescription();
  EXPECT_EQ(Text(description), "Quillon View");
  CFRelease(description);
  EXPECT_EQ(factory->createView(nullptr, 0), 0u);  // no unit, no view
  EXPECT_EQ(factory->idle(nullptr), 1000u);

  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 406, 388, 0, 0, 0);
  XMapWindow(display, parent);
  XSync(display, False);
  const uintptr_t view = factory->createView(host.unit, parent);
  ASSERT_NE(view, 0u);
  Window root = 0, parentOfView = 0, *children = nullptr;
  unsigned count = 0;
  XQueryTree(display, view, &root, &parentOfView, &children, &count);
  if (children) XFree(children);
  EXPECT_EQ(parentOfView, parent);
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, view, &attributes);
  EXPECT_EQ(attributes.width, 406);
  EXPECT_EQ(attributes.height, 388);
  EXPECT_LE(factory->idle(host.unit), 25u);

  // The host closes its window: the view goes with it; a new one can be made.
  XDestroyWindow(display, parent);
  XSync(display, False);
  EXPECT_EQ(IdleUntil(factory, host.unit, 1000u), 1000u);
  const uintptr_t again = factory->createView(host.unit, 0);
  EXPECT_NE(again, 0u);
  IdleFor(factory, host.unit, 100);
  XCloseDisplay(display);
  // Closing the unit with the view open closes the view (AddressSanitizer watches).
}

// The view lives in the bundle's second shared object, loaded on the first
// view request and never before: a unit opened, set and rendered has not
// loaded it.  The editor made then starts from the parameters as they are:
// a wheel step on the attack knob moves on from the value set before.
TEST(Views, TheViewObjectLoadsOnTheFirstRequestFromTheCurrentParameters) {
  if (!PrivateDisplay::Ensure()) GTEST_SKIP() << PrivateDisplay::SkipReason();
  const std::string viewObject = std::string(QUILLON_COMPONENT_DIR) + "/Contents/MacOS/QuillonView.so";
  const auto loaded = [&] {
    void* handle = dlopen(viewObject.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
  };
  HostedUnit host;
  host.Prepare();
  host.Initialize();
  constexpr AudioUnitParameterID kAttack = 0;
  host.SetParam(kAttack, 500.0f);
  std::vector<float> left(512), right(512);
  ASSERT_EQ(host.Render(0, 512, left.data(), right.data()), noErr);
  std::string className;
  const AUViewFactory* factory = Factory(host.unit, &className);
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->idle(host.unit), 1000u);
  EXPECT_FALSE(loaded());

  const uintptr_t view = factory->createView(host.unit, 0);
  ASSERT_NE(view, 0u);
  EXPECT_TRUE(loaded());
  IdleFor(factory, host.unit, 200);
  Xdotool(factory, host.unit, {"mousemove", "--window", std::to_string(view), "74", "165", "click", "4"});
  EXPECT_GT(host.Param(kAttack), 500.0f);
  EXPECT_LT(host.Param(kAttack), 600.0f);
  ASSERT_EQ(host.Render(512, 512, left.data(), right.data()), noErr);
}

TEST(Views, CarbonViewComponent) {
  HostedUnit host;
  ComponentDescription list{};
  UInt32 size = sizeof list;
  ASSERT_EQ(AudioUnitGetProperty(host.unit, kAudioUnitProperty_GetUIComponentList, kAudioUnitScope_Global, 0, &list,
                                 &size),
            noErr);
  EXPECT_EQ(list.componentType, static_cast<OSType>(kAudioUnitCarbonViewComponentType));
  auto entry = reinterpret_cast<ComponentRoutineUPP>(
      CFBundleGetFunctionPointerForName(Bundle::Get().bundle, CFSTR("Quillon_ViewEntry")));
  ASSERT_NE(entry, nullptr);
  Component viewComponent = RegisterComponent(&list, entry, 0, nullptr, nullptr, nullptr);
  ASSERT_NE(viewComponent, nullptr);

  // Opened and closed without a view: the record goes, the answer is 0.
  ComponentInstance view = nullptr;
  ASSERT_EQ(OpenAComponent(viewComponent, &view), noErr);
  EXPECT_EQ(CloseComponent(view), noErr);

  ASSERT_EQ(OpenAComponent(viewComponent, &view), noErr);
  struct {
    UInt8 flags;
    UInt8 paramSize;
    SInt16 what;
    UInt32 padding;
    long params[6];
  } block{};
  void* control = reinterpret_cast<void*>(1);
  block.what = kAudioUnitCarbonViewCreateSelect;
  block.paramSize = sizeof block.params;
  block.params[0] = reinterpret_cast<long>(host.unit);
  block.params[5] = reinterpret_cast<long>(&control);
  // No window path on this platform: created, with no control.
  EXPECT_EQ(CallComponent(view, reinterpret_cast<ComponentParameters*>(&block)), noErr);
  EXPECT_EQ(control, nullptr);
  block.params[0] = 0;  // no unit
  EXPECT_EQ(CallComponent(view, reinterpret_cast<ComponentParameters*>(&block)),
            static_cast<ComponentResult>(badComponentSelector));
  block.what = 0x123;
  EXPECT_EQ(CallComponent(view, reinterpret_cast<ComponentParameters*>(&block)),
            static_cast<ComponentResult>(badComponentSelector));
  EXPECT_EQ(CloseComponent(view), noErr);
  UnregisterComponent(viewComponent);
}

// Quillon's own editor in its window: a knob dragged, a knob wheeled and a
// value typed reach the unit (read back with AudioUnitGetParameter), and the
// presses come as paired gestures.
TEST(Views, RealEditorFollowsXEvents) {
  if (!PrivateDisplay::Ensure()) GTEST_SKIP() << PrivateDisplay::SkipReason();
  HostedUnit host;
  std::string className;
  const AUViewFactory* factory = Factory(host.unit, &className);
  ASSERT_NE(factory, nullptr);
  GestureLog log;
  AUEventListenerRef listener = nullptr;
  ASSERT_EQ(AUEventListenerCreate(GestureLog::Proc, &log, nullptr, nullptr, 0, 0, &listener), noErr);
  for (AudioUnitEventType type : {kAudioUnitEvent_BeginParameterChangeGesture, kAudioUnitEvent_EndParameterChangeGesture}) {
    AudioUnitEvent event{};
    event.mEventType = type;
    event.mArgument.mParameter = {host.unit, kAUParameterListener_AnyParameter, kAudioUnitScope_Global, 0};
    ASSERT_EQ(AUEventListenerAddEventType(listener, nullptr, &event), noErr);
  }
  const uintptr_t view = factory->createView(host.unit, 0);
  ASSERT_NE(view, 0u);
  IdleFor(factory, host.unit, 300);
  const std::string id = std::to_string(view);
  constexpr AudioUnitParameterID kAttack = 0, kDecay = 1, kRelease = 3;

  Xdotool(factory, host.unit, {"mousemove", "--window", id, "74", "170", "mousedown", "1", "mousemove", "--window", id,
                               "74", "150", "mousemove", "--window", id, "74", "130", "mouseup", "1"});
  EXPECT_GT(host.Param(kAttack), 20.0f);
  EXPECT_EQ(log.Count(kAudioUnitEvent_BeginParameterChangeGesture, kAttack), 1);
  EXPECT_EQ(log.Count(kAudioUnitEvent_EndParameterChangeGesture, kAttack), 1);

  Xdotool(factory, host.unit, {"mousemove", "--window", id, "160", "165", "click", "4", "click", "4"});
  EXPECT_GT(host.Param(kDecay), 100.0f);

  // The value text under the release knob opens a field; 250 typed and committed.
  Xdotool(factory, host.unit, {"mousemove", "--window", id, "332", "196", "click", "1"});
  Xdotool(factory, host.unit, {"key", "ctrl+a", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace",
                               "BackSpace", "BackSpace", "type", "250"});
  Xdotool(factory, host.unit, {"key", "Return"});
  EXPECT_FLOAT_EQ(host.Param(kRelease), 250.0f);
  EXPECT_EQ(log.Count(kAudioUnitEvent_BeginParameterChangeGesture, kRelease),
            log.Count(kAudioUnitEvent_EndParameterChangeGesture, kRelease));
  AUListenerDispose(listener);
}
