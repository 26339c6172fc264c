// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Font resolution, text drawing (placement, clipping, colour, quality, rotation) and measuring.

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/raster/RasterBitmap.h"
#include "platform/raster/RasterDraw.h"
#include "platform/raster/RasterFont.h"

namespace {

// Checks font lookup against the expected families and the files fontconfig picks, then checks
// text by measuring it and by drawing it on white bitmaps. Desc builds a request, Font turns it
// into a drawable font with black text, Canvas supplies the white bitmap, and Scan reduces the
// result to a box and an amount of ink. Since glyph shapes depend on the installed font files, the
// drawing tests compare with measured widths and small tolerances rather than fixed pictures.
constexpr uint32_t kWhite = RasterPack(255, 255, 255, 255);
constexpr uint32_t kBlack = RasterPack(255, 0, 0, 0);

RasterFontDesc Desc(const char* face, int height, int weight = 400, int escapement = 0,
                    int quality = kRasterFontQualityAntialiased) {
  RasterFontDesc d;
  d.faceName = face;
  d.height = height;
  d.weight = weight;
  d.escapement = escapement;
  // Both angles come from the one argument, in tenths of a degree: 900 is a quarter turn.
  d.orientation = escapement;
  d.quality = quality;
  return d;
}

struct Font {
  RasterCachedFont font;
  explicit Font(const RasterFontDesc& d) {
    RasterFontHandle* h = RasterCreateFont(d);
    // ASSERT macros cannot be used in a constructor, so a null handle is reported and construction
    // carries on.
    EXPECT_NE(h, nullptr) << d.faceName;
    // The handle is passed on with kRasterFontOwnsHandle, so nothing here calls RasterDeleteFont.
    // Tests that call RasterCreateFont directly have to delete the handle themselves.
    font.SetFont(h, kRasterFontOwnsHandle | kRasterFontNative);
    font.SetTextColor(kBlack);
  }
  RasterRect Measure(const char* text, int length = -1) {
    // Measuring needs no bitmap and writes the far edges into the rectangle. Starting from 0, 0
    // makes R the width and B the height.
    RasterRect r{0, 0, 0, 0};
    EXPECT_TRUE(font.DrawText(nullptr, text, length, r, kRasterTextMeasure | kRasterTextNoClip));
    return r;
  }
};

// Box of the pixels that are not white, and the ink (255 - red) they hold.
struct InkBox {
  // The start values lie beyond any bitmap used here, so the first inked pixel sets all four
  // edges, and right stays -1 when there is none.
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
  long total = 0;
  int darkest = 0;
  bool intermediate = false;  // some pixel neither blank nor full
  bool Empty() const { return right < 0; }
};

InkBox Scan(const RasterBitmap& bmp) {
  InkBox b;
  for (int y = 0; y < bmp.Height(); ++y) {
    for (int x = 0; x < bmp.Width(); ++x) {
      // Only red is read, so for black text on white this is the coverage of the pixel. Text in
      // another colour would give smaller numbers, which is why the colour test compares whole
      // pixels instead.
      const int ink = 255 - static_cast<int>(RasterRed(bmp.Row(y)[x]));
      if (ink == 0) continue;
      b.left = std::min(b.left, x);
      b.right = std::max(b.right, x);
      b.top = std::min(b.top, y);
      b.bottom = std::max(b.bottom, y);
      b.total += ink;
      b.darkest = std::max(b.darkest, ink);
      if (ink != 255) b.intermediate = true;
    }
  }
  return b;
}

struct Canvas {
  RasterMemBitmap bmp;
  // White is what Scan counts as blank, so a new canvas holds no ink.
  Canvas(int w, int h) : bmp(w, h) { RasterFillRect(bmp, 0, 0, w, h, kWhite, 1.0f, kRasterCopy); }
};

// On a machine set up by the scripts (fonts-dejavu-core and fonts-liberation), whatever other
// fonts are installed beside them.
TEST(RasterFontTest, ResolvesRequestedFamiliesToTheProjectsFaces) {
  struct Case {
    const char* asked;
    int weight;
    const char* family;
  };
  const Case cases[] = {
      {"Verdana", 400, "DejaVu Sans"},          {"Verdana", 700, "DejaVu Sans"},
      {"Monaco", 400, "DejaVu Sans Mono"},      {"Courier New", 400, "DejaVu Sans Mono"},
      {"Times New Roman", 400, "DejaVu Serif"}, {"Arial", 400, "Liberation Sans"},
      {"dejavu serif", 400, "DejaVu Serif"},    {"Liberation Sans", 400, "Liberation Sans"},
      {"No Such Face 123", 400, "DejaVu Sans"}, {"", 400, "DejaVu Sans"},
  };
  for (const Case& c : cases) {
    RasterFontHandle* h = RasterCreateFont(Desc(c.asked, 12, c.weight));
    ASSERT_NE(h, nullptr) << c.asked;
    EXPECT_EQ(RasterFontFamily(h), c.family) << c.asked;
    // The family name is the same for regular and bold, so only the file name shows that a bold
    // face was really chosen.
    if (c.weight >= 600) {
      EXPECT_NE(RasterFontFile(h).find("Bold"), std::string::npos) << RasterFontFile(h);
    }
    RasterDeleteFont(h);
  }
  // An unknown or empty name still gives a usable face.
  for (const char* name : {"No Such Face 123", ""}) {
    RasterFontHandle* h = RasterCreateFont(Desc(name, 12));
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(RasterFontFamily(h).empty());
    RasterDeleteFont(h);
  }
  EXPECT_EQ(RasterFontFamily(nullptr), "");
}

// The project's faces are opened from their files without reading the font configuration;
// the answer must be the file fontconfig itself picks for the family and style.
std::string FontconfigFile(const char* family, bool bold, bool italic) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Fontconfig expects both substitutions before the match: the first applies the configuration's
  // rules, the second fills in what the pattern still leaves open.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  std::string file;
  FcChar8* name = nullptr;
  // The string belongs to the match, so it is copied before the match is destroyed. With no match,
  // the result stays empty.
  if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &name) == FcResultMatch) file = (const char*)name;
  if (match != nullptr) FcPatternDestroy(match);
  return file;
}

TEST(RasterFontTest, OpensTheSameFilesFontconfigPicksForEveryStyle) {
  struct Case {
    const char* asked;
    const char* family;
  };
  const Case cases[] = {{"DejaVu Sans", "DejaVu Sans"},           {"Verdana", "DejaVu Sans"},
                        {"", "DejaVu Sans"},                      {"DejaVu Sans Mono", "DejaVu Sans Mono"},
                        {"dejavu serif", "DejaVu Serif"},         {"Liberation Sans", "Liberation Sans"},
                        {"Monaco", "DejaVu Sans Mono"},           {"Arial", "Liberation Sans"}};
  for (const Case& c : cases) {
    for (const bool bold : {false, true}) {
      for (const bool italic : {false, true}) {
        RasterFontDesc desc = Desc(c.asked, 12, bold ? 700 : 400);
        desc.italic = italic;
        // Twice: the second answer comes from the process's own record.
        for (int round = 0; round < 2; ++round) {
          RasterFontHandle* h = RasterCreateFont(desc);
          ASSERT_NE(h, nullptr) << c.asked;
          EXPECT_EQ(RasterFontFamily(h), c.family) << c.asked << bold << italic;
          // Fontconfig is asked for the resolved family, not the requested name: for Arial the
          // file must be the one it picks for Liberation Sans. Its own substitute for Arial plays
          // no part.
          EXPECT_EQ(RasterFontFile(h), FontconfigFile(c.family, bold, italic)) << c.asked << bold << italic;
          RasterDeleteFont(h);
        }
      }
    }
  }
}

TEST(RasterFontTest, LineHeightFollowsTheRequestedCell) {
  // A positive height is the whole line cell and must be met exactly, even at 2 pixels.
  for (int h : {2, 9, 12, 14, 30}) {
    Font f(Desc("Verdana", h));
    EXPECT_EQ(f.font.LineHeight(), h);
    EXPECT_GT(f.font.Ascent(), 0);
  }
  // A negative height is the em size, so the cell is taller than it.
  Font em(Desc("Verdana", -20));
  EXPECT_GT(em.font.LineHeight(), 20);
  // Without a font, the line height is 0 and even a measuring call returns false.
  RasterCachedFont none;
  EXPECT_FALSE(none.HasFont());
  EXPECT_EQ(none.LineHeight(), 0);
  RasterRect r{0, 0, 10, 10};
  EXPECT_FALSE(none.DrawText(nullptr, "x", -1, r, kRasterTextMeasure));
}

TEST(RasterFontTest, MeasuresAdvanceWidthAndLines) {
  Font f(Desc("Verdana", 12));
  const RasterRect ab = f.Measure("ab");
  const RasterRect a = f.Measure("a");
  const RasterRect b = f.Measure("b");
  EXPECT_GT(a.R, 0);
  // The width is the plain sum of the advances, with no kerning between the letters.
  EXPECT_EQ(ab.R, a.R + b.R);
  EXPECT_EQ(ab.B, 12);
  // The width is that of the longest line and the height is two lines of 12.
  const RasterRect two = f.Measure("ab\nabab");
  EXPECT_EQ(two.R, f.Measure("abab").R);
  EXPECT_EQ(two.B, 24);
  EXPECT_EQ(f.Measure("abcdef", 2).R, ab.R);  // explicit length
  RasterRect moved{5, 7, 0, 0};
  // The far edges are counted from the rectangle's own corner, so B becomes 7 + 12 = 19. The
  // rectangle starts out with no area, which does not limit the measurement.
  ASSERT_TRUE(f.font.DrawText(nullptr, "ab", -1, moved, kRasterTextMeasure));
  EXPECT_EQ(moved.R, 5 + ab.R);
  EXPECT_EQ(moved.B, 7 + 12);
  // Monospace: narrow and wide letters take the same room.
  Font mono(Desc("Monaco", 12));
  EXPECT_EQ(mono.Measure("iiii").R, mono.Measure("WWWW").R);
}

TEST(RasterFontTest, InkLandsInsideTheTextBox) {
  Font f(Desc("Verdana", 14));
  const RasterRect m = f.Measure("Hello");
  struct Case {
    uint32_t flags;
    int expectLeft;  // where the text box starts
  };
  // Left, top, right, bottom: 100 pixels wide, which is the 100 in the centred case below.
  const RasterRect rect{20, 10, 120, 40};
  const Case cases[] = {
      {kRasterTextNoClip, 20},
      {kRasterTextNoClip | kRasterTextCentre, 20 + (100 - m.R) / 2},
      {kRasterTextNoClip | kRasterTextRight, 120 - m.R},
  };
  for (const Case& c : cases) {
    Canvas canvas(140, 50);
    RasterRect r = rect;
    ASSERT_TRUE(f.font.DrawText(&canvas.bmp, "Hello", -1, r, c.flags));
    const InkBox ink = Scan(canvas.bmp);
    ASSERT_FALSE(ink.Empty()) << c.flags;
    EXPECT_GE(ink.left, c.expectLeft - 1) << c.flags;
    // Ink does not start exactly at the box edge, as a letter has some blank space at its sides.
    // Three pixels are allowed on the left and four on the right.
    EXPECT_LE(ink.left, c.expectLeft + 3) << c.flags;
    EXPECT_LE(ink.right, c.expectLeft + m.R) << c.flags;
    EXPECT_GE(ink.right, c.expectLeft + m.R - 4) << c.flags;
    EXPECT_GE(ink.top, 10) << c.flags;  // the text's top is the rectangle's top
    EXPECT_LE(ink.top, 10 + 4) << c.flags;
    EXPECT_LT(ink.bottom, 10 + f.font.LineHeight()) << c.flags;
    EXPECT_EQ(ink.darkest, 255) << c.flags;
  }
}

TEST(RasterFontTest, ClipsToTheRectangleUnlessToldNotTo) {
  Font f(Desc("Verdana", 14));
  Canvas clipped(100, 30), free(100, 30);
  // Right and bottom are exclusive, so the last column that may hold ink is 24 and the last row
  // 11. At 7 pixels high it also cuts through the 14 pixel line.
  RasterRect r{10, 5, 25, 12};
  f.font.DrawText(&clipped.bmp, "Wide text", -1, r, 0);
  f.font.DrawText(&free.bmp, "Wide text", -1, r, kRasterTextNoClip);
  const InkBox c = Scan(clipped.bmp), n = Scan(free.bmp);
  ASSERT_FALSE(c.Empty());
  EXPECT_GE(c.left, 10);
  EXPECT_LE(c.right, 24);
  EXPECT_LE(c.bottom, 11);
  // The same text drawn without clipping goes past both edges, which shows that the clipped one
  // was really cut.
  EXPECT_GT(n.right, 40);
  EXPECT_GT(n.bottom, 11);
  // Text running off the bitmap is cut, not written out of bounds.
  RasterRect off{-30, -5, 200, 200};
  f.font.DrawText(&free.bmp, "Wide text that runs far beyond the right edge", -1, off,
                  kRasterTextNoClip);
}

TEST(RasterFontTest, ColourAlphaOnlyWithTheUseAlphaFlag) {
  Font f(Desc("Verdana", 16));
  f.font.SetTextColor(RasterPack(128, 0, 0, 0));
  Canvas with(80, 30), without(80, 30);
  RasterRect r{2, 2, 80, 30};
  f.font.DrawText(&with.bmp, "Mm", -1, r, kRasterTextNoClip | kRasterTextUseAlpha);
  f.font.DrawText(&without.bmp, "Mm", -1, r, kRasterTextNoClip);
  EXPECT_EQ(Scan(without.bmp).darkest, 255);
  // Black at alpha 128 over white leaves 255 - 128 = 127 where coverage is full, so the ink is
  // 128. Without the flag the colour's alpha is ignored.
  EXPECT_EQ(Scan(with.bmp).darkest, 128);
  // Coloured text keeps its colour on fully covered pixels.
  f.font.SetTextColor(RasterPack(255, 200, 10, 30));
  Canvas colour(80, 30);
  f.font.DrawText(&colour.bmp, "M", -1, r, kRasterTextNoClip);
  bool found = false;
  for (int y = 0; y < 30 && !found; ++y) {
    // Edge pixels are mixed with the white, so only a fully covered pixel can equal the colour
    // exactly.
    for (int x = 0; x < 80; ++x) found |= colour.bmp.Row(y)[x] == RasterPack(255, 200, 10, 30);
  }
  EXPECT_TRUE(found);
}

TEST(RasterFontTest, QualityWeightAndRotation) {
  RasterRect r{4, 4, 200, 200};
  Canvas aa(120, 40), mono(120, 40), bold(120, 40);
  Font fa(Desc("Verdana", 16));
  Font fm(Desc("Verdana", 16, 400, 0, kRasterFontQualityNonAntialiased));
  Font fb(Desc("Verdana", 16, 700));
  fa.font.DrawText(&aa.bmp, "Quillon", -1, r, kRasterTextNoClip);
  fm.font.DrawText(&mono.bmp, "Quillon", -1, r, kRasterTextNoClip);
  fb.font.DrawText(&bold.bmp, "Quillon", -1, r, kRasterTextNoClip);
  EXPECT_TRUE(Scan(aa.bmp).intermediate);
  EXPECT_FALSE(Scan(mono.bmp).intermediate);
  // A blank canvas would pass the check above as well, so this makes sure that something was
  // drawn.
  EXPECT_FALSE(Scan(mono.bmp).Empty());
  // Bold has to hold at least a quarter more ink, a margin that slight differences in rendering
  // would not reach.
  EXPECT_GT(Scan(bold.bmp).total, Scan(aa.bmp).total * 5 / 4);

  // Escapement 900 (90 degrees counter-clockwise): the text runs upwards from its origin.
  Font up(Desc("Verdana", 16, 400, 900));
  Canvas rotated(60, 120);
  RasterRect origin{10, 110, 200, 200};
  up.font.DrawText(&rotated.bmp, "Quillon", -1, origin, kRasterTextNoClip);
  const InkBox box = Scan(rotated.bmp);
  ASSERT_FALSE(box.Empty());
  // Upright text would be wider than tall; here the box must be more than twice as tall as wide.
  // The limits below keep it above its origin and within one 16 pixel line to the right, with a
  // pixel of slack at the bottom and left.
  EXPECT_GT(box.bottom - box.top, 2 * (box.right - box.left));
  EXPECT_LE(box.bottom, 111);
  EXPECT_GE(box.left, 9);
  EXPECT_LE(box.right, 10 + 16);
}

TEST(RasterFontTest, InvalidUtf8DrawsTheReplacementGlyph) {
  Font f(Desc("Verdana", 14));
  // The UTF-8 form of U+FFFD, whose width is the unit for the checks below.
  const int replacement = f.Measure("\xEF\xBF\xBD").R;
  ASSERT_GT(replacement, 0);
  // In order: a byte that never occurs in UTF-8, a lead byte with nothing after it, an overlong
  // form, a surrogate, and a value above U+10FFFF.
  for (const char* bad : {"\xFF", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
    const int w = f.Measure(bad).R;
    // Each ill-formed piece gives at least one replacement glyph, never nothing.
    EXPECT_GE(w, replacement) << static_cast<int>(static_cast<unsigned char>(bad[0]));
    // A whole multiple means that the width is made up of replacement glyphs alone. How many a
    // sequence gives is left open.
    EXPECT_EQ(w % replacement, 0);
  }
  // The literal is split because \xFFb would be read as one longer hex escape. The sum shows that
  // the bad byte does not swallow the letter after it.
  EXPECT_EQ(f.Measure("a\xFF" "b").R, f.Measure("a").R + replacement + f.Measure("b").R);
  EXPECT_NE(f.Measure("\xC3\xA9").R, 0);  // a valid two-byte letter
  Canvas canvas(40, 20);
  RasterRect r{2, 2, 40, 20};
  f.font.DrawText(&canvas.bmp, "\xFF", -1, r, kRasterTextNoClip);
  EXPECT_FALSE(Scan(canvas.bmp).Empty());
}

}  // namespace
