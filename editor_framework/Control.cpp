// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "editor_framework/Control.h"

#include <cmath>
#include <cstring>
#include <string>

#include "core/Parameter.h"
#include "core/PluginBase.h"
#include "editor_framework/GraphicsHost.h"
#include "editor_framework/StockControls.h"

namespace {

constexpr std::size_t kDisplayPartMax = 32;  // characters of a value, unit or name shown

std::string Cut(const char* text, std::size_t max) {
  std::string s(text ? text : "");
  if (s.size() > max) s.resize(max);
  return s;
}

}  // namespace

int FrameForValue(int frames, double value) {
  if (frames < 2) return 1;
  // Held to 0..N-1 in floating point first, so a stray value never overflows the cast.
  double i = std::floor(static_cast<double>(frames - 1) * value + 0.5);
  if (!(i >= 0.0)) return 1;
  if (i >= static_cast<double>(frames)) return frames;
  return static_cast<int>(i) + 1;
}

Control::Control(PluginBase* plug, const PixelRect& rect, int paramIdx, Blend blend)
    : mPlug(plug), mRECT(rect), mTargetRECT(rect), mParamIdx(paramIdx), mBlend(blend) {}

Control::~Control() = default;

Parameter* Control::GetParam() const {
  return mPlug && mParamIdx >= 0 ? mPlug->GetParam(mParamIdx) : nullptr;
}

void Control::MouseDown(int x, int y, const MouseModifiers& mod) {
  (void)x, (void)y;
  if (mod.right) PromptForValue();
}

void Control::MouseDoubleClick(int x, int y, const MouseModifiers& mod) {
  (void)x, (void)y, (void)mod;
  ResetToDefault();
}

void Control::ResetToDefault() {
  const double def = GetDefaultValue();
  if (def >= 0.0) {
    SetValue(def);
    MarkDirty(true);
  }
}

void Control::ReceivePluginValue(double value) {
  if (GetDefaultValue() < 0.0) {
    // The first value the plug-in pushes becomes the double-click default.
    SetValue(value);
    SetDefaultValue(value);
  }
  if (!(value == GetValue())) {  // a NaN counts as different
    SetValue(value);
    SetRedraw();  // raised before the dirty flag: see the note in Control.h
    MarkDirty(false);
  }
}

void Control::ReceiveUserValue(double value) {
  if (!(value == GetValue())) {
    SetValue(value);
    SetRedraw();
    MarkDirty(true);
  }
}

void Control::ReceivePluginAuxValue(int auxIdx, double value) {
  if (auxIdx < 0 || auxIdx >= NAuxParams()) return;
  AuxParam& aux = mAuxParams[auxIdx];
  if (!(aux.mValue.load() == value)) {
    aux.mValue.store(value);
    SetRedraw();
    MarkDirty(false);
  }
}

void Control::SetHidden(bool hide) {
  mHide = hide;
  SetRedraw();
  MarkDirty(false);
}

void Control::SetGrayed(bool gray) {
  mGrayed = gray;
  mBlend.weight = gray ? 0.25f : 1.0f;
  MarkDirty(false);
}

bool Control::HitTest(int x, int y) { return mTargetRECT.Contains(x, y); }

void Control::MarkDirty(bool pushToPlug) {
  // The value is written back only when the clamp changes it, and by
  // compare-and-swap: a plain store could undo a value that the plug-in's
  // thread pushed in the meantime.
  double value = GetValue();
  for (;;) {
    double clamped = value;
    // A NaN (which compares false both ways) is held at the low end as well.
    if (!(clamped >= ClampLo()))
      clamped = ClampLo();
    else if (clamped > ClampHi())
      clamped = ClampHi();
    if (clamped == value) break;
    if (mValue.compare_exchange_weak(value, clamped, std::memory_order_relaxed)) {
      value = clamped;
      break;
    }
  }
  mPaintFlags.fetch_or(kDirtyFlag, std::memory_order_acq_rel);

  if (!pushToPlug || !mPlug || mParamIdx < 0) return;
  mPlug->SetParameterFromGUI(mParamIdx, value);
  Parameter* param = mPlug->GetParam(mParamIdx);
  if (!param) return;
  if (mValDisplayControl) {
    char buffer[Parameter::kFormatSize];
    param->FormatValue(param->Value(), true, buffer, sizeof buffer);
    std::string text = Cut(buffer, kDisplayPartMax) + " " + Cut(param->Label(), kDisplayPartMax);
    mValDisplayControl->SetText(text.c_str());
  }
  if (mNameDisplayControl) mNameDisplayControl->SetText(Cut(param->Name(), kDisplayPartMax).c_str());
}

void Control::MarkClean() {
  // dirty := redraw; redraw := false, as one step so that flags raised by
  // another thread in between are not lost.
  uint8_t flags = mPaintFlags.load(std::memory_order_acquire);
  uint8_t next;
  do {
    next = (flags & kRedrawFlag) ? kDirtyFlag : 0;
  } while (!mPaintFlags.compare_exchange_weak(flags, next, std::memory_order_acq_rel));
}

void Control::PromptForValue() {
  Parameter* param = GetParam();
  if (!param || mDisablePrompt) return;
  GraphicsHost* gui = GetGUI();
  if (gui) {
    if (param->DisplayTextCount() > 0) {
      gui->PromptForParameter(this, param, &mRECT);
    } else {
      const int cx = static_cast<int>(static_cast<float>(mRECT.L + mRECT.R) / 2.0f);
      const int cy = static_cast<int>(static_cast<float>(mRECT.T + mRECT.B) / 2.0f);
      const PixelRect box(cx - 20, cy - 8, cx + 20, cy + 8);
      gui->PromptForParameter(this, param, &box);
    }
  }
  SetRedraw();
}

void Control::PromptForValue(const PixelRect& rect) {
  Parameter* param = GetParam();
  if (!param || mDisablePrompt) return;
  if (GraphicsHost* gui = GetGUI()) gui->PromptForParameter(this, param, &rect);
  SetRedraw();
}

void Control::AddAuxParam(int paramIdx) { mAuxParams.emplace_back(paramIdx); }

int Control::FindAuxParam(int paramIdx) const {
  for (int i = 0; i < NAuxParams(); ++i)
    if (mAuxParams[i].mParamIdx == paramIdx) return i;
  return -1;
}

void Control::PushAuxParams() {
  if (!mPlug) return;
  for (const AuxParam& aux : mAuxParams) mPlug->SetParameterFromGUI(aux.mParamIdx, aux.mValue.load());
}
