/*
 * Calls the governance RPC handlers in-process on a regtest chain and pins the values they return
 * and the codes and messages they throw. A test writes its arguments as JSON text, which Params
 * parses; answers are read from the returned UniValue, while refusals go through Outcome, which
 * turns a throw into a code and message to compare. The masternode list, masternode config, sync
 * stage and connection manager are process-wide globals, so the fixture resets them around a test.
 * Larger sets of refusals sit in tables run by a loop, where a row pins the first check its
 * arguments fail.
 */
#include <masternode/mnconf.h>
#include <masternode/mnman.h>
#include <masternode/sync.h>
#include <net/net.h>
#include <util/strencodings.h>
#include <rpc/commands.h>
#include <test/fixtures/index_chain_fixture.h>
#include <test/fixtures/rpc_outcome.h>
#include <test/rpc/gobject_fixture.h>

#include <univalue.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

namespace {

UniValue Params(const std::string& text) { return JsonParams(text); }

// The handler's return value is dropped, so a call that unexpectedly succeeds shows up as a code
// that differs from the negative one a case expects. Parameters are parsed inside the lambda, so a
// throw while parsing a case's text is caught the same way as one from the handler.
template <typename Handler>
std::pair<int, std::string> Outcome(Handler handler, const std::string& params)
{
    return CallOutcome([&] { handler(Params(params), false); });
}

/** The regtest index chain, tip 199: below the first superblock. */
class GovernanceCommandsTest : public IndexChainTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first so the chain stands before the globals are emptied; what an
        // earlier test left in them would change counts and vote results here.
        IndexChainTest::SetUp();
        mnodeman.Clear();
        masternodeConfFile.Clear();
        g_masternodeSync.ResetForTesting();
        // GobjectArgumentErrors dereferences this pointer to move the sync stage, so it has to be
        // set before a test body runs.
        g_connman = std::make_unique<CConnman>();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order, with the base fixture and its chain going last.
        g_connman.reset();
        g_masternodeSync.ResetForTesting();
        masternodeConfFile.Clear();
        mnodeman.Clear();
        IndexChainTest::TearDown();
    }
};

// gobject takes object data as the hex of its JSON text; with this the cases can keep that JSON
// readable.
std::string Hex(const std::string& text)
{
    return HexOfText(text);
}

// With the tip at 199 and the first superblock at 1500, none has passed yet, so the last height is
// 0 and the next is 1500 itself, not the next multiple of 10 after the tip. Comparing the written
// text also pins the member order and the eight decimals of the fee.
TEST_F(GovernanceCommandsTest, InfoBelowTheFirstSuperblock)
{
    EXPECT_EQ(getgovernanceinfo(Params("[]"), false).write(),
              "{\"governanceminquorum\":1,\"masternodewatchdogmaxseconds\":7200,\"proposalfee\":5.00000000,"
              "\"superblockcycle\":10,\"lastsuperblock\":0,\"nextsuperblock\":1500}");
    EXPECT_EQ(Outcome(getgovernanceinfo, "[1]").first, -1);
}

// Needs no chain, as the heights are plain arithmetic. Height 1505 with cycle 10 gives 1505 - 1505
// % 10 = 1500 as the last and 1510 as the next. A start off the cycle is rounded up: 37 * 16616 =
// 614792 lies below 614820, so the first superblock is 38 * 16616 = 631408, and one block earlier
// the last is still 0.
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
        // Neither -1 is an expected result, so an output that is left unwritten fails even in the
        // rows that expect 0.
        int nLast = -1, nNext = -1;
        SuperblockHeights(c.nHeight, c.nStart, c.nCycle, nLast, nNext);
        EXPECT_EQ(nLast, c.nLast);
        EXPECT_EQ(nNext, c.nNext);
    }
}

TEST_F(GovernanceCommandsTest, BudgetAndRawVoteRefusals)
{
    // 1501 is past the start at 1500 but off the cycle of 10. Such a height is answered with a
    // zero amount, as a string, and is not an error.
    EXPECT_EQ(getsuperblockbudget(Params("[1501]"), false).get_str(), "0.00");
    const std::string hash(64, 'a');
    // The arguments shared by most voteraw rows, left as an open JSON array: a row appends its
    // signal, outcome, time and signature and closes the bracket.
    const std::string vote = "[\"" + hash + "\", 0, \"" + hash + "\", ";
    // The rows mark where one check hands over to the next. Signal 15 is refused as a signal,
    // while 16 gets through and fails only at the masternode lookup, so the border between
    // reserved and custom numbers lies between them. Five characters cannot be whole base64, which
    // comes in groups of four, whereas AAAA decodes and lets its row reach that lookup. Heights
    // and output indexes must be JSON numbers: a quoted number is refused, not converted.
    const struct {
        std::string name;
        // A plain function pointer is enough because the lambdas capture nothing; through it one
        // table can serve two handlers.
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
        // rfind with position 0 can match only at the very start, so a result of 0 means the
        // message begins with the expected text. A match further in is not found and gives npos.
        EXPECT_EQ(outcome.second.rfind(c.message, 0), 0u) << outcome.second;
    }
}

TEST_F(GovernanceCommandsTest, GobjectCountAndHelp)
{
    const std::string summary =
        "Governance Objects: 0 (Proposals: 0, Triggers: 0, Watchdogs: 0/0, Other: 0; Erased: 0), Votes: 0";
    EXPECT_EQ(gobject(Params("[\"count\"]"), false).get_str(), summary);
    // Words after count are ignored, not refused, so the answer must stay the same.
    EXPECT_EQ(gobject(Params("[\"count\", \"extra\", \"words\"]"), false).get_str(), summary);
    // A missing, wrongly capitalised or unknown sub-command ends in the same help text, thrown
    // with code -1. Sub-command names are therefore case-sensitive.
    for (const char* params : {"[]", "[\"Count\"]", "[\"nosuch\"]"}) {
        SCOPED_TRACE(params);
        const auto outcome = Outcome(gobject, params);
        EXPECT_EQ(outcome.first, -1);
        EXPECT_EQ(outcome.second.rfind("gobject \"command\"...\nManage governance objects\n\nAvailable commands:\n", 0), 0u);
        // Two entries stand for the command list; the leading newline, indent and padding in the
        // searched text check that each has its own aligned line.
        EXPECT_NE(outcome.second.find("\n  getcurrentvotes    - Get only current"), std::string::npos) << outcome.second;
        EXPECT_NE(outcome.second.find("\n  vote-many          - Vote on a governance object by all"), std::string::npos);
    }
}

TEST_F(GovernanceCommandsTest, GobjectDeserializeAndCheck)
{
    EXPECT_EQ(gobject(Params("[\"deserialize\", \"" + Hex("{\"a\":1}") + "\"]"), false).get_str(), "{\"a\":1}");
    // Data that is not JSON does not fail the call. The reply is a string holding the four letters
    // null, not a JSON null, on which get_str would throw.
    EXPECT_EQ(gobject(Params("[\"deserialize\", \"" + Hex("not json") + "\"]"), false).get_str(), "null");
    const std::string trigger = Hex("[[\"trigger\",{\"type\":2,\"event_block_height\":10}]]");
    // A name of 41 characters is refused. The object carries nothing but its type and name, so the
    // reply may list other errors as well; the checks below therefore look for the name error
    // anywhere after the fixed opening.
    const std::string longName = Hex("[[\"proposal\",{\"type\":1,\"name\":\"" + std::string(41, 'n') + "\"}]]");
    // The pair is compared whole here: the object's type is refused before its data is validated,
    // so no list of errors follows the message.
    EXPECT_EQ(Outcome(gobject, "[\"check\", \"" + trigger + "\"]"),
              std::make_pair(-8, std::string("Invalid object type, only proposals can be validated")));
    const auto refused = Outcome(gobject, "[\"check\", \"" + longName + "\"]");
    EXPECT_EQ(refused.first, -8);
    EXPECT_EQ(refused.second.rfind("Invalid proposal data, error messages:", 0), 0u) << refused.second;
    EXPECT_NE(refused.second.find("Invalid name;"), std::string::npos) << refused.second;
}

// Pins both the messages and the order of the checks. A submit whose four arguments are all
// malformed still answers -10 while the sync stage is too early, so the stage is tested before the
// arguments are read. The codes are not uniform either: a missing hash gives -8 for get but -1 for
// getvotes, and callers may depend on that difference.
TEST_F(GovernanceCommandsTest, GobjectArgumentErrors)
{
    const std::string hash(64, 'a');
    const std::string proposal = ProposalHex();
    const std::string trigger = Hex("[[\"trigger\",{\"type\":2,\"event_block_height\":10}]]");
    // Numbers arrive as text and are cast strictly. 2147483648 is one more than a signed 32-bit
    // integer can hold, and it fails the cast instead of wrapping to a negative value; abc, and -1
    // as an output index, fail the same way.
    const struct {
        std::string params;
        // The submit rows that test arguments need the list stage, as an earlier one would stop
        // them at the sync check.
        int nStage; // the masternode sync stage of the call
        int nCode;
        std::string message; // a prefix
    } cases[] = {
        {"[\"get\", 5]", MASTERNODE_SYNC_INITIAL, -1, "JSON value is not a string as expected"},
        {"[\"get\"]", MASTERNODE_SYNC_INITIAL, -8, "Correct usage is 'gobject get <governance-hash>'"},
        {"[\"get\", \"zz\"]", MASTERNODE_SYNC_INITIAL, -8, "GovObj hash must be hexadecimal string (not 'zz')"},
        {"[\"get\", \"" + hash + "\"]", MASTERNODE_SYNC_INITIAL, -8, "Unknown governance object"},
        {"[\"getvotes\"]", MASTERNODE_SYNC_INITIAL, -1, "Correct usage is 'gobject getvotes <governance-hash>'"},
        {"[\"getvotes\", \"" + hash + "\"]", MASTERNODE_SYNC_INITIAL, -8, "Unknown governance-hash"},
        {"[\"getcurrentvotes\", \"" + hash + "\", \"" + hash + "\"]", MASTERNODE_SYNC_INITIAL, -1,
         "Correct usage is 'gobject getcurrentvotes"},
        {"[\"getcurrentvotes\", \"" + hash + "\", \"" + hash + "\", \"-1\"]", MASTERNODE_SYNC_INITIAL, -1,
         "bad lexical cast: source type value could not be interpreted as target"},
        {"[\"deserialize\"]", MASTERNODE_SYNC_INITIAL, -8, "Correct usage is 'gobject deserialize <data-hex>'"},
        {"[\"check\", \"00\", \"00\"]", MASTERNODE_SYNC_INITIAL, -8, "Correct usage is 'gobject check <data-hex>'"},
        {"[\"prepare\", \"0\", \"1\", \"2\"]", MASTERNODE_SYNC_INITIAL, -8, "Correct usage is 'gobject prepare"},
        {"[\"prepare\", \"0\", \"abc\", \"2\", \"" + proposal + "\"]", MASTERNODE_SYNC_INITIAL, -1,
         "bad lexical cast: source type value could not be interpreted as target"},
        {"[\"prepare\", \"0\", \"1\", \"2147483648\", \"" + proposal + "\"]", MASTERNODE_SYNC_INITIAL, -1,
         "bad lexical cast"},
        {"[\"prepare\", \"x\", \"1\", \"2\", \"" + proposal + "\"]", MASTERNODE_SYNC_INITIAL, -8,
         "parent object hash, parameter 2 must be hexadecimal string (not 'x')"},
        {"[\"prepare\", \"0\", \"1\", \"2\", \"" + trigger + "\"]", MASTERNODE_SYNC_INITIAL, -8,
         "Trigger and watchdog objects need not be prepared"},
        {"[\"prepare\", \"0\", \"1\", \"2\", \"" + Hex("[[\"other\",{\"type\":7}]]") + "\"]", MASTERNODE_SYNC_INITIAL,
         -32603, "Governance object is not valid - "},
        {"[\"prepare\", \"0\", \"1\", \"2\", \"" + Hex("not json") + "\"]", MASTERNODE_SYNC_INITIAL, -32603,
         "Governance object is not valid - "},
        {"[\"submit\", \"x\", \"y\", \"z\", \"w\"]", MASTERNODE_SYNC_WAITING, -10,
         "Must wait for client to sync with masternode network."},
        {"[\"submit\", \"0\", \"1\", \"2\"]", MASTERNODE_SYNC_LIST, -8, "Correct usage is 'gobject submit"},
        {"[\"submit\", \"0\", \"1\", \"2\", \"" + proposal + "\"]", MASTERNODE_SYNC_LIST, -8,
         "The fee-txid parameter must be included to submit this type of object"},
        {"[\"submit\", \"0\", \"1\", \"2\", \"" + trigger + "\"]", MASTERNODE_SYNC_LIST, -8,
         "Only valid masternodes can submit this type of object"},
        {"[\"submit\", \"0\", \"1\", \"2\", \"" + proposal + "\", \"q\"]", MASTERNODE_SYNC_LIST, -8,
         "fee-txid, parameter 6 must be hexadecimal string (not 'q')"},
        {"[\"list\", \"all\", \"all\", \"all\"]", MASTERNODE_SYNC_INITIAL, -8,
         "Correct usage is 'gobject [list|diff] ( signal type )'"},
        {"[\"vote-conf\", \"" + hash + "\", \"funding\"]", MASTERNODE_SYNC_INITIAL, -8,
         "Correct usage is 'gobject vote-conf"},
        {"[\"vote-many\", \"h\", \"funding\", \"yes\"]", MASTERNODE_SYNC_INITIAL, -8,
         "Object hash must be hexadecimal string (not 'h')"},
        {"[\"vote-many\", \"" + hash + "\", \"funding\", \"maybe\"]", MASTERNODE_SYNC_INITIAL, -8,
         "Invalid vote outcome. Please use one of the following: 'yes', 'no' or 'abstain'"},
        {"[\"vote-many\", \"" + hash + "\", \"15\", \"yes\"]", MASTERNODE_SYNC_INITIAL, -8, "Invalid vote signal."},
        {"[\"vote-many\", \"" + hash + "\", \"36\", \"yes\"]", MASTERNODE_SYNC_INITIAL, -8, "Invalid vote signal."},
        {"[\"vote-alias\", \"" + hash + "\", \"Funding\", \"yes\", \"mn1\"]", MASTERNODE_SYNC_INITIAL, -8,
         "Invalid vote signal."},
        {"[\"vote-alias\", \"" + hash + "\", \"funding\", \"yes\"]", MASTERNODE_SYNC_INITIAL, -8,
         "Correct usage is 'gobject vote-alias"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        // The loop below can only step the stage forward, so without a reset the rows at the
        // initial stage that follow the submit rows would run at the later stage. It also relies
        // on the stage numbers rising with each switch, or it would not end.
        g_masternodeSync.ResetForTesting();
        while (g_masternodeSync.GetAssetID() < c.nStage) g_masternodeSync.SwitchToNextAsset(*g_connman);
        const auto outcome = Outcome(gobject, c.params);
        EXPECT_EQ(outcome.first, c.nCode) << outcome.second;
        EXPECT_EQ(outcome.second.rfind(c.message, 0), 0u) << outcome.second;
    }
}

TEST_F(GovernanceCommandsTest, GobjectListFilterWordsAnswerAsText)
{
    EXPECT_EQ(gobject(Params("[\"list\"]"), false).write(), "{}");
    EXPECT_EQ(gobject(Params("[\"diff\", \"all\", \"all\"]"), false).write(), "{}");
    // A wrong filter word comes back as an ordinary string reply, not as a throw, so a caller must
    // look at the reply's type to notice it. The words are matched exactly: a capital in Valid or
    // the singular proposal is enough to miss.
    EXPECT_EQ(gobject(Params("[\"list\", \"Valid\"]"), false).get_str(),
              "Invalid signal, should be 'valid', 'funding', 'delete', 'endorsed' or 'all'");
    EXPECT_EQ(gobject(Params("[\"diff\", \"all\", \"proposal\"]"), false).get_str(),
              "Invalid type, should be 'proposals', 'triggers', 'watchdogs' or 'all'");
}

// A vote that cannot be cast is data in the reply, not an exception: the call returns, counts the
// failure and goes on to the next entry. The four entries fail at successive checks, first the
// key, then the output index, then the masternode lookup.
TEST_F(GovernanceCommandsTest, GobjectVoteEntriesReportEachFailure)
{
    const std::string hash(64, 'a');
    // A real key is needed so that the later entries get past the key check and fail where they
    // are meant to.
    const std::string wif = masternode(Params("[\"genkey\"]"), false).get_str();
    const std::string txid = NumberedHash(0x7100).ToString();
    masternodeConfFile.AddEntry("badkey", "10.0.0.1:19999", "not-a-key", txid, "0");
    masternodeConfFile.AddEntry("badindex", "10.0.0.2:19999", wif, txid, "one");
    // Key and index are both valid here, so this entry gets as far as the lookup and fails because
    // the masternode list is empty.
    masternodeConfFile.AddEntry("unlisted", "10.0.0.3:19999", wif, txid, "1");
    // Repeats the alias of the second entry. Merging entries by alias would give 3 failures in the
    // total below instead of 4.
    masternodeConfFile.AddEntry("badindex", "10.0.0.4:19999", wif, txid, "");

    const UniValue many = gobject(Params("[\"vote-many\", \"" + hash + "\", \"funding\", \"yes\"]"), false);
    EXPECT_EQ(find_value(many, "overall").get_str(), "Voted successfully 0 time(s) and failed 4 time(s).");
    // Every entry is reported in file order, the repeated alias twice; no key text appears.
    EXPECT_EQ(find_value(many, "detail").write(),
              "{\"badkey\":{\"result\":\"failed\",\"errorMessage\":\"Masternode signing error, could not set key correctly\"},"
              "\"badindex\":{\"result\":\"failed\",\"errorMessage\":\"Invalid collateral output index 'one'\"},"
              "\"unlisted\":{\"result\":\"failed\",\"errorMessage\":\"Can't find masternode by collateral output\"},"
              "\"badindex\":{\"result\":\"failed\",\"errorMessage\":\"Invalid collateral output index ''\"}}");

    const UniValue alias = gobject(Params("[\"vote-alias\", \"" + hash + "\", \"funding\", \"yes\", \"badkey\"]"), false);
    EXPECT_EQ(find_value(alias, "overall").get_str(), "Voted successfully 0 time(s) and failed 1 time(s).");
    const std::string aliasDetail = find_value(alias, "detail").write();
    EXPECT_NE(aliasDetail.find("Invalid masternode key"), std::string::npos) << aliasDetail;
    // The refused key text comes from the user's config and may be a mistyped secret, so the error
    // must not echo it.
    EXPECT_EQ(aliasDetail.find("not-a-key"), std::string::npos) << aliasDetail;
    // The same entry as in vote-many, but vote-alias words a failed lookup differently, so the two
    // messages are pinned separately.
    const UniValue unlisted = gobject(Params("[\"vote-alias\", \"" + hash + "\", \"funding\", \"yes\", \"unlisted\"]"), false);
    EXPECT_EQ(find_value(unlisted, "detail").write(),
              "{\"unlisted\":{\"result\":\"failed\",\"errorMessage\":\"Masternode must be publically available on network "
              "to vote. Masternode not found.\"}}");
    // An alias that matches no entry is not an error; nothing is tried, and both counts stay 0.
    const UniValue none = gobject(Params("[\"vote-alias\", \"" + hash + "\", \"funding\", \"yes\", \"nosuch\"]"), false);
    EXPECT_EQ(none.write(), "{\"overall\":\"Voted successfully 0 time(s) and failed 0 time(s).\",\"detail\":{}}");

    // Votes once for the node itself and ignores the four config entries, hence a single failure,
    // filed under a fixed file name in place of an alias.
    const UniValue conf = gobject(Params("[\"vote-conf\", \"" + hash + "\", \"valid\", \"no\"]"), false);
    EXPECT_EQ(conf.write(), "{\"overall\":\"Voted successfully 0 time(s) and failed 1 time(s).\",\"detail\":{\"vesk.conf\":"
                            "{\"result\":\"failed\",\"errorMessage\":\"Can't find masternode by collateral output\"}}}");
}

} // namespace
