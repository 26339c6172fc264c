// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "dsp/EnvelopeGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using EG = EnvelopeGenerator;

// Runs samples while the stage stays `stage`; returns how many ran, including
// the one that changed the stage.  Gives up after `limit` samples.
int SamplesInStage(EG& env, int32_t stage, int limit = 10'000'000) {
  int n = 0;
  while (env.Stage() == stage && n < limit) {
    env.NextSample();
    ++n;
  }
  return n;
}

EG Make(double attack, double decay, double sustain, double release) {
  EG env;
  env.Init(44100.0, attack, decay, sustain, release);
  return env;
}

TEST(EnvelopeGenerator, InitDerivesLengthsCoefficientsAndFadeStep) {
  EG env = Make(10, 15, 0.95, 30);
  EXPECT_EQ(env.Stage(), EG::Idle);
  EXPECT_EQ(env.Level(), 0.0);
  EXPECT_EQ(env.VelocityGain(), 1.0);
  EXPECT_EQ(env.AttackLength(), 441);
  EXPECT_EQ(env.DecayLength(), 661);
  EXPECT_EQ(env.ReleaseLength(), 1323);
  EXPECT_DOUBLE_EQ(env.FadeStep(), 1.0 / 44.1);
  EXPECT_EQ(env.AttackRatio(), EG::kDefaultAttackRatio);
  EXPECT_EQ(env.DecayRatio(), EG::kDefaultReleaseRatio);
  EXPECT_EQ(env.ReleaseRatio(), EG::kDefaultReleaseRatio);
  EXPECT_FALSE(env.LinearAttack());
  EXPECT_FALSE(env.LinearRelease());

  // c^N = r / (1 + r) for every curved segment, and the bases and increments
  // follow from it.
  const double ra = EG::kDefaultAttackRatio, rr = EG::kDefaultReleaseRatio;
  EXPECT_NEAR(std::pow(env.AttackCoefficient(), 441), ra / (1 + ra), 1e-12);
  EXPECT_NEAR(std::pow(env.DecayCoefficient(), 661), rr / (1 + rr), 1e-12);
  EXPECT_NEAR(std::pow(env.ReleaseCoefficient(), 1323), rr / (1 + rr), 1e-12);
  EXPECT_DOUBLE_EQ(env.AttackBase(), (1 - env.AttackCoefficient()) * (1 + ra));
  EXPECT_DOUBLE_EQ(env.DecayBase(), (1 - env.DecayCoefficient()) * (0.95 - rr));
  EXPECT_DOUBLE_EQ(env.ReleaseBase(), -rr * (1 - env.ReleaseCoefficient()));
  EXPECT_DOUBLE_EQ(env.AttackIncrement(), 1.0 / 441);
  EXPECT_DOUBLE_EQ(env.DecayIncrement(), -1.0 / 661);
  EXPECT_DOUBLE_EQ(env.ReleaseIncrement(), -1.0 / 1323);

  // The two curved attack ratios bend by ln((1 + r) / r) = 1.5 and 3.3.
  EXPECT_NEAR(std::log((1 + EG::kDefaultAttackRatio) / EG::kDefaultAttackRatio), 1.5, 1e-12);
  EXPECT_NEAR(std::log((1 + EG::kSteepAttackRatio) / EG::kSteepAttackRatio), 3.3, 1e-12);
}

TEST(EnvelopeGenerator, SegmentLengthTruncatesAndClampsToTheIntRange) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  struct Case {
    double rate, ms;
    int32_t length;
  } cases[] = {
      {44100, 20, 882},      {44100, 0.0226, 0},   {44100, 0.0227, 1},  {48000, 0.5, 24},
      {44100, -10, -441},    {44100, 1e12, kMax},  {44100, -1e12, kMin}, {1e300, 1e300, kMax},
      {44100, std::numeric_limits<double>::quiet_NaN(), 0},
      {44100, std::numeric_limits<double>::infinity(), kMax},
  };
  for (const Case& c : cases) EXPECT_EQ(EG::SegmentLength(c.rate, c.ms), c.length) << c.rate << " " << c.ms;

  // A huge time is a very long segment, not undefined behaviour.
  EG env = Make(1e12, 1e12, 0.5, 1e12);
  EXPECT_EQ(env.AttackLength(), kMax);
  env.NoteStart();
  EXPECT_GT(env.NextSample(), 0.0);
  EXPECT_EQ(env.Stage(), EG::Attack);
}

TEST(EnvelopeGenerator, CurvedAndLinearAttackReachOneAfterTheirLength) {
  for (bool linear : {false, true}) {
    for (double ratio : {EG::kDefaultAttackRatio, EG::kSteepAttackRatio}) {
      EG env = Make(20, 100, 0.5, 100);
      env.SetAttackCurve(ratio);
      env.SetAttackLinear(linear);
      const int n = env.AttackLength();
      ASSERT_EQ(n, 882);
      env.NoteStart();
      double value = 0;
      for (int i = 0; i < n; ++i) value = env.NextSample();
      // Sample N carries 1 (to rounding); the stage switches on it or the next.
      EXPECT_NEAR(value, 1.0, 1e-9) << linear << " " << ratio;
      if (env.Stage() == EG::Attack) value = env.NextSample();
      EXPECT_EQ(value, 1.0);
      EXPECT_EQ(env.Stage(), EG::Decay);
    }
  }
}

TEST(EnvelopeGenerator, ZeroLengthSegments) {
  // Zero attack: NoteStart sets the level to 1; the first sample returns 1 and
  // enters Decay, in both forms.
  for (bool linear : {false, true}) {
    EG env = Make(0, 100, 0.5, 100);
    env.SetAttackLinear(linear);
    env.NoteStart();
    EXPECT_EQ(env.Level(), 1.0);
    EXPECT_EQ(env.Stage(), EG::Attack);
    EXPECT_EQ(env.NextSample(), 1.0);
    EXPECT_EQ(env.Stage(), EG::Decay);
  }
  // Zero attack and zero decay: straight to Sustain; the first sample is the sustain.
  {
    EG env = Make(0, 0, 0.4, 100);
    env.NoteStart();
    EXPECT_EQ(env.Stage(), EG::Sustain);
    EXPECT_EQ(env.NextSample(), 0.4);
  }
  // Zero decay after a real attack: one decay sample lands on the sustain.
  for (bool linear : {false, true}) {
    EG env = Make(1, 0, 0.4, 100);
    env.SetReleaseLinear(linear);
    env.NoteStart();
    SamplesInStage(env, EG::Attack);
    EXPECT_EQ(env.NextSample(), 0.4);
    EXPECT_EQ(env.Stage(), EG::Sustain);
  }
  // Zero release: one sample to 0 and Idle, in both forms.
  for (bool linear : {false, true}) {
    EG env = Make(0, 0, 0.7, 0);
    env.SetReleaseLinear(linear);
    env.NoteStart();
    env.NextSample();
    env.NoteEnd();
    EXPECT_EQ(env.NextSample(), 0.0);
    EXPECT_EQ(env.Stage(), EG::Idle);
  }
}

TEST(EnvelopeGenerator, DecaySustainAndReleaseTransitions) {
  // A full curved course: attack to 1, decay to the sustain, hold, release to 0.
  EG env = Make(10, 15, 0.6, 30);
  env.NoteStart();
  SamplesInStage(env, EG::Attack);
  EXPECT_EQ(env.Level(), 1.0);
  const int decay = SamplesInStage(env, EG::Decay);
  EXPECT_EQ(env.Level(), 0.6);
  EXPECT_EQ(env.Stage(), EG::Sustain);
  // The decay aims below the sustain, so it lands in finitely many samples,
  // shorter than its nominal length.
  EXPECT_GT(decay, 1);
  EXPECT_LE(decay, env.DecayLength() + 1);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(env.NextSample(), 0.6);
  // The sustain level is followed at once.
  env.SetSustain(0.25);
  EXPECT_EQ(env.NextSample(), 0.25);
  env.NoteEnd();
  const int release = SamplesInStage(env, EG::Release);
  EXPECT_EQ(env.Level(), 0.0);
  EXPECT_EQ(env.Stage(), EG::Idle);
  EXPECT_LT(release, env.ReleaseLength());

  // From level 1 a curved release takes its length (to rounding).
  for (double ratio : {EG::kDefaultReleaseRatio, EG::kSoftReleaseRatio}) {
    EG full = Make(0, 0, 1.0, 30);
    full.SetReleaseCurve(ratio);
    full.NoteStart();
    full.NextSample();
    full.NoteEnd();
    const int n = SamplesInStage(full, EG::Release);
    EXPECT_GE(n, 1323);
    EXPECT_LE(n, 1324);
  }
}

TEST(EnvelopeGenerator, SustainOfOneMakesDecayOneSample) {
  for (bool linear : {false, true}) {
    EG env = Make(0, 100, 1.0, 100);
    env.SetReleaseLinear(linear);
    env.NoteStart();
    env.NextSample();
    EXPECT_EQ(env.Stage(), EG::Decay);
    EXPECT_EQ(env.NextSample(), 1.0);
    EXPECT_EQ(env.Stage(), EG::Sustain);
  }
}

TEST(EnvelopeGenerator, SustainAtZeroStaysInSustain) {
  EG env = Make(0, 1, 0.0, 100);
  env.NoteStart();
  SamplesInStage(env, EG::Attack);
  SamplesInStage(env, EG::Decay);
  EXPECT_EQ(env.Stage(), EG::Sustain);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(env.NextSample(), 0.0);
  EXPECT_EQ(env.Stage(), EG::Sustain);
}

TEST(EnvelopeGenerator, LinearReleaseFromHalfTakesHalfTheLength) {
  EG env = Make(0, 1000, 0.5, 100);  // release length 4410
  env.SetReleaseLinear(true);
  env.NoteStart();
  env.NextSample();
  env.SetDecayTime(0);
  env.NextSample();
  ASSERT_EQ(env.Level(), 0.5);
  env.NoteEnd();
  const int n = SamplesInStage(env, EG::Release);
  EXPECT_GE(n, 2205);
  EXPECT_LE(n, 2206);
}

TEST(EnvelopeGenerator, NoteStartRisesFromTheCurrentLevel) {
  EG env = Make(0, 0, 0.3, 1000);
  env.NoteStart();
  env.NextSample();
  env.NoteEnd();
  env.SetAttackTime(10);
  ASSERT_EQ(env.Level(), 0.3);
  env.NoteStart();
  EXPECT_EQ(env.Stage(), EG::Attack);
  EXPECT_EQ(env.Level(), 0.3);
  EXPECT_DOUBLE_EQ(env.NextSample(), 0.3 * env.AttackCoefficient() + env.AttackBase());
  // A rise from 0.3 is shorter than the full attack.
  EXPECT_LT(SamplesInStage(env, EG::Attack), env.AttackLength());
}

TEST(EnvelopeGenerator, VelocityGainIsClampedAndScalesTheOutput) {
  EG env = Make(0, 0, 0.8, 100);
  struct Case {
    double in, gain;
  } cases[] = {{1.5, 1.0}, {-0.2, 0.0}, {0.5, 0.5}, {1.0, 1.0}, {0.0, 0.0}};
  for (const Case& c : cases) {
    env.SetVelocityGain(c.in);
    EXPECT_EQ(env.VelocityGain(), c.gain) << c.in;
  }
  env.SetVelocityGain(64 / 127.0);
  env.NoteStart();
  EXPECT_DOUBLE_EQ(env.NextSample(), 0.8 * 64 / 127.0);
  EXPECT_EQ(env.Level(), 0.8);  // the level itself is not scaled
}

TEST(EnvelopeGenerator, FadeFallsToIdleWithinAMillisecond) {
  EG env = Make(0, 0, 1.0, 1000);
  env.NoteStart();
  env.NextSample();
  env.StartFade();
  const int n = SamplesInStage(env, EG::Fade);
  EXPECT_GE(n, 44);
  EXPECT_LE(n, 45);
  EXPECT_EQ(env.Level(), 0.0);
  EXPECT_EQ(env.Stage(), EG::Idle);
}

TEST(EnvelopeGenerator, NoteEndInIdleGivesOneReleaseSampleAtZero) {
  EG env = Make(10, 15, 0.95, 30);
  env.NoteEnd();
  EXPECT_EQ(env.Stage(), EG::Release);
  EXPECT_EQ(env.NextSample(), 0.0);
  EXPECT_EQ(env.Stage(), EG::Idle);
}

TEST(EnvelopeGenerator, SettersChangeARunningSegmentInPlace) {
  EG env = Make(1000, 15, 0.95, 30);
  env.NoteStart();
  for (int i = 0; i < 100; ++i) env.NextSample();
  const double level = env.Level();
  env.SetAttackTime(10);
  EXPECT_EQ(env.Stage(), EG::Attack);
  EXPECT_EQ(env.Level(), level);
  EXPECT_DOUBLE_EQ(env.NextSample(), level * env.AttackCoefficient() + env.AttackBase());

  // A sample-rate change recomputes every segment and keeps stage and level.
  const double now = env.Level();
  env.SetSamplingRate(96000);
  EXPECT_EQ(env.Stage(), EG::Attack);
  EXPECT_EQ(env.Level(), now);
  EXPECT_EQ(env.AttackLength(), 960);
  EXPECT_EQ(env.DecayLength(), 1440);
  EXPECT_EQ(env.ReleaseLength(), 2880);
  EXPECT_DOUBLE_EQ(env.FadeStep(), 1.0 / 96);
}

TEST(EnvelopeGenerator, CurvesAndLinearSwitches) {
  EG env = Make(10, 15, 0.95, 30);
  env.SetReleaseCurve(EG::kSoftReleaseRatio);
  EXPECT_EQ(env.DecayRatio(), EG::kSoftReleaseRatio);
  EXPECT_EQ(env.ReleaseRatio(), EG::kSoftReleaseRatio);
  EXPECT_EQ(env.AttackRatio(), EG::kDefaultAttackRatio);
  const double r = EG::kSoftReleaseRatio;
  EXPECT_NEAR(std::pow(env.ReleaseCoefficient(), 1323), r / (1 + r), 1e-12);
  EXPECT_DOUBLE_EQ(env.DecayBase(), (1 - env.DecayCoefficient()) * (0.95 - r));

  env.SetAttackCurve(EG::kSteepAttackRatio);
  EXPECT_EQ(env.AttackRatio(), EG::kSteepAttackRatio);
  EXPECT_EQ(env.DecayRatio(), EG::kSoftReleaseRatio);

  // The switches choose the form; the numbers of both stay current.
  const double coefficient = env.AttackCoefficient();
  env.SetAttackLinear(true);
  env.SetReleaseLinear(true);
  EXPECT_EQ(env.AttackCoefficient(), coefficient);
  env.NoteStart();
  EXPECT_DOUBLE_EQ(env.NextSample(), 1.0 / 441);
}

// Advance and Hold must give exactly what NextSample gives, sample for sample,
// with the stage after each sample.  Two generators take the same course of
// setters and note events; one runs per sample, the other in chunks.
TEST(EnvelopeGenerator, BlockProcessingEqualsPerSampleProcessing) {
  for (bool linearAttack : {false, true}) {
    for (bool linearRelease : {false, true}) {
      EG a = Make(3, 4, 0.5, 6);
      EG b = a;
      for (EG* env : {&a, &b}) {
        env->SetAttackLinear(linearAttack);
        env->SetReleaseLinear(linearRelease);
        env->SetVelocityGain(0.75);
      }
      uint32_t seed = 12345;
      auto random = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
      };
      long total = 0;
      for (int round = 0; round < 3000; ++round) {
        const uint32_t event = random(10);
        for (EG* env : {&a, &b}) {
          switch (event) {
            case 0: case 1: case 2: env->NoteStart(); break;
            case 3: case 4: env->NoteEnd(); break;
            case 5: env->StartFade(); break;
            case 6: env->SetSustain((round % 11) / 10.0); break;
            case 7: env->SetAttackTime(round % 7); break;
            default: break;
          }
        }
        int count = static_cast<int>(random(400));
        while (count > 0) {
          int n;
          if (b.IsHolding() && random(2) == 0) {
            const int32_t stage = b.Stage();
            const double held = b.Hold();
            n = std::min(count, 1 + static_cast<int>(random(50)));
            for (int i = 0; i < n; ++i) {
              ASSERT_EQ(a.NextSample(), held) << total;
              ASSERT_EQ(a.Stage(), stage);
            }
          } else {
            n = b.Advance(std::min(count, 1 + static_cast<int>(random(300))), [&](double value, int32_t stage) {
              ASSERT_EQ(a.NextSample(), value) << total;
              ASSERT_EQ(a.Stage(), stage) << total;
            });
            ASSERT_GE(n, 1);
          }
          ASSERT_FALSE(HasFailure());
          ASSERT_EQ(a.Stage(), b.Stage());
          ASSERT_EQ(a.Level(), b.Level());
          count -= n;
          total += n;
        }
      }
      EXPECT_GT(total, 100000);
    }
  }
}

}  // namespace
