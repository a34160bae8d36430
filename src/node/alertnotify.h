#ifndef VESK_NODE_ALERTNOTIFY_H
#define VESK_NODE_ALERTNOTIFY_H

#include <string>

/**
 * The -alertnotify command line with every %s replaced by the message: the message is first
 * reduced to the characters of the general filter, then put in as one quoted shell word.
 */
std::string BuildAlertNotifyCommand(const std::string& commandLine, const std::string& strMessage);

/** The -alertnotify command line, which start-up sets; empty runs nothing. */
void SetAlertNotifyCommand(const std::string& commandLine);

/**
 * Runs the -alertnotify command, if one is set, for the message; with fThread it is queued for
 * the notification worker (util/notifyqueue.h), so the caller does not wait.
 */
void RunAlertNotifyCommand(const std::string& strMessage, bool fThread);

#endif // VESK_NODE_ALERTNOTIFY_H
