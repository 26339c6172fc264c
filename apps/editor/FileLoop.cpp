/*
 * Turns a sound file into one block of interleaved stereo at the wanted rate. The checks run from
 * cheap to costly, so an unsuitable file is turned away before its samples are read; the samples
 * are then widened to two channels and resampled if the rates differ. The caller should use the
 * result only when true is returned.
 */
#include "apps/editor/FileLoop.h"

#include <samplerate.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>

namespace {
constexpr double kMaxSeconds = 3600.0;  // a longer loop is refused rather than read into memory
}  // namespace

bool LoadLoop(const std::string& path, double sampleRate, std::vector<float>& out, std::string& reason) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {  // a FIFO would block the open
    reason = "not a regular file";
    return false;
  }
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) {
    reason = sf_strerror(nullptr);
    return false;
  }
  if (info.channels < 1 || info.channels > 2 || info.samplerate <= 0) {
    sf_close(file);
    reason = info.channels > 2 ? "has " + std::to_string(info.channels) + " channels; at most two are played"
                               : "not a sound file";
    return false;
  }
  // Tested before the buffer is sized from the header's frame count; at 48000 Hz the limit is
  // 172800000 frames.
  if (static_cast<double>(info.frames) > kMaxSeconds * info.samplerate) {
    sf_close(file);
    reason = "longer than an hour; loop a shorter piece";
    return false;
  }
  std::vector<float> read(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
  // Fewer frames may arrive than the header promised, so what follows counts by got.
  const sf_count_t got = sf_readf_float(file, read.data(), info.frames);
  sf_close(file);
  if (got <= 0) {
    reason = "holds no audio";
    return false;
  }
  std::vector<float> stereo(2 * static_cast<std::size_t>(got));
  for (sf_count_t i = 0; i < got; ++i) {
    stereo[2 * i] = read[static_cast<std::size_t>(i * info.channels)];
    // The last channel goes to the right: frame 5 of a stereo file takes samples 10 and 11, while
    // a mono file gives sample 5 to both sides.
    stereo[2 * i + 1] = read[static_cast<std::size_t>(i * info.channels + info.channels - 1)];
  }
  if (static_cast<double>(info.samplerate) == sampleRate) {
    out = std::move(stereo);
    return true;
  }
  const double ratio = sampleRate / info.samplerate;
  // Rounded up with a frame to spare: 100 frames at ratio 2 get room for 201.
  out.assign(2 * static_cast<std::size_t>(std::ceil(static_cast<double>(got) * ratio) + 1), 0.0f);
  SRC_DATA data{};
  data.data_in = stereo.data();
  data.input_frames = static_cast<long>(got);
  data.data_out = out.data();
  data.output_frames = static_cast<long>(out.size() / 2);
  data.src_ratio = ratio;
  if (const int error = src_simple(&data, SRC_SINC_MEDIUM_QUALITY, 2); error != 0) {
    reason = std::string("converting its rate: ") + src_strerror(error);
    return false;
  }
  // Cut to the frames really produced, so no silent tail is heard each time the loop comes round.
  out.resize(2 * static_cast<std::size_t>(data.output_frames_gen));
  if (out.empty()) {
    reason = "holds no audio";
    return false;
  }
  return true;
}
