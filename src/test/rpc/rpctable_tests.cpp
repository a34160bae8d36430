#include <rpc/protocol.h>
#include <rpc/server.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace {

UniValue NodeHandler(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0) throw std::runtime_error("node\n\nA command of the node.");
    return "node";
}

UniValue LaterHandler(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0) throw std::runtime_error("later\n\nA command of a higher layer.");
    return "later";
}

const CRPCCommand nodeCommands[] = {{"util", "node", &NodeHandler, true}};
const CRPCCommand laterCommands[] = {{"wallet", "later", &LaterHandler, false}};
const CRPCCommand clashing[] = {{"wallet", "other", &LaterHandler, false}, {"wallet", "node", &LaterHandler, false}};
const CRPCCommand twice[] = {{"wallet", "other", &LaterHandler, false}, {"wallet", "other", &LaterHandler, false}};

int ErrorCode(const std::function<void()>& f)
{
    try {
        f();
    } catch (const UniValue& error) {
        return find_value(error, "code").get_int();
    }
    return 0;
}

} // namespace

TEST(RPCTableAppend, RowsJoinUntilTheTableIsFirstRead)
{
    // Each way of reading the table fixes it: a lookup, a call past the warm-up, a help text, the name list.
    const std::vector<std::pair<std::string, std::function<void(const CRPCCommandTable&)>>> reads = {
        {"Find", [](const CRPCCommandTable& t) { t.Find("node"); }},
        {"Execute", [](const CRPCCommandTable& t) { t.Execute("node", UniValue(UniValue::VARR)); }},
        {"HelpText", [](const CRPCCommandTable& t) { t.HelpText(""); }},
        {"ListNames", [](const CRPCCommandTable& t) { t.ListNames(); }},
    };
    if (QueryRPCWarmup()) EndRPCWarmup();
    for (const auto& read : reads) {
        CRPCCommandTable table(nodeCommands, 1);
        read.second(table);
        EXPECT_FALSE(table.AppendCommands(laterCommands, 1)) << read.first;
        EXPECT_EQ(table.Find("later"), nullptr) << read.first;
    }

    CRPCCommandTable table(nodeCommands, 1);
    ASSERT_TRUE(table.AppendCommands(laterCommands, 1));
    ASSERT_NE(table.Find("later"), nullptr);
    EXPECT_EQ(table.Execute("later", UniValue(UniValue::VARR)).get_str(), "later");
    EXPECT_EQ(table.HelpText(""), "== Util ==\nnode\n\n== Wallet ==\nlater");
    EXPECT_EQ(table.ListNames(), (std::vector<std::string>{"later", "node"}));
}

TEST(RPCTableAppend, AStartingServerLeavesTheTableOpenAndATakenNameIsRefused)
{
    RestartRPCWarmup();
    CRPCCommandTable table(nodeCommands, 1);
    // The server answers during the warm-up without reading the table, so start-up may still add rows.
    EXPECT_EQ(ErrorCode([&] { table.Execute("node", UniValue(UniValue::VARR)); }), RPCERR_IN_WARMUP);

    // A name that is taken, or named twice in one batch, refuses the whole batch.
    EXPECT_FALSE(table.AppendCommands(clashing, 2));
    EXPECT_FALSE(table.AppendCommands(twice, 2));
    EXPECT_EQ(table.Find("other"), nullptr);
    EXPECT_EQ(table.Find("node")->handler, &NodeHandler);

    CRPCCommandTable open(nodeCommands, 1);
    EXPECT_EQ(ErrorCode([&] { open.Execute("later", UniValue(UniValue::VARR)); }), RPCERR_IN_WARMUP);
    EXPECT_TRUE(open.AppendCommands(laterCommands, 1));
    EndRPCWarmup();
    EXPECT_EQ(open.Execute("later", UniValue(UniValue::VARR)).get_str(), "later");
}

TEST(RPCTableExecute, ACommandRunsWithNoTextVouchedForBeforeIt)
{
    // A text vouched for by a command whose reply was never framed (a batch, the console) must not
    // pass for the next command's text in the same memory.
    if (QueryRPCWarmup()) EndRPCWarmup();
    CRPCCommandTable table(nodeCommands, 1);
    UniValue left = PlainTextValue(std::string(1000, 'e'));
    const_cast<std::string&>(left.get_str())[5] = '"';
    table.Execute("node", UniValue(UniValue::VARR));
    std::string head, tail;
    EXPECT_FALSE(FrameJSONRPCTextReply(left, UniValue(1), head, tail));
}
