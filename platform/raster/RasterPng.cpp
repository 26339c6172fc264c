// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// PNG decoding and encoding through libpng.
//
// libpng reports errors by longjmp to the point set with setjmp. To keep that safe in C++, the
// functions that call setjmp hold no objects with destructors, and everything that must outlive
// an error (the bitmap, the row table, the output buffer) lives in a state record owned by the
// caller. Bodies that may raise a libpng error are separate functions, so no local of the
// setjmp frame is changed between setjmp and longjmp.

#include "platform/raster/RasterPng.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/files/SafeOutput.h"


namespace {

// Decompressed ancillary chunks larger than this are dropped (guards against zip bombs).
constexpr png_alloc_size_t kMaxChunkBytes = 8u * 1024u * 1024u;

// libpng requires an error handler that never returns. The jump carries 1, so the setjmp in Decode
// or Encode returns nonzero and the caller sees false; the message text is dropped.
void SilentError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void SilentWarning(png_structp, png_const_charp) {}

// ---- Reading ---------------------------------------------------------------------------------

struct ReadSource {
  // A non-null file selects file reading; otherwise bytes come from data, with pos as the read
  // position. Both sources are borrowed.
  std::FILE* file = nullptr;
  const png_byte* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
};

// Delivers exactly the requested length or raises an error, because libpng has no notion of a
// short read.
void ReadData(png_structp png, png_bytep out, size_t length) {
  auto* src = static_cast<ReadSource*>(png_get_io_ptr(png));
  if (src->file != nullptr) {
    if (std::fread(out, 1, length, src->file) != length) png_error(png, "truncated file");
    return;
  }
  // pos never exceeds size, so the subtraction cannot wrap, whereas pos + length could. With size
  // 100 and pos 90, a request for 12 finds 10 left and fails before anything is copied.
  if (src->size - src->pos < length) png_error(png, "truncated data");
  std::memcpy(out, src->data + src->pos, length);
  src->pos += length;
}

// The row pointers point into the bitmap's own pixels, so the table is of use only while the
// bitmap lives. The destructor frees the table alone.
struct DecodeState {
  std::unique_ptr<RasterMemBitmap> bitmap;
  png_bytep* rows = nullptr;
  ~DecodeState() { delete[] rows; }
};

// Allocates the bitmap and its row table; false when memory is short.
bool AllocateImage(DecodeState& state, int width, int height) {
  state.bitmap.reset(new (std::nothrow) RasterMemBitmap(width, height));
  // A bitmap that does not report the requested size counts as a failed allocation, since libpng
  // would write rows of the full size.
  if (!state.bitmap || state.bitmap->Width() != width || state.bitmap->Height() != height) {
    return false;
  }
  state.rows = new (std::nothrow) png_bytep[static_cast<size_t>(height)];
  if (state.rows == nullptr) return false;
  for (int y = 0; y < height; ++y) {
    state.rows[y] = reinterpret_cast<png_bytep>(state.bitmap->Row(y));
  }
  return true;
}

// Everything that may raise a libpng error; raises one for every refusal.
void DecodeBody(png_structp png, png_infop info, DecodeState& state) {
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
  // Checked before the casts to int and before AllocateImage, so both work with a size from 1 to
  // kRasterMaxDimension.
  if (width == 0 || height == 0 || width > static_cast<png_uint_32>(kRasterMaxDimension) ||
      height > static_cast<png_uint_32>(kRasterMaxDimension)) {
    png_error(png, "image size refused");
  }

  // Everything becomes 8-bit A, R, G, B in memory.
  const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  // These calls only register conversions; colorType and depth keep describing the stored image,
  // so the later tests still see the original format.
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (hasTrns) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_scale_16(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  // A tRNS entry counts as alpha because the conversion requested above turns it into a real alpha
  // channel.
  const bool hasAlpha = hasTrns || (colorType & PNG_COLOR_MASK_ALPHA) != 0;
  if (hasAlpha) {
    png_set_swap_alpha(png);
  } else {
    // With no alpha to move, an opaque byte is put in front of R, G, B, which gives the same
    // four-byte layout.
    png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
  }
  png_set_interlace_handling(png);
  // Puts the requested conversions into effect, so the row size checked next is that of the
  // converted output: a width of 10 must give 40 bytes.
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4u) {
    png_error(png, "unexpected row layout");
  }
  if (!AllocateImage(state, static_cast<int>(width), static_cast<int>(height))) {
    png_error(png, "out of memory");
  }
  png_read_image(png, state.rows);
  // Reads on to the end of the stream, so a file cut off after its last pixel row is still
  // refused.
  png_read_end(png, nullptr);
}

bool Decode(png_structp png, png_infop info, DecodeState& state) {
  // This frame must stay active while DecodeBody runs, since jumping to a function that has
  // already returned is undefined.
  if (setjmp(png_jmpbuf(png))) return false;
  DecodeBody(png, info, state);
  return true;
}

std::unique_ptr<RasterMemBitmap> DecodeFrom(ReadSource& source) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, SilentError,
                                           SilentWarning);
  if (png == nullptr) return nullptr;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return nullptr;
  }
  png_set_user_limits(png, static_cast<png_uint_32>(kRasterMaxDimension),
                      static_cast<png_uint_32>(kRasterMaxDimension));
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  png_set_read_fn(png, &source, ReadData);
#if defined(PNG_IGNORE_ADLER32)
  // Every compressed byte is already covered by its chunk's CRC-32, which is
  // still checked; zlib's second checksum over the inflated rows only costs
  // time (a seventh of decoding the editor's images).
  png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif

  DecodeState state;
  const bool ok = Decode(png, info, state);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) return nullptr;
  return std::move(state.bitmap);
}

// ---- Writing ---------------------------------------------------------------------------------

struct EncodeState {
  std::vector<uint8_t>* out = nullptr;
  const RasterBitmap* bitmap = nullptr;
  RasterPngOptions options;
};

void WriteData(png_structp png, png_bytep data, size_t length) {
  auto* state = static_cast<EncodeState*>(png_get_io_ptr(png));
  try {
    state->out->insert(state->out->end(), data, data + length);
  } catch (...) {
    png_error(png, "out of memory");
  }
}

// Nothing is buffered outside the vector. The function must still be supplied, because libpng
// replaces a null flush callback with one that treats the I/O pointer as a stdio file.
void FlushData(png_structp) {}

void EncodeBody(png_structp png, png_infop info, const EncodeState& state) {
  const RasterBitmap& bmp = *state.bitmap;
  const RasterPngOptions& options = state.options;
  png_set_IHDR(png, info, static_cast<png_uint_32>(bmp.Width()),
               static_cast<png_uint_32>(bmp.Height()), 8,
               options.mOpaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (options.mUnfiltered) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  // Memory holds A, R, G, B: the file wants R, G, B, A, or R, G, B with the
  // alpha byte skipped as a filler before each pixel.
  if (options.mOpaque)
    png_set_filler(png, 0, PNG_FILLER_BEFORE);
  else
    png_set_swap_alpha(png);
  for (int y = 0; y < bmp.Height(); ++y) {
    png_write_row(png, reinterpret_cast<png_const_bytep>(bmp.Row(y)));
  }
  png_write_end(png, nullptr);
}

bool Encode(png_structp png, png_infop info, const EncodeState& state) {
  if (setjmp(png_jmpbuf(png))) return false;
  EncodeBody(png, info, state);
  return true;
}

}  // namespace

std::unique_ptr<RasterMemBitmap> RasterLoadPng(const char* path) {
  if (path == nullptr || *path == '\0') return nullptr;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return nullptr;
  png_byte signature[8];
  std::unique_ptr<RasterMemBitmap> result;
  if (std::fread(signature, 1, sizeof signature, file) == sizeof signature &&
      png_sig_cmp(signature, 0, sizeof signature) == 0) {
    // libpng is not told that the signature was consumed, so it expects to read those 8 bytes
    // again.
    std::rewind(file);
    ReadSource source;
    source.file = file;
    result = DecodeFrom(source);
  }
  std::fclose(file);
  return result;
}

bool RasterReadPngSize(const char* path, int* width, int* height) {
  if (path == nullptr || *path == '\0') return false;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  // The signature, then the IHDR chunk: length, type, width and height (big-endian).
  png_byte head[24];
  const bool read = std::fread(head, 1, sizeof head, file) == sizeof head;
  std::fclose(file);
  if (!read || png_sig_cmp(head, 0, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) return false;
  const png_uint_32 w = png_get_uint_32(head + 16);
  const png_uint_32 h = png_get_uint_32(head + 20);
  const auto max = static_cast<png_uint_32>(kRasterMaxDimension);
  if (w == 0 || h == 0 || w > max || h > max) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

std::unique_ptr<RasterMemBitmap> RasterLoadPngFromMemory(const void* data, size_t size) {
  // The signature test reads 8 bytes, so shorter buffers are refused first.
  if (data == nullptr || size < 8) return nullptr;
  if (png_sig_cmp(static_cast<png_const_bytep>(data), 0, 8) != 0) return nullptr;
  ReadSource source;
  source.data = static_cast<const png_byte*>(data);
  source.size = size;
  return DecodeFrom(source);
}

bool RasterEncodePng(const RasterBitmap& bitmap, std::vector<uint8_t>& out) {
  return RasterEncodePng(bitmap, out, RasterPngOptions{});
}

bool RasterEncodePng(const RasterBitmap& bitmap, std::vector<uint8_t>& out, const RasterPngOptions& options) {
  out.clear();
  if (bitmap.IsEmpty()) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, SilentError,
                                            SilentWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  EncodeState state;
  state.out = &out;
  state.bitmap = &bitmap;
  state.options = options;
  png_set_write_fn(png, &state, WriteData, FlushData);
  const bool ok = Encode(png, info, state);
  png_destroy_write_struct(&png, &info);
  if (!ok) out.clear();
  return ok;
}

bool RasterWritePng(const RasterBitmap& bitmap, const char* path, std::string* reason) {
  return RasterWritePng(bitmap, path, RasterPngOptions{}, reason);
}

bool RasterWritePng(const RasterBitmap& bitmap, const char* path, const RasterPngOptions& options,
                    std::string* reason) {
  std::string why;
  std::vector<uint8_t> bytes;
  bool ok = false;
  if (path == nullptr)
    why = "no file name given";
  else if (!RasterEncodePng(bitmap, bytes, options))
    why = "the image cannot be encoded";
  else
    ok = files::WriteFileSafely(path, bytes, why);
  if (!ok && reason != nullptr) *reason = why;
  return ok;
}
