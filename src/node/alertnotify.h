#ifndef VESK_NODE_ALERTNOTIFY_H
#define VESK_NODE_ALERTNOTIFY_H

#include <string>

/**
 * Runs the -alertnotify command, if one is set, with every %s replaced by the message as one
 * quoted shell word; on a thread of its own with fThread, so the caller does not wait.
 */
void RunAlertNotifyCommand(const std::string& strMessage, bool fThread);

#endif // VESK_NODE_ALERTNOTIFY_H
