#include "apps/render/RenderCommand.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include <sndfile.h>

#include "apps/render/AudioFiles.h"
#include "apps/render/DemoMaterial.h"
#include "apps/render/HostedUnit.h"
#include "apps/render/MidiFile.h"
#include "apps/render/OutputFormats.h"
#include "apps/render/ParameterSettings.h"
#include "apps/render/RenderPlot.h"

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

// Where the audio comes from: interleaved frames as the source lays them out.
class Source {
public:
  virtual ~Source() = default;
  virtual int Channels() const = 0;
  virtual SampleLayout Layout() const = 0;
  virtual float Scale() const = 0;  // floats to full scale 1
  virtual int64_t Read(void* interleaved, int64_t frames, std::string& reason) = 0;
};

class FileSource : public Source {
public:
  explicit FileSource(AudioInput& input) : mInput(input) {}
  int Channels() const override { return mInput.Channels(); }
  SampleLayout Layout() const override { return mInput.Layout(); }
  float Scale() const override { return mInput.Scale(); }
  int64_t Read(void* interleaved, int64_t frames, std::string& reason) override {
    return mInput.Read(interleaved, frames, reason);
  }

private:
  AudioInput& mInput;
};

class ChordSource : public Source {
public:
  ChordSource(int rate, int64_t total) : mRate(rate), mTotal(total) {}
  int Channels() const override { return 2; }
  SampleLayout Layout() const override { return SampleLayout::Float; }
  float Scale() const override { return 1.0f; }
  int64_t Read(void* interleaved, int64_t frames, std::string&) override {
    const int64_t n = std::min(frames, mTotal - mPos);
    MakeDemoChord(mRate, mPos, n, mTotal, static_cast<float*>(interleaved));
    mPos += n;
    return n;
  }

private:
  int mRate;
  int64_t mTotal;
  int64_t mPos = 0;
};

// round(t x rate), saturated: a time beyond any file stays beyond it.
int64_t FrameAt(double seconds, int rate) {
  const double frame = std::round(seconds * rate);
  if (!(frame < 9.0e18)) return INT64_MAX;  // also NaN
  return frame < 0.0 ? 0 : static_cast<int64_t>(frame);
}

std::string Seconds(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%.0f s", seconds);
  return text;
}

// One run of the command, step by step.  Each step returns false with the
// subject (the file or option it works on) and the reason set.
class RenderJob {
public:
  RenderJob(const RenderOptions& options, std::FILE* out, std::FILE* err)
      : mOptions(options), mOut(out), mErr(err), mInfo(out) {}

  int Run();

private:
  int Fail() const;
  bool CheckOptions();
  bool LoadUnit();
  bool ResolveSettings();
  bool OpenInput();
  bool LoadNotes();
  bool ChooseOutput();
  void Announce() const;
  bool PrepareUnit();
  bool PreparePlot();
  bool OpenOutput();
  bool RenderAll();
  bool RenderChunk(const Source& source, const float* in, int64_t frames, float* out);
  bool SendDueMessages(int64_t blockStart, int64_t frames);
  void Summarize() const;
  int PrintPresets();

  const RenderOptions& mOptions;
  std::FILE* mOut;
  std::FILE* mErr;
  std::FILE* mInfo;  // messages: the standard output, or the error stream when the audio goes there
  const std::chrono::steady_clock::time_point mStarted = std::chrono::steady_clock::now();

  std::string mSubject;  // empty: the reason says it all
  std::string mReason;

  std::string mBundlePath;
  HostedUnit mUnit;
  std::vector<HostParameter> mParameters;
  std::vector<ParameterSetting> mSettings;
  std::vector<ParameterSetting> mPlotSettings;  // with --preset: every value that differs from the defaults

  bool mDemo = true;
  AudioInput mInput;
  int mRate = kDemoSampleRate;
  int mFallbackFormat = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  int64_t mTotalFrames = 0;
  std::vector<MidiFileEvent> mMessages;  // in time order; each turned into its frame when due

  std::string mOutputPath;
  int mFormat = 0;
  AudioOutput mOutput;

  size_t mNext = 0;  // the first message not yet sent
  int64_t mRendered = 0;
  int mNotes = 0;

  std::unique_ptr<RenderPlot> mPlot;  // with --plot
};

int RenderJob::PrintPresets() {
  std::string text;
  if (!ListPresets(mUnit.Unit(), mParameters, text, mReason)) return Fail();
  std::fputs(text.c_str(), mOut);
  return 0;
}

int RenderJob::Fail() const {
  if (mSubject.empty())
    std::fprintf(mErr, "%s: %s\n", kProgram, mReason.c_str());
  else
    std::fprintf(mErr, "%s: %s: %s\n", kProgram, mSubject.c_str(), mReason.c_str());
  return 1;
}

int RenderJob::Run() {
  try {
    if (!CheckOptions() || !LoadUnit()) return Fail();
    if (mOptions.mListParams) {
      std::fputs(ListParameters(mParameters).c_str(), mOut);
      return 0;
    }
    if (mOptions.mPresets.mList) return PrintPresets();
    if (!ResolveSettings() || !OpenInput() || !LoadNotes() || !ChooseOutput() || !PrepareUnit() ||
        !PreparePlot() || !OpenOutput())
      return Fail();
    Announce();
    if (!RenderAll()) return Fail();
    if (mPlot) {
      mSubject = mPlot->Path();
      if (!mPlot->Write(mReason)) return Fail();
    }
    Summarize();
    if (mPlot) std::fprintf(mInfo, "Drew the render in %s\n", mPlot->Path().c_str());
    return 0;
  } catch (const std::bad_alloc&) {
    mReason = "out of memory";
  } catch (const std::exception& e) {
    mReason = e.what();
  }
  return Fail();
}

bool RenderJob::CheckOptions() {
  if (mOptions.mBlockFrames < 1 || mOptions.mBlockFrames > kMaxBlockFrames) {
    mSubject = "--block " + std::to_string(mOptions.mBlockFrames);
    mReason = "must be from 1 to " + std::to_string(kMaxBlockFrames) + " frames";
    return false;
  }
  return CheckPlotRequest(mOptions.mPlot, mSubject, mReason);
}

bool RenderJob::LoadUnit() {
  mBundlePath = mOptions.mComponent.empty() ? DefaultComponentPath() : mOptions.mComponent;
  mSubject = mBundlePath;
  return mUnit.Load(mBundlePath, mReason) && mUnit.ReadParameters(mParameters, mReason);
}

bool RenderJob::ResolveSettings() {
  mSubject.clear();  // the reason names the setting
  for (const std::string& text : mOptions.mSettings) {
    ParameterSetting setting;
    if (!ResolveSetting(text, mParameters, setting, mReason)) return false;
    mSettings.push_back(setting);
  }
  return true;
}

bool RenderJob::OpenInput() {
  mDemo = mOptions.mInput.empty();
  if (mDemo) return true;
  mSubject = mOptions.mInput;
  if (!mInput.Open(mOptions.mInput, mReason)) return false;
  mRate = mInput.SampleRate();
  mFallbackFormat = mInput.Format();
  return true;
}

// The notes: the MIDI file, or the pattern over the whole render.
bool RenderJob::LoadNotes() {
  if (!mOptions.mMidi.empty()) {
    mSubject = mOptions.mMidi;
    MidiSequence sequence;
    if (!LoadMidiFile(mOptions.mMidi, sequence, mReason)) return false;
    if (mDemo && sequence.mEndSeconds > kMaxChordSeconds) {
      mReason = "lasts " + Seconds(sequence.mEndSeconds) + "; without input audio at most " +
                Seconds(kMaxChordSeconds) + " are rendered";
      return false;
    }
    mMessages = std::move(sequence.mEvents);
    mTotalFrames = mDemo ? std::llround((sequence.mEndSeconds + kMidiTailSeconds) * mRate) : mInput.Frames();
  } else {
    mTotalFrames = mDemo ? std::llround(kDemoSeconds * mRate) : mInput.Frames();
    mMessages = MakeDemoPattern(static_cast<double>(mTotalFrames) / mRate);
  }
  return true;
}

bool RenderJob::ChooseOutput() {
  mOutputPath = !mOptions.mOutput.empty() ? mOptions.mOutput
                : mDemo                   ? std::string(kDemoOutput)
                                          : OutputBeside(mOptions.mInput);
  mSubject = mOutputPath;
  if ((!mDemo && IsSameFile(mOutputPath, mOptions.mInput)) ||
      (!mOptions.mMidi.empty() && IsSameFile(mOutputPath, mOptions.mMidi))) {
    mReason = "is an input of this render; choose another output";
    return false;
  }
  mFormat = ChooseOutputFormat(mOutputPath, mFallbackFormat, mRate, mReason);
  if (mFormat == 0) return false;
  if (IsStandardOutput(mOutputPath)) mInfo = mErr;  // the audio goes to the standard output
  return true;
}

void RenderJob::Announce() const {
  const bool patterned = mOptions.mMidi.empty();
  if (mDemo && patterned)
    std::fprintf(mInfo, "No input given: rendering the built-in demo (a stereo chord shaped by a rhythmic note "
                        "pattern) to %s\n", mOutputPath.c_str());
  else if (mDemo)
    std::fprintf(mInfo, "No input given: rendering %s over the built-in chord to %s\n", mOptions.mMidi.c_str(),
                 mOutputPath.c_str());
  else if (patterned)
    std::fprintf(mInfo, "No --midi given: shaping %s with the built-in note pattern\n", mOptions.mInput.c_str());
}

bool RenderJob::PrepareUnit() {
  mSubject = mBundlePath;
  if (!mUnit.Prepare(mRate, mOptions.mBlockFrames, mReason)) return false;
  if (!ApplyPresetRequest(mOptions.mPresets, mUnit.Unit(), mSubject, mReason)) return false;
  mSubject = mBundlePath;
  for (const ParameterSetting& setting : mSettings)
    if (!mUnit.SetParameter(setting.mId, setting.mValue, mReason)) return false;
  return true;
}

// The picture follows every block through the unit, with the unit's own gain.
bool RenderJob::PreparePlot() {
  const PlotRequest& request = mOptions.mPlot;
  if (request.mPath.empty()) return true;
  mSubject = "--plot " + request.mPath;
  for (const std::string& other : {mOutputPath, mDemo ? std::string() : mOptions.mInput, mOptions.mMidi}) {
    if (!other.empty() && (other == request.mPath || IsSameFile(other, request.mPath))) {
      mReason = "is another file of this render; choose another name for the picture";
      return false;
    }
  }
  RenderPlot::Setup setup;
  setup.mInputName = mDemo ? (mOptions.mMidi.empty() ? std::string("built-in demo")
                                                     : std::filesystem::path(mOptions.mMidi).filename().string() +
                                                           " over the built-in chord")
                           : std::filesystem::path(mOptions.mInput).filename().string();
  setup.mSampleRate = mRate;
  setup.mTotalFrames = mTotalFrames;
  setup.mMessages = &mMessages;
  setup.mParameters = &mParameters;
  setup.mSettings = &mSettings;
  if (!mOptions.mPresets.mName.empty()) {
    // The preset's values and the settings on top, as the unit holds them.
    mSubject = mBundlePath;
    if (!ChangedSettings(mUnit.Unit(), mParameters, mPlotSettings, mReason)) return false;
    setup.mSettings = &mPlotSettings;
    setup.mInputName += ", preset \"" + mOptions.mPresets.mName + "\"";
  }
  mPlot = std::make_unique<RenderPlot>();
  if (!mPlot->Begin(request, setup, mReason)) return false;
  mSubject = mBundlePath;
  if (!mUnit.EnableGainTrace(mReason)) return false;
  mUnit.SetObserver(mPlot.get());
  return true;
}

bool RenderJob::OpenOutput() {
  mSubject = mOutputPath;
  files::RemoveTemporaryFilesOnSignals();
  return mOutput.Open(mOutputPath, mFormat, mRate, mReason);
}

// Reads the audio in chunks of whole blocks, renders them and writes the
// result, then finishes the output file.
bool RenderJob::RenderAll() {
  std::unique_ptr<Source> source;
  if (mDemo)
    source = std::make_unique<ChordSource>(mRate, mTotalFrames);
  else
    source = std::make_unique<FileSource>(mInput);
  const int64_t block = mOptions.mBlockFrames;
  const int64_t chunkFrames = std::max<int64_t>(1, kChunkTarget / block) * block;
  std::vector<float> in(static_cast<size_t>(chunkFrames * source->Channels()));
  std::vector<float> out(static_cast<size_t>(2 * chunkFrames));
  for (;;) {
    mSubject = mDemo ? mOutputPath : mOptions.mInput;
    const int64_t got = source->Read(in.data(), chunkFrames, mReason);
    if (got < 0) return false;
    if (got == 0) break;
    if (!RenderChunk(*source, in.data(), got, out.data())) return false;
    mSubject = mOutputPath;
    if (!mOutput.Write(out.data(), got, mReason)) return false;
    mRendered += got;
  }
  mSubject = mOutputPath;
  return mOutput.Commit(mReason);
}

// Buffers hold four bytes a sample, enough for every layout; the offsets
// into them follow the layouts' own sample sizes.
bool RenderJob::RenderChunk(const Source& source, const float* in, int64_t frames, float* out) {
  mSubject = mBundlePath;
  const int64_t block = mOptions.mBlockFrames;
  const int64_t inFrameBytes = static_cast<int64_t>(BytesPerSample(source.Layout())) * source.Channels();
  const int64_t outFrameBytes = 2 * static_cast<int64_t>(BytesPerSample(mOutput.Layout()));
  for (int64_t offset = 0; offset < frames; offset += block) {
    const int64_t n = std::min(block, frames - offset);
    const int64_t blockStart = mRendered + offset;
    if (!SendDueMessages(blockStart, n)) return false;
    const HostedUnit::InterleavedInput input{reinterpret_cast<const char*>(in) + offset * inFrameBytes,
                                             source.Layout(), source.Channels(), source.Scale()};
    if (!mUnit.Render(static_cast<double>(blockStart), static_cast<uint32_t>(n), input,
                      reinterpret_cast<char*>(out) + offset * outFrameBytes, mOutput.Layout(), mOutput.Scale(),
                      mReason))
      return false;
  }
  return true;
}

// The messages that fall within the coming block, at their offsets in it.
// Those at or past the end of the audio are dropped, as they would act on
// nothing.
bool RenderJob::SendDueMessages(int64_t blockStart, int64_t frames) {
  double seconds = -1.0;  // messages at one instant share their frame
  int64_t frame = 0;
  for (; mNext < mMessages.size(); ++mNext) {
    const MidiFileEvent& m = mMessages[mNext];
    if (m.mSeconds != seconds) {
      seconds = m.mSeconds;
      frame = FrameAt(seconds, mRate);
    }
    if (frame >= blockStart + frames) break;
    if (frame >= mTotalFrames) continue;
    const int64_t at = std::max<int64_t>(frame - blockStart, 0);
    if (!mUnit.SendMidi(m.mStatus, m.mData1, m.mData2, static_cast<uint32_t>(at), mReason)) return false;
    if (m.IsNoteOn()) ++mNotes;
  }
  return true;
}

void RenderJob::Summarize() const {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - mStarted).count();
  const double audioSeconds = static_cast<double>(mRendered) / mRate;
  const int64_t replaced = mUnit.ReplacedSamples();
  const std::string replacedText =
      replaced == 0 ? std::string()
                    : ", " + std::to_string(replaced) +
                          (replaced == 1 ? " input sample that was NaN or infinite set to 0"
                                         : " input samples that were NaN or infinite set to 0");
  std::fprintf(mInfo, "Rendered %lld frames (%.2f s at %d Hz), %d %s%s, in %.3f s (%.1fx real time) to %s\n",
               static_cast<long long>(mRendered), audioSeconds, mRate, mNotes, mNotes == 1 ? "note" : "notes",
               replacedText.c_str(), seconds, seconds > 0 ? audioSeconds / seconds : 0.0,
               IsStandardOutput(mOutputPath) ? "standard output" : mOutputPath.c_str());
}

}  // namespace

std::string DefaultComponentPath() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path dir = exe.parent_path();
    // In the build tree, installed (bin/ beside lib/quillon/), then beside the program.
    for (const std::filesystem::path& candidate :
         {dir / ".." / "component" / "Quillon.component", dir / ".." / "lib" / "quillon" / "Quillon.component",
          dir / "Quillon.component"})
      if (HasBundle(candidate)) return candidate.lexically_normal().string();
  }
  return QUILLON_DEFAULT_COMPONENT;
}

int RunRender(const RenderOptions& options, std::FILE* out, std::FILE* err) {
  try {
    RenderJob job(options, out, err);
    return job.Run();
  } catch (const std::exception& e) {  // from setting the job up
    std::fprintf(err, "%s: %s\n", kProgram, e.what());
    return 1;
  }
}
