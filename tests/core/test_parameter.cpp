// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "core/Parameter.h"
#include "support/ScopedLocale.h"

namespace {

// Checks how a Parameter is defined, mapped between plain values and normalized positions, snapped
// to marked values, and turned into text and back. The table-driven tests define their parameters
// once and then run rows of input and hand-worked results against them. Where input must be
// refused, a known value is stored or put into the output variable first, so that an unwanted
// write shows. Each test builds its own parameters, so nothing carries over from one test to the
// next.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The text is copied into the returned string before the local buffer goes away. The buffer has
// the class's own size limit, so the cases that use this helper are not about cutting; that is
// tested with a smaller buffer.
std::string Format(const Parameter& p, double value, bool texts = true) {
  char buffer[Parameter::kFormatSize];
  p.FormatValue(value, texts, buffer, sizeof buffer);
  return buffer;
}

void DefineTime(Parameter* p) { p->DefineDouble("attack time", 20.0, 0.0, 1000.0, 0.1, "ms", "", 2.5); }

// Both ends of the range are snap values with a text of their own. With step 0.1 the catch
// distance is 0.05 on either side of them.
void DefineSustain(Parameter* p) {
  p->DefineDouble("sustain level", 90.0, 0.0, 100.0, 0.1, "%");
  p->AddSnapValue(0.0, "0");
  p->AddSnapValue(100.0, "100");
}

}  // namespace

TEST(ParameterDefinition, FreshParameter) {
  Parameter p;
  EXPECT_EQ(p.GetType(), Parameter::TypeNone);
  EXPECT_EQ(p.Min(), 0.0);
  EXPECT_EQ(p.Max(), 1.0);
  EXPECT_EQ(p.Step(), 1.0);
  EXPECT_EQ(p.Shape(), 1.0);
  EXPECT_EQ(p.Precision(), 0);
  EXPECT_TRUE(p.CanAutomate());
  EXPECT_FALSE(p.IsMeta());
}

// An empty range is widened by one step: 0..0 with step 1 becomes 0..1. The precision is the
// number of decimals needed to show the step, so 0.25 gives 2, and it stops at 6 even for 1e-7.
TEST(ParameterDefinition, DefineDoubleForcesRangeAndDerivesPrecision) {
  struct Case {
    double min, max, step, shape;
    double wantMax, wantShape;
    int wantPrecision;
  };
  const Case cases[] = {
      {-60.0, -0.1, 0.1, 1.0, -0.1, 1.0, 1},
      {0.0, 0.0, 1.0, 1.0, 1.0, 1.0, 0},
      {0.0, 1.0, 0.01, 1.0, 1.0, 1.0, 2},
      {0.0, 1.0, 0.25, 1.0, 1.0, 1.0, 2},
      {0.0, 1.0, 1e-7, 1.0, 1.0, 1.0, 6},
      {0.0, 1000.0, 0.1, 0.0, 1000.0, 1.0, 1},  // shape 0 keeps the current shape
      {0.0, 1000.0, 0.1, 2.5, 1000.0, 2.5, 1},
  };
  for (const Case& c : cases) {
    Parameter p;
    p.DefineDouble("x", c.min, c.min, c.max, c.step, "", "", c.shape);
    EXPECT_EQ(p.GetType(), Parameter::TypeDouble);
    EXPECT_DOUBLE_EQ(p.Max(), c.wantMax) << c.min << ".." << c.max;
    EXPECT_EQ(p.Shape(), c.wantShape);
    EXPECT_EQ(p.Precision(), c.wantPrecision) << "step " << c.step;
  }
}

TEST(ParameterDefinition, EnumAndBoolRanges) {
  Parameter three, one, flag;
  // The last argument is the number of entries, so three entries span 0 to 2. A single entry still
  // gets the range 0 to 1, which keeps the range from being empty.
  three.DefineEnum("shape", 1, 3);
  one.DefineEnum("single", 0, 1);
  flag.DefineBool("velocity", true);
  EXPECT_EQ(three.Max(), 2.0);
  EXPECT_EQ(one.Max(), 1.0);
  EXPECT_EQ(flag.Value(), 1.0);
  EXPECT_EQ(flag.DefaultValue(), 1.0);
  ASSERT_EQ(flag.DisplayTextCount(), 2);
  EXPECT_STREQ(flag.GetDisplayText(0)->text, "off");
  EXPECT_STREQ(flag.GetDisplayText(1)->text, "on");
  // There are two texts, at indexes 0 and 1; an index past them gives null instead of a text.
  EXPECT_EQ(flag.GetDisplayText(2), nullptr);
  // A second definition keeps the first type.
  flag.DefineDouble("again", 0.0, 0.0, 10.0, 0.5);
  EXPECT_EQ(flag.GetType(), Parameter::TypeBool);
}

TEST(ParameterDefinition, LongTextsAreCut) {
  Parameter p;
  const std::string longName(40, 'n');
  p.DefineBool(longName.c_str(), false, nullptr, nullptr);
  // The terminating zero counts towards kTextSize, so one character fewer than that is kept.
  EXPECT_EQ(std::string(p.Name()), longName.substr(0, Parameter::kTextSize - 1));
  EXPECT_STREQ(p.Label(), "");
}

// The enum and bool cases round to a whole step: with three entries, 0.74 * 2 = 1.48 gives 1 and
// 0.76 * 2 = 1.52 gives 2. A position above 1 is still accepted and returns true.
TEST(ParameterMapping, SetFromNormalizedAppliesShapeAndStep) {
  Parameter time, shape, flag;
  DefineTime(&time);
  shape.DefineEnum("shape", 0, 3);
  flag.DefineBool("flag", false);
  struct Case {
    Parameter* p;
    double n;
    double want;
  };
  const Case cases[] = {
      {&time, 0.5, 176.7766952966369},  // continuous: no step rounding
      {&time, 1.0, 1000.0},
      {&time, 1.5, 1000.0},             // above 1 stops at the maximum
      {&time, 0.0, 0.0},
      {&shape, 0.5, 1.0},
      {&shape, 0.74, 1.0},
      {&shape, 0.76, 2.0},
      {&flag, 0.49, 0.0},
      {&flag, 0.51, 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.p->SetFromNormalized(c.n));
    EXPECT_DOUBLE_EQ(c.p->Value(), c.want) << c.p->Name() << " at " << c.n;
  }
  // No clamp at the minimum for a linear shape: a position below 0 is the caller's error.
  Parameter linear;
  // Shape 1 leaves the position as it is, so -0.5 becomes 0 + -0.5 * 10 = -5, which lies outside
  // the declared range.
  linear.DefineDouble("linear", 0.0, 0.0, 10.0, 0.1);
  EXPECT_TRUE(linear.SetFromNormalized(-0.5));
  EXPECT_DOUBLE_EQ(linear.Value(), -5.0);
}

// The inverse takes the root: (176.78 / 1000)^(1 / 2.5) = 0.5. Values outside the range end at
// exactly 0 or 1, and the call without an argument uses the stored value.
TEST(ParameterMapping, ToNormalizedInvertsTheShapeAndClamps) {
  Parameter time;
  DefineTime(&time);
  EXPECT_NEAR(time.ToNormalized(176.7766952966369), 0.5, 1e-15);
  EXPECT_EQ(time.ToNormalized(-5.0), 0.0);
  EXPECT_EQ(time.ToNormalized(5000.0), 1.0);
  time.SetValue(1000.0);
  EXPECT_EQ(time.ToNormalized(), 1.0);
}

// 500.04 lies between two steps of 0.1 and must come back unchanged, since the step only sets the
// precision and the snap distance for a continuous parameter.
TEST(ParameterMapping, SetValueClampsWithoutStepRounding) {
  Parameter time;
  DefineTime(&time);
  const double cases[][2] = {{-5.0, 0.0}, {5000.0, 1000.0}, {500.04, 500.04}};
  for (const auto& c : cases) {
    EXPECT_TRUE(time.SetValue(c[0]));
    EXPECT_EQ(time.Value(), c[1]);
  }
}

TEST(ParameterMapping, NonFiniteValuesNeverEnter) {
  Parameter time;
  DefineTime(&time);
  // A value that is neither a limit nor the default, so both a clamp and a reset would be noticed
  // below.
  time.SetValue(42.0);
  for (const double bad : {kNaN, kInf, -kInf}) {
    EXPECT_FALSE(time.SetValue(bad));
    EXPECT_FALSE(time.SetFromNormalized(bad));
    EXPECT_EQ(time.Value(), 42.0);
  }
  // A negative position has no real image under a fractional shape.
  EXPECT_FALSE(time.SetFromNormalized(-0.5));
  EXPECT_EQ(time.Value(), 42.0);
}

// The catch distance is half of the step, 0.05, and includes its end. 99.96 is 0.04 from 100 and
// snaps, 99.94 is 0.06 away and stays, and 0.05 itself still goes to 0.
TEST(ParameterSnapping, SnapValuesCatchWithinHalfAStep) {
  Parameter sustain, bottom;
  DefineSustain(&sustain);
  bottom.DefineDouble("bottom level", -60.0, -60.0, -0.1, 0.1, "dB");
  bottom.AddSnapValue(-60.0, "-Inf ");
  struct Case {
    Parameter* p;
    double value;
    double snapped;
  };
  const Case cases[] = {
      {&sustain, 99.96, 100.0}, {&sustain, 99.94, 99.94}, {&sustain, 0.05, 0.0},
      {&sustain, 0.06, 0.06},   {&bottom, -59.96, -60.0}, {&bottom, -59.9, -59.9},
  };
  for (const Case& c : cases) {
    c.p->SetValue(c.value);
    EXPECT_EQ(c.p->SnappedValue(), c.snapped) << c.value;
    EXPECT_EQ(c.p->Value(), c.value);  // the stored value stays
    EXPECT_EQ(c.p->SnappedNormalized(), c.p->ToNormalized(c.snapped));
  }
}

TEST(ParameterFormat, TextsNumbersAndPrecision) {
  Parameter flag, sustain, bottom, whole, negated, blank;
  flag.DefineBool("flag", false);
  DefineSustain(&sustain);
  bottom.DefineDouble("bottom level", -60.0, -60.0, -0.1, 0.1, "dB");
  bottom.AddSnapValue(-60.0, "-Inf ");
  // The maximum has to lie above 3e9, so that the case beyond the int range is still a legal
  // value.
  whole.DefineDouble("whole", 0.0, -100.0, 1e10, 1.0);
  negated.DefineDouble("negated", 0.0, -10.0, 10.0, 1.0);
  negated.SetNegateDisplay(true);
  blank.DefineEnum("blank", 0, 3);
  // Two texts share the value 1 on purpose: the first match decides, and the search does not go on
  // to "one" because the first is empty.
  blank.AddDisplayText(1.0, "");
  blank.AddDisplayText(1.0, "one");
  struct Case {
    const Parameter* p;
    double value;
    bool texts;
    const char* want;
  };
  const Case cases[] = {
      {&flag, 0.4, true, "0"},  // no text within tolerance 0; 0.4 + 0.5 truncated
      {&flag, 1.0, true, "on"},
      {&flag, 0.0, true, "off"},
      {&flag, 1.0, false, "1"},  // texts disabled
      {&sustain, 99.96, true, "100"},
      {&sustain, 99.96, false, "100.0"},
      {&sustain, 42.26, true, "42.3"},
      {&bottom, -59.97, true, "-Inf "},
      {&bottom, -12.34, true, "-12.3"},
      {&whole, 12.5, true, "13"},
      {&whole, -2.7, true, "-2"},  // toward zero after adding 0.5
      {&whole, 3e9, true, "3000000000"},  // beyond int: printed, not converted
      {&negated, -4.0, true, "4"},
      {&blank, 1.0, true, "1"},  // the first matching text is empty: the number shows
  };
  for (const Case& c : cases)
    EXPECT_EQ(Format(*c.p, c.value, c.texts), c.want) << c.p->Name() << " " << c.value;

  // Run-time precision changes apply at once.
  sustain.SetPrecision(3);
  EXPECT_EQ(Format(sustain, 1.5), "1.500");
  // A short buffer is cut, never overrun.
  char tiny[3];
  // Three bytes hold two characters and the terminating zero, so "12.500" ends after "12".
  sustain.FormatValue(12.5, true, tiny, sizeof tiny);
  EXPECT_STREQ(tiny, "12");

  // A host with a decimal-comma locale still gets a '.' (the text must read back).
  ScopedLocale german(LC_NUMERIC, {"de_DE.UTF-8", "de_DE.utf8", "de_DE"});
  // Runs only on a machine that has one of these locales installed; elsewhere the check is skipped
  // without a failure.
  if (german.Active()) {
    EXPECT_EQ(Format(sustain, 1.5), "1.500");
  }
}

TEST(ParameterFormat, TextLookupBothWays) {
  Parameter flag, shape;
  flag.DefineBool("flag", false);
  shape.DefineEnum("shape", 1, 3);
  // The tolerance 0.5 makes 1.6 match, being 0.4 away from 2, while 1.4 is 0.6 away and gets an
  // empty string, not null.
  shape.AddDisplayText(2.0, "[digital]", 0.5);
  double value = -1.0;
  EXPECT_TRUE(flag.ValueForText("on", &value));
  EXPECT_EQ(value, 1.0);
  // A value outside the parameter's range, so a failed lookup that wrote to it would show.
  value = -1.0;
  EXPECT_FALSE(flag.ValueForText("On", &value));
  EXPECT_EQ(value, -1.0);
  EXPECT_STREQ(shape.DisplayTextFor(1.6), "[digital]");
  EXPECT_STREQ(shape.DisplayTextFor(1.4), "");
}

// Display texts have to be tried before the number: strtod would read "-inf" as negative infinity.
// Only a typed number has its sign turned, so "12" becomes -12 while the text's own value 0 is
// used as stored.
TEST(ParameterFormat, TypedTextIsADisplayTextElseAPlainNumber) {
  Parameter time, level;
  time.DefineDouble("time", 10.0, 0.0, 1000.0, 0.1);
  time.AddSnapValue(0.0, "off");
  level.DefineDouble("level", 0.0, -60.0, 0.0, 0.1);
  level.SetNegateDisplay(true);
  level.AddDisplayText(0.0, "-inf");
  EXPECT_EQ(time.ValueFromText("off"), 0.0);
  EXPECT_EQ(time.ValueFromText("12.5"), 12.5);
  EXPECT_EQ(time.ValueFromText("12.5 ms"), 12.5);
  EXPECT_EQ(time.ValueFromText("Off"), 0.0);  // neither a text nor a number
  EXPECT_EQ(level.ValueFromText("-inf"), 0.0);  // a display text's value is not negated
  EXPECT_EQ(level.ValueFromText("12"), -12.0);
  EXPECT_EQ(time.ValueFromText(nullptr), 0.0);
}

// A host's text: a display text byte for byte, else a number held to the
// range; with display texts only a text that is wholly one number, without
// them the number the text starts with.  Anything else leaves the value.
TEST(ParameterFormat, HostTextIsAnExactDisplayTextElseANumber) {
  // "7" and "99" are read and then held to the maximum, 1 and 24. "12 dB" fails for level, which
  // has a display text, although "12.25 dB" works for gain, which has none. "inf" is refused
  // because it isn't finite.
  Parameter flag, gain, level;
  flag.DefineBool("flag", false);
  gain.DefineDouble("gain", 0.0, -24.0, 24.0, 0.01);  // no display texts
  level.DefineDouble("level", 0.0, -60.0, 0.0, 0.1);
  level.SetNegateDisplay(true);
  level.AddDisplayText(0.0, "-Inf");
  const struct {
    const Parameter* param;
    const char* text;
    bool read;
    double value;
  } cases[] = {
      {&flag, "on", true, 1.0},        {&flag, "On", false, 0.0},      {&flag, " on", false, 0.0},
      {&flag, "1", true, 1.0},         {&flag, "7", true, 1.0},        {&level, "-Inf", true, 0.0},
      {&level, "-inf", false, 0.0},    {&level, "12", true, -12.0},    {&level, "12 dB", false, 0.0},
      {&gain, "12.25 dB", true, 12.25}, {&gain, " -3.5x", true, -3.5}, {&gain, "99", true, 24.0},
      {&gain, "dB 12", false, 0.0},    {&gain, "", false, 0.0},        {&gain, "inf", false, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Lies outside the range of all three parameters, so it can't be mistaken for a value that was
    // read and clamped.
    double value = -1234.0;
    EXPECT_EQ(c.param->ValueForHostText(c.text, &value), c.read);
    EXPECT_EQ(value, c.read ? c.value : -1234.0);
  }
}
