#pragma once
// The link through which the plug-in drives its editor: building it, the
// display down-sampler that feeds the signal display, the curve pictures and
// shape labels that follow the parameters, and the trigger button's light.
//
// Where each runs:
// - BuildEditor, ParameterChanged: under the plug-in lock, outside the audio
//   path (they may allocate).
// - PrepareRates: under the plug-in lock while the audio thread may be running;
//   it configures the spare down-sampler (which allocates its block), and
//   CommitRates then makes the spare current.
// - CommitRates, Values, Frames, BlockEnd: under the processor's spin lock (the
//   audio side); they never allocate or wait.  The signal display and the
//   trigger button take what they get through atomics (see their headers).

#include <cstdint>

#include "dsp/DownSampler.h"
#include "editor/QuillonEditor.h"

class Quillon;

class QuillonEditorLink {
public:
  // End of construction: build the editor and hand it to the plug-in base.
  void BuildEditor(Quillon& plugin);

  // Construction and reset: the display down-sampler follows the sample rate;
  // a partly filled block is dropped.
  void PrepareRates(double sampleRate);
  void CommitRates();

  // After the processor's own reaction to a change of parameter 0, 1, 2, 3, 5, 6 or 8.
  void ParameterChanged(Quillon& plugin, int paramIndex);

  // The processed frames' envelope values (after the aftertouch lift, before
  // the gain), in order: count values of a moving stage...
  static constexpr int kValuesChunk = 256;  // the most values handed over in one call
  void Values(const double* envelope, int count, bool inverse) {
    mDown[mActive].ProcessValues(envelope, count, [&](double peak) { Push(peak, inverse); });
  }
  // ...or count consecutive frames with the same envelope value, in one step.
  void Frames(double envelope, int count, bool inverse) {
    mDown[mActive].ProcessRun(envelope, count, [&](double peak) { Push(peak, inverse); });
  }

  // End of each block, with the envelope's stage: the trigger button's light.
  void BlockEnd(int32_t stage);

  // The curve rules: each writes the points of one picture.
  void UpdateAttackCurve(int shape, double normalizedTime);
  void UpdateDecayCurve(int shape, double normalizedTime, double sustain);
  void UpdateSustainCurve(double sustain);
  void UpdateReleaseCurve(int shape, double normalizedTime, double sustain);

  // The editor's controls the link drives (owned by the graphics host).
  const QuillonEditor::Controls& Controls() const { return mControls; }
  const PeakDetectingDownSampler& DownSampler() const { return mDown[mActive]; }

private:
  void Push(double peak, bool inverse) {
    if (mControls.signal) mControls.signal->AddValue(peak, inverse);
  }
  bool InverseOn() const;
  double Normalized(int paramIndex) const;
  int Shape(int paramIndex) const;
  void UpdateAttackLabel(int shape);
  void UpdateReleaseLabel(int shape);

  Quillon* mPlugin = nullptr;
  QuillonEditor::Controls mControls;
  // The current down-sampler and a spare that a reset configures outside the
  // audio lock; CommitRates swaps their roles.
  PeakDetectingDownSampler mDown[2];
  int mActive = 0;
};
