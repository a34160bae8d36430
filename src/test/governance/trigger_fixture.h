#ifndef VESK_TEST_GOVERNANCE_TRIGGER_FIXTURE_H
#define VESK_TEST_GOVERNANCE_TRIGGER_FIXTURE_H

#include <governance/manager.h>
#include <governance/object.h>
#include <governance/superblock.h>
#include <key/base58.h>
#include <net/net.h>
#include <test/governance/governance_fixture.h>
#include <util/strencodings.h>

#include <string>

#include <gtest/gtest.h>

/** The fake list, an empty governance manager and helpers that build signed triggers and watchdogs. */
class GovernanceManagerTest : public GovernanceTest
{
protected:
    void SetUp() override
    {
        GovernanceTest::SetUp();
        Reset();
        AddMasternode(mn);
    }
    void TearDown() override
    {
        Reset();
        SetGovernanceManagerAnswers(CGovernanceManagerAnswers());
        GovernanceTest::TearDown();
    }
    static void Reset()
    {
        LockGuard<RecursiveMutex> lock(g_governanceManager.cs);
        g_triggerManager.Clear();
        g_governanceManager.Clear();
    }

    static std::string Hex(const std::string& text) { return ToHex(text.begin(), text.end()); }
    static std::string AddressOf(unsigned char seed) { return CBase58Address(TestKey(seed).DerivePubKey().GetID()).ToString(); }

    /** A trigger signed by the masternode, with its JSON fields given as raw JSON texts. */
    CGovernanceObject Trigger(const COutPoint& outpoint, const std::string& heightJson, const std::string& addressesJson,
                              const std::string& amountsJson, int64_t nTime = NOW)
    {
        const std::string json = "[[\"trigger\",{\"type\":2,\"event_block_height\":" + heightJson +
                                 ",\"payment_addresses\":" + addressesJson + ",\"payment_amounts\":" + amountsJson + "}]]";
        CGovernanceObject trigger(uint256(), 1, nTime, uint256(), Hex(json));
        trigger.SetMasternodeOutpoint(outpoint);
        EXPECT_TRUE(trigger.Sign(key, key.DerivePubKey()));
        return trigger;
    }
    CGovernanceObject Trigger(const COutPoint& outpoint, int nHeight, const std::string& addresses, const std::string& amounts,
                              int64_t nTime = NOW)
    {
        return Trigger(outpoint, std::to_string(nHeight), "\"" + addresses + "\"", "\"" + amounts + "\"", nTime);
    }
    CGovernanceObject Watchdog(const COutPoint& outpoint, int64_t nTime)
    {
        CGovernanceObject watchdog(uint256(), 1, nTime, uint256(), Hex("[[\"watchdog\",{\"type\":3}]]"));
        watchdog.SetMasternodeOutpoint(outpoint);
        EXPECT_TRUE(watchdog.Sign(key, key.DerivePubKey()));
        return watchdog;
    }

    /** Adds the object through the manager; true when it is stored afterwards. */
    bool Add(CGovernanceObject object)
    {
        g_governanceManager.AddGovernanceObject(object, connman);
        return g_governanceManager.FindObject(object.ComputeHash()) != nullptr;
    }

    /** Gives the stored object n yes (n > 0) or -n no funding votes from newly listed masternodes. */
    void VoteFunding(const uint256& hash, int n, unsigned char fill)
    {
        const int32_t outcome = n >= 0 ? VOTE_OUTCOME_YES : VOTE_OUTCOME_NO;
        for (int i = 0; i < (n >= 0 ? n : -n); ++i) {
            const COutPoint voter = TestOutpoint(static_cast<uint32_t>(100 + i), fill);
            AddMasternode(voter);
            CGovernanceException exception;
            EXPECT_TRUE(g_governanceManager.ProcessVote(nullptr, SignedVote(voter, hash, VOTE_SIGNAL_FUNDING, outcome),
                                                        exception, connman))
                << exception.GetMessage();
        }
    }

    CConnman connman;
    const COutPoint mn = TestOutpoint(1);
};

#endif // VESK_TEST_GOVERNANCE_TRIGGER_FIXTURE_H
