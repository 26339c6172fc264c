// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "editor_framework/StockControls.h"

#include <cmath>
#include <cstring>

#include "core/Parameter.h"
#include "core/PluginBase.h"
#include "editor_framework/GraphicsHost.h"

namespace {

// Rectangle of an image-based control placed by its top-left corner: the
// strip's whole width and one frame's height.
PixelRect StripRect(int x, int y, const BitmapStrip& strip) {
  // A strip with no frame count is treated as one frame, which keeps the division defined. The
  // division drops any remainder: 100 pixels of height in 3 frames gives 33.
  const int frames = strip.frames > 0 ? strip.frames : 1;
  return PixelRect(x, y, x + strip.width, y + strip.height / frames);
}

// Value step of a switch with this strip: one frame.
double SwitchStep(const BitmapStrip& strip) {
  // Four frames give a step of 1/3. With fewer than two frames the step is 1.0, so the switch
  // still alternates between 0 and 1.
  return strip.frames >= 2 ? 1.0 / static_cast<double>(strip.frames - 1) : 1.0;
}

// Normalised value of the index-th of n choices (0 for a single choice).
double ChoiceValue(int index, int n) {
  // Index 2 of 5 choices gives 0.5. The first choice maps to 0 and the last to 1.
  return n >= 2 ? static_cast<double>(index) / static_cast<double>(n - 1) : 0.0;
}

// A null or empty source leaves the destination as it was, so the caller's buffer must already
// hold a valid string. The size must be at least 1.
void CopyText(char* dst, std::size_t size, const char* src) {
  if (src && *src) {
    std::strncpy(dst, src, size - 1);
    // strncpy writes no terminator when it cuts a long source, so the last byte is set here.
    dst[size - 1] = '\0';
  }
}

}  // namespace

// ---- PanelControl -------------------------------------------------------------

PanelControl::PanelControl(PluginBase* plug, const PixelRect& rect, const Color& color, int blendMethod)
    : Control(plug, rect, -1, Blend(blendMethod, 1.0f)), mColor(color) {}

bool PanelControl::Paint(GraphicsHost* graphics) { return graphics->FillRect(mColor, mRECT, &mBlend); }

// ---- BitmapControl and the switches -------------------------------------------

BitmapControl::BitmapControl(PluginBase* plug, int x, int y, int paramIdx, const BitmapStrip& strip,
                             int blendMethod)
    : Control(plug, StripRect(x, y, strip), paramIdx, Blend(blendMethod, 1.0f)), mBitmap(strip) {}

bool BitmapControl::Paint(GraphicsHost* graphics) {
  // FrameForValue counts frames from 1, as DrawFrame expects.
  return graphics->DrawFrame(mBitmap, mRECT, FrameForValue(mBitmap.frames, GetValue()), &mBlend);
}

// With four frames, presses go 0, 1/3, 2/3, 1; the next sum, about 1.333, wraps to 0.
void SwitchControl::MouseDown(int x, int y, const MouseModifiers& mod) {
  (void)x, (void)y, (void)mod;
  double value = GetValue() + SwitchStep(mBitmap);
  // The margin above 1.0 absorbs rounding from repeated additions. A plain comparison with 1.0
  // could wrap just before the last frame is reached.
  if (value > 1.001) value = 0.0;
  SetValue(value);
  MarkDirty(true);
}

// Replaces the stepping of SwitchControl: the new value comes from the prompt, not from the
// strip's frame count.
void SwitchPopUpControl::MouseDown(int x, int y, const MouseModifiers& mod) {
  (void)x, (void)y, (void)mod;
  PromptForValue();
  MarkDirty(true);
}

// The base constructor has already set mRECT to the size of one frame, so the parts divide that
// single frame's area, side by side or from top to bottom.
SwitchFramesControl::SwitchFramesControl(PluginBase* plug, int x, int y, int paramIdx,
                                         const BitmapStrip& strip, bool sideBySide, int blendMethod)
    : SwitchControl(plug, x, y, paramIdx, strip, blendMethod) {
  const int n = strip.frames > 0 ? strip.frames : 1;
  // The part size stays fractional until each edge is cut to a whole pixel. A width of 100 with
  // three frames gives 33.33 and, from edge 0, parts 0-33, 33-66 and 66-99.
  const float size = static_cast<float>(sideBySide ? mRECT.W() : mRECT.H()) / static_cast<float>(n);
  for (int i = 1; i <= n; ++i) {
    const int edge = sideBySide ? mRECT.L : mRECT.T;
    const int start = edge + static_cast<int>(static_cast<float>(i - 1) * size);
    const int end = static_cast<int>(static_cast<float>(start) + size);
    // The position in mRECTs is the choice index that MouseDown turns into a value, so the order
    // of insertion matters.
    mRECTs.push_back(sideBySide ? PixelRect(start, mRECT.T, end, mRECT.B)
                                : PixelRect(mRECT.L, start, mRECT.R, end));
  }
}

void SwitchFramesControl::MouseDown(int x, int y, const MouseModifiers& mod) {
  (void)mod;
  const int n = static_cast<int>(mRECTs.size());
  // Parts are tested in index order and the first hit wins. With three parts the values are 0, 0.5
  // and 1; a click outside them leaves the value alone.
  for (int i = 0; i < n; ++i) {
    if (mRECTs[i].Contains(x, y)) {
      SetValue(ChoiceValue(i, n));
      break;
    }
  }
  MarkDirty(true);
}

// The press is inherited from SwitchControl and adds one frame step, which takes a two-frame strip
// from 0 to 1. Release writes 0 whatever value the press reached.
void ContactControl::MouseUp(int x, int y, const MouseModifiers& mod) {
  (void)x, (void)y, (void)mod;
  SetValue(0.0);
  MarkDirty(true);
}

BitmapOverlayControl::BitmapOverlayControl(PluginBase* plug, int x, int y, int paramIdx,
                                           const BitmapStrip& strip, const PixelRect& targetArea,
                                           int blendMethod)
    : SwitchControl(plug, x, y, paramIdx, strip, blendMethod), mTargetArea(targetArea) {}

// Painting also moves the click area: the separate target area while off, the control's own
// rectangle while on. A changed value therefore affects where clicks land only after the next
// paint.
bool BitmapOverlayControl::Paint(GraphicsHost* graphics) {
  // Exactly 0.5 counts as on, the same threshold as in InvisibleSwitchControl.
  if (GetValue() < 0.5) {
    mTargetRECT = mTargetArea;
    return true;
  }
  mTargetRECT = mRECT;
  return BitmapControl::Paint(graphics);
}

InvisibleSwitchControl::InvisibleSwitchControl(PluginBase* plug, const PixelRect& rect, int paramIdx)
    : Control(plug, rect, paramIdx, Blend(Blend::BlendReplace, 1.0f)) {}

void InvisibleSwitchControl::MouseDown(int x, int y, const MouseModifiers& mod) {
  (void)x, (void)y, (void)mod;
  // Writes only the two end values, whatever was there before: 0.3 becomes 1 and 0.7 becomes 0.
  SetValue(GetValue() < 0.5 ? 1.0 : 0.0);
  MarkDirty(true);
}

// ---- RadioButtonsControl ------------------------------------------------------

RadioButtonsControl::RadioButtonsControl(PluginBase* plug, const PixelRect& rect, int paramIdx, int nButtons,
                                         const BitmapStrip& strip, int direction, bool reverse)
    : Control(plug, rect, paramIdx, Blend(Blend::BlendNone, 1.0f)), mBitmap(strip) {
  // A negative count becomes zero, which leaves mRECTs empty; Paint and MouseDown both cope with
  // that.
  const int n = nButtons > 0 ? nButtons : 0;
  const int w = strip.width;
  const int h = strip.frames > 0 ? strip.height / strip.frames : strip.height;
  // Gaps between the buttons; a single button has none (instead of a division by zero).
  auto gap = [n](int space) {
    // The space left over is shared between n - 1 gaps and cut to whole pixels. Three 20-pixel
    // buttons in 100 pixels leave 40, so each gap is 20. If the buttons need more room than there
    // is, the gap turns negative and they overlap.
    return n >= 2 ? static_cast<int>(static_cast<double>(space) / static_cast<double>(n - 1)) : 0;
  };
  if (direction == kHorizontal) {
    const int dX = gap(rect.W() - n * w);
    // Reversed rows mirror the plain ones: the first button sits at the far edge.
    int x = reverse ? rect.R - w : rect.L;
    for (int i = 0; i < n; ++i) {
      // Index 0 is stored first in either direction. Reversing changes only where a button sits,
      // not the value it stands for.
      mRECTs.emplace_back(x, rect.T, x + w, rect.T + h);
      x += reverse ? -(w + dX) : w + dX;
    }
  } else {
    const int dY = gap(rect.H() - n * h);
    // In a reversed column the first button, with value 0, is at the bottom and the following ones
    // are placed upwards.
    int y = reverse ? rect.B - h : rect.T;
    for (int i = 0; i < n; ++i) {
      mRECTs.emplace_back(rect.L, y, rect.L + w, y + h);
      y += reverse ? -(h + dY) : h + dY;
    }
  }
}

void RadioButtonsControl::MouseDown(int x, int y, const MouseModifiers& mod) {
  // A right click opens the prompt wherever it lands and returns before the buttons are tested.
  if (mod.right) {
    PromptForValue();
    return;
  }
  const int n = static_cast<int>(mRECTs.size());
  for (int i = 0; i < n; ++i) {
    if (mRECTs[i].Contains(x, y)) {
      // Paint turns this value back into an index through FrameForValue, so both must use the same
      // n, the size of mRECTs.
      SetValue(ChoiceValue(i, n));
      break;
    }
  }
  MarkDirty(true);  // also when no button was hit
}

bool RadioButtonsControl::Paint(GraphicsHost* graphics) {
  const int n = static_cast<int>(mRECTs.size());
  // Without buttons there is nothing to select, and FrameForValue is not asked to handle a count
  // of zero.
  if (n == 0) return true;
  const int selected = FrameForValue(n, GetValue()) - 1;
  // The strip needs two frames: frame 1 for a button that is not selected and frame 2 for the
  // selected one.
  for (int i = 0; i < n; ++i) graphics->DrawFrame(mBitmap, mRECTs[i], i == selected ? 2 : 1, &mBlend);
  return true;
}

// ---- FaderControl -------------------------------------------------------------

namespace {
// The length applies along the track; the size across it comes from the handle image, so the track
// is as wide as the handle.
PixelRect FaderRect(int x, int y, int length, const BitmapStrip& strip, int direction) {
  const int fh = strip.FrameHeight();
  return direction == FaderControl::kVertical ? PixelRect(x, y, x + strip.width, y + length)
                                              : PixelRect(x, y, x + length, y + fh);
}
}  // namespace

FaderControl::FaderControl(PluginBase* plug, int x, int y, int length, int paramIdx, const BitmapStrip& strip,
                           int direction, bool onlyHandle)
    : Control(plug, FaderRect(x, y, length, strip, direction), paramIdx),
      mLen(length),
      mBitmap(strip),
      mDirection(direction),
      mOnlyHandle(onlyHandle) {
  // Both GetHandleRECT and SnapToMouse subtract this from mLen to get the handle's travel. A track
  // of 200 with a 20-pixel handle leaves 180.
  mHandleHeadroom = direction == kVertical ? strip.FrameHeight() : strip.width;
}

// With a travel of 180 and a value of 0.25, a horizontal handle starts 45 pixels from the left. A
// vertical one starts 135 pixels from the top, because its value grows upwards and 1 is at the
// top.
PixelRect FaderControl::GetHandleRECT(double value) const {
  const int travel = mLen - mHandleHeadroom;
  const int fh = mBitmap.FrameHeight();
  if (mDirection == kHorizontal) {
    const int l = mRECT.L + static_cast<int>(value * travel);
    return PixelRect(l, mRECT.T, l + mBitmap.width, mRECT.T + fh);
  }
  const int t = mRECT.T + static_cast<int>((1.0 - value) * travel);
  return PixelRect(mRECT.L, t, mRECT.L + mBitmap.width, t + fh);
}

// The inverse of GetHandleRECT, taking the point as the handle's centre. On a horizontal track
// starting at 0, with a 20-pixel handle and a travel of 180, x = 100 gives 90 / 180 = 0.5. Points
// near or past the ends can give results below 0 or above 1, which go to SetValue unchanged.
void FaderControl::SnapToMouse(int x, int y) {
  const int travel = mLen - mHandleHeadroom;
  if (travel > 0) {  // a handle as long as the track cannot move
    if (mDirection == kHorizontal) {
      SetValue(static_cast<int>(x - mRECT.L - mHandleHeadroom / 2.0) / static_cast<double>(travel));
    } else {
      SetValue(1.0 - static_cast<int>(y - mRECT.T - mHandleHeadroom / 2.0) / static_cast<double>(travel));
    }
  }
  MarkDirty(true);
}

void FaderControl::MouseDown(int x, int y, const MouseModifiers& mod) {
  // A right click must return before SnapToMouse, or the handle would jump to the pointer as the
  // prompt opens.
  if (mod.right) {
    PromptForValue();
    return;
  }
  SnapToMouse(x, y);
}

// Uses the absolute position, not the movement since the last event, so rounding errors do not add
// up during a drag.
void FaderControl::MouseDrag(int x, int y, int dx, int dy, const MouseModifiers& mod) {
  (void)dx, (void)dy, (void)mod;
  SnapToMouse(x, y);
}

void FaderControl::MouseWheel(int x, int y, const MouseModifiers& mod, float steps) {
  (void)x, (void)y;
  // One wheel step is 1% of the range, or 0.1% with control or shift held.
  SetValue(GetValue() + static_cast<double>(steps) * (mod.control || mod.shift ? 0.001 : 0.01));
  MarkDirty(true);
}

bool FaderControl::Paint(GraphicsHost* graphics) {
  // Only the handle is drawn; the track has to come from whatever lies behind the control.
  return graphics->DrawFrame(mBitmap, GetHandleRECT(), 1, &mBlend);
}

bool FaderControl::HitTest(int x, int y) {
  // With this option a click on the bare track is not a hit, so the handle does not jump to it.
  if (mOnlyHandle) return GetHandleRECT().Contains(x, y);
  return Control::HitTest(x, y);
}

// ---- Knobs --------------------------------------------------------------------

KnobControl::KnobControl(PluginBase* plug, const PixelRect& rect, int paramIdx, int direction, double gearing)
    : Control(plug, rect, paramIdx), mDirection(direction), mGearing(gearing) {}

// Movement is measured against the knob's own size times the gearing. For a knob 40 pixels high
// with gearing 4, dragging up 16 pixels adds -16 / -40 / 4 = 0.1, and the full range takes 160
// pixels.
void KnobControl::MouseDrag(int x, int y, int dx, int dy, const MouseModifiers& mod) {
  (void)x, (void)y;
  double gearing = mGearing;
  if (mod.control || mod.shift) gearing *= 10.0;  // finer movement
  // A zero-sized knob or gearing has no scale; the value then stays as it is.
  const int extent = mDirection == kVertical ? mRECT.T - mRECT.B : mRECT.R - mRECT.L;
  if (extent != 0 && gearing != 0.0) {
    const int delta = mDirection == kVertical ? dy : dx;
    SetValue(GetValue() + static_cast<double>(delta) / static_cast<double>(extent) / gearing);
  }
  MarkDirty(true);
}

void KnobControl::MouseWheel(int x, int y, const MouseModifiers& mod, float steps) {
  (void)x, (void)y;
  // Same steps as the fader's wheel; the gearing has no effect here.
  SetValue(GetValue() + static_cast<double>(steps) * (mod.control || mod.shift ? 0.001 : 0.01));
  MarkDirty(true);
}

KnobLineControl::KnobLineControl(PluginBase* plug, const PixelRect& rect, int paramIdx, const Color& color,
                                 float innerRadius, float outerRadius, float minAngle, float maxAngle,
                                 int direction, double gearing)
    : KnobControl(plug, rect, paramIdx, direction, gearing),
      mColor(color),
      mMinAngle(minAngle),
      mMaxAngle(maxAngle),
      mInnerRadius(innerRadius),
      mOuterRadius(outerRadius) {
  // KnobControl's constructor takes no blend, so it is set here, after the base is built.
  mBlend = Blend(Blend::BlendReplace, 1.0f);
  // A radius of 0 stands for half the width: a knob 60 pixels wide gets a line reaching 30 pixels
  // from the centre.
  if (mOuterRadius == 0.0f) mOuterRadius = static_cast<float>(rect.W()) / 2.0f;
}

// Angle 0 points straight up and positive angles turn clockwise, since x uses the sine and y
// subtracts the cosine. With the default angles, value 0 points to the lower left, 0.5 up and 1 to
// the lower right.
bool KnobLineControl::Paint(GraphicsHost* graphics) {
  const double angle = mMinAngle + GetValue() * (mMaxAngle - mMinAngle);
  const float cx = static_cast<float>(mRECT.L + mRECT.R) / 2.0f;
  const float cy = static_cast<float>(mRECT.T + mRECT.B) / 2.0f;
  const float s = static_cast<float>(std::sin(angle));
  const float c = static_cast<float>(std::cos(angle));
  return graphics->StrokeLine(mColor, cx + mInnerRadius * s, cy - mInnerRadius * c, cx + mOuterRadius * s,
                              cy - mOuterRadius * c, &mBlend, true);
}

KnobRotaterControl::KnobRotaterControl(PluginBase* plug, int x, int y, int paramIdx, const BitmapStrip& strip,
                                       double minAngle, double maxAngle, int yOffsetZeroDeg, int direction,
                                       double gearing)
    : KnobControl(plug, PixelRect(x, y, x + strip.width, y + strip.height), paramIdx, direction, gearing),
      mBitmap(strip),
      mMinAngle(minAngle),
      mMaxAngle(maxAngle),
      mYOffset(yOffsetZeroDeg) {}

bool KnobRotaterControl::Paint(GraphicsHost* graphics) {
  const int cx = (mRECT.L + mRECT.R) / 2;
  const int cy = (mRECT.T + mRECT.B) / 2;
  return graphics->DrawRotated(mBitmap, cx, cy, mMinAngle + GetValue() * (mMaxAngle - mMinAngle), mYOffset,
                               &mBlend);
}

KnobMultiControl::KnobMultiControl(PluginBase* plug, int x, int y, int paramIdx, const BitmapStrip& strip,
                                   int direction, double gearing)
    : KnobControl(plug, StripRect(x, y, strip), paramIdx, direction, gearing), mBitmap(strip) {}

bool KnobMultiControl::Paint(GraphicsHost* graphics) {
  return graphics->DrawFrame(mBitmap, mRECT, FrameForValue(mBitmap.frames, GetValue()), &mBlend);
}

KnobRotatingMaskControl::KnobRotatingMaskControl(PluginBase* plug, int x, int y, int paramIdx,
                                                 const BitmapStrip& base, const BitmapStrip& mask,
                                                 const BitmapStrip& top, double minAngleDegrees,
                                                 double maxAngleDegrees, int direction, double gearing)
    : KnobControl(plug, PixelRect(x, y, x + base.width, y + base.height), paramIdx, direction, gearing),
      mBase(base),
      mMask(mask),
      mTop(top),
      mMinAngle(minAngleDegrees),
      mMaxAngle(maxAngleDegrees) {}

bool KnobRotatingMaskControl::Paint(GraphicsHost* graphics) {
  return graphics->DrawMaskedRotation(mBase, mMask, mTop, mRECT.L, mRECT.T,
                                      mMinAngle + GetValue() * (mMaxAngle - mMinAngle), &mBlend);
}

// ---- Text ---------------------------------------------------------------------

TextControl::TextControl(PluginBase* plug, const PixelRect& rect, const TextStyle& style, const char* text)
    : Control(plug, rect, -1, Blend(Blend::BlendNone, 1.0f)), mStr(text ? text : "") {
  mText = style;
}

void TextControl::SetText(const char* text) {
  const char* next = text ? text : "";
  {
    std::lock_guard<std::mutex> lock(mTextLock);
    // Unchanged text returns early, so repeated calls with the same string cause no redraw. Null
    // counts as empty text.
    if (mStr == next) return;
    mStr = next;
  }
  // Called after the lock is released. mTextLock is not recursive, so anything reached from here
  // that reads the text would otherwise deadlock.
  MarkDirty(false);
}

std::string TextControl::GetText() const {
  std::lock_guard<std::mutex> lock(mTextLock);
  return mStr;
}

// CaptionControl uses this while painting; marking the control dirty there would ask for a new
// paint from within each paint.
void TextControl::StoreText(const std::string& text) {
  std::lock_guard<std::mutex> lock(mTextLock);
  mStr = text;
}

bool TextControl::Paint(GraphicsHost* graphics) {
  // Draws from a copy, so the lock is not held during drawing and SetText on another thread does
  // not wait for it.
  const std::string text = GetText();
  if (text.empty()) return true;
  // DrawText takes a pointer to the rectangle, so it gets a copy and mRECT stays as it is.
  PixelRect rect = mRECT;
  return graphics->DrawText(&mText, text.c_str(), &rect);
}

CaptionControl::CaptionControl(PluginBase* plug, const PixelRect& rect, int paramIdx, const TextStyle& style,
                               bool showParamLabel)
    : TextControl(plug, rect, style), mShowParamLabel(showParamLabel) {
  // TextControl passes -1 as its parameter index, so the real one is filled in afterwards.
  mParamIdx = paramIdx;
}

void CaptionControl::MouseDown(int x, int y, const MouseModifiers& mod) {
  (void)x, (void)y;
  if (mod.left || mod.right) PromptForValue();
}

void CaptionControl::MouseDoubleClick(int x, int y, const MouseModifiers& mod) {
  (void)x, (void)y, (void)mod;
  PromptForValue();
}

// With a bound parameter the text is rebuilt on each paint and replaces anything given to SetText.
// Without one, the stored text is drawn.
bool CaptionControl::Paint(GraphicsHost* graphics) {
  if (const Parameter* param = GetParam()) {
    char buffer[Parameter::kFormatSize];
    param->FormatValue(param->Value(), true, buffer, sizeof buffer);
    std::string text(buffer);
    if (mShowParamLabel) {
      text += ' ';
      text += param->Label();
    }
    StoreText(text);
  }
  return TextControl::Paint(graphics);
}

URLControl::URLControl(PluginBase* plug, const PixelRect& rect, const char* url, const char* backupURL,
                       const char* errorMessage)
    : Control(plug, rect, -1, Blend(Blend::BlendNone, 1.0f)) {
  // The member arrays start zeroed, so a missing argument leaves an empty string. Addresses are
  // cut to 255 characters and the message to 1023.
  CopyText(mURL, sizeof mURL, url);
  CopyText(mBackupURL, sizeof mBackupURL, backupURL);
  CopyText(mErrMsg, sizeof mErrMsg, errorMessage);
}

void URLControl::MouseDown(int x, int y, const MouseModifiers& mod) {
  (void)x, (void)y, (void)mod;
  GraphicsHost* gui = GetGUI();
  if (!gui) return;
  // The backup is tried when the main address is empty or could not be opened.
  if (mURL[0] && gui->OpenAddress(mURL, nullptr, nullptr, mErrMsg)) return;
  if (mBackupURL[0]) gui->OpenAddress(mBackupURL, nullptr, nullptr, mErrMsg);
}

// ---- FileSelectorControl ------------------------------------------------------

FileSelectorControl::FileSelectorControl(PluginBase* plug, const PixelRect& rect, int paramIdx,
                                         const BitmapStrip& strip, int action, const char* dir,
                                         const char* extensions)
    : Control(plug, rect, paramIdx),
      mBitmap(strip),
      mDir(dir ? dir : ""),
      mExtensions(extensions ? extensions : ""),
      mAction(action) {}

void FileSelectorControl::MouseDown(int x, int y, const MouseModifiers& mod) {
  (void)x, (void)y, (void)mod;
  GraphicsHost* gui = GetGUI();
  if (!gui) return;
  // State and dirty mark are set before the dialog opens, so a paint that happens during
  // ChooseFile shows the button's frame.
  mState = kFSSelecting;
  MarkDirty(false);
  gui->ChooseFile(&mFile, mAction, &mDir, mExtensions.c_str());
  // The value flips between 0 and 1 after each dialog: 0 becomes 1, and 1 becomes 2, which wraps
  // to 0. The chosen path itself is kept in mFile.
  double value = GetValue() + 1.0;
  if (value > 1.0) value = 0.0;
  SetValue(value);
  mState = kFSDone;
  MarkDirty(true);
}

// The image appears only while the dialog is running; in the other states nothing is drawn.
bool FileSelectorControl::Paint(GraphicsHost* graphics) {
  if (mState == kFSSelecting) return graphics->DrawFrame(mBitmap, mRECT, 1, &mBlend);
  return true;
}

// This query changes state. After the dialog, kFSDone asks for one more paint once the dirty mark
// is gone, then becomes kFSNone, which removes the button image.
bool FileSelectorControl::NeedsPaint() {
  if (IsDirty()) return true;
  if (mState == kFSDone) {
    mState = kFSNone;
    return true;
  }
  return false;
}
