// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The LV2 user interface's adapter.  The plug-in class derives from it in the
// UI's binary and runs there as a mirror of the processor: it processes
// nothing, but its parameters, its change handlers and its editor are the
// plug-in's own, so the editor shows exactly what it shows in a build with
// the processor in the same process.  Everything crosses through ports:
// - port_event on a control input sets the parameter through the host's
//   parameter path (the editor's controls and pictures follow);
// - a control the user moves calls write_function on its port, between
//   ui:touch grab and release where the host offers touch;
// - the events of the notification port (LV2Notify.h) go to the editor's feed.
//
// The window is the X11 layer's (GraphicsHostX11): embedded in ui:parent when
// the host gives one, else a window of its own that ui:showInterface shows and
// hides.  The host's idle calls (ui:idleInterface) run the layer's Idle(); the
// layer owns no thread.  Every function runs on the host's user-interface
// thread.

#include <string>

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include "core/PluginBase.h"
#include "host_lv2/LV2Notify.h"
#include "host_lv2/LV2Ports.h"

class GraphicsHostX11;

class PluginLV2UI : public PluginBase {
public:
  using CreateFunction = PluginLV2UI* (*)();
  using InstantiateFunction = LV2UI_Handle (*)(const LV2UI_Descriptor*, const char*, const char*,
                                               LV2UI_Write_Function, LV2UI_Controller, LV2UI_Widget*,
                                               const LV2_Feature* const*);

  explicit PluginLV2UI(const PluginDescription& description);
  ~PluginLV2UI() override;

  const PluginDescription& Description() const { return mDescription; }
  LV2Ports Ports() const;

  // ---- The descriptor's functions ----
  static LV2UI_Descriptor MakeDescriptor(const char* uri, InstantiateFunction instantiate);
  // Registers the bundle's images under the plug-in's bundle identifier, makes
  // the mirror and, with ui:parent, embeds the editor there.  Null when the
  // URI names another plug-in, the mirror cannot be made or the window cannot
  // be opened.
  static LV2UI_Handle Instantiate(const char* pluginURI, const char* bundlePath, const char* bundleID,
                                  LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                                  const LV2_Feature* const* features, CreateFunction create);

  void PortEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer);
  // ui:idleInterface: 0 while the window is open or none was asked for, 1 once
  // the user closed the window that Show opened.
  int Idle();
  // ui:showInterface: a window of its own; 0 on success.
  int Show();
  int Hide();

  // ---- Host operations of the base ----
  void BeginInformHostOfParamChange(int paramIndex) override { Touch(paramIndex, true); }
  void InformHostOfParamChange(int paramIndex, double normalizedValue) override;
  void EndInformHostOfParamChange(int paramIndex) override { Touch(paramIndex, false); }
  void InformHostOfPresetChange() override {}
  int32_t GetSamplePosition() override { return 0; }
  double GetHostTempo() override { return 120.0; }
  void GetTimeSignature(int* numerator, int* denominator) override;
  void GetTransportInfo(TransportInfo* info) override { (void)info; }
  void ResizeEditor(int width, int height) override;
  bool SendMidiMessage(const MidiMessage& message) override;

private:
  bool Connect(LV2UI_Write_Function write, LV2UI_Controller controller, const LV2_Feature* const* features);
  bool Embed(void* parent, LV2UI_Widget* widget);
  void Touch(int paramIndex, bool grabbed);
  GraphicsHostX11* Window() const;

  PluginDescription mDescription;
  LV2UI_Write_Function mWrite = nullptr;
  LV2UI_Controller mController = nullptr;
  const LV2UI_Touch* mTouch = nullptr;
  const LV2UI_Resize* mResize = nullptr;
  LV2NotifyReader mNotify;
  bool mShown = false;  // Show opened the window
};
