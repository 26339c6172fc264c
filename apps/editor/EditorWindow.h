// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The editor program's window: a top-level X window with the unit's editor
// view inside, named for the desktop (title, WM_CLASS "quillon-editor" /
// "Quillon", the process id and the program's icon), got the way any host gets it (the CocoaUI
// property names the bundle and the view factory; the factory makes the view
// as a child of our window).  Clicks and drags are sent through the X server
// (XTest) like a user's, and screenshots are read back from the server.
// Keys the editor leaves (it passes them up to our window) play notes
// through a NoteKeyboard while the window has the focus.  A window
// destroyed by another program closes as if the user closed it; a display
// that goes away calls the handler given to OnDisplayLost, which must end
// the program (Xlib cannot go on after it).

#include <functional>
#include <string>

#include <AudioUnit/AUViewFactory.h>

#include "apps/render/HostedUnit.h"

typedef struct _XDisplay Display;
union _XEvent;

class NoteKeyboard;

class EditorWindow {
public:
  // Called on the thread that was in Xlib when the connection to the
  // display broke; it does not return.
  using LostHandler = void (*)();
  static void OnDisplayLost(LostHandler handler);

  EditorWindow() = default;
  ~EditorWindow();
  EditorWindow(const EditorWindow&) = delete;
  EditorWindow& operator=(const EditorWindow&) = delete;

  // Connects to the X display; false with a message when there is none.
  bool Connect(std::string& reason);
  // Reads CocoaUI, finds the factory and opens the view in a new window
  // with this title.
  bool Open(HostedUnit& unit, int scale, const std::string& title, std::string& reason);

  // Runs the window's loop (the view's idle and our own events) for `seconds`
  // or until the user closes the window; false once it is closed.
  bool RunFor(double seconds);
  bool Closed() const { return mClosed; }
  void SetKeyboard(NoteKeyboard* keyboard) { mKeyboard = keyboard; }

  // In editor coordinates.
  void Click(int x, int y);
  void Drag(int x, int y, int dx, int dy);
  bool Screenshot(const std::string& path, std::string& reason);

  int Width() const { return mViewW; }
  int Height() const { return mViewH; }

private:
  void Pump(int waitMs);
  void NameWindow(const std::string& title);
  void HandleEvent(const _XEvent& event);
  void RootPoint(int x, int y, int* rx, int* ry) const;

  Display* mDisplay = nullptr;
  unsigned long mWindow = 0;
  unsigned long mView = 0;
  unsigned long mDeleteAtom = 0;
  const AUViewFactory* mFactory = nullptr;
  AudioUnit mUnit = nullptr;
  int mScale = 1;
  int mViewW = 0, mViewH = 0;
  bool mClosed = false;
  bool mWindowGone = false;  // destroyed by the server or another program
  NoteKeyboard* mKeyboard = nullptr;
};
