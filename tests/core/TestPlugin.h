// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// A small plug-in over PluginBase for tests: it implements the host
// operations by recording them, records the parameter changes it is told
// about, and defines its parameters from a repeating pattern of five kinds.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <system_error>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "core/FourCC.h"
#include "core/PluginBase.h"

// An editor that records what the base pushes to it.
class RecordingEditor : public PluginEditor {
public:
  struct Update {
    int index;
    double value;
    bool normalized;
  };
  ~RecordingEditor() override {
    if (onDestroy) onDestroy();
  }
  void UpdateParameterControls(int paramIndex, double value, bool normalized) override {
    updates.push_back({paramIndex, value, normalized});
  }
  void CreateSurfaces() override { surfacesMade = static_cast<int>(updates.size()) + 1; }

  std::vector<Update> updates;
  int surfacesMade = 0;  // 1 + the number of updates seen when CreateSurfaces ran; 0 if it never did
  std::function<void()> onDestroy;
};

class TestPlugin : public PluginBase {
public:
  struct Config {
    int numParams = 5;
    const char* channels = "2-2";
    int numPresets = 1;
    bool stateChunks = false;
    int32_t version = 0x010203;
  };

  // Parameter i is of kind i % 5:
  enum Kind { kTime, kLevel, kBottom, kSwitch, kShape };

  TestPlugin() : TestPlugin(Config{}) {}
  explicit TestPlugin(const Config& config)
      : PluginBase(config.numParams, config.channels, config.numPresets, "Test effect", "", "Test maker",
                   config.version, FourCC("Tstp"), FourCC("Tmkr"), 0, true, config.stateChunks, false,
                   kApiAU) {
    for (int i = 0; i < NumParams(); ++i) {
      Parameter* p = GetParam(i);
      switch (i % 5) {
        case kTime:
          p->DefineDouble("time", 20.0, 0.0, 1000.0, 0.1, "ms", "", 2.5);
          p->AddSnapValue(0.0, "0.0");
          break;
        case kLevel:
          p->DefineDouble("level", 90.0, 0.0, 100.0, 0.1, "%");
          p->AddSnapValue(0.0, "0");
          p->AddSnapValue(100.0, "100");
          break;
        case kBottom:
          p->DefineDouble("bottom", -60.0, -60.0, -0.1, 0.1, "dB");
          p->AddSnapValue(-60.0, "-Inf ");
          break;
        case kSwitch:
          p->DefineBool("switch", false);
          break;
        default:
          p->DefineEnum("shape", 1, 3);
          p->AddDisplayText(0.0, "[a]");
          p->AddDisplayText(1.0, "[b]");
          p->AddDisplayText(2.0, "[c]");
          break;
      }
    }
  }

  // A value of parameter i's kind, different from the default and exact in
  // single precision as a normalised position only where noted.
  static double SampleValue(int i, int variant) {
    switch (i % 5) {
      case kTime: return 100.0 + 37.5 * variant + i;
      case kLevel: return 10.0 + 5.0 * variant + i % 7;
      case kBottom: return -30.0 - variant;
      case kSwitch: return (variant + i) % 2 == 0 ? 1.0 : 0.0;
      default: return static_cast<double>((variant + i) % 3);
    }
  }
  void SetSampleValues(int variant) {
    for (int i = 0; i < NumParams(); ++i) GetParam(i)->SetValue(SampleValue(i, variant));
  }
  std::vector<double> Values() const {
    std::vector<double> values;
    for (int i = 0; i < NumParams(); ++i) values.push_back(GetParam(i)->Value());
    return values;
  }

  // ---- Recording ----
  void OnParameterChange(int paramIndex) override {
    std::lock_guard lock(Mutex());
    changes.push_back(paramIndex);
  }
  void ProcessAudio(double** inputs, double** outputs, int frames) override {
    if (process) {
      process(inputs, outputs, frames);
    } else {
      PluginBase::ProcessAudio(inputs, outputs, frames);
    }
  }
  void BeginInformHostOfParamChange(int paramIndex) override { begun.push_back(paramIndex); }
  void InformHostOfParamChange(int paramIndex, double normalizedValue) override {
    informed.emplace_back(paramIndex, normalizedValue);
  }
  void EndInformHostOfParamChange(int paramIndex) override { ended.push_back(paramIndex); }
  void InformHostOfPresetChange() override { ++presetChanges; }
  int32_t GetSamplePosition() override { return 0; }
  double GetHostTempo() override { return 120.0; }
  void GetTimeSignature(int* numerator, int* denominator) override {
    *numerator = 4;
    *denominator = 4;
  }
  void GetTransportInfo(TransportInfo* info) override { *info = TransportInfo{}; }
  void ResizeEditor(int, int) override {}
  bool SendMidiMessage(const MidiMessage& message) override {
    sent.push_back(message);
    return true;
  }

  std::function<void(double**, double**, int)> process;  // replaces the default processing when set
  std::vector<int> changes;
  std::vector<int> begun;
  std::vector<int> ended;
  std::vector<std::pair<int, double>> informed;
  std::vector<MidiMessage> sent;
  int presetChanges = 0;
};

// A folder of the test's own under the temporary directory, removed with all
// it holds when the test ends, also when it fails.  The fixture of tests that
// write files.
class TestFiles : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir();
    if (!pattern.empty() && pattern.back() != '/') pattern += '/';
    pattern += "quillon-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << pattern;
    mFolder = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    if (!mFolder.empty()) std::filesystem::remove_all(mFolder, ignored);
  }
  // A file name inside the folder.
  std::string TestFilePath(const char* name) const { return mFolder + "/" + name; }

private:
  std::string mFolder;
};
