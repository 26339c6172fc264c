// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The editor's host object.  It owns the ordered control list (index 0 is the
// background, the last control is on top), the off-screen drawing bitmap and
// the routing of mouse and key events.  It collects the dirty area, paints the
// controls that meet a redrawn area and asks the platform layer to show the
// result.  Values travel to controls through UpdateParameterControls and back
// to the plug-in through the controls' MarkDirty.
//
// The class is platform-neutral: everything that needs a window system is a
// pure virtual operation that a platform layer (or the headless host)
// supplies.  The drawing primitives, the blend-to-mode mapping and the
// process-wide image and font caches are in GraphicsDrawing.cpp.
//
// Threads: everything here runs on the user-interface thread except
// UpdateParameterControls, which the plug-in calls under its own lock from
// whichever thread changed a parameter.  That path only writes control values
// and paint flags, which are atomics (see Control.h), so the host itself needs
// no lock.  SetSize, which destroys the controls, takes the plug-in's lock so
// that it never runs in the middle of such an update.

#include <memory>
#include <string>
#include <vector>

#include "core/PluginEditor.h"
#include "editor_framework/Control.h"
#include "editor_framework/GraphicsTypes.h"
#include "editor_framework/PopupMenu.h"

class Parameter;
class PluginBase;
class RasterMemBitmap;
class RasterSysBitmap;

class GraphicsHost : public PluginEditor {
public:
  static constexpr int kDefaultFPS = 25;
  enum FileAction : int { kFileOpen = 0, kFileSave = 1 };

  GraphicsHost(PluginBase* plug, int width, int height, int refreshFPS = 0);
  ~GraphicsHost() override;
  GraphicsHost(const GraphicsHost&) = delete;
  GraphicsHost& operator=(const GraphicsHost&) = delete;

  // ---- PluginEditor ----
  void UpdateParameterControls(int paramIdx, double value, bool normalized) override;
  void CreateSurfaces() override;

  // ---- Platform operations (in slot order) ----
  virtual bool BlitToScreen(const PixelRect& area) = 0;
  virtual bool MeasureText(TextStyle* style, const char* text, PixelRect* rect);
  virtual void CloseTextEntry() = 0;
  virtual void SetSize(int width, int height);
  virtual bool IsWindowOpen() { return GetView() != nullptr; }
  virtual const char* GetPlatformName() { return ""; }
  virtual int ShowAlert(const char* text, const char* caption, int kind) = 0;
  // Runs the menu; returns the menu holding the chosen item with its chosen
  // index set, or null when nothing was chosen.
  virtual PopupMenu* ShowPopupMenu(PopupMenu* menu, const PixelRect& rect) = 0;
  // Opens a one-line text field over the rectangle.  The result comes back
  // through CommitEnteredText (with a parameter) or the control's TextEntered.
  virtual void ShowTextEntry(Control* control, const TextStyle& style, const PixelRect& rect,
                             const char* text, Parameter* param) = 0;
  virtual void HostExecutablePath(std::string* path) = 0;
  virtual void PluginFolderPath(std::string* path) = 0;
  virtual void DesktopFolderPath(std::string* path) = 0;
  virtual void AppSupportFolderPath(std::string* path, bool systemWide) = 0;
  virtual void MusicFolderPath(std::string* path) = 0;
  virtual void ChooseFile(std::string* fileName, int action, std::string* folder, const char* extensions) = 0;
  virtual bool ChooseColor(Color* color, const char* prompt) = 0;
  virtual bool OpenAddress(const char* address, const char* windowTitle = nullptr,
                           const char* confirmMessage = nullptr, const char* errorMessage = nullptr) = 0;
  virtual void* AttachView(void* parentView) = 0;
  virtual void* AttachCarbonWindow(void* window, void* parentControl) {
    (void)window, (void)parentControl;
    return nullptr;
  }
  virtual void AttachChildWindow(void* hostWindow) { (void)hostWindow; }
  virtual void DetachCarbonWindow() {}
  virtual void DetachView() = 0;
  virtual void* GetView() = 0;
  virtual bool GetClipboardText(std::string* text) = 0;
  virtual void HideCursor() {}
  virtual void ShowCursor() {}
  virtual void RefreshTooltips() = 0;
  // Loads an image resource; null when it cannot be found or decoded.  The
  // caller (the bitmap cache) takes ownership.  While LoadBitmapStrip asks
  // (LoadingStrip()), a layer may give an image whose pixels are decoded when
  // it is first drawn (LoadBundlePng), so an editor that is never shown
  // decodes nothing.
  virtual RasterBitmap* LoadPlatformBitmap(int id, const char* name) = 0;

  // ---- Set-up ----
  int AddControl(Control* control);  // takes ownership, returns the index
  void SetBackgroundImage(int id, const char* name);
  void SetBackgroundColor(const Color& color);
  BitmapStrip LoadBitmapStrip(int id, const char* name, int frames = 1, bool sideBySide = false);
  // A strip the first frame does not show (an about box): the first view does
  // not decode it ahead with the others; it is decoded when first drawn.
  void DecodeWhenShown(const BitmapStrip& strip);
  // Identifier of the plug-in bundle whose resources the platform layer loads.
  void SetBundleID(const char* bundleID) { mBundleID = bundleID ? bundleID : ""; }
  const char* GetBundleID() const { return mBundleID.c_str(); }

  // ---- Parameters and prompts ----
  void PromptForParameter(Control* control, Parameter* param, const PixelRect* rect);
  void CommitEnteredText(Control* control, Parameter* param, const char* text);

  // ---- Redraw cycle ----
  // One tick of the frame timer, which every window layer runs at FPS():
  // collects the dirty area and, when there is one, draws it and shows it
  // through BlitToScreen.  Returns whether anything was drawn.
  bool Tick();
  bool CollectDirtyArea(PixelRect* rect);
  bool DrawArea(const PixelRect& rect);

  // ---- Input (editor coordinates, origin top-left, y down) ----
  void MouseDown(int x, int y, const MouseModifiers& mod);
  void MouseUp(int x, int y, const MouseModifiers& mod);
  void MouseDrag(int x, int y, const MouseModifiers& mod);
  bool MouseDoubleClick(int x, int y, const MouseModifiers& mod);
  void MouseWheel(int x, int y, const MouseModifiers& mod, float steps);
  bool MouseOver(int x, int y, const MouseModifiers& mod);
  void MouseOut();
  bool KeyDown(int x, int y, int key);
  void ReleaseCapture();
  int FindControlAt(int x, int y, bool forHover = false);

  // ---- Control-list helpers ----
  void SetControlFromPlug(int controlIdx, double normalizedValue);
  void SetParameterClampRange(int paramIdx, double lo, double hi, bool normalized = false);
  void HideControl(int paramIdx, bool hide);
  void GrayOutControl(int paramIdx, bool gray);
  void SetAllControlsDirty();
  void SetStrictDrawing(bool strict);
  void AssignParamNameToolTips();
  void SetControlFromUser(int paramIdx, double normalizedValue);
  void OnGUIIdle();

  // ---- Drawing (GraphicsDrawing.cpp) ----
  bool DrawFrame(const BitmapStrip& strip, const PixelRect& dest, int frame, const Blend* blend = nullptr);
  bool DrawBitmapPart(const BitmapStrip& strip, const PixelRect& dest, int srcX, int srcY,
                      const Blend* blend = nullptr);
  bool DrawRotated(const BitmapStrip& strip, int centreX, int centreY, double angle, int yOffsetZeroDeg = 0,
                   const Blend* blend = nullptr);
  bool DrawMaskedRotation(const BitmapStrip& base, const BitmapStrip& mask, const BitmapStrip& top, int x,
                          int y, double angleDegrees, const Blend* blend = nullptr);
  bool StrokeLine(const Color& color, float x1, float y1, float x2, float y2, const Blend* blend = nullptr,
                  bool antiAlias = false);
  bool FillRect(const Color& color, const PixelRect& rect, const Blend* blend = nullptr);
  bool DrawText(TextStyle* style, const char* text, PixelRect* rect, bool measure = false);
  RasterCachedFont* GetCachedFont(TextStyle* style);
  // Further operations, each one raster-kit call.
  bool DrawPoint(const Color& color, float x, float y, const Blend* blend = nullptr);
  bool ForcePixel(const Color& color, int x, int y);
  bool DrawArc(const Color& color, float cx, float cy, float radius, float startAngle, float endAngle,
               const Blend* blend = nullptr, bool antiAlias = false);
  bool DrawCircle(const Color& color, float cx, float cy, float radius, const Blend* blend = nullptr,
                  bool antiAlias = false);
  bool DrawRoundRect(const Color& color, const PixelRect& rect, int cornerRadius,
                     const Blend* blend = nullptr, bool antiAlias = false);
  bool FillRoundRect(const Color& color, const PixelRect& rect, int cornerRadius,
                     const Blend* blend = nullptr, bool antiAlias = false);
  bool FillCircle(const Color& color, int cx, int cy, float radius, const Blend* blend = nullptr,
                  bool antiAlias = false);
  bool FillTriangle(const Color& color, int x1, int y1, int x2, int y2, int x3, int y3,
                    const Blend* blend = nullptr);
  bool FillConvexPolygon(const Color& color, const int* x, const int* y, int count,
                         const Blend* blend = nullptr);
  Color GetPoint(int x, int y);
  bool DrawVerticalLine(const Color& color, int x, int y1, int y2);
  bool DrawHorizontalLine(const Color& color, int y, int x1, int x2);
  bool DrawRect(const Color& color, const PixelRect& rect);
  bool DrawVerticalLine(const Color& color, const PixelRect& rect, float fraction);
  bool DrawHorizontalLine(const Color& color, const PixelRect& rect, float fraction);
  bool DrawRadialLine(const Color& color, float cx, float cy, float angle, float innerRadius,
                      float outerRadius, const Blend* blend = nullptr, bool antiAlias = false);
  BitmapStrip ScaleBitmap(const BitmapStrip& strip, int width, int height);
  BitmapStrip CropBitmap(const BitmapStrip& strip, const PixelRect& rect);
  void* GetBits();

  // Weight and kit mode for an optional blend.
  static float BlendWeight(const Blend* blend);
  static uint32_t BlendMode(const Blend* blend);

  // ---- Accessors ----
  PluginBase* GetPlug() const { return mPlug; }
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  int FPS() const { return mFPS; }
  int NControls() const { return static_cast<int>(mControls.size()); }
  Control* GetControl(int index) const;  // null when out of range
  RasterSysBitmap* GetDrawBitmap() const { return mDrawBitmap.get(); }
  RasterMemBitmap* GetScratchBitmap() const { return mTmpBitmap.get(); }
  const PixelRect& GetDrawRECT() const { return mDrawRECT; }
  int CapturedControl() const { return mMouseCapture; }
  int HoveredControl() const { return mMouseOver; }
  int LastMouseX() const { return mMouseX; }
  int LastMouseY() const { return mMouseY; }
  bool GetStrictDrawing() const { return mStrict; }
  void HandleMouseOver(bool on) { mHandleMouseOver = on; }
  bool TooltipsEnabled() const { return mEnableTooltips; }
  void EnableTooltips(bool on) { mEnableTooltips = on; }
  bool CursorHidden() const { return mCursorHidden; }
  // Optional control for keys no other control takes; owned by the host.
  void SetKeyCatcher(Control* control);
  Control* GetKeyCatcher() const { return mKeyCatcher; }

protected:
  void SetCursorHidden(bool hidden, int x = -1, int y = -1) {
    mCursorHidden = hidden;
    mHiddenCursorX = x;
    mHiddenCursorY = y;
  }
  int HiddenCursorX() const { return mHiddenCursorX; }
  int HiddenCursorY() const { return mHiddenCursorY; }
  bool LoadingStrip() const { return mLoadingStrip; }

private:
  void DeleteControls();

  bool mLoadingStrip = false;  // LoadBitmapStrip is calling LoadPlatformBitmap

  std::vector<Control*> mControls;  // owned
  PluginBase* mPlug;
  PixelRect mDrawRECT;
  bool mCursorHidden = false;
  int mHiddenCursorX = -1;
  int mHiddenCursorY = -1;
  std::unique_ptr<RasterSysBitmap> mDrawBitmap;
  std::unique_ptr<RasterMemBitmap> mTmpBitmap;
  int mWidth;
  int mHeight;
  int mFPS;
  int mMouseCapture = -1;
  int mMouseOver = -1;
  int mMouseX = 0;
  int mMouseY = 0;
  bool mHandleMouseOver = false;
  bool mStrict = true;
  bool mEnableTooltips = false;
  Control* mKeyCatcher = nullptr;  // owned
  std::string mBundleID;
  int mGestureParam = -1;  // parameter whose begin-gesture is awaiting its end
};
