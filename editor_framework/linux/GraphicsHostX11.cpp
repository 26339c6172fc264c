// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "editor_framework/linux/GraphicsHostX11.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/PluginBase.h"
#include "editor_framework/GraphicsCaches.h"
#include "editor_framework/BundleResources.h"
#include "editor_framework/linux/X11State.h"

namespace {

constexpr Time kDoubleClickMs = 400;  // click interval of a double click
constexpr int kDoubleClickDistance = 4;

// Whether the window carries the property (false for a window that is gone).
bool HasProperty(Display* display, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status =
      XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType, &type, &format, &count, &after, &data);
  if (data) XFree(data);
  return status == Success && type != None;
}

// The host's top-level window when the editor's parent is an XEmbed client
// (the GtkPlug that suil's GTK wrappers embed the editor in, marked by
// _XEMBED_INFO), else None.
Window EmbedderTopLevel(Display* display, Window parent) {
  const Atom xembedInfo = XInternAtom(display, "_XEMBED_INFO", True);
  if (xembedInfo == None || !HasProperty(display, parent, xembedInfo)) return None;
  Window window = parent;
  for (int depth = 0; depth < 64; ++depth) {
    Window root = None, up = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &up, &children, &count)) return None;
    if (children) XFree(children);
    if (up == None || up == root) return window;
    window = up;
  }
  return None;
}

// The window of a GTK top-level that takes its keyboard focus: GDK gives each
// top-level a 1x1 child at (-1, -1) for it.  Not the top-level itself: while
// the pointer is over the editor, a key goes to the editor's window whenever
// the focus is one of its ancestors.  None without one.
Window FocusWindowOf(Display* display, Window top) {
  Window root = None, up = None;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, top, &root, &up, &children, &count)) return None;
  Window found = None;
  for (unsigned i = 0; i < count && found == None; ++i) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(display, children[i], &a) && a.width == 1 && a.height == 1 && a.x == -1 && a.y == -1)
      found = children[i];
  }
  if (children) XFree(children);
  return found;
}

// Presses, through XTest, the modifier keys of `state` that the keyboard does
// not hold now; their key codes go into `pressed`.
void FakeModifiers(Display* display, unsigned state, std::vector<KeyCode>* pressed) {
  Window root = None, child = None;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned now = 0;
  XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy, &now);
  const struct {
    unsigned mask;
    KeySym key;
  } modifiers[] = {{ShiftMask, XK_Shift_L}, {ControlMask, XK_Control_L}, {Mod1Mask, XK_Alt_L}, {Mod4Mask, XK_Super_L}};
  for (const auto& m : modifiers) {
    if (!(state & m.mask) || (now & m.mask)) continue;
    const KeyCode code = XKeysymToKeycode(display, m.key);
    if (code == 0) continue;
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    pressed->push_back(code);
  }
}

// True for the first call in the process, false after.
bool TakeFirstView() {
  static std::atomic<bool> taken{false};
  return !taken.exchange(true);
}

// Only the exact text "2" doubles the editor; an unset variable or any other text gives 1.
int ScaleFromEnvironment() {
  const char* scale = std::getenv("QUILLON_UI_SCALE");
  return scale && std::strcmp(scale, "2") == 0 ? 2 : 1;
}

WindowRules::ModifierKeys KeysOf(unsigned state) {
  WindowRules::ModifierKeys keys;
  keys.command = state & Mod4Mask;  // the Super key stands in for Command
  keys.shift = state & ShiftMask;
  keys.control = state & ControlMask;
  keys.alt = state & Mod1Mask;
  return keys;
}

// Keypad arrows count as the cursor arrows, so both reach the editor with the same code.
WindowRules::NamedKey NamedKeyOf(KeySym sym) {
  switch (sym) {
    case XK_space: return WindowRules::NamedKey::Space;
    case XK_Up: case XK_KP_Up: return WindowRules::NamedKey::Up;
    case XK_Down: case XK_KP_Down: return WindowRules::NamedKey::Down;
    case XK_Left: case XK_KP_Left: return WindowRules::NamedKey::Left;
    case XK_Right: case XK_KP_Right: return WindowRules::NamedKey::Right;
    default: return WindowRules::NamedKey::Other;
  }
}

}  // namespace

void X11EditorToRoot(GraphicsHostX11::State& x, int scale, int ex, int ey, int* rx, int* ry) {
  Window child = 0;
  // The call fails when the two windows are on different screens; the scaled point is then used as
  // if the window sat at the root's origin.
  if (!XTranslateCoordinates(x.display, x.window, x.root, ex * scale, ey * scale, rx, ry, &child)) {
    *rx = ex * scale;
    *ry = ey * scale;
  }
}

GraphicsHostX11::GraphicsHostX11(PluginBase* plug, int width, int height, int refreshFPS)
    : GraphicsHost(plug, width, height, refreshFPS), mScale(ScaleFromEnvironment()) {}

GraphicsHostX11::~GraphicsHostX11() { DetachView(); }

bool GraphicsHostX11::UsesSharedMemory() const { return mX && mX->surface.UsesShm(); }
bool GraphicsHostX11::TextEntryOpen() const { return mX && mX->field.open; }
// The descriptor belongs to the current view's connection, so a caller that polls it must ask
// again after the view is detached or attached anew.
int GraphicsHostX11::ConnectionFd() const { return mX ? ConnectionNumber(mX->display) : -1; }
unsigned long GraphicsHostX11::WindowId() const { return mX && mX->windowAlive ? mX->window : 0; }
void* GraphicsHostX11::GetView() {
  return mX && mX->windowAlive ? reinterpret_cast<void*>(static_cast<uintptr_t>(mX->window)) : nullptr;
}

// ---- View set-up and removal ------------------------------------------------------

void* GraphicsHostX11::AttachView(void* parentView) {
  DetachView();
  // The images decode and the fonts get ready on other threads while the
  // window is made.
  PrepareForFirstView();
  // The first view of the process waits for them: meanwhile the pages of its
  // new drawing bitmap and image get ready on other threads, so that its
  // first frame does not fault them in one by one.  A later view draws at
  // once, where such a thread would only compete for the same pages.
  const bool firstView = TakeFirstView();
  auto x = std::make_unique<State>();
  if (!GetDrawBitmap()) {
    CreateSurfaces();
    if (RasterBitmap* bitmap = GetDrawBitmap(); bitmap && firstView)
      x->bitmapWarmer.Warm(bitmap->Pixels(), static_cast<std::size_t>(bitmap->RowSpan()) * 4 *
                                                 static_cast<std::size_t>(bitmap->Height()));
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  X11WatchDisplay(display, true);
  x->display = display;
  x->screen = DefaultScreen(display);
  x->root = RootWindow(display, x->screen);
  x->parent = static_cast<Window>(reinterpret_cast<uintptr_t>(parentView));
  x->visual = DefaultVisual(display, x->screen);
  x->depth = DefaultDepth(display, x->screen);
  const int w = Width() * mScale, h = Height() * mScale;

  XSetWindowAttributes attributes{};
  attributes.background_pixmap = None;  // the editor paints every pixel; no flash of a background
  attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                          KeyPressMask | KeyReleaseMask | StructureNotifyMask | FocusChangeMask;
  x->window = XCreateWindow(display, x->parent ? x->parent : x->root, 0, 0, static_cast<unsigned>(w),
                            static_cast<unsigned>(h), 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWBackPixmap | CWEventMask, &attributes);
  XSync(display, False);
  if (X11TakeError(display) || !x->window) {  // a parent that does not exist
    X11WatchDisplay(display, false);
    XCloseDisplay(display);
    return nullptr;
  }
  x->windowAlive = true;
  x->gc = XCreateGC(display, x->window, 0, nullptr);
  // One round trip for all of them.
  char* names[] = {const_cast<char*>("WM_PROTOCOLS"), const_cast<char*>("WM_DELETE_WINDOW"),
                   const_cast<char*>("CLIPBOARD"), const_cast<char*>("UTF8_STRING"),
                   const_cast<char*>("QUILLON_SELECTION"), const_cast<char*>("_NET_WM_NAME")};
  Atom atoms[6] = {};
  XInternAtoms(display, names, 6, False, atoms);
  x->wmProtocols = atoms[0];
  x->wmDelete = atoms[1];
  x->clipboard = atoms[2];
  x->utf8String = atoms[3];
  x->transferProperty = atoms[4];

  if (!x->parent) {
    // A top-level window of the editor's fixed size, titled with the plug-in's name.
    const char* title = GetPlug() && *GetPlug()->EffectName() ? GetPlug()->EffectName() : "Editor";
    XStoreName(display, x->window, title);
    XChangeProperty(display, x->window, atoms[5], x->utf8String, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(title),
                    static_cast<int>(std::strlen(title)));
    XSizeHints* hints = XAllocSizeHints();
    if (hints) {
      hints->flags = PMinSize | PMaxSize;
      hints->min_width = hints->max_width = w;
      hints->min_height = hints->max_height = h;
      XSetWMNormalHints(display, x->window, hints);
      XFree(hints);
    }
    XSetWMProtocols(display, x->window, &x->wmDelete, 1);
  }
  x->surface.Create(display, x->visual, x->depth, w, h, true, firstView);
  x->period = std::chrono::duration_cast<State::Clock::duration>(std::chrono::duration<double>(1.0 / FPS()));
  x->nextTick = State::Clock::now() + x->period;
  mX = std::move(x);
  XMapWindow(display, mX->window);
  // The first frame goes out right behind the map rather than after the
  // Expose the map brings: the server paints the put after mapping, so that
  // Expose asks for nothing the put did not paint (Dispatch skips it).  Where
  // the window is not yet viewable the put shows nothing, and the Expose of
  // its showing comes later and is drawn.
  DrawArea(PixelRect(0, 0, Width(), Height()));
  XFlush(display);
  RefreshTooltips();
  return GetView();
}

void GraphicsHostX11::DetachView() {
  if (!mX) return;
  // Closing the field and restoring the pointer both need the live connection, so they come before
  // mX is emptied. From then on, a call that finds its way back here sees no view and returns.
  CloseTextEntry();
  if (CursorHidden()) ShowCursor();
  std::unique_ptr<State> x = std::move(mX);  // the timer stops: no view, no ticks
  x->modal = nullptr;
  x->surface.Destroy();
  if (x->blankCursor) XFreeCursor(x->display, x->blankCursor);
  if (x->gc) XFreeGC(x->display, x->gc);
  // The window is skipped when the server has already destroyed it, since its ID is no longer
  // valid.
  if (x->windowAlive) XDestroyWindow(x->display, x->window);
  // Lets the server answer the requests above while errors on this display are still being
  // watched.
  XSync(x->display, False);
  X11WatchDisplay(x->display, false);
  XCloseDisplay(x->display);
}

void GraphicsHostX11::ForgetView() {
  // The server destroyed the window (its parent went away): nothing of it may be touched again.
  if (mX) mX->windowAlive = false;
  DetachView();
}

void GraphicsHostX11::SetSize(int width, int height) {
  if (width == Width() && height == Height()) return;
  CloseTextEntry();
  if (mX) mX->bitmapWarmer.Join();  // the drawing bitmap is replaced
  GraphicsHost::SetSize(width, height);
  if (!mX || !mX->windowAlive) return;
  XResizeWindow(mX->display, mX->window, static_cast<unsigned>(width * mScale),
                static_cast<unsigned>(height * mScale));
  mX->surface.Create(mX->display, mX->visual, mX->depth, width * mScale, height * mScale, true);
}

// ---- Event loop and frame timer ----------------------------------------------------

int GraphicsHostX11::Idle() {
  if (!mX) return 1000 / FPS();
  // Reap finished address openers.
  auto& children = mX->children;
  children.erase(std::remove_if(children.begin(), children.end(), [](int pid) { return X11ReapChild(pid); }),
                 children.end());
  while (mX && XPending(mX->display)) {
    XEvent event;
    XNextEvent(mX->display, &event);
    if (mX->surface.TakeCompletion(event)) continue;
    if (mX->modal && mX->modal(event)) continue;
    Dispatch(&event);
  }
  if (mX && !mX->exposed.Empty()) {
    const PixelRect area = mX->exposed.ClippedTo(PixelRect(0, 0, Width(), Height()));
    mX->exposed = PixelRect();
    if (!area.Empty()) DrawArea(area);
  }
  if (!mX) return 1000 / FPS();
  const auto now = State::Clock::now();
  if (now >= mX->nextTick) {
    // A late tick does not make the following ones come faster.
    mX->nextTick += mX->period;
    if (mX->nextTick <= now) mX->nextTick = now + mX->period;
    FrameTick();
  }
  if (!mX) return 1000 / FPS();
  // Rounded up: a wait rounded down answers 0 in the last millisecond
  // before each tick, and a caller that polls with it spins until then.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(mX->nextTick - State::Clock::now());
  return static_cast<int>(std::max<int64_t>(0, wait.count()));
}

void GraphicsHostX11::FrameTick() {
  PixelRect dirty;
  // The observer below runs on each tick, even when nothing was dirty or the window is gone.
  if (mX->windowAlive && CollectDirtyArea(&dirty)) {
    const PixelRect area = WindowRules::RedrawAreaForDirty(dirty, Height());
    DrawArea(area);
  }
  if (mTickObserver) mTickObserver();
}

// Nests the event loop until finished() is true, the time is up or the view is gone; a negative
// timeout sets no limit. Returns false only when the view went away, after which the caller must
// not use the connection.
bool X11Modal::Run(GraphicsHostX11& host, const std::function<bool()>& finished, int timeoutMs) {
  const auto start = std::chrono::steady_clock::now();
  while (host.mX && !finished()) {
    int wait = host.Idle();
    if (!host.mX || finished()) break;
    if (timeoutMs >= 0) {
      const auto spent =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
      if (spent >= timeoutMs) break;
      // Sleeps no longer than the time left: a timeout of 100 with 70 spent cuts a 40 ms wait to
      // 30.
      wait = static_cast<int>(std::min<int64_t>(wait, timeoutMs - spent));
    }
    // poll sees only the socket. Events Xlib has already read into its queue would not wake it, so
    // they are handled first.
    if (XPending(host.mX->display)) continue;
    pollfd fd{ConnectionNumber(host.mX->display), POLLIN, 0};
    // Waiting at least 1 ms keeps a wait of 0 from turning this into a busy loop.
    poll(&fd, 1, std::max(wait, 1));
  }
  return host.mX != nullptr;
}

void GraphicsHostX11::Dispatch(void* raw) {
  XEvent& event = *static_cast<XEvent*>(raw);
  if (event.xany.window != mX->window) return;
  const bool modal = static_cast<bool>(mX->modal);
  switch (event.type) {
    case Expose: {
      // Sent before the server handled the last put of the whole window:
      // that put painted over it.
      if (event.xexpose.serial < mX->wholePutSerial) break;
      // Device pixels to editor pixels, rounded outwards.  Drawn once the
      // queue is empty, so a run of exposures is one frame.
      const int s = mScale;
      const PixelRect area(event.xexpose.x / s, event.xexpose.y / s, (event.xexpose.x + event.xexpose.width + s - 1) / s,
                           (event.xexpose.y + event.xexpose.height + s - 1) / s);
      mX->exposed = mX->exposed.Union(area);
      break;
    }
    case ButtonPress:
    case ButtonRelease:
      if (!modal) HandleButton(raw, event.type == ButtonPress);
      break;
    case MotionNotify:
      if (!modal) HandleMotion(raw);
      break;
    case KeyPress:
    case KeyRelease:
      if (!modal) HandleKey(raw);
      break;
    case FocusOut:
      // The keyboard went to another window (the host's, another program's):
      // the open field keeps what was typed, as Return would.  Grabs (a
      // menu's, the window manager's) and moves inside the window are not a
      // loss of focus.
      if (mX->field.open && event.xfocus.mode != NotifyGrab && event.xfocus.mode != NotifyUngrab &&
          event.xfocus.detail != NotifyInferior && event.xfocus.detail != NotifyPointer)
        CommitTextField();
      break;
    case ClientMessage:
      if (!mX->parent && event.xclient.message_type == mX->wmProtocols &&
          static_cast<Atom>(event.xclient.data.l[0]) == mX->wmDelete) {
        if (GetPlug()) GetPlug()->OnEditorClose();
        DetachView();
      }
      break;
    case DestroyNotify:
      if (event.xdestroywindow.window == mX->window) {
        if (GetPlug()) GetPlug()->OnEditorClose();
        ForgetView();
      }
      break;
    default:
      break;
  }
}

// ---- Mouse -------------------------------------------------------------------------

void GraphicsHostX11::HandleButton(void* raw, bool press) {
  const XButtonEvent& e = static_cast<XEvent*>(raw)->xbutton;
  const int x = e.x / mScale, y = e.y / mScale;
  const WindowRules::ModifierKeys keys = KeysOf(e.state);
  if (e.button == Button4 || e.button == Button5) {
    // X reports one wheel notch as a press and release of button 4 or 5. Only the press counts, or
    // each notch would step twice.
    if (!press) return;
    if (mX->field.open) CommitTextField();  // the wheel ends typing as a click outside does
    mX->prevX = x, mX->prevY = y;
    MouseWheel(x, y, WindowRules::MakeMouseModifiers(false, keys), e.button == Button4 ? 1.0f : -1.0f);
    return;
  }
  if (e.button != Button1 && e.button != Button3) return;  // middle and horizontal buttons are not used
  const bool right = e.button == Button3;
  const MouseModifiers mod = WindowRules::MakeMouseModifiers(right, keys);
  mX->prevX = x, mX->prevY = y;
  if (!press) {
    // A release is already owed to the press still being handled, and the end of this method sends
    // it. Passing this one on as well would end the gesture twice.
    if (mX->releasePending) return;
    MouseUp(x, y, mod);
    return;
  }
  // A click outside the open field commits what was typed, as Return does;
  // the click then goes on to what is under it.
  if (mX->field.open && !mX->field.rect.Contains(x, y)) CommitTextField();
  if (!mX) return;
  if (mX->field.open) return;  // clicks inside the field belong to it
  XSetInputFocus(mX->display, mX->window, RevertToParent, e.time);
  // Distance is measured on each axis in editor pixels, and both limits are inclusive: a second
  // left press 4 pixels away after 400 ms still counts.
  const bool near = std::abs(x - mX->lastPressX) <= kDoubleClickDistance &&
                    std::abs(y - mX->lastPressY) <= kDoubleClickDistance;
  const bool again = !right && e.button == mX->lastPressButton && near && e.time - mX->lastPressTime <= kDoubleClickMs;
  // The count keeps rising, so a third quick press also arrives as a double click.
  mX->clickCount = again ? mX->clickCount + 1 : 1;
  mX->lastPressTime = e.time;
  mX->lastPressX = x, mX->lastPressY = y;
  mX->lastPressButton = e.button;
  // While the button is held the server sends every pointer event to this
  // window (its implicit pointer grab), so the pressed control keeps the capture
  // even outside the editor.
  if (mX->clickCount >= 2)
    MouseDoubleClick(x, y, mod);
  else
    MouseDown(x, y, mod);
  // A menu or alert opened by the press handler may have swallowed the release. It is sent only
  // now, after the handler has returned, so the control sees press and release in order.
  if (mX && mX->releasePending) {
    mX->releasePending = false;
    MouseUp(x, y, mod);
  }
}

void GraphicsHostX11::HandleMotion(void* raw) {
  XEvent& event = *static_cast<XEvent*>(raw);
  // Only the latest of a run of motion events matters; a press or release
  // between them keeps its place.
  while (XEventsQueued(mX->display, QueuedAlready) > 0) {
    XEvent next;
    XPeekEvent(mX->display, &next);
    // The event was only peeked at, so anything other than motion in this window stays queued for
    // Idle.
    if (next.type != MotionNotify || next.xmotion.window != mX->window) break;
    XNextEvent(mX->display, &event);
  }
  const XMotionEvent& e = event.xmotion;
  const int x = e.x / mScale, y = e.y / mScale;
  mX->prevX = x, mX->prevY = y;
  const WindowRules::ModifierKeys keys = KeysOf(e.state);
  if (e.state & (Button1Mask | Button3Mask)) {
    if (mX->field.open) return;
    // With both buttons held the left one decides, and the drag is reported as a left drag.
    MouseDrag(x, y, WindowRules::MakeMouseModifiers(!(e.state & Button1Mask), keys));
  } else {
    MouseOver(x, y, WindowRules::MakeMouseModifiers(false, keys));
  }
}

// ---- Keys --------------------------------------------------------------------------

void GraphicsHostX11::HandleKey(void* raw) {
  XKeyEvent& e = static_cast<XEvent*>(raw)->xkey;
  auto& forwarded = mX->forwardedKeys;
  if (e.type == KeyRelease) {
    // A release follows its press: if the press went to the parent window, so does the release,
    // and otherwise it is dropped. The parent thus never gets half of a keystroke from here.
    const auto it = std::find(forwarded.begin(), forwarded.end(), e.keycode);
    if (it != forwarded.end()) {
      forwarded.erase(it);
      ForwardKey(raw);
    }
    return;
  }
  if (mX->field.open) {
    HandleFieldKey(raw);
    return;
  }
  // The key's symbol without modifiers gives its one character.
  const KeySym plain = XLookupKeysym(&e, 0);
  // Key symbols from 0x20 to 0x7E equal their ASCII codes. As modifiers are ignored, Shift+5 still
  // counts as '5' where that is the key's plain symbol.
  const uint32_t character = plain >= 0x20 && plain <= 0x7E ? static_cast<uint32_t>(plain) : 0;
  const int code = WindowRules::MapKey(NamedKeyOf(plain), character);
  // The key goes to the last known pointer position. An unmapped key, or one KeyDown does not
  // take, is remembered and forwarded below.
  if (code >= 0 && KeyDown(mX->prevX, mX->prevY, code)) return;
  if (!mX) return;
  forwarded.push_back(e.keycode);
  ForwardKey(raw);
}

void GraphicsHostX11::ForwardKey(void* raw) {
  // Keys the editor does not take go to the host's window, so its shortcuts keep working.
  if (!mX->parent) return;
  XEvent copy = *static_cast<XEvent*>(raw);
  if (ReplayKeyInHost(&copy)) return;
  copy.xkey.window = mX->parent;
  copy.xkey.subwindow = None;
  XSendEvent(mX->display, mX->parent, True, copy.type == KeyPress ? KeyPressMask : KeyReleaseMask, &copy);
  XFlush(mX->display);
}

// A GTK 3 host (jalv.gtk3 under suil's XEmbed wrapper) reads its keyboard
// through the input extension and takes no key events sent to its windows.
// So for an editor embedded through XEmbed, a key it does not take moves the
// keyboard focus to the host's top-level window and is pressed again there
// through XTest, with the modifiers it was pressed with; the focus stays with
// the host until the editor is clicked again.  False where that does not apply
// (no XEmbed parent, no XTest, no GTK focus window, a modifier alone, a key
// the host sent here): the key is then sent to the parent.
bool GraphicsHostX11::ReplayKeyInHost(const void* raw) {
  const XEvent& event = *static_cast<const XEvent*>(raw);
  // Only presses: after one pressed again in the host the keyboard is the
  // host's, so a release that still comes here belongs to a press sent on.
  if (event.type != KeyPress || event.xkey.send_event) return false;
  XKeyEvent plain = event.xkey;
  if (IsModifierKey(XLookupKeysym(&plain, 0))) return false;
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(mX->display, &eventBase, &errorBase, &major, &minor)) return false;
  const Window top = EmbedderTopLevel(mX->display, mX->parent);
  const Window target = top != None ? FocusWindowOf(mX->display, top) : None;
  if (target == None) return false;
  XSetInputFocus(mX->display, target, RevertToParent, CurrentTime);
  // Only once the host holds the focus: a key pressed again here would come back.
  Window focus = None;
  int revert = 0;
  XGetInputFocus(mX->display, &focus, &revert);
  if (focus != target) return false;
  std::vector<KeyCode> modifiers;
  FakeModifiers(mX->display, event.xkey.state, &modifiers);
  // A key still held would be pressed again as a repeat, which GTK does not
  // take for a shortcut: it is let go first.
  char keys[32] = {};
  XQueryKeymap(mX->display, keys);
  const unsigned key = event.xkey.keycode;
  if (key < 256 && (keys[key / 8] & (1 << (key % 8)))) XTestFakeKeyEvent(mX->display, key, False, CurrentTime);
  XTestFakeKeyEvent(mX->display, key, True, CurrentTime);
  XTestFakeKeyEvent(mX->display, key, False, CurrentTime);
  for (auto code = modifiers.rbegin(); code != modifiers.rend(); ++code)
    XTestFakeKeyEvent(mX->display, *code, False, CurrentTime);
  XFlush(mX->display);
  mX->forwardedKeys.clear();
  return true;
}

// ---- Drawing -----------------------------------------------------------------------

bool GraphicsHostX11::BlitToScreen(const PixelRect& requested) {
  if (!mX || !mX->windowAlive || !GetDrawBitmap() || !mX->surface.Valid()) return false;
  const PixelRect area = requested.ClippedTo(PixelRect(0, 0, Width(), Height()));
  if (area.Empty() || area.W() <= 0 || area.H() <= 0) return true;
  const int s = mScale;
  mX->surface.Convert(*GetDrawBitmap(), area, s, area.L * s, area.T * s);
  State::TextField& field = mX->field;
  if (field.open && field.bitmap.Width() > 0) {
    // The open field lies over the editor: its pixels replace the editor's where they meet.
    const PixelRect over = field.rect.ClippedTo(area).ClippedTo(PixelRect(0, 0, Width(), Height()));
    if (!over.Empty() && over.W() > 0 && over.H() > 0) {
      const PixelRect inField(over.L - field.rect.L, over.T - field.rect.T, over.R - field.rect.L,
                              over.B - field.rect.T);
      mX->surface.Convert(field.bitmap, inField, s, over.L * s, over.T * s);
    }
  }
  if (area.L == 0 && area.T == 0 && area.R == Width() && area.B == Height())
    mX->wholePutSerial = NextRequest(mX->display);
  mX->surface.Send(mX->window, mX->gc, area.L * s, area.T * s, area.W() * s, area.H() * s);
  return true;
}

// ---- Menus and alerts --------------------------------------------------------------

PopupMenu* GraphicsHostX11::ShowPopupMenu(PopupMenu* menu, const PixelRect& rect) {
  // The capture ends even if no menu can be shown. A second menu or alert is refused while one is
  // running.
  ReleaseCapture();
  if (!mX || !mX->windowAlive || !menu || mX->modal) return nullptr;
  int rx = 0, ry = 0;
  X11EditorToRoot(*mX, mScale, rect.L, rect.T + WindowRules::kMenuOffsetDown, &rx, &ry);
  PopupMenu* chosen = X11RunPopupMenu(*this, menu, rx, ry);
  NoteReleaseDuringModal();
  return chosen;
}

void GraphicsHostX11::NoteReleaseDuringModal() {
  // The menu or alert took the release of the press that opened it; the host
  // still gets it afterwards so that the press's gesture ends.
  if (!mX || !mX->windowAlive) return;
  Window rootReturn = 0, childReturn = 0;
  int rootX = 0, rootY = 0, winX = 0, winY = 0;
  unsigned mask = 0;
  // The release event itself was consumed, so the buttons' present state is asked instead. If one
  // is still down, its release will arrive as usual and none is owed.
  XQueryPointer(mX->display, mX->window, &rootReturn, &childReturn, &rootX, &rootY, &winX, &winY, &mask);
  if (!(mask & (Button1Mask | Button3Mask))) mX->releasePending = true;
  if (mX->windowAlive) XSetInputFocus(mX->display, mX->window, RevertToParent, CurrentTime);
}

int GraphicsHostX11::ShowAlert(const char* text, const char* caption, int kind) {
  if (!mX || !mX->windowAlive || mX->modal) return WindowRules::kAlertNone;
  const int result = X11RunAlert(*this, text, caption, kind);
  NoteReleaseDuringModal();
  return result;
}

// ---- Cursor ------------------------------------------------------------------------

void GraphicsHostX11::HideCursor() {
  if (!mX || !mX->windowAlive || CursorHidden()) return;
  // The blank cursor is made at the first hiding and reused until DetachView frees it. The server
  // keeps its own copy of the image, so the pixmap can go at once.
  if (!mX->blankCursor) {
    static const char kEmpty[1] = {0};
    Pixmap pixmap = XCreateBitmapFromData(mX->display, mX->window, kEmpty, 1, 1);
    XColor black{};
    mX->blankCursor = XCreatePixmapCursor(mX->display, pixmap, pixmap, &black, &black, 0, 0);
    XFreePixmap(mX->display, pixmap);
  }
  Window rootReturn = 0, childReturn = 0;
  int rootX = 0, rootY = 0, winX = 0, winY = 0;
  unsigned mask = 0;
  // The query fails when the pointer is on another screen. There would be no position to return
  // to, so the cursor stays visible.
  if (!XQueryPointer(mX->display, mX->window, &rootReturn, &childReturn, &rootX, &rootY, &winX, &winY, &mask))
    return;
  XDefineCursor(mX->display, mX->window, mX->blankCursor);
  XFlush(mX->display);
  SetCursorHidden(true, rootX, rootY);
}

void GraphicsHostX11::ShowCursor() {
  if (!CursorHidden()) return;
  if (mX && mX->windowAlive) {
    // The pointer returns to the root position saved by HideCursor before its image comes back, so
    // it reappears where it vanished.
    XWarpPointer(mX->display, None, mX->root, 0, 0, 0, 0, HiddenCursorX(), HiddenCursorY());
    XUndefineCursor(mX->display, mX->window);
    XFlush(mX->display);
  }
  // The flag is cleared even without a window, so a later view does not start out believing the
  // cursor is hidden.
  SetCursorHidden(false);
}

RasterBitmap* GraphicsHostX11::LoadPlatformBitmap(int id, const char* name) {
  (void)id;
  return LoadBundlePng(GetBundleID(), name, LoadingStrip());
}
