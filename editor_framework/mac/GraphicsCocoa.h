// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The Cocoa classes of the macOS graphics host (Objective-C++ only):
//
//   GraphicsCocoa_vQuillon_au      the editor's view: events, frame timer,
//                                  drawing, text field, popup menus, tooltips
//   GraphicsNSMenu_vQuillon_au     a menu built from a PopupMenu
//   GraphicsMenuRcvr_vQuillon_au   receives the chosen menu item
//   CocoaFormatter_vQuillon_au     filters typing in the text field
//   CustomCocoaWindow_vQuillon_au  the child window of the window-based path
//
// Every class name carries the suffix of this build, so that two plug-ins
// built on this framework can live in one host process.  Memory is managed by
// hand (retain and release).

#import <AppKit/AppKit.h>

#include "editor_framework/GraphicsTypes.h"

class Control;
class GraphicsHostMac;
class Parameter;
class PopupMenu;

@interface GraphicsNSMenu_vQuillon_au : NSMenu {
  PopupMenu* mIPopupMenu;  // not owned
}
// Builds the menu (and its submenus) whose entries report to `receiver`.
- (id)initWithIPopupMenu:(PopupMenu*)menu target:(id)receiver;
- (PopupMenu*)associatedIPopupMenu;
@end

@interface GraphicsMenuRcvr_vQuillon_au : NSView {
  NSMenuItem* nsMenuItem;  // the item chosen last (not retained: its menu outlives the choice)
}
- (void)onMenuSelection:(id)sender;
- (NSMenuItem*)menuItem;
@end

@interface CocoaFormatter_vQuillon_au : NSFormatter {
  NSCharacterSet* filterCharacterSet;  // retained, or nil
  int maxLength;                       // 0: no limit
  int maxValue;                        // 0: no limit
}
- (void)setAcceptableCharacterSet:(NSCharacterSet*)characterSet;
- (void)setMaximumLength:(int)length;
- (void)setMaximumValue:(int)value;
@end

@interface CustomCocoaWindow_vQuillon_au : NSWindow
@end

@interface GraphicsCocoa_vQuillon_au : NSView <NSTextFieldDelegate> {
  GraphicsHostMac* mGraphics;  // null once detached
  NSTimer* mTimer;
  NSTextField* mTextFieldView;
  Control* mEdControl;
  Parameter* mEdParam;
  int mPrevX, mPrevY;
}
- (id)initWithIGraphics:(GraphicsHostMac*)graphics;
- (GraphicsHostMac*)graphics;
- (void)clearGraphics;  // the host lets go of the view
- (void)onTimer:(NSTimer*)timer;
- (void)killTimer;
- (NSTimer*)timer;

// Coordinates (editor: origin top-left, y down; view: origin bottom-left).
- (NSRect)convertToView:(const PixelRect&)rect;
- (PixelRect)convertToEditor:(NSRect)rect;
- (void)getEditorPoint:(NSEvent*)event x:(int*)x y:(int*)y;

// Text entry and menus, opened by the host's prompts.
- (void)createTextEntry:(Control*)control:(Parameter*)param:(const TextStyle*)style:(NSString*)text:(NSRect)rect;
- (NSTextField*)textField;
- (void)endUserInput;
- (PopupMenu*)createIPopupMenu:(PopupMenu*)menu:(NSRect)rect;

// Tooltips: the rectangle's owner is the view, which names the hovered control.
- (void)registerToolTip:(const PixelRect&)rect;
- (NSString*)view:(NSView*)view stringForToolTip:(NSToolTipTag)tag point:(NSPoint)point userData:(void*)data;
@end

// The popup's steps without showing it: builds the menu for `menu` reporting
// to `receiver` (both autoreleased by the caller's pool) and, after the choice,
// reads the receiver's item back.  Tests drive these, since a context menu
// blocks until a user closes it.
GraphicsNSMenu_vQuillon_au* QuillonMakeCocoaMenu(PopupMenu* menu, GraphicsMenuRcvr_vQuillon_au* receiver);
PopupMenu* QuillonChosenPopupMenu(GraphicsMenuRcvr_vQuillon_au* receiver);
