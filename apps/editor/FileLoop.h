// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The sound file --input plays in a loop: read, made stereo and converted to
// the sound system's rate (libsamplerate) a piece at a time before playing
// starts, so only the loop itself is held in memory.

#include <cstdint>
#include <string>
#include <vector>

// At most an hour of sound, and at most this much memory once converted
// (interleaved stereo floats at the sound system's rate): 2 GiB, which is
// an hour at 48 kHz or about 46 minutes at 96 kHz.
constexpr double kMaxLoopSeconds = 3600.0;
constexpr uint64_t kMaxLoopBytes = uint64_t{2} << 30;

// Interleaved stereo floats at `sampleRate`; false with a reason for a file
// that cannot be read, holds no audio, has more than two channels, is too
// long or needs more memory than the system gives.
bool LoadLoop(const std::string& path, double sampleRate, std::vector<float>& out, std::string& reason);
