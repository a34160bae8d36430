#ifndef VESK_TEST_BUILDPATHS_H
#define VESK_TEST_BUILDPATHS_H

// Paths into this checkout and its build. They are defined in the one small file the build
// generates, so no other test file carries them and another clone of the tree finds the rest of
// the tests in the compiler cache.
extern const char* const TEST_DATA_DIR;
extern const char* const TEST_PROTOC;
extern const char* const TEST_VESKD;
extern const char* const TEST_VESK_CLI;
extern const char* const TEST_BUILD_DIR;
extern const char* const TEST_SOURCE_DIR;
// vesk-qt's entry with a watcher that answers each box (builds with the GUI).
extern const char* const TEST_GUI_ENTRY;

#endif
