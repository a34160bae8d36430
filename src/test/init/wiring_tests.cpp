#include <init/wiring.h>

#include <net/protocol.h>
#include <p2p/registry.h>
#include <test/fixtures/chainstate_fixture.h>
#include <util/hookslot.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

class WiringTest : public ChainStateFixture
{
protected:
    void TearDown() override
    {
        ClearAllHookTablesForTesting();
        PeerMessages().Clear();
        ChainStateFixture::TearDown();
    }
};

bool Contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

// The node's one wiring function leaves no required answer empty on a regtest node.
TEST_F(WiringTest, FillsEveryRequiredEntry)
{
    ClearAllHookTablesForTesting();
    ASSERT_FALSE(MissingRequiredHooks().empty());
    EXPECT_TRUE(WireNode()) << "no peer message has two owners";
    EXPECT_EQ(MissingRequiredHooks(), std::vector<std::string>{});
    // The peer logic's own commands and the subsystems' come from the same wiring.
    EXPECT_FALSE(PeerMessages().CommandOwner("version").empty());
    EXPECT_FALSE(PeerMessages().CommandOwner("spork").empty());
    EXPECT_FALSE(PeerMessages().InventoryOwner(MSG_MASTERNODE_PING).empty());
}

// Each not-yet-wired name is a real entry that is still empty after the wiring: once an entry
// is installed, its line on the list must go.
TEST_F(WiringTest, NotYetWiredListNamesEmptyEntries)
{
    ASSERT_TRUE(WireNode());
    const std::vector<std::string> entries = ListHookEntries();
    const std::vector<std::string> empty = ListEmptyRequiredHooks();
    for (const std::string& name : NotYetWiredHooks()) {
        EXPECT_TRUE(Contains(entries, name)) << name << " is no entry of any table";
        EXPECT_TRUE(Contains(empty, name)) << name << " is installed: take it off the not-yet list";
    }
}
