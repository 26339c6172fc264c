// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Lines, quadratic curves and shapes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "platform/raster/RasterBitmap.h"
#include "platform/raster/RasterDraw.h"
#include "platform/raster/RasterPixelOps.h"

namespace {

// Draws lines, quadratic curves and shapes on small bitmaps and checks the resulting pixels one by
// one. Where black is drawn in copy mode on white, Ink() turns a pixel back into its coverage, and
// TotalInk() shows whether anything else was lit. The randomised line tests instead keep two
// bitmaps with the same noise, draw on one with the kit and on the other with ReferenceLine(), and
// compare raw pixels with ExpectSamePixels(). Tests about overlap use add mode on black, where a
// pixel drawn twice shows twice the amount. The random generators have fixed seeds, so a failing
// case comes back on the next run.
constexpr uint32_t kWhite = RasterPack(255, 255, 255, 255);
constexpr uint32_t kBlack = RasterPack(255, 0, 0, 0);

void Fill(RasterBitmap& bmp, uint32_t pixel) {
  for (int y = 0; y < bmp.Height(); ++y) {
    for (int x = 0; x < bmp.Width(); ++x) bmp.Row(y)[x] = pixel;
  }
}

// Black drawn in copy mode on white: the red byte is 255 - coverage.
int Ink(const RasterBitmap& bmp, int x, int y) {
  return 255 - static_cast<int>(RasterRed(RasterGetPixel(bmp, x, y)));
}

// The sum covers the whole bitmap, so comparing it with the ink of the expected pixels also shows
// that no other pixel changed.
int TotalInk(const RasterBitmap& bmp) {
  int sum = 0;
  for (int y = 0; y < bmp.Height(); ++y) {
    for (int x = 0; x < bmp.Width(); ++x) sum += Ink(bmp, x, y);
  }
  return sum;
}

// The plain form of the integer line: one step per major coordinate, every position taken
// with 128-bit arithmetic and each pixel blended on its own through the single-pixel rule.
void ReferenceLine(RasterBitmap& bmp, int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint32_t pixel,
                   float weight, uint32_t mode, bool antiAlias) {
  using namespace raster_detail;
  __extension__ typedef unsigned __int128 U128;
  // Mode, weight and blending come from the kit's own helpers, so this reference is independent in
  // its geometry and coverage, not in its blend arithmetic.
  const ModeInfo m = DecodeMode(mode);
  const uint32_t w = WeightFactor(weight);
  auto put = [&](int64_t x, int64_t y, uint32_t cov) {
    // Clipping happens here, pixel by pixel, after the position is worked out. The steps along the
    // line are therefore the same whether or not its ends lie on the bitmap.
    if (cov == 0 || x < 0 || y < 0 || x >= bmp.Width() || y >= bmp.Height()) return;
    uint32_t& d = bmp.Row(static_cast<int>(y))[x];
    d = BlendPixel(d, pixel, m, w, cov);
  };
  // A tie counts as x-major, so an exact diagonal steps along x.
  const bool xMajor = std::llabs(x2 - x1) >= std::llabs(y2 - y1);
  // The line is walked towards the larger major coordinate. Swapping both ends together makes a
  // line and its reverse go through the same steps, so they also round ties the same way.
  if ((xMajor ? x1 > x2 : y1 > y2)) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const int64_t len = xMajor ? x2 - x1 : y2 - y1;
  const int64_t rise = std::llabs(xMajor ? y2 - y1 : x2 - x1);
  // Taken after the swap, because the swap can turn the direction of the minor axis round.
  const int64_t sgn = (xMajor ? y2 >= y1 : x2 >= x1) ? 1 : -1;
  // The major distance is the larger one, so zero here means both ends are the same point.
  // Returning now also keeps len out of the divisions below.
  if (len == 0) return put(x1, y1, 255);
  // This is 255 / len in 32.32 fixed point, rounded to nearest. For len 4 it stands for 63.75.
  const uint64_t recip = ((uint64_t{255} << 32) + static_cast<uint64_t>(len) / 2) / static_cast<uint64_t>(len);
  // Turns a distance of r out of len into a coverage from 0 to 255, rounded to nearest. With len
  // 4, r = 1 gives 63.75, so 64, and r = 3 gives 191.25, so 191.
  auto coverage = [&](int64_t r) {
    const U128 v = (static_cast<U128>(r) * recip + (U128{1} << 31)) >> 32;
    return v >= 255 ? 255u : static_cast<uint32_t>(v);
  };
  for (int64_t k = 0; k <= len; ++k) {
    // The exact minor position is q + rem / len, computed afresh from k so that no error builds up
    // along the line.
    const int64_t q = k * rise / len, rem = k * rise % len;
    const int64_t a = (xMajor ? x1 : y1) + k, b = (xMajor ? y1 : x1) + sgn * q;
    auto plot = [&](int64_t bb, uint32_t cov) { xMajor ? put(a, bb, cov) : put(bb, a, cov); };
    if (antiAlias) {
      // The pixel nearer the whole step q gets the share len - rem and its neighbour gets rem.
      // With rem 0 the position is exact, and the neighbour is left out.
      plot(b, coverage(len - rem));
      if (rem != 0) plot(b + sgn, coverage(rem));
    } else {
      // Exactly half way moves on to the next minor coordinate. For (0,0) to (4,2), k = 1 gives q
      // = 0 and rem = 2, and 4 >= 4 selects row 1.
      plot(2 * rem >= len ? b + sgn : b, 255);
    }
  }
}

// Alpha sits in the low byte of a pixel, so setting that byte to 0xFF makes the noise opaque.
// Otherwise alpha is random as well.
void Noise(RasterBitmap& bmp, std::mt19937& rng, bool opaque) {
  for (int y = 0; y < bmp.Height(); ++y) {
    for (int x = 0; x < bmp.Width(); ++x) bmp.Row(y)[x] = static_cast<uint32_t>(rng()) | (opaque ? 0xFFu : 0u);
  }
}

// A failed ASSERT leaves only this helper, so the calling test goes on with its next round. The
// name in what tells the failures apart.
void ExpectSamePixels(const RasterBitmap& a, const RasterBitmap& b, const char* what) {
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) ASSERT_EQ(a.Row(y)[x], b.Row(y)[x]) << what << " at " << x << "," << y;
  }
}

// The slope of one half puts every odd column on an exact tie, which pins the rounding rule:
// column 1 goes to row 1 and column 3 to row 2.
TEST(RasterLineTest, AliasedLineStepsAndIncludesBothEnds) {
  RasterMemBitmap bmp(6, 4);
  Fill(bmp, kWhite);
  RasterLine(bmp, 0, 0, 4, 2, kBlack, 1.0f, kRasterCopy, false);
  const int expected[4][6] = {{255, 0, 0, 0, 0, 0},
                              {0, 255, 255, 0, 0, 0},
                              {0, 0, 0, 255, 255, 0},
                              {0, 0, 0, 0, 0, 0}};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) EXPECT_EQ(Ink(bmp, x, y), expected[y][x]) << x << "," << y;
  }
  // The same line drawn backwards lights the same pixels; a single point lights one pixel.
  RasterMemBitmap back(6, 4);
  Fill(back, kWhite);
  RasterLine(back, 4, 2, 0, 0, kBlack, 1.0f, kRasterCopy, false);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) EXPECT_EQ(Ink(back, x, y), expected[y][x]);
  }
  Fill(back, kWhite);
  // The point is the last column and last row of the bitmap, so this also covers the far edge of
  // the clipping range.
  RasterLine(back, 5, 3, 5, 3, kBlack, 1.0f, kRasterCopy, false);
  EXPECT_EQ(TotalInk(back), 255);
  EXPECT_EQ(Ink(back, 5, 3), 255);
}

// The line falls a quarter of a row per column, so column 1 splits 255 into 191 and 64. Column 2
// lies half way, and 127.5 rounds up in both rows, so its two values add up to 256.
TEST(RasterLineTest, AntiAliasedCoverageSplitsBetweenRows) {
  RasterMemBitmap bmp(5, 2);
  Fill(bmp, kWhite);
  RasterLine(bmp, 0, 0, 4, 1, kBlack, 1.0f, kRasterCopy, true);
  const int expected[2][5] = {{255, 191, 128, 64, 0}, {0, 64, 128, 191, 255}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(Ink(bmp, x, y), expected[y][x]) << x << "," << y;
  }
}

TEST(RasterLineTest, AntiAliasedLinesAreSymmetric) {
  struct Ends {
    int x1, y1, x2, y2;
  };
  // One x-major line, one y-major line and one exact diagonal.
  for (const Ends& e : {Ends{1, 2, 17, 9}, Ends{3, 1, 8, 14}, Ends{2, 2, 15, 15}}) {
    RasterMemBitmap a(20, 17), reversed(20, 17), mirrored(20, 17);
    Fill(a, kWhite);
    Fill(reversed, kWhite);
    Fill(mirrored, kWhite);
    RasterLine(a, e.x1, e.y1, e.x2, e.y2, kBlack, 1.0f, kRasterCopy, true);
    RasterLine(reversed, e.x2, e.y2, e.x1, e.y1, kBlack, 1.0f, kRasterCopy, true);
    // Mirroring maps column x to 19 - x on a bitmap 20 wide, so the end points and the pixel
    // lookup below must use the same 19.
    RasterLine(mirrored, 19 - e.x1, e.y1, 19 - e.x2, e.y2, kBlack, 1.0f, kRasterCopy, true);
    EXPECT_EQ(Ink(a, e.x1, e.y1), 255);
    EXPECT_EQ(Ink(a, e.x2, e.y2), 255);
    for (int y = 0; y < 17; ++y) {
      for (int x = 0; x < 20; ++x) {
        ASSERT_EQ(Ink(a, x, y), Ink(reversed, x, y)) << x << "," << y;
        ASSERT_EQ(Ink(a, x, y), Ink(mirrored, 19 - x, y)) << x << "," << y;
      }
    }
  }
}

// Both lines have the same shape, shifted by (7, 3). The clipped line has to enter the small
// bitmap at the fraction the whole line has there; starting afresh at the edge would shift its
// steps.
TEST(RasterLineTest, ClippedLinesLightTheSamePixelsAsUnclipped) {
  // A line running off a small bitmap must match the same line drawn whole on a larger one.
  for (bool aa : {false, true}) {
    RasterMemBitmap small(6, 6), large(40, 40);
    Fill(small, kWhite);
    Fill(large, kWhite);
    RasterLine(small, -7, -3, 12, 9, kBlack, 1.0f, kRasterCopy, aa);
    RasterLine(large, 0, 0, 19, 12, kBlack, 1.0f, kRasterCopy, aa);
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 6; ++x) ASSERT_EQ(Ink(small, x, y), Ink(large, x + 7, y + 3)) << aa;
    }
  }
  // Far-off coordinates finish at once and draw only the visible part.
  RasterMemBitmap bmp(8, 8);
  Fill(bmp, kWhite);
  // The ends are 4,000,000,000 apart, which does not fit in a 32-bit int. The total after it shows
  // that row 3 is the only one drawn.
  RasterLine(bmp, -2000000000, 3, 2000000000, 3, kBlack, 1.0f, kRasterCopy, true);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(Ink(bmp, x, 3), 255);
  EXPECT_EQ(TotalInk(bmp), 8 * 255);
  const float inf = std::numeric_limits<float>::infinity();
  RasterLineF(bmp, 0.0f, 0.0f, inf, 1e30f, kBlack, 1.0f, kRasterCopy, true);
  RasterLineF(bmp, -1e30f, 1e30f, 1e30f, -1e30f, kBlack, 1.0f, kRasterCopy, true);
}

TEST(RasterLineTest, ManyLinesMatchThePlainForm) {
  // Short and long lines in every direction, partly off the bitmap, with every mode, several
  // weights and colours (opaque and not), over opaque and over mixed destinations.
  std::mt19937 rng(7);
  RasterMemBitmap bmp(61, 47), expected(61, 47);
  const uint32_t modes[] = {kRasterCopy, kRasterAlpha, kRasterAdd, kRasterDodge};
  for (int round = 0; round < 8; ++round) {
    // Both bitmaps start each round from the same noise and collect 300 lines before they are
    // compared, so the order of drawing matters as well.
    Noise(bmp, rng, round % 2 == 0);
    RasterCopy(expected, bmp);
    for (int i = 0; i < 300; ++i) {
      const int reach = i % 3 == 0 ? 90 : 8;
      // The cast comes before the subtraction because rng() is unsigned: 0 must become -10, not
      // wrap round. Starts range over -10..69 and -10..55 on a 61 by 47 bitmap.
      const int x1 = static_cast<int>(rng() % 80) - 10, y1 = static_cast<int>(rng() % 66) - 10;
      // With reach 8 the remainder of 17 gives -8..8, and with reach 90 it gives -90..90.
      const int x2 = x1 + static_cast<int>(rng() % (2 * reach + 1)) - reach;
      const int y2 = y1 + static_cast<int>(rng() % (2 * reach + 1)) - reach;
      const uint32_t pixel = static_cast<uint32_t>(rng()) | (i % 4 == 0 ? 0u : 0xFFu);
      const float weight = i % 5 == 0 ? 0.4f : 1.0f;
      const uint32_t mode = modes[i % 4];
      const bool aa = i % 7 != 0;
      RasterLine(bmp, x1, y1, x2, y2, pixel, weight, mode, aa);
      ReferenceLine(expected, x1, y1, x2, y2, pixel, weight, mode, aa);
    }
    ExpectSamePixels(bmp, expected, "line");
  }
}

TEST(RasterLineTest, PolylineDrawsEachLineInTurn) {
  // A trace-like polyline (one point a column, steep and flat steps, some points off the
  // bitmap) lights what its lines drawn one by one light, shared points blended twice.
  std::mt19937 rng(3);
  RasterMemBitmap bmp(70, 40), expected(70, 40);
  for (uint32_t mode : {kRasterAlpha, kRasterCopy, kRasterAdd}) {
    for (const uint32_t pixel : {RasterPack(255, 40, 80, 120), RasterPack(150, 200, 10, 60)}) {
      Noise(bmp, rng, mode != kRasterCopy);
      RasterCopy(expected, bmp);
      std::vector<int> xs, ys;
      // One point for each column from -3 to 72 makes 76 points and 75 lines, entering and leaving
      // the 70-pixel width. Heights from -4 to 43 also pass the top and bottom edges.
      for (int x = -3; x < 73; ++x) {
        xs.push_back(x);
        ys.push_back(static_cast<int>(rng() % 48) - 4);
      }
      RasterPolyline(bmp, xs.data(), ys.data(), static_cast<int>(xs.size()), pixel, 1.0f, mode, true);
      for (size_t i = 0; i + 1 < xs.size(); ++i)
        ReferenceLine(expected, xs[i], ys[i], xs[i + 1], ys[i + 1], pixel, 1.0f, mode, true);
      ExpectSamePixels(bmp, expected, "polyline");
    }
  }
}

TEST(RasterLineTest, WeightAndModeApplyToLines) {
  RasterMemBitmap bmp(3, 1);
  Fill(bmp, kWhite);
  RasterLine(bmp, 0, 0, 2, 0, kBlack, 0.25f, kRasterAlpha, false);
  // A quarter of black over white leaves 255 * 0.75 = 191.25, stored as 191.
  EXPECT_EQ(RasterGetPixel(bmp, 1, 0), RasterPack(255, 191, 191, 191));
  Fill(bmp, RasterPack(255, 10, 10, 10));
  RasterLine(bmp, 0, 0, 2, 0, RasterPack(255, 20, 0, 0), 1.0f, kRasterAdd, true);
  // Only red grows, from 10 to 30. Alpha stays at its ceiling of 255.
  EXPECT_EQ(RasterGetPixel(bmp, 2, 0), RasterPack(255, 30, 10, 10));
}

TEST(RasterBezierTest, EndsApexAndMirrorSymmetry) {
  RasterMemBitmap bmp(25, 20), mirrored(25, 20);
  Fill(bmp, kWhite);
  Fill(mirrored, kWhite);
  RasterQuadBezier(bmp, 2.0f, 18.0f, 12.0f, -2.0f, 22.0f, 18.0f, kBlack, 1.0f, kRasterCopy, true,
                   0.0f);
  RasterQuadBezier(mirrored, 22.0f, 18.0f, 12.0f, -2.0f, 2.0f, 18.0f, kBlack, 1.0f, kRasterCopy,
                   true, 0.0f);
  EXPECT_EQ(Ink(bmp, 2, 18), 255);
  EXPECT_EQ(Ink(bmp, 22, 18), 255);
  EXPECT_GE(Ink(bmp, 12, 8), 200);  // the curve's apex is at (12, 8)
  EXPECT_EQ(Ink(bmp, 12, 12), 0);   // inside the arch: untouched
  EXPECT_EQ(Ink(bmp, 12, 18), 0);   // the chord is not drawn
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 25; ++x) {
      // Curve points are floating point, so one level of difference is allowed between the two
      // halves and between the two directions.
      ASSERT_LE(std::abs(Ink(bmp, x, y) - Ink(bmp, 24 - x, y)), 1) << x << "," << y;
      ASSERT_LE(std::abs(Ink(bmp, x, y) - Ink(mirrored, x, y)), 1) << x << "," << y;
    }
  }
}

// A tolerance of 0 selects the default, which must give the same pixels as 0.25.
TEST(RasterBezierTest, ToleranceSetsFlatness) {
  RasterMemBitmap fine(25, 20), coarse(25, 20), byDefault(25, 20);
  Fill(fine, kWhite);
  Fill(coarse, kWhite);
  Fill(byDefault, kWhite);
  RasterQuadBezier(byDefault, 2, 18, 12, -2, 22, 18, kBlack, 1.0f, kRasterCopy, true, 0.0f);
  RasterQuadBezier(fine, 2, 18, 12, -2, 22, 18, kBlack, 1.0f, kRasterCopy, true, 0.25f);
  RasterQuadBezier(coarse, 2, 18, 12, -2, 22, 18, kBlack, 1.0f, kRasterCopy, true, 1000.0f);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 25; ++x) ASSERT_EQ(Ink(fine, x, y), Ink(byDefault, x, y));
  }
  // With a huge tolerance the curve is one straight chord.
  EXPECT_EQ(Ink(coarse, 12, 18), 255);
  EXPECT_EQ(Ink(coarse, 12, 8), 0);
}

TEST(RasterBezierTest, JointsAreBlendedOnce) {
  // A straight "curve" cut into many segments, in a half-transparent colour: every pixel of the
  // row must get the same single blend, joints included.
  RasterMemBitmap bmp(21, 11);
  Fill(bmp, kWhite);
  RasterQuadBezier(bmp, 0.0f, 5.0f, 10.0f, 5.0f, 20.0f, 5.0f, RasterPack(128, 0, 0, 0), 1.0f,
                   kRasterAlpha, true, 0.001f);
  // Half-transparent black takes white from 255 to 127. A joint blended a second time would fall
  // to about 63.
  for (int x = 0; x <= 20; ++x) EXPECT_EQ(RasterGetPixel(bmp, x, 5), RasterPack(255, 127, 127, 127));
  EXPECT_EQ(TotalInk(bmp), 21 * 128);
  // Degenerate and non-finite input draws nothing and does not fail.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  RasterQuadBezier(bmp, nan, 0, 1, 1, 2, 2, kBlack, 1.0f, kRasterCopy, true, 0.0f);
  RasterQuadBezier(bmp, -1e30f, -1e30f, 1e30f, 5, 1e30f, 1e30f, kBlack, 1.0f, kRasterCopy, true,
                   0.0f);
}

// The triangles share the diagonal from (8,0) to (0,8). In add mode a pixel claimed by both would
// read 200 and one claimed by neither 0, so 100 throughout proves the edge has one owner. Column 8
// and row 8 stay empty because the right and bottom edges are not filled.
TEST(RasterShapeTest, TrianglesSharingAnEdgeDoNotOverlap) {
  RasterMemBitmap bmp(10, 10);
  Fill(bmp, kBlack);
  const uint32_t add = RasterPack(255, 100, 0, 0);
  RasterFillTriangle(bmp, 0, 0, 8, 0, 0, 8, add, 1.0f, kRasterAdd);
  RasterFillTriangle(bmp, 8, 0, 8, 8, 0, 8, add, 1.0f, kRasterAdd);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      const uint32_t expected = x < 8 && y < 8 ? 100u : 0u;
      ASSERT_EQ(RasterRed(RasterGetPixel(bmp, x, y)), expected) << x << "," << y;
    }
  }
}

TEST(RasterShapeTest, ConvexPolygonEitherWinding) {
  // The corners span 1 to 7 and 1 to 5, and the far edges are left out, so 6 by 4 pixels are
  // filled. The second list has the same corners in the opposite order.
  const int xs[] = {1, 7, 7, 1}, ys[] = {1, 1, 5, 5};
  const int rxs[] = {1, 1, 7, 7}, rys[] = {1, 5, 5, 1};
  RasterMemBitmap a(9, 7), b(9, 7);
  Fill(a, kWhite);
  Fill(b, kWhite);
  RasterFillConvexPolygon(a, xs, ys, 4, kBlack, 1.0f, kRasterCopy);
  RasterFillConvexPolygon(b, rxs, rys, 4, kBlack, 1.0f, kRasterCopy);
  EXPECT_EQ(TotalInk(a), 6 * 4 * 255);
  EXPECT_EQ(Ink(a, 1, 1), 255);
  EXPECT_EQ(Ink(a, 6, 4), 255);
  EXPECT_EQ(Ink(a, 7, 4), 0);
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 9; ++x) ASSERT_EQ(Ink(a, x, y), Ink(b, x, y));
  }
  // Fewer than three corners, or no area, draw nothing; far-off corners are cut to the bitmap.
  Fill(a, kWhite);
  RasterFillConvexPolygon(a, xs, ys, 2, kBlack, 1.0f, kRasterCopy);
  // Three corners on one diagonal enclose no area.
  const int lx[] = {0, 4, 8}, ly[] = {0, 4, 8};
  RasterFillConvexPolygon(a, lx, ly, 3, kBlack, 1.0f, kRasterCopy);
  EXPECT_EQ(TotalInk(a), 0);
  RasterFillTriangle(a, -2000000000, -2000000000, 2000000000, -2000000000, 0, 2000000000, kBlack,
                     1.0f, kRasterCopy);
  EXPECT_EQ(Ink(a, 4, 3), 255);
}

TEST(RasterShapeTest, CirclesAndArcs) {
  RasterMemBitmap bmp(11, 11);
  Fill(bmp, kWhite);
  RasterFillCircle(bmp, 5, 5, 3, kBlack, 1.0f, kRasterCopy);
  int count = 0;
  for (int y = 0; y < 11; ++y) {
    for (int x = 0; x < 11; ++x) {
      const int dx = x - 5, dy = y - 5;
      const int expected = dx * dx + dy * dy <= 9 ? 255 : 0;
      ASSERT_EQ(Ink(bmp, x, y), expected) << x << "," << y;
      count += expected != 0;
    }
  }
  // Rows of 1, 5, 5, 7, 5, 5 and 1 pixels make 29. The count guards the expectation in the loop
  // above.
  EXPECT_EQ(count, 29);

  for (bool aa : {false, true}) {
    Fill(bmp, kWhite);
    RasterCircle(bmp, 5, 5, 4, kBlack, 1.0f, kRasterCopy, aa);
    EXPECT_EQ(Ink(bmp, 9, 5), 255) << aa;
    EXPECT_EQ(Ink(bmp, 5, 1), 255) << aa;
    EXPECT_EQ(Ink(bmp, 5, 5), 0) << aa;
    for (int y = 0; y < 11; ++y) {
      for (int x = 0; x < 11; ++x) {
        // Left-right mirroring and swapping x with y together produce all eight symmetries of the
        // circle.
        ASSERT_EQ(Ink(bmp, x, y), Ink(bmp, 10 - x, y));
        ASSERT_EQ(Ink(bmp, x, y), Ink(bmp, y, x));
      }
    }
    // A quarter arc clockwise from 12 o'clock to 3 o'clock lights only the top-right quarter.
    Fill(bmp, kWhite);
    RasterArc(bmp, 5, 5, 4, 0.0, std::numbers::pi / 2, kBlack, 1.0f, kRasterCopy, aa);
    EXPECT_EQ(Ink(bmp, 5, 1), 255) << aa;
    EXPECT_EQ(Ink(bmp, 9, 5), 255) << aa;
    EXPECT_GT(Ink(bmp, 8, 2), 0) << aa;
    for (int y = 0; y < 11; ++y) {
      for (int x = 0; x < 11; ++x) {
        // Column 5 and row 5 belong to the quarter, since the arc's two ends lie on them.
        if (x < 5 || y > 5) {
          ASSERT_EQ(Ink(bmp, x, y), 0) << x << "," << y;
        }
      }
    }
  }
}

TEST(RasterShapeTest, RoundRectOutlineDrawsEachPixelOnce) {
  RasterMemBitmap bmp(12, 10);
  for (int radius : {0, 3}) {
    Fill(bmp, kBlack);
    RasterRoundRect(bmp, 1, 1, 10, 8, radius, RasterPack(255, 100, 0, 0), 1.0f, kRasterAdd);
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 12; ++x) {
        const uint32_t r = RasterRed(RasterGetPixel(bmp, x, y));
        // A pixel shared by two sides, or by a side and a corner arc, would read 200 if it were
        // drawn twice.
        ASSERT_TRUE(r == 0 || r == 100) << x << "," << y << " radius " << radius;
      }
    }
    EXPECT_EQ(RasterRed(RasterGetPixel(bmp, 5, 1)), 100u);  // top edge
    EXPECT_EQ(RasterRed(RasterGetPixel(bmp, 10, 4)), 100u);  // right edge
    EXPECT_EQ(RasterRed(RasterGetPixel(bmp, 5, 8)), 100u);  // bottom edge
    EXPECT_EQ(RasterRed(RasterGetPixel(bmp, 5, 4)), 0u);  // inside
    EXPECT_EQ(RasterRed(RasterGetPixel(bmp, 1, 1)), radius == 0 ? 100u : 0u);  // corner
  }
}

}  // namespace
