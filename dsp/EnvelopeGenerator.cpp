// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "dsp/EnvelopeGenerator.h"

#include <cmath>
#include <limits>

// Turns times in milliseconds and a sustain level into per-sample constants, then steps a level
// through the stages with them. Setters store a value and recompute the constants of the segment
// it affects, so NextSample only reads them. Note events pick the stage, and NextSample makes the
// later transitions when the level reaches an end point.
int32_t EnvelopeGenerator::SegmentLength(double sampleRate, double ms) {
  const double samples = (sampleRate * 0.001) * ms;
  // NaN fails both range comparisons below and would otherwise reach the cast.
  if (std::isnan(samples)) return 0;
  if (samples >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (samples <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(samples);
}

namespace {

// c such that c^length = ratio / (1 + ratio): the recursion covers its whole
// course in exactly length samples.
double CurveCoefficient(double ratio, int32_t length) {
  // A zero coefficient drops the old level, so the segment lands on its base, past the end point,
  // in one sample.
  if (length <= 0) return 0.0;
  return std::exp(-std::log((1.0 + ratio) / ratio) / static_cast<double>(length));
}

}  // namespace

void EnvelopeGenerator::Init(double sampleRate, double attackMs, double decayMs, double sustain,
                             double releaseMs) {
  mStage = Idle;
  mLevel = 0.0;
  mVelocityGain = 1.0;
  mSampleRate = sampleRate;
  mAttackRatio = kDefaultAttackRatio;
  mDecayRatio = kDefaultReleaseRatio;
  mReleaseRatio = kDefaultReleaseRatio;
  mLinearAttack = false;
  mLinearRelease = false;
  // Comes after the sample rate and ratios are set, because the segment constants are computed
  // from them.
  SetAll(attackMs, decayMs, sustain, releaseMs);
  ComputeFadeStep();
}

void EnvelopeGenerator::SetSamplingRate(double rate) {
  mSampleRate = rate;
  SetAll(mAttackTime, mDecayTime, mSustain, mReleaseTime);
  ComputeFadeStep();
}

void EnvelopeGenerator::SetAttackTime(double ms) {
  mAttackTime = ms;
  ComputeAttack();
}

void EnvelopeGenerator::SetDecayTime(double ms) {
  mDecayTime = ms;
  ComputeDecay();
}

void EnvelopeGenerator::SetReleaseTime(double ms) {
  mReleaseTime = ms;
  ComputeRelease();
}

void EnvelopeGenerator::SetSustain(double level) {
  mSustain = level;
  ComputeDecay();
}

void EnvelopeGenerator::SetAll(double attackMs, double decayMs, double sustain, double releaseMs) {
  SetAttackTime(attackMs);
  SetDecayTime(decayMs);
  // Computes the decay again, since SetDecayTime above still used the previous sustain level.
  SetSustain(sustain);
  SetReleaseTime(releaseMs);
}

void EnvelopeGenerator::SetAttackCurve(double ratio) {
  mAttackRatio = ratio;
  SetAll(mAttackTime, mDecayTime, mSustain, mReleaseTime);
  ComputeFadeStep();
}

void EnvelopeGenerator::SetReleaseCurve(double ratio) {
  mDecayRatio = ratio;
  mReleaseRatio = ratio;
  SetAll(mAttackTime, mDecayTime, mSustain, mReleaseTime);
  ComputeFadeStep();
}

void EnvelopeGenerator::SetVelocityGain(double gain) {
  // A NaN gain becomes 1.0, because fmin returns its other argument.
  mVelocityGain = gain < 0.0 ? 0.0 : std::fmin(gain, 1.0);
}

// The level is not reset, so a retriggered note rises from where it stands. With no attack but
// some decay, the stage stays Attack for one sample, which outputs the peak; with neither, the
// first sample is already at the sustain level.
void EnvelopeGenerator::NoteStart() {
  mStage = Attack;
  if (mAttackLength <= 0) {
    mLevel = 1.0;
    if (mDecayLength <= 0) mStage = Sustain;
  }
}

double EnvelopeGenerator::NextSample() {
  switch (mStage) {
    case Idle:
      mLevel = 0.0;
      break;
    case Attack:
      mLevel = mLinearAttack ? mLevel + mAttackIncrement : mLevel * mAttackCoefficient + mAttackBase;
      if (mLevel >= 1.0) {
        mLevel = 1.0;
        mStage = Decay;
      }
      break;
    case Decay:
      mLevel = mLinearRelease ? mLevel + mDecayIncrement : mLevel * mDecayCoefficient + mDecayBase;
      if (mLevel <= mSustain) {
        mLevel = mSustain;
        mStage = Sustain;
      }
      break;
    case Sustain:
      mLevel = mSustain;
      break;
    case Release:
      mLevel = mLinearRelease ? mLevel + mReleaseIncrement : mLevel * mReleaseCoefficient + mReleaseBase;
      if (mLevel <= 0.0) {
        mLevel = 0.0;
        mStage = Idle;
      }
      break;
    case Fade:
      mLevel -= mFadeStep;
      if (mLevel <= 0.0) {
        mLevel = 0.0;
        mStage = Idle;
      }
      break;
    default:
      break;
  }
  // The gain scales only the output; mLevel stays unscaled for the end-point tests.
  return mLevel * mVelocityGain;
}

void EnvelopeGenerator::ComputeAttack() {
  mAttackLength = SegmentLength(mSampleRate, mAttackTime);
  mAttackCoefficient = CurveCoefficient(mAttackRatio, mAttackLength);
  // The recursion settles at 1 + ratio. With ratio 1 and length 2 the coefficient is 0.7071 and
  // the base 0.5858, so a level of 0 goes to 0.5858, then 1.0.
  mAttackBase = (1.0 - mAttackCoefficient) * (1.0 + mAttackRatio);
  mAttackIncrement = mAttackLength > 0 ? 1.0 / mAttackLength : 1.0;
}

void EnvelopeGenerator::ComputeDecay() {
  mDecayLength = SegmentLength(mSampleRate, mDecayTime);
  mDecayCoefficient = CurveCoefficient(mDecayRatio, mDecayLength);
  mDecayBase = (1.0 - mDecayCoefficient) * (mSustain - mDecayRatio);
  // The slope spans a full fall from 1 to 0, so a sustain of 0.5 is reached in about half the
  // length.
  mDecayIncrement = mDecayLength > 0 ? -1.0 / mDecayLength : -1.0;
}

void EnvelopeGenerator::ComputeRelease() {
  mReleaseLength = SegmentLength(mSampleRate, mReleaseTime);
  mReleaseCoefficient = CurveCoefficient(mReleaseRatio, mReleaseLength);
  // Aiming at -ratio makes the level cross 0, which ends the release, instead of only approaching
  // it.
  mReleaseBase = -mReleaseRatio * (1.0 - mReleaseCoefficient);
  mReleaseIncrement = mReleaseLength > 0 ? -1.0 / mReleaseLength : -1.0;
}

void EnvelopeGenerator::ComputeFadeStep() {
  // At 48000 Hz this is 1/48, so full level fades in about 48 samples.
  mFadeStep = 1.0 / (mSampleRate * 0.001);
}
