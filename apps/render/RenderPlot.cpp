// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "apps/render/RenderPlot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "apps/render/AudioFiles.h"
#include "apps/render/PlotDrawing.h"
#include "platform/files/SafeOutput.h"

namespace {

// round(t x rate), saturated as the render's own message timing is.
int64_t FrameOf(double seconds, int rate) {
  const double frame = std::round(seconds * rate);
  // Written as a negated test so that NaN also takes this branch. The limit lies below INT64_MAX
  // (about 9.22e18), so the cast on the next line cannot overflow.
  if (!(frame < 9.0e18)) return INT64_MAX;
  return frame < 0.0 ? 0 : static_cast<int64_t>(frame);
}

// Three significant digits: 12.3456 gives "12.3 s", and 1234.5 gives "1.23e+03 s".
std::string SecondsText(double seconds) {
  char text[48];
  std::snprintf(text, sizeof text, "%.3g s", seconds);
  return text;
}

// The value each parameter has for the render: its last setting, else its default.
float FinalValue(const HostParameter& p, const std::vector<ParameterSetting>& settings) {
  float value = p.mDefault;
  // No early exit: when a parameter is set twice, the later entry has to win.
  for (const ParameterSetting& s : settings)
    if (s.mId == p.mId) value = s.mValue;
  return value;
}

// Returns the first match, or null. The pointer refers into `parameters`, so it is good only while
// that vector is unchanged.
const HostParameter* Named(const std::vector<HostParameter>& parameters, const char* name) {
  for (const HostParameter& p : parameters)
    if (p.mName == name) return &p;
  return nullptr;
}

// The text the parameter shows for a value, if it names it.
const ValueText* TextAt(const HostParameter& p, float value) {
  // Exact float comparison: a value just beside a named one gets no text, and the caller shows the
  // number instead.
  for (const ValueText& t : p.mTexts)
    if (t.mValue == value) return &t;
  return nullptr;
}

}  // namespace

bool CheckPlotOptions(const PlotRequest& request, std::string& subject, std::string& reason) {
  if (request.mPath.empty()) {
    // Without a picture path, a size or range has nothing to apply to. When both were given, only
    // the size is named.
    if (!request.mSize.empty() || !request.mRange.empty()) {
      subject = request.mSize.empty() ? "--plot-range" : "--plot-size";
      reason = "needs --plot FILE.png";
      return false;
    }
    return true;
  }
  // Parsed only to validate; the result is dropped and Begin parses the same text again.
  PlotSize size;
  if (!request.mSize.empty() && !ParsePlotSize(request.mSize, size, reason)) {
    subject = "--plot-size " + request.mSize;
    return false;
  }
  PlotRange range;
  if (!request.mRange.empty() && !ParsePlotRange(request.mRange, range, reason)) {
    subject = "--plot-range " + request.mRange;
    return false;
  }
  // Set before the last check and left set on success, so that CheckPlotRequest can fail on the
  // target with the subject already in place.
  subject = "--plot " + request.mPath;
  if (IsStandardOutput(request.mPath)) {
    reason = "the picture needs a file, not standard output";
    return false;
  }
  return true;
}

bool CheckPlotRequest(const PlotRequest& request, std::string& subject, std::string& reason) {
  if (!CheckPlotOptions(request, subject, reason)) return false;
  if (request.mPath.empty()) return true;
  // Refused now rather than after a long render.
  std::string target;
  return files::ResolveOutputTarget(request.mPath, target, reason);
}

bool RenderPlot::Begin(const PlotRequest& request, const Setup& setup, std::string& reason) {
  mPath = request.mPath;
  if (!request.mSize.empty() && !ParsePlotSize(request.mSize, mSize, reason)) return false;
  int64_t first = 0;
  int64_t end = setup.mTotalFrames;
  if (!request.mRange.empty()) {
    PlotRange range;
    if (!ParsePlotRange(request.mRange, range, reason)) return false;
    first = FrameOf(range.mStart, setup.mSampleRate);
    const int64_t rangeEnd = FrameOf(range.mEnd, setup.mSampleRate);
    // At 48000 Hz, a range of 1 to 10 s on a 5 s render gives first = 48000 and rangeEnd = 480000,
    // and end stays at 240000.
    end = std::min(end, rangeEnd);
    if (first >= setup.mTotalFrames) {
      reason = "starts at " + SecondsText(range.mStart) + ", at or after the end of the render (" +
               SecondsText(double(setup.mTotalFrames) / setup.mSampleRate) + ")";
      return false;
    }
    // Tests rangeEnd, not the cut end, as the message blames the range. At 48000 Hz, 1 to 1.000005
    // s rounds to frame 48000 at both ends and holds no sample.
    if (rangeEnd <= first) {
      reason = "--plot-range " + request.mRange + " is empty: it holds no sample at " +
               std::to_string(setup.mSampleRate) + " Hz";
      return false;
    }
  }
  // With a range given, the checks above have already returned for this case, so it is reached
  // only when the whole render has no frames.
  if (end <= first) {
    reason = "the render is empty: there is nothing to draw";
    return false;
  }
  mDrawing = LoadPlotDrawing(reason);
  if (!mDrawing) return false;
  mLayout = mDrawing->layout(mSize);
  mColumns = std::make_unique<PlotColumns>(first, end, mLayout.Columns());
  // mContent borrows both members by address, which holds because the object cannot be copied. The
  // marks and caption are filled in below before the canvas is made and the thread starts.
  mContent.mColumns = mColumns.get();
  mContent.mMarks = &mMarks;
  mContent.mCaption.mInputName = setup.mInputName;
  mContent.mCaption.mSampleRate = setup.mSampleRate;
  mContent.mCaption.mTotalFrames = setup.mTotalFrames;
  CollectMarks(setup);
  DescribeSettings(setup);
  mCanvas = std::unique_ptr<PlotCanvas, CanvasDeleter>(mDrawing->makeCanvas(mLayout, mContent), CanvasDeleter{mDrawing});
  if (!mCanvas) return true;  // Prepare reports the missing memory
  try {
    // Out of memory there, drawFrame answers false and Prepare says so.
    mFramer = std::thread([this] { mFramed = mDrawing->drawFrame(mCanvas.get()); });
  } catch (const std::system_error&) {
    mFramed = mDrawing->drawFrame(mCanvas.get());  // no thread to be had: drawn here, before the render
  }
  return true;
}

// The thread uses mCanvas and writes mFramed, and destroying a std::thread that is still joinable
// ends the program, so it is joined before any member goes.
RenderPlot::~RenderPlot() { FinishFrame(); }

void RenderPlot::FinishFrame() {
  // Not joinable when no thread was started or it was already joined, so Prepare and the
  // destructor can both call this.
  if (mFramer.joinable()) mFramer.join();
}

void RenderPlot::CollectMarks(const Setup& setup) {
  for (const MidiFileEvent& m : *setup.mMessages) {
    // Drops the channel bits, so notes of all 16 channels are marked: 0x93 becomes 0x90.
    const int kind = m.mStatus & 0xF0;
    if (kind != 0x80 && kind != 0x90) continue;
    const int64_t frame = FrameOf(m.mSeconds, setup.mSampleRate);
    if (frame >= setup.mTotalFrames) continue;  // the render drops these too
    // A 0x90 message that IsNoteOn turns down becomes a note off; MIDI gives that meaning to a
    // note on with velocity 0.
    if (m.IsNoteOn())
      mMarks.push_back({PlotMark::NoteOn, frame, m.mData2});
    else
      mMarks.push_back({PlotMark::NoteOff, frame, 0});
  }
}

// The settings that differ from the defaults, the levels the gain axis
// marks, and the presses the settings make at the start.
void RenderPlot::DescribeSettings(const Setup& setup) {
  const auto& parameters = *setup.mParameters;
  for (const HostParameter& p : parameters) {
    const float value = FinalValue(p, *setup.mSettings);
    // A setting that repeats the default is not listed in the caption.
    if (value == p.mDefault) continue;
    const ValueText* text = TextAt(p, value);
    std::string shown = text ? text->mText : FormatNumber(value);
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    // The unit follows bare numbers only; a value's own text is shown as it stands.
    if (!text && !p.mUnitName.empty()) shown += " " + p.mUnitName;
    mContent.mCaption.mChangedSettings.push_back(p.mName + " " + shown);
  }
  if (const HostParameter* bottom = Named(parameters, "bottom level")) {
    const float dB = FinalValue(*bottom, *setup.mSettings);
    const ValueText* text = TextAt(*bottom, dB);
    // Decibels to linear gain: -20 dB gives 0.1. A value whose text starts with "-Inf" becomes
    // exactly 0, which the power formula would not reach.
    mContent.mLevels.mBottom = text && text->mText.rfind("-Inf", 0) == 0 ? 0.0 : std::pow(10.0, dB / 20.0);
  }
  // A switch counts as on from 0.5 up; a parameter that is not found counts as off.
  const auto on = [&](const char* name) {
    const HostParameter* p = Named(parameters, name);
    return p && FinalValue(*p, *setup.mSettings) >= 0.5f;
  };
  mContent.mLevels.mVelocity = on("velocity");
  // Added at frame 0 after CollectMarks has appended the notes, so mMarks is not in order of time.
  if (on("trigger")) mMarks.push_back({PlotMark::TriggerPress, 0, 0});
  if (on("reset")) mMarks.push_back({PlotMark::ResetPress, 0, 0});
}

void RenderPlot::Rendered(const RenderedBlock& block) {
  PlotBlock view;
  view.mFirstFrame = static_cast<int64_t>(block.mSampleTime);
  view.mFrames = static_cast<int>(block.mFrames);
  for (int c = 0; c < 2; ++c) {
    view.mIn[c] = block.mIn[c];
    view.mOut[c] = block.mOut[c];
  }
  view.mGain = block.mGain;
  // This can run while mFramer is still drawing, so the frame's drawing must keep off the columns,
  // although mContent points to them.
  mColumns->Add(view);
}

bool RenderPlot::Prepare(std::string& reason) {
  FinishFrame();
  // Read only after the join, which makes the thread's write visible. It is also still false when
  // Begin got no canvas.
  if (!mFramed) {
    reason = "no memory for a picture of that size";
    return false;
  }
  // Goes onto the same canvas as the frame, so it has to wait until the thread has finished.
  mDrawing->drawData(mCanvas.get());
  // Drawn on an opaque background; the fast encoding keeps the picture's
  // share of a long render's time small.
  std::vector<uint8_t> bytes;
  if (!mDrawing->encodePng(mCanvas.get(), bytes)) {
    reason = "cannot be encoded as PNG";
    return false;
  }
  // The output is opened only once the encoding has succeeded, and each step runs only if the one
  // before it did, so `reason` comes from the step that failed.
  return mOutput.Open(mPath, reason) && mOutput.Write(bytes.data(), bytes.size(), reason);
}

bool RenderPlot::Commit(std::string& reason) { return mOutput.Commit(reason); }
