#pragma once
// The sound file --input plays in a loop: read whole, made stereo and
// converted to the sound system's rate (libsamplerate) before playing starts.

#include <string>
#include <vector>

// Interleaved stereo floats at `sampleRate`; false with a reason for a file
// that cannot be read, holds no audio or has more than two channels.
bool LoadLoop(const std::string& path, double sampleRate, std::vector<float>& out, std::string& reason);
