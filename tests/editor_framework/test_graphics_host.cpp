// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The graphics host: rectangles, the redraw cycle, input routing with capture
// and gestures, prompts, parameter binding and resizing.

#include <gtest/gtest.h>

#include <cstdio>

#include "editor_framework/GraphicsHost.h"
#include "platform/raster/RasterDraw.h"
#include "platform/raster/RasterPng.h"
#include "tests/editor_framework/EditorTestPlugin.h"

using Event = EditorTestPlugin::Event;

// An empty rectangle is neutral in Union: were its zeros taken as a corner, uniting it with
// (1,2,3,4) would give (0,0,3,4), and a dirty area would stretch to the origin.
TEST(PixelRect, UnionAndUnequalIntersection) {
  EXPECT_EQ(PixelRect(10, 10, 20, 20).Union(PixelRect(30, 5, 40, 15)), PixelRect(10, 5, 40, 20));
  EXPECT_EQ(PixelRect().Union(PixelRect(1, 2, 3, 4)), PixelRect(1, 2, 3, 4));
  EXPECT_EQ(PixelRect(1, 2, 3, 4).Union(PixelRect()), PixelRect(1, 2, 3, 4));

  // Intersects depends on which rectangle it is called on, so swapping the two changes the result
  // for touching edges. The touching pairs are therefore listed both ways round. The last row
  // leaves a gap of one (R = 10, L = 11), where even the lenient side no longer meets.
  struct Case {
    PixelRect a, b;
    bool meets;
  } cases[] = {
      {{0, 0, 10, 10}, {10, 0, 20, 10}, true},                                          // A.R == B.L meets
      {{10, 0, 20, 10}, {0, 0, 10, 10}, false},                                         // A.L == B.R does not
      {{0, 0, 10, 10}, {0, 10, 10, 20}, true},                                          // A.B == B.T meets
      {{0, 10, 10, 20}, {0, 0, 10, 10}, false},                                         // A.T == B.B does not
      {{0, 0, 10, 10}, {5, 5, 6, 6}, true},     {{0, 0, 0, 0}, {0, 0, 10, 10}, false},  // empty never meets
      {{0, 0, 10, 10}, {0, 0, 0, 0}, false},    {{0, 0, 10, 10}, {11, 0, 20, 10}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.a.Intersects(c.b), c.meets) << c.a.L << "," << c.a.T << " vs " << c.b.L << "," << c.b.T;
}

TEST(GraphicsHost, ConstructionDefaults) {
  EditorTestPlugin plug;
  TestGraphics gui(&plug, 406, 388);
  EXPECT_EQ(gui.FPS(), 40);
  // A rate of 0 is not kept as given: the host falls back to 25, which differs from the 40 that
  // the first host reports.
  HeadlessGraphics slow(&plug, 10, 10, 0);
  EXPECT_EQ(slow.FPS(), 25);
  EXPECT_EQ(gui.CapturedControl(), -1);
  EXPECT_EQ(gui.HoveredControl(), -1);
  EXPECT_TRUE(gui.GetStrictDrawing());
  EXPECT_EQ(gui.GetDrawBitmap(), nullptr);             // surfaces come with CreateSurfaces
  EXPECT_TRUE(gui.DrawArea(PixelRect(0, 0, 10, 10)));  // no controls: nothing, no blit
  EXPECT_EQ(gui.BlitCount(), 0);
}

// The return value says whether a control is dirty, while the area says where, and the two can
// disagree. Here the edges come from both controls: L = 10 and B = 20 from a, T = 5 and R = 40
// from b. Collecting leaves the dirty marks alone; it is DrawArea that cleans.
TEST(GraphicsHost, CollectDirtyAreaUnitesDirtyControlsAndClearsNothing) {
  EditorFixture f;
  auto* a = f.Add(new ProbeControl(f.plug.get(), PixelRect(10, 10, 20, 20)));
  auto* b = f.Add(new ProbeControl(f.plug.get(), PixelRect(30, 5, 40, 15)));
  auto* empty = f.Add(new ProbeControl(f.plug.get(), PixelRect()));
  f.Attach();
  PixelRect area;
  ASSERT_TRUE(f.gui->CollectDirtyArea(&area));
  EXPECT_EQ(area, PixelRect(10, 5, 40, 20));
  EXPECT_TRUE(a->IsDirty() && b->IsDirty());

  // After a pass only the empty control is dirty: the result is true, the area stays empty.
  f.gui->DrawArea(PixelRect(0, 0, 100, 100));
  empty->MarkDirty(false);
  // Reset so that the earlier union (10,5,40,20) cannot be mistaken for the result of this call.
  area = PixelRect();
  EXPECT_TRUE(f.gui->CollectDirtyArea(&area));
  EXPECT_TRUE(area.Empty());

  // This pass cleans the empty control too, though it has no pixels to paint. If it stayed dirty,
  // CollectDirtyArea would go on returning true and the checks below would fail.
  f.gui->DrawArea(PixelRect(0, 0, 100, 100));
  area = PixelRect();
  EXPECT_FALSE(f.gui->CollectDirtyArea(&area));
  const int blits = f.gui->BlitCount();
  EXPECT_FALSE(f.gui->Tick());  // nothing dirty: no redraw requested
  EXPECT_EQ(f.gui->BlitCount(), blits);
}

// The results fit area.Intersects(control), called in that order. With area.R = 40, a control
// starting at 40 meets it, while one ending at area.L = 20 does not. Calling it the other way
// round would swap which neighbours get painted.
TEST(GraphicsHost, StrictDrawingPaintsTouchingEdgesUnequally) {
  EditorFixture f;
  const PixelRect area(20, 20, 40, 40);
  auto* rightNeighbour = f.Add(new ProbeControl(f.plug.get(), PixelRect(40, 20, 50, 40)));  // L == area.R
  auto* leftNeighbour = f.Add(new ProbeControl(f.plug.get(), PixelRect(10, 20, 20, 40)));   // R == area.L
  auto* below = f.Add(new ProbeControl(f.plug.get(), PixelRect(20, 40, 40, 50)));           // T == area.B
  auto* above = f.Add(new ProbeControl(f.plug.get(), PixelRect(20, 10, 40, 20)));           // B == area.T
  // Lies wholly inside the area, so only its hidden state can keep it from being painted.
  auto* hidden = f.Add(new ProbeControl(f.plug.get(), PixelRect(25, 25, 30, 30)));
  f.Attach();
  hidden->SetHidden(true);
  EXPECT_TRUE(f.gui->DrawArea(area));
  EXPECT_EQ(rightNeighbour->mPaints, 1);
  EXPECT_EQ(leftNeighbour->mPaints, 0);
  EXPECT_EQ(below->mPaints, 1);
  EXPECT_EQ(above->mPaints, 0);
  EXPECT_EQ(hidden->mPaints, 0);
  // Every control is cleaned, painted or not; the hidden one had its redraw flag
  // raised by SetHidden, so it is dirty again.
  EXPECT_FALSE(leftNeighbour->IsDirty());
  EXPECT_TRUE(hidden->IsDirty());
  EXPECT_EQ(f.gui->GetDrawRECT(), area);
  EXPECT_EQ(f.gui->LastBlitArea(), area);
}

TEST(GraphicsHost, RedrawFlagPaintsOnceMoreAfterTheNextPass) {
  EditorFixture f;
  auto* c = f.Add(new ProbeControl(f.plug.get(), PixelRect(0, 0, 10, 10)));
  f.Attach();
  EXPECT_TRUE(f.gui->Tick());
  EXPECT_FALSE(c->IsDirty());
  // The redraw flag does not count as dirty, so the Tick that follows finds nothing to do.
  c->SetRedraw();  // alone it starts no pass
  EXPECT_FALSE(f.gui->Tick());
  c->MarkDirty(false);
  c->SetRedraw();
  // The first pass comes from the dirty mark. The flag then makes the control dirty again for the
  // second, and the third Tick finds it clean. With the opening pass that makes three paints: the
  // two SetRedraw calls add only one pass between them.
  EXPECT_TRUE(f.gui->Tick());
  EXPECT_TRUE(f.gui->Tick());
  EXPECT_FALSE(f.gui->Tick());
  EXPECT_EQ(c->mPaints, 3);
}

// In this mode a dirty control's own rectangle is what gets redrawn, and clean controls that meet
// it are painted as well, so that what lies under or over it stays right.
TEST(GraphicsHost, NonStrictDrawingRepaintsAroundEachDirtyControl) {
  EditorFixture f;
  auto* back = f.Add(new ProbeControl(f.plug.get(), PixelRect(0, 0, 100, 100)));
  auto* a = f.Add(new ProbeControl(f.plug.get(), PixelRect(10, 10, 20, 20)));
  auto* b = f.Add(new ProbeControl(f.plug.get(), PixelRect(50, 50, 60, 60)));
  f.Attach();
  f.gui->SetStrictDrawing(false);              // marks everything dirty
  // Both small controls lie inside the background's rectangle and are dirty themselves, yet each
  // control is painted once and not again for its own rectangle.
  f.gui->DrawArea(PixelRect(0, 0, 100, 100));  // the background is dirty: everything paints once
  EXPECT_EQ(back->mPaints, 1);
  EXPECT_EQ(a->mPaints, 1);
  EXPECT_EQ(b->mPaints, 1);
  EXPECT_FALSE(a->IsDirty());

  // Only a is dirty now. The clean background covers (10,10,20,20) and is painted again, while b
  // starts at 50 and is left out.
  a->MarkDirty(false);
  f.gui->DrawArea(PixelRect(10, 10, 20, 20));
  EXPECT_EQ(back->mPaints, 2);  // meets a's rectangle
  EXPECT_EQ(a->mPaints, 2);
  EXPECT_EQ(b->mPaints, 1);
  EXPECT_EQ(f.gui->GetDrawRECT(), a->GetRECT());
}

// The press picks the control, and everything up to the release goes to it wherever the pointer
// is. The plug-in hears one begin and one end, with nothing sent for the drags between them.
TEST(GraphicsHost, CaptureCarriesADragOutsideTheEditorWithPairedGestures) {
  EditorFixture f;
  f.Add(new ProbeControl(f.plug.get(), PixelRect(0, 0, 100, 100)));  // background
  auto* knob = f.Add(new ProbeControl(f.plug.get(), PixelRect(10, 10, 30, 30), EditorTestPlugin::kTime));
  f.Attach();

  f.gui->MouseDown(15, 15, kLeft);
  // Controls are numbered in the order they were added, so the background is 0 and the knob 1.
  EXPECT_EQ(f.gui->CapturedControl(), 1);
  f.gui->MouseDrag(15, 15, kLeft);  // unchanged: dropped
  // The last two numbers in the log are the movement since the previous point, not since the
  // press: (15,15) to (15,5) gives 0,-10, then (200,-40) gives 185,-45.
  f.gui->MouseDrag(15, 5, kLeft);
  f.gui->MouseDrag(200, -40, kLeft);  // outside the editor
  f.gui->MouseUp(250, -50, kLeft);
  EXPECT_EQ(knob->mLog, (std::vector<std::string>{"down 15,15", "drag 15,5 0,-10", "drag 200,-40 185,-45",
                                                  "up 250,-50"}));
  EXPECT_EQ(f.plug->TakeEvents(), (std::vector<Event>{{'B', EditorTestPlugin::kTime, 0}, {'E', 0, 0}}));
  // The release ends the capture even outside the editor. It also resets the remembered mouse
  // position to -1, so the next press does not start from an old point.
  EXPECT_EQ(f.gui->CapturedControl(), -1);
  EXPECT_EQ(f.gui->LastMouseX(), -1);

  // A drag without a capture reaches nobody.
  f.gui->MouseDrag(20, 20, kLeft);
  EXPECT_EQ(knob->mLog.size(), 4u);
}

TEST(GraphicsHost, GesturesStayPairedWhenTheReleaseFindsAnotherControl) {
  // Without a background a press on empty space captures nothing; a release over
  // a bound control must not send an end-gesture that never began.
  EditorFixture f;
  auto* knob = f.Add(new ProbeControl(f.plug.get(), PixelRect(10, 10, 30, 30), EditorTestPlugin::kTime));
  f.Attach();
  // (50, 50) is outside the knob's rectangle, so there is no control to capture and no begin is
  // sent.
  f.gui->MouseDown(50, 50, kLeft);
  // With no capture, the release goes to the control under the pointer. The knob sees the mouse
  // event, but the plug-in gets no gesture.
  f.gui->MouseUp(15, 15, kLeft);
  EXPECT_EQ(knob->mLog, (std::vector<std::string>{"up 15,15"}));
  EXPECT_TRUE(f.plug->TakeEvents().empty());
}

TEST(GraphicsHost, HiddenAndGrayedControlsAreSkippedByClicksButGrayedStillPaint) {
  EditorFixture f;
  auto* bottom = f.Add(new ProbeControl(f.plug.get(), PixelRect(0, 0, 50, 50)));
  auto* top = f.Add(new ProbeControl(f.plug.get(), PixelRect(0, 0, 50, 50)));
  f.Attach();
  top->SetGrayed(true);
  // Both controls cover the point, and the one added last is normally found first. Graying it lets
  // the search fall through to control 0.
  EXPECT_EQ(f.gui->FindControlAt(5, 5), 0);
  f.gui->MouseWheel(5, 5, kLeft, 2);
  EXPECT_EQ(bottom->mLog, (std::vector<std::string>{"wheel 2"}));
  f.gui->DrawArea(PixelRect(0, 0, 50, 50));
  EXPECT_EQ(top->mPaints, 1);
  EXPECT_FLOAT_EQ(top->GetBlend().weight, 0.25f);

  // The third argument of FindControlAt makes it a hover search, and only that search may return a
  // grayed control that has asked for it. Hiding is stronger: a hidden control is not found even
  // then.
  top->SetMOWhenGrayed(true);
  EXPECT_EQ(f.gui->FindControlAt(5, 5, true), 1);  // hover may reach it
  top->SetHidden(true);
  EXPECT_EQ(f.gui->FindControlAt(5, 5, true), 0);
  bottom->SetHidden(true);
  EXPECT_EQ(f.gui->FindControlAt(5, 5), -1);
  f.gui->MouseDown(5, 5, kLeft);  // dropped
  EXPECT_EQ(f.gui->CapturedControl(), -1);
}

TEST(GraphicsHost, DoubleClickRouting) {
  EditorFixture f;
  auto* plain = f.Add(new ProbeControl(f.plug.get(), PixelRect(0, 0, 10, 10), EditorTestPlugin::kAmount));
  auto* single = f.Add(new ProbeControl(f.plug.get(), PixelRect(20, 0, 30, 10), EditorTestPlugin::kOnOff));
  single->SetDblAsSingleClick(true);
  f.Attach();

  // False means that no press was made of the double click. The control handled it itself by
  // returning to its default, which reaches the plug-in as one value without a gesture around it.
  EXPECT_FALSE(f.gui->MouseDoubleClick(5, 5, kLeft));
  EXPECT_EQ(plain->mLog, (std::vector<std::string>{"double"}));
  // The pushed value became the default; the double click reports it again.
  EXPECT_EQ(f.plug->TakeEvents(), (std::vector<Event>{{'I', EditorTestPlugin::kAmount, 0.5}}));

  // A control that takes double clicks as single ones gets an ordinary press and is captured, so a
  // release must follow. True tells the caller so.
  EXPECT_TRUE(f.gui->MouseDoubleClick(25, 5, kLeft));
  EXPECT_EQ(single->mLog, (std::vector<std::string>{"down 25,5"}));
  EXPECT_EQ(f.gui->CapturedControl(), 1);
  // The capture began without a begin-gesture, so this release must not send an end, or the
  // plug-in would receive an unpaired one.
  f.gui->MouseUp(25, 5, kLeft);
  EXPECT_TRUE(f.plug->TakeEvents().empty());  // no gesture on this path, begin or end
  EXPECT_FALSE(f.gui->MouseDoubleClick(90, 90, kLeft));
}

TEST(GraphicsHost, KeysNeverReachTheBackground) {
  EditorFixture f;
  auto* back = f.Add(new ProbeControl(f.plug.get(), PixelRect(0, 0, 100, 100)));
  auto* button = f.Add(new ProbeControl(f.plug.get(), PixelRect(10, 10, 20, 20)));
  f.Attach();
  // Control 0 is treated as the background. It is the only one under this point, so the key is
  // reported as unhandled and stays available to the caller.
  EXPECT_FALSE(f.gui->KeyDown(50, 50, kKeyUpArrow));
  EXPECT_TRUE(back->mLog.empty());
  EXPECT_TRUE(f.gui->KeyDown(15, 15, kKeySpace));
  EXPECT_EQ(button->mLog, (std::vector<std::string>{"key 0"}));
  auto* catcher = new ProbeControl(f.plug.get(), PixelRect());
  f.gui->SetKeyCatcher(catcher);  // owned by the host from here on
  // The same point gave false before. With a catcher set, a key that finds no control other than
  // the background goes there and counts as handled.
  EXPECT_TRUE(f.gui->KeyDown(50, 50, kKeyLetterA));
  EXPECT_EQ(catcher->mLog, (std::vector<std::string>{"key 15"}));
}

TEST(GraphicsHost, MouseOverOnlyWithHoverRouting) {
  // Writes hover calls into the same log as the other input, so the order of entering and leaving
  // can be checked.
  struct HoverProbe : ProbeControl {
    using ProbeControl::ProbeControl;
    void MouseOver(int, int, const MouseModifiers&) override { mLog.push_back("over"); }
    void MouseOut() override { mLog.push_back("out"); }
  };
  EditorFixture f;
  auto* a = f.Add(new HoverProbe(f.plug.get(), PixelRect(0, 0, 10, 10)));
  auto* b = f.Add(new HoverProbe(f.plug.get(), PixelRect(20, 0, 30, 10)));
  f.Attach();
  // Hover routing is off until HandleMouseOver(true). Before that the call returns false and no
  // control is told.
  EXPECT_FALSE(f.gui->MouseOver(5, 5, kLeft));
  EXPECT_TRUE(a->mLog.empty());
  f.gui->HandleMouseOver(true);
  EXPECT_TRUE(f.gui->MouseOver(5, 5, kLeft));
  // Going straight from one control to another sends MouseOut to the first, which is the "out" in
  // a's log.
  EXPECT_TRUE(f.gui->MouseOver(25, 5, kLeft));
  // Moving onto empty space keeps b as the hovered control and sends it no MouseOut. Only leaving
  // the editor, through MouseOut below, resets the index to -1.
  EXPECT_TRUE(f.gui->MouseOver(50, 50, kLeft));  // nothing there: nothing changes
  EXPECT_EQ(a->mLog, (std::vector<std::string>{"over", "out"}));
  EXPECT_EQ(b->mLog, (std::vector<std::string>{"over"}));
  EXPECT_EQ(f.gui->HoveredControl(), 1);
  f.gui->MouseOut();
  EXPECT_EQ(f.gui->HoveredControl(), -1);
}

TEST(GraphicsHost, PopupPromptForAnEnumeratedParameter) {
  EditorFixture f;
  auto* c = f.Add(new ProbeControl(f.plug.get(), PixelRect(10, 10, 30, 30), EditorTestPlugin::kShape));
  c->DisablePrompt(false);
  f.Attach();

  // The scripted answer has to be in place before the press, because the headless menu is answered
  // as it opens, within MouseDown.
  f.gui->ScriptMenuChoice(2);
  f.gui->MouseDown(15, 15, kRight);
  ASSERT_EQ(f.gui->ShownMenus().size(), 1u);
  const auto& menu = f.gui->ShownMenus()[0];
  EXPECT_EQ(menu.titles, (std::vector<std::string>{"[analog 2]", "[analog 1]", "[digital]"}));
  EXPECT_EQ(menu.flags, (std::vector<int>{0, PopupMenuItem::kChecked, 0}));  // current value 1
  EXPECT_EQ(menu.rect, c->GetRECT());
  // The control and the 'I' event carry the normalized value, the parameter the real one. Choice 2
  // of the items 0 to 2 is 2/2 = 1.0 in the control and 2.0 in the parameter.
  EXPECT_DOUBLE_EQ(c->GetValue(), 1.0);
  EXPECT_DOUBLE_EQ(f.plug->GetParam(EditorTestPlugin::kShape)->Value(), 2.0);
  f.gui->MouseUp(15, 15, kRight);
  EXPECT_EQ(f.plug->TakeEvents(), (std::vector<Event>{{'B', 1, 0}, {'I', 1, 1.0}, {'E', 1, 0}}));

  // A dismissed menu leaves the value alone. The press and release still send their begin and end,
  // but no value event comes between them.
  f.gui->ScriptMenuDismiss();
  f.gui->MouseDown(15, 15, kRight);
  f.gui->MouseUp(15, 15, kRight);
  EXPECT_DOUBLE_EQ(c->GetValue(), 1.0);
  EXPECT_EQ(f.plug->TakeEvents(), (std::vector<Event>{{'B', 1, 0}, {'E', 1, 0}}));

  // Prompts disabled (the default): a right click does nothing.
  c->DisablePrompt(true);
  f.gui->MouseDown(15, 15, kRight);
  // Still the two menus from before: the last right click added none.
  EXPECT_EQ(f.gui->ShownMenus().size(), 2u);
}

TEST(GraphicsHost, TextEntryPromptAndCommittedTexts) {
  EditorFixture f;
  auto* c = f.Add(new ProbeControl(f.plug.get(), PixelRect(10, 10, 50, 30), EditorTestPlugin::kLevel));
  c->DisablePrompt(false);
  f.Attach();
  Parameter* level = f.plug->GetParam(EditorTestPlugin::kLevel);

  c->PromptForValue();
  ASSERT_TRUE(f.gui->TextEntryOpen());
  // The field opens with the parameter's current display text, without a unit.
  EXPECT_EQ(f.gui->LastTextEntry().initialText, "-20.0");
  EXPECT_EQ(f.gui->LastTextEntry().rect, PixelRect(10, 12, 50, 28));  // 40 x 16 about the centre
  EXPECT_EQ(f.gui->LastTextEntry().maxLength, 7);
  // Replacing the open field would lose what is being typed, so the first one stays and takes the
  // commit below.
  c->PromptForValue();  // a second field is not opened while one is open
  f.gui->CommitTextEntry("-30");
  EXPECT_DOUBLE_EQ(level->Value(), -30.0);

  struct Case {
    const char* text;
    double expected;
  } cases[] = {
      {"-", 0.0},          // a lone minus sign reads as 0
      {"-12.5dB", -12.5},  // the leading number only
      {"-1e999", -60.0},   // beyond any number: the lowest, clamped into range
      {"-0x10", 0.0},      // decimal only: the number read is the leading 0
  };
  for (const Case& k : cases) {
    // Both values are set back before each text, so that no result can be left over from the
    // previous row.
    level->SetValue(-60.0);
    c->SetValue(0.0);
    f.gui->CommitEnteredText(c, level, k.text);
    EXPECT_DOUBLE_EQ(level->Value(), k.expected) << k.text;
    EXPECT_DOUBLE_EQ(c->GetValue(), level->ToNormalized(k.expected)) << k.text;
  }

  // With a negated display the user types the opposite sign of what is stored, so the entered 30
  // is turned round to -30 before it is set.
  level->SetNegateDisplay(true);
  f.gui->CommitEnteredText(c, level, "30");
  EXPECT_DOUBLE_EQ(level->Value(), -30.0);

  // Enumerated and two-state parameters look the text up among their display texts.
  Parameter* shape = f.plug->GetParam(EditorTestPlugin::kShape);
  f.gui->CommitEnteredText(c, shape, "[digital]");
  EXPECT_DOUBLE_EQ(c->GetValue(), 1.0);
  // The text is first compared with the display texts, and only then read as a number. Here 1 is
  // the middle of three choices, so the control gets 1/2 = 0.5. A text that is neither reads as 0
  // and picks the first choice.
  f.gui->CommitEnteredText(c, shape, "1");  // a number where no text matches
  EXPECT_DOUBLE_EQ(c->GetValue(), 0.5);
  f.gui->CommitEnteredText(c, shape, "nothing");
  EXPECT_DOUBLE_EQ(c->GetValue(), 0.0);

  // Each of these calls lacks one thing it needs: the parameter, the control or the rectangle.
  // They return without effect, and no field may be left open.
  f.gui->CommitEnteredText(c, nullptr, "5");  // no parameter: nothing
  f.gui->PromptForParameter(nullptr, level, &c->GetRECT());
  f.gui->PromptForParameter(c, level, nullptr);
  EXPECT_FALSE(f.gui->TextEntryOpen());
}

TEST(GraphicsHost, UpdateParameterControlsReachesEveryBoundControlAndAuxBinding) {
  EditorFixture f;
  auto* a = f.Add(new ProbeControl(f.plug.get(), PixelRect(0, 0, 10, 10), EditorTestPlugin::kTime));
  auto* b = f.Add(new ProbeControl(f.plug.get(), PixelRect(0, 0, 10, 10), EditorTestPlugin::kTime));
  auto* aux = f.Add(new ProbeControl(f.plug.get(), PixelRect(0, 0, 10, 10), EditorTestPlugin::kAmount));
  // The control stays bound to kAmount and also follows kTime in an auxiliary slot. An update of
  // kTime must fill that slot and leave the main value, 0.5, as it was.
  aux->AddAuxParam(EditorTestPlugin::kTime);
  f.Attach();
  const double initial = f.plug->GetParam(EditorTestPlugin::kTime)->ToNormalized();
  EXPECT_DOUBLE_EQ(a->GetDefaultValue(), initial);

  // The host passes 500.0 in the parameter's own units, while controls hold normalized values,
  // hence the conversion before comparing.
  f.plug->SetFromHost(EditorTestPlugin::kTime, 500.0);  // a real value
  const double expected = f.plug->GetParam(EditorTestPlugin::kTime)->ToNormalized(500.0);
  EXPECT_DOUBLE_EQ(a->GetValue(), expected);
  EXPECT_DOUBLE_EQ(b->GetValue(), expected);
  // FindAuxParam turns the parameter's index into the slot's index, which is what GetAuxParam
  // expects.
  EXPECT_DOUBLE_EQ(aux->GetAuxParam(aux->FindAuxParam(EditorTestPlugin::kTime))->mValue.load(), expected);
  EXPECT_DOUBLE_EQ(aux->GetValue(), 0.5);
  EXPECT_DOUBLE_EQ(a->GetDefaultValue(), initial);  // the default stays the first value
  EXPECT_TRUE(f.plug->TakeEvents().empty());        // nothing travels back

  f.gui->UpdateParameterControls(99, 1.0, false);  // no such parameter: ignored
}

TEST(GraphicsHost, SetSizeDropsTheControlsAndRemakesTheSurfaces) {
  EditorFixture f;
  f.Add(new ProbeControl(f.plug.get(), PixelRect(0, 0, 10, 10), EditorTestPlugin::kTime));
  f.Attach();
  f.gui->MouseDown(5, 5, kLeft);
  // Called in the middle of a press on purpose. The captured control goes away with the others, so
  // the host has to end its gesture here, or the plug-in would wait for an end that never comes.
  f.gui->SetSize(200, 150);
  EXPECT_EQ(f.gui->NControls(), 0);
  EXPECT_EQ(f.gui->CapturedControl(), -1);
  // The press lost its control: its gesture is ended at once, and the release adds nothing.
  f.gui->MouseUp(5, 5, kLeft);
  EXPECT_EQ(f.plug->TakeEvents(),
            (std::vector<Event>{{'B', EditorTestPlugin::kTime, 0}, {'E', EditorTestPlugin::kTime, 0}}));
  ASSERT_NE(f.gui->GetDrawBitmap(), nullptr);
  EXPECT_EQ(f.gui->GetDrawBitmap()->Width(), 200);
  // The plug-in is told the new size as well.
  EXPECT_EQ(f.plug->mResized, std::make_pair(200, 150));
}

// Positions refer to the list as it stands at each call: b, then ab, abd, zabd, and finally c at 3
// gives zabcd. An index out of range is clamped when inserting, but when reading it gives a null
// item or an empty text.
TEST(PopupMenu, InsertionClampingAndTexts) {
  PopupMenu menu;
  menu.AddItem("b");
  menu.AddItem("a", 0);
  menu.AddItem("d", 99);  // clamped to the end
  menu.AddItem("z", -7);  // clamped to the front
  menu.AddItem("c", 3);
  ASSERT_EQ(menu.GetNItems(), 5);
  std::string all;
  for (int i = 0; i < menu.GetNItems(); ++i) all += menu.GetItemText(i);
  EXPECT_EQ(all, "zabcd");
  EXPECT_EQ(menu.GetItem(5), nullptr);
  EXPECT_STREQ(menu.GetItemText(-1), "");
  menu.CheckItem(1, true);
  EXPECT_TRUE(menu.IsItemChecked(1));
  menu.CheckItem(1, false);
  EXPECT_FALSE(menu.IsItemChecked(1));
  // Four digits are refused. With two, the numbers count from 1 and are padded with zeros, so the
  // item at index 2 shows "03: ".
  EXPECT_FALSE(menu.SetPrefix(4));
  EXPECT_TRUE(menu.SetPrefix(2));
  EXPECT_EQ(menu.PrefixText(2), "03: ");
  EXPECT_EQ(menu.GetChosenItemIdx(), -1);
}

TEST(HeadlessGraphics, PromptsNeedAnOpenViewAndFieldsTakeOnlyANumber) {
  EditorFixture f;
  auto* shape = f.Add(new ProbeControl(f.plug.get(), PixelRect(0, 0, 10, 10), EditorTestPlugin::kShape));
  auto* level = f.Add(new ProbeControl(f.plug.get(), PixelRect(20, 0, 60, 10), EditorTestPlugin::kLevel));
  shape->DisablePrompt(false);
  level->DisablePrompt(false);
  f.Attach(false);  // no view yet
  // An answer is ready, so if the menu opened without a view it would show up in ShownMenus.
  f.gui->ScriptMenuChoice(0);
  shape->PromptForValue();
  level->PromptForValue();
  EXPECT_TRUE(f.gui->ShownMenus().empty());
  EXPECT_FALSE(f.gui->TextEntryOpen());

  // In the headless host a null parent is enough to count as an open window.
  f.gui->AttachView(nullptr);
  ASSERT_TRUE(f.gui->IsWindowOpen());
  level->PromptForValue();
  // Letters are dropped before the length is cut: "-45.5678" has 8 characters and loses the last
  // one, leaving -45.567. Cutting first would count the x and leave only -45.56.
  f.gui->CommitTextEntry("-4x5.5678");  // letters are refused, and more than 7 characters
  EXPECT_NEAR(f.plug->GetParam(EditorTestPlugin::kLevel)->Value(), -45.567, 1e-9);

  f.gui->ScriptTextEntry("-10");  // a scripted answer commits as soon as the field opens
  level->PromptForValue();
  EXPECT_FALSE(f.gui->TextEntryOpen());
  EXPECT_NEAR(f.plug->GetParam(EditorTestPlugin::kLevel)->Value(), -10.0, 1e-9);

  level->PromptForValue();
  // Detaching discards the open field, so the parameter keeps the -10 set by the scripted entry.
  f.gui->DetachView();  // closes the field without committing
  EXPECT_FALSE(f.gui->TextEntryOpen());
  EXPECT_NEAR(f.plug->GetParam(EditorTestPlugin::kLevel)->Value(), -10.0, 1e-9);
}

TEST(HeadlessGraphics, TheShownFrameCanBeWrittenAsPng) {
  EditorFixture f(8, 6);
  f.gui->SetBackgroundColor(kColorOrange);
  f.Attach();
  // A path that cannot be written is reported through the return value.
  EXPECT_EQ(f.gui->WriteFramePng("/nonexistent-dir/frame.png"), false);
  // No control is added in this test, yet the background colour alone gives the pass something to
  // draw. It has to run before the frame is written, since the file holds the frame last shown.
  ASSERT_TRUE(f.gui->Tick());
  const std::string path = ::testing::TempDir() + "quillon_headless_frame.png";
  ASSERT_TRUE(f.gui->WriteFramePng(path.c_str()));
  auto back = RasterLoadPng(path.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Width(), 8);
  // (7, 5) is the far corner of the 8 by 6 frame, so the colour there shows that the fill reaches
  // the last column and row.
  EXPECT_EQ(RasterGetPixel(*back, 7, 5), PackColor(kColorOrange));
  std::remove(path.c_str());
}
