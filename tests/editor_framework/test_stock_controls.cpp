// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Stock controls: switches, contact, knobs, radio buttons, faders, text,
// links, overlays and the file selector.

#include <gtest/gtest.h>

#include "editor_framework/StockControls.h"
#include "tests/editor_framework/EditorTestPlugin.h"

using Event = EditorTestPlugin::Event;

namespace {
// The left button with shift held, which the knobs below treat as fine adjustment.
const MouseModifiers kShift(true, false, true);
}  // namespace

// The expected frames match 1 + int(value * (frames - 1) + 0.5), held between 1 and the frame
// count: 3 frames at 0.4 give int(1.3) + 1 = 2. No frames at all still answers 1. The limit has to
// apply before the conversion to int, since 1e300 does not fit in one.
TEST(StockControls, FrameForValue) {
  struct Case {
    int frames;
    double value;
    int frame;
  } cases[] = {{1, 0.7, 1},   {0, 0.5, 1},  {2, 0.49, 1}, {2, 0.5, 2},  {3, 0.4, 2},
               {65, 1.0, 65}, {65, 0.0, 1}, {3, 7.0, 3},  {3, -2.0, 1}, {3, 1e300, 3}};
  for (const Case& k : cases)
    EXPECT_EQ(FrameForValue(k.frames, k.value), k.frame) << k.frames << " " << k.value;
}

TEST(StockControls, BitmapControlRectangleUsesTheFrameHeight) {
  EditorTestPlugin plug;
  BitmapControl stacked(&plug, 5, 6, -1, Strip(20, 10, 3));
  // The second number given to Strip is the height of one frame, so the bottom edge is 6 + 10 = 16
  // although three frames are stacked.
  EXPECT_EQ(stacked.GetRECT(), PixelRect(5, 6, 25, 16));
  BitmapStrip side = Strip(60, 10, 1);
  // The frame count is raised after Strip has built a single frame, so the total height stays 10
  // and the integer division 10 / 3 gives 3.
  side.frames = 3;
  side.sideBySide = true;
  BitmapControl sideBySide(&plug, 0, 0, -1, side);
  EXPECT_EQ(sideBySide.GetRECT(), PixelRect(0, 0, 60, 3));  // whole width, height / frames
}

TEST(StockControls, SwitchesStepAndWrap) {
  EditorFixture f;
  auto* two = f.Add(new SwitchControl(f.plug.get(), 0, 0, EditorTestPlugin::kOnOff, Strip(20, 10, 2)));
  auto* three = f.Add(new SwitchControl(f.plug.get(), 30, 0, EditorTestPlugin::kAmount, Strip(20, 10, 3)));
  f.Attach();

  f.gui->MouseDown(5, 5, kRight);  // any button steps; the right one opens no prompt
  f.gui->MouseUp(5, 5, kRight);
  EXPECT_DOUBLE_EQ(two->GetValue(), 1.0);
  f.gui->MouseDown(5, 5, kLeft);
  EXPECT_DOUBLE_EQ(two->GetValue(), 0.0);
  // A value coming from the plug-in is not reported back, which is why 0.3 is missing from the
  // list below. The step of a two-frame switch is 1, so 0.3 + 1 passes the top and wraps to 0.
  two->ReceivePluginValue(0.3);  // off the step: continues from there
  f.gui->MouseDown(5, 5, kLeft);
  EXPECT_DOUBLE_EQ(two->GetValue(), 0.0);
  EXPECT_EQ(Reported(*f.plug), (std::vector<double>{1.0, 0.0, 0.0}));

  three->ReceivePluginValue(0.0);
  // Three frames give a step of 1 / (3 - 1) = 0.5, so the third click wraps from 1.0 to 0. The
  // list starts afresh here because the earlier call to Reported emptied the events.
  for (int i = 0; i < 4; ++i) three->MouseDown(35, 5, kLeft);
  EXPECT_EQ(Reported(*f.plug), (std::vector<double>{0.5, 1.0, 0.0, 0.5}));

  // A double click steps once more.
  f.gui->MouseDoubleClick(35, 5, kLeft);
  EXPECT_DOUBLE_EQ(three->GetValue(), 1.0);
}

TEST(StockControls, ContactReportsPressAndReleaseEvenWhenTheReleaseIsOutside) {
  EditorFixture f;
  f.Add(new ContactControl(f.plug.get(), 10, 10, EditorTestPlugin::kOnOff, Strip(20, 20, 2)));
  f.Attach();
  f.gui->MouseDown(15, 15, kLeft);
  f.gui->MouseDrag(80, 80, kLeft);
  f.gui->MouseUp(90, 90, kLeft);
  // One begin and end pair encloses both reports, so a host sees a single gesture. The drag adds
  // no event, and the release reaches the contact although (90, 90) lies far outside its 10 to 30
  // square.
  EXPECT_EQ(f.plug->TakeEvents(), (std::vector<Event>{{'B', EditorTestPlugin::kOnOff, 0},
                                                      {'I', EditorTestPlugin::kOnOff, 1.0},
                                                      {'I', EditorTestPlugin::kOnOff, 0.0},
                                                      {'E', EditorTestPlugin::kOnOff, 0}}));
}

TEST(StockControls, KnobDragAndWheel) {
  EditorFixture f;
  auto* knob = f.Add(new KnobMultiControl(f.plug.get(), 0, 0, EditorTestPlugin::kAmount, Strip(48, 48, 65)));
  auto* flat = f.Add(new KnobMultiControl(f.plug.get(), 50, 0, EditorTestPlugin::kAmount, Strip(48, 48, 65),
                                          KnobControl::kHorizontal, 2.0));
  f.Attach();

  knob->SetValue(0.5);
  // The change is the distance over height times gearing: 48 / (48 * 4) = 0.25. Upward movement is
  // negative in y, so a negative distance raises the value.
  knob->MouseDrag(10, 10, 0, -48, kLeft);  // up by the knob's height at gearing 4
  EXPECT_NEAR(knob->GetValue(), 0.75, 1e-12);
  // Shift makes the divisor ten times larger: 48 / (48 * 40) = 0.025.
  knob->MouseDrag(10, 10, 0, -48, kShift);  // ten times finer
  EXPECT_NEAR(knob->GetValue(), 0.775, 1e-12);
  knob->MouseDrag(10, 10, 0, -1000, kLeft);  // held by the clamp range
  EXPECT_DOUBLE_EQ(knob->GetValue(), 1.0);

  flat->SetValue(0.5);
  // This knob's gearing is 2, so half its width is enough: 24 / (48 * 2) = 0.25.
  flat->MouseDrag(60, 10, 24, 0, kLeft);  // horizontal: right raises
  EXPECT_NEAR(flat->GetValue(), 0.75, 1e-12);

  knob->SetValue(0.5);
  // A wheel step is worth 0.01, or 0.001 with shift, so 3 steps add 0.03 and 10 fine steps down
  // take off 0.01.
  knob->MouseWheel(0, 0, kLeft, 3);
  EXPECT_NEAR(knob->GetValue(), 0.53, 1e-12);
  knob->MouseWheel(0, 0, kShift, -10);
  EXPECT_NEAR(knob->GetValue(), 0.52, 1e-12);
  // Four drags and two wheel moves are reported; the three SetValue calls are not.
  EXPECT_EQ(Reported(*f.plug).size(), 6u);
}

// The free length is shared out between the buttons: three of 20 in 80 leave 20, which makes two
// gaps of 10 and a start every 30. In a length of 60 nothing is left and the buttons touch.
TEST(StockControls, RadioButtonLayouts) {
  EditorTestPlugin plug;
  const BitmapStrip strip = Strip(20, 20, 2);
  struct Case {
    PixelRect rect;
    int direction;
    bool reverse;
    std::vector<PixelRect> buttons;
  } cases[] = {
      {{0, 0, 20, 80},
       RadioButtonsControl::kVertical,
       false,
       {{0, 0, 20, 20}, {0, 30, 20, 50}, {0, 60, 20, 80}}},
      {{0, 0, 80, 20},
       RadioButtonsControl::kHorizontal,
       false,
       {{0, 0, 20, 20}, {30, 0, 50, 20}, {60, 0, 80, 20}}},
      // Reversed layouts mirror the plain ones and stay inside the rectangle.
      {{0, 0, 20, 80},
       RadioButtonsControl::kVertical,
       true,
       {{0, 60, 20, 80}, {0, 30, 20, 50}, {0, 0, 20, 20}}},
      {{0, 0, 80, 20},
       RadioButtonsControl::kHorizontal,
       true,
       {{60, 0, 80, 20}, {30, 0, 50, 20}, {0, 0, 20, 20}}},
      {{259, 228, 319, 248},
       RadioButtonsControl::kHorizontal,
       false,
       {{259, 228, 279, 248}, {279, 228, 299, 248}, {299, 228, 319, 248}}},
  };
  for (const Case& k : cases) {
    RadioButtonsControl radio(&plug, k.rect, 0, 3, strip, k.direction, k.reverse);
    // The comparison is by index, so a reversed layout has button 0, the one for the lowest value,
    // at the far end.
    EXPECT_EQ(radio.GetButtons(), k.buttons);
  }
  RadioButtonsControl single(&plug, PixelRect(0, 0, 20, 20), 0, 1, strip);  // no division by zero
  EXPECT_EQ(single.GetButtons(), (std::vector<PixelRect>{{0, 0, 20, 20}}));
}

TEST(StockControls, RadioButtonsClickAndLight) {
  // A three-frame image whose frames are told apart by colour: frame 1 red, frame 2 green.
  auto maker = [](int, const char*) -> RasterBitmap* {
    // The image holds two frames of 10 x 10, red in rows 0 to 9 and green in rows 10 to 19.
    auto* image = new RasterMemBitmap(10, 20);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 10; ++x) image->Row(y)[x] = y < 10 ? PackColor(kColorRed) : PackColor(kColorGreen);
    return image;
  };
  EditorFixture f(100, 100, maker);
  const BitmapStrip strip = f.gui->LoadBitmapStrip(7001, "radio.png", 2);
  // Three buttons of 10 in a width of 50 start at 0, 20 and 40, so x 45 is in the third button and
  // x 15 in a gap.
  auto* radio = f.Add(new RadioButtonsControl(f.plug.get(), PixelRect(0, 0, 50, 10), EditorTestPlugin::kShape,
                                              3, strip, RadioButtonsControl::kHorizontal));
  f.Attach();

  f.gui->MouseDown(45, 5, kLeft);
  EXPECT_DOUBLE_EQ(radio->GetValue(), 1.0);
  f.gui->MouseUp(45, 5, kLeft);
  f.gui->MouseDown(15, 5, kLeft);  // between the buttons: the value is reported unchanged
  f.gui->MouseUp(15, 5, kLeft);
  EXPECT_EQ(Reported(*f.plug), (std::vector<double>{1.0, 1.0}));

  radio->SetValue(0.74);
  // The pixels are read from the last painting, so the new value has to be painted before GetPoint
  // can show it.
  f.gui->Expose(PixelRect(0, 0, 100, 100));
  EXPECT_EQ(f.gui->GetPoint(5, 5), kColorRed);
  EXPECT_EQ(f.gui->GetPoint(25, 5), kColorGreen);  // int(2 * 0.74 + 0.5) = 1
  EXPECT_EQ(f.gui->GetPoint(45, 5), kColorRed);
}

TEST(StockControls, FaderFollowsThePointer) {
  EditorFixture f;
  // The handle is 10 high on a track of 110, which leaves 100 pixels of travel. Value 1 is at the
  // top, so the handle's top edge is 10 + (1 - value) * 100: y 10 for 1.0 and y 60 for 0.5.
  auto* fader = f.Add(new FaderControl(f.plug.get(), 10, 10, 110, EditorTestPlugin::kAmount, Strip(20, 10, 1),
                                       FaderControl::kVertical, true));
  f.Attach();
  EXPECT_EQ(fader->GetRECT(), PixelRect(10, 10, 30, 120));
  fader->SetValue(1.0);
  EXPECT_EQ(fader->GetHandleRECT(), PixelRect(10, 10, 30, 20));
  EXPECT_TRUE(fader->HitTest(15, 15));
  EXPECT_FALSE(fader->HitTest(15, 60));  // only the handle takes clicks
  fader->SnapToMouse(15, 65);            // handle centred at 65: int(65 - 10 - 5) = 50 of 100
  EXPECT_DOUBLE_EQ(fader->GetValue(), 0.5);
  EXPECT_EQ(fader->GetHandleRECT(), PixelRect(10, 60, 30, 70));
}

TEST(StockControls, TextControlSetTextAndEmptyPaint) {
  EditorFixture f;
  auto* text = f.Add(new TextControl(f.plug.get(), PixelRect(0, 0, 50, 20), TextStyle(), ""));
  f.Attach();
  EXPECT_TRUE(text->Paint(f.gui));  // empty: draws nothing, succeeds
  // The pass clears the dirty flag; otherwise the check after setting the same text would fail for
  // the wrong reason.
  f.gui->Tick();
  text->SetText("");
  EXPECT_FALSE(text->IsDirty());
  text->SetText("abc");
  EXPECT_TRUE(text->IsDirty());
  EXPECT_EQ(text->GetText(), "abc");
}

TEST(StockControls, CaptionShowsTheValueAndPrompts) {
  EditorFixture f;
  auto* caption = f.Add(
      new CaptionControl(f.plug.get(), PixelRect(0, 0, 80, 20), EditorTestPlugin::kTime, TextStyle(), true));
  // Passing false turns prompting on, which the click at the end relies on to open the text entry.
  caption->DisablePrompt(false);
  f.Attach();
  f.gui->Tick();
  EXPECT_EQ(caption->GetText(), "20.0 ms");
  f.gui->MouseDown(5, 5, kLeft);
  EXPECT_TRUE(f.gui->TextEntryOpen());
}

TEST(StockControls, URLControlFallsBackToTheBackupAddress) {
  EditorFixture f;
  f.Add(new URLControl(f.plug.get(), PixelRect(0, 0, 10, 10), "https://example.org/a",
                       "https://example.org/b"));
  f.Add(new URLControl(f.plug.get(), PixelRect(20, 0, 30, 10), "https://example.org/c"));
  f.Attach();
  f.gui->MouseDown(5, 5, kRight);
  EXPECT_EQ(f.gui->OpenedAddresses(), (std::vector<std::string>{"https://example.org/a"}));
  // From here on each address is still recorded but opening it counts as failed.
  f.gui->SetOpenAddressResult(false);
  f.gui->MouseDown(5, 5, kLeft);
  f.gui->MouseDown(25, 5, kLeft);
  // The list keeps growing over the whole test. The first entry is the successful right click,
  // which leaves the backup untried; then the first control fails and goes on to its backup, while
  // the last one has no backup and is tried once.
  EXPECT_EQ(f.gui->OpenedAddresses(),
            (std::vector<std::string>{"https://example.org/a", "https://example.org/a",
                                      "https://example.org/b", "https://example.org/c"}));
}

TEST(StockControls, OverlayAndInvisibleSwitch) {
  EditorFixture f;
  auto* overlay =
      f.Add(new BitmapOverlayControl(f.plug.get(), 0, 0, Strip(100, 100, 1), PixelRect(0, 0, 10, 10)));
  auto* invisible =
      f.Add(new InvisibleSwitchControl(f.plug.get(), PixelRect(50, 50, 60, 60), EditorTestPlugin::kOnOff));
  f.Attach();
  f.gui->Tick();
  EXPECT_EQ(overlay->GetTargetRECT(), PixelRect(0, 0, 10, 10));
  // While the overlay is off it takes clicks in its 10 x 10 target alone, so a point elsewhere in
  // the image finds no control.
  EXPECT_EQ(f.gui->FindControlAt(40, 40), -1);
  f.gui->MouseDown(5, 5, kLeft);  // a one-frame switch: 0 -> 1
  f.gui->MouseUp(5, 5, kLeft);
  f.gui->Tick();
  EXPECT_EQ(overlay->GetTargetRECT(), overlay->GetRECT());

  EXPECT_EQ(invisible->GetBlend().method, Blend::BlendReplace);
  // The overlay is on and covers this point as well, but the switch was added later and gets the
  // click. Two presses take it to 1 and back to 0.
  f.gui->MouseDown(55, 55, kLeft);
  f.gui->MouseDown(55, 55, kLeft);
  EXPECT_DOUBLE_EQ(invisible->GetValue(), 0.0);
  EXPECT_EQ(Reported(*f.plug), (std::vector<double>{1.0, 0.0}));
}

TEST(StockControls, SwitchFramesSelectsThePartClicked) {
  EditorTestPlugin plug;
  BitmapStrip strip = Strip(90, 10, 3);
  strip.sideBySide = true;
  strip.height = 30;  // 3 frames of 30 x 30 side by side; the control is one frame high (30 / 3)
  SwitchFramesControl frames(&plug, 0, 0, -1, strip, true);
  EXPECT_EQ(frames.GetParts(), (std::vector<PixelRect>{{0, 0, 30, 10}, {30, 0, 60, 10}, {60, 0, 90, 10}}));
  // The value is the part's index over the frame count less one: x 65 is in part 2, giving 2 / 2 =
  // 1.0, and x 35 in part 1, giving 0.5.
  frames.MouseDown(65, 5, kLeft);
  EXPECT_DOUBLE_EQ(frames.GetValue(), 1.0);
  frames.MouseDown(35, 5, kLeft);
  EXPECT_DOUBLE_EQ(frames.GetValue(), 0.5);
}

TEST(StockControls, FileSelectorRunsTheDialogAndPaintsOnceMore) {
  EditorFixture f;
  auto* selector = f.Add(new FileSelectorControl(f.plug.get(), PixelRect(0, 0, 10, 10), -1, Strip(10, 10, 1),
                                                 GraphicsHost::kFileOpen, "", "wav aif"));
  f.Attach();
  f.gui->Tick();
  // The dialog runs inside the press, so its answer must be in place beforehand; the path, state
  // and value are all set when MouseDown returns.
  f.gui->ScriptChosenFile("/tmp/sounds/a.wav");
  f.gui->MouseDown(5, 5, kLeft);
  EXPECT_EQ(selector->GetLastSelectedFileForPlug(), "/tmp/sounds/a.wav");
  EXPECT_EQ(selector->GetState(), FileSelectorControl::kFSDone);
  EXPECT_DOUBLE_EQ(selector->GetValue(), 1.0);
  EXPECT_TRUE(f.gui->Tick());
  // NeedsPaint changes the state: this call answers true and moves from done to none, so the next
  // one answers false. An extra call before this line would use up the one repaint.
  EXPECT_TRUE(selector->NeedsPaint());  // the finished state asks once more
  EXPECT_EQ(selector->GetState(), FileSelectorControl::kFSNone);
  EXPECT_FALSE(selector->NeedsPaint());
}
