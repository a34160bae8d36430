/*
 * Checks the wallet's payment commands from parameter parsing to the transaction or accounting
 * entry they leave behind. Most tests add made-up coins at chosen heights, run a command through
 * the RPC table, and then inspect the wallet, so a refusal is confirmed by an unchanged
 * transaction count as well as by its error. Tests of moves and receiving addresses use a fixture
 * with a real wallet file and compare memory with what was stored. The last test needs no wallet:
 * it maps refusal reasons to the text shown to the user.
 */
#include <wallet/rpcwallet.h>

#include <wallet/coincontrol.h>
#include <wallet/db.h>
#include <wallet/fees.h>
#include <wallet/wallet.h>
#include <wallet/walletdb.h>

#include <key/base58.h>
#include <masternode/sync.h>
#include <mempool/txmempool.h>
#include <net/net.h>
#include <primitives/moneystr.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <script/ismine.h>
#include <script/standard.h>
#include <test/fixtures/environment.h>
#include <test/fixtures/index_chain_fixture.h>
#include <test/fixtures/wallet_fixture.h>
#include <test/fixtures/wallet_rpc_fixture.h>
#include <util/random.h>
#include <util/timedata.h>
#include <zaplock/zaplock.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace {

using test_wallet::EncryptAndLock;
using test_wallet::Json;

constexpr CAmount COIN = ZELLS_PER_COIN;
// The fee error is kept as the parts before and after the amount, so a test can cut the amount out
// and parse it.
const std::string FEE_TEXT = "Error: This transaction requires a transaction fee of at least ";
const std::string FEE_TEXT_END = " because of its amount, complexity, or use of recently received funds!";
const std::string UNLOCK_TEXT = "Error: Please enter the wallet passphrase with walletpassphrase first.";
// Help text that depends on the wallet's state: it is expected once the wallet is encrypted and
// must be absent before.
const std::string NOTE = "\nRequires wallet passphrase to be set with walletpassphrase call.";

using RPCPaymentsTest = test_wallet::WalletRPCTest;

const std::vector<std::string> SEND_COMMANDS = {"sendtoaddress", "zaplocktoaddress", "sendfrom", "sendmany"};

} // namespace

TEST_F(RPCPaymentsTest, WithoutAWalletEachCommandSaysItIsDisabledAndHelpListsNone)
{
    // Commands look at this global when they run, so clearing it is enough to disable them while
    // they stay in the table.
    pwalletMain = nullptr;
    for (const std::string& name : table->ListNames()) {
        // The KeePass client needs no wallet: making a key or an association works without one;
        // nor do the pool's state and the watchdog's ping.
        if (name == "keepass" || name == "getpoolinfo" || name == "vigilorping") continue;
        // Asked for help, a handler normally throws its text; without a wallet it returns null
        // instead, and the table then treats the command as unknown.
        EXPECT_TRUE(table->Find(name)->handler(NullUniValue, true).isNull()) << name;
        EXPECT_EQ(Outcome(name, "[]"), std::make_pair(int(RPCERR_METHOD_NOT_FOUND), std::string("Method not found (disabled)")))
            << name;
        EXPECT_EQ(table->HelpText(name), "help: unknown command: " + name);
    }
    // An exact list in alphabetical order: adding, removing or renaming a wallet command, even by
    // one letter, must be matched here.
    EXPECT_EQ(table->ListNames(),
              (std::vector<std::string>{"abandontransaction", "addissueasset", "addmultisigaddress", "backupwallet", "createextenddatatx",
                                        "destoryasset", "dumphdinfo", "dumpprivkey", "dumpwallet", "encryptwallet",
                                        "freezeunspent", "fundrawtransaction",
                                          "getaccount", "getaccountaddress", "getaddressesbyaccount",
                                          "getassetlocaltxlist", "getbalance", "getcandy", "getlocalassetinfo", "getlocalassetlist",
                                        "getlockedtxinfo", "getnewaddress", "getpoolinfo", "getrawchangeaddress",
                                        "getreceivedbyaccount", "getreceivedbyaddress", "gettransaction",
                                        "getunconfirmedbalance", "getwalletinfo", "importaddress",
                                        "importelectrumwallet", "importprivkey", "importpubkey", "importwallet",
                                        "issueasset", "keepass", "keypoolrefill", "listaccounts", "listaddressgroupings",
                                        "listfrozenunspent", "listreceivedbyaccount", "listreceivedbyaddress",
                                        "listsinceblock", "listtransactions", "listunspent", "move", "putcandy", "quelmix", "registerapp",
                                        "resendwallettransactions", "sendfrom", "sendmany", "sendmanywithlock",
                                        "sendtoaddress", "sendwithlock", "setaccount", "setappauth", "settxfee", "signmessage",
                                        "transferasset", "transfermanyasset", "vigilorping", "walletlock",
                                        "walletpassphrase", "walletpassphrasechange", "zaplocktoaddress"}));
    // Only the commands that need no wallet are left to list.
    EXPECT_EQ(table->HelpText(""),
              "== Vesk ==\ngetpoolinfo\nvigilorping version\n\n== Wallet ==\nkeepass <genkey|init|setpassphrase>");
}

TEST_F(RPCPaymentsTest, TheSendCommandsNameThePassphraseOnlyForAnEncryptedWallet)
{
    // Calls the handler straight from the command array in help mode and takes the text from the
    // exception it throws. A name that is not found, or a handler that does not throw, gives an
    // empty string.
    const auto helpOf = [](const std::string& name) {
        size_t count = 0;
        const CRPCCommand* commands = WalletRPCCommands(count);
        for (size_t i = 0; i < count; ++i) {
            if (commands[i].name != name) continue;
            try {
                commands[i].handler(NullUniValue, true);
            } catch (const std::exception& e) {
                return std::string(e.what());
            }
        }
        return std::string();
    };
    for (const std::string& name : SEND_COMMANDS) EXPECT_EQ(helpOf(name).find(NOTE), std::string::npos) << name;
    EncryptAndLock(*wallet);
    // The same commands are asked again with no new registration, so the note must be decided at
    // the time of the call.
    for (const std::string& name : SEND_COMMANDS) EXPECT_NE(helpOf(name).find(NOTE), std::string::npos) << name;
    // A move only writes accounting entries, so its help has no passphrase note even now that the
    // wallet is encrypted.
    EXPECT_EQ(helpOf("move").find(NOTE), std::string::npos);
    EXPECT_NE(helpOf("sendfrom").find("Whether to add 5 confirmations to transactions locked via Zaplock."), std::string::npos);
}

TEST_F(RPCPaymentsTest, SpendingNeedsAFullyUnlockedWalletAndTheRelockForgetsTheKey)
{
    const std::string send = "[\"" + Foreign() + "\", 1]";
    // A wallet that was never encrypted counts as unlocked.
    EXPECT_NO_THROW(RequireUnlockedWallet());
    // The returned master key lets the test unlock the wallet directly, without going through a
    // passphrase.
    const SecureByteVector master = EncryptAndLock(*wallet);
    struct Case {
        const char* state;
        bool fUnlock, fMixingOnly;
    };
    // The order matters: the first case uses the wallet as just locked, the second unlocks it for
    // mixing only. In that second state the key is held, yet spending is refused with the same
    // error.
    for (const Case& c : {Case{"locked", false, false}, Case{"for mixing only", true, true}}) {
        if (c.fUnlock) {
            ASSERT_TRUE(wallet->UnlockWithMasterKey(master, c.fMixingOnly));
        }
        EXPECT_EQ(Outcome("sendtoaddress", send), std::make_pair(int(RPCERR_WALLET_UNLOCK_NEEDED), UNLOCK_TEXT)) << c.state;
        EXPECT_EQ(Outcome("sendmany", "[\"\", {\"" + Foreign() + "\": 1}]").first, RPCERR_WALLET_UNLOCK_NEEDED) << c.state;
    }
    // A move spends nothing: it needs no passphrase.
    EXPECT_EQ(Outcome("move", "[\"\", \"b\", 1]"), std::make_pair(0, std::string()));

    // The end of the unlock term, 60 seconds after the fixture's time. The test calls the relock
    // itself instead of waiting for it.
    const int64_t nUntil = NOW + 60;
    ASSERT_TRUE(wallet->UnlockWithMasterKey(master, false, &nUntil));
    EXPECT_NO_THROW(RequireUnlockedWallet());
    RelockWallet(wallet.get());
    EXPECT_TRUE(wallet->IsLocked(true)) << "the master key is gone, not only kept for mixing";
    // The term has to be cleared along with the key, or the wallet would still report an unlock
    // time while locked.
    EXPECT_EQ(wallet->GetUnlockTerm().nUntil, 0);
}

TEST_F(RPCPaymentsTest, TheFirstBadParameterInPositionOrderDecides)
{
    // One coin of 20 makes small payments affordable, so the rows fail for their parameters or the
    // sync stage; the row that asks for 21 is the one meant to exceed it.
    Add({CTxOut(20 * COIN, Mine())}, 150);
    const std::string to = Foreign();
    const std::string mine = CBase58Address(CTxDestination(keys[0].GetID())).ToString();
    // One call and its expected refusal. The sync stage is set before the call, and an empty
    // message means that only the code is compared.
    struct Case {
        int nStage;
        std::string method, params;
        int code;
        std::string message;
    };
    const std::string amounts = R"({")" + to + R"(": 1})";
    // Several rows hold two faults to show which wins: "*", "nonsense" and 0 in sendfrom are all
    // wrong, and the account, being first, is named. With a valid account the address is named,
    // and with a valid address the amount 0.
    const std::vector<Case> cases = {
        // Before the block-chain stage the sends read their parameters, a wrong one is told at
        // once, and good ones are refused for the sync; the instant-lock send hears it from the
        // create step.
        {MASTERNODE_SYNC_WAITING, "sendtoaddress", R"(["nonsense", 0])", RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid Vesk address"},
        {MASTERNODE_SYNC_WAITING, "sendtoaddress", R"([")" + to + R"(", 1])", RPCERR_SYNCING_BLOCKS, "Synchronizing block data"},
        {MASTERNODE_SYNC_WAITING, "sendfrom", R"(["*", "nonsense", 0])", RPCERR_WALLET_INVALID_ACCOUNT_NAME, "Invalid account name"},
        {MASTERNODE_SYNC_WAITING, "sendfrom", R"(["", ")" + to + R"(", 1])", RPCERR_SYNCING_BLOCKS, "Synchronizing block data"},
        {MASTERNODE_SYNC_FAILED, "sendmany", R"(["", 5])", RPCERR_MISC_ERROR, "JSON value is not an object as expected"},
        {MASTERNODE_SYNC_FAILED, "sendmany", R"(["", )" + amounts + R"(])", RPCERR_SYNCING_BLOCKS, "Synchronizing block data"},
        {MASTERNODE_SYNC_WAITING, "zaplocktoaddress", R"(["nonsense", 1])", RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid Vesk address"},
        {MASTERNODE_SYNC_WAITING, "zaplocktoaddress", R"([")" + to + R"(", 1])", RPCERR_WALLET_ERROR, "Synchronizing block data"},
        {MASTERNODE_SYNC_LIST, "sendtoaddress", R"(["nonsense", 0])", RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid Vesk address"},
        {MASTERNODE_SYNC_LIST, "sendtoaddress", R"([")" + to + R"(", 0])", RPCERR_TYPE_ERROR, "Invalid amount for send"},
        {MASTERNODE_SYNC_LIST, "sendtoaddress", R"([")" + to + R"(", "1.000000001"])", RPCERR_TYPE_ERROR, "Invalid amount"},
        {MASTERNODE_SYNC_LIST, "sendtoaddress", R"([")" + to + R"(", 21])", RPCERR_WALLET_INSUFFICIENT_FUNDS, "Insufficient funds"},
        {MASTERNODE_SYNC_LIST, "sendtoaddress", R"([")" + to + R"(", 1, 5])", RPCERR_MISC_ERROR, "JSON value is not a string as expected"},
        // Mixed funds only, and the wallet has none: the wallet's own reason, which names them.
        {MASTERNODE_SYNC_LIST, "sendtoaddress", R"([")" + to + R"(", 1, "", "", false, false, true])",
         RPCERR_WALLET_ERROR,
         "Unable to locate enough Quelmix denominated funds for this transaction. Quelmix uses exact denominated amounts "
         "to send funds, you might simply need to anonymize some more coins."},
        {MASTERNODE_SYNC_LIST, "sendfrom", R"(["*", "nonsense", 0])", RPCERR_WALLET_INVALID_ACCOUNT_NAME, "Invalid account name"},
        {MASTERNODE_SYNC_LIST, "sendfrom", R"(["", "nonsense", 0])", RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid Vesk address"},
        {MASTERNODE_SYNC_LIST, "sendfrom", R"(["nobody", ")" + to + R"(", 1])", RPCERR_WALLET_INSUFFICIENT_FUNDS,
         "Account has insufficient funds"},
        {MASTERNODE_SYNC_LIST, "sendmany", R"(["", 5])", RPCERR_MISC_ERROR, "JSON value is not an object as expected"},
        {MASTERNODE_SYNC_LIST, "sendmany", R"(["", {"nonsense": 1}])", RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid Vesk address: nonsense"},
        {MASTERNODE_SYNC_LIST, "sendmany", R"(["", {")" + to + R"(": 1, ")" + to + R"(": 2}])", RPCERR_INVALID_PARAMETER,
         "Invalid parameter, duplicated address: " + to},
        {MASTERNODE_SYNC_LIST, "sendmany", R"(["", {")" + to + R"(": 0}])", RPCERR_TYPE_ERROR, "Invalid amount for send"},
        {MASTERNODE_SYNC_LIST, "sendmany", R"(["", )" + amounts + R"(, 1, false, "", "all"])", RPCERR_MISC_ERROR,
         "JSON value is not an array as expected"},
        {MASTERNODE_SYNC_LIST, "sendmany", R"(["", {}])", RPCERR_WALLET_INSUFFICIENT_FUNDS, "Transaction amounts must be positive"},
        {MASTERNODE_SYNC_LIST, "sendmany", R"(["acct", )" + amounts + R"(])", RPCERR_WALLET_INSUFFICIENT_FUNDS,
         "Account has insufficient funds"},
        {MASTERNODE_SYNC_LIST, "move", R"(["", "*", 1])", RPCERR_WALLET_INVALID_ACCOUNT_NAME, "Invalid account name"},
        {MASTERNODE_SYNC_LIST, "move", R"(["", "b", 0])", RPCERR_TYPE_ERROR, "Invalid amount for send"},
        {MASTERNODE_SYNC_LIST, "move", R"(["", "b", 1, "six"])", RPCERR_MISC_ERROR, "JSON value is not an integer as expected"},
        {MASTERNODE_SYNC_LIST, "sendtoaddress", "[\"" + mine + "\"]", RPCERR_MISC_ERROR, ""},
    };
    for (const Case& c : cases) {
        // Set for each row, so that no row depends on the stage left by the one before it.
        SetSyncStage(c.nStage);
        const auto outcome = Outcome(c.method, c.params);
        EXPECT_EQ(outcome.first, c.code) << c.method << " " << c.params;
        if (!c.message.empty()) {
            EXPECT_EQ(outcome.second, c.message) << c.method << " " << c.params;
        }
    }
    // None of them sent anything.
    EXPECT_EQ(wallet->WalletTxCount(), 1u);

    // With broadcasting on and no peer-to-peer layer, nothing is created either.
    wallet->SetBroadcastTransactions(true);
    // A precondition: were a connection manager present, the sends below would get past this
    // check.
    ASSERT_FALSE(g_connman);
    EXPECT_EQ(Outcome("sendtoaddress", "[\"" + to + "\", 1]"),
              std::make_pair(int(RPCERR_CLIENT_P2P_DISABLED), std::string("Error: Peer-to-peer functionality missing or disabled")));
    EXPECT_EQ(Outcome("sendmany", "[\"\", " + amounts + "]").first, RPCERR_CLIENT_P2P_DISABLED);
    EXPECT_EQ(wallet->WalletTxCount(), 1u);
}

TEST_F(RPCPaymentsTest, TheWholeBalanceGoesOnlyWithTheFeeTakenFromTheAmount)
{
    // The single coin equals the amount to send, so a fee on top of it cannot be paid.
    const CWalletTx* coin = Add({CTxOut(10 * COIN, Mine())}, 150);
    const std::string to = Foreign();
    const CScript toScript = BuildScriptForDestination(CBase58Address(to).GetDestination());

    // The fee the wallet names is the one a payment of the same shape pays.
    const auto refused = Outcome("sendtoaddress", "[\"" + to + "\", 10]");
    ASSERT_EQ(refused.first, RPCERR_WALLET_ERROR);
    ASSERT_EQ(refused.second.rfind(FEE_TEXT, 0), 0u) << refused.second;
    // Strictly longer than both parts together, so there is an amount between them and the length
    // computed below cannot wrap around.
    ASSERT_GT(refused.second.size(), FEE_TEXT.size() + FEE_TEXT_END.size());
    ASSERT_EQ(refused.second.substr(refused.second.size() - FEE_TEXT_END.size()), FEE_TEXT_END);
    CAmount nNamedFee = 0;
    ASSERT_TRUE(ParseCoinAmount(refused.second.substr(FEE_TEXT.size(), refused.second.size() - FEE_TEXT.size() - FEE_TEXT_END.size()),
                                nNamedFee));
    EXPECT_GT(nNamedFee, 0);
    EXPECT_EQ(wallet->WalletTxCount(), 1u);

    // The last argument takes the fee from the amount, which makes the same payment possible.
    // "rent" is the comment, and the text for the recipient is left empty.
    const UniValue txid = table->Execute("sendtoaddress", Json("[\"" + to + "\", 10, \"rent\", \"\", true]"));
    uint256 hash;
    hash.SetFromHex(txid.get_str().c_str());
    const CWalletTx* sent = wallet->LookupWalletTx(hash);
    ASSERT_NE(sent, nullptr);
    ASSERT_EQ(sent->tx.vin.size(), 1u);
    EXPECT_EQ(sent->tx.vin[0].prevout, COutPoint(coin->GetHash(), 0));
    ASSERT_EQ(sent->tx.vout.size(), 1u) << "no change";
    EXPECT_EQ(sent->tx.vout[0].scriptPubKey, toScript);
    // The recipient gets 10 coins less the fee named in the refusal, so the estimate in the error
    // and the fee really paid must agree.
    EXPECT_EQ(sent->tx.vout[0].nValue, 10 * COIN - nNamedFee);
    // Texts are kept in the wallet only when given.
    EXPECT_EQ(sent->mapValue.count("comment"), 1u);
    EXPECT_EQ(sent->mapValue.at("comment"), "rent");
    EXPECT_EQ(sent->mapValue.count("to"), 0u);
    // The only coin is spent and there was no change, so nothing may be left.
    EXPECT_EQ(wallet->GetAvailableBalance(), 0);
}

TEST_F(RPCPaymentsTest, AccountsPayWhatTheirLabelsReceivedAtDepthLessWhatTheySent)
{
    // Depth counts the coin's own block: with the tip at height 199, height 150 gives 199 - 150 +
    // 1 = 50 and height 198 gives 2.
    const CWalletTx* deep = Add({CTxOut(7 * COIN, Mine(1))}, 150);   // depth 50
    Add({CTxOut(3 * COIN, Mine(1))}, 198);                            // depth 2
    Add({CTxOut(100 * COIN, Mine(1))}, 190, true);                    // an immature coinbase
    Add({CTxOut(50 * COIN, Mine(1))}, -2);                            // conflicted
    Add({CTxOut(40 * COIN, Mine(1))}, 160, false, {}, 100000);        // not final for the next block
    Add({CTxOut(11 * COIN, Mine(0))}, 150);                           // the default account's
    Add({CTxOut(13 * COIN, Mine(2))}, 150);                           // a key without a label counts to ""
    struct Case {
        std::string account;
        int nMinDepth;
        CAmount expected;
    };
    // For "acct" depth 0 gives 7 + 3 = 10, depth 3 drops the newer coin and leaves 7, and depth 51
    // is one more than the older coin has. The default account holds 11 + 13 = 24. An unknown
    // account has 0 and is no error.
    for (const Case& c : {Case{"acct", 0, 10 * COIN}, Case{"acct", 3, 7 * COIN}, Case{"acct", 51, 0}, Case{"", 1, 24 * COIN},
                          Case{"nobody", 0, 0}}) {
        EXPECT_EQ(Balance(c.account, c.nMinDepth), c.expected) << c.account << " " << c.nMinDepth;
    }

    // A payment from the account at depth 1: received counts from minconf, what it sent and its fee always.
    CWalletTx spend(wallet.get(), CTransaction());
    {
        // Built by hand so that the fee is known: 7 coins in, 4 to a foreign script and 2 back to
        // the wallet, which leaves 1.
        CMutableTransaction m;
        m.nVersion = 103;
        m.vin.emplace_back(COutPoint(deep->GetHash(), 0), CScript(), CTxIn::SEQUENCE_FINAL - 1);
        m.vout.emplace_back(4 * COIN, p2sh);
        m.vout.emplace_back(2 * COIN, Mine(2)); // change to a key of the wallet
        spend = CWalletTx(wallet.get(), CTransaction(m));
        LockGuard<RecursiveMutex> lock(g_chainLock);
        // Placing the payment in the tip block gives it depth 1, below the minimum depth of 3
        // asked for further down.
        spend.hashBlock = chainActive[199]->GetBlockHash();
        spend.nIndex = 0;
        // This name is what charges the payment to the account; the key that was spent does not
        // decide it.
        spend.strFromAccount = "acct";
    }
    ASSERT_TRUE(wallet->AddToWallet(spend));
    // 7 + 3 received; 4 sent and 1 fee; the 2 of change are neither sent nor received.
    EXPECT_EQ(Balance("acct", 0), 5 * COIN);
    // The coin of 3 is too shallow and drops out, but the payment of 5 at depth 1 is still taken
    // off, leaving 2.
    EXPECT_EQ(Balance("acct", 3), 7 * COIN - 5 * COIN);
    // Key 2 counts to the default account, yet the 2 coins of change it received do not raise the
    // balance.
    EXPECT_EQ(Balance("", 1), 24 * COIN);

    // Moves count, into the negative too.
    EXPECT_EQ(table->Execute("move", Json(R"(["acct", "", 9])")).get_bool(), true);
    // 5 - 9 = -4: a move is not checked against what the account holds. The other side gains the
    // same 9, from 24 to 33.
    EXPECT_EQ(Balance("acct", 0), -4 * COIN);
    EXPECT_EQ(Balance("", 1), 33 * COIN);
    // A payment is checked, unlike a move: at minimum depth 0 the account stands at -4 and cannot
    // send 1.
    const auto outcome = Outcome("sendfrom", "[\"acct\", \"" + Foreign() + "\", 1, 0]");
    EXPECT_EQ(outcome, std::make_pair(int(RPCERR_WALLET_INSUFFICIENT_FUNDS), std::string("Account has insufficient funds")));
}

using RPCWalletFileTest = test_wallet::WalletRPCFileTest;

TEST_F(RPCWalletFileTest, AMoveWritesBothEntriesAtOnceAndTheyComeBackFromTheFile)
{
    // A fixed clock lets each entry's time be compared exactly below.
    SetMockedTime(NOW + 5);
    // The amount may be a string, and the 6 is accepted but leaves no trace in the entries. The
    // wallet holds no coins here, which does not stop a move.
    EXPECT_TRUE(table->Execute("move", Json(R"(["", "b", "2.5", 6, "for b"])")).get_bool());
    EXPECT_TRUE(table->Execute("move", Json(R"(["b", "c", 4])")).get_bool());

    const std::list<CAccountingEntry> entries = wallet->AccountingEntries();
    ASSERT_EQ(entries.size(), 4u);
    struct Expected {
        std::string account, other, comment;
        CAmount amount;
    };
    // Each move gives two entries, first the debit and then the credit, with the same comment and
    // opposite amounts, so every pair sums to zero.
    const std::vector<Expected> expected = {
        {"", "b", "for b", -250000000}, {"b", "", "for b", 250000000}, {"b", "c", "", -4 * COIN}, {"c", "b", "", 4 * COIN}};
    size_t i = 0;
    // Starts below zero so that a first position of 0 passes. Positions must then rise strictly,
    // across the two halves of a move as well.
    int64_t nLastPos = -1;
    for (const CAccountingEntry& entry : entries) {
        EXPECT_EQ(entry.strAccount, expected[i].account) << i;
        EXPECT_EQ(entry.strOtherAccount, expected[i].other) << i;
        EXPECT_EQ(entry.strComment, expected[i].comment) << i;
        EXPECT_EQ(entry.nCreditDebit, expected[i].amount) << i;
        EXPECT_EQ(entry.nTime, GetAdjustedTime()) << i;
        EXPECT_GT(entry.nOrderPos, nLastPos) << i;
        nLastPos = entry.nOrderPos;
        ++i;
    }
    // Received 2.5 and gave away 4, which is -1.5 coins.
    EXPECT_EQ(Balance("b", 1), -150000000);

    // What the file holds is what memory holds.
    CWallet reloaded(env, "w.dat");
    {
        CWalletDB db(env, "w.dat", "r+");
        ASSERT_EQ(db.LoadWallet(reloaded), LOAD_OK);
        // Summed from the stored records, which must agree with the balance computed in memory
        // above.
        EXPECT_EQ(db.SumAccountCreditDebit("b"), -150000000);
        EXPECT_EQ(db.SumAccountCreditDebit("c"), 4 * COIN);
    }
    std::vector<std::pair<std::string, CAmount>> stored, held;
    for (const CAccountingEntry& e : reloaded.AccountingEntries()) stored.emplace_back(e.strAccount, e.nCreditDebit);
    for (const CAccountingEntry& e : entries) held.emplace_back(e.strAccount, e.nCreditDebit);
    // Both lists are sorted because only their contents are compared here, not the order in which
    // the file returns them.
    std::sort(stored.begin(), stored.end());
    std::sort(held.begin(), held.end());
    EXPECT_EQ(stored, held);
}

TEST_F(RPCWalletFileTest, AnAccountKeepsItsReceivingAddressUntilItIsPaid)
{
    // The lock is held for the whole call, since choosing the address depends on whether the
    // current one was already paid.
    const auto current = [](bool fForceNew) {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        return AccountReceivingAddress("rent", fForceNew);
    };
    // Reads the account record back from the file, so a new address that was only changed in
    // memory would be noticed.
    const auto stored = [this] {
        CWalletDB db(env, "w.dat", "r+");
        CAccountRecord account;
        EXPECT_TRUE(db.ReadAccountRecord("rent", account));
        return CBase58Address(CTxDestination(account.vchPubKey.GetID()));
    };
    const CBase58Address first = current(false);
    ASSERT_TRUE(first.IsValid());
    // Asking again without a payment must not use up another key.
    EXPECT_EQ(current(false).ToString(), first.ToString());
    EXPECT_EQ(stored().ToString(), first.ToString());
    CAddressBookRecord entry;
    // Handing out the address also labels it, which is how coins paid to it later count to the
    // account.
    ASSERT_TRUE(wallet->GetAddressBookEntry(first.GetDestination(), entry));
    EXPECT_EQ(entry.name, "rent");
    EXPECT_EQ(entry.purpose, "receive");

    // Once it received coins the account moves on to a new key, and stays there.
    Add({CTxOut(COIN, BuildScriptForDestination(first.GetDestination()))}, 190);
    const CBase58Address second = current(false);
    EXPECT_NE(second.ToString(), first.ToString());
    EXPECT_EQ(stored().ToString(), second.ToString());
    EXPECT_EQ(current(false).ToString(), second.ToString());
    // Forcing moves on to a new key even though the second address was never paid, and the new
    // choice is stored too.
    const CBase58Address forced = current(true);
    EXPECT_NE(forced.ToString(), second.ToString());
    EXPECT_EQ(stored().ToString(), forced.ToString());
}

TEST_F(RPCPaymentsTest, SendManyPaysEveryAddressInOneTransactionAndSplitsTheFeeAsAsked)
{
    Add({CTxOut(20 * COIN, Mine())}, 150);
    const std::string first = Foreign();
    // A script address, so the two recipients differ in kind as well as in value.
    const std::string second = CBase58Address(CTxDestination(CScriptID(CScript() << OP_2))).ToString();
    // A fee-list entry that names no recipient changes nothing.
    const UniValue txid = table->Execute(
        "sendmany", Json("[\"\", {\"" + first + "\": 2, \"" + second + "\": \"3\"}, 1, false, \"rent\", [\"" + second +
                         "\", \"" + CBase58Address(CTxDestination(keys[2].GetID())).ToString() + "\"]]"));
    uint256 hash;
    hash.SetFromHex(txid.get_str().c_str());
    const CWalletTx* sent = wallet->LookupWalletTx(hash);
    ASSERT_NE(sent, nullptr);
    // Outputs are recognised by script, not by position, so the test does not depend on where the
    // change is placed.
    CAmount nToFirst = 0, nToSecond = 0, nOut = 0;
    for (const CTxOut& out : sent->tx.vout) {
        nOut += out.nValue;
        if (out.scriptPubKey == BuildScriptForDestination(CBase58Address(first).GetDestination())) nToFirst += out.nValue;
        if (out.scriptPubKey == BuildScriptForDestination(CBase58Address(second).GetDestination())) nToSecond += out.nValue;
    }
    // The coin of 20 is the only one the wallet has, so whatever the outputs do not add up to is
    // the fee.
    const CAmount nFee = 20 * COIN - nOut;
    EXPECT_GT(nFee, 0);
    EXPECT_EQ(nToFirst, 2 * COIN);
    // The second address bears the whole fee. The other address in the fee list receives nothing,
    // and counting it would have split the fee in two.
    EXPECT_EQ(nToSecond, 3 * COIN - nFee);
    EXPECT_EQ(sent->tx.vout.size(), 3u) << "both payments and the change";
    EXPECT_EQ(sent->strFromAccount, "");
    EXPECT_EQ(sent->mapValue.at("comment"), "rent");
}

// The reason is put in brackets after the first sentence, and the advice about a copied wallet
// file follows only when the reason says the coins are already spent.
TEST(RejectedPaymentTextTest, TheFirstSentenceNamesTheReason)
{
    const std::string COPY = " This might happen if you used a copy of wallet.dat and coins were spent in the copy but not "
                             "marked as spent here.";
    // The numeric code cannot tell the groups apart: code 16 stands in both, with
    // bad-txns-in-belowout as a plain refusal and tx-txlock-conflict as spent coins. The reason's
    // name decides. An empty reason leaves out the brackets altogether.
    const struct {
        const char* refusal;
        std::string text;
    } cases[] = {
        {"the instant-lock request was refused", "Error: The transaction was rejected (the instant-lock request was refused)."},
        {"code 64: too-long-mempool-chain", "Error: The transaction was rejected (code 64: too-long-mempool-chain)."},
        {"code 66: mempool full", "Error: The transaction was rejected (code 66: mempool full)."},
        {"code 16: bad-txns-in-belowout", "Error: The transaction was rejected (code 16: bad-txns-in-belowout)."},
        {"", "Error: The transaction was rejected."},
        {"missing inputs", "Error: The transaction was rejected: some of its coins were already spent (missing inputs)." + COPY},
        {"code 18: txn-mempool-conflict",
         "Error: The transaction was rejected: some of its coins were already spent (code 18: txn-mempool-conflict)." + COPY},
        {"code 18: 2-bad-txns-inputs-spent",
         "Error: The transaction was rejected: some of its coins were already spent (code 18: 2-bad-txns-inputs-spent)." + COPY},
        {"code 16: tx-txlock-conflict",
         "Error: The transaction was rejected: some of its coins were already spent (code 16: tx-txlock-conflict)." + COPY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal);
        EXPECT_EQ(RejectedPaymentText(c.refusal), c.text);
    }
}
