// GNUstep's runtime, Foundation and AppKit keep some objects until the
// process ends; LeakSanitizer is told so for every run of these binaries,
// the test discovery's too.

extern "C" const char* __lsan_default_options() {
  return "suppressions=" QUILLON_SOURCE_DIR "/tests/editor_framework/mac/gnustep.supp";
}
