// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// A Quillon set up as a host leaves it after initialisation (512-frame blocks,
// reset, every parameter's change handler run once), with stereo buffers and
// helpers to set parameters as the host does and to send MIDI.

#include <vector>

#include "core/MidiMessage.h"
#include "plugin/Quillon.h"

class QuillonHarness {
public:
  static constexpr int kBlock = 512;

  QuillonHarness() {
    plugin.SetMaxBlockSize(kBlock);
    plugin.OnReset();
    plugin.NotifyAllParameters();
    for (int ch = 0; ch < 2; ++ch) {
      in[ch].assign(kBlock, 0.0);
      out[ch].assign(kBlock, 0.0);
    }
    SetInputs(1.0, 0.5);
  }

  // Host automation: set the real value, then the change handler.
  void Set(int index, double value) {
    plugin.GetParam(index)->SetValue(value);
    plugin.OnParameterChange(index);
  }

  void SetInputs(double left, double right) {
    in[0].assign(kBlock, left);
    in[1].assign(kBlock, right);
  }

  void NoteOn(int offset, int velocity = 127, int note = 60, int channel = 0) {
    plugin.OnMidiMessage(MidiMessage::MakeNoteOn(note, velocity, offset, channel));
  }
  void NoteOff(int offset, int note = 60, int channel = 0) {
    plugin.OnMidiMessage(MidiMessage::MakeNoteOff(note, offset, channel));
  }
  void Control(int controller, int value = 0, int offset = 0) {
    MidiMessage m;
    m.offset = offset;
    m.status = 0xB0;
    m.data1 = static_cast<uint8_t>(controller);
    m.data2 = static_cast<uint8_t>(value);
    plugin.OnMidiMessage(m);
  }
  void Pressure(int offset, int value) {
    MidiMessage m;
    m.offset = offset;
    m.status = 0xD0;
    m.data1 = static_cast<uint8_t>(value);
    plugin.OnMidiMessage(m);
  }

  // Processes `frames` frames (at most one block) of the current inputs.
  void Process(int frames) {
    double* ins[2] = {in[0].data(), in[1].data()};
    double* outs[2] = {out[0].data(), out[1].data()};
    plugin.ProcessAudio(ins, outs, frames);
  }
  // Processes `frames` frames in blocks of at most kBlock.
  void ProcessFor(long frames) {
    while (frames > 0) {
      const int n = frames < kBlock ? static_cast<int>(frames) : kBlock;
      Process(n);
      frames -= n;
    }
  }

  Quillon plugin;
  std::vector<double> in[2];
  std::vector<double> out[2];
};
