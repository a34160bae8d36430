#ifndef VESK_UTIL_SHUTDOWN_H
#define VESK_UTIL_SHUTDOWN_H

/** Asks the node to shut down in order; returns at once. Safe to call from a signal handler. */
void RequestShutdown();

/**
 * RequestShutdown for a failure the node cannot go on after (a fatal error, a thread that died):
 * the process then ends with a failure status, whatever stop was asked for besides.
 */
void RequestShutdownAfterFailure();

bool IsShutdownRequested();

/** Whether a failure asked for the shutdown. */
bool IsShutdownAfterFailure();

/** Takes both requests back. Only for tests, which share one process. */
void ResetShutdownRequest();

/** Blocks until RequestShutdown has been called (returns at once if it already was). */
void WaitForShutdown();

#endif // VESK_UTIL_SHUTDOWN_H
