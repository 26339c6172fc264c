// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// ShowAlert of the X11 layer: a small modal window over the editor with the
// caption as its title, the text, and the buttons of the alert's kind.
// Return chooses the default button, Escape the last one, Left and Right
// move between them; closing the window answers "none".

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "editor_framework/linux/X11State.h"
#include "platform/raster/RasterDraw.h"
#include "platform/raster/RasterFont.h"

namespace {

// X11RunAlert puts an AlertRun on the stack; its constructor splits the text into lines and
// fetches the font. Run() computes the layout, opens the window, installs Handle as the modal
// handler and blocks in X11Modal::Run until Finish has stored an answer and set mDone. ButtonRect
// derives the button places from that layout for both drawing and hit testing, so the sizes must
// be set before either happens. The view may close while the loop runs, so code after it asks
// X11Modal::StateOf again before touching the X state.
constexpr int kMargin = 14;
constexpr int kButtonWidth = 76;
constexpr int kButtonGap = 8;

const Color kBack(255, 236, 236, 236);
const Color kButton(255, 250, 250, 250);
const Color kButtonFocus(255, 52, 101, 164);
const Color kInk(255, 0, 0, 0);
const Color kInkFocus(255, 255, 255, 255);

class AlertRun {
public:
  AlertRun(GraphicsHostX11& host, GraphicsHostX11::State& x, const char* text, const char* caption, int kind)
      : mHost(host), mX(x), mButtons(WindowRules::AlertButtons(kind)) {
    // A null text counts as empty and gives no lines; blank lines inside the text are kept, so
    // "a\n\nb" gives three.
    std::istringstream lines(text ? text : "");
    for (std::string line; std::getline(lines, line);) mLines.push_back(line);
    mCaption = caption ? caption : "";
    mStyle = TextStyle(12, kInk, "DejaVu Sans", TextStyle::StyleNormal, TextStyle::AlignLeft);
    mFont = mHost.GetCachedFont(&mStyle);
    mLineHeight = mFont ? mFont->LineHeight() : 14;
  }

  ~AlertRun() {
    // Without a state the connection is gone too, so no X call may be made and the surface only
    // drops what it holds.
    if (X11Modal::StateOf(mHost) == nullptr) {
      mSurface.Forget();
      return;
    }
    mSurface.Destroy();
    if (mWindow) XDestroyWindow(mX.display, mWindow);
    XFlush(mX.display);
  }

  int Run() {
    int textWidth = 0;
    for (const std::string& line : mLines) textWidth = std::max(textWidth, Measure(line));
    const int buttons = static_cast<int>(mButtons.size());
    // Two buttons need 2 * (76 + 8) + 28 = 196 pixels, so shorter text does not narrow the window
    // below that.
    mW = std::max(textWidth, buttons * (kButtonWidth + kButtonGap)) + 2 * kMargin;
    mButtonH = mLineHeight + 10;
    // An empty text still gets the height of one line. With a line height of 14, one line gives 14
    // + 14 + 14 + 24 + 14 = 80.
    mH = kMargin + std::max<int>(1, static_cast<int>(mLines.size())) * mLineHeight + kMargin + mButtonH + kMargin;
    if (!Open()) return WindowRules::kAlertNone;
    mX.modal = [this](XEvent& event) { return Handle(event); };
    X11Modal::Run(mHost, [this] { return mDone; });
    // The handler captures this object, so it must be removed before the object goes; if the view
    // closed, there is no state left to clear.
    if (GraphicsHostX11::State* still = X11Modal::StateOf(mHost)) still->modal = nullptr;
    return mResult;
  }

private:
  int Measure(const std::string& text) const {
    if (!mFont) return static_cast<int>(text.size()) * 7;
    RasterRect extent{0, 0, 0, 0};
    mFont->DrawText(nullptr, text.c_str(), -1, extent, kRasterTextMeasure);
    return extent.R - extent.L;
  }

  bool Open() {
    // Centred over the editor.
    int rx = 0, ry = 0;
    X11EditorToRoot(mX, mHost.Scale(), mHost.Width() / 2, mHost.Height() / 2, &rx, &ry);
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None;
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | KeyPressMask | StructureNotifyMask;
    // The maximum with 0 keeps the left and top edges on the screen when the alert is larger than
    // the space around the editor's centre.
    mWindow = XCreateWindow(mX.display, mX.root, std::max(0, rx - mW / 2), std::max(0, ry - mH / 2),
                            static_cast<unsigned>(mW), static_cast<unsigned>(mH), 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWBackPixmap | CWEventMask, &attributes);
    if (!mWindow) return false;
    XStoreName(mX.display, mWindow, mCaption.c_str());
    XSetTransientForHint(mX.display, mWindow, mX.parent ? mX.parent : mX.window);
    XSetWMProtocols(mX.display, mWindow, &mX.wmDelete, 1);
    Atom type = XInternAtom(mX.display, "_NET_WM_WINDOW_TYPE", False);
    Atom dialog = XInternAtom(mX.display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    // Xlib takes format 32 data as an array of longs, which is what an Atom is. The type is set
    // before mapping, when window managers read it.
    XChangeProperty(mX.display, mWindow, type, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&dialog), 1);
    mBitmap.Resize(mW, mH);
    mSurface.Create(mX.display, mX.visual, mX.depth, mW, mH, false);
    XMapRaised(mX.display, mWindow);
    XFlush(mX.display);
    return true;
  }

  PixelRect ButtonRect(int i) const {
    const int n = static_cast<int>(mButtons.size());
    // Buttons are laid out from the right edge. In a window 196 wide with two buttons, the last
    // spans 106 to 182 and the first 22 to 98.
    const int right = mW - kMargin - (n - 1 - i) * (kButtonWidth + kButtonGap);
    return PixelRect(right - kButtonWidth, mH - kMargin - mButtonH, right, mH - kMargin);
  }

  void Draw() {
    RasterFillRect(mBitmap, 0, 0, mW, mH, PackColor(kBack), 1.0f, kRasterCopy);
    if (mFont) {
      mFont->SetTextColor(PackColor(kInk));
      for (std::size_t i = 0; i < mLines.size(); ++i) {
        const int top = kMargin + static_cast<int>(i) * mLineHeight;
        RasterRect r{kMargin, top, mW - kMargin, top + mLineHeight};
        mFont->DrawText(&mBitmap, mLines[i].c_str(), -1, r, 0);
      }
    }
    for (int i = 0; i < static_cast<int>(mButtons.size()); ++i) {
      const PixelRect b = ButtonRect(i);
      const bool focus = i == mFocus;
      RasterFillRect(mBitmap, b.L, b.T, b.W(), b.H(), PackColor(kInk), 1.0f, kRasterCopy);
      RasterFillRect(mBitmap, b.L + 1, b.T + 1, b.W() - 2, b.H() - 2, PackColor(focus ? kButtonFocus : kButton), 1.0f,
                     kRasterCopy);
      if (!mFont) continue;
      mFont->SetTextColor(PackColor(focus ? kInkFocus : kInk));
      // The 5 pixels above the label are half of the 10 that mButtonH adds to the line height.
      RasterRect r{b.L, b.T + 5, b.R, b.T + 5 + mLineHeight};
      mFont->DrawText(&mBitmap, mButtons[i].label.c_str(), -1, r, kRasterTextCentre);
    }
    mSurface.Put(mWindow, mX.gc, mBitmap, PixelRect(0, 0, mW, mH), 1);
  }

  void Finish(int result) {
    mResult = result;
    mDone = true;
  }

  bool Handle(XEvent& event) {
    if (event.xany.window != mWindow) return false;
    switch (event.type) {
      case Expose: Draw(); break;
      // Focus waits for the window to be mapped, because XSetInputFocus fails on a window that is
      // not viewable. StructureNotifyMask is what delivers this event.
      case MapNotify: XSetInputFocus(mX.display, mWindow, RevertToParent, CurrentTime); break;
      case ButtonRelease:
        for (int i = 0; i < static_cast<int>(mButtons.size()); ++i)
          if (ButtonRect(i).Contains(event.xbutton.x, event.xbutton.y)) Finish(mButtons[i].result);
        break;
      case KeyPress: {
        // Index 0 gives the key's unshifted symbol, so Shift does not change which branch is
        // taken.
        const KeySym sym = XLookupKeysym(&event.xkey, 0);
        const int n = static_cast<int>(mButtons.size());
        if (sym == XK_Return || sym == XK_KP_Enter || sym == XK_space) Finish(mButtons[mFocus].result);
        if (sym == XK_Escape) Finish(mButtons.back().result);
        if (sym == XK_Left || sym == XK_Right || sym == XK_Tab) {
          // Adding n - 1 steps back without a negative operand: with three buttons, Left from 0
          // gives 2 and Right from 2 gives 0.
          mFocus = (mFocus + (sym == XK_Left ? n - 1 : 1)) % n;
          Draw();
        }
        break;
      }
      case ClientMessage:
        if (static_cast<Atom>(event.xclient.data.l[0]) == mX.wmDelete) Finish(WindowRules::kAlertNone);
        break;
      default: break;
    }
    return true;
  }

  GraphicsHostX11& mHost;
  GraphicsHostX11::State& mX;
  std::vector<WindowRules::AlertButton> mButtons;
  std::vector<std::string> mLines;
  std::string mCaption;
  TextStyle mStyle;
  RasterCachedFont* mFont = nullptr;
  int mLineHeight = 14;
  int mW = 0, mH = 0, mButtonH = 0;
  int mFocus = 0;
  Window mWindow = 0;
  RasterMemBitmap mBitmap;
  X11Surface mSurface;
  bool mDone = false;
  // This stays the answer when the loop ends without a choice, as when the view closes under the
  // alert.
  int mResult = WindowRules::kAlertNone;
};

}  // namespace

int X11RunAlert(GraphicsHostX11& host, const char* text, const char* caption, int kind) {
  GraphicsHostX11::State* x = X11Modal::StateOf(host);
  if (!x) return WindowRules::kAlertNone;
  AlertRun run(host, *x, text, caption, kind);
  return run.Run();
}
