#include "apps/render/RenderCommand.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <system_error>

#include <sndfile.h>

#include "apps/render/AudioFiles.h"
#include "apps/render/DemoMaterial.h"
#include "apps/render/HostedUnit.h"
#include "apps/render/MidiFile.h"
#include "apps/render/ParameterSettings.h"

#ifndef QUILLON_DEFAULT_COMPONENT
#define QUILLON_DEFAULT_COMPONENT "Quillon.component"
#endif

namespace {

constexpr const char* kProgram = "quillon-render";
constexpr const char* kDemoOutput = "quillon-demo.wav";
constexpr double kMidiTailSeconds = 1.0;  // room for the last release when rendering MIDI over the chord
constexpr double kMaxChordSeconds = 3600.0;  // longest chord made for a MIDI file without input audio

// About this many frames are read from and written to the files at a time;
// rendering goes on in blocks of the requested size inside each chunk.
constexpr int64_t kChunkTarget = 16384;

int Fail(std::FILE* err, const std::string& subject, const std::string& reason) {
  std::fprintf(err, "%s: %s: %s\n", kProgram, subject.c_str(), reason.c_str());
  return 1;
}

bool HasBundle(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path / "Contents" / "Info.plist", error);
}

// "dir/song.wav" -> "dir/song-quillon.wav".
std::string OutputBeside(const std::string& input) {
  std::filesystem::path path(input);
  const std::string stem = path.stem().string();
  std::string ext = path.extension().string();
  if (ext.empty()) ext = ".wav";
  return (path.parent_path() / (stem + "-quillon" + ext)).string();
}

// Where the audio comes from: a file, or the chord made on the fly.
class Source {
public:
  virtual ~Source() = default;
  virtual int64_t Read(float* left, float* right, int64_t frames, std::string& reason) = 0;
};

class FileSource : public Source {
public:
  explicit FileSource(AudioInput& input) : mInput(input) {}
  int64_t Read(float* left, float* right, int64_t frames, std::string& reason) override {
    return mInput.Read(left, right, frames, reason);
  }

private:
  AudioInput& mInput;
};

class ChordSource : public Source {
public:
  ChordSource(int rate, int64_t total) : mRate(rate), mTotal(total) {}
  int64_t Read(float* left, float* right, int64_t frames, std::string&) override {
    const int64_t n = std::min(frames, mTotal - mPos);
    MakeDemoChord(mRate, mPos, n, mTotal, left, right);
    mPos += n;
    return n;
  }

private:
  int mRate;
  int64_t mTotal;
  int64_t mPos = 0;
};

struct TimedMessage {
  int64_t mFrame;
  uint8_t mStatus, mData1, mData2;
};

// The sample each message reaches the plug-in at: round(t x rate).
std::vector<TimedMessage> ToFrames(const std::vector<MidiFileEvent>& events, int rate) {
  std::vector<TimedMessage> out;
  out.reserve(events.size());
  for (const MidiFileEvent& e : events)
    out.push_back({std::llround(e.mSeconds * rate), e.mStatus, e.mData1, e.mData2});
  return out;
}

}  // namespace

std::string DefaultComponentPath() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path dir = exe.parent_path();
    for (const std::filesystem::path& candidate :
         {dir / ".." / "component" / "Quillon.component", dir / "Quillon.component"})
      if (HasBundle(candidate)) return candidate.lexically_normal().string();
  }
  return QUILLON_DEFAULT_COMPONENT;
}

int RunRender(const RenderOptions& options, std::FILE* out, std::FILE* err) {
  const auto started = std::chrono::steady_clock::now();
  std::string reason;

  if (options.mBlockFrames < 1 || options.mBlockFrames > kMaxBlockFrames)
    return Fail(err, "--block " + std::to_string(options.mBlockFrames),
                "must be from 1 to " + std::to_string(kMaxBlockFrames) + " frames");

  const std::string bundlePath = options.mComponent.empty() ? DefaultComponentPath() : options.mComponent;
  HostedUnit unit;
  if (!unit.Load(bundlePath, reason)) return Fail(err, bundlePath, reason);
  std::vector<HostParameter> parameters;
  if (!unit.ReadParameters(parameters, reason)) return Fail(err, bundlePath, reason);

  if (options.mListParams) {
    std::fputs(ListParameters(parameters).c_str(), out);
    return 0;
  }

  std::vector<ParameterSetting> settings;
  for (const std::string& text : options.mSettings) {
    ParameterSetting setting;
    if (!ResolveSetting(text, parameters, setting, reason)) {
      std::fprintf(err, "%s: %s\n", kProgram, reason.c_str());
      return 1;
    }
    settings.push_back(setting);
  }

  // The audio: the input file, or the chord.
  const bool demo = options.mInput.empty();
  AudioInput input;
  int rate = kDemoSampleRate;
  int fallbackFormat = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  if (!demo) {
    if (!input.Open(options.mInput, reason)) return Fail(err, options.mInput, reason);
    rate = input.SampleRate();
    fallbackFormat = input.Format();
  }

  // The notes: the MIDI file, or the pattern over the whole render.
  std::vector<MidiFileEvent> events;
  int64_t totalFrames = 0;
  if (!options.mMidi.empty()) {
    MidiSequence sequence;
    if (!LoadMidiFile(options.mMidi, sequence, reason)) return Fail(err, options.mMidi, reason);
    if (demo && sequence.mEndSeconds > kMaxChordSeconds)
      return Fail(err, options.mMidi, "lasts " + std::to_string(std::lround(sequence.mEndSeconds)) +
                                          " s; without input audio at most " +
                                          std::to_string(std::lround(kMaxChordSeconds)) + " s are rendered");
    events = std::move(sequence.mEvents);
    totalFrames = demo ? std::llround((sequence.mEndSeconds + kMidiTailSeconds) * rate) : input.Frames();
  } else {
    totalFrames = demo ? std::llround(kDemoSeconds * rate) : input.Frames();
    events = MakeDemoPattern(static_cast<double>(totalFrames) / rate);
  }
  const std::vector<TimedMessage> messages = ToFrames(events, rate);

  const std::string outputPath =
      !options.mOutput.empty() ? options.mOutput : demo ? std::string(kDemoOutput) : OutputBeside(options.mInput);
  if ((!demo && IsSameFile(outputPath, options.mInput)) ||
      (!options.mMidi.empty() && IsSameFile(outputPath, options.mMidi)))
    return Fail(err, outputPath, "is an input of this render; choose another output");
  const int format = ChooseOutputFormat(outputPath, fallbackFormat, rate, reason);
  if (format == 0) return Fail(err, outputPath, reason);

  if (demo && options.mMidi.empty())
    std::fprintf(out, "No input given: rendering the built-in demo (a stereo chord shaped by a rhythmic note "
                      "pattern) to %s\n", outputPath.c_str());
  else if (demo)
    std::fprintf(out, "No input given: rendering %s over the built-in chord to %s\n", options.mMidi.c_str(),
                 outputPath.c_str());
  else if (options.mMidi.empty())
    std::fprintf(out, "No --midi given: shaping %s with the built-in note pattern\n", options.mInput.c_str());

  if (!unit.Prepare(rate, options.mBlockFrames, reason)) return Fail(err, bundlePath, reason);
  for (const ParameterSetting& setting : settings)
    if (!unit.SetParameter(setting.mId, setting.mValue, reason)) return Fail(err, bundlePath, reason);

  AudioOutput output;
  RemoveTemporaryOutputOnSignals();
  if (!output.Open(outputPath, format, rate, reason)) return Fail(err, outputPath, reason);

  std::unique_ptr<Source> source;
  if (demo)
    source = std::make_unique<ChordSource>(rate, totalFrames);
  else
    source = std::make_unique<FileSource>(input);

  const int64_t block = options.mBlockFrames;
  const int64_t chunkFrames = std::max<int64_t>(1, kChunkTarget / block) * block;  // whole blocks
  std::vector<float> inLeft(chunkFrames), inRight(chunkFrames);
  std::vector<float> outLeft(chunkFrames), outRight(chunkFrames);
  std::vector<float> interleaved(2 * chunkFrames);
  int64_t position = 0;
  size_t next = 0;
  int notes = 0;
  for (;;) {
    const int64_t got = source->Read(inLeft.data(), inRight.data(), chunkFrames, reason);
    if (got < 0) return Fail(err, options.mInput, reason);
    if (got == 0) break;
    for (int64_t offset = 0; offset < got; offset += block) {
      const int64_t frames = std::min(block, got - offset);
      const int64_t blockStart = position + offset;
      for (; next < messages.size() && messages[next].mFrame < blockStart + frames; ++next) {
        const TimedMessage& m = messages[next];
        const int64_t at = std::max<int64_t>(m.mFrame - blockStart, 0);
        if (!unit.SendMidi(m.mStatus, m.mData1, m.mData2, static_cast<uint32_t>(at), reason))
          return Fail(err, bundlePath, reason);
        if ((m.mStatus & 0xF0) == 0x90 && m.mData2 > 0) ++notes;
      }
      if (!unit.Render(static_cast<double>(blockStart), static_cast<uint32_t>(frames), inLeft.data() + offset,
                       inRight.data() + offset, outLeft.data() + offset, outRight.data() + offset, reason))
        return Fail(err, bundlePath, reason);
    }
    for (int64_t i = 0; i < got; ++i) {
      interleaved[2 * i] = outLeft[i];
      interleaved[2 * i + 1] = outRight[i];
    }
    if (!output.Write(interleaved.data(), got, reason)) return Fail(err, outputPath, reason);
    position += got;
  }
  if (!output.Commit(reason)) return Fail(err, outputPath, reason);

  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const double audioSeconds = static_cast<double>(position) / rate;
  std::fprintf(out, "Rendered %lld frames (%.2f s at %d Hz), %d %s, in %.3f s (%.1fx real time) to %s\n",
               static_cast<long long>(position), audioSeconds, rate, notes, notes == 1 ? "note" : "notes", seconds,
               seconds > 0 ? audioSeconds / seconds : 0.0, outputPath.c_str());
  return 0;
}
