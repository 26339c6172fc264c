// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The view factory on X11, in the bundle's view object as
// QuillonView_Factory: the main object's Quillon_View, the name the CocoaUI
// property gives, forwards to it.  A host finds that record with
// CFBundleGetDataPointerForName and asks it for the editor's view of a unit
// (see AudioUnit/AUViewFactory.h).

#include <atomic>

#include <AudioUnit/AUViewFactory.h>

#include "component/QuillonViewFactory.h"
#include "component/QuillonViews.h"
#include "editor_framework/linux/GraphicsHostX11.h"
#include "host_au/PluginAU.h"

namespace {

// The plug-in the factory served last (not owned), remembered even when it had no editor.
std::atomic<PluginAU*> gLastServed{nullptr};

uintptr_t CreateView(AudioUnit unit, uintptr_t parentWindow) {
  PluginAU* plug = QuillonViews::PluginOf(unit);
  gLastServed.store(plug);
  GraphicsHost* editor = QuillonViews::EditorForView(plug);
  if (!editor) return 0;
  void* view = editor->AttachView(reinterpret_cast<void*>(parentWindow));
  if (!view) return 0;
  plug->OnEditorOpen();
  return reinterpret_cast<uintptr_t>(view);
}

UInt32 InterfaceVersion() { return QuillonViewFactory::kInterfaceVersion; }

CFStringRef CopyDescription() {
  return CFStringCreateWithCString(nullptr, QuillonViewFactory::kDescription, kCFStringEncodingUTF8);
}

UInt32 Idle(AudioUnit unit) {
  auto* editor = dynamic_cast<GraphicsHostX11*>(QuillonViews::EditorOf(QuillonViews::PluginOf(unit)));
  if (!editor || !editor->GetView()) return QuillonViewFactory::kNoViewIdleMs;
  return static_cast<UInt32>(editor->Idle());
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const AUViewFactory QuillonView_Factory = {
    CreateView, InterfaceVersion, CopyDescription, Idle};
