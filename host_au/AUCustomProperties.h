// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// Audio Unit properties of this framework's units beyond Apple's list (custom
// property IDs start at 64000).  A host includes this header to use them.
//
// kPluginAUProperty_GainTrace (global scope, element 0, UInt32, read/write):
//   1 turns the gain trace on, 0 off (the default).  While it is on the unit
//   records the gain it applied to every frame of each render call.  Setting
//   it waits for a render in progress on another thread and is refused from
//   inside a render (a render callback or notifier).
// kPluginAUProperty_GainTraceFrames (global scope, element 0, Float32 array,
//   read-only): the gains of the frames of the last render call, one Float32
//   a frame in frame order (1 where the unit passed its input unchanged).
//   Its size is 4 bytes times that call's frames: 0 while the trace is off
//   and before the first render after turning it on.  Read it after
//   AudioUnitRender returns, or from a post-render notifier; a read from
//   another thread waits for the render in progress.

#include <AudioUnit/AudioUnit.h>

enum : AudioUnitPropertyID {
  kPluginAUProperty_GainTrace = 64000,
  kPluginAUProperty_GainTraceFrames = 64001,
};
