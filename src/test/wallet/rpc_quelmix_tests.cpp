/*
 * Drives the RPC commands quelmix, getpoolinfo and vigilorping through Call and Outcome, then
 * compares the replies and error codes with the state they leave in the globals g_quelmixClient
 * and g_activeMasternode. The client outlives a single test, so the fixture clears its session and
 * its switch on both sides of each one. Tests that set pwalletMain to null put the fixture's
 * wallet back themselves before they end. Where a test writes session fields directly it holds
 * cs_quelmix, while the switch is atomic and is read without the lock.
 */
#include <wallet/quelmixclient.h>
#include <wallet/rpcwallet.h>
#include <wallet/wallet.h>

#include <masternode/activemn.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <test/fixtures/wallet_rpc_fixture.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

class RPCQuelmixTest : public test_wallet::WalletRPCTest
{
protected:
    void SetUp() override
    {
        WalletRPCTest::SetUp();
        g_quelmixClient.ResetSession();
        g_quelmixClient.fEnableQuelmix = false;
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the client lets go of its session while the base fixture still
        // stands.
        g_quelmixClient.fEnableQuelmix = false;
        g_quelmixClient.ResetSession();
        WalletRPCTest::TearDown();
    }
};

} // namespace

TEST_F(RPCQuelmixTest, MixingSwitchAnswersWithTexts)
{
    // Switched on first, so that the false read after the stop is a real change and not the value
    // SetUp left.
    g_quelmixClient.fEnableQuelmix = true;
    EXPECT_EQ(Call("quelmix", "[\"stop\"]").get_str(), "Mixing was stopped");
    EXPECT_FALSE(g_quelmixClient.fEnableQuelmix.load());
    // Idle: stopping again says the same.
    EXPECT_EQ(Call("quelmix", "[\"stop\"]").get_str(), "Mixing was stopped");
    EXPECT_EQ(Call("quelmix", "[\"reset\"]").get_str(), "Mixing was reset");
    EXPECT_FALSE(g_quelmixClient.fEnableQuelmix.load());
    // Words are compared with their case.
    EXPECT_EQ(Call("quelmix", "[\"START\"]").get_str(), "Unknown command, please see \"help quelmix\"");
    // The switch was already off, so this shows that an unknown word does not turn it on.
    EXPECT_FALSE(g_quelmixClient.fEnableQuelmix.load());

    // A wrong number of parameters answers with the usage text. A single number passes the count
    // check and fails later, when it is read as a string, also with -1.
    const struct {
        const char* params;
        int code;
        const char* start;
    } errors[] = {
        {"[]", -1, "quelmix \"command\"\n"},
        {"[\"start\", \"stop\"]", -1, "quelmix \"command\"\n"},
        {"[1]", -1, "JSON value is not a string as expected"},
    };
    for (const auto& e : errors) {
        SCOPED_TRACE(e.params);
        const auto outcome = Outcome("quelmix", e.params);
        EXPECT_EQ(outcome.first, e.code);
        // rfind with position 0 can match only at the very beginning, so this is a "starts with"
        // test; the rest of the help text may change freely.
        EXPECT_EQ(outcome.second.rfind(e.start, 0), 0u) << outcome.second;
    }

    // Start switches mixing on even when the first step cannot run (no peer-to-peer layer here).
    const UniValue started = Call("quelmix", "[\"start\"]");
    EXPECT_EQ(started.get_str().rfind("Mixing start failed: ", 0), 0u) << started.get_str();
    // The failed start leaves the switch on; TearDown turns it off for the next test.
    EXPECT_TRUE(g_quelmixClient.fEnableQuelmix.load());

    // Without a wallet the command answers as if it did not exist. The check is an EXPECT, which
    // goes on after a failure, so the pointer is still restored below.
    pwalletMain = nullptr;
    EXPECT_EQ(Outcome("quelmix", "[\"start\"]").first, RPCERR_METHOD_NOT_FOUND);
    pwalletMain = wallet.get();
}

// Mixing switched off runs no session timeout: the stop itself gives back what the session held.
TEST_F(RPCQuelmixTest, StopReleasesTheSessionsInputsAndKeys)
{
    const COutPoint input(uint256S(std::string(64, '7')), 1);
    wallet->SetKeyPoolTarget(3);
    ASSERT_TRUE(wallet->TopUpKeyPool());
    // The size is read rather than taken to be 3, and before a key is held, so that the checks
    // below compare with what the pool really had.
    const size_t nPool = wallet->ExternalKeyPoolSize();
    g_quelmixClient.fEnableQuelmix = true;
    wallet->FreezeCoin(input);
    {
        // Builds a session in progress by hand: one frozen input, one key held for the wallet, and
        // a state other than idle.
        LockGuard<RecursiveMutex> lock(g_quelmixClient.cs_quelmix);
        g_quelmixClient.vecFrozenOutpoints = {input};
        g_quelmixClient.keyHolders.AddKey(wallet.get());
        g_quelmixClient.SetState(POOL_STATE_ACCEPTING_ENTRIES);
    }
    // The held key has left the external pool. Without this check the later return to nPool could
    // pass with no key ever taken.
    ASSERT_EQ(wallet->ExternalKeyPoolSize(), nPool - 1);

    EXPECT_EQ(Call("quelmix", "[\"stop\"]").get_str(), "Mixing was stopped");
    EXPECT_FALSE(wallet->IsFrozenCoin(input.hash, input.n));
    EXPECT_EQ(wallet->ExternalKeyPoolSize(), nPool);
    // Held to the end of the test, because both fields read below belong to the session.
    LockGuard<RecursiveMutex> lock(g_quelmixClient.cs_quelmix);
    EXPECT_EQ(g_quelmixClient.keyHolders.size(), 0u);
    EXPECT_EQ(g_quelmixClient.nState, POOL_STATE_IDLE);
}

TEST_F(RPCQuelmixTest, PoolInfoWarnsOfAnAlmostEmptyKeyPool)
{
    // The warning begins between 99 and 100: 99 keys left warn, 100 give an empty string, which is
    // still present in the reply.
    const struct {
        int64_t nKeysLeft;
        const char* warning;
    } cases[] = {{99, "WARNING: keypool is almost depleted!"}, {100, ""}, {0, "WARNING: keypool is almost depleted!"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nKeysLeft);
        wallet->nKeysLeftSinceAutoBackup = c.nKeysLeft;
        const UniValue info = Call("getpoolinfo", "[]");
        EXPECT_EQ(find_value(info, "state").get_str(), "IDLE");
        EXPECT_EQ(find_value(info, "mixing_mode").get_str(), "normal");
        EXPECT_EQ(find_value(info, "queue").get_int64(), 0);
        EXPECT_EQ(find_value(info, "entries").get_int64(), 0);
        EXPECT_EQ(find_value(info, "keys_left").get_int64(), c.nKeysLeft);
        EXPECT_EQ(find_value(info, "warnings").get_str(), c.warning);
        // With no masternode in the session the field is left out, and find_value answers null for
        // a missing key.
        EXPECT_TRUE(find_value(info, "outpoint").isNull());
    }
    // The session's masternode is shown while there is one.
    const CNetworkEndpoint mn(CNetworkAddress(), 7777);
    // This call is given only the address, so the outpoint is written separately, under the
    // session lock.
    g_quelmixClient.SetMixingMasternode(true, mn);
    {
        LockGuard<RecursiveMutex> lock(g_quelmixClient.cs_quelmix);
        g_quelmixClient.infoMixingMasternode.outpoint = COutPoint(NumberedHash(5), 3);
    }
    const UniValue session = Call("getpoolinfo", "[]");
    EXPECT_EQ(find_value(session, "outpoint").get_str(), COutPoint(NumberedHash(5), 3).ToHashIndexString());
    EXPECT_EQ(find_value(session, "addr").get_str(), mn.ToString());
    g_quelmixClient.SetMixingMasternode(false);

    pwalletMain = nullptr;
    // The reply still comes without a wallet, but the fields that depend on one are gone.
    const UniValue bare = Call("getpoolinfo", "[]");
    EXPECT_TRUE(find_value(bare, "keys_left").isNull());
    EXPECT_TRUE(find_value(bare, "warnings").isNull());
    EXPECT_TRUE(find_value(bare, "status").isStr());
    pwalletMain = wallet.get();

    EXPECT_EQ(Outcome("getpoolinfo", "[1]").second,
              "getpoolinfo\nReturns an object containing mixing pool related information.\n");
}

TEST_F(RPCQuelmixTest, PoolInfoPairsTheSessionMasternodesAddressWithItsOwnOutpoint)
{
    // A session thread switching between two masternodes the way a new session does: both
    // halves under the session lock. A reply must never show one's address with the other's outpoint.
    const CNetworkEndpoint addrs[] = {CNetworkEndpoint(CNetworkAddress(), 7001), CNetworkEndpoint(CNetworkAddress(), 7002)};
    const COutPoint outpoints[] = {COutPoint(NumberedHash(1), 1), COutPoint(NumberedHash(2), 2)};
    // Both flags are shared between the threads without a lock, hence atomic.
    std::atomic<bool> fStop{false};
    std::atomic<size_t> nSwitches{0};
    std::thread session([&] {
        for (size_t i = 0; !fStop; i++) {
            {
                // The lock spans both writes, so the pair changes as one, and the inner braces
                // release it before the yield to let the RPC calls in. Even i sets outpoint 1 with
                // port 7001, odd i outpoint 2 with port 7002.
                LockGuard<RecursiveMutex> lock(g_quelmixClient.cs_quelmix);
                g_quelmixClient.infoMixingMasternode.outpoint = outpoints[i % 2];
                g_quelmixClient.SetMixingMasternode(true, addrs[i % 2]);
            }
            // Set after the first pair is in place; the main thread waits for it, so its calls do
            // not all run before there is a masternode.
            nSwitches = i + 1;
            std::this_thread::yield();
        }
    });
    while (nSwitches == 0) std::this_thread::yield();
    int nMismatched = 0, nShown = 0;
    for (int i = 0; i < 3000; i++) {
        const UniValue info = Call("getpoolinfo", "[]");
        if (find_value(info, "addr").isNull()) continue;
        nShown++;
        const std::string addr = find_value(info, "addr").get_str();
        // Only two addresses are ever set, so one that is not the first is taken as the second,
        // and the outpoint must be the one with the same index.
        const size_t n = addr == addrs[0].ToString() ? 0 : 1;
        if (find_value(info, "outpoint").get_str() != outpoints[n].ToHashIndexString()) nMismatched++;
    }
    // The thread uses locals of this test by reference and must be joined before they go. An
    // ASSERT that returned earlier would destroy a running std::thread, which ends the process.
    fStop = true;
    session.join();
    // Zero mismatches prove nothing if no reply showed a masternode.
    EXPECT_GT(nShown, 0);
    EXPECT_EQ(nMismatched, 0) << "of " << nShown << " replies with a masternode, " << nSwitches << " switches";
}

TEST_F(RPCQuelmixTest, WatchdogPingStoresThePackedVersion)
{
    EXPECT_TRUE(Call("vigilorping", "[\"1.0.2\"]").get_bool());
    // One byte for each part: 1 * 65536 + 0 * 256 + 2 = 65538.
    EXPECT_EQ(g_activeMasternode.GetWatchdogVersion(), 65538u);
    EXPECT_NE(g_activeMasternode.GetWatchdogPingTime(), 0);

    // The wrong shape, a part out of range and a part that is no number answer alike: a type error.
    for (const char* version : {"1.0", "1.0.2.3", "1.0.256", "1.a.2", "version", "", "1..2", "-1.0.0"}) {
        SCOPED_TRACE(version);
        // The text is put between JSON quotes, so even the empty version arrives as a string and
        // reaches the version check.
        const auto outcome = Outcome("vigilorping", std::string("[\"") + version + "\"]");
        EXPECT_EQ(outcome.first, RPCERR_TYPE_ERROR);
        EXPECT_EQ(outcome.second, "Invalid version, expected \"x.x.x\" with each part from 0 to 255");
    }
    // A refused version leaves the stored one.
    EXPECT_EQ(g_activeMasternode.GetWatchdogVersion(), 65538u);
}
