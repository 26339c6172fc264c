// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The Cocoa view factory a host names through the unit's CocoaUI property:
// it loads this class from the bundle, makes an instance and asks it for the
// editor's view.

#import <AppKit/AppKit.h>

#include <AudioUnit/AUCocoaUIView.h>

#include "component/QuillonViewFactory.h"
#include "component/QuillonViews.h"
#include "editor_framework/GraphicsHost.h"
#include "host_au/PluginAU.h"

@interface Quillon_View : NSObject <AUCocoaUIBase> {
  PluginBase* mPlug;  // the plug-in served last (not owned)
}
@end

@implementation Quillon_View

- (id)init {
  mPlug = nullptr;
  return [super init];
}

- (NSView*)uiViewForAudioUnit:(AudioUnit)inAudioUnit withSize:(NSSize)inPreferredSize {
  (void)inPreferredSize;  // the view has the editor's own size
  PluginAU* plug = QuillonViews::PluginOf(inAudioUnit);
  mPlug = plug;
  GraphicsHost* graphics = QuillonViews::EditorForView(plug);
  if (!graphics) return nil;
  NSView* view = static_cast<NSView*>(graphics->AttachView(nullptr));
  if (!view) return nil;
  mPlug->OnEditorOpen();
  // The graphics host keeps its own reference; the host takes one when it
  // places the view.
  return [[view retain] autorelease];
}

- (unsigned)interfaceVersion {
  return QuillonViewFactory::kInterfaceVersion;
}

- (NSString*)description {
  return [[[NSString alloc] initWithUTF8String:QuillonViewFactory::kDescription] autorelease];
}

@end
