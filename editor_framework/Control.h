// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Base class of everything the editor shows.  A control has a drawing
// rectangle, an optional binding to one plug-in parameter, a normalised value
// 0..1, a text style, a blend and the flags the graphics host uses to decide
// what to paint and where mouse events go.
//
// Threads: the plug-in pushes values (ReceivePluginValue, ReceivePluginAuxValue)
// from whichever thread changed a parameter, and the audio thread may mark
// controls dirty, while the user-interface thread paints and handles input.
// The value, the default, the clamp range and the aux values are therefore
// atomics, and the dirty and redraw flags share one atomic word:
//   * a writer stores the value first and raises the flags afterwards (the
//     redraw flag before the dirty flag);
//   * MarkClean turns "redraw" into "dirty" in one atomic step;
//   * MarkDirty writes the value back only when its clamp changes it, by
//     compare-and-swap, so it never undoes a value stored meanwhile.
// Whatever the interleaving, a value written while a pass paints leaves the
// control dirty for the next pass, so the screen never keeps a stale value.
// Everything else (rectangles, hidden, grayed, blend, style) belongs to the
// user-interface thread.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "editor_framework/GraphicsTypes.h"

class GraphicsHost;
class Parameter;
class PluginBase;
class TextControl;

class Control {
public:
  // One extra parameter binding.  The value starts at 0 until the plug-in
  // pushes one.
  struct AuxParam {
    std::atomic<double> mValue{0.0};
    int mParamIdx = -1;

    explicit AuxParam(int paramIdx) : mParamIdx(paramIdx) {}
    AuxParam(const AuxParam& other) : mValue(other.mValue.load()), mParamIdx(other.mParamIdx) {}
    AuxParam& operator=(const AuxParam& other) {
      mValue.store(other.mValue.load());
      mParamIdx = other.mParamIdx;
      return *this;
    }
  };

  static constexpr int kDefaultTextEntryLength = 7;
  // How a control that moves along one axis is laid out and dragged.
  enum Direction : int { kVertical = 0, kHorizontal = 1 };

  Control(PluginBase* plug, const PixelRect& rect, int paramIdx = -1, Blend blend = Blend());
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // ---- Virtual operations ----
  virtual void MouseDown(int x, int y, const MouseModifiers& mod);
  virtual void MouseUp(int x, int y, const MouseModifiers& mod) { (void)x, (void)y, (void)mod; }
  virtual void MouseDrag(int x, int y, int dx, int dy, const MouseModifiers& mod) {
    (void)x, (void)y, (void)dx, (void)dy, (void)mod;
  }
  virtual void MouseDoubleClick(int x, int y, const MouseModifiers& mod);
  virtual void MouseWheel(int x, int y, const MouseModifiers& mod, float steps) {
    (void)x, (void)y, (void)mod, (void)steps;
  }
  virtual bool KeyDown(int x, int y, int key) {
    (void)x, (void)y, (void)key;
    return false;
  }
  virtual void MouseOver(int x, int y, const MouseModifiers& mod) { (void)x, (void)y, (void)mod; }
  virtual void MouseOut() {}
  virtual bool Paint(GraphicsHost* graphics) = 0;
  virtual void ReceivePluginValue(double value);
  virtual void ReceiveUserValue(double value);
  virtual void TextEntered(const char* text) { (void)text; }
  virtual void SetHidden(bool hide);
  virtual void SetGrayed(bool gray);
  virtual bool HitTest(int x, int y);
  virtual void MarkDirty(bool pushToPlug = true);
  virtual void MarkClean();
  virtual bool NeedsPaint() { return IsDirty(); }
  virtual void Idle() {}
  virtual void ReceivePluginAuxValue(int auxIdx, double value);

  // ---- Prompts ----
  // Opens the host's popup or text field for the bound parameter (nothing when
  // unbound or when prompts are disabled).
  void PromptForValue();
  void PromptForValue(const PixelRect& rect);
  // Returns to the default value, if there is one, and reports it.
  void ResetToDefault();

  // ---- Aux parameters ----
  void AddAuxParam(int paramIdx);
  int FindAuxParam(int paramIdx) const;                                  // position or -1
  AuxParam* GetAuxParam(int position) { return &mAuxParams[position]; }  // position must be valid
  int NAuxParams() const { return static_cast<int>(mAuxParams.size()); }
  void PushAuxParams();

  // ---- Accessors ----
  PluginBase* GetPlug() const { return mPlug; }
  // The graphics host, reached through the plug-in once it was handed over.
  // The host that owns this control; set when the host adds it.
  GraphicsHost* GetGUI() const { return mGraphics; }
  void SetGUI(GraphicsHost* graphics) { mGraphics = graphics; }
  int ParamIdx() const { return mParamIdx; }
  Parameter* GetParam() const;  // null when unbound or out of range
  const PixelRect& GetRECT() const { return mRECT; }
  const PixelRect& GetTargetRECT() const { return mTargetRECT; }
  void SetTargetArea(const PixelRect& rect) { mTargetRECT = rect; }
  TextStyle& GetTextStyle() { return mText; }
  void SetTextStyle(const TextStyle& style) { mText = style; }
  double GetValue() const { return mValue.load(std::memory_order_relaxed); }
  void SetValue(double value) { mValue.store(value, std::memory_order_relaxed); }
  double GetDefaultValue() const { return mDefaultValue.load(std::memory_order_relaxed); }
  void SetDefaultValue(double value) { mDefaultValue.store(value, std::memory_order_relaxed); }
  bool IsDirty() const { return mPaintFlags.load(std::memory_order_acquire) & kDirtyFlag; }
  bool IsRedraw() const { return mPaintFlags.load(std::memory_order_acquire) & kRedrawFlag; }
  // Has the control painted once more after the next pass.
  void SetRedraw() { mPaintFlags.fetch_or(kRedrawFlag, std::memory_order_acq_rel); }
  void ClearRedraw() { mPaintFlags.fetch_and(static_cast<uint8_t>(~kRedrawFlag), std::memory_order_acq_rel); }
  bool IsHidden() const { return mHide; }
  bool IsGrayed() const { return mGrayed; }
  const Blend& GetBlend() const { return mBlend; }
  Blend* GetBlendPtr() { return &mBlend; }
  int GetTextEntryLength() const { return mTextEntryLength; }
  void SetTextEntryLength(int length) { mTextEntryLength = length; }
  bool IsPromptDisabled() const { return mDisablePrompt; }
  void DisablePrompt(bool disable) { mDisablePrompt = disable; }
  bool GetDblAsSingleClick() const { return mDblAsSingleClick; }
  void SetDblAsSingleClick(bool on) { mDblAsSingleClick = on; }
  bool GetMOWhenGrayed() const { return mGrayedHover; }
  void SetMOWhenGrayed(bool on) { mGrayedHover = on; }
  void SetClampRange(double lo, double hi) {
    mClampLo.store(lo);
    mClampHi.store(hi);
  }
  double ClampLo() const { return mClampLo.load(std::memory_order_relaxed); }
  double ClampHi() const { return mClampHi.load(std::memory_order_relaxed); }
  void SetValDisplayControl(TextControl* control) { mValDisplayControl = control; }
  void SetNameDisplayControl(TextControl* control) { mNameDisplayControl = control; }
  const char* GetTooltip() const { return mTooltip.c_str(); }
  void SetTooltip(const char* text) { mTooltip = text ? text : ""; }

protected:
  static constexpr uint8_t kDirtyFlag = 1;
  static constexpr uint8_t kRedrawFlag = 2;

  int mTextEntryLength = kDefaultTextEntryLength;
  TextStyle mText;
  PluginBase* mPlug;
  GraphicsHost* mGraphics = nullptr;  // the owning host, once added
  PixelRect mRECT;
  PixelRect mTargetRECT;
  int mParamIdx;
  std::vector<AuxParam> mAuxParams;
  std::atomic<double> mValue{0.0};
  std::atomic<double> mDefaultValue{-1.0};
  std::atomic<double> mClampLo{0.0};
  std::atomic<double> mClampHi{1.0};
  std::atomic<uint8_t> mPaintFlags{kDirtyFlag};  // dirty from construction: paints at the first pass
  bool mHide = false;
  bool mGrayed = false;
  bool mDisablePrompt = true;
  bool mDblAsSingleClick = false;
  bool mGrayedHover = false;
  Blend mBlend;
  TextControl* mValDisplayControl = nullptr;   // not owned
  TextControl* mNameDisplayControl = nullptr;  // not owned
  std::string mTooltip;
};

// Frame of an N-frame strip that shows a normalised value: frame 1 below two
// frames, else int((N - 1) * value + 0.5) + 1 held to 1..N.
int FrameForValue(int frames, double value);
