// Generation with a coinbase script from the validation hub, the hash-rate estimate and the
// BIP 22 answer, on a regtest chain state.

#include <consensus/validation.h>
#include <mining/reservescript.h>
#include <node/blockstorage.h>
#include <node/validationinterface.h>
#include <rpc/commands.h>
#include <rpc/mining.h>
#include <rpc/protocol.h>
#include <test/fixtures/chainstate_fixture.h>

#include <univalue.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>
#include <gtest/gtest.h>

namespace {

// Stands in for a wallet's reserved script: counting MarkUsed calls lets a test compare the uses
// with the number of blocks mined.
class CountingScript : public CReserveScript
{
public:
    int nUsed = 0;
    void MarkUsed() override { ++nUsed; }
};

class MiningCommandsTest : public ChainStateFixture
{
protected:
    // Gives 0 when f returns normally. A thrown JSON-RPC error object is the one kind caught, so a
    // standard exception still escapes and fails the test.
    static int ErrorCode(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const UniValue& error) {
            return find_value(error, "code").get_int();
        }
        return 0;
    }
};

TEST_F(MiningCommandsTest, GenerateMinesWithTheProvidedScriptAndRefusesWithoutOne)
{
    UniValue params(UniValue::VARR);
    params.push_back(3);
    // With no provider connected nothing fills in a script, so this check has to come before the
    // connection below.
    EXPECT_EQ(ErrorCode([&] { generate(params, false); }), RPCERR_WALLET_KEYPOOL_RAN_OUT);

    auto script = std::make_shared<CountingScript>();
    script->reserveScript = m_builder->PayScript();
    // The slot hands out the same shared object each time, so later changes to script are seen by
    // generate. The scoped connection ends with the test, so the provider does not reach other
    // tests.
    boost::signals2::scoped_connection provider = GetValidationSignals().ProvideMiningScript.connect(
        [script](std::shared_ptr<CReserveScript>& out) { out = script; });
    const UniValue hashes = generate(params, false);
    ASSERT_EQ(hashes.size(), 3u);
    std::set<std::string> distinct;
    for (size_t i = 0; i < hashes.size(); i++) distinct.insert(hashes[i].get_str());
    EXPECT_EQ(distinct.size(), 3u);
    // One MarkUsed for each block: 3 blocks give 3, not one for the whole run.
    EXPECT_EQ(script->nUsed, 3);
    {
        // The chain is read under its lock, and the block scope releases it before generate is
        // called again.
        LockGuard<RecursiveMutex> lock(g_chainLock);
        EXPECT_EQ(chainActive.Height(), 3);
        EXPECT_EQ(chainActive.Tip()->GetBlockHash().ToHex(), hashes[2].get_str());
    }
    UniValue zero(UniValue::VARR);
    zero.push_back(0);
    EXPECT_EQ(generate(zero, false).size(), 0u);

    // The provider still answers, but with an empty script, so the code is the internal error and
    // not the keypool one seen without a provider.
    script->reserveScript.clear();
    EXPECT_EQ(ErrorCode([&] { generate(params, false); }), RPCERR_INTERNAL_ERROR) << "an empty script";

    // At the genesis block there is no range to estimate over.
    EXPECT_EQ(EstimateNetworkHashRate(120, 0).get_real(), 0.0);
}

TEST_F(MiningCommandsTest, GenerateSyncsTheBlockFilesOncePerRun)
{
    auto script = std::make_shared<CountingScript>();
    script->reserveScript = m_builder->PayScript();
    boost::signals2::scoped_connection provider = GetValidationSignals().ProvideMiningScript.connect(
        [script](std::shared_ptr<CReserveScript>& out) { out = script; });
    std::vector<std::string> synced;
    SetStoreFileSyncObserverForTesting([&](const std::string& name) { synced.push_back(name); });
    UniValue params(UniValue::VARR);
    params.push_back(20);
    const UniValue hashes = generate(params, false);
    // The observer refers to the local vector, so it is taken off before that vector goes away.
    SetStoreFileSyncObserverForTesting(nullptr);
    ASSERT_EQ(hashes.size(), 20u);
    // Each block is with the system as it is made; the disk sees the run once, before the answer.
    std::sort(synced.begin(), synced.end());
    // The names are kept as a list and not a set, so a second sync of either file during the 20
    // blocks would show up as an extra entry.
    EXPECT_EQ(synced, (std::vector<std::string>{"blk00000.dat", "rev00000.dat"}));
}

TEST(BIP22ResultTest, AnswersByState)
{
    CValidationState valid;
    // An accepted block is answered with a JSON null, a refused one with its reason as text.
    EXPECT_TRUE(BIP22Result(valid).isNull());
    CValidationState invalid;
    invalid.SetInvalid(10, false, 16, "bad-thing");
    EXPECT_EQ(BIP22Result(invalid).get_str(), "bad-thing");
    CValidationState noReason;
    noReason.SetInvalid(10, false);
    EXPECT_EQ(BIP22Result(noReason).get_str(), "rejected");
    CValidationState error;
    error.SetError("disk");
    try {
        BIP22Result(error);
        // Reached when nothing was thrown; an internal error must come as an exception and not as
        // a result string.
        ADD_FAILURE() << "an internal error must throw";
    } catch (const UniValue& e) {
        EXPECT_EQ(find_value(e, "code").get_int(), RPCERR_VERIFY_ERROR);
        EXPECT_EQ(find_value(e, "message").get_str(), "disk");
    }
}

} // namespace
