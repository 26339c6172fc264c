#pragma once
// The link through which the plug-in drives its editor: building it, the
// display down-sampler that feeds the signal display, the curve pictures and
// shape labels that follow the parameters, and the trigger button's light.
//
// Until the editor exists every operation is empty; the plug-in already calls
// each one at its place, so filling them in changes nothing in the processor.
//
// Where each runs:
// - BuildEditor, ParameterChanged: under the plug-in lock, outside the audio
//   path (they may allocate).
// - PrepareRates: under the plug-in lock while the audio thread may be running;
//   it may allocate, so it must only prepare state that CommitRates then makes
//   current.
// - CommitRates, Frame, Frames, BlockEnd: under the processor's spin lock (the
//   audio side); they must not allocate or wait.

#include <cstdint>

class Quillon;

class QuillonEditorLink {
public:
  // End of construction: build the editor and hand it to the plug-in base.
  void BuildEditor(Quillon& plugin) { (void)plugin; }

  // Construction and reset: the display down-sampler follows the sample rate.
  void PrepareRates(double sampleRate) { (void)sampleRate; }
  void CommitRates() {}

  // After the processor's own reaction to a change of parameter 0, 1, 2, 3, 5, 6 or 8.
  void ParameterChanged(Quillon& plugin, int paramIndex) {
    (void)plugin;
    (void)paramIndex;
  }

  // Each processed frame's envelope value (after the aftertouch lift, before the gain).
  void Frame(double envelope, bool inverse) {
    (void)envelope;
    (void)inverse;
  }
  // count consecutive frames with the same envelope value.
  void Frames(double envelope, int count, bool inverse) {
    for (int i = 0; i < count; ++i) Frame(envelope, inverse);
  }

  // End of each block, with the envelope's stage: the trigger button's light.
  void BlockEnd(int32_t stage) { (void)stage; }
};
