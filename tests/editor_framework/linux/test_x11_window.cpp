// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The X11 window layer under a private Xvfb: real X events from xdotool reach
// the controls and the plug-in, the pixels on screen equal the headless
// host's frame, the frame timer shows values pushed from another thread, text
// fields, menus and alerts run by keyboard and mouse, and views close and
// reopen cleanly.

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "editor_framework/PopupMenu.h"
#include "editor_framework/StockControls.h"
#include "editor_framework/linux/GraphicsHostX11.h"
#include "platform/raster/RasterDraw.h"
#include "tests/editor_framework/EditorTestPlugin.h"

// Xlib last: its macros (Expose, None) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/support/PrivateDisplay.h"
#include "tests/support/Xdotool.h"

using Event = EditorTestPlugin::Event;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kW = 200, kH = 120;
const PixelRect kKnobRect(20, 20, 80, 80);
const PixelRect kProbeRect(120, 20, 180, 80);

pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// Runs the host's loop until `done` or the time is up.
bool Pump(GraphicsHostX11& gui, const std::function<bool()>& done, int timeoutMs = 5000) {
  const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Clock::now() < until) {
    gui.Idle();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

// xdotool with the arguments; the loop runs meanwhile, and a little after.
void Xdotool(GraphicsHostX11& gui, std::vector<std::string> args) {
  ASSERT_TRUE(XdotoolWhileIdling(std::move(args), [&](int ms) { Pump(gui, [] { return false; }, ms); }))
      << "xdotool could not be started";
}

// Runs a blocking call (a menu, an alert) while xdotool acts on it.
template <class Call>
auto WhileXdotool(std::vector<std::string> args, Call call) {
  args.insert(args.begin(), "xdotool");
  const pid_t pid = Spawn(args);
  auto result = call();
  waitpid(pid, nullptr, 0);
  return result;
}

std::string Id(GraphicsHostX11& gui) { return std::to_string(gui.WindowId()); }

// The window's pixels as the server shows them, as raster-kit pixels (alpha 255).
std::vector<uint32_t> ScreenPixels(unsigned long window, int w, int h) {
  std::vector<uint32_t> out;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return out;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes,
                            ZPixmap);
  if (image) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        out.push_back(RasterPack(255, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
      }
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return out;
}

std::vector<uint32_t> FramePixels(const RasterBitmap& frame) {
  std::vector<uint32_t> out;
  for (int y = 0; y < frame.Height(); ++y)
    for (int x = 0; x < frame.Width(); ++x) out.push_back(frame.Row(y)[x] | 0xFFu);
  return out;
}

// The same controls on any host.
template <class Host>
void Populate(Host* gui, EditorTestPlugin* plug, ProbeControl** probe) {
  gui->SetBackgroundColor(Color(255, 40, 60, 80));
  gui->AddControl(new KnobLineControl(plug, kKnobRect, EditorTestPlugin::kAmount, Color(255, 250, 220, 20), 4.0f,
                                      28.0f));
  *probe = new ProbeControl(plug, kProbeRect);
  gui->AddControl(*probe);
  gui->AddControl(new PanelControl(plug, PixelRect(0, 100, kW, kH), Color(255, 200, 30, 30)));
}

class X11Window : public ::testing::Test {
protected:
  void SetUp() override {
    if (!PrivateDisplay::Ensure()) GTEST_SKIP() << PrivateDisplay::SkipReason();
    plug = std::make_unique<EditorTestPlugin>();
    gui = new GraphicsHostX11(plug.get(), kW, kH, 40);
    Populate(gui, plug.get(), &probe);
    plug->AttachEditor(gui);
    ASSERT_NE(gui->AttachView(nullptr), nullptr);
    // The window is mapped and painted once before anything is sent to it.
    Pump(*gui, [] { return false; }, 300);
    plug->TakeEvents();
  }

  double Amount() const { return plug->GetParam(EditorTestPlugin::kAmount)->Value(); }

  std::unique_ptr<EditorTestPlugin> plug;
  GraphicsHostX11* gui = nullptr;  // owned by the plug-in
  ProbeControl* probe = nullptr;
};

}  // namespace

// The frame the same controls draw on the headless host at the given amount.
std::vector<uint32_t> HeadlessFrame(double amount) {
  EditorTestPlugin other;
  auto* headless = new TestGraphics(&other, kW, kH);
  ProbeControl* unused = nullptr;
  Populate(headless, &other, &unused);
  other.AttachEditor(headless);
  headless->AttachView(nullptr);
  other.SetFromHost(EditorTestPlugin::kAmount, amount);
  headless->DrawArea(PixelRect(0, 0, kW, kH));
  return FramePixels(*headless->Frame());
}

TEST_F(X11Window, ScreenEqualsHeadlessFrame) {
  EXPECT_STREQ(gui->GetPlatformName(), "X11");
  EXPECT_GE(gui->GetUserOSVersion(), 0x1050);
  plug->SetFromHost(EditorTestPlugin::kAmount, 0.8);
  Pump(*gui, [] { return false; }, 200);

  const std::vector<uint32_t> screen = ScreenPixels(gui->WindowId(), kW, kH);
  ASSERT_EQ(screen.size(), static_cast<std::size_t>(kW * kH));
  const std::vector<uint32_t> frame = HeadlessFrame(0.8);
  int differing = 0;
  for (std::size_t i = 0; i < screen.size(); ++i) differing += screen[i] != frame[i];
  EXPECT_EQ(differing, 0);
}

// The first frame goes out with the map, before the host's loop runs; the
// Expose that map brings is skipped, and a later one (here the host clearing
// the window) is drawn again.
TEST_F(X11Window, FirstFrameWithTheMapAndLaterExposuresDrawn) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, kW, kH, 0, 0, 0);
  XMapWindow(display, parent);
  XSync(display, False);
  gui->DetachView();
  ASSERT_NE(gui->AttachView(reinterpret_cast<void*>(static_cast<uintptr_t>(parent))), nullptr);
  const std::vector<uint32_t> frame = HeadlessFrame(Amount());
  const auto shows = [&](const std::vector<uint32_t>& pixels) {
    return ScreenPixels(gui->WindowId(), kW, kH) == pixels;
  };
  bool shown = false;
  for (auto until = Clock::now() + std::chrono::seconds(5); !shown && Clock::now() < until;)
    shown = shows(frame);  // the server's state only: no Idle call
  EXPECT_TRUE(shown);

  // The host paints over the window and sends an Expose for it.
  XSetWindowBackground(display, gui->WindowId(), 0x00FF00);
  XClearArea(display, gui->WindowId(), 0, 0, 0, 0, True);
  XSync(display, False);
  const std::vector<uint32_t> green(static_cast<std::size_t>(kW * kH), RasterPack(255, 0, 255, 0));
  ASSERT_TRUE(shows(green));
  EXPECT_TRUE(Pump(*gui, [&] { return shows(frame); }));
  gui->DetachView();
  XDestroyWindow(display, parent);
  XCloseDisplay(display);
}

TEST_F(X11Window, MouseReachesTheParameterWithPairedGestures) {
  const std::string id = Id(*gui);
  const double before = Amount();
  // A drag upwards on the knob raises the value; press and release make one gesture.
  Xdotool(*gui, {"mousemove", "--window", id, "50", "60", "mousedown", "1", "mousemove", "--window", id, "50", "40",
                 "mousemove", "--window", id, "50", "20", "mouseup", "1"});
  EXPECT_GT(Amount(), before);
  std::vector<Event> events = plug->TakeEvents();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().kind, 'B');
  EXPECT_EQ(events.back().kind, 'E');
  for (std::size_t i = 1; i + 1 < events.size(); ++i) EXPECT_EQ(events[i].kind, 'I');

  // The wheel: one step per click of button 4 (up) or 5 (down).
  const double dragged = Amount();
  Xdotool(*gui, {"mousemove", "--window", id, "50", "50", "click", "4", "click", "4", "click", "5"});
  EXPECT_NEAR(Amount(), dragged + 0.01, 1e-6);

  // Presses, drags outside the editor (still captured), releases, double clicks.
  Xdotool(*gui, {"mousemove", "--window", id, "130", "30", "mousedown", "1", "mousemove", "--window", id, "400",
                 "300", "mouseup", "1"});
  ASSERT_GE(probe->mLog.size(), 3u);
  EXPECT_EQ(probe->mLog.front(), "down 130,30");
  EXPECT_EQ(probe->mLog[1].rfind("drag 400,300", 0), 0u) << probe->mLog[1];
  EXPECT_EQ(probe->mLog.back(), "up 400,300");
  probe->mLog.clear();
  Xdotool(*gui, {"mousemove", "--window", id, "140", "40", "click", "--repeat", "2", "--delay", "80", "1"});
  EXPECT_NE(std::find(probe->mLog.begin(), probe->mLog.end(), "double"), probe->mLog.end());
}

TEST_F(X11Window, KeysReachTheControlUnderThePointer) {
  const std::string id = Id(*gui);
  Xdotool(*gui, {"mousemove", "--window", id, "150", "50", "click", "1", "key", "Up", "space", "7", "a", "Z", "F1"});
  std::vector<std::string> keys;
  for (const std::string& line : probe->mLog)
    if (line.rfind("key ", 0) == 0) keys.push_back(line);
  // F1 is not mapped: it goes on to the window behind the editor.
  EXPECT_EQ(keys, (std::vector<std::string>{"key 1", "key 0", "key 12", "key 15", "key 40"}));
}

// Return, a click outside and a loss of focus commit what was typed; Escape cancels.
TEST_F(X11Window, TextFieldCommitsFilteredTextAndEscapeCloses) {
  Control* knob = gui->GetControl(1);  // bound to the real-valued "amount"
  Parameter* amount = plug->GetParam(EditorTestPlugin::kAmount);
  knob->SetTextEntryLength(7);
  const std::string id = Id(*gui);
  const PixelRect field(20, 40, 120, 60);
  gui->ShowTextEntry(knob, knob->GetTextStyle(), field, "0.5", amount);
  ASSERT_TRUE(gui->TextEntryOpen());
  // The letter is refused in a real-valued field; Home, Delete and End edit.
  Xdotool(*gui, {"mousemove", "--window", id, "60", "50", "key", "BackSpace", "BackSpace", "BackSpace", "type",
                 "10.2x5"});
  Xdotool(*gui, {"key", "Home", "Delete", "End", "Return"});
  EXPECT_FALSE(gui->TextEntryOpen());
  EXPECT_DOUBLE_EQ(amount->Value(), 0.25);

  gui->ShowTextEntry(knob, knob->GetTextStyle(), field, "0.25", amount);
  Xdotool(*gui, {"type", "9"});
  Xdotool(*gui, {"key", "Escape"});
  EXPECT_FALSE(gui->TextEntryOpen());
  EXPECT_DOUBLE_EQ(amount->Value(), 0.25);

  // At most the control's length: the eighth character is refused.
  gui->ShowTextEntry(knob, knob->GetTextStyle(), field, "", amount);
  Xdotool(*gui, {"type", "0.123456"});
  Xdotool(*gui, {"key", "Return"});
  EXPECT_DOUBLE_EQ(amount->Value(), 0.12345);  // "0.12345": seven characters

  // A click outside commits what was typed, as Return does.
  gui->ShowTextEntry(knob, knob->GetTextStyle(), field, "0.9", amount);
  Xdotool(*gui, {"type", "5"});
  Xdotool(*gui, {"mousemove", "--window", id, "190", "110", "click", "1"});
  EXPECT_FALSE(gui->TextEntryOpen());
  EXPECT_DOUBLE_EQ(amount->Value(), 0.95);

  // So does the keyboard's going to another window.
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), 300, 300, 50, 50, 0, 0, 0);
  XMapWindow(display, other);
  XSync(display, False);
  gui->ShowTextEntry(knob, knob->GetTextStyle(), field, "0.", amount);
  Pump(*gui, [] { return false; }, 100);
  Xdotool(*gui, {"type", "3"});
  Xdotool(*gui, {"windowfocus", "--sync", std::to_string(other)});
  EXPECT_FALSE(gui->TextEntryOpen());
  EXPECT_DOUBLE_EQ(amount->Value(), 0.3);
  XDestroyWindow(display, other);
  XCloseDisplay(display);
}

TEST_F(X11Window, PopupMenuByKeyboardMouseAndEscape) {
  PopupMenu menu;
  menu.SetPrefix(PopupMenu::kPrefixTwoDigits);
  menu.AddItem("[analog 1]");
  menu.AddItem("[analog 2]", -1, PopupMenuItem::kChecked);
  menu.AddSeparator();
  menu.AddItem("disabled", -1, PopupMenuItem::kDisabled);
  menu.AddItem("[digital]");
  const PixelRect at(20, 20, 80, 40);

  // Down skips the separator and the disabled item.
  PopupMenu* chosen = WhileXdotool({"sleep", "0.4", "key", "Down", "Down", "Down", "Return"},
                                   [&] { return gui->ShowPopupMenu(&menu, at); });
  ASSERT_EQ(chosen, &menu);
  EXPECT_EQ(menu.GetChosenItemIdx(), 4);

  chosen = WhileXdotool({"sleep", "0.4", "key", "Escape"}, [&] { return gui->ShowPopupMenu(&menu, at); });
  EXPECT_EQ(chosen, nullptr);

  // By mouse: a click on the second item.
  pid_t clicker = -1;
  gui->SetMenuObserver([&](const std::vector<PixelRect>& items) {
    const PixelRect& item = items[1];
    clicker = Spawn({"xdotool", "sleep", "0.3", "mousemove", std::to_string((item.L + item.R) / 2),
                     std::to_string((item.T + item.B) / 2), "click", "1"});
  });
  chosen = gui->ShowPopupMenu(&menu, at);
  waitpid(clicker, nullptr, 0);
  ASSERT_EQ(chosen, &menu);
  EXPECT_EQ(menu.GetChosenItemIdx(), 1);

  // A click outside the menu dismisses it.
  gui->SetMenuObserver([&](const std::vector<PixelRect>&) {
    clicker = Spawn({"xdotool", "sleep", "0.3", "mousemove", "900", "900", "click", "1"});
  });
  chosen = gui->ShowPopupMenu(&menu, at);
  waitpid(clicker, nullptr, 0);
  EXPECT_EQ(chosen, nullptr);
}

TEST_F(X11Window, SubmenuOpensToTheSide) {
  PopupMenu sub;
  sub.AddItem("inner one");
  sub.AddItem("inner two");
  PopupMenu menu;
  menu.AddItem("plain");
  menu.AddItem(new PopupMenuItem("more", PopupMenuItem::kNoFlags, &sub));
  PopupMenu* chosen = WhileXdotool({"sleep", "0.4", "key", "Down", "Down", "Right", "Down", "Down", "Return"},
                                   [&] { return gui->ShowPopupMenu(&menu, PixelRect(20, 20, 80, 40)); });
  ASSERT_EQ(chosen, &sub);
  EXPECT_EQ(sub.GetChosenItemIdx(), 1);
}

TEST_F(X11Window, AlertAnswersByKey) {
  const std::string id = Id(*gui);
  EXPECT_EQ(WhileXdotool({"sleep", "0.4", "key", "Return"}, [&] { return gui->ShowAlert("Sure?", "Quillon", 4); }),
            1);
  EXPECT_EQ(WhileXdotool({"sleep", "0.4", "key", "Escape"}, [&] { return gui->ShowAlert("Sure?", "Quillon", 4); }),
            7);
  EXPECT_EQ(WhileXdotool({"sleep", "0.4", "key", "Escape"}, [&] { return gui->ShowAlert("Sure?", "Quillon", 3); }),
            2);
}

TEST_F(X11Window, ValueFromAnotherThreadIsOnScreenWithinTwoFrames) {
  std::atomic<int> ticks{0};
  gui->SetTickObserver([&] { ++ticks; });
  const std::vector<uint32_t> before = ScreenPixels(gui->WindowId(), kW, kH);
  std::atomic<bool> pushed{false};
  std::thread host([&] {
    plug->SetFromHost(EditorTestPlugin::kAmount, 0.05);
    pushed = true;
  });
  Pump(*gui, [&] { return pushed.load(); });
  host.join();
  const int atPush = ticks.load();
  Pump(*gui, [&] { return ticks.load() >= atPush + 2; });
  EXPECT_NE(ScreenPixels(gui->WindowId(), kW, kH), before);
}

TEST_F(X11Window, ClosingReopeningAndDestroyingTheHost) {
  gui->DetachView();
  EXPECT_EQ(gui->GetView(), nullptr);
  EXPECT_EQ(gui->Idle(), 25);  // no view: nothing to do
  ASSERT_NE(gui->AttachView(nullptr), nullptr);
  Pump(*gui, [] { return false; }, 100);

  // The user closes the top-level window.
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = gui->WindowId();
  close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  XSendEvent(display, gui->WindowId(), False, NoEventMask, &close);
  XFlush(display);
  EXPECT_TRUE(Pump(*gui, [&] { return gui->GetView() == nullptr; }));

  // A host window that goes away takes the view with it.
  const Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 300, 200, 0, 0, 0);
  XMapWindow(display, parent);
  XSync(display, False);
  ASSERT_NE(gui->AttachView(reinterpret_cast<void*>(static_cast<uintptr_t>(parent))), nullptr);
  Pump(*gui, [] { return false; }, 100);
  XDestroyWindow(display, parent);
  XSync(display, False);
  EXPECT_TRUE(Pump(*gui, [&] { return gui->GetView() == nullptr; }));

  // A parent that does not exist gives no view.
  EXPECT_EQ(gui->AttachView(reinterpret_cast<void*>(static_cast<uintptr_t>(parent))), nullptr);
  XCloseDisplay(display);

  // Destroying the plug-in (and with it the host) while a view is open.
  ASSERT_NE(gui->AttachView(nullptr), nullptr);
  Pump(*gui, [] { return false; }, 50);
  plug.reset();
}

TEST_F(X11Window, OpenAddressPassesOneArgument) {
  char folder[] = "/tmp/quillon-xdg-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string dir = folder, stub = dir + "/xdg-open", log = dir + "/args";
  {
    std::ofstream script(stub);
    script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << log << "'\n";
  }
  chmod(stub.c_str(), 0755);
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (dir + ":" + oldPath).c_str(), 1);
  const std::string address = "https://example.com/a b?q=\"x\";touch " + dir + "/pwned";
  EXPECT_TRUE(gui->OpenAddress(address.c_str()));
  EXPECT_TRUE(gui->OpenAddress("-rf"));
  setenv("PATH", oldPath.c_str(), 1);
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "1\n./-rf\n");  // the last call; an option-like path is made relative
  struct stat st{};
  EXPECT_NE(stat((dir + "/pwned").c_str(), &st), 0);
  EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

TEST_F(X11Window, FoldersAndScale) {
  std::string path;
  setenv("XDG_DATA_HOME", "/tmp/data-home", 1);
  gui->AppSupportFolderPath(&path, false);
  EXPECT_EQ(path, "/tmp/data-home");
  unsetenv("XDG_DATA_HOME");
  gui->MusicFolderPath(&path);
  EXPECT_FALSE(path.empty());
  gui->ChooseFile(&path, 0, nullptr, "png");
  EXPECT_TRUE(path.empty());

  // At scale 2 every editor pixel is a 2 x 2 block on screen.
  gui->DetachView();
  gui->SetScale(2);
  ASSERT_NE(gui->AttachView(nullptr), nullptr);
  Pump(*gui, [] { return false; }, 300);
  gui->DrawArea(PixelRect(0, 0, kW, kH));
  const std::vector<uint32_t> screen = ScreenPixels(gui->WindowId(), 2 * kW, 2 * kH);
  ASSERT_EQ(screen.size(), static_cast<std::size_t>(4 * kW * kH));
  const RasterBitmap& bitmap = *gui->GetDrawBitmap();
  int differing = 0;
  for (int y = 0; y < 2 * kH; ++y)
    for (int x = 0; x < 2 * kW; ++x) differing += screen[y * 2 * kW + x] != (bitmap.Row(y / 2)[x / 2] | 0xFFu);
  EXPECT_EQ(differing, 0);
}

TEST_F(X11Window, CursorComesBackWhereItWasHidden) {
  Xdotool(*gui, {"mousemove", "--window", Id(*gui), "30", "40"});
  gui->HideCursor();
  EXPECT_TRUE(gui->CursorHidden());
  Xdotool(*gui, {"mousemove", "500", "600"});
  gui->ShowCursor();
  EXPECT_FALSE(gui->CursorHidden());
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  XQueryPointer(display, gui->WindowId(), &root, &child, &rx, &ry, &wx, &wy, &mask);
  XCloseDisplay(display);
  EXPECT_EQ(wx, 30);
  EXPECT_EQ(wy, 40);

  // Nobody owns the clipboard on a fresh server: no text, at once.
  std::string text = "old";
  EXPECT_FALSE(gui->GetClipboardText(&text));
  EXPECT_TRUE(text.empty());
}
