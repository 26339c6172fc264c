// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The adapter's model of the plug-in's audio buses and of what feeds each
// input bus.

#include <AudioUnit/AudioUnit.h>

struct AUBus {
  bool connected = false;   // input: something feeds it; output: the host has rendered it
  int hostChannels = -1;    // set through StreamFormat; -1 until then
  int pluginChannels = 0;   // plug-in channels the bus carries
  int firstChannel = 0;     // the bus's first channel among the plug-in's channels
};

struct AUInputConnection {
  enum Kind : int { kNotConnected = 0, kDirectFastProc = 1, kDirectNoFastProc = 2, kRenderCallback = 3 };

  void* upstreamObject = nullptr;           // the upstream unit's instance storage
  AudioUnit upstreamUnit = nullptr;
  int upstreamBus = 0;
  AudioUnitRenderProc upstreamRender = nullptr;
  AURenderCallbackStruct callback = {nullptr, nullptr};
  Kind kind = kNotConnected;
};
