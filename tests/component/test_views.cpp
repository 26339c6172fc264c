// The editor's views through the bundle, as a host reaches them: CocoaUI
// names the bundle and the factory, the factory opens and idles the X11 view,
// the view closes with its host window and opens again, and the Carbon view
// component answers its three selectors.

#include <gtest/gtest.h>

#include <AudioUnit/AUViewFactory.h>

#include <chrono>
#include <thread>

#include "tests/component/BundleHost.h"

// Xlib last: its macros would clash with the names above.
#include <X11/Xlib.h>

#include "tests/support/PrivateDisplay.h"

// The bundle's font layer uses fontconfig, whose caches live until the process
// ends; the bundle's own suppression does not reach this program's leak check.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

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
  IdleFor(factory, host.unit, 100);
  EXPECT_EQ(factory->idle(host.unit), 1000u);
  const uintptr_t again = factory->createView(host.unit, 0);
  EXPECT_NE(again, 0u);
  IdleFor(factory, host.unit, 100);
  XCloseDisplay(display);
  // Closing the unit with the view open closes the view (AddressSanitizer watches).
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
