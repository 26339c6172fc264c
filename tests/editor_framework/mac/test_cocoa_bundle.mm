// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The Cocoa bundle variant as a Cocoa host uses it: the unit opened through
// the component manager, the CocoaUI property read, the factory class looked
// up by name once the bundle's executable is loaded, the view asked for and
// shown in a window.

#include <gtest/gtest.h>

#include <objc/runtime.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include <AudioUnit/AUCocoaUIView.h>

#include "CocoaTestSupport.h"
#include "component/BundleHost.h"
#include "editor_framework/HeadlessGraphics.h"
#include "core/FourCC.h"
#include "host_au/PluginAU.h"

// The in-process units of tests/host_au/AUTestUnits.cpp.
extern "C" ComponentResult TestQuillon_Entry(ComponentParameters* params, void* storage);
extern "C" ComponentResult TestInstrument_Entry(ComponentParameters* params, void* storage);

namespace {

// A unit of an entry linked into the test, registered and opened as a host does.
class LinkedUnit {
public:
  LinkedUnit(ComponentRoutineUPP entry, const char* type, const char* subtype) {
    ComponentDescription description = {FourCC(type), FourCC(subtype), FourCC("Ksnd"), 0, 0};
    mComponent = RegisterComponent(&description, entry, 0, nullptr, nullptr, nullptr);
    if (mComponent) OpenAComponent(mComponent, &unit);
  }
  ~LinkedUnit() {
    if (unit) CloseComponent(unit);
    if (mComponent) UnregisterComponent(mComponent);
  }
  LinkedUnit(const LinkedUnit&) = delete;
  LinkedUnit& operator=(const LinkedUnit&) = delete;
  PluginAU* Plug() const { return reinterpret_cast<PluginAU*>(GetComponentInstanceStorage(unit)); }

  AudioUnit unit = nullptr;

private:
  Component mComponent = nullptr;
};

// The factory class the property names, from the loaded bundle.
Class FactoryClass(CFStringRef name) {
  return NSClassFromString([NSString stringWithUTF8String:Text(name).c_str()]);
}

Class FactoryClass() { return NSClassFromString(@"Quillon_View"); }

// The factory's remembered plug-in, read through the runtime: the class
// shows it to no one else.
const void* RememberedPlugin(id factory) {
  Ivar ivar = class_getInstanceVariable([factory class], "mPlug");
  if (!ivar) return reinterpret_cast<const void*>(-1);
  return *reinterpret_cast<void* const*>(reinterpret_cast<const char*>(factory) + ivar_getOffset(ivar));
}

class CocoaBundle : public ::testing::Test {
protected:
  void SetUp() override {
    if (!StartCocoa()) GTEST_SKIP() << PrivateDisplay::SkipReason();
    mPool = [[NSAutoreleasePool alloc] init];
    ASSERT_NE(Bundle::Get().registered, nullptr) << "the Cocoa bundle did not load";
  }
  void TearDown() override { [mPool release]; }

  NSAutoreleasePool* mPool = nil;
};

TEST_F(CocoaBundle, AHostGetsTheEditorThroughCocoaUIAndTheFactoryClass) {
  HostedUnit hosted;
  AudioUnitCocoaViewInfo info = {};
  UInt32 size = sizeof(info);
  ASSERT_EQ(AudioUnitGetProperty(hosted.unit, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &info, &size),
            noErr);
  CFURLRef bundleURL = CFBundleCopyBundleURL(Bundle::Get().bundle);
  EXPECT_TRUE(CFEqual(info.mCocoaAUViewBundleLocation, bundleURL));
  CFRelease(bundleURL);
  EXPECT_EQ(Text(info.mCocoaAUViewClass[0]), "Quillon_View");

  Class factoryClass = FactoryClass(info.mCocoaAUViewClass[0]);
  CFRelease(info.mCocoaAUViewBundleLocation);
  CFRelease(info.mCocoaAUViewClass[0]);
  ASSERT_NE(factoryClass, Nil);
  EXPECT_TRUE([factoryClass conformsToProtocol:@protocol(AUCocoaUIBase)]);
  id<AUCocoaUIBase> factory = [[[factoryClass alloc] init] autorelease];
  EXPECT_EQ([factory interfaceVersion], 0u);
  EXPECT_STREQ([[(NSObject*)factory description] UTF8String], "Quillon View");

  // The size asked for is not used: the view has the editor's own.
  NSView* view = [factory uiViewForAudioUnit:hosted.unit withSize:NSMakeSize(100, 100)];
  ASSERT_NE(view, nil);
  EXPECT_EQ(RememberedPlugin(factory), GetComponentInstanceStorage(hosted.unit));
  EXPECT_EQ([view frame].size.width, 406);
  EXPECT_EQ([view frame].size.height, 388);
  NSWindow* window = [[NSWindow alloc] initWithContentRect:[view frame]
                                                 styleMask:NSBorderlessWindowMask
                                                   backing:NSBackingStoreBuffered
                                                     defer:NO];
  [window setReleasedWhenClosed:NO];
  [[window contentView] addSubview:view];
  [window orderFront:nil];
  Pump(0.5);

  // What the user sees is the editor as the headless host draws it.
  const std::unique_ptr<RasterMemBitmap> shot = Screenshot(window);
  ASSERT_TRUE(shot) << "ImageMagick's import failed";
  LinkedUnit reference(TestQuillon_Entry, "aumf", "Ksqn");
  ASSERT_NE(reference.unit, nullptr);
  auto* headless = dynamic_cast<HeadlessGraphics*>(reference.Plug()->Editor());
  ASSERT_NE(headless, nullptr);
  headless->AttachView(nullptr);
  headless->DrawArea(PixelRect(0, 0, headless->Width(), headless->Height()));
  const RasterMemBitmap* frame = headless->Frame();
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(shot->Width(), frame->Width());
  ASSERT_EQ(shot->Height(), frame->Height());
  EXPECT_EQ(DifferingPixels(*shot, *frame), 0);
  RasterWritePng(*shot, QUILLON_BINARY_DIR "/tests/editor_framework/mac/cocoa_editor.png");  // for a person to look at

  // A drag on the attack knob, delivered through the window, moves the
  // parameter as the host reads it.  Editor point (74, 170) is view point
  // (76, 215) in the 388-high editor.
  Float32 before = 0, after = 0;
  ASSERT_EQ(AudioUnitGetParameter(hosted.unit, 0, kAudioUnitScope_Global, 0, &before), noErr);
  [window sendEvent:MouseEvent(window, NSLeftMouseDown, 76, 215)];
  for (int step = 1; step <= 4; ++step) [window sendEvent:MouseEvent(window, NSLeftMouseDragged, 76, 215 + 5 * step)];
  [window sendEvent:MouseEvent(window, NSLeftMouseUp, 76, 235)];
  ASSERT_EQ(AudioUnitGetParameter(hosted.unit, 0, kAudioUnitScope_Global, 0, &after), noErr);
  EXPECT_GT(after, before);

  // The host takes the view away: the editor detaches; a second view can follow.
  [view removeFromSuperview];
  Pump(0.05);
  NSView* second = [factory uiViewForAudioUnit:hosted.unit withSize:NSZeroSize];
  EXPECT_NE(second, nil);
  [[window contentView] addSubview:second];
  [second removeFromSuperview];
  [window close];
  [window release];
}

TEST_F(CocoaBundle, AUnitWithoutAnEditorGetsNoViewAndIsStillRemembered) {
  LinkedUnit instrument(TestInstrument_Entry, "aumu", "Tins");
  ASSERT_NE(instrument.unit, nullptr);
  ASSERT_EQ(instrument.Plug()->Editor(), nullptr);
  Class factoryClass = FactoryClass();
  ASSERT_NE(factoryClass, Nil);
  id<AUCocoaUIBase> factory = [[[factoryClass alloc] init] autorelease];
  EXPECT_EQ(RememberedPlugin(factory), nullptr);
  EXPECT_EQ([factory uiViewForAudioUnit:instrument.unit withSize:NSMakeSize(406, 388)], nil);
  EXPECT_EQ(RememberedPlugin(factory), static_cast<const void*>(instrument.Plug()));
}

// Run by its own CTest entry without DISPLAY (and left out of the plain run):
// a host that only renders, on a machine without a screen.  The plug-in
// opens and renders; its editor gives no view instead of taking the process down.
TEST(CocoaBundleWithoutADisplay, DISABLED_TheUnitRendersAndTheFactoryGivesNoView) {
  if (std::getenv("DISPLAY")) GTEST_SKIP() << "runs without DISPLAY";
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  ASSERT_NE(Bundle::Get().registered, nullptr);
  HostedUnit hosted;
  hosted.Prepare();
  hosted.Initialize();
  std::vector<float> left(512), right(512);
  EXPECT_EQ(hosted.Render(0, 512, left.data(), right.data()), noErr);
  EXPECT_EQ(hosted.feed.calls, 1);  // the input was pulled and processed

  Class factoryClass = FactoryClass();
  ASSERT_NE(factoryClass, Nil);
  id<AUCocoaUIBase> factory = [[[factoryClass alloc] init] autorelease];
  EXPECT_EQ([factory uiViewForAudioUnit:hosted.unit withSize:NSZeroSize], nil);
  EXPECT_EQ(RememberedPlugin(factory), GetComponentInstanceStorage(hosted.unit));
  [pool release];
}

}  // namespace
