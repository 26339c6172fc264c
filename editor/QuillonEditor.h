// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Quillon's editor: one 406 x 388 surface redrawn at 40 frames per second,
// with the background, four envelope pictures, five value knobs, two shape
// selectors, six switches, the about box, the trigger and reset buttons, the
// signal display, two links and the caption, attached in that order (later
// controls lie on top).

#include "QuillonVersion.h"
#include "editor/CurveDisplay.h"
#include "editor/CustomControls.h"
#include "editor/SignalDisplay.h"

class GraphicsHost;
class PluginBase;

// Settings: the addresses of the two links in the about box.
#ifndef QUILLON_WEBSITE_URL
#define QUILLON_WEBSITE_URL "https://www.example.com/korvel-sound/quillon"
#endif
#ifndef QUILLON_DONATE_URL
#define QUILLON_DONATE_URL "https://donate.example.org/korvel-sound"
#endif

namespace QuillonEditor {

inline constexpr int kWidth = 406;
inline constexpr int kHeight = 388;
inline constexpr int kFPS = 40;
inline constexpr double kSignalSeconds = 2.0;
inline constexpr Color kDisplayColor{255, 64, 64, 64};
inline constexpr const char* kWebsiteURL = QUILLON_WEBSITE_URL;
inline constexpr const char* kDonateURL = QUILLON_DONATE_URL;
inline constexpr const char* kCaption = "korvel sound quillon v" QUILLON_VERSION_TEXT;
inline constexpr const char* kCaptionVST =
    "korvel sound quillon v" QUILLON_VERSION_TEXT "\n(vst plug-in technology by steinberg)";

// Image resources: id, file name (only the base name is looked up in the
// bundle's Resources) and frame count.
struct Resource {
  int id;
  const char* name;
  int frames;
};
inline constexpr Resource kKnobBlue{102, "KSPlugDesign/img/knob_left_darkblue_48.png", 65};
inline constexpr Resource kKnobRed{108, "KSPlugDesign/img/knob_left_red_48.png", 65};
inline constexpr Resource kButtonRed{103, "KSPlugDesign/img/button_red_20.png", 2};
inline constexpr Resource kButtonBlue{104, "KSPlugDesign/img/button_blue_32.png", 2};
inline constexpr Resource kTrioButton{106, "KSPlugDesign/img/trio_button_blue_48.png", 3};
inline constexpr Resource kAboutImage{107, "KSPlugDesign/backgrounds/KSQuillon_About.png", 1};
inline constexpr Resource kBackground{105, "KSPlugDesign/backgrounds/KSQuillon_Background.png", 1};

// The controls the plug-in drives after construction (owned by the graphics host).
struct Controls {
  CurveDisplay* attackCurve = nullptr;
  CurveDisplay* decayCurve = nullptr;
  CurveDisplay* sustainCurve = nullptr;
  CurveDisplay* releaseCurve = nullptr;
  ThreeStatesBitmapControl* trigger = nullptr;
  RadioButtonsControlText* attackShape = nullptr;
  RadioButtonsControlText* releaseShape = nullptr;
  HidingOverlayControl* about = nullptr;
  SignalDisplay* signal = nullptr;
  KnobMultiControlText* knobs[5] = {};
};

// The two text styles of the editor.
TextStyle KnobTextStyle();
TextStyle LabelTextStyle();

// The caption for the plug-in interface the base reports.
const char* CaptionFor(int pluginApi);

// The platform layer the editor draws through.  A bundle or program with a
// window layer installs its maker before it makes the plug-in (the component
// does so when it is loaded); without one the editor draws on the headless
// host, which tests and off-screen programs use.
using GraphicsHostMaker = GraphicsHost* (*)(PluginBase* plug, int width, int height, int fps);
void SetGraphicsHostMaker(GraphicsHostMaker maker);

// Builds the whole editor for the plug-in (whose bundle holds the images),
// fills `controls` and returns the graphics host, not yet handed to the plug-in.
GraphicsHost* Build(PluginBase* plug, const char* bundleID, Controls* controls);

}  // namespace QuillonEditor
