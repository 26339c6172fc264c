// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "apps/render/SampleLayout.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include <sndfile.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Samples are moved as whole 32-bit words on a little-endian host: a 24-bit
// sample is read with the next sample's first byte and written with one
// spare byte that the next sample overwrites.  The buffers hold four bytes a
// sample, so the last one has that byte too.
constexpr bool kLittleHost = std::endian::native == std::endian::little;

// Reverses the four bytes: 0x11223344 becomes 0x44332211.
inline uint32_t Swap32(uint32_t u) { return (u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24); }

template <int Bytes, bool Big>
inline int32_t LoadPcm(const uint8_t* p) {
  // Builds the value byte by byte on a big-endian host. Shifting it to the top of the word and
  // back spreads its sign: the 24-bit 0xFFFFFE becomes -2.
  if constexpr (!kLittleHost) {
    uint32_t u = 0;
    for (int k = 0; k < Bytes; ++k) u |= uint32_t{p[Big ? Bytes - 1 - k : k]} << (8 * k);
    return static_cast<int32_t>(u << (32 - 8 * Bytes)) >> (32 - 8 * Bytes);
  } else if constexpr (Bytes == 2) {
    uint16_t u = 0;
    std::memcpy(&u, p, 2);
    if constexpr (Big) u = static_cast<uint16_t>((u >> 8) | (u << 8));
    return static_cast<int16_t>(u);
  } else {
    uint32_t u = 0;
    std::memcpy(&u, p, 4);
    u = Big ? Swap32(u) & 0xFFFFFF00u : u << 8;
    return static_cast<int32_t>(u) >> 8;
  }
}

template <int Bytes, bool Big>
inline void StorePcm(uint8_t* p, int32_t value) {
  const auto u = static_cast<uint32_t>(value);
  if constexpr (!kLittleHost) {
    for (int k = 0; k < Bytes; ++k) p[Big ? Bytes - 1 - k : k] = static_cast<uint8_t>(u >> (8 * k));
  } else if constexpr (Bytes == 2) {
    const auto v = static_cast<uint16_t>(Big ? ((u >> 8) & 0xFFu) | ((u & 0xFFu) << 8) : u);
    std::memcpy(p, &v, 2);
  } else {
    // For 0x010203 in big-endian order, the shift gives 0x01020300 and the swap 0x00030201, stored
    // as 01 02 03 00. The fourth byte lands on the next sample, so samples must be written in
    // ascending order.
    const uint32_t v = Big ? Swap32(u << 8) : u;
    std::memcpy(p, &v, 4);
  }
}

// 2^15 and 2^23. Reading divides by the same power of two that writing multiplies by, so a sample
// passed through unchanged comes back exactly.
template <int Bytes>
constexpr float kFullScale = Bytes == 2 ? 32768.0f : 8388608.0f;

// Rounded to the nearest step (ties to even) and clipped; NaN (which the
// unit does not produce) lands on the top step rather than in an undefined
// conversion.
template <int Bytes>
inline int32_t Quantise(float sample) {
  // In 16 bits, 1.0 scales to 32768 and is clipped to 32767, while -1.0 gives -32768 and fits.
  constexpr float full = kFullScale<Bytes>;
  const float v = sample * full;
  const float clipped = v < full - 1.0f ? (v > -full ? v : -full) : full - 1.0f;
  return static_cast<int32_t>(std::nearbyint(clipped));
}

// Quantise for a run of samples; four at a time where SSE2 is there (its
// min, max and rounding conversion do the same as the scalar steps).
template <int Bytes, uint32_t Count>
inline void QuantiseRun(const float* __restrict in, int32_t* __restrict out) {
#if defined(__SSE2__)
  // The loop handles four samples at a time and has no remainder step.
  static_assert(Count % 4 == 0);
  constexpr float full = kFullScale<Bytes>;
  const __m128 scale = _mm_set1_ps(full), top = _mm_set1_ps(full - 1.0f), bottom = _mm_set1_ps(-full);
  for (uint32_t k = 0; k < Count; k += 4) {
    const __m128 v = _mm_mul_ps(_mm_loadu_ps(in + k), scale);
    // The operand order matters: _mm_min_ps returns its second operand when either is NaN. With
    // the two swapped, NaN would pass on to the max and land on the bottom step.
    const __m128 clipped = _mm_max_ps(_mm_min_ps(v, top), bottom);  // NaN: the top step
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_cvtps_epi32(clipped));
  }
#else
  for (uint32_t k = 0; k < Count; ++k) out[k] = Quantise<Bytes>(in[k]);
#endif
}

template <int Bytes, bool Big>
void PcmToPlanar(const uint8_t* __restrict in, int channels, uint32_t frames, float* __restrict left,
                 float* __restrict right) {
  constexpr float scale = 1.0f / kFullScale<Bytes>;
  // Mono fills just the left array; the right one is not touched, so the caller has to provide for
  // it. Other counts are read as two channels.
  if (channels == 1) {
    for (uint32_t i = 0; i < frames; ++i) left[i] = scale * static_cast<float>(LoadPcm<Bytes, Big>(in + i * Bytes));
    return;
  }
  for (uint32_t i = 0; i < frames; ++i) {
    // Frame 1 of 24-bit stereo has its left sample at byte 2 x 1 x 3 = 6 and its right at byte 9.
    left[i] = scale * static_cast<float>(LoadPcm<Bytes, Big>(in + 2 * i * Bytes));
    right[i] = scale * static_cast<float>(LoadPcm<Bytes, Big>(in + (2 * i + 1) * Bytes));
  }
}

// Whole runs of frames first: the rounding of a run vectorises over plain
// arrays, the packing follows; then the frames left over.
template <int Bytes, bool Big>
void PlanarToPcm(const float* __restrict left, const float* __restrict right, uint32_t frames,
                 uint8_t* __restrict out) {
  // A multiple of four, as QuantiseRun requires. 100 frames make six runs and leave 4 for the loop
  // below.
  constexpr uint32_t kRun = 16;
  uint32_t i = 0;
  for (; i + kRun <= frames; i += kRun) {
    int32_t l[kRun], r[kRun];
    QuantiseRun<Bytes, kRun>(left + i, l);
    QuantiseRun<Bytes, kRun>(right + i, r);
    // Left before right, frame by frame, so that the spare byte of a 24-bit store is overwritten
    // by the sample after it.
    for (uint32_t k = 0; k < kRun; ++k) {
      StorePcm<Bytes, Big>(out + 2 * (i + k) * Bytes, l[k]);
      StorePcm<Bytes, Big>(out + (2 * (i + k) + 1) * Bytes, r[k]);
    }
  }
  for (; i < frames; ++i) {
    StorePcm<Bytes, Big>(out + 2 * i * Bytes, Quantise<Bytes>(left[i]));
    StorePcm<Bytes, Big>(out + (2 * i + 1) * Bytes, Quantise<Bytes>(right[i]));
  }
}

// A finite sample as it is; NaN and the infinities become 0 and are counted.
inline float Finite(float sample, int32_t& replaced) {
  // The comparison is false for NaN too. It sees the sample after scaling, so a product that
  // overflows to infinity is also replaced and counted.
  const bool finite = std::fabs(sample) <= std::numeric_limits<float>::max();
  replaced += finite ? 0 : 1;
  return finite ? sample : 0.0f;
}

int32_t FloatToPlanar(const float* __restrict in, int channels, float scale, uint32_t frames,
                      float* __restrict left, float* __restrict right) {
  int32_t replaced = 0;
  if (channels == 1) {
    for (uint32_t i = 0; i < frames; ++i) left[i] = Finite(scale * in[i], replaced);
    return replaced;
  }
  for (uint32_t i = 0; i < frames; ++i) {
    left[i] = Finite(scale * in[2 * i], replaced);
    right[i] = Finite(scale * in[2 * i + 1], replaced);
  }
  return replaced;
}

// Neither clips nor checks: values beyond full scale go out as they are.
void PlanarToFloat(const float* __restrict left, const float* __restrict right, uint32_t frames, float scale,
                   float* __restrict out) {
  for (uint32_t i = 0; i < frames; ++i) {
    out[2 * i] = scale * left[i];
    out[2 * i + 1] = scale * right[i];
  }
}

}  // namespace

// The packed size in the file, by which RenderChunk steps through its buffers; these still need
// four bytes a sample.
int BytesPerSample(SampleLayout layout) {
  switch (layout) {
    case SampleLayout::Pcm16Little:
    case SampleLayout::Pcm16Big: return 2;
    case SampleLayout::Pcm24Little:
    case SampleLayout::Pcm24Big: return 3;
    default: return static_cast<int>(sizeof(float));
  }
}

SampleLayout RawLayoutOf(SNDFILE* file, int format) {
  // Containers outside this list, and encodings other than 16 and 24-bit PCM, are taken as floats.
  switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_AIFF:
    case SF_FORMAT_W64:
    case SF_FORMAT_RF64:
    case SF_FORMAT_CAF:
    case SF_FORMAT_AU: break;
    default: return SampleLayout::Float;
  }
  const int encoding = format & SF_FORMAT_SUBMASK;
  if (encoding != SF_FORMAT_PCM_16 && encoding != SF_FORMAT_PCM_24) return SampleLayout::Float;
  const bool swapped = sf_command(file, SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0) == SF_TRUE;
  // The file has the host's byte order unless libsndfile says a swap is needed: on a little-endian
  // host, a needed swap means big-endian samples.
  const bool big = (std::endian::native == std::endian::big) != swapped;
  if (encoding == SF_FORMAT_PCM_16) return big ? SampleLayout::Pcm16Big : SampleLayout::Pcm16Little;
  return big ? SampleLayout::Pcm24Big : SampleLayout::Pcm24Little;
}

int32_t ToPlanar(const void* in, SampleLayout layout, int channels, float scale, uint32_t frames, float* left,
                 float* right) {
  // The result is the number of samples replaced by 0; integer samples cannot be NaN or infinite,
  // so their layouts return 0.
  const auto* bytes = static_cast<const uint8_t*>(in);
  switch (layout) {
    case SampleLayout::Pcm16Little: PcmToPlanar<2, false>(bytes, channels, frames, left, right); break;
    case SampleLayout::Pcm16Big: PcmToPlanar<2, true>(bytes, channels, frames, left, right); break;
    case SampleLayout::Pcm24Little: PcmToPlanar<3, false>(bytes, channels, frames, left, right); break;
    case SampleLayout::Pcm24Big: PcmToPlanar<3, true>(bytes, channels, frames, left, right); break;
    default: return FloatToPlanar(static_cast<const float*>(in), channels, scale, frames, left, right);
  }
  return 0;
}

void FromPlanar(const float* left, const float* right, uint32_t frames, SampleLayout layout, float scale,
                void* out) {
  // For the 24-bit layouts the buffer must have one byte beyond the last packed sample, as the
  // final store writes four.
  auto* bytes = static_cast<uint8_t*>(out);
  switch (layout) {
    case SampleLayout::Pcm16Little: PlanarToPcm<2, false>(left, right, frames, bytes); break;
    case SampleLayout::Pcm16Big: PlanarToPcm<2, true>(left, right, frames, bytes); break;
    case SampleLayout::Pcm24Little: PlanarToPcm<3, false>(left, right, frames, bytes); break;
    case SampleLayout::Pcm24Big: PlanarToPcm<3, true>(left, right, frames, bytes); break;
    default: PlanarToFloat(left, right, frames, scale, static_cast<float*>(out)); break;
  }
}
