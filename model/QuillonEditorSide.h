// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// The editor as Quillon's processor reaches it, in the builds that have one
// (the Audio Unit bundle and the LV2 user interface): the curve pictures and
// shape labels follow the parameters, and the feed takes the trace and the
// trigger light.

#include <memory>

#include "core/EditorFeed.h"

class PluginBase;

class QuillonEditorSide : public EditorFeed {
public:
  // After the processor's own reaction to a change of parameter 0, 1, 2, 3,
  // 5, 6 or 8.  Under the plug-in lock; may allocate.
  virtual void ParameterChanged(int paramIndex) = 0;
};

// Builds the editor for the plug-in, hands its graphics host to the plug-in
// and returns the side the processor drives.  Each build links one definition:
// the editor's (editor/QuillonEditorLink.cpp), or the LV2 processor's, which
// has no editor and returns null.
std::unique_ptr<QuillonEditorSide> MakeQuillonEditor(PluginBase& plug);
// The same when a host first asks for a view, in the build whose editor
// lives in a shared object of its own that is loaded then (the X11 component
// bundle: component/QuillonViewLoader.cpp); the other builds made theirs at
// construction, or have none, and return null.
std::unique_ptr<QuillonEditorSide> MakeQuillonEditorOnRequest(PluginBase& plug);
// The system version the editor made on request would report, without making
// it; 0 in the builds that make none on request.
int QuillonEditorOnRequestOSVersion();
