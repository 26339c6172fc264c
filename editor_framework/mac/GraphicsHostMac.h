// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The macOS graphics host: the platform operations of GraphicsHost over Cocoa
// (AppKit), Core Graphics and Core Foundation.  It owns the editor's Cocoa
// view (GraphicsCocoa_vQuillon_au, GraphicsCocoa.h), which turns window events
// into the host's input calls, runs the frame timer and draws by handing the
// drawing bitmap to Core Graphics.
//
// This header is plain C++ so that the plug-in and the view factory can make
// and reach the host; views and windows travel as void pointers.  Everything
// here runs on the main thread.

#include <cstdint>
#include <string>
#include <vector>

#include "editor_framework/GraphicsHost.h"

typedef struct CGColorSpace* CGColorSpaceRef;

class GraphicsHostMac : public GraphicsHost {
public:
  GraphicsHostMac(PluginBase* plug, int width, int height, int refreshFPS = 0);
  ~GraphicsHostMac() override;

  // ---- Platform operations ----
  bool BlitToScreen(const PixelRect& area) override;
  bool MeasureText(TextStyle* style, const char* text, PixelRect* rect) override;
  void CloseTextEntry() override;
  void SetSize(int width, int height) override;
  bool IsWindowOpen() override { return mView != nullptr; }
  const char* GetPlatformName() override { return "Cocoa GUI"; }
  int ShowAlert(const char* text, const char* caption, int kind) override;
  PopupMenu* ShowPopupMenu(PopupMenu* menu, const PixelRect& rect) override;
  void ShowTextEntry(Control* control, const TextStyle& style, const PixelRect& rect, const char* text,
                     Parameter* param) override;
  void HostExecutablePath(std::string* path) override;
  void PluginFolderPath(std::string* path) override;
  void DesktopFolderPath(std::string* path) override;
  void AppSupportFolderPath(std::string* path, bool systemWide) override;
  void MusicFolderPath(std::string* path) override;
  void ChooseFile(std::string* fileName, int action, std::string* folder, const char* extensions) override;
  bool ChooseColor(Color* color, const char* prompt) override;
  bool OpenAddress(const char* address, const char* windowTitle = nullptr, const char* confirmMessage = nullptr,
                   const char* errorMessage = nullptr) override;
  // Makes a new view for this host (detaching an earlier one) and puts it
  // into `parentView` (an NSView) when one is given.
  void* AttachView(void* parentView) override;
  void AttachChildWindow(void* hostWindow) override;
  void DetachCarbonWindow() override;
  void DetachView() override;
  void* GetView() override { return mView; }
  bool GetClipboardText(std::string* text) override;
  void HideCursor() override;
  void ShowCursor() override;
  void RefreshTooltips() override;
  RasterBitmap* LoadPlatformBitmap(int id, const char* name) override;

  // The system version as 0xMMmb (0x1075 for 10.7.5), or 0 when the query fails.
  int GetUserOSVersion() override;

private:
  void* mView = nullptr;                    // GraphicsCocoa_vQuillon_au, retained
  CGColorSpaceRef mColorSpace = nullptr;    // made by the first BlitToScreen
  std::vector<uint8_t> mUpscaleBuffer;      // doubled image on high-density screens
  void* mHostNSWindow = nullptr;            // NSWindow of the child-window path, retained
};
