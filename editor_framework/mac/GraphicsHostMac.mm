// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The macOS graphics host over Cocoa, Core Graphics and Core Foundation.

#import <AppKit/AppKit.h>

#include "editor_framework/mac/GraphicsHostMac.h"

#include <CoreFoundation/CFUserNotification.h>
#include <CoreFoundation/CoreFoundation.h>
#include <CoreGraphics/CoreGraphics.h>
#include <CoreServices/CoreServices.h>

#include <cstring>

#include "editor_framework/BundleResources.h"
#include "editor_framework/WindowRules.h"
#include "editor_framework/mac/CocoaText.h"
#import "editor_framework/mac/GraphicsCocoa.h"
#include "platform/raster/RasterBitmap.h"

namespace {

constexpr SInt32 kAssumedOSVersion = 0x1040;      // when the system-version query fails
constexpr SInt32 kDisplayColorSpaceVersion = 0x1070;
constexpr CGFloat kHighDensityScale = 1.9;
// Bytes A, R, G, B with the first skipped.
constexpr CGBitmapInfo kSkipFirstDefaultOrder =
    static_cast<CGBitmapInfo>(kCGImageAlphaNoneSkipFirst) | static_cast<CGBitmapInfo>(kCGBitmapByteOrderDefault);

GraphicsCocoa_vQuillon_au* ViewOf(void* view) { return static_cast<GraphicsCocoa_vQuillon_au*>(view); }

// The main display's colour space from 10.7 on, else (or when there is none)
// device RGB.
CGColorSpaceRef MakeColorSpace() {
  SInt32 version = 0;
  if (Gestalt(gestaltSystemVersion, &version) != noErr) version = kAssumedOSVersion;
  CGColorSpaceRef space = version >= kDisplayColorSpaceVersion ? CGDisplayCopyColorSpace(CGMainDisplayID()) : nullptr;
  return space ? space : CGColorSpaceCreateDeviceRGB();
}

// The first folder of a kind in a domain, or "".
std::string SearchPath(NSSearchPathDirectory directory, NSSearchPathDomainMask domain) {
  NSArray* paths = NSSearchPathForDirectoriesInDomains(directory, domain, YES);
  return [paths count] > 0 ? QuillonToString([paths objectAtIndex:0]) : std::string();
}

// Releases a Core Foundation string when it goes out of scope.
struct CFText {
  CFStringRef ref;
  explicit CFText(const char* text) : ref(QuillonToCFString(text)) {}
  CFText(const CFText&) = delete;
  CFText& operator=(const CFText&) = delete;
  ~CFText() {
    if (ref) CFRelease(ref);
  }
};

}  // namespace

GraphicsHostMac::GraphicsHostMac(PluginBase* plug, int width, int height, int refreshFPS)
    : GraphicsHost(plug, width, height, refreshFPS) {
  [NSApplication sharedApplication];  // the Cocoa application environment
}

GraphicsHostMac::~GraphicsHostMac() {
  DetachView();
  if (mColorSpace) CGColorSpaceRelease(mColorSpace);
  [static_cast<NSWindow*>(mHostNSWindow) release];
}

int GraphicsHostMac::GetUserOSVersion() {
  SInt32 version = 0;
  return Gestalt(gestaltSystemVersion, &version) == noErr ? static_cast<int>(version) : 0;
}

// ---- Drawing ----

bool GraphicsHostMac::BlitToScreen(const PixelRect& area) {
  (void)area;  // the window system clips to the area being refreshed
  const RasterSysBitmap* bitmap = GetDrawBitmap();
  if (!mView || !bitmap) return false;
  CGContextRef context = static_cast<CGContextRef>([[NSGraphicsContext currentContext] graphicsPort]);
  NSGraphicsContext* flipped = [NSGraphicsContext graphicsContextWithGraphicsPort:context flipped:YES];
  context = static_cast<CGContextRef>([flipped graphicsPort]);
  if (!mColorSpace) mColorSpace = MakeColorSpace();

  const uint32_t* pixels = bitmap->Pixels();
  int width = bitmap->Width();
  int height = bitmap->Height();
  int rowSpan = bitmap->RowSpan();
  if (CGContextConvertSizeToDeviceSpace(context, CGSizeMake(1, 1)).width > kHighDensityScale) {
    const WindowRules::DoubledImage doubled =
        WindowRules::DoublePixels(pixels, width, height, rowSpan, &mUpscaleBuffer);
    if (doubled.pixels) {
      pixels = doubled.pixels;
      width = doubled.width;
      height = doubled.height;
      rowSpan = doubled.rowSpan;
    }
  }
  const size_t rowBytes = static_cast<size_t>(rowSpan) * 4;
  CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, pixels, rowBytes * height, nullptr);
  CGImageRef image = CGImageCreate(width, height, 8, 32, rowBytes, mColorSpace,
                                   kSkipFirstDefaultOrder, provider, nullptr,
                                   false, kCGRenderingIntentDefault);
  CGDataProviderRelease(provider);
  if (image) {
    CGContextDrawImage(context, CGRectMake(0, 0, Width(), Height()), image);
    CGImageRelease(image);
  }
  return true;
}

bool GraphicsHostMac::MeasureText(TextStyle* style, const char* text, PixelRect* rect) {
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  const bool measured = GraphicsHost::MeasureText(style, text, rect);
  [pool release];
  return measured;
}

// ---- Size and prompts ----

void GraphicsHostMac::CloseTextEntry() {
  if (mView) [ViewOf(mView) endUserInput];
}

void GraphicsHostMac::SetSize(int width, int height) {
  if (width == Width() && height == Height()) return;
  // The resize deletes every control, the one being edited too.
  CloseTextEntry();
  GraphicsHost::SetSize(width, height);
  if (mView) [ViewOf(mView) setFrameSize:NSMakeSize(width, height)];
}

int GraphicsHostMac::ShowAlert(const char* text, const char* caption, int kind) {
  const std::vector<WindowRules::AlertButton> buttons = WindowRules::AlertButtons(kind);
  CFText header(caption);
  CFText message(text);
  CFText first(buttons[0].label.c_str());
  CFText second(buttons.size() > 1 ? buttons[1].label.c_str() : nullptr);
  CFText third(buttons.size() > 2 ? buttons[2].label.c_str() : nullptr);
  CFOptionFlags response = 0;
  const SInt32 shown = CFUserNotificationDisplayAlert(
      0, kCFUserNotificationNoteAlertLevel, nullptr, nullptr, nullptr, header.ref, message.ref, first.ref,
      buttons.size() > 1 ? second.ref : nullptr, buttons.size() > 2 ? third.ref : nullptr, &response);
  if (shown != 0) return WindowRules::kAlertNone;
  const size_t index = response & 3;  // default, alternate, other: the buttons in order
  return index < buttons.size() ? buttons[index].result : WindowRules::kAlertNone;
}

PopupMenu* GraphicsHostMac::ShowPopupMenu(PopupMenu* menu, const PixelRect& rect) {
  ReleaseCapture();
  if (!mView) return nullptr;
  GraphicsCocoa_vQuillon_au* view = ViewOf(mView);
  return [view createIPopupMenu:menu:[view convertToView:rect]];
}

void GraphicsHostMac::ShowTextEntry(Control* control, const TextStyle& style, const PixelRect& rect,
                                    const char* text, Parameter* param) {
  if (!mView) return;
  GraphicsCocoa_vQuillon_au* view = ViewOf(mView);
  [view createTextEntry:control:param:&style:QuillonToNSString(text):[view convertToView:rect]];
}

// ---- Paths and files ----

void GraphicsHostMac::HostExecutablePath(std::string* path) { *path = BundleExecutablePath(GetBundleID()); }

void GraphicsHostMac::PluginFolderPath(std::string* path) { *path = BundleFolderPath(GetBundleID()); }

void GraphicsHostMac::DesktopFolderPath(std::string* path) {
  *path = SearchPath(NSDesktopDirectory, NSUserDomainMask);
}

void GraphicsHostMac::AppSupportFolderPath(std::string* path, bool systemWide) {
  *path = SearchPath(NSApplicationSupportDirectory, systemWide ? NSSystemDomainMask : NSUserDomainMask);
}

void GraphicsHostMac::MusicFolderPath(std::string* path) {
  *path = QuillonToString(NSHomeDirectory()) + "/Music";
}

void GraphicsHostMac::ChooseFile(std::string* fileName, int action, std::string* folder, const char* extensions) {
  if (!fileName) return;
  if (!mView) {
    fileName->clear();
    return;
  }
  std::string start = folder ? *folder : std::string();
  if (start.empty()) {
    start = "~/Desktop";
    if (folder) *folder = start;
  }
  NSString* directory = [QuillonToNSString(start.c_str()) stringByExpandingTildeInPath];
  NSString* oldName = QuillonToNSString(fileName->c_str());
  fileName->clear();
  NSMutableArray* types = [NSMutableArray array];
  NSArray* parts = [QuillonToNSString(extensions) componentsSeparatedByString:@" "];
  for (NSUInteger i = 0; i < [parts count]; ++i)
    if ([[parts objectAtIndex:i] length] > 0) [types addObject:[parts objectAtIndex:i]];

  NSSavePanel* panel = nil;
  NSInteger answer = NSCancelButton;
  if (action == kFileSave) {
    panel = [NSSavePanel savePanel];
    if ([types count] > 0) [panel setAllowedFileTypes:types];
    answer = [panel runModalForDirectory:directory file:oldName];
  } else {
    NSOpenPanel* open = [NSOpenPanel openPanel];
    [open setCanChooseFiles:YES];
    [open setCanChooseDirectories:NO];
    [open setResolvesAliases:YES];
    panel = open;
    answer = [open runModalForDirectory:directory file:oldName types:[types count] > 0 ? types : nil];
  }
  if (answer != NSOKButton) return;
  NSString* chosen = [[panel URL] path];
  *fileName = QuillonToString(chosen);
  if (folder && !fileName->empty()) *folder = QuillonToString([chosen stringByDeletingLastPathComponent]) + "/";
}

bool GraphicsHostMac::ChooseColor(Color* color, const char* prompt) {
  (void)color, (void)prompt;
  return false;
}

bool GraphicsHostMac::OpenAddress(const char* address, const char* windowTitle, const char* confirmMessage,
                                  const char* errorMessage) {
  (void)windowTitle, (void)confirmMessage, (void)errorMessage;
  if (!address || !*address) return false;
  NSString* text = QuillonToNSString(address);
  NSWorkspace* workspace = [NSWorkspace sharedWorkspace];
  if (std::strstr(address, "http")) {
    NSURL* url = [NSURL URLWithString:text];
    return url && [workspace openURL:url];
  }
  return [workspace openFile:text];
}

// ---- The view ----

void* GraphicsHostMac::AttachView(void* parentView) {
  DetachView();
  if (!NSApp) return nullptr;  // no application environment (no screen): no view
  GraphicsCocoa_vQuillon_au* view = [[GraphicsCocoa_vQuillon_au alloc] initWithIGraphics:this];
  mView = view;  // the host's reference
  if (parentView) [static_cast<NSView*>(parentView) addSubview:view];
  RefreshTooltips();
  return view;
}

void GraphicsHostMac::DetachView() {
  if (!mView) return;
  GraphicsCocoa_vQuillon_au* view = ViewOf(mView);
  mView = nullptr;
  [view removeAllToolTips];
  [view killTimer];
  if ([view graphics] == this) {
    [view clearGraphics];
    [view removeFromSuperview];
  }
  [view release];
}

void GraphicsHostMac::AttachChildWindow(void* hostWindow) {
  if (!hostWindow) return;
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
#ifdef __APPLE__
  // The window-based path hands a Carbon window.
  NSWindow* host = [[NSWindow alloc] initWithWindowRef:hostWindow];
#else
  // GNUstep has no Carbon windows: the host hands the NSWindow itself.
  NSWindow* host = [static_cast<NSWindow*>(hostWindow) retain];
#endif
  [host setCanHide:YES];
  [host setReleasedWhenClosed:YES];
  NSRect frame = [host frame];
  if (frame.size.width > Width()) frame.origin.x += static_cast<int>((frame.size.width - Width()) / 2);
  CustomCocoaWindow_vQuillon_au* child =
      [[CustomCocoaWindow_vQuillon_au alloc] initWithContentRect:NSMakeRect(frame.origin.x, frame.origin.y,
                                                                            Width(), Height())
                                                       styleMask:NSBorderlessWindowMask
                                                         backing:NSBackingStoreBuffered
                                                           defer:NO];
  [child setOpaque:YES];
  [child setHasShadow:NO];
  [child setReleasedWhenClosed:YES];
  AttachView([child contentView]);
  [host addChildWindow:child ordered:NSWindowAbove];
  [host orderFront:nil];
  [host display];
  [child performSelector:@selector(orderFront:) withObject:nil afterDelay:0.05];
  [static_cast<NSWindow*>(mHostNSWindow) release];
  mHostNSWindow = host;  // keeps the reference taken above
  [pool release];
}

void GraphicsHostMac::DetachCarbonWindow() {
  NSWindow* host = static_cast<NSWindow*>(mHostNSWindow);
  if (!host) return;
  NSArray* children = [host childWindows];
  NSWindow* child = [children count] > 0 ? [children objectAtIndex:0] : nil;
  DetachView();
  [host orderOut:nil];
  [child orderOut:nil];
  [child close];
  if (child) [host removeChildWindow:child];
  mHostNSWindow = nullptr;
  [host close];  // released when closed: this gives up the reference taken when attaching
}

// ---- Clipboard, cursor, tooltips, images ----

bool GraphicsHostMac::GetClipboardText(std::string* text) {
  if (!text) return false;
  NSString* string = [[NSPasteboard generalPasteboard] stringForType:NSStringPboardType];
  *text = string ? QuillonToString(string) : std::string();
  return !text->empty();
}

void GraphicsHostMac::HideCursor() {
  if (CursorHidden()) return;
  const CGDirectDisplayID display = CGMainDisplayID();
  if (CGDisplayHideCursor(display) != kCGErrorSuccess) return;
  const NSPoint location = [NSEvent mouseLocation];
  SetCursorHidden(true, static_cast<int>(location.x),
                  static_cast<int>(static_cast<CGFloat>(CGDisplayPixelsHigh(display)) - location.y));
}

void GraphicsHostMac::ShowCursor() {
  if (!CursorHidden()) return;
  CGWarpMouseCursorPosition(CGPointMake(HiddenCursorX(), HiddenCursorY()));
  if (CGDisplayShowCursor(CGMainDisplayID()) == kCGErrorSuccess) SetCursorHidden(false);
}

void GraphicsHostMac::RefreshTooltips() {
  if (!mView || !TooltipsEnabled()) return;
  GraphicsCocoa_vQuillon_au* view = ViewOf(mView);
  [view removeAllToolTips];
  for (int i = 0; i < NControls(); ++i) {
    const Control* control = GetControl(i);
    if (!control->IsHidden() && !control->GetTargetRECT().Empty()) [view registerToolTip:control->GetTargetRECT()];
  }
}

RasterBitmap* GraphicsHostMac::LoadPlatformBitmap(int id, const char* name) {
  (void)id;
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  RasterBitmap* bitmap = LoadBundlePng(GetBundleID(), name, LoadingStrip());
  [pool release];
  return bitmap;
}
