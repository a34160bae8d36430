// The thread sanitizer's defaults for the GUI's test programs.

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
// Qt is not built with the thread sanitizer and locks with futexes it cannot see: the heap blocks
// Qt's own threads pass around (its image-conversion pool, its event queues) would read as races.
// Accesses from instrumented code, ours, are still checked.
extern "C" const char* __tsan_default_options() { return "ignore_noninstrumented_modules=1"; }
#endif
#endif
