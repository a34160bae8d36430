#include <masternode/mnman.h>
#include <rpc/commands.h>
#include <test/fixtures/index_chain_fixture.h>

#include <univalue.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

UniValue Params(const std::string& text)
{
    UniValue value;
    EXPECT_TRUE(value.read(text)) << text;
    return value;
}

template <typename Handler>
std::pair<int, std::string> Outcome(Handler handler, const std::string& params)
{
    try {
        handler(Params(params), false);
    } catch (const UniValue& error) {
        return {find_value(error, "code").get_int(), find_value(error, "message").get_str()};
    } catch (const std::exception& e) {
        return {-1, e.what()};
    }
    return {0, ""};
}

/** The regtest index chain, tip 199: below the first superblock. */
class GovernanceCommandsTest : public IndexChainTest
{
protected:
    void SetUp() override
    {
        IndexChainTest::SetUp();
        mnodeman.Clear();
    }
    void TearDown() override
    {
        mnodeman.Clear();
        IndexChainTest::TearDown();
    }
};

TEST_F(GovernanceCommandsTest, InfoBelowTheFirstSuperblock)
{
    EXPECT_EQ(getgovernanceinfo(Params("[]"), false).write(),
              "{\"governanceminquorum\":1,\"masternodewatchdogmaxseconds\":7200,\"proposalfee\":5.00000000,"
              "\"superblockcycle\":10,\"lastsuperblock\":0,\"nextsuperblock\":1500}");
    EXPECT_EQ(Outcome(getgovernanceinfo, "[1]").first, -1);
}

TEST(GovernanceSuperblockHeights, LastAndNext)
{
    const struct {
        int nHeight, nStart, nCycle, nLast, nNext;
    } cases[] = {
        {1499, 1500, 10, 0, 1500},
        {1500, 1500, 10, 1500, 1510},
        {1505, 1500, 10, 1500, 1510},
        // The first superblock is the first multiple of the cycle at or above the start.
        {631407, 614820, 16616, 0, 631408},
        {631408, 614820, 16616, 631408, 648024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nHeight);
        int nLast = -1, nNext = -1;
        SuperblockHeights(c.nHeight, c.nStart, c.nCycle, nLast, nNext);
        EXPECT_EQ(nLast, c.nLast);
        EXPECT_EQ(nNext, c.nNext);
    }
}

TEST_F(GovernanceCommandsTest, BudgetAndRawVoteRefusals)
{
    EXPECT_EQ(getsuperblockbudget(Params("[1501]"), false).get_str(), "0.00");
    const std::string hash(64, 'a');
    const std::string vote = "[\"" + hash + "\", 0, \"" + hash + "\", ";
    const struct {
        std::string name;
        std::pair<int, std::string> (*call)(const std::string&);
        std::string params;
        int nCode;
        std::string message; // a prefix
    } cases[] = {
        {"negative height", [](const std::string& p) { return Outcome(getsuperblockbudget, p); }, "[-1]", -8,
         "Block height out of range"},
        {"height as text", [](const std::string& p) { return Outcome(getsuperblockbudget, p); }, "[\"1000\"]", -1,
         "JSON value is not an integer as expected"},
        {"six arguments", [](const std::string& p) { return Outcome(voteraw, p); },
         vote + "\"funding\", \"yes\", 1]", -1, "voteraw <masternode-tx-hash>"},
        {"five-character signature", [](const std::string& p) { return Outcome(voteraw, p); },
         vote + "\"funding\", \"yes\", 1, \"abcde\"]", -5, "Malformed base64 encoding"},
        {"reserved signal", [](const std::string& p) { return Outcome(voteraw, p); },
         vote + "\"15\", \"yes\", 1, \"\"]", -8, "Invalid vote signal."},
        {"unknown outcome", [](const std::string& p) { return Outcome(voteraw, p); },
         vote + "\"funding\", \"maybe\", 1, \"\"]", -8, "Invalid vote outcome."},
        {"custom signal, no masternode", [](const std::string& p) { return Outcome(voteraw, p); },
         vote + "\"16\", \"yes\", 1, \"AAAA\"]", -32603, "Failure to find masternode in list : " + hash + "-0"},
        {"index as text", [](const std::string& p) { return Outcome(voteraw, p); },
         "[\"" + hash + "\", \"0\", \"" + hash + "\", \"funding\", \"yes\", 1, \"\"]", -1,
         "JSON value is not an integer as expected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = c.call(c.params);
        EXPECT_EQ(outcome.first, c.nCode) << outcome.second;
        EXPECT_EQ(outcome.second.rfind(c.message, 0), 0u) << outcome.second;
    }
}

} // namespace
