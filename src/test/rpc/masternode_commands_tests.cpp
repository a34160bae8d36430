/*
 * Calls the masternode, masternodelist and masternodebroadcast handlers in-process and checks
 * their replies and refusals against a small, known state. The fixture empties the global
 * masternode list and masternode config around a test, and a test then adds just the entries it
 * needs, through AddEntry or directly. Replies are compared as written JSON or by their keys,
 * while refusals pass through Outcome as a code and message. The fixture has no wallet, so the
 * sub-commands that need one must answer as disabled.
 */
#include <key/base58.h>
#include <masternode/masternode.h>
#include <masternode/mnconf.h>
#include <masternode/mnman.h>
#include <net/netbase.h>
#include <rpc/commands.h>
#include <masternode/mnbroadcast.h>
#include <rpc/masternodelist.h>
#include <rpc/mnbroadcastrpc.h>
#include <test/fixtures/index_chain_fixture.h>
#include <test/fixtures/rpc_outcome.h>

#include <univalue.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

UniValue Params(const std::string& text) { return JsonParams(text); }

/** The code and message a call throws ({-1, text} for a help text); {0, ""} when it returns. */
template <typename Handler>
std::pair<int, std::string> Outcome(Handler handler, const std::string& params, bool fHelp = false)
{
    return CallOutcome([&] { handler(Params(params), fHelp); });
}

/** The regtest index chain (tip 199) with an empty masternode list and no wallet. */
class MasternodeCommandsTest : public IndexChainTest
{
protected:
    void SetUp() override
    {
        // The list and the config outlive a test, so they are emptied after the base fixture is up
        // and again on the way out; leftovers would alter the counts and key sets expected here.
        IndexChainTest::SetUp();
        mnodeman.Clear();
        masternodeConfFile.Clear();
    }
    void TearDown() override
    {
        mnodeman.Clear();
        masternodeConfFile.Clear();
        IndexChainTest::TearDown();
    }

    /** A test entry (nothing looks its collateral up) of the state and protocol. */
    COutPoint AddEntry(uint32_t n, int nState, int nProtocol, int64_t nPingTime = 0)
    {
        CMasternode mn;
        // Hash and index both depend on n, so different n never share a collateral. The text of
        // the returned outpoint is the key under which masternodelist reports the entry.
        mn.vin = CTxIn(COutPoint(NumberedHash(0x700000 + n), n));
        mn.addr = ParseEndpointNumeric("10.0.0." + std::to_string(n + 1), 19999);
        mn.nState = nState;
        mn.nProtocolVersion = nProtocol;
        // With a start time of zero, the active seconds equal the ping time: a ping at 500 gives
        // 500 - 0 = 500.
        mn.sigTime = 0;
        mn.lastPing.vin = mn.vin;
        mn.lastPing.sigTime = nPingTime;
        mn.fTestEntry = true;
        // ASSERT_TRUE cannot be used here, because it returns without a value and this method
        // returns one.
        EXPECT_TRUE(mnodeman.Add(mn));
        return mn.vin.prevout;
    }
};

TEST_F(MasternodeCommandsTest, FreshNodeAnswers)
{
    EXPECT_EQ(masternodelist(Params("[]"), false).write(), "{}");
    EXPECT_EQ(masternode(Params("[\"count\", \"all\"]"), false).get_str(),
              "Total: 0 (QX Compatible: 0 / Enabled: 0 / Qualify: 0)");
    EXPECT_EQ(masternode(Params("[\"list-conf\"]"), false).write(), "{}");
    // An unknown count mode gives a null reply, unlike an unknown sub-command, which throws the
    // help text.
    EXPECT_TRUE(masternode(Params("[\"count\", \"some\"]"), false).isNull());

    // Code -1 stands for both the help text and a wrongly typed argument, so the message is needed
    // to tell them apart. The first row alone sets the help flag, and it gets the deprecation
    // notice instead of the general help.
    const struct {
        std::string params;
        bool fHelp;
        int nCode;
        std::string message; // a prefix
    } cases[] = {
        {"[\"start-many\"]", true, -8, "DEPRECATED, please use start-all instead"},
        {"[]", false, -1, "masternode \"command\"..."},
        {"[\"frobnicate\"]", false, -1, "masternode \"command\"..."},
        {"[\"count\", \"all\", \"x\"]", false, -8, "Too many parameters"},
        {"[\"connect\"]", false, -8, "Masternode address required"},
        {"[\"connect\", \"a.host.name\"]", false, -32603, "Incorrect masternode address a.host.name"},
        {"[\"winners\", \"1\", \"x\", \"y\"]", false, -8, "Correct usage is 'masternode winners ( \"count\" \"filter\" )'"},
        {"[\"winners\", \"1001\"]", false, -8, "Count must be at most 1000"},
        {"[\"status\"]", false, -32603, "This is not a masternode"},
        // Without a wallet the wallet's sub-commands are not there.
        {"[\"start\"]", false, -32601, "Method not found (disabled)"},
        {"[\"start-alias\", \"mn1\"]", false, -32601, "Method not found (disabled)"},
        {"[\"start-all\"]", false, -32601, "Method not found (disabled)"},
        {"[\"outputs\"]", false, -32601, "Method not found (disabled)"},
        {"[\"count\", 1]", false, -1, "JSON value is not a string as expected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        const auto outcome = Outcome(masternode, c.params, c.fHelp);
        EXPECT_EQ(outcome.first, c.nCode) << outcome.second;
        EXPECT_EQ(outcome.second.rfind(c.message, 0), 0u) << outcome.second;
    }
    // Before the chain is synced debug shows the local masternode's state; it asks for the collateral only after.
    EXPECT_TRUE(masternode(Params("[\"debug\"]"), false).isStr());
}

// An uncompressed key is encoded from 1 version byte, 32 key bytes and 4 checksum bytes, which
// takes 51 base58 characters; the marker byte of a compressed key would make it 52. The set drops
// repeats, so a size of 3 shows that no two calls gave the same key.
TEST_F(MasternodeCommandsTest, GenKeyIsNewUncompressedEachCall)
{
    std::set<std::string> seen;
    for (int i = 0; i < 3; i++) {
        const std::string text = masternode(Params("[\"genkey\"]"), false).get_str();
        EXPECT_EQ(text.size(), 51u);
        CBase58Secret secret;
        // Stops the test on failure, since the key read on the next line means nothing if the text
        // did not decode.
        ASSERT_TRUE(secret.SetString(text));
        EXPECT_FALSE(secret.GetKey().IsCompressed());
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 3u);
}

// The reply runs from tip - count to tip + 19, both included, which makes count + 20 heights. A
// count of 10 gives 189 to 218, or 30 entries; 1000 starts at -801, as heights below zero are
// listed too; -19 leaves just 218, and -20 starts beyond the end and leaves none. Text that is no
// number counts as 0.
TEST_F(MasternodeCommandsTest, WinnersCountTheHeightsBackFromTheTip)
{
    const struct {
        std::string params;
        // Not read when nSize is 0, so the empty rows simply hold 0.
        int nFirst;
        // For the lowest count, 199 + 2147483648 does not fit a 32-bit integer, yet the reply must
        // still be empty. The filter works on the winner's text: Unknown is what a height without
        // a known winner shows, so it keeps all 25 heights, while nobody keeps none.
        size_t nSize;
    } cases[] = {
        {"[\"winners\"]", TIP_HEIGHT - 10, 30},
        {"[\"winners\", \"0\"]", TIP_HEIGHT, 20},
        {"[\"winners\", \"x\"]", TIP_HEIGHT, 20},
        {"[\"winners\", \"1000\"]", TIP_HEIGHT - 1000, 1020},
        {"[\"winners\", \"-19\"]", TIP_HEIGHT + 19, 1},
        {"[\"winners\", \"-20\"]", 0, 0},
        // The bottom of the count's type, and a text below it that clamps there.
        {"[\"winners\", \"-2147483648\"]", 0, 0},
        {"[\"winners\", \"-99999999999\"]", 0, 0},
        {"[\"winners\", \"5\", \"nobody\"]", 0, 0},
        {"[\"winners\", \"5\", \"Unknown\"]", TIP_HEIGHT - 5, 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        const UniValue reply = masternode(Params(c.params), false);
        ASSERT_EQ(reply.size(), c.nSize);
        // An empty reply has no first or last key, and front() or back() on an empty vector is
        // undefined.
        if (c.nSize == 0) continue;
        EXPECT_EQ(reply.getKeys().front(), std::to_string(c.nFirst));
        EXPECT_EQ(reply.getKeys().back(), std::to_string(TIP_HEIGHT + 19));
        EXPECT_EQ(reply.getValues().front().get_str(), "Unknown");
    }
}

// The key texts are not real keys, yet both entries are listed: list-conf masks the key without
// checking it.
TEST_F(MasternodeCommandsTest, ListConfMasksTheKeyAndKeepsEveryEntry)
{
    masternodeConfFile.AddEntry("mn1", "10.0.0.1:19999", "secret-one", NumberedHash(1).ToString(), "0");
    masternodeConfFile.AddEntry("mn1", "10.0.0.2:19999", "secret-two", NumberedHash(2).ToString(), "1");
    const std::string text = masternode(Params("[\"list-conf\"]"), false).write();
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    size_t nMembers = 0;
    // The reply repeats the member name masternode for each entry, and a lookup by name would
    // yield just the first, so the occurrences are counted in the written text.
    for (size_t pos = text.find("\"masternode\":"); pos != std::string::npos; pos = text.find("\"masternode\":", pos + 1)) nMembers++;
    EXPECT_EQ(nMembers, 2u) << text;
    EXPECT_NE(text.find("\"privateKey\":\"****\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"status\":\"MISSING\""), std::string::npos) << text;

    // An entry whose collateral is listed shows the entry's state.
    CMasternode mn;
    // Transaction hash and output index together equal the collateral of the first config entry,
    // where the index is written as text. The second entry still has no match in the list.
    mn.vin = CTxIn(COutPoint(NumberedHash(1), 0));
    mn.nState = CMasternodeInfo::MASTERNODE_ENABLED;
    mn.fTestEntry = true;
    ASSERT_TRUE(mnodeman.Add(mn));
    EXPECT_NE(masternode(Params("[\"list-conf\"]"), false).write().find("\"status\":\"ENABLED\""), std::string::npos);
}

TEST_F(MasternodeCommandsTest, ListModesAndFilters)
{
    const COutPoint enabled = AddEntry(1, CMasternodeInfo::MASTERNODE_ENABLED, 70210, 500);
    const COutPoint pre = AddEntry(2, CMasternodeInfo::MASTERNODE_PRE_ENABLED, 70209);
    const COutPoint expired = AddEntry(3, CMasternodeInfo::MASTERNODE_EXPIRED, 70210);
    // Compares keys as a set, so the order in which masternodes are listed does not matter.
    const auto keys = [](const UniValue& reply) {
        std::set<std::string> out;
        for (const std::string& k : reply.getKeys()) out.insert(k);
        return out;
    };
    const auto text = [](const COutPoint& o) { return o.ToHashIndexString(); };
    // Filters differ by mode. Status matches part of the text, so ENABLED also finds the
    // pre-enabled entry; protocol must match in full, so 7021 finds nothing although 70210 is
    // there. The address filter needs no port.
    const struct {
        std::string params;
        std::set<std::string> listed;
    } cases[] = {
        {"[]", {text(enabled), text(pre), text(expired)}},
        {"[\"status\", \"ENABLED\"]", {text(enabled), text(pre)}},
        {"[\"protocol\", \"70210\"]", {text(enabled), text(expired)}},
        {"[\"protocol\", \"7021\"]", {}},
        {"[\"addr\", \"10.0.0.4\"]", {text(expired)}},
        {"[\"lastseen\", \"" + text(pre) + "\"]", {text(pre)}},
        // A third parameter drops the filter.
        {"[\"status\", \"ENABLED\", \"x\"]", {text(enabled), text(pre), text(expired)}},
        // Not synced: no ranks.
        {"[\"rank\"]", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        EXPECT_EQ(keys(masternodelist(Params(c.params), false)), c.listed);
    }
    EXPECT_EQ(find_value(masternodelist(Params("[\"activeseconds\"]"), false), text(enabled)).get_int64(), 500);
    EXPECT_EQ(Outcome(masternodelist, "[\"nosuchmode\"]").first, -1);
    // Here the mode and filter follow the word list, which has to be dropped before they reach the
    // list code. PRE matches the one pre-enabled entry.
    EXPECT_EQ(masternode(Params("[\"list\", \"status\", \"PRE\"]"), false).size(), 1u);

    // The full line: fields right-aligned in their widths.
    const std::string full = find_value(masternodelist(Params("[\"full\"]"), false), text(enabled)).get_str();
    // The state is padded on the left to 18 characters, 11 blanks before the 7 letters of ENABLED;
    // scripts that cut the line by column depend on this.
    EXPECT_EQ(full.rfind("           ENABLED 70210 ", 0), 0u) << full;
    EXPECT_NE(full.find("      500          0      0 10.0.0.2:19999"), std::string::npos) << full;
    const std::string info = find_value(masternodelist(Params("[\"info\"]"), false), text(pre)).get_str();
    // The word expired is not this entry's state, which is PRE_ENABLED; info reports it as a
    // separate field before the address.
    EXPECT_NE(info.find(" expired 10.0.0.3:19999"), std::string::npos) << info;
}

} // namespace

namespace {

TEST_F(MasternodeCommandsTest, BroadcastDecodeAnswers)
{
    // The hex holds a count followed by that many announcements, so 00 is a valid, empty message
    // and not a decode error.
    EXPECT_EQ(masternodebroadcast(Params("[\"decode\", \"00\"]"), false).write(),
              "{\"overall\":\"Successfully decoded broadcast messages for 0 masternodes, failed to decode 0, total 0\"}");

    // An announcement whose signature does not verify is listed, by its hash, as failed.
    std::vector<CMasternodeBroadcast> vecMnb(1);
    // Nothing but the collateral is set, so the announcement has no valid signature yet still
    // encodes and decodes.
    vecMnb[0].vin = CTxIn(COutPoint(NumberedHash(5), 1));
    const std::string hex = EncodeAnnouncementsHex(vecMnb);
    std::vector<CMasternodeBroadcast> back;
    ASSERT_TRUE(DecodeAnnouncementsHex(hex, back));
    ASSERT_EQ(back.size(), 1u);
    // Equal hashes show that encoding keeps what identifies the announcement; the reply below is
    // looked up by that hash.
    EXPECT_EQ(back[0].GetHash(), vecMnb[0].GetHash());
    // Bytes that can be read but fail verification are reported inside the reply and counted as
    // failed. Bytes that cannot be read make the whole call throw -22, as the table below shows.
    const UniValue decoded = masternodebroadcast(Params("[\"decode\", \"" + hex + "\"]"), false);
    EXPECT_EQ(find_value(find_value(decoded, vecMnb[0].GetHash().ToString()), "errorMessage").get_str(),
              "Masternode broadcast signature verification failed");
    EXPECT_EQ(find_value(decoded, "overall").get_str(),
              "Successfully decoded broadcast messages for 0 masternodes, failed to decode 1, total 1");

    // The unreadable inputs include an odd number of digits and letters outside hex. In the row
    // built from hex, substr(2) cuts off the count byte 01 and 02 takes its place, so decoding
    // runs out of bytes at the second announcement.
    const struct {
        std::string params;
        int nCode;
        std::string message; // a prefix
    } cases[] = {
        {"[\"decode\"]", -8, "Correct usage is 'masternodebroadcast decode \"hexstring\"'"},
        {"[\"decode\", \"00\", \"x\"]", -8, "Correct usage is"},
        {"[\"decode\", \"\"]", -22, "Masternode broadcast message decode failed"},
        {"[\"decode\", \"0\"]", -22, "Masternode broadcast message decode failed"},
        {"[\"decode\", \"zz\"]", -22, "Masternode broadcast message decode failed"},
        // A count of two with one announcement's bytes.
        {"[\"decode\", \"02" + hex.substr(2) + "\"]", -22, "Masternode broadcast message decode failed"},
        {"[\"relay\"]", -8, "masternodebroadcast relay \"hexstring\" ( fast )"},
        {"[\"relay\", \"00\", \"fast\", \"x\"]", -8, "masternodebroadcast relay"},
        {"[\"relay\", \"0g\"]", -22, "Masternode broadcast message decode failed"},
        {"[\"create-all\"]", -32601, "Method not found (disabled)"},
        {"[\"other\"]", -1, "masternodebroadcast \"command\"..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        const auto outcome = Outcome(masternodebroadcast, c.params);
        EXPECT_EQ(outcome.first, c.nCode) << outcome.second;
        EXPECT_EQ(outcome.second.rfind(c.message, 0), 0u) << outcome.second;
    }
}

} // namespace
