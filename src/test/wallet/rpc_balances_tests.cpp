/*
 * Tests the commands that report received amounts, account balances and locked outputs, and those
 * that send payments locked for a number of months. Tests add transactions at chosen heights on a
 * chain whose tip is 199, so that the height fixes the depth, and compare the JSON replies with
 * sums worked out by hand. The payment tests read the committed transaction back from the wallet
 * to see its outputs. Several replies depend on state set before the call, namely the instant-lock
 * query, the address book, the sync stage and the wallet's lock, so the order of steps within a
 * test matters.
 */
#include <wallet/rpcwallet.h>

#include <wallet/fees.h>
#include <wallet/wallet.h>
#include <wallet/wallettx.h>

#include <key/base58.h>
#include <masternode/sync.h>
#include <mempool/txmempool.h>
#include <net/net.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <script/ismine.h>
#include <script/standard.h>
#include <test/fixtures/environment.h>
#include <test/fixtures/index_chain_fixture.h>
#include <test/fixtures/wallet_fixture.h>
#include <test/fixtures/wallet_rpc_fixture.h>
#include <util/random.h>
#include <util/strencodings.h>
#include <zaplock/zaplock.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using test_wallet::Json;

constexpr CAmount COIN = ZELLS_PER_COIN;
const std::string MONTH_TEXT = "Invalid locked month, minimum: 1 month, maximum: 120 months";
const std::string AMOUNT_TEXT = "Invalid locked amount, minimum: 0.00000001 VESK, maximum: 37000000 VESK";

/** An amount of a result in zells; negative ones too, which the parameter parser refuses. */
CAmount Zells(const UniValue& value)
{
    // A value that is no number, such as the null of an absent key, fails the expectation and is
    // returned as 0, so the caller's comparison still runs.
    int64_t amount = 0;
    EXPECT_TRUE(value.isNum() && ParseFixedPoint(value.getValStr(), 8, &amount)) << value.write();
    return amount;
}

/** A reserve of the payload header's size carrying the command at bytes 38-41, with bytes 4-7 as given. */
std::vector<unsigned char> Reserve(uint32_t nCommand, const std::string& tag)
{
    // The tag must have at least four characters, since four are read without a check. The bytes
    // not written below stay 0.
    std::vector<unsigned char> r(42, 0);
    for (size_t i = 0; i < 4; ++i) r[4 + i] = static_cast<unsigned char>(tag[i]);
    // The command goes in with its lowest byte first: 202 puts 0xCA at byte 38 and 0 at bytes 39
    // to 41.
    for (size_t i = 0; i < 4; ++i) r[38 + i] = static_cast<unsigned char>(nCommand >> (8 * i));
    return r;
}

class RPCBalancesTest : public test_wallet::WalletRPCTest
{
protected:
    /** The listing's entry of an address; null when it is not listed. */
    static UniValue EntryOf(const UniValue& list, const std::string& key, const std::string& value)
    {
        // Returns the first match. An entry without the key would throw from get_str, so the key
        // has to be one that the listing's entries carry.
        for (size_t i = 0; i < list.size(); ++i) {
            if (find_value(list[i], key).get_str() == value) return list[i];
        }
        return NullUniValue;
    }
};

} // namespace

// Builds one set of transactions to key 0 and asks for it with different minimum depths. Apart
// from the 2 and 3 that share a transaction, the outputs are distinct powers of two in coins, so a
// wrong total points to the output that was wrongly counted or left out.
TEST_F(RPCBalancesTest, ReceiptsCountCoinOutputsOfTheWalletAtDepth)
{
    // Heights give depths: 199 is 1, 197 is 3, 194 is 6.
    const CWalletTx* twice = Add({CTxOut(2 * COIN, Mine(0)), CTxOut(3 * COIN, Mine(0))}, 150);
    const CWalletTx* locked3 = Add({CTxOut(4 * COIN, Mine(0))}, 197);
    const CWalletTx* locked6 = Add({CTxOut(8 * COIN, Mine(0))}, 194);
    // Two outputs with the same command, differing only in bytes 4-7. They share a transaction, so
    // its hash is listed once, for the output that counts as coin.
    CTxOut transfer(16 * COIN, Mine(0));
    transfer.vReserve = Reserve(202, "xxxx");
    CTxOut vpos(32 * COIN, Mine(0));
    vpos.vReserve = Reserve(202, "vpos");
    const CWalletTx* payload = Add({transfer, vpos}, 150);
    // The 64 coins appear in none of the expected sums below, not even with a minimum of 0 or
    // -100.
    Add({CTxOut(64 * COIN, Mine(0))}, 150, true); // a coinbase
    const CWalletTx* inNoBlock = Add({CTxOut(128 * COIN, Mine(0))}, -1);
    const CWalletTx* conflicted = Add({CTxOut(256 * COIN, Mine(0))}, -2); // at depth -50
    Add({CTxOut(COIN, p2sh)}, 150);                                      // pays someone else
    // Stands in for the instant-lock state: just these two transactions count as completely
    // locked. One is below six confirmations and the other has exactly six, which are the two
    // sides of the rule tested below.
    SetFullLockQuery([&](const uint256& hash) { return hash == locked3->GetHash() || hash == locked6->GetHash(); });

    const std::string address = Address(0);
    // Gives an empty list for an address that is not listed. A transaction paying the address with
    // two outputs is named twice, which is why "twice" is repeated in the table.
    const auto txidsOf = [&](const UniValue& list) {
        std::vector<std::string> txids;
        const UniValue entry = EntryOf(list, "address", address);
        for (size_t i = 0; entry.isObject() && i < find_value(entry, "txids").size(); ++i)
            txids.push_back(find_value(entry, "txids")[i].get_str());
        return txids;
    };
    struct Case {
        std::string params;
        CAmount amount;
        int confirmations;
        std::vector<const CWalletTx*> txids;
    };
    // The confirmations shown are the smallest depth among the counted transactions. With [7,
    // true] the one at depth 3 counts as 3 + 5 = 8 and is the smallest beside those at 50, while
    // the one at depth 6 gains nothing and drops out. With [4, false] it is the other way round: 3
    // is too shallow and 6 is enough.
    const std::vector<Case> cases = {
        // An asset transfer adds nothing; the same command behind the "vpos" mark is coin.
        {"[1]", 2 * COIN + 3 * COIN + 4 * COIN + 8 * COIN + 32 * COIN, 3, {twice, twice, locked3, locked6, payload}},
        // A complete instant lock adds -zaplockdepth (5) below six confirmations only.
        {"[4, true]", 2 * COIN + 3 * COIN + 4 * COIN + 8 * COIN + 32 * COIN, 6, {twice, twice, locked3, locked6, payload}},
        {"[4, false]", 2 * COIN + 3 * COIN + 8 * COIN + 32 * COIN, 6, {twice, twice, locked6, payload}},
        {"[7, true]", 2 * COIN + 3 * COIN + 4 * COIN + 32 * COIN, 3 + 5, {twice, twice, locked3, payload}},
        {"[9, true]", 2 * COIN + 3 * COIN + 32 * COIN, 50, {twice, twice, payload}},
        // Unconfirmed counts from 0, and shows 0 confirmations even when the pool does not hold it.
        {"[0]", 2 * COIN + 3 * COIN + 4 * COIN + 8 * COIN + 32 * COIN + 128 * COIN, 0,
         {twice, twice, locked3, locked6, payload, inNoBlock}},
        // A conflicted one only with a negative minimum.
        {"[-100]", 2 * COIN + 3 * COIN + 4 * COIN + 8 * COIN + 32 * COIN + 128 * COIN + 256 * COIN, -50,
         {twice, twice, locked3, locked6, payload, inNoBlock, conflicted}},
    };
    for (const Case& c : cases) {
        const UniValue list = Call("listreceivedbyaddress", c.params);
        const UniValue entry = EntryOf(list, "address", address);
        ASSERT_TRUE(entry.isObject()) << c.params;
        EXPECT_EQ(Zells(find_value(entry, "amount")), c.amount) << c.params;
        EXPECT_EQ(find_value(entry, "confirmations").get_int(), c.confirmations) << c.params;
        EXPECT_EQ(find_value(entry, "account").get_str(), "");
        EXPECT_EQ(find_value(entry, "label").get_str(), "");
        std::vector<std::string> expected;
        // Hashes are compared rather than counts, so the right number of wrong transactions would
        // still fail.
        for (const CWalletTx* wtx : c.txids) expected.push_back(wtx->GetHash().ToHex());
        std::vector<std::string> listed = txidsOf(list);
        // The listing follows hash order: compare sorted, keeping the repeats.
        std::sort(listed.begin(), listed.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listed, expected) << c.params;

        // The single-address sum takes the same outputs.
        const std::string minconf = c.params.substr(1, c.params.size() - 2);
        // The brackets were cut off the parameters, so "[4, true]" becomes "4, true" and can
        // follow the address. The account "" must give the same sum, because key 0 is the only
        // address of it that received anything.
        EXPECT_EQ(Zells(Call("getreceivedbyaddress", "[\"" + address + "\", " + minconf + "]")), c.amount)
            << c.params;
        EXPECT_EQ(Zells(Call("getreceivedbyaccount", "[\"\", " + minconf + "]")), c.amount) << c.params;
    }
    // The entry of "acct" received nothing: listed only with includeempty, with 0 confirmations.
    EXPECT_TRUE(EntryOf(Call("listreceivedbyaddress", "[1]"), "address", Address(1)).isNull());
    const UniValue empty = EntryOf(Call("listreceivedbyaddress", "[1, false, true]"), "address", Address(1));
    ASSERT_TRUE(empty.isObject());
    EXPECT_EQ(Zells(find_value(empty, "amount")), 0);
    EXPECT_EQ(find_value(empty, "confirmations").get_int(), 0);
    EXPECT_EQ(find_value(empty, "txids").size(), 0u);
    // Nobody else's address is the wallet's.
    EXPECT_EQ(Zells(Call("getreceivedbyaddress", "[\"" + Foreign() + "\", 0]")), 0);
}

TEST_F(RPCBalancesTest, AnAccountInvolvesWatchOnlyWhenAnyOfItsAddressesDoes)
{
    // "acct" holds a watched key hash of zeros, first in destination order, and the spendable
    // key 1 after it: the last merged address must not decide the account's flag.
    const CKeyID watchedId;
    // The same destination is used for the script and for the address-book entry below; that is
    // what ties the watched output to "acct".
    const CScript watched = BuildScriptForDestination(watchedId);
    ASSERT_TRUE(wallet->AddWatchScript(watched));
    // Holds when the script has no ownership bits outside the watch filter, so it is not spendable
    // as well.
    ASSERT_EQ(IsMineScript(*wallet, watched) & OWNERSHIP_FILTER_WATCH, IsMineScript(*wallet, watched));
    ASSERT_TRUE(wallet->SetAddressBookEntry(watchedId, "acct", "receive"));
    Add({CTxOut(5 * COIN, watched), CTxOut(COIN, Mine(1))}, 190);

    // The fourth argument includes watch-only addresses. The account merges 5 watched coins and 1
    // spendable coin into 6, at depth 199 - 190 + 1 = 10. In the listing by address the flag
    // belongs to one address, so key 1 must not carry it.
    const UniValue withWatch = EntryOf(Call("listreceivedbyaccount", "[1, false, false, true]"), "account", "acct");
    ASSERT_TRUE(withWatch.isObject());
    EXPECT_TRUE(find_value(withWatch, "involvesWatchonly").isTrue());
    EXPECT_EQ(Zells(find_value(withWatch, "amount")), 6 * COIN);
    EXPECT_EQ(find_value(withWatch, "confirmations").get_int(), 10);
    EXPECT_TRUE(find_value(EntryOf(Call("listreceivedbyaddress", "[1, false, false, true]"), "address", Address(1)),
                           "involvesWatchonly")
                    .isNull());

    // Without the watch-only argument the 5 watched coins are left out, and the flag is absent
    // rather than false: find_value gives null for a missing key.
    const UniValue spendable = EntryOf(Call("listreceivedbyaccount", "[1]"), "account", "acct");
    ASSERT_TRUE(spendable.isObject());
    EXPECT_TRUE(find_value(spendable, "involvesWatchonly").isNull());
    EXPECT_EQ(Zells(find_value(spendable, "amount")), COIN);
    // An account whose addresses never received: listed with includeempty only, at 0 confirmations.
    const UniValue empty = EntryOf(Call("listreceivedbyaccount", "[1, false, true]"), "account", "");
    ASSERT_TRUE(empty.isObject());
    EXPECT_EQ(Zells(find_value(empty, "amount")), 0);
    EXPECT_EQ(find_value(empty, "confirmations").get_int(), 0);
    EXPECT_TRUE(EntryOf(Call("listreceivedbyaccount", "[1]"), "account", "").isNull());
}

// Separates three readings of a balance: no account or "*" means the whole wallet, "" only the
// default account, and "acct" its own. The mined coins are 11 + 7 + 13 = 31, of which 7 belong to
// "acct" and 24 to ""; the 3 in no block are counted in none of them.
TEST_F(RPCBalancesTest, TheDefaultAccountIsNotTheWholeWallet)
{
    Add({CTxOut(11 * COIN, Mine(0))}, 150);
    const CWalletTx* acctCoin = Add({CTxOut(7 * COIN, Mine(1))}, 150);
    Add({CTxOut(13 * COIN, Mine(2))}, 150); // no address-book entry: counts to ""
    Add({CTxOut(3 * COIN, Mine(1))}, -1);   // in no block

    EXPECT_EQ(Zells(Call("getbalance", "[]")), 31 * COIN);
    EXPECT_EQ(Zells(Call("getbalance", "[\"*\"]")), 31 * COIN);
    EXPECT_EQ(Zells(Call("getbalance", "[\"\"]")), 24 * COIN);
    EXPECT_EQ(Zells(Call("getbalance", "[\"acct\"]")), 7 * COIN);
    // The coin at height 150 has depth 199 - 150 + 1 = 50, one short of the 51 asked for.
    EXPECT_EQ(Zells(Call("getbalance", "[\"acct\", 51]")), 0);
    // In this command "*" is not a wildcard but a refused account name, unlike in getbalance.
    EXPECT_EQ(Outcome("getreceivedbyaccount", "[\"*\"]"),
              std::make_pair(int(RPCERR_WALLET_INVALID_ACCOUNT_NAME), std::string("Invalid account name")));

    const UniValue accounts = Call("listaccounts", "[]");
    ASSERT_EQ(accounts.getKeys(), (std::vector<std::string>{"", "acct"}));
    EXPECT_EQ(Zells(find_value(accounts, "")), 24 * COIN);
    EXPECT_EQ(Zells(find_value(accounts, "acct")), 7 * COIN);

    // What an account sent and paid as fee leaves it, whatever the depth: 4 paid out, 3 of fee.
    CMutableTransaction m;
    // Spends the 7 coins of "acct" and pays 4 to a foreign script. There is no change output, so
    // the remaining 3 are the fee.
    m.nVersion = 103;
    m.vin.emplace_back(COutPoint(acctCoin->GetHash(), 0), CScript(), CTxIn::SEQUENCE_FINAL - 1);
    m.vout.emplace_back(4 * COIN, p2sh);
    CWalletTx spend(wallet.get(), CTransaction(m));
    {
        // The chain is read under its lock. The hash of block 199 is what makes the wallet see the
        // spend as mined at the tip.
        LockGuard<RecursiveMutex> lock(g_chainLock);
        spend.hashBlock = chainActive[199]->GetBlockHash();
        spend.nIndex = 0;
    }
    // Set before the transaction is added, since this field decides which account bears the
    // payment and the fee.
    spend.strFromAccount = "acct";
    ASSERT_TRUE(wallet->AddToWallet(spend));
    // At a minimum depth of 100 the receipt of 7 coins at depth 50 does not count, but the 4 sent
    // and the fee of 3 still do: 0 - 4 - 3 = -7. The whole wallet goes from 31 to 24.
    EXPECT_EQ(Zells(Call("getbalance", "[\"acct\", 100]")), -7 * COIN);
    EXPECT_EQ(Zells(find_value(Call("listaccounts", "[100]"), "acct")), -7 * COIN);
    EXPECT_EQ(Zells(Call("getbalance", "[\"*\"]")), 24 * COIN);
    EXPECT_EQ(Zells(Call("getbalance", "[]")), 24 * COIN);
}

// Key 0 has outputs 0, 2 and 3 in this transaction, and only output 2 is locked, until height
// 86600. The reply must name output 2, not the first or the last that matches the address.
TEST_F(RPCBalancesTest, TheLockedTxInfoNamesTheLockedOutputOfTheAddress)
{
    // A version-103 output stays locked while its unlock height is above the tip.
    const CWalletTx* wtx = Add({CTxOut(COIN, Mine(0)), CTxOut(COIN, Mine(1)), CTxOut(COIN, Mine(0), 199 + 86400 + 1),
                                CTxOut(COIN, Mine(0))},
                               199);
    // The lock rules count from the block the chain says holds it: its outputs are in the coins.
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        m_tip.EditNewCoins(wtx->GetHash())->FromTransaction(wtx->tx, 199);
    }
    const UniValue info = Call("getlockedtxinfo", "[\"" + wtx->GetHash().ToHex() + "\", \"" + Address(0) + "\"]");
    EXPECT_EQ(info.getKeys(), (std::vector<std::string>{"txid", "address", "exist", "n", "locked", "unlockedHeight"}));
    EXPECT_EQ(find_value(info, "exist").get_int(), 1);
    EXPECT_EQ(find_value(info, "n").get_int(), 2);
    EXPECT_EQ(find_value(info, "locked").get_int(), 1);
    EXPECT_EQ(find_value(info, "unlockedHeight").get_int64(), 199 + 86400 + 1);

    // Key 1 has a single, unlocked output. It is still found and named by its index, with locked
    // and unlockedHeight both 0.
    const UniValue unlocked = Call("getlockedtxinfo", "[\"" + wtx->GetHash().ToHex() + "\", \"" + Address(1) + "\"]");
    EXPECT_EQ(find_value(unlocked, "exist").get_int(), 1);
    EXPECT_EQ(find_value(unlocked, "n").get_int(), 1);
    EXPECT_EQ(find_value(unlocked, "locked").get_int(), 0);
    EXPECT_EQ(find_value(unlocked, "unlockedHeight").get_int64(), 0);

    // A transaction id that cannot be found is an ordinary reply with exist 0 and n -1, whereas an
    // address that cannot be read is an error.
    const UniValue unknown = Call("getlockedtxinfo", "[\"nonsense\", \"" + Address(0) + "\"]");
    EXPECT_EQ(find_value(unknown, "exist").get_int(), 0);
    EXPECT_EQ(find_value(unknown, "n").get_int(), -1);
    EXPECT_EQ(Outcome("getlockedtxinfo", "[\"00\", \"nonsense\"]"),
              std::make_pair(int(RPCERR_INVALID_ADDRESS_OR_KEY), std::string("Invalid Vesk address")));
}

// Pins both the refusals of the locked payments and their order. A case with several faults must
// report the first one checked: a bad address with amount 0 and month 0 is refused for the
// address.
TEST_F(RPCBalancesTest, LockedPaymentsCheckTheirArgumentsInOrder)
{
    Add({CTxOut(20 * COIN, Mine(0))}, 150);
    const std::string to = Foreign();
    // Amount and month are pasted in as raw JSON, so a caller can pass "\"6\"" to make the month a
    // string.
    const auto entry = [&](const std::string& amount, const std::string& month) {
        return "{\"veskaddress\": \"" + to + "\", \"amount\": " + amount + ", \"month\": " + month + "}";
    };
    struct Case {
        std::string method, params;
        int code;
        std::string message;
    };
    // An empty message means that only the code is compared. A negative amount fails while it is
    // parsed, with another code than the amount 0, which parses and breaks the minimum. A month
    // given as a string is a type fault in sendwithlock, but counts as a missing key in
    // sendmanywithlock. The two payments of 12 add up to 24 against a balance of 20.
    const std::vector<Case> cases = {
        {"sendwithlock", "[\"" + to + "\", 0.1, 0]", RPCERR_INVALID_PARAMETER, MONTH_TEXT},
        {"sendwithlock", "[\"" + to + "\", 0.1, 121]", RPCERR_INVALID_PARAMETER, MONTH_TEXT},
        {"sendwithlock", "[\"" + to + "\", 0, 1]", RPCERR_INVALID_PARAMETER, AMOUNT_TEXT},
        {"sendwithlock", "[\"" + to + "\", -1, 1]", RPCERR_TYPE_ERROR, "Vesk amount out of range"},
        {"sendwithlock", "[\"" + to + "\", 0.1, \"6\"]", RPCERR_MISC_ERROR, "JSON value is not an integer as expected"},
        {"sendwithlock", "[\"nonsense\", 0, 0]", RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid Vesk address"},
        {"sendwithlock", "[\"" + to + "\", 21, 1]", RPCERR_WALLET_INSUFFICIENT_FUNDS, "Insufficient funds"},
        // The whole balance passes the balance check; the fee on top does not fit.
        {"sendwithlock", "[\"" + to + "\", 20, 1]", RPCERR_WALLET_ERROR, ""},
        {"sendmanywithlock", "[null]", RPCERR_INVALID_PARAMETER, "Invalid parameter, arguments 1 must be non-null"},
        {"sendmanywithlock", "[{}]", RPCERR_MISC_ERROR, "JSON value is not an array as expected"},
        {"sendmanywithlock", "[[" + entry("0.1", "\"6\"") + "]]", RPCERR_INVALID_PARAMETER, "Invalid parameter, missing month key"},
        {"sendmanywithlock", "[[" + entry("0.1", "0") + "]]", RPCERR_INVALID_PARAMETER, MONTH_TEXT},
        {"sendmanywithlock", "[[" + entry("0.1", "121") + "]]", RPCERR_INVALID_PARAMETER, MONTH_TEXT},
        {"sendmanywithlock", "[[" + entry("0", "6") + "]]", RPCERR_INVALID_PARAMETER, AMOUNT_TEXT},
        {"sendmanywithlock", "[[{\"amount\": 1, \"month\": 6}]]", RPCERR_INVALID_PARAMETER,
         "Invalid parameter, missing veskaddress key"},
        {"sendmanywithlock", "[[{\"veskaddress\": \"" + to + "\", \"month\": 6}]]", RPCERR_TYPE_ERROR,
         "Amount is not a number or string"},
        // Each fits the balance, together they do not.
        {"sendmanywithlock", "[[" + entry("12", "6") + ", " + entry("12", "6") + "]]", RPCERR_WALLET_INSUFFICIENT_FUNDS,
         "Insufficient funds"},
        {"sendmanywithlock", "[[]]", RPCERR_WALLET_ERROR, "Transaction amounts must be positive"},
        {"sendwithlock", "[\"" + to + "\", 1]", RPCERR_MISC_ERROR, ""},
    };
    for (const Case& c : cases) {
        const auto outcome = Outcome(c.method, c.params);
        EXPECT_EQ(outcome.first, c.code) << c.method << " " << c.params;
        if (!c.message.empty()) {
            EXPECT_EQ(outcome.second, c.message) << c.method << " " << c.params;
        }
    }
    // The text of the fee refusal continues with an amount, so only its beginning is compared.
    EXPECT_EQ(Outcome("sendwithlock", "[\"" + to + "\", 20, 1]").second.rfind(
                  "Error: This transaction requires a transaction fee of at least ", 0),
              0u);
    // The one transaction is the funding from the start of the test.
    EXPECT_EQ(wallet->WalletTxCount(), 1u) << "nothing was sent";

    // Before the block-chain stage of the sync, and on a locked wallet, the arguments are judged
    // first; good ones are refused for the sync or the lock.
    SetSyncStage(MASTERNODE_SYNC_WAITING);
    // The same two kinds of fault as in the table keep their codes during the sync; only calls
    // with good arguments reach the sync refusal.
    EXPECT_EQ(Outcome("sendmanywithlock", "[null]").first, RPCERR_INVALID_PARAMETER);
    EXPECT_EQ(Outcome("sendwithlock", "[\"nonsense\", 1, 1]").first, RPCERR_INVALID_ADDRESS_OR_KEY);
    EXPECT_EQ(Outcome("sendmanywithlock", "[[" + entry("1", "6") + "]]").first, RPCERR_SYNCING_BLOCKS);
    EXPECT_EQ(Outcome("sendwithlock", "[\"" + to + "\", 1, 1]").first, RPCERR_SYNCING_BLOCKS);
    // Moves past the stage that refuses payments. Otherwise the calls below would still be refused
    // for the sync and never reach the wallet's lock.
    SetSyncStage(MASTERNODE_SYNC_LIST);
    SecureByteVector master(32);
    GetRandBytes(master.data(), static_cast<int>(master.size()));
    {
        // Keys and HD chain are encrypted with the same random master key, and the encrypted chain
        // is stored back. The unlock must succeed with that key before the wallet is locked, so
        // the refusals below come from a wallet that could be opened.
        LockGuard<RecursiveMutex> lock(wallet->cs_wallet);
        ASSERT_TRUE(wallet->EncryptAllKeys(master));
        ASSERT_TRUE(wallet->EncryptHDChain(master));
        CHDChain encrypted;
        ASSERT_TRUE(wallet->GetHDChain(encrypted));
        ASSERT_TRUE(wallet->SetCryptedHDChain(encrypted, false));
        ASSERT_TRUE(wallet->UnlockWithMasterKey(master));
        ASSERT_TRUE(wallet->Lock());
    }
    const std::pair<int, std::string> locked = {RPCERR_WALLET_UNLOCK_NEEDED,
                                                "Error: Please enter the wallet passphrase with walletpassphrase first."};
    // The same good arguments that met the sync refusal above now meet the lock.
    EXPECT_EQ(Outcome("sendwithlock", "[\"" + to + "\", 1, 1]"), locked);
    EXPECT_EQ(Outcome("sendmanywithlock", "[[" + entry("1", "6") + "]]"), locked);
}

// Sends locked payments and reads the unlock heights back from the outputs. The lock counts from
// the block after the tip, so one month gives 199 + 17280 + 1 = 17480.
TEST_F(RPCBalancesTest, LockedPaymentsLockEachOutputFromTheNextBlock)
{
    // Two coins: the first payment's change is unconfirmed and out of the pool, so not spendable.
    Add({CTxOut(20 * COIN, Mine(0))}, 150);
    Add({CTxOut(20 * COIN, Mine(0))}, 150);
    const std::string to = Foreign();
    const CScript toScript = BuildScriptForDestination(CBase58Address(to).GetDestination());
    // Collects amount and unlock height of the outputs to the receiver, which leaves the change
    // out. If the wallet does not know the transaction, the list is empty and the comparison fails
    // instead of the test crashing. Sorting makes the result independent of the output order.
    const auto outputsTo = [&](const UniValue& txid) {
        uint256 hash;
        hash.SetHexString(txid.get_str());
        const CWalletTx* wtx = wallet->LookupWalletTx(hash);
        std::vector<std::pair<CAmount, int64_t>> outs;
        for (const CTxOut& out : wtx ? wtx->tx.vout : std::vector<CTxOut>()) {
            if (out.scriptPubKey == toScript) outs.emplace_back(out.nValue, out.nUnlockedHeight);
        }
        std::sort(outs.begin(), outs.end());
        return outs;
    };
    // Below the VPOS start a month is 17280 blocks; the chain is at 199.
    EXPECT_EQ(outputsTo(Call("sendwithlock", "[\"" + to + "\", \"2\", 1]")),
              (std::vector<std::pair<CAmount, int64_t>>{{2 * COIN, 199 + 17280 + 1}}));
    // Each payment keeps its own lock: 0.5 coins for 2 months until 199 + 34560 + 1 = 34760, and 1
    // coin for 120 months until 199 + 2073600 + 1 = 2073800. The expected list begins with the
    // smaller amount because of the sort, although it was requested second. Amounts are accepted
    // both as a number and as a string.
    EXPECT_EQ(outputsTo(Call("sendmanywithlock", "[[{\"veskaddress\": \"" + to + "\", \"amount\": 1, \"month\": 120}, "
                                                 "{\"veskaddress\": \"" + to + "\", \"amount\": \"0.5\", \"month\": 2}]]")),
              (std::vector<std::pair<CAmount, int64_t>>{{COIN / 2, 199 + 2 * 17280 + 1}, {COIN, 199 + 120 * 17280 + 1}}));
}
