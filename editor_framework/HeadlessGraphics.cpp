// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#include "editor_framework/HeadlessGraphics.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "core/Parameter.h"
#include "editor_framework/BundleResources.h"
#include "editor_framework/WindowRules.h"
#include "platform/raster/RasterBitmap.h"
#include "platform/raster/RasterDraw.h"
#include "platform/raster/RasterPng.h"

namespace {

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  return home && *home ? home : "/tmp";
}

// Titles and flags are pushed in pairs, so entry i of both lists describes item i of the menu.
void CollectMenu(PopupMenu* menu, HeadlessGraphics::MenuRecord* record) {
  for (int i = 0; i < menu->GetNItems(); ++i) {
    PopupMenuItem* item = menu->GetItem(i);
    record->titles.push_back(menu->PrefixText(i) + item->GetText());
    record->flags.push_back(item->GetFlags());
  }
}

}  // namespace

HeadlessGraphics::HeadlessGraphics(PluginBase* plug, int width, int height, int refreshFPS)
    : GraphicsHost(plug, width, height, refreshFPS) {}

HeadlessGraphics::~HeadlessGraphics() { DetachView(); }

// The frame follows the size of the draw bitmap. After a size change only `area` is copied into
// the new frame; the rest waits for later blits. Without a draw bitmap nothing is counted or
// recorded.
bool HeadlessGraphics::BlitToScreen(const PixelRect& area) {
  const RasterSysBitmap* bitmap = GetDrawBitmap();
  if (!bitmap) return false;
  if (!mFrame || mFrame->Width() != bitmap->Width() || mFrame->Height() != bitmap->Height())
    mFrame = std::make_unique<RasterMemBitmap>(bitmap->Width(), bitmap->Height(), 4);
  // Only the refreshed area reaches the screen, as a window system clips to it.
  RasterBlit(*mFrame, *bitmap, area.L, area.T, area.L, area.T, area.W(), area.H(), 1.0f, kRasterCopy);
  ++mBlitCount;
  mLastBlit = area;
  return true;
}

bool HeadlessGraphics::WriteFramePng(const char* path, std::string* reason) const {
  if (!mFrame) {
    if (reason) *reason = "nothing has been drawn yet";
    return false;
  }
  return RasterWritePng(*mFrame, path, reason);
}

// An unchanged size returns early, keeping the frame and any open field. Otherwise the field
// closes without a commit, and WriteFramePng fails until the next successful blit.
void HeadlessGraphics::SetSize(int width, int height) {
  if (width == Width() && height == Height()) return;
  CloseTextEntry();
  GraphicsHost::SetSize(width, height);
  mFrame.reset();
}

// An empty queue answers 0.
int HeadlessGraphics::ShowAlert(const char* text, const char* caption, int kind) {
  (void)text, (void)caption, (void)kind;
  if (mAlertScript.empty()) return 0;
  const int result = mAlertScript.front();
  mAlertScript.pop_front();
  return result;
}

PopupMenu* HeadlessGraphics::ShowPopupMenu(PopupMenu* menu, const PixelRect& rect) {
  // Capture is released before the view is checked, so this happens even when no menu can be
  // shown.
  ReleaseCapture();
  if (!mViewOpen || !menu) return nullptr;
  MenuRecord record;
  record.rect = rect;
  CollectMenu(menu, &record);
  mShownMenus.push_back(record);
  // -1 stands for a dismissed menu, whether scripted or because the queue is empty. It goes
  // through GetItem too, so the null test below is what turns it into a dismissal. A queued choice
  // is used up even when its item is then refused.
  int choice = -1;
  if (!mMenuScript.empty()) {
    choice = mMenuScript.front();
    mMenuScript.pop_front();
  }
  // Separators and disabled items cannot be chosen.
  PopupMenuItem* item = menu->GetItem(choice);
  if (!item || item->GetIsSeparator() || !item->GetEnabled()) return nullptr;
  menu->SetChosenItemIdx(choice);
  return menu;
}

void HeadlessGraphics::ShowTextEntry(Control* control, const TextStyle& style, const PixelRect& rect,
                                     const char* text, Parameter* param) {
  // Only one field can be open; a second request is dropped and uses up no queued answer.
  if (!mViewOpen || !control || mTextEntryOpen) return;
  // Must be set before the scripted commit below, because CommitTextEntry ignores calls while no
  // field is open.
  mTextEntryOpen = true;
  mTextEntry.control = control;
  mTextEntry.param = param;
  mTextEntry.style = style;
  mTextEntry.rect = rect;
  mTextEntry.initialText = text ? text : "";
  mTextEntry.maxLength = param ? control->GetTextEntryLength() : 0;
  if (!mTextScript.empty()) {
    // The answer is copied and removed first, since the commit calls into the control, which may
    // open another field and take the next answer.
    const std::string answer = mTextScript.front();
    mTextScript.pop_front();
    CommitTextEntry(answer.c_str());
  }
}

void HeadlessGraphics::CommitTextEntry(const char* text) {
  if (!mTextEntryOpen) return;
  // Cleared before the control is called, so that its handler can open a new field.
  mTextEntryOpen = false;
  std::string entered = text ? text : "";
  if (mTextEntry.param) {
    // A parameter's field takes only the characters of a number, and no more
    // of them than the control allows, as the windowed fields do.
    const WindowRules::TextFilter filter = WindowRules::FilterForParameter(mTextEntry.param, mTextEntry.maxLength);
    std::string filtered;
    // Each character is tried against the text kept so far, and a refused one is skipped without
    // ending the input. If the filter refuses the letter in "1a2", the result is "12".
    for (char c : entered)
      if (WindowRules::IsPartialTextValid(filter, filtered + c)) filtered += c;
    entered = filtered;
  }
  // With a parameter the host's commit handles the text; without one the control gets it
  // unfiltered through TextEntered.
  if (mTextEntry.param)
    CommitEnteredText(mTextEntry.control, mTextEntry.param, entered.c_str());
  else
    mTextEntry.control->TextEntered(entered.c_str());
  SetAllControlsDirty();  // the field covered part of the editor
}

// Drops the field without telling the control. The record stays readable through LastTextEntry.
void HeadlessGraphics::CloseTextEntry() { mTextEntryOpen = false; }

void HeadlessGraphics::HostExecutablePath(std::string* path) {
  char buffer[4096];
  // readlink writes no terminating zero, so the string is built from the returned length. A
  // failure returns -1 and gives an empty path; a path over 4095 bytes is cut.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  *path = n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

void HeadlessGraphics::PluginFolderPath(std::string* path) { *path = BundleFolderPath(GetBundleID()); }

void HeadlessGraphics::DesktopFolderPath(std::string* path) { *path = HomeFolder() + "/Desktop"; }

void HeadlessGraphics::AppSupportFolderPath(std::string* path, bool systemWide) {
  if (systemWide) {
    *path = "/usr/share";
    return;
  }
  // An unset and an empty variable are treated alike: both fall back to the home folder.
  const char* data = std::getenv("XDG_DATA_HOME");
  *path = data && *data ? data : HomeFolder() + "/.local/share";
}

void HeadlessGraphics::MusicFolderPath(std::string* path) { *path = HomeFolder() + "/Music"; }

void HeadlessGraphics::ChooseFile(std::string* fileName, int action, std::string* folder,
                                  const char* extensions) {
  (void)action, (void)extensions;
  if (!fileName) return;
  if (!mViewOpen) {
    fileName->clear();
    return;
  }
  // An empty folder receives the default even if the choice is then cancelled.
  if (folder && folder->empty()) *folder = HomeFolder() + "/Desktop";
  fileName->clear();
  if (mFileScript.empty()) return;  // cancelled
  *fileName = mFileScript.front();
  mFileScript.pop_front();
  if (folder && !fileName->empty()) {
    // The folder keeps its trailing slash: "/tmp/a/b.txt" gives "/tmp/a/". A name without a slash
    // leaves the folder as it was.
    const std::size_t slash = fileName->rfind('/');
    if (slash != std::string::npos) *folder = fileName->substr(0, slash + 1);
  }
}

// Answers as if cancelled, leaving `color` untouched.
bool HeadlessGraphics::ChooseColor(Color* color, const char* prompt) {
  (void)color, (void)prompt;
  return false;
}

bool HeadlessGraphics::OpenAddress(const char* address, const char* windowTitle, const char* confirmMessage,
                                   const char* errorMessage) {
  (void)windowTitle, (void)confirmMessage, (void)errorMessage;
  if (!address || !*address) return false;
  // Recorded even when the scripted result is failure.
  mOpenedAddresses.emplace_back(address);
  return mOpenAddressResult;
}

void* HeadlessGraphics::AttachView(void* parentView) {
  (void)parentView;
  // Ends an earlier view first, so its text field and tooltips do not carry over. The open flag
  // must then be set before RefreshTooltips and GetView, which both test it.
  DetachView();
  mViewOpen = true;
  RefreshTooltips();
  return GetView();
}

// Repeated calls do nothing, so the destructor can call it whether or not a view is open. The
// frame and the recorded menus and addresses remain.
void HeadlessGraphics::DetachView() {
  if (!mViewOpen) return;
  CloseTextEntry();
  mTooltipRects.clear();
  mViewOpen = false;
}

// An empty clipboard returns false but still overwrites `text`.
bool HeadlessGraphics::GetClipboardText(std::string* text) {
  if (!text) return false;
  *text = mClipboard;
  return !mClipboard.empty();
}

void HeadlessGraphics::HideCursor() {
  // The test keeps a second call from passing on a newer mouse position while the cursor is
  // already hidden.
  if (!CursorHidden()) SetCursorHidden(true, LastMouseX(), LastMouseY());
}

void HeadlessGraphics::ShowCursor() {
  if (CursorHidden()) SetCursorHidden(false);
}

// Takes the target areas as they are now. A control that moves its target while painting, such as
// BitmapOverlayControlText, is listed with its new area only after another refresh.
void HeadlessGraphics::RefreshTooltips() {
  if (!mViewOpen || !TooltipsEnabled()) return;
  mTooltipRects.clear();
  for (int i = 0; i < NControls(); ++i) {
    const Control* control = GetControl(i);
    if (!control->IsHidden() && !control->GetTargetRECT().Empty())
      mTooltipRects.push_back(control->GetTargetRECT());
  }
}

RasterBitmap* HeadlessGraphics::LoadPlatformBitmap(int id, const char* name) {
  (void)id;
  return LoadBundlePng(GetBundleID(), name, LoadingStrip());
}
