// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The control base: the value contract with the plug-in, clamping, flags,
// hit testing, displays and aux bindings.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "editor_framework/Control.h"
#include "tests/editor_framework/EditorTestPlugin.h"

using Event = EditorTestPlugin::Event;

// The control is built without an editor around it, so these values come from the constructor
// alone and not from a push by the plug-in.
TEST(Control, DefaultsOfANewControl) {
  EditorTestPlugin plug;
  ProbeControl c(&plug, PixelRect(1, 2, 3, 4), 3);
  EXPECT_TRUE(c.IsDirty());  // paints at the first pass even without a value
  EXPECT_FALSE(c.IsRedraw());
  EXPECT_EQ(c.GetTargetRECT(), c.GetRECT());
  EXPECT_DOUBLE_EQ(c.GetValue(), 0.0);
  // -1 lies below the normalized range and shows that no default has been taken yet; the first
  // ReceivePluginValue replaces it.
  EXPECT_DOUBLE_EQ(c.GetDefaultValue(), -1.0);
  EXPECT_TRUE(c.IsPromptDisabled());
  EXPECT_EQ(c.GetTextEntryLength(), 7);
  EXPECT_STREQ(c.GetTextStyle().font, "Monaco");
  EXPECT_EQ(c.GetTextStyle().size, 10);
  EXPECT_EQ(c.GetTextStyle().align, TextStyle::AlignCenter);
  EXPECT_EQ(c.GetTextStyle().color, kColorBlack);
  EXPECT_EQ(c.GetTextStyle().textEntryBGColor, kColorWhite);
  EXPECT_EQ(c.GetBlend().method, Blend::BlendNone);
  EXPECT_FLOAT_EQ(c.GetBlend().weight, 1.0f);
}

// Attach pushes the parameter's current 0.5 into the control, so the once-only default is already
// taken before the first explicit push below.
TEST(Control, ReceivePluginValueSetsTheDefaultOnceAndNeverReportsBack) {
  EditorFixture f;
  auto* c = f.Add(new ProbeControl(f.plug.get(), PixelRect(0, 0, 10, 10), EditorTestPlugin::kAmount));
  f.Attach();
  f.gui->Tick();  // clean everything

  c->ReceivePluginValue(0.5);  // the current value: nothing
  EXPECT_FALSE(c->IsDirty());
  EXPECT_FALSE(c->IsRedraw());

  c->ReceivePluginValue(0.8);
  EXPECT_DOUBLE_EQ(c->GetValue(), 0.8);
  // The default keeps the 0.5 from the attach; only the value follows later pushes.
  EXPECT_DOUBLE_EQ(c->GetDefaultValue(), 0.5);
  EXPECT_TRUE(c->IsDirty());
  EXPECT_TRUE(c->IsRedraw());
  // A push from the plug-in must raise no 'I' event, or the value would be echoed back to where it
  // came from.
  EXPECT_TRUE(f.plug->TakeEvents().empty());

  // A double click returns to the default and reports it.
  f.gui->MouseDoubleClick(5, 5, MouseModifiers(true));
  EXPECT_DOUBLE_EQ(c->GetValue(), 0.5);
  EXPECT_EQ(f.plug->TakeEvents(), (std::vector<Event>{{'I', EditorTestPlugin::kAmount, 0.5}}));

  // NaN counts as different but never survives as the control's value.
  c->ReceivePluginValue(std::numeric_limits<double>::quiet_NaN());
  // NaN fails every ordered comparison, so a clamp needs care to stop it; here it ends at 0.0, the
  // low end of the range.
  EXPECT_DOUBLE_EQ(c->GetValue(), 0.0);
}

// A new control starts dirty, so its first paint is due without help from the first push.
// MarkClean comes first here so that a mark made by the push would show.
TEST(Control, FirstPushOnAFreshControlDoesNotMarkItAgain) {
  EditorTestPlugin plug;
  ProbeControl c(&plug, PixelRect(0, 0, 10, 10), 0);
  c.MarkClean();
  c.ReceivePluginValue(0.3);
  EXPECT_DOUBLE_EQ(c.GetValue(), 0.3);
  EXPECT_DOUBLE_EQ(c.GetDefaultValue(), 0.3);
  EXPECT_FALSE(c.IsDirty());
}

TEST(Control, MarkDirtyClampsAndReportsTheClampedValue) {
  EditorFixture f;
  auto* c = f.Add(new ProbeControl(f.plug.get(), PixelRect(0, 0, 10, 10), EditorTestPlugin::kAmount));
  f.Attach();
  struct Case {
    double lo, hi, value, expected;
  } cases[] = {
      {0.0, 1.0, 1.2, 1.0}, {0.0, 1.0, -0.5, 0.0}, {0.2, 0.8, 0.1, 0.2},
      {0.2, 0.8, 0.9, 0.8}, {0.2, 0.8, 0.5, 0.5},
  };
  for (const Case& k : cases) {
    // The range must be set before MarkDirty, which does the clamping. With 0.2 to 0.8, a value of
    // 0.1 becomes 0.2 and 0.5 passes unchanged.
    c->SetClampRange(k.lo, k.hi);
    c->SetValue(k.value);
    c->MarkDirty(true);
    EXPECT_DOUBLE_EQ(c->GetValue(), k.expected) << k.value;
    // TakeEvents also empties the log, so each round sees exactly its own event, and that event
    // carries the clamped value rather than the one set.
    EXPECT_EQ(f.plug->TakeEvents(), (std::vector<Event>{{'I', EditorTestPlugin::kAmount, k.expected}}));
  }

  // Unbound: clamps and marks dirty only.
  ProbeControl unbound(f.plug.get(), PixelRect(0, 0, 1, 1));
  // No range is set here, so the default of 0 to 1 applies and 3.0 becomes 1.0.
  unbound.SetValue(3.0);
  unbound.MarkDirty(true);
  EXPECT_DOUBLE_EQ(unbound.GetValue(), 1.0);
  EXPECT_TRUE(f.plug->TakeEvents().empty());
}

TEST(Control, HitTestExcludesTheRightAndBottomEdges) {
  EditorTestPlugin plug;
  ProbeControl c(&plug, PixelRect(10, 20, 30, 40));
  // The rectangle is half open: x runs from 10 to 29 and y from 20 to 39, so neighbours that share
  // an edge do not both claim it.
  struct Case {
    int x, y;
    bool hit;
  } cases[] = {{10, 20, true}, {29, 39, true}, {30, 25, false}, {15, 40, false}, {9, 25, false}};
  for (const Case& k : cases) EXPECT_EQ(c.HitTest(k.x, k.y), k.hit) << k.x << "," << k.y;
  // With left equal to right no x can satisfy the half-open test, so even the rectangle's own
  // corner misses.
  ProbeControl empty(&plug, PixelRect());
  EXPECT_FALSE(empty.HitTest(0, 0));
}

TEST(Control, GrayingRestoresFullWeightAndHidingRaisesRedraw) {
  EditorTestPlugin plug;
  ProbeControl c(&plug, PixelRect(0, 0, 10, 10), -1);
  c.GetBlendPtr()->weight = 0.6f;
  c.SetGrayed(true);
  EXPECT_TRUE(c.IsGrayed());
  EXPECT_FLOAT_EQ(c.GetBlend().weight, 0.25f);
  c.SetGrayed(false);
  // Ungraying sets the weight to 1.0 and does not bring back the 0.6 that was there before
  // graying.
  EXPECT_FLOAT_EQ(c.GetBlend().weight, 1.0f);

  c.MarkClean();
  c.SetHidden(true);
  EXPECT_TRUE(c.IsHidden());
  EXPECT_TRUE(c.IsDirty());
  EXPECT_TRUE(c.IsRedraw());
  c.MarkClean();  // redraw becomes dirty
  EXPECT_TRUE(c.IsDirty());
  EXPECT_FALSE(c.IsRedraw());
  // With redraw already used up, this second call clears dirty; a change that raises both flags
  // therefore lasts through two cleanings.
  c.MarkClean();
  EXPECT_FALSE(c.IsDirty());
}

TEST(Control, ValueAndNameDisplaysFollowAUserChange) {
  EditorFixture f;
  TextStyle style;
  auto* value = f.Add(new TextControl(f.plug.get(), PixelRect(0, 20, 40, 30), style));
  auto* name = f.Add(new TextControl(f.plug.get(), PixelRect(0, 30, 40, 40), style));
  auto* time = f.Add(new ProbeControl(f.plug.get(), PixelRect(0, 0, 10, 10), EditorTestPlugin::kTime));
  auto* amount = f.Add(new ProbeControl(f.plug.get(), PixelRect(10, 0, 20, 10), EditorTestPlugin::kAmount));
  time->SetValDisplayControl(value);
  time->SetNameDisplayControl(name);
  f.Attach();
  f.gui->Tick();

  const Parameter* p = f.plug->GetParam(EditorTestPlugin::kTime);
  // Controls hold normalized values, so the real 12.5 is converted first; the display then shows
  // the real value with its unit.
  time->SetValue(p->ToNormalized(12.5));
  time->MarkDirty(true);
  EXPECT_EQ(value->GetText(), "12.5 ms");
  EXPECT_EQ(name->GetText(), "time");
  EXPECT_TRUE(value->IsDirty());

  // Both controls now write to one display, and the last to report a change decides its text.
  amount->SetValDisplayControl(value);  // an empty unit leaves a trailing space
  amount->SetValue(0.25);
  amount->MarkDirty(true);
  EXPECT_EQ(value->GetText(), "0.25 ");

  f.gui->Tick();
  // The Tick before this cleans the display, so a dirty flag afterwards could only come from this
  // call.
  amount->MarkDirty(true);  // same text: the display stays clean
  EXPECT_FALSE(value->IsDirty());
}

TEST(Control, PromptsNeedABoundControlWithPromptsEnabled) {
  EditorFixture f;
  auto* unbound = f.Add(new ProbeControl(f.plug.get(), PixelRect(0, 0, 10, 10)));
  auto* onOff = f.Add(new ProbeControl(f.plug.get(), PixelRect(20, 20, 60, 40), EditorTestPlugin::kOnOff));
  f.Attach();
  // Each of the two prompts below lacks one condition: this control has no parameter, the other
  // still has prompts disabled.
  unbound->DisablePrompt(false);
  unbound->PromptForValue();
  onOff->PromptForValue();  // disabled by default
  EXPECT_TRUE(f.gui->ShownMenus().empty());
  EXPECT_FALSE(unbound->IsRedraw());

  // A two-state parameter with display texts gets a popup over the whole control.
  onOff->DisablePrompt(false);
  // The answer is queued before the prompt because PromptForValue reads it during the call. Choice
  // 1 is the second title, "on", which gives the value 1.0.
  f.gui->ScriptMenuChoice(1);
  onOff->PromptForValue();
  ASSERT_EQ(f.gui->ShownMenus().size(), 1u);
  EXPECT_EQ(f.gui->ShownMenus()[0].rect, onOff->GetRECT());
  EXPECT_EQ(f.gui->ShownMenus()[0].titles, (std::vector<std::string>{"off", "on"}));
  EXPECT_DOUBLE_EQ(onOff->GetValue(), 1.0);
  EXPECT_TRUE(onOff->IsRedraw());
}

TEST(Control, AuxBindingsFollowAndPushTheirParameters) {
  EditorFixture f;
  auto* c = f.Add(new ProbeControl(f.plug.get(), PixelRect(0, 0, 10, 10), EditorTestPlugin::kTime));
  c->AddAuxParam(EditorTestPlugin::kAmount);
  c->AddAuxParam(EditorTestPlugin::kLevel);
  // The result is the position in the order of adding, not the parameter index: kAmount is 0,
  // kLevel is 1, and an unbound parameter gives -1.
  EXPECT_EQ(c->FindAuxParam(EditorTestPlugin::kLevel), 1);
  EXPECT_EQ(c->FindAuxParam(EditorTestPlugin::kShape), -1);
  f.Attach();
  f.gui->Tick();
  f.gui->Tick();  // the attach raised the redraw flag too

  c->ReceivePluginAuxValue(0, 0.5);  // already pushed at attach: unchanged
  EXPECT_FALSE(c->IsDirty());
  // The first argument is that same position, so 1 means kLevel.
  c->ReceivePluginAuxValue(1, 0.25);
  EXPECT_TRUE(c->IsDirty());
  EXPECT_TRUE(c->IsRedraw());

  // Pushes go out in the order of adding and leave out the main parameter, so no kTime event
  // appears.
  c->PushAuxParams();
  EXPECT_EQ(f.plug->TakeEvents(), (std::vector<Event>{{'I', EditorTestPlugin::kAmount, 0.5},
                                                      {'I', EditorTestPlugin::kLevel, 0.25}}));
  // The push reaches the parameter itself, where the normalized 0.25 is stored as the real value
  // -45.
  EXPECT_DOUBLE_EQ(f.plug->GetParam(EditorTestPlugin::kLevel)->Value(), -45.0);
}
