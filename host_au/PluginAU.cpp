#include "host_au/PluginAU.h"

// Until the adapter is bound to a host the host operations answer with
// harmless defaults: notifications go nowhere, the transport is stopped at
// sample 0 with 120 beats per minute in 4/4.

PluginAU::PluginAU(const AUCreationRecord& record, int numParams, const char* channelIOText, int numPresets,
                   const char* effectName, const char* productName, const char* manufacturerName,
                   int32_t version, int32_t uniqueID, int32_t manufacturerID, int32_t latency,
                   bool receivesMidi, bool usesStateChunks, bool isInstrument)
    : PluginBase(numParams, channelIOText, numPresets, effectName, productName, manufacturerName, version,
                 uniqueID, manufacturerID, latency, receivesMidi, usesStateChunks, isInstrument, kApiAU),
      mCreationRecord(record) {}

PluginAU::~PluginAU() = default;

void PluginAU::BeginInformHostOfParamChange(int) {}
void PluginAU::InformHostOfParamChange(int, double) {}
void PluginAU::EndInformHostOfParamChange(int) {}
void PluginAU::InformHostOfPresetChange() {}
int32_t PluginAU::GetSamplePosition() { return 0; }
double PluginAU::GetHostTempo() { return 120.0; }
void PluginAU::GetTimeSignature(int* numerator, int* denominator) {
  if (numerator) *numerator = 4;
  if (denominator) *denominator = 4;
}
void PluginAU::GetTransportInfo(TransportInfo* info) {
  if (info) *info = TransportInfo{};
}
void PluginAU::ResizeEditor(int, int) {}
bool PluginAU::SendMidiMessage(const MidiMessage&) { return false; }
