// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// How the interleaved samples of a file's buffer are laid out, and the one
// pass each way between such a buffer and the unit's planar float buffers.
// Packed 16- and 24-bit PCM files are read and written as their raw bytes
// (libsndfile still keeps the header), so the conversion to and from the
// unit's floats is the only pass over the samples; everything else goes
// through libsndfile's float conversion.  Every buffer holds four bytes a
// sample whatever the layout (packed samples are moved as whole words).

#include <cstdint>

typedef struct sf_private_tag SNDFILE;

enum class SampleLayout { Float, Pcm16Little, Pcm16Big, Pcm24Little, Pcm24Big };

// Bytes of one sample in the buffer.
int BytesPerSample(SampleLayout layout);

// The raw layout of an open file whose samples libsndfile's raw calls carry
// as stored (packed 16- or 24-bit PCM in an uncompressed container), else
// Float.
SampleLayout RawLayoutOf(SNDFILE* file, int format);

// Frames of `channels` (1 or 2) interleaved samples to two planar buffers at
// full scale 1; a float sample is multiplied by `scale` first, and a NaN or
// infinite one becomes 0.  Returns the number of samples replaced that way.
int32_t ToPlanar(const void* in, SampleLayout layout, int channels, float scale, uint32_t frames, float* left,
                 float* right);

// Two planar buffers at full scale 1 to interleaved stereo: floats
// multiplied by `scale`, PCM rounded to the nearest step and clipped to the
// range.
void FromPlanar(const float* left, const float* right, uint32_t frames, SampleLayout layout, float scale,
                void* out);
