// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// What a processor tells an editor besides the parameter values: a trace
// (values 0..1 in order, such as a gain history) and indicator lights.  The
// audio thread calls it after each block, so an implementation never
// allocates or waits.  In a build with an editor it feeds the controls; an
// adapter whose editor runs elsewhere (the LV2 user interface) carries it to
// the host.

class EditorFeed {
public:
  virtual ~EditorFeed() = default;
  virtual void TraceValue(double value) = 0;
  virtual void Light(int index, bool on) = 0;
};
