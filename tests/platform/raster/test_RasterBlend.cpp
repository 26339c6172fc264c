// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Bitmaps, blits with every mode and weight, clipping, clear, fills and single pixels.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/raster/RasterBitmap.h"
#include "platform/raster/RasterDraw.h"
#include "platform/raster/RasterPixelOps.h"

namespace {

// Checks the pixel drawing functions by painting small bitmaps and reading single pixels back. A
// table of worked blends first pins down what one pixel becomes in the copy, alpha, add and dodge
// modes, through blit, put-pixel and fill alike. The longer row tests then take RasterPutPixel, or
// Solid::Apply for coverage, as their reference and require whole rows to match it exactly, so
// they mean little while the table fails. Clipping, clearing, scaling and rotation use marked
// pixels that show where each one landed.
constexpr uint32_t P(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return RasterPack(a, r, g, b); }

void Fill(RasterBitmap& bmp, uint32_t pixel) {
  for (int y = 0; y < bmp.Height(); ++y) {
    for (int x = 0; x < bmp.Width(); ++x) bmp.Row(y)[x] = pixel;
  }
}

TEST(RasterBitmapTest, PackingIsArgbBytesInMemory) {
  const uint32_t p = P(0x11, 0x22, 0x33, 0x44);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&p);
  EXPECT_EQ(bytes[0], 0x11);  // A
  EXPECT_EQ(bytes[1], 0x22);  // R
  EXPECT_EQ(bytes[2], 0x33);  // G
  EXPECT_EQ(bytes[3], 0x44);  // B
  // The same value as a number: alpha sits in the lowest byte and blue in the highest. Together
  // with the byte checks this holds only on a little-endian machine, and it is why the mask
  // 0xFFFFFF00 further down keeps colour and drops alpha.
  EXPECT_EQ(p, 0x11u + 0x22u * 256u + 0x33u * 65536u + 0x44u * 16777216u);
  EXPECT_EQ(RasterAlpha(p), 0x11u);
  EXPECT_EQ(RasterRed(p), 0x22u);
  EXPECT_EQ(RasterGreen(p), 0x33u);
  EXPECT_EQ(RasterBlue(p), 0x44u);
}

TEST(RasterBitmapTest, MemoryBitmapRowsAlignAndResizeKeepsPixels) {
  RasterMemBitmap bmp(5, 3);
  EXPECT_EQ(bmp.Width(), 5);
  EXPECT_EQ(bmp.Height(), 3);
  // Rows are padded: width 5 has a span of 8 pixels and width 9 a span of 12, so code that walks
  // the memory has to step by RowSpan(), not by Width().
  EXPECT_EQ(bmp.RowSpan(), 8);
  EXPECT_EQ(RasterGetPixel(bmp, 4, 2), 0u);  // starts transparent
  bmp.Row(2)[4] = 7;
  bmp.Row(0)[0] = 9;
  // Growing changes the span from 8 to 12, so rows have to move. Column 4 of row 2 was at index 2
  // * 8 + 4 = 20, which in the new layout would be column 8 of row 1.
  ASSERT_TRUE(bmp.Resize(9, 4));
  EXPECT_EQ(bmp.RowSpan(), 12);
  EXPECT_EQ(RasterGetPixel(bmp, 4, 2), 7u);
  EXPECT_EQ(RasterGetPixel(bmp, 0, 0), 9u);
  EXPECT_EQ(RasterGetPixel(bmp, 8, 3), 0u);
  ASSERT_TRUE(bmp.Resize(1, 1));
  EXPECT_EQ(RasterGetPixel(bmp, 0, 0), 9u);

  RasterMemBitmap scratch(0, 0);
  EXPECT_TRUE(scratch.IsEmpty());
  RasterSysBitmap src(3, 2);
  EXPECT_EQ(src.RowSpan(), 3);
  src.Row(1)[2] = 5;
  // The empty target takes on the source's size as part of the copy.
  ASSERT_TRUE(RasterCopy(scratch, src));
  EXPECT_EQ(scratch.Width(), 3);
  EXPECT_EQ(scratch.Height(), 2);
  EXPECT_EQ(RasterGetPixel(scratch, 2, 1), 5u);
}

TEST(RasterBitmapTest, AbsurdSizesGiveEmptyBitmaps) {
  EXPECT_TRUE(RasterMemBitmap(-3, 4).IsEmpty());
  EXPECT_TRUE(RasterMemBitmap(kRasterMaxDimension + 1, 1).IsEmpty());
  RasterSysBitmap sys(1, -1);
  EXPECT_TRUE(sys.IsEmpty());
  EXPECT_EQ(sys.Pixels(), nullptr);
  RasterMemBitmap bmp(2, 2);
  // A refused size returns false and leaves the old bitmap in place, so the width is still 2.
  EXPECT_FALSE(bmp.Resize(-1, 2));
  EXPECT_EQ(bmp.Width(), 2);
  // Drawing on empty bitmaps is harmless.
  RasterFillRect(sys, 0, 0, 5, 5, P(255, 1, 2, 3), 1.0f, kRasterCopy);
  RasterBlit(sys, bmp, 0, 0, 0, 0, 2, 2, 1.0f, kRasterCopy);
}

// One source pixel over one destination pixel, for every mode and a few weights. Expected values
// follow the kit's integer rules: f = round(source alpha * weight), results rounded to nearest.
struct BlendCase {
  // Becomes the last part of the test's name through the lambda below, so it must be unique and
  // made of letters and digits.
  const char* name;
  uint32_t dst;
  uint32_t src;
  float weight;
  uint32_t mode;
  // Must match exactly. Over a destination that is not opaque, colours are weighted by alpha and
  // divided by the resulting alpha: in AlphaOntoPartial that alpha is 128 + 100 * 127 / 255 = 178,
  // and red is (200 * 128 + 100 * 49.8) / 177.8 = 172.
  uint32_t expected;
};

class RasterBlendModes : public testing::TestWithParam<BlendCase> {};

const uint32_t kDst = P(255, 100, 50, 200);
// In alpha mode at full weight f is 128, so over kDst red becomes 100 + (200 - 100) * 128 / 255 =
// 150, and green falls from 50 to 30.
const uint32_t kSrc = P(128, 200, 10, 40);

// Copy mixes all four channels by the weight alone: 0.25 is 64 of 255, so alpha goes from 255 to
// 255 - 127 * 64 / 255 = 223. Dodge caps its quotient at 255 before mixing by f: in DodgeFull, red
// 100 * 255 / (255 - 200) is capped to 255, then 100 + 155 * 128 / 255 = 178. A source channel of
// 255 makes that divisor zero, and DodgeBlackStaysBlack fixes the answer for a zero destination.
INSTANTIATE_TEST_SUITE_P(
    Cases, RasterBlendModes,
    testing::Values(
        BlendCase{"CopyFull", kDst, kSrc, 1.0f, kRasterCopy, kSrc},
        BlendCase{"CopyQuarter", kDst, kSrc, 0.25f, kRasterCopy, P(223, 125, 40, 160)},
        BlendCase{"CopyZeroWeight", kDst, kSrc, 0.0f, kRasterCopy, kDst},
        BlendCase{"CopyTransparentOverwrites", kDst, P(0, 1, 2, 3), 1.0f, kRasterCopy,
                  P(0, 1, 2, 3)},
        BlendCase{"AlphaFull", kDst, kSrc, 1.0f, kRasterAlpha, P(255, 150, 30, 120)},
        BlendCase{"AlphaHalf", kDst, kSrc, 0.5f, kRasterAlpha, P(255, 125, 40, 160)},
        BlendCase{"AlphaOpaqueQuarter", kDst, P(255, 0, 0, 0), 0.25f, kRasterAlpha,
                  P(255, 75, 37, 150)},
        BlendCase{"AlphaTransparentShowsBelow", kDst, P(0, 1, 2, 3), 1.0f, kRasterAlpha, kDst},
        BlendCase{"AlphaOntoTransparent", P(0, 0, 0, 0), kSrc, 1.0f, kRasterAlpha, kSrc},
        BlendCase{"AlphaOntoPartial", P(100, 100, 50, 200), kSrc, 1.0f, kRasterAlpha,
                  P(178, 172, 21, 85)},
        BlendCase{"AddFull", kDst, kSrc, 1.0f, kRasterAdd, P(255, 200, 55, 220)},
        BlendCase{"AddSaturates", kDst, P(255, 200, 250, 100), 1.0f, kRasterAdd,
                  P(255, 255, 255, 255)},
        BlendCase{"AddHalfOpaque", kDst, P(255, 100, 100, 100), 0.5f, kRasterAdd,
                  P(255, 150, 100, 250)},
        BlendCase{"DodgeFull", kDst, kSrc, 1.0f, kRasterDodge, P(255, 178, 51, 219)},
        BlendCase{"DodgeOpaque", kDst, P(255, 128, 0, 255), 1.0f, kRasterDodge,
                  P(255, 201, 50, 255)},
        BlendCase{"DodgeBlackStaysBlack", P(255, 0, 0, 0), P(255, 255, 255, 255), 1.0f,
                  kRasterDodge, P(255, 0, 0, 0)},
        BlendCase{"FilterBitIgnoredByPlainBlit", kDst, kSrc, 1.0f, kRasterAlpha | kRasterFilter,
                  P(255, 150, 30, 120)}),
    [](const testing::TestParamInfo<BlendCase>& p) { return std::string(p.param.name); });

TEST_P(RasterBlendModes, BlitPutPixelAndFillAgree) {
  const BlendCase& c = GetParam();
  RasterMemBitmap src(1, 1);
  src.Row(0)[0] = c.src;

  RasterMemBitmap dst(1, 1);
  dst.Row(0)[0] = c.dst;
  RasterBlit(dst, src, 0, 0, 0, 0, 1, 1, c.weight, c.mode);
  EXPECT_EQ(RasterGetPixel(dst, 0, 0), c.expected) << "blit";

  // Each call blends over what is there, so the destination is put back before the next one.
  dst.Row(0)[0] = c.dst;
  RasterPutPixel(dst, 0, 0, c.src, c.weight, c.mode);
  EXPECT_EQ(RasterGetPixel(dst, 0, 0), c.expected) << "put pixel";

  dst.Row(0)[0] = c.dst;
  RasterFillRect(dst, 0, 0, 1, 1, c.src, c.weight, c.mode);
  EXPECT_EQ(RasterGetPixel(dst, 0, 0), c.expected) << "fill";
}

TEST(RasterBlitTest, ClipsToBothBitmapsAndMovesTheOtherOrigin) {
  RasterMemBitmap src(4, 4);
  for (int y = 0; y < 4; ++y) {
    // Red holds the column and green the row, so a pixel read back tells which source pixel it
    // came from. Blue is 0 here and 9 in the background, so the two cannot be confused.
    for (int x = 0; x < 4; ++x) src.Row(y)[x] = P(255, static_cast<uint32_t>(x), static_cast<uint32_t>(y), 0);
  }
  const uint32_t bg = P(255, 9, 9, 9);
  RasterMemBitmap dst(5, 5);

  // Destination partly left of and above the bitmap: source origin moves by the same amount.
  Fill(dst, bg);
  // One column and two rows are cut off, leaving a 3 x 2 area whose first pixel comes from source
  // column 1, row 2.
  RasterBlit(dst, src, -1, -2, 0, 0, 4, 4, 1.0f, kRasterCopy);
  EXPECT_EQ(RasterGetPixel(dst, 0, 0), src.Row(2)[1]);
  EXPECT_EQ(RasterGetPixel(dst, 2, 1), src.Row(3)[3]);
  EXPECT_EQ(RasterGetPixel(dst, 3, 0), bg);
  EXPECT_EQ(RasterGetPixel(dst, 0, 2), bg);

  // Source area partly outside the source: destination origin moves.
  Fill(dst, bg);
  // Source column -1 does not exist, so drawing starts at destination column 2 instead of 1. Rows
  // 2 and 3 are the last two of the source, so only two of the three rows asked for are drawn.
  RasterBlit(dst, src, 1, 1, -1, 2, 3, 3, 1.0f, kRasterCopy);
  EXPECT_EQ(RasterGetPixel(dst, 1, 1), bg);
  EXPECT_EQ(RasterGetPixel(dst, 2, 1), src.Row(2)[0]);
  EXPECT_EQ(RasterGetPixel(dst, 3, 2), src.Row(3)[1]);
  EXPECT_EQ(RasterGetPixel(dst, 2, 3), bg);  // source row 4 does not exist

  // Running off the right and bottom edges, and entirely outside.
  Fill(dst, bg);
  RasterBlit(dst, src, 3, 4, 0, 0, 4, 4, 1.0f, kRasterCopy);
  EXPECT_EQ(RasterGetPixel(dst, 4, 4), src.Row(0)[1]);
  EXPECT_EQ(RasterGetPixel(dst, 2, 4), bg);
  RasterBlit(dst, src, 9, 0, 0, 0, 4, 4, 1.0f, kRasterCopy);
  // A negative width draws nothing; it does not mirror the image.
  RasterBlit(dst, src, 0, 0, 0, 0, -4, 4, 1.0f, kRasterCopy);
  // Moving the source origin by the amount cut off gives 2147483647 + 2147483647, which does not
  // fit a 32-bit int, so the clipping sums need a wider type or an early way out.
  RasterBlit(dst, src, -2147483647, -2147483647, 2147483647, 0, 2147483647, 4, 1.0f, kRasterCopy);
  EXPECT_EQ(RasterGetPixel(dst, 0, 0), bg);
}

TEST(RasterBlitTest, WeightedRowsOfManyPixels) {
  // A wide blit goes through the row kernels; every pixel gets the single-pixel result.
  RasterMemBitmap src(37, 2), dst(37, 2);
  Fill(src, kSrc);
  for (uint32_t mode : {kRasterCopy, kRasterAlpha, kRasterAdd, kRasterDodge}) {
    for (float w : {1.0f, 0.25f}) {
      Fill(dst, kDst);
      RasterBlit(dst, src, 0, 0, 0, 0, 37, 2, w, mode);
      RasterMemBitmap one(1, 1);
      one.Row(0)[0] = kDst;
      RasterPutPixel(one, 0, 0, kSrc, w, mode);
      // Row 1 is compared rather than row 0, so the step from one row to the next is tested as
      // well.
      for (int x = 0; x < 37; ++x) ASSERT_EQ(dst.Row(1)[x], one.Row(0)[0]) << mode << " " << w;
    }
  }
}

TEST(RasterBlitTest, MixedAlphaRowsMatchSinglePixels) {
  // Rows mixing transparent, opaque and partial pixels, over opaque and non-opaque destinations,
  // take grouped fast paths; each pixel must still equal its single-pixel blend.
  const int n = 23;
  RasterMemBitmap src(n, 1), dst(n, 1), expected(n, 1);
  // Four transparent and four opaque pixels in a row can fill whole groups, while the second half
  // mixes kinds within a group. The pattern starts again at x = 16.
  const uint32_t alphas[] = {0, 0, 0, 0, 255, 255, 255, 255, 7, 128, 254, 1, 0, 255, 60, 0};
  for (int x = 0; x < n; ++x) {
    // With x at most 22 the products stay within a byte: 22 * 11 = 242 here, and 22 * 9 = 198 for
    // the destination.
    src.Row(0)[x] = RasterPack(alphas[x % 16], static_cast<uint32_t>(x * 11), 200,
                               static_cast<uint32_t>(255 - x));
  }
  for (uint32_t dstAlpha : {255u, 0u, 90u}) {
    // At 0.6 an opaque source pixel has f = 153, so it can no longer be handled as a plain
    // overwrite.
    for (float w : {1.0f, 0.6f}) {
      for (int x = 0; x < n; ++x) {
        // For the destination alphas 0 and 90 this puts a single opaque pixel inside a group, so a
        // shortcut chosen from one pixel of the group would show up as a mismatch.
        const uint32_t a = x == 9 ? 255u : dstAlpha;  // one odd pixel among the rest
        dst.Row(0)[x] = expected.Row(0)[x] = RasterPack(a, 30, static_cast<uint32_t>(x * 9), 77);
        RasterPutPixel(expected, x, 0, src.Row(0)[x], w, kRasterAlpha);
      }
      RasterBlit(dst, src, 0, 0, 0, 0, n, 1, w, kRasterAlpha);
      for (int x = 0; x < n; ++x) {
        ASSERT_EQ(dst.Row(0)[x], expected.Row(0)[x]) << x << " dst alpha " << dstAlpha << " w " << w;
      }
    }
  }
}

TEST(RasterBlitTest, LongRandomAlphaRowsMatchSinglePixels) {
  // Long rows at every start offset go through the widest kernel the processor has and its
  // tails: runs of transparent, opaque and partial pixels, over opaque and mixed destinations.
  std::mt19937 rng(11);
  const int n = 203;
  RasterMemBitmap src(n, 1), dst(n, 1), expected(n, 1);
  for (int round = 0; round < 40; ++round) {
    for (int x = 0; x < n; ++x) {
      // Runs of nine pixels, shifted by one run each round. In round 0, columns 0 to 8 are
      // transparent, 9 to 17 opaque and 18 to 35 have random alpha, since kinds 2 and 3 are
      // treated alike.
      const uint32_t kind = (static_cast<uint32_t>(x) / 9 + static_cast<uint32_t>(round)) % 4;
      const uint32_t a = kind == 0 ? 0u : kind == 1 ? 255u : static_cast<uint32_t>(rng() % 256);
      src.Row(0)[x] = (static_cast<uint32_t>(rng()) & 0xFFFFFF00u) | a;
      // Every third round gives about a fifth of the destination pixels a random alpha; in the
      // other rounds the destination is opaque throughout.
      const uint32_t da = round % 3 == 0 && rng() % 5 == 0 ? static_cast<uint32_t>(rng() % 256) : 255u;
      dst.Row(0)[x] = expected.Row(0)[x] = (static_cast<uint32_t>(rng()) & 0xFFFFFF00u) | da;
    }
    const int at = round % 9;
    // The blit reads its source from column 0 and writes from column at, hence the index x - at.
    // Columns before at stay equal in both bitmaps, so comparing from 0 also catches a write ahead
    // of the start.
    for (int x = at; x < n; ++x) RasterPutPixel(expected, x, 0, src.Row(0)[x - at], 1.0f, kRasterAlpha);
    RasterBlit(dst, src, at, 0, 0, 0, n - at, 1, 1.0f, kRasterAlpha);
    for (int x = 0; x < n; ++x) ASSERT_EQ(dst.Row(0)[x], expected.Row(0)[x]) << "round " << round << " at " << x;
  }
}

TEST(RasterBlendTest, FullFactorCoverageRowsMatchSinglePixels) {
  // Coverage rows (curve masks, glyphs) of a full-factor colour: runs of no, full and partial
  // coverage over opaque and mixed destinations equal Solid::Apply pixel by pixel.
  using namespace raster_detail;
  std::mt19937 rng(5);
  const int n = 61;
  std::vector<uint8_t> cov(n);
  std::vector<uint32_t> row(n), expected(n);
  for (int round = 0; round < 60; ++round) {
    const bool copy = round % 2 == 0;
    // Copy reaches the full factor with whatever alpha the colour has, but alpha mode needs an
    // opaque colour for it.
    const uint32_t colour = (static_cast<uint32_t>(rng()) & 0xFFFFFF00u) | (copy ? rng() % 256 : 255u);
    const Solid solid(colour, 1.0f, copy ? kRasterCopy : kRasterAlpha);
    // FullFactorCoverageRow gets the colour but no factor, so comparing it with Solid is only
    // meaningful at 255.
    ASSERT_EQ(solid.factor, 255u);
    for (int x = 0; x < n; ++x) {
      const uint32_t kind = (static_cast<uint32_t>(x) / 5 + static_cast<uint32_t>(round)) % 3;
      cov[x] = static_cast<uint8_t>(kind == 0 ? 0u : kind == 1 ? 255u : rng() % 256);
      const uint32_t da = round % 3 == 0 && rng() % 4 == 0 ? static_cast<uint32_t>(rng() % 256) : 255u;
      row[x] = (static_cast<uint32_t>(rng()) & 0xFFFFFF00u) | da;
      // Taken from the old pixel value before the row function overwrites it in place.
      expected[x] = solid.Apply(row[x], cov[x]);
    }
    const int at = round % 7;
    if (copy) {
      FullFactorCoverageRow<true>(row.data() + at, cov.data() + at, n - at, colour);
    } else {
      FullFactorCoverageRow<false>(row.data() + at, cov.data() + at, n - at, colour);
    }
    // Columns before at are skipped: expected holds blended values for them, but the row call
    // never touched them.
    for (int x = at; x < n; ++x) ASSERT_EQ(row[x], expected[x]) << "round " << round << " at " << x;
  }
}

TEST(RasterBlitTest, OverlappingCopyWithinOneBitmap) {
  RasterMemBitmap bmp(1, 4);
  for (int y = 0; y < 4; ++y) bmp.Row(y)[0] = static_cast<uint32_t>(y + 1);
  // Source and target overlap by two rows. Copying from the top down would read rows already
  // overwritten and give 1, 1, 1 instead of 1, 2, 3.
  RasterBlit(bmp, bmp, 0, 1, 0, 0, 1, 3, 1.0f, kRasterCopy);
  EXPECT_EQ(bmp.Row(1)[0], 1u);
  EXPECT_EQ(bmp.Row(2)[0], 2u);
  EXPECT_EQ(bmp.Row(3)[0], 3u);
}

TEST(RasterClearTest, KeepMaskClearsAlphaAndKeepsColour) {
  RasterMemBitmap bmp(3, 3);
  Fill(bmp, P(200, 10, 20, 30));
  // The first value masks the bits to keep and the second supplies the new ones. The 5 x 5 area is
  // cut to the 2 x 2 pixels inside the bitmap.
  RasterClear(bmp, 1, 1, 5, 5, 0xFFFFFF00u, 0);
  EXPECT_EQ(RasterGetPixel(bmp, 1, 1), P(0, 10, 20, 30));
  EXPECT_EQ(RasterGetPixel(bmp, 2, 2), P(0, 10, 20, 30));
  EXPECT_EQ(RasterGetPixel(bmp, 0, 1), P(200, 10, 20, 30));
  RasterClear(bmp, 0, 0, 1, 1, 0, P(1, 2, 3, 4));
  EXPECT_EQ(RasterGetPixel(bmp, 0, 0), P(1, 2, 3, 4));
}

TEST(RasterPixelTest, OutsideTheBitmapReadsZeroAndWritesNothing) {
  RasterMemBitmap bmp(2, 2);
  Fill(bmp, kDst);
  EXPECT_EQ(RasterGetPixel(bmp, -1, 0), 0u);
  EXPECT_EQ(RasterGetPixel(bmp, 0, 2), 0u);
  RasterPutPixel(bmp, 2, 0, kSrc, 1.0f, kRasterCopy);
  // Covers columns and rows -5 to -1, ending just before the first pixel.
  RasterFillRect(bmp, -5, -5, 5, 5, kSrc, 1.0f, kRasterCopy);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) EXPECT_EQ(bmp.Row(y)[x], kDst);
  }
  // Spans rows -1 and 0 and columns 1 to 10, so (1, 0) is the one pixel inside the bitmap.
  RasterFillRect(bmp, 1, -1, 10, 2, kSrc, 1.0f, kRasterCopy);
  EXPECT_EQ(RasterGetPixel(bmp, 1, 0), kSrc);
  EXPECT_EQ(RasterGetPixel(bmp, 1, 1), kDst);
  EXPECT_EQ(RasterGetPixel(bmp, 0, 0), kDst);
}

TEST(RasterScaledBlitTest, NearestAndFilteredScaling) {
  RasterMemBitmap src(2, 1);
  src.Row(0)[0] = P(255, 0, 0, 0);
  src.Row(0)[1] = P(255, 200, 100, 40);
  RasterMemBitmap dst(4, 2);
  // Destination centres fall at 0.25, 0.75, 1.25 and 1.75 source pixels, so each source pixel
  // fills two columns.
  RasterScaledBlit(dst, 0, 0, 4, 2, src, 0, 0, 2, 1, 1.0f, kRasterCopy);
  EXPECT_EQ(dst.Row(0)[0], src.Row(0)[0]);
  EXPECT_EQ(dst.Row(0)[1], src.Row(0)[0]);
  EXPECT_EQ(dst.Row(1)[2], src.Row(0)[1]);
  EXPECT_EQ(dst.Row(1)[3], src.Row(0)[1]);

  // Filtered: destination centres at source x = -0.25, 0.25, 0.75, 1.25 (edges held).
  RasterScaledBlit(dst, 0, 0, 4, 2, src, 0, 0, 2, 1, 1.0f, kRasterCopy | kRasterFilter);
  EXPECT_EQ(dst.Row(0)[0], src.Row(0)[0]);
  // A quarter of the way from the black pixel to the other: 200, 100 and 40 become 50, 25 and 10.
  EXPECT_EQ(dst.Row(0)[1], P(255, 50, 25, 10));
  EXPECT_EQ(dst.Row(0)[2], P(255, 150, 75, 30));
  EXPECT_EQ(dst.Row(1)[3], src.Row(0)[1]);

  // A transparent neighbour lends no colour, only less alpha.
  src.Row(0)[0] = P(0, 0, 0, 0);
  RasterScaledBlit(dst, 0, 0, 4, 2, src, 0, 0, 2, 1, 1.0f, kRasterCopy | kRasterFilter);
  // Alpha is 255 / 4 rounded to 64. Colours are weighted by alpha, so the black of the transparent
  // pixel does not darken them.
  EXPECT_EQ(dst.Row(0)[1], P(64, 200, 100, 40));
}

TEST(RasterRotatedBlitTest, QuarterTurnsMoveCornersClockwise) {
  RasterMemBitmap src(3, 3);
  Fill(src, P(255, 1, 1, 1));
  const uint32_t mark = P(255, 250, 0, 0);
  src.Row(0)[0] = mark;  // top-left
  RasterMemBitmap dst(3, 3);
  // Half of pi: angles are in radians, and a positive one turns clockwise on screen.
  const double quarter = 1.5707963267948966;
  for (uint32_t filter : {0u, kRasterFilter}) {
    Fill(dst, 0);
    RasterRotatedBlit(dst, 0, 0, 3, 3, src, 0, 0, 3, 3, quarter, 0.0, 0.0, true, 1.0f,
                      kRasterCopy | filter);
    EXPECT_EQ(dst.Row(0)[2], mark) << filter;  // top-left turns to top-right
    EXPECT_EQ(dst.Row(1)[1], P(255, 1, 1, 1)) << filter;
    Fill(dst, 0);
    RasterRotatedBlit(dst, 0, 0, 3, 3, src, 0, 0, 3, 3, 0.0, 0.0, 0.0, true, 1.0f,
                      kRasterCopy | filter);
    EXPECT_EQ(dst.Row(0)[0], mark) << filter;
  }
  // A destination area larger than the rotated image: beyond it nothing is drawn.
  RasterMemBitmap big(7, 7);
  for (uint32_t filter : {0u, kRasterFilter}) {
    Fill(big, P(255, 5, 5, 5));
    // The 3 x 3 image is centred in the 7 x 7 area, so it covers columns and rows 2 to 4. Pixel
    // (1, 1) lies just outside and must keep the background, with filtering too.
    RasterRotatedBlit(big, 0, 0, 7, 7, src, 0, 0, 3, 3, 0.0, 0.0, 0.0, true, 1.0f,
                      kRasterCopy | filter);
    EXPECT_EQ(big.Row(0)[0], P(255, 5, 5, 5)) << filter;
    EXPECT_EQ(big.Row(1)[1], P(255, 5, 5, 5)) << filter;
    EXPECT_EQ(big.Row(2)[2], mark) << filter;
    EXPECT_EQ(big.Row(3)[3], P(255, 1, 1, 1)) << filter;
  }
}

}  // namespace
