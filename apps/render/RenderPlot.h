// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The --plot picture of a render: set up before the render from the options,
// the notes and the settings, fed every rendered block, drawn and written
// when the audio is done.

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "apps/render/HostedUnit.h"
#include "apps/render/MidiFile.h"
#include "apps/render/ParameterSettings.h"
#include "apps/render/PlotData.h"
#include "apps/render/PlotDrawing.h"
#include "platform/files/SafeOutput.h"

// Checks the options that need nothing of the render: the size and the range
// parse, and the picture has a file to go to.  `subject` names the option.
// CheckPlotOptions looks at the options only (a usage error when false),
// CheckPlotRequest also at the file the picture goes to.
bool CheckPlotOptions(const PlotRequest& request, std::string& subject, std::string& reason);
bool CheckPlotRequest(const PlotRequest& request, std::string& subject, std::string& reason);

class RenderPlot : public RenderObserver {
public:
  RenderPlot() = default;
  RenderPlot(const RenderPlot&) = delete;
  RenderPlot& operator=(const RenderPlot&) = delete;
  ~RenderPlot() override;

  struct Setup {
    std::string mInputName;
    int mSampleRate = 0;
    int64_t mTotalFrames = 0;
    const std::vector<MidiFileEvent>* mMessages = nullptr;
    const std::vector<HostParameter>* mParameters = nullptr;
    const std::vector<ParameterSetting>* mSettings = nullptr;
  };

  // False (with the reason) when the range starts at or past the end of the
  // render; a range that ends past it is cut there.  Starts drawing what the
  // audio does not change on a thread of its own.
  bool Begin(const PlotRequest& request, const Setup& setup, std::string& reason);

  void Rendered(const RenderedBlock& block) override;

  // Draws the audio's part of the picture and writes it to a temporary file
  // through the safe output path; Commit() puts it in place, so the run can
  // commit its audio only once the picture is whole.
  bool Prepare(std::string& reason);
  bool Commit(std::string& reason);
  const std::string& Path() const { return mPath; }

private:
  void CollectMarks(const Setup& setup);
  void DescribeSettings(const Setup& setup);

  void FinishFrame();

  std::string mPath;
  files::SafeOutput mOutput;
  PlotSize mSize;
  PlotLayout mLayout;
  std::unique_ptr<PlotColumns> mColumns;
  std::vector<PlotMark> mMarks;
  PlotContent mContent;
  struct CanvasDeleter {
    const PlotDrawing* drawing;
    void operator()(PlotCanvas* canvas) const { drawing->deleteCanvas(canvas); }
  };
  const PlotDrawing* mDrawing = nullptr;  // the drawing object, loaded by Begin
  std::unique_ptr<PlotCanvas, CanvasDeleter> mCanvas{nullptr, CanvasDeleter{nullptr}};
  std::thread mFramer;    // draws the canvas's frame while the audio renders
  bool mFramed = false;   // the frame was drawn (read after the thread is joined)
};
