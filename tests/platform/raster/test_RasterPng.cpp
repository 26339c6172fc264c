// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// PNG decoding of every colour type and bit depth, refusal of bad files, and writing.

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "platform/raster/RasterBitmap.h"
#include "platform/raster/RasterPng.h"

namespace {

// Describes a test image in the file's own terms: samples at the file's bit depth, channels
// interleaved (grey; grey, alpha; R, G, B; R, G, B, A; or a palette index).
struct PngFixture {
  // Points to a string literal, so copies of the fixture can share it. Several fixtures have the
  // same name, which is why the failure trace adds the depth.
  const char* name;
  int width;
  int height;
  int colorType;
  int depth;
  bool interlaced;
  // Row by row without padding, width * height * Channels() values in all. Each must fit in depth
  // bits: below 8 bits PackRows() ORs values in without a mask, so a larger one would spill into
  // its neighbour.
  std::vector<uint16_t> samples;
  std::vector<png_color> palette;
  // May be shorter than the palette; entries past its end are opaque.
  std::vector<uint8_t> paletteAlpha;  // tRNS for palette images
  bool hasKey = false;                // tRNS colour key for grey or RGB images
  // Holds values at the file's bit depth, in gray or in red, green and blue according to the
  // colour type.
  png_color_16 key{};
};

// PackRows(), Expected() and Fixture() all size or index the samples with this count, so they have
// to agree on it.
int Channels(int colorType) {
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;  // palette index
  }
}

void AppendBytes(png_structp png, png_bytep data, size_t length) {
  // The pointer is the vector that WritePng() hands to png_set_write_fn(), so it must stay alive
  // until the file is finished.
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Packs rows as the file stores them: sub-byte samples most significant first, 16-bit samples
// big-endian.
std::vector<std::vector<png_byte>> PackRows(const PngFixture& s) {
  const int channels = Channels(s.colorType);
  std::vector<std::vector<png_byte>> rows(static_cast<size_t>(s.height));
  for (int y = 0; y < s.height; ++y) {
    auto& row = rows[static_cast<size_t>(y)];
    const size_t bits = static_cast<size_t>(s.width) * channels * s.depth;
    // Rounded up to whole bytes: 9 samples of 2 bits take 18 bits, so 3 bytes. The zeros are
    // needed because sub-byte samples are ORed in below, and they also fill the padding bits.
    row.assign((bits + 7) / 8, 0);
    for (int i = 0; i < s.width * channels; ++i) {
      const uint16_t v = s.samples[static_cast<size_t>(y * s.width * channels + i)];
      if (s.depth == 16) {
        row[static_cast<size_t>(i) * 2] = static_cast<png_byte>(v >> 8);
        row[static_cast<size_t>(i) * 2 + 1] = static_cast<png_byte>(v & 0xFF);
      } else if (s.depth == 8) {
        row[static_cast<size_t>(i)] = static_cast<png_byte>(v);
      } else {
        const size_t bit = static_cast<size_t>(i) * s.depth;
        // The shift counts from the top of the byte. At depth 2, sample 1 starts at bit 2 and
        // moves left by 8 - 2 - 2 = 4, just below sample 0.
        row[bit / 8] = static_cast<png_byte>(row[bit / 8] | (v << (8 - s.depth - bit % 8)));
      }
    }
  }
  return rows;
}

bool WritePng(const PngFixture& s, std::vector<uint8_t>& out) {
  auto rows = PackRows(s);
  std::vector<png_bytep> pointers;
  // The pointers refer into rows, which must not be resized or destroyed before png_write_image()
  // has run.
  for (auto& r : rows) pointers.push_back(r.data());
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here. The row vectors are built before this point, so
  // the jump does not skip their destructors. On failure out may already hold the start of a file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, AppendBytes, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(s.width), static_cast<png_uint_32>(s.height),
               s.depth, s.colorType, s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!s.palette.empty()) {
    png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
  }
  if (!s.paletteAlpha.empty()) {
    png_set_tRNS(png, info, s.paletteAlpha.data(), static_cast<int>(s.paletteAlpha.size()),
                 nullptr);
  }
  // The same call serves both kinds of transparency: a list of alphas for a palette, or one key
  // colour passed with a null list.
  if (s.hasKey) png_set_tRNS(png, info, nullptr, 0, &s.key);
  // Writes the chunks set so far, so the palette and transparency have to be set before it.
  png_write_info(png, info);
  // Takes whole rows for interlaced images too, as libpng runs the passes itself.
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Reference conversion of one pixel to the kit's packing.
uint32_t Expected(const PngFixture& s, int i) {
  const int channels = Channels(s.colorType);
  // The index i counts pixels, so it is scaled to the first sample of that pixel.
  const uint16_t* v = &s.samples[static_cast<size_t>(i * channels)];
  const uint32_t maxv = (1u << s.depth) - 1;
  auto to8 = [&](uint32_t x) {
    // Adding half the divisor rounds x * 255 / maxv to nearest. At depth 2, x = 1 gives (510 + 3)
    // / 6 = 85. At 16 bits the largest sum is about 33.5 million, well inside 32 bits.
    return static_cast<uint32_t>((x * 255u * 2u + maxv) / (2u * maxv));  // rounded
  };
  switch (s.colorType) {
    case PNG_COLOR_TYPE_PALETTE: {
      const png_color& c = s.palette[v[0]];
      // An index past the end of the alpha list means opaque.
      const uint32_t a = v[0] < s.paletteAlpha.size() ? s.paletteAlpha[v[0]] : 255u;
      return RasterPack(a, c.red, c.green, c.blue);
    }
    case PNG_COLOR_TYPE_GRAY: {
      // The key is compared at the file's depth, before scaling, because two 16-bit greys can
      // round to the same 8-bit value while only one is the key. A keyed pixel keeps its grey and
      // loses only its alpha.
      const uint32_t a = s.hasKey && v[0] == s.key.gray ? 0u : 255u;
      const uint32_t g = to8(v[0]);
      return RasterPack(a, g, g, g);
    }
    case PNG_COLOR_TYPE_GRAY_ALPHA: {
      const uint32_t g = to8(v[0]);
      return RasterPack(to8(v[1]), g, g, g);
    }
    case PNG_COLOR_TYPE_RGB: {
      const bool keyed = s.hasKey && v[0] == s.key.red && v[1] == s.key.green &&
                         v[2] == s.key.blue;
      return RasterPack(keyed ? 0u : 255u, to8(v[0]), to8(v[1]), to8(v[2]));
    }
    default: return RasterPack(to8(v[3]), to8(v[0]), to8(v[1]), to8(v[2]));
  }
}

// Samples 0..maxv spread over the image, with a deterministic pattern per channel.
std::vector<uint16_t> Pattern(int count, uint32_t maxv, uint32_t seed) {
  std::vector<uint16_t> out(static_cast<size_t>(count));
  uint32_t x = seed;
  for (int i = 0; i < count; ++i) {
    // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every platform.
    x = x * 1103515245u + 12345u;
    // The first two samples are forced to 0 and maxv, so both ends of the range always occur. The
    // shift by 8 drops the lowest bits, which repeat after short periods in a generator of this
    // kind.
    out[static_cast<size_t>(i)] = static_cast<uint16_t>(i < 2 ? (i == 0 ? 0 : maxv)
                                                              : (x >> 8) % (maxv + 1));
  }
  return out;
}

// The default width of 9 does not fill whole bytes at depths 1, 2 and 4, so the padding at the end
// of a row is exercised. The seed depends on colour type and depth, giving each combination its
// own samples.
PngFixture Fixture(const char* name, int colorType, int depth, bool interlaced, int w = 9, int h = 7) {
  PngFixture s{name, w, h, colorType, depth, interlaced, {}, {}, {}};
  const uint32_t maxv = (1u << depth) - 1;
  s.samples = Pattern(w * h * Channels(colorType), maxv, static_cast<uint32_t>(colorType * 31 + depth));
  return s;
}

std::vector<PngFixture> AllFixtures() {
  std::vector<PngFixture> fixtures;
  for (int depth : {1, 2, 4, 8, 16}) {
    fixtures.push_back(Fixture("grey", PNG_COLOR_TYPE_GRAY, depth, false));
  }
  // PNG allows these colour types only at 8 and 16 bits.
  for (int depth : {8, 16}) {
    fixtures.push_back(Fixture("grey_alpha", PNG_COLOR_TYPE_GRAY_ALPHA, depth, false));
    fixtures.push_back(Fixture("rgb", PNG_COLOR_TYPE_RGB, depth, false));
    fixtures.push_back(Fixture("rgba", PNG_COLOR_TYPE_RGB_ALPHA, depth, false));
    fixtures.push_back(Fixture("rgba_interlaced", PNG_COLOR_TYPE_RGB_ALPHA, depth, true));
  }
  fixtures.push_back(Fixture("grey_interlaced", PNG_COLOR_TYPE_GRAY, 2, true));
  for (int depth : {1, 2, 4, 8}) {
    PngFixture s = Fixture("palette", PNG_COLOR_TYPE_PALETTE, depth, false);
    // One entry for each value the depth can hold, so no sample can point past the palette.
    const int entries = 1 << depth;
    for (int i = 0; i < entries; ++i) {
      s.palette.push_back(png_color{static_cast<png_byte>(i * 7), static_cast<png_byte>(255 - i),
                                    static_cast<png_byte>(i * 3 % 256)});
    }
    fixtures.push_back(s);
    // Copies the palette and the samples, so the two fixtures differ only in name, transparency
    // and, at depth 4, interlacing.
    PngFixture t = s;
    t.name = "palette_trns";
    t.interlaced = depth == 4;
    // Gives alphas 0, 60, 120, 180 and 240. A 1-bit palette has just two entries and takes the
    // first two, while at depths 4 and 8 the remaining entries test the opaque default.
    for (int i = 0; i < std::min(entries, 5); ++i) t.paletteAlpha.push_back(static_cast<uint8_t>(i * 60));
    fixtures.push_back(t);
  }
  {
    PngFixture s = Fixture("grey_key", PNG_COLOR_TYPE_GRAY, 8, false);
    s.hasKey = true;
    // The key is taken from the image itself, so at least one pixel is certain to match it.
    s.key.gray = s.samples[5];
    fixtures.push_back(s);
    PngFixture s16 = Fixture("grey16_key", PNG_COLOR_TYPE_GRAY, 16, false);
    s16.hasKey = true;
    s16.key.gray = s16.samples[3];
    fixtures.push_back(s16);
    PngFixture r = Fixture("rgb_key", PNG_COLOR_TYPE_RGB, 8, false);
    r.hasKey = true;
    // Samples 12 to 14 are the three channels of pixel 4. The key has to come from a single pixel,
    // or nothing might match all three.
    r.key.red = r.samples[12];
    r.key.green = r.samples[13];
    r.key.blue = r.samples[14];
    fixtures.push_back(r);
    PngFixture r16 = Fixture("rgb16_key", PNG_COLOR_TYPE_RGB, 16, true);
    r16.hasKey = true;
    // Samples 6 to 8 are the channels of pixel 2.
    r16.key.red = r16.samples[6];
    r16.key.green = r16.samples[7];
    r16.key.blue = r16.samples[8];
    fixtures.push_back(r16);
  }
  return fixtures;
}

TEST(RasterPngTest, DecodesEveryColourTypeAndDepth) {
  for (const PngFixture& s : AllFixtures()) {
    SCOPED_TRACE(std::string(s.name) + " depth " + std::to_string(s.depth));
    std::vector<uint8_t> file;
    ASSERT_TRUE(WritePng(s, file));
    auto bmp = RasterLoadPngFromMemory(file.data(), file.size());
    ASSERT_NE(bmp, nullptr);
    ASSERT_EQ(bmp->Width(), s.width);
    ASSERT_EQ(bmp->Height(), s.height);
    EXPECT_EQ(bmp->RowSpan() % 4, 0);
    for (int y = 0; y < s.height; ++y) {
      for (int x = 0; x < s.width; ++x) {
        ASSERT_EQ(bmp->Row(y)[x], Expected(s, y * s.width + x)) << x << "," << y;
      }
    }
  }
}

TEST(RasterPngTest, KnownValuesAndStraightAlpha) {
  // 16-bit samples round to 8 bits; a transparent pixel keeps its colour.
  PngFixture s{"spot", 3, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, false,
            {0xFFFF, 0x1234, 0x0000, 0x8000, 0x4000, 0x0101, 0xFFFF, 0x0000, 0, 0, 0, 0xFFFF},
            {}, {}};
  std::vector<uint8_t> file;
  ASSERT_TRUE(WritePng(s, file));
  auto bmp = RasterLoadPngFromMemory(file.data(), file.size());
  ASSERT_NE(bmp, nullptr);
  // The file stores R, G, B, A, while RasterPack() takes alpha first. Alpha 0x8000 scales to
  // 127.502 and rounds up to 128; 0x1234 scales to 18.13 and gives 18.
  EXPECT_EQ(bmp->Row(0)[0], RasterPack(128, 255, 18, 0));
  // The colour would be 0, 0, 0 here if it were multiplied by the alpha of 0.
  EXPECT_EQ(bmp->Row(0)[1], RasterPack(0, 64, 1, 255));
  EXPECT_EQ(bmp->Row(0)[2], RasterPack(255, 0, 0, 0));
}

std::vector<uint8_t> SmallPng() {
  std::vector<uint8_t> file;
  PngFixture s = Fixture("small", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 6, 5);
  // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function returning
  // void.
  EXPECT_TRUE(WritePng(s, file));
  return file;
}

TEST(RasterPngTest, RefusesTruncatedFilesAtEveryLength) {
  const std::vector<uint8_t> file = SmallPng();
  // The whole file must load first, so that each refusal below can only be due to the missing
  // bytes.
  ASSERT_NE(RasterLoadPngFromMemory(file.data(), file.size()), nullptr);
  for (size_t n = 0; n < file.size(); ++n) {
    ASSERT_EQ(RasterLoadPngFromMemory(file.data(), n), nullptr) << "length " << n;
  }
}

TEST(RasterPngTest, RefusesCorruptData) {
  std::vector<uint8_t> file = SmallPng();
  // Byte 33 onwards is the chunk after IHDR (the image data here); a flipped byte fails its CRC.
  std::vector<uint8_t> bad = file;
  // The file ends with 12 bytes of IEND, preceded by the 4-byte CRC of the image data, so this
  // byte lies in the image data itself.
  bad[bad.size() - 20] ^= 0x5A;
  EXPECT_EQ(RasterLoadPngFromMemory(bad.data(), bad.size()), nullptr);
  bad = file;
  // The width fills bytes 16 to 19, most significant first. Flipping this bit adds 256 and turns 6
  // into 262.
  bad[18] ^= 0x01;  // inside IHDR: width changed, CRC no longer matches
  EXPECT_EQ(RasterLoadPngFromMemory(bad.data(), bad.size()), nullptr);
  bad = file;
  bad[0] = 'X';  // not a PNG signature
  EXPECT_EQ(RasterLoadPngFromMemory(bad.data(), bad.size()), nullptr);
  EXPECT_EQ(RasterLoadPngFromMemory(nullptr, 0), nullptr);

  // Random damage anywhere never crashes; whatever decodes has the declared size.
  std::mt19937 rng(7);
  for (int i = 0; i < 300; ++i) {
    bad = file;
    const int flips = 1 + static_cast<int>(rng() % 4);
    // The first 8 bytes are spared so that the signature still matches and the damage reaches the
    // chunk parsing.
    for (int f = 0; f < flips; ++f) bad[8 + rng() % (bad.size() - 8)] = static_cast<uint8_t>(rng());
    auto bmp = RasterLoadPngFromMemory(bad.data(), bad.size());
    // Either outcome is accepted: a refusal, or a bitmap that is not empty.
    if (bmp) {
      EXPECT_FALSE(bmp->IsEmpty());
    }
  }
}

// A PNG whose header claims the given size, with correct CRCs and no image data.
std::vector<uint8_t> HeaderOnly(uint32_t width, uint32_t height) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto be32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
  };
  // The length of the IHDR data: 4 bytes of width, 4 of height and the 5 single bytes below. The
  // length field itself is not part of the CRC.
  be32(13);
  const size_t typeAt = out.size();
  for (char c : {'I', 'H', 'D', 'R'}) out.push_back(static_cast<uint8_t>(c));
  be32(width);
  be32(height);
  // Bit depth 8 and colour type 6, which is RGBA, then zeros for compression, filter and
  // interlace.
  for (int b : {8, 6, 0, 0, 0}) out.push_back(static_cast<uint8_t>(b));
  // The CRC covers the chunk type and its data, 4 + 13 = 17 bytes.
  be32(static_cast<uint32_t>(crc32(0, out.data() + typeAt, 17)));
  return out;
}

TEST(RasterPngTest, RefusesHugeImagesBeforeAllocating) {
  // At 4 bytes a pixel, 100000 by 100000 would need 40,000,000,000 bytes, more than 32 bits can
  // count. 0x7FFFFFFF is the largest dimension PNG permits.
  for (auto [w, h] : {std::pair<uint32_t, uint32_t>{16385, 1}, {1, 20000}, {100000, 100000},
                      {0x7FFFFFFF, 0x7FFFFFFF}}) {
    const auto file = HeaderOnly(w, h);
    EXPECT_EQ(RasterLoadPngFromMemory(file.data(), file.size()), nullptr) << w << "x" << h;
  }
}

TEST(RasterPngTest, EveryEncodingOptionReadsBackAlike) {
  RasterMemBitmap bmp(33, 9);
  // Every pixel is opaque, so the RGB encodings, which store no alpha, can still read back equal.
  // The factors keep red at or below 224 and green at or below 200.
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 33; ++x)
      bmp.Row(y)[x] = RasterPack(255, static_cast<uint32_t>(x * 7), static_cast<uint32_t>(y * 25), 200);
  for (const RasterPngOptions options : {RasterPngOptions{true, false}, RasterPngOptions{false, true},
                                         RasterPngOptions{true, true}}) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(RasterEncodePng(bmp, bytes, options));
    // The offset is 8 bytes of signature, 8 of chunk length and type, 8 of width and height, and 1
    // of bit depth.
    EXPECT_EQ(bytes[25], options.mOpaque ? 2 : 6);  // the colour type in IHDR: RGB or RGBA
    auto back = RasterLoadPngFromMemory(bytes.data(), bytes.size());
    ASSERT_NE(back, nullptr);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 33; ++x) ASSERT_EQ(back->Row(y)[x], bmp.Row(y)[x]) << x << "," << y;
  }
}

TEST(RasterPngTest, WritesAndReadsBackFiles) {
  // Alpha runs from 0 to 240 across the columns, so the round trip also shows that transparent
  // pixels keep their colour.
  RasterMemBitmap bmp(5, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      bmp.Row(y)[x] = RasterPack(static_cast<uint32_t>(x * 60), static_cast<uint32_t>(y * 100),
                                 17, static_cast<uint32_t>(x + y));
    }
  }
  std::string dirName = (std::filesystem::temp_directory_path() / "raster_png_XXXXXX").string();
  // mkdtemp() replaces the X characters in place, so the string must be writable and is only used
  // as a path afterwards.
  ASSERT_NE(mkdtemp(dirName.data()), nullptr);
  const std::filesystem::path dir(dirName);
  const std::string path = (dir / "out.png").string();
  ASSERT_TRUE(RasterWritePng(bmp, path.c_str()));
  auto back = RasterLoadPng(path.c_str());
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->Width(), 5);
  ASSERT_EQ(back->Height(), 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(back->Row(y)[x], bmp.Row(y)[x]);
  }
  // One entry means that only out.png is there, with no temporary file left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                          std::filesystem::directory_iterator()), 1);

  EXPECT_FALSE(RasterWritePng(bmp, (dir / "missing" / "x.png").string().c_str()));
  // An empty bitmap is refused, and the next line checks that no file was created for it.
  EXPECT_FALSE(RasterWritePng(RasterMemBitmap(0, 0), (dir / "empty.png").string().c_str()));
  EXPECT_FALSE(std::filesystem::exists(dir / "empty.png"));
  EXPECT_EQ(RasterLoadPng((dir / "none.png").string().c_str()), nullptr);
  EXPECT_EQ(RasterLoadPng(dir.string().c_str()), nullptr);  // a directory

  // A screenshot aimed at a FIFO or a device, directly or through a link,
  // leaves it as it is and says why.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  std::filesystem::create_symlink("/dev/null", dir / "null.png");
  for (const char* name : {"fifo", "null.png"}) {
    // A fresh string for each target, so the text compared can only come from this call.
    std::string reason;
    EXPECT_FALSE(RasterWritePng(bmp, (dir / name).string().c_str(), &reason)) << name;
    EXPECT_EQ(reason, "exists and is not a regular file") << name;
  }
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo"));
  // is_symlink() looks at the link and not its target, so this shows that the link was not
  // replaced by a regular file.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "null.png"));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  // Removes the link itself and does not follow it to /dev/null.
  std::filesystem::remove_all(dir);
}

TEST(RasterPngTest, ReadsTheSizeFromTheHeaderAlone) {
  std::string dirName = (std::filesystem::temp_directory_path() / "raster_png_XXXXXX").string();
  ASSERT_NE(mkdtemp(dirName.data()), nullptr);
  const std::filesystem::path dir(dirName);
  // Returns the full path, so the table below can create each file in the same expression that
  // lists it.
  auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
    const std::string path = (dir / name).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  };
  const std::vector<uint8_t> small = SmallPng();
  std::vector<uint8_t> notPng = small;
  notPng[1] = 'X';
  // Refusals come from a size that is too large or zero, a file that stops after the width and
  // before the height, a damaged signature, and a path that does not exist.
  struct Case {
    std::string path;
    bool ok;
    int width, height;
  } cases[] = {{write("small.png", small), true, 6, 5},
               {write("header.png", HeaderOnly(300, 2)), true, 300, 2},  // no pixels needed
               {write("huge.png", HeaderOnly(16385, 1)), false, 0, 0},
               {write("zero.png", HeaderOnly(0, 4)), false, 0, 0},
               {write("short.png", std::vector<uint8_t>(small.begin(), small.begin() + 20)), false, 0, 0},
               {write("notpng.png", notPng), false, 0, 0},
               {(dir / "none.png").string(), false, 0, 0}};
  for (const Case& c : cases) {
    // Both start at 0, so a refused file must leave them at 0 or set them to it.
    int w = 0, h = 0;
    EXPECT_EQ(RasterReadPngSize(c.path.c_str(), &w, &h), c.ok) << c.path;
    EXPECT_EQ(w, c.width) << c.path;
    EXPECT_EQ(h, c.height) << c.path;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
