/*
 * Turns block-tip notices into queued commands. ConnectBlockNotify subscribes a slot that puts the
 * new tip's hash into its own copy of the command line and queues the result. One mutex guards the
 * single connection that connecting and disconnecting share.
 */
#include <init/blocknotify.h>

#include <consensus/chain.h>
#include <primitives/uint256.h>
#include <util/notifyqueue.h>
#include <util/sync.h>
#include <util/ui_interface.h>

#include <boost/signals2/connection.hpp>

namespace {
Mutex g_blockNotifyMutex;
boost::signals2::scoped_connection g_blockNotifyConnection GUARDED_BY(g_blockNotifyMutex);
} // namespace

std::string BuildBlockNotifyCommand(const std::string& commandLine, const uint256& blockHash)
{
    // The hash is hex digits only, so it needs no quoting whatever the command's shell syntax.
    const std::string hex = blockHash.ToString();
    std::string command = commandLine;
    // The search resumes past the inserted hash: for "%s %s" the first hit is at 0 and the next
    // search starts at 64.
    for (size_t pos = command.find("%s"); pos != std::string::npos; pos = command.find("%s", pos + hex.size())) {
        command.replace(pos, 2, hex);
    }
    return command;
}

void ConnectBlockNotify(const std::string& commandLine)
{
    LockGuard<Mutex> lock(g_blockNotifyMutex);
    // Comes before the empty check, so an empty command line also drops an earlier connection.
    g_blockNotifyConnection.disconnect();
    if (commandLine.empty()) return;
    g_blockNotifyConnection = g_clientNotifier.BlockTipChanged.connect([commandLine](bool, const CBlockIndex* newTip) {
        if (newTip) QueueNotifyCommand(BuildBlockNotifyCommand(commandLine, newTip->GetBlockHash()));
    });
}

void DisconnectBlockNotify()
{
    LockGuard<Mutex> lock(g_blockNotifyMutex);
    g_blockNotifyConnection.disconnect();
}
