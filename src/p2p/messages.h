#ifndef VESK_P2P_MESSAGES_H
#define VESK_P2P_MESSAGES_H

// The typed sending family: every message of the peer logic is built in one buffer (24-byte
// header, payload in the given stream version), sealed and queued on the peer. Version 0 is
// the peer's send version.

#include <net/net.h>
#include <net/protocol.h>
#include <primitives/block.h>
#include <primitives/streams.h>

#include <functional>
#include <string>
#include <vector>

class CBlockIndex;
struct CBlockLocator;

/** Reject codes of the peer logic itself. */
static constexpr unsigned char REJECT_MALFORMED = 0x01;
static constexpr unsigned int MAX_REJECT_MESSAGE_LENGTH = 111;

/** Sees every message as it is queued (command, stream version, payload); tests only. */
using SentMessageObserver = std::function<void(const CNode&, const std::string&, int, const std::string&)>;
void SetSentMessageObserver(SentMessageObserver observer);

/** Seals, queues and wipes a buffer made by CConnman::CreateMessageStream. */
void QueueBuiltMessage(CConnman& connman, CNode* pnode, CDataStream& stream, const std::string& command);

template <typename... Args>
void SendTypedMessage(CConnman& connman, CNode* pnode, int version, int flags, const std::string& command,
                      const Args&... args)
{
    CDataStream stream = connman.CreateMessageStream(pnode, version, flags, command);
    (void)std::initializer_list<int>{(stream << args, 0)...};
    QueueBuiltMessage(connman, pnode, stream, command);
}

void SendEmptyMessage(CConnman& connman, CNode* pnode, int version, int flags, const std::string& command);
void SendUint64Message(CConnman& connman, CNode* pnode, int version, int flags, const std::string& command,
                       uint64_t value);
void SendInvListMessage(CConnman& connman, CNode* pnode, int version, int flags, const std::string& command,
                        const std::vector<CInv>& items);
void SendLocatorMessage(CConnman& connman, CNode* pnode, int version, int flags, const std::string& command,
                        const CBlockLocator& locator, const uint256& hashStop);
void SendHeadersMessage(CConnman& connman, CNode* pnode, int version, int flags, const std::string& command,
                        const std::vector<CBlock>& blocks);
void SendStreamMessage(CConnman& connman, CNode* pnode, int version, int flags, const std::string& command,
                       const CDataStream& content);
void SendRejectMessage(CConnman& connman, CNode* pnode, int version, int flags, const std::string& rejectedCommand,
                       unsigned char code, const std::string& reason);
void SendRejectWithHashMessage(CConnman& connman, CNode* pnode, int version, int flags,
                               const std::string& rejectedCommand, unsigned char code, const std::string& reason,
                               const uint256& hash);

/** The header of a block index entry, for header messages. */
CBlockHead BlockHeaderOfIndex(const CBlockIndex& index);

#endif // VESK_P2P_MESSAGES_H
