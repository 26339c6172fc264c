// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The port numbering of a plug-in built on the LV2 adapter, shared by the
// processor (PluginLV2), its user interface (PluginLV2UI) and the Turtle
// writer, so the three cannot disagree.  In index order: the audio inputs, the
// audio outputs, one event input (MIDI), one control output (the gain meter),
// one control input per parameter in parameter order, the "enabled" control
// input (lv2:enabled, the bypass), then the notification output (an atom
// sequence for the user interface).

#include <cstdint>

struct LV2Ports {
  uint32_t inputs = 0;
  uint32_t outputs = 0;
  uint32_t params = 0;

  constexpr uint32_t AudioIn(int channel) const { return static_cast<uint32_t>(channel); }
  constexpr uint32_t AudioOut(int channel) const { return inputs + static_cast<uint32_t>(channel); }
  constexpr uint32_t Events() const { return inputs + outputs; }
  constexpr uint32_t Gain() const { return Events() + 1; }
  constexpr uint32_t Control(int paramIndex) const { return Gain() + 1 + static_cast<uint32_t>(paramIndex); }
  constexpr uint32_t Enabled() const { return Control(static_cast<int>(params)); }
  constexpr uint32_t Notify() const { return Enabled() + 1; }
  constexpr uint32_t Count() const { return Notify() + 1; }

  // The parameter whose control input the port is, or -1.
  constexpr int ParamOf(uint32_t port) const {
    return port >= Control(0) && port < Enabled() ? static_cast<int>(port - Control(0)) : -1;
  }
};
