#pragma once
// The --plot picture of a render: set up before the render from the options,
// the notes and the settings, fed every rendered block, drawn and written
// when the audio is done.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "apps/render/HostedUnit.h"
#include "apps/render/MidiFile.h"
#include "apps/render/ParameterSettings.h"
#include "apps/render/PlotData.h"

// Checks the options that need nothing of the render: the size and the range
// parse, and the picture has a file to go to.  `subject` names the option.
bool CheckPlotRequest(const PlotRequest& request, std::string& subject, std::string& reason);

class RenderPlot : public RenderObserver {
public:
  struct Setup {
    std::string mInputName;
    int mSampleRate = 0;
    int64_t mTotalFrames = 0;
    const std::vector<MidiFileEvent>* mMessages = nullptr;
    const std::vector<HostParameter>* mParameters = nullptr;
    const std::vector<ParameterSetting>* mSettings = nullptr;
  };

  // False (with the reason) when the range starts at or past the end of the
  // render; a range that ends past it is cut there.
  bool Begin(const PlotRequest& request, const Setup& setup, std::string& reason);

  void Rendered(const RenderedBlock& block) override;

  // Draws the picture and writes it through the safe output path.
  bool Write(std::string& reason) const;
  const std::string& Path() const { return mPath; }

private:
  void CollectMarks(const Setup& setup);
  void DescribeSettings(const Setup& setup);

  std::string mPath;
  PlotSize mSize;
  std::unique_ptr<PlotColumns> mColumns;
  std::vector<PlotMark> mMarks;
  PlotCaption mCaption;
  PlotLevels mLevels;
};
