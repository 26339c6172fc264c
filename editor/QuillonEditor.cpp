// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "editor/QuillonEditor.h"

#include <atomic>

#include "core/PluginBase.h"
#include "editor_framework/HeadlessGraphics.h"
#include "model/QuillonModel.h"

namespace QuillonEditor {

namespace {

using Curve = CurveDisplay::Curve;

// The points the curve rules give for the default parameter values.
const Curve kAttackPoints = {{0.7908721f, 1.0f}, {0.8697133f, 1.0f - 0.738f}, {1.0f, 0.0f}};
// y runs downwards, so 0 is the top. Neighbouring stages meet in height: the attack ends at 0
// where the decay starts, and the decay ends at 0.1, which the sustain holds and the release
// starts from.
const Curve kDecayPoints = {{0.0f, 0.0f}, {0.03981072f, 0.1f}, {0.39810717f, 0.1f}};
const Curve kSustainPoints = {{0.0f, 0.1f}, {1.0f, 0.1f}};
const Curve kReleasePoints = {{0.0f, 0.1f}, {0.0503627f, 1.0f}, {0.503627f, 1.0f}};

// Read once per Build, so a maker installed later affects only editors built after it.
std::atomic<GraphicsHostMaker> gMaker{nullptr};

GraphicsHost* NewGraphicsHost(PluginBase* plug) {
  if (GraphicsHostMaker maker = gMaker.load()) return maker(plug, kWidth, kHeight, kFPS);
  return new HeadlessGraphics(plug, kWidth, kHeight, kFPS);
}

BitmapStrip Load(GraphicsHost* gui, const Resource& resource) {
  return gui->LoadBitmapStrip(resource.id, resource.name, resource.frames);
}

CurveDisplay* AddCurve(GraphicsHost* gui, PluginBase* plug, const PixelRect& rect, const Curve& points) {
  // The braces wrap the points in a list of one curve, so later SetPoint calls address it as curve
  // 0.
  auto* display = new CurveDisplay(plug, rect, {points});
  display->SetColor(kDisplayColor);
  gui->AddControl(display);
  return display;
}

struct KnobPlace {
  int param;
  PixelRect rect;
  bool red;
};
// The order here is the order of Controls::knobs, so index 4 is the bottom level. Adding a row
// means changing that array and the loop in Build too. The first four sit 86 pixels apart, like
// the pictures above them.
constexpr KnobPlace kKnobs[5] = {
    {quillon::kAttackTime, {50, 140, 98, 201}, false},   {quillon::kDecayTime, {136, 140, 184, 201}, false},
    {quillon::kSustainLevel, {222, 140, 270, 201}, false}, {quillon::kReleaseTime, {308, 140, 356, 201}, false},
    {quillon::kBottomLevel, {26, 224, 74, 285}, true}};

struct SwitchPlace {
  int param;
  int x, y;
  bool blue;
};
// The three x10 switches start at the right edge of their knobs: x = 98, 184 and 356.
constexpr SwitchPlace kSwitches[6] = {
    {quillon::kVelocity, 144, 232, true},        {quillon::kInverse, 108, 232, true},
    {quillon::kAftertouch, 180, 232, true},      {quillon::kAttackTimeX10, 98, 140, false},
    {quillon::kDecayTimeX10, 184, 140, false},   {quillon::kReleaseTimeX10, 356, 140, false}};

// The trace's columns span kSignalSeconds at the rate the processor sends.
constexpr PixelRect kSignalRect(43, 315, 299, 369);
// 256 columns over 2 seconds make 128 values per second. Changing the width or the time span alone
// stops the build here.
static_assert((kSignalRect.R - kSignalRect.L) / kSignalSeconds == quillon::kTraceValuesPerSecond);

constexpr PixelRect kAboutClickArea(15, 12, 364, 38);
// The selectors' buttons end at x = 319, so their labels reach 383, inside the 406-pixel surface.
constexpr int kLabelExtent = 64;

}  // namespace

void SetGraphicsHostMaker(GraphicsHostMaker maker) { gMaker.store(maker); }

TextStyle KnobTextStyle() {
  return TextStyle(13, Color(255, 85, 85, 85), "Verdana", TextStyle::StyleNormal, TextStyle::AlignCenter, 0,
                   TextStyle::AntiAliased, Color(255, 255, 255, 255), Color(255, 0, 0, 0));
}

TextStyle LabelTextStyle() {
  TextStyle style = KnobTextStyle();
  style.align = TextStyle::AlignLeft;
  return style;
}

const char* CaptionFor(int pluginApi) {
  // Any other interface number gets the plain caption.
  return pluginApi == kApiVST2 || pluginApi == kApiVST3 ? kCaptionVST : kCaption;
}

// The shape selector's label: the parameter's display text for its value.
const char* ShapeLabel(PluginBase* plug, int paramIndex) {
  const Parameter* param = plug->GetParam(paramIndex);
  // The label control copies this text into its own string, so the pointer need not outlive the
  // constructor call.
  return param->DisplayTextFor(param->Value());
}

GraphicsHost* Build(PluginBase* plug, const char* bundleID, Controls* out) {
  GraphicsHost* gui = NewGraphicsHost(plug);
  // Set before the images are loaded, since they are looked up in the bundle's resources.
  gui->SetBundleID(bundleID);

  const BitmapStrip knobBlue = Load(gui, kKnobBlue);
  const BitmapStrip knobRed = Load(gui, kKnobRed);
  const BitmapStrip buttonRed = Load(gui, kButtonRed);
  const BitmapStrip buttonBlue = Load(gui, kButtonBlue);
  const BitmapStrip trio = Load(gui, kTrioButton);
  const BitmapStrip about = Load(gui, kAboutImage);
  gui->DecodeWhenShown(about);  // hidden until the user opens it
  // The background has to be the first control, because the loop that fills the about box's hide
  // list skips index 0.
  gui->SetBackgroundImage(kBackground.id, kBackground.name);

  // The four pictures are 62 pixels square. Their rectangles leave 61 steps between the first and
  // last column, which DrawCurve scales by.
  out->attackCurve = AddCurve(gui, plug, PixelRect(43, 51, 105, 113), kAttackPoints);
  out->decayCurve = AddCurve(gui, plug, PixelRect(129, 51, 191, 113), kDecayPoints);
  out->sustainCurve = AddCurve(gui, plug, PixelRect(215, 51, 277, 113), kSustainPoints);
  out->releaseCurve = AddCurve(gui, plug, PixelRect(301, 51, 363, 113), kReleasePoints);

  const TextStyle knobText = KnobTextStyle();
  for (int i = 0; i < 5; ++i) {
    const KnobPlace& place = kKnobs[i];
    auto* knob = new KnobMultiControlText(plug, place.rect, place.param, place.red ? knobRed : knobBlue, knobText);
    // The unit is off by default in the knob, so it is switched on for all five.
    knob->SetShowUnit(true);
    gui->AddControl(knob);
    out->knobs[i] = knob;
  }

  const TextStyle labelText = LabelTextStyle();
  out->attackShape = new RadioButtonsControlText(
      plug, PixelRect(259, 228, 319, 248), quillon::kAttackShape, 3, buttonRed, RadioButtonsControl::kHorizontal,
      false, RadioButtonsControlText::kLabelRight, kLabelExtent, labelText, ShapeLabel(plug, quillon::kAttackShape));
  gui->AddControl(out->attackShape);
  out->releaseShape = new RadioButtonsControlText(
      plug, PixelRect(259, 248, 319, 268), quillon::kReleaseShape, 3, buttonRed, RadioButtonsControl::kHorizontal,
      false, RadioButtonsControlText::kLabelRight, kLabelExtent, labelText, ShapeLabel(plug, quillon::kReleaseShape));
  gui->AddControl(out->releaseShape);

  for (const SwitchPlace& place : kSwitches)
    gui->AddControl(new SwitchControl(plug, place.x, place.y, place.param, place.blue ? buttonBlue : buttonRed));

  // The about box hides everything attached so far except the background.
  out->about = new HidingOverlayControl(plug, 0, 0, about, kAboutClickArea);
  // Must run after the curves, knobs, selectors and switches are attached and before the about box
  // itself is, or the box would hide itself. The trigger, reset button and signal display come
  // later, so they stay off the list and lie above the image.
  for (int i = 1; i < gui->NControls(); ++i) out->about->AddToHide(gui->GetControl(i));
  gui->AddControl(out->about);

  out->trigger = new ThreeStatesBitmapControl(plug, 308, 318, quillon::kTrigger, trio, Blend::BlendNone);
  gui->AddControl(out->trigger);
  gui->AddControl(new ContactControl(plug, 356, 346, quillon::kReset, buttonRed));
  out->signal = new SignalDisplay(plug, kSignalRect, kSignalSeconds);
  out->signal->SetColor(kDisplayColor);
  gui->AddControl(out->signal);

  // The about box's own controls, hidden until it opens.
  Control* shownWithAbout[] = {
      new URLControl(plug, PixelRect(67, 158, 339, 178), kWebsiteURL),
      new URLControl(plug, PixelRect(299, 208, 324, 227), kDonateURL),
      new TextControl(plug, PixelRect(0, 257, 406, 272), knobText, CaptionFor(plug ? plug->GetPluginApi() : kApiAU))};
  // Each control goes to the about box, which merely refers to it, and to the graphics host, which
  // owns it. Hiding it here matches the box's closed state; the first click on the box then
  // reveals it. Attaching after the box puts these controls on top of its image.
  for (Control* control : shownWithAbout) {
    out->about->AddToShow(control);
    control->SetHidden(true);
    gui->AddControl(control);
  }
  return gui;
}

}  // namespace QuillonEditor
