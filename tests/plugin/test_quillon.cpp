// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "plugin/Quillon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "QuillonHarness.h"

namespace {

using EG = EnvelopeGenerator;
using Q = Quillon;

// Takes the value separately from the parameter, so a text can be checked for values the parameter
// does not currently hold. The return type copies the text out of the local buffer before that
// buffer goes away.
std::string Format(const Parameter* p, double value) {
  char text[Parameter::kFormatSize];
  p->FormatValue(value, true, text, sizeof text);
  return text;
}

// ---- Declaration ----

TEST(QuillonDeclaration, IdentityChannelsAndCreation) {
  std::unique_ptr<PluginAU> made(CreatePlugin());
  ASSERT_NE(dynamic_cast<Quillon*>(made.get()), nullptr);
  const PluginAU& q = *made;
  EXPECT_EQ(q.CreationRecord().bundleID, "com.KorvelSound.audiounit.Quillon");
  EXPECT_EQ(q.CreationRecord().cocoaViewClass, "Quillon_View");
  EXPECT_STREQ(q.EffectName(), "Quillon");
  EXPECT_STREQ(q.ProductName(), "");
  EXPECT_STREQ(q.ManufacturerName(), "Korvel Sound");
  EXPECT_EQ(q.GetVersion(false), 65536);
  EXPECT_EQ(q.GetVersion(true), 10000);
  EXPECT_EQ(q.UniqueID(), 0x4B73716E);        // 'Ksqn'
  EXPECT_EQ(q.ManufacturerID(), 0x4B736E64);  // 'Ksnd'
  EXPECT_EQ(q.Latency(), 0);
  EXPECT_TRUE(q.ReceivesMidi());
  EXPECT_FALSE(q.UsesStateChunks());
  EXPECT_FALSE(q.IsInstrument());
  EXPECT_EQ(made->GetPluginApi(), kApiAU);
  EXPECT_EQ(q.NumParams(), Q::kNumParams);
  EXPECT_EQ(q.PresetCount(), static_cast<int>(Quillon::FactoryPresets().size()));
  ASSERT_EQ(q.ChannelConfigurations().size(), 1u);
  EXPECT_EQ(q.ChannelConfigurations()[0].inputs, 2);
  EXPECT_EQ(q.ChannelConfigurations()[0].outputs, 2);
  EXPECT_EQ(q.NumInChannels(), 2);
  EXPECT_EQ(q.NumOutChannels(), 2);
}

TEST(QuillonDeclaration, ParameterTable) {
  struct Row {
    const char* name;
    Parameter::Type type;
    double value, min, max, step;
    const char* label;
    double shape;
    int texts;
  } rows[] = {
      {"attack time", Parameter::TypeDouble, 20, 0, 1000, 0.1, "ms", 2.5, 1},
      {"decay time", Parameter::TypeDouble, 100, 0, 1000, 0.1, "ms", 2.5, 1},
      {"sustain level", Parameter::TypeDouble, 90, 0, 100, 0.1, "%", 1, 2},
      {"release time", Parameter::TypeDouble, 180, 0, 1000, 0.1, "ms", 2.5, 1},
      {"velocity", Parameter::TypeBool, 0, 0, 1, 1, "", 1, 2},
      {"attack shape", Parameter::TypeEnum, 1, 0, 2, 1, "", 1, 3},
      {"release shape", Parameter::TypeEnum, 0, 0, 2, 1, "", 1, 3},
      {"bottom level", Parameter::TypeDouble, -60, -60, -0.1, 0.1, "dB", 1, 1},
      {"inverse", Parameter::TypeBool, 0, 0, 1, 1, "", 1, 2},
      {"aftertouch", Parameter::TypeBool, 0, 0, 1, 1, "", 1, 2},
      {"trigger", Parameter::TypeBool, 0, 0, 1, 1, "", 1, 2},
      {"reset", Parameter::TypeBool, 0, 0, 1, 1, "", 1, 2},
      {"attack time x 10", Parameter::TypeBool, 0, 0, 1, 1, "", 1, 2},
      {"decay time x 10", Parameter::TypeBool, 0, 0, 1, 1, "", 1, 2},
      {"release time x 10", Parameter::TypeBool, 0, 0, 1, 1, "", 1, 2},
  };
  static_assert(std::size(rows) == Q::kNumParams, "a row for every parameter");
  Quillon q;
  for (int i = 0; i < Q::kNumParams; ++i) {
    const Parameter* p = q.GetParam(i);
    const Row& r = rows[i];
    SCOPED_TRACE(r.name);
    EXPECT_STREQ(p->Name(), r.name);
    EXPECT_EQ(p->GetType(), r.type);
    EXPECT_EQ(p->Value(), r.value);
    EXPECT_EQ(p->DefaultValue(), r.value);
    EXPECT_EQ(p->Min(), r.min);
    EXPECT_EQ(p->Max(), r.max);
    EXPECT_EQ(p->Step(), r.step);
    EXPECT_STREQ(p->Label(), r.label);
    EXPECT_STREQ(p->Group(), "");
    EXPECT_EQ(p->Shape(), r.shape);
    EXPECT_EQ(p->DisplayTextCount(), r.texts);
  }
  // Times start with no decimals; sustain and bottom level show one (their step).
  for (int i : {Q::kAttackTime, Q::kDecayTime, Q::kReleaseTime}) EXPECT_EQ(q.GetParam(i)->Precision(), 0);
  EXPECT_EQ(q.GetParam(Q::kSustainLevel)->Precision(), 1);
  EXPECT_EQ(q.GetParam(Q::kBottomLevel)->Precision(), 1);

  struct Text {
    int index;
    double value;
    const char* text;
  } texts[] = {
      {Q::kAttackShape, 1, "[analog 1]"},  {Q::kAttackShape, 0, "[analog 2]"},
      {Q::kAttackShape, 2, "[digital]"},   {Q::kReleaseShape, 0, "[analog 1]"},
      {Q::kReleaseShape, 1, "[analog 2]"}, {Q::kReleaseShape, 2, "[digital]"},
      {Q::kBottomLevel, -60, "-Inf "},     {Q::kBottomLevel, -59.96, "-Inf "},
      {Q::kBottomLevel, -59.9, "-59.9"},   {Q::kSustainLevel, 0, "0"},
      {Q::kSustainLevel, 100, "100"},      {Q::kSustainLevel, 99.96, "100"},
      {Q::kSustainLevel, 50, "50.0"},      {Q::kSustainLevel, 99.94, "99.9"},
      {Q::kAttackShape, 0.5, "1"},         {Q::kAttackTime, 0, "0.0"},
      {Q::kDecayTime, 0.04, "0.0"},        {Q::kReleaseTime, 0, "0.0"},
      {Q::kVelocity, 0, "off"},            {Q::kReleaseTimeX10, 1, "on"},
  };
  for (const Text& t : texts) EXPECT_EQ(Format(q.GetParam(t.index), t.value), t.text) << t.index;

  // The envelope matches the defaults before any change handler runs.
  const EG& env = q.Envelope();
  EXPECT_EQ(env.AttackTime(), 20);
  EXPECT_EQ(env.DecayTime(), 100);
  EXPECT_EQ(env.SustainLevel(), 0.9);
  EXPECT_EQ(env.ReleaseTime(), 180);
  EXPECT_EQ(env.AttackRatio(), EG::kDefaultAttackRatio);
  EXPECT_EQ(env.ReleaseRatio(), EG::kDefaultReleaseRatio);
  EXPECT_EQ(env.Stage(), EG::Idle);
  EXPECT_EQ(q.BottomGain(), 0.0);
}

// ---- Parameter changes ----

// The factory library as declared: every value names a parameter, lies in
// its range (a value out of it would be clamped without a word), is a whole
// number for switches and shapes, and is exact in single precision, the
// precision hosts exchange values in; no parameter is given twice, and the
// "trigger" and "reset" actions are never part of a preset.  Recalling a
// preset gives exactly the declared values and the defaults for the rest.
TEST(QuillonDeclaration, FactoryPresetsHoldValidValues) {
  Quillon q;
  const std::vector<PresetDeclaration> library = Quillon::FactoryPresets();
  ASSERT_EQ(q.PresetCount(), static_cast<int>(library.size()));
  std::vector<double> defaults;
  for (int i = 0; i < q.NumParams(); ++i) defaults.push_back(q.GetParam(i)->DefaultValue());
  for (size_t p = 0; p < library.size(); ++p) {
    const PresetDeclaration& preset = library[p];
    SCOPED_TRACE(preset.name);
    std::vector<double> want = defaults;
    std::vector<bool> given(defaults.size(), false);
    for (const auto& [index, value] : preset.values) {
      ASSERT_TRUE(index >= 0 && index < q.NumParams()) << index;
      const Parameter& param = *q.GetParam(index);
      EXPECT_FALSE(given[index]) << param.Name() << " given twice";
      given[index] = true;
      EXPECT_GE(value, param.Min()) << param.Name();
      EXPECT_LE(value, param.Max()) << param.Name();
      EXPECT_EQ(static_cast<double>(static_cast<float>(value)), value) << param.Name();
      if (param.GetType() != Parameter::TypeDouble) {
        EXPECT_EQ(std::trunc(value), value) << param.Name();
      }
      EXPECT_NE(index, Quillon::kTrigger);
      EXPECT_NE(index, Quillon::kReset);
      want[index] = value;
    }
    ASSERT_TRUE(q.RecallPreset(static_cast<int>(p)));
    EXPECT_STREQ(q.PresetName(static_cast<int>(p)), preset.name.c_str());
    for (int i = 0; i < q.NumParams(); ++i) EXPECT_EQ(q.GetParam(i)->Value(), want[i]) << q.GetParam(i)->Name();
  }
  EXPECT_EQ(library.front().name, "init");
  EXPECT_TRUE(library.front().values.empty());
}

class QuillonParams : public ::testing::Test, public QuillonHarness {};

TEST_F(QuillonParams, TimePrecisionFollowsTheValue) {
  // Times that round to 10 or more show no decimals, smaller ones show one. The choice is made on
  // the rounded value: 9.96 would otherwise print as "10.0" instead of "10".
  struct Case {
    double value;
    int precision;
    const char* text;
  } cases[] = {{9.9, 1, "9.9"}, {10, 0, "10"}, {9.96, 0, "10"}, {0.04, 1, "0.0"}, {250, 0, "250"}};
  for (int index : {Q::kAttackTime, Q::kDecayTime, Q::kReleaseTime}) {
    for (const Case& c : cases) {
      Set(index, c.value);
      const Parameter* p = plugin.GetParam(index);
      EXPECT_EQ(p->Precision(), c.precision) << index << " " << c.value;
      EXPECT_EQ(Format(p, p->Value()), c.text) << index << " " << c.value;
    }
  }
  // A value within half a step of 0 acts as 0.
  Set(Q::kAttackTime, 0.04);
  EXPECT_EQ(plugin.Envelope().AttackTime(), 0.0);
  // A length of 0 samples is an instant attack. Without the snap, 0.04 ms would leave a time above
  // 0 in the envelope.
  EXPECT_EQ(plugin.Envelope().AttackLength(), 0);
}

TEST_F(QuillonParams, TimeSwitchesMultiplyByTen) {
  // The member function pointers let one loop check all three times. Each case ends with the time
  // back at 1000 and its switch off, which the ten-second check after the loop relies on.
  struct Case {
    int time, x10;
    double (EG::*effective)() const;
    int32_t (Quillon::*multiplier)() const;
  } cases[] = {
      {Q::kAttackTime, Q::kAttackTimeX10, &EG::AttackTime, &Quillon::AttackMultiplier},
      {Q::kDecayTime, Q::kDecayTimeX10, &EG::DecayTime, &Quillon::DecayMultiplier},
      {Q::kReleaseTime, Q::kReleaseTimeX10, &EG::ReleaseTime, &Quillon::ReleaseMultiplier},
  };
  for (const Case& c : cases) {
    Set(c.time, 1000);
    Set(c.x10, 1);
    EXPECT_EQ((plugin.Envelope().*c.effective)(), 10000);
    EXPECT_EQ((plugin.*c.multiplier)(), 10);
    // Precision follows the time as entered, not the multiplied one: 1000 ms shows no decimals,
    // and further down 5 ms keeps one decimal although the envelope gets 50 ms.
    EXPECT_EQ(plugin.GetParam(c.time)->Precision(), 0);
    // The multiplier applies to later time changes; snapping applies before it.
    Set(c.time, 5);
    EXPECT_EQ((plugin.Envelope().*c.effective)(), 50);
    EXPECT_EQ(plugin.GetParam(c.time)->Precision(), 1);
    // Snapping has to come before the multiplication: 0.03 becomes 0 and stays 0, whereas
    // multiplying first would give 0.3 ms, which is beyond half a step and would survive.
    Set(c.time, 0.03);
    EXPECT_EQ((plugin.Envelope().*c.effective)(), 0);
    Set(c.time, 1000);
    Set(c.x10, 0);
    EXPECT_EQ((plugin.Envelope().*c.effective)(), 1000);
    EXPECT_EQ((plugin.*c.multiplier)(), 1);
  }
  // "attack time x 10" with 1000 ms is a ten-second attack.
  Set(Q::kAttackTimeX10, 1);
  // 10000 ms at 44.1 samples per millisecond is 441000 samples. The harness sets no sample rate,
  // so this also pins the plug-in's initial rate of 44100 Hz.
  EXPECT_EQ(plugin.Envelope().AttackLength(), 441000);
}

TEST_F(QuillonParams, BottomLevelAndSustainSnap) {
  // Only values within half a step of an end snap to it. -59.96 dB gives a gain of 0, but -59.9 dB
  // gives its true gain of about 0.00101. In the same way 99.96 % becomes 1.0, while 99.94 % stays
  // 0.9994 and is not rounded to 0.999.
  struct Case {
    double db, gain;
  } cases[] = {{-6, std::pow(10.0, -0.3)}, {-60, 0.0}, {-59.96, 0.0}, {-59.9, std::pow(10.0, -59.9 * 0.05)},
               {-0.1, std::pow(10.0, -0.005)}};
  for (const Case& c : cases) {
    Set(Q::kBottomLevel, c.db);
    EXPECT_DOUBLE_EQ(plugin.BottomGain(), c.gain) << c.db;
  }
  EXPECT_NEAR(std::pow(10.0, -0.3), 0.501, 0.001);

  struct Sustain {
    double percent, level;
  } sustains[] = {{99.96, 1.0}, {99.94, 0.9994}, {50, 0.5}, {0.04, 0.0}};
  for (const Sustain& s : sustains) {
    Set(Q::kSustainLevel, s.percent);
    EXPECT_DOUBLE_EQ(plugin.Envelope().SustainLevel(), s.level) << s.percent;
  }
}

TEST_F(QuillonParams, ShapesSwitchBackAndForth) {
  // The steps run in order on one plug-in, and the ratio column is the one in force after the
  // step. A digital step therefore expects the ratio of the analog step before it, so reordering
  // rows changes what they should expect.
  struct Step {
    int index;
    double value;
    double ratio;
    bool linear;
  } steps[] = {
      {Q::kAttackShape, 0, EG::kSteepAttackRatio, false},
      {Q::kAttackShape, 2, EG::kSteepAttackRatio, true},  // digital keeps the ratio
      {Q::kAttackShape, 0, EG::kSteepAttackRatio, false},
      {Q::kAttackShape, 2, EG::kSteepAttackRatio, true},
      {Q::kAttackShape, 1, EG::kDefaultAttackRatio, false},
      {Q::kAttackShape, 2, EG::kDefaultAttackRatio, true},
      {Q::kAttackShape, 1, EG::kDefaultAttackRatio, false},
      {Q::kReleaseShape, 1, EG::kSoftReleaseRatio, false},
      {Q::kReleaseShape, 2, EG::kSoftReleaseRatio, true},
      {Q::kReleaseShape, 0, EG::kDefaultReleaseRatio, false},
      {Q::kReleaseShape, 2, EG::kDefaultReleaseRatio, true},
      {Q::kReleaseShape, 1, EG::kSoftReleaseRatio, false},
  };
  for (const Step& s : steps) {
    Set(s.index, s.value);
    const EG& env = plugin.Envelope();
    if (s.index == Q::kAttackShape) {
      EXPECT_EQ(env.AttackRatio(), s.ratio) << s.value;
      EXPECT_EQ(env.LinearAttack(), s.linear) << s.value;
    } else {
      // The release shape governs the decay as well: both ratios change together, and one linear
      // flag is checked for the pair.
      EXPECT_EQ(env.ReleaseRatio(), s.ratio) << s.value;
      EXPECT_EQ(env.DecayRatio(), s.ratio) << s.value;
      EXPECT_EQ(env.LinearRelease(), s.linear) << s.value;
    }
  }
  // The curves are recomputed with the new ratio.
  const double r = EG::kSoftReleaseRatio;
  // The last step left the soft ratio in force. A release from 1 aims at -r, so its distance to
  // the target shrinks from 1 + r to r over the full length N. That gives (1 + r) x c^N = r, hence
  // c^N = r / (1 + r). A coefficient still computed from the old ratio would miss this value.
  EXPECT_NEAR(std::pow(plugin.Envelope().ReleaseCoefficient(), plugin.Envelope().ReleaseLength()), r / (1 + r),
              1e-12);
}

TEST_F(QuillonParams, SwitchesSetTheirFlags) {
  struct Case {
    int index;
    bool (Quillon::*flag)() const;
  } cases[] = {{Q::kVelocity, &Quillon::VelocitySensitive},
               {Q::kInverse, &Quillon::Inverse},
               {Q::kAftertouch, &Quillon::AftertouchEnabled},
               {Q::kTrigger, &Quillon::TriggerHeld}};
  // Each flag is set and then cleared again, so a handler that could only switch it on would fail
  // the last check.
  for (const Case& c : cases) {
    EXPECT_FALSE((plugin.*c.flag)());
    Set(c.index, 1);
    EXPECT_TRUE((plugin.*c.flag)());
    Set(c.index, 0);
    EXPECT_FALSE((plugin.*c.flag)());
  }
}

// ---- Notes, trigger and reset ----

// Instant attack, 1 ms decay (so a note start shows: Attack, Decay, then
// Sustain), sustain 0.5, a long release, velocity on.
void PrepareNotes(QuillonHarness& h) {
  // At 44.1 kHz the decay lasts 44 samples, so 200 frames after a start the envelope rests in
  // Sustain, and an unwanted restart still shows as Decay one frame later. The one-second release
  // keeps Release visible after a single frame in the same way.
  h.Set(Q::kAttackTime, 0);
  h.Set(Q::kDecayTime, 1);
  h.Set(Q::kSustainLevel, 50);
  h.Set(Q::kReleaseTime, 1000);
  h.Set(Q::kVelocity, 1);
  h.ProcessFor(10);
}

class QuillonNotes : public ::testing::Test, public QuillonHarness {
protected:
  // The harness base class is constructed before SetUp runs, so the plug-in is already reset and
  // its handlers have run when these settings are applied.
  void SetUp() override { PrepareNotes(*this); }
};

TEST(QuillonNoteCount, RulesWithAndWithoutTrigger) {
  // n: note-on velocity 127, s: note-on velocity 20, v: note-on velocity 0,
  // f: note-off (all of key 60), g: note-off of key 62, never pressed, T/t: trigger on/off, R: reset on, A: all notes off (controller
  // 123), S: all sound off (120), C: another controller (121, reset all
  // controllers), D: a note flood the queue drops (see below).  After each event the plug-in
  // processes `run` frames; then the count and the stage are checked.
  struct Step {
    char event;
    int run;
    int held;
    int32_t stage;
  };
  struct Sequence {
    const char* name;
    std::vector<Step> steps;
  } sequences[] = {
      {"overlapping notes",
       {{'n', 200, 1, EG::Sustain}, {'s', 1, 2, EG::Sustain}, {'f', 1, 1, EG::Sustain},
        {'f', 1, 0, EG::Release}, {'f', 1, 0, EG::Release}}},
      {"velocity 0 is a note-off", {{'n', 200, 1, EG::Sustain}, {'v', 1, 0, EG::Release}}},
      {"trigger holds the envelope open",
       {{'T', 200, 0, EG::Sustain}, {'n', 1, 1, EG::Sustain}, {'f', 1, 0, EG::Sustain},
        {'f', 1, -1, EG::Sustain}, {'t', 1, -1, EG::Sustain}, {'n', 1, 0, EG::Sustain},
        {'f', 1, 0, EG::Release}}},
      {"negative count: the next note-off closes",
       {{'T', 200, 0, EG::Sustain}, {'f', 1, -1, EG::Sustain}, {'t', 1, -1, EG::Sustain},
        {'f', 1, 0, EG::Release}}},
      {"trigger off with no notes closes whatever the stage",
       {{'T', 200, 0, EG::Sustain}, {'t', 1, 0, EG::Release}, {'t', 1, 0, EG::Release}}},
      {"trigger during a held note",
       {{'n', 200, 1, EG::Sustain}, {'T', 1, 1, EG::Sustain}, {'t', 1, 1, EG::Sustain},
        {'f', 1, 0, EG::Release}}},
      {"all notes off releases every held note as the last note-off does",
       {{'n', 200, 1, EG::Sustain}, {'n', 1, 2, EG::Sustain}, {'A', 1, 0, EG::Release}, {'f', 1, 0, EG::Release}}},
      {"all sound off too", {{'n', 200, 1, EG::Sustain}, {'s', 1, 2, EG::Sustain}, {'S', 1, 0, EG::Release}}},
      {"other controllers leave the notes", {{'n', 200, 1, EG::Sustain}, {'C', 1, 1, EG::Sustain}}},
      {"all notes off while the trigger holds the gate",
       {{'T', 200, 0, EG::Sustain}, {'n', 1, 1, EG::Sustain}, {'A', 1, 0, EG::Sustain}, {'t', 1, 0, EG::Release}}},
      {"a key all notes off released changes nothing when it is let go",
       {{'n', 200, 1, EG::Sustain}, {'T', 1, 1, EG::Sustain}, {'A', 1, 0, EG::Sustain}, {'f', 1, 0, EG::Sustain},
        {'t', 1, 0, EG::Release}}},
      {"a stray note-off after all notes off still counts",
       {{'n', 200, 1, EG::Sustain}, {'T', 1, 1, EG::Sustain}, {'A', 1, 0, EG::Sustain}, {'g', 1, -1, EG::Sustain},
        {'f', 1, -1, EG::Sustain}, {'t', 1, -1, EG::Sustain}, {'g', 1, 0, EG::Release}}},
      {"a key pressed again after all notes off counts again",
       {{'n', 200, 1, EG::Sustain}, {'A', 1, 0, EG::Release}, {'n', 200, 1, EG::Sustain}, {'f', 1, 0, EG::Release}}},
      {"a flood the queue cannot hold still closes the gate",
       {{'n', 200, 1, EG::Sustain}, {'D', 1, 1, EG::Sustain}, {'f', 1, 0, EG::Release}}},
      {"reset fades and forgets the notes",
       {{'n', 200, 1, EG::Sustain}, {'n', 1, 2, EG::Sustain}, {'R', 60, 0, EG::Idle},
        {'f', 1, 0, EG::Idle}}},
  };
  for (const Sequence& seq : sequences) {
    QuillonHarness fresh;
    PrepareNotes(fresh);
    int step = 0;
    for (const Step& s : seq.steps) {
      switch (s.event) {
        case 'n': fresh.NoteOn(0, 127); break;
        case 's': fresh.NoteOn(0, 20); break;
        case 'v': fresh.NoteOn(0, 0); break;
        case 'f': fresh.NoteOff(0); break;
        case 'g': fresh.NoteOff(0, 62); break;
        case 'T': fresh.Set(Q::kTrigger, 1); break;
        case 't': fresh.Set(Q::kTrigger, 0); break;
        case 'R': fresh.Set(Q::kReset, 1); fresh.Set(Q::kReset, 0); break;
        case 'A': fresh.Control(123); break;
        case 'S': fresh.Control(120); break;
        case 'C': fresh.Control(121); break;
        case 'D': {
          // As on the audio thread of LV2 run(): 2000 note-ons, then 2000
          // note-offs, most of them beyond what the queue holds.
          for (int k = 0; k < 2000; ++k) fresh.plugin.OnMidiMessageInRun(MidiMessage::MakeNoteOn(61, 90, 0, 0));
          for (int k = 0; k < 2000; ++k) fresh.plugin.OnMidiMessageInRun(MidiMessage::MakeNoteOff(61, 0, 0));
          break;
        }
        default: break;
      }
      fresh.ProcessFor(s.run);
      EXPECT_EQ(fresh.plugin.HeldNotes(), s.held) << seq.name << ", step " << step;
      EXPECT_EQ(fresh.plugin.Envelope().Stage(), s.stage) << seq.name << ", step " << step;
      ++step;
    }
    // Further notes never changed the velocity gain of the first (or of the trigger).
    EXPECT_EQ(fresh.plugin.Envelope().VelocityGain(), 1.0) << seq.name;
  }
}

TEST_F(QuillonNotes, VelocityScalesTheEnvelope) {
  Set(Q::kSustainLevel, 100);
  Set(Q::kBottomLevel, -60);
  for (int velocity : {127, 64, 1}) {
    NoteOn(0, velocity);
    ProcessFor(200);
    // With the bottom gain at 0 and the left input at 1, the output is the envelope itself.
    // Sustain is 100 %, so what remains is the velocity gain, for example 64 / 127, about 0.504.
    EXPECT_NEAR(out[0][199], velocity / 127.0, 1e-15);
    NoteOff(0);
    // The release lasts a second, so without this the next note would start while the last one is
    // still sounding. The fade needs at most 45 frames, and 100 are processed. The note-off queued
    // just before cannot turn the fade back into a release.
    Set(Q::kReset, 1);
    Set(Q::kReset, 0);
    ProcessFor(100);
  }
  // With "velocity" off every note plays at full level.
  Set(Q::kVelocity, 0);
  NoteOn(0, 10);
  ProcessFor(200);
  EXPECT_EQ(out[0][199], 1.0);
}

TEST_F(QuillonNotes, ResetFadesWithinAMillisecond) {
  NoteOn(0);
  ProcessFor(200);
  ASSERT_EQ(plugin.Envelope().Stage(), EG::Sustain);
  Set(Q::kReset, 1);
  Process(64);
  EXPECT_EQ(plugin.Envelope().Stage(), EG::Idle);
  EXPECT_EQ(plugin.HeldNotes(), 0);
  // Falling by 1/44.1 per frame from 0.5: frame 22 is the first at 0.
  EXPECT_GT(out[0][20], 0.0);
  // The output equals the envelope here, as the left input is 1 and the bottom gain is 0. Frame 21
  // has taken 22 steps and stands at 0.5 - 22 / 44.1, about 0.001; the 23rd step, at frame 22,
  // ends at 0.
  for (int i = 22; i < 64; ++i) ASSERT_EQ(out[0][i], 0.0) << i;
  // Reset off does nothing; a later note-off does not restart a release.
  Set(Q::kReset, 0);
  NoteOff(0);
  Process(8);
  EXPECT_EQ(plugin.Envelope().Stage(), EG::Idle);
}

TEST_F(QuillonNotes, OnResetForgetsAHeldNoteButKeepsTheEnvelope) {
  Set(Q::kAftertouch, 1);
  NoteOn(0);
  Pressure(0, 100);
  ProcessFor(200);
  ASSERT_EQ(plugin.Envelope().Stage(), EG::Sustain);
  NoteOff(5000);  // pending; the reset drops it
  plugin.OnReset();
  EXPECT_EQ(plugin.HeldNotes(), 0);
  EXPECT_EQ(plugin.ChannelPressureValue(), 0);
  EXPECT_TRUE(plugin.Queue().IsEmpty());
  EXPECT_EQ(plugin.Envelope().Stage(), EG::Sustain);
  EXPECT_EQ(plugin.Envelope().Level(), 0.5);
  EXPECT_EQ(plugin.Queue().Capacity(), 512);
  EXPECT_TRUE(plugin.AftertouchEnabled());  // flags survive a reset
  // The next note-off (count -1 -> 0) still releases.
  ProcessFor(6000);
  // 6000 frames run past the point where the note-off at 5000 was due. Staying in Sustain shows
  // that the reset really removed it rather than just postponing it.
  EXPECT_EQ(plugin.Envelope().Stage(), EG::Sustain);
  NoteOff(0);
  Process(1);
  EXPECT_EQ(plugin.HeldNotes(), 0);
  EXPECT_EQ(plugin.Envelope().Stage(), EG::Release);

  // The queue follows the block size at every reset.
  plugin.SetMaxBlockSize(1000);
  plugin.OnReset();
  // A block size of 1000 is rounded up to 1024. The later reset with 100 goes back to 512, so the
  // queue can shrink as well as grow, and 512 remains its size for small blocks.
  EXPECT_EQ(plugin.Queue().Capacity(), 1024);
  EXPECT_EQ(plugin.Queue().GrowthStep(), 1024);
  plugin.SetMaxBlockSize(100);
  plugin.OnReset();
  EXPECT_EQ(plugin.Queue().Capacity(), 512);
}

// ---- Processing ----

class QuillonProcess : public ::testing::Test, public QuillonHarness {};

TEST_F(QuillonProcess, IdleIsSilentAndInverseIdlePassesThrough) {
  for (int i = 0; i < kBlock; ++i) {
    in[0][i] = std::sin(i * 0.1);
    in[1][i] = std::cos(i * 0.1);
  }
  Process(kBlock);
  for (int i = 0; i < kBlock; ++i) {
    ASSERT_EQ(out[0][i], 0.0);
    ASSERT_EQ(out[1][i], 0.0);
  }
  Set(Q::kInverse, 1);
  Process(kBlock);
  // Exact equality holds because the bottom gain is 0 and the idle envelope is 0: the inverse gain
  // (0 - 1) x 0 + 1 is exactly 1, and the normal gain (0 - 1) x (1 - 0) + 1 is exactly 0.
  EXPECT_EQ(out[0], in[0]);
  EXPECT_EQ(out[1], in[1]);
}

TEST_F(QuillonProcess, NotesStartAtTheirOffset) {
  NoteOn(100);
  Process(kBlock);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(out[0][i], 0.0) << i;
  EXPECT_GT(out[0][100], 0.0);
  // The right input is 0.5 and the left is 1. Both channels must use the same gain on the same
  // frame, so the ratio is exact.
  EXPECT_EQ(out[1][100], out[0][100] * 0.5);
  NoteOff(0);
  Process(kBlock);
  Set(Q::kReset, 1);
  Set(Q::kReset, 0);
  ProcessFor(2 * kBlock);

  // An offset beyond the block is handled in a later block.
  NoteOn(700);
  Process(kBlock);
  for (int i = 0; i < kBlock; ++i) ASSERT_EQ(out[0][i], 0.0) << i;
  // Whatever stays in the queue after a block has its offset moved back by the block length, 700 -
  // 512 = 188, so that it counts from the start of the next block.
  EXPECT_EQ(plugin.Queue().Front().offset, 188);
  Process(kBlock);
  for (int i = 0; i < 188; ++i) ASSERT_EQ(out[0][i], 0.0) << i;
  EXPECT_GT(out[0][188], 0.0);
  EXPECT_TRUE(plugin.Queue().IsEmpty());
}

TEST_F(QuillonProcess, NegativeOffsetsAreHandledAtFrameZero) {
  Set(Q::kAttackTime, 0);
  Set(Q::kDecayTime, 0);
  NoteOn(-40);
  Process(16);
  // With no attack or decay time the envelope reaches the 90 % sustain level in its first sample.
  // A note that was dropped or started late would leave frame 0 at 0.
  EXPECT_DOUBLE_EQ(out[0][0], 0.9);
}

TEST_F(QuillonProcess, AftertouchLiftsDecayAndSustainOnly) {
  // Two plug-ins take the same course; one has aftertouch on and full pressure.
  QuillonHarness lifted;
  // The cast is needed because the braced list must hold one pointer type, and this points to the
  // test class. Both plug-ins get identical settings and notes before aftertouch makes them
  // differ.
  for (QuillonHarness* h : {static_cast<QuillonHarness*>(this), &lifted}) {
    h->Set(Q::kAttackTime, 5);
    h->Set(Q::kDecayTime, 5);
    h->Set(Q::kSustainLevel, 40);
    h->Set(Q::kReleaseTime, 5);
    h->NoteOn(0);
  }
  lifted.Set(Q::kAftertouch, 1);
  lifted.Pressure(0, 127);
  int frame = 0;
  bool sawAttack = false, sawLift = false, sawRelease = false;
  for (int block = 0; block < 4; ++block) {
    // Two blocks, 1024 frames, are ample for 220 attack samples and at most 220 of decay. The
    // note-off at offset 0 makes everything from block 2 on release or idle, where the lift must
    // vanish at once and must not have altered the envelope's own level.
    if (block == 2) {
      NoteOff(0);
      lifted.NoteOff(0);
    }
    Process(kBlock);
    lifted.Process(kBlock);
    for (int i = 0; i < kBlock; ++i, ++frame) {
      const double plain = out[0][i];
      // Frames 219 to 221 are left unchecked, as the stage changes from attack to decay there.
      if (block < 2 && frame < 219) {  // attack (220 samples)
        ASSERT_EQ(lifted.out[0][i], plain) << frame;
        sawAttack = true;
      } else if (block < 2 && frame > 221) {  // decay and sustain: held at 1
        ASSERT_NEAR(lifted.out[0][i], 1.0, 1e-15) << frame;
        sawLift = true;
      } else if (block >= 2) {  // release
        ASSERT_EQ(lifted.out[0][i], plain) << frame;
        sawRelease = true;
      }
    }
  }
  EXPECT_TRUE(sawAttack && sawLift && sawRelease);

  // Partial pressure: e + (1 - e) x p / 127.
  QuillonHarness half;
  half.Set(Q::kAttackTime, 0);
  half.Set(Q::kDecayTime, 0);
  half.Set(Q::kSustainLevel, 40);
  half.Set(Q::kAftertouch, 1);
  half.NoteOn(0);
  // The pressure takes effect at frame 10, so frame 5 still shows the plain sustain of 0.4, while
  // frame 15 shows 0.4 + 0.6 x 64 / 127, about 0.702.
  half.Pressure(10, 64);
  half.Process(20);
  EXPECT_NEAR(half.out[0][5], 0.4, 1e-15);
  EXPECT_NEAR(half.out[0][15], 0.4 + 0.6 * 64 / 127.0, 1e-15);

  // A malformed pressure byte above 127 lifts no further than full pressure.
  QuillonHarness bad;
  bad.Set(Q::kAttackTime, 0);
  bad.Set(Q::kDecayTime, 0);
  bad.Set(Q::kSustainLevel, 40);
  bad.Set(Q::kAftertouch, 1);
  bad.NoteOn(0);
  // Without a limit, 255 would lift the envelope to 0.4 + 0.6 x 255 / 127, about 1.6, and amplify
  // the input.
  bad.Pressure(0, 0xFF);
  bad.Process(4);
  EXPECT_NEAR(bad.out[0][2], 1.0, 1e-15);
}

// The whole chain against the gain worked out from the closed forms of the
// segments: attack (1 + r)(1 - c^k), decay towards S - r, release towards -r,
// velocity scaling and the bottom-level gain.
TEST_F(QuillonProcess, EndToEndAgainstTheFormulas) {
  const double fs = 44100;
  Set(Q::kAttackTime, 20);     // 882 samples
  Set(Q::kDecayTime, 50);      // 2205 samples
  Set(Q::kSustainLevel, 40);
  Set(Q::kReleaseTime, 30);    // 1323 samples
  Set(Q::kBottomLevel, -20);   // gain 0.1
  Set(Q::kVelocity, 1);
  for (int i = 0; i < kBlock; ++i) {
    in[0][i] = std::sin(0.05 * i);
    in[1][i] = 0.25 - (i % 7) * 0.1;
  }

  const double S = 40 * 0.01, vg = 100 / 127.0, bottom = 0.1;
  // The attack ratio and the ratio shared by decay and release are written out rather than read
  // from the envelope class, so a changed constant there makes this test fail instead of passing
  // along with it.
  const double ra = 0.28721691678886824, rd = 0.0070834089290521185;
  const int Na = static_cast<int>(fs * 0.001 * 20), Nd = static_cast<int>(fs * 0.001 * 50),
            Nr = static_cast<int>(fs * 0.001 * 30);
  // Each coefficient makes (1 + r) x c^N equal r, so the attack formula (1 + r)(1 - c^N) reaches
  // exactly 1 after N samples. The decay and release lengths describe a fall over the full range
  // from 1 to 0. Falling only to 0.4 takes about 1980 of the 2205 decay samples, and releasing
  // from 0.4 about 1082 of 1323.
  const double ca = std::exp(-std::log((1 + ra) / ra) / Na);
  const double cd = std::exp(-std::log((1 + rd) / rd) / Nd);
  const double cr = std::exp(-std::log((1 + rd) / rd) / Nr);

  const long noteOn = 100, noteOff = 6 * kBlock + 33;
  // The attack ends on its N-th sample; the decay ends on the first sample at or
  // below S; the release on the first at or below 0.
  const long attackEnd = noteOn + Na - 1;
  const double decaySamples = std::ceil(std::log(rd / (1 - S + rd)) / std::log(cd));
  const long sustainStart = attackEnd + static_cast<long>(decaySamples);
  const double releaseSamples = std::ceil(std::log(rd / (S + rd)) / std::log(cr));
  // One is subtracted because the note-off frame itself already takes the first release step. The
  // sustain start needs no such correction: it counts from the last attack frame, which is step 0
  // of the decay.
  const long releaseEnd = noteOff + static_cast<long>(releaseSamples) - 1;
  // Settings chosen so that no segment ends within rounding of a sample
  // boundary (the recursion could then end a sample early or late).
  auto clear = [](double x) { return x - std::floor(x) > 0.01 && x - std::floor(x) < 0.99; };
  ASSERT_TRUE(clear(std::log(rd / (1 - S + rd)) / std::log(cd)));
  ASSERT_TRUE(clear(std::log(rd / (S + rd)) / std::log(cr)));

  auto envelope = [&](long n) -> double {
    if (n < noteOn) return 0;
    // The frame of the note-on already carries the first step, hence k = n - noteOn + 1. Velocity
    // scales the finished level from outside, so it does not move any segment boundary.
    if (n < attackEnd) return (1 + ra) * (1 - std::pow(ca, static_cast<double>(n - noteOn + 1))) * vg;
    if (n == attackEnd) return vg;
    if (n < sustainStart) return (S - rd + (1 - S + rd) * std::pow(cd, static_cast<double>(n - attackEnd))) * vg;
    if (n < noteOff) return S * vg;
    if (n < releaseEnd) return (-rd + (S + rd) * std::pow(cr, static_cast<double>(n - noteOff + 1))) * vg;
    return 0;
  };
  // An envelope of 0 gives the bottom gain 0.1 and an envelope of 1 gives 1. At velocity 100 the
  // peak is 1 - 0.9 x (1 - 100 / 127), about 0.809.
  auto gain = [&](long n) { return (bottom - 1) * (1 - envelope(n)) + 1; };

  NoteOn(static_cast<int>(noteOn), 100);
  std::vector<double> left, right;
  const long total = 10 * kBlock;
  for (long start = 0; start < total; start += kBlock) {
    // Offsets count from the start of the coming block, so 33 sent before the seventh block lands
    // on frame 6 x 512 + 33 = 3105, which is noteOff.
    if (start == 6 * kBlock) NoteOff(33);
    Process(kBlock);
    left.insert(left.end(), out[0].begin(), out[0].end());
    right.insert(right.end(), out[1].begin(), out[1].end());
  }

  for (long n = 0; n < total; ++n) {
    const double g = gain(n);
    // The tolerance allows for rounding, since the envelope advances sample by sample while the
    // formula uses powers. The input buffers repeat every block, hence the index modulo kBlock.
    ASSERT_NEAR(left[n], g * in[0][n % kBlock], 1e-9) << n;
    ASSERT_NEAR(right[n], g * in[1][n % kBlock], 1e-9) << n;
  }
  // The frames that matter, exactly where the formulas pin the value.
  auto exact = [&](long n, double e) { EXPECT_EQ(left[n], ((bottom - 1) * (1 - e) + 1) * in[0][n % kBlock]) << n; };
  exact(noteOn - 1, 0);                   // before the note: the bottom level
  exact(attackEnd, vg);                   // end of the attack: level 1
  exact(sustainStart, S * vg);            // entry into sustain
  exact(noteOff - 1, S * vg);
  exact(releaseEnd, 0);                   // end of the release
  exact(releaseEnd + 1, 0);
  EXPECT_GT(std::fabs(left[noteOn]), bottom * std::fabs(in[0][noteOn]));  // the attack has begun
  // This and the next check test the computed boundaries themselves: one frame before each, the
  // formula must still lie above the level at which the segment ends.
  EXPECT_GT(envelope(releaseEnd - 1), 0.0);
  EXPECT_GT(envelope(sustainStart - 1), S * vg);
  EXPECT_LT(sustainStart, noteOff);
}

// Running the block in stretches and stage loops must give exactly what the
// plain per-frame algorithm gives.  The reference below is that algorithm,
// driven from a snapshot of the plug-in's state before each block.
struct Reference {
  // Held by value, so Capture copies the plug-in's envelope and the model can step it without
  // disturbing the original. Because it is the same envelope class, the comparison tests how
  // blocks are divided and messages are timed, not the curves.
  EG env;
  int held = 0, pressure = 0;
  bool velocity = false, inverse = false, aftertouch = false, trigger = false;
  double bottom = 0;

  void Capture(const Quillon& q) {
    env = q.Envelope();
    held = q.HeldNotes();
    pressure = q.ChannelPressureValue();
    velocity = q.VelocitySensitive();
    inverse = q.Inverse();
    aftertouch = q.AftertouchEnabled();
    trigger = q.TriggerHeld();
    bottom = q.BottomGain();
  }

  void Handle(const MidiMessage& m) {
    const int kind = m.GetKind();
    if (kind == MidiMessage::KindNoteOn && m.data2 > 0) {
      // The count rises with every note-on, but only the first one starts the envelope, and none
      // does while the trigger is on. The gain is set before the start so that the first sample
      // already uses it.
      if (held++ == 0 && !trigger) {
        env.SetVelocityGain(velocity ? m.data2 / 127.0 : 1.0);
        env.NoteStart();
      }
    } else if (kind == MidiMessage::KindNoteOn || kind == MidiMessage::KindNoteOff) {
      // The decrement happens even when the function returns here. A count of 2 becomes 1 and the
      // note holds; 1, 0 and -1 all go on to release with the count set to 0. With the trigger on,
      // the decremented count is kept, which is how it becomes negative.
      if (held-- > 1 || trigger) return;
      held = 0;
      // An idle envelope has nothing to release, and a fade must run to its end, so a late
      // note-off leaves both alone.
      if (env.Stage() != EG::Idle && env.Stage() != EG::Fade) env.NoteEnd();
    } else if (kind == MidiMessage::KindChannelAftertouch) {
      pressure = m.data1;
    }
  }

  void Process(const std::vector<MidiMessage>& pending, const double* in0, const double* in1, double* out0,
               double* out1, int frames) {
    std::size_t next = 0;
    for (int i = 0; i < frames; ++i) {
      while (next < pending.size() && pending[next].offset <= i) Handle(pending[next++]);
      // The step comes first and the stage is read afterwards, so on a frame where the stage
      // changes, the new stage decides whether aftertouch lifts the sample. The lift stays in e
      // and never enters the envelope.
      double e = env.NextSample();
      if (aftertouch && (env.Stage() == EG::Decay || env.Stage() == EG::Sustain))
        e = e + (1 - e) * (pressure / 127.0);
      // Inverse puts e where 1 - e stands otherwise: with a bottom gain of 0.1, a full envelope
      // gives 0.1 instead of 1. The results are compared bit for bit, so rewriting this in an
      // algebraically equal form could round differently and fail.
      const double g = inverse ? (bottom - 1) * e + 1 : (bottom - 1) * (1 - e) + 1;
      out0[i] = g * in0[i];
      out1[i] = g * in1[i];
    }
  }
};

// Random parameter changes, notes and block lengths; each block's expected
// output comes from the reference, and check(block, frames, expected0,
// expected1) processes the block and compares.  The inputs are whole floats,
// so the host's single-precision buffers carry them exactly.
using BlockCheck = std::function<void(int, int, const std::vector<double>&, const std::vector<double>&)>;

void RunRandomBlocks(QuillonHarness& h, const BlockCheck& check) {
  constexpr int kBlock = QuillonHarness::kBlock;
  uint32_t seed = 987654321;
  auto random = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % n);
  };
  for (int i = 0; i < kBlock; ++i) {
    h.in[0][i] = static_cast<float>(std::sin(0.01 * i) + 0.1);
    h.in[1][i] = static_cast<float>(std::cos(0.03 * i) - 0.2);
  }
  h.Set(Q::kAttackTime, 3);
  h.Set(Q::kDecayTime, 4);
  h.Set(Q::kReleaseTime, 5);
  h.Set(Q::kBottomLevel, -30);
  std::vector<double> expected0(kBlock), expected1(kBlock);
  Reference ref;
  for (int block = 0; block < 4000; ++block) {
    // Parameter changes between blocks.
    switch (random(24)) {
      case 0: h.Set(Q::kInverse, random(2)); break;
      case 1: h.Set(Q::kAftertouch, random(2)); break;
      case 2: h.Set(Q::kVelocity, random(2)); break;
      case 3: h.Set(Q::kAttackShape, random(3)); break;
      case 4: h.Set(Q::kReleaseShape, random(3)); break;
      case 5: h.Set(Q::kSustainLevel, random(101)); break;
      case 6: h.Set(Q::kAttackTime, random(8)); break;
      case 7: h.Set(Q::kTrigger, random(2)); break;
      case 8: h.Set(Q::kReset, 1); h.Set(Q::kReset, 0); break;
      case 9: h.Set(Q::kDecayTime, random(3)); break;
      case 10: h.Set(Q::kBottomLevel, -60 + random(60)); break;
      default: break;
    }
    // MIDI, some of it beyond the block.
    const int events = random(6);
    for (int k = 0; k < events; ++k) {
      const int offset = random(700) - 5;
      switch (random(5)) {
        case 0: case 1: h.NoteOn(offset, random(128)); break;
        case 2: case 3: h.NoteOff(offset); break;
        default: h.Pressure(offset, random(128)); break;
      }
    }
    const int frames = 1 + random(kBlock);
    ref.Capture(h.plugin);
    std::vector<MidiMessage> pending;
    for (int k = 0; k < h.plugin.Queue().PendingCount(); ++k) pending.push_back(h.plugin.Queue().Pending(k));
    ref.Process(pending, h.in[0].data(), h.in[1].data(), expected0.data(), expected1.data(), frames);
    check(block, frames, expected0, expected1);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_EQ(h.plugin.Envelope().Stage(), ref.env.Stage());
    ASSERT_EQ(h.plugin.Envelope().Level(), ref.env.Level());
    ASSERT_EQ(h.plugin.HeldNotes(), ref.held);
    ASSERT_EQ(h.plugin.ChannelPressureValue(), ref.pressure);
  }
}

TEST_F(QuillonProcess, StretchesEqualThePerFrameAlgorithm) {
  RunRandomBlocks(*this, [&](int block, int frames, const std::vector<double>& e0, const std::vector<double>& e1) {
    Process(frames);
    for (int i = 0; i < frames; ++i) {
      ASSERT_EQ(out[0][i], e0[i]) << "block " << block << " frame " << i;
      ASSERT_EQ(out[1][i], e1[i]) << "block " << block << " frame " << i;
    }
  });
}

// Through the host's single-precision buffers as an adapter hands them over
// (held stretches go straight from them to the outputs): every frame is the
// double-precision result rounded once, whether the buffers are separate,
// shared in place or crossed (each output is the other channel's input), and
// a bypassed block passes its input.
TEST_F(QuillonProcess, HostBuffersEqualThePerFrameAlgorithmRoundedOnce) {
  plugin.SetInputsConnected(0, 2, true);
  plugin.SetOutputsConnected(0, 2, true);
  std::vector<float> a(kBlock), b(kBlock), c(kBlock), d(kBlock);
  RunRandomBlocks(*this, [&](int block, int frames, const std::vector<double>& e0, const std::vector<double>& e1) {
    const int layout = block % 3;
    const bool bypassed = block % 13 == 5;
    for (int i = 0; i < kBlock; ++i) {
      a[i] = static_cast<float>(in[0][i]);
      b[i] = static_cast<float>(in[1][i]);
    }
    const float* ins[] = {a.data(), b.data()};
    float* separate[] = {c.data(), d.data()};
    float* inPlace[] = {a.data(), b.data()};
    float* crossed[] = {b.data(), a.data()};
    float* const* outs = layout == 0 ? separate : layout == 1 ? inPlace : crossed;
    plugin.AttachInputs(0, 2, ins, frames);
    plugin.AttachOutputs(0, 2, outs);
    plugin.SetBypassed(bypassed);
    plugin.ProcessBlock(frames);
    for (int i = 0; i < frames; ++i) {
      const float want0 = bypassed ? static_cast<float>(in[0][i]) : static_cast<float>(e0[i]);
      const float want1 = bypassed ? static_cast<float>(in[1][i]) : static_cast<float>(e1[i]);
      ASSERT_EQ(outs[0][i], want0) << "block " << block << " layout " << layout << " frame " << i;
      ASSERT_EQ(outs[1][i], want1) << "block " << block << " layout " << layout << " frame " << i;
    }
  });
  plugin.SetBypassed(false);
}

// A held gain applied straight to the host's buffers rounds every sample as
// the double-precision path does, bit for bit, specials included: gains that
// are floats themselves (the idle bottom level 0, inverse's unity, a sustain
// of 50 %) and one that is not (33 %).
TEST_F(QuillonProcess, HeldGainsRoundSpecialSamplesAsTheDoublePathDoes) {
  const float inf = std::numeric_limits<float>::infinity();
  const float specials[] = {0.0f, -0.0f, 1e-45f, -1e-40f, 1.17549435e-38f, std::numeric_limits<float>::max(),
                            -std::numeric_limits<float>::max(), inf, -inf, std::numeric_limits<float>::quiet_NaN(),
                            -std::numeric_limits<float>::quiet_NaN(), 0.1f, -1.0f, 3.0e38f, 7.0e-39f};
  constexpr int kCount = static_cast<int>(sizeof specials / sizeof specials[0]);
  auto bits = [](float value) {
    uint32_t b = 0;
    std::memcpy(&b, &value, sizeof b);
    return b;
  };
  struct Case {
    const char* what;
    bool inverse;
    double sustain;  // percent; below 0: no note, the gate idles
  } cases[] = {{"idle at the bottom level", false, -1}, {"idle inverse, unity", true, -1},
               {"sustain 50 %", false, 50}, {"sustain 33 %", false, 33}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QuillonHarness h;
    h.plugin.SetInputsConnected(0, 2, true);
    h.plugin.SetOutputsConnected(0, 2, true);
    h.Set(Q::kInverse, c.inverse ? 1 : 0);
    h.Set(Q::kAttackTime, 0);
    h.Set(Q::kDecayTime, 0);
    h.Set(Q::kReleaseTime, 0);
    if (c.sustain >= 0) {
      h.Set(Q::kSustainLevel, c.sustain);
      h.NoteOn(0);
    }
    for (int block = 0; block < 100 && !h.plugin.Envelope().IsHolding(); ++block) h.Process(kBlock);
    ASSERT_TRUE(h.plugin.Envelope().IsHolding());
    std::vector<float> in0(specials, specials + kCount), in1(in0.rbegin(), in0.rend()), out0(kCount), out1(kCount);
    const float* ins[] = {in0.data(), in1.data()};
    float* outs[] = {out0.data(), out1.data()};
    h.plugin.AttachInputs(0, 2, ins, kCount);
    h.plugin.AttachOutputs(0, 2, outs);
    h.plugin.ProcessBlock(kCount);
    const double g = h.plugin.LastGain();
    for (int i = 0; i < kCount; ++i) {
      EXPECT_EQ(bits(out0[i]), bits(static_cast<float>(g * static_cast<double>(in0[i])))) << i;
      EXPECT_EQ(bits(out1[i]), bits(static_cast<float>(g * static_cast<double>(in1[i])))) << i;
    }
  }
}

// ---- The MIDI queue ----

TEST_F(QuillonProcess, QueueGrowsKeepingOrderAndLosesNothing) {
  ASSERT_EQ(plugin.Queue().Capacity(), 512);
  // 1200 messages before a block: the queue doubles twice, all in offset order.
  for (int k = 0; k < 1200; ++k) {
    // The multipliers scatter the offsets over 0 to 499, so messages arrive out of order and the
    // queue has to sort them. All lie within one 512-frame block, which lets a single Process call
    // empty it.
    if (k % 2 == 0) {
      NoteOn((k * 7919) % 500, 100);
    } else {
      NoteOff((k * 104729) % 500);
    }
  }
  // 1200 messages exceed 512 and then 1024, which leads to 2048. The growth step still reads 512,
  // as it follows the block size and not the current capacity.
  EXPECT_EQ(plugin.Queue().Capacity(), 2048);
  EXPECT_EQ(plugin.Queue().GrowthStep(), 512);
  ASSERT_EQ(plugin.Queue().PendingCount(), 1200);
  for (int k = 1; k < 1200; ++k)
    ASSERT_LE(plugin.Queue().Pending(k - 1).offset, plugin.Queue().Pending(k).offset) << k;
  Process(kBlock);
  EXPECT_TRUE(plugin.Queue().IsEmpty());
}

}  // namespace
