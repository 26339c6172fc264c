// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "editor/QuillonEditorLink.h"

#include "core/PluginBase.h"
#include "editor_framework/GraphicsHost.h"
#include "model/QuillonModel.h"

namespace {

using Point = CurveDisplay::Point;

Point At(double x, double y) { return {static_cast<float>(x), static_cast<float>(y)}; }

// Writes a three-point picture as one change, in the order start, end, control.
void WriteCurve(CurveDisplay* display, const Point& start, const Point& control, const Point& end) {
  if (!display) return;
  display->BeginUpdate();
  display->SetPoint(0, 0, start);
  display->SetPoint(0, 2, end);
  display->SetPoint(0, 1, control);
  display->EndUpdate();
}

}  // namespace

std::unique_ptr<QuillonEditorSide> MakeQuillonEditor(PluginBase& plug) {
  return std::make_unique<QuillonEditorLink>(plug);
}

// Made at construction in the builds that link this file.
std::unique_ptr<QuillonEditorSide> MakeQuillonEditorOnRequest(PluginBase&) { return nullptr; }
int QuillonEditorOnRequestOSVersion() { return 0; }

QuillonEditorLink::QuillonEditorLink(PluginBase& plug) : mPlugin(plug) {
  GraphicsHost* gui = QuillonEditor::Build(&plug, quillon::kBundleID, &mControls);
  plug.AttachEditor(gui);
}

// The trigger button's light; a pressed button is left alone.
void QuillonEditorLink::Light(int index, bool on) {
  if (index != 0 || !mControls.trigger) return;
  if (on)
    mControls.trigger->LightUp();
  else
    mControls.trigger->LightOff();
}

bool QuillonEditorLink::InverseOn() const { return mPlugin.GetParam(quillon::kInverse)->Value() >= 0.5; }

double QuillonEditorLink::Normalized(int paramIndex) const {
  return mPlugin.GetParam(paramIndex)->SnappedNormalized();
}

int QuillonEditorLink::Shape(int paramIndex) const { return quillon::ShapeOf(mPlugin.GetParam(paramIndex)->Value()); }

void QuillonEditorLink::ParameterChanged(int paramIndex) {
  const Parameter* param = mPlugin.GetParam(paramIndex);
  if (!param) return;
  const double s = mPlugin.GetParam(quillon::kSustainLevel)->SnappedValue() * 0.01;
  const double v = param->SnappedValue();
  switch (paramIndex) {
    case quillon::kAttackTime:
      UpdateAttackCurve(Shape(quillon::kAttackShape), param->ToNormalized(v));
      break;
    case quillon::kDecayTime:
      UpdateDecayCurve(Shape(quillon::kReleaseShape), param->ToNormalized(v), s);
      break;
    case quillon::kSustainLevel:
      UpdateSustainCurve(s);
      break;
    case quillon::kReleaseTime:
      UpdateReleaseCurve(Shape(quillon::kReleaseShape), param->ToNormalized(v), s);
      break;
    case quillon::kAttackShape: {
      const int shape = Shape(quillon::kAttackShape);
      UpdateAttackCurve(shape, Normalized(quillon::kAttackTime));
      UpdateShapeLabel(mControls.attackShape, quillon::kAttackShape, shape);
      break;
    }
    case quillon::kReleaseShape: {
      const int shape = Shape(quillon::kReleaseShape);
      UpdateReleaseCurve(shape, Normalized(quillon::kReleaseTime), s);
      UpdateDecayCurve(shape, Normalized(quillon::kDecayTime), s);
      UpdateShapeLabel(mControls.releaseShape, quillon::kReleaseShape, shape);
      break;
    }
    case quillon::kInverse:
      UpdateAttackCurve(Shape(quillon::kAttackShape), Normalized(quillon::kAttackTime));
      UpdateSustainCurve(s);
      break;
    default:
      break;
  }
}

// The label beside each selector is the parameter's own display text for the
// value, the text every host, the Turtle and saved presets show.
void QuillonEditorLink::UpdateShapeLabel(RadioButtonsControlText* selector, int paramIndex, int shape) {
  if (selector) selector->SetLabel(mPlugin.GetParam(paramIndex)->DisplayTextFor(shape));
}

// Right-aligned: ends at the right edge at full level and starts further left
// the longer the attack.  Shape 2 puts the control point on the chord's
// middle, so the "[digital]" attack is a straight line.
void QuillonEditorLink::UpdateAttackCurve(int shape, double nA) {
  const bool inverse = InverseOn();
  double k = 0.623;
  float offY = 1.0f - 0.738f;
  float onY = 0.738f;
  if (shape == 0) {
    k = 0.758;
    offY = 1.0f - 0.952f;
    onY = 0.952f;
  } else if (shape == 2) {
    k = 0.5;
    offY = onY = 0.5f;
  }
  const Point start = At(1.0 - nA, inverse ? 0.0 : 1.0);
  const Point end = At(1.0, inverse ? 1.0 : 0.0);
  const Point control{static_cast<float>(1.0 - k * nA), inverse ? onY : offY};
  WriteCurve(mControls.attackCurve, start, control, end);
}

// Left-aligned: from full level at the left edge down to the sustain level at x = nD.
void QuillonEditorLink::UpdateDecayCurve(int shape, double nD, double s) {
  const bool inverse = InverseOn();
  const Point start = At(0.0, inverse ? 1.0 : 0.0);
  const Point end = At(nD, inverse ? s : 1.0 - s);
  Point control = At(0.1 * nD, inverse ? s : 1.0 - s);
  if (shape == 1) control = At(0.4 * nD, inverse ? 0.95 * s + 0.05 : 0.95 * (1.0 - s));
  if (shape == 2) control = At(0.5 * nD, inverse ? 0.5 * (s + 1.0) : 0.5 * (1.0 - s));
  WriteCurve(mControls.decayCurve, start, control, end);
}

// A horizontal line at the sustain level; the decay and release pictures end
// and start there, so both follow.
void QuillonEditorLink::UpdateSustainCurve(double s) {
  const double y = InverseOn() ? s : 1.0 - s;
  if (CurveDisplay* display = mControls.sustainCurve) {
    display->BeginUpdate();
    display->SetPoint(0, 0, At(0.0, y));
    display->SetPoint(0, 1, At(1.0, y));
    display->EndUpdate();
  }
  const int shape = Shape(quillon::kReleaseShape);
  UpdateDecayCurve(shape, Normalized(quillon::kDecayTime), s);
  UpdateReleaseCurve(shape, Normalized(quillon::kReleaseTime), s);
}

// Left-aligned: from the sustain level at the left edge down to silence at x = nR.
void QuillonEditorLink::UpdateReleaseCurve(int shape, double nR, double s) {
  const bool inverse = InverseOn();
  const Point start = At(0.0, inverse ? s : 1.0 - s);
  const Point end = At(nR, inverse ? 0.0 : 1.0);
  Point control = At(0.1 * nR, inverse ? 0.0 : 1.0);
  if (shape == 1) control = At(0.4 * nR, inverse ? 0.05 * s : 1.0 - 0.05 * s);
  if (shape == 2) control = At(0.5 * nR, inverse ? 0.5 * s : 1.0 - 0.5 * s);
  WriteCurve(mControls.releaseCurve, start, control, end);
}
