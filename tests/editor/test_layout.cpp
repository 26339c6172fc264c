// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Quillon's editor as built by the plug-in: the control list, the images, the
// mouse on the headless host, and screenshots checked with pixel probes.

#include <gtest/gtest.h>

#include <typeinfo>

#include "core/FourCC.h"
#include "editor/QuillonEditor.h"
#include "editor_framework/LibraryControls.h"
#include "tests/editor/QuillonEditorHarness.h"
#include "tests/host_au/AUTestUnit.h"

namespace {

// One expected row of the editor's control list. A param of -1 marks a control bound to no
// parameter, and rect runs left, top, right, bottom in editor pixels.
struct Placed {
  int index;
  const char* type;
  int param;
  PixelRect rect;
};

// Gives the type name of T in the same form as typeid(*control).name(), so the layout test can
// compare a table row with the class of a live control.
template <class T>
const char* Name() {
  return typeid(T).name();
}

}  // namespace

TEST(EditorLayout, ControlsInOrderWithTheirRectangles) {
  QuillonEditorHarness e;
  GraphicsHost* gui = e.gui;
  EXPECT_EQ(gui->Width(), 406);
  EXPECT_EQ(gui->Height(), 388);
  EXPECT_EQ(gui->FPS(), 40);
  EXPECT_STREQ(gui->GetBundleID(), Quillon::kBundleID);
  // The count is asserted first because the rows below index up to 24; a wrong count ends the test
  // before those lookups.
  ASSERT_EQ(gui->NControls(), 25);

  // Index order matters beyond this test: other tests address the same controls by bare numbers,
  // such as 5 to 9 for the knobs, 15 for the attack x10 switch and 22 to 24 for the about box's
  // links and caption.
  const Placed placed[] = {
      {0, Name<BitmapControl>(), -1, {0, 0, 406, 388}},
      {1, Name<CurveDisplay>(), -1, {43, 51, 105, 113}},
      {2, Name<CurveDisplay>(), -1, {129, 51, 191, 113}},
      {3, Name<CurveDisplay>(), -1, {215, 51, 277, 113}},
      {4, Name<CurveDisplay>(), -1, {301, 51, 363, 113}},
      {5, Name<KnobMultiControlText>(), Quillon::kAttackTime, {50, 140, 98, 201}},
      {6, Name<KnobMultiControlText>(), Quillon::kDecayTime, {136, 140, 184, 201}},
      {7, Name<KnobMultiControlText>(), Quillon::kSustainLevel, {222, 140, 270, 201}},
      {8, Name<KnobMultiControlText>(), Quillon::kReleaseTime, {308, 140, 356, 201}},
      {9, Name<KnobMultiControlText>(), Quillon::kBottomLevel, {26, 224, 74, 285}},
      {10, Name<RadioButtonsControlText>(), Quillon::kAttackShape, {259, 228, 383, 248}},
      {11, Name<RadioButtonsControlText>(), Quillon::kReleaseShape, {259, 248, 383, 268}},
      {12, Name<SwitchControl>(), Quillon::kVelocity, {144, 232, 176, 264}},
      {13, Name<SwitchControl>(), Quillon::kInverse, {108, 232, 140, 264}},
      {14, Name<SwitchControl>(), Quillon::kAftertouch, {180, 232, 212, 264}},
      {15, Name<SwitchControl>(), Quillon::kAttackTimeX10, {98, 140, 118, 160}},
      {16, Name<SwitchControl>(), Quillon::kDecayTimeX10, {184, 140, 204, 160}},
      {17, Name<SwitchControl>(), Quillon::kReleaseTimeX10, {356, 140, 376, 160}},
      {18, Name<HidingOverlayControl>(), -1, {0, 0, 406, 388}},
      {19, Name<ThreeStatesBitmapControl>(), Quillon::kTrigger, {308, 318, 356, 366}},
      {20, Name<ContactControl>(), Quillon::kReset, {356, 346, 376, 366}},
      {21, Name<SignalDisplay>(), -1, {43, 315, 299, 369}},
      {22, Name<URLControl>(), -1, {67, 158, 339, 178}},
      {23, Name<URLControl>(), -1, {299, 208, 324, 227}},
      {24, Name<TextControl>(), -1, {0, 257, 406, 272}},
  };
  for (const Placed& p : placed) {
    Control* control = gui->GetControl(p.index);
    ASSERT_NE(control, nullptr) << p.index;
    // The typeid of the dereferenced pointer is that of the object's own class, so a control of a
    // derived class would fail here. The null check above must come first.
    EXPECT_STREQ(typeid(*control).name(), p.type) << p.index;
    EXPECT_EQ(control->ParamIdx(), p.param) << p.index;
    EXPECT_EQ(control->GetRECT(), p.rect) << p.index;
    EXPECT_EQ(control->IsHidden(), p.index >= 22) << p.index;  // only the about box's own are hidden
  }

  // The about box hides 1 to 17 and shows 22 to 24.
  auto* about = e.At<HidingOverlayControl>(kAbout);
  // Sizes are asserted before the entries are indexed. Entry 0 is control 1 and entry 16 is
  // control 17; controls 19 to 21 (trigger, reset, trace) stand in neither list, so they stay in
  // use while the about box is open.
  ASSERT_EQ(about->ControlsToHide().size(), 17u);
  for (int i = 0; i < 17; ++i) EXPECT_EQ(about->ControlsToHide()[i], gui->GetControl(i + 1));
  ASSERT_EQ(about->ControlsToShow().size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(about->ControlsToShow()[i], gui->GetControl(22 + i));
  // The area a click must hit to open the about box: the mouse test opens it at (20, 20), while
  // (200, 300) lies far below the bottom edge at 38.
  EXPECT_EQ(about->HiddenArea(), PixelRect(15, 12, 364, 38));

  // Links are example addresses; the caption is the Audio Unit build's single line.
  EXPECT_STREQ(e.At<URLControl>(kWebsite)->GetURL(), QuillonEditor::kWebsiteURL);
  EXPECT_NE(std::string(e.At<URLControl>(kWebsite)->GetURL()).find("example.com"), std::string::npos);
  EXPECT_NE(std::string(e.At<URLControl>(kDonate)->GetURL()).find("example.org"), std::string::npos);
  EXPECT_EQ(e.At<TextControl>(kCaption)->GetText(), "korvel sound quillon v1.0.0");
  // The defaults' display texts (attack shape 1, release shape 0).
  EXPECT_EQ(e.At<RadioButtonsControlText>(kAttackSelector)->GetLabel(), "[analog 1]");
  // The two selectors number their shapes differently: "[analog 1]" is value 1 for the attack but
  // value 0 for the release.
  EXPECT_EQ(e.At<RadioButtonsControlText>(kReleaseSelector)->GetLabel(), "[analog 1]");
  for (int i = 5; i <= 9; ++i) EXPECT_TRUE(e.At<KnobMultiControlText>(i)->GetShowUnit()) << i;
}

TEST(EditorLayout, CaptionByPluginInterface) {
  EXPECT_STREQ(QuillonEditor::CaptionFor(kApiAU), "korvel sound quillon v1.0.0");
  EXPECT_STREQ(QuillonEditor::CaptionFor(kApiVST2),
               "korvel sound quillon v1.0.0\n(vst plug-in technology by steinberg)");
  // EXPECT_STREQ compares the characters, not the pointers, so VST3 must give the same two-line
  // text as VST2.
  EXPECT_STREQ(QuillonEditor::CaptionFor(kApiVST3), QuillonEditor::CaptionFor(kApiVST2));
  EXPECT_STREQ(QuillonEditor::CaptionFor(kApiAAX), "korvel sound quillon v1.0.0");
  EXPECT_STREQ(QuillonEditor::CaptionFor(kApiLV2), "korvel sound quillon v1.0.0");
}

TEST(EditorLayout, ImagesComeFromTheBundle) {
  QuillonEditorHarness e;
  struct Image {
    int index;
    int width, height, frames;
  };
  // Height is that of the whole strip with its frames stacked vertically, while width is that of
  // one frame. The trigger's 144 rows in 3 frames make 48 rows each, matching its 48 by 48
  // rectangle.
  const Image images[] = {
      {kBackground, 406, 388, 1}, {kAttackKnob, 48, 48 * 65, 65}, {kBottomKnob, 48, 48 * 65, 65},
      {kVelocitySwitch, 32, 64, 2}, {15, 20, 40, 2},           {kTrigger, 48, 144, 3},
      {kAbout, 406, 388, 1},      {kReset, 20, 40, 2},
  };
  for (const Image& image : images) {
    BitmapStrip strip;
    // The table mixes bitmap controls and knobs, so each index is tried as both classes and the
    // non-null result supplies the strip.
    if (auto* bitmap = e.At<BitmapControl>(image.index)) strip = bitmap->GetStrip();
    if (auto* knob = e.At<KnobMultiControlText>(image.index)) strip = knob->GetStrip();
    ASSERT_NE(strip.image, nullptr) << image.index;
    EXPECT_EQ(strip.width, image.width) << image.index;
    EXPECT_EQ(strip.height, image.height) << image.index;
    EXPECT_EQ(strip.frames, image.frames) << image.index;
  }
}

TEST(EditorMouse, AboutBoxOpensOnlyFromItsAreaAndClosesOnAClick) {
  QuillonEditorHarness e;
  auto* about = e.At<HidingOverlayControl>(kAbout);
  e.Click(200, 300);  // outside the hidden-state area
  e.gui->Tick();
  EXPECT_FALSE(about->IsShown());

  e.Click(20, 20);
  e.gui->Tick();
  EXPECT_TRUE(about->IsShown());
  for (int i = 1; i <= 17; ++i) EXPECT_TRUE(e.gui->GetControl(i)->IsHidden()) << i;
  for (int i = 22; i <= 24; ++i) EXPECT_FALSE(e.gui->GetControl(i)->IsHidden()) << i;

  // The trigger and reset buttons still work with the about box open.
  e.gui->MouseDown(330, 340, MouseModifiers(true));
  // Press and release are sent separately here, because Click does both at once and the held state
  // could not be seen in between.
  EXPECT_TRUE(e.h.plugin.TriggerHeld());
  e.gui->MouseUp(330, 340, MouseModifiers(true));
  EXPECT_FALSE(e.h.plugin.TriggerHeld());
  // Reset is momentary: the parameter is 1 only while the button is down and returns to 0 on
  // release. The point (366, 356) is the centre of its rectangle.
  e.gui->MouseDown(366, 356, MouseModifiers(true));
  EXPECT_EQ(e.h.plugin.GetParam(Quillon::kReset)->Value(), 1.0);
  e.gui->MouseUp(366, 356, MouseModifiers(true));
  EXPECT_EQ(e.h.plugin.GetParam(Quillon::kReset)->Value(), 0.0);

  // The links open their addresses.
  e.Click(100, 168);
  // The second point falls in the smaller link's rectangle, 299 to 324 by 208 to 227. The list
  // compared below is ordered, so the website must be opened before the donation address.
  e.Click(310, 215);
  EXPECT_EQ(e.gui->OpenedAddresses(),
            (std::vector<std::string>{QuillonEditor::kWebsiteURL, QuillonEditor::kDonateURL}));
  // A click taken by a link must not also count as the click that closes the box.
  EXPECT_TRUE(about->IsShown());

  // This point is outside the trigger, reset, trace, link and caption rectangles, and controls 1
  // to 17 are hidden, so the click is left to the overlay.
  e.Click(200, 100);  // anywhere else on the image closes it
  e.gui->Tick();
  EXPECT_FALSE(about->IsShown());
  for (int i = 1; i <= 17; ++i) EXPECT_FALSE(e.gui->GetControl(i)->IsHidden()) << i;
  for (int i = 22; i <= 24; ++i) EXPECT_TRUE(e.gui->GetControl(i)->IsHidden()) << i;
}

TEST(EditorMouse, ShapeButtonsSetTheParameterAndTheLabel) {
  struct Case {
    int selector;
    int x, y;
    int param;
    double value;
    const char* label;
  };
  // The buttons are 20 pixels wide from x = 259: 265 is 6 pixels in and hits button 0, 285 is 26
  // in and hits button 1, 305 is 46 in and hits button 2. The labels of the first two are swapped
  // between attack and release.
  const Case cases[] = {
      {kAttackSelector, 265, 235, Quillon::kAttackShape, 0, "[analog 2]"},
      {kAttackSelector, 285, 235, Quillon::kAttackShape, 1, "[analog 1]"},
      {kAttackSelector, 305, 235, Quillon::kAttackShape, 2, "[digital]"},
      {kReleaseSelector, 265, 255, Quillon::kReleaseShape, 0, "[analog 1]"},
      {kReleaseSelector, 285, 255, Quillon::kReleaseShape, 1, "[analog 2]"},
      {kReleaseSelector, 305, 255, Quillon::kReleaseShape, 2, "[digital]"},
  };
  QuillonEditorHarness e;
  // One harness serves all rows, so each click starts from the state the previous row left.
  for (const Case& c : cases) {
    e.Click(c.x, c.y);
    EXPECT_EQ(e.h.plugin.GetParam(c.param)->Value(), c.value) << c.label;
    EXPECT_EQ(e.At<RadioButtonsControlText>(c.selector)->GetLabel(), c.label) << c.x;
  }
  // A click on a label is not taken by the selector.
  EXPECT_NE(e.gui->FindControlAt(340, 238), kAttackSelector);
}

TEST(EditorMouse, KnobDragReachesTheHostWithPairedGestures) {
  // Through the host path: the unit opened from a registered entry, gestures
  // and values heard by an Audio Unit event listener.
  struct Heard {
    // Event types in order of arrival, filled through the listener's context pointer; the order is
    // what the checks at the end rely on.
    std::vector<AudioUnitEventType> types;
  } heard;
  TestUnit unit;
  auto* gui = dynamic_cast<HeadlessGraphics*>(unit.Plug()->Editor());
  ASSERT_NE(gui, nullptr);
  gui->AttachView(nullptr);
  AUEventListenerRef listener = nullptr;
  // The lambda captures nothing so that it converts to the plain function pointer the listener
  // takes; the recording object comes in as context instead.
  auto proc = [](void* context, void*, const AudioUnitEvent* event, UInt64, AudioUnitParameterValue) {
    static_cast<Heard*>(context)->types.push_back(event->mEventType);
  };
  // Both zeros ask for no notification delay and no merging of close value changes.
  ASSERT_EQ(AUEventListenerCreate(proc, &heard, nullptr, nullptr, 0.0f, 0.0f, &listener), noErr);
  // Each event type needs its own registration. These are the three the checks below name: value
  // change, gesture begin and gesture end.
  for (AudioUnitEventType type : {0u, 1u, 2u}) {
    AudioUnitEvent event;
    // The argument is a union of which only the parameter member is filled, so the rest is cleared
    // first.
    std::memset(&event, 0, sizeof(event));
    event.mEventType = type;
    event.mArgument.mParameter = {unit.unit, Quillon::kSustainLevel, kAudioUnitScope_Global, 0};
    ASSERT_EQ(AUEventListenerAddEventType(listener, nullptr, &event), noErr);
  }
  const float before = unit.Param(Quillon::kSustainLevel);
  // The drag starts inside the sustain knob, rises 30 pixels to y = 130, then ends at 600, which
  // is 440 below the start and past the editor's height of 388. The net movement is downward, so
  // the value must end lower.
  gui->MouseDown(240, 160, MouseModifiers(true));
  gui->MouseDrag(240, 150, MouseModifiers(true));
  gui->MouseDrag(240, 130, MouseModifiers(true));
  gui->MouseDrag(240, 600, MouseModifiers(true));  // outside the editor: still the knob's
  gui->MouseUp(240, 600, MouseModifiers(true));
  EXPECT_LT(unit.Param(Quillon::kSustainLevel), before);
  // The shortest valid sequence is one begin, one value change and one end. Asserting it also
  // keeps front() and back() below from reading an empty vector.
  ASSERT_GE(heard.types.size(), 3u);
  EXPECT_EQ(heard.types.front(), kAudioUnitEvent_BeginParameterChangeGesture);
  EXPECT_EQ(heard.types.back(), kAudioUnitEvent_EndParameterChangeGesture);
  // Only value changes may stand between the first and last event, so the whole drag, including
  // the part outside the editor, is a single gesture.
  for (std::size_t i = 1; i + 1 < heard.types.size(); ++i)
    EXPECT_EQ(heard.types[i], kAudioUnitEvent_ParameterValueChange) << i;
  // The listener holds the address of heard, so it is disposed of before that object goes out of
  // scope.
  AUListenerDispose(listener);
}

// ---- Screenshots, checked with pixel probes ----

TEST(EditorScreens, DefaultAboutAndDigitalInverse) {
  QuillonEditorHarness e;
  e.Save("editor_default.png");
  // This copy is the reference for the rest of the test: later states are compared with it, and
  // undoing a change must bring it back exactly.
  const auto defaults = e.CopyFrame();

  // Every control was painted: the knob areas differ from the bare background.
  auto* background = e.At<BitmapControl>(kBackground);
  ASSERT_NE(background->GetStrip().image, nullptr);
  const RasterBitmap& plain = *background->GetStrip().image;
  for (int i = 5; i <= 9; ++i)
    EXPECT_GT(QuillonEditorHarness::Differences(*defaults, plain, e.gui->GetControl(i)->GetRECT()), 100) << i;

  // A knob's frame changes when its value changes.
  const PixelRect attackKnob(50, 140, 98, 188);
  e.SetFromHost(Quillon::kAttackTime, 900);
  e.gui->Tick();
  EXPECT_GT(QuillonEditorHarness::Differences(*e.CopyFrame(), *defaults, attackKnob), 20);
  // Setting 20 restores the default attack time, so the full-frame comparison below must find no
  // differing pixel.
  e.SetFromHost(Quillon::kAttackTime, 20);
  e.gui->Tick();
  // A control may ask for a second paint during its first, so a second tick lets the picture
  // settle before an exact comparison.
  e.gui->Tick();
  EXPECT_EQ(QuillonEditorHarness::Differences(*e.CopyFrame(), *defaults, PixelRect(0, 0, 406, 388)), 0);

  // The about image covers the controls above the monitor; the monitor stays.
  e.Click(20, 20);
  e.gui->Tick();
  e.gui->Tick();
  e.Save("editor_about.png");
  const auto aboutFrame = e.CopyFrame();
  auto* aboutImage = e.At<BitmapControl>(kAbout)->GetStrip().image;
  ASSERT_NE(aboutImage, nullptr);
  // Samples of the attack knob, the attack shape buttons and the inverse switch must equal the
  // about image itself. The last one stops at row 256, since the caption painted over the image
  // starts at 257.
  for (const PixelRect& r : {PixelRect(50, 140, 98, 188), PixelRect(259, 228, 319, 248), PixelRect(108, 232, 140, 256)})
    EXPECT_EQ(QuillonEditorHarness::Differences(*aboutFrame, *aboutImage, r), 0) << r.L << "," << r.T;
  EXPECT_EQ(QuillonEditorHarness::Differences(*aboutFrame, *defaults, PixelRect(43, 315, 299, 369)), 0);
  EXPECT_GT(QuillonEditorHarness::Differences(*aboutFrame, *defaults, PixelRect(0, 257, 406, 272)), 50);
  e.Click(200, 100);
  e.gui->Tick();
  e.gui->Tick();
  EXPECT_EQ(QuillonEditorHarness::Differences(*e.CopyFrame(), *defaults, PixelRect(0, 0, 406, 388)), 0);

  // "[digital]" shapes and "inverse": the pictures flip, the labels change.
  e.Click(305, 235);
  e.Click(305, 255);
  // The two clicks above choose "[digital]" for attack and release; this one hits the centre of
  // the inverse switch.
  e.Click(124, 248);
  EXPECT_EQ(e.h.plugin.GetParam(Quillon::kInverse)->Value(), 1.0);
  e.gui->Tick();
  e.gui->Tick();
  e.Save("editor_digital_inverse.png");
  const auto flipped = e.CopyFrame();
  // The sustain line moves from row 0.1 of its display to row 0.9.
  const PixelRect sustain(215, 51, 277, 113);
  // The display is 62 rows high, so 0 to 1 spans 61 steps: 0.1 gives 6.1, cut to 6, hence row 57,
  // and 0.9 gives 54.9, cut to 54, hence row 105.
  const int upper = 51 + static_cast<int>(0.1f * 61), lower = 51 + static_cast<int>(0.9f * 61);
  // Tells the curve's line from the display around it by the red channel alone.
  auto dark = [](const RasterBitmap& bitmap, int x, int y) { return RasterRed(bitmap.Row(y)[x]) < 140; };
  // Both rows are probed in both frames, so the line must have moved; an extra line or one left
  // behind would fail. Column 246 is the middle of the display.
  EXPECT_TRUE(dark(*defaults, 246, upper));
  EXPECT_FALSE(dark(*defaults, 246, lower));
  EXPECT_FALSE(dark(*flipped, 246, upper));
  EXPECT_TRUE(dark(*flipped, 246, lower));
  // The last rectangle starts at x = 320, just right of the shape buttons, so it covers the two
  // selectors' labels and not the buttons.
  for (const PixelRect& r : {PixelRect(43, 51, 105, 113), PixelRect(129, 51, 191, 113), sustain,
                             PixelRect(301, 51, 363, 113), PixelRect(320, 231, 406, 268)})
    EXPECT_GT(QuillonEditorHarness::Differences(*flipped, *defaults, r), 10);
}

TEST(EditorScreens, PlayingLightsTheTriggerAndScrollsTheTrace) {
  QuillonEditorHarness e;
  const auto idle = e.CopyFrame();
  e.h.NoteOn(0);
  e.h.ProcessFor(44100);
  e.gui->Tick();
  const auto playing = e.CopyFrame();
  EXPECT_GT(QuillonEditorHarness::Differences(*playing, *idle, PixelRect(308, 318, 356, 366)), 100);
  EXPECT_GT(QuillonEditorHarness::Differences(*playing, *idle, PixelRect(43, 315, 299, 369)), 100);
  // 0.4 is the trigger's value while a note sounds; the host path test below expects 0.0 before
  // the note and after its release.
  EXPECT_EQ(e.At<ThreeStatesBitmapControl>(kTrigger)->GetValue(), 0.4);
}

TEST(EditorScreens, AnIdleEditorPaintsNothingUntilTheTraceMoves) {
  QuillonEditorHarness e;
  e.gui->Tick();  // the controls that asked for a second paint at the first have it
  // Nothing played: the trace scrolls flat and the trigger stays dark, frame after frame.
  for (int frame = 0; frame < 5; ++frame) {
    e.h.ProcessFor(1102);  // a 40th of a second
    PixelRect area;
    // The dirty area is asked for before Tick, so that the check sees what the tick is about to
    // find. Both must report nothing to paint.
    EXPECT_FALSE(e.gui->CollectDirtyArea(&area)) << frame;
    EXPECT_FALSE(e.gui->Tick()) << frame;
  }
  // A note moves the trace: the very next frame paints, and shows what a full redraw shows.
  e.h.NoteOn(0);
  // At 128 trace values a second, 344 samples are about one value (44100 / 128 = 344.5), so a
  // single new value must be enough to cause a paint.
  e.h.ProcessFor(344);
  EXPECT_TRUE(e.gui->Tick());
  const auto shown = e.CopyFrame();
  // A full redraw must match the partial paint before it; any difference would mean the partial
  // paint had left stale pixels.
  e.gui->SetAllControlsDirty();
  EXPECT_TRUE(e.gui->Tick());
  EXPECT_EQ(QuillonEditorHarness::Differences(*e.CopyFrame(), *shown, PixelRect(0, 0, 406, 388)), 0);
}

// Through the host path: formats, a render callback and MIDI sent with the
// Audio Unit calls, rendered with AudioUnitRender.
TEST(EditorHostPath, RenderingWithNotesLightsTheTriggerAndScrollsTheTrace) {
  TestUnit unit;
  auto* gui = dynamic_cast<GraphicsHost*>(unit.Plug()->Editor());
  ASSERT_NE(gui, nullptr);
  auto* trigger = dynamic_cast<ThreeStatesBitmapControl*>(gui->GetControl(kTrigger));
  auto* signal = dynamic_cast<SignalDisplay*>(gui->GetControl(kSignal));
  ASSERT_NE(trigger, nullptr);
  ASSERT_NE(signal, nullptr);
  // Formats, slice size and render callback are all set before AudioUnitInitialize, since an Audio
  // Unit takes its stream configuration while uninitialized.
  for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
    ASSERT_EQ(unit.Set(kAudioUnitProperty_StreamFormat, scope, 0, FloatFormat(2)), noErr);
  // Must be no smaller than the 512 frames each render call asks for, or the unit may refuse the
  // slice.
  ASSERT_EQ(unit.Set(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, UInt32(512)), noErr);
  // Feeds a constant 0.5 to each channel, so the input is never silent and does not vary with
  // time.
  auto feed = [](void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                 AudioBufferList* list) -> OSStatus {
    for (UInt32 b = 0; b < list->mNumberBuffers; ++b)
      for (UInt32 i = 0; i < frames; ++i) static_cast<float*>(list->mBuffers[b].mData)[i] = 0.5f;
    return noErr;
  };
  const AURenderCallbackStruct callback = {feed, nullptr};
  ASSERT_EQ(unit.Set(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, callback), noErr);
  ASSERT_EQ(AudioUnitInitialize(unit.unit), noErr);

  std::vector<float> left(512), right(512);
  // The clock is passed by pointer so that successive calls continue one timeline: 4 blocks leave
  // it at 2048, where the next call starts. A failed ASSERT inside leaves only this lambda, not
  // the test.
  auto render = [&](int blocks, Float64* time) {
    for (int i = 0; i < blocks; ++i) {
      BufferList list(2);
      // One channel per buffer; the size is in bytes, 512 samples of 4 bytes each.
      list[0] = {1, 512 * 4, left.data()};
      list[1] = {1, 512 * 4, right.data()};
      AudioUnitRenderActionFlags flags = 0;
      const AudioTimeStamp stamp = SampleTime(*time);
      ASSERT_EQ(AudioUnitRender(unit.unit, &flags, &stamp, 0, 512, list.List()), noErr);
      *time += 512;
    }
  };
  Float64 time = 0;
  render(4, &time);
  // No Tick is called in this test: the values are read from the controls straight after
  // rendering.
  EXPECT_EQ(trigger->GetValue(), 0.0);
  ASSERT_EQ(MusicDeviceMIDIEvent(unit.unit, 0x90, 60, 100, 0), noErr);
  // 87 blocks of 512 are 44544 samples, just over the 44100 of one second.
  render(87, &time);  // a second of audio: 128 values on the display
  EXPECT_EQ(trigger->GetValue(), 0.4);
  int shown = 0;
  for (double v : signal->GetHistory()) shown += v > 0.5;
  // Allows eight of the 128 values to be low, which leaves room for the rise at the start of the
  // note.
  EXPECT_GE(shown, 120);
  ASSERT_EQ(MusicDeviceMIDIEvent(unit.unit, 0x80, 60, 0, 0), noErr);
  // 20 blocks are 10240 samples, about 0.23 seconds or 29 trace values, within which the release
  // must reach exactly zero.
  render(20, &time);
  EXPECT_EQ(trigger->GetValue(), 0.0);
  EXPECT_EQ(signal->GetHistory().back(), 0.0);
}

// The Cocoa view follows the system version of the graphics host in use: the
// headless host (no window system) reports none, so only the Carbon view
// component is listed; in the bundle the window layer's version offers it
// (tests/component).
TEST(EditorHostPath, ViewPropertiesFollowTheGraphicsHost) {
  TestUnit unit;
  // The expectations below hold only for the headless host, so the test stops if the unit opened
  // with another one.
  ASSERT_NE(dynamic_cast<HeadlessGraphics*>(unit.Plug()->Editor()), nullptr);
  ComponentDescription view = {};
  EXPECT_EQ(unit.Get(kAudioUnitProperty_GetUIComponentList, kAudioUnitScope_Global, 0, &view), noErr);
  EXPECT_EQ(view.componentSubType, FourCC("Ksqn"));
  AudioUnitCocoaViewInfo cocoa = {};
  // The property must be refused outright, not answered with an empty record. The cast gives both
  // sides of the comparison the same type.
  EXPECT_EQ(unit.Get(kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &cocoa),
            OSStatus(kAudioUnitErr_InvalidProperty));
}
