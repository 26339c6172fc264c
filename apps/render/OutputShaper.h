// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The last step before the rendered floats are written: the level meter the
// progress line shows (peak and clipped samples), and TPDF dither when the
// output file holds fewer bits than the render.
//
// The dither is triangular noise of one step peak (the difference of two
// uniform numbers) added before the rounding to the output's step, made by
// hashing each sample's place in the render from a fixed seed, so the same
// render gives the same bytes whatever the block size.  A sample the output
// holds exactly (digital silence, a unity-gain pass of a file at that depth)
// has no rounding error to decorrelate and is written as it is.

#include <cstdint>
#include <vector>

class OutputShaper {
public:
  // `ditherBits`: the output's sample depth (8 to 24) to dither to, 0 for
  // none.  `maxFrames`: the largest block, allocated here once.
  void Configure(int ditherBits, uint32_t maxFrames);

  // Measures a rendered block and returns the samples to write: the block
  // itself, or dithered copies.  Allocates nothing.
  struct Planes {
    const float* mLeft;
    const float* mRight;
  };
  Planes Apply(const float* left, const float* right, uint32_t frames);

  float Peak() const { return mPeak; }         // largest magnitude so far, full scale 1
  int64_t Clipped() const { return mClipped; }  // samples beyond full scale so far

private:
  void Dither(const float* in, float* out, uint32_t frames, uint32_t lane) const;

  int mDitherBits = 0;
  double mSteps = 0.0;       // steps of the output in full scale 1
  float mNoiseScale = 0.0f;  // from the noise's 16-bit units to full scale 1
  uint32_t mPosition = 0;    // the render's place, which the noise follows
  std::vector<float> mLeft, mRight;
  float mPeak = 0.0f;
  int64_t mClipped = 0;
};

// The depth the dither works to for a libsndfile format: 8, 12, 16, 20 or 24
// for integer encodings that hold fewer bits than a float's 24-bit mantissa;
// 0 for float, 32-bit and compressed (lossy) encodings.
int DitherBitsFor(int format);
