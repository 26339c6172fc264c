// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The LV2 user interface through its descriptor, as a host drives it: port
// events move the editor exactly as a host's parameter change moves the
// headless editor of the same state; real X input on its window comes back as
// control-port writes with touch gestures; the atoms a running processor
// writes move the trace and light the trigger.

#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "tests/editor/QuillonEditorHarness.h"
#include "tests/host_lv2/LV2UIHost.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/Xdotool.h"

// The leak check at exit has crashed reading the thread-local block of a
// loaded library; not scanning thread-local storage for roots keeps it working.
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }

using namespace lv2test;

namespace {

// The headless editor's frame as the window layer shows it (alpha 255), once
// the frame timer has drawn everything that was dirty.
std::vector<uint32_t> HeadlessPixels(QuillonEditorHarness& e) {
  for (int ticks = 0; ticks < 10 && e.gui->Tick(); ++ticks) {
  }
  std::vector<uint32_t> out;
  const RasterBitmap& frame = *e.gui->Frame();
  for (int y = 0; y < frame.Height(); ++y)
    for (int x = 0; x < frame.Width(); ++x) out.push_back(frame.Row(y)[x] | 0xFFu);
  return out;
}

int Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, const PixelRect& r) {
  if (a.size() != b.size() || a.size() != std::size_t(kEditorW) * kEditorH) return -1;
  int n = 0;
  for (int y = r.T; y < r.B; ++y)
    for (int x = r.L; x < r.R; ++x) n += a[std::size_t(y) * kEditorW + x] != b[std::size_t(y) * kEditorW + x];
  return n;
}
const PixelRect kWhole(0, 0, kEditorW, kEditorH);
const PixelRect kSignalArea(43, 315, 299, 369);
const PixelRect kTriggerArea(308, 318, 356, 366);

// The pixels the UI shows once it has drawn what `expected` holds, idling
// until then (a loaded machine may take a few frames), at most two seconds.
// Only `area` is compared.
std::vector<uint32_t> ShownOnceDrawn(UIHost& ui, const std::vector<uint32_t>& expected,
                                     const PixelRect& area = kWhole) {
  std::vector<uint32_t> shown = ui.Pixels();
  for (int tries = 0; tries < 40 && Differing(shown, expected, area) != 0; ++tries) {
    ui.IdleFor(50);
    shown = ui.Pixels();
  }
  return shown;
}

// xdotool with the arguments while the UI idles; then a little longer.
void Xdotool(UIHost& ui, std::vector<std::string> args) {
  ASSERT_TRUE(XdotoolWhileIdling(std::move(args), [&](int ms) { ui.IdleFor(ms); })) << "xdotool could not be started";
}

class LV2UI : public ::testing::Test {
protected:
  void SetUp() override {
    if (!PrivateDisplay::Ensure()) GTEST_SKIP() << PrivateDisplay::SkipReason();
  }
  UridTable urids;
};

}  // namespace

TEST_F(LV2UI, PortEventsMoveTheEditorAsAHostsParameterChangeDoes) {
  UIHost ui(urids);
  ASSERT_TRUE(ui.Ok());
  EXPECT_EQ(ui.RequestedSize(), std::make_pair(kEditorW, kEditorH));
  QuillonEditorHarness e;
  const std::vector<uint32_t> initial = ShownOnceDrawn(ui, HeadlessPixels(e));
  EXPECT_EQ(Differing(initial, HeadlessPixels(e), kWhole), 0);

  // Each row is applied on top of the ones before it.
  struct Change {
    int param;
    float value;
  };
  const std::vector<std::vector<Change>> table = {
      {{Quillon::kAttackTime, 500}, {Quillon::kSustainLevel, 40}, {Quillon::kReleaseTime, 900}},
      {{Quillon::kAttackShape, 2}, {Quillon::kReleaseShape, 1}, {Quillon::kDecayTime, 7.5f}},
      {{Quillon::kInverse, 1}, {Quillon::kBottomLevel, -20}, {Quillon::kVelocity, 1}, {Quillon::kDecayTimeX10, 1}},
      {{Quillon::kAttackShape, 0}, {Quillon::kSustainLevel, 100}, {Quillon::kInverse, 0}},
  };
  for (std::size_t row = 0; row < table.size(); ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    for (const Change& c : table[row]) {
      ui.Control(c.param, c.value);
      e.SetFromHost(c.param, c.value);
    }
    const std::vector<uint32_t> expected = HeadlessPixels(e);
    const std::vector<uint32_t> shown = ShownOnceDrawn(ui, expected);
    EXPECT_EQ(Differing(shown, expected, kWhole), 0);
    EXPECT_GT(Differing(shown, initial, kWhole), 0);
  }
  EXPECT_TRUE(ui.writes.empty()) << "a port event is the host's own value: nothing goes back";
}

TEST_F(LV2UI, DragsClicksAndTypedValuesWriteTheControlPortsBetweenTouches) {
  UIHost ui(urids);
  ASSERT_TRUE(ui.Ok());
  {
    QuillonEditorHarness defaults;  // the window is up once it shows the editor
    const std::vector<uint32_t> expected = HeadlessPixels(defaults);
    ASSERT_EQ(Differing(ShownOnceDrawn(ui, expected), expected, kWhole), 0);
  }
  const std::string id = ui.WidgetId();
  const uint32_t attack = kUIControl0 + Quillon::kAttackTime, inverse = kUIControl0 + Quillon::kInverse,
                 release = kUIControl0 + Quillon::kReleaseTime;

  Xdotool(ui, {"mousemove", "--window", id, "74", "170", "mousedown", "1", "mousemove", "--window", id, "74", "150",
               "mousemove", "--window", id, "74", "130", "mouseup", "1"});
  ASSERT_FALSE(ui.writes.empty());
  for (const UIHost::Write& w : ui.writes) EXPECT_EQ(w.port, attack);
  EXPECT_GT(ui.writes.back().value, 20.0f);
  ASSERT_EQ(ui.touches.size(), 2u);
  EXPECT_EQ(ui.touches.front().port, attack);
  EXPECT_TRUE(ui.touches.front().grabbed);
  EXPECT_EQ(ui.touches.back().port, attack);
  EXPECT_FALSE(ui.touches.back().grabbed);

  ui.writes.clear();
  ui.touches.clear();
  Xdotool(ui, {"mousemove", "--window", id, "122", "246", "click", "1"});
  ASSERT_EQ(ui.writes.size(), 1u);
  EXPECT_EQ(ui.writes[0].port, inverse);
  EXPECT_EQ(ui.writes[0].value, 1.0f);
  ASSERT_EQ(ui.touches.size(), 2u);
  EXPECT_EQ(ui.touches[0].port, inverse);

  // The value text under the release knob opens a field; 250 typed and committed.
  ui.writes.clear();
  Xdotool(ui, {"mousemove", "--window", id, "332", "196", "click", "1"});
  Xdotool(ui, {"key", "ctrl+a", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace",
               "BackSpace", "type", "250"});
  Xdotool(ui, {"key", "Return"});
  ASSERT_FALSE(ui.writes.empty());
  EXPECT_EQ(ui.writes.back().port, release);
  EXPECT_FLOAT_EQ(ui.writes.back().value, 250.0f);
  int grabs = 0;
  for (const UIHost::Touch& t : ui.touches) grabs += t.grabbed ? 1 : -1;
  EXPECT_EQ(grabs, 0) << "every grab is released";
}

TEST_F(LV2UI, WithoutTouchADragStillWritesItsValues) {
  UIHost ui(urids, false);
  ASSERT_TRUE(ui.Ok());
  {
    QuillonEditorHarness defaults;  // the window is up once it shows the editor
    const std::vector<uint32_t> expected = HeadlessPixels(defaults);
    ASSERT_EQ(Differing(ShownOnceDrawn(ui, expected), expected, kWhole), 0);
  }
  const std::string id = ui.WidgetId();
  Xdotool(ui, {"mousemove", "--window", id, "246", "170", "mousedown", "1", "mousemove", "--window", id, "246", "200",
               "mouseup", "1"});
  ASSERT_FALSE(ui.writes.empty());
  EXPECT_EQ(ui.writes.back().port, kUIControl0 + Quillon::kSustainLevel);
  EXPECT_LT(ui.writes.back().value, 90.0f);
  EXPECT_TRUE(ui.touches.empty());
}

TEST_F(LV2UI, AtomsFromARunningProcessorMoveTheTraceAndLightTheTrigger) {
  UIHost ui(urids);
  ASSERT_TRUE(ui.Ok());
  Processor processor(urids, 44100.0);
  ASSERT_TRUE(processor.Ok());
  QuillonEditorHarness e;  // the same processing with the editor in the same process
  const std::vector<uint32_t> dark = ShownOnceDrawn(ui, HeadlessPixels(e));

  processor.NoteOn(0);
  e.h.NoteOn(0);
  int messages = 0;
  for (int run = 0; run < 120; ++run) {
    processor.Run();
    messages += ui.Events(processor.notify);
    e.h.Process(static_cast<int>(Processor::kRun));
  }
  EXPECT_GT(messages, 100);
  const std::vector<uint32_t> expectedLit = HeadlessPixels(e);
  const std::vector<uint32_t> lit = ShownOnceDrawn(ui, expectedLit);
  EXPECT_GT(Differing(lit, dark, kSignalArea), 100) << "the trace moved";
  EXPECT_GT(Differing(lit, dark, kTriggerArea), 0) << "the trigger lit";
  EXPECT_EQ(Differing(lit, expectedLit, kWhole), 0);

  // Released: the trace falls and the light goes out once the envelope is idle.
  processor.NoteOff(0);
  e.h.NoteOff(0);
  for (int run = 0; run < 40; ++run) {
    processor.Run();
    ui.Events(processor.notify);
    e.h.Process(static_cast<int>(Processor::kRun));
  }
  const std::vector<uint32_t> expectedReleased = HeadlessPixels(e);
  const std::vector<uint32_t> released = ShownOnceDrawn(ui, expectedReleased);
  EXPECT_EQ(Differing(released, dark, kTriggerArea), 0);
  EXPECT_EQ(Differing(released, expectedReleased, kWhole), 0);
}

// Two instances each have their own editor: a port event on one leaves the other.
TEST_F(LV2UI, TwoInstancesEachHaveTheirOwnEditor) {
  UIHost a(urids);
  ASSERT_TRUE(a.Ok());
  QuillonEditorHarness defaults;
  const std::vector<uint32_t> expected = HeadlessPixels(defaults);
  QuillonEditorHarness changed;
  changed.SetFromHost(Quillon::kAttackShape, 2);
  changed.SetFromHost(Quillon::kSustainLevel, 10);
  const std::vector<uint32_t> expectedA = HeadlessPixels(changed);
  {
    // b's window lies over a's while it is open: only b is read then.
    UIHost b(urids);
    ASSERT_TRUE(b.Ok());
    ASSERT_EQ(Differing(ShownOnceDrawn(b, expected), expected, kWhole), 0);
    a.Control(Quillon::kAttackShape, 2);
    a.Control(Quillon::kSustainLevel, 10);
    for (int frame = 0; frame < 8; ++frame) {
      a.IdleOnce();
      b.IdleOnce();
    }
    EXPECT_EQ(Differing(ShownOnceDrawn(b, expected), expected, kWhole), 0);
  }
  EXPECT_EQ(Differing(ShownOnceDrawn(a, expectedA), expectedA, kWhole), 0);
}

// Closing and opening the UI again and again, as a user does while audio
// runs: every new instance shows the state the host gives it, and the leak
// check at the end of the program finds nothing left behind.
TEST_F(LV2UI, ClosingAndReopeningLosesAndLeaksNothing) {
  Processor processor(urids, 48000.0);
  ASSERT_TRUE(processor.Ok());
  processor.NoteOn(0);
  QuillonEditorHarness e;
  e.SetFromHost(Quillon::kReleaseShape, 2);
  e.SetFromHost(Quillon::kDecayTime, 600);
  const std::vector<uint32_t> expected = HeadlessPixels(e);
  for (int open = 0; open < 8; ++open) {
    SCOPED_TRACE("open " + std::to_string(open));
    UIHost ui(urids);
    ASSERT_TRUE(ui.Ok());
    // The host sends the current control values to a new UI.
    ui.Control(Quillon::kReleaseShape, 2);
    ui.Control(Quillon::kDecayTime, 600);
    for (int run = 0; run < 4; ++run) {
      processor.Run();
      ui.Events(processor.notify);
    }
    // The trace differs with the notes played; everything else is the state's.
    const PixelRect state(0, 0, kEditorW, 300);
    EXPECT_EQ(Differing(ShownOnceDrawn(ui, expected, state), expected, state), 0);
  }
}

// A host that calls the UI after cleaning it up, or with a null handle (a port
// event from its timer after the widget went away), reaches nothing: no call
// touches the deleted instance, and other instances go on working.
TEST_F(LV2UI, CallsAfterCleanupOrWithANullHandleDoNothing) {
  UIHost other(urids);
  ASSERT_TRUE(other.Ok());
  {
    UIHost ui(urids);
    ASSERT_TRUE(ui.Ok());
    ui.CallEntriesAfterCleanup();
  }
  other.Control(Quillon::kDecayTime, 600);
  EXPECT_EQ(other.IdleOnce(), 0);
}

// Without ui:parent a host shows the UI through ui:showInterface: a window of
// its own that hide closes, show opens again, and whose closing by the user
// the next idle call reports.
TEST_F(LV2UI, WithoutAParentTheShowInterfaceOpensAWindowOfItsOwn) {
  UIHost ui(urids, true, false);
  ASSERT_TRUE(ui.Instantiated());
  EXPECT_EQ(ui.RawWidget(), nullptr);
  auto windows = [] {
    const char* argv[] = {"xdotool", "search", "--name", "^Quillon$", nullptr};
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = -1;
    posix_spawnp(&pid, "xdotool", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return out.substr(0, out.find('\n'));
  };
  EXPECT_EQ(windows(), "");
  // The window as the server lists it, idling until it is there (at most two seconds).
  auto shownWindow = [&] {
    std::string id = windows();
    for (int tries = 0; tries < 40 && id.empty(); ++tries) {
      ui.IdleFor(50);
      id = windows();
    }
    return id;
  };
  ASSERT_EQ(ui.Show(), 0);
  const std::string shown = shownWindow();
  ASSERT_NE(shown, "");
  EXPECT_EQ(ui.Hide(), 0);
  EXPECT_EQ(windows(), "");
  ASSERT_EQ(ui.Show(), 0);
  const std::string again = shownWindow();
  ASSERT_NE(again, "");
  const char* close[] = {"xdotool", "windowclose", again.c_str(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawnp(&pid, "xdotool", nullptr, nullptr, const_cast<char**>(close), environ), 0);
  waitpid(pid, nullptr, 0);
  int closed = 0;
  for (int tries = 0; tries < 100 && closed == 0; ++tries) {
    closed = ui.IdleOnce();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(closed, 1);
}

// A host on a high-density screen passes ui:scaleFactor 2: the editor asks for
// twice its size and shows every pixel as a two-by-two block.
TEST_F(LV2UI, AScaleFactorOfTwoDoublesEveryPixel) {
  UIHost ui(urids, true, true, 2.0f);
  ASSERT_TRUE(ui.Ok());
  EXPECT_EQ(ui.RequestedSize(), std::make_pair(2 * kEditorW, 2 * kEditorH));
  QuillonEditorHarness e;
  const std::vector<uint32_t> expected = HeadlessPixels(e);
  std::vector<uint32_t> doubled;
  int differing = -1;
  for (int tries = 0; tries < 40 && differing != 0; ++tries) {
    ui.IdleFor(50);
    doubled = ui.Pixels(2 * kEditorW, 2 * kEditorH);
    if (doubled.size() != std::size_t(4) * kEditorW * kEditorH) continue;
    differing = 0;
    for (int y = 0; y < 2 * kEditorH; ++y)
      for (int x = 0; x < 2 * kEditorW; ++x)
        differing += doubled[std::size_t(y) * 2 * kEditorW + x] != expected[std::size_t(y / 2) * kEditorW + x / 2];
  }
  EXPECT_EQ(differing, 0);
}
