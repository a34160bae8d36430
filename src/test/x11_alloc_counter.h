#ifndef VESK_TEST_X11_ALLOC_COUNTER_H
#define VESK_TEST_X11_ALLOC_COUNTER_H

#include <cstddef>

/** Number of global operator new calls made so far by the calling thread. The test binary
 *  replaces the global operator new to count them (x11_alloc_counter.cpp). */
size_t X11AllocCount();

#endif // VESK_TEST_X11_ALLOC_COUNTER_H
