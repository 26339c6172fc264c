// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "host_lv2/ui/PluginLV2UI.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include "editor_framework/FolderResources.h"
#include "editor_framework/linux/GraphicsHostX11.h"
#include "host_lv2/LV2Features.h"

namespace {

using lv2::FindFeature;

// The instances made and not yet cleaned up.  A host may call an entry with a
// null handle or one it has already cleaned up (suil's X11-in-GTK wrapper
// passes port events after cleanup): such a call has nothing to do.
std::mutex gLiveLock;
std::vector<const void*>& LiveInstances() {
  static std::vector<const void*> live;
  return live;
}
void AddLive(const void* ui) {
  const std::lock_guard<std::mutex> lock(gLiveLock);
  LiveInstances().push_back(ui);
}
// True when `ui` was live; it is not any more.
bool RemoveLive(const void* ui) {
  const std::lock_guard<std::mutex> lock(gLiveLock);
  auto& live = LiveInstances();
  const auto found = std::find(live.begin(), live.end(), ui);
  if (found == live.end()) return false;
  live.erase(found);
  return true;
}
PluginLV2UI* Self(LV2UI_Handle ui) {
  if (!ui) return nullptr;
  const std::lock_guard<std::mutex> lock(gLiveLock);
  const auto& live = LiveInstances();
  return std::find(live.begin(), live.end(), ui) != live.end() ? static_cast<PluginLV2UI*>(ui) : nullptr;
}

// The descriptor's functions; nothing may unwind through the host's C call.
void CleanupEntry(LV2UI_Handle ui) {
  if (ui && RemoveLive(ui)) delete static_cast<PluginLV2UI*>(ui);
}
void PortEventEntry(LV2UI_Handle ui, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
  PluginLV2UI* self = Self(ui);
  if (!self) return;
  try {
    self->PortEvent(port, size, format, buffer);
  } catch (const std::bad_alloc&) {
    // The change is lost; the next one brings the editor up to date.
  }
}
int IdleEntry(LV2UI_Handle ui) {
  PluginLV2UI* self = Self(ui);
  return self ? self->Idle() : 1;  // nothing left to show: the host may stop calling
}
int ShowEntry(LV2UI_Handle ui) {
  PluginLV2UI* self = Self(ui);
  return self ? self->Show() : 1;
}
int HideEntry(LV2UI_Handle ui) {
  PluginLV2UI* self = Self(ui);
  return self ? self->Hide() : 0;
}

const void* ExtensionDataEntry(const char* uri) {
  // Static storage keeps both tables alive after the call, since the host holds on to the returned
  // pointers.
  static const LV2UI_Idle_Interface idle = {&IdleEntry};
  static const LV2UI_Show_Interface show = {&ShowEntry, &HideEntry};
  if (!uri) return nullptr;
  if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &idle;
  if (std::strcmp(uri, LV2_UI__showInterface) == 0) return &show;
  return nullptr;
}

// The host's ui:scaleFactor from the options feature (an atom:Float), or 1.
float ScaleFactor(const LV2_Feature* const* features) {
  const auto* map = static_cast<const LV2_URID_Map*>(FindFeature(features, LV2_URID__map));
  const auto* options = static_cast<const LV2_Options_Option*>(FindFeature(features, LV2_OPTIONS__options));
  if (!map || !map->map || !options) return 1.0f;
  float value = 1.0f;
  // The value starts at 1, so that is the answer whenever FindOption writes nothing.
  lv2::FindOption(options, map->map(map->handle, LV2_UI__scaleFactor), map->map(map->handle, LV2_ATOM__Float),
                  &value);
  return value;
}

// The path of this shared object, found through one of its functions.
std::string BinaryPath() {
  Dl_info info{};
  // Any address inside this library would do; this function has internal linkage, so its address
  // cannot resolve to a same-named symbol in another library. A failed lookup gives an empty path.
  if (dladdr(reinterpret_cast<void*>(&ExtensionDataEntry), &info) == 0 || !info.dli_fname) return std::string();
  return info.dli_fname;
}

}  // namespace

PluginLV2UI::PluginLV2UI(const PluginDescription& description)
    : PluginBase(description, kApiLV2), mDescription(description) {}

PluginLV2UI::~PluginLV2UI() = default;

LV2Ports PluginLV2UI::Ports() const {
  return {static_cast<uint32_t>(NumInChannels()), static_cast<uint32_t>(NumOutChannels()),
          static_cast<uint32_t>(NumParams())};
}

// The C instantiate call has no argument for a creation function, so the caller supplies an
// instantiate of its own that binds one. The descriptor keeps the uri pointer, not a copy, so the
// string must outlive it.
LV2UI_Descriptor PluginLV2UI::MakeDescriptor(const char* uri, InstantiateFunction instantiate) {
  LV2UI_Descriptor descriptor;
  descriptor.URI = uri;
  descriptor.instantiate = instantiate;
  descriptor.cleanup = &CleanupEntry;
  descriptor.port_event = &PortEventEntry;
  descriptor.extension_data = &ExtensionDataEntry;
  return descriptor;
}

LV2UI_Handle PluginLV2UI::Instantiate(const char* pluginURI, const char* bundlePath, const char* bundleID,
                                      LV2UI_Write_Function write, LV2UI_Controller controller,
                                      LV2UI_Widget* widget, const LV2_Feature* const* features,
                                      CreateFunction create) {
  if (!pluginURI || !bundlePath || !create || !write) return nullptr;
  if (widget) *widget = nullptr;
  try {
    // The editor loads its images while it is built, so the folder is known first.
    std::string images = bundlePath;
    if (!images.empty() && images.back() != '/') images += '/';
    RegisterBundleFolder(bundleID, images + "Resources", BinaryPath());
    std::unique_ptr<PluginLV2UI> ui(create());
    if (!ui || ui->mDescription.uri != pluginURI || !ui->Editor()) return nullptr;
    if (!ui->Connect(write, controller, features)) return nullptr;
    // A high-density screen (the host's scale factor 1.5 or more) shows every
    // pixel as a two-by-two block, as the X11 layer's pixel doubling does.
    if (GraphicsHostX11* window = ui->Window(); window && ScaleFactor(features) >= 1.5f) window->SetScale(2);
    if (void* parent = const_cast<void*>(FindFeature(features, LV2_UI__parent))) {
      if (!ui->Embed(parent, widget)) return nullptr;
    }
    AddLive(ui.get());
    return ui.release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool PluginLV2UI::Connect(LV2UI_Write_Function write, LV2UI_Controller controller,
                          const LV2_Feature* const* features) {
  mWrite = write;
  mController = controller;
  mTouch = static_cast<const LV2UI_Touch*>(FindFeature(features, LV2_UI__touch));
  // A feature without its function counts as absent, so later code tests only the feature pointer.
  if (mTouch && !mTouch->touch) mTouch = nullptr;
  mResize = static_cast<const LV2UI_Resize*>(FindFeature(features, LV2_UI__resize));
  if (mResize && !mResize->ui_resize) mResize = nullptr;
  // Without the host's map the trace and the lights stay dark; controls still work.
  const auto* map = static_cast<const LV2_URID_Map*>(FindFeature(features, LV2_URID__map));
  if (map && map->map) mNotify.Map(*map, mDescription.uri);
  return true;
}

bool PluginLV2UI::Embed(void* parent, LV2UI_Widget* widget) {
  GraphicsHostX11* window = Window();
  if (!window) return false;
  void* view = window->AttachView(parent);
  if (!view) return false;
  if (widget) *widget = view;
  if (mResize) mResize->ui_resize(mResize->handle, window->Width() * window->Scale(),
                                  window->Height() * window->Scale());
  OnEditorOpen();
  return true;
}

// Null when there is no editor or it is not an X11 one; each caller handles that case.
GraphicsHostX11* PluginLV2UI::Window() const { return dynamic_cast<GraphicsHostX11*>(Editor()); }

// ------------------------------------------------------------------ ports

void PluginLV2UI::PortEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
  if (!buffer) return;
  const LV2Ports ports = Ports();
  if (format == 0) {
    const int param = ports.ParamOf(port);
    // Format 0 is a plain float on a control port, so any other size is refused, as is a port that
    // maps to no parameter.
    if (param < 0 || size != sizeof(float)) return;
    // The echo test below narrows the stored value just as InformHostOfParamChange does when
    // writing. A double 0.1 differs from 0.1f, so comparing without narrowing would miss the echo.
    float value = 0.0f;
    std::memcpy(&value, buffer, sizeof value);
    // The host passes a value back after the editor wrote it: it changes nothing.
    if (static_cast<float>(GetParam(param)->Value()) == value) return;
    SetParameterFromHost(param, static_cast<double>(value));
    return;
  }
  if (port == ports.Notify() && format == mNotify.EventTransfer() && GetEditorFeed())
    mNotify.Read(static_cast<const LV2_Atom*>(buffer), size, *GetEditorFeed());
}

// Sends what the parameter holds and ignores the argument, so the parameter must already have its
// new value when this runs.
void PluginLV2UI::InformHostOfParamChange(int paramIndex, double normalizedValue) {
  (void)normalizedValue;
  const Parameter* param = GetParam(paramIndex);
  if (!param || !mWrite) return;
  // Control ports carry the parameter's own units.
  const float value = static_cast<float>(param->Value());
  mWrite(mController, Ports().Control(paramIndex), sizeof value, 0, &value);
}

void PluginLV2UI::Touch(int paramIndex, bool grabbed) {
  if (mTouch && GetParam(paramIndex)) mTouch->touch(mTouch->handle, Ports().Control(paramIndex), grabbed);
}

// ------------------------------------------------------------------ window

int PluginLV2UI::Idle() {
  GraphicsHostX11* window = Window();
  // With no view, 1 means the window from Show is gone, and repeats until Hide clears mShown or
  // Show opens another. An embedded editor never sets mShown and so gets 0.
  if (!window || !window->GetView()) return mShown ? 1 : 0;
  // May close the view, hence the second GetView test after it.
  window->Idle();
  if (mShown && !window->GetView()) return 1;  // the user closed it
  return 0;
}

int PluginLV2UI::Show() {
  GraphicsHostX11* window = Window();
  if (!window) return 1;
  // A view that is already open, embedded or not, counts as success and leaves mShown as it is.
  if (window->GetView()) return 0;
  if (!window->AttachView(nullptr)) return 1;
  mShown = true;
  OnEditorOpen();
  return 0;
}

int PluginLV2UI::Hide() {
  GraphicsHostX11* window = Window();
  if (window && window->GetView()) {
    // The editor is told while its view still exists; detaching comes second.
    OnEditorClose();
    window->DetachView();
  }
  // Cleared even when the user closed the window already, so Idle stops answering 1.
  mShown = false;
  return 0;
}

// ------------------------------------------------------ host operations

void PluginLV2UI::GetTimeSignature(int* numerator, int* denominator) {
  (void)numerator;
  (void)denominator;
}

void PluginLV2UI::ResizeEditor(int width, int height) {
  // The host's answer is ignored: the editor is told of the resize either way.
  if (mResize) mResize->ui_resize(mResize->handle, width, height);
  if (Editor()) OnEditorResized();
}

bool PluginLV2UI::SendMidiMessage(const MidiMessage& message) {
  (void)message;
  return false;  // a user interface has no MIDI port
}
