// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Popup menus of the X11 layer: override-redirect windows drawn with the
// raster kit, one per open menu level, run in a nested event loop that keeps
// the editor's frame timer going.  Mouse and keyboard are grabbed while the
// menu is open, so a click anywhere outside it dismisses it.

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "editor_framework/PopupMenu.h"
#include "editor_framework/linux/X11State.h"
#include "platform/raster/RasterDraw.h"
#include "platform/raster/RasterFont.h"

namespace {

// X11RunPopupMenu builds a MenuRun, whose Run() opens the first level, takes the grabs, installs
// Handle as the modal handler and blocks until mDone is set. mLevels is a stack: entry 0 is the
// requested menu, and each later entry is the submenu of the highlighted item in the one before.
// Mouse events are matched to items by root coordinates, while keys act on the deepest level; both
// reach Choose, which opens a submenu or records the result. Dismissal sets mDone alone, so the
// result stays null.
constexpr int kPadX = 6;
constexpr int kCheckWidth = 16;    // column for check marks
constexpr int kArrowWidth = 16;    // column for the submenu arrow
constexpr int kTitleIndent = 12;   // items with the title flag are indented one level
constexpr int kSeparatorHeight = 7;
constexpr int kMinWidth = 80;
constexpr int kReleaseChoiceMs = 300;  // a release this soon after opening, without a press, is the opening click's

const Color kMenuBack(255, 240, 240, 240);
const Color kMenuBorder(255, 128, 128, 128);
const Color kHighlight(255, 52, 101, 164);
const Color kTextNormal(255, 0, 0, 0);
const Color kTextDisabled(255, 150, 150, 150);
const Color kTextHighlighted(255, 255, 255, 255);

struct Level {
  PopupMenu* menu = nullptr;
  Window window = 0;
  int x = 0, y = 0, w = 0, h = 0;  // root coordinates
  std::vector<int> tops;            // each item's top, plus the bottom of the last
  int highlighted = -1;
  RasterMemBitmap bitmap;
  X11Surface surface;
};

// Items with a submenu count as selectable too; Choose then opens the submenu instead of ending
// the menu.
bool Selectable(PopupMenuItem* item) { return item && !item->GetIsSeparator() && item->GetEnabled(); }

class MenuRun {
public:
  MenuRun(GraphicsHostX11& host, GraphicsHostX11::State& x) : mHost(host), mX(x) {
    mStyle = TextStyle(12, kTextNormal, "DejaVu Sans", TextStyle::StyleNormal, TextStyle::AlignLeft);
    mFont = mHost.GetCachedFont(&mStyle);
    mLineHeight = mFont ? mFont->LineHeight() : 14;
  }
  ~MenuRun() {
    if (ViewGone()) {
      // The connection is closed and its windows went with it; only memory is left.
      for (auto& level : mLevels) level->surface.Forget();
      return;
    }
    while (!mLevels.empty()) CloseLevel();
    // Releasing a grab that was not obtained has no effect, so this also suits a run whose first
    // window could not be opened.
    XUngrabPointer(mX.display, CurrentTime);
    XUngrabKeyboard(mX.display, CurrentTime);
    XFlush(mX.display);
  }

  PopupMenu* Run(PopupMenu* menu, int rootX, int rootY) {
    // After a failure mLevels is empty, so the grabs below would have no window to name.
    if (!OpenLevel(menu, rootX, rootY)) return nullptr;
    mOpened = std::chrono::steady_clock::now();
    // With owner_events True, events over this client's own windows are reported to those windows
    // and the rest to the first level. Handle therefore looks at root coordinates, which do not
    // depend on the receiving window.
    XGrabPointer(mX.display, mLevels[0]->window, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                 GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    XGrabKeyboard(mX.display, mLevels[0]->window, True, GrabModeAsync, GrabModeAsync, CurrentTime);
    mX.modal = [this](XEvent& event) { return Handle(event); };
    X11Modal::Run(mHost, [this] { return mDone; });
    if (GraphicsHostX11::State* still = X11Modal::StateOf(mHost)) still->modal = nullptr;
    return mResult;
  }

  bool ViewGone() const { return X11Modal::StateOf(mHost) == nullptr; }

private:
  int ItemHeight(PopupMenuItem* item) const { return item->GetIsSeparator() ? kSeparatorHeight : mLineHeight + 6; }

  int TextWidth(const std::string& text) const {
    if (!mFont) return static_cast<int>(text.size()) * 7;
    RasterRect extent{0, 0, 0, 0};
    mFont->DrawText(nullptr, text.c_str(), -1, extent, kRasterTextMeasure);
    return extent.R - extent.L;
  }

  bool OpenLevel(PopupMenu* menu, int rootX, int rootY) {
    auto level = std::make_unique<Level>();
    level->menu = menu;
    int width = kMinWidth, y = 1;
    for (int i = 0; i < menu->GetNItems(); ++i) {
      PopupMenuItem* item = menu->GetItem(i);
      // With a line height of 14, an item, a separator and an item give tops 1, 21, 28 and 48, and
      // a height of 49; the first and last rows are the border.
      level->tops.push_back(y);
      y += ItemHeight(item);
      const int indent = item->GetIsTitle() ? kTitleIndent : 0;
      // A plain title 50 pixels wide needs 16 + 50 + 16 + 12 = 94. DrawItem leaves exactly that
      // room, from 22 to 72.
      width = std::max(width, kCheckWidth + indent + TextWidth(WindowRules::MenuItemTitle(*menu, i)) + kArrowWidth +
                                  2 * kPadX);
    }
    level->tops.push_back(y);
    level->w = width;
    level->h = y + 1;
    // Kept on the screen: moved left or up when it would leave it.
    const int screenW = DisplayWidth(mX.display, mX.screen), screenH = DisplayHeight(mX.display, mX.screen);
    // The maximum is applied last, so a menu larger than the screen starts at 0 and loses its far
    // end. On a screen 1000 wide, a menu of 94 asked for at 950 moves to 906.
    level->x = std::max(0, std::min(rootX, screenW - level->w));
    level->y = std::max(0, std::min(rootY, screenH - level->h));
    XSetWindowAttributes attributes{};
    // The window manager neither moves nor frames such a window, so the stored x and y stay valid
    // for Find.
    attributes.override_redirect = True;
    attributes.background_pixmap = None;
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask;
    level->window = XCreateWindow(mX.display, mX.root, level->x, level->y, static_cast<unsigned>(level->w),
                                  static_cast<unsigned>(level->h), 0, CopyFromParent, InputOutput, CopyFromParent,
                                  CWOverrideRedirect | CWBackPixmap | CWEventMask, &attributes);
    // Nothing has been pushed yet, so on failure the levels already open stay as they were.
    if (!level->window) return false;
    level->bitmap.Resize(level->w, level->h);
    level->surface.Create(mX.display, mX.visual, mX.depth, level->w, level->h, false);
    XMapRaised(mX.display, level->window);
    mLevels.push_back(std::move(level));
    Draw(*mLevels.back());
    std::vector<PixelRect> rects;
    const Level& shown = *mLevels.back();
    // Separators get a rectangle too, so an index in this list is also the item's index in the
    // menu.
    for (int i = 0; i < menu->GetNItems(); ++i)
      rects.emplace_back(shown.x, shown.y + shown.tops[i], shown.x + shown.w, shown.y + shown.tops[i + 1]);
    X11Modal::Observe(mHost, rects);
    return true;
  }

  void CloseLevel() {
    Level& level = *mLevels.back();
    level.surface.Destroy();
    XDestroyWindow(mX.display, level.window);
    mLevels.pop_back();
  }

  void Draw(Level& level) {
    RasterMemBitmap& b = level.bitmap;
    RasterFillRect(b, 0, 0, b.Width(), b.Height(), PackColor(kMenuBorder), 1.0f, kRasterCopy);
    RasterFillRect(b, 1, 1, b.Width() - 2, b.Height() - 2, PackColor(kMenuBack), 1.0f, kRasterCopy);
    for (int i = 0; i < level.menu->GetNItems(); ++i) DrawItem(level, i);
    if (!ViewGone()) level.surface.Put(level.window, mX.gc, b, PixelRect(0, 0, b.Width(), b.Height()), 1);
  }

  void DrawItem(Level& level, int i) {
    RasterMemBitmap& b = level.bitmap;
    PopupMenuItem* item = level.menu->GetItem(i);
    const int top = level.tops[i], h = level.tops[i + 1] - top;
    if (item->GetIsSeparator()) {
      RasterFillRect(b, kPadX, top + h / 2, b.Width() - 2 * kPadX, 1, PackColor(kMenuBorder), 1.0f, kRasterCopy);
      return;
    }
    // The mouse can highlight a disabled item, but it is then drawn in grey without the bar.
    const bool lit = i == level.highlighted && item->GetEnabled();
    if (lit) RasterFillRect(b, 1, top, b.Width() - 2, h, PackColor(kHighlight), 1.0f, kRasterCopy);
    const Color ink = !item->GetEnabled() ? kTextDisabled : (lit ? kTextHighlighted : kTextNormal);
    const uint32_t pixel = PackColor(ink);
    if (item->GetChecked()) {  // a check mark of two strokes
      const int cx = kPadX + 2, cy = top + h / 2;
      RasterLine(b, cx, cy, cx + 3, cy + 3, pixel, 1.0f, kRasterCopy, false);
      RasterLine(b, cx + 3, cy + 3, cx + 9, cy - 4, pixel, 1.0f, kRasterCopy, false);
    }
    if (item->GetSubmenu()) {
      const int ax = b.Width() - kPadX - 6, ay = top + h / 2;
      RasterFillTriangle(b, ax, ay - 4, ax, ay + 4, ax + 4, ay, pixel, 1.0f, kRasterCopy);
    }
    if (!mFont) return;
    mFont->SetTextColor(pixel);
    const int left = kPadX + kCheckWidth + (item->GetIsTitle() ? kTitleIndent : 0);
    // The 3 pixels above the text are half of the 6 that ItemHeight adds to the line height.
    RasterRect r{left, top + 3, b.Width() - kPadX - kArrowWidth, top + 3 + mLineHeight};
    const std::string title = WindowRules::MenuItemTitle(*level.menu, i);
    mFont->DrawText(&b, title.c_str(), -1, r, 0);
  }

  // The level and item under a root point; false when outside every level.
  bool Find(int rx, int ry, int* levelIndex, int* item) const {
    // The deepest level is tried first because a submenu overlaps its parent. On a level's border
    // rows the function still returns true, with the item left at -1.
    for (int l = static_cast<int>(mLevels.size()) - 1; l >= 0; --l) {
      const Level& level = *mLevels[l];
      if (rx < level.x || rx >= level.x + level.w || ry < level.y || ry >= level.y + level.h) continue;
      *levelIndex = l;
      *item = -1;
      for (int i = 0; i < level.menu->GetNItems(); ++i)
        if (ry - level.y >= level.tops[i] && ry - level.y < level.tops[i + 1]) *item = i;
      return true;
    }
    return false;
  }

  // Deeper levels close first, so that no submenu stays open beside an item it does not belong to.
  void Highlight(int l, int item) {
    while (static_cast<int>(mLevels.size()) > l + 1) CloseLevel();
    Level& level = *mLevels[l];
    if (level.highlighted != item) {
      level.highlighted = item;
      Draw(level);
    }
  }

  void OpenSubmenu(int l) {
    Level& level = *mLevels[l];
    PopupMenuItem* item = level.menu->GetItem(level.highlighted);
    if (!item || !item->GetSubmenu() || !item->GetEnabled() || static_cast<int>(mLevels.size()) > l + 1) return;
    int x = level.x + level.w - 2;
    // The pixel taken off is the submenu's own border row: with the parent at 100 and the item's
    // top at 21, the submenu starts at 120 and its first item at 121, level with the parent's.
    const int y = level.y + level.tops[level.highlighted] - 1;
    // Opens to the right, or to the left where the screen ends.
    if (x + kMinWidth > DisplayWidth(mX.display, mX.screen)) x = std::max(0, level.x - kMinWidth);
    OpenLevel(item->GetSubmenu(), x, y);
  }

  void Choose(int l, int index) {
    PopupMenuItem* item = mLevels[l]->menu->GetItem(index);
    // A separator or disabled item is ignored and the menu stays open.
    if (!Selectable(item)) return;
    if (item->GetSubmenu()) {
      Highlight(l, index);
      OpenSubmenu(l);
      return;
    }
    mResult = WindowRules::ChooseMenuItem(mLevels[l]->menu, index);
    mDone = true;
  }

  void Step(int direction) {
    Level& level = *mLevels.back();
    const int n = level.menu->GetNItems();
    int i = level.highlighted;
    for (int tries = 0; tries < n; ++tries) {
      // With nothing highlighted, Down starts at the first item and Up at the last. Otherwise the
      // index wraps: up from 0 among four items gives (0 - 1 + 4) % 4 = 3. The limit of n tries
      // ends the search when no item is selectable.
      i = i < 0 ? (direction > 0 ? 0 : n - 1) : (i + direction + n) % n;
      if (Selectable(level.menu->GetItem(i))) {
        level.highlighted = i;
        Draw(level);
        return;
      }
    }
  }

  void HandleKey(XKeyEvent& e) {
    const KeySym sym = XLookupKeysym(&e, 0);
    const int deepest = static_cast<int>(mLevels.size()) - 1;
    switch (sym) {
      case XK_Up: case XK_KP_Up: Step(-1); break;
      case XK_Down: case XK_KP_Down: Step(1); break;
      case XK_Right: case XK_KP_Right: OpenSubmenu(deepest); break;
      case XK_Left: case XK_KP_Left:
        // The first level is not closed by Left, so the key code can count on at least one level
        // being there.
        if (deepest > 0) CloseLevel();
        break;
      case XK_Return: case XK_KP_Enter: case XK_space:
        if (mLevels[deepest]->highlighted >= 0) Choose(deepest, mLevels[deepest]->highlighted);
        break;
      case XK_Escape: mDone = true; break;
      default: break;
    }
  }

  bool Handle(XEvent& event) {
    switch (event.type) {
      case Expose:
        for (auto& level : mLevels)
          if (level->window == event.xexpose.window) Draw(*level);
        // An expose of the editor's own window is reported as not handled, unlike those of other
        // windows.
        return event.xexpose.window != mX.window;
      case MotionNotify: {
        int l = 0, item = -1;
        // Over a border or outside the menus nothing changes, so the highlight and open submenus
        // survive the pointer leaving.
        if (Find(event.xmotion.x_root, event.xmotion.y_root, &l, &item) && item >= 0) {
          Highlight(l, item);
          OpenSubmenu(l);
        }
        return true;
      }
      case ButtonPress: {
        int l = 0, item = -1;
        if (!Find(event.xbutton.x_root, event.xbutton.y_root, &l, &item)) mDone = true;  // outside: dismissed
        mPressedInside = !mDone;
        return true;
      }
      case ButtonRelease: {
        int l = 0, item = -1;
        const auto since = std::chrono::steady_clock::now() - mOpened;
        // A release 120 ms after opening with no press is ignored, while one at 450 ms chooses,
        // which allows press, drag and release in one movement. After a press inside, the time no
        // longer matters.
        const bool deliberate = mPressedInside || since > std::chrono::milliseconds(kReleaseChoiceMs);
        if (deliberate && Find(event.xbutton.x_root, event.xbutton.y_root, &l, &item) && item >= 0) Choose(l, item);
        return true;
      }
      case KeyPress: HandleKey(event.xkey); return true;
      case KeyRelease: return true;
      default: return false;
    }
  }

  GraphicsHostX11& mHost;
  GraphicsHostX11::State& mX;
  TextStyle mStyle;
  RasterCachedFont* mFont = nullptr;
  int mLineHeight = 14;
  // Levels are held by pointer so that references to a Level stay valid when opening a submenu
  // makes the vector grow.
  std::vector<std::unique_ptr<Level>> mLevels;
  std::chrono::steady_clock::time_point mOpened;
  bool mPressedInside = false;
  bool mDone = false;
  PopupMenu* mResult = nullptr;
};

}  // namespace

// The menu must not be null when a view is open; one without items returns null before any window
// is made.
PopupMenu* X11RunPopupMenu(GraphicsHostX11& host, PopupMenu* menu, int rootX, int rootY) {
  GraphicsHostX11::State* x = X11Modal::StateOf(host);
  if (!x || menu->GetNItems() == 0) return nullptr;
  PopupMenu* result = nullptr;
  {
    MenuRun run(host, *x);
    result = run.Run(menu, rootX, rootY);
    if (run.ViewGone()) return nullptr;  // the view closed while the menu was open
  }
  return result;
}
