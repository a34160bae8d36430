#ifndef VESK_UTIL_SHUTDOWN_H
#define VESK_UTIL_SHUTDOWN_H

/** Asks the node to shut down in order; returns at once. Safe to call from a signal handler. */
void RequestShutdown();

bool IsShutdownRequested();

/** Blocks until RequestShutdown has been called (returns at once if it already was). */
void WaitForShutdown();

#endif // VESK_UTIL_SHUTDOWN_H
