#pragma once
// The editor program's window: a top-level X window titled "Quillon" with the
// unit's editor view inside, got the way any host gets it (the CocoaUI
// property names the bundle and the view factory; the factory makes the view
// as a child of our window).  Clicks and drags are sent through the X server
// (XTest) like a user's, and screenshots are read back from the server.

#include <functional>
#include <string>

#include <AudioUnit/AUViewFactory.h>

#include "apps/render/HostedUnit.h"

typedef struct _XDisplay Display;

class EditorWindow {
public:
  EditorWindow() = default;
  ~EditorWindow();
  EditorWindow(const EditorWindow&) = delete;
  EditorWindow& operator=(const EditorWindow&) = delete;

  // Connects to the X display; false with a message when there is none.
  bool Connect(std::string& reason);
  // Reads CocoaUI, finds the factory and opens the view in a new window.
  bool Open(HostedUnit& unit, int scale, std::string& reason);

  // Runs the window's loop (the view's idle and our own events) for `seconds`
  // or until the user closes the window; false once it is closed.
  bool RunFor(double seconds);
  bool Closed() const { return mClosed; }

  // In editor coordinates.
  void Click(int x, int y);
  void Drag(int x, int y, int dx, int dy);
  bool Screenshot(const std::string& path, std::string& reason);

  int Width() const { return mViewW; }
  int Height() const { return mViewH; }

private:
  void Pump(int waitMs);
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
};
