#ifndef VESK_UTIL_SHUTDOWN_H
#define VESK_UTIL_SHUTDOWN_H

/** Asks the node to shut down in order; returns at once. The daemon's wait loop and the GUI poll the flag. */
void RequestShutdown();

bool IsShutdownRequested();

#endif // VESK_UTIL_SHUTDOWN_H
