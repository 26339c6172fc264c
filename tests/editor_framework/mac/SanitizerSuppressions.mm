// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// What the sanitizers are told about GNUstep in these binaries, for every run
// (the test discovery's too): its runtime, Foundation and AppKit keep some
// objects until the process ends, and their own start-up takes the runtime's
// locks in an order ThreadSanitizer does not like.  Neither is ours to mend.

extern "C" const char* __lsan_default_options() {
  return "suppressions=" QUILLON_SOURCE_DIR "/tests/editor_framework/mac/gnustep.supp";
}

extern "C" const char* __tsan_default_suppressions() {
  return "deadlock:libobjc.so\ndeadlock:libgnustep-base.so\ndeadlock:libgnustep-gui.so\n"
         "race:libobjc.so\nrace:libgnustep-base.so\nrace:libgnustep-gui.so\n";
}
