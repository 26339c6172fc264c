// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "apps/render/RenderCommand.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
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
#include "apps/render/OutputShaper.h"
#include "apps/render/ParameterSettings.h"
#include "apps/render/ProgramFolder.h"
#include "apps/render/ProgressLine.h"
#include "apps/render/RenderPlot.h"
#include "platform/files/SameTarget.h"

#ifndef QUILLON_DEFAULT_COMPONENT
#define QUILLON_DEFAULT_COMPONENT "Quillon.component"
#endif

namespace {

constexpr const char* kProgram = "quillon-render";
constexpr const char* kDemoOutput = "quillon-demo.wav";
constexpr double kMidiTailSeconds = 1.0;  // room for the last release when rendering MIDI over the chord
constexpr double kMaxChordSeconds = 3600.0;  // longest chord made for a MIDI file without input audio
constexpr double kPatternSeconds = 3600.0;   // the pattern is made this far ahead for a stream of unknown length

// About this many frames are read from and written to the files at a time;
// rendering goes on in blocks of the requested size inside each chunk.
constexpr int64_t kChunkTarget = 16384;

// Looks for the plist inside, so a bare folder of the right name does not pass. The error_code
// overload turns an unreadable path into false instead of an exception.
bool HasBundle(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path / "Contents" / "Info.plist", error);
}

// "dir/song.wav" -> "dir/song-quillon.wav".
std::string OutputBeside(const std::string& input) {
  // Just the last extension is split off: "a.b.wav" gives "a.b-quillon.wav", and "dir/take"
  // without one gives "dir/take-quillon.wav".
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
  // Returns the frames delivered, 0 at the end of the audio, or a negative number with the reason
  // set; RenderAll's loop depends on telling these apart.
  virtual int64_t Read(void* interleaved, int64_t frames, std::string& reason) = 0;
};

// Borrows the job's AudioInput, which must already be open and must outlive this object.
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
    // Falls to 0 once mPos reaches mTotal, which ends RenderAll's loop. A total of 40000 read
    // 16384 at a time gives 16384, 16384, 7232 and then 0.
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
  // 0.5 s at 44100 Hz is frame 22050. The limit of 9.0e18 lies just under INT64_MAX, so the cast
  // below stays defined; negative times become frame 0.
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
      : mOptions(options), mOut(out), mErr(err), mProgress(err, !options.mQuiet) {}

  int Run();

private:
  int Fail(int status = kRunError) const;
  bool CheckOptions();
  bool LoadUnit();
  bool ResolveSettings();
  bool OpenInput();
  bool LoadNotes();
  bool ChooseOutputPath();
  bool ChooseFormat();
  bool CheckTargets();
  void Announce() const;
  bool PrepareUnit();
  bool PreparePlot();
  bool OpenOutput();
  bool RenderAll();
  bool RenderChunk(const Source& source, const float* in, int64_t frames, float* out);
  bool CommitFiles();
  void ExtendPattern();
  void Note(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  bool SendDueMessages(int64_t blockStart, int64_t frames);
  void Summarize() const;
  int PrintPresets();
  bool UnknownLength() const { return mTotalFrames == INT64_MAX; }

  const RenderOptions& mOptions;
  std::FILE* mOut;
  std::FILE* mErr;
  ProgressLine mProgress;
  // Taken when the job is constructed, so the time in the summary includes loading the bundle and
  // the files, not just rendering.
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
  int64_t mTotalFrames = 0;  // INT64_MAX for a stream of unknown length
  std::vector<MidiFileEvent> mMessages;  // in time order; each turned into its frame when due

  std::string mOutputPath;
  int mFormat = 0;
  AudioOutput mOutput;
  OutputShaper mShaper;

  // Moves forward only, so blocks must be rendered in time order.
  size_t mNext = 0;  // the first message not yet sent
  // Frames already written. It grows after a chunk's write, so during RenderChunk it is still the
  // position of the chunk's first frame.
  int64_t mRendered = 0;
  // Note-ons sent to the unit; those past the end of the audio are not counted.
  int mNotes = 0;

  std::unique_ptr<RenderPlot> mPlot;  // with --plot
};

int RenderJob::PrintPresets() {
  std::string text;
  if (!ListPresets(mUnit.Unit(), mParameters, text, mReason)) return Fail();
  std::fputs(text.c_str(), mOut);
  return 0;
}

int RenderJob::Fail(int status) const {
  mProgress.Clear();
  if (mSubject.empty())
    std::fprintf(mErr, "%s: %s\n", kProgram, mReason.c_str());
  else
    std::fprintf(mErr, "%s: %s: %s\n", kProgram, mSubject.c_str(), mReason.c_str());
  return status;
}

int RenderJob::Run() {
  try {
    if (!CheckOptions()) return Fail(kUsageError);
    if (!CheckPlotRequest(mOptions.mPlot, mSubject, mReason) || !LoadUnit()) return Fail();
    if (mOptions.mListParams) {
      std::fputs(ListParameters(mParameters).c_str(), mOut);
      return 0;
    }
    if (mOptions.mPresets.mList) return PrintPresets();
    // A --set or --preset that names nothing the unit has is the command line's error.
    if (!ResolveSettings() || !CheckPresetRequest(mOptions.mPresets, mUnit.Unit(), mSubject, mReason))
      return Fail(kUsageError);
    if (!OpenInput() || !LoadNotes()) return Fail();
    // An output that lands on another file of the run is the command line's error.
    if (!ChooseOutputPath()) return Fail(kUsageError);
    if (!ChooseFormat() || !PrepareUnit() || !PreparePlot() || !OpenOutput()) return Fail();
    Announce();
    if (!RenderAll() || !CommitFiles()) return Fail();
    Summarize();
    if (mPlot) Note("Drew the render in %s\n", mPlot->Path().c_str());
    return 0;
  } catch (const std::bad_alloc&) {
    mReason = "out of memory";
  } catch (const std::exception& e) {
    mReason = e.what();
  }
  return Fail();
}

// A message for the user, unless --quiet.
void RenderJob::Note(const char* format, ...) const {
  if (mOptions.mQuiet) return;
  std::va_list args;
  va_start(args, format);
  std::vfprintf(mErr, format, args);
  va_end(args);
}

// The picture is written whole (to its temporary file) before the audio is
// put in place, so a picture that cannot be written leaves the old audio;
// then both are renamed into place, the audio first.
bool RenderJob::CommitFiles() {
  if (mPlot) {
    mSubject = mPlot->Path();
    if (!mPlot->Prepare(mReason)) return false;
  }
  mSubject = mOutputPath;
  if (!mOutput.Commit(mReason)) return false;
  if (mPlot) {
    mSubject = mPlot->Path();
    if (!mPlot->Commit(mReason)) return false;
  }
  return true;
}

bool RenderJob::CheckOptions() {
  if (mOptions.mBlockFrames < 1 || mOptions.mBlockFrames > kMaxBlockFrames) {
    mSubject = "--block " + std::to_string(mOptions.mBlockFrames);
    mReason = "must be from 1 to " + std::to_string(kMaxBlockFrames) + " frames";
    return false;
  }
  if (IsStandardInput(mOptions.mInput) && mOptions.mOutput.empty()) {
    mSubject = "-";
    mReason = "audio from standard input needs -o FILE (or -o - for standard output)";
    return false;
  }
  if (mOptions.mQuality && !(*mOptions.mQuality >= 0.0 && *mOptions.mQuality <= 1.0)) {  // also NaN
    mSubject = "--quality";
    mReason = "must be from 0 (smallest file) to 1 (best)";
    return false;
  }
  return CheckPlotOptions(mOptions.mPlot, mSubject, mReason);
}

bool RenderJob::LoadUnit() {
  mBundlePath = mOptions.mComponent.empty() ? DefaultComponentPath() : mOptions.mComponent;
  mSubject = mBundlePath;
  // The parameters are read here because both the listing and ResolveSettings need them.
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
  mTotalFrames = mInput.Frames() == AudioInput::kUnknownFrames ? INT64_MAX : mInput.Frames();
  if (UnknownLength() && !mOptions.mPlot.mPath.empty()) {
    mSubject = "--plot " + mOptions.mPlot.mPath;
    mReason = "needs an input of known length; the stream on standard input does not say how long it is";
    return false;
  }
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
    if (mDemo) mTotalFrames = std::llround((sequence.mEndSeconds + kMidiTailSeconds) * mRate);
  } else {
    if (mDemo) mTotalFrames = std::llround(kDemoSeconds * mRate);
    mMessages = MakeDemoPattern(UnknownLength() ? kPatternSeconds : static_cast<double>(mTotalFrames) / mRate);
  }
  return true;
}

// For a stream of unknown length, the pattern's next stretch once the last
// one is used up (the pattern repeats whole bars, which the stretch holds).
void RenderJob::ExtendPattern() {
  if (!UnknownLength() || !mOptions.mMidi.empty() || mNext < mMessages.size()) return;
  const double offset = mMessages.empty() ? 0.0 : std::ceil(mMessages.back().mSeconds / kPatternSeconds) * kPatternSeconds;
  std::vector<MidiFileEvent> next = MakeDemoPattern(kPatternSeconds);
  for (MidiFileEvent& m : next) m.mSeconds += offset;
  mMessages = std::move(next);
  mNext = 0;
}

bool RenderJob::ChooseOutputPath() {
  mOutputPath = !mOptions.mOutput.empty() ? mOptions.mOutput
                : mDemo                   ? std::string(kDemoOutput)
                                          : OutputBeside(mOptions.mInput);
  return CheckTargets();
}

bool RenderJob::ChooseFormat() {
  mSubject = mOutputPath;
  mFormat = ChooseOutputFormat(mOutputPath, mFallbackFormat, mRate, mOptions.mEncoding, mReason);
  if (mFormat == 0) return false;
  if (mOptions.mQuality && !HasQualitySetting(mFormat)) {
    mSubject = "--quality";
    mReason = "is for Ogg Vorbis, Opus and MP3 output (ogg, opus, mp3); " + mOutputPath + " is not one";
    return false;
  }
  return true;
}

// No output may land on an input or on the other output, whichever way the
// paths are written (links followed, also dangling ones; `.` and `..`
// folded; hard links by inode): checked before anything is written.
bool RenderJob::CheckTargets() {
  std::vector<std::string> inputs;
  if (!mDemo && !IsStandardInput(mOptions.mInput)) inputs.push_back(mOptions.mInput);
  if (!mOptions.mMidi.empty()) inputs.push_back(mOptions.mMidi);
  const auto hits = [](const std::string& path, const std::vector<std::string>& others) {
    return std::any_of(others.begin(), others.end(),
                       [&](const std::string& other) { return files::SameTarget(path, other); });
  };
  const bool audioToFile = !IsStandardOutput(mOutputPath);
  mSubject = mOutputPath;
  if (audioToFile && hits(mOutputPath, inputs)) {
    mReason = "is an input of this render; choose another output";
    return false;
  }
  const std::string& plot = mOptions.mPlot.mPath;
  if (plot.empty()) return true;
  if (audioToFile) inputs.push_back(mOutputPath);
  mSubject = "--plot " + plot;
  if (hits(plot, inputs)) {
    mReason = "is another file of this render; choose another name for the picture";
    return false;
  }
  return true;
}

void RenderJob::Announce() const {
  const bool patterned = mOptions.mMidi.empty();
  if (mDemo && patterned)
    Note("No input given: rendering the built-in demo (a stereo chord shaped by a rhythmic note "
                        "pattern) to %s\n", mOutputPath.c_str());
  else if (mDemo)
    Note("No input given: rendering %s over the built-in chord to %s\n", mOptions.mMidi.c_str(),
                 mOutputPath.c_str());
  else if (patterned)
    Note("No --midi given: shaping %s with the built-in note pattern\n",
         IsStandardInput(mOptions.mInput) ? "standard input" : mOptions.mInput.c_str());
}

bool RenderJob::PrepareUnit() {
  mSubject = mBundlePath;
  if (!mUnit.Prepare(mRate, mOptions.mBlockFrames, mReason)) return false;
  if (!ApplyPresetRequest(mOptions.mPresets, mUnit.Unit(), mSubject, mReason)) return false;
  mSubject = mBundlePath;
  mShaper.Configure(mOptions.mDither ? DitherBitsFor(mFormat) : 0, static_cast<uint32_t>(mOptions.mBlockFrames));
  mUnit.SetOutputShaper(&mShaper);
  for (const ParameterSetting& setting : mSettings)
    if (!mUnit.SetParameter(setting.mId, setting.mValue, mReason)) return false;
  return true;
}

// The picture follows every block through the unit, with the unit's own gain.
bool RenderJob::PreparePlot() {
  const PlotRequest& request = mOptions.mPlot;
  if (request.mPath.empty()) return true;
  mSubject = "--plot " + request.mPath;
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
  if (!mOutput.Open(mOutputPath, mFormat, mRate, mReason)) return false;
  if (mOptions.mQuality && !mOutput.SetQuality(*mOptions.mQuality, mReason)) {
    mSubject = "--quality";
    return false;
  }
  return true;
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
  int64_t chunkFrames = std::max<int64_t>(1, kChunkTarget / block) * block;
  // A short render's buffers are only as long as the render in whole blocks:
  // the chunks cut it the same way, and a tiny file does not clear 256 KB.
  if (mTotalFrames > 0 && mTotalFrames < chunkFrames)
    chunkFrames = (mTotalFrames + block - 1) / block * block;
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
    mProgress.Update(mRendered, UnknownLength() ? -1 : mTotalFrames, mRate, mShaper.Peak(), mShaper.Clipped());
  }
  mProgress.Clear();
  mSubject = mOutputPath;
  return mOutput.Finish(mReason);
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
    ExtendPattern();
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
    // Not due yet: mNext stays on this message for a later block. At 48000 Hz in blocks of 512, a
    // message at 0.02 s is frame 960; it waits through block 0 and goes out in the next at offset
    // 960 - 512 = 448.
    if (frame >= blockStart + frames) break;
    // While blocks stay within mTotalFrames the break above already holds such messages back; this
    // catches them if the source yields more frames than that.
    if (frame >= mTotalFrames) continue;
    // A message that is already late goes to the block's first frame; a negative offset would
    // become a huge unsigned one below.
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
  Note("Rendered %lld frames (%.2f s at %d Hz), %d %s%s, in %.3f s (%.1fx real time) to %s\n",
               static_cast<long long>(mRendered), audioSeconds, mRate, mNotes, mNotes == 1 ? "note" : "notes",
               replacedText.c_str(), seconds, seconds > 0 ? audioSeconds / seconds : 0.0,
               IsStandardOutput(mOutputPath) ? "standard output" : mOutputPath.c_str());
}

}  // namespace

std::string DefaultComponentPath() {
  // Found once: the help text and the render both ask, and the program does not move.
  static const std::string path = [] {
    if (const std::filesystem::path dir = ProgramFolder(); !dir.empty()) {
      // In the build tree, installed (bin/ beside lib/quillon/), then beside the program.
      for (const std::filesystem::path& candidate :
           {dir / ".." / "component" / "Quillon.component", dir / ".." / "lib" / "quillon" / "Quillon.component",
            dir / "Quillon.component"})
        if (HasBundle(candidate)) return candidate.lexically_normal().string();
    }
    return std::string(QUILLON_DEFAULT_COMPONENT);
  }();
  return path;
}

int RunRender(const RenderOptions& options, std::FILE* out, std::FILE* err) {
  try {
    // The constructor runs outside Run's own handlers, hence the catch here.
    RenderJob job(options, out, err);
    return job.Run();
  } catch (const std::exception& e) {  // from setting the job up
    std::fprintf(err, "%s: %s\n", kProgram, e.what());
    return 1;
  }
}
