/*
 * Gives governance tests repeatable keys and outpoints, a fixed clock and a masternode list they
 * control. The fixture installs a view whose callbacks read and write the fields of its fake list,
 * so a test changes what governance sees by setting a field, even after the install. Calls made by
 * governance are recorded in the same list for the test to inspect. The view holds a pointer to
 * the list, so it must be reset before the list is destroyed, which TearDown does.
 */
#ifndef VESK_TEST_GOVERNANCE_GOVERNANCE_FIXTURE_H
#define VESK_TEST_GOVERNANCE_GOVERNANCE_FIXTURE_H

#include <consensus/chainparams.h>
#include <governance/masternodeview.h>
#include <governance/vote.h>
#include <key/key.h>
#include <key/pubkey.h>
#include <test/fixtures/key_fixture.h>
#include <util/time.h>

#include <map>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

// The secret is the 32 consecutive byte values after the seed, so the same seed gives the same key
// in every run: seed 7 gives bytes 8 to 39.
inline CKey TestKey(unsigned char seed)
{
    unsigned char secret[32];
    for (int i = 0; i < 32; i++) secret[i] = static_cast<unsigned char>(seed + i + 1);
    CKey key;
    key.SetSecret(secret, secret + 32, true);
    return key;
}

// Every byte of the hash is the fill value, so two outpoints differ if either the index or the
// fill does.
inline COutPoint TestOutpoint(uint32_t n, unsigned char fill = 0x11)
{
    uint256 hash;
    for (unsigned char* p = hash.begin(); p != hash.end(); ++p) *p = fill;
    return COutPoint(hash, n);
}

/** A masternode list the test fills; installed as the governance view for the test's length. */
struct FakeMasternodeList {
    std::map<COutPoint, CPubKey> masternodes;
    // Set by the test on its own; it does not follow the number of masternodes above.
    int nEnabled = 0;
    bool fSyncFinished = false;
    bool fRateChecks = false;
    // Makes noting a vote fail even for a listed masternode.
    bool fNoteFails = false;
    int nLockConfirmations = 0;
    GovernanceCollateralStatus collateral = GovernanceCollateralStatus::UTXO_NOT_FOUND;
    /** The sync stage while it has not finished. */
    int nSyncAsset = 0;
    /** Entries of the list as the vote requests see it; -1: the masternodes above. */
    int nListSize = -1;
    std::vector<std::pair<uint256, CGovernanceVote>> rejected;
    // How many times a vote was noted for each pair of masternode outpoint and hash.
    std::map<std::pair<COutPoint, uint256>, int> noted;
    // Filled by the test and handed over once: taking the hashes leaves this empty.
    std::vector<uint256> dirty;
    std::vector<uint256> forgotten;

    // The callbacks capture this object by pointer, so it must neither move nor be destroyed while
    // the view is installed.
    void Install()
    {
        CGovernanceMasternodeView view;
        view.hasMasternode = [this](const COutPoint& o) { return masternodes.count(o) != 0; };
        view.lookupMasternodeKey = [this](const COutPoint& o, CPubKey& key) {
            auto it = masternodes.find(o);
            if (it == masternodes.end()) return false;
            key = it->second;
            return true;
        };
        view.countEnabled = [this] { return nEnabled; };
        view.noteGovernanceVote = [this](const COutPoint& o, const uint256& h) {
            // A refused note leaves no trace in the counts, so a test can tell it from an accepted
            // one.
            if (fNoteFails || masternodes.count(o) == 0) return false;
            ++noted[{o, h}];
            return true;
        };
        view.checkCollateral = [this](const COutPoint&) { return collateral; };
        view.isSyncFinished = [this] { return fSyncFinished; };
        // A finished sync reports 999 and hides the stage set by the test.
        view.syncAsset = [this] { return fSyncFinished ? 999 : nSyncAsset; };
        // Only a negative size falls back to the real number, so a test can also claim an empty
        // list with 0.
        view.countMasternodes = [this] { return nListSize >= 0 ? nListSize : static_cast<int>(masternodes.size()); };
        view.takeDirtyObjectHashes = [this] {
            std::vector<uint256> taken;
            taken.swap(dirty);
            return taken;
        };
        view.forgetObject = [this](const uint256& h) { forgotten.push_back(h); };
        view.getLockConfirmations = [this](const uint256&) { return nLockConfirmations; };
        view.rateChecksOn = [this] { return fRateChecks; };
        view.addRejectedVote = [this](const uint256& h, const CGovernanceVote& v) { rejected.emplace_back(h, v); };
        view.listMasternodes = [this] {
            std::vector<COutPoint> outpoints;
            for (const auto& entry : masternodes) outpoints.push_back(entry.first);
            return outpoints;
        };
        // A fake list view, not the wiring: each case chooses the masternodes governance sees.
        SetGovernanceMasternodeView(view);
    }
};

/** Signing contexts, the main network, a fixed clock and the fake list. */
class GovernanceTest : public EllipticCurveTest
{
protected:
    static constexpr int64_t NOW = 1700000000;

    void SetUp() override
    {
        SelectChainParams("main");
        SetMockedTime(NOW);
        list.Install();
    }
    // Runs before the members are destroyed, so the view is gone while the list it points to still
    // exists.
    void TearDown() override
    {
        ResetGovernanceMasternodeView();
        SetMockedTime(0);
    }

    /** A signed vote of the masternode (listed under its key by AddMasternode). */
    CGovernanceVote SignedVote(const COutPoint& outpoint, const uint256& parent, int32_t signal, int32_t outcome,
                               int64_t nTime = NOW)
    {
        CGovernanceVote vote(outpoint, parent, signal, outcome);
        // The time is set before signing, so nothing in the vote changes after its signature is
        // made.
        vote.nTime = nTime;
        EXPECT_TRUE(vote.Sign(key, key.DerivePubKey()));
        return vote;
    }
    // Each masternode is listed under the fixture's one key, so votes for different outpoints can
    // all be signed with it. A test that wants an unlisted voter signs without calling this.
    void AddMasternode(const COutPoint& outpoint) { list.masternodes[outpoint] = key.DerivePubKey(); }

    CKey key = TestKey(7);
    FakeMasternodeList list;
};

#endif // VESK_TEST_GOVERNANCE_GOVERNANCE_FIXTURE_H
