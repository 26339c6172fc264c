// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "editor/CustomControls.h"

#include "core/Parameter.h"
#include "editor_framework/GraphicsHost.h"

// ---- ThreeStatesBitmapControl -------------------------------------------------

ThreeStatesBitmapControl::ThreeStatesBitmapControl(PluginBase* plug, int x, int y, int paramIdx,
                                                   const BitmapStrip& strip, int blendMethod)
    : BitmapControl(plug, x, y, paramIdx, strip, blendMethod) {
  SetDblAsSingleClick(true);
}

void ThreeStatesBitmapControl::MouseDown(int x, int y, const MouseModifiers& mod) {
  (void)x, (void)y, (void)mod;
  // The value is set first because MarkDirty(true) is what reports it to the plug-in.
  SetValue(kPressed);
  MarkDirty(true);
}

void ThreeStatesBitmapControl::MouseUp(int x, int y, const MouseModifiers& mod) {
  (void)x, (void)y, (void)mod;
  // A release goes to lit, not dark; from there LightOff can darken the button, which it could not
  // do from kPressed.
  SetValue(kLit);
  MarkDirty(true);
}

void ThreeStatesBitmapControl::LightTo(double below, double to) {
  double value = mValue.load(std::memory_order_relaxed);
  while (value < below && value != to) {
    if (mValue.compare_exchange_weak(value, to, std::memory_order_relaxed)) {
      MarkDirty(false);
      return;
    }
  }
}

// 0.2 lies between kDark and kLit, so a lit or pressed button fails the test.
void ThreeStatesBitmapControl::LightUp() { LightTo(0.2, kLit); }

// 0.8 lies between kLit and kPressed, so a pressed button is left alone.
void ThreeStatesBitmapControl::LightOff() { LightTo(0.8, kDark); }

// ---- HidingOverlayControl -----------------------------------------------------

HidingOverlayControl::HidingOverlayControl(PluginBase* plug, int x, int y, const BitmapStrip& strip,
                                           const PixelRect& hiddenArea)
    : BitmapControl(plug, x, y, -1, strip, Blend::BlendNone), mHiddenArea(hiddenArea) {
  mTargetRECT = mHiddenArea;  // hidden from the start
}

void HidingOverlayControl::MouseDown(int x, int y, const MouseModifiers& mod) {
  (void)x, (void)y, (void)mod;
  const int n = mBitmap.frames;
  // Steps one frame per click. A strip of fewer than two frames steps by 1.0, which also avoids
  // dividing by zero: 0 goes to 1, and the next click reaches 2 and wraps to 0.
  double value = GetValue() + (n >= 2 ? 1.0 / (n - 1) : 1.0);
  // The margin above 1 keeps rounding in the added steps from wrapping before the last frame has
  // been shown.
  if (value > 1.001) {
    value = 0.0;
    for (Control* control : mToHide) control->SetHidden(false);
    for (Control* control : mToShow) control->SetHidden(true);
  } else {
    for (Control* control : mToShow) control->SetHidden(false);
    for (Control* control : mToHide) control->SetHidden(true);
  }
  SetValue(value);
  MarkDirty(true);
}

bool HidingOverlayControl::Paint(GraphicsHost* graphics) {
  if (GetValue() < 0.5) {
    // The click area follows the value here and not in MouseDown, so it changes with the paint
    // that a click asks for.
    mTargetRECT = mHiddenArea;
    return true;
  }
  mTargetRECT = mRECT;
  return BitmapControl::Paint(graphics);
}

// ---- RadioButtonsControlText --------------------------------------------------

RadioButtonsControlText::RadioButtonsControlText(PluginBase* plug, const PixelRect& rect, int paramIdx,
                                                 int nButtons, const BitmapStrip& strip, int direction,
                                                 bool reverse, int labelPosition, int labelExtent,
                                                 const TextStyle& style, const char* label)
    : RadioButtonsControl(plug, rect, paramIdx, nButtons, strip, direction, reverse), mLabel(label ? label : "") {
  const int e = labelExtent;
  const auto [L, T, R, B] = rect;
  switch (labelPosition) {
    case kLabelLeft:
      // The base constructor was given the plain `rect`; widening mRECT afterwards makes room for
      // the label without moving the buttons.
      mRECT = PixelRect(L - e, T, R, B);
      mLabelRECT = PixelRect(L - e, T, L - 1, B);
      break;
    case kLabelRight:
      mRECT = PixelRect(L, T, R + e, B);
      // With T = 228, B = 248 and a text size of 13, the label's top is 228 + (20 - 13) / 2 = 231.
      mLabelRECT = PixelRect(R + 1, T + (B - T - style.size) / 2, R + e, B);  // centred vertically
      break;
    case kLabelBelow:
      mRECT = PixelRect(L, T, R, B + e);
      mLabelRECT = PixelRect(L, B + 1, R, B + e);
      break;
    default:  // above, and any unknown position
      mRECT = PixelRect(L, T - e, R, B);
      mLabelRECT = PixelRect(L, T - e, R, T - 1);
      break;
  }
  mTargetRECT = rect;  // the label takes no clicks
  mText = style;
}

void RadioButtonsControlText::SetLabel(const char* text) {
  const char* next = text ? text : "";
  {
    std::lock_guard<std::mutex> lock(mLabelLock);
    // Returning here skips the redraw for an unchanged label. The inner scope releases the lock
    // before MarkDirty is called.
    if (mLabel == next) return;
    mLabel = next;
  }
  MarkDirty(false);
}

std::string RadioButtonsControlText::GetLabel() const {
  std::lock_guard<std::mutex> lock(mLabelLock);
  return mLabel;
}

bool RadioButtonsControlText::Paint(GraphicsHost* graphics) {
  // Draws from a copy, so a thread calling SetLabel does not wait for the text to be drawn.
  const std::string label = GetLabel();
  if (!label.empty()) {
    PixelRect rect = mLabelRECT;
    graphics->DrawText(&mText, label.c_str(), &rect);
  }
  return RadioButtonsControl::Paint(graphics);
}

// ---- KnobMultiControlText -----------------------------------------------------

KnobMultiControlText::KnobMultiControlText(PluginBase* plug, const PixelRect& rect, int paramIdx,
                                           const BitmapStrip& strip, const TextStyle& style)
    : KnobControl(plug, rect, paramIdx, kVertical, kDefaultGearing),
      mTextRECT(rect.L, rect.B - style.size, rect.R, rect.B),
      mKnobRECT(rect.L, rect.T, rect.L + strip.FrameWidth(), rect.T + strip.FrameHeight()),
      mBitmap(strip) {
  mText = style;
  // Leaves the value prompt enabled, which MouseDown relies on for clicks in the text strip.
  DisablePrompt(false);
}

void KnobMultiControlText::MouseDown(int x, int y, const MouseModifiers& mod) {
  if (mTextRECT.Contains(x, y)) {
    PromptForValue(mTextRECT);
    return;
  }
  MouseDrag(x, y, 0, 0, mod);  // no movement: the value is reported again unchanged
}

std::string KnobMultiControlText::ValueText() const {
  const Parameter* param = GetParam();
  // A knob with no bound parameter yields empty text.
  if (!param) return std::string();
  char buffer[Parameter::kFormatSize];
  param->FormatValue(param->Value(), true, buffer, sizeof buffer);
  std::string text(buffer);
  if (mShowUnit) text += param->Label();  // no separator: "20ms", "-Inf dB"
  return text;
}

bool KnobMultiControlText::Paint(GraphicsHost* graphics) {
  // The frame comes from the control's own value, while the text below is formatted from the
  // parameter. mBlend carries the weight SetGrayed chose.
  graphics->DrawFrame(mBitmap, mKnobRECT, FrameForValue(mBitmap.frames, GetValue()), &mBlend);
  const std::string text = ValueText();
  PixelRect rect = mTextRECT;
  return graphics->DrawText(&mText, text.c_str(), &rect);
}

void KnobMultiControlText::SetGrayed(bool gray) {
  mGrayed = gray;
  mBlend.weight = gray ? 0.25f : 1.0f;
  // Ungraying sets kTextColor, not the colour of the style passed to the constructor.
  // KnobTextStyle uses the same 85, 85, 85, and the two must stay equal for the text to regain its
  // first look.
  mText.color = gray ? kGrayedTextColor : kTextColor;
  MarkDirty(false);
}
