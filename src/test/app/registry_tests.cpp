/*
 * Tests the existence queries for applications and assets against a fake registry that keeps a
 * chain store and a pool store. The fixture fills both stores with different entries and installs
 * the fake in the global g_appRegistry, through which the free functions reach it. Each query is
 * then made with and without the pool, to show that pool entries count when asked for and not
 * otherwise. The last test runs with no registry installed and expects every query to answer no.
 */
#include <app/registry.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

/** Two stores like the chain's: the block-tree database and the memory pool. Names are stored
 *  in lower case, as the real indexes keep them, and the fake records what it was asked. */
class FakeRegistry : public CAppRegistry
{
public:
    struct Store {
        std::map<std::string, uint256> appNames, shortNames, assetNames;
        std::set<uint256> appIds, assetIds;
    };
    Store chain, pool;
    // Mutable because the lookups that record into it are const overrides.
    mutable std::string lastName;

    // The pointer to member picks which of the store's maps is searched, so one body serves
    // application names, short names and asset names. On a miss id is left as it was.
    template <typename Key>
    static bool Find(const Store& s, const std::map<Key, uint256> Store::*m, const Key& k, uint256& id)
    {
        const auto it = (s.*m).find(k);
        if (it == (s.*m).end()) return false;
        id = it->second;
        return true;
    }
    bool ByName(std::map<std::string, uint256> Store::*m, const std::string& name, uint256& id, bool fWithMempool) const
    {
        // Recorded before the search, so a name that is not found can be checked too.
        lastName = name;
        // The pool is consulted when the chain has no match and the caller asked for it; a name in
        // both would yield the chain's id.
        return Find(chain, m, name, id) || (fWithMempool && Find(pool, m, name, id));
    }
    bool ById(std::set<uint256> Store::*m, const uint256& id, bool fWithMempool) const
    {
        return (chain.*m).count(id) || (fWithMempool && (pool.*m).count(id));
    }

    bool GetAppIdByAppName(const std::string& n, uint256& id, bool f) const override { return ByName(&Store::appNames, n, id, f); }
    bool GetAssetIdByShortName(const std::string& n, uint256& id, bool f) const override { return ByName(&Store::shortNames, n, id, f); }
    bool GetAssetIdByAssetName(const std::string& n, uint256& id, bool f) const override { return ByName(&Store::assetNames, n, id, f); }
    bool HasAppInfo(const uint256& id, bool f) const override { return ById(&Store::appIds, id, f); }
    bool HasAssetInfo(const uint256& id, bool f) const override { return ById(&Store::assetIds, id, f); }
};

class AppRegistryTest : public ::testing::Test
{
protected:
    FakeRegistry registry;
    void SetUp() override
    {
        // Keys are lower case because the fake's maps match exactly; a query that arrived in
        // another case would miss. Chain entries end in 1 and pool entries in 2, with a for
        // applications and b for assets.
        registry.chain.appNames["chainapp"] = uint256S("a1");
        registry.pool.appNames["poolapp"] = uint256S("a2");
        registry.chain.shortNames["gld"] = uint256S("b1");
        registry.pool.shortNames["slv"] = uint256S("b2");
        registry.chain.assetNames["gold"] = uint256S("b1");
        registry.pool.assetNames["silver"] = uint256S("b2");
        registry.chain.appIds = {uint256S("a1")};
        registry.pool.appIds = {uint256S("a2")};
        registry.chain.assetIds = {uint256S("b1")};
        registry.pool.assetIds = {uint256S("b2")};
        // The global holds a pointer to this fixture's member, so TearDown must clear it before
        // the fixture is destroyed.
        g_appRegistry.Set(&registry);
    }
    void TearDown() override { g_appRegistry.Reset(); }
};

TEST_F(AppRegistryTest, ChainFirstAndThePoolOnlyWhenAsked)
{
    // The lambdas capture nothing, which lets them convert to plain function pointers. Several
    // "unknown" rows use a value that exists in a different index: "gold" is an asset name but no
    // short name, and b1 is an asset id but no application id, so a query sent to the wrong index
    // would fail here.
    const struct {
        const char* name;
        bool (*exists)(bool);
        bool inChain, inPoolOnly;
    } cases[] = {
        {"app name in chain", [](bool f) { return AppNameExists("ChainApp", f); }, true, false},
        {"app name in pool", [](bool f) { return AppNameExists("POOLAPP", f); }, false, true},
        {"unknown app name", [](bool f) { return AppNameExists("other", f); }, false, false},
        {"app id in chain", [](bool f) { return AppIdExists(uint256S("a1"), f); }, true, false},
        {"app id in pool", [](bool f) { return AppIdExists(uint256S("a2"), f); }, false, true},
        {"unknown app id", [](bool f) { return AppIdExists(uint256S("b1"), f); }, false, false},
        {"short name in chain", [](bool f) { return AssetShortNameExists("GLD", f); }, true, false},
        {"short name in pool", [](bool f) { return AssetShortNameExists("Slv", f); }, false, true},
        {"unknown short name", [](bool f) { return AssetShortNameExists("gold", f); }, false, false},
        {"asset name in chain", [](bool f) { return AssetNameExists("Gold", f); }, true, false},
        {"asset name in pool", [](bool f) { return AssetNameExists("SILVER", f); }, false, true},
        {"unknown asset name", [](bool f) { return AssetNameExists("gld", f); }, false, false},
        {"asset id in chain", [](bool f) { return AssetIdExists(uint256S("b1"), f); }, true, false},
        {"asset id in pool", [](bool f) { return AssetIdExists(uint256S("b2"), f); }, false, true},
        {"unknown asset id", [](bool f) { return AssetIdExists(uint256S("a1"), f); }, false, false},
    };
    for (const auto& c : cases) {
        // Without the pool a pool entry must be reported as missing, so the expectation is inChain
        // alone.
        EXPECT_EQ(c.exists(false), c.inChain) << c.name << " without the pool";
        EXPECT_EQ(c.exists(true), c.inChain || c.inPoolOnly) << c.name << " with the pool";
    }
}

TEST_F(AppRegistryTest, NamesReachTheRegistryInLowerCase)
{
    // The map holds "gold", so success already needs the folding; lastName shows the exact string
    // handed over.
    EXPECT_TRUE(AssetNameExists("GoLd", false));
    EXPECT_EQ(registry.lastName, "gold");
    // Only ASCII letters change.
    EXPECT_FALSE(AppNameExists("\xC3\x84PP", false));
    EXPECT_EQ(registry.lastName, "\xC3\x84pp");
}

TEST(AppRegistry, NothingIsRegisteredWithoutARegistry)
{
    // This test does not use the fixture, so it clears the global itself and does not rely on what
    // ran before.
    g_appRegistry.Reset();
    EXPECT_FALSE(AppNameExists("x", true));
    EXPECT_FALSE(AppIdExists(uint256S("a1"), true));
    EXPECT_FALSE(AssetShortNameExists("x", true));
    EXPECT_FALSE(AssetNameExists("x", true));
    EXPECT_FALSE(AssetIdExists(uint256S("b1"), true));
}

} // namespace
