#include <candy/candystartup.h>
#include <candy/candytables.h>
#include <candy/candywriter.h>
#include <consensus/forkconsensus.h>
#include <test/fixtures/held_lock.h>
#include <test/wallet/forkrpc_fixture.h>
#include <wallet/walletcandy.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/filesystem/operations.hpp>

namespace fs = boost::filesystem;

namespace {

/**
 * The candy tables in a folder of their own beside the loaded wallet, which hands the reset its
 * lock as the node's start-up does.
 */
class CandyResetTest : public ForkRPCTest
{
protected:
    void SetUp() override
    {
        ForkRPCTest::SetUp();
        dir = tmp.Path() / "height";
        fs::create_directories(dir);
        SetHeightDirectoryForTesting(dir);
        ASSERT_TRUE(VerifyDetailFile());
        InstallWalletCandySources(wallet.get(), false);
    }
    void TearDown() override
    {
        InstallWalletCandySources(nullptr, false);
        SetHeightDirectoryForTesting(fs::path());
        {
            LockGuard<Mutex> lock(cs_changeInfoList);
            g_listChangeInfo.clear();
            g_nLastCandyHeight = 0;
        }
        {
            LockGuard<Mutex> lock(cs_candyHeightList);
            g_listCandyHeight.clear();
        }
        ForkRPCTest::TearDown();
    }

    /** A table and a stored candy height the carried tables do not have: a reset drops both. */
    void PlaceStrayTables()
    {
        std::ofstream(stray.string(), std::ios::binary) << std::string(48, '\x01');
        ASSERT_TRUE(db->WriteCandyHeight(strayHeight));
    }
    bool StrayTablesThere()
    {
        std::vector<int> heights;
        const bool fHeight = db->ReadCandyHeights(heights) && std::count(heights.begin(), heights.end(), strayHeight) == 1;
        return fs::exists(stray) && fHeight;
    }
    bool StrayTablesGone()
    {
        std::vector<int> heights;
        const bool fNoHeight = !db->ReadCandyHeights(heights) || std::count(heights.begin(), heights.end(), strayHeight) == 0;
        return !fs::exists(stray) && fNoHeight;
    }

    /**
     * Runs a reset while another thread holds the wallet's lock. With fWaitForEnd the lock is
     * let go only once the reset has ended; otherwise once the reset is seen at the wallet's lock
     * and given room to go on. Whether it ended while the lock was held, and whether the stray
     * tables were still there at that point.
     */
    bool ResetWhileTheWalletIsHeld(bool fWaitForEnd, std::pair<bool, std::string>& outcome, bool& fTablesKept)
    {
        CLockHeldElsewhere<RecursiveMutex> holder(wallet->cs_wallet);
        auto reset = std::async(std::launch::async, [] {
            std::string error;
            const bool ok = ResetCandyHeight(error);
            return std::make_pair(ok, error);
        });
        bool fEnded = true;
        if (fWaitForEnd) {
            reset.wait();
        } else {
            // The wallet's lock comes right after the chain lock: once the reset holds that one,
            // it is at the wallet's.
            const auto ended = [&] { return reset.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
            while (!ended()) {
                if (!g_chainLock.try_lock()) break;
                g_chainLock.unlock();
                std::this_thread::yield();
            }
            // Room for a reset that does not wait to run to its end.
            fEnded = reset.wait_for(std::chrono::milliseconds(500)) == std::future_status::ready;
        }
        fTablesKept = StrayTablesThere();
        holder.Release();
        outcome = reset.get();
        return fEnded;
    }

    ScopedTempDir tmp;
    fs::path dir;
    fs::path stray = tmp.Path() / "height" / "12345.change";
    const int strayHeight = g_nForkHeight + 3;
};

TEST_F(CandyResetTest, TheResetWaitsForTheWalletLockAndLeavesTheTablesUntilItHasIt)
{
    PlaceStrayTables();
    std::pair<bool, std::string> outcome;
    bool fTablesKept = false;
    EXPECT_FALSE(ResetWhileTheWalletIsHeld(false, outcome, fTablesKept)) << "the reset ended while the wallet's lock was held";
    EXPECT_TRUE(fTablesKept) << "the reset changed the tables while the wallet's lock was held";
    ASSERT_TRUE(outcome.first) << outcome.second;
    EXPECT_TRUE(StrayTablesGone());
    EXPECT_FALSE(fs::exists(tmp.Path() / "candy-reset"));

    // Without a wallet there is no wallet lock to take: the reset runs to its end beside the
    // same holder, as one that skipped the lock would, and the first run would have seen that.
    InstallWalletCandySources(nullptr, false);
    PlaceStrayTables();
    EXPECT_TRUE(ResetWhileTheWalletIsHeld(true, outcome, fTablesKept));
    EXPECT_FALSE(fTablesKept);
    ASSERT_TRUE(outcome.first) << outcome.second;
    EXPECT_TRUE(StrayTablesGone());
}

} // namespace
