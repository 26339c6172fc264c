// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The Cocoa view under GNUstep: events delivered through a real window reach
// the graphics host with the editor's coordinates, modifiers and key codes;
// text entry, popup menus, the frame timer, removal and the pixels on screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>

#include "CocoaTestSupport.h"
#include "editor_framework/HeadlessGraphics.h"
#include "editor_framework/mac/CocoaText.h"

// Receives the keys the editor passes on (the audio host's place).
@interface KeyRecorder : NSResponder {
@public
  int keys;
}
@end

@implementation KeyRecorder
- (void)keyDown:(NSEvent*)event {
  (void)event;
  ++keys;
}
@end

// Plays the user in an open context menu: chooses one item and lets go.
@interface MenuPicker : NSObject {
@public
  NSInteger item;
  int menusSeen;
}
- (void)pick:(NSTimer*)timer;
@end

@implementation MenuPicker
- (void)pick:(NSTimer*)timer {
  (void)timer;
  NSArray* windows = [NSApp windows];
  for (NSUInteger i = 0; i < [windows count]; ++i) {
    NSWindow* window = [windows objectAtIndex:i];
    NSMenuView* menuView = nil;
    NSArray* views = [[window contentView] subviews];
    for (NSUInteger j = 0; j < [views count]; ++j)
      if ([[views objectAtIndex:j] isKindOfClass:[NSMenuView class]]) menuView = [views objectAtIndex:j];
    if (![window isVisible] || ![[menuView menu] isKindOfClass:[GraphicsNSMenu_vQuillon_au class]]) continue;
    ++menusSeen;
    // The item is chosen programmatically (GNUstep's tracking follows the
    // real pointer); a release outside the items then closes the menu.
    if (item >= 0) [[menuView menu] performActionForItemAtIndex:item];
    [NSApp postEvent:MouseEvent(window, NSRightMouseUp, -50, -50) atStart:NO];
    return;
  }
}
@end

// Plays the user in a modal alert: notes the texts it shows and presses the
// button with the given title.
@interface AlertAnswerer : NSObject {
@public
  NSString* button;
  std::vector<std::string>* texts;  // the test's
  int alertsSeen;
  NSInteger answered;  // the window number of the panel answered last
}
- (void)answer:(NSTimer*)timer;
@end

@implementation AlertAnswerer
- (void)collect:(NSView*)view into:(NSButton**)found {
  if ([view isKindOfClass:[NSButton class]] && [[(NSButton*)view title] isEqualToString:button])
    *found = (NSButton*)view;
  else if ([view isKindOfClass:[NSTextField class]])
    texts->push_back(QuillonToString([(NSTextField*)view stringValue]));
  NSArray* views = [view subviews];
  for (NSUInteger i = 0; i < [views count]; ++i) [self collect:[views objectAtIndex:i] into:found];
}

- (void)answer:(NSTimer*)timer {
  (void)timer;
  NSWindow* panel = [NSApp modalWindow];
  // A panel on its way out is not asked again.
  if (!panel || [panel windowNumber] == answered) return;
  answered = [panel windowNumber];
  ++alertsSeen;
  texts->clear();
  NSButton* found = nil;
  [self collect:[panel contentView] into:&found];
  [found performClick:nil];
  // The modal loop looks at its stop request when an event arrives.
  [NSApp postEvent:[NSEvent otherEventWithType:NSApplicationDefined location:NSZeroPoint modifierFlags:0
                                      timestamp:0 windowNumber:0 context:nil subtype:0 data1:0 data2:0]
           atStart:NO];
}
@end

namespace {

class CocoaView : public ::testing::Test {
protected:
  void SetUp() override {
    if (!StartCocoa()) GTEST_SKIP() << PrivateDisplay::SkipReason();
    mPool = [[NSAutoreleasePool alloc] init];
    mPlug = std::make_unique<EditorTestPlugin>();
    mHost = TestEditor::Build<CountingMacHost>(mPlug.get(), &mTime, &mShape);
    mWindow = [[NSWindow alloc] initWithContentRect:NSMakeRect(0, 0, TestEditor::kWidth, TestEditor::kHeight)
                                          styleMask:NSBorderlessWindowMask
                                            backing:NSBackingStoreBuffered
                                              defer:NO];
    [mWindow setReleasedWhenClosed:NO];
    mView = static_cast<GraphicsCocoa_vQuillon_au*>(mHost->AttachView([mWindow contentView]));
    [mWindow orderFront:nil];
    Pump(0.2);
  }

  void TearDown() override {
    if (!mPool) return;
    mPlug.reset();  // deletes the host, which detaches its view
    [mWindow close];
    [mWindow release];
    [mPool release];
  }

  void Send(NSEvent* event) { [mWindow sendEvent:event]; }
  void Click(double x, double y, NSUInteger flags = 0) {
    Send(MouseEvent(mWindow, NSLeftMouseDown, x, y, 1, flags));
    Send(MouseEvent(mWindow, NSLeftMouseUp, x, y, 1, flags));
  }

  NSAutoreleasePool* mPool = nil;
  std::unique_ptr<EditorTestPlugin> mPlug;
  CountingMacHost* mHost = nullptr;  // owned by the plug-in
  RecordingControl* mTime = nullptr;
  RecordingControl* mShape = nullptr;
  NSWindow* mWindow = nil;
  GraphicsCocoa_vQuillon_au* mView = nil;
};

using Log = std::vector<std::string>;

TEST_F(CocoaView, MouseEventsArriveInEditorCoordinatesWithModifiers) {
  // View point (100.7, 300.2) of a 388-high editor is the editor point (98, 85).
  Send(MouseEvent(mWindow, NSLeftMouseDown, 100.7, 300.2));
  Send(MouseEvent(mWindow, NSLeftMouseDragged, 110.2, 290.9));
  Send(MouseEvent(mWindow, NSLeftMouseUp, 110.2, 290.9));
  // A double click: a press, then the double-click call, each with its release.
  Send(MouseEvent(mWindow, NSLeftMouseDown, 100, 300, 1));
  Send(MouseEvent(mWindow, NSLeftMouseUp, 100, 300, 1));
  Send(MouseEvent(mWindow, NSLeftMouseDown, 100, 300, 2));
  Send(MouseEvent(mWindow, NSLeftMouseUp, 100, 300, 2));
  EXPECT_EQ(mTime->mLog, (Log{"down 98,85 Lrsca", "drag 108,95 Lrsca", "up 108,95 Lrsca", "down 98,85 Lrsca",
                              "up 98,85 Lrsca", "double 98,85 Lrsca", "up 98,85 Lrsca"}));

  // Right button: right only; Shift, Control and Option as they are.
  const NSUInteger keys = NSShiftKeyMask | NSControlKeyMask | NSAlternateKeyMask;
  mShape->DisablePrompt(true);
  Send(MouseEvent(mWindow, NSRightMouseDown, 250, 150, 1, keys));
  Send(MouseEvent(mWindow, NSRightMouseDragged, 251, 150, 1, keys));
  Send(MouseEvent(mWindow, NSRightMouseUp, 251, 150, 1, keys));
  EXPECT_EQ(mShape->mLog, (Log{"down 248,235 lRSCA", "drag 249,235 lRSCA", "up 249,235 lRSCA"}));

  // Gestures come in pairs around each press.
  int begins = 0, ends = 0;
  for (const auto& event : mPlug->TakeEvents()) {
    begins += event.kind == 'B';
    ends += event.kind == 'E';
  }
  EXPECT_EQ(begins, 3);  // the double click's second press sends none
  EXPECT_EQ(ends, 3);
}

TEST_F(CocoaView, WheelStepsAreTheTruncatedDelta) {
  Send(WheelEvent(mWindow, 100, 300, 0.4));
  Send(WheelEvent(mWindow, 100, 300, 3.0));
  Send(WheelEvent(mWindow, 100, 300, -2.7));
  EXPECT_EQ(mTime->mLog, (Log{"wheel 0 98,85 Lrsca", "wheel 3 98,85 Lrsca", "wheel -2 98,85 Lrsca"}));
}

TEST_F(CocoaView, KeysGoToTheControlUnderTheLastMousePositionOrOnToTheNextResponder) {
  KeyRecorder* behind = [[[KeyRecorder alloc] init] autorelease];
  [mView setNextResponder:behind];
  Click(100, 300);  // the key position: (98, 85), on the time control
  mTime->mLog.clear();
  [mWindow makeFirstResponder:mView];
  Send(KeyEvent(mWindow, NSUpArrowFunctionKey, 126));
  Send(KeyEvent(mWindow, ' ', 49));
  Send(KeyEvent(mWindow, 'q', 12));
  // The X server's own code for the down arrow, as GNUstep delivers a real key.
  Send(KeyEvent(mWindow, NSDownArrowFunctionKey, 116));
  EXPECT_EQ(mTime->mLog,
            (Log{"key 1 98,85 lrsca", "key 0 98,85 lrsca", "key 31 98,85 lrsca", "key 2 98,85 lrsca"}));
  EXPECT_EQ(behind->keys, 0);

  Send(KeyEvent(mWindow, NSF1FunctionKey, 122));  // not an editor key
  EXPECT_EQ(mTime->mLog.size(), 4u);
  EXPECT_EQ(behind->keys, 1);

  Click(20, 20);  // over the background only: the editor refuses the key
  Send(KeyEvent(mWindow, 'a', 0));
  EXPECT_EQ(behind->keys, 2);
}

TEST_F(CocoaView, CommandClickOpensTheTextFieldWhoseFormatterFiltersAndReturnCommits) {
  // A command-click has left and right set; the control opens its prompt.
  Click(100, 300, NSCommandKeyMask);
  EXPECT_EQ(mTime->mLog.front(), "down 98,85 LRsca");
  NSTextField* field = [mView textField];
  ASSERT_NE(field, nil);
  EXPECT_EQ([field superview], mView);
  EXPECT_TRUE([[field stringValue] isEqualToString:@"20.0"]) << [[field stringValue] UTF8String];

  NSFormatter* formatter = [[field cell] formatter];
  ASSERT_NE(formatter, nil);
  struct Case {
    NSString* text;
    BOOL valid;
  };
  const Case cases[] = {{@"12a", NO}, {@"-1.5", YES}, {@"1234567", YES}, {@"12345678", NO}, {@"", YES}};
  for (const Case& c : cases)
    EXPECT_EQ([formatter isPartialStringValid:c.text newEditingString:nullptr errorDescription:nullptr], c.valid)
        << [c.text UTF8String];

  // A second prompt while the field is open opens nothing new.
  Click(100, 300, NSCommandKeyMask);
  EXPECT_EQ([mView textField], field);

  // Typing through the field's editor: the formatter refuses a letter and an
  // eighth character (the control allows 7).
  NSText* editor = [field currentEditor];
  ASSERT_NE(editor, nil);
  auto type = [&](NSString* text, bool replaceAll) {
    const NSUInteger length = [[editor string] length];
    [editor setSelectedRange:replaceAll ? NSMakeRange(0, length) : NSMakeRange(length, 0)];
    [editor insertText:text];
    return QuillonToString([editor string]);
  };
  EXPECT_EQ(type(@"5", false), "20.05");
  EXPECT_EQ(type(@"a", false), "20.05");
  EXPECT_EQ(type(@"1234567", true), "1234567");
  EXPECT_EQ(type(@"8", false), "1234567");
  EXPECT_EQ(type(@"250", true), "250");

  // Return ends the editing: the text is committed through the host.
  mPlug->TakeEvents();
  [editor insertNewline:nil];
  EXPECT_EQ([mView textField], nil);
  EXPECT_EQ([field superview], nil);
  const Parameter* time = mPlug->GetParam(EditorTestPlugin::kTime);
  EXPECT_NEAR(mTime->GetValue(), time->ToNormalized(250.0), 1e-9);
  EXPECT_NEAR(time->Value(), 250.0, 1e-6);
}

TEST_F(CocoaView, TheWheelClosesAnOpenTextFieldWithoutCommitting) {
  Click(100, 300, NSCommandKeyMask);
  NSTextField* field = [mView textField];
  ASSERT_NE(field, nil);
  [field setStringValue:@"999"];
  Send(WheelEvent(mWindow, 100, 300, 1.0));
  EXPECT_EQ([mView textField], nil);
  EXPECT_NEAR(mPlug->GetParam(EditorTestPlugin::kTime)->Value(), 20.0, 1e-9);
}

TEST_F(CocoaView, PopupTitlesCarryTheirPrefixAndTheChoiceReportsItsMenuAndIndex) {
  PopupMenu menu;
  ASSERT_TRUE(menu.SetPrefix(PopupMenu::kPrefixTwoDigits));
  menu.AddItem("attack");
  menu.AddItem("decay", -1, PopupMenuItem::kChecked);
  menu.AddItem("release");
  PopupMenu sub;
  sub.AddItem("one");
  sub.AddItem("two");
  menu.AddItem(new PopupMenuItem("more", PopupMenuItem::kNoFlags, &sub));

  GraphicsMenuRcvr_vQuillon_au* receiver = [[[GraphicsMenuRcvr_vQuillon_au alloc] initWithFrame:NSZeroRect]
      autorelease];
  GraphicsNSMenu_vQuillon_au* cocoa = QuillonMakeCocoaMenu(&menu, receiver);
  ASSERT_EQ([cocoa numberOfItems], 4);
  const char* titles[] = {"01: attack", "02: decay", "03: release", "04: more"};
  for (int i = 0; i < 4; ++i) EXPECT_STREQ([[[cocoa itemAtIndex:i] title] UTF8String], titles[i]);
  EXPECT_EQ([[cocoa itemAtIndex:1] state], NSOnState);
  EXPECT_TRUE([[cocoa itemAtIndex:3] hasSubmenu]);
  EXPECT_EQ(QuillonChosenPopupMenu(receiver), nullptr);  // nothing chosen yet

  [cocoa performActionForItemAtIndex:2];
  EXPECT_EQ(QuillonChosenPopupMenu(receiver), &menu);
  EXPECT_EQ(menu.GetChosenItemIdx(), 2);

  // A choice in a submenu reports the submenu.
  NSMenu* cocoaSub = [[cocoa itemAtIndex:3] submenu];
  ASSERT_NE(cocoaSub, nil);
  [cocoaSub performActionForItemAtIndex:1];
  EXPECT_EQ(QuillonChosenPopupMenu(receiver), &sub);
  EXPECT_EQ(sub.GetChosenItemIdx(), 1);
}

TEST_F(CocoaView, ARightClickOnAnEnumeratedControlShowsTheMenuAndTheChoiceSetsIt) {
  MenuPicker* picker = [[[MenuPicker alloc] init] autorelease];
  picker->item = 2;
  NSTimer* timer = [NSTimer timerWithTimeInterval:0.3 target:picker selector:@selector(pick:) userInfo:nil
                                          repeats:YES];
  [[NSRunLoop currentRunLoop] addTimer:timer forMode:NSRunLoopCommonModes];
  Send(MouseEvent(mWindow, NSRightMouseDown, 250, 150));  // returns when the menu closes
  [timer invalidate];
  EXPECT_EQ(picker->menusSeen, 1);
  EXPECT_NEAR(mShape->GetValue(), 1.0, 1e-9);  // "[digital]", the third of three
  EXPECT_NEAR(mPlug->GetParam(EditorTestPlugin::kShape)->Value(), 2.0, 1e-9);

  // Dismissed without a choice: nothing changes.
  picker->item = -1;
  timer = [NSTimer timerWithTimeInterval:0.3 target:picker selector:@selector(pick:) userInfo:nil repeats:YES];
  [[NSRunLoop currentRunLoop] addTimer:timer forMode:NSRunLoopCommonModes];
  Send(MouseEvent(mWindow, NSRightMouseDown, 250, 150));
  [timer invalidate];
  EXPECT_EQ(picker->menusSeen, 2);
  EXPECT_NEAR(mPlug->GetParam(EditorTestPlugin::kShape)->Value(), 2.0, 1e-9);
}

TEST_F(CocoaView, AlertsShowTheirButtonsAndReportTheOnePressed) {
  struct Case {
    int kind;
    NSString* press;
    int result;
  };
  const Case cases[] = {{4, @"Yes", 1}, {4, @"No", 7},     {3, @"No", 7}, {3, @"Cancel", 2},
                        {1, @"OK", 1},  {1, @"Cancel", 7}, {0, @"OK", 1}};
  AlertAnswerer* answerer = [[[AlertAnswerer alloc] init] autorelease];
  std::vector<std::string> texts;
  answerer->texts = &texts;
  NSTimer* timer = [NSTimer timerWithTimeInterval:0.2 target:answerer selector:@selector(answer:) userInfo:nil
                                          repeats:YES];
  [[NSRunLoop currentRunLoop] addTimer:timer forMode:NSRunLoopCommonModes];
  for (const Case& c : cases) {
    answerer->button = c.press;
    EXPECT_EQ(mHost->ShowAlert("The preset file is damaged.", "Quillon", c.kind), c.result)
        << c.kind << " " << [c.press UTF8String];
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Quillon"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "The preset file is damaged."), texts.end());
  }
  [timer invalidate];
  EXPECT_EQ(answerer->alertsSeen, 7);
}

TEST_F(CocoaView, TheFrameTimerRedrawsAValuePushedFromAnotherThread) {
  Pump(0.2);
  const int blits = mHost->mBlits;
  const int paints = mTime->mPaints;
  Pump(0.2);  // nothing dirty: no redraw
  EXPECT_EQ(mHost->mBlits, blits);
  std::thread automation([&] { mPlug->SetFromHost(EditorTestPlugin::kTime, 500.0); });
  automation.join();
  Pump(0.2);  // eight ticks at 40 per second
  EXPECT_GT(mTime->mPaints, paints);
  EXPECT_GT(mHost->mBlits, blits);
  EXPECT_FALSE(mTime->IsDirty());
}

TEST_F(CocoaView, RemovalFromTheSuperviewDetachesOnceAndANewViewCanFollow) {
  NSTimer* timer = [[mView timer] retain];
  ASSERT_TRUE([timer isValid]);
  [mView retain];
  [mView removeFromSuperview];
  EXPECT_EQ(mHost->mDetaches, 1);
  EXPECT_FALSE(mHost->IsWindowOpen());
  EXPECT_FALSE([timer isValid]);
  EXPECT_EQ([mView graphics], nullptr);
  EXPECT_FALSE([mView isOpaque]);
  // Events for the detached view are ignored.
  [mView mouseDown:MouseEvent(mWindow, NSLeftMouseDown, 100, 300)];
  EXPECT_TRUE(mTime->mLog.empty());
  [mView release];
  [timer release];

  auto* again = static_cast<GraphicsCocoa_vQuillon_au*>(mHost->AttachView([mWindow contentView]));
  ASSERT_NE(again, nil);
  EXPECT_TRUE(mHost->IsWindowOpen());
  EXPECT_TRUE([[again timer] isValid]);
  mHost->DetachView();  // the host removes the view itself
  EXPECT_EQ([again superview], nil);
  EXPECT_EQ(mHost->mDetaches, 2);
}

TEST_F(CocoaView, AResizeClosesTheTextFieldOfTheControlsItDeletes) {
  Click(100, 300, NSCommandKeyMask);
  ASSERT_NE([mView textField], nil);
  mHost->SetSize(300, 200);  // every control is deleted, the edited one too
  EXPECT_EQ([mView textField], nil);
  EXPECT_EQ([mView frame].size.width, 300);
  EXPECT_EQ([mView frame].size.height, 200);
  EXPECT_EQ(mHost->NControls(), 0);
  EXPECT_EQ(mPlug->mResized, std::make_pair(300, 200));
}

// Where the X server has the pointer, in screen pixels from the top-left.
std::pair<int, int> PointerPosition() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return {-1, -1};
  Window root, child;
  int x = -1, y = -1, wx, wy;
  unsigned int mask;
  XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &wx, &wy, &mask);
  XCloseDisplay(display);
  return {x, y};
}

void MovePointer(int x, int y) {
  if (Display* display = XOpenDisplay(nullptr)) {
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
    XCloseDisplay(display);
  }
}

TEST_F(CocoaView, AHiddenCursorComesBackWhereItWasHidden) {
  MovePointer(120, 200);
  Pump(0.1);
  mHost->HideCursor();
  EXPECT_TRUE(mHost->CursorHidden());
  mHost->HideCursor();  // once hidden, nothing more
  MovePointer(400, 500);
  Pump(0.1);
  mHost->ShowCursor();
  EXPECT_FALSE(mHost->CursorHidden());
  Pump(0.1);
  EXPECT_EQ(PointerPosition(), std::make_pair(120, 200));
}

TEST_F(CocoaView, TooltipsNameTheHoveredControl) {
  mTime->SetTooltip("attack time");
  mHost->HandleMouseOver(true);
  NSView* view = mView;
  EXPECT_STREQ([[mView view:view stringForToolTip:0 point:NSZeroPoint userData:nullptr] UTF8String], "");
  Send(MouseEvent(mWindow, NSMouseMoved, 100, 300));
  EXPECT_EQ(mHost->HoveredControl(), 1);
  EXPECT_STREQ([[mView view:view stringForToolTip:0 point:NSZeroPoint userData:nullptr] UTF8String],
               "attack time");
  Send(MouseEvent(mWindow, NSMouseMoved, 250, 150));  // the shape control has none
  EXPECT_STREQ([[mView view:view stringForToolTip:0 point:NSZeroPoint userData:nullptr] UTF8String], "");
}

TEST_F(CocoaView, FolderPathsAreTheUsersFolders) {
  const std::string home = QuillonToString(NSHomeDirectory());
  std::string path;
  mHost->MusicFolderPath(&path);
  EXPECT_EQ(path, home + "/Music");
  mHost->DesktopFolderPath(&path);
  EXPECT_EQ(path, home + "/Desktop");
  mHost->AppSupportFolderPath(&path, false);
  EXPECT_EQ(path.rfind(home, 0), 0u) << path;  // the user's own
  mHost->AppSupportFolderPath(&path, true);
  EXPECT_NE(path.rfind(home, 0), 0u) << path;  // the system's
  EXPECT_STREQ(mHost->GetPlatformName(), "Cocoa GUI");
  EXPECT_GE(mHost->GetUserOSVersion(), 0x1050);
}

TEST_F(CocoaView, TheScreenShowsTheHeadlessHostsFrame) {
  mPlug->SetFromHost(EditorTestPlugin::kTime, 400.0);
  mPlug->SetFromHost(EditorTestPlugin::kShape, 2.0);
  [mView setNeedsDisplay:YES];
  Pump(0.3);
  const std::unique_ptr<RasterMemBitmap> shot = Screenshot(mWindow);
  ASSERT_TRUE(shot) << "ImageMagick's import failed";

  EditorTestPlugin headlessPlug;
  RecordingControl* time = nullptr;
  RecordingControl* shape = nullptr;
  HeadlessGraphics* headless = TestEditor::Build<HeadlessGraphics>(&headlessPlug, &time, &shape);
  headless->AttachView(nullptr);
  headlessPlug.SetFromHost(EditorTestPlugin::kTime, 400.0);
  headlessPlug.SetFromHost(EditorTestPlugin::kShape, 2.0);
  headless->DrawArea(PixelRect(0, 0, TestEditor::kWidth, TestEditor::kHeight));
  const RasterMemBitmap* frame = headless->Frame();
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(shot->Width(), frame->Width());
  ASSERT_EQ(shot->Height(), frame->Height());
  EXPECT_EQ(DifferingPixels(*shot, *frame), 0);
}

// Run by its own CTest entry with GNUstep's "-GSScaleFactor 2" (and left out
// of the plain run): every point
// of the view is 2 x 2 pixels, and the editor's pixels are doubled, not
// filtered.
TEST_F(CocoaView, DISABLED_HighDensityScreensShowEveryPixelAsATwoByTwoBlock) {
  if ([[mWindow screen] userSpaceScaleFactor] < 1.9) GTEST_SKIP() << "needs -GSScaleFactor 2";
  mPlug->SetFromHost(EditorTestPlugin::kTime, 400.0);
  [mView setNeedsDisplay:YES];
  Pump(0.3);
  const std::unique_ptr<RasterMemBitmap> shot = Screenshot(mWindow);
  ASSERT_TRUE(shot) << "ImageMagick's import failed";
  ASSERT_EQ(shot->Width(), 2 * TestEditor::kWidth);
  ASSERT_EQ(shot->Height(), 2 * TestEditor::kHeight);

  EditorTestPlugin headlessPlug;
  RecordingControl* time = nullptr;
  RecordingControl* shape = nullptr;
  HeadlessGraphics* headless = TestEditor::Build<HeadlessGraphics>(&headlessPlug, &time, &shape);
  headless->AttachView(nullptr);
  headlessPlug.SetFromHost(EditorTestPlugin::kTime, 400.0);
  headless->DrawArea(PixelRect(0, 0, TestEditor::kWidth, TestEditor::kHeight));
  const RasterMemBitmap* frame = headless->Frame();
  EXPECT_EQ(DifferingPixels(*shot, *frame, 2), 0);
}

}  // namespace
