// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The X11 bundle's view object, Contents/MacOS/QuillonView.so: the editor
// and its window layer, loaded by the main object on the first view request
// (component/QuillonViewLoader.cpp).  Besides the view factory and the Carbon
// view entry it exports the maker of the editor the processor drives.

#include "core/PluginBase.h"
#include "model/QuillonEditorSide.h"

// The editor for a plug-in of the main object, attached to it; the caller
// owns the result.  Null for a null plug-in.
extern "C" __attribute__((visibility("default"))) QuillonEditorSide* QuillonView_MakeEditor(PluginBase* plug) {
  return plug ? MakeQuillonEditor(*plug).release() : nullptr;
}
