/*
 * Turns typed arguments into queued network messages. The typed senders pass their arguments, in
 * payload order, to SendTypedMessage, which serialises them into a fresh buffer and hands that to
 * QueueBuiltMessage; SendStreamMessage copies ready bytes instead but ends there too. That shared
 * last step seals the buffer, shows it to an observer if one is set, queues it and wipes what is
 * left. The observer is process-wide and guarded by its own mutex.
 */
#include <p2p/messages.h>

#include <consensus/chain.h>
#include <util/cleanse.h>
#include <util/sync.h>

namespace {
Mutex g_observerMutex;
SentMessageObserver g_observer GUARDED_BY(g_observerMutex);
} // namespace

void SetSentMessageObserver(SentMessageObserver observer)
{
    LockGuard<Mutex> lock(g_observerMutex);
    g_observer = std::move(observer);
}

// The observer runs with g_observerMutex held, so it must not send a message or replace itself
// from inside the call.
void QueueBuiltMessage(CConnman& connman, CNode* pnode, CDataStream& stream, const std::string& command)
{
    CConnman::SealMessageHeader(stream);
    {
        LockGuard<Mutex> lock(g_observerMutex);
        if (g_observer) {
            // The copy starts after the header, so the observer gets the payload alone; an empty
            // message gives an empty string.
            g_observer(*pnode, command, stream.GetVersion(),
                       std::string(stream.begin() + CMessageHeader::HEADER_SIZE, stream.end()));
        }
    }
    connman.EnqueueMessage(pnode, stream, command);
    if (!stream.empty()) WipeMemory(stream.data(), stream.size());
}

void SendEmptyMessage(CConnman& connman, CNode* pnode, int version, int flags, const std::string& command)
{
    SendTypedMessage(connman, pnode, version, flags, command);
}

void SendUint64Message(CConnman& connman, CNode* pnode, int version, int flags, const std::string& command,
                       uint64_t value)
{
    SendTypedMessage(connman, pnode, version, flags, command, value);
}

void SendInvListMessage(CConnman& connman, CNode* pnode, int version, int flags, const std::string& command,
                        const std::vector<CInv>& items)
{
    SendTypedMessage(connman, pnode, version, flags, command, items);
}

void SendLocatorMessage(CConnman& connman, CNode* pnode, int version, int flags, const std::string& command,
                        const CBlockLocator& locator, const uint256& hashStop)
{
    SendTypedMessage(connman, pnode, version, flags, command, locator, hashStop);
}

void SendHeadersMessage(CConnman& connman, CNode* pnode, int version, int flags, const std::string& command,
                        const std::vector<CBlock>& blocks)
{
    SendTypedMessage(connman, pnode, version, flags, command, blocks);
}

// The content is copied byte for byte: version applies to the new stream and does not re-encode
// it, so the caller must have serialised it in the form the peer expects.
void SendStreamMessage(CConnman& connman, CNode* pnode, int version, int flags, const std::string& command,
                       const CDataStream& content)
{
    CDataStream stream = connman.CreateMessageStream(pnode, version, flags, command);
    stream.write(content.data(), content.size());
    QueueBuiltMessage(connman, pnode, stream, command);
}

void SendRejectMessage(CConnman& connman, CNode* pnode, int version, int flags, const std::string& rejectedCommand,
                       unsigned char code, const std::string& reason)
{
    SendTypedMessage(connman, pnode, version, flags, NetMsgType::REJECT, rejectedCommand, code, reason);
}

void SendRejectWithHashMessage(CConnman& connman, CNode* pnode, int version, int flags,
                               const std::string& rejectedCommand, unsigned char code, const std::string& reason,
                               const uint256& hash)
{
    SendTypedMessage(connman, pnode, version, flags, NetMsgType::REJECT, rejectedCommand, code, reason, hash);
}

CBlockHead BlockHeaderOfIndex(const CBlockIndex& index)
{
    CBlockHead header;
    header.nVersion = index.nVersion;
    // The first block has no predecessor, so its hashPrevBlock keeps the value a new CBlockHead
    // starts with.
    if (index.pprev) header.hashPrevBlock = index.pprev->GetBlockHash();
    header.hashMerkleRoot = index.hashMerkleRoot;
    header.nTime = index.nTime;
    header.nBits = index.nBits;
    header.nNonce = index.nNonce;
    return header;
}
