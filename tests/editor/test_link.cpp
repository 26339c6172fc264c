// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The editor link: the curve pictures and shape labels follow the parameters,
// the signal display gets the envelope's block peaks, the trigger lights while
// the envelope runs.

#include <gtest/gtest.h>

#include <cmath>

#include "editor/QuillonEditor.h"
#include "editor_framework/GraphicsHost.h"
#include "plugin/QuillonHarness.h"

using Point = CurveDisplay::Point;
using Curve = CurveDisplay::Curve;

namespace {

// Drives a whole plug-in through a test harness and reads the result straight from the editor's
// controls, without opening a view. A Link builds the harness and looks up the controls under
// test. The tests then set parameters or process audio through the harness and compare curve
// points, label texts, signal history or the trigger's value with expected ones. Curve coordinates
// run from 0 to 1, with x = 1 at the right edge and y = 0 at the top, so a level s is drawn at 1 -
// s, or at s when inverse is on.
struct Link {
  Link() {
    auto* gui = dynamic_cast<GraphicsHost*>(h.plugin.Editor());
    EXPECT_NE(gui, nullptr);
    // These numbers are positions in the host's list of controls, so a change in the order the
    // editor adds them must be followed here. A control of another type at that position casts to
    // null.
    attack = dynamic_cast<CurveDisplay*>(gui->GetControl(1));
    decay = dynamic_cast<CurveDisplay*>(gui->GetControl(2));
    sustain = dynamic_cast<CurveDisplay*>(gui->GetControl(3));
    release = dynamic_cast<CurveDisplay*>(gui->GetControl(4));
    attackLabel = dynamic_cast<RadioButtonsControlText*>(gui->GetControl(10));
    releaseLabel = dynamic_cast<RadioButtonsControlText*>(gui->GetControl(11));
    trigger = dynamic_cast<ThreeStatesBitmapControl*>(gui->GetControl(19));
    signal = dynamic_cast<SignalDisplay*>(gui->GetControl(21));
  }
  // Returns a copy, so a curve taken before a parameter change can be compared with the one after
  // it.
  Curve Points(CurveDisplay* display) { return display->GetCurves().at(0); }
  double Normalized(int index) { return h.plugin.GetParam(index)->SnappedNormalized(); }

  // Holds the plug-in and its editor. The pointers below are borrowed from that editor and are
  // valid only while this harness lives.
  QuillonHarness h;
  CurveDisplay *attack, *decay, *sustain, *release;
  RadioButtonsControlText *attackLabel, *releaseLabel;
  ThreeStatesBitmapControl* trigger;
  SignalDisplay* signal;
};

// The size check returns from this helper alone, which keeps the indexing in bounds while the
// calling test goes on. The comparison allows a few float steps, since the expected values are
// computed in double and then rounded.
void ExpectPoints(const Curve& actual, const Curve& expected, const char* what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_FLOAT_EQ(actual[i].x, expected[i].x) << what << " point " << i;
    EXPECT_FLOAT_EQ(actual[i].y, expected[i].y) << what << " point " << i;
  }
}

float F(double v) { return static_cast<float>(v); }

}  // namespace

TEST(EditorLink, InitialPointsAreTheDefaultsThroughTheRules) {
  Link link;
  // The start lies nA = 0.2091279 left of the right edge, and the control point of shape 1 lies
  // 0.623 of that: 1 - 0.623 * 0.2091279 = 0.8697133.
  const Curve attack = {{0.7908721f, 1.0f}, {0.8697133f, 1.0f - 0.738f}, {1.0f, 0.0f}};
  const Curve decay = {{0.0f, 0.0f}, {0.03981072f, 0.1f}, {0.39810717f, 0.1f}};
  // A default sustain of 90 % gives y = 1 - 0.9 = 0.1.
  const Curve sustain = {{0.0f, 0.1f}, {1.0f, 0.1f}};
  const Curve release = {{0.0f, 0.1f}, {0.0503627f, 1.0f}, {0.503627f, 1.0f}};
  ExpectPoints(link.Points(link.attack), attack, "attack");
  ExpectPoints(link.Points(link.decay), decay, "decay");
  ExpectPoints(link.Points(link.sustain), sustain, "sustain");
  ExpectPoints(link.Points(link.release), release, "release");
  // The harness ran every change handler once: the rules give the same points.
  for (int index : {0, 1, 2, 3, 5, 6, 8}) link.h.Set(index, link.h.plugin.GetParam(index)->Value());
  ExpectPoints(link.Points(link.attack), attack, "attack again");
  ExpectPoints(link.Points(link.decay), decay, "decay again");
  ExpectPoints(link.Points(link.release), release, "release again");
}

TEST(EditorLink, AttackPicture) {
  struct Case {
    int shape;
    bool inverse;
    // The control point's distance from the right edge, as a fraction of the normalized attack
    // time.
    double k;
    float controlY;
  };
  const Case cases[] = {
      {0, false, 0.758, 1.0f - 0.952f}, {0, true, 0.758, 0.952f}, {1, false, 0.623, 1.0f - 0.738f},
      {1, true, 0.623, 0.738f},         {2, false, 0.5, 0.5f},    {2, true, 0.5, 0.5f},
  };
  for (const Case& c : cases) {
    // A fresh Link for every case keeps one case's settings out of the next.
    Link link;
    link.h.Set(Quillon::kAttackTime, 300);
    link.h.Set(Quillon::kInverse, c.inverse);
    link.h.Set(Quillon::kAttackShape, c.shape);
    const double nA = link.Normalized(Quillon::kAttackTime);
    ExpectPoints(link.Points(link.attack),
                 {{F(1 - nA), c.inverse ? 0.0f : 1.0f}, {F(1 - c.k * nA), c.controlY}, {1.0f, c.inverse ? 1.0f : 0.0f}},
                 "attack");
  }
  // The shortest attack is a vertical stroke at the right edge.
  Link link;
  // With nA at 0, both 1 - nA and 1 - k * nA become exactly 1, whatever the shape.
  link.h.Set(Quillon::kAttackTime, 0);
  for (const Point& p : link.Points(link.attack)) EXPECT_EQ(p.x, 1.0f);
}

TEST(EditorLink, DecayAndReleasePictures) {
  struct Case {
    int shape;
    bool inverse;
  };
  // Must match the 60 % sustain level set in the loop.
  const double s = 0.6;
  for (const Case c : {Case{0, false}, Case{0, true}, Case{1, false}, Case{1, true}, Case{2, false}, Case{2, true}}) {
    Link link;
    link.h.Set(Quillon::kDecayTime, 400);
    link.h.Set(Quillon::kReleaseTime, 700);
    link.h.Set(Quillon::kSustainLevel, 60);
    link.h.Set(Quillon::kInverse, c.inverse);
    // This one parameter shapes both the decay and the release picture.
    link.h.Set(Quillon::kReleaseShape, c.shape);
    // Read back after the settings above, so the test holds for whatever curve maps milliseconds
    // to the normalized range.
    const double nD = link.Normalized(Quillon::kDecayTime), nR = link.Normalized(Quillon::kReleaseTime);
    const double level = c.inverse ? s : 1 - s;
    // Shape 0: the control point sits a tenth of the way along and already at the segment's final
    // height.
    Point decayControl{F(0.1 * nD), F(level)}, releaseControl{F(0.1 * nR), c.inverse ? 0.0f : 1.0f};
    // Shape 1, upright with s = 0.6: the decay's control height is 0.95 * 0.4 = 0.38 and the
    // release's is 1 - 0.05 * 0.6 = 0.97. Inverse gives the mirrored 0.62 and 0.03.
    if (c.shape == 1) {
      decayControl = {F(0.4 * nD), F(c.inverse ? 0.95 * s + 0.05 : 0.95 * (1 - s))};
      releaseControl = {F(0.4 * nR), F(c.inverse ? 0.05 * s : 1 - 0.05 * s)};
    }
    if (c.shape == 2) {
      decayControl = {F(0.5 * nD), F(c.inverse ? 0.5 * (s + 1) : 0.5 * (1 - s))};
      releaseControl = {F(0.5 * nR), F(c.inverse ? 0.5 * s : 1 - 0.5 * s)};
    }
    const std::string what = "shape " + std::to_string(c.shape) + (c.inverse ? " inverse" : "");
    ExpectPoints(link.Points(link.decay), {{0.0f, c.inverse ? 1.0f : 0.0f}, decayControl, {F(nD), F(level)}},
                 what.c_str());
    ExpectPoints(link.Points(link.release), {{0.0f, F(level)}, releaseControl, {F(nR), c.inverse ? 0.0f : 1.0f}},
                 what.c_str());
    ExpectPoints(link.Points(link.sustain), {{0.0f, F(level)}, {1.0f, F(level)}}, what.c_str());
    if (c.shape == 2) {  // "[digital]": the control points lie on the chords, so both are straight lines
      const Curve d = link.Points(link.decay), r = link.Points(link.release);
      EXPECT_FLOAT_EQ(d[1].x, (d[0].x + d[2].x) / 2);
      EXPECT_FLOAT_EQ(d[1].y, (d[0].y + d[2].y) / 2);
      EXPECT_FLOAT_EQ(r[1].x, (r[0].x + r[2].x) / 2);
      EXPECT_FLOAT_EQ(r[1].y, (r[0].y + r[2].y) / 2);
    }
  }
}

TEST(EditorLink, FullSustainLiesOnTheTopRow) {
  Link link;
  link.h.Set(Quillon::kSustainLevel, 100);
  for (const Point& p : link.Points(link.sustain)) EXPECT_EQ(p.y, 0.0f);
  for (const Point& p : link.Points(link.decay)) EXPECT_EQ(p.y, 0.0f);  // a flat line along the top
}

TEST(EditorLink, InverseMirrorsAllFourPictures) {
  Link link;
  // Away from 50 %, where the sustain line would be its own mirror image and the test could not
  // see a missing flip.
  link.h.Set(Quillon::kSustainLevel, 30);
  link.h.Set(Quillon::kReleaseShape, 1);
  const Curve before[] = {link.Points(link.attack), link.Points(link.decay), link.Points(link.sustain),
                          link.Points(link.release)};
  link.h.Set(Quillon::kInverse, 1);
  const Curve after[] = {link.Points(link.attack), link.Points(link.decay), link.Points(link.sustain),
                         link.Points(link.release)};
  for (int d = 0; d < 4; ++d) {
    ASSERT_EQ(before[d].size(), after[d].size());
    for (std::size_t i = 0; i < before[d].size(); ++i) {
      EXPECT_FLOAT_EQ(after[d][i].x, before[d][i].x) << d << " " << i;
      // An absolute tolerance, because 1 - y magnifies rounding near zero: 0.985 as a float can be
      // off by about 3e-8, which is more than four float steps at 0.015.
      EXPECT_NEAR(after[d][i].y, 1.0f - before[d][i].y, 1e-6) << d << " " << i;
    }
  }
}

TEST(EditorLink, TimesTenSwitchesLeaveThePicturesAlone) {
  Link link;
  const Curve attack = link.Points(link.attack), decay = link.Points(link.decay), release = link.Points(link.release);
  for (int index : {Quillon::kAttackTimeX10, Quillon::kDecayTimeX10, Quillon::kReleaseTimeX10})
    link.h.Set(index, 1);
  ExpectPoints(link.Points(link.attack), attack, "attack");
  ExpectPoints(link.Points(link.decay), decay, "decay");
  ExpectPoints(link.Points(link.release), release, "release");
  EXPECT_EQ(link.h.plugin.Envelope().AttackTime(), 200.0);  // while the attack heard is ten times longer
}

TEST(EditorLink, ShapeLabels) {
  struct Case {
    int param;
    double value;
    const char* attack;
    const char* release;
  };
  // Each label is its parameter's display text: the attack's pairs 0 with "[analog 2]".
  const Case cases[] = {
      {Quillon::kAttackShape, 0, "[analog 2]", "[analog 1]"}, {Quillon::kAttackShape, 1, "[analog 1]", "[analog 1]"},
      {Quillon::kAttackShape, 2, "[digital]", "[analog 1]"},  {Quillon::kReleaseShape, 1, "[digital]", "[analog 2]"},
      {Quillon::kReleaseShape, 2, "[digital]", "[digital]"},  {Quillon::kReleaseShape, 0, "[digital]", "[analog 1]"},
  };
  // One Link serves all rows, so settings carry over: the release rows expect "[digital]" for the
  // attack because the third row left it there. Reordering the rows changes the expected texts.
  Link link;
  for (const Case& c : cases) {
    link.h.Set(c.param, c.value);
    EXPECT_EQ(link.attackLabel->GetLabel(), c.attack) << c.param << " " << c.value;
    EXPECT_EQ(link.releaseLabel->GetLabel(), c.release) << c.param << " " << c.value;
    // The same text the host shows for the value.
    char text[64];
    link.h.plugin.GetParam(c.param)->FormatValue(c.value, true, text, sizeof text);
    EXPECT_EQ((c.param == Quillon::kAttackShape ? link.attackLabel : link.releaseLabel)->GetLabel(), text);
  }
}

TEST(EditorLink, SignalDisplayGetsOneValuePerBlockOf344Frames) {
  Link link;
  // Counts the non-zero entries, so it equals the number of pushed values only while a note
  // sounds.
  auto pushed = [&] {
    int n = 0;
    for (double v : link.signal->GetHistory()) n += v != 0.0;
    return n;
  };
  // With no attack or decay time the envelope is at its sustain level at once, so the first peak
  // is 0.9 and not the attack's full height.
  link.h.Set(Quillon::kAttackTime, 0);
  link.h.Set(Quillon::kDecayTime, 0);
  link.h.NoteOn(0);
  link.h.ProcessFor(343);
  EXPECT_EQ(pushed(), 0);
  link.h.ProcessFor(1);
  EXPECT_EQ(pushed(), 1);
  EXPECT_DOUBLE_EQ(link.signal->GetHistory().back(), 0.9);  // the block's peak: the sustain level
  // Brings the total to 44100 frames: 128 whole blocks make 44032, and the other 68 frames wait
  // for the next block.
  link.h.ProcessFor(44100 - 344);
  EXPECT_EQ(pushed(), 128);  // 128 values per second of audio
  link.h.ProcessFor(44100);
  EXPECT_EQ(pushed(), 256);

  // Inverse: the display shows 1 - peak, the lowest gain of the block.
  link.h.Set(Quillon::kInverse, 1);
  // After 88200 frames, 256 blocks are complete and 136 frames are pending, so these 344 complete
  // exactly one more block.
  link.h.ProcessFor(344);
  EXPECT_NEAR(link.signal->GetHistory().back(), 0.1, 1e-12);
}

TEST(EditorLink, ResetDropsThePartialBlock) {
  Link link;
  link.h.Set(Quillon::kAttackTime, 0);
  link.h.Set(Quillon::kDecayTime, 0);
  link.h.NoteOn(0);
  link.h.ProcessFor(100);
  link.h.plugin.OnReset();
  EXPECT_EQ(link.h.plugin.Editor() != nullptr, true);
  link.h.NoteOn(0);
  // Had the 100 frames from before the reset survived, the block would fill after 244 of these and
  // a value would show.
  link.h.ProcessFor(343);
  EXPECT_EQ(link.signal->GetHistory().back(), 0.0);
  link.h.ProcessFor(1);
  EXPECT_GT(link.signal->GetHistory().back(), 0.0);
}

TEST(EditorLink, TriggerLightFollowsTheEnvelope) {
  Link link;
  link.h.Set(Quillon::kReleaseTime, 10);
  link.h.Process(512);
  EXPECT_EQ(link.trigger->GetValue(), 0.0);
  link.h.NoteOn(100);
  link.h.Process(512);
  // The lit value lies between 0 for dark and 1 for pressed.
  EXPECT_EQ(link.trigger->GetValue(), 0.4);
  // The release takes 441 frames, fewer than the 512 processed next.
  link.h.NoteOff(0);
  // 10 ms of release at 44100 Hz end within the next block: dark at its end.
  link.h.Process(512);
  EXPECT_EQ(link.h.plugin.Envelope().Stage(), EnvelopeGenerator::Idle);
  EXPECT_EQ(link.trigger->GetValue(), 0.0);
  // A pressed button is left alone, and the light never reaches the parameter.
  link.trigger->SetValue(1.0);
  // The envelope is idle here, so an update that ignored the press would set the control back to
  // 0.
  link.h.Process(512);
  EXPECT_EQ(link.trigger->GetValue(), 1.0);
  EXPECT_EQ(link.h.plugin.GetParam(Quillon::kTrigger)->Value(), 0.0);
}
