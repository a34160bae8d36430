#ifndef VESK_UTIL_CLEANSE_H
#define VESK_UTIL_CLEANSE_H

#include <cstddef>

/** Overwrite a range with zero bytes; survives optimisation even when the memory is freed right after. */
void WipeMemory(void* address, size_t length);

#endif // VESK_UTIL_CLEANSE_H
