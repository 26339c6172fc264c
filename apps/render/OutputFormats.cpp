// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "apps/render/OutputFormats.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>

#include <sndfile.h>

namespace {

// An extension and what it writes; a codec of 0 means a sample encoding
// chosen from the input's.
struct ExtensionFormat {
  std::string mExtension;
  int mMajor = 0;
  int mCodec = 0;
};

// Containers that hold only compressed audio, with the codec they get.
int CodecFor(int major) {
  switch (major) {
    case SF_FORMAT_OGG: return SF_FORMAT_VORBIS;
    case SF_FORMAT_MPEG: return SF_FORMAT_MPEG_LAYER_III;
    default: return 0;
  }
}

// The common names first (libsndfile's own table lists Ogg as "oga" and MPEG
// as "m1a"), then every other extension of libsndfile's table.
const ExtensionFormat kCommon[] = {
    {"wav", SF_FORMAT_WAV, 0},          {"aiff", SF_FORMAT_AIFF, 0},
    {"aif", SF_FORMAT_AIFF, 0},         {"aifc", SF_FORMAT_AIFF, 0},
    {"flac", SF_FORMAT_FLAC, 0},        {"ogg", SF_FORMAT_OGG, SF_FORMAT_VORBIS},
    {"oga", SF_FORMAT_OGG, SF_FORMAT_VORBIS}, {"opus", SF_FORMAT_OGG, SF_FORMAT_OPUS},
    {"mp3", SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III}, {"caf", SF_FORMAT_CAF, 0},
    {"w64", SF_FORMAT_W64, 0},          {"rf64", SF_FORMAT_RF64, 0},
    {"au", SF_FORMAT_AU, 0},            {"snd", SF_FORMAT_AU, 0},
};

// Sample encodings tried, in order, when the extension names no codec.
constexpr int kEncodings[] = {SF_FORMAT_PCM_24, SF_FORMAT_PCM_16, SF_FORMAT_FLOAT};

// Standard rates probed to tell the user which rates a format takes.
constexpr int kProbeRates[] = {8000,  11025, 12000, 16000,  22050,  24000,  32000,  44100,  48000,
                               64000, 88200, 96000, 176400, 192000, 352800, 384000, 705600, 768000};

// A file in memory, for trial writes that are read back.
struct MemoryFile {
  std::vector<char> mBytes;
  sf_count_t mPosition = 0;

  static MemoryFile& Of(void* self) { return *static_cast<MemoryFile*>(self); }
  static sf_count_t Length(void* self) { return static_cast<sf_count_t>(Of(self).mBytes.size()); }
  static sf_count_t Seek(sf_count_t offset, int whence, void* self) {
    MemoryFile& f = Of(self);
    const sf_count_t base = whence == SEEK_CUR ? f.mPosition : whence == SEEK_END ? Length(self) : 0;
    if (base + offset < 0) return -1;
    return f.mPosition = base + offset;
  }
  static sf_count_t Read(void* data, sf_count_t count, void* self) {
    MemoryFile& f = Of(self);
    const sf_count_t left = std::max<sf_count_t>(0, Length(self) - f.mPosition);
    const sf_count_t n = std::min(count, left);
    if (n > 0) std::memcpy(data, f.mBytes.data() + f.mPosition, static_cast<size_t>(n));
    f.mPosition += n;
    return n;
  }
  static sf_count_t Write(const void* data, sf_count_t count, void* self) {
    MemoryFile& f = Of(self);
    if (f.mPosition + count > Length(self)) f.mBytes.resize(static_cast<size_t>(f.mPosition + count));
    std::memcpy(f.mBytes.data() + f.mPosition, data, static_cast<size_t>(count));
    f.mPosition += count;
    return count;
  }
  static sf_count_t Tell(void* self) { return Of(self).mPosition; }
};

// True when the file written reads back as stereo at the rate it was
// written with: some containers store the rate in fewer bits than libsndfile
// takes and cut it without an error.  A headerless file stores no rate.
bool ReadsBackAt(MemoryFile& file, int format, int sampleRate) {
  if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RAW) return true;
  SF_VIRTUAL_IO io{&MemoryFile::Length, &MemoryFile::Seek, &MemoryFile::Read, &MemoryFile::Write,
                   &MemoryFile::Tell};
  file.mPosition = 0;
  SF_INFO info{};
  SNDFILE* reader = sf_open_virtual(&io, SFM_READ, &info, &file);
  if (!reader) return false;
  sf_close(reader);
  return info.samplerate == sampleRate && info.channels == 2;
}

// MPEG audio is defined at these rates only.  libsndfile's MPEG writer
// leaks its encoder when opened at another rate, so others are not tried.
bool MpegRate(int sampleRate) {
  constexpr int kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
  return std::find(std::begin(kRates), std::end(kRates), sampleRate) != std::end(kRates);
}

// True when libsndfile writes a short stereo file of this format and rate
// that reads back at that rate: some encoders accept a rate when the file is
// opened and fail on the first samples, so a few are written too.
bool TrialWrite(int format, int sampleRate) {
  if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG && !MpegRate(sampleRate)) return false;
  SF_INFO info{};
  info.format = format;
  info.channels = 2;
  info.samplerate = sampleRate;
  if (!sf_format_check(&info)) return false;
  SF_VIRTUAL_IO io{&MemoryFile::Length, &MemoryFile::Seek, &MemoryFile::Read, &MemoryFile::Write,
                   &MemoryFile::Tell};
  MemoryFile sink;
  SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &sink);
  if (!file) return false;
  constexpr sf_count_t kFrames = 256;
  const float silence[2 * kFrames] = {};
  const bool wrote = sf_writef_float(file, silence, kFrames) == kFrames && sf_error(file) == SF_ERR_NO_ERROR;
  return sf_close(file) == 0 && wrote && ReadsBackAt(sink, format, sampleRate);
}

// The encodings tried for a container: the codec it names, or the kept
// encoding and the common ones.
std::vector<int> Encodings(int codec, int keep) {
  if (codec != 0) return {codec};
  std::vector<int> encodings = {keep};
  encodings.insert(encodings.end(), std::begin(kEncodings), std::end(kEncodings));
  return encodings;
}

bool TakesRate(int major, const std::vector<int>& encodings, int sampleRate) {
  return std::any_of(encodings.begin(), encodings.end(),
                     [&](int encoding) { return TrialWrite(major | encoding, sampleRate); });
}

bool Writes(const ExtensionFormat& e) {
  const std::vector<int> encodings = Encodings(e.mCodec, SF_FORMAT_PCM_16);
  return TakesRate(e.mMajor, encodings, 44100) || TakesRate(e.mMajor, encodings, 48000);
}

// Every extension named, writable or not (checked when used).
const std::vector<ExtensionFormat>& Named() {
  static const std::vector<ExtensionFormat> named = [] {
    std::vector<ExtensionFormat> all(std::begin(kCommon), std::end(kCommon));
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
      SF_FORMAT_INFO info{};
      info.format = i;
      sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info);
      // Sound Designer II keeps its header in a second (resource-fork) file,
      // which a single renamed output cannot carry.
      if (!info.extension || info.format == SF_FORMAT_SD2) continue;
      const std::string ext = info.extension;
      if (std::none_of(all.begin(), all.end(), [&](const ExtensionFormat& e) { return e.mExtension == ext; }))
        all.push_back({ext, info.format, CodecFor(info.format)});
    }
    return all;
  }();
  return named;
}

const ExtensionFormat* FindExtension(const std::string& ext) {
  for (const ExtensionFormat& e : Named())
    if (e.mExtension == ext) return &e;
  return nullptr;
}

std::string LowerExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

std::string ContainerName(int major) {
  SF_FORMAT_INFO info{};
  info.format = major;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || !info.name) return "these";
  return info.name;
}

// Binary search for the edge of the rates a format takes: `good` is taken,
// `bad` is not; returns the taken rate next to the edge.
int RateEdge(int major, const std::vector<int>& encodings, int good, int bad) {
  while (std::abs(good - bad) > 1) {
    const int middle = good + (bad - good) / 2;
    (TakesRate(major, encodings, middle) ? good : bad) = middle;
  }
  return good;
}

// Why no encoding of the container takes `sampleRate`: the highest or lowest
// rate it takes, or the standard rates it takes when they have gaps.
std::string RateLimit(const std::string& files, int major, const std::vector<int>& encodings, int sampleRate) {
  std::vector<int> taken;
  for (int rate : kProbeRates)
    if (TakesRate(major, encodings, rate)) taken.push_back(rate);
  if (taken.empty()) return "no stereo sample format for " + files + " files";
  const std::string at = " (this render is at " + std::to_string(sampleRate) + " Hz)";
  const auto first = std::find(std::begin(kProbeRates), std::end(kProbeRates), taken.front());
  const auto last = std::find(std::begin(kProbeRates), std::end(kProbeRates), taken.back());
  const bool gapless = last - first + 1 == static_cast<std::ptrdiff_t>(taken.size());
  if (gapless && sampleRate > taken.back()) {
    const int above = last + 1 != std::end(kProbeRates) ? std::min(*(last + 1), sampleRate) : sampleRate;
    return files + " files take at most " + std::to_string(RateEdge(major, encodings, taken.back(), above)) +
           " Hz" + at;
  }
  if (gapless && sampleRate < taken.front()) {
    const int below = first != std::begin(kProbeRates) ? std::max(*(first - 1), sampleRate) : sampleRate;
    return files + " files take at least " + std::to_string(RateEdge(major, encodings, taken.front(), below)) +
           " Hz" + at;
  }
  std::string list;
  for (size_t i = 0; i < taken.size(); ++i)
    list += (i == 0 ? "" : i + 1 == taken.size() ? " or " : ", ") + std::to_string(taken[i]);
  return files + " files take only " + list + " Hz" + at;
}

}  // namespace

const std::vector<std::string>& WritableExtensions() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const ExtensionFormat& e : Named())
      if (Writes(e)) out.push_back(e.mExtension);
    return out;
  }();
  return names;
}

std::string WritableExtensionList() {
  std::string list;
  for (const std::string& ext : WritableExtensions()) list += (list.empty() ? "" : ", ") + ext;
  return list;
}

int ChooseOutputFormat(const std::string& path, int fallbackFormat, int sampleRate, std::string& reason) {
  return ChooseOutputFormat(path, fallbackFormat, sampleRate, EncodingRequest{}, reason);
}

namespace {

int RequestedEncoding(const EncodingRequest& request) {
  if (request.mFloat) return SF_FORMAT_FLOAT;
  switch (request.mBits) {
    case 16: return SF_FORMAT_PCM_16;
    case 24: return SF_FORMAT_PCM_24;
    case 32: return SF_FORMAT_PCM_32;
    default: return 0;
  }
}

std::string RequestText(const EncodingRequest& request) {
  return request.mFloat ? "32-bit float samples (--float)"
                        : std::to_string(request.mBits) + "-bit samples (-b " + std::to_string(request.mBits) + ")";
}

// The container with the one encoding asked for, or 0 with the reason.
int WithEncoding(int major, int codec, int keepOrder, const std::string& files, int sampleRate,
                 const EncodingRequest& request, std::string& reason) {
  if (codec != 0) {
    reason = files + " files hold compressed audio: " + RequestText(request) +
             " are for PCM formats (wav, flac, aiff, ...)";
    return 0;
  }
  const int encoding = RequestedEncoding(request);
  for (int format : {major | encoding | keepOrder, major | encoding})
    if (TrialWrite(format, sampleRate)) return format;
  const bool takesAtAll = TrialWrite(major | encoding, 44100) || TrialWrite(major | encoding, 48000);
  reason = takesAtAll ? RateLimit(files, major, {encoding}, sampleRate)
                      : files + " files cannot hold " + RequestText(request);
  return 0;
}

}  // namespace

bool HasQualitySetting(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III: return true;
    default: return false;
  }
}

int ChooseOutputFormat(const std::string& path, int fallbackFormat, int sampleRate, const EncodingRequest& request,
                       std::string& reason) {
  const std::string ext = LowerExtension(path);
  int major = fallbackFormat & SF_FORMAT_TYPEMASK;
  int codec = CodecFor(major);
  std::string files = "'." + ext + "'";
  if (!ext.empty()) {
    const ExtensionFormat* named = FindExtension(ext);
    if (!named || !Writes(*named)) {
      reason = "unknown output format '." + ext + "' (known: " + WritableExtensionList() + ")";
      return 0;
    }
    major = named->mMajor;
    codec = named->mCodec;
  } else {
    if (major == SF_FORMAT_SD2 || !Writes({"", major, codec})) {
      major = SF_FORMAT_WAV;  // the input's container cannot be written
      codec = 0;
    }
    files = ContainerName(major);
  }
  // Keep the sample encoding (and byte order, for the same container) where
  // the container takes it; otherwise the first common encoding it does take.
  const bool sameContainer = major == (fallbackFormat & SF_FORMAT_TYPEMASK);
  const int keep = sameContainer ? (fallbackFormat & ~SF_FORMAT_TYPEMASK) : (fallbackFormat & SF_FORMAT_SUBMASK);
  if (RequestedEncoding(request) != 0)
    return WithEncoding(major, codec, sameContainer ? (fallbackFormat & SF_FORMAT_ENDMASK) : 0, files, sampleRate,
                        request, reason);
  const std::vector<int> encodings = Encodings(codec, keep);
  for (int encoding : encodings)
    if (TrialWrite(major | encoding, sampleRate)) return major | encoding;
  reason = RateLimit(files, major, encodings, sampleRate);
  return 0;
}
