// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The editor's own specialisations of stock controls:
//   ThreeStatesBitmapControl  the trigger button: dark, lit while the envelope runs, pressed
//   HidingOverlayControl      the about box: an image that hides one list of controls and shows another
//   RadioButtonsControlText   radio buttons with a text label beside them
//   KnobMultiControlText      a film-strip knob with the value and unit written under it

#include <mutex>
#include <string>
#include <vector>

#include "editor_framework/StockControls.h"

// Three frames: value 0 dark (frame 1), 0.4 lit (frame 2), 1.0 pressed (frame 3).
// A press reports 1.0 and a release 0.4 to the plug-in; LightUp and LightOff,
// called by the plug-in after every audio block, move between dark and lit
// without reporting and never touch a pressed button.
//
// Threads: LightUp and LightOff run on the audio thread while the mouse
// handlers run on the user-interface thread.  The value is the control's
// atomic; the two lights change it only by compare-and-swap from the value
// they tested, so a press that lands in between is never overwritten.
class ThreeStatesBitmapControl : public BitmapControl {
public:
  static constexpr double kDark = 0.0;
  static constexpr double kLit = 0.4;
  static constexpr double kPressed = 1.0;

  ThreeStatesBitmapControl(PluginBase* plug, int x, int y, int paramIdx, const BitmapStrip& strip,
                           int blendMethod = Blend::BlendNone);
  void MouseDown(int x, int y, const MouseModifiers& mod) override;
  void MouseUp(int x, int y, const MouseModifiers& mod) override;
  void MouseDoubleClick(int x, int y, const MouseModifiers& mod) override { MouseDown(x, y, mod); }

  // A dark button (below 0.2) becomes lit.  Allocation- and wait-free.
  void LightUp();
  // A lit button (below 0.8) becomes dark.  Allocation- and wait-free.
  void LightOff();

private:
  // value := to when it is below `below`; marks the control dirty if it changed.
  void LightTo(double below, double to);
};

// While its value is below 0.5 it draws nothing and takes clicks only in its
// hidden-state area; a click there shows the image over the editor, hides the
// controls of one list and shows those of the other, and the next click on the
// image undoes both.  The lists do not own their controls.
class HidingOverlayControl : public BitmapControl {
public:
  HidingOverlayControl(PluginBase* plug, int x, int y, const BitmapStrip& strip, const PixelRect& hiddenArea);
  void MouseDown(int x, int y, const MouseModifiers& mod) override;
  bool Paint(GraphicsHost* graphics) override;

  void AddToHide(Control* control) { mToHide.push_back(control); }
  void AddToShow(Control* control) { mToShow.push_back(control); }
  const std::vector<Control*>& ControlsToHide() const { return mToHide; }
  const std::vector<Control*>& ControlsToShow() const { return mToShow; }
  const PixelRect& HiddenArea() const { return mHiddenArea; }
  bool IsShown() const { return GetValue() >= 0.5; }

private:
  PixelRect mHiddenArea;
  std::vector<Control*> mToHide;
  std::vector<Control*> mToShow;
};

// Radio buttons laid out in the given rectangle, with a label drawn beside
// them on one side; the drawing rectangle grows by the label's extent while
// clicks are taken only on the buttons' rectangle.
//
// Threads: the plug-in sets the label from its parameter handler on whichever
// thread changed a parameter; a small lock of the control's own guards the
// text (held only to compare, swap or copy it).
class RadioButtonsControlText : public RadioButtonsControl {
public:
  enum LabelPosition : int { kLabelLeft = 0, kLabelAbove = 1, kLabelRight = 2, kLabelBelow = 3 };

  RadioButtonsControlText(PluginBase* plug, const PixelRect& rect, int paramIdx, int nButtons,
                          const BitmapStrip& strip, int direction, bool reverse, int labelPosition,
                          int labelExtent, const TextStyle& style, const char* label);
  bool Paint(GraphicsHost* graphics) override;

  // Marks the control dirty and replaces the label, unless it is unchanged.
  void SetLabel(const char* text);
  std::string GetLabel() const;
  const PixelRect& GetLabelRECT() const { return mLabelRECT; }

private:
  mutable std::mutex mLabelLock;
  std::string mLabel;
  PixelRect mLabelRECT;
};

// A knob whose rectangle holds the strip's frame at the top and a text strip
// as high as the text size along the bottom, where the bound parameter's
// value (and unit) is written.  A click on the text opens the value prompt.
class KnobMultiControlText : public KnobControl {
public:
  static constexpr Color kTextColor{255, 85, 85, 85};
  static constexpr Color kGrayedTextColor{255, 200, 200, 200};

  KnobMultiControlText(PluginBase* plug, const PixelRect& rect, int paramIdx, const BitmapStrip& strip,
                       const TextStyle& style);
  void MouseDown(int x, int y, const MouseModifiers& mod) override;
  bool Paint(GraphicsHost* graphics) override;
  void SetGrayed(bool gray) override;

  void SetShowUnit(bool show) { mShowUnit = show; }
  bool GetShowUnit() const { return mShowUnit; }
  const PixelRect& GetTextRECT() const { return mTextRECT; }
  const PixelRect& GetKnobRECT() const { return mKnobRECT; }
  const BitmapStrip& GetStrip() const { return mBitmap; }
  // The text Paint writes: the value as the host shows it, then the unit when shown.
  std::string ValueText() const;

private:
  PixelRect mTextRECT;
  PixelRect mKnobRECT;
  BitmapStrip mBitmap;
  bool mShowUnit = false;
};
