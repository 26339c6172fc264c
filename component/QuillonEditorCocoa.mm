// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// In the Cocoa bundle the editor draws through the Cocoa layer, so the view
// factory Quillon_View can hand its view to a Cocoa host: the maker is
// installed when the shared object is loaded, before any instance is opened.

#include "editor/QuillonEditor.h"
#include "editor_framework/mac/GraphicsHostMac.h"

namespace {

GraphicsHost* MakeMacHost(PluginBase* plug, int width, int height, int fps) {
  return new GraphicsHostMac(plug, width, height, fps);
}

const bool kInstalled = (QuillonEditor::SetGraphicsHostMaker(MakeMacHost), true);

}  // namespace
