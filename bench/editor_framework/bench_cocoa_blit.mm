// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The Cocoa layer with Quillon's own editor (406 x 388) in a GNUstep window
// under Xvfb: the blit alone (the drawing bitmap handed to Core Graphics and
// on to GNUstep), a full redraw as the window system asks for one, and one
// knob's change from the value to its pixels.
//
// Run from the release build; it starts an Xvfb of its own when it can,
// else it uses DISPLAY.

#include <benchmark/benchmark.h>

#import <AppKit/AppKit.h>

#include <CoreFoundation/CoreFoundation.h>

#include <cstring>
#include <memory>

#include "editor/QuillonEditor.h"
#include "editor_framework/mac/GraphicsHostMac.h"
#import "editor_framework/mac/GraphicsCocoa.h"
#include "plugin/Quillon.h"
#include "tests/support/PrivateDisplay.h"

namespace {

GraphicsHost* NewMacHost(PluginBase* plug, int width, int height, int fps) {
  return new GraphicsHostMac(plug, width, height, fps);
}

// The plug-in with its editor in a window, the images from the built bundle.
struct Editor {
  Editor() {
    const char* path = QUILLON_COMPONENT_DIR;
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path),
                                                           static_cast<CFIndex>(std::strlen(path)), true);
    CFBundleCreate(nullptr, url);  // kept open for the images
    CFRelease(url);
    [NSApplication sharedApplication];
    QuillonEditor::SetGraphicsHostMaker(NewMacHost);
    plugin = std::make_unique<Quillon>();
    plugin->NotifyAllParameters();
    gui = dynamic_cast<GraphicsHostMac*>(plugin->Editor());
    if (!gui) return;
    window = [[NSWindow alloc] initWithContentRect:NSMakeRect(0, 0, gui->Width(), gui->Height())
                                         styleMask:NSBorderlessWindowMask
                                           backing:NSBackingStoreBuffered
                                             defer:NO];
    view = static_cast<GraphicsCocoa_vQuillon_au*>(gui->AttachView([window contentView]));
    [window orderFront:nil];
    [view display];
  }
  std::unique_ptr<Quillon> plugin;
  GraphicsHostMac* gui = nullptr;
  NSWindow* window = nil;
  GraphicsCocoa_vQuillon_au* view = nil;
};

Editor* TheEditor() {
  static Editor* editor = PrivateDisplay::Ensure() ? new Editor() : nullptr;
  return editor && editor->view ? editor : nullptr;
}

void BM_CocoaFullBlit(benchmark::State& state) {
  Editor* editor = TheEditor();
  if (!editor) return state.SkipWithError(PrivateDisplay::SkipReason());
  const PixelRect all(0, 0, editor->gui->Width(), editor->gui->Height());
  [editor->view lockFocus];
  for (auto _ : state) benchmark::DoNotOptimize(editor->gui->BlitToScreen(all));
  [editor->view unlockFocus];
  [editor->window flushWindow];
}
BENCHMARK(BM_CocoaFullBlit)->Unit(benchmark::kMicrosecond);

// Every control painted and the whole bitmap shown, as after uncovering.
void BM_CocoaFullRedraw(benchmark::State& state) {
  Editor* editor = TheEditor();
  if (!editor) return state.SkipWithError(PrivateDisplay::SkipReason());
  for (auto _ : state) {
    [editor->view setNeedsDisplay:YES];
    [editor->view displayIfNeeded];
  }
  [editor->window flushWindow];
}
BENCHMARK(BM_CocoaFullRedraw)->Unit(benchmark::kMicrosecond);

// A host changes the attack time; the next tick finds the knob dirty and
// the window system redraws its rectangle.
void BM_CocoaKnobChangeToPixels(benchmark::State& state) {
  Editor* editor = TheEditor();
  if (!editor) return state.SkipWithError(PrivateDisplay::SkipReason());
  double value = 0.0;
  for (auto _ : state) {
    value = value > 0.9 ? 0.1 : value + 0.05;
    editor->gui->UpdateParameterControls(Quillon::kAttackTime, value, true);
    [editor->view onTimer:[editor->view timer]];
    [editor->view displayIfNeeded];
  }
  [editor->window flushWindow];
}
BENCHMARK(BM_CocoaKnobChangeToPixels)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
