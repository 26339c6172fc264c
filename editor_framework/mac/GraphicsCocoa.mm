// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The editor's Cocoa view and its helpers.

#import "editor_framework/mac/GraphicsCocoa.h"

#include <string>

#include "core/Parameter.h"
#include "editor_framework/Control.h"
#include "editor_framework/PopupMenu.h"
#include "editor_framework/WindowRules.h"
#include "editor_framework/mac/CocoaText.h"
#include "editor_framework/mac/GraphicsHostMac.h"

namespace {

WindowRules::ModifierKeys KeysOf(NSEvent* event) {
  const NSUInteger flags = [event modifierFlags];
  WindowRules::ModifierKeys keys;
  keys.command = (flags & NSCommandKeyMask) != 0;
  keys.shift = (flags & NSShiftKeyMask) != 0;
  keys.control = (flags & NSControlKeyMask) != 0;
  keys.alt = (flags & NSAlternateKeyMask) != 0;
  return keys;
}

MouseModifiers LeftModifiers(NSEvent* event) { return WindowRules::MakeMouseModifiers(false, KeysOf(event)); }
MouseModifiers RightModifiers(NSEvent* event) { return WindowRules::MakeMouseModifiers(true, KeysOf(event)); }

NSColor* ColorOf(const Color& color) {
  return [NSColor colorWithCalibratedRed:color.R / 255.0 green:color.G / 255.0 blue:color.B / 255.0
                                   alpha:color.A / 255.0];
}

NSTextAlignment AlignmentOf(int align) {
  switch (align) {
    case TextStyle::AlignCenter: return NSCenterTextAlignment;
    case TextStyle::AlignRight: return NSRightTextAlignment;
    default: return NSLeftTextAlignment;
  }
}

}  // namespace

// ---- Menus ----------------------------------------------------------------------

@implementation GraphicsNSMenu_vQuillon_au

- (id)initWithIPopupMenu:(PopupMenu*)menu target:(id)receiver {
  self = [super initWithTitle:@""];
  if (!self) return nil;
  mIPopupMenu = menu;
  [self setAutoenablesItems:NO];
  for (int i = 0; i < menu->GetNItems(); ++i) {
    PopupMenuItem* item = menu->GetItem(i);
    NSString* title = QuillonToNSString(WindowRules::MenuItemTitle(*menu, i).c_str());
    NSMenuItem* entry = nil;
    if (item->GetSubmenu()) {
      entry = [[[NSMenuItem alloc] initWithTitle:title action:nullptr keyEquivalent:@""] autorelease];
      GraphicsNSMenu_vQuillon_au* submenu =
          [[[GraphicsNSMenu_vQuillon_au alloc] initWithIPopupMenu:item->GetSubmenu() target:receiver] autorelease];
      [entry setSubmenu:submenu];
    } else if (item->GetIsSeparator()) {
      entry = [NSMenuItem separatorItem];
    } else {
      entry = [[[NSMenuItem alloc] initWithTitle:title action:@selector(onMenuSelection:) keyEquivalent:@""]
          autorelease];
      [entry setTarget:receiver];
      if (item->GetIsTitle()) [entry setIndentationLevel:1];
      if (item->GetChecked()) [entry setState:NSOnState];
      [entry setEnabled:item->GetEnabled() ? YES : NO];
    }
    [self addItem:entry];
  }
  return self;
}

- (PopupMenu*)associatedIPopupMenu {
  return mIPopupMenu;
}

@end

@implementation GraphicsMenuRcvr_vQuillon_au

- (void)onMenuSelection:(id)sender {
  nsMenuItem = [sender isKindOfClass:[NSMenuItem class]] ? sender : nil;
}

- (NSMenuItem*)menuItem {
  return nsMenuItem;
}

@end

GraphicsNSMenu_vQuillon_au* QuillonMakeCocoaMenu(PopupMenu* menu, GraphicsMenuRcvr_vQuillon_au* receiver) {
  if (!menu) return nil;
  return [[[GraphicsNSMenu_vQuillon_au alloc] initWithIPopupMenu:menu target:receiver] autorelease];
}

PopupMenu* QuillonChosenPopupMenu(GraphicsMenuRcvr_vQuillon_au* receiver) {
  NSMenuItem* item = [receiver menuItem];
  NSMenu* menu = [item menu];
  if (!item || ![menu isKindOfClass:[GraphicsNSMenu_vQuillon_au class]]) return nullptr;
  PopupMenu* chosen = [(GraphicsNSMenu_vQuillon_au*)menu associatedIPopupMenu];
  return WindowRules::ChooseMenuItem(chosen, static_cast<int>([menu indexOfItem:item]));
}

// ---- Formatter --------------------------------------------------------------------

@implementation CocoaFormatter_vQuillon_au

- (void)dealloc {
  [filterCharacterSet release];
  [super dealloc];
}

- (void)setAcceptableCharacterSet:(NSCharacterSet*)characterSet {
  [characterSet retain];
  [filterCharacterSet release];
  filterCharacterSet = characterSet;
}

- (void)setMaximumLength:(int)length {
  maxLength = length;
}

- (void)setMaximumValue:(int)value {
  maxValue = value;
}

- (NSString*)stringForObjectValue:(id)object {
  return [object isKindOfClass:[NSString class]] ? object : nil;
}

- (BOOL)getObjectValue:(id*)object forString:(NSString*)string errorDescription:(NSString**)error {
  (void)error;
  if (object) *object = [[string copy] autorelease];
  return YES;
}

- (BOOL)isPartialStringValid:(NSString*)partialString
            newEditingString:(NSString**)newString
            errorDescription:(NSString**)error {
  (void)newString, (void)error;
  if (filterCharacterSet &&
      [partialString rangeOfCharacterFromSet:[filterCharacterSet invertedSet]].location != NSNotFound)
    return NO;
  WindowRules::TextFilter limits;  // the characters were checked against the set above
  limits.maxLength = maxLength;
  limits.maxValue = maxValue;
  return WindowRules::IsPartialTextValid(limits, QuillonToString(partialString)) ? YES : NO;
}

@end

// ---- Child window -----------------------------------------------------------------

@implementation CustomCocoaWindow_vQuillon_au

- (BOOL)canBecomeKeyWindow {
  return YES;
}

@end

// ---- The editor's view ------------------------------------------------------------

@implementation GraphicsCocoa_vQuillon_au

- (id)initWithIGraphics:(GraphicsHostMac*)graphics {
  self = [super initWithFrame:NSMakeRect(0, 0, graphics->Width(), graphics->Height())];
  if (!self) return nil;
  mGraphics = graphics;
  const double interval = 1.0 / graphics->FPS();
  mTimer = [NSTimer timerWithTimeInterval:interval target:self selector:@selector(onTimer:) userInfo:nil
                                  repeats:YES];
  // The common modes: redraws go on while a menu is tracked or a modal panel runs.
  [[NSRunLoop currentRunLoop] addTimer:mTimer forMode:NSRunLoopCommonModes];
  return self;
}

- (GraphicsHostMac*)graphics {
  return mGraphics;
}

- (void)clearGraphics {
  mGraphics = nullptr;
}

- (NSTimer*)timer {
  return mTimer;
}

- (NSTextField*)textField {
  return mTextFieldView;
}

- (BOOL)isOpaque {
  return mGraphics ? YES : NO;
}

- (BOOL)acceptsFirstResponder {
  return YES;
}

- (BOOL)acceptsFirstMouse:(NSEvent*)event {
  (void)event;
  return YES;
}

- (void)viewDidMoveToWindow {
  NSWindow* window = [self window];
  if (!window) return;
  [window makeFirstResponder:self];
  [window setAcceptsMouseMovedEvents:YES];
}

// ---- Coordinates ----

- (NSRect)convertToView:(const PixelRect&)rect {
  const WindowRules::ViewRect view = WindowRules::EditorToViewRect(rect, mGraphics ? mGraphics->Height() : 0);
  return NSMakeRect(view.x, view.y, view.w, view.h);
}

- (PixelRect)convertToEditor:(NSRect)rect {
  const WindowRules::ViewRect view{rect.origin.x, rect.origin.y, rect.size.width, rect.size.height};
  return WindowRules::ViewToEditorRect(view, mGraphics ? mGraphics->Height() : 0);
}

- (void)getEditorPoint:(NSEvent*)event x:(int*)x y:(int*)y {
  const NSPoint point = [self convertPoint:[event locationInWindow] fromView:nil];
  WindowRules::ViewToEditorPoint(point.x, point.y, mGraphics ? mGraphics->Height() : 0, x, y);
}

// ---- Frame timer and drawing ----

- (void)onTimer:(NSTimer*)timer {
  if (timer != mTimer || !mGraphics) return;
  PixelRect dirty;
  if (mGraphics->CollectDirtyArea(&dirty)) [self setNeedsDisplayInRect:[self convertToView:dirty]];
}

- (void)killTimer {
  [mTimer invalidate];
  mTimer = nil;
}

- (void)drawRect:(NSRect)rect {
  if (mGraphics) mGraphics->DrawArea([self convertToEditor:rect]);
}

// ---- Mouse ----

// The editor point of the event, remembered for key events.
- (void)takePoint:(NSEvent*)event x:(int*)x y:(int*)y {
  [self getEditorPoint:event x:x y:y];
  mPrevX = *x;
  mPrevY = *y;
}

- (void)mouseDown:(NSEvent*)event {
  if (!mGraphics) return;
  int x, y;
  [self takePoint:event x:&x y:&y];
  if ([event clickCount] > 1)
    mGraphics->MouseDoubleClick(x, y, LeftModifiers(event));
  else
    mGraphics->MouseDown(x, y, LeftModifiers(event));
}

- (void)mouseUp:(NSEvent*)event {
  if (!mGraphics) return;
  int x, y;
  [self takePoint:event x:&x y:&y];
  mGraphics->MouseUp(x, y, LeftModifiers(event));
}

- (void)mouseDragged:(NSEvent*)event {
  if (!mGraphics) return;
  int x, y;
  [self takePoint:event x:&x y:&y];
  if (!mTextFieldView) mGraphics->MouseDrag(x, y, LeftModifiers(event));
}

- (void)rightMouseDown:(NSEvent*)event {
  if (!mGraphics) return;
  int x, y;
  [self takePoint:event x:&x y:&y];
  mGraphics->MouseDown(x, y, RightModifiers(event));
}

- (void)rightMouseUp:(NSEvent*)event {
  if (!mGraphics) return;
  int x, y;
  [self takePoint:event x:&x y:&y];
  mGraphics->MouseUp(x, y, RightModifiers(event));
}

- (void)rightMouseDragged:(NSEvent*)event {
  if (!mGraphics) return;
  int x, y;
  [self takePoint:event x:&x y:&y];
  if (!mTextFieldView) mGraphics->MouseDrag(x, y, RightModifiers(event));
}

- (void)mouseMoved:(NSEvent*)event {
  if (!mGraphics) return;
  int x, y;
  [self takePoint:event x:&x y:&y];
  mGraphics->MouseOver(x, y, LeftModifiers(event));
}

- (void)scrollWheel:(NSEvent*)event {
  if (!mGraphics) return;
  if (mTextFieldView) [self endUserInput];
  int x, y;
  [self takePoint:event x:&x y:&y];
  mGraphics->MouseWheel(x, y, LeftModifiers(event), static_cast<float>(WindowRules::WheelSteps([event deltaY])));
}

// ---- Keys ----

- (void)keyDown:(NSEvent*)event {
  if (!mGraphics) return;
  NSString* characters = [event charactersIgnoringModifiers];
  if ([characters length] != 1) return;
  const int code = WindowRules::MapKey(WindowRules::NamedKeyFromMacKeyCode([event keyCode]),
                                       [characters characterAtIndex:0]);
  // Keys the editor does not take belong to the audio host.
  if (code < 0 || !mGraphics->KeyDown(mPrevX, mPrevY, code)) [[self nextResponder] keyDown:event];
}

// ---- Removal ----

- (void)removeFromSuperview {
  // Only a view that is in a view hierarchy is being removed (GNUstep's
  // addSubview: sends this to a view that has no superview yet).
  if (![self superview]) {
    [super removeFromSuperview];
    return;
  }
  [[self retain] autorelease];  // DetachView gives up the host's reference
  if (mTextFieldView) [self endUserInput];
  if (mGraphics) {
    // Cleared first, so that DetachView does not remove this view again.
    GraphicsHostMac* graphics = mGraphics;
    mGraphics = nullptr;
    graphics->DetachView();
  }
  [super removeFromSuperview];
}

- (void)dealloc {
  [self killTimer];
  [mTextFieldView release];
  [super dealloc];
}

// ---- Text entry ----

- (void)createTextEntry:(Control*)control:(Parameter*)param:(const TextStyle*)style:(NSString*)text:(NSRect)rect {
  if (!control || mTextFieldView) return;
  mTextFieldView = [[NSTextField alloc] initWithFrame:rect];
  NSFont* font = [NSFont fontWithName:QuillonToNSString(style->font)
                                 size:WindowRules::TextEntryFontSize(style->size)];
  if (font) [mTextFieldView setFont:font];
  [mTextFieldView setAlignment:AlignmentOf(style->align)];
  if (param) {
    const WindowRules::TextFilter filter = WindowRules::FilterForParameter(param, control->GetTextEntryLength());
    CocoaFormatter_vQuillon_au* formatter = [[[CocoaFormatter_vQuillon_au alloc] init] autorelease];
    [formatter setAcceptableCharacterSet:[NSCharacterSet
                                             characterSetWithCharactersInString:QuillonToNSString(
                                                                                    filter.allowed.c_str())]];
    [formatter setMaximumLength:filter.maxLength];
    [formatter setMaximumValue:filter.maxValue];
    [[mTextFieldView cell] setFormatter:formatter];
  }
  [[mTextFieldView cell] setLineBreakMode:NSLineBreakByTruncatingTail];
  [mTextFieldView setAllowsEditingTextAttributes:NO];
  [mTextFieldView setTextColor:ColorOf(style->textEntryFGColor)];
  [mTextFieldView setBackgroundColor:ColorOf(style->textEntryBGColor)];
  [mTextFieldView setStringValue:text ? text : @""];
  [mTextFieldView setBordered:NO];
  [mTextFieldView setFocusRingType:NSFocusRingTypeNone];
  [mTextFieldView setDelegate:self];
  [self addSubview:mTextFieldView];
  NSWindow* window = [self window];
  [window makeKeyAndOrderFront:nil];
  [window makeFirstResponder:mTextFieldView];
  mEdControl = control;
  mEdParam = param;
}

- (void)controlTextDidEndEditing:(NSNotification*)notification {
  (void)notification;
  if (!mTextFieldView) return;
  const std::string text = QuillonToString([mTextFieldView stringValue]);
  if (mGraphics && mEdControl) {
    if (mEdParam)
      mGraphics->CommitEnteredText(mEdControl, mEdParam, text.c_str());
    else
      mEdControl->TextEntered(text.c_str());
  }
  [self endUserInput];
  [self setNeedsDisplay:YES];
}

- (void)endUserInput {
  NSTextField* field = mTextFieldView;
  mTextFieldView = nil;
  mEdControl = nullptr;
  mEdParam = nullptr;
  if (field) {
    [field setDelegate:nil];
    [field removeFromSuperview];
  }
  NSWindow* window = [self window];
  if (window) [window makeFirstResponder:self];
  // Not released at once: this often runs inside the field's own end of
  // editing, which still uses it.
  [field autorelease];
}

// ---- Popup menus ----

- (PopupMenu*)createIPopupMenu:(PopupMenu*)menu:(NSRect)rect {
  GraphicsMenuRcvr_vQuillon_au* receiver = [[[GraphicsMenuRcvr_vQuillon_au alloc] initWithFrame:rect] autorelease];
  GraphicsNSMenu_vQuillon_au* nsMenu = QuillonMakeCocoaMenu(menu, receiver);
  if (!nsMenu) return nullptr;
  NSWindow* window = [self window];
  NSPoint origin = rect.origin;
  origin.y -= WindowRules::kMenuOffsetDown;  // down is towards smaller y in the view
  NSPoint location = [self convertPoint:origin toView:nil];
  NSScreen* screen = [window screen];
  CGFloat scale = [screen respondsToSelector:@selector(backingScaleFactor)] ? [screen backingScaleFactor] : 1.0;
  if (!(scale > 0)) scale = 1.0;
  location.x /= scale;
  location.y /= scale;
  NSEvent* event = [NSEvent otherEventWithType:NSApplicationDefined
                                      location:location
                                 modifierFlags:15
                                     timestamp:0
                                  windowNumber:[window windowNumber]
                                       context:[NSGraphicsContext currentContext]
                                       subtype:0
                                         data1:0
                                         data2:0];
  [NSMenu popUpContextMenu:nsMenu withEvent:event forView:receiver];  // returns when the menu closes
  return QuillonChosenPopupMenu(receiver);
}

// ---- Tooltips ----

- (void)registerToolTip:(const PixelRect&)rect {
  [self addToolTipRect:[self convertToView:rect] owner:self userData:nullptr];
}

- (NSString*)view:(NSView*)view stringForToolTip:(NSToolTipTag)tag point:(NSPoint)point userData:(void*)data {
  (void)view, (void)tag, (void)point, (void)data;
  Control* control = mGraphics ? mGraphics->GetControl(mGraphics->HoveredControl()) : nullptr;
  return control ? QuillonToNSString(control->GetTooltip()) : @"";
}

@end
