// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The X11 bundle's view entries in its main object.  The editor, the X11
// window layer and the libraries they need (the raster kit, PNG, fonts) live
// in Contents/MacOS/QuillonView.so beside this object, loaded the first time
// a host asks for a view: Quillon_View's createView or the Carbon view
// component Quillon_ViewEntry.  A render or a host that never opens a view
// never loads it.  Each entry forwards to its counterpart in that object.

#include <dlfcn.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include <AudioUnit/AUViewFactory.h>
#include <AudioUnit/AudioUnit.h>

#include "component/QuillonViewFactory.h"
#include "editor_framework/linux/ViewVersion.h"
#include "host_au/PluginAU.h"
#include "model/QuillonEditorSide.h"

namespace {

constexpr const char* kViewLibraryName = "QuillonView.so";

using MakeEditorFunction = QuillonEditorSide* (*)(PluginBase*);
using CarbonEntryFunction = ComponentResult (*)(ComponentParameters*, void*);

struct ViewLibrary {
  MakeEditorFunction makeEditor = nullptr;
  const AUViewFactory* factory = nullptr;
  CarbonEntryFunction carbonEntry = nullptr;
};

std::once_flag gLoadOnce;
ViewLibrary gLibrary;
std::atomic<bool> gLoaded{false};  // the library is open, for the idle call

// The view object's path: beside the shared object this function is in.
std::string ViewLibraryPath() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<const void*>(&ViewLibraryPath), &info) || !info.dli_fname) return {};
  std::string path = info.dli_fname;
  const std::size_t slash = path.rfind('/');
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + kViewLibraryName;
}

// Opened once, lazily bound, and kept for the process's life: the editors it
// makes, the X11 layer's error handler and the image and font caches must
// outlive every instance.  Null when the object is missing or incomplete.
const ViewLibrary* LoadViewLibrary() {
  std::call_once(gLoadOnce, [] {
    const std::string path = ViewLibraryPath();
    void* handle = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) return;
    ViewLibrary library;
    library.makeEditor = reinterpret_cast<MakeEditorFunction>(dlsym(handle, "QuillonView_MakeEditor"));
    library.factory = static_cast<const AUViewFactory*>(dlsym(handle, "QuillonView_Factory"));
    library.carbonEntry = reinterpret_cast<CarbonEntryFunction>(dlsym(handle, "QuillonView_CarbonEntry"));
    if (!library.makeEditor || !library.factory || !library.carbonEntry) return;
    gLibrary = library;
    gLoaded.store(true, std::memory_order_release);
  });
  return gLoaded.load(std::memory_order_acquire) ? &gLibrary : nullptr;
}

uintptr_t CreateView(AudioUnit unit, uintptr_t parentWindow) {
  const ViewLibrary* library = LoadViewLibrary();
  return library && library->factory->createView ? library->factory->createView(unit, parentWindow) : 0;
}

UInt32 InterfaceVersion() { return QuillonViewFactory::kInterfaceVersion; }

CFStringRef CopyDescription() {
  return CFStringCreateWithCString(nullptr, QuillonViewFactory::kDescription, kCFStringEncodingUTF8);
}

// Before the first view request there is no view to serve, and nothing loads.
UInt32 Idle(AudioUnit unit) {
  if (!gLoaded.load(std::memory_order_acquire) || !gLibrary.factory->idle) return QuillonViewFactory::kNoViewIdleMs;
  return gLibrary.factory->idle(unit);
}

}  // namespace

// The processor makes no editor at construction in this bundle.
std::unique_ptr<QuillonEditorSide> MakeQuillonEditor(PluginBase&) { return nullptr; }

std::unique_ptr<QuillonEditorSide> MakeQuillonEditorOnRequest(PluginBase& plug) {
  const ViewLibrary* library = LoadViewLibrary();
  return std::unique_ptr<QuillonEditorSide>(library ? library->makeEditor(&plug) : nullptr);
}

// What the view object's X11 layer reports, told without loading it.
int QuillonEditorOnRequestOSVersion() { return kX11ViewOSVersion; }

extern "C" __attribute__((visibility("default"))) const AUViewFactory Quillon_View = {CreateView, InterfaceVersion,
                                                                                      CopyDescription, Idle};

extern "C" __attribute__((visibility("default"))) ComponentResult Quillon_ViewEntry(ComponentParameters* params,
                                                                                     void* storage) {
  const ViewLibrary* library = LoadViewLibrary();
  if (!library) {
    const bool opening = params && params->what == kComponentOpenSelect;
    return opening ? static_cast<ComponentResult>(memFullErr) : static_cast<ComponentResult>(badComponentSelector);
  }
  return library->carbonEntry(params, storage);
}
