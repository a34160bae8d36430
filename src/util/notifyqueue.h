#ifndef VESK_UTIL_NOTIFYQUEUE_H
#define VESK_UTIL_NOTIFYQUEUE_H

#include <cstddef>
#include <functional>
#include <string>

/**
 * The user's notification commands (-alertnotify and the other -*notify options) run here, one
 * after another on a single worker thread, so that a burst of events cannot start a burst of
 * shells. The worker starts with the first command.
 */
static constexpr size_t MAX_QUEUED_NOTIFY_COMMANDS = 64;

/** Queues a finished command line; false (and a log line) when the queue is full or stopped. */
bool QueueNotifyCommand(const std::string& command);
/** Lets the running command finish, drops the queued ones and joins the worker; later commands are refused. */
void StopNotifyCommands();
/** Waits until the queue is empty and no command runs (tests). */
void WaitForNotifyCommands();
/** Replaces runCommand as the worker's runner; null restores it and reopens the queue (tests). */
void SetNotifyCommandRunner(std::function<void(const std::string&)> runner);

#endif // VESK_UTIL_NOTIFYQUEUE_H
