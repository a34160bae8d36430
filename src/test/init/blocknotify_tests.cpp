/*
 * Checks how a block hash is put into a command line and when a new tip makes that command run.
 * The fixture swaps the command runner for one that records into a vector, then fires the tip
 * signal by hand, waits for the queue and compares what was recorded.
 */
#include <init/blocknotify.h>

#include <consensus/chain.h>
#include <primitives/uint256.h>
#include <util/notifyqueue.h>
#include <util/sync.h>
#include <util/ui_interface.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(BlockNotifyCommand, EveryPlaceholderTakesTheHash)
{
    const uint256 hash = uint256S("00000a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7");
    const std::string hex = hash.ToString();
    // Text other than %s passes through untouched, including %d and a lone %. Adjacent
    // placeholders get no separator, so "%s%s" yields the 64 hex digits twice, 128 in a row.
    const struct {
        std::string command;
        std::string expected;
    } cases[] = {
        {"echo %s", "echo " + hex},
        {"echo %s %s >> log", "echo " + hex + " " + hex + " >> log"},
        {"echo %s%s", "echo " + hex + hex},
        {"echo '%s'", "echo '" + hex + "'"},
        {"echo none", "echo none"},
        {"echo %d %", "echo %d %"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(BuildBlockNotifyCommand(c.command, hash), c.expected);
    }
}

class BlockNotifyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetNotifyCommandRunner([this](const std::string& command) {
            LockGuard<Mutex> lock(m_mutex);
            m_commands.push_back(command);
        });
        // The index keeps a pointer to m_hash, so the value assigned afterwards is still the one
        // it reports.
        m_index.pBlockHash = &m_hash;
        m_hash = uint256S("1234");
    }
    void TearDown() override
    {
        DisconnectBlockNotify();
        // The runner captured this fixture and must not outlive it.
        SetNotifyCommandRunner(nullptr);
    }
    std::vector<std::string> TipChanged()
    {
        g_clientNotifier.BlockTipChanged(false, &m_index);
        // Wait before taking the mutex: the runner needs it to record, so waiting while holding it
        // could hang.
        WaitForNotifyCommands();
        LockGuard<Mutex> lock(m_mutex);
        std::vector<std::string> commands;
        // Swapping empties the record, so the next call returns just its own tip's commands.
        commands.swap(m_commands);
        return commands;
    }

    Mutex m_mutex;
    std::vector<std::string> m_commands GUARDED_BY(m_mutex);
    uint256 m_hash;
    CBlockIndex m_index;
};

TEST_F(BlockNotifyTest, EachNewTipQueuesTheCommandOnceUntilDisconnected)
{
    const std::string expected = "run " + m_hash.ToString();
    EXPECT_TRUE(TipChanged().empty());

    ConnectBlockNotify("run %s");
    EXPECT_EQ(TipChanged(), std::vector<std::string>{expected});
    // Connecting again replaces the first connection: one command per tip still.
    ConnectBlockNotify("run %s");
    EXPECT_EQ(TipChanged(), std::vector<std::string>{expected});
    // An empty command line drops the connection.
    ConnectBlockNotify("");
    EXPECT_TRUE(TipChanged().empty());

    ConnectBlockNotify("run %s");
    DisconnectBlockNotify();
    EXPECT_TRUE(TipChanged().empty());
}

} // namespace
