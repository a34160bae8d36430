/*
 * Runs the wallet's listing, freezing, abandoning, funding and signing commands against
 * transactions placed at chosen heights of a test chain, and compares the answers field by field.
 * A test builds transactions with Tx and puts them in the wallet with Add, where a height of -1
 * means in no block. Commands take their parameters as JSON text: Call gives the result, while
 * Outcome gives the code and message of a refusal, in the form that Error builds. Depths count
 * from a tip at height 199, so a transaction at height 150 has 199 - 150 + 1 = 50 confirmations.
 * Steps within a test build on each other, since coins spent, outputs frozen and keys taken stay
 * so for the calls that follow.
 */
#include <wallet/rpcwallet.h>

#include <consensus/forkconsensus.h>
#include <key/base58.h>
#include <policy/policy.h>
#include <primitives/moneystr.h>
#include <mempool/txmempool.h>
#include <rpc/commands.h>
#include <rpc/protocol.h>
#include <script/core_io.h>
#include <script/standard.h>
#include <test/fixtures/wallet_chain_fixture.h>
#include <util/strencodings.h>
#include <util/random.h>
#include <wallet/wallet.h>
#include <wallet/walletanswers.h>
#include <wallet/walletlocks.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Adds to the chain fixture the short forms these tests share: addresses in the text form the
// commands take, coins at a known depth, and a reader that turns a list of result objects into
// comparable strings.
class RPCListingTest : public WalletChainTest
{
protected:
    std::string Address(int i) const { return CBase58Address(CTxDestination(keys[i].GetID())).ToString(); }
    // A script-hash address, used as a payee or filter that matches none of the wallet's listed
    // coins.
    std::string Foreign() const { return CBase58Address(CTxDestination(CScriptID(redeem))).ToString(); }
    /** A confirmed coin of the wallet at height 150, paying key i. */
    COutPoint Coin(CAmount nValue, int i = 0) { return COutPoint(Add(Tx({CTxOut(nValue, Mine(i))}), 150)->GetHash(), 0); }
    // Collects one field from a list of entries, keeping their order and any duplicates. Strings
    // come out bare and other values as JSON, so an amount reads "1.00000000". An entry without
    // the key gives "null" instead of being skipped, so positions still match the entries.
    static std::vector<std::string> Field(const UniValue& entries, const std::string& key)
    {
        std::vector<std::string> out;
        for (size_t i = 0; i < entries.size(); i++) {
            const UniValue& v = find_value(entries[i], key);
            out.push_back(v.isStr() ? v.get_str() : v.write());
        }
        return out;
    }
    // Abandons through the wallet itself, not the command, so a listing test does not depend on
    // abandontransaction. The locks are held until the call has returned.
    bool Abandon(const uint256& hash)
    {
        WalletLocks walletLocks(*wallet);
        return wallet->AbandonWalletTransaction(hash);
    }
    // The height must be that of a block in the active chain, since the index found is followed
    // without a check. The chain lock is held while it is read.
    static std::string BlockHash(int nHeight)
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        return chainActive[nHeight]->GetBlockHash().ToHex();
    }
    // Sums both pools, so a key taken from either one shows as one less.
    size_t KeyPoolSize() const { return wallet->ExternalKeyPoolSize() + wallet->InternalKeyPoolSize(); }
};

// Builds the pair that Outcome returns, so one comparison checks both code and message. Where only
// the code matters, the tests compare Outcome's first member instead.
std::pair<int, std::string> Error(int code, const std::string& message) { return {code, message}; }

} // namespace

// Count and offset are applied from the newest entry backwards, and the chosen slice is then
// turned round. Newest first, the five entries here are 2, 3, 4, -1, 1.
TEST_F(RPCListingTest, TheTransactionPageIsTheNewestEntriesShownOldestFirst)
{
    Add(Tx({CTxOut(1 * COIN, Mine())}), 150);
    // The move takes its order position after the first transaction is added and before the
    // second, which is what puts it between them on the page. It belongs to account "" and names
    // "acct" only as the other side, so listing "acct" does not show it.
    CAccountingEntry move;
    move.strAccount = "";
    move.strOtherAccount = "acct";
    move.nCreditDebit = -COIN;
    move.nOrderPos = wallet->NextOrderPosition();
    wallet->AddAccountingEntry(move);
    // The newest transaction pays three outputs of the wallet.
    Add(Tx({CTxOut(2 * COIN, Mine()), CTxOut(3 * COIN, Mine(1)), CTxOut(4 * COIN, Mine(2))}), 160);

    struct Case {
        std::string params;
        std::vector<std::string> amounts;
    };
    // With count 2 and offset 2, the newest-first list 2, 3, 4, -1, 1 loses 2 and 3, gives 4 and
    // -1, and shows them as -1, 4. Offset 4 leaves just the oldest entry; an offset at or past the
    // end gives an empty page, not an error.
    const std::vector<Case> cases = {
        {"[]", {"1.00000000", "-1.00000000", "4.00000000", "3.00000000", "2.00000000"}},
        {R"(["*", 2])", {"3.00000000", "2.00000000"}},
        {R"(["*", 2, 2])", {"-1.00000000", "4.00000000"}},
        {R"(["*", 10, 4])", {"1.00000000"}},
        {R"(["*", 10, 5])", {}},
        {R"(["*", 10, 50])", {}},
        {R"(["*", 0])", {}},
        // An account sees its own labels' receipts and its moves.
        {R"(["acct"])", {"3.00000000"}},
        // Key 2 is in no address book entry: its receipts count to "".
        {R"([""])", {"1.00000000", "-1.00000000", "4.00000000", "2.00000000"}},
    };
    for (const Case& c : cases) {
        const UniValue page = Call("listtransactions", c.params);
        EXPECT_EQ(Field(page, "amount"), c.amounts) << c.params;
    }
    const UniValue all = Call("listtransactions", "[]");
    EXPECT_EQ(Field(all, "category"), (std::vector<std::string>{"receive", "move", "receive", "receive", "receive"}));
    // A move has no output, so its "vout" is missing and reads "null". The three outputs of the
    // newest transaction come out as 2, 1, 0 because the turn also reverses entries within one
    // transaction.
    EXPECT_EQ(Field(all, "vout"), (std::vector<std::string>{"0", "null", "2", "1", "0"}));
    // Both numbers are negative here, and the message shows that the count is checked before the
    // offset.
    EXPECT_EQ(Outcome("listtransactions", R"(["*", -1, -1])"), Error(RPCERR_INVALID_PARAMETER, "Negative count"));
    EXPECT_EQ(Outcome("listtransactions", R"(["*", 1, -1])"), Error(RPCERR_INVALID_PARAMETER, "Negative from"));
    EXPECT_EQ(Outcome("listtransactions", R"(["*", 1, 0, false, 5])").first, -1) << "the help text";
}

// Puts one transaction of each kind in the wallet and reads back the category the listing gives
// it. Each spend has a coin of its own, so none conflicts with another.
TEST_F(RPCListingTest, EachKindOfTransactionHasItsCategory)
{
    const COutPoint coin = Coin(10 * COIN);
    const COutPoint other = Coin(10 * COIN);
    const COutPoint third = Coin(10 * COIN);
    CWalletTx mixed(wallet.get(), Tx({CTxOut(5 * COIN, p2sh)}, {other}));
    // The two foreign payments both send 5 out of 10 and differ in this entry's value: "1" gives
    // the category "quelmix", while "yes" leaves a plain "send". It is set before AddToWallet so
    // that the wallet's record carries it.
    mixed.mapValue["MX"] = "1";
    ASSERT_TRUE(wallet->AddToWallet(mixed));
    CWalletTx notMixed(wallet.get(), Tx({CTxOut(5 * COIN, p2sh)}, {third}));
    notMixed.mapValue["MX"] = "yes";
    ASSERT_TRUE(wallet->AddToWallet(notMixed));
    // A payment to the wallet's own labelled address is sent and received at once.
    const CTransaction self = Tx({CTxOut(9 * COIN, Mine())}, {coin});
    Add(self, 170);
    // At height 50 this coinbase has 150 confirmations and is listed as "generate"; the one at
    // height 190 has 10 and is still "immature".
    const CTransaction mature = Coinbase({CTxOut(50 * COIN, Mine(2))});
    Add(mature, 50);
    const CTransaction immature = Coinbase({CTxOut(50 * COIN, Mine(2))});
    Add(immature, 190);
    CWalletTx orphan(wallet.get(), Coinbase({CTxOut(50 * COIN, Mine(2))}));
    // The block hash names no block of the chain, so this coinbase claims a block that does not
    // count. That makes it "orphan" rather than "immature".
    orphan.hashBlock = NumberedHash(999999);
    orphan.nIndex = 0;
    ASSERT_TRUE(wallet->AddToWallet(orphan));

    // Gives the categories of one transaction's entries in page order. The count of 100 is well
    // above the number of entries, so nothing is cut off. Each entry must have a "txid", as
    // get_str throws on a missing one; an account move in this wallet would therefore break the
    // helper.
    const auto categories = [&](const uint256& hash) {
        std::vector<std::string> out;
        const UniValue all = Call("listtransactions", "[\"*\", 100]");
        for (size_t i = 0; i < all.size(); i++) {
            if (find_value(all[i], "txid").get_str() == hash.ToHex()) out.push_back(find_value(all[i], "category").get_str());
        }
        return out;
    };
    EXPECT_EQ(categories(mixed.GetHash()), std::vector<std::string>{"quelmix"});
    EXPECT_EQ(categories(notMixed.GetHash()), std::vector<std::string>{"send"});
    // Built send first; the page shows one transaction's entries reversed too.
    EXPECT_EQ(categories(self.GetHash()), (std::vector<std::string>{"receive", "send"}));
    EXPECT_EQ(categories(mature.GetHash()), std::vector<std::string>{"generate"});
    EXPECT_EQ(categories(immature.GetHash()), std::vector<std::string>{"immature"});
    EXPECT_EQ(categories(orphan.GetHash()), std::vector<std::string>{"orphan"});

    // A send shows what left and the fee as negative amounts; a receipt has neither fee nor abandoned.
    const UniValue page = Call("listtransactions", "[\"*\", 100]");
    // The payment to self spends 10 and pays 9 back, leaving 1 as the fee. At height 170 it has
    // 199 - 170 + 1 = 30 confirmations, the same for both of its entries. Reading with write()
    // lets a missing field be compared as "null".
    for (size_t i = 0; i < page.size(); i++) {
        const UniValue& e = page[i];
        if (find_value(e, "txid").get_str() != self.GetHash().ToHex()) continue;
        const bool fSend = find_value(e, "category").get_str() == "send";
        EXPECT_EQ(find_value(e, "amount").write(), fSend ? "-9.00000000" : "9.00000000");
        EXPECT_EQ(find_value(e, "fee").write(), fSend ? "-1.00000000" : "null");
        EXPECT_EQ(find_value(e, "abandoned").write(), fSend ? "false" : "null");
        EXPECT_EQ(find_value(e, "address").get_str(), Address(0));
        EXPECT_EQ(find_value(e, "label").get_str(), "");
        EXPECT_EQ(find_value(e, "confirmations").get_int(), 30);
        EXPECT_EQ(find_value(e, "blockhash").get_str(), BlockHash(170));
    }

    // Abandoned: "abandoned" true, and 0 confirmations where the core's depth is -1.
    ASSERT_TRUE(Abandon(mixed.GetHash()));
    const UniValue after = Call("listtransactions", "[\"*\", 100]");
    // The checks in the loop run only on a matching entry, so without this flag the test would
    // also pass if the abandoned transaction had dropped out of the list.
    bool fSeen = false;
    for (size_t i = 0; i < after.size(); i++) {
        if (find_value(after[i], "txid").get_str() != mixed.GetHash().ToHex()) continue;
        fSeen = true;
        EXPECT_TRUE(find_value(after[i], "abandoned").get_bool());
        EXPECT_EQ(find_value(after[i], "confirmations").get_int(), 0);
        EXPECT_EQ(find_value(after[i], "trusted").get_bool(), false);
        EXPECT_EQ(find_value(after[i], "bip125-replaceable").get_str(), "unknown");
    }
    EXPECT_TRUE(fSeen);
}

// Covers the block filter, which keeps later and unconfirmed transactions, and "lastblock", which
// depends on the confirmation count alone and not on the block given.
TEST_F(RPCListingTest, ListSinceBlockListsWhatIsNotBuriedUnderTheBlock)
{
    const uint256 old = Add(Tx({CTxOut(COIN, Mine())}), 150)->GetHash();
    const uint256 recent = Add(Tx({CTxOut(COIN, Mine())}), 195)->GetHash();
    const uint256 pending = Add(Tx({CTxOut(COIN, Mine())}), -1)->GetHash();
    const auto txids = [](const UniValue& result) {
        std::set<std::string> out;
        for (const std::string& txid : Field(find_value(result, "transactions"), "txid")) out.insert(txid);
        return out;
    };
    const UniValue all = Call("listsinceblock", "[]");
    EXPECT_EQ(txids(all), (std::set<std::string>{old.ToHex(), recent.ToHex(), pending.ToHex()}));
    EXPECT_EQ(find_value(all, "lastblock").get_str(), BlockHash(TIP_HEIGHT));

    // Block 190 leaves out the transaction at 150 and keeps the one at 195 and the pending one.
    // With a count of 6, "lastblock" is the block that has 6 confirmations: 199 + 1 - 6 = 194.
    const UniValue since = Call("listsinceblock", "[\"" + BlockHash(190) + "\", 6]");
    EXPECT_EQ(txids(since), (std::set<std::string>{recent.ToHex(), pending.ToHex()}));
    EXPECT_EQ(find_value(since, "lastblock").get_str(), BlockHash(194));
    // These two calls are the edge of the chain: 199 + 1 - 200 = 0 is still the first block, while
    // 201 gives -1, for which the answer is 64 zeros instead of an error.
    EXPECT_EQ(find_value(Call("listsinceblock", "[null, 200]"), "lastblock").get_str(), BlockHash(0));
    EXPECT_EQ(find_value(Call("listsinceblock", "[null, 201]"), "lastblock").get_str(), std::string(64, '0'));

    // A well-formed hash of an unknown block is refused; it is not treated as if no block had been
    // given, which would list everything.
    for (const std::string& bad : {std::string("\"\""), "\"" + NumberedHash(424242).ToHex() + "\""}) {
        EXPECT_EQ(Outcome("listsinceblock", "[" + bad + "]"), Error(RPCERR_INVALID_PARAMETER, "Invalid blockhash")) << bad;
    }
    // A count of 0 would point one past the tip, at 199 + 1 - 0 = 200, so the smallest useful
    // count is 1.
    EXPECT_EQ(Outcome("listsinceblock", "[null, 0]"), Error(RPCERR_INVALID_PARAMETER, "Invalid parameter"));
}

TEST_F(RPCListingTest, GetTransactionChargesTheFeeOnlyToWhatTheWalletPaid)
{
    const COutPoint coin = Coin(10 * COIN);
    // The 3 going back pays key 2, which has no address book entry and therefore counts as change.
    // Paying key 0 instead would list a receipt too, as the payment to self does in the category
    // test. The transaction is added without a block or a pool entry, hence the 0 confirmations
    // checked below.
    CWalletTx sent(wallet.get(), Tx({CTxOut(6 * COIN, p2sh), CTxOut(3 * COIN, Mine(2))}, {coin}));
    sent.mapValue["comment"] = "rent";
    ASSERT_TRUE(wallet->AddToWallet(sent));

    const UniValue receipt = Call("gettransaction", "[\"" + coin.hash.ToHex() + "\"]");
    EXPECT_EQ(find_value(receipt, "amount").write(), "10.00000000");
    EXPECT_TRUE(find_value(receipt, "fee").isNull()) << "a pure receipt has no fee";
    EXPECT_EQ(find_value(receipt, "confirmations").get_int(), 50);

    const UniValue spend = Call("gettransaction", "[\"" + sent.GetHash().ToHex() + "\"]");
    // 10 in, 6 out to someone else, 3 back as change: 6 sent and 1 of fee.
    EXPECT_EQ(find_value(spend, "amount").write(), "-6.00000000");
    EXPECT_EQ(find_value(spend, "fee").write(), "-1.00000000");
    EXPECT_EQ(find_value(spend, "confirmations").get_int(), 0) << "unconfirmed out of the pool";
    EXPECT_EQ(find_value(spend, "comment").get_str(), "rent");
    EXPECT_EQ(find_value(spend, "hex").get_str(), EncodeTransactionHex(sent.tx));
    // A reference into spend, which has to outlive it.
    const UniValue& details = find_value(spend, "details");
    ASSERT_EQ(details.size(), 1u) << "the change is neither sent nor received";
    EXPECT_EQ(find_value(details[0], "category").get_str(), "send");
    EXPECT_TRUE(find_value(details[0], "confirmations").isNull()) << "details are the short form";
    // Fixes the order of the fields as well as their values: the sums come first and the raw
    // transaction last, after the details.
    const std::vector<std::string> keys = spend.getKeys();
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 3), (std::vector<std::string>{"amount", "fee", "confirmations"}));
    EXPECT_EQ(keys.back(), "hex");

    EXPECT_EQ(Outcome("gettransaction", "[\"" + NumberedHash(5).ToHex() + "\"]"),
              Error(RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid or non-wallet transaction id"));
    EXPECT_EQ(Outcome("gettransaction", "[]").first, -1);
}

// The coins have different amounts, so an amount is enough to tell which output was listed. Three
// have 50 confirmations, the zero-value one at height 198 has 2, and one sits in the pool with 0.
TEST_F(RPCListingTest, ListUnspentFiltersByDepthAndAddress)
{
    const COutPoint labelled = Coin(2 * COIN, 0);
    const COutPoint accounted = Coin(3 * COIN, 1);
    const COutPoint change = Coin(4 * COIN, 2);
    Add(Tx({CTxOut(0, Mine(2))}), 198);
    const CTransaction pooled = Tx({CTxOut(5 * COIN, Mine())});
    Add(pooled, -1);
    // Being in the wallet with no block is not enough to be listed: it is the pool entry that
    // makes the 5 appear at a minimum depth of 0, while the 6 added next stays out.
    Pool(pooled);
    Add(Tx({CTxOut(6 * COIN, Mine())}), -1); // out of the pool: not spendable, not listed

    // In the wallet's transaction order, which is the hashes' order: compared sorted.
    const auto amounts = [&](const std::string& params) {
        // The sort is by text, which agrees with the order of the values while each has a single
        // digit before the point. A coin of 10 would sort before 2, and the expected lists would
        // have to follow that.
        std::vector<std::string> out = Field(Call("listunspent", params), "amount");
        std::sort(out.begin(), out.end());
        return out;
    };
    struct Case {
        std::string params;
        std::vector<std::string> amounts;
    };
    // Without parameters the minimum depth is 1, so the pooled 5 is missing. A maximum below the
    // minimum gives an empty list, not an error. An empty address list means no filter, and an
    // address the wallet has no coins for adds nothing to the matches.
    const std::vector<Case> cases = {
        {"[]", {"0.00000000", "2.00000000", "3.00000000", "4.00000000"}},
        {"[0]", {"0.00000000", "2.00000000", "3.00000000", "4.00000000", "5.00000000"}},
        {"[6, 1]", {}},
        {"[2, 2]", {"0.00000000"}},
        {"[1, 9999999, []]", {"0.00000000", "2.00000000", "3.00000000", "4.00000000"}},
        {"[1, 9999999, [\"" + Address(1) + "\", \"" + Foreign() + "\"]]", {"3.00000000"}},
    };
    for (const Case& c : cases) EXPECT_EQ(amounts(c.params), c.amounts) << c.params;

    const UniValue all = Call("listunspent", "[]");
    // The values are kept as JSON text so that an empty account, written as two quotes, stays
    // apart from a missing one, written as null. A coin that was not listed at all would give an
    // empty string here, which equals neither.
    std::map<std::string, std::string> account;
    for (size_t i = 0; i < all.size(); i++) account[find_value(all[i], "txid").get_str()] = find_value(all[i], "account").write();
    EXPECT_EQ(account[labelled.hash.ToHex()], "\"\"");
    EXPECT_EQ(account[accounted.hash.ToHex()], "\"acct\"");
    EXPECT_EQ(account[change.hash.ToHex()], "null") << "no address-book entry, no account";
    // No separate flag is needed for the match: the account check on the labelled coin above
    // already fails if that coin is not in the list.
    for (size_t i = 0; i < all.size(); i++) {
        if (find_value(all[i], "txid").get_str() != labelled.hash.ToHex()) continue;
        EXPECT_EQ(find_value(all[i], "address").get_str(), Address(0));
        const CScript script = Mine(0);
        EXPECT_EQ(find_value(all[i], "scriptPubKey").get_str(), ToHex(script.begin(), script.end()));
        EXPECT_TRUE(find_value(all[i], "redeemScript").isNull());
        EXPECT_EQ(find_value(all[i], "confirmations").get_int(), 50);
        EXPECT_EQ(find_value(all[i], "qx_rounds").get_int(), -2) << "not a denomination";
        EXPECT_TRUE(find_value(all[i], "spendable").get_bool());
        EXPECT_TRUE(find_value(all[i], "solvable").get_bool());
    }

    // A frozen output is not listed until unfrozen.
    wallet->FreezeCoin(labelled);
    EXPECT_EQ(amounts("[]"), (std::vector<std::string>{"0.00000000", "3.00000000", "4.00000000"}));

    EXPECT_EQ(Outcome("listunspent", "[1, 9, [\"nonsense\"]]"), Error(RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid Vesk address: nonsense"));
    // A repeated address is refused rather than merged, and the message names it.
    EXPECT_EQ(Outcome("listunspent", "[1, 9, [\"" + Address(0) + "\", \"" + Address(0) + "\"]]"),
              Error(RPCERR_INVALID_PARAMETER, "Invalid parameter, duplicated address: " + Address(0)));
    EXPECT_EQ(Outcome("listunspent", "[\"1\"]"), Error(RPCERR_TYPE_ERROR, "Expected type number, got string"));
    EXPECT_EQ(Outcome("listunspent", "[1, 2, [], 4]").first, -1);
}

// Freezing is not all or nothing: a call that fails part way keeps what its earlier elements did.
// The frozen set built up here carries through the whole test, so the sizes checked below depend
// on the order of the calls.
TEST_F(RPCListingTest, FreezingTakesEffectElementByElementAndTheListIsInOutpointOrder)
{
    const COutPoint a = Coin(2 * COIN);
    const COutPoint b = Coin(3 * COIN);
    const std::string first = "{\"txid\": \"" + a.hash.ToHex() + "\", \"vout\": 0}";
    EXPECT_EQ(Outcome("freezeunspent", "[false, [" + first + ", {\"txid\": \"" + b.hash.ToHex() + "\", \"vout\": -1}]]"),
              Error(RPCERR_INVALID_PARAMETER, "Invalid parameter, vout must be positive"));
    EXPECT_TRUE(wallet->IsFrozenCoin(a.hash, 0)) << "the element before the bad one took effect";

    struct Case {
        std::string element;
        std::pair<int, std::string> error;
    };
    // Each element fails on its own check: an odd number of digits, letters that are not hex,
    // something other than an object, a missing field, a field of the wrong type. None of them
    // leaves anything frozen, which the count of 3 further down confirms.
    const std::vector<Case> cases = {
        {"{\"txid\": \"abc\", \"vout\": 0}", Error(RPCERR_INVALID_PARAMETER, "Invalid parameter, expected hex txid")},
        {"{\"txid\": \"zz\", \"vout\": 0}", Error(RPCERR_INVALID_PARAMETER, "Invalid parameter, expected hex txid")},
        {"{\"txid\": \"\", \"vout\": 0}", Error(RPCERR_INVALID_PARAMETER, "Invalid parameter, expected hex txid")},
        {"5", Error(RPCERR_INVALID_PARAMETER, "Invalid parameter, expected object")},
        {"{\"txid\": \"ab\"}", Error(RPCERR_TYPE_ERROR, "Missing vout")},
        {"{\"txid\": 5, \"vout\": 0}", Error(RPCERR_TYPE_ERROR, "Expected type string for txid, got number")},
    };
    for (const Case& c : cases) EXPECT_EQ(Outcome("freezeunspent", "[false, [" + c.element + "]]"), c.error) << c.element;
    EXPECT_EQ(Outcome("freezeunspent", "[\"no\"]"), Error(RPCERR_TYPE_ERROR, "Expected type bool, got string"));
    EXPECT_EQ(Outcome("freezeunspent", "[]").first, -1);

    // A short even-length text is a hash too; outputs the wallet does not know freeze as well.
    EXPECT_TRUE(Call("freezeunspent", "[false, [{\"txid\": \"ab\", \"vout\": 7}, {\"txid\": \"" + b.hash.ToHex() + "\", \"vout\": 0}]]").get_bool());
    // The expected hash is built from the same short text given to the command, so the test need
    // not spell out the padded form.
    uint256 shortHash;
    shortHash.SetHexString("ab");
    // Output a is still frozen from the first, refused call; b and the unknown output come from
    // the last one. Sorting with COutPoint's own order gives the order the list must have.
    std::vector<COutPoint> expected = {a, b, COutPoint(shortHash, 7)};
    std::sort(expected.begin(), expected.end());
    const UniValue frozen = Call("listfrozenunspent", "[]");
    ASSERT_EQ(frozen.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(find_value(frozen[i], "txid").get_str(), expected[i].hash.ToHex()) << i;
        EXPECT_EQ(find_value(frozen[i], "vout").get_int(), static_cast<int>(expected[i].n)) << i;
    }
    EXPECT_TRUE(Call("freezeunspent", "[true, [" + first + "]]").get_bool());
    // Unfreezing a takes the list from 3 to 2, leaving b and the output the wallet does not know.
    EXPECT_EQ(Call("listfrozenunspent", "[]").size(), 2u);
    // A payment takes the one coin not frozen, though the frozen one is larger.
    wallet->SetBroadcastTransactions(false);
    // Paying 1 from a's 2 leaves room for the fee, so a single input is enough and b's 3 is not
    // needed.
    uint256 paid;
    paid.SetHexString(Call("sendtoaddress", "[\"" + Foreign() + "\", 1]").get_str());
    ASSERT_NE(wallet->LookupWalletTx(paid), nullptr);
    ASSERT_EQ(wallet->LookupWalletTx(paid)->tx.vin.size(), 1u);
    EXPECT_EQ(wallet->LookupWalletTx(paid)->tx.vin[0].prevout, a);
    EXPECT_TRUE(Call("freezeunspent", "[false]").get_bool());
    EXPECT_EQ(Call("listfrozenunspent", "[]").size(), 2u) << "freezing without a list changes nothing";
    // With true and no list, everything is unfrozen, including the output the wallet does not
    // know. The same call with false has no such reach.
    EXPECT_TRUE(Call("freezeunspent", "[true]").get_bool());
    EXPECT_EQ(Call("listfrozenunspent", "[]").size(), 0u);
    EXPECT_EQ(Outcome("listfrozenunspent", "[1]").first, -1);
}

// Three refusals come first: a confirmed transaction, one waiting in the pool, and one the wallet
// does not have, which gets a message of its own. The stuck one is in the wallet but in neither a
// block nor the pool.
TEST_F(RPCListingTest, OnlyAStuckTransactionCanBeAbandoned)
{
    const COutPoint coin = Coin(10 * COIN);
    const CTransaction pooled = Tx({CTxOut(2 * COIN, p2sh)}, {Coin(3 * COIN)});
    Add(pooled, -1);
    Pool(pooled);
    const CTransaction stuck = Tx({CTxOut(9 * COIN, p2sh)}, {coin});
    Add(stuck, -1);
    const auto abandon = [&](const uint256& hash) { return Outcome("abandontransaction", "[\"" + hash.ToHex() + "\"]"); };
    EXPECT_EQ(abandon(coin.hash), Error(RPCERR_INVALID_ADDRESS_OR_KEY, "Transaction not eligible for abandonment"));
    EXPECT_EQ(abandon(pooled.GetHash()), Error(RPCERR_INVALID_ADDRESS_OR_KEY, "Transaction not eligible for abandonment"));
    EXPECT_EQ(abandon(NumberedHash(8)), Error(RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid or non-wallet transaction id"));
    EXPECT_EQ(Outcome("abandontransaction", "[]").first, -1);
    EXPECT_TRUE(Call("abandontransaction", "[\"" + stuck.GetHash().ToHex() + "\"]").isNull());
    EXPECT_TRUE(wallet->LookupWalletTx(stuck.GetHash())->IsAbandoned());
    // Just the 10 comes back. The 3 remains spent by the pooled transaction, which was not
    // abandoned.
    EXPECT_EQ(Field(Call("listunspent", "[]"), "txid"), (std::vector<std::string>{coin.hash.ToHex()})) << "its input is listed again";
    // Resending needs the peers.
    EXPECT_EQ(Outcome("resendwallettransactions", "[]"),
              Error(RPCERR_CLIENT_P2P_DISABLED, "Error: Peer-to-peer functionality missing or disabled"));
}

// The calls share one wallet holding 10 and 20. Funding leaves both coins available for the next
// call, but each success uses up a key, so the pool is refilled before its size is compared again.
TEST_F(RPCListingTest, FundingAddsWalletInputsAndOneChangeOutputAndRefusesWhatItCannotFund)
{
    Coin(10 * COIN);
    Coin(20 * COIN);
    CMutableTransaction raw;
    raw.nVersion = 103;
    // The two outputs ask for 15 + 1 = 16 plus a fee. The coin of 10 cannot cover that and the 20
    // can, which is why one input of 20 is expected below.
    raw.vout.emplace_back(15 * COIN, p2sh);
    raw.vout.emplace_back(COIN, p2sh, TIP_HEIGHT + 5 * 86400);
    raw.vout[1].vReserve = {'v', 'e', 's', 'k'};
    const std::string hex = EncodeTransactionHex(CTransaction(raw));

    // Full before each call: taking a key tops the pool up first.
    ASSERT_TRUE(wallet->TopUpKeyPool());
    const size_t nPool = KeyPoolSize();
    const UniValue funded = Call("fundrawtransaction", "[\"" + hex + "\"]");
    CTransaction tx;
    ASSERT_TRUE(DecodeTransactionHex(tx, find_value(funded, "hex").get_str()));
    const int nChangePos = find_value(funded, "changepos").get_int();
    // Checked before use, because the position serves as an index: taking the change output out
    // must leave the given outputs exactly as they were.
    ASSERT_GE(nChangePos, 0);
    ASSERT_EQ(tx.vout.size(), 3u);
    std::vector<CTxOut> given = tx.vout;
    given.erase(given.begin() + nChangePos);
    EXPECT_EQ(given, raw.vout) << "the given outputs unchanged, in order";
    ASSERT_EQ(tx.vin.size(), 1u);
    EXPECT_TRUE(tx.vin[0].scriptSig.empty()) << "added inputs are not signed";
    const CWalletTx* spent = wallet->LookupWalletTx(tx.vin[0].prevout.hash);
    ASSERT_NE(spent, nullptr);
    const CAmount nIn = spent->tx.vout[tx.vin[0].prevout.n].nValue;
    EXPECT_EQ(nIn, 20 * COIN);
    CAmount nFee = 0;
    // The fee is parsed from its decimal text into a whole amount, so it can be compared exactly
    // with inputs minus outputs.
    ASSERT_TRUE(ParseCoinAmount(find_value(funded, "fee").write(), nFee));
    EXPECT_GT(nFee, 0);
    EXPECT_EQ(nIn - tx.GetValueOut(false), nFee);
    EXPECT_EQ(KeyPoolSize(), nPool - 1) << "the change key is used";

    // An output carrying more than the plain reserve pays for its bytes and the reserve's fee.
    CMutableTransaction heavy = raw;
    heavy.vout[0].vReserve.assign(400, 0x5a);
    const UniValue heavyFunded = Call("fundrawtransaction", "[\"" + EncodeTransactionHex(CTransaction(heavy)) + "\"]");
    CAmount nHeavyFee = 0;
    ASSERT_TRUE(ParseCoinAmount(find_value(heavyFunded, "fee").write(), nHeavyFee));
    // The first output's reserve grows from 4 to 400 bytes, so at least 396 more bytes are paid
    // for at the minimum relay rate, on top of the first call's fee and the reserve's own fee.
    EXPECT_GE(nHeavyFee, nFee + GetReserveExtraFee(CTransaction(heavy)) + g_minRelayFeeRate.FeeForSize(396));
    ASSERT_TRUE(DecodeTransactionHex(tx, find_value(heavyFunded, "hex").get_str()));
    // The given outputs keep their order, so the heavy one is at index 0 unless the change was put
    // there, which moves it to 1.
    EXPECT_EQ(tx.vout[find_value(heavyFunded, "changepos").get_int() == 0 ? 1 : 0].vReserve, heavy.vout[0].vReserve);

    // Now 31 + 1 = 32 is asked of a wallet that holds 30.
    raw.vout[0].nValue = 31 * COIN;
    ASSERT_TRUE(wallet->TopUpKeyPool());
    EXPECT_EQ(Outcome("fundrawtransaction", "[\"" + EncodeTransactionHex(CTransaction(raw)) + "\"]"),
              Error(RPCERR_WALLET_INSUFFICIENT_FUNDS, "Insufficient funds."));
    EXPECT_EQ(KeyPoolSize(), nPool) << "a refusal keeps no key";

    // An unlock height no month count reaches is refused, not thrown past the command.
    raw.vout[0].nValue = COIN;
    // The highest month allowed is 120, and 121 steps of 86400 blocks above the tip is one step
    // too far. The first output is lowered to 1 beforehand so that a lack of funds cannot be the
    // reason for the refusal.
    raw.vout[1].nUnlockedHeight = TIP_HEIGHT + 121 * 86400;
    EXPECT_EQ(Outcome("fundrawtransaction", "[\"" + EncodeTransactionHex(CTransaction(raw)) + "\"]"),
              Error(RPCERR_WALLET_ERROR, "Invalid locked month (min: 0, max: 120)"));

    CMutableTransaction foreign = raw;
    // Drops the output whose unlock height was just refused, leaving the unknown input as the one
    // thing wrong.
    foreign.vout.resize(1);
    foreign.vin.emplace_back(NumberedHash(66), 0);
    EXPECT_EQ(Outcome("fundrawtransaction", "[\"" + EncodeTransactionHex(CTransaction(foreign)) + "\"]"),
              Error(RPCERR_WALLET_ERROR, "Transaction input is not an output of the wallet"));
    // Still has the unknown input, so the message shows that missing outputs are reported before
    // the inputs are looked at.
    CMutableTransaction empty = foreign;
    empty.vout.clear();
    EXPECT_EQ(Outcome("fundrawtransaction", "[\"" + EncodeTransactionHex(CTransaction(empty)) + "\"]"),
              Error(RPCERR_INVALID_PARAMETER, "TX must have at least one output"));
    EXPECT_EQ(Outcome("fundrawtransaction", "[\"zz\"]"), Error(RPCERR_DESERIALIZATION_ERROR, "TX decode failed"));
    // Uses the first, valid transaction again, so the refusal can come only from the second
    // parameter's type.
    EXPECT_EQ(Outcome("fundrawtransaction", "[\"" + hex + "\", 1]"), Error(RPCERR_TYPE_ERROR, "Expected type bool, got number"));
}

TEST_F(RPCListingTest, ConfirmationsShowZeroForWhatIsInNoBlockAndKeepAConflictsSign)
{
    const CTransaction pending = Tx({CTxOut(COIN, Mine())});
    Add(pending, -1);
    const CTransaction conflicted = Tx({CTxOut(COIN, Mine())});
    // The last argument of -1 marks the transaction as conflicting with the block at 190 instead
    // of being mined in it. Its depth is the same 199 - 190 + 1 = 10 as the mined one's, with a
    // minus sign, and the displayed count keeps that sign.
    Add(conflicted, 190, -1);
    const CTransaction mined = Tx({CTxOut(COIN, Mine())});
    Add(mined, 190);
    // Held to the end of the test, so all the depths are taken against the same chain.
    LockGuard<RecursiveMutex> lock(g_chainLock);
    EXPECT_EQ(wallet->LookupWalletTx(pending.GetHash())->ChainDepth(false), -1);
    EXPECT_EQ(DisplayedConfirmations(*wallet->LookupWalletTx(pending.GetHash())), 0);
    EXPECT_EQ(DisplayedConfirmations(*wallet->LookupWalletTx(conflicted.GetHash())), -10);
    EXPECT_EQ(DisplayedConfirmations(*wallet->LookupWalletTx(mined.GetHash())), 10);
}

TEST_F(RPCListingTest, SignRawTransactionSignsWithTheWalletsKeysUnlessKeysAreGiven)
{
    InstallWalletAnswers();
    // The parameters below do not describe the output being spent, so the command has to find this
    // transaction itself.
    const CTransaction funding = AddChainTx({CTxOut(10 * COIN, Mine(1))}, 150);
    CMutableTransaction raw;
    raw.nVersion = 103;
    raw.vin.emplace_back(COutPoint(funding.GetHash(), 0));
    raw.vout.emplace_back(9 * COIN, p2sh);
    const std::string hex = EncodeTransactionHex(CTransaction(raw));
    // Calls the command's function directly, so a refusal arrives here as a thrown UniValue and
    // not as Outcome's pair. The steps with a locked wallet catch it themselves.
    const auto sign = [&](const std::string& params) {
        UniValue value;
        EXPECT_TRUE(value.read(params));
        return signrawtransaction(value, false);
    };

    const UniValue signed_ = sign("[\"" + hex + "\"]");
    EXPECT_TRUE(find_value(signed_, "complete").get_bool()) << signed_.write();
    CTransaction tx;
    ASSERT_TRUE(DecodeTransactionHex(tx, find_value(signed_, "hex").get_str()));
    EXPECT_FALSE(tx.vin[0].scriptSig.empty());
    // A key list, even an empty one, is all that signs.
    EXPECT_FALSE(find_value(sign("[\"" + hex + "\", null, []]"), "complete").get_bool());

    // Without a wallet only given keys sign, and the help has no passphrase note.
    pwalletMain = nullptr;
    EXPECT_FALSE(find_value(sign("[\"" + hex + "\"]"), "complete").get_bool());
    // Put back before the encryption steps, which expect the command to find the wallet again.
    pwalletMain = wallet.get();

    // An encrypted wallet must be unlocked first.
    SecureByteVector master(32);
    GetRandBytes(master.data(), static_cast<int>(master.size()));
    {
        // The braces end the hold on cs_wallet before the next command runs.
        LockGuard<RecursiveMutex> lock(wallet->cs_wallet);
        ASSERT_TRUE(wallet->EncryptAllKeys(master));
        ASSERT_TRUE(wallet->EncryptHDChain(master));
        CHDChain encrypted;
        ASSERT_TRUE(wallet->GetHDChain(encrypted));
        ASSERT_TRUE(wallet->SetCryptedHDChain(encrypted, false));
        ASSERT_TRUE(wallet->Lock());
    }
    try {
        sign("[\"" + hex + "\"]");
        // Reached only if nothing was thrown; without it, a locked wallet that signed would pass
        // unnoticed.
        ADD_FAILURE() << "signed with a locked wallet";
    } catch (const UniValue& error) {
        EXPECT_EQ(find_value(error, "code").get_int(), RPCERR_WALLET_UNLOCK_NEEDED);
    }
    // Asking for help throws the text as a std::exception, unlike the refusal above, which is a
    // UniValue with a code. The wallet is encrypted at this point, so the passphrase note must be
    // in it.
    try {
        signrawtransaction(NullUniValue, true);
        ADD_FAILURE() << "no help text";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("Requires wallet passphrase"), std::string::npos);
    }
    ASSERT_TRUE(wallet->UnlockWithMasterKey(master));
    // The same request that was refused while locked now completes, so the lock was the only
    // obstacle and the encrypted key still fits the output.
    EXPECT_TRUE(find_value(sign("[\"" + hex + "\"]"), "complete").get_bool());
}
