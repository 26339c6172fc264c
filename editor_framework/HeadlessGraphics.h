// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// A graphics host without a window, for tests and for programs that draw the
// editor off screen.  It is a complete platform layer: BlitToScreen keeps the
// shown frame (which can be written to a PNG file), menus, text fields, file
// dialogs, alerts and the clipboard answer from a script that the caller sets,
// and opened addresses are recorded.  The window-system layers behave the same
// towards the host; the caller runs the host's Tick() in place of their frame
// timer.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "editor_framework/GraphicsHost.h"

class RasterMemBitmap;

class HeadlessGraphics : public GraphicsHost {
public:
  // What a shown menu looked like, for inspection after the fact.
  struct MenuRecord {
    std::vector<std::string> titles;  // with their number prefix, as a user would read them
    std::vector<int> flags;
    PixelRect rect;
  };
  // The text field currently open (or last opened).
  struct TextEntryRecord {
    Control* control = nullptr;
    Parameter* param = nullptr;
    TextStyle style;
    PixelRect rect;
    std::string initialText;
    int maxLength = 0;
  };

  HeadlessGraphics(PluginBase* plug, int width, int height, int refreshFPS = 0);
  ~HeadlessGraphics() override;

  // ---- The window system's side (the frame timer is the host's Tick) ----
  // The window system asking for an area (for instance after uncovering).
  bool Expose(const PixelRect& area) { return DrawArea(area); }

  // ---- The shown frame ----
  const RasterMemBitmap* Frame() const { return mFrame.get(); }
  int BlitCount() const { return mBlitCount; }
  const PixelRect& LastBlitArea() const { return mLastBlit; }
  bool WriteFramePng(const char* path, std::string* reason = nullptr) const;  // reason on failure

  // ---- Scripted answers (consumed in order) ----
  void ScriptMenuChoice(int index) { mMenuScript.push_back(index); }
  void ScriptMenuDismiss() { mMenuScript.push_back(-1); }
  void ScriptTextEntry(const char* text) { mTextScript.emplace_back(text ? text : ""); }
  void ScriptChosenFile(const char* path) { mFileScript.emplace_back(path ? path : ""); }
  void ScriptAlertResult(int result) { mAlertScript.push_back(result); }
  void SetOpenAddressResult(bool ok) { mOpenAddressResult = ok; }
  void SetClipboardText(const char* text) { mClipboard = text ? text : ""; }

  // ---- What happened ----
  const std::vector<MenuRecord>& ShownMenus() const { return mShownMenus; }
  const std::vector<std::string>& OpenedAddresses() const { return mOpenedAddresses; }
  bool TextEntryOpen() const { return mTextEntryOpen; }
  const TextEntryRecord& LastTextEntry() const { return mTextEntry; }
  const std::vector<PixelRect>& TooltipRects() const { return mTooltipRects; }
  // Commits the open text field with `text`, as pressing Return would.
  void CommitTextEntry(const char* text);

  // ---- Platform operations ----
  bool BlitToScreen(const PixelRect& area) override;
  void CloseTextEntry() override;
  void SetSize(int width, int height) override;
  const char* GetPlatformName() override { return "Headless"; }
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
  bool OpenAddress(const char* address, const char* windowTitle = nullptr,
                   const char* confirmMessage = nullptr, const char* errorMessage = nullptr) override;
  void* AttachView(void* parentView) override;
  void DetachView() override;
  void* GetView() override { return mViewOpen ? this : nullptr; }
  bool GetClipboardText(std::string* text) override;
  void HideCursor() override;
  void ShowCursor() override;
  void RefreshTooltips() override;
  RasterBitmap* LoadPlatformBitmap(int id, const char* name) override;

private:
  std::unique_ptr<RasterMemBitmap> mFrame;
  int mBlitCount = 0;
  PixelRect mLastBlit;
  bool mViewOpen = false;
  std::deque<int> mMenuScript;
  std::deque<std::string> mTextScript;
  std::deque<std::string> mFileScript;
  std::deque<int> mAlertScript;
  bool mOpenAddressResult = true;
  std::string mClipboard;
  std::vector<MenuRecord> mShownMenus;
  std::vector<std::string> mOpenedAddresses;
  bool mTextEntryOpen = false;
  TextEntryRecord mTextEntry;
  std::vector<PixelRect> mTooltipRects;
};
