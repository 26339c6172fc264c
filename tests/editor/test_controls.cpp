// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The editor's own controls on a small test plug-in: curve pictures, the
// signal display, the trigger button, the about overlay, the labelled radio
// buttons and the knob with value text.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "editor/CurveDisplay.h"
#include "editor/CustomControls.h"
#include "editor/SignalDisplay.h"
#include "platform/raster/RasterBitmap.h"
#include "platform/raster/RasterDraw.h"
#include "tests/editor_framework/EditorTestPlugin.h"

using Event = EditorTestPlugin::Event;
using Point = CurveDisplay::Point;
using Curve = CurveDisplay::Curve;

namespace {

// Pixels of the drawing bitmap that differ from white, inside a rectangle.
int Inked(GraphicsHost* gui, const PixelRect& r) {
  // R and B are exclusive bounds, so PixelRect(0, 0, 100, 100) covers columns and rows 0 to 99 and
  // the most this can return is 10000.
  int n = 0;
  for (int y = r.T; y < r.B; ++y)
    for (int x = r.L; x < r.R; ++x)
      if (gui->GetPoint(x, y) != kColorWhite) ++n;
  return n;
}

// Anything that is not exactly white counts, so a faintly covered antialiased pixel is ink too.
// Tests that need a full-strength pixel compare GetPoint with the colour instead.
bool IsInk(GraphicsHost* gui, int x, int y) { return gui->GetPoint(x, y) != kColorWhite; }

// A fixture with a white 100 x 100 surface (drawn once) on which one control is painted.
struct Surface : EditorFixture {
  // The panel is added before the control under test, so it lies beneath it, and its white is the
  // background that Inked and IsInk compare against.
  Surface() {
    Add(new PanelControl(plug.get(), PixelRect(0, 0, 100, 100), kColorWhite));
  }
  // Tests add their control before calling this, so that the one paint covers both the panel and
  // the control.
  void Draw() {
    Attach();
    gui->DrawArea(PixelRect(0, 0, 100, 100));
  }
};

}  // namespace

// ---- CurveDisplay ---------------------------------------------------------------

TEST(CurveDisplay, SetPointRules) {
  struct Case {
    const char* what;
    std::vector<Curve> initial;
    int curve, point;
    std::vector<Curve> expected;
  };
  // Neither coordinate occurs in the starting curves, so a written point cannot be mistaken for an
  // old one. Both values are exact in binary, which makes the float comparisons with EXPECT_EQ
  // below sound.
  const Point p{0.25f, 0.75f};
  const Curve three = {{0, 0}, {0.5f, 0.5f}, {1, 1}};
  // Out-of-range indices are clamped or appended, with no gap filled: curve 5 of a one-curve
  // display writes curve 0, and point 7 of a three-point curve becomes point 3.
  const Case cases[] = {
      {"no curve: curve 0 is made", {}, 0, 0, {{p}}},
      {"replace inside", {three}, 0, 1, {{{0, 0}, p, {1, 1}}}},
      {"curve index past the end writes the last curve", {three}, 5, 0, {{p, {0.5f, 0.5f}, {1, 1}}}},
      {"point index past the end appends", {three}, 0, 7, {{{0, 0}, {0.5f, 0.5f}, {1, 1}, p}}},
      {"negative point index appends", {{{0, 0}}}, 0, -1, {{{0, 0}, p}}},
      {"second of two curves", {three, {{0, 0}, {1, 1}}}, 1, 0, {three, {p, {1, 1}}}},
  };
  for (const Case& c : cases) {
    EditorTestPlugin plug;
    CurveDisplay display(&plug, PixelRect(0, 0, 10, 10), c.initial);
    // Clears whatever flags construction left, so the flags checked at the end of the loop can
    // only come from SetPoint.
    display.MarkClean();
    display.SetPoint(c.curve, c.point, p);
    const auto curves = display.GetCurves();
    // Sizes are asserted rather than expected because the loops index c.expected by the sizes of
    // the returned curves, and a mismatch would read past its end.
    ASSERT_EQ(curves.size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < curves.size(); ++i) {
      ASSERT_EQ(curves[i].size(), c.expected[i].size()) << c.what;
      for (std::size_t j = 0; j < curves[i].size(); ++j) {
        EXPECT_EQ(curves[i][j].x, c.expected[i][j].x) << c.what;
        EXPECT_EQ(curves[i][j].y, c.expected[i][j].y) << c.what;
      }
    }
    // The redraw flag is raised, the dirty flag is not (the bound control's change starts the pass).
    EXPECT_TRUE(display.IsRedraw()) << c.what;
    EXPECT_FALSE(display.IsDirty()) << c.what;
  }
}

TEST(CurveDisplay, DrawsLinesAndBeziersAndNothingForShortCurves) {
  struct Case {
    const char* what;
    Curve curve;
    bool inks;
  };
  const Case cases[] = {
      {"empty", {}, false},
      {"one point", {{0.5f, 0.5f}}, false},
      {"two points: a line", {{0, 0}, {1, 1}}, true},
      {"three points: a Bezier", {{0, 1}, {0.5f, 0}, {1, 1}}, true},
      {"a fourth point is ignored", {{0, 1}, {0.5f, 0}, {1, 1}, {0, 0}}, true},
  };
  for (const Case& c : cases) {
    Surface s;
    // The braces make a list holding one curve, so the "empty" case is a display with one curve of
    // no points, not a display with no curves.
    auto* display = s.Add(new CurveDisplay(s.plug.get(), PixelRect(10, 10, 72, 72), {c.curve}));
    s.Draw();
    EXPECT_EQ(Inked(s.gui, PixelRect(0, 0, 100, 100)) > 0, c.inks) << c.what;
    (void)display;
  }
}

TEST(CurveDisplay, MapsOneToTheLastPixelInside) {
  // A 62 x 62 display at (10, 10): x = 1 lands on column 71 (L + 61), y = 1 on row 71.
  Surface s;
  // Two points with x = 1 give a vertical line: 10 + 1 * (62 - 1) = column 71. It runs from y = 0
  // on row 10 to y = 1 on row 71, so both end rows must be inked as well.
  auto* display = s.Add(new CurveDisplay(s.plug.get(), PixelRect(10, 10, 72, 72), {{{1, 0}, {1, 1}}}));
  display->SetColor(kColorBlack);
  s.Draw();
  for (int y = 10; y < 72; ++y) {
    // Full black here and white in both neighbouring columns show that the line sits on whole
    // pixels, with no antialiased spill to either side.
    EXPECT_EQ(s.gui->GetPoint(71, y), kColorBlack) << y;
    EXPECT_FALSE(IsInk(s.gui, 72, y)) << y;
    EXPECT_FALSE(IsInk(s.gui, 70, y)) << y;
  }
  EXPECT_FALSE(IsInk(s.gui, 71, 72));
}

TEST(CurveDisplay, BatchedPointsAreSeenTogether) {
  EditorTestPlugin plug;
  CurveDisplay display(&plug, PixelRect(0, 0, 10, 10), {{{0, 0}, {0, 0}, {0, 0}}});
  // While the update is open, SetPoint leaves the redraw flag down, so a paint is not requested
  // for a half-changed curve. EndUpdate raises it once the last point is in.
  display.BeginUpdate();
  // The points are set out of order, ends first, so the flag check in the middle happens while
  // point 1 still has its old value.
  display.SetPoint(0, 0, {1, 1});
  display.SetPoint(0, 2, {1, 1});
  EXPECT_FALSE(display.IsRedraw());  // not yet: the change is still open
  display.SetPoint(0, 1, {1, 1});
  display.EndUpdate();
  EXPECT_TRUE(display.IsRedraw());
  const auto curves = display.GetCurves();
  for (const Point& p : curves[0]) EXPECT_EQ(p.x, 1.0f);
}

// ---- SignalDisplay --------------------------------------------------------------

TEST(SignalDisplay, HistoryRateAndInversion) {
  EditorTestPlugin plug;
  SignalDisplay display(&plug, PixelRect(43, 315, 299, 369), 2.0);
  // The rectangle is 299 - 43 = 256 wide. The history holds two more values than that, 258, and
  // the rate is 256 / 2.0 = 128.
  EXPECT_EQ(display.HistorySize(), 258);
  EXPECT_EQ(display.GetDisplayRate(), 128.0);
  for (double v : display.GetHistory()) EXPECT_EQ(v, 0.0);

  // With the flag set, 1 - value is stored: 0.25 becomes 0.75. The newest value sits at the back.
  display.AddValue(0.25, true);
  EXPECT_EQ(display.GetHistory().back(), 0.75);
  display.AddValue(0.25, false);
  EXPECT_EQ(display.GetHistory().back(), 0.25);
  // The length is still 258 after two pushes: the history has a fixed size, and new values
  // displace old ones.
  EXPECT_EQ(display.GetHistory().size(), 258u);

  const double values[] = {0.1, 0.2, 0.3};
  display.AddValues(values, 3);
  const auto history = display.GetHistory();
  // The last five entries show that the two single values were kept and that the array followed in
  // its own order, with its last element newest.
  EXPECT_EQ(std::vector<double>(history.end() - 5, history.end()), (std::vector<double>{0.75, 0.25, 0.1, 0.2, 0.3}));
  // The cast is needed because the channel array holds pointers to non-const double. The array
  // itself is const, so writing through this pointer would be undefined behaviour. The newest
  // value afterwards is the first sample of the channel, 0.1.
  double* channels[] = {const_cast<double*>(values)};
  display.AddChannelValues(channels, 1);
  EXPECT_EQ(display.GetHistory().back(), 0.1);
}

TEST(SignalDisplay, AddValuesWithNoValuesDoesNothing) {
  // A negative count must behave like zero. The value offered is 1.0 while a new history is all
  // 0.0, so a value taken by mistake would show at the back.
  for (int n : {0, -1}) {
    EditorTestPlugin plug;
    SignalDisplay display(&plug, PixelRect(0, 0, 10, 10), 2.0);
    display.MarkClean();
    const double value = 1.0;
    display.AddValues(&value, n);
    EXPECT_FALSE(display.IsDirty()) << n;
    EXPECT_EQ(display.GetHistory().back(), 0.0) << n;
  }
  // The counterpart to the loop: a single real value does raise the dirty flag and ask for a
  // paint, but sends the plug-in no event.
  EditorTestPlugin plug;
  SignalDisplay display(&plug, PixelRect(0, 0, 10, 10), 2.0);
  display.MarkClean();
  display.AddValue(0.5, false);
  EXPECT_TRUE(display.NeedsPaint());
  EXPECT_TRUE(display.IsDirty());
  EXPECT_TRUE(plug.TakeEvents().empty());  // dirty without reporting anything
}

TEST(SignalDisplay, NeedsPaintOnlyWhenTheTraceWouldDrawDifferently) {
  // After a paint of a flat trace at 0, each case pushes values and asks whether
  // the next frame has anything to draw (the newest value is not drawn until
  // the next one arrives).
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<double> pushed;
    bool recolour;
    bool needsPaint;
  };
  // On this 40-row rectangle a value v lies at 59 - 39 * v, so 0.5 is at 39.5, far from the flat
  // trace on row 59. The 0.0 pushed after it, and after NaN, is what moves that value into the
  // drawn part. A new colour alone asks for no paint until a value arrives.
  const Case cases[] = {
      {"nothing pushed", {}, false, false},
      {"a flat trace scrolls", {0.0, 0.0, 0.0}, false, false},
      {"a move of less than a pixel", {-0.02}, false, false},
      {"a move of a row", {0.5, 0.0}, false, true},
      {"a value that names no pixel", {nan, 0.0}, false, true},
      {"a new colour, the same points", {0.0}, true, true},
      {"a new colour, nothing pushed yet", {}, true, false},
  };
  for (const Case& c : cases) {
    Surface s;
    auto* display = s.Add(new SignalDisplay(s.plug.get(), PixelRect(10, 20, 74, 60), 2.0));
    // This paint sets the baseline that later points and colours are compared with, which is why
    // NeedsPaint must be false before anything is pushed.
    s.Draw();
    display->MarkClean();
    EXPECT_FALSE(display->NeedsPaint()) << c.what;
    if (c.recolour) display->SetColor(kColorRed);
    // For the empty cases data() may be null. The count is then 0, for which AddValues does
    // nothing.
    display->AddValues(c.pushed.data(), static_cast<int>(c.pushed.size()));
    EXPECT_EQ(display->NeedsPaint(), c.needsPaint) << c.what;
    // The second call guards against NeedsPaint using up its own answer, for example by taking the
    // new points as already painted.
    EXPECT_EQ(display->NeedsPaint(), c.needsPaint) << c.what << " (asked again)";
  }
}

TEST(SignalDisplay, TracePixels) {
  struct Case {
    const char* what;
    PixelRect rect;
    double pushed;
    int pushes;
    int row;  // row the trace lies on, or -1 for nothing drawn
  };
  // With W = 64 the history has 66 entries, of which 1 to 64 are drawn. 65 pushes fill entries 1
  // to 65, so the whole visible trace is 1.0 at row 59 - 39 = 20. One push fewer would leave entry
  // 1 at 0 and slope the left end.
  const Case cases[] = {
      {"new display: flat on the bottom row", {10, 20, 74, 60}, 0.0, 0, 59},
      {"W + 1 pushes of 1.0: the top row", {10, 20, 74, 60}, 1.0, 65, 20},
      {"width 1 draws nothing", {10, 20, 11, 60}, 1.0, 2, -1},
  };
  for (const Case& c : cases) {
    Surface s;
    auto* display = s.Add(new SignalDisplay(s.plug.get(), c.rect, 2.0));
    display->SetColor(kColorBlack);
    for (int i = 0; i < c.pushes; ++i) display->AddValue(c.pushed, false);
    s.Draw();
    // A line needs two neighbouring columns, so width 1 has none to draw, yet the history still
    // holds 1 + 2 = 3 values.
    if (c.row < 0) {
      EXPECT_EQ(Inked(s.gui, PixelRect(0, 0, 100, 100)), 0) << c.what;
      EXPECT_EQ(display->HistorySize(), 3) << c.what;
      continue;
    }
    // The 64 drawn points lie on columns L to R - 1, joined by 63 lines. The checks below make
    // sure the trace does not reach the column beyond either end.
    for (int x = c.rect.L; x < c.rect.R; ++x) EXPECT_TRUE(IsInk(s.gui, x, c.row)) << c.what << " x " << x;
    EXPECT_FALSE(IsInk(s.gui, c.rect.R, c.row)) << c.what;
    EXPECT_FALSE(IsInk(s.gui, c.rect.L - 1, c.row)) << c.what;
    // Takes the opposite edge row, so a trace drawn upside down, or on both edges, is caught.
    const int other = c.row == c.rect.T ? c.rect.B - 1 : c.rect.T;
    EXPECT_FALSE(IsInk(s.gui, (c.rect.L + c.rect.R) / 2, other)) << c.what;
  }
}

TEST(SignalDisplay, TraceIsTheLinesBetweenItsPoints) {
  // The trace drawn as one polyline equals its lines stroked one by one through the host, with
  // values that name no pixel (NaN, infinities) leaving out the lines that meet them.
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // One opaque and one translucent colour. Where neighbouring lines share a pixel, the translucent
  // one shows whether the polyline blends there as separately stroked lines do.
  for (const Color& colour : {Color(255, 20, 90, 160), Color(140, 200, 30, 0)}) {
    Surface s, expected;
    const PixelRect rect(7, 30, 93, 70);
    auto* display = s.Add(new SignalDisplay(s.plug.get(), rect, 2.0));
    display->SetColor(colour);
    // W + 2 = 88 pushes replace the whole history, so history[i] is push i. The sine swings
    // between -0.1 and 1.1, which also takes the trace a little above and below the rectangle.
    for (int i = 0; i < rect.W() + 2; ++i) {
      const double v = i == 20 ? nan : i == 21 ? 0.5 : i == 40 ? inf : i == 60 ? -inf : 0.5 + 0.6 * std::sin(i * 0.7);
      display->AddValue(v, false);
    }
    s.Draw();
    // The white panel has to be painted before the lines are stroked onto this surface, or it
    // would cover them.
    expected.Draw();
    const std::vector<double> history = display->GetHistory();
    const Blend blend(Blend::BlendNone, 1.0f);
    // Maps 0 to the bottom row, 69, and 1 to the top row, 30, without rounding or clamping: 0.5
    // gives 49.5. Values that are not finite pass through as they are.
    auto y = [&](double v) { return static_cast<float>(rect.B - 1 - v * (rect.B - 1 - rect.T)); };
    // Entries 1 to 86 are used and 0 and 87 are not. The last step, i = 84, joins history[85] at
    // column 91 to history[86] at column 92, which is R - 1.
    for (int i = 0; i + 2 <= rect.W(); ++i)
      expected.gui->StrokeLine(colour, static_cast<float>(rect.L + i), y(history[i + 1]),
                               static_cast<float>(rect.L + i + 1), y(history[i + 2]), &blend, true);
    for (int py = 0; py < 100; ++py)
      for (int px = 0; px < 100; ++px)
        ASSERT_EQ(s.gui->GetPoint(px, py), expected.gui->GetPoint(px, py)) << px << "," << py << " alpha " << colour.A;
  }
}

TEST(SignalDisplay, ValuesAboveOneDrawAboveTheRectangle) {
  Surface s;
  auto* display = s.Add(new SignalDisplay(s.plug.get(), PixelRect(10, 40, 30, 60), 2.0));
  // 22 pushes are the width of 20 plus 2, so no initial zero is left to draw a rising edge inside
  // the rectangle.
  for (int i = 0; i < 22; ++i) display->AddValue(1.5, false);
  s.Draw();
  // y(1.5) = 59 - 1.5 * 19 = 30.5, above T = 40.
  EXPECT_TRUE(IsInk(s.gui, 20, 30));
  // Neither clamped nor clipped: the trace leaves the rectangle entirely instead of sticking to
  // its top row.
  EXPECT_EQ(Inked(s.gui, PixelRect(10, 40, 30, 60)), 0);
}

// ---- ThreeStatesBitmapControl ---------------------------------------------------

TEST(ThreeStates, PressReleaseAndLights) {
  struct Step {
    char action;  // 'd' down, 'u' up, '2' double click, '+' LightUp, '-' LightOff
    double value;
    int frame;
    std::vector<double> reported;
  };
  // The steps run in order on one button, each from the state the last one left. While it is
  // pressed the lights change nothing, and release goes to the lit value 0.4 rather than 0. Only
  // pressing, releasing and double clicking report to the plug-in.
  const Step steps[] = {
      {'+', 0.4, 2, {}},   {'d', 1.0, 3, {1.0}}, {'+', 1.0, 3, {}},  {'-', 1.0, 3, {}},
      {'u', 0.4, 2, {0.4}}, {'-', 0.0, 1, {}},   {'-', 0.0, 1, {}},  {'2', 1.0, 3, {1.0}},
  };
  EditorFixture f;
  auto* button = f.Add(new ThreeStatesBitmapControl(f.plug.get(), 10, 10, EditorTestPlugin::kOnOff,
                                                    Strip(48, 48, 3)));
  f.Attach();
  EXPECT_TRUE(button->GetDblAsSingleClick());
  for (const Step& s : steps) {
    switch (s.action) {
      case 'd': f.gui->MouseDown(20, 20, kLeft); break;
      case 'u': f.gui->MouseUp(20, 20, kLeft); break;
      case '2': f.gui->MouseDoubleClick(20, 20, kLeft); break;
      case '+': button->LightUp(); break;
      case '-': button->LightOff(); break;
    }
    EXPECT_EQ(button->GetValue(), s.value) << s.action;
    EXPECT_EQ(FrameForValue(3, button->GetValue()), s.frame) << s.action;
    // The light steps right after a press expect an empty list, so this relies on Reported handing
    // over each event once.
    EXPECT_EQ(Reported(*f.plug), s.reported) << s.action;
  }
}

// ---- HidingOverlayControl -------------------------------------------------------

TEST(HidingOverlay, ClickAreaListsAndToggling) {
  EditorFixture f(200, 200);
  // The order of adding fixes the indices that FindControlAt returns below: a is 0, b is 1, the
  // overlay is 2 and the shown panel is 3.
  auto* a = f.Add(new PanelControl(f.plug.get(), PixelRect(0, 0, 10, 10), kColorRed));
  auto* b = f.Add(new PanelControl(f.plug.get(), PixelRect(10, 0, 20, 10), kColorRed));
  auto* overlay = f.Add(new HidingOverlayControl(f.plug.get(), 0, 0, Strip(200, 200, 1), PixelRect(50, 50, 60, 60)));
  auto* shown = f.Add(new PanelControl(f.plug.get(), PixelRect(100, 100, 120, 120), kColorRed));
  overlay->AddToHide(a);
  overlay->AddToHide(b);
  overlay->AddToShow(shown);
  // Starts the panel in the state that matches a closed overlay. The first click then reveals it,
  // and the second hides it again.
  shown->SetHidden(true);
  f.Attach();

  // Hidden: a click inside the image but outside the area never reaches it, even before any paint.
  EXPECT_EQ(f.gui->FindControlAt(150, 150), -1);
  EXPECT_EQ(f.gui->FindControlAt(55, 55), 2);
  f.gui->MouseDown(55, 55, kLeft);
  f.gui->MouseUp(55, 55, kLeft);
  EXPECT_TRUE(overlay->IsShown());
  EXPECT_TRUE(a->IsHidden());
  EXPECT_TRUE(b->IsHidden());
  EXPECT_FALSE(shown->IsHidden());
  f.gui->Tick();  // the target follows at the next paint: the whole image
  EXPECT_EQ(f.gui->FindControlAt(150, 150), 2);
  EXPECT_EQ(f.gui->FindControlAt(110, 110), 3);  // attached later: on top

  // This point is outside the 10 x 10 click area but inside the image, so it reaches the overlay
  // only because the image is showing, and it closes it.
  f.gui->MouseDown(150, 150, kLeft);
  f.gui->MouseUp(150, 150, kLeft);
  EXPECT_FALSE(overlay->IsShown());
  EXPECT_FALSE(a->IsHidden());
  EXPECT_FALSE(b->IsHidden());
  EXPECT_TRUE(shown->IsHidden());
  // The clickable area shrinks back at a paint, just as it grew, so this tick has to come before
  // the hit test.
  f.gui->Tick();
  EXPECT_EQ(f.gui->FindControlAt(150, 150), -1);
  EXPECT_TRUE(f.plug->TakeEvents().empty());  // unbound: nothing reaches the plug-in
}

// ---- RadioButtonsControlText ----------------------------------------------------

TEST(RadioButtonsText, LabelRectangles) {
  struct Case {
    int position;
    PixelRect drawing;
    PixelRect label;
  };
  // Rectangle (259, 228, 319, 248), extent 64, text size 13.
  const Case cases[] = {
      {RadioButtonsControlText::kLabelLeft, {195, 228, 319, 248}, {195, 228, 258, 248}},
      {RadioButtonsControlText::kLabelAbove, {259, 164, 319, 248}, {259, 164, 319, 227}},
      {RadioButtonsControlText::kLabelRight, {259, 228, 383, 248}, {320, 231, 383, 248}},
      {RadioButtonsControlText::kLabelBelow, {259, 228, 319, 312}, {259, 249, 319, 312}},
      {7, {259, 164, 319, 248}, {259, 164, 319, 227}},
  };
  for (const Case& c : cases) {
    EditorTestPlugin plug;
    TextStyle style(13);
    RadioButtonsControlText radio(&plug, PixelRect(259, 228, 319, 248), EditorTestPlugin::kShape, 3,
                                  Strip(20, 20, 2), Control::kHorizontal, false, c.position, 64, style, "x");
    // The drawing rectangle grows by the extent on the label's side: left gives 259 - 64 = 195 and
    // below gives 248 + 64 = 312. The label stops one pixel short of the buttons, at 258 or 249.
    // An unknown position such as 7 is laid out like the label above.
    EXPECT_EQ(radio.GetRECT(), c.drawing) << c.position;
    EXPECT_EQ(radio.GetLabelRECT(), c.label) << c.position;
    // The target stays the button rectangle whatever the label adds to the drawing area, so the
    // label is not clickable.
    EXPECT_EQ(radio.GetTargetRECT(), PixelRect(259, 228, 319, 248)) << c.position;
    // Three buttons share the 60-pixel width at 20 each, so the third starts at 259 + 40 = 299.
    EXPECT_EQ(radio.GetButtons()[2], PixelRect(299, 228, 319, 248)) << c.position;
  }
}

TEST(RadioButtonsText, SetLabelMarksDirtyOnlyOnChange) {
  EditorTestPlugin plug;
  RadioButtonsControlText radio(&plug, PixelRect(0, 0, 60, 20), EditorTestPlugin::kShape, 3, Strip(20, 20, 2),
                                Control::kHorizontal, false, 2, 64, TextStyle(13), "[analog 2]");
  radio.MarkClean();
  // Setting the same text again must not cause a repaint.
  radio.SetLabel("[analog 2]");
  EXPECT_FALSE(radio.IsDirty());
  radio.SetLabel("[digital]");
  EXPECT_TRUE(radio.IsDirty());
  EXPECT_EQ(radio.GetLabel(), "[digital]");
  EXPECT_TRUE(plug.TakeEvents().empty());
}

// ---- KnobMultiControlText -------------------------------------------------------

TEST(KnobText, RectanglesPromptAndDrag) {
  EditorFixture f(200, 250);
  auto* knob = f.Add(new KnobMultiControlText(f.plug.get(), PixelRect(50, 140, 98, 201), EditorTestPlugin::kTime,
                                              Strip(48, 48, 65), TextStyle(13)));
  f.Attach();
  // The text takes the bottom 13 rows, the text size: 201 - 13 = 188. That leaves a 48 x 48 square
  // for the knob above it.
  EXPECT_EQ(knob->GetTextRECT(), PixelRect(50, 188, 98, 201));
  EXPECT_EQ(knob->GetKnobRECT(), PixelRect(50, 140, 98, 188));
  EXPECT_FALSE(knob->IsPromptDisabled());

  f.gui->MouseDown(60, 150, kLeft);  // on the knob: reported again unchanged, no prompt
  EXPECT_FALSE(f.gui->TextEntryOpen());
  const auto events = f.plug->TakeEvents();
  // Asserted because the next lines read events[1], the event that carries the value.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].kind, 'I');
  EXPECT_DOUBLE_EQ(events[1].value, knob->GetValue());
  f.gui->MouseDrag(60, 138, kLeft);  // 12 pixels up on a 61-pixel knob with gearing 4
  // Compares the control with the parameter rather than with a fixed number: after the drag the
  // plug-in must hold the value the knob shows.
  EXPECT_NEAR(knob->GetValue(), f.plug->GetParam(EditorTestPlugin::kTime)->ToNormalized(), 1e-12);
  f.gui->MouseUp(60, 138, kLeft);

  f.gui->MouseDown(60, 190, kLeft);  // on the text: the prompt opens over it
  EXPECT_TRUE(f.gui->TextEntryOpen());
  EXPECT_EQ(f.gui->LastTextEntry().rect, PixelRect(50, 188, 98, 201));
  // Closed before the right click, so that the open entry seen at the end can only come from that
  // click.
  f.gui->CloseTextEntry();
  f.gui->MouseUp(60, 190, kLeft);
  f.gui->MouseDown(60, 190, kRight);  // a right click on the text prompts too
  EXPECT_TRUE(f.gui->TextEntryOpen());
}

TEST(KnobText, ValueTextAndGraying) {
  EditorTestPlugin plug;
  KnobMultiControlText knob(&plug, PixelRect(0, 0, 48, 61), EditorTestPlugin::kTime, Strip(48, 48, 65),
                            TextStyle(13, Color(255, 1, 2, 3)));
  EXPECT_EQ(knob.ValueText(), "20.0");
  knob.SetShowUnit(true);
  EXPECT_EQ(knob.ValueText(), "20.0ms");  // no separator

  // Graying replaces the text colour and drops the blend weight to a quarter. Turning it off sets
  // a fixed dark gray, 85, not the colour passed to the constructor, so a custom colour does not
  // survive the round trip.
  knob.SetGrayed(true);
  EXPECT_EQ(knob.GetTextStyle().color, Color(255, 200, 200, 200));
  EXPECT_EQ(knob.GetBlend().weight, 0.25f);
  knob.SetGrayed(false);
  EXPECT_EQ(knob.GetTextStyle().color, Color(255, 85, 85, 85));
  EXPECT_EQ(knob.GetBlend().weight, 1.0f);
}
