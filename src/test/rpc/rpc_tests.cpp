/*
 * Checks the JSON-RPC layer by its exact texts: request bodies and command-line words are parsed,
 * calls are dispatched through a command table, and results or errors are written as replies. Most
 * dispatch tests use a small table of handlers defined here, while a few go through the node's own
 * table. Warm-up, pre-command hooks, timer interfaces, named timers and the shutdown request are
 * shared by the whole process, so tests set the state they need and undo what they register.
 * Timers run on a manual loop that must outlive them, which is why the timer tests stop the
 * service before their loop goes out of scope.
 */
#include <primitives/amount.h>
#include <rpc/client.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <util/tinyformat.h>
#include <test/fixtures/environment.h>
#include <util/logging.h>
#include <util/shutdown.h>

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Throws on a malformed fixture, so that a typing mistake in a test is not taken for a result of
// the code under test. Bare scalars are accepted too, and some cases below pass one to see it
// refused later.
UniValue Json(const std::string& text)
{
    UniValue v;
    if (!v.read(text))
        throw std::runtime_error("test fixture is not JSON: " + text);
    return v;
}

// Each word becomes a JSON string, even one that looks like a number or a boolean.
UniValue Array(const std::vector<std::string>& words)
{
    UniValue a(UniValue::VARR);
    for (const auto& w : words)
        a.push_back(w);
    return a;
}

// Dispatch refuses calls with -28 during warm-up, so a test that needs handlers to run calls this
// first. Asking before ending it makes the helper work whether or not an earlier test has ended
// warm-up.
void EnsureWarmupEnded()
{
    if (QueryRPCWarmup())
        EndRPCWarmup();
}

// Runs f and returns the JSON-RPC error object it throws; fails the test when it throws none.
template <typename F>
UniValue CatchRPCError(F f)
{
    // Error objects are thrown as UniValue. A standard exception is not caught here and fails the
    // calling test by itself.
    try {
        f();
    } catch (const UniValue& error) {
        return error;
    }
    // The null returned after this failure is not an object, so ExpectRPCError stops at its first
    // check instead of looking for a code in it.
    ADD_FAILURE() << "no JSON-RPC error thrown";
    return NullUniValue;
}

void ExpectRPCError(const UniValue& error, int code, const std::string& message)
{
    // A fatal assertion leaves this helper, not the test that called it. It guards the lines
    // below, where reading a missing code or message would throw.
    ASSERT_TRUE(error.isObject()) << error.write();
    EXPECT_EQ(find_value(error, "code").get_int(), code) << error.write();
    EXPECT_EQ(find_value(error, "message").get_str(), message) << error.write();
}

} // namespace

TEST(RPCDispatch, WarmupRefusesEverythingThenEnds)
{
    // Puts the shared state back to the start of warm-up, so the test does not depend on what ran
    // before it.
    RestartRPCWarmup();
    std::string status;
    EXPECT_TRUE(QueryRPCWarmup(&status));
    EXPECT_EQ(status, "RPC server started");

    // The element 1 is not an object and fails while it is being parsed, before warm-up matters,
    // hence -32600 and a null id. The second element parses, so its refusal is -28 and keeps id 7.
    EXPECT_EQ(ExecuteRPCBatch(Json(R"([1,{"method":"getinfo","id":7}])")),
              R"([{"result":null,"error":{"code":-32600,"message":"Invalid Request object"},"id":null},)"
              R"({"result":null,"error":{"code":-28,"message":"RPC server started"},"id":7}])"
              "\n");

    // During warm-up even a name that is not in the table is refused with -28, carrying the current step.
    UpdateRPCWarmupStatus("Loading block index...");
    ExpectRPCError(CatchRPCError([] { rpcCommandTable.Execute("nosuchcommand", UniValue(UniValue::VARR)); }),
                   RPCERR_IN_WARMUP, "Loading block index...");
    ExpectRPCError(CatchRPCError([] { rpcCommandTable.Execute("help", UniValue(UniValue::VARR)); }),
                   RPCERR_IN_WARMUP, "Loading block index...");
    EXPECT_TRUE(QueryRPCWarmup(&status));
    EXPECT_EQ(status, "Loading block index...");

    // Later tests in the same process need dispatch to work, so warm-up is not left on.
    EndRPCWarmup();
    EXPECT_FALSE(QueryRPCWarmup());
    // The same call gave -28 a moment ago: the warm-up check comes before the name is looked up.
    ExpectRPCError(CatchRPCError([] { rpcCommandTable.Execute("nosuchcommand", UniValue(UniValue::VARR)); }),
                   RPCERR_METHOD_NOT_FOUND, "Method not found");
    EXPECT_TRUE(rpcCommandTable.Execute("help", Array({"stop"})).isStr());
}

namespace {
/** The framed reply of a text result, or "" when it is not framed. */
std::string FramedText(const UniValue& result, const UniValue& id)
{
    // Framing produces just the parts before and after the text. The text itself is taken from the
    // result as it lies, so the three joined must be a complete reply.
    std::string head, tail;
    if (!FrameJSONRPCTextReply(result, id, head, tail)) return "";
    return head + result.get_str() + tail;
}

/** Puts a quote into a value's text where it lies, as another text in the same memory would be. */
void QuoteInPlace(UniValue& value)
{
    // Writes through the const reference so that address and length stay the same and the content
    // alone changes. The text must have at least six characters. A quote needs escaping, so a text
    // framed unread would give broken JSON.
    const_cast<std::string&>(value.get_str())[5] = '"';
}
} // namespace

TEST(RPCProtocol, AVouchedTextIsFramedAsTheWriterWritesItAndTheVouchingServesOnce)
{
    const UniValue id(3);
    for (size_t size : {0, 1, 64, 200000}) {
        // The sizes run from the empty text to 200000 bytes, and the slower path of building the
        // reply object and writing it serves as the reference.
        UniValue value = PlainTextValue(std::string(size, 'e'));
        EXPECT_EQ(FramedText(value, id), BuildJSONRPCReply(value, NullUniValue, id).write() + "\n") << size;
    }

    // Used up by one framing, whether it matched or not.
    UniValue vouched = PlainTextValue(std::string(1000, 'f'));
    ASSERT_FALSE(FramedText(vouched, id).empty());
    // The memory and length are those just vouched for, but the content now needs an escape.
    // Framing must refuse it because the first framing has used the vouching up.
    QuoteInPlace(vouched);
    EXPECT_EQ(FramedText(vouched, id), "");
    vouched = PlainTextValue(std::string(1000, 'f'));
    // Equal content and length in other memory: the vouching for one value must not cover this one
    // once it holds a quote.
    UniValue other(std::string(1000, 'f'));
    QuoteInPlace(other);
    EXPECT_EQ(FramedText(other, id), "");
    // The vouched value itself is tried after the failed match on the other one. The refusal shows
    // that a framing that does not match uses the vouching up as well.
    QuoteInPlace(vouched);
    EXPECT_EQ(FramedText(vouched, id), "");

    // Forgotten: the text is read through again.
    vouched = PlainTextValue(std::string(1000, 'f'));
    QuoteInPlace(vouched);
    ForgetPlainText();
    EXPECT_EQ(FramedText(vouched, id), "");
    // The full formatter still gives a correct reply for a text that cannot be framed, with the
    // quote escaped.
    EXPECT_EQ(FormatJSONRPCReply(vouched, NullUniValue, id), BuildJSONRPCReply(vouched, NullUniValue, id).write() + "\n");
}

TEST(RPCProtocol, ReplyAndRequestText)
{
    const UniValue error = BuildJSONRPCError(RPCERR_METHOD_NOT_FOUND, "Method not found");
    struct Case {
        UniValue result, error, id;
        std::string text;
    };
    const std::vector<Case> cases = {
        {UniValue(5), NullUniValue, UniValue(1), "{\"result\":5,\"error\":null,\"id\":1}\n"},
        // A non-null error always nulls the result.
        {UniValue(5), error, UniValue("a"),
         "{\"result\":null,\"error\":{\"code\":-32601,\"message\":\"Method not found\"},\"id\":\"a\"}\n"},
        {UniValue("x"), NullUniValue, NullUniValue, "{\"result\":\"x\",\"error\":null,\"id\":null}\n"},
        {Json("[1,{\"k\":[]}]"), NullUniValue, Json("{\"n\":2}"),
         "{\"result\":[1,{\"k\":[]}],\"error\":null,\"id\":{\"n\":2}}\n"},
    };
    // Each reply is made in two ways, by the direct formatter and by building an object and
    // writing it. Both must equal the literal text, which also fixes the order result, error, id
    // and the closing line feed.
    for (const auto& c : cases) {
        EXPECT_EQ(FormatJSONRPCReply(c.result, c.error, c.id), c.text);
        EXPECT_EQ(BuildJSONRPCReply(c.result, c.error, c.id).write() + "\n", c.text);
    }
    // Text results, plain or with bytes the writer escapes, give the writer's own bytes.
    const std::string texts[] = {"", "00ff", std::string(300000, 'a'), "a\"b", "back\\slash", "line\nfeed",
                                 std::string("nul\0in", 6), "\x01\x1f", "del\x7f", "caf\xc3\xa9", "slash/ok", "~ }"};
    for (const std::string& text : texts) {
        // The ids are a number, a text with a quote and null, because the id is written beside the
        // result and may need escaping of its own.
        for (const UniValue& id : {UniValue(7), UniValue("q\""), NullUniValue}) {
            EXPECT_EQ(FormatJSONRPCReply(UniValue(text), NullUniValue, id),
                      BuildJSONRPCReply(UniValue(text), NullUniValue, id).write() + "\n")
                << text.substr(0, 20);
        }
        // With an error present the text result must give way to null, so a shortcut for text
        // results may not be taken on the result's type alone.
        EXPECT_EQ(FormatJSONRPCReply(UniValue(text), error, UniValue(1)),
                  BuildJSONRPCReply(UniValue(text), error, UniValue(1)).write() + "\n");
    }
    // Each byte at each place of a text long enough to be looked at in blocks and in words, beside
    // its neighbours, the writer escapes or not.
    for (int byte : {0x00, 0x01, 0x1f, 0x20, 0x21, 0x22, 0x23, 0x5b, 0x5c, 0x5d, 0x7e, 0x7f, 0x80, 0xfe, 0xff}) {
        // 147 is not a multiple of 8, 16, 32 or 64, so a scan in steps of any of these sizes
        // leaves a tail, and the changing position puts the byte in the steps as well as in that
        // tail.
        for (size_t at = 0; at < 147; ++at) {
            std::string text(147, '0');
            // Where char is signed, the bytes from 0x80 up become negative here. A scan comparing
            // them as signed values with 0x20 would take them for control characters.
            text[at] = static_cast<char>(byte);
            EXPECT_EQ(FormatJSONRPCReply(UniValue(text), NullUniValue, UniValue(1)),
                      BuildJSONRPCReply(UniValue(text), NullUniValue, UniValue(1)).write() + "\n")
                << "byte " << byte << " at " << at;
        }
    }

    // Values taken over write as the library's own copies do; a key taken again replaces its value.
    UniValue copied(UniValue::VARR), moved(UniValue::VARR);
    // An ordinary short text, an empty one and one of 32 characters, which is longer than the
    // common string implementations keep inside the object, so moving it hands over allocated
    // memory.
    for (const char* text : {"a", "", "0123456789abcdef0123456789abcdef"}) {
        copied.push_back(UniValue(text));
        PushMovedValue(moved, UniValue(text));
    }
    PushMovedValue(moved, Json("{\"k\":[1]}"));
    copied.push_back(Json("{\"k\":[1]}"));
    EXPECT_EQ(moved.write(), copied.write());
    UniValue object(UniValue::VOBJ);
    // The array is given away here, so the expected text below is taken from its copied twin and
    // not from moved.
    PushMovedKV(object, "tx", std::move(moved));
    PushMovedKV(object, "n", UniValue(1));
    PushMovedKV(object, "n", UniValue(2));
    EXPECT_EQ(object.write(), "{\"tx\":" + copied.write() + ",\"n\":2}");
    // A scalar can hold neither elements nor members; both calls must leave it as it was.
    UniValue scalar("t");
    PushMovedValue(scalar, UniValue(1));
    PushMovedKV(scalar, "k", UniValue(1));
    EXPECT_EQ(scalar.write(), "\"t\"");

    EXPECT_EQ(error.write(), "{\"code\":-32601,\"message\":\"Method not found\"}");
    // Codes are passed through unchecked, and an empty message is still written as a member.
    EXPECT_EQ(BuildJSONRPCError(-629, "").write(), "{\"code\":-629,\"message\":\"\"}");
    EXPECT_EQ(BuildJSONRPCError(12345, "x").write(), "{\"code\":12345,\"message\":\"x\"}");

    // An empty parameter list is written as [], not left out, and the members come in the order
    // method, params, id.
    EXPECT_EQ(FormatJSONRPCRequest("getinfo", UniValue(UniValue::VARR), UniValue(1)),
              "{\"method\":\"getinfo\",\"params\":[],\"id\":1}\n");
    EXPECT_EQ(FormatJSONRPCRequest("getblock", Json("[\"ab\",true]"), NullUniValue),
              "{\"method\":\"getblock\",\"params\":[\"ab\",true],\"id\":null}\n");
    // A line feed inside a string is escaped, so the text has exactly one line break.
    EXPECT_EQ(FormatJSONRPCRequest("a\nb", UniValue(UniValue::VARR), UniValue(1)),
              "{\"method\":\"a\\nb\",\"params\":[],\"id\":1}\n");
}

// AppendCompactJSON must give byte for byte what the library's write gives, for every kind of
// value and for nested containers.
TEST(RPCProtocol, CompactTextIsTheLibrarysOwn)
{
    UniValue built(UniValue::VOBJ);
    // This is 2^64 - 1, which does not fit a signed 64-bit integer, so a writer going through
    // int64_t would get it wrong.
    built.pushKV("big", UniValue(uint64_t(18446744073709551615ULL)));
    built.pushKV("neg", UniValue(int64_t(-5)));
    built.pushKV("real", UniValue(0.125));
    built.pushKV("yes", UniValue(true));
    built.pushKV("no", UniValue(false));
    built.pushKV("none", NullUniValue);
    // Both the key and the value need escapes. The explicit length 8 keeps the NUL and what
    // follows it; without it the string would end after "nul".
    built.pushKV("k\"ey\n", UniValue(std::string("nul\0\x7f\xc3\xa9\\", 8)));
    const std::vector<UniValue> values = {
        NullUniValue, UniValue(true), UniValue(0), UniValue(""), UniValue("plain text"), UniValue("tab\there"),
        UniValue(UniValue::VARR), UniValue(UniValue::VOBJ), built,
        Json("[[],{},[[1,2],{\"a\":{\"b\":[null,\"\\u0001\"]}}],\"x\",-1.5e300]"),
        Json("{\"\":\"\",\"a\":[],\"b\":{},\"c\":[{\"d\":\"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0\"}]}"),
    };
    for (const UniValue& value : values) {
        // Starting from a text that is not empty shows that the function appends and does not
        // overwrite.
        std::string out = "prefix";
        AppendCompactJSON(out, value);
        EXPECT_EQ(out, "prefix" + value.write());
        EXPECT_EQ(FormatJSONRPCReply(value, NullUniValue, UniValue(3)),
                  BuildJSONRPCReply(value, NullUniValue, UniValue(3)).write() + "\n");
    }
}

// The numbers are written out because a client sees the number and not the constant's name;
// renumbering a constant has to fail here.
TEST(RPCProtocol, ErrorCodeNumbers)
{
    const std::vector<std::pair<int, int>> codes = {
        {RPCERR_PARSE_ERROR, -32700}, {RPCERR_INVALID_REQUEST, -32600}, {RPCERR_METHOD_NOT_FOUND, -32601},
        {RPCERR_INVALID_PARAMS, -32602}, {RPCERR_INTERNAL_ERROR, -32603}, {RPCERR_MISC_ERROR, -1},
        {RPCERR_FORBIDDEN_BY_SAFE_MODE, -2}, {RPCERR_TYPE_ERROR, -3}, {RPCERR_INVALID_PARAMETER, -8},
        {RPCERR_WALLET_ALREADY_UNLOCKED, -17}, {RPCERR_DATABASE_ERROR, -20},
        {RPCERR_DESERIALIZATION_ERROR, -22}, {RPCERR_IN_WARMUP, -28}, {RPCERR_CLIENT_NODE_NOT_CONNECTED, -29},
        {RPCERR_CLIENT_P2P_DISABLED, -31}, {RPCERR_MINING_NOT_SUPPORTED, -32}, {RPCERR_APP_ID_NOT_EXIST, -500},
        {RPCERR_CANDY_LIST_BUSY, -528}, {RPCERR_INVALID_SHORT_NAME, -600}, {RPCERR_NO_ASSET_INFO, -625},
        {RPCERR_ASSET_NOT_OWNED, -627}, {RPCERR_CANDY_COUNT_FAILED, -629},
    };
    for (const auto& c : codes)
        EXPECT_EQ(c.first, c.second);
}

TEST(RPCProtocol, RequestBodyMustBeObjectOrArray)
{
    // Reading the body checks its outer form alone: an object without params and an empty array
    // both pass, and blanks around the value are allowed.
    EXPECT_TRUE(ReadJSONRPCBody("{\"method\":\"help\"}").isObject());
    EXPECT_TRUE(ReadJSONRPCBody(" [] ").isArray());
    // The linked JSON reader takes bare scalars at the top level; a request body may not be one.
    for (const std::string body : {"5", "\"abc\"", "true", "null", "", "{", "{} x", "not json", "1 2"}) {
        // Malformed text, a complete value with more text after it and a well-formed bare scalar
        // all get the same message.
        ExpectRPCError(CatchRPCError([&] { ReadJSONRPCBody(body); }), RPCERR_PARSE_ERROR, "Parse error");
    }
}

// ConvertRPCParams turns command-line words into parameters: a word at a listed position is read
// as JSON, any other stays a string.
TEST(RPCConversion, ConvertsListedPositions)
{
    struct Case {
        std::string method;
        std::vector<std::string> words;
        std::string json;
    };
    // In the second row the positions 1, 4, 5 and 6 are listed for the method, so "1" becomes a
    // number and the last three words booleans, while "true" at 2 and "[1]" at 3 stay strings.
    const std::vector<Case> cases = {
        {"sendtoaddress", {"A", "0.5", "c", "d", "true"}, R"(["A",0.5,"c","d",true])"},
        {"sendtoaddress", {"A", "1", "true", "[1]", "false", "true", "false"}, R"(["A",1,"true","[1]",false,true,false])"},
        {"sendtoaddress", {"A", "\"abc\""}, R"(["A","abc"])"},
        {"getblockhash", {"[1,2]"}, R"([[1,2]])"},
        {"createrawtransaction", {"[]", "{\"a\":1}", "null"}, R"([[],{"a":1},null])"},
        // Surplus words beyond the listed positions stay strings; nothing checks their number.
        {"stop", {"1", "2", "3"}, R"([1,"2","3"])"},
        // Unknown methods and other letter cases convert nothing.
        {"nosuchmethod", {"1", "true"}, R"(["1","true"])"},
        {"SendToAddress", {"A", "0.5"}, R"(["A","0.5"])"},
        // Untouched words keep their blanks and quotes.
        {"sendtoaddress", {" A ", " 2 ", "\"q\""}, R"([" A ",2,"\"q\""])"},
        {"getinfo", {}, "[]"},
    };
    for (const auto& c : cases) {
        const UniValue params = ConvertRPCParams(c.method, c.words);
        EXPECT_EQ(params.write(), c.json) << c.method;
        // Each word gives exactly one parameter; a word that holds an array, as in the
        // getblockhash row, does not spread into several.
        EXPECT_EQ(params.size(), c.words.size());
    }
}

TEST(RPCConversion, RefusesTextThatIsNotOneJSONValue)
{
    // Texts such as "1,2" or the empty one would be valid between brackets, as [1,2] and [], but
    // do not stand for one value. They are tried at position 1, which is read as JSON; "A" at
    // position 0 is not.
    for (const std::string word : {"abc", "", "1,2", "[1", "1]", "{", "1 2"}) {
        try {
            ConvertRPCParams("sendtoaddress", {"A", word});
            ADD_FAILURE() << "accepted '" << word << "'";
        } catch (const std::runtime_error& e) {
            // The message repeats the word unchanged, so the user can see which argument was
            // refused.
            EXPECT_EQ(std::string(e.what()), "Error parsing JSON:" + word);
        }
    }
    // The number keeps its text as typed, without a trip through a double that could change its
    // digits.
    EXPECT_EQ(ParseBareJSONValue("-1.5e3").getValStr(), "-1.5e3");
    EXPECT_TRUE(ParseBareJSONValue(" null ").isNull());
}

TEST(RPCConversion, TableHoldsTheRows)
{
    // method, positions read as JSON, in registration order
    const std::vector<std::pair<std::string, std::vector<int>>> expected = {
        {"stop", {0}}, {"setmocktime", {0}}, {"getaddednodeinfo", {0}}, {"setgenerate", {0, 1}},
        {"generate", {0}}, {"getnetworkhashps", {0, 1}}, {"sendtoaddress", {1, 4, 5, 6}},
        {"sendwithlock", {1, 2}}, {"zaplocktoaddress", {1, 4}}, {"settxfee", {0}},
        {"getreceivedbyaddress", {1, 2}}, {"getreceivedbyaccount", {1, 2}},
        {"listreceivedbyaddress", {0, 1, 2, 3}}, {"listreceivedbyaccount", {0, 1, 2, 3}},
        {"getbalance", {1, 2, 3}}, {"getchaintips", {0, 1}}, {"getblockhash", {0}},
        {"getsuperblockbudget", {0}}, {"move", {2, 3}}, {"sendfrom", {2, 3, 4}},
        {"listtransactions", {1, 2, 3}}, {"listaccounts", {0, 1, 2}}, {"walletpassphrase", {1, 2}},
        {"getblocktemplate", {0}}, {"listsinceblock", {1, 2}}, {"sendmany", {1, 2, 3, 5, 6, 7}},
        {"addmultisigaddress", {0, 1}}, {"createmultisig", {0, 1}}, {"listunspent", {0, 1, 2}},
        {"getblock", {1}}, {"getblockheader", {1}}, {"getblockheaders", {1, 2}}, {"gettransaction", {1}},
        {"getrawtransaction", {1}}, {"createrawtransaction", {0, 1, 2}}, {"signrawtransaction", {1, 2}},
        {"sendrawtransaction", {1, 2}}, {"fundrawtransaction", {1}}, {"gettxout", {1, 2}},
        {"gettxoutproof", {0}}, {"freezeunspent", {0, 1}}, {"importprivkey", {2}},
        {"importelectrumwallet", {1}}, {"importaddress", {2, 3}}, {"importpubkey", {2}},
        {"verifychain", {0, 1}}, {"keypoolrefill", {0}}, {"getrawmempool", {0}}, {"estimatefee", {0}},
        {"estimatepriority", {0}}, {"estimatesmartfee", {0}}, {"estimatesmartpriority", {0}},
        {"prioritisetransaction", {1, 2}}, {"setban", {2, 3}}, {"setnetworkactive", {0}}, {"spork", {1}},
        {"voteraw", {1, 5}}, {"getblockhashes", {0, 1}}, {"getspentinfo", {0}}, {"getaddresstxids", {0}},
        {"getaddressbalance", {0}}, {"getaddressdeltas", {0}}, {"getaddressutxos", {0}},
        {"getaddressmempool", {0}}, {"registerapp", {2}}, {"setappauth", {0, 3}},
        {"createextenddatatx", {0, 3}}, {"issueasset", {4, 5, 6, 7, 8, 9, 10}}, {"addissueasset", {1}},
        {"transferasset", {2, 3}}, {"destoryasset", {1}}, {"putcandy", {1, 2}}, {"getassetidtxids", {1}},
        {"getaddrassettxids", {2}}, {"getaddrassetbalance", {2}}, {"getaddressapptxids", {2, 3}},
        {"getapptxids", {1, 2}}, {"getaddressamountbyheight", {0}}, {"sendmanywithlock", {0}},
        {"transfermanyasset", {1}}, {"getassetlocaltxlist", {1}},
    };
    // Counting the methods first tells a missing or added one from a wrong position list.
    ASSERT_EQ(expected.size(), 81u);

    // The lists are flattened into one row per position: {"stop", {0}} gives one row and
    // {"setgenerate", {0, 1}} two.
    std::vector<std::pair<std::string, int>> rows;
    for (const auto& m : expected)
        for (int p : m.second)
            rows.emplace_back(m.first, p);
    ASSERT_EQ(rows.size(), 142u);
    // Fatal, because the loop below indexes the real array by the expected row count and would
    // read past its end if that array were shorter.
    ASSERT_EQ(rpcParamConversionCount, rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rpcParamConversions[i].methodName, rows[i].first) << "row " << i;
        EXPECT_EQ(rpcParamConversions[i].paramIdx, rows[i].second) << "row " << i;
    }
    // The lookup table must hold as many entries as the array has rows, so no row may be dropped
    // or merged with another.
    EXPECT_EQ(rpcParamConversionTable.Size(), 142u);

    for (const auto& m : expected) {
        const std::set<int> listed(m.second.begin(), m.second.end());
        // Highest listed position is 10, so the range from -1 to 12 also tries positions below and
        // above every list.
        for (int p = -1; p <= 12; ++p)
            EXPECT_EQ(IsJSONParam(m.first, p), listed.count(p) == 1) << m.first << " " << p;
    }
    // The lookup goes by the exact name: another spelling or another letter case finds no row.
    EXPECT_FALSE(IsJSONParam("destroyasset", 1));
    EXPECT_FALSE(IsJSONParam("Stop", 0));
}

// The cases show the order of the work: the id is taken first, so a refusal over the method or the
// params can still be answered under the caller's id.
TEST(RPCDispatch, ParseRequest)
{
    struct Case {
        std::string request;
        // An expected message also tells which branch the case must take: with one set, a parse
        // that returns normally is a failure.
        std::string error;  // empty when the parse succeeds
        std::string id;     // id written compactly, also after a refusal
        std::string method;
        std::string params;
    };
    const std::vector<Case> cases = {
        {R"({"method":"help","params":["x"],"id":1})", "", "1", "help", R"(["x"])"},
        {R"({"method":"help","params":null,"id":"s"})", "", R"("s")", "help", "[]"},
        {R"({"method":"help"})", "", "null", "help", "[]"},
        {R"({"method":"help","params":{},"id":4})", "Params must be an array", "4", "help", ""},
        {R"({"method":"help","params":"x"})", "Params must be an array", "null", "help", ""},
        {R"({"id":3})", "Missing method", "3", "", ""},
        {R"({"method":null,"id":[2]})", "Missing method", "[2]", "", ""},
        {R"({"method":5,"id":5})", "Method must be a string", "5", "", ""},
        {R"([1])", "Invalid Request object", "null", "", ""},
        {R"("help")", "Invalid Request object", "null", "", ""},
    };
    for (const auto& c : cases) {
        RPCRequest request;
        try {
            request.Parse(Json(c.request));
            EXPECT_TRUE(c.error.empty()) << c.request;
            // Method and params are compared after a successful parse. There, missing or null
            // params have become an empty array.
            EXPECT_EQ(request.method, c.method);
            EXPECT_EQ(request.params.write(), c.params);
        } catch (const UniValue& error) {
            ExpectRPCError(error, RPCERR_INVALID_REQUEST, c.error);
        }
        // Outside the try block, so the id is checked for accepted and refused requests alike.
        EXPECT_EQ(request.id.write(), c.id) << c.request;
    }
}

namespace {

// Handlers for a table of our own, so the tests do not depend on which commands have landed.
UniValue EchoHandler(const UniValue& params, bool fHelp)
{
    // A handler gives its help by throwing it as a runtime error, and a wrong number of arguments
    // uses the same path. HelpText takes the text from the exception, while Execute turns it into
    // a -1 error.
    if (fHelp || params.size() > 1)
        throw std::runtime_error("echo ( value )\n\nReturns its argument.");
    return params.size() == 1 ? params[0] : UniValue("empty");
}

// Fails in three ways: help text, an error object with its own code when given one parameter, and
// a plain runtime error otherwise. A parameter that is not a string makes get_str throw, which is
// a standard exception too.
UniValue FailHandler(const UniValue& params, bool fHelp)
{
    if (fHelp)
        throw std::runtime_error("fail\n\nAlways fails.");
    if (params.size() == 1)
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "bad " + params[0].get_str());
    throw std::runtime_error("plain failure");
}

// Registered in the category "hidden": left out of the full listing, yet found and explained when
// asked for by name.
UniValue SecretHandler(const UniValue&, bool fHelp)
{
    if (fHelp)
        throw std::runtime_error("secret\n\nA hidden command.");
    return 1;
}

UniValue SilentHandler(const UniValue&, bool)
{
    // Returns even when asked for help, so there is no text to collect, and HelpText must treat
    // the name as unknown.
    return NullUniValue; // gives no help text at all
}

// Serves two names in the table, both closed in safe mode, to test the safe-mode check and the
// listing of a shared handler.
UniValue SpendHandler(const UniValue&, bool fHelp)
{
    if (fHelp)
        throw std::runtime_error("spend\n\nSpends.");
    return "spent";
}

// Each row holds the category, the name, the handler and whether the command may run in safe mode.
// The categories are deliberately not in alphabetical order here, so the sorted help listing
// cannot come from the order of the rows.
const CRPCCommand testCommands[] = {
    {"util", "echo", &EchoHandler, true},
    {"util", "fail", &FailHandler, true},
    {"hidden", "secret", &SecretHandler, true},
    {"blockchain", "silent", &SilentHandler, true},
    {"wallet", "spend", &SpendHandler, false},
    {"wallet", "spendalias", &SpendHandler, false},
};
// The count is derived from the array, so a new row needs no other change. The array is defined
// first, and within one source file that means it is constructed before the table that uses it.
const CRPCCommandTable testTable(testCommands, sizeof(testCommands) / sizeof(testCommands[0]));

} // namespace

TEST(RPCDispatch, ExecuteAndPreCommand)
{
    EnsureWarmupEnded();

    // The handler's value comes back bare; the result, error and id members are added by the reply
    // code and not by Execute.
    EXPECT_EQ(testTable.Execute("echo", Json("[7]")).write(), "7");
    EXPECT_EQ(testTable.Execute("echo", Json("[]")).write(), "\"empty\"");
    ExpectRPCError(CatchRPCError([] { testTable.Execute("Echo", Json("[]")); }), RPCERR_METHOD_NOT_FOUND,
                   "Method not found");
    // A plain runtime error (the help text for a wrong count, too) becomes -1; error objects pass through.
    ExpectRPCError(CatchRPCError([] { testTable.Execute("echo", Json("[1,2]")); }), RPCERR_MISC_ERROR,
                   "echo ( value )\n\nReturns its argument.");
    ExpectRPCError(CatchRPCError([] { testTable.Execute("fail", Json("[]")); }), RPCERR_MISC_ERROR,
                   "plain failure");
    // An error object thrown by the handler keeps its own code, -8 here, instead of becoming -1.
    ExpectRPCError(CatchRPCError([] { testTable.Execute("fail", Json("[\"x\"]")); }), RPCERR_INVALID_PARAMETER,
                   "bad x");
    // A JSON type error inside a handler is a standard exception too.
    ExpectRPCError(CatchRPCError([] { testTable.Execute("fail", Json("[5]")); }), RPCERR_MISC_ERROR,
                   "JSON value is not a string as expected");

    std::vector<std::string> seen;
    // The hook runs after the command is found and before its handler, and throwing from it stops
    // the call. It is declared after seen, so it is disconnected before the vector it writes to is
    // destroyed.
    boost::signals2::scoped_connection safeMode = ConnectRPCPreCommand([&](const CRPCCommand& command) {
        seen.push_back(command.name);
        if (!command.allowedInSafeMode)
            throw BuildJSONRPCError(RPCERR_FORBIDDEN_BY_SAFE_MODE, "Safe mode: warning");
    });
    EXPECT_EQ(testTable.Execute("echo", Json("[1]")).write(), "1");
    ExpectRPCError(CatchRPCError([] { testTable.Execute("spend", Json("[]")); }), RPCERR_FORBIDDEN_BY_SAFE_MODE,
                   "Safe mode: warning");
    // An unknown name fails at the lookup, so the hook is not called and "nothere" is missing from
    // the list below.
    ExpectRPCError(CatchRPCError([] { testTable.Execute("nothere", Json("[]")); }), RPCERR_METHOD_NOT_FOUND,
                   "Method not found");
    EXPECT_EQ(seen, (std::vector<std::string>{"echo", "spend"}));

    // Shows that the hook did the refusing: once it is gone, the same command runs.
    safeMode.disconnect();
    EXPECT_EQ(testTable.Execute("spend", Json("[]")).get_str(), "spent");
}

TEST(RPCDispatch, BatchAnswersEachElementInOrder)
{
    EnsureWarmupEnded();

    // An empty batch is answered with an empty array, not with an error.
    EXPECT_EQ(ExecuteRPCBatch(Json("[]"), testTable), "[]\n");
    // One element that fails does not stop the next ones. Parse errors, unknown names and handler
    // errors each become a reply in that element's place, and an element without an id is answered
    // with a null one.
    EXPECT_EQ(ExecuteRPCBatch(Json(R"([{"method":"echo","params":[1],"id":1},{"id":3},)"
                                   R"({"method":"nothere","id":"n"},{"method":"fail","params":["q"],"id":2},)"
                                   R"({"method":"echo","params":{},"id":9},{"method":"echo"}])"),
                              testTable),
              R"([{"result":1,"error":null,"id":1},)"
              R"({"result":null,"error":{"code":-32600,"message":"Missing method"},"id":3},)"
              R"({"result":null,"error":{"code":-32601,"message":"Method not found"},"id":"n"},)"
              R"({"result":null,"error":{"code":-8,"message":"bad q"},"id":2},)"
              R"({"result":null,"error":{"code":-32600,"message":"Params must be an array"},"id":9},)"
              R"({"result":"empty","error":null,"id":null}])"
              "\n");

    // A standard failure outside any handler (here a pre-command check) is a -32700 reply of its own.
    boost::signals2::scoped_connection hook = ConnectRPCPreCommand([](const CRPCCommand& command) {
        // A plain exception, not an error object. Execute converts what handlers throw, so this
        // one travels on to the batch, which gives it a different code.
        if (command.name == "spend")
            throw std::runtime_error("hook failed");
    });
    // The failed hook costs its own element alone; the echo after it is still run and answered.
    EXPECT_EQ(ExecuteRPCBatch(Json(R"([{"method":"spend","id":1},{"method":"echo","id":2}])"), testTable),
              R"([{"result":null,"error":{"code":-32700,"message":"hook failed"},"id":1},)"
              R"({"result":"empty","error":null,"id":2}])"
              "\n");
}

TEST(RPCDispatch, BatchLimits)
{
    EnsureWarmupEnded();
    const UniValue three = Json(R"([{"method":"echo","params":["abc"],"id":1},{"method":"echo","id":2},{"id":3}])");
    const std::string whole = ExecuteRPCBatch(three, testTable);
    // Both limits are inclusive: 3 calls with a maximum of 3, and a reply of exactly the allowed
    // number of bytes, give the same answer as no limits at all.
    EXPECT_EQ(ExecuteRPCBatch(three, testTable, 3, whole.size()), whole);
    // Too many calls refuse the batch as a whole with one thrown error, not with an error for each
    // element.
    ExpectRPCError(CatchRPCError([&] { ExecuteRPCBatch(three, testTable, 2); }), RPCERR_INVALID_REQUEST,
                   "Batch of 3 calls is too large (at most 2)");
    // "[" and the first reply fit; the second passes the cap and, having run, keeps its answer;
    // the third is not run and says so under its id.
    const size_t cap = std::string(R"([{"result":"abc","error":null,"id":1})").size() + 5;
    std::vector<std::string> ran;
    // The hook records which commands are really about to run, which the reply text alone cannot
    // prove.
    boost::signals2::scoped_connection count = ConnectRPCPreCommand([&](const CRPCCommand& c) { ran.push_back(c.name); });
    // The last element has no method and is answered with its own parse error even after the cap
    // is passed, so elements are still parsed then, though no longer run.
    EXPECT_EQ(ExecuteRPCBatch(Json(R"([{"method":"echo","params":["abc"],"id":1},{"method":"spend","id":2},)"
                                   R"({"method":"spend","id":3},{"id":4}])"),
                              testTable, 4, cap),
              R"([{"result":"abc","error":null,"id":1},{"result":"spent","error":null,"id":2},)" +
                  FormatToString(R"({"result":null,"error":{"code":-32600,"message":"Not run: the batch's reply passed %u bytes"},"id":3},)",
                                 cap) +
                  R"({"result":null,"error":{"code":-32600,"message":"Missing method"},"id":4}])"
                  "\n");
    // The second spend is missing: it got an answer but was not executed.
    EXPECT_EQ(ran, (std::vector<std::string>{"echo", "spend"}));
    count.disconnect();

    struct Case {
        const char* text;
        size_t count;
    };
    // Commas and brackets inside strings or inner containers must not count. In the row with the
    // escaped quote, the string goes on past \" and its ],[ is text, which leaves 2 elements.
    const Case cases[] = {
        {"[]", 0},
        {" [ ] ", 0},
        {"{}", 0},
        {"5", 0},
        {"[1]", 1},
        {"[1,2,3]", 3},
        {R"([{"a":[1,2,3]},{"b":"x,y]"},[[],[]]])", 3},
        {R"(["\"],[", 2])", 2},
        {" [\n{} ,\t{}\n] ", 2},
        {"[1,2,3,4,5,6,7,8,9]", 5}, // stops once past the limit
    };
    // The limit is 4. An array of nine gives 5, one more than the limit, which is enough to tell
    // that there are too many. Anything other than an array counts as 0.
    for (const Case& c : cases) EXPECT_EQ(CountBatchElements(c.text, 4), c.count) << c.text;
}

TEST(RPCDispatch, HelpText)
{
    // Ordered by category, then name; usage lines only; hidden and silent commands left out; a
    // handler shared by two names shown once, under the first.
    EXPECT_EQ(testTable.HelpText(""),
              "== Util ==\n"
              "echo ( value )\n"
              "fail\n"
              "\n"
              "== Wallet ==\n"
              "spend");
    // Asking for one name gives the whole text, while the listing above shows its first line
    // alone.
    EXPECT_EQ(testTable.HelpText("echo"), "echo ( value )\n\nReturns its argument.");
    EXPECT_EQ(testTable.HelpText("secret"), "secret\n\nA hidden command.");
    // The alias gives the shared handler's text, which begins with the first name.
    EXPECT_EQ(testTable.HelpText("spendalias"), "spend\n\nSpends.");
    // A handler that gives no text is answered like a name that does not exist.
    EXPECT_EQ(testTable.HelpText("silent"), "help: unknown command: silent");
    EXPECT_EQ(testTable.HelpText("nothere"), "help: unknown command: nothere");

    // The names come sorted, and unlike the listing they include hidden, silent and alias
    // commands.
    EXPECT_EQ(testTable.ListNames(),
              (std::vector<std::string>{"echo", "fail", "secret", "silent", "spend", "spendalias"}));
    // Fatal, because the next line uses the pointer.
    ASSERT_NE(testTable.Find("secret"), nullptr);
    EXPECT_EQ(testTable.Find("secret")->category, "hidden");
    EXPECT_EQ(testTable.Find("SECRET"), nullptr);
}

namespace {
// Atomic because the handler may be called from any of the threads that ask for help at the same
// time.
std::atomic<int> countedHelpCalls{0};

UniValue CountedHandler(const UniValue&, bool fHelp)
{
    ++countedHelpCalls;
    if (fHelp)
        throw std::runtime_error("counted\n\nCounts its help calls.");
    return 0;
}
} // namespace

TEST(RPCDispatch, HelpTextsAreAskedOnceAndKept)
{
    // The table is local so that its help texts have not been asked for yet. The rows are declared
    // before it and so outlive it.
    const CRPCCommand commands[] = {{"util", "counted", &CountedHandler, true}, {"util", "echo", &EchoHandler, true}};
    const CRPCCommandTable table(commands, 2);
    // The counter is shared by the process, so it is reset in case the test is run more than once.
    countedHelpCalls = 0;
    // From several threads at once: the first call fills the texts, the others wait for them.
    std::vector<std::thread> threads;
    // Sized before the first thread starts: each thread writes its own element, and growing the
    // vector later would move the strings under them.
    std::vector<std::string> listings(4);
    for (size_t i = 0; i < listings.size(); ++i)
        threads.emplace_back([&, i] { listings[i] = table.HelpText(""); });
    // Joining before the comparison makes the threads' writes visible and finished.
    for (auto& t : threads) t.join();
    for (const auto& listing : listings) EXPECT_EQ(listing, "== Util ==\ncounted\necho ( value )");
    EXPECT_EQ(table.HelpText("counted"), "counted\n\nCounts its help calls.");
    EXPECT_EQ(table.HelpText("counted"), "counted\n\nCounts its help calls.");
    // Four listings and two single requests, six in all, made the handler run once.
    EXPECT_EQ(countedHelpCalls.load(), 1);
}

TEST(RPCDispatch, KeptHelpTextsMatchTheHandlers)
{
    // Byte for byte what each handler gives when asked, for every command of the node.
    for (const auto& name : rpcCommandTable.ListNames()) {
        std::string asked;
        try {
            // The handler is called directly, so its answer does not pass through the kept texts
            // and can serve as the reference for them.
            rpcCommandTable.Find(name)->handler(NullUniValue, true);
        } catch (const std::exception& e) {
            asked = e.what();
        }
        // The text stays empty if a handler returns instead of throwing its help, so this also
        // makes sure that every command of the node has one.
        ASSERT_FALSE(asked.empty()) << name;
        EXPECT_EQ(rpcCommandTable.HelpText(name), asked) << name;
    }
}

TEST(RPCDispatch, HelpAndStopCommands)
{
    EnsureWarmupEnded();

    struct Case {
        std::string method, params;
        int code; // 0 for success
        std::string text;
    };
    const std::string stopHelp = "stop\n\nStop Vesk Core server.";
    // The last row really asks for a shutdown, and any single argument is accepted for it. Two
    // arguments give the help text as an error instead, without a stop being asked for in that
    // row.
    const std::vector<Case> cases = {
        {"help", R"(["foo"])", 0, "help: unknown command: foo"},
        {"help", R"(["stop"])", 0, stopHelp},
        {"help", R"([5])", RPCERR_MISC_ERROR, "JSON value is not a string as expected"},
        {"stop", R"([1,2])", RPCERR_MISC_ERROR, stopHelp},
        {"stop", R"([{"any":"value"}])", 0, "Vesk Core server stopping"},
    };
    for (const auto& c : cases) {
        try {
            const UniValue result = rpcCommandTable.Execute(c.method, Json(c.params));
            // A call that succeeds where an error was expected fails here, since its code is not
            // 0.
            EXPECT_EQ(c.code, 0) << c.method << c.params;
            EXPECT_EQ(result.get_str(), c.text);
        } catch (const UniValue& error) {
            ExpectRPCError(error, c.code, c.text);
        }
    }
    // The stop command sets a request and returns, so the caller still gets a reply. It counts as
    // an ordinary stop and not as one after a failure.
    EXPECT_TRUE(IsShutdownRequested());
    EXPECT_FALSE(IsShutdownAfterFailure());
    // The request is shared by the process; without the reset, later tests would find a shutdown
    // pending.
    ResetShutdownRequest();

    const std::string listing = rpcCommandTable.HelpText("");
    // Categories in byte order, commands by name within each; hidden ones are left out.
    EXPECT_EQ(listing.rfind("== Addressindex ==\ngetaddressbalance\n", 0), 0u) << listing;
    // The two line feeds before the heading also check the blank line between categories.
    EXPECT_NE(listing.find("\n\n== Blockchain ==\ngetbestblockhash\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("\ngetinfo\nhelp ( \"command\" )\nstop\n\n== Generating ==\ngenerate numblocks\n"), std::string::npos)
        << listing;
    EXPECT_EQ(listing.find("invalidateblock"), std::string::npos);
    // help itself takes at most one argument, and a second one gives its own help text as the
    // error.
    ExpectRPCError(CatchRPCError([] { rpcCommandTable.Execute("help", Json("[\"a\",\"b\"]")); }), RPCERR_MISC_ERROR,
                   rpcCommandTable.HelpText("help"));
    for (const auto& name : rpcCommandTable.ListNames()) {
        const CRPCCommand* command = rpcCommandTable.Find(name);
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->name, name);
        // Every help text begins with the usage line, which starts with the command's name.
        EXPECT_EQ(rpcCommandTable.HelpText(name).rfind(name, 0), 0u) << name;
    }
}

TEST(RPCService, StartInterruptStopSignals)
{
    int started = 0, stopped = 0;
    // The scoped connections end with the test, so the counters are not touched by a later start
    // or stop.
    boost::signals2::scoped_connection a = ConnectRPCStarted([&] { ++started; });
    boost::signals2::scoped_connection b = ConnectRPCStopped([&] { ++stopped; });
    EXPECT_TRUE(StartRPCService());
    EXPECT_TRUE(IsRPCServiceRunning());
    EXPECT_EQ(started, 1);
    // Interrupting ends the running state but does not yet tell the listeners; the stopped signal
    // comes with StopRPCService, and once.
    InterruptRPCService();
    EXPECT_FALSE(IsRPCServiceRunning());
    EXPECT_EQ(stopped, 0);
    StopRPCService();
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(started, 1);
}

namespace {

// A manual event loop: timers fire only when the test says so. Timers may be made and destroyed
// on several threads at once.
class FakeTimerLoop : public RPCTimerInterface
{
public:
    // A timer enters itself in the loop's set when made and leaves it when destroyed, so the set
    // shows at any moment which timers the service still holds.
    class Timer : public RPCTimerBase
    {
    public:
        Timer(FakeTimerLoop& loop, std::function<void()> func, int64_t millis)
            : loop(loop), func(std::move(func)), millis(millis)
        {
            // The worker threads of ConcurrentScheduling make timers at the same time, and the set
            // and the counters are plain members.
            std::lock_guard<std::mutex> lock(loop.mutex);
            loop.live.insert(this);
            ++loop.created;
        }
        // Runs when the timer's owner deletes it through the base class, which makes cancelling
        // visible to the tests as a smaller set and a higher count.
        ~Timer() override
        {
            std::lock_guard<std::mutex> lock(loop.mutex);
            loop.live.erase(this);
            ++loop.destroyed;
        }
        // A reference, which the destructor still uses: the loop must outlive its timers, so tests
        // call StopRPCService before the loop is destroyed.
        FakeTimerLoop& loop;
        std::function<void()> func;
        int64_t millis;
        // Firing does not remove a timer from the set; the flag keeps it from firing twice while
        // its owner still holds it.
        bool fired = false;
    };

    /** A loop whose timers hold at most maxMillis, refusing longer ones as the toolkit's does. */
    explicit FakeTimerLoop(const char* name, int64_t maxMillis = std::numeric_limits<int64_t>::max())
        : name(name), maxMillis(maxMillis)
    {
    }
    const char* GetName() override { return name; }
    RPCTimerBase* CreateTimer(const std::function<void()>& func, int64_t millis) override
    {
        // Thrown before anything is allocated, so a refused delay changes neither the set nor the
        // counters. With maxMillis at -1 no delay passes.
        if (millis < 0 || millis > maxMillis) throw std::runtime_error("delay out of range");
        // The caller becomes the owner. The loop keeps a plain pointer, which the destructor
        // removes.
        return new Timer(*this, func, millis);
    }
    /** Fires each armed timer once; timers armed by those calls wait for the next round. */
    void FireAll()
    {
        // Goes through a copy, because a call may make or destroy timers and so change the set. No
        // lock is held meanwhile: the constructor and destructor take the mutex themselves, and it
        // cannot be locked twice by one thread.
        for (Timer* t : std::set<Timer*>(live)) {
            // A call may have destroyed a timer of this round.
            if (live.count(t) && !t->fired) {
                // Set before the call, since the call may end in the destruction of this very
                // timer, after which it must not be written to.
                t->fired = true;
                t->func();
            }
        }
    }
    /** The delays of the timers not fired yet. */
    std::vector<int64_t> Armed() const
    {
        std::vector<int64_t> armed;
        // The set is ordered by address and not by time, so the result has no useful order when
        // several timers are armed; the tests compare it with at most one.
        for (const Timer* t : live)
            if (!t->fired) armed.push_back(t->millis);
        return armed;
    }

    const char* name;
    const int64_t maxMillis;
    // Guards the set and the two counters while timers are made and destroyed. The reading helpers
    // do not take it, so they are for times when no other thread is scheduling.
    std::mutex mutex;
    std::set<Timer*> live;
    int created = 0;
    int destroyed = 0;
};

} // namespace

TEST(RPCTimers, ScheduleReplaceAndStop)
{
    // Nothing is registered yet, so this relies on every other test taking its interfaces off
    // again.
    ExpectRPCError(CatchRPCError([] { ScheduleRPCTimer("lockwallet", [] {}, 1); }), RPCERR_INTERNAL_ERROR,
                   "No timer handler registered for RPC");

    FakeTimerLoop qt("Qt"), http("HTTP");
    AddRPCTimerInterface(&qt);
    std::vector<std::string> calls;
    ScheduleRPCTimer("lockwallet", [&] { calls.push_back("first"); }, 60);
    ASSERT_EQ(qt.live.size(), 1u);
    // The caller gives seconds and the loop gets milliseconds: 60 becomes 60000.
    EXPECT_EQ((*qt.live.begin())->millis, 60000);

    // A second timer of the same name cancels the first; the first never fires.
    ScheduleRPCTimer("lockwallet", [&] { calls.push_back("second"); }, 5);
    ASSERT_EQ(qt.live.size(), 1u);
    EXPECT_EQ((*qt.live.begin())->millis, 5000);
    // The replaced timer is destroyed at once and not left to expire unused.
    EXPECT_EQ(qt.destroyed, 1);
    qt.FireAll();
    EXPECT_EQ(calls, (std::vector<std::string>{"second"}));
    // A fired timer stays until replaced or stopped.
    EXPECT_EQ(qt.live.size(), 1u);

    // The interface registered last serves; removing it hands back to the earlier one.
    AddRPCTimerInterface(&http);
    ScheduleRPCTimer("other", [&] { calls.push_back("other"); }, 1);
    EXPECT_EQ(http.live.size(), 1u);
    EXPECT_EQ(qt.live.size(), 1u);
    // The timer "other" made through this interface stays alive; removing the interface affects
    // later scheduling alone.
    RemoveRPCTimerInterface(&http);
    ScheduleRPCTimer("third", [] {}, 1);
    // The two are the fired "lockwallet" timer, still held, and the new "third".
    EXPECT_EQ(qt.live.size(), 2u);

    // With no interface the refusal leaves the pending timer of that name alone.
    RemoveRPCTimerInterface(&qt);
    // The missing interface is noticed before the old timer is given up, so a refused call changes
    // nothing.
    ExpectRPCError(CatchRPCError([] { ScheduleRPCTimer("third", [] {}, 2); }), RPCERR_INTERNAL_ERROR,
                   "No timer handler registered for RPC");
    EXPECT_EQ(qt.live.size(), 2u);

    // Stopping the service cancels every pending timer.
    StopRPCService();
    EXPECT_TRUE(qt.live.empty());
    // The timer goes although its interface was removed earlier: the service owns timers by name,
    // whatever interface made them.
    EXPECT_TRUE(http.live.empty());
    http.FireAll();
    EXPECT_EQ(calls, (std::vector<std::string>{"second"}));
    // Equal counts show that every timer made was also destroyed, replaced and stopped ones
    // included.
    EXPECT_EQ(qt.created, qt.destroyed);
    EXPECT_EQ(http.created, http.destroyed);
}

TEST(RPCTimers, ADelayBeyondTheLoopsRangeStaysArmedUntilItHasPassed)
{
    // The largest signed 32-bit integer, about 24.8 days in milliseconds.
    constexpr int64_t MAX_MS = 2147483647;
    FakeTimerLoop qt("Qt", MAX_MS);
    AddRPCTimerInterface(&qt);
    int nCalls = 0;
    // 2,147,484 s is just over what one toolkit timer holds; 100,000,000 s takes 47 timers in a row.
    struct Case {
        int64_t nSeconds;
        std::vector<int64_t> segments;
    };
    // 100,000,000 s are 100,000,000,000 ms. Forty-six full timers cover 98,784,247,762 ms, and the
    // last one takes the remaining 1,215,752,238.
    std::vector<int64_t> longest(46, MAX_MS);
    longest.push_back(100000000000 - 46 * MAX_MS);
    // 2,147,483 s are 2,147,483,000 ms and still fit one timer. One second more gives
    // 2,147,484,000 ms, which is a full timer and 353 ms.
    for (const Case& c : {Case{2147483, {2147483000}}, Case{2147484, {MAX_MS, 353}}, Case{100000000, longest}}) {
        SCOPED_TRACE(c.nSeconds);
        nCalls = 0;
        ScheduleRPCTimer("lockwallet", [&] { ++nCalls; }, c.nSeconds);
        std::vector<int64_t> segments;
        for (size_t round = 0; round < c.segments.size(); ++round) {
            const std::vector<int64_t> armed = qt.Armed();
            // Never unarmed, never early.
            ASSERT_EQ(armed.size(), 1u);
            EXPECT_EQ(nCalls, 0);
            segments.push_back(armed[0]);
            // Firing any but the last timer arms the next one. FireAll works on a copy of the set,
            // so that one waits for the next round and each round shows one segment.
            qt.FireAll();
        }
        EXPECT_EQ(segments, c.segments);
        // The caller's function ran once, after the last segment; the check inside the loop shows
        // that it did not run earlier.
        EXPECT_EQ(nCalls, 1);
        EXPECT_TRUE(qt.Armed().empty());
    }

    // A new scheduling in the middle of a chain ends the old chain; so does stopping the service.
    bool fOld = false, fNew = false;
    // 5,000,000 s need three timers: two full ones and one of 705,032,706 ms. After one round the
    // chain is under way and two are left.
    ScheduleRPCTimer("lockwallet", [&] { fOld = true; }, 5000000);
    qt.FireAll();
    ScheduleRPCTimer("lockwallet", [&] { fNew = true; }, 1);
    // One timer of 1000 ms is armed, so the old chain's next segment is gone and not merely
    // outrun.
    EXPECT_EQ(qt.Armed(), (std::vector<int64_t>{1000}));
    // Three rounds are more than the two segments the old chain had left, so it would have run by
    // now if it were still alive.
    for (int i = 0; i < 3; ++i) qt.FireAll();
    EXPECT_FALSE(fOld);
    EXPECT_TRUE(fNew);
    fOld = false;
    // The same state in the middle of a chain, this time ended by stopping the service.
    ScheduleRPCTimer("lockwallet", [&] { fOld = true; }, 5000000);
    qt.FireAll();
    StopRPCService();
    EXPECT_TRUE(qt.live.empty());
    EXPECT_FALSE(fOld);

    // A delay past what milliseconds in 64 bits hold is still armed, and a negative one runs at once.
    ScheduleRPCTimer("far", [] {}, std::numeric_limits<int64_t>::max());
    // The seconds times 1000 would overflow, so the delay must be limited before it is converted.
    // What shows is a first full segment, neither a negative nor a wrapped delay.
    EXPECT_EQ(qt.Armed(), (std::vector<int64_t>{MAX_MS}));
    ScheduleRPCTimer("far", [] {}, -5);
    // Raised to 0 before it reaches the loop, which throws for a negative delay.
    EXPECT_EQ(qt.Armed(), (std::vector<int64_t>{0}));
    StopRPCService();
    RemoveRPCTimerInterface(&qt);
    EXPECT_EQ(qt.created, qt.destroyed);
}

TEST(RPCTimers, ATimerThatCannotBeMadeLeavesThePendingOne)
{
    // 10000 ms is the longest delay this loop takes, so the 10 s timer below just fits.
    FakeTimerLoop qt("Qt", 10000);
    AddRPCTimerInterface(&qt);
    bool fFired = false;
    ScheduleRPCTimer("lockwallet", [&] { fFired = true; }, 10);
    // Registered last, so it is the one asked, and with this bound it refuses every delay.
    FakeTimerLoop broken("broken", -1);
    AddRPCTimerInterface(&broken);
    // The loop's own exception reaches the caller unchanged, not turned into a JSON-RPC error.
    EXPECT_THROW(ScheduleRPCTimer("lockwallet", [] {}, 10), std::runtime_error);
    RemoveRPCTimerInterface(&broken);
    // The replacement has to be made before the old timer is destroyed; in the other order nothing
    // would be armed now.
    EXPECT_EQ(qt.Armed(), (std::vector<int64_t>{10000}));
    qt.FireAll();
    EXPECT_TRUE(fFired);
    StopRPCService();
    RemoveRPCTimerInterface(&qt);
}

// Checks that scheduling, replacing and changing the interfaces on several threads neither loses
// nor leaks a timer.
TEST(RPCTimers, ConcurrentScheduling)
{
    FakeTimerLoop base("base"), extra("extra");
    AddRPCTimerInterface(&base);
    const std::vector<std::string> names = {"a", "b", "c", "d"};
    // A starting gate: the threads spin until it opens, so that their loops overlap instead of
    // running one after the other.
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t) {
        // The worker's number is captured by value because the loop variable goes on changing.
        workers.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            // Worker t starts at name t mod 4 and moves on by one each time, so workers 0 and 4
            // visit the same names in step and compete to replace the same timers.
            for (int i = 0; i < 400; ++i)
                ScheduleRPCTimer(names[(t + i) % names.size()], [] {}, i);
        });
    }
    // Interfaces come and go on another thread while the workers schedule.
    std::thread frontEnd([&] {
        while (!go) std::this_thread::yield();
        // The base interface stays registered throughout, so a worker always finds one. Otherwise
        // ScheduleRPCTimer would throw on a worker thread, which ends the process.
        for (int i = 0; i < 400; ++i) {
            AddRPCTimerInterface(&extra);
            RemoveRPCTimerInterface(&extra);
        }
    });
    go = true;
    for (auto& w : workers)
        w.join();
    // From here on one thread is left, so the counters and sets can be read without the mutex.
    frontEnd.join();

    // Each of the 3200 calls made exactly one timer, through whichever interface was on top at
    // that moment.
    EXPECT_EQ(base.created + extra.created, 8 * 400);
    // Four names leave four timers, however the calls were interleaved.
    EXPECT_EQ(base.live.size() + extra.live.size(), names.size());
    EXPECT_EQ(base.created - base.destroyed, static_cast<int>(base.live.size()));
    EXPECT_EQ(extra.created - extra.destroyed, static_cast<int>(extra.live.size()));
    RemoveRPCTimerInterface(&base);
    // Must come before the two loops are destroyed, because the four remaining timers still refer
    // to them.
    StopRPCService();
    EXPECT_TRUE(base.live.empty());
    EXPECT_TRUE(extra.live.empty());
}

TEST(RPCValues, FormatAmount)
{
    struct Case {
        CAmount amount;
        uint8_t decimals;
        std::string text;
    };
    // The sign is written apart from the digits: -5 has a whole part of 0, yet the text is
    // "-0.00000005". With 0 decimals the amount counts as whole units and gets eight zeros. The
    // smallest 64-bit value has no positive counterpart, so simply negating it would overflow.
    const std::vector<Case> cases = {
        {150000000, 8, "1.50000000"},
        {-5, 8, "-0.00000005"},
        {0, 8, "0.00000000"},
        {MAX_MONEY, 8, "37000000.00000000"},
        {123456, 4, "12.3456"},
        {7, 1, "0.7"},
        {-1, 10, "-0.0000000001"},
        {MAX_ASSET_AMOUNT, 10, "200000000.0000000000"},
        {5, 0, "5.00000000"},
        {std::numeric_limits<CAmount>::min(), 8, "-92233720368.54775808"},
        {std::numeric_limits<CAmount>::max(), 8, "92233720368.54775807"},
    };
    for (const auto& c : cases) {
        // The same text is expected twice, once as a JSON number and once as a string. The number
        // carries its text as written and is not turned into a double.
        const UniValue number = FormatAmountValue(c.amount, c.decimals);
        EXPECT_TRUE(number.isNum());
        EXPECT_EQ(number.getValStr(), c.text);
        const UniValue text = FormatAmountString(c.amount, c.decimals);
        EXPECT_TRUE(text.isStr());
        EXPECT_EQ(text.get_str(), c.text);
    }
    // The reply keeps the number as written, trailing zeros included.
    EXPECT_EQ(FormatJSONRPCReply(FormatAmountValue(0, 8), NullUniValue, UniValue(1)),
              "{\"result\":0.00000000,\"error\":null,\"id\":1}\n");
}

// CheckRPCParamTypes compares the parameters with the type list by position and reports the first
// that does not match.
TEST(RPCValues, CheckParamTypes)
{
    const std::vector<UniValue::VType> strNumBool = {UniValue::VSTR, UniValue::VNUM, UniValue::VBOOL};
    struct Case {
        std::string params;
        bool allowNull;
        std::string error; // empty when accepted
    };
    // Null fits a position just when allowNull is set. In the row with {} and a null, the object
    // at position 1 is still refused, so allowing null does not loosen the other types.
    const std::vector<Case> cases = {
        {R"(["a",1,true])", false, ""},
        {R"(["a"])", false, ""},                       // only the given ones are checked
        {R"(["a",1,true,{},[]])", false, ""},          // surplus ones are ignored
        {R"([])", false, ""},
        {R"([1])", false, "Expected type string, got number"},
        {R"(["a","1"])", false, "Expected type number, got string"},
        {R"(["a",1,null])", false, "Expected type bool, got null"},
        {R"(["a",null,null])", true, ""},
        {R"(["a",{},null])", true, "Expected type number, got object"},
        {R"([[],1,true])", true, "Expected type string, got array"},
    };
    for (const auto& c : cases) {
        try {
            CheckRPCParamTypes(Json(c.params), strNumBool, c.allowNull);
            // Reached when the parameters were accepted, so an expected message that did not come
            // fails here.
            EXPECT_EQ(c.error, "") << c.params;
        } catch (const UniValue& error) {
            ExpectRPCError(error, RPCERR_TYPE_ERROR, c.error);
        }
    }
}

TEST(RPCValues, CheckObjectTypes)
{
    // Checked in name order: "amount" before "txid" whatever the object holds.
    const std::map<std::string, UniValue::VType> expected = {{"txid", UniValue::VSTR}, {"amount", UniValue::VNUM}};
    struct Case {
        std::string object;
        bool allowNull;
        std::string error;
    };
    // A null member counts as missing unless null is allowed. A value that is not an object has no
    // members, so [1,2] lacks "amount", while "x" passes when null is allowed. With only a wrong
    // "txid" given, the missing "amount" is still reported first.
    const std::vector<Case> cases = {
        {R"({"txid":"ab","amount":1,"extra":[]})", false, ""},
        {R"({"txid":"ab"})", false, "Missing amount"},
        {R"({"txid":5})", false, "Missing amount"},
        {R"({"txid":5,"amount":1})", false, "Expected type string for txid, got number"},
        {R"({"txid":"ab","amount":"1"})", false, "Expected type number for amount, got string"},
        {R"({"amount":null})", false, "Missing amount"},
        {R"({"amount":null})", true, ""},
        {R"({"amount":true})", true, "Expected type number for amount, got bool"},
        {R"([1,2])", false, "Missing amount"},
        {R"("x")", true, ""},
    };
    for (const auto& c : cases) {
        try {
            // The extra member in the first case is accepted: this check refuses wrong or missing
            // members, not additional ones.
            CheckRPCObjectTypes(Json(c.object), expected, c.allowNull);
            EXPECT_EQ(c.error, "") << c.object;
        } catch (const UniValue& error) {
            ExpectRPCError(error, RPCERR_TYPE_ERROR, c.error);
        }
    }
}

TEST(RPCValues, HelpExamples)
{
    EXPECT_EQ(FormatCliHelpExample("getblockhash", "1000"), "> vesk-cli getblockhash 1000\n");
    // No blank after a command without arguments: help texts carry no trailing blanks.
    EXPECT_EQ(FormatCliHelpExample("getinfo", ""), "> vesk-cli getinfo\n");
    // The argument text is placed between the brackets as given, so 1000 becomes the JSON number
    // in [1000].
    EXPECT_EQ(FormatRpcHelpExample("getblockhash", "1000"),
              "> curl --user myusername --data-binary '{\"jsonrpc\": \"1.0\", \"id\":\"curltest\", "
              "\"method\": \"getblockhash\", \"params\": [1000] }' -H 'content-type: text/plain;' "
              "http://127.0.0.1:5554/\n");
    // Without arguments the brackets stay, as the call still needs a parameter array.
    EXPECT_EQ(FormatRpcHelpExample("getinfo", ""),
              "> curl --user myusername --data-binary '{\"jsonrpc\": \"1.0\", \"id\":\"curltest\", "
              "\"method\": \"getinfo\", \"params\": [] }' -H 'content-type: text/plain;' http://127.0.0.1:5554/\n");
}

TEST(RPCValues, ParseAmount)
{
    struct Case {
        UniValue value;
        uint8_t decimals;
        bool isAsset;
        // Refused cases hold 0 here as a filler, since no amount comes back from them.
        CAmount amount; // checked when error is empty
        std::string error;
    };
    // Keeps the number's text exactly as given, so forms such as 1e-8 reach the parser unchanged.
    auto number = [](const std::string& text) {
        UniValue v;
        v.setNumStr(text);
        return v;
    };
    // With 8 decimals, further zeros are accepted but a nonzero ninth digit is not. Going over the
    // coin limit is a range error. For assets with 10 decimals, 200000000 is 2 * 10^18 in the
    // smallest unit; one unit more passes the fixed-point bound and is therefore "Invalid amount",
    // not out of range.
    const std::vector<Case> cases = {
        {UniValue("0.00000001"), 8, false, 1, ""},
        {number("1e-8"), 8, false, 1, ""},
        {Json("[1e-8]")[0], 8, false, 1, ""},
        {UniValue(1e-8), 8, false, 1, ""}, // the library writes a double as 1e-08
        {number("0.5"), 8, false, 50000000, ""},
        {UniValue("1.10000000000"), 8, false, 110000000, ""},
        {UniValue("0"), 8, false, 0, ""},
        {UniValue("37000000"), 8, false, 3700000000000000, ""},
        {UniValue("0.000000001"), 8, false, 0, "Invalid amount"},
        {UniValue("+1"), 8, false, 0, "Invalid amount"},
        {UniValue("1."), 8, false, 0, "Invalid amount"},
        {UniValue(".5"), 8, false, 0, "Invalid amount"},
        {UniValue(" 1"), 8, false, 0, "Invalid amount"},
        {UniValue("1,000"), 8, false, 0, "Invalid amount"},
        {UniValue(""), 8, false, 0, "Invalid amount"},
        {UniValue("37000000.00000001"), 8, false, 0, "Vesk amount out of range"},
        {UniValue("-1"), 8, false, 0, "Vesk amount out of range"},
        {number("-0.00000001"), 8, false, 0, "Vesk amount out of range"},
        {UniValue(true), 8, false, 0, "Amount is not a number or string"},
        {Json("[1]"), 8, false, 0, "Amount is not a number or string"},
        {NullUniValue, 8, false, 0, "Amount is not a number or string"},
        {Json("{}"), 4, true, 0, "Amount is not a number or string"},
        // Assets: their own decimals and range; only the fixed-point bound stops large ones.
        {UniValue("12.3456"), 4, true, 123456, ""},
        {UniValue("12.34567"), 4, true, 0, "Invalid amount"},
        {UniValue("200000000.0000000000"), 10, true, 2000000000000000000, ""},
        {UniValue("200000000.0000000001"), 10, true, 0, "Invalid amount"},
        {UniValue("37000001"), 8, true, 3700000100000000, ""},
        {UniValue("-1"), 4, true, 0, "Asset amount out of range"},
    };
    for (const auto& c : cases) {
        try {
            // A value of a wrong type, a malformed text and an amount out of range share one error
            // code and differ in the message alone.
            const CAmount amount = ParseRPCAmount(c.value, c.decimals, c.isAsset);
            EXPECT_EQ(c.error, "") << c.value.write();
            EXPECT_EQ(amount, c.amount) << c.value.write();
        } catch (const UniValue& error) {
            ExpectRPCError(error, RPCERR_TYPE_ERROR, c.error);
        }
    }
    // The defaults read a coin amount.
    EXPECT_EQ(ParseRPCAmount(UniValue("1")), 100000000);
}

TEST(RPCValues, ParseHashAndHex)
{
    const std::string txid = "00000000000000000000000000000000000000000000000000000000deadbeef";
    EXPECT_EQ(ParseRPCHash(UniValue(txid), "txid").ToHex(), txid);
    // Letter case does not matter, and the 8 digits fill the low end of the hash, with zeros above
    // them.
    EXPECT_EQ(ParseRPCHash(UniValue("DEADBEEF"), "txid").ToHex(), txid);
    // 40 digits: the high bytes stay zero; more than 64: only the last 64 count.
    EXPECT_EQ(ParseRPCHash(UniValue(std::string(32, '0') + "deadbeef"), "txid").ToHex(), txid);
    // 66 digits: the leading "ff" falls away without an error.
    EXPECT_EQ(ParseRPCHash(UniValue("ff" + txid), "txid").ToHex(), txid);
    EXPECT_EQ(ParseRPCHex(UniValue("00Ab10"), "data"), (std::vector<unsigned char>{0x00, 0xab, 0x10}));
    // The key appears twice and the first value is the one used, so "01" is ignored.
    EXPECT_EQ(ParseRPCHashMember(Json("{\"txid\":\"" + txid + "\",\"txid\":\"01\"}"), "txid").ToHex(), txid);
    EXPECT_EQ(ParseRPCHexMember(Json("{\"hex\":\"0a\"}"), "hex"), (std::vector<unsigned char>{0x0a}));

    struct Case {
        UniValue value;
        std::string message;
    };
    // Odd length, no digits at all, a character that is not hexadecimal and a leading blank are
    // refused alike. A number or null reads as empty text, which is why those messages quote
    // nothing.
    const std::vector<Case> refused = {
        {UniValue("abc"), "p must be hexadecimal string (not 'abc')"},
        {UniValue(""), "p must be hexadecimal string (not '')"},
        {UniValue("0g"), "p must be hexadecimal string (not '0g')"},
        {UniValue(" 00"), "p must be hexadecimal string (not ' 00')"},
        {UniValue(12), "p must be hexadecimal string (not '')"},
        {NullUniValue, "p must be hexadecimal string (not '')"},
    };
    for (const auto& c : refused) {
        // Both parsers must give the same code and text. The name handed in, "p" here, opens the
        // message, so the caller learns which parameter was meant.
        ExpectRPCError(CatchRPCError([&] { ParseRPCHash(c.value, "p"); }), RPCERR_INVALID_PARAMETER, c.message);
        ExpectRPCError(CatchRPCError([&] { ParseRPCHex(c.value, "p"); }), RPCERR_INVALID_PARAMETER, c.message);
    }
    // A missing member, or a value that is not an object, reads as empty text.
    ExpectRPCError(CatchRPCError([] { ParseRPCHashMember(Json("{}"), "txid"); }), RPCERR_INVALID_PARAMETER,
                   "txid must be hexadecimal string (not '')");
    ExpectRPCError(CatchRPCError([] { ParseRPCHexMember(Json("[\"00\"]"), "hex"); }), RPCERR_INVALID_PARAMETER,
                   "hex must be hexadecimal string (not '')");
}

TEST(RPCLogging, CategoryLines)
{
    // The log switches are global, so their values are kept here and put back before the
    // comparison at the end.
    CSavedLogSwitches saved;
    g_logToConsole = true;
    // Time and thread name differ from run to run; with both off, the captured lines can be
    // compared exactly.
    g_logTimestamps = false;
    g_logThreadNames = false;

    FakeTimerLoop loop("Qt");
    std::string out;
    {
        // Lives to the end of this block, so the category is set for these calls and not for later
        // tests.
        const CDebugCategories debug({"rpc"});
        testing::internal::CaptureStdout();
        RPCRequest request;
        request.Parse(Json(R"({"method":"get<b>info\n%s"})"));
        // No line is expected for this method, although it is parsed the same way as the one
        // above.
        request.Parse(Json(R"({"method":"getblocktemplate"})"));
        CatchRPCError([] { ScheduleRPCTimer("lockwallet", [] {}, 1); }); // nothing logged without an interface
        AddRPCTimerInterface(&loop);
        ScheduleRPCTimer("lockwallet", [] {}, 60);
        // The timer outlives the registration and is cancelled by StopRPCService below, while the
        // loop still exists.
        RemoveRPCTimerInterface(&loop);
        StartRPCService();
        InterruptRPCService();
        StopRPCService();
        out = testing::internal::GetCapturedStdout();
    }
    saved.Restore();

    // Outside characters are filtered from the method name before it reaches the log.
    EXPECT_EQ(out, "ThreadRPCServer method=getbinfos\n"
                   "queue run of timer lockwallet in 60 seconds (using Qt)\n"
                   "Starting RPC\n"
                   "Interrupting RPC\n"
                   "Stopping RPC\n");
}
