/*
 * Feeds transaction lock requests to HandleTx as a peer's message and checks how the installed
 * CTxLockRequestHandler decides the result. Receive builds the peer and the stream; the tests run
 * with no handler, with a counting one or with the hooks from InstallZaplockHooks. Those hooks are
 * global, so TearDown puts default-constructed ones back before the base fixture is torn down.
 */
#include <p2p/txrelay.h>

#include <mempool/accept.h>
#include <net/protocol.h>
#include <node/blockcheck.h>
#include <test/fixtures/log_capture.h>
#include <test/zaplock/zaplock_fixture.h>

#include <string>

namespace {
class LockRequestRelayTest : public ZaplockTest
{
protected:
    void TearDown() override
    {
        // A test's handler captures local variables by reference, so it must not stay installed
        // after the test body has ended.
        SetTxLockRequestHandler(CTxLockRequestHandler());
        SetInstantLockView(InstantLockView());
        SetPoolInstantLocks(CPoolInstantLocks());
        ZaplockTest::TearDown();
    }
    bool Receive(const CTransaction& tx)
    {
        CNetworkAddress addr;
        CNode peer(1, NODE_NETWORK, 0, INVALID_SOCKET, CPeerAddress(CNetworkEndpoint(addr, 5555), NODE_NETWORK), "", true,
                   false);
        CDataStream s(SER_NETWORK, PEER_PROTOCOL_VERSION);
        s << tx;
        return HandleTx(&peer, NetMsgType::TXLOCKREQUEST, s, m_connman);
    }
};
} // namespace

TEST_F(LockRequestRelayTest, RefusedRequestsEndTheMessage)
{
    const CTxLockRequest request = Request({AddCoin(100, ZELLS_PER_COIN)}, ZELLS_PER_COIN / 2);

    // Without the manager the request is ignored.
    EXPECT_TRUE(Receive(request));

    int processed = 0, accepted = 0;
    CTxLockRequestHandler handler;
    handler.process = [&](const CTransaction& tx, CConnman&) {
        ++processed;
        EXPECT_EQ(tx.GetHash(), request.GetHash());
        // A false from process ends the message: HandleTx returns false as well and accepted is
        // not called.
        return false;
    };
    handler.accepted = [&](const CTransaction&, CConnman&) { ++accepted; };
    SetTxLockRequestHandler(handler);
    CConsoleLogCapture capture({"zaplock"});
    EXPECT_FALSE(Receive(request));
    EXPECT_NE(capture.Finish().find("TXLOCKREQUEST -- failed " + request.GetHash().ToString()), std::string::npos);
    EXPECT_EQ(processed, 1);
    EXPECT_EQ(accepted, 0);
}

TEST_F(LockRequestRelayTest, ManagerHooksReachTheRequest)
{
    // The installed hooks answer for the manager: a fee too small fails the request.
    InstallZaplockHooks(nullptr);
    // One coin goes in and one coin less 1 zell comes out, so the fee is 1 zell.
    const CTxLockRequest cheap = Request({AddCoin(100, ZELLS_PER_COIN)}, ZELLS_PER_COIN - 1);
    EXPECT_FALSE(Receive(cheap));
    EXPECT_FALSE(g_zaplock.HasLockRequest(cheap.GetHash()));
}
