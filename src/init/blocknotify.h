#ifndef VESK_INIT_BLOCKNOTIFY_H
#define VESK_INIT_BLOCKNOTIFY_H

#include <string>

class uint256;

/** The -blocknotify command line with every "%s" replaced by the block hash in hex. */
std::string BuildBlockNotifyCommand(const std::string& commandLine, const uint256& blockHash);

/**
 * Runs the command, through the notification queue, for every new tip the hub reports; empty
 * connects nothing. A second call replaces the first connection, so a tip never runs it twice.
 */
void ConnectBlockNotify(const std::string& commandLine);
void DisconnectBlockNotify();

#endif // VESK_INIT_BLOCKNOTIFY_H
