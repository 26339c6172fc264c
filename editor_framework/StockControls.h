// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The framework's ready-made controls.
//
//   Control
//     PanelControl
//     BitmapControl
//       SwitchControl
//         SwitchPopUpControl, SwitchFramesControl, ContactControl, BitmapOverlayControl
//     InvisibleSwitchControl
//     RadioButtonsControl
//     FaderControl
//     KnobControl
//       KnobLineControl, KnobRotaterControl, KnobMultiControl, KnobRotatingMaskControl
//     TextControl
//       CaptionControl
//     URLControl
//     FileSelectorControl
//
// Image-based controls placed by a corner take their size from the strip: the
// whole strip width and one frame's height.

#include <mutex>
#include <string>
#include <vector>

#include "editor_framework/Control.h"

class PanelControl : public Control {
public:
  PanelControl(PluginBase* plug, const PixelRect& rect, const Color& color,
               int blendMethod = Blend::BlendNone);
  bool Paint(GraphicsHost* graphics) override;
  const Color& GetColor() const { return mColor; }

protected:
  Color mColor;
};

class BitmapControl : public Control {
public:
  BitmapControl(PluginBase* plug, int x, int y, int paramIdx, const BitmapStrip& strip,
                int blendMethod = Blend::BlendNone);
  BitmapControl(PluginBase* plug, int x, int y, const BitmapStrip& strip, int blendMethod = Blend::BlendNone)
      : BitmapControl(plug, x, y, -1, strip, blendMethod) {}
  // Draws the frame that shows the value.
  bool Paint(GraphicsHost* graphics) override;
  const BitmapStrip& GetStrip() const { return mBitmap; }

protected:
  BitmapStrip mBitmap;
};

// Each press steps the value by one frame and wraps to 0 past the last.
class SwitchControl : public BitmapControl {
public:
  using BitmapControl::BitmapControl;
  void MouseDown(int x, int y, const MouseModifiers& mod) override;
  void MouseDoubleClick(int x, int y, const MouseModifiers& mod) override { MouseDown(x, y, mod); }
};

class SwitchPopUpControl : public SwitchControl {
public:
  using SwitchControl::SwitchControl;
  void MouseDown(int x, int y, const MouseModifiers& mod) override;
  void MouseDoubleClick(int x, int y, const MouseModifiers& mod) override { MouseDown(x, y, mod); }
};

// A switch whose rectangle is divided into one part per frame; a click on a
// part selects that frame.
class SwitchFramesControl : public SwitchControl {
public:
  SwitchFramesControl(PluginBase* plug, int x, int y, int paramIdx, const BitmapStrip& strip,
                      bool sideBySide = false, int blendMethod = Blend::BlendNone);
  void MouseDown(int x, int y, const MouseModifiers& mod) override;
  void MouseDoubleClick(int x, int y, const MouseModifiers& mod) override { MouseDown(x, y, mod); }
  const std::vector<PixelRect>& GetParts() const { return mRECTs; }

protected:
  std::vector<PixelRect> mRECTs;
};

// Momentary button: 1 while pressed, 0 on release.
class ContactControl : public SwitchControl {
public:
  using SwitchControl::SwitchControl;
  void MouseUp(int x, int y, const MouseModifiers& mod) override;
};

// A switch that, while off, draws nothing and takes clicks only in a separate area.
class BitmapOverlayControl : public SwitchControl {
public:
  BitmapOverlayControl(PluginBase* plug, int x, int y, int paramIdx, const BitmapStrip& strip,
                       const PixelRect& targetArea, int blendMethod = Blend::BlendNone);
  BitmapOverlayControl(PluginBase* plug, int x, int y, const BitmapStrip& strip, const PixelRect& targetArea,
                       int blendMethod = Blend::BlendNone)
      : BitmapOverlayControl(plug, x, y, -1, strip, targetArea, blendMethod) {}
  bool Paint(GraphicsHost* graphics) override;

protected:
  PixelRect mTargetArea;
};

class InvisibleSwitchControl : public Control {
public:
  InvisibleSwitchControl(PluginBase* plug, const PixelRect& rect, int paramIdx);
  void MouseDown(int x, int y, const MouseModifiers& mod) override;
  bool Paint(GraphicsHost* graphics) override {
    (void)graphics;
    return true;
  }
};

class RadioButtonsControl : public Control {
public:
  RadioButtonsControl(PluginBase* plug, const PixelRect& rect, int paramIdx, int nButtons,
                      const BitmapStrip& strip, int direction = kVertical, bool reverse = false);
  void MouseDown(int x, int y, const MouseModifiers& mod) override;
  bool Paint(GraphicsHost* graphics) override;
  const std::vector<PixelRect>& GetButtons() const { return mRECTs; }

protected:
  std::vector<PixelRect> mRECTs;
  BitmapStrip mBitmap;
};

class FaderControl : public Control {
public:
  FaderControl(PluginBase* plug, int x, int y, int length, int paramIdx, const BitmapStrip& strip,
               int direction = kVertical, bool onlyHandle = false);
  void MouseDown(int x, int y, const MouseModifiers& mod) override;
  void MouseDrag(int x, int y, int dx, int dy, const MouseModifiers& mod) override;
  void MouseWheel(int x, int y, const MouseModifiers& mod, float steps) override;
  bool Paint(GraphicsHost* graphics) override;
  bool HitTest(int x, int y) override;
  // Moves the handle's centre to the point and reports the new value.
  virtual void SnapToMouse(int x, int y);
  PixelRect GetHandleRECT(double value) const;
  PixelRect GetHandleRECT() const { return GetHandleRECT(GetValue()); }

protected:
  int mLen;
  int mHandleHeadroom;  // handle size along the track
  BitmapStrip mBitmap;
  int mDirection;
  bool mOnlyHandle;
};

// Knob behaviour without a look: drags and the wheel move the value.
class KnobControl : public Control {
public:
  static constexpr double kDefaultGearing = 4.0;

  KnobControl(PluginBase* plug, const PixelRect& rect, int paramIdx, int direction = kVertical,
              double gearing = kDefaultGearing);
  void MouseDrag(int x, int y, int dx, int dy, const MouseModifiers& mod) override;
  void MouseWheel(int x, int y, const MouseModifiers& mod, float steps) override;
  void SetGearing(double gearing) { mGearing = gearing; }
  double GetGearing() const { return mGearing; }

protected:
  int mDirection;
  double mGearing;
};

// A knob drawn as one line from the centre outwards.
class KnobLineControl : public KnobControl {
public:
  static constexpr float kDefaultMinAngle = -0.75f * 3.14159265f;
  static constexpr float kDefaultMaxAngle = 0.75f * 3.14159265f;

  KnobLineControl(PluginBase* plug, const PixelRect& rect, int paramIdx, const Color& color,
                  float innerRadius = 0.0f, float outerRadius = 0.0f, float minAngle = kDefaultMinAngle,
                  float maxAngle = kDefaultMaxAngle, int direction = kVertical,
                  double gearing = kDefaultGearing);
  bool Paint(GraphicsHost* graphics) override;

protected:
  Color mColor;
  float mMinAngle;
  float mMaxAngle;
  float mInnerRadius;
  float mOuterRadius;
};

// A knob drawn by rotating one image.
class KnobRotaterControl : public KnobControl {
public:
  KnobRotaterControl(PluginBase* plug, int x, int y, int paramIdx, const BitmapStrip& strip,
                     double minAngle = -0.75 * 3.141592653589793, double maxAngle = 0.75 * 3.141592653589793,
                     int yOffsetZeroDeg = 0, int direction = kVertical, double gearing = kDefaultGearing);
  bool Paint(GraphicsHost* graphics) override;

protected:
  BitmapStrip mBitmap;
  double mMinAngle;
  double mMaxAngle;
  int mYOffset;
};

// A film-strip knob: one frame per position.
class KnobMultiControl : public KnobControl {
public:
  KnobMultiControl(PluginBase* plug, int x, int y, int paramIdx, const BitmapStrip& strip,
                   int direction = kVertical, double gearing = kDefaultGearing);
  bool Paint(GraphicsHost* graphics) override;

protected:
  BitmapStrip mBitmap;
};

// A knob composed of a base image, a rotated mask and a rotated top image.
class KnobRotatingMaskControl : public KnobControl {
public:
  KnobRotatingMaskControl(PluginBase* plug, int x, int y, int paramIdx, const BitmapStrip& base,
                          const BitmapStrip& mask, const BitmapStrip& top, double minAngleDegrees = -135.0,
                          double maxAngleDegrees = 135.0, int direction = kVertical,
                          double gearing = kDefaultGearing);
  bool Paint(GraphicsHost* graphics) override;

protected:
  BitmapStrip mBase;
  BitmapStrip mMask;
  BitmapStrip mTop;
  double mMinAngle;
  double mMaxAngle;
};

// Static text.  SetText may come from any thread: the text is guarded by a
// small lock of the control's own (held only to copy or swap the string).
class TextControl : public Control {
public:
  TextControl(PluginBase* plug, const PixelRect& rect, const TextStyle& style, const char* text = "");
  bool Paint(GraphicsHost* graphics) override;
  // Replaces the text and marks the control dirty, unless the text is unchanged.
  void SetText(const char* text);
  std::string GetText() const;

protected:
  // Sets the text without marking the control dirty.
  void StoreText(const std::string& text);

  mutable std::mutex mTextLock;
  std::string mStr;
};

// Shows the bound parameter's value (and unit); clicks open its prompt.
class CaptionControl : public TextControl {
public:
  CaptionControl(PluginBase* plug, const PixelRect& rect, int paramIdx, const TextStyle& style,
                 bool showParamLabel = true);
  void MouseDown(int x, int y, const MouseModifiers& mod) override;
  void MouseDoubleClick(int x, int y, const MouseModifiers& mod) override;
  bool Paint(GraphicsHost* graphics) override;

protected:
  bool mShowParamLabel;
};

// A link: a click opens the address (or the backup address if that fails).
class URLControl : public Control {
public:
  static constexpr int kURLSize = 256;
  static constexpr int kErrorSize = 1024;

  URLControl(PluginBase* plug, const PixelRect& rect, const char* url, const char* backupURL = nullptr,
             const char* errorMessage = nullptr);
  void MouseDown(int x, int y, const MouseModifiers& mod) override;
  bool Paint(GraphicsHost* graphics) override {
    (void)graphics;
    return true;
  }
  const char* GetURL() const { return mURL; }
  const char* GetBackupURL() const { return mBackupURL; }

protected:
  char mURL[kURLSize] = {};
  char mBackupURL[kURLSize] = {};
  char mErrMsg[kErrorSize] = {};
};

// A button that runs the host's file dialog.
class FileSelectorControl : public Control {
public:
  enum State : int { kFSNone = 0, kFSSelecting = 1, kFSDone = 2 };

  FileSelectorControl(PluginBase* plug, const PixelRect& rect, int paramIdx, const BitmapStrip& strip,
                      int action, const char* dir = "", const char* extensions = "");
  void MouseDown(int x, int y, const MouseModifiers& mod) override;
  bool Paint(GraphicsHost* graphics) override;
  bool NeedsPaint() override;
  const std::string& GetLastSelectedFileForPlug() const { return mFile; }
  void SetLastSelectedFileFromPlug(const char* file) { mFile = file ? file : ""; }
  int GetState() const { return mState; }

protected:
  BitmapStrip mBitmap;
  std::string mFile;
  std::string mDir;
  std::string mExtensions;
  int mAction;
  int mState = kFSNone;
};
