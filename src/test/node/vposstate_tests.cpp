/*
 * Covers the state around producer selection: the height arithmetic, the stored result, the
 * push-forward time, the conditions under which a connected block asks the selector, and the flag
 * that a waiter watches. The chain-driven tests lay a short piece of chain under chainActive,
 * install a recording selector and perhaps a spork lookup, then call Connect and look at the
 * recorded requests. All of this state is global, so the fixture resets it around each test.
 */
#include <node/vposstate.h>

#include <consensus/forkconsensus.h>
#include <test/fixtures/log_capture.h>
#include <util/time.h>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

class VposStateTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetVposState(); }
    // The selector holds a pointer to this fixture and the active tip points into m_entries, so
    // both must be detached before the fixture is destroyed.
    void TearDown() override
    {
        SetVposSelector({});
        SetSporkValueLookup({});
        {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            chainActive.SetTipIndex(nullptr);
        }
        ResetVposState();
    }

    /** A short piece of active chain reaching up to nTip, with nothing below its first entry. */
    void ActiveChainUpTo(int nTip, int nLength = 80)
    {
        // The vector gets its full size before any address is taken, because growing it later
        // would invalidate the pprev links.
        m_entries.assign(static_cast<size_t>(nLength), CBlockIndex());
        for (int i = 0; i < nLength; i++) {
            CBlockIndex& e = m_entries[static_cast<size_t>(i)];
            e.nHeight = nTip - nLength + 1 + i;
            // The time follows from the height, so a time seen in a request tells which block it
            // was taken from.
            e.nTime = static_cast<uint32_t>(1000 + e.nHeight);
            e.pprev = i ? &m_entries[static_cast<size_t>(i - 1)] : nullptr;
        }
        LockGuard<RecursiveMutex> lock(g_chainLock);
        chainActive.SetTipIndex(&m_entries.back());
    }
    /** Every selection call, answering result. */
    void RecordSelections(int32_t result)
    {
        SetVposSelector([this, result](const VposSelectionRequest& r, VposSelectionResult& out) {
            m_requests.push_back(r);
            out.nResult = result;
            return result;
        });
    }
    void Connect()
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        UpdateVposSelectionOnConnect(chainActive.Tip());
    }

    std::vector<CBlockIndex> m_entries;
    std::vector<VposSelectionRequest> m_requests;
};

TEST_F(VposStateTest, ForwardAndScoreHeights)
{
    // Up to 18 blocks above the start, both heights are the given one. From 19 on, forward lies 18
    // back: start + 19 gives start + 1. Timeouts move only the score height: with 2 it is 60 below
    // the given height. The last row shows that it stops at 0 rather than going negative.
    const struct {
        int32_t height;
        int32_t timeouts;
        int32_t forward;
        int32_t score;
    } cases[] = {
        {g_nStartVPOSHeight + 18, 0, g_nStartVPOSHeight + 18, g_nStartVPOSHeight + 18},
        {g_nStartVPOSHeight + 19, 0, g_nStartVPOSHeight + 1, g_nStartVPOSHeight + 1},
        {g_nStartVPOSHeight + 19, 2, g_nStartVPOSHeight + 1, g_nStartVPOSHeight + 19 - 60},
        {10, 1, 10, 0},
    };
    for (const auto& c : cases) {
        SetVposTimeoutCount(c.timeouts);
        // No row expects -1, so an output that was not written would fail.
        int32_t forward = -1;
        int32_t score = -1;
        GetForwardAndScoreHeight(c.height, forward, score);
        EXPECT_EQ(forward, c.forward) << c.height << "/" << c.timeouts;
        EXPECT_EQ(score, c.score) << c.height << "/" << c.timeouts;
    }
}

TEST_F(VposStateTest, SelectionResultKeepsWhatItIsToldToKeep)
{
    VposProducerList two(2);
    SetVposSelectionResult(two, false, 5, 1, 1234);
    // With false as the second argument an empty list leaves the stored two producers alone, while
    // the three numbers are replaced.
    SetVposSelectionResult({}, false, 7, 3, 99);
    {
        LockGuard<RecursiveMutex> lock(g_vposSelectionLock);
        EXPECT_EQ(g_vecResultMasternodes.size(), 2u);
        EXPECT_EQ(g_nSelectMasterNodeRet, 7);
        EXPECT_EQ(g_nVposIndex, 3);
        EXPECT_EQ(g_nStartNewLoopTime, 99);
    }
    // With true the empty list does replace the stored one, and VPOS_KEEP_CURRENT leaves each
    // number as it was.
    SetVposSelectionResult({}, true, VPOS_KEEP_CURRENT, VPOS_KEEP_CURRENT, VPOS_KEEP_CURRENT);
    LockGuard<RecursiveMutex> lock(g_vposSelectionLock);
    EXPECT_TRUE(g_vecResultMasternodes.empty());
    EXPECT_EQ(g_nSelectMasterNodeRet, 7);
    EXPECT_EQ(g_nVposIndex, 3);
    EXPECT_EQ(g_nStartNewLoopTime, 99);
}

TEST_F(VposStateTest, PushForwardTimeIsSetOnceAndOnlyDeepInTheEra)
{
    InitVposPushForwardTime(g_nStartVPOSHeight + 18);
    {
        LockGuard<RecursiveMutex> lock(g_vposSelectionLock);
        EXPECT_EQ(g_nPushForwardTime, 0);
    }
    InitVposPushForwardTime(g_nStartVPOSHeight + 19);
    // A far greater height must not change the value set by the call before it.
    InitVposPushForwardTime(g_nStartVPOSHeight + 500);
    LockGuard<RecursiveMutex> lock(g_vposSelectionLock);
    EXPECT_EQ(g_nPushForwardTime, 540);
}

TEST_F(VposStateTest, OfficialSporkSelectsTheOfficialProducersThenTheRest)
{
    ActiveChainUpTo(g_nStartVPOSHeight - 1);
    SetSporkValueLookup([](int id) -> std::optional<int64_t> {
        // Any other spork id gets no value.
        if (id == SPORK_6_VPOS_ENABLED) return int64_t(10928263);
        return std::nullopt;
    });
    RecordSelections(1);
    Connect();
    // One connected block leads to two requests: mode 1 for 3 producers, then mode 2 for 6, marked
    // as the last.
    ASSERT_EQ(m_requests.size(), 2u);
    EXPECT_EQ(m_requests[0].nMode, 1);
    EXPECT_EQ(m_requests[0].nCount, 3);
    EXPECT_TRUE(m_requests[0].fOfficialSpork);
    EXPECT_EQ(m_requests[1].nMode, 2);
    EXPECT_EQ(m_requests[1].nCount, 6);
    EXPECT_TRUE(m_requests[1].fLast);
    // This is the tip's own time, so no step back was taken at this height.
    EXPECT_EQ(m_requests[0].nForwardTime, 1000 + g_nStartVPOSHeight - 1);
    LockGuard<RecursiveMutex> lock(g_vposSelectionLock);
    EXPECT_EQ(g_nSelectMasterNodeRet, 1);
}

TEST_F(VposStateTest, AMalformedOfficialCountOrTheGraceTimeSelectsNothing)
{
    ActiveChainUpTo(g_nStartVPOSHeight + 5);
    RecordSelections(1);
    SetSporkValueLookup([](int) -> std::optional<int64_t> { return int64_t(10928260); });
    CConsoleLogCapture log;
    Connect();
    EXPECT_NE(log.Finish().find("VPOS_Warning: ConnectTip() nOfficialMasterNodeCount is error"), std::string::npos);
    EXPECT_TRUE(m_requests.empty());

    // Without the malformed value, only the grace time can hold back the next selection. It starts
    // now and lasts 600; setting it to 0 ends it, and the same tip then yields one request.
    SetSporkValueLookup({});
    SetFirstSelectMasterNodeTime(GetTime());
    SetAllowMasterNodeSyncErrorTime(600);
    Connect();
    EXPECT_TRUE(m_requests.empty());
    SetAllowMasterNodeSyncErrorTime(0);
    Connect();
    ASSERT_EQ(m_requests.size(), 1u);
    EXPECT_EQ(m_requests[0].nMode, 0);
    EXPECT_EQ(m_requests[0].nCount, g_nMasternodeVPosCount);
}

TEST_F(VposStateTest, AMissingForwardBlockSelectsNothing)
{
    // The chain piece is too short to reach 18 blocks back.
    ActiveChainUpTo(g_nStartVPOSHeight + 40, 10);
    RecordSelections(1);
    CConsoleLogCapture log;
    Connect();
    // The ten entries cover start + 31 to start + 40, while the forward height is start + 40 - 18
    // = start + 22, below the first of them.
    EXPECT_NE(log.Finish().find("VPOS_Warning:forwardIndex is NULL,height:" + std::to_string(g_nStartVPOSHeight + 22)),
              std::string::npos);
    EXPECT_TRUE(m_requests.empty());
}

TEST_F(VposStateTest, TheConnectingFlagWakesItsWaiter)
{
    EXPECT_TRUE(WaitWhileVposConnecting(0));
    SetVposConnectingFlag(true);
    // While the flag is set the wait runs out and returns false; with the flag clear even a wait
    // of 0 returns true.
    EXPECT_FALSE(WaitWhileVposConnecting(20));
    SetVposConnectingFlag(false);
    EXPECT_TRUE(WaitWhileVposConnecting(0));
}

} // namespace
