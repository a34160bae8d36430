#include <masternode/vpos.h>
#include <masternode/vposminer.h>

#include <app/vposreserve.h>
#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <consensus/merkle.h>
#include <consensus/subsidy.h>
#include <consensus/validation.h>
#include <init/init.h>
#include <key/key.h>
#include <key/messagesigner.h>
#include <masternode/mnhooks.h>
#include <masternode/mnman.h>
#include <mining/blockassembler.h>
#include <node/blockindexes.h>
#include <node/chainstate.h>
#include <node/vposstate.h>
#include <primitives/hash.h>
#include <script/standard.h>
#include <test/fixtures/environment.h>
#include <test/fixtures/key_fixture.h>
#include <test/fixtures/log_capture.h>
#include <storage/blocktree.h>
#include <util/strencodings.h>
#include <util/time.h>
#include <util/ui_interface.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr int64_t LOOP_START = 1800000000; // seconds
constexpr int32_t PUSH = 540;

/** A collateral key nobody signs with: any bytes with a compressed-key header. */
CPubKey FakeCollateralKey(int n)
{
    std::vector<unsigned char> bytes(33, 0);
    bytes[0] = 2;
    bytes[1] = static_cast<unsigned char>(n);
    bytes[2] = static_cast<unsigned char>(n >> 8);
    bytes[3] = 0x5a;
    return CPubKey(bytes);
}

uint256 HashOf(int n)
{
    const std::string text = "collateral" + std::to_string(n);
    return DoubleSha256(text.begin(), text.end());
}

/**
 * An active chain of entries only, from a little below the VPOS start to nTip; each block 30 s
 * after its parent. The masternode list, the payee records and the rotation state are emptied
 * around each test; the data sync and the collateral rule answer through the production hooks.
 */
class VposTest : public EllipticCurveTestOf<UtilEnvironmentTest>
{
protected:
    void SetUp() override
    {
        UtilEnvironmentTest::SetUp();
        SelectChainParams("main");
        ResetVposState();
        ResetVposSelectionForTesting();
        mnodeman.ClearList();
        {
            LockGuard<Mutex> lock(g_masternodePayeeMutex);
            g_mapMasternodePayee.clear();
        }
        {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            m_savedLocalStart = g_nLocalStartSavePayeeHeight;
            g_nLocalStartSavePayeeHeight = g_nDefaultSavePayeeHeight;
        }
        CVposHooks hooks;
        hooks.isSynced = [this] { return m_synced; };
        hooks.officialMasternodes = [this] { return m_official; };
        hooks.checkCollateral = [this](const COutPoint& outpoint, int& nHeightRet) {
            const auto it = m_collateral.find(outpoint);
            if (it == m_collateral.end()) return 1;
            if (it->second.first == 0) nHeightRet = it->second.second;
            return it->second.first;
        };
        hooks.localMasternodeKey = [this](CKey& key, CPubKey& pubKey) {
            if (!m_localKey.IsValid()) return false;
            key = m_localKey;
            pubKey = m_localKey.DerivePubKey();
            return true;
        };
        SetVposHooks(hooks);
        for (int i = 0; i < 12; i++) {
            unsigned char secret[32];
            for (int b = 0; b < 32; b++) secret[b] = static_cast<unsigned char>(0x21 + i + b);
            m_keys[i].SetSecret(secret, secret + 32, true);
        }
    }
    void TearDown() override
    {
        SetVposHooks(CVposHooks());
        SetVposSelector({});
        SetSporkValueLookup({});
        mnodeman.ClearList();
        {
            LockGuard<Mutex> lock(g_masternodePayeeMutex);
            g_mapMasternodePayee.clear();
        }
        {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            chainActive.SetTipIndex(nullptr);
            g_nLocalStartSavePayeeHeight = m_savedLocalStart;
        }
        ResetVposState();
        ResetVposSelectionForTesting();
        SetMockedTime(0);
        UtilEnvironmentTest::TearDown();
    }

    static uint32_t BlockTime(int nHeight) { return static_cast<uint32_t>(LOOP_START + 30LL * (nHeight - g_nStartVPOSHeight)); }

    /** nTimeBase moves every block time (an early one keeps the version-bits walk short). */
    void ChainUpTo(int nTip, int nLength = 120, int64_t nTimeBase = 0)
    {
        m_entries.assign(static_cast<size_t>(nLength), CBlockIndex());
        for (int i = 0; i < nLength; i++) {
            CBlockIndex& e = m_entries[static_cast<size_t>(i)];
            e.nHeight = nTip - nLength + 1 + i;
            e.nTime = static_cast<uint32_t>(BlockTime(e.nHeight) + nTimeBase);
            e.pprev = i ? &m_entries[static_cast<size_t>(i - 1)] : nullptr;
        }
        LockGuard<RecursiveMutex> lock(g_chainLock);
        chainActive.SetTipIndex(&m_entries.back());
    }

    /**
     * A listed masternode n with masternode key m_keys[n % 12], a payee record last paid at
     * nPaidHeight (none when negative) and a good collateral mined at nCollateralHeight.
     */
    COutPoint AddMasternode(int n, int nPaidHeight, int nCollateralHeight, const CPubKey& collateralKey = CPubKey())
    {
        const COutPoint outpoint(HashOf(n), 0);
        const CPubKey collateral = collateralKey.IsValid() ? collateralKey : FakeCollateralKey(n);
        CMasternode mn(CNetworkEndpoint(), outpoint, collateral, m_keys[n % 12].DerivePubKey(), 70210);
        mnodeman.Add(mn);
        if (nPaidHeight >= 0) {
            LockGuard<Mutex> lock(g_masternodePayeeMutex);
            g_mapMasternodePayee[VposPayeeKey(collateral)] = CMasternodePayee_IndexValue(nPaidHeight, BlockTime(nPaidHeight), 1);
        }
        m_collateral[outpoint] = {0, nCollateralHeight};
        return outpoint;
    }

    std::map<COutPoint, CMasternode> Eligible(int nHeight, bool fOfficial)
    {
        MasternodePayeeMap payees;
        CopyMasternodePayeeMap(payees);
        std::map<COutPoint, CMasternode> result;
        mnodeman.GetFullMasternodeData(result, payees, nHeight, fOfficial);
        return result;
    }

    struct Selection {
        VposProducerList producers;
        bool fClear = false;
        int32_t nResult = VPOS_KEEP_CURRENT;
        int32_t nIndex = VPOS_KEEP_CURRENT;
        int64_t nStart = VPOS_KEEP_CURRENT;
    };
    Selection Select(int nHeight, bool fForce, int32_t nType = VPOS_SELECT_GENERAL, bool fOfficial = false)
    {
        Selection s;
        SelectMasterNodeByPayee(nHeight, BlockTime(nHeight), BlockTime(nHeight - 30), fOfficial, fForce, s.producers, s.fClear,
                                s.nResult, s.nIndex, s.nStart, false, g_nMasternodeVPosCount, nType, false);
        return s;
    }

    /** Nine producers with keys m_keys[0..8], their collateral mined nCollateralHeight, as the current loop. */
    void StoreLoop(int nCollateralHeight, int32_t nResult = 1)
    {
        VposProducerList producers;
        for (int i = 0; i < 9; i++) {
            auto mn = std::make_shared<CMasternode>(CNetworkEndpoint(), COutPoint(HashOf(i), 0), FakeCollateralKey(i),
                                                    m_keys[i].DerivePubKey(), 70210);
            mn->nLockedTxHeight = nCollateralHeight;
            producers.push_back(mn);
        }
        SetVposSelectionResult(producers, true, nResult, -2, LOOP_START * 1000);
        LockGuard<RecursiveMutex> lock(g_vposSelectionLock);
        g_nPushForwardTime = PUSH;
    }

    /** A VPOS block at the time, signed by producer n of the loop with the nonce. */
    CBlock SignedBlock(uint32_t nTime, int nProducer, uint32_t nNonce)
    {
        CBlock block;
        CMutableTransaction coinbase;
        coinbase.vin.resize(1);
        coinbase.vout.resize(1);
        coinbase.vout[0].nValue = 1;
        block.vtx.emplace_back(coinbase);
        block.nTime = nTime;
        block.nBits = 0;
        block.nNonce = nNonce;
        CMasternode mn(CNetworkEndpoint(), COutPoint(), FakeCollateralKey(nProducer), m_keys[nProducer].DerivePubKey(), 70210);
        m_localKey = m_keys[nProducer];
        EXPECT_TRUE(SignVposCoinbase(block, &m_entries.back(), mn));
        return block;
    }

    bool m_synced = true;
    std::vector<COutPoint> m_official;
    std::map<COutPoint, std::pair<int, int>> m_collateral; // error code, collateral height
    CKey m_keys[12];
    CKey m_localKey;
    std::vector<CBlockIndex> m_entries;
    int m_savedLocalStart = 0;
};

// ---- Eligibility ------------------------------------------------------------------------

TEST_F(VposTest, EligibilityFollowsPaymentAgeCollateralAndMode)
{
    const int H = g_nStartVPOSHeight + 100;
    ChainUpTo(H);
    // 259200 s of collateral age is 8640 blocks of 30 s: that age itself is not enough.
    struct Case {
        const char* name;
        int nPaidAgo;
        int nCollateralAgo;
        int nCollateralError;
        bool fOfficial;
        bool fEligible;
    } cases[] = {
        {"paid 9999 blocks ago is checked", 9999, 9000, 0, false, true},
        {"paid 10000 blocks ago is old", 10000, 9000, 0, false, false},
        {"collateral age exactly the minimum", 100, 8640, 0, false, false},
        {"collateral age one block more", 100, 8641, 0, false, true},
        {"bad collateral", 100, 9000, 2, false, false},
        {"official mode skips the age", 100, 10, 0, true, true},
        {"official mode skips the payment age", 20000, 10, 0, true, true},
        {"official mode still needs the collateral", 100, 9000, 3, true, false},
    };
    for (const Case& c : cases) {
        mnodeman.ClearList();
        {
            LockGuard<Mutex> lock(g_masternodePayeeMutex);
            g_mapMasternodePayee.clear();
        }
        const COutPoint outpoint = AddMasternode(1, H - c.nPaidAgo, H - c.nCollateralAgo);
        m_collateral[outpoint].first = c.nCollateralError;
        const auto result = Eligible(H, c.fOfficial);
        EXPECT_EQ(result.count(outpoint), c.fEligible ? 1u : 0u) << c.name;
        if (c.fEligible) {
            EXPECT_EQ(result.at(outpoint).nLockedTxHeight, H - c.nCollateralAgo) << c.name;
        }
    }
}

TEST_F(VposTest, EligibilityNeedsAPayeeRecordAndKeepsTheGreaterOutpointOfASharedKey)
{
    const int H = g_nStartVPOSHeight + 100;
    ChainUpTo(H);
    AddMasternode(1, -1, H - 9000); // never paid
    const CPubKey shared = FakeCollateralKey(77);
    const COutPoint a = AddMasternode(2, H - 10, H - 9000, shared);
    const COutPoint b = AddMasternode(3, H - 10, H - 9000, shared);
    const COutPoint greater = std::max(a, b);
    const auto result = Eligible(H, false);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result.begin()->first, greater);
}

TEST_F(VposTest, EligibilityLogsTheFirstNineMissingPayeesAlwaysAndTheRestUnderVposinfo)
{
    const int H = g_nStartVPOSHeight + 100;
    ChainUpTo(H);
    {
        LockGuard<Mutex> lock(g_masternodePayeeMutex);
        for (int i = 0; i < 12; i++) g_mapMasternodePayee[VposPayeeKey(FakeCollateralKey(500 + i))] = CMasternodePayee_IndexValue(H - 5, 0, 1);
    }
    std::string text;
    {
        CConsoleLogCapture capture;
        Eligible(H, false);
        text = capture.Finish();
    }
    EXPECT_EQ(CountOccurrences(text, "VPOS_Warning:payee("), 9u);
    EXPECT_EQ(CountOccurrences(text, "VPOS_Warning:extra payee("), 0u);
    {
        CConsoleLogCapture capture({"vposinfo"});
        Eligible(H, false);
        text = capture.Finish();
    }
    EXPECT_EQ(CountOccurrences(text, "VPOS_Warning:extra payee("), 3u);
    EXPECT_NE(text.find("old masternode count:0,pay not found count:12"), std::string::npos);
}

// ---- Scores and shuffle -----------------------------------------------------------------

TEST(VposScoreTest, ScoreAndShuffleAreBitExact)
{
    std::vector<unsigned char> bytes(33);
    bytes[0] = 2;
    for (int i = 1; i < 33; i++) bytes[i] = static_cast<unsigned char>(i);
    const auto score = VposCandidateScore(CPubKey(bytes), 1700000000);
    EXPECT_EQ(ToHex(score.begin(), score.end()), "4816e285c1d2668d316ed5dd4c8f4bf3370689c44983b031a7fb3afea699bdc9");

    struct Case {
        size_t n;
        uint32_t t;
        std::vector<int> expected;
    } cases[] = {
        {7, 1700000000, {6, 3, 4, 2, 0, 1, 5}},
        {5, 0, {0, 1, 2, 4, 3}},
        {12, 0xFFFFFFFF, {11, 6, 2, 1, 4, 5, 3, 8, 9, 0, 10, 7}},
        {0, 5, {}},
    };
    for (const Case& c : cases) {
        std::vector<int> items;
        for (size_t i = 0; i < c.n; i++) items.push_back(static_cast<int>(i));
        VposShuffle(items, c.t);
        EXPECT_EQ(items, c.expected) << c.n << " items, seed " << c.t;
    }
}

// ---- Selection --------------------------------------------------------------------------

TEST_F(VposTest, GeneralSelectionSplitsByPaymentDistance)
{
    const int H = g_nStartVPOSHeight + 98; // a multiple of 9
    ASSERT_EQ(H % 9, 0);
    ChainUpTo(H);
    // N = 10, half 5: paid at most 5 blocks ago is L1, at most 10 is L2, longer is L3.
    std::set<COutPoint> l1, l2, l3;
    for (int i = 0; i < 4; i++) l1.insert(AddMasternode(i, H - 1 - i, H - 9000));
    for (int i = 4; i < 7; i++) l2.insert(AddMasternode(i, H - 2 - i, H - 9000)); // 6..8 blocks ago
    for (int i = 7; i < 10; i++) l3.insert(AddMasternode(i, H - 20 - i, H - 9000));
    const Selection s = Select(H, false);
    EXPECT_EQ(s.nResult, 1);
    EXPECT_EQ(s.nIndex, -2);
    EXPECT_EQ(s.nStart, static_cast<int64_t>(BlockTime(H)) * 1000);
    ASSERT_EQ(s.producers.size(), 9u);
    // 3.6, 2.7, 2.7 truncate to 3, 2, 2; the two left over go to L1 and L2, in list order.
    int n1 = 0, n2 = 0, n3 = 0;
    for (size_t i = 0; i < s.producers.size(); i++) {
        const COutPoint& o = s.producers[i]->vin.prevout;
        const int group = l1.count(o) ? 1 : (l2.count(o) ? 2 : (l3.count(o) ? 3 : 0));
        EXPECT_EQ(group, i < 4 ? 1 : (i < 7 ? 2 : 3)) << "position " << i;
        n1 += group == 1;
        n2 += group == 2;
        n3 += group == 3;
    }
    EXPECT_EQ(n1, 4);
    EXPECT_EQ(n2, 3);
    EXPECT_EQ(n3, 2);
    EXPECT_EQ(GetLastSelectMasterNodeHeight(), H);
}

TEST_F(VposTest, SelectionFailsWithTooFewCandidates)
{
    const int H = g_nStartVPOSHeight + 98;
    ChainUpTo(H);
    Selection none = Select(H, true);
    EXPECT_EQ(none.nResult, -1);
    EXPECT_TRUE(none.producers.empty());

    AddMasternode(1, H - 3, H - 9000);
    AddMasternode(2, H - 300, H - 9000);
    const Selection two = Select(H, true);
    EXPECT_EQ(two.nResult, -1);
    EXPECT_TRUE(two.producers.empty());
}

TEST_F(VposTest, RegularSelectionsHappenOnMultiplesOfNineOnce)
{
    const int H = g_nStartVPOSHeight + 30;
    ChainUpTo(H);
    for (int i = 0; i < 12; i++) AddMasternode(i, g_nStartVPOSHeight - 100 - i, g_nStartVPOSHeight - 9000);
    struct Step {
        int nHeight;
        bool fSelects;
    } steps[] = {
        {g_nStartVPOSHeight - 1, true}, // 1092825 = 9 x 121425
        {g_nStartVPOSHeight, false},
        {g_nStartVPOSHeight + 7, false},
        {g_nStartVPOSHeight + 8, true}, // 1092834
        {g_nStartVPOSHeight + 8, false}, // the same height again after a reorganisation
    };
    for (const Step& step : steps) {
        const Selection s = Select(step.nHeight, false);
        EXPECT_EQ(s.nResult == 1, step.fSelects) << step.nHeight;
        EXPECT_EQ(s.producers.size(), step.fSelects ? 9u : 0u) << step.nHeight;
    }
}

TEST_F(VposTest, SelectionWaitsForSyncAndHistory)
{
    const int H = g_nStartVPOSHeight + 98;
    ChainUpTo(H);
    for (int i = 0; i < 9; i++) AddMasternode(i, H - 100, H - 9000);

    // Not synced with an empty loop: nothing changes.
    m_synced = false;
    Selection s = Select(H, true);
    EXPECT_EQ(s.nResult, VPOS_KEEP_CURRENT);
    EXPECT_FALSE(s.fClear);
    // Not synced with a loop: the loop is cleared and the result reset.
    StoreLoop(H - 9000);
    s = Select(H, true);
    EXPECT_EQ(s.nResult, 0);
    EXPECT_TRUE(s.fClear);
    EXPECT_TRUE(s.producers.empty());

    // Synced but with too short a payee history of our own.
    m_synced = true;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        g_nLocalStartSavePayeeHeight = H - 9999;
    }
    s = Select(H, true);
    EXPECT_EQ(s.nResult, VPOS_KEEP_CURRENT);
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        g_nLocalStartSavePayeeHeight = H - 10000;
    }
    s = Select(H, true);
    EXPECT_EQ(s.nResult, 1);
}

TEST_F(VposTest, PayeeRecordAboveTheHeightCountsAsJustPaid)
{
    const int H = g_nStartVPOSHeight + 98;
    ChainUpTo(H);
    // Three paid long ago, one "paid" above the height (a record a reorganisation left).
    // As just paid it takes one of the C = 3 places of L1 rather than crowding out L3.
    std::set<COutPoint> old;
    for (int i = 0; i < 3; i++) old.insert(AddMasternode(i, H - 500 - i, H - 9000));
    const COutPoint ahead = AddMasternode(3, H + 5, H - 9000);
    Selection s;
    SelectMasterNodeByPayee(H, BlockTime(H), BlockTime(H), false, true, s.producers, s.fClear, s.nResult, s.nIndex, s.nStart,
                            false, 3, VPOS_SELECT_GENERAL, false);
    // N = 4, half 2: L1 = {ahead}, L3 = the three old ones; nP1 = 0, nP3 = 2, the one left over goes to L1.
    ASSERT_EQ(s.producers.size(), 3u);
    EXPECT_EQ(s.producers[0]->vin.prevout, ahead);
    EXPECT_EQ(old.count(s.producers[1]->vin.prevout), 1u);
    EXPECT_EQ(old.count(s.producers[2]->vin.prevout), 1u);
}

TEST_F(VposTest, OfficialOnlyRoundWithoutOfficialMasternodesSelectsGenerally)
{
    const int H = g_nStartVPOSHeight + 100;
    ChainUpTo(H);
    for (int i = 0; i < 9; i++) AddMasternode(i, H - 100, H - 9000);
    const Selection s = Select(H, true, VPOS_SELECT_OFFICIAL_ONLY, true);
    EXPECT_EQ(s.nResult, 1);
    EXPECT_EQ(s.producers.size(), 9u);

    // With an official list, only its listed members are taken.
    m_official = {COutPoint(HashOf(2), 0), COutPoint(HashOf(5), 0), COutPoint(HashOf(99), 0)};
    const Selection o = Select(H, true, VPOS_SELECT_OFFICIAL_ONLY, true);
    EXPECT_EQ(o.nResult, -1); // two found, fewer than three
    ASSERT_EQ(o.producers.size(), 2u);
    std::set<COutPoint> got{o.producers[0]->vin.prevout, o.producers[1]->vin.prevout};
    EXPECT_EQ(got, (std::set<COutPoint>{m_official[0], m_official[1]}));
}

// ---- Block check ------------------------------------------------------------------------

TEST_F(VposTest, BlockCheckFollowsTheSlotGridKeyTimeAndNonce)
{
    const int H = g_nStartVPOSHeight + 100;
    ChainUpTo(H);
    const int nCollateral = H - 20000; // active 600000 s at the block's height
    StoreLoop(nCollateral);
    const uint32_t S = static_cast<uint32_t>(LOOP_START);
    struct Case {
        const char* name;
        uint32_t nTime;
        int nProducer;
        uint32_t nNonce;
        int64_t nClockAhead; // clock minus block time
        const char* reason; // nullptr: passes
    } cases[] = {
        {"slot 0", S + 585, 0, 259201, 0, nullptr},
        {"slot -1", S + 569, 0, 259201, 0, "bad-index"},
        {"slot 10 is index 1", S + 870, 1, 259201, 0, nullptr},
        {"another producer's slot", S + 585, 1, 259201, 0, "bad-blockaddress"},
        {"60 s ahead", S + 585, 0, 259201, -60, nullptr},
        {"61 s ahead", S + 585, 0, 259201, -61, "bad-nTime"},
        {"nonce at the minimum", S + 585, 0, 259200, 0, "bad-nNonce"},
        {"nonce above the real active time", S + 585, 0, 600001, 0, "bad-nNonce"},
        {"nonce equal to the active time", S + 585, 0, 600000, 0, nullptr},
    };
    for (const Case& c : cases) {
        CBlock block = SignedBlock(c.nTime, c.nProducer, c.nNonce);
        SetMockedTime(static_cast<int64_t>(c.nTime) + c.nClockAhead);
        CValidationState state;
        LockGuard<RecursiveMutex> lock(g_vposSelectionLock);
        const bool fOk = CheckVPOSBlock(block, state, H, true);
        EXPECT_EQ(fOk, c.reason == nullptr) << c.name << ": " << state.GetRejectReason();
        if (c.reason) {
            int32_t nScore = 0;
            EXPECT_EQ(state.GetRejectReason(), c.reason) << c.name;
            EXPECT_TRUE(state.IsInvalid(nScore)) << c.name;
            EXPECT_EQ(nScore, 100) << c.name;
            EXPECT_EQ(state.GetRejectCode(), 16u) << c.name;
            EXPECT_TRUE(state.CorruptionPossible()) << c.name;
        }
    }
}

TEST_F(VposTest, BlockCheckRefusesBadRecordsBeforeLookingAtTheLoop)
{
    const int H = g_nStartVPOSHeight + 100;
    ChainUpTo(H);
    StoreLoop(H - 20000);
    const uint32_t t = static_cast<uint32_t>(LOOP_START + 585);
    SetMockedTime(t);
    const auto check = [&](const CBlock& block) {
        CValidationState state;
        LockGuard<RecursiveMutex> lock(g_vposSelectionLock);
        EXPECT_FALSE(CheckVPOSBlock(block, state, H, false));
        EXPECT_TRUE(state.CorruptionPossible());
        return state.GetRejectReason();
    };

    CBlock bits = SignedBlock(t, 0, 259201);
    bits.nBits = 0x1d00ffff;
    EXPECT_EQ(check(bits), "bad-nBits");

    CBlock flipped = SignedBlock(t, 0, 259201);
    ASSERT_EQ(flipped.vtx[0].vout[0].vReserve.size(), 95u);
    CMutableTransaction tx(flipped.vtx[0]);
    tx.vout[0].vReserve[12] ^= 0x01; // inside the key id: the signature no longer matches
    flipped.vtx[0] = CTransaction(tx);
    EXPECT_EQ(check(flipped), "bad-signature");

    CBlock shortRecord = SignedBlock(t, 0, 259201);
    tx = CMutableTransaction(shortRecord.vtx[0]);
    tx.vout[0].vReserve.resize(30);
    shortRecord.vtx[0] = CTransaction(tx);
    EXPECT_EQ(check(shortRecord), "bad-vReserve");

    CBlock wrongTag = SignedBlock(t, 0, 259201);
    tx = CMutableTransaction(wrongTag.vtx[0]);
    tx.vout[0].vReserve[4] = 'x';
    wrongTag.vtx[0] = CTransaction(tx);
    EXPECT_EQ(check(wrongTag), "bad-vReserve");

    CBlock noOutputs = SignedBlock(t, 0, 259201);
    tx = CMutableTransaction(noOutputs.vtx[0]);
    tx.vout.clear();
    noOutputs.vtx[0] = CTransaction(tx);
    EXPECT_EQ(check(noOutputs), "bad-vReserve");
}

TEST_F(VposTest, BlockCheckAgainstEmptyLoopsAndBeforeSync)
{
    const int H = g_nStartVPOSHeight + 100;
    ChainUpTo(H);
    // Any correctly signed block, far outside its slot and with a low nonce.
    CBlock block = SignedBlock(static_cast<uint32_t>(LOOP_START + 569), 3, 5);
    SetMockedTime(LOOP_START + 569);
    const auto passes = [&](std::string* reason = nullptr) {
        CValidationState state;
        LockGuard<RecursiveMutex> lock(g_vposSelectionLock);
        const bool f = CheckVPOSBlock(block, state, H, false);
        if (reason) *reason = state.GetRejectReason();
        return f;
    };
    EXPECT_TRUE(passes()); // no selection yet: result 0 with an empty loop

    SetVposSelectionResult({}, true, -1, -2, LOOP_START * 1000);
    std::string reason;
    EXPECT_FALSE(passes(&reason));
    EXPECT_EQ(reason, "bad-mnSize");

    StoreLoop(H - 20000);
    EXPECT_FALSE(passes(&reason));
    m_synced = false;
    EXPECT_TRUE(passes());
}

// ---- Producer ---------------------------------------------------------------------------

TEST_F(VposTest, SignedCoinbaseCarriesTheRecordAndNeedsTheSlotsKey)
{
    const int H = g_nStartVPOSHeight + 100;
    ChainUpTo(H);
    CBlock block = SignedBlock(static_cast<uint32_t>(LOOP_START), 4, 0);
    const CTransaction& coinbase = block.vtx[0];
    EXPECT_EQ(coinbase.vin[0].scriptSig, CScript() << (H + 1) << OP_0);
    EXPECT_EQ(block.hashMerkleRoot, ComputeBlockMerkleRoot(block));
    std::vector<unsigned char> keyId, sig, tag;
    uint16_t nVersion = 0;
    std::string strSigned;
    ASSERT_TRUE(ParseVposReserve(coinbase.vout[0].vReserve, keyId, sig, tag, nVersion, strSigned));
    EXPECT_EQ(std::string(tag.begin(), tag.end()), "vpos");
    EXPECT_EQ(nVersion, 1);
    const CKeyID expected = m_keys[4].DerivePubKey().GetID();
    EXPECT_EQ(keyId, std::vector<unsigned char>(expected.begin(), expected.end()));
    std::string strError;
    EXPECT_TRUE(CMessageSignature::VerifyMessage(expected, sig, strSigned, strError)) << strError;

    // The local key is not the slot masternode's: nothing is signed.
    CBlock other;
    CMutableTransaction cb;
    cb.vin.resize(1);
    cb.vout.resize(1);
    other.vtx.emplace_back(cb);
    const CMasternode slotHolder(CNetworkEndpoint(), COutPoint(), FakeCollateralKey(5), m_keys[5].DerivePubKey(), 70210);
    m_localKey = m_keys[6];
    EXPECT_FALSE(SignVposCoinbase(other, &m_entries.back(), slotHolder));
    m_localKey = CKey();
    EXPECT_FALSE(SignVposCoinbase(other, &m_entries.back(), slotHolder));
}

TEST(VposSlotTest, ProducerWindowsMatchTheSlotGrid)
{
    const int64_t S = LOOP_START;
    // Producer 2 of 9 owns window 3 (q = 2) at S + 540 + 90 and comes back nine slots later.
    for (const int64_t t : {S + 630, S + 900}) {
        const VposSlot slot = ComputeVposSlot(static_cast<uint32_t>(t), S * 1000, PUSH, 9);
        ASSERT_TRUE(slot.fValid);
        EXPECT_EQ(slot.nIndex, 2);
        EXPECT_EQ(slot.nSlotStartMs, t * 1000);
        EXPECT_TRUE(IsInProduceWindow(slot.nSlotStartMs, t * 1000 + 499, 1));
        EXPECT_FALSE(IsInProduceWindow(slot.nSlotStartMs, t * 1000 + 501, 1));
        // The first block of a new loop may come anywhere in the window.
        EXPECT_TRUE(IsInProduceWindow(slot.nSlotStartMs, t * 1000 + 20000, -2));
    }
    EXPECT_FALSE(ComputeVposSlot(static_cast<uint32_t>(S + 569), S * 1000, PUSH, 9).fValid);
    EXPECT_TRUE(ComputeVposSlot(static_cast<uint32_t>(S + 570), S * 1000, PUSH, 9).fValid);
    EXPECT_FALSE(ComputeVposSlot(static_cast<uint32_t>(S + 900), S * 1000, PUSH, 0).fValid);
}

TEST_F(VposTest, ProducerAndCheckAgreeOnEverySlot)
{
    const int H = g_nStartVPOSHeight + 100;
    ChainUpTo(H);
    StoreLoop(H - 20000);
    for (int64_t t = LOOP_START + 570; t < LOOP_START + 570 + 9 * 30 * 2; t += 7) {
        const VposSlot slot = ComputeVposSlot(static_cast<uint32_t>(t), LOOP_START * 1000, PUSH, 9);
        ASSERT_TRUE(slot.fValid) << t;
        EXPECT_LE(slot.nSlotStartMs, t * 1000);
        EXPECT_GT(slot.nSlotStartMs + 30000, t * 1000);
        CBlock block = SignedBlock(static_cast<uint32_t>(t), slot.nIndex, 300000);
        SetMockedTime(t);
        CValidationState state;
        LockGuard<RecursiveMutex> lock(g_vposSelectionLock);
        EXPECT_TRUE(CheckVPOSBlock(block, state, H, false)) << "time S+" << t - LOOP_START << ": " << state.GetRejectReason();
    }
}

TEST_F(VposTest, CandidateAtTheVposHeightPaysTheListedLocalMasternode)
{
    const int H = g_nStartVPOSHeight + 100;
    // Times before any deployment's start, and enough blocks for a version-bits period.
    ChainUpTo(H, 5000, -LOOP_START + 1000000);
    InstallVposProduction();
    const COutPoint local = AddMasternode(4, H - 10, H - 20000);
    COutPoint localOutpoint; // null until the local masternode is there
    CMasternodeRecordHooks hooks;
    hooks.localMasternode = [&](COutPoint& outpoint, CPubKey& pubKey) {
        outpoint = localOutpoint;
        pubKey = m_keys[4].DerivePubKey();
        return !localOutpoint.IsNull();
    };
    SetMasternodeRecordHooks(hooks);
    const CScript ignored = CScript() << OP_TRUE;

    EXPECT_FALSE(CreateNewBlock(Params(), ignored)) << "no local masternode";
    localOutpoint = COutPoint(HashOf(404), 0);
    EXPECT_FALSE(CreateNewBlock(Params(), ignored)) << "local masternode not listed";

    localOutpoint = local;
    std::unique_ptr<CBlockCandidate> candidate = CreateNewBlock(Params(), ignored);
    SetMasternodeRecordHooks(CMasternodeRecordHooks());
    UninstallVposProduction();
    ASSERT_TRUE(candidate);
    const CBlock& block = candidate->block;
    EXPECT_EQ(block.nBits, 0u);
    EXPECT_EQ(block.nNonce, 0u);
    ASSERT_EQ(block.vtx.size(), 1u);
    EXPECT_EQ(block.vtx[0].vout[0].scriptPubKey, BuildScriptForDestination(FakeCollateralKey(4).GetID()));
    EXPECT_EQ(block.vtx[0].vout[0].nValue, CalcVposBlockSubsidy(H, Params().GetConsensus(), false));
}

// ---- Re-selection -----------------------------------------------------------------------

TEST_F(VposTest, ReselectionCountsTimeoutsAndMovesTheScoreBlockBack)
{
    const int h = g_nStartVPOSHeight + 100;
    ChainUpTo(h);
    std::vector<VposSelectionRequest> requests;
    SetVposSelector([&](const VposSelectionRequest& r, VposSelectionResult& out) {
        requests.push_back(r);
        out.nResult = 1;
        return 1;
    });
    const int64_t tip = BlockTime(h);
    VposReselectMemory memory;
    struct Step {
        int64_t nAge;
        VposReselectOutcome outcome;
        int32_t nCount;
        int nScoreHeight; // of the new request, when one is made
        int32_t nMode;
    } steps[] = {
        {600, VposReselectOutcome::OnTime, 0, 0, 0},
        {601, VposReselectOutcome::Selected, 1, h - 30, VPOS_SELECT_GENERAL},
        {1199, VposReselectOutcome::AlreadyHandled, 1, 0, 0},
        {1200, VposReselectOutcome::Selected, 2, h - 60, VPOS_SELECT_GENERAL},
        {1800, VposReselectOutcome::Selected, 3, h - 90, VPOS_SELECT_OFFICIAL_ONLY},
        {100, VposReselectOutcome::OnTime, 0, 0, 0},
    };
    for (const Step& step : steps) {
        const size_t nBefore = requests.size();
        EXPECT_EQ(VposReselectPass(memory, tip + step.nAge), step.outcome) << step.nAge;
        {
            LockGuard<RecursiveMutex> lock(g_vposSelectionLock);
            EXPECT_EQ(g_nTimeoutCount, step.nCount) << step.nAge;
        }
        if (step.outcome != VposReselectOutcome::Selected) {
            EXPECT_EQ(requests.size(), nBefore) << step.nAge;
            continue;
        }
        ASSERT_EQ(requests.size(), nBefore + 1) << step.nAge;
        const VposSelectionRequest& r = requests.back();
        EXPECT_TRUE(r.fForce);
        EXPECT_TRUE(r.fTimeoutReselect);
        EXPECT_EQ(r.nHeight, h);
        EXPECT_EQ(r.nMode, step.nMode) << step.nAge;
        EXPECT_EQ(r.nCount, g_nMasternodeVPosCount);
        EXPECT_EQ(r.nScoreTime, BlockTime(step.nScoreHeight)) << step.nAge;
        EXPECT_EQ(r.nForwardTime, BlockTime(h - 18)) << step.nAge;
    }
}

TEST_F(VposTest, ReselectionFollowsTheSporkAndPollsBelowTheStart)
{
    ChainUpTo(g_nStartVPOSHeight - 1);
    VposReselectMemory memory;
    EXPECT_EQ(VposReselectPass(memory, BlockTime(g_nStartVPOSHeight) + 5000), VposReselectOutcome::BelowStart);

    const int h = g_nStartVPOSHeight + 100;
    ChainUpTo(h);
    std::vector<VposSelectionRequest> requests;
    SetVposSelector([&](const VposSelectionRequest& r, VposSelectionResult& out) {
        requests.push_back(r);
        out.nResult = 1;
        return 1;
    });
    int64_t nSpork = 10928263; // height 1092826, three official producers
    SetSporkValueLookup([&](int id) -> std::optional<int64_t> {
        if (id != SPORK_6_VPOS_ENABLED) return std::nullopt;
        return nSpork;
    });
    EXPECT_EQ(VposReselectPass(memory, BlockTime(h) + 601), VposReselectOutcome::Selected);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].nMode, VPOS_SELECT_OFFICIAL);
    EXPECT_EQ(requests[0].nCount, 3);
    EXPECT_EQ(requests[1].nMode, VPOS_SELECT_GENERAL_AFTER_OFFICIAL);
    EXPECT_EQ(requests[1].nCount, 6);
    EXPECT_TRUE(requests[1].fLast);

    // A count of 0 and a value too short to split select nothing.
    for (const int64_t bad : {int64_t{10928260}, int64_t{7}}) {
        nSpork = bad;
        requests.clear();
        memory = VposReselectMemory();
        SetVposTimeoutCount(0);
        EXPECT_EQ(VposReselectPass(memory, BlockTime(h) + 601), VposReselectOutcome::RefusedSpork) << bad;
        EXPECT_TRUE(requests.empty()) << bad;
    }
}


// ---- Restart and start-up options -------------------------------------------------------

std::vector<COutPoint> OutpointsOf(const VposProducerList& producers)
{
    std::vector<COutPoint> out;
    for (const auto& mn : producers) out.push_back(mn->vin.prevout);
    return out;
}

TEST_F(VposTest, SelectionAfterARestartEqualsTheOneBefore)
{
    const int H = g_nStartVPOSHeight + 98;
    ChainUpTo(H);
    // Exactly the own history a selection needs, and payments spread over the three groups.
    const int nLocalStart = H - g_nPayeeHistoryBlocks;
    for (int i = 0; i < 12; i++) AddMasternode(i, H - 1 - 3 * i, H - 9000);
    // What block connection stores beside the memory.
    auto db = std::make_unique<CBlockIndexDB>(1 << 20, true);
    {
        LockGuard<Mutex> lock(g_masternodePayeeMutex);
        for (const auto& payee : g_mapMasternodePayee) ASSERT_TRUE(db->WriteMasternodePayeeIndex(payee.first, payee.second));
    }
    ASSERT_TRUE(db->WriteLocalStartSavePayeeHeight(nLocalStart));
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        g_nLocalStartSavePayeeHeight = nLocalStart;
    }
    const Selection before = Select(H, true);
    ASSERT_EQ(before.nResult, 1);
    ASSERT_EQ(before.producers.size(), 9u);

    // The stop drops the memory; a start that did not read the database back could not select.
    const auto dropMemory = [] {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        g_nLocalStartSavePayeeHeight = 0;
        LockGuard<Mutex> payees(g_masternodePayeeMutex);
        g_mapMasternodePayee.clear();
    };
    dropMemory();
    const Selection empty = Select(H, true);
    EXPECT_EQ(empty.nResult, -1);
    EXPECT_TRUE(empty.producers.empty());

    g_pBlockIndexDB = db.get();
    const bool fLoaded = LoadVposPayeeStateAtStartup();
    g_pBlockIndexDB = nullptr;
    ASSERT_TRUE(fLoaded);
    {
        // A stored start height is not 0, so the next connected block keeps it.
        LockGuard<RecursiveMutex> lock(g_chainLock);
        EXPECT_EQ(g_nLocalStartSavePayeeHeight, nLocalStart);
    }
    const Selection after = Select(H, true);
    EXPECT_EQ(after.nResult, before.nResult);
    EXPECT_EQ(after.nIndex, before.nIndex);
    EXPECT_EQ(after.nStart, before.nStart);
    EXPECT_EQ(OutpointsOf(after.producers), OutpointsOf(before.producers));

    // A record the node cannot decode stops the start instead of passing for a missing payee.
    dropMemory();
    ASSERT_TRUE(db->Write(std::make_pair(DB_MASTERNODE_PAYEE_INDEX, std::string(40, 'f')), uint8_t{1}));
    g_pBlockIndexDB = db.get();
    bool fDamagedLoaded = true;
    {
        boost::signals2::scoped_connection box =
            g_clientNotifier.ShowMessageBox.connect([](const std::string&, const std::string&, unsigned int) { return false; });
        CConsoleLogCapture capture;
        fDamagedLoaded = LoadVposPayeeStateAtStartup();
        EXPECT_NE(capture.Finish().find("failed to get masternode payee index value"), std::string::npos);
    }
    g_pBlockIndexDB = nullptr;
    EXPECT_FALSE(fDamagedLoaded);
}

TEST_F(VposTest, SyncErrorTimeOptionHoldsBackSelectionsAfterTheFirstAttempt)
{
    const int H = g_nStartVPOSHeight + 8 + 9 * 4; // a multiple of 9, deep enough for the forward lag
    ASSERT_EQ(H % 9, 0);
    ChainUpTo(H);
    for (int i = 0; i < 12; i++) AddMasternode(i, g_nStartVPOSHeight - 100 - i, g_nStartVPOSHeight - 9000);
    InstallVposProduction();
    const auto connect = [](int nHeight, int64_t nNow) {
        SetMockedTime(nNow);
        LockGuard<RecursiveMutex> lock(g_chainLock);
        UpdateVposSelectionOnConnect(chainActive.AtHeight(nHeight));
    };
    const auto selected = [] {
        LockGuard<RecursiveMutex> lock(g_vposSelectionLock);
        return g_nSelectMasterNodeRet == 1 && g_vecResultMasternodes.size() == 9;
    };
    const int64_t T = LOOP_START + 100000;

    // Without the option the first selection point selects.
    SetCommandLine({});
    ReadVposSelectionOptions();
    connect(H - 18, T);
    EXPECT_TRUE(selected());

    // With it the first point only notes the time, and points within the grace time after it
    // select nothing; the first one past it does.
    ResetVposState();
    ResetVposSelectionForTesting();
    SetCommandLine({"-vpos_allow_masternode_sync_error_time=600"});
    ReadVposSelectionOptions();
    connect(H - 18, T);
    EXPECT_FALSE(selected());
    {
        LockGuard<RecursiveMutex> lock(g_vposSelectionLock);
        EXPECT_EQ(g_nFirstSelectMasterNodeTime, T);
    }
    {
        CConsoleLogCapture capture;
        connect(H - 9, T + 600);
        EXPECT_NE(capture.Finish().find("VPOS_Warning:Does not satisfy the condition of selecting the master node"),
                  std::string::npos);
    }
    EXPECT_FALSE(selected());
    connect(H, T + 601);
    EXPECT_TRUE(selected());
    UninstallVposProduction();
}

} // namespace
