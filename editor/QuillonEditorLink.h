// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The link through which Quillon's processor drives its editor: it builds the
// editor, moves the curve pictures and shape labels with the parameters, and
// takes the gain trace and the trigger light as the editor feed.  Reads the
// parameters through the plug-in base only, so it is the same in every build
// that has an editor.
//
// Where each runs:
// - the constructor, ParameterChanged: under the plug-in lock, on whichever
//   thread changed a parameter (a host thread, or the LV2 user interface's).
// - TraceValue, Light: the audio thread (or the LV2 user interface decoding
//   what the processor sent); they never allocate or wait.  The signal display
//   and the trigger button take what they get through atomics (see their
//   headers).

#include "editor/QuillonEditor.h"
#include "model/QuillonEditorSide.h"

class QuillonEditorLink : public QuillonEditorSide {
public:
  // Builds the editor and hands its graphics host to the plug-in.
  explicit QuillonEditorLink(PluginBase& plug);

  void ParameterChanged(int paramIndex) override;
  void TraceValue(double value) override {
    if (mControls.signal) mControls.signal->AddValue(value, false);
  }
  void Light(int index, bool on) override;

  // The curve rules: each writes the points of one picture.
  void UpdateAttackCurve(int shape, double normalizedTime);
  void UpdateDecayCurve(int shape, double normalizedTime, double sustain);
  void UpdateSustainCurve(double sustain);
  void UpdateReleaseCurve(int shape, double normalizedTime, double sustain);

  // The editor's controls the link drives (owned by the graphics host).
  const QuillonEditor::Controls& Controls() const { return mControls; }

private:
  bool InverseOn() const;
  double Normalized(int paramIndex) const;
  int Shape(int paramIndex) const;
  void UpdateShapeLabel(RadioButtonsControlText* selector, int paramIndex, int shape);

  PluginBase& mPlugin;
  QuillonEditor::Controls mControls;
};
