// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The LV2 processor's build has no editor: its user interface is a binary of
// its own that reaches the processor only through ports.

#include "model/QuillonEditorSide.h"

std::unique_ptr<QuillonEditorSide> MakeQuillonEditor(PluginBase&) { return nullptr; }
std::unique_ptr<QuillonEditorSide> MakeQuillonEditorOnRequest(PluginBase&) { return nullptr; }
int QuillonEditorOnRequestOSVersion() { return 0; }
