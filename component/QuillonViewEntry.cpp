// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The Carbon view component of the bundle, Quillon_ViewEntry: hosts that ask
// GetUIComponentList for the editor open an 'auvw' component with this entry
// and create the view through it.  The editor's graphics host answers
// AttachCarbonWindow; where it has no such window path (every platform this
// builds on) the created control is null.

#include <new>

#include <AudioUnit/AUViewFactory.h>
#include <AudioUnit/AudioUnit.h>

#include "component/QuillonViews.h"
#include "editor_framework/GraphicsHost.h"

// Its exported name: Quillon_ViewEntry, or in the X11 bundle's view object
// the name the main object's Quillon_ViewEntry forwards to.
#ifndef QUILLON_CARBON_VIEW_ENTRY
#define QUILLON_CARBON_VIEW_ENTRY Quillon_ViewEntry
#endif

namespace {

// One per open view component instance.  The unit is kept as its instance and
// looked up again when needed, so a unit the host closed first is never touched.
struct CarbonViewRecord {
  ComponentInstance view = nullptr;
  AudioUnit unit = nullptr;
};

int SlotCount(const ComponentParameters* p) { return p->paramSize / static_cast<int>(sizeof(long)); }

template <typename T>
T Slot(const ComponentParameters* p, int i) {
  return reinterpret_cast<T>(p->params[i]);
}

ComponentResult Create(CarbonViewRecord* record, const ComponentParameters* p) {
  if (SlotCount(p) < kAudioUnitCarbonViewCreateSlots) return paramErr;
  record->unit = Slot<AudioUnit>(p, 0);
  GraphicsHost* editor = QuillonViews::EditorForView(QuillonViews::PluginOf(record->unit));
  if (!editor) return badComponentSelector;
  void* control = editor->AttachCarbonWindow(Slot<void*>(p, 1), Slot<void*>(p, 2));
  if (void** out = Slot<void**>(p, 5)) *out = control;
  return noErr;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) ComponentResult QUILLON_CARBON_VIEW_ENTRY(ComponentParameters* params,
                                                                                             void* storage) {
  if (!params) return paramErr;
  auto* record = static_cast<CarbonViewRecord*>(storage);
  switch (params->what) {
    case kComponentOpenSelect: {
      if (SlotCount(params) < 1) return paramErr;
      auto* fresh = new (std::nothrow) CarbonViewRecord{Slot<ComponentInstance>(params, 0), nullptr};
      if (!fresh) return memFullErr;
      SetComponentInstanceStorage(fresh->view, reinterpret_cast<Handle>(fresh));
      return noErr;
    }
    case kAudioUnitCarbonViewCreateSelect:
      return record ? Create(record, params) : badComponentInstance;
    case kComponentCloseSelect:
      if (record) {
        if (GraphicsHost* editor = QuillonViews::EditorOf(QuillonViews::PluginOf(record->unit))) editor->DetachView();
        delete record;
      }
      return noErr;
    default:
      return badComponentSelector;
  }
}
