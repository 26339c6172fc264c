// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// AppKit refuses an edit of a text field whose formatter finds the new text
// not valid (isPartialStringValid:newEditingString:errorDescription:): the
// typed character never appears.  GNUstep asks the formatter but keeps the
// edit anyway (it logs "should delete last typed character").  This bridge,
// installed when the library loads, asks the field's formatter before the
// field editor changes its text and refuses the change as AppKit does.

#import <AppKit/AppKit.h>

#include <objc/runtime.h>

namespace {

using ShouldChange = BOOL (*)(id, SEL, NSRange, NSString*);
ShouldChange gOriginalShouldChange = nullptr;

BOOL ShouldChangeWithFormatter(id self, SEL selector, NSRange range, NSString* replacement) {
  if (!gOriginalShouldChange(self, selector, range, replacement)) return NO;
  NSTextView* editor = self;
  if (![editor isFieldEditor] || !replacement) return YES;
  id control = [editor delegate];
  if (![control isKindOfClass:[NSControl class]]) return YES;
  NSFormatter* formatter = [[control cell] formatter];
  NSString* text = [editor string];
  if (!formatter || NSMaxRange(range) > [text length]) return YES;
  NSString* proposed = [text stringByReplacingCharactersInRange:range withString:replacement];
  return [formatter isPartialStringValid:proposed newEditingString:nullptr errorDescription:nullptr];
}

}  // namespace

@interface QuillonTextFieldFormatterBridge : NSObject
@end

@implementation QuillonTextFieldFormatterBridge
+ (void)load {
  Method method = class_getInstanceMethod([NSTextView class], @selector(shouldChangeTextInRange:replacementString:));
  if (!method || gOriginalShouldChange) return;
  // Through void (*)(void), the one function type every other converts to.
  using AnyFunction = void (*)();
  IMP replacement = reinterpret_cast<IMP>(reinterpret_cast<AnyFunction>(&ShouldChangeWithFormatter));
  gOriginalShouldChange =
      reinterpret_cast<ShouldChange>(reinterpret_cast<AnyFunction>(method_setImplementation(method, replacement)));
}
@end
