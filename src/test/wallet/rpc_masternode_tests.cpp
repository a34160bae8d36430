/*
 * Drives the masternode, masternodebroadcast and gobject commands by calling their handlers
 * directly and comparing replies, error codes and error texts. The fixture installs the wallet
 * sub-commands and empties the global masternode list and configuration around each test, since
 * that state outlives a single test. Refusals go through helpers that turn a thrown error into a
 * code and text pair, while successful calls are read as JSON. The prepare tests also look into
 * the wallet to see which transaction, if any, was created.
 */
#include <wallet/walletmasternode.h>

#include <governance/object.h>
#include <masternode/mnconf.h>
#include <masternode/mnman.h>
#include <net/net.h>
#include <rpc/commands.h>
#include <test/fixtures/wallet_rpc_fixture.h>
#include <test/rpc/gobject_fixture.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using test_wallet::Json;

/** The masternode command over the loaded test wallet, its sub-commands installed. */
class WalletMasternodeRPCTest : public test_wallet::WalletRPCTest
{
protected:
    void SetUp() override
    {
        WalletRPCTest::SetUp();
        // The sub-commands go in after the base set-up and come out before the base tear-down, so
        // they are installed only while the fixture's wallet exists.
        InstallWalletMasternodeCommands(true);
        mnodeman.Clear();
        masternodeConfFile.Clear();
    }
    void TearDown() override
    {
        InstallWalletMasternodeCommands(false);
        // The locked-wallet test sets this global; resetting it here keeps the next test from
        // starting as a masternode, even when an assertion ended the test early.
        fRunAsMasternode = false;
        masternodeConfFile.Clear();
        mnodeman.Clear();
        WalletRPCTest::TearDown();
    }

    std::pair<int, std::string> MnOutcome(const std::string& params)
    {
        return CallOutcome([&] { masternode(Json(params), false); });
    }

    std::pair<int, std::string> GobjectOutcome(const std::string& params)
    {
        return CallOutcome([&] { gobject(Json(params), false); });
    }
};

TEST_F(WalletMasternodeRPCTest, LockedWalletRefusesEveryStart)
{
    // The configuration is empty and mn1 is unknown, yet each form answers -13: the lock is
    // reported ahead of those problems. The masternode flag is set so that plain start has no
    // other reason to refuse.
    test_wallet::EncryptAndLock(*wallet);
    fRunAsMasternode = true;
    for (const char* params : {"[\"start\"]", "[\"start-alias\", \"mn1\"]", "[\"start-all\"]", "[\"start-missing\"]",
                               "[\"start-disabled\"]"}) {
        SCOPED_TRACE(params);
        EXPECT_EQ(MnOutcome(params),
                  std::make_pair(-13, std::string("Error: Please enter the wallet passphrase with walletpassphrase first.")));
    }
}

TEST_F(WalletMasternodeRPCTest, StartRefusalsAndUnknownAlias)
{
    EXPECT_EQ(MnOutcome("[\"start\"]"), std::make_pair(-32603, std::string("You must set masternode=1 in the configuration")));
    EXPECT_EQ(MnOutcome("[\"start-alias\"]"), std::make_pair(-8, std::string("Please specify an alias")));
    EXPECT_EQ(MnOutcome("[\"start-missing\"]").first, -10);

    // One entry exists, but under another alias. An unknown alias comes back as a failed result
    // inside a normal reply, not as a thrown error.
    masternodeConfFile.AddEntry("mn1", "10.0.0.1:19999", "x", NumberedHash(1).ToString(), "0");
    const UniValue reply = masternode(Json("[\"start-alias\", \"mn2\"]"), false);
    EXPECT_EQ(find_value(reply, "alias").get_str(), "mn2");
    EXPECT_EQ(find_value(reply, "result").get_str(), "failed");
    EXPECT_EQ(find_value(reply, "errorMessage").get_str(), "Could not find alias in config. Verify with list-conf.");

    // An empty file: nothing tried.
    masternodeConfFile.Clear();
    const UniValue all = masternode(Json("[\"start-all\"]"), false);
    EXPECT_EQ(find_value(all, "overall").get_str(), "Successfully started 0 masternodes, failed to start 0, total 0");
    EXPECT_EQ(find_value(all, "detail").write(), "{}");
    // With no broadcasts the serialized list is only its element count, one zero byte, which
    // prints as 00.
    EXPECT_EQ(find_value(masternodebroadcast(Json("[\"create-all\"]"), false), "hex").get_str(), "00");
    const UniValue missing = masternodebroadcast(Json("[\"create-alias\", \"mn1\"]"), false);
    EXPECT_EQ(find_value(missing, "result").get_str(), "not found");
}

TEST_F(WalletMasternodeRPCTest, OutputsListsEachCollateral)
{
    // Comes to 518500 for coins placed at height 100.
    const int64_t nUnlock = 100 + 6 * 86400;
    const CWalletTx* two = Add({CTxOut(1000 * ZELLS_PER_COIN, Mine(0), nUnlock), CTxOut(1000 * ZELLS_PER_COIN, Mine(1), nUnlock)}, 100);
    Add({CTxOut(1000 * ZELLS_PER_COIN, Mine(0))}, 100); // not locked: no collateral
    // Both collaterals sit in one transaction, so the reply repeats the same key. The whole text
    // is compared because a lookup by key would show only the first of them.
    const std::string text = masternode(Json("[\"outputs\"]"), false).write();
    const std::string txid = two->GetHash().ToString();
    EXPECT_EQ(text, "{\"" + txid + "\":\"0\",\"" + txid + "\":\"1\"}");
}

TEST_F(WalletMasternodeRPCTest, PreparePaysTheFeeToTheObjectHash)
{
    Add({CTxOut(20 * ZELLS_PER_COIN, Mine(0))}, 100);
    const std::string data = ProposalHex();
    const size_t nBefore = wallet->WalletTxCount();

    const std::string txid = gobject(Json("[\"prepare\", \"0\", \"1\", \"1500000000\", \"" + data + "\"]"), false).get_str();
    const CWalletTx* wtx = wallet->LookupWalletTx(uint256S(txid));
    ASSERT_NE(wtx, nullptr) << txid;
    EXPECT_EQ(wallet->WalletTxCount(), nBefore + 1);
    // Built from the values passed to prepare: the parent "0" is the null hash, and revision, time
    // and data are the same. Any difference in these fields would give another hash and the burn
    // script below would not match.
    const uint256 hashObject = CGovernanceObject(uint256(), 1, 1500000000, uint256(), data).ComputeHash();
    const CScript burn = CScript() << OP_RETURN << std::vector<unsigned char>(hashObject.begin(), hashObject.end());
    int nBurns = 0;
    for (const CTxOut& out : wtx->tx.vout) {
        // Other outputs, such as change, are skipped; exactly one must carry the hash, and it must
        // hold exactly the proposal fee.
        if (out.scriptPubKey != burn) continue;
        ++nBurns;
        EXPECT_EQ(out.nValue, GOVERNANCE_PROPOSAL_FEE_TX);
    }
    EXPECT_EQ(nBurns, 1);

    // A trigger is refused before the wallet is asked.
    const std::string trigger = HexOfText("[[\"trigger\",{\"type\":2,\"event_block_height\":10}]]");
    // The funded wallet could be asked to pay, so the unchanged transaction count shows that the
    // refusal cost nothing.
    EXPECT_EQ(GobjectOutcome("[\"prepare\", \"0\", \"1\", \"2\", \"" + trigger + "\"]").first, -8);
    EXPECT_EQ(wallet->WalletTxCount(), nBefore + 1);
}

TEST_F(WalletMasternodeRPCTest, PrepareRefusals)
{
    const std::string prepare = "[\"prepare\", \"0\", \"1\", \"1500000000\", \"" + ProposalHex() + "\"]";
    const std::pair<int, std::string> makeError{
        -32603, "Error making collateral transaction for governance object. Please check your wallet balance and make "
                "sure your wallet is unlocked."};
    EXPECT_EQ(GobjectOutcome(prepare), makeError); // nothing to pay with

    Add({CTxOut(20 * ZELLS_PER_COIN, Mine(0))}, 100);
    // The pool refuses the fee transaction (its coin is in no chain): an error, not a txid that never confirms.
    wallet->SetBroadcastTransactions(true);
    const auto refused = GobjectOutcome(prepare);
    EXPECT_EQ(refused.first, -32603);
    // Only the start of the text is fixed; what follows it is printed if the check fails.
    EXPECT_EQ(refused.second.rfind("CommitTransaction failed!", 0), 0u) << refused.second;
    wallet->SetBroadcastTransactions(false);

    // With the sub-commands withdrawn the same request is an unknown method. They are installed
    // again so that the last step reaches the wallet.
    InstallWalletMasternodeCommands(false);
    EXPECT_EQ(GobjectOutcome(prepare), std::make_pair(-32601, std::string("Method not found (disabled)")));
    InstallWalletMasternodeCommands(true);

    test_wallet::EncryptAndLock(*wallet);
    // A locked wallet gets the same text as one without coins, which is why the message names both
    // balance and lock.
    EXPECT_EQ(GobjectOutcome("[\"prepare\", \"0\", \"2\", \"1500000000\", \"" + ProposalHex() + "\"]"), makeError);
}

} // namespace
