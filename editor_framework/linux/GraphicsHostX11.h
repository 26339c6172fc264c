// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The graphics host in an X11 window (Xlib; MIT-SHM where the server offers
// it).  The view is a child window inside a parent X window that the audio
// host gives, or a top-level window of the editor's size when it gives none.
//
// Threads: the layer owns no thread.  Everything here, event handling, the
// frame timer and drawing, runs on the thread that calls Idle() (and the
// platform operations); the host calls Idle() from its user-interface loop or
// idle callback, and nothing else of this class may be called concurrently.
// Only UpdateParameterControls (of the base) may come from other threads.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor_framework/GraphicsHost.h"
#include "editor_framework/linux/ViewVersion.h"

class GraphicsHostX11 : public GraphicsHost {
public:
  GraphicsHostX11(PluginBase* plug, int width, int height, int refreshFPS = 0);
  ~GraphicsHostX11() override;

  // Processes pending window events and runs the frame timer when a frame is
  // due.  Returns the milliseconds until the next frame is due, which a host
  // loop may sleep (or wait on ConnectionFd) before calling again.
  int Idle();
  // The X connection's file descriptor while a view is open, else -1.
  int ConnectionFd() const;
  // The view's X window id (0 without a view).
  unsigned long WindowId() const;

  // Pixel doubling for high-density screens: 1 or 2.  Read from
  // QUILLON_UI_SCALE at construction; applies to views attached afterwards.
  void SetScale(int scale) { mScale = scale == 2 ? 2 : 1; }
  int Scale() const { return mScale; }
  // Whether the open view shows its pixels through shared memory.
  bool UsesSharedMemory() const;
  // Called after every frame-timer tick, for measurements.
  void SetTickObserver(std::function<void()> observer) { mTickObserver = std::move(observer); }
  // Called with each menu's item rectangles in root-window coordinates when
  // the menu is shown (for tests that click items).
  void SetMenuObserver(std::function<void(const std::vector<PixelRect>&)> observer) {
    mMenuObserver = std::move(observer);
  }
  // Whether a text field is open.
  bool TextEntryOpen() const;

  // The operating-system version the adapter compares: X11 has no such
  // query, so this answers the lowest version that offers the view.
  int GetUserOSVersion() override { return kX11ViewOSVersion; }

  // ---- Platform operations ----
  bool BlitToScreen(const PixelRect& area) override;
  void CloseTextEntry() override;
  void SetSize(int width, int height) override;
  const char* GetPlatformName() override { return "X11"; }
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
  // parentView: the parent X window id cast to a pointer, or null for a
  // top-level window.  Returns the view's window id cast to a pointer, or
  // null when no display can be opened.
  void* AttachView(void* parentView) override;
  void DetachView() override;
  void* GetView() override;
  bool GetClipboardText(std::string* text) override;
  void HideCursor() override;
  void ShowCursor() override;
  void RefreshTooltips() override {}  // tooltips are never enabled in this editor
  RasterBitmap* LoadPlatformBitmap(int id, const char* name) override;

  struct State;  // the X resources of an open view (X11State.h)

private:
  friend class X11Modal;
  void FrameTick();
  void Dispatch(void* event);
  void HandleButton(void* event, bool press);
  void HandleMotion(void* event);
  void HandleKey(void* event);
  void ForwardKey(void* event);
  bool ReplayKeyInHost(const void* event);
  void HandleFieldKey(void* event);
  void CommitTextField();
  void DrawTextField();
  void ForgetView();
  void NoteReleaseDuringModal();

  std::unique_ptr<State> mX;
  int mScale = 1;
  std::function<void()> mTickObserver;
  std::function<void(const std::vector<PixelRect>&)> mMenuObserver;
};
