// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// What the Cocoa layer's tests share: a display and the application, a run
// loop pump, synthetic events, a control that records every input call with
// its modifiers, and a Mac host that counts its detaches and blits.

#import <AppKit/AppKit.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "editor_framework/EditorTestPlugin.h"
#include "editor_framework/mac/GraphicsHostMac.h"
#import "editor_framework/mac/GraphicsCocoa.h"
#include "platform/raster/RasterBitmap.h"
#include "platform/raster/RasterPng.h"
#include "support/PrivateDisplay.h"

// The display and the shared application, once per process; false when there
// is no display.
inline bool StartCocoa() {
  static const bool started = [] {
    if (!PrivateDisplay::Ensure()) return false;
    [NSApplication sharedApplication];
    return true;
  }();
  return started;
}

// Runs the main run loop in the default mode for about `seconds`.
inline void Pump(double seconds) {
  NSDate* until = [NSDate dateWithTimeIntervalSinceNow:seconds];
  while ([until timeIntervalSinceNow] > 0) {
    NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
    NSEvent* event = [NSApp nextEventMatchingMask:NSAnyEventMask
                                        untilDate:[NSDate dateWithTimeIntervalSinceNow:0.01]
                                           inMode:NSDefaultRunLoopMode
                                          dequeue:YES];
    if (event) [NSApp sendEvent:event];
    [pool release];
  }
}

// The window's pixels as the X server shows them, read back with ImageMagick;
// null when that fails.  GNUstep's window and screen frames are in device pixels.
inline std::unique_ptr<RasterMemBitmap> Screenshot(NSWindow* window) {
  const NSRect frame = [window frame];
  const NSRect screen = [[window screen] frame];
  const int top = static_cast<int>(screen.size.height - frame.origin.y - frame.size.height);
  char path[] = "/tmp/quillon_cocoa_shotXXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return nullptr;
  close(fd);
  char command[512];
  std::snprintf(command, sizeof command, "import -window root -crop %dx%d+%d+%d +repage png:%s",
                static_cast<int>(frame.size.width), static_cast<int>(frame.size.height),
                static_cast<int>(frame.origin.x), top, path);
  std::unique_ptr<RasterMemBitmap> shot;
  if (std::system(command) == 0) shot = RasterLoadPng(path);
  std::remove(path);
  return shot;
}

// Pixels of the screenshot whose colour differs from the frame's, each frame
// pixel shown as a scale x scale block (alpha is not shown).
inline int DifferingPixels(const RasterBitmap& shot, const RasterBitmap& frame, int scale = 1) {
  int differing = 0;
  for (int y = 0; y < shot.Height(); ++y)
    for (int x = 0; x < shot.Width(); ++x)
      differing += (shot.Row(y)[x] | 0xFFu) != (frame.Row(y / scale)[x / scale] | 0xFFu);
  return differing;
}

inline NSEvent* MouseEvent(NSWindow* window, NSEventType type, double x, double y, int clicks = 1,
                           NSUInteger flags = 0) {
  return [NSEvent mouseEventWithType:type
                            location:NSMakePoint(x, y)
                       modifierFlags:flags
                           timestamp:0
                        windowNumber:[window windowNumber]
                             context:nil
                         eventNumber:0
                          clickCount:clicks
                            pressure:1.0f];
}

// GNUstep's own constructor for a scroll event with a vertical delta.
inline NSEvent* WheelEvent(NSWindow* window, double x, double y, double deltaY) {
  return [NSEvent mouseEventWithType:NSScrollWheel
                            location:NSMakePoint(x, y)
                       modifierFlags:0
                           timestamp:0
                        windowNumber:[window windowNumber]
                             context:nil
                         eventNumber:0
                          clickCount:0
                            pressure:0
                        buttonNumber:0
                              deltaX:0
                              deltaY:deltaY
                              deltaZ:0];
}

inline NSEvent* KeyEvent(NSWindow* window, unichar character, unsigned short keyCode) {
  NSString* text = [NSString stringWithCharacters:&character length:1];
  return [NSEvent keyEventWithType:NSKeyDown
                          location:NSZeroPoint
                     modifierFlags:0
                         timestamp:0
                      windowNumber:[window windowNumber]
                           context:nil
                        characters:text
       charactersIgnoringModifiers:text
                         isARepeat:NO
                           keyCode:keyCode];
}

// A filled rectangle in a colour that follows the value; every input call is
// logged with its position and the modifiers "LRSCA" (lower case when off).
class RecordingControl : public Control {
public:
  RecordingControl(PluginBase* plug, const PixelRect& rect, int paramIdx) : Control(plug, rect, paramIdx) {}

  bool Paint(GraphicsHost* graphics) override {
    ++mPaints;
    const int level = static_cast<int>(GetValue() * 255.0);
    return graphics->FillRect(Color(255, level, 64, 255 - level), GetRECT());
  }
  void MouseDown(int x, int y, const MouseModifiers& mod) override {
    Log("down", x, y, mod);
    Control::MouseDown(x, y, mod);
  }
  void MouseUp(int x, int y, const MouseModifiers& mod) override { Log("up", x, y, mod); }
  void MouseDrag(int x, int y, int, int, const MouseModifiers& mod) override { Log("drag", x, y, mod); }
  void MouseDoubleClick(int x, int y, const MouseModifiers& mod) override { Log("double", x, y, mod); }
  void MouseWheel(int x, int y, const MouseModifiers& mod, float steps) override {
    Log("wheel " + std::to_string(static_cast<int>(steps)), x, y, mod);
  }
  bool KeyDown(int x, int y, int key) override {
    Log("key " + std::to_string(key), x, y, MouseModifiers());
    return true;
  }

  std::vector<std::string> mLog;
  int mPaints = 0;

private:
  void Log(const std::string& what, int x, int y, const MouseModifiers& mod) {
    std::string flags = "lrsca";
    const bool on[5] = {mod.left, mod.right, mod.shift, mod.control, mod.alt};
    for (int i = 0; i < 5; ++i)
      if (on[i]) flags[i] = static_cast<char>(flags[i] - 'a' + 'A');
    mLog.push_back(what + " " + std::to_string(x) + "," + std::to_string(y) + " " + flags);
  }
};

class CountingMacHost : public GraphicsHostMac {
public:
  using GraphicsHostMac::GraphicsHostMac;
  void DetachView() override {
    if (GetView()) ++mDetaches;
    GraphicsHostMac::DetachView();
  }
  bool BlitToScreen(const PixelRect& area) override {
    ++mBlits;
    return GraphicsHostMac::BlitToScreen(area);
  }
  int mDetaches = 0;
  int mBlits = 0;
};

// The test editor: a grey background, a recording control bound to the
// real-valued "time" parameter and one bound to the enumerated "shape".
struct TestEditor {
  static constexpr int kWidth = 406;
  static constexpr int kHeight = 388;
  static constexpr PixelRect kTimeRect{60, 40, 160, 140};
  static constexpr PixelRect kShapeRect{200, 200, 300, 260};

  template <typename Host>
  static Host* Build(EditorTestPlugin* plug, RecordingControl** time, RecordingControl** shape) {
    auto* host = new Host(plug, kWidth, kHeight, 40);
    host->SetBackgroundColor(Color(255, 90, 90, 90));
    *time = new RecordingControl(plug, kTimeRect, EditorTestPlugin::kTime);
    *shape = new RecordingControl(plug, kShapeRect, EditorTestPlugin::kShape);
    (*time)->DisablePrompt(false);
    (*shape)->DisablePrompt(false);
    host->AddControl(*time);
    host->AddControl(*shape);
    plug->AttachEditor(host);
    return host;
  }
};
