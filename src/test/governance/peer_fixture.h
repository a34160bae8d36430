/*
 * Gives tests peers that work without a network connection. Add joins a node to one end of a
 * socket pair and registers it with the connection manager and the peer state; Sent reads what
 * arrived at the other end, while Announced and Score look at the node's inventory queue and
 * misbehaviour score. The connection manager must outlive this object.
 */
#ifndef VESK_TEST_GOVERNANCE_PEER_FIXTURE_H
#define VESK_TEST_GOVERNANCE_PEER_FIXTURE_H

// Peers whose sent messages a test reads back: each has a socket pair whose far end the test
// drains and cuts into (command, payload) records.

#include <net/net.h>
#include <p2p/peerstate.h>
#include <net/protocol.h>
#include <primitives/streams.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

struct CapturedMessage {
    std::string command;
    std::string payload;
};

class CapturedPeers
{
public:
    explicit CapturedPeers(CConnman& connmanIn) : connman(connmanIn) {}
    // Reads the id of each node, so the nodes must still exist here. It closes the far ends; the
    // near ends were handed to the nodes.
    ~CapturedPeers()
    {
        for (const auto& peer : peers) {
            bool fUpdate = false;
            FinalizePeer(peer.first->nPeerId, fUpdate);
            close(peer.second);
        }
    }
    CapturedPeers(const CapturedPeers&) = delete;
    CapturedPeers& operator=(const CapturedPeers&) = delete;

    /** A connected peer of the protocol version at 10.0.0.<host>; the connection manager owns it. */
    CNode* Add(int nVersion, unsigned char host, bool fInbound = false)
    {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        // Non-blocking, so that the read loop in Sent ends when the socket is empty instead of
        // waiting.
        for (int fd : fds) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        in_addr v4;
        v4.s_addr = htonl((10u << 24) | host);
        const CPeerAddress addr(CNetworkEndpoint(v4, 5555), NODE_NETWORK);
        CNode* node = new CNode(connman.NewPeerId(), 0, 0, fds[0], addr, "peer" + std::to_string(host), fInbound, true);
        node->nPeerVersion = nVersion;
        node->SetSendProtoVersion(nVersion);
        node->fHandshakeDone = true;
        connman.AddPeerForTesting(node);
        // Creates the state that Score and the destructor later find by peer id.
        CreatePeerState(*node);
        peers.emplace_back(node, fds[1]);
        return node;
    }

    /** The messages sent to the peer since the last call. */
    std::vector<CapturedMessage> Sent(CNode* node)
    {
        // Keeps an incomplete message until a later call completes it.
        std::string& buffer = pending[node];
        char chunk[65536];
        ssize_t n;
        while ((n = read(FarEnd(node), chunk, sizeof(chunk))) > 0) buffer.append(chunk, n);
        std::vector<CapturedMessage> out;
        while (buffer.size() >= CMessageHeader::HEADER_SIZE) {
            uint32_t nLength = 0;
            // The length follows 4 bytes of prefix and 12 of command, hence offset 16.
            std::memcpy(&nLength, buffer.data() + 16, 4);
            if (buffer.size() < CMessageHeader::HEADER_SIZE + nLength) break;
            CapturedMessage message;
            // A command that fills its 12 bytes has no terminator, so the length is capped.
            message.command = std::string(buffer.data() + 4, strnlen(buffer.data() + 4, 12));
            message.payload = buffer.substr(CMessageHeader::HEADER_SIZE, nLength);
            buffer.erase(0, CMessageHeader::HEADER_SIZE + nLength);
            out.push_back(std::move(message));
        }
        return out;
    }

    // Takes the queue and empties it under its lock, so each call returns what was queued since
    // the last.
    static std::vector<CInv> Announced(CNode* node)
    {
        LockGuard<RecursiveMutex> lock(node->cs_inventoryQueue);
        std::vector<CInv> out = node->vInventoryQueue;
        node->vInventoryQueue.clear();
        return out;
    }

    static int Score(CNode* node)
    {
        CPeerStateStats stats;
        EXPECT_TRUE(GetPeerStateStats(node->nPeerId, stats));
        return stats.nMisbehaviourScore;
    }

private:
    int FarEnd(CNode* node) const
    {
        for (const auto& peer : peers) {
            if (peer.first == node) return peer.second;
        }
        ADD_FAILURE() << "not a captured peer";
        return -1;
    }

    CConnman& connman;
    std::vector<std::pair<CNode*, int>> peers;
    std::map<CNode*, std::string> pending;
};

#endif // VESK_TEST_GOVERNANCE_PEER_FIXTURE_H
