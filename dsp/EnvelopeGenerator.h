// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// A six-stage attack-decay-sustain-release envelope producing one control value
// per sample.  Each curved segment is a one-pole recursion aimed past its end
// point (by the segment's target ratio) so that it reaches the end point in a set
// number of samples; a linear switch replaces the recursion by a constant
// increment.  Fade is a one-millisecond linear ramp to silence for hard resets.
//
// All exponentials and logarithms are computed in the setters; a sample costs
// one dispatch, one multiply-add and one comparison.

#include <cstdint>

class EnvelopeGenerator {
public:
  enum : int32_t { Idle = 0, Attack = 1, Decay = 2, Sustain = 3, Release = 4, Fade = 5 };

  // Target ratios: how far past its end point a curved segment aims.
  static constexpr double kDefaultAttackRatio = 0.28721691678886824;
  static constexpr double kSteepAttackRatio = 0.03829563159198335;
  static constexpr double kDefaultReleaseRatio = 0.0070834089290521185;
  static constexpr double kSoftReleaseRatio = 0.10025884372280375;

  void Init(double sampleRate, double attackMs, double decayMs, double sustain, double releaseMs);
  void SetSamplingRate(double rate);  // keeps the stage and the level
  void SetAttackTime(double ms);
  void SetDecayTime(double ms);
  void SetReleaseTime(double ms);
  void SetSustain(double level);
  void SetAll(double attackMs, double decayMs, double sustain, double releaseMs);
  void SetAttackCurve(double ratio);
  void SetReleaseCurve(double ratio);  // the decay shares the release's curve
  void SetAttackLinear(bool on) { mLinearAttack = on; }
  void SetReleaseLinear(bool on) { mLinearRelease = on; }  // decay and release
  void SetVelocityGain(double gain);

  void NoteStart();
  void NoteEnd() { mStage = Release; }
  void StartFade() { mStage = Fade; }

  // Advances one sample and returns level x velocity gain.
  double NextSample();
  int32_t Stage() const { return mStage; }

  // Block processing, equal sample for sample to calling NextSample.
  //
  // Idle and Sustain do not move by themselves: Hold() performs what NextSample
  // does there and returns the value every further sample of the stage carries
  // until a setter or a note event changes it.
  bool IsHolding() const { return mStage == Idle || mStage == Sustain; }
  double Hold() {
    mLevel = mStage == Sustain ? mSustain : 0.0;
    return mLevel * mVelocityGain;
  }
  // Advances up to count samples, handing each output and the stage after it to
  // sink(value, stage).  Stops after the sample on which the stage changes, so
  // the caller can re-dispatch; returns the number of samples produced.
  template <typename Sink>
  int Advance(int count, Sink&& sink);

  // Inspection.
  double Level() const { return mLevel; }
  double VelocityGain() const { return mVelocityGain; }
  double SampleRate() const { return mSampleRate; }
  double AttackTime() const { return mAttackTime; }
  double DecayTime() const { return mDecayTime; }
  double ReleaseTime() const { return mReleaseTime; }
  double SustainLevel() const { return mSustain; }
  int32_t AttackLength() const { return mAttackLength; }
  int32_t DecayLength() const { return mDecayLength; }
  int32_t ReleaseLength() const { return mReleaseLength; }
  double AttackCoefficient() const { return mAttackCoefficient; }
  double DecayCoefficient() const { return mDecayCoefficient; }
  double ReleaseCoefficient() const { return mReleaseCoefficient; }
  double AttackBase() const { return mAttackBase; }
  double DecayBase() const { return mDecayBase; }
  double ReleaseBase() const { return mReleaseBase; }
  double AttackRatio() const { return mAttackRatio; }
  double DecayRatio() const { return mDecayRatio; }
  double ReleaseRatio() const { return mReleaseRatio; }
  double AttackIncrement() const { return mAttackIncrement; }
  double DecayIncrement() const { return mDecayIncrement; }
  double ReleaseIncrement() const { return mReleaseIncrement; }
  double FadeStep() const { return mFadeStep; }
  bool LinearAttack() const { return mLinearAttack; }
  bool LinearRelease() const { return mLinearRelease; }

  // Samples in a segment of ms milliseconds: truncated toward zero, clamped to
  // the 32-bit range (0 for NaN) so no time can make the conversion undefined.
  static int32_t SegmentLength(double sampleRate, double ms);

private:
  void ComputeAttack();
  void ComputeDecay();
  void ComputeRelease();
  void ComputeFadeStep();

  int32_t mStage = Idle;
  double mLevel = 0.0;
  double mVelocityGain = 1.0;
  double mSampleRate = 44100.0;
  double mAttackTime = 0.0;
  int32_t mAttackLength = 0;
  double mAttackCoefficient = 0.0;
  double mAttackBase = 0.0;
  double mAttackRatio = kDefaultAttackRatio;
  double mAttackIncrement = 1.0;
  double mDecayTime = 0.0;
  int32_t mDecayLength = 0;
  double mDecayCoefficient = 0.0;
  double mDecayBase = 0.0;
  double mDecayRatio = kDefaultReleaseRatio;
  double mDecayIncrement = -1.0;
  double mSustain = 0.0;
  double mReleaseTime = 0.0;
  int32_t mReleaseLength = 0;
  double mReleaseCoefficient = 0.0;
  double mReleaseBase = 0.0;
  double mReleaseRatio = kDefaultReleaseRatio;
  double mReleaseIncrement = -1.0;
  double mFadeStep = 0.0;
  bool mLinearAttack = false;
  bool mLinearRelease = false;
};

// The moving stages share one loop shape: level = level x mul + add until the
// level crosses the stage's end.  A linear segment runs the same loop with
// mul = 1, which is exact (level x 1 = level), so both forms give the very
// numbers NextSample gives.
template <typename Sink>
int EnvelopeGenerator::Advance(int count, Sink&& sink) {
  const double gain = mVelocityGain;
  double level = mLevel;
  int done = 0;
  switch (mStage) {
    case Attack: {
      const double mul = mLinearAttack ? 1.0 : mAttackCoefficient;
      const double add = mLinearAttack ? mAttackIncrement : mAttackBase;
      while (done < count) {
        ++done;
        level = level * mul + add;
        if (level >= 1.0) {
          level = 1.0;
          mStage = Decay;
          sink(level * gain, int32_t{Decay});
          break;
        }
        sink(level * gain, int32_t{Attack});
      }
      break;
    }
    case Decay: {
      const double mul = mLinearRelease ? 1.0 : mDecayCoefficient;
      const double add = mLinearRelease ? mDecayIncrement : mDecayBase;
      const double sustain = mSustain;
      while (done < count) {
        ++done;
        level = level * mul + add;
        if (level <= sustain) {
          level = sustain;
          mStage = Sustain;
          sink(level * gain, int32_t{Sustain});
          break;
        }
        sink(level * gain, int32_t{Decay});
      }
      break;
    }
    case Release:
    case Fade: {
      const bool fade = mStage == Fade;
      const double mul = fade || mLinearRelease ? 1.0 : mReleaseCoefficient;
      const double add = fade ? -mFadeStep : mLinearRelease ? mReleaseIncrement : mReleaseBase;
      const int32_t stage = mStage;
      while (done < count) {
        ++done;
        level = level * mul + add;
        if (level <= 0.0) {
          level = 0.0;
          mStage = Idle;
          sink(level * gain, int32_t{Idle});
          break;
        }
        sink(level * gain, stage);
      }
      break;
    }
    default: {  // Idle, Sustain
      const double value = Hold();
      const int32_t stage = mStage;
      for (; done < count; ++done) sink(value, stage);
      return done;
    }
  }
  mLevel = level;
  return done;
}
