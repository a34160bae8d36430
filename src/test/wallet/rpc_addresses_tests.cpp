/*
 * Checks the wallet's address commands by calling them with JSON text and comparing the answer, be
 * it an error as a pair of code and message or a result. The tests share the fixture's wallet,
 * public keys and redeem script, plus a foreign key made in set-up for somebody else's address.
 * PayTo puts transactions with a block straight into the wallet. Within a test the order of calls
 * matters, because handing out, moving or paying an address changes what later calls answer.
 */
#include <wallet/rpcwallet.h>

#include <wallet/db.h>
#include <wallet/wallet.h>
#include <wallet/walletdb.h>

#include <key/base58.h>
#include <key/messagesigner.h>
#include <mempool/txmempool.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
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

using test_wallet::EncryptAndLock;
using test_wallet::Json;

constexpr CAmount COIN = ZELLS_PER_COIN;
const std::string UNLOCK_TEXT = "Error: Please enter the wallet passphrase with walletpassphrase first.";
const std::string RAN_OUT = "Error: Keypool ran out, please call keypoolrefill first";

std::string AddressText(const CTxDestination& dest) { return CBase58Address(dest).ToString(); }

class RPCAddressesTest : public test_wallet::WalletRPCFileTest
{
protected:
    void SetUp() override
    {
        WalletRPCFileTest::SetUp();
        // The key is generated but not added to the wallet; the "Private key not available" and
        // "no full public key" cases depend on that.
        foreignKey.GenerateNew(true);
    }

    std::string Own(int i) const { return AddressText(keys[i].GetID()); }
    std::string Hex(int i) const { return ToHex(keys[i].begin(), keys[i].end()); }
    std::string ForeignKeyAddress() const { return AddressText(foreignKey.DerivePubKey().GetID()); }
    // A valid address that names a script, so commands that need a key must refuse it after
    // decoding it.
    std::string ScriptAddress() const { return AddressText(CScriptID(redeem)); }

    // Tells a missing entry from one with a blank label, which getaccount cannot do, as it answers
    // an empty string for both.
    bool HasBookEntry(const std::string& address) const
    {
        CAddressBookRecord entry;
        return wallet->GetAddressBookEntry(CBase58Address(address).GetDestination(), entry);
    }
    std::string Purpose(const std::string& address) const
    {
        CAddressBookRecord entry;
        EXPECT_TRUE(wallet->GetAddressBookEntry(CBase58Address(address).GetDestination(), entry)) << address;
        return entry.purpose;
    }

    /** A payment from someone else to the address, in the active block at nHeight. */
    uint256 PayTo(const std::string& address, CAmount value, int nHeight, const std::vector<COutPoint>& prevouts = {},
                  const std::vector<CTxOut>& extra = {})
    {
        CMutableTransaction m;
        m.nVersion = 103;
        // Without given inputs the transaction spends a made-up output; the counter changes it
        // each time, so two equal payments still get different hashes.
        if (prevouts.empty()) m.vin.emplace_back(NumberedHash(0x500000 + m_nextId++), 0);
        for (const COutPoint& p : prevouts) m.vin.emplace_back(p);
        m.vout.emplace_back(value, BuildScriptForDestination(CBase58Address(address).GetDestination()));
        // Extra outputs go after the payment, so the payment is output 0, which a later
        // COutPoint(hash, 0) relies on.
        m.vout.insert(m.vout.end(), extra.begin(), extra.end());
        CWalletTx wtx(wallet.get(), CTransaction(m));
        {
            // The chain lock covers the read of chainActive and is released before AddToWallet
            // runs. nHeight must be a height that the active chain has.
            LockGuard<RecursiveMutex> lock(g_chainLock);
            wtx.hashBlock = chainActive[nHeight]->GetBlockHash();
            wtx.nIndex = 0;
        }
        EXPECT_TRUE(wallet->AddToWallet(wtx));
        return wtx.GetHash();
    }

    CKey foreignKey;
};

} // namespace

TEST_F(RPCAddressesTest, BadParametersGiveTheirErrors)
{
    // One key plus 16 from the loop makes 17, one above the limit. The entries repeat three keys,
    // so the limit counts entries given, not distinct keys.
    const std::string many = [&] {
        std::string keysText = "\"" + Hex(0) + "\"";
        for (int i = 0; i < 16; i++) keysText += ",\"" + Hex(i % 3) + "\"";
        return "[1, [" + keysText + "]]";
    }();
    struct Case {
        std::string method, params;
        int code;
        std::string message;
    };
    // The refill rows probe both ends of the range: -1 is just below zero, 100001 just above the
    // maximum, and 2147483647, the largest signed 32-bit value, must meet the same bound.
    const std::vector<Case> cases = {
        {"getnewaddress", "[\"*\"]", -11, "Invalid account name"},
        {"getnewaddress", "[7]", -1, "JSON value is not a string as expected"},
        {"getaccountaddress", "[\"*\"]", -11, "Invalid account name"},
        {"getaddressesbyaccount", "[\"*\"]", -11, "Invalid account name"},
        {"setaccount", "[\"yNotAnAddress\", \"a\"]", -5, "Invalid Vesk address"},
        {"setaccount", "[\"" + ForeignKeyAddress() + "\", \"a\"]", -1, "setaccount can only be used with own address"},
        {"setaccount", "[\"" + Own(0) + "\", \"*\"]", -11, "Invalid account name"},
        {"getaccount", "[\"yNotAnAddress\"]", -5, "Invalid Vesk address"},
        {"addmultisigaddress", "[0, [\"" + Hex(0) + "\"]]", -1,
         "a multisignature address must require at least one key to redeem"},
        {"addmultisigaddress", "[2, [\"" + Hex(0) + "\"]]", -1,
         "not enough keys supplied (got 1 keys, but need at least 2 to redeem)"},
        {"addmultisigaddress", many, -1, "Number of addresses involved in the multisignature address creation > 16\nReduce the number"},
        {"addmultisigaddress", "[1, [\"" + ScriptAddress() + "\"]]", -1, ScriptAddress() + " does not refer to a key"},
        {"addmultisigaddress", "[1, [\"" + ForeignKeyAddress() + "\"]]", -1, "no full public key for address " + ForeignKeyAddress()},
        {"addmultisigaddress", "[1, [\"02ab\"]]", -1, " Invalid public key: 02ab"},
        {"addmultisigaddress", "[1, [\"not a key\"]]", -1, " Invalid public key: not a key"},
        {"addmultisigaddress", "[1, \"" + Hex(0) + "\"]", -1, "JSON value is not an array as expected"},
        // The account is read before the keys.
        {"addmultisigaddress", "[0, [], \"*\"]", -11, "Invalid account name"},
        {"keypoolrefill", "[-1]", -8, "Invalid parameter, expected valid size."},
        {"keypoolrefill", "[\"5\"]", -1, "JSON value is not an integer as expected"},
        {"keypoolrefill", "[100001]", -8, "Invalid parameter, size must be at most 100000."},
        {"keypoolrefill", "[2147483647]", -8, "Invalid parameter, size must be at most 100000."},
        {"signmessage", "[\"yNotAnAddress\", \"m\"]", -3, "Invalid address"},
        {"signmessage", "[\"" + ScriptAddress() + "\", \"m\"]", -3, "Address does not refer to key"},
        {"signmessage", "[\"" + ForeignKeyAddress() + "\", \"m\"]", -4, "Private key not available"},
        {"signmessage", "[\"" + Own(0) + "\", 5]", -1, "JSON value is not a string as expected"},
    };
    for (const Case& c : cases) EXPECT_EQ(Outcome(c.method, c.params), std::make_pair(c.code, c.message)) << c.method << c.params;

    // The wrong parameter counts answer the help, whose first line is the usage.
    const std::vector<std::pair<std::string, std::string>> counts = {
        {"getnewaddress", "[\"a\", \"b\"]"}, {"getaccountaddress", "[]"},          {"getrawchangeaddress", "[1, 2]"},
        {"setaccount", "[]"},                {"setaccount", "[\"a\", \"b\", \"c\"]"}, {"getaccount", "[]"},
        {"getaddressesbyaccount", "[]"},     {"addmultisigaddress", "[1]"},        {"keypoolrefill", "[1, 2]"},
        {"signmessage", "[\"a\"]"},
    };
    for (const auto& c : counts) {
        const auto outcome = Outcome(c.first, c.second);
        EXPECT_EQ(outcome.first, -1) << c.first << c.second;
        // With start position 0, rfind can match at the beginning alone, so 0 means that the help
        // starts with the command's name.
        EXPECT_EQ(outcome.second.rfind(c.first, 0), 0u) << c.first << c.second << ": " << outcome.second;
    }
    // Refusals leave no address-book entry behind.
    EXPECT_TRUE(wallet->AddressesOfAccount("a").empty());
}

// Locking stops new keys from being made but not stored ones from being handed out. The pools are
// separate: change addresses still come after the external pool has run out.
TEST_F(RPCAddressesTest, ALockedWalletRefusesRefillAndSigningButHandsOutWhatThePoolHolds)
{
    EncryptAndLock(*wallet);
    struct Case {
        std::string method, params;
        int code;
        std::string message;
    };
    const std::vector<Case> cases = {
        // A bad size is told before the lock.
        {"keypoolrefill", "[-1]", -8, "Invalid parameter, expected valid size."},
        {"keypoolrefill", "[]", -13, UNLOCK_TEXT},
        {"keypoolrefill", "[10]", -13, UNLOCK_TEXT},
        // The lock is told before the address.
        {"signmessage", "[\"yNotAnAddress\", \"m\"]", -13, UNLOCK_TEXT},
        {"signmessage", "[\"" + Own(0) + "\", \"m\"]", -13, UNLOCK_TEXT},
    };
    for (const Case& c : cases) EXPECT_EQ(Outcome(c.method, c.params), std::make_pair(c.code, c.message)) << c.method << c.params;

    // Without the key to make new ones, what is left in each pool goes out, then nothing.
    const size_t nExternal = wallet->ExternalKeyPoolSize(), nInternal = wallet->InternalKeyPoolSize();
    // An empty pool would let the loops below pass without drawing anything, so the test stops
    // here in that case.
    ASSERT_GT(nExternal, 0u);
    ASSERT_GT(nInternal, 0u);
    // Each call takes one key and no top-up follows, so exactly nExternal calls succeed and the
    // next one fails.
    for (size_t i = 0; i < nExternal; i++) EXPECT_TRUE(Call("getnewaddress", "[]").isStr());
    EXPECT_EQ(Outcome("getnewaddress", "[]"), std::make_pair(-12, RAN_OUT));
    EXPECT_EQ(Outcome("getaccountaddress", "[\"fresh\"]"), std::make_pair(-12, RAN_OUT));
    for (size_t i = 0; i < nInternal; i++) EXPECT_TRUE(Call("getrawchangeaddress", "[]").isStr());
    EXPECT_EQ(Outcome("getrawchangeaddress", "[]"), std::make_pair(-12, RAN_OUT));
}

// A blank getaccount answer proves little, since an address without a book entry gives it too. The
// purpose is therefore read for the plain address, and the lack of an entry is tested for the
// change address.
TEST_F(RPCAddressesTest, NewAddressesAreLabelledAndChangeAddressesAreNot)
{
    const std::string plain = Call("getnewaddress", "[]").get_str();
    const std::string named = Call("getnewaddress", "[\"named\"]").get_str();
    EXPECT_EQ(Call("getaccount", "[\"" + plain + "\"]").get_str(), "");
    EXPECT_EQ(Purpose(plain), "receive");
    EXPECT_EQ(Call("getaccount", "[\"" + named + "\"]").get_str(), "named");
    EXPECT_EQ(Call("getaddressesbyaccount", "[\"named\"]").write(), "[\"" + named + "\"]");

    // A change address: ours, from the internal pool, and in no account.
    const size_t nInternal = wallet->InternalKeyPoolSize();
    const std::string change = Call("getrawchangeaddress", "[\"ignored\"]").get_str();
    // std::get throws for a destination of another kind, so this also requires the change address
    // to belong to a key.
    EXPECT_TRUE(wallet->HaveKey(std::get<CKeyID>(CBase58Address(change).GetDestination())));
    EXPECT_FALSE(HasBookEntry(change));
    EXPECT_EQ(Call("getaccount", "[\"" + change + "\"]").get_str(), "");
    const UniValue defaults = Call("getaddressesbyaccount", "[\"\"]");
    for (size_t i = 0; i < defaults.size(); i++) EXPECT_NE(defaults[i].get_str(), change);
    EXPECT_EQ(defaults.size(), 2u) << "keys[0] and the plain new address";
    // Taken for good: the pool was topped up before, so it holds one fewer than its target.
    EXPECT_EQ(nInternal, 4u);
    EXPECT_EQ(wallet->InternalKeyPoolSize(), 3u);
}

// Follows one account's receiving address: asking twice keeps it, moving it away replaces it, and
// paying it replaces it again. Each stage uses the address from the one before, so the steps
// cannot be reordered.
TEST_F(RPCAddressesTest, TheAccountCommandsAgreeAndMovingTheReceivingAddressRenewsIt)
{
    const std::string savings = Call("getaccountaddress", "[\"savings\"]").get_str();
    EXPECT_EQ(Call("getaccountaddress", "[\"savings\"]").get_str(), savings) << "unused: the same address";
    EXPECT_EQ(Call("getaccount", "[\"" + savings + "\"]").get_str(), "savings");

    // Moved to another account: "savings" gets a new receiving address, which is its own.
    EXPECT_TRUE(Call("setaccount", "[\"" + savings + "\", \"rent\"]").isNull());
    EXPECT_EQ(Call("getaccount", "[\"" + savings + "\"]").get_str(), "rent");
    const std::string renewed = Call("getaccountaddress", "[\"savings\"]").get_str();
    EXPECT_NE(renewed, savings);
    // Comparing the whole JSON text requires exactly one address in the account, so the moved one
    // must have left this list.
    EXPECT_EQ(Call("getaddressesbyaccount", "[\"savings\"]").write(), "[\"" + renewed + "\"]");
    EXPECT_EQ(Call("getaddressesbyaccount", "[\"rent\"]").write(), "[\"" + savings + "\"]");

    // Once paid, the account's address is used up and the next call gives another.
    PayTo(renewed, COIN, 150);
    const std::string next = Call("getaccountaddress", "[\"savings\"]").get_str();
    EXPECT_NE(next, renewed);
    EXPECT_EQ(Call("getaddressesbyaccount", "[\"savings\"]").size(), 2u);

    // With one parameter the address goes to the default account.
    Call("setaccount", "[\"" + Own(1) + "\"]");
    // Own(1) belonged to "acct" until the call above, so the blank answer shows a move and not a
    // missing label.
    EXPECT_EQ(Call("getaccount", "[\"" + Own(1) + "\"]").get_str(), "");
    // "acct" had no stored receiving key: asking for it to compare gave the account a new one.
    const UniValue acct = Call("getaddressesbyaccount", "[\"acct\"]");
    ASSERT_EQ(acct.size(), 1u);
    EXPECT_NE(acct[0].get_str(), Own(1));
    // A valid address the wallet knows nothing of is in no account.
    EXPECT_EQ(Call("getaccount", "[\"" + ForeignKeyAddress() + "\"]").get_str(), "");
}

// Both calls give the same keys in the same order and so must yield one address. The repeat has to
// succeed although the script is already stored.
TEST_F(RPCAddressesTest, AMultisigAddressFromAddressesOrHexIsTheSameAndJoinsTheAccount)
{
    const std::string fromHex = Call("addmultisigaddress", "[2, [\"" + Hex(0) + "\", \"" + Hex(1) + "\"], \"shared\"]").get_str();
    const std::string fromAddresses = Call("addmultisigaddress", "[2, [\"" + Own(0) + "\", \"" + Own(1) + "\"]]").get_str();
    EXPECT_EQ(fromAddresses, fromHex);
    // Built apart from the command, so the address is checked against the script's own hash and
    // not just against the command's other answer.
    const CScript expected = BuildScriptForMultisig(2, {keys[0], keys[1]});
    EXPECT_EQ(fromHex, AddressText(CScriptID(expected)));
    CScript stored;
    // The wallet must keep the script itself, since the address holds a hash from which the script
    // cannot be recovered.
    EXPECT_TRUE(wallet->LookupCScript(CScriptID(expected), stored));
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(Purpose(fromHex), "send");
    // The second call named no account: the address moved to the default one.
    EXPECT_EQ(Call("getaccount", "[\"" + fromHex + "\"]").get_str(), "");

    const std::string single = Call("addmultisigaddress", "[1, [\"" + Hex(2) + "\"], \"solo\"]").get_str();
    EXPECT_EQ(single, AddressText(CScriptID(BuildScriptForMultisig(1, {keys[2]}))));
    EXPECT_EQ(Call("getaddressesbyaccount", "[\"solo\"]").write(), "[\"" + single + "\"]");
}

// Sizes count per pool, not for both together: the default target of 4 gives 4 + 4 = 8 keys, and 6
// gives six in each.
TEST_F(RPCAddressesTest, KeypoolRefillFillsBothPoolsToTheSizeOrTheTarget)
{
    EXPECT_TRUE(Call("keypoolrefill", "[]").isNull());
    EXPECT_EQ(wallet->ExternalKeyPoolSize() + wallet->InternalKeyPoolSize(), 8u);
    EXPECT_TRUE(Call("keypoolrefill", "[6]").isNull());
    EXPECT_EQ(wallet->ExternalKeyPoolSize(), 6u);
    EXPECT_EQ(wallet->InternalKeyPoolSize(), 6u);
    // A smaller size takes nothing away.
    EXPECT_TRUE(Call("keypoolrefill", "[0]").isNull());
    EXPECT_EQ(wallet->ExternalKeyPoolSize(), 6u);

    // The help names the target in force, not a fixed number.
    const std::string help = table->HelpText("keypoolrefill");
    // The default printed here must match the 4 per pool that a refill without a parameter
    // produced; npos means the line is missing.
    EXPECT_NE(help.find("1. newsize     (numeric, optional, default=4) The new keypool size"), std::string::npos) << help;
}

TEST_F(RPCAddressesTest, SignmessageGivesACompactSignatureOfTheAddressKey)
{
    for (const std::string& message : {std::string("my message"), std::string(), std::string(300, 'x')}) {
        const std::string signature = Call("signmessage", "[\"" + Own(1) + "\", \"" + message + "\"]").get_str();
        // 65 bytes make 22 groups of three, the last one padded, and each group becomes 4
        // characters: 22 * 4 = 88.
        EXPECT_EQ(signature.size(), 88u);
        bool fInvalid = false;
        const std::vector<unsigned char> vchSig = DecodeBase64Chars(signature.c_str(), &fInvalid);
        ASSERT_FALSE(fInvalid);
        ASSERT_EQ(vchSig.size(), 65u);
        // The first byte is 27, plus 4 for a compressed key, plus a recovery number from 0 to 3,
        // so it lies between 31 and 34.
        EXPECT_GE(vchSig[0], 27 + 4) << "a compressed key's header";
        EXPECT_LE(vchSig[0], 27 + 4 + 3);
        std::string error;
        EXPECT_TRUE(CMessageSignature::VerifyMessage(keys[1], vchSig, message, error)) << error;
        // One added full stop or another key must make verification fail; otherwise the success
        // above would say nothing about message or signer.
        EXPECT_FALSE(CMessageSignature::VerifyMessage(keys[1], vchSig, message + ".", error));
        EXPECT_FALSE(CMessageSignature::VerifyMessage(keys[0], vchSig, message, error));
    }
}

// Spending from Own(0) with change to a second wallet address joins the two in one group. Own(1)
// is paid separately and not spent from, so it forms a group alone.
TEST_F(RPCAddressesTest, ListaddressgroupingsShowsAddressAmountAndLabelWhenInTheBook)
{
    const uint256 paid = PayTo(Own(0), 10 * COIN, 150);
    const std::string change = Call("getrawchangeaddress", "[]").get_str();
    // A spend of the 10 with change to the unlabelled address; the recipient is someone else.
    PayTo(ScriptAddress(), 7 * COIN, 151, {COutPoint(paid, 0)},
          {CTxOut(3 * COIN - 1000, BuildScriptForDestination(CBase58Address(change).GetDestination()))});
    PayTo(Own(1), COIN / 2, 152);

    // Groups in destination order; within each, entries too.
    std::vector<std::string> first = {Own(0), change};
    // Sorted by decoded destination, as the listing is, because the order of the base58 texts can
    // differ from it.
    std::sort(first.begin(), first.end(), [](const std::string& a, const std::string& b) {
        return CBase58Address(a).GetDestination() < CBase58Address(b).GetDestination();
    });
    // Own(0) was emptied by the spend, so it shows zero and its blank label. Of its 10 coins 7
    // went out and 3 less 1000 units came back: 3 - 0.00001 = 2.99999, listed without a label
    // field.
    const auto entry = [&](const std::string& address) -> std::string {
        if (address == Own(0)) return "[\"" + address + "\",0.00000000,\"\"]";
        return "[\"" + address + "\",2.99999000]";
    };
    std::string groupA = "[" + entry(first[0]) + "," + entry(first[1]) + "]";
    std::string groupB = "[[\"" + Own(1) + "\",0.50000000,\"acct\"]]";
    const std::string listed = Call("listaddressgroupings", "[]").write();
    // A group sorts by its smallest member, so the lesser of group A's two destinations is
    // compared with Own(1). Which group comes first depends on the key hashes.
    const bool fAFirst = std::min(CBase58Address(first[0]).GetDestination(), CBase58Address(first[1]).GetDestination()) <
                         CBase58Address(Own(1)).GetDestination();
    EXPECT_EQ(listed, fAFirst ? "[" + groupA + "," + groupB + "]" : "[" + groupB + "," + groupA + "]");
}
