/*
 * Takes one received message at a time off a peer's process queue, checks its framing, reports
 * faults to the connection manager and drops the message. The message loop in CConnman calls it
 * through the ProcessPeerMessages signal once ConnectMessageIntake has connected it. The queue is
 * touched only under cs_processQueue, while the checks run on a message already moved out.
 */
#include <net/msgintake.h>

#include <consensus/chainparams.h>
#include <net/net.h>
#include <primitives/hash.h>
#include <util/logging.h>
#include <util/strencodings.h>

#include <cstring>
#include <list>
#include <mutex>

namespace {
// Makes the connected() test and the connect one step, so two callers cannot both register the
// handler.
std::mutex g_intakeMutex;
boost::signals2::connection g_intakeConnection;

// Scores of framing faults; a peer is banned when its sum reaches -banscore (default 100).
constexpr int SCORE_BAD_MESSAGE_START = 100;
constexpr int SCORE_BAD_HEADER = 20;
constexpr int SCORE_BAD_CHECKSUM = 20;
} // namespace

bool TakeQueuedMessage(CNode* pnode, CConnman& connman, std::atomic<bool>& interrupt)
{
    if (interrupt) return false;
    std::list<CReceivedMessage> taken;
    bool more = false;
    {
        LockGuard<RecursiveMutex> lock(pnode->cs_processQueue);
        if (pnode->vProcessQueue.empty()) return false;
        // Splicing moves the list node without copying its payload, and the node is freed after
        // the lock is gone.
        taken.splice(taken.begin(), pnode->vProcessQueue, pnode->vProcessQueue.begin());
        // Subtracts the same payload plus header sum that HandOverCompleteMessages added; the two
        // must stay equal or the pause flag drifts.
        pnode->nProcessQueueBytes -= taken.front().header.nMessageSize + CMessageHeader::HEADER_SIZE;
        pnode->fReceivePaused = pnode->nProcessQueueBytes > connman.GetReceiveFloodLimit();
        more = !pnode->vProcessQueue.empty();
    }
    if (pnode->fDisconnectPending) return false;
    const CReceivedMessage& msg = taken.front();

    const CMessageHeader& header = msg.header;
    const std::string command = FilterAllowedChars(header.CommandText());
    if (std::memcmp(header.pchMessageStart, Params().MessageStart(), CMessageHeader::MESSAGE_START_SIZE) != 0) {
        LogPrintCategory(nullptr, "PROCESSMESSAGE: INVALID MESSAGESTART %s peer=%d\n", command, pnode->nPeerId);
        connman.ReportFramingFault(pnode, SCORE_BAD_MESSAGE_START, "invalid message start");
        // Returns false even if more messages wait, unlike the two faults below.
        return false;
    }
    if (!header.IsValid(header.pchMessageStart)) {
        LogPrintCategory(nullptr, "PROCESSMESSAGE: ERRORS IN HEADER %s peer=%d\n", command, pnode->nPeerId);
        connman.ReportFramingFault(pnode, SCORE_BAD_HEADER, "errors in header");
        return more;
    }
    // Only complete messages reach this queue, so the payload holds all nMessageSize bytes; an
    // empty one is hashed as zero bytes.
    const uint256 hash = DoubleSha256(msg.payload.begin(), msg.payload.begin() + header.nMessageSize);
    if (std::memcmp(hash.begin(), header.pchChecksum, CMessageHeader::CHECKSUM_SIZE) != 0) {
        LogPrintCategory(nullptr, "%s(%s, %u bytes): CHECKSUM ERROR expected %s was %s\n", "ProcessMessages", command,
                         header.nMessageSize, ToHex(hash.begin(), hash.begin() + CMessageHeader::CHECKSUM_SIZE),
                         ToHex(header.pchChecksum, header.pchChecksum + CMessageHeader::CHECKSUM_SIZE));
        connman.ReportFramingFault(pnode, SCORE_BAD_CHECKSUM, "checksum error");
        return more;
    }
    LogPrintCategory("net", "received: %s (%u bytes) peer=%d\n", command, header.nMessageSize, pnode->nPeerId);
    return more;
}

void ConnectMessageIntake()
{
    std::lock_guard<std::mutex> lock(g_intakeMutex);
    if (g_intakeConnection.connected()) return;
    g_intakeConnection = GetPeerSignals().ProcessPeerMessages.connect(&TakeQueuedMessage);
}

void DisconnectMessageIntake()
{
    std::lock_guard<std::mutex> lock(g_intakeMutex);
    g_intakeConnection.disconnect();
}
