#pragma once
// The Audio Unit host adapter: sits between PluginBase and the plug-in, hands
// the plug-in's declaration on to the base with interface code kApiAU and
// binds the base's host operations to the Audio Unit host.

#include <string>

#include "core/PluginBase.h"

// What the plug-in's creation function hands to the adapter.
struct AUCreationRecord {
  std::string bundleID;        // bundle identifier of the component
  std::string cocoaViewClass;  // class name of the editor's view factory
};

class PluginAU : public PluginBase {
public:
  PluginAU(const AUCreationRecord& record, int numParams, const char* channelIOText, int numPresets,
           const char* effectName, const char* productName, const char* manufacturerName, int32_t version,
           int32_t uniqueID, int32_t manufacturerID, int32_t latency, bool receivesMidi,
           bool usesStateChunks, bool isInstrument);
  ~PluginAU() override;

  const AUCreationRecord& CreationRecord() const { return mCreationRecord; }

  // Host operations of the base.
  void BeginInformHostOfParamChange(int paramIndex) override;
  void InformHostOfParamChange(int paramIndex, double normalizedValue) override;
  void EndInformHostOfParamChange(int paramIndex) override;
  void InformHostOfPresetChange() override;
  int32_t GetSamplePosition() override;
  double GetHostTempo() override;
  void GetTimeSignature(int* numerator, int* denominator) override;
  void GetTransportInfo(TransportInfo* info) override;
  void ResizeEditor(int width, int height) override;
  bool SendMidiMessage(const MidiMessage& message) override;

private:
  AUCreationRecord mCreationRecord;
};
