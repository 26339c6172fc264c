// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// In the bundle on X11 the editor draws through the X11 window layer, so the
// view factory can show it in a window: the maker is installed when the
// shared object is loaded, before any instance is opened.  These objects are
// loaded only to show a view, so the font layer starts reading the system's
// font configuration then, on a thread of its own, while the editor is built.

#include "editor/QuillonEditor.h"
#include "editor_framework/GraphicsCaches.h"
#include "editor_framework/linux/GraphicsHostX11.h"

namespace {

GraphicsHost* MakeX11Host(PluginBase* plug, int width, int height, int fps) {
  return new GraphicsHostX11(plug, width, height, fps);
}

const bool kInstalled = (QuillonEditor::SetGraphicsHostMaker(MakeX11Host), true);
const bool kFontsPreparing = (FontCache::Instance().PrepareAhead(QuillonEditor::KnobTextStyle().font), true);

}  // namespace
