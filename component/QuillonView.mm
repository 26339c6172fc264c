// The Cocoa view factory a host names through the unit's CocoaUI property:
// it loads this class from the bundle, makes an instance and asks it for the
// editor's view.

#import <AppKit/AppKit.h>

#include <AudioUnit/AUCocoaUIView.h>
#include <CoreServices/CoreServices.h>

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
  // The instance storage is the plug-in object the entry made at open.
  mPlug = reinterpret_cast<PluginAU*>(GetComponentInstanceStorage(inAudioUnit));
  GraphicsHost* graphics = mPlug ? dynamic_cast<GraphicsHost*>(mPlug->Editor()) : nullptr;
  if (!graphics) return nil;
  NSView* view = static_cast<NSView*>(graphics->AttachView(nullptr));
  mPlug->OnEditorOpen();
  // The graphics host keeps its own reference; the host takes one when it
  // places the view.
  return [[view retain] autorelease];
}

- (unsigned)interfaceVersion {
  return 0;
}

- (NSString*)description {
  return [[[NSString alloc] initWithUTF8String:"Quillon View"] autorelease];
}

@end
