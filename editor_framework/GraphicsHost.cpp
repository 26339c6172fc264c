// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "editor_framework/GraphicsHost.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/Parameter.h"
#include "core/PluginBase.h"
#include "editor_framework/StockControls.h"
#include "platform/raster/RasterBitmap.h"

namespace {
constexpr std::size_t kPromptTextMax = 32;  // characters of the current value a prompt compares
}  // namespace

// A refresh rate of zero or less falls back to kDefaultFPS, so FPS() is positive. The drawing
// bitmaps are not made here; they stay null until CreateSurfaces runs.
GraphicsHost::GraphicsHost(PluginBase* plug, int width, int height, int refreshFPS)
    : mPlug(plug), mWidth(width), mHeight(height), mFPS(refreshFPS > 0 ? refreshFPS : kDefaultFPS) {}

GraphicsHost::~GraphicsHost() {
  // The key catcher is held apart from mControls, so DeleteControls would not free it.
  delete mKeyCatcher;
  mKeyCatcher = nullptr;
  DeleteControls();
}

void GraphicsHost::DeleteControls() {
  // Deletes from the top control down to the background, and takes each pointer off the list only
  // after its destructor has run.
  while (!mControls.empty()) {
    delete mControls.back();
    mControls.pop_back();
  }
}

Control* GraphicsHost::GetControl(int index) const {
  return index >= 0 && index < NControls() ? mControls[index] : nullptr;
}

void GraphicsHost::SetKeyCatcher(Control* control) {
  // Passing the control that is already installed must not delete it, since it is stored again
  // just below. Passing null deletes the current one and leaves none.
  if (mKeyCatcher != control) delete mKeyCatcher;
  mKeyCatcher = control;
  if (control) control->SetGUI(this);
}

// ---- Frame timer ---------------------------------------------------------------

bool GraphicsHost::Tick() {
  // Must start empty, because CollectDirtyArea only grows the rectangle it is given.
  PixelRect area;
  if (!CollectDirtyArea(&area)) return false;
  return DrawArea(area);
}

// ---- Set-up -------------------------------------------------------------------

int GraphicsHost::AddControl(Control* control) {
  if (control) control->SetGUI(this);
  mControls.push_back(control);
  // The index holds only while nothing is inserted below the control: setting a background
  // afterwards moves it up by one.
  return NControls() - 1;
}

void GraphicsHost::SetBackgroundImage(int id, const char* name) {
  const BitmapStrip strip = LoadBitmapStrip(id, name);
  auto* background = new BitmapControl(mPlug, 0, 0, -1, strip, Blend::BlendReplace);
  background->SetGUI(this);
  // Goes in at the front so that it is painted first and hit-tested last. Every existing control
  // moves up one place, an earlier background included: what was index 0 becomes index 1.
  mControls.insert(mControls.begin(), background);
}

void GraphicsHost::SetBackgroundColor(const Color& color) {
  auto* background = new PanelControl(mPlug, PixelRect(0, 0, mWidth, mHeight), color, Blend::BlendNone);
  background->SetGUI(this);
  mControls.insert(mControls.begin(), background);
}

void GraphicsHost::CreateSurfaces() {
  mDrawBitmap = std::make_unique<RasterSysBitmap>(mWidth, mHeight);
  mTmpBitmap = std::make_unique<RasterMemBitmap>(0, 0, 4);
}

// Destroys all controls in the list, so pointers and indices held by callers are dead afterwards;
// the key catcher survives.
void GraphicsHost::SetSize(int width, int height) {
  // Held so that no parameter update walks the control list while it is emptied.
  std::unique_lock<std::recursive_mutex> lock;
  // Without a plug-in the lock stays unattached, which is why owns_lock() is tested before
  // unlocking.
  if (mPlug) lock = std::unique_lock<std::recursive_mutex>(mPlug->Mutex());
  mWidth = width;
  mHeight = height;
  // These are indices into the list about to be emptied, so they must not outlive it.
  mMouseCapture = -1;
  mMouseOver = -1;
  mMouseX = mMouseY = -1;
  // The release of a press in progress will find no control: its gesture is
  // ended, once the lock is released (the host's code runs without it).
  const int openGesture = mPlug ? mGestureParam : -1;
  mGestureParam = -1;
  DeleteControls();
  // Both old bitmaps are freed before the new ones are allocated, so the two sets never exist in
  // memory together.
  mDrawBitmap.reset();
  mTmpBitmap.reset();
  CreateSurfaces();
  if (lock.owns_lock()) lock.unlock();
  // openGesture is -1 when there is no plug-in, so this test also covers the pointer.
  if (openGesture >= 0) mPlug->EndInformHostOfParamChange(openGesture);
  if (mPlug) mPlug->ResizeEditor(width, height);
}

// ---- Parameters ---------------------------------------------------------------

void GraphicsHost::UpdateParameterControls(int paramIdx, double value, bool normalized) {
  // Controls work in normalized values, so a plain value is converted once here, before the loop.
  // If no parameter is found the update is dropped.
  if (!normalized) {
    const Parameter* param = mPlug ? mPlug->GetParam(paramIdx) : nullptr;
    if (!param) return;
    value = param->ToNormalized(value);
  }
  for (Control* control : mControls) {
    // The two checks are independent: one control may show the parameter as its main value, as an
    // auxiliary value, or both, and several controls may share it.
    if (control->ParamIdx() == paramIdx) control->ReceivePluginValue(value);
    const int aux = control->FindAuxParam(paramIdx);
    if (aux >= 0) control->ReceivePluginAuxValue(aux, value);
  }
}

// Lists are answered by a menu and applied before this returns. Other parameters open a text
// field, whose result arrives later through CommitEnteredText.
void GraphicsHost::PromptForParameter(Control* control, Parameter* param, const PixelRect* rect) {
  if (!control || !param || !rect) return;
  const Parameter::Type type = param->GetType();
  if (type == Parameter::TypeEnum || (type == Parameter::TypeBool && param->DisplayTextCount() > 0)) {
    char current[Parameter::kFormatSize];
    param->FormatValue(param->Value(), true, current, sizeof current);
    if (std::strlen(current) > kPromptTextMax) current[kPromptTextMax] = '\0';
    PopupMenu menu;
    for (int i = 0; i < param->DisplayTextCount(); ++i) {
      const char* text = param->GetDisplayText(i)->text;
      menu.AddItem(text, -1, std::strcmp(text, current) == 0 ? PopupMenuItem::kChecked : 0);
    }
    // The menu is a local, so the choice has to be used before this block ends. Items were added
    // in display-text order and the chosen index is itself taken as the parameter's plain value:
    // picking the third item sends ToNormalized(2.0).
    PopupMenu* chosen = ShowPopupMenu(&menu, *rect);
    // A choice outside the list counts as a dismissal.
    if (chosen && chosen->GetChosenItemIdx() >= 0 && chosen->GetChosenItemIdx() < chosen->GetNItems())
      control->ReceiveUserValue(param->ToNormalized(static_cast<double>(chosen->GetChosenItemIdx())));
    return;
  }
  char current[Parameter::kFormatSize];
  param->FormatValue(param->Value(), false, current, sizeof current);
  ShowTextEntry(control, control->GetTextStyle(), *rect, current, param);
}

void GraphicsHost::CommitEnteredText(Control* control, Parameter* param, const char* text) {
  if (!param || !control) return;
  // Read as a host's typed values are: a display text, else a plain number.
  control->ReceiveUserValue(param->ToNormalized(param->ValueFromText(text ? text : "")));
}

// ---- Redraw cycle -------------------------------------------------------------

bool GraphicsHost::CollectDirtyArea(PixelRect* rect) {
  // Paint flags are only read here; DrawArea clears them. The result is one bounding box, so dirty
  // controls at (10,10,20,20) and (50,5,60,15) give (10,5,60,20), including the clean space
  // between them.
  bool dirty = false;
  for (Control* control : mControls) {
    if (control->NeedsPaint()) {
      *rect = rect->Union(control->GetRECT());
      dirty = true;
    }
  }
  return dirty;
}

bool GraphicsHost::DrawArea(const PixelRect& rect) {
  if (mControls.empty()) return true;
  const int n = NControls();
  // Strict mode makes one pass over the whole area, from the background up, so overlapping
  // controls blend in the right order.
  if (mStrict) {
    mDrawRECT = rect;
    for (Control* control : mControls) {
      if (!control->IsHidden() && rect.Intersects(control->GetRECT())) control->Paint(this);
      // Done for hidden controls too; one left dirty would make CollectDirtyArea report work on
      // every tick.
      control->MarkClean();
    }
  } else if (mControls[0]->NeedsPaint()) {
    // A dirty background covers what was drawn above it, so every visible control is painted
    // again. The background itself is painted even when hidden.
    mDrawRECT = mControls[0]->GetRECT();
    for (int j = 0; j < n; ++j) {
      Control* control = mControls[j];
      if (j == 0 || !control->IsHidden()) {
        control->Paint(this);
        control->MarkClean();
      }
    }
  } else {
    // Each dirty control gets its own pass, in which all visible controls touching its rectangle
    // are repainted from the bottom up. A control that overlaps two dirty ones is therefore
    // painted twice.
    for (int i = 1; i < n; ++i) {
      Control* dirty = mControls[i];
      if (!dirty->NeedsPaint()) continue;
      mDrawRECT = dirty->GetRECT();
      for (int j = 0; j < n; ++j) {
        Control* control = mControls[j];
        // The j == i test keeps the dirty control in its own pass even if its rectangle has no
        // width, which Intersects would reject.
        if (!control->IsHidden() && (j == i || control->GetRECT().Intersects(mDrawRECT)))
          control->Paint(this);
      }
      dirty->MarkClean();
    }
  }
  return BlitToScreen(rect);
}

// ---- Input --------------------------------------------------------------------

void GraphicsHost::ReleaseCapture() {
  mMouseCapture = -1;
  mMouseX = mMouseY = -1;
}

int GraphicsHost::FindControlAt(int x, int y, bool forHover) {
  // While a button is held the captured control wins wherever the pointer is, so drags and
  // releases outside its bounds still reach it.
  if (mMouseCapture >= 0 && mMouseCapture < NControls()) return mMouseCapture;
  // Searches from the top of the stack down, so the control drawn last gets the event.
  for (int i = NControls() - 1; i >= 0; --i) {
    Control* control = mControls[i];
    if (control->IsHidden()) continue;
    if (control->IsGrayed() && !(forHover && control->GetMOWhenGrayed())) continue;
    if (control->HitTest(x, y)) return i;
  }
  return -1;
}

void GraphicsHost::MouseDown(int x, int y, const MouseModifiers& mod) {
  // Any old capture has to go first, or FindControlAt would return that control instead of the one
  // under the pointer.
  ReleaseCapture();
  const int index = FindControlAt(x, y);
  if (index < 0) return;
  mMouseCapture = index;
  mMouseX = x;
  mMouseY = y;
  Control* control = mControls[index];
  const int paramIdx = control->ParamIdx();
  if (paramIdx >= 0 && mPlug) {
    // A gesture left open by an earlier press that never saw its release is closed first.
    if (mGestureParam >= 0) mPlug->EndInformHostOfParamChange(mGestureParam);
    // The gesture opens before the control sees the press, so that a value changed by the press
    // itself falls inside it.
    mPlug->BeginInformHostOfParamChange(paramIdx);
    mGestureParam = paramIdx;
  }
  control->MouseDown(x, y, mod);
}

void GraphicsHost::MouseUp(int x, int y, const MouseModifiers& mod) {
  // Looked up before the capture is dropped, so the release goes to the control that took the
  // press. The control also handles it before the gesture is ended below.
  const int index = FindControlAt(x, y);
  ReleaseCapture();
  if (index >= 0) mControls[index]->MouseUp(x, y, mod);
  // Every begin-gesture gets exactly one end, whatever the release lands on.
  if (mGestureParam >= 0) {
    const int paramIdx = mGestureParam;
    // Cleared before the call, so that a nested release cannot end the same gesture twice.
    mGestureParam = -1;
    if (mPlug) mPlug->EndInformHostOfParamChange(paramIdx);
  }
}

void GraphicsHost::MouseDrag(int x, int y, const MouseModifiers& mod) {
  if (mMouseCapture < 0 || mMouseCapture >= NControls()) return;
  // Movement is relative to the previous event, not to the press: from (100,50) to (103,48) gives
  // dx 3 and dy -2. An event without movement is dropped.
  const int dx = x - mMouseX;
  const int dy = y - mMouseY;
  if (dx == 0 && dy == 0) return;
  mMouseX = x;
  mMouseY = y;
  mControls[mMouseCapture]->MouseDrag(x, y, dx, dy, mod);
}

bool GraphicsHost::MouseDoubleClick(int x, int y, const MouseModifiers& mod) {
  ReleaseCapture();
  const int index = FindControlAt(x, y);
  if (index < 0) return false;
  Control* control = mControls[index];
  // Such a control takes the second click as a new press and is captured for the drags that
  // follow; true reports this to the caller.
  if (control->GetDblAsSingleClick()) {
    mMouseCapture = index;
    mMouseX = x;
    mMouseY = y;
    control->MouseDown(x, y, mod);
    return true;
  }
  control->MouseDoubleClick(x, y, mod);
  return false;
}

void GraphicsHost::MouseWheel(int x, int y, const MouseModifiers& mod, float steps) {
  const int index = FindControlAt(x, y);
  if (index >= 0) mControls[index]->MouseWheel(x, y, mod, steps);
}

bool GraphicsHost::MouseOver(int x, int y, const MouseModifiers& mod) {
  if (!mHandleMouseOver) return false;
  // The hover search also accepts grayed controls that ask for it, which presses, wheel and keys
  // pass over.
  const int index = FindControlAt(x, y, true);
  if (index >= 0) {
    mMouseX = x;
    mMouseY = y;
    mControls[index]->MouseOver(x, y, mod);
    // The newly hovered control is told before the old one is left. The range check covers an
    // index recorded when the list was longer.
    if (mMouseOver >= 0 && mMouseOver != index && mMouseOver < NControls()) mControls[mMouseOver]->MouseOut();
    mMouseOver = index;
  }
  return mHandleMouseOver;
}

void GraphicsHost::MouseOut() {
  for (Control* control : mControls) control->MouseOut();
  mMouseOver = -1;
}

bool GraphicsHost::KeyDown(int x, int y, int key) {
  const int index = FindControlAt(x, y);
  if (index > 0) return mControls[index]->KeyDown(x, y, key);  // the background never takes keys
  // Reached when the pointer is over the background or over nothing. A key refused by another
  // control is not offered to the catcher.
  return mKeyCatcher ? mKeyCatcher->KeyDown(x, y, key) : false;
}

// ---- Control-list helpers -----------------------------------------------------

void GraphicsHost::SetControlFromPlug(int controlIdx, double normalizedValue) {
  // Takes a position in the control list, not a parameter index as the helpers below do; an index
  // out of range is ignored.
  if (Control* control = GetControl(controlIdx)) control->ReceivePluginValue(normalizedValue);
}

void GraphicsHost::SetParameterClampRange(int paramIdx, double lo, double hi, bool normalized) {
  if (!normalized) {
    const Parameter* param = mPlug ? mPlug->GetParam(paramIdx) : nullptr;
    if (!param) return;
    lo = param->ToNormalized(lo);
    hi = param->ToNormalized(hi);
  }
  for (Control* control : mControls)
    if (control->ParamIdx() == paramIdx) control->SetClampRange(lo, hi);
}

void GraphicsHost::HideControl(int paramIdx, bool hide) {
  for (Control* control : mControls)
    if (control->ParamIdx() == paramIdx) control->SetHidden(hide);
}

void GraphicsHost::GrayOutControl(int paramIdx, bool gray) {
  for (Control* control : mControls)
    if (control->ParamIdx() == paramIdx) control->SetGrayed(gray);
}

void GraphicsHost::SetAllControlsDirty() {
  for (Control* control : mControls) control->MarkDirty(false);
}

void GraphicsHost::SetStrictDrawing(bool strict) {
  // Strict is the initial mode. Everything is marked for repaint on a change, so the next frame is
  // drawn wholly under the new rule.
  mStrict = strict;
  SetAllControlsDirty();
}

void GraphicsHost::AssignParamNameToolTips() {
  for (Control* control : mControls)
    if (const Parameter* param = control->GetParam()) control->SetTooltip(param->Name());
}

void GraphicsHost::SetControlFromUser(int paramIdx, double normalizedValue) {
  // Takes the user's route, as prompts do, rather than the plug-in's route used by
  // SetControlFromPlug.
  for (Control* control : mControls)
    if (control->ParamIdx() == paramIdx) control->ReceiveUserValue(normalizedValue);
}

void GraphicsHost::OnGUIIdle() {
  for (Control* control : mControls) control->Idle();
}

bool GraphicsHost::MeasureText(TextStyle* style, const char* text, PixelRect* rect) {
  return DrawText(style, text, rect, true);
}
