// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "core/PluginBase.h"
#include "core/SampleLoop.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

void CopyName(char* field, const char* text) {
  if (!text) text = "";
  const std::size_t length = strnlen(text, PluginBase::kNameSize - 1);
  std::memcpy(field, text, length);
  field[length] = '\0';
}

// One count of a channel configuration pair, read as "%d" reads it; a count
// that cannot be read is 0.  Saturates instead of overflowing.
int ReadCount(const char** cursor) {
  char* end = nullptr;
  const long value = std::strtol(*cursor, &end, 10);
  if (end == *cursor) return 0;
  *cursor = end;
  return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

// The channels [first, first + count) that exist among total channels.
void ClampRun(int first, int count, int total, int* begin, int* end) {
  const int64_t lo = std::max<int64_t>(first, 0);
  const int64_t hi = std::min<int64_t>(static_cast<int64_t>(first) + std::max(count, 0), total);
  *begin = static_cast<int>(lo);
  *end = static_cast<int>(std::max(lo, hi));
}

// The sample conversions between the host's single-precision buffers and the
// double-precision scratch: plain loops over unaliased pointers, which the
// compiler vectorises, with an AVX2 version where the build has one
// (core/SampleLoop.h).
QUILLON_SAMPLE_LOOP void WidenSamples(const float* __restrict source, double* __restrict destination,
                                      int frames) {
  for (int i = 0; i < frames; ++i) destination[i] = source[i];
}

QUILLON_SAMPLE_LOOP void NarrowSamples(const double* __restrict source, float* __restrict destination,
                                       int frames) {
  for (int i = 0; i < frames; ++i) destination[i] = static_cast<float>(source[i]);
}

}  // namespace

PluginBase::PluginBase(int numParams, const char* channelIOText, int numPresets, const char* effectName,
                       const char* productName, const char* manufacturerName, int32_t version,
                       int32_t uniqueID, int32_t manufacturerID, int32_t latency, bool receivesMidi,
                       bool usesStateChunks, bool isInstrument, int32_t pluginApi)
    : mUniqueID(uniqueID),
      mManufacturerID(manufacturerID),
      mVersion(version),
      mPluginApi(pluginApi),
      mUsesStateChunks(usesStateChunks),
      mIsInstrument(isInstrument),
      mReceivesMidi(receivesMidi),
      mLatency(latency) {
  for (int i = 0; i < numParams; ++i) mParams.push_back(std::make_unique<Parameter>());
  for (int i = 0; i < numPresets; ++i) mPresets.push_back(std::make_unique<Preset>());
  CopyName(mEffectName, effectName);
  CopyName(mProductName, productName);
  CopyName(mManufacturerName, manufacturerName);

  // "in-out" pairs separated by single spaces, e.g. "1-1 2-2".
  int maxInputs = 0;
  int maxOutputs = 0;
  for (const char* cursor = channelIOText; cursor;) {
    ChannelIO io;
    io.inputs = ReadCount(&cursor);
    if (*cursor == '-') {
      ++cursor;
      io.outputs = ReadCount(&cursor);
    }
    mChannelIO.push_back(io);
    maxInputs = std::max(maxInputs, io.inputs);
    maxOutputs = std::max(maxOutputs, io.outputs);
    cursor = std::strchr(cursor, ' ');
    if (cursor) ++cursor;
  }

  // The data arrays never move again, so the slots stay valid.
  mInData.assign(static_cast<std::size_t>(maxInputs), nullptr);
  mOutData.assign(static_cast<std::size_t>(maxOutputs), nullptr);
  mInChannels.resize(static_cast<std::size_t>(maxInputs));
  mOutChannels.resize(static_cast<std::size_t>(maxOutputs));
  for (int i = 0; i < maxInputs; ++i) mInChannels[i].slot = &mInData[i];
  for (int i = 0; i < maxOutputs; ++i) mOutChannels[i].slot = &mOutData[i];
  UpdateAllConnected();
}

PluginBase::PluginBase(const PluginDescription& d, int32_t pluginApi)
    : PluginBase(d.numParams, d.channelIO.c_str(), d.numPresets, d.effectName.c_str(), d.productName.c_str(),
                 d.manufacturerName.c_str(), d.version, d.uniqueID, d.manufacturerID, d.latency, d.receivesMidi,
                 d.usesStateChunks, d.isInstrument, pluginApi) {}

PluginBase::~PluginBase() {
  // The editor's controls may still refer to the parameters and the plug-in.
  mEditor.reset();
}

// ---- Default virtual operations ----

void PluginBase::OnReset() { std::lock_guard lock(mMutex); }

void PluginBase::OnParameterChange(int paramIndex) {
  (void)paramIndex;
  std::lock_guard lock(mMutex);
}

void PluginBase::SetActive(bool active) {
  (void)active;
  std::lock_guard lock(mMutex);
}

void PluginBase::ProcessAudio(double** inputs, double** outputs, int frames) {
  if (!outputs || frames <= 0) return;
  const int numInputs = inputs ? NumInChannels() : 0;
  for (int i = 0; i < NumOutChannels(); ++i) {
    double* out = outputs[i];
    if (!out) continue;
    const double* in = i < numInputs ? inputs[i] : nullptr;
    if (in) {
      std::copy(in, in + frames, out);
    } else {
      std::fill(out, out + frames, 0.0);
    }
  }
}

void PluginBase::OnMidiMessage(const MidiMessage& message) { SendMidiMessage(message); }

bool PluginBase::GetMidiNoteName(int note, char* text, std::size_t size) {
  (void)note;
  if (text && size > 0) text[0] = '\0';
  return false;
}

bool PluginBase::SaveState(StateChunk* chunk) { return SerializeParams(chunk); }

int32_t PluginBase::LoadState(const StateChunk& chunk, int32_t startPos) {
  return UnserializeParams(chunk, startPos);
}

bool PluginBase::StateMatches(const double* values, int startIndex) const {
  if (mParams.empty()) return true;
  if (!values) return false;
  for (int i = 0; i < NumParams(); ++i) {
    const double mine = static_cast<float>(mParams[i]->Value());
    const double theirs = static_cast<float>(values[startIndex + i]);
    if (!(std::fabs(mine - theirs) < 1e-5)) return false;
  }
  return true;
}

void PluginBase::SetParameterFromGUI(int paramIndex, double normalizedValue) {
  {
    std::lock_guard lock(mMutex);
    Parameter* param = GetParam(paramIndex);
    // A refused value changed nothing, so there is nothing to report.
    if (!param || !param->SetFromNormalized(normalizedValue)) return;
    OnParameterChange(paramIndex);
  }
  // The host's code runs after the lock is released: MIDI delivery and the
  // host's own calls never wait behind it.
  InformHostOfParamChange(paramIndex, normalizedValue);
}

void PluginBase::AttachEditor(PluginEditor* editor) {
  if (!editor) return;
  std::lock_guard lock(mMutex);
  for (int i = 0; i < NumParams(); ++i) editor->UpdateParameterControls(i, mParams[i]->ToNormalized(), true);
  editor->CreateSurfaces();
  if (editor != mEditor.get()) mEditor.reset(editor);
}

void PluginBase::RefreshEditorValues() {
  if (!mEditor) return;
  for (int i = 0; i < NumParams(); ++i) mEditor->UpdateParameterControls(i, mParams[i]->Value(), false);
}

void PluginBase::SetMaxBlockSize(int frames) {
  std::lock_guard lock(mMutex);
  if (frames < 0 || frames == mBlockSize) return;
  // Build every new buffer first so a failed allocation leaves all as they were.
  const auto length = static_cast<std::size_t>(frames);
  std::vector<SampleScratch> inputs;
  std::vector<SampleScratch> outputs;
  std::vector<float> trace;
  try {
    inputs.assign(mInChannels.size(), SampleScratch(length, 0.0));
    outputs.assign(mOutChannels.size(), SampleScratch(length, 0.0));
    if (mGainTraceOn) trace.assign(length, 1.0f);
  } catch (const std::bad_alloc&) {
    return;
  }
  mGainTrace.swap(trace);
  mGainTraceFrames = 0;
  // Every slot points into a scratch buffer; follow the buffers as they move.
  for (std::size_t i = 0; i < mInChannels.size(); ++i) {
    mInChannels[i].scratch.swap(inputs[i]);
    *mInChannels[i].slot = mInChannels[i].scratch.data();
  }
  for (std::size_t i = 0; i < mOutChannels.size(); ++i) {
    mOutChannels[i].scratch.swap(outputs[i]);
    *mOutChannels[i].slot = mOutChannels[i].scratch.data();
  }
  mBlockSize = frames;
}

bool PluginBase::SetGainTraceEnabled(bool on) {
  std::lock_guard lock(mMutex);
  if (on == mGainTraceOn) return true;
  std::vector<float> trace;
  if (on) {
    try {
      trace.assign(static_cast<std::size_t>(mBlockSize), 1.0f);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  mGainTrace.swap(trace);
  mGainTraceOn = on;
  mGainTraceFrames = 0;
  return true;
}

// ---- Channels and processing ----

bool PluginBase::LegalIO(int inputs, int outputs) const {
  if (mChannelIO.empty()) return false;
  if (inputs < 0 && outputs < 0) return true;
  for (const ChannelIO& io : mChannelIO) {
    if (inputs < 0) {
      if (io.outputs == outputs) return true;
    } else if (io.inputs == inputs && (outputs < 0 || io.outputs == outputs)) {
      return true;
    }
  }
  return false;
}

bool PluginBase::IsInChannelConnected(int ch) const {
  return ch >= 0 && ch < NumInChannels() && mInChannels[ch].connected;
}

bool PluginBase::IsOutChannelConnected(int ch) const {
  return ch >= 0 && ch < NumOutChannels() && mOutChannels[ch].connected;
}

void PluginBase::SetInputsConnected(int first, int count, bool connected) {
  int begin = 0;
  int end = 0;
  ClampRun(first, count, NumInChannels(), &begin, &end);
  for (int i = begin; i < end; ++i) {
    InChannel& channel = mInChannels[i];
    channel.connected = connected;
    if (!connected) {
      *channel.slot = channel.scratch.data();
      channel.Forget();
    }
  }
  UpdateAllConnected();
}

void PluginBase::UpdateAllConnected() {
  mAllConnected = std::all_of(mInChannels.begin(), mInChannels.end(), [](const InChannel& c) { return c.connected; }) &&
                  std::all_of(mOutChannels.begin(), mOutChannels.end(), [](const OutChannel& c) { return c.connected; });
}

void PluginBase::SetOutputsConnected(int first, int count, bool connected) {
  int begin = 0;
  int end = 0;
  ClampRun(first, count, NumOutChannels(), &begin, &end);
  for (int i = begin; i < end; ++i) {
    OutChannel& channel = mOutChannels[i];
    channel.connected = connected;
    if (!connected) {
      *channel.slot = channel.scratch.data();
      channel.destination = nullptr;
    }
  }
  UpdateAllConnected();
}

void PluginBase::AttachInputs(int first, int count, const float* const* buffers, int frames) {
  int begin = 0;
  int end = 0;
  ClampRun(first, count, NumInChannels(), &begin, &end);
  frames = std::clamp(frames, 0, mBlockSize);
  int next = 0;
  for (int i = begin; i < end; ++i) {
    InChannel& channel = mInChannels[i];
    if (!channel.connected) continue;
    const float* source = buffers ? buffers[next] : nullptr;
    ++next;
    double* scratch = channel.scratch.data();
    *channel.slot = scratch;
    if (mConvertsOnDemand) {
      channel.Attach(source, frames);
      continue;
    }
    // A missing host buffer reads as silence rather than as stale samples.
    if (source) {
      WidenSamples(source, scratch, frames);
    } else {
      std::fill(scratch, scratch + frames, 0.0);
    }
  }
}

void PluginBase::AttachAll(const float* const* inputs, float* const* outputs, int offset, int frames) {
  frames = std::clamp(frames, 0, mBlockSize);
  const int ins = NumInChannels();
  const int outs = NumOutChannels();
  if (!mConvertsOnDemand) {
    for (int i = 0; i < ins; ++i) {
      const float* source = inputs[i] ? inputs[i] + offset : nullptr;
      if (mInChannels[i].connected) AttachInputs(i, 1, &source, frames);
    }
  } else {
    InChannel* in = mInChannels.data();
    for (int i = 0; i < ins; ++i) {
      if (!in[i].connected) continue;
      const float* source = inputs[i] ? inputs[i] + offset : nullptr;
      *in[i].slot = in[i].scratch.data();
      in[i].Attach(source, frames);
    }
  }
  OutChannel* out = mOutChannels.data();
  for (int i = 0; i < outs; ++i) {
    if (!out[i].connected) continue;
    *out[i].slot = out[i].scratch.data();
    out[i].destination = outputs[i] ? outputs[i] + offset : nullptr;
  }
}

void PluginBase::WidenInputs(int begin, int end) {
  end = std::min(end, mBlockSize);
  if (begin < 0 || begin >= end) return;
  for (InChannel& channel : mInChannels) {
    double* scratch = channel.scratch.data();
    if (channel.source) {
      const int last = std::min(end, channel.sourceFrames);
      if (begin < last) WidenSamples(channel.source + begin, scratch + begin, last - begin);
    } else if (channel.silent) {
      std::fill(scratch + begin, scratch + end, 0.0);
    }
  }
}

void PluginBase::NarrowOutputs(int begin, int end) {
  end = std::min(end, mBlockSize);
  if (begin < 0 || begin >= end || !mDelivering) return;
  for (OutChannel& channel : mOutChannels) {
    const double* samples = *channel.slot;
    if (!channel.connected || !channel.destination || !samples) continue;
    NarrowSamples(samples + begin, channel.destination + begin, end - begin);
  }
}

void PluginBase::KeepInputs(int frames) {
  WidenInputs(0, frames);
  for (InChannel& channel : mInChannels) channel.Forget();
}

// After a block converted on demand the host's buffers are forgotten, so a
// block run again without new ones reads the scratch, never a stale pointer.
void PluginBase::EndBlockOnDemand() {
  for (InChannel& channel : mInChannels) channel.Forget();
}

void PluginBase::AttachOutputs(int first, int count, float* const* buffers) {
  int begin = 0;
  int end = 0;
  ClampRun(first, count, NumOutChannels(), &begin, &end);
  int next = 0;
  for (int i = begin; i < end; ++i) {
    OutChannel& channel = mOutChannels[i];
    if (!channel.connected) continue;
    *channel.slot = channel.scratch.data();
    channel.destination = buffers ? buffers[next] : nullptr;
    ++next;
  }
}

void PluginBase::CopyOutputsToHost(int frames) {
  for (OutChannel& channel : mOutChannels) {
    const double* samples = *channel.slot;
    if (!channel.connected || !channel.destination || !samples) continue;
    NarrowSamples(samples, channel.destination, frames);
  }
}

void PluginBase::RunBlock(int frames) {
  // The adapter never asks for more than the block size; if it did, the
  // scratch buffers would overflow, so the block is cut to fit.
  frames = std::clamp(frames, 0, mBlockSize);
  mDelivering = mConvertsOnDemand;
  ProcessAudio(mInData.empty() ? nullptr : mInData.data(), mOutData.empty() ? nullptr : mOutData.data(),
               frames);
  mDelivering = false;
  mGainTraceFrames = mGainTraceOn ? frames : 0;
  if (mConvertsOnDemand) {
    EndBlockOnDemand();  // the plug-in delivered its outputs itself
  } else {
    CopyOutputsToHost(frames);
  }
}

void PluginBase::PassThroughBlock(int frames) {
  frames = std::clamp(frames, 0, mBlockSize);
  if (mGainTraceOn) std::fill_n(mGainTrace.data(), frames, 1.0f);  // the input passes unchanged
  mGainTraceFrames = mGainTraceOn ? frames : 0;
  if (mConvertsOnDemand) {
    PassHostBuffersThrough(frames);
    EndBlockOnDemand();
    return;
  }
  PluginBase::ProcessAudio(mInData.empty() ? nullptr : mInData.data(),
                           mOutData.empty() ? nullptr : mOutData.data(), frames);
  CopyOutputsToHost(frames);
}

// Whether the host's inputs must go through the scratch first: one is
// shorter than the block, or an output overlaps another channel's input (an
// output written first would change what the other channel passes).
bool PluginBase::PassThroughNeedsScratch(int frames) const {
  for (const InChannel& in : mInChannels)
    if (in.source && in.sourceFrames < frames) return true;
  for (std::size_t o = 0; o < mOutChannels.size(); ++o) {
    const float* destination = mOutChannels[o].connected ? mOutChannels[o].destination : nullptr;
    if (!destination) continue;
    for (std::size_t i = 0; i < mInChannels.size(); ++i) {
      const float* source = mInChannels[i].source;
      if (i != o && source && source < destination + frames && destination < source + frames) return true;
    }
  }
  return false;
}

// The pass-through from the host's buffers: each input copied to its output
// (a float widened and narrowed again is the same float), silence where the
// host gave no input, the scratch where the input is there already.
void PluginBase::PassHostBuffersThrough(int frames) {
  if (frames <= 0) return;
  if (PassThroughNeedsScratch(frames)) KeepInputs(frames);
  const auto bytes = static_cast<std::size_t>(frames) * sizeof(float);
  for (std::size_t o = 0; o < mOutChannels.size(); ++o) {
    const OutChannel& out = mOutChannels[o];
    if (!out.connected || !out.destination) continue;
    const InChannel* in = o < mInChannels.size() ? &mInChannels[o] : nullptr;
    if (in && in->source) {
      if (in->source != out.destination) std::memmove(out.destination, in->source, bytes);
    } else if (!in || in->silent) {
      std::fill_n(out.destination, frames, 0.0f);
    } else {
      NarrowSamples(*in->slot, out.destination, frames);
    }
  }
}

void PluginBase::NotifyAllParameters() {
  std::lock_guard lock(mMutex);
  for (int i = 0; i < NumParams(); ++i) OnParameterChange(i);
}

// ---- Lifecycle steps ----

bool PluginBase::SetParameterFromHost(int paramIndex, double value) {
  std::lock_guard lock(mMutex);
  Parameter* param = GetParam(paramIndex);
  if (!param || !std::isfinite(value)) return false;
  param->SetValue(value);
  if (mEditor) mEditor->UpdateParameterControls(paramIndex, value, false);
  OnParameterChange(paramIndex);
  return true;
}

bool PluginBase::SetParameterInRun(int paramIndex, double value) {
  Parameter* param = GetParam(paramIndex);
  if (!param || !std::isfinite(value)) return false;
  param->SetValue(value);
  OnParameterChangeInRun(paramIndex);
  return true;
}

void PluginBase::Activate() {
  std::lock_guard lock(mMutex);
  NotifyAllParameters();
  SetActive(true);
}

void PluginBase::Deactivate() {
  std::lock_guard lock(mMutex);
  SetActive(false);
}

bool PluginBase::ChangeSampleRate(double rate) {
  // Zero, a negative rate or a non-number would make every time constant of
  // the plug-in meaningless.
  if (!(std::isfinite(rate) && rate > 0.0)) return false;
  std::lock_guard lock(mMutex);
  SetSamplingRate(rate);
  OnReset();
  return true;
}

bool PluginBase::ChangeMaxBlockSize(int frames) {
  std::lock_guard lock(mMutex);
  SetMaxBlockSize(frames);
  if (mBlockSize != frames) return false;
  OnReset();
  return true;
}

void PluginBase::DeliverMidi(const MidiMessage& message) {
  std::lock_guard lock(mMutex);
  OnMidiMessage(message);
}

bool PluginBase::RestoreState(const StateChunk& chunk) {
  std::lock_guard lock(mMutex);
  // A short block still loads what it holds (LoadState reports -1 then).
  if (LoadState(chunk, 0) == 0) return false;
  RefreshEditorValues();
  return true;
}

void PluginBase::ProcessBlock(int frames) {
  if (IsBypassed()) {
    // The plug-in still processes, into its scratch, so that its MIDI and its
    // state keep time and it goes on where it should when the bypass ends.
    frames = std::clamp(frames, 0, mBlockSize);
    ProcessAudio(mInData.empty() ? nullptr : mInData.data(), mOutData.empty() ? nullptr : mOutData.data(), frames);
    PassThroughBlock(frames);
  } else {
    RunBlock(frames);
  }
}

// ---- Identity and parameters ----

int32_t PluginBase::GetVersion(bool decimal) const {
  if (!decimal) return mVersion;
  const int32_t major = (mVersion >> 16) & 0x7FFF;
  const int32_t minor = (mVersion >> 8) & 0xFF;
  const int32_t patch = mVersion & 0xFF;
  return major * 10000 + minor * 100 + patch;
}

Parameter* PluginBase::GetParam(int index) {
  return index >= 0 && index < NumParams() ? mParams[index].get() : nullptr;
}

const Parameter* PluginBase::GetParam(int index) const {
  return index >= 0 && index < NumParams() ? mParams[index].get() : nullptr;
}

// ---- Parameter block ----

bool PluginBase::SerializeParams(StateChunk* chunk) {
  if (!chunk) return false;
  // The values are copied under the lock, so a restore on another thread is
  // seen whole or not at all; the storage is had before and the chunk grows
  // after, so the lock covers no allocation.
  std::vector<double> values(mParams.size());
  {
    std::lock_guard lock(mMutex);
    for (std::size_t i = 0; i < mParams.size(); ++i) values[i] = mParams[i]->Value();
  }
  for (const double value : values) {
    const int32_t before = chunk->Size();
    if (chunk->PutValue(value) != before + static_cast<int32_t>(sizeof(double))) return false;
  }
  return true;
}

int32_t PluginBase::UnserializeParams(const StateChunk& chunk, int32_t startPos) {
  std::lock_guard lock(mMutex);
  int32_t pos = startPos;
  for (int i = 0; i < NumParams() && pos >= 0; ++i) {
    double value = 0.0;
    pos = chunk.GetValue(&value, pos);
    // Only a value wholly present is applied: a block that ends inside a
    // value (an older, shorter state) leaves that parameter and the ones
    // after it as they were.  Clamped into range; a NaN or infinity leaves
    // the parameter as it was.
    if (pos >= 0) mParams[i]->SetValue(value);
  }
  for (int i = 0; i < NumParams(); ++i) OnParameterChange(i);
  return pos;
}
