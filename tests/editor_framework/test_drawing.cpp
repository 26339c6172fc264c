// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// Drawing through the host: frames of strips, clipping, blends, the image
// and font caches, text, and loading images from the plug-in bundle.

#include <CoreFoundation/CoreFoundation.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <unistd.h>

#include <gtest/gtest.h>

#include "editor_framework/BundleResources.h"
#include "editor_framework/GraphicsCaches.h"
#include "platform/raster/RasterDraw.h"
#include "platform/raster/RasterFont.h"
#include "platform/raster/RasterPng.h"
#include "tests/editor_framework/EditorTestPlugin.h"
#include "tests/editor_framework/TestBundle.h"

namespace {

// A 48-pixel-wide strip of 65 frames, each 48 high, whose pixels tell where
// they came from: red + 256 * green is the source row, blue the column.
RasterBitmap* MakeKnobStrip() {
  auto* image = new RasterMemBitmap(48, 65 * 48);
  // 3120 rows do not fit in one byte, so two channels carry the row: row 3072 gives red 0 and
  // green 12, row 3119 red 47 and green 12. Alpha 255 keeps the colours exact when the strip is
  // drawn over something else.
  for (int y = 0; y < image->Height(); ++y)
    for (int x = 0; x < 48; ++x) image->Row(y)[x] = RasterPack(255, y & 0xFF, y >> 8, x);
  return image;
}

// Reverses the packing of MakeKnobStrip: red 47 with green 12 gives 47 + 3072 = 3119. It ignores
// alpha and the column in blue.
int SourceRow(const Color& c) { return c.R + 256 * c.G; }

// A control that draws one frame of a strip, for placing frames by hand.
class FrameProbe : public Control {
public:
  // No parameter index is passed on, so the control is unbound and the frame stays as given
  // instead of following a value. The strip is held by value, but its image pointer is shared with
  // the caller's strip.
  FrameProbe(PluginBase* plug, const PixelRect& rect, const BitmapStrip& strip, int frame)
      : Control(plug, rect), mStrip(strip), mFrame(frame) {}
  // The frame number goes through unchecked, so tests can pass 0 or a number past the last frame
  // and see how DrawFrame treats it.
  bool Paint(GraphicsHost* graphics) override { return graphics->DrawFrame(mStrip, mRECT, mFrame, &mBlend); }
  BitmapStrip mStrip;
  int mFrame;
};

// Distinct resource ids per test: the image cache lives for the whole process.
int NextID() {
  // The cache looks at the id alone, so a repeated id would hand a test the image of an earlier
  // one. Ids start at 50001, because the counter is raised before it is returned.
  static int id = 50000;
  return ++id;
}

}  // namespace

TEST(Drawing, BlendToModeMapping) {
  EXPECT_FLOAT_EQ(GraphicsHost::BlendWeight(nullptr), 1.0f);
  EXPECT_EQ(GraphicsHost::BlendMode(nullptr), 0x10000u);
  // Methods 0 to 3 each have their own mode; numbers outside that range, such as 7 and -1, fall
  // back to the mode of 0, which is also what a null blend gives.
  struct Case {
    int method;
    uint32_t mode;
  } cases[] = {{0, 0x10000u}, {1, 0u}, {2, 0x10001u}, {3, 0x10002u}, {7, 0x10000u}, {-1, 0x10000u}};
  for (const Case& k : cases) {
    const Blend blend(k.method, 0.4f);
    EXPECT_EQ(GraphicsHost::BlendMode(&blend), k.mode) << k.method;
    EXPECT_FLOAT_EQ(GraphicsHost::BlendWeight(&blend), 0.4f);
  }
  // Color takes alpha first, and PackColor puts alpha in the lowest byte and blue in the highest,
  // so the bytes read in reverse order.
  EXPECT_EQ(PackColor(Color(0x11, 0x22, 0x33, 0x44)), 0x44332211u);
  EXPECT_EQ(UnpackColor(0x44332211u), Color(0x11, 0x22, 0x33, 0x44));
}

TEST(Drawing, FramesOfA65FrameStrip) {
  EditorFixture f(100, 100, [](int, const char*) { return MakeKnobStrip(); });
  const BitmapStrip strip = f.gui->LoadBitmapStrip(NextID(), "knob.png", 65);
  ASSERT_EQ(strip.height, 3120);
  // Frames count from 1 and frame n starts at row (n - 1) * 48, so frame 65 starts at 64 * 48 =
  // 3072. Frame 0 is held at the first frame.
  struct Case {
    int frame;
    int firstRow;
  } cases[] = {{1, 0}, {65, 3072}, {2, 48}, {0, 0}};
  std::vector<FrameProbe*> probes;
  // The four probes lie on top of each other at the same place, so the loop below must hide all
  // but one before each paint.
  for (int i = 0; i < 4; ++i)
    probes.push_back(f.Add(new FrameProbe(f.plug.get(), PixelRect(0, 0, 48, 48), strip, cases[i].frame)));
  f.Attach();
  for (int i = 0; i < 4; ++i) {
    for (FrameProbe* p : probes) p->SetHidden(p != probes[i]);
    f.gui->Expose(PixelRect(0, 0, 100, 100));
    EXPECT_EQ(SourceRow(f.gui->GetPoint(0, 0)), cases[i].firstRow) << cases[i].frame;
    // The opposite corner shows that the whole frame was drawn and not just its start: frame 2
    // begins at row 48 and ends at row 95.
    EXPECT_EQ(SourceRow(f.gui->GetPoint(47, 47)), cases[i].firstRow + 47) << cases[i].frame;
    EXPECT_EQ(f.gui->GetPoint(47, 47).B, 47);
  }

  // A one-frame strip always draws from the top.
  BitmapStrip single = strip;
  // Only this copy changes; the image and the other probes' strips keep their 65 frames.
  single.frames = 1;
  for (FrameProbe* p : probes) p->SetHidden(true);
  // The old probes are hidden and this one stands to their right, so (50, 0) can come only from
  // it. Its frame number 9 has no effect with a single frame.
  auto* one = f.Add(new FrameProbe(f.plug.get(), PixelRect(50, 0, 98, 48), single, 9));
  f.gui->Expose(PixelRect(0, 0, 100, 100));
  EXPECT_EQ(SourceRow(f.gui->GetPoint(50, 0)), 0);
  (void)one;
}

TEST(Drawing, BlitsAreClippedToTheDrawingAreaWithTheSourceMoved) {
  EditorFixture f(100, 100, [](int, const char*) { return MakeKnobStrip(); });
  const BitmapStrip strip = f.gui->LoadBitmapStrip(NextID(), "knob.png", 65);
  // Frame 2 starts at source row 48 and the control at (10, 10), so screen point (x, y) shows
  // column x - 10 and row 48 + y - 10.
  f.Add(new FrameProbe(f.plug.get(), PixelRect(10, 10, 58, 58), strip, 2));
  f.Attach();
  // The area starts inside the control and cuts off its left 20 columns and top 30 rows. Clipping
  // must move the source by the same amount, or the frame's corner would appear at (30, 40).
  f.gui->Expose(PixelRect(30, 40, 100, 100));
  // Inside the area: the pixel that sits there in the frame.
  EXPECT_EQ(SourceRow(f.gui->GetPoint(30, 40)), 48 + 30);
  // Screen column 30 is 20 columns into the control, which starts at 10.
  EXPECT_EQ(f.gui->GetPoint(30, 40).B, 20);
  // The control's right and bottom edges at 58 are excluded, so (57, 57) is its last pixel and
  // shows the last row of the frame.
  EXPECT_EQ(SourceRow(f.gui->GetPoint(57, 57)), 48 + 47);
  // Outside it nothing was drawn.
  EXPECT_EQ(f.gui->GetPoint(29, 45), kColorTransparent);
  // This point and the one before lie within the control, one row above and one column left of the
  // area, so only clipping can have kept them empty.
  EXPECT_EQ(f.gui->GetPoint(35, 39), kColorTransparent);
  // The screen got exactly the area.
  ASSERT_NE(f.gui->Frame(), nullptr);
  EXPECT_EQ(f.gui->LastBlitArea(), PixelRect(30, 40, 100, 100));
  EXPECT_EQ(RasterGetPixel(*f.gui->Frame(), 30, 40), RasterGetPixel(*f.gui->GetDrawBitmap(), 30, 40));
}

TEST(Drawing, TheImageCacheAnswersASecondLoadWithoutTheLoader) {
  EditorFixture f(10, 10, [](int, const char*) { return new RasterMemBitmap(4, 8); });
  const int id = NextID();
  const BitmapStrip a = f.gui->LoadBitmapStrip(id, "a.png", 2);
  const BitmapStrip b = f.gui->LoadBitmapStrip(id, "another.png", 4, true);  // keyed by id alone
  // mLoads counts calls to the loader, so 1 after two requests means that the second was answered
  // by the cache.
  EXPECT_EQ(f.gui->mLoads, 1);
  EXPECT_EQ(a.image, b.image);
  // Frame count and layout belong to the returned strip and not to the cached image, so two strips
  // can divide the same image differently.
  EXPECT_EQ(b.frames, 4);
  EXPECT_TRUE(b.sideBySide);
  // The image is 8 high and this strip has 2 frames, so each is 4 high.
  EXPECT_EQ(a.FrameHeight(), 4);

  // A second editor in the same process shares the image.
  EditorTestPlugin other;
  // It has its own loader and its own counter, so a count of 0 shows that the image came from the
  // shared cache.
  TestGraphics second(&other, 10, 10, [](int, const char*) { return new RasterMemBitmap(4, 8); });
  EXPECT_EQ(second.LoadBitmapStrip(id, "a.png").image, a.image);
  EXPECT_EQ(second.mLoads, 0);

  EXPECT_EQ(f.gui->LoadBitmapStrip(NextID(), "c.png", 0).frames, 1);  // no frame count means one
}

TEST(Drawing, AMissingImageGivesAnEmptyStripThatDrawsNothing) {
  EditorFixture f(20, 20, [](int, const char*) -> RasterBitmap* { return nullptr; });
  f.gui->SetBackgroundImage(NextID(), "missing.png");
  const BitmapStrip strip = f.gui->LoadBitmapStrip(NextID(), "missing.png", 3);
  EXPECT_EQ(strip.image, nullptr);
  EXPECT_EQ(strip.width, 0);
  auto* button = f.Add(new BitmapControl(f.plug.get(), 5, 5, -1, strip));
  // The strip has no size, so the control's rectangle is empty and stays at its position.
  EXPECT_EQ(button->GetRECT(), PixelRect(5, 5, 5, 5));
  f.Attach();
  // The background takes a place among the controls even though its image failed to load; the
  // button is the second.
  EXPECT_EQ(f.gui->NControls(), 2);
  f.gui->Expose(PixelRect(0, 0, 20, 20));
  EXPECT_EQ(f.gui->GetPoint(5, 5), kColorTransparent);
  // An empty rectangle contains no point, so the button cannot be hit even at its own corner.
  EXPECT_EQ(f.gui->FindControlAt(5, 5), -1);
}

TEST(Drawing, BlendsOfBitmapsOverABackground) {
  // Pixel 0: transparent (with a red colour kept), pixel 1: opaque blue.
  auto maker = [](int, const char*) -> RasterBitmap* {
    auto* image = new RasterMemBitmap(2, 1);
    // Red at alpha 0 can reach the frame only by a plain copy, which is what tells replace apart
    // from drawing over the background.
    image->Row(0)[0] = PackColor(Color(0, 255, 0, 0));
    image->Row(0)[1] = PackColor(kColorBlue);
    return image;
  };
  EditorFixture f(10, 10, maker);
  const BitmapStrip strip = f.gui->LoadBitmapStrip(NextID(), "dots.png");
  f.gui->SetBackgroundColor(kColorWhite);
  auto* over = f.Add(new BitmapControl(f.plug.get(), 0, 0, -1, strip, Blend::BlendNone));
  auto* replace = f.Add(new BitmapControl(f.plug.get(), 0, 2, -1, strip, Blend::BlendReplace));
  auto* grayed = f.Add(new BitmapControl(f.plug.get(), 0, 4, -1, strip, Blend::BlendNone));
  f.Attach();
  // Graying sets the blend weight to 0.25, so the opaque pixel is mixed with the white beneath it.
  grayed->SetGrayed(true);
  f.gui->Expose(PixelRect(0, 0, 10, 10));
  EXPECT_EQ(f.gui->GetPoint(0, 0), kColorWhite);  // transparent lets the background show
  EXPECT_EQ(f.gui->GetPoint(1, 0), kColorBlue);
  EXPECT_EQ(f.gui->GetPoint(0, 2), Color(0, 255, 0, 0));        // replace copies it, alpha and all
  // Red and green fall a quarter of the way from 255 to 0, 255 * 0.75 = 191.25, held as 191; blue
  // is 255 in both colours and stays.
  EXPECT_EQ(f.gui->GetPoint(1, 4), Color(255, 191, 191, 255));  // a quarter of the blue over white
  (void)over, (void)replace;
}

TEST(Drawing, LinesFillsAndPixelsAreNotClippedToTheDrawingArea) {
  EditorFixture f(20, 20);
  f.Attach();
  // Rounding would have put the start at (2, 3); the checks below rule that out. The end point (5,
  // 2) is itself drawn.
  f.gui->StrokeLine(kColorRed, 1.9f, 2.9f, 5.7f, 2.2f);  // truncated to (1, 2) .. (5, 2)
  EXPECT_EQ(f.gui->GetPoint(1, 2), kColorRed);
  EXPECT_EQ(f.gui->GetPoint(5, 2), kColorRed);
  EXPECT_EQ(f.gui->GetPoint(6, 2), kColorTransparent);
  EXPECT_EQ(f.gui->GetPoint(1, 3), kColorTransparent);
  // Beyond the int range a coordinate is held at its end; NaN or an infinity draws nothing.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The end is far beyond both the int range and the bitmap, so the line must run to the last
  // column, 19, and stop there.
  f.gui->StrokeLine(kColorRed, 0.0f, 5.0f, 1e30f, 5.0f);
  EXPECT_EQ(f.gui->GetPoint(19, 5), kColorRed);
  f.gui->StrokeLine(kColorRed, nan, 7.0f, 10.0f, 7.0f);
  f.gui->StrokeLine(kColorRed, 0.0f, 8.0f, inf, 8.0f);
  for (int y : {7, 8}) EXPECT_EQ(f.gui->GetPoint(0, y), kColorTransparent) << y;

  const Blend half(Blend::BlendReplace, 0.5f);
  // Replace mixes all four channels, alpha too: half of 255 over 0 is 127.5, which becomes 128.
  // The right edge at 12 is not filled.
  f.gui->FillRect(kColorWhite, PixelRect(10, 10, 12, 11), &half);
  EXPECT_EQ(f.gui->GetPoint(10, 10), Color(128, 128, 128, 128));
  EXPECT_EQ(f.gui->GetPoint(12, 10), kColorTransparent);

  EXPECT_TRUE(f.gui->ForcePixel(kColorGreen, 19, 19));
  EXPECT_EQ(f.gui->GetPoint(19, 19), kColorGreen);
  EXPECT_FALSE(f.gui->ForcePixel(kColorGreen, 20, 0));  // outside: refused, nothing written
  EXPECT_FALSE(f.gui->ForcePixel(kColorGreen, -1, 0));

  f.gui->DrawRect(kColorBlue, PixelRect(14, 14, 17, 17));
  EXPECT_EQ(f.gui->GetPoint(14, 14), kColorBlue);
  // Unlike FillRect, the outline includes the right edge: x = 17 is painted although the rectangle
  // ends there. The inside stays empty.
  EXPECT_EQ(f.gui->GetPoint(17, 16), kColorBlue);
  EXPECT_EQ(f.gui->GetPoint(15, 15), kColorTransparent);
}

TEST(Drawing, RotatedAndComposedImagesStayInTheirPlace) {
  // The first letter of the name picks the colour: "red.png" gives red and other names give green.
  auto maker = [](int, const char* name) -> RasterBitmap* {
    auto* image = new RasterMemBitmap(8, 8);
    RasterFillRect(*image, 0, 0, 8, 8, PackColor(name[0] == 'r' ? kColorRed : kColorGreen), 1.0f,
                   kRasterCopy);
    return image;
  };
  EditorFixture f(40, 40, maker);
  const BitmapStrip red = f.gui->LoadBitmapStrip(NextID(), "red.png");
  const BitmapStrip green = f.gui->LoadBitmapStrip(NextID(), "green.png");
  f.Add(new ProbeControl(f.plug.get(), PixelRect(0, 0, 1, 1)));  // a pass needs a control
  f.Attach();
  f.gui->DrawRotated(red, 10, 10, 0.0);
  EXPECT_EQ(f.gui->GetPoint(8, 8), kColorRed);  // top-left at the centre minus half the size
  EXPECT_EQ(f.gui->GetPoint(11, 11), kColorRed);
  EXPECT_EQ(f.gui->GetPoint(20, 20), kColorTransparent);

  f.gui->Expose(PixelRect(0, 0, 40, 40));  // sets the drawing area
  // Here the position is the top-left corner, not the centre as in DrawRotated: the 8 by 8 result
  // covers 24 to 31 with its middle near (28, 28). The points at 23 and 32 show that the turned
  // corners do not spill out.
  EXPECT_TRUE(f.gui->DrawMaskedRotation(red, green, green, 24, 24, 30.0));
  EXPECT_NE(f.gui->GetPoint(28, 28), kColorTransparent);
  EXPECT_EQ(f.gui->GetPoint(23, 23), kColorTransparent);
  EXPECT_EQ(f.gui->GetPoint(32, 32), kColorTransparent);
  ASSERT_NE(f.gui->GetScratchBitmap(), nullptr);
  // The composition is built in a scratch bitmap as wide as the images, not as wide as the editor.
  EXPECT_EQ(f.gui->GetScratchBitmap()->Width(), 8);

  // The rectangle's right and bottom are excluded, so the size is 5 - 2 = 3 by 6 - 2 = 4.
  const BitmapStrip crop = f.gui->CropBitmap(red, PixelRect(2, 2, 5, 6));
  EXPECT_EQ(crop.width, 3);
  EXPECT_EQ(crop.height, 4);
  EXPECT_EQ(RasterGetPixel(*crop.image, 0, 0), PackColor(kColorRed));
  const BitmapStrip scaled = f.gui->ScaleBitmap(red, 16, 4);
  EXPECT_EQ(scaled.width, 16);
  // (15, 3) is the last pixel of the 16 by 4 result, so the scaled image is filled right to its
  // corner.
  EXPECT_EQ(RasterGetPixel(*scaled.image, 15, 3), PackColor(kColorRed));
}

TEST(Drawing, StylesDifferingOnlyInColourOrAlignmentShareOneFont) {
  EditorFixture f(10, 10);
  TextStyle a(13, Color(255, 85, 85, 85), "Verdana", TextStyle::StyleNormal, TextStyle::AlignCenter, 0,
              TextStyle::AntiAliased);
  // The variants are copied before the first font lookup, so none of them starts with a font
  // pointer that a lookup stored in the original style.
  TextStyle b = a;
  b.color = kColorRed;
  b.align = TextStyle::AlignLeft;
  TextStyle bigger = a;
  bigger.size = 14;
  TextStyle bold = a;
  bold.style = TextStyle::StyleBold;
  TextStyle aliased = a;
  aliased.quality = TextStyle::NonAntiAliased;
  RasterCachedFont* fa = f.gui->GetCachedFont(&a);
  ASSERT_NE(fa, nullptr);
  // The font cache is shared by the whole process and may already hold fonts from other tests, so
  // only differences from this count are compared.
  const int count = FontCache::Instance().Count();
  EXPECT_EQ(f.gui->GetCachedFont(&b), fa);
  // The lookup also stores the font in the style it was given.
  EXPECT_EQ(b.cachedFont, fa);
  EXPECT_EQ(FontCache::Instance().Count(), count);
  EXPECT_NE(f.gui->GetCachedFont(&bigger), fa);
  EXPECT_NE(f.gui->GetCachedFont(&bold), fa);
  EXPECT_NE(f.gui->GetCachedFont(&aliased), fa);
  // Size, weight and quality are each part of what identifies a font, so the three variants add
  // one entry apiece.
  EXPECT_EQ(FontCache::Instance().Count(), count + 3);
  EXPECT_EQ(fa->LineHeight(), 13);  // sized so that a line is as high as asked

  // A size far beyond any font's line height: the correction's square must not overflow.
  TextStyle huge(std::numeric_limits<int32_t>::max(), kColorBlack, "Verdana");
  EXPECT_NE(f.gui->GetCachedFont(&huge), nullptr);
}

// The quality decides how the font renders, so a plain font cached first must
// not make a later anti-aliased request draw with one ink colour.
TEST(Drawing, AntiAliasedTextStaysSmoothAfterAPlainFontOfTheSameNameWasCached) {
  EditorFixture f(120, 40);
  f.Attach();
  auto shades = [&](int32_t quality) {
    // White is painted over the previous run, so the shades counted belong to this text alone.
    f.gui->FillRect(kColorWhite, PixelRect(0, 0, 120, 40), nullptr);
    // No other test in this file uses this font name, so the plain request below is the first here
    // to cache it.
    TextStyle style(21, kColorBlack, "DejaVu Serif", TextStyle::StyleItalic, TextStyle::AlignLeft, 0, quality);
    PixelRect rect(2, 2, 118, 38);
    EXPECT_TRUE(f.gui->DrawText(&style, "Quality", &rect));
    std::set<int> seen;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 120; ++x) seen.insert(f.gui->GetPoint(x, y).R);
    return seen.size();
  };
  // Without smoothing a pixel is either ink or background, so red can be only 0 or 255. This call
  // has to come before the anti-aliased one for the test to mean anything.
  EXPECT_LE(shades(TextStyle::NonAntiAliased), 2u);
  EXPECT_GT(shades(TextStyle::AntiAliased), 16u);
}

TEST(Drawing, TextIsDrawnWithTheColoursAlphaOnlyWhenItIsNotOpaque) {
  EditorFixture f(80, 30);
  f.Attach();
  // Returns the lowest red value after drawing black on white, which is the colour where a stroke
  // covers a whole pixel. The large bold letters make sure that such pixels exist.
  auto darkest = [&](int alpha) {
    f.gui->FillRect(kColorWhite, PixelRect(0, 0, 80, 30), nullptr);
    TextStyle style(24, Color(alpha, 0, 0, 0), "Verdana", TextStyle::StyleBold, TextStyle::AlignLeft, 0,
                    TextStyle::AntiAliased);
    PixelRect rect(2, 2, 78, 28);
    EXPECT_TRUE(f.gui->DrawText(&style, "MW", &rect));
    int lowest = 255;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 80; ++x) lowest = std::min(lowest, f.gui->GetPoint(x, y).R);
    return lowest;
  };
  EXPECT_EQ(darkest(255), 0);
  // A fully covered pixel keeps 255 * (1 - 128 / 255) = 127 of the white; the tolerance of 2
  // allows for rounding in the blend.
  EXPECT_NEAR(darkest(128), 127, 2);
}

TEST(Drawing, MeasuringPlacesTheExtentByAlignment) {
  EditorFixture f(10, 10);
  TextStyle style(13, kColorBlack, "Verdana");
  PixelRect left(10, 20, 200, 90);
  style.align = TextStyle::AlignLeft;
  ASSERT_TRUE(f.gui->MeasureText(&style, "value", &left));
  // The width depends on the font, so it is measured once and the other alignments are checked
  // against it.
  const int w = left.W();
  EXPECT_GT(w, 0);
  EXPECT_EQ(left.L, 10);
  EXPECT_EQ(left.B, 20 + 13);

  // MeasureText overwrites the rectangle with the text's extent, so each alignment starts from a
  // fresh one.
  PixelRect centre(10, 20, 200, 90);
  style.align = TextStyle::AlignCenter;
  f.gui->MeasureText(&style, "value", &centre);
  // The middle of 10 and 200 is 105, and half the text width is taken off with integer division.
  EXPECT_EQ(centre.L, 105 - w / 2);
  EXPECT_EQ(centre.W(), w);

  PixelRect right(10, 20, 200, 90);
  style.align = TextStyle::AlignRight;
  f.gui->MeasureText(&style, "value", &right);
  EXPECT_EQ(right.L, 200 - w);

  PixelRect untouched(1, 2, 3, 4);
  // Even when only measuring, empty text counts as success, and the rectangle is left as it was
  // instead of shrinking to zero width.
  EXPECT_TRUE(f.gui->DrawText(&style, "", &untouched, true));  // empty text: nothing
  EXPECT_EQ(untouched, PixelRect(1, 2, 3, 4));
}

TEST(BundleResources, ResourceNamesAndLoadingFromTheBundle) {
  struct Case {
    const char* name;
    const char* resource;
  } cases[] = {{"../../KSPlugDesign/img/knob_left_red_48.png", "knob_left_red_48"},
               {"Background.PNG", "Background"},
               {"image.jpg", ""},
               {"noextension", ""},
               {"dir.png/file", ""}};
  // The folder is dropped and the extension is matched without regard to case. Anything not ending
  // in .png gives an empty name, as does "dir.png/file", where the extension belongs to the
  // folder.
  for (const Case& k : cases) EXPECT_EQ(BundlePngResourceName(k.name), k.resource) << k.name;

  // A bundle made for the test: Info.plist with the identifier, one PNG resource.
  namespace fs = std::filesystem;
  // The process id keeps test runs that go on at the same time out of each other's folders.
  const fs::path root = fs::temp_directory_path() / ("quillon_editor_bundle_" + std::to_string(getpid()));
  const fs::path resources = testbundle::Write(root, "Test", "com.KorvelSound.test.EditorBundle");
  ASSERT_TRUE(testbundle::WriteSolidPng(resources / "knob.png", 3, 2, kColorOrange));
  // The reference is held until the CFRelease at the end, so the bundle stays open while the loads
  // below look for it by identifier.
  CFBundleRef made = testbundle::Open(root / "Test.component");
  ASSERT_NE(made, nullptr);

  EditorTestPlugin plug;
  HeadlessGraphics gui(&plug, 10, 10);
  gui.SetBundleID("com.KorvelSound.test.EditorBundle");
  // The path and upper-case extension reduce to the resource "knob", which finds knob.png. This
  // call goes past the image cache, so the test owns the result and deletes it.
  RasterBitmap* image = gui.LoadPlatformBitmap(1, "../../KSPlugDesign/img/knob.PNG");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Width(), 3);
  EXPECT_EQ(RasterGetPixel(*image, 2, 1), PackColor(kColorOrange));
  delete image;
  EXPECT_EQ(gui.LoadPlatformBitmap(1, "knob.jpg"), nullptr);
  EXPECT_EQ(gui.LoadPlatformBitmap(1, "absent.png"), nullptr);
  std::string folder;
  gui.PluginFolderPath(&folder);
  // The result is the folder that contains the bundle, not the bundle itself, and it ends in a
  // slash.
  EXPECT_EQ(fs::path(folder), fs::path(root.string() + "/"));
  // Same file name as before, so the null result can come only from the unknown identifier.
  gui.SetBundleID("com.KorvelSound.test.NoSuchBundle");
  EXPECT_EQ(gui.LoadPlatformBitmap(1, "knob.png"), nullptr);

  CFRelease(made);
  fs::remove_all(root);
}

// A strip from the bundle knows its size at once and decodes its pixels when
// first drawn: an editor that is never shown decodes nothing.  A body that no
// longer decodes then draws nothing.
TEST(BundleResources, StripImagesAreDecodedWhenFirstDrawn) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("quillon_lazy_bundle_" + std::to_string(getpid()));
  const fs::path resources = testbundle::Write(root, "Lazy", "com.KorvelSound.test.LazyBundle");
  ASSERT_TRUE(testbundle::WriteSolidPng(resources / "lazy.png", 4, 6, kColorOrange));
  ASSERT_TRUE(testbundle::WriteSolidPng(resources / "later.png", 4, 6, kColorRed));
  CFBundleRef made = testbundle::Open(root / "Lazy.component");
  ASSERT_NE(made, nullptr);

  EditorFixture f(20, 20);
  f.gui->SetBundleID("com.KorvelSound.test.LazyBundle");
  const BitmapStrip strip = f.gui->LoadBitmapStrip(NextID(), "lazy.png", 2);
  // The file is still whole at this point, so the strip gets its size from a good header before
  // the body is cut off below.
  const BitmapStrip broken = f.gui->LoadBitmapStrip(NextID(), "later.png", 2);
  ASSERT_NE(strip.image, nullptr);
  EXPECT_EQ(strip.width, 4);
  EXPECT_EQ(strip.FrameHeight(), 3);
  // Replaced before the first paint by a file that keeps the header but not the body.
  {
    std::ifstream in(resources / "later.png", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A PNG's signature and header chunk take 8 + 25 = 33 bytes, so 40 bytes keep the size but no
    // usable pixel data. The temporary stream closes at the end of this statement, so the short
    // file is complete on disk before anything is drawn.
    std::ofstream(resources / "later.png", std::ios::binary | std::ios::trunc) << bytes.substr(0, 40);
  }
  auto* shown = f.Add(new BitmapControl(f.plug.get(), 2, 2, -1, strip));
  auto* hidden = f.Add(new BitmapControl(f.plug.get(), 10, 10, -1, broken));
  EXPECT_EQ(shown->GetRECT(), PixelRect(2, 2, 6, 5));
  // The damaged image still has its size from the header, 4 by 6 in 2 frames, so its control is
  // laid out like a good one: 10 + 4 and 10 + 3.
  EXPECT_EQ(hidden->GetRECT(), PixelRect(10, 10, 14, 13));
  f.Attach();
  // This is the first paint, and so the moment when the pixels of both strips are asked for.
  f.gui->Expose(PixelRect(0, 0, 20, 20));
  EXPECT_EQ(f.gui->GetPoint(3, 3), kColorOrange);
  EXPECT_EQ(f.gui->GetPoint(11, 11), kColorTransparent);
  // Once decoded, the image itself holds the pixels, so the pointer in the strip stays valid for
  // direct reads.
  EXPECT_EQ(ImagePixels(strip.image), strip.image);
  // Row 5 lies in the second frame, which was not drawn: decoding fills the whole image and not
  // just the frame on screen.
  EXPECT_EQ(RasterGetPixel(*strip.image, 3, 5), PackColor(kColorOrange));
  // A failed decode is reported as null, although the strip's own image pointer is not null; code
  // that reads pixels has to check this result.
  EXPECT_EQ(ImagePixels(broken.image), nullptr);

  CFRelease(made);
  fs::remove_all(root);
}
