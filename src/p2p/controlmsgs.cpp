/*
 * Handles small peer messages: it answers pings, times pongs, keeps the peer's bloom filter and
 * logs rejects. Ping and pong are tied together by the pending nonce on the peer, where 0 means
 * that no ping is open. The filter handlers replace or extend one filter per peer under cs_bloom,
 * and they do not hold that lock while g_chainLock is taken to charge the peer.
 */
#include <p2p/controlmsgs.h>

#include <consensus/validation.h>
#include <p2p/messages.h>
#include <p2p/peerstate.h>
#include <node/chainstate.h>
#include <util/logging.h>
#include <util/strencodings.h>

#include <memory>
#include <string>
#include <vector>

bool HandlePing(CNode* pnode, CDataStream& vRecv, CConnman& connman)
{
    uint64_t nonce = 0;
    vRecv >> nonce;
    SendUint64Message(connman, pnode, 0, 0, NetMsgType::PONG, nonce);
    return true;
}

// Measures the round trip of the open ping. A pong closes the ping when it matches, carries nonce
// 0 or is too short to hold a nonce. Any other mismatch leaves it open, since the pong may belong
// to an earlier ping.
bool HandlePong(CNode* pnode, CDataStream& vRecv, int64_t nReceivedMicros)
{
    const size_t available = vRecv.size();
    const uint64_t expected = pnode->nPendingPingNonce;
    uint64_t nonce = 0;
    bool finished = false;
    std::string problem;
    if (available >= sizeof(nonce)) {
        vRecv >> nonce;
        if (expected == 0) {
            problem = "Unsolicited pong without ping";
        } else if (nonce == expected) {
            finished = true;
            // A ping sent at 1000000 and answered at 1045000 gives 45000 microseconds. A zero or
            // negative result, as after a clock change, closes the ping but records no time.
            const int64_t elapsed = nReceivedMicros - pnode->nPingSentMicros;
            if (elapsed > 0) {
                pnode->nLastPingMicros = elapsed;
                pnode->nBestPingMicros = std::min<int64_t>(pnode->nBestPingMicros, elapsed);
            } else {
                problem = "Timing mishap";
            }
        } else {
            problem = "Nonce mismatch";
            if (nonce == 0) {
                finished = true;
                problem = "Nonce zero";
            }
        }
    } else {
        finished = true;
        problem = "Short payload";
    }
    if (!problem.empty()) {
        LogPrintCategory("net", "pong peer=%d: %s, %x expected, %x received, %u bytes\n", pnode->nPeerId, problem,
                         expected, nonce, available);
    }
    if (finished) pnode->nPendingPingNonce = 0;
    return true;
}

bool HandleFilterLoad(CNode* pnode, CDataStream& vRecv)
{
    auto filter = std::make_unique<CTxBloomFilter>();
    vRecv >> *filter;
    if (!filter->IsWithinSizeLimits()) {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        Misbehaving(pnode->nPeerId, 100);
    } else {
        // The filter is still private to this function, so it is prepared before the lock is
        // taken.
        filter->RecomputeEmptyFull();
        LockGuard<RecursiveMutex> lock(pnode->cs_bloom);
        pnode->pBloomFilter = std::move(filter);
    }
    LockGuard<RecursiveMutex> lock(pnode->cs_bloom);
    pnode->fRelayTransactions = true;
    return true;
}

// The chain lock comes before a peer's filter lock: the filter lock is released before the
// chain lock is taken for the score.
bool HandleFilterAdd(CNode* pnode, CDataStream& vRecv)
{
    // An over-long item is punished without being read.
    const uint64_t size = ReadCompactSize(vRecv);
    bool punish = size > MAX_FILTER_DATA_ITEM;
    if (!punish) {
        // At most 520 bytes are allocated here; a size of 521 is already over-long. An empty item
        // skips the read but is still inserted.
        std::vector<unsigned char> data(size);
        if (size > 0) vRecv.read(reinterpret_cast<char*>(data.data()), size);
        LockGuard<RecursiveMutex> lock(pnode->cs_bloom);
        if (pnode->pBloomFilter) {
            pnode->pBloomFilter->Insert(data);
        } else {
            // Adding without a filter in place costs the same score as an over-long item.
            punish = true;
        }
    }
    if (punish) {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        Misbehaving(pnode->nPeerId, 100);
    }
    return true;
}

bool HandleFilterClear(CNode* pnode)
{
    LockGuard<RecursiveMutex> lock(pnode->cs_bloom);
    // A fresh filter rather than a null pointer: a later HandleFilterAdd then finds one to extend
    // instead of punishing the peer.
    pnode->pBloomFilter = std::make_unique<CTxBloomFilter>();
    pnode->fRelayTransactions = true;
    return true;
}

bool HandleReject(CDataStream& vRecv)
{
    if (!g_debugLogging) return true;
    try {
        std::string command, reason;
        unsigned char code = 0;
        // The limits cap what the peer can make the node copy; a longer string throws and ends in
        // the catch below.
        vRecv >> LIMITED_STRING<12>(command) >> code >> LIMITED_STRING<MAX_REJECT_MESSAGE_LENGTH>(reason);
        // Command "tx", code 16 and reason "bad" give "tx code 16: bad", to which the hash is then
        // added.
        std::string text = command + " code " + std::to_string(code) + ": " + reason;
        if (command == NetMsgType::BLOCK || command == NetMsgType::TX) {
            uint256 hash;
            vRecv >> hash;
            text += ": hash " + hash.ToString();
        }
        // Command and reason are the peer's own text, so they are filtered before they reach the
        // log.
        LogPrintCategory("net", "Reject %s\n", FilterAllowedChars(text));
    } catch (const std::ios_base::failure&) {
        // A malformed reject is never answered with another reject.
        LogPrintCategory("net", "Unparseable reject message received\n");
    }
    return true;
}
