/*
 * Runs the key dump and import calls on a test wallet and checks replies, errors, files and what
 * the wallet holds afterwards. Call gives a result and Outcome a code with its message; both act
 * on the wallet that pwalletMain points to. Tests that need a second wallet swap that pointer and
 * put the fixture's wallet back before the second one is destroyed. An import with a rescan ends
 * in an error here although its keys went in, so tests either turn the rescan off or expect that
 * error.
 */
#include <wallet/rpcwallet.h>

#include <wallet/wallet.h>
#include <wallet/walletdump.h>

#include <key/base58.h>
#include <node/chainstate.h>
#include <script/standard.h>
#include <test/fixtures/environment.h>
#include <test/fixtures/wallet_fixture.h>
#include <test/fixtures/wallet_rpc_fixture.h>
#include <util/strencodings.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include <sys/stat.h>

namespace {

using test_wallet::EncryptAndLock;

constexpr CAmount COIN = ZELLS_PER_COIN;
const std::string UNLOCK_TEXT = "Error: Please enter the wallet passphrase with walletpassphrase first.";

// Line feeds are dropped, but a carriage return would stay in the line. A file that cannot be
// opened gives an empty list.
std::vector<std::string> ReadLines(const std::string& path)
{
    std::ifstream f(path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(f, line)) lines.push_back(line);
    return lines;
}

// Binary mode writes the bytes as given, so a CR LF in the text reaches the file unchanged.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// Nothing is escaped, so the text must hold no quote or backslash of its own.
std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Adds a temporary folder, keys without a known age, and helpers for birth times, block times and
// stopped rescans to the wallet RPC fixture. The folder is a member, so each test works in its
// own.
class RPCDumpTest : public test_wallet::WalletRPCTest
{
protected:
    void TearDown() override
    {
        // The flag is global; left on, it would make the rescans of later tests fail.
        g_fPruneEnabled = false;
        WalletRPCTest::TearDown();
    }

    /** A plain key of unknown age (creation time 0), as an old wallet's keys may be. */
    CPubKey AddAgelessKey()
    {
        CKey key;
        key.GenerateNew(true);
        const CPubKey pubkey = key.DerivePubKey();
        // The time is recorded before the key goes in, so the wallet already has the 0 on record
        // when it takes the key.
        wallet->SetKeyCreationTime(pubkey.GetID(), 0);
        EXPECT_TRUE(wallet->AddKeyPair(key, pubkey));
        return pubkey;
    }
    // Takes the chain lock before the wallet lock and returns a copy, so tests can read the times
    // after both are released.
    std::map<CKeyID, int64_t> BirthTimes()
    {
        LockGuard<RecursiveMutex> chainLock(g_chainLock);
        LockGuard<RecursiveMutex> walletLock(wallet->cs_wallet);
        std::map<CKeyID, int64_t> births;
        wallet->CollectKeyBirthTimes(births);
        return births;
    }
    // The height must be on the active chain, as its entry is used without a check.
    int64_t BlockTime(int nHeight)
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        return chainActive[nHeight]->GetBlockTime();
    }
    std::string Path(const std::string& name) const { return (dir.Path() / name).string(); }
    /**
     * The fixture's blocks are in memory only: an import's rescan stops at the first block it
     * reads (nHeight, or any when negative), and the import, done otherwise, says so.
     */
    void ExpectRescanStopped(const std::string& method, const std::string& params, int nHeight = -1)
    {
        const std::pair<int, std::string> outcome = Outcome(method, params);
        EXPECT_EQ(outcome.first, -4) << outcome.second;
        // The bracket after the number keeps a message about block 50 from passing for block 5.
        // Searching backwards from position 0 accepts the prefix only at the start of the message.
        const std::string prefix = nHeight < 0 ? "The rescan stopped at block " : FormatToString("The rescan stopped at block %d (", nHeight);
        EXPECT_EQ(outcome.second.rfind(prefix, 0), 0u) << outcome.second;
        EXPECT_NE(outcome.second.find("restart with -reindex"), std::string::npos) << outcome.second;
    }

    ScopedTempDir dir;
};

// A key of time 0 takes the time of the earliest block that pays it, less 7,200 seconds, but never
// later than the block where the search starts. So lateOnly, paid in block 100, still gets block
// 55, while earlyTwice gets block 10 and not block 30.
TEST_F(RPCDumpTest, KeyBirthTimesComeFromMetadataOrTheEarliestPayingBlock)
{
    const CPubKey earlyTwice = AddAgelessKey();
    const CPubKey lateOnly = AddAgelessKey();
    const CPubKey unpaid = AddAgelessKey();
    const CPubKey byPubKey = AddAgelessKey();
    const CPubKey unconfirmed = AddAgelessKey();
    const CPubKey veryOld = AddAgelessKey();
    // The search starts at max(0, 199 - 144) = 55; earlier blocks only move a key back.
    Add({CTxOut(COIN, BuildScriptForDestination(earlyTwice.GetID()))}, 30);
    Add({CTxOut(COIN, BuildScriptForDestination(earlyTwice.GetID()))}, 10);
    Add({CTxOut(COIN, BuildScriptForDestination(lateOnly.GetID()))}, 100);
    // This output pays the public key itself and not its hash; the search has to recognise both
    // script forms.
    Add({CTxOut(COIN, BuildScriptForPubKey(byPubKey))}, 20);
    // Height -1 keeps the payment out of the chain, so it tells nothing about the key's age.
    Add({CTxOut(COIN, BuildScriptForDestination(unconfirmed.GetID()))}, -1);
    // Height 0 is a real height and must not be mistaken for a key that was never paid.
    Add({CTxOut(COIN, BuildScriptForDestination(veryOld.GetID()))}, 0);

    const std::map<CKeyID, int64_t> births = BirthTimes();
    const struct {
        CKeyID id;
        int64_t nBirth;
    } cases[] = {
        {earlyTwice.GetID(), BlockTime(10) - 7200},
        {lateOnly.GetID(), BlockTime(55) - 7200},
        {unpaid.GetID(), BlockTime(55) - 7200},
        {byPubKey.GetID(), BlockTime(20) - 7200},
        {unconfirmed.GetID(), BlockTime(55) - 7200},
        {veryOld.GetID(), BlockTime(0) - 7200},
        // The HD keys come from given words: of unknown age.
        {keys[0].GetID(), 1},
        {keys[2].GetID(), 1},
    };
    // The count is asserted first, because at throws for a key that is absent.
    for (const auto& c : cases) {
        ASSERT_EQ(births.count(c.id), 1u) << c.id.ToHex();
        EXPECT_EQ(births.at(c.id), c.nBirth) << c.id.ToHex();
    }
    // Every key of the wallet, the pool's included, has a birth time.
    EXPECT_EQ(births.size(), 3u + wallet->GetAllReserveKeys().size() + 6u);

    // A chain shorter than 144 blocks is searched from the genesis block.
    BuildChain(50);
    const std::map<CKeyID, int64_t> shortChain = BirthTimes();
    // With 50 blocks the start is max(0, 49 - 144) = 0. The unpaid key is the one to look at,
    // since its time depends on the start alone.
    EXPECT_EQ(shortChain.at(unpaid.GetID()), BlockTime(0) - 7200);
}

// Compares the exact code and message of each refusal, then wrong parameter counts, then pruned
// mode. The files written first are each wrong in one way only, so that the intended check is the
// one that answers.
TEST_F(RPCDumpTest, BadParametersGiveTheirErrors)
{
    const std::string json = Path("keys.json");
    const std::string array = Path("array.json");
    const std::string broken = Path("broken.json");
    WriteText(json, "{}");
    WriteText(array, "[\"a\", \"b\"]");
    WriteText(broken, "{\"a\": ");
    // Text that is no dump, though its lines have the fields of key lines; and a folder.
    const std::string prose = Path("notes.txt");
    WriteText(prose, "# my notes\nbuy milk tomorrow\n\nnotakey 2016-01-02T03:04:05Z label=x\n");
    const std::string folder = Path("dumps");
    boost::filesystem::create_directory(folder);
    // The network's prefix, 32 bytes of 0xff and the byte 1 that marks a compressed key. Layout
    // and checksum are right, so the text decodes, but the number is too large for a private key.
    std::vector<unsigned char> outOfRange = Params().Base58Prefix(PREFIX_SECRET_KEY);
    outOfRange.insert(outOfRange.end(), 32, 0xff);
    outOfRange.push_back(1);
    const std::string strOutOfRange = EncodeBase58Check(outOfRange);
    // A well-formed address whose key is thrown away, so no wallet here can hold it.
    const std::string unknownKey = [] {
        CKey key;
        key.GenerateNew(true);
        return CBase58Address(CTxDestination(key.DerivePubKey().GetID())).ToString();
    }();
    // The prefix 04 announces an uncompressed key of 65 bytes, but this text holds only 1 + 32 =
    // 33.
    const std::string hex04 = "04" + std::string(64, 'a');
    // This wallet's real dump with its keys encoded for another network, and its keys alone, one a line.
    const std::string dump = Path("real.dump");
    const std::string otherNetworkDump = Path("other-network.dump");
    const std::string bareKeys = Path("bare-keys.txt");
    EXPECT_TRUE(Call("dumpwallet", "[" + Quoted(dump) + "]").isNull());
    // Whichever network the test runs on, this picks a different one.
    const CChainParams& otherNetwork = Params(Params().NetworkName() == "main" ? "test" : "main");
    std::string otherText, bareText;
    // Only lines that start with a key are changed. Comments and blank lines are copied, and a key
    // line keeps everything from its first space on, so otherText differs from the dump only in
    // how its keys are encoded.
    for (const std::string& dumpLine : ReadLines(dump)) {
        CBase58Secret secret;
        const size_t space = dumpLine.find(' ');
        if (dumpLine.empty() || dumpLine[0] == '#' || !secret.SetString(dumpLine.substr(0, space))) {
            otherText += dumpLine + "\n";
            continue;
        }
        CBase58Secret foreign;
        foreign.SetKey(secret.GetKey(), otherNetwork);
        otherText += foreign.ToString() + dumpLine.substr(space) + "\n";
        bareText += dumpLine.substr(0, space) + "\n";
    }
    // Without key lines both files would be refused for holding no key, and the two messages meant
    // for them would never be reached.
    ASSERT_FALSE(bareText.empty());
    WriteText(otherNetworkDump, otherText);
    WriteText(bareKeys, bareText);
    struct Case {
        std::string method, params;
        int code;
        std::string message;
    };
    // Foreign() decodes but names no key, while unknownKey names a key that the wallet lacks,
    // hence -3 and -4. The files x.CSV and x.txt do not exist, yet the extension is reported: it
    // is checked before the file is opened, and upper case does not pass.
    const std::vector<Case> cases = {
        {"dumpprivkey", "[\"yNotAnAddress\"]", -5, "Invalid Vesk address"},
        {"dumpprivkey", "[" + Quoted(Foreign()) + "]", -3, "Address does not refer to a key"},
        {"dumpprivkey", "[" + Quoted(unknownKey) + "]", -4, "Private key for address " + unknownKey + " is not known"},
        {"dumpwallet", "[" + Quoted(Path("missing/dump.txt")) + "]", -8,
         "Cannot open wallet dump file: the folder " + Path("missing") + " does not exist"},
        {"importprivkey", "[\"notakey\"]", -5, "Invalid private key encoding"},
        {"importprivkey", "[" + Quoted(strOutOfRange) + "]", -5, "Private key outside allowed range"},
        {"importaddress", "[\"not hex\"]", -5, "Invalid Vesk address or script"},
        {"importaddress", "[\"abc\"]", -5, "Invalid Vesk address or script"},
        {"importaddress", "[" + Quoted(Foreign()) + ", \"\", false, true]", -5,
         "Cannot use the p2sh flag with an address - use a script instead"},
        {"importaddress", "[" + Quoted(Address(0)) + ", \"\", false]", -4,
         "The wallet already contains the private key for this address or script"},
        {"importpubkey", "[\"xyz\"]", -5, "Pubkey must be a hex string"},
        {"importpubkey", "[" + Quoted(hex04) + "]", -5, "Pubkey is not a valid public key"},
        {"importpubkey", "[\"02" + std::string(64, '0') + "\"]", -5, "Pubkey is not a valid public key"},
        {"importpubkey", "[" + Quoted(ToHex(keys[0].begin(), keys[0].end())) + ", \"\", false]", -4,
         "The wallet already contains the private key for this address or script"},
        {"importwallet", "[" + Quoted(Path("nofile")) + "]", -8, "Cannot open wallet dump file"},
        {"importwallet", "[" + Quoted(folder) + "]", -8, "Cannot open wallet dump file: " + folder + " is a folder"},
        {"importwallet", "[" + Quoted(prose) + "]", -8, "Not a wallet dump: no line of " + prose + " holds a key"},
        {"importwallet", "[" + Quoted(otherNetworkDump) + "]", -8,
         "Not a wallet dump of this network: the keys of " + otherNetworkDump + " are encoded for another network"},
        {"importwallet", "[" + Quoted(bareKeys) + "]", -8,
         "Not a wallet dump: the lines of " + bareKeys + " hold keys without a time (importprivkey takes a bare key)"},
        {"importelectrumwallet", "[\"x.CSV\"]", -8, "File has wrong extension, should be .json or .csv"},
        {"importelectrumwallet", "[\"x.txt\"]", -8, "File has wrong extension, should be .json or .csv"},
        {"importelectrumwallet", "[\"export\"]", -8, "File has no extension, should be .json or .csv"},
        {"importelectrumwallet", "[" + Quoted(Path("nofile.csv")) + "]", -8, "Cannot open Electrum wallet export file"},
        {"importelectrumwallet", "[" + Quoted(json) + ", -1]", -8, "Block index must not be negative"},
        {"importelectrumwallet", "[" + Quoted(array) + "]", -8, "The export file must hold one JSON object of addresses and keys"},
        {"importelectrumwallet", "[" + Quoted(broken) + "]", -3, "Cannot parse Electrum wallet export file"},
    };
    for (const Case& c : cases) EXPECT_EQ(Outcome(c.method, c.params), std::make_pair(c.code, c.message)) << c.method << c.params;

    // The wrong parameter counts answer the help, whose first line is the usage.
    const std::vector<std::pair<std::string, std::string>> counts = {
        {"dumpprivkey", "[]"},    {"dumphdinfo", "[1]"},         {"dumpwallet", "[]"},
        {"importprivkey", "[]"},  {"importprivkey", "[1, 2, 3, 4]"}, {"importaddress", "[1, 2, 3, 4, 5]"},
        {"importpubkey", "[]"},   {"importwallet", "[1, 2]"},    {"importelectrumwallet", "[1, 2, 3]"},
    };
    // A message that starts with the method's own name shows that the help came back and not a
    // complaint about a value.
    for (const auto& c : counts) {
        const auto outcome = Outcome(c.first, c.second);
        EXPECT_EQ(outcome.first, -1) << c.first << c.second;
        EXPECT_EQ(outcome.second.rfind(c.first, 0), 0u) << c.first << c.second << ": " << outcome.second;
    }

    // Pruned blocks cannot be rescanned; an import without a rescan still works.
    g_fPruneEnabled = true;
    // A real key is fetched so that the import below has valid text and only the rescan is left to
    // refuse.
    const std::string key = Call("dumpprivkey", "[" + Quoted(Address(0)) + "]").get_str();
    EXPECT_EQ(Outcome("importprivkey", "[" + Quoted(key) + "]"), std::make_pair(-4, std::string("Rescan is disabled in pruned mode")));
    EXPECT_EQ(Outcome("importaddress", "[" + Quoted(Foreign()) + "]"), std::make_pair(-4, std::string("Rescan is disabled in pruned mode")));
    // Neither file exists; pruned mode is reported before the file is looked for.
    EXPECT_EQ(Outcome("importwallet", "[\"x\"]"), std::make_pair(-4, std::string("Importing wallets is disabled in pruned mode")));
    EXPECT_EQ(Outcome("importelectrumwallet", "[\"x.csv\"]"), std::make_pair(-4, std::string("Importing wallets is disabled in pruned mode")));
    // Code 0 with an empty message is how Outcome reports success.
    EXPECT_EQ(Outcome("importaddress", "[" + Quoted(Foreign()) + ", \"w\", false]"), std::make_pair(0, std::string()));
}

// Some arguments are wrong in themselves, such as notakey or a dump file that does not exist. They
// must still answer -13, so the lock has to be checked before the arguments are used.
TEST_F(RPCDumpTest, ALockedWalletHandsOutNoSecretAndWritesNoFile)
{
    EncryptAndLock(*wallet);
    const std::string path = Path("dump.txt");
    const std::vector<std::pair<std::string, std::string>> calls = {
        {"dumpprivkey", "[" + Quoted(Address(0)) + "]"},
        {"dumphdinfo", "[]"},
        {"dumpwallet", "[" + Quoted(path) + "]"},
        {"importprivkey", "[\"notakey\"]"},
        {"importwallet", "[" + Quoted(path) + "]"},
        {"importelectrumwallet", "[\"x.csv\"]"},
    };
    for (const auto& c : calls) EXPECT_EQ(Outcome(c.first, c.second), std::make_pair(-13, UNLOCK_TEXT)) << c.first;
    struct stat st;
    // stat fails when there is no such file, so dumpwallet has not left even an empty one behind.
    EXPECT_NE(stat(path.c_str(), &st), 0);
}

// Goes one full round: dump, check the file line by line, import a damaged copy into an empty
// wallet, then compare keys, labels and times.
TEST_F(RPCDumpTest, ADumpImportedIntoAFreshWalletGivesTheSameKeysAndLabels)
{
    // The labels hold a space and a percent sign. Both need escaping in the dump: spaces separate
    // the fields of a line, and the percent sign starts an escape.
    ASSERT_TRUE(wallet->SetAddressBookEntry(keys[2].GetID(), "my label", "receive"));
    ASSERT_TRUE(wallet->SetAddressBookEntry(keys[1].GetID(), "100%", "receive"));
    CPubKey change;
    // This key leaves the pool without getting a label, so it is neither reserve nor receiving.
    // GetAllReserveKeys no longer returns it, hence the separate insert below.
    ASSERT_TRUE(wallet->TakeKeyFromPool(change, true));
    // An older key goes first, whatever its id (the chain's own keys, of given words, are of
    // unknown age: they are dated here).
    std::set<CKeyID> ids = wallet->GetAllReserveKeys();
    for (const CPubKey& key : keys) ids.insert(key.GetID());
    ids.insert(change.GetID());
    for (const CKeyID& id : ids) wallet->SetKeyCreationTime(id, NOW);
    // keys[2] is now 1,000 seconds older than the rest and must head the dump. All others share
    // one time, so their order rests on the key id alone.
    wallet->SetKeyCreationTime(keys[2].GetID(), NOW - 1000);
    const std::string path = Path("dump.txt");
    EXPECT_TRUE(Call("dumpwallet", "[" + Quoted(path) + "]").isNull());

    const std::vector<std::string> lines = ReadLines(path);
    ASSERT_GT(lines.size(), 10u);
    EXPECT_EQ(lines.front().rfind("# Wallet dump created by Vesk Core ", 0), 0u) << lines.front();
    EXPECT_EQ(lines.back(), "# End of dump");
    const UniValue hd = Call("dumphdinfo", "[]");
    const auto has = [&](const std::string& text) {
        for (const std::string& l : lines) {
            if (l.find(text) != std::string::npos) return true;
        }
        return false;
    };
    EXPECT_TRUE(has("# HD seed: " + find_value(hd, "hdseed").get_str()));
    EXPECT_TRUE(has("# mnemonic: " + std::string(test_wallet::PHRASE)));
    EXPECT_TRUE(has("# external chain counter: "));
    // Each key line: key, time, role, address; the role as the wallet sees the key.
    std::map<std::string, std::string> roleByAddress;
    int nKeyLines = 0;
    for (const std::string& l : lines) {
        if (l.empty() || l[0] == '#') continue;
        nKeyLines++;
        // Splitting at white space works because labels are escaped: "my label" arrives as the
        // single word label=my%20label.
        std::istringstream fields(l);
        std::string secret, time, role, hash, addr;
        fields >> secret >> time >> role >> hash >> addr;
        EXPECT_NE(ParseDumpTime(time), 0) << l;
        EXPECT_EQ(hash, "#") << l;
        ASSERT_EQ(addr.rfind("addr=", 0), 0u) << l;
        roleByAddress[addr.substr(5)] = role;
        // Change and reserve keys come from the HD chain too, so each key line carries a
        // derivation path.
        EXPECT_NE(l.find(" hdkeypath=m/44'/"), std::string::npos) << l;
    }
    const int nPool = static_cast<int>(wallet->GetAllReserveKeys().size());
    ASSERT_GT(nPool, 0);
    // Three chain keys, the keys still in the pool and the one taken for change.
    EXPECT_EQ(nKeyLines, 3 + nPool + 1);
    // Lines in order of birth time, equal times in order of key id.
    std::vector<std::pair<int64_t, CKeyID>> order;
    for (const std::string& l : lines) {
        if (l.empty() || l[0] == '#') continue;
        CKeyID id;
        // The address runs from behind addr= to the next space. The time is the 20 characters
        // after the line's first space, the length of 2016-01-02T03:04:05Z.
        ASSERT_TRUE(CBase58Address(l.substr(l.find("addr=") + 5, l.find(' ', l.find("addr=")) - l.find("addr=") - 5)).GetKeyId(id)) << l;
        order.emplace_back(ParseDumpTime(l.substr(l.find(' ') + 1, 20)), id);
    }
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), std::make_pair(NOW - 1000, keys[2].GetID()));
    EXPECT_EQ(roleByAddress[Address(0)], "label=");
    EXPECT_EQ(roleByAddress[Address(1)], "label=100%25");
    EXPECT_EQ(roleByAddress[Address(2)], "label=my%20label");
    EXPECT_EQ(roleByAddress[CBase58Address(CTxDestination(change.GetID())).ToString()], "change=1");
    int nReserve = 0;
    for (const auto& entry : roleByAddress) nReserve += entry.second == "reserve=1";
    EXPECT_EQ(nReserve, nPool);

    // A second dump to the same name is refused and leaves the file as it was.
    std::ifstream before(path);
    const std::string content((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
    EXPECT_EQ(Outcome("dumpwallet", "[" + Quoted(path) + "]").first, -8);
    std::ifstream after(path);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()), content);

    // The secrets are read while pwalletMain is still the old wallet; after the swap the same call
    // reads the new one.
    std::map<std::string, std::string> secretByAddress;
    for (const auto& entry : roleByAddress)
        secretByAddress[entry.first] = Call("dumpprivkey", "[" + Quoted(entry.first) + "]").get_str();

    // The import file has CR LF line ends and garbled lines; none of it stops the rest.
    std::string edited = content + "garbled-line-without-fields\nnotakey 2016-01-02T03:04:05Z label=x\n\n";
    // After the insertion the line feed stands at pos + 1, so the search goes on from pos + 2.
    // Going on from pos + 1 would find the same line feed again and never end.
    for (size_t pos = edited.find('\n'); pos != std::string::npos; pos = edited.find('\n', pos + 2)) edited.insert(pos, "\r");
    WriteText(Path("edited.txt"), edited);
    // This wallet starts without the old one's keys and labels, so whatever the checks below find
    // in it came from the file. pwalletMain has to go back to the old wallet before this one is
    // destroyed at the end of the test.
    auto fresh = std::make_unique<CWallet>();
    fresh->SetBroadcastTransactions(false);
    pwalletMain = fresh.get();
    // The error concerns the rescan alone; the loop below shows that the keys went in.
    ExpectRescanStopped("importwallet", "[" + Quoted(Path("edited.txt")) + "]");
    for (const auto& entry : secretByAddress) {
        EXPECT_EQ(Call("dumpprivkey", "[" + Quoted(entry.first) + "]").get_str(), entry.second) << entry.first;
        CAddressBookRecord record;
        const bool fLabelled = fresh->GetAddressBookEntry(CBase58Address(entry.first).GetDestination(), record);
        const std::string& role = roleByAddress[entry.first];
        // Change and reserve keys must come in without an address book entry; only the label= role
        // makes one.
        EXPECT_EQ(fLabelled, role.rfind("label=", 0) == 0) << entry.first;
        if (fLabelled) {
            // The name starts at character 6, behind label=. It is escaped again for the
            // comparison, so 100% is compared as 100%25.
            EXPECT_EQ(EscapeDumpText(record.name), role.substr(6));
        }
    }
    // The HD wallet's keys come in as plain keys, with their times; the first-key time follows them.
    EXPECT_FALSE(fresh->HasHDChain());
    // This is the time of keys[2], the oldest key in the dump.
    EXPECT_EQ(fresh->FirstKeyTime(), NOW - 1000);
    pwalletMain = wallet.get();
}

// The file states a time for a key that the wallet already has. The rescan must go back to that
// time even though the key is not new.
TEST_F(RPCDumpTest, AHeldKeysDumpTimeStillReachesTheRescanBack)
{
    // Held already, imported without a rescan: its coins may be in any block.
    CKey key;
    key.GenerateNew(true);
    const std::string secret = CBase58Secret(key).ToString();
    EXPECT_TRUE(Call("importprivkey", "[" + Quoted(secret) + ", \"held\", false]").isNull());
    // The rescan reads blocks made up to two hours before the dump's time, from block 50 on.
    WriteText(Path("held.txt"), secret + " " + FormatDumpTime(BlockTime(50) + 7200) + " label=dumped\n");
    // The file's time less two hours is exactly the time of block 50, and that block must still be
    // read.
    ExpectRescanStopped("importwallet", "[" + Quoted(Path("held.txt")) + "]", 50);
    CAddressBookRecord record;
    ASSERT_TRUE(wallet->GetAddressBookEntry(key.DerivePubKey().GetID(), record));
    EXPECT_EQ(record.name, "held") << "a held key's label stays";
}

// Imports the secrets of one receiving and one change address back into the wallet that made them.
// Only the known age may change; label, change status and derivation path must stay.
TEST_F(RPCDumpTest, ImportingADerivedKeyKeepsItsLabelChangeAndPathAndMakesItsAgeUnknown)
{
    // A chain the node made itself: its keys are dated, so an import that states no time moves one back.
    auto fresh = std::make_unique<CWallet>();
    std::string error;
    ASSERT_TRUE(fresh->GenerateNewHDChain(SecureString(), SecureString(), SecureString(), error)) << error;
    // The pool only has to serve the two addresses taken below, so a small target will do.
    fresh->SetKeyPoolTarget(2);
    ASSERT_TRUE(fresh->TopUpKeyPool());
    pwalletMain = fresh.get();
    // A first-key time of 1 stands for unknown age. It must be later at this point, or the check
    // for 1 after the import would pass without the import having done anything.
    ASSERT_GT(fresh->FirstKeyTime(), 1);
    const std::string receiving = Call("getnewaddress", "[\"mine\"]").get_str();
    const std::string change = Call("getrawchangeaddress", "[]").get_str();
    for (const std::string& address : {receiving, change}) {
        SCOPED_TRACE(address);
        // std::get throws if the address does not stand for a key, which ends the test at once.
        const CKeyID id = std::get<CKeyID>(CBase58Address(address).GetDestination());
        CHDPubKey before;
        ASSERT_TRUE(fresh->GetHDPubKey(id, before));
        const std::string secret = Call("dumpprivkey", "[" + Quoted(address) + "]").get_str();
        EXPECT_TRUE(Call("importprivkey", "[" + Quoted(secret) + ", \"imported\", false]").isNull());
        CAddressBookRecord record;
        const bool fLabelled = fresh->GetAddressBookEntry(id, record);
        EXPECT_EQ(fLabelled, address == receiving) << "a change key stays out of the address book";
        if (fLabelled) {
            EXPECT_EQ(record.name, "mine");
        }
        const CTxOut out(COIN, BuildScriptForDestination(id));
        // Both keys belong to the wallet, but only the address from getrawchangeaddress may count
        // as change, before and after the import.
        EXPECT_EQ(fresh->IsChangeOutput(out), address == change);
        CHDPubKey after;
        // The wallet must still know the key as a derived one; an import that put a plain key in
        // its place would lose the path.
        ASSERT_TRUE(fresh->GetHDPubKey(id, after));
        EXPECT_EQ(after.FormatKeyPath(), before.FormatKeyPath());
        EXPECT_EQ(fresh->FirstKeyTime(), 1);
    }
    pwalletMain = wallet.get();
}

// Covers imports that succeed: a private key, a public key, a script and the two export formats.
// The steps share one wallet, so later checks see what earlier ones stored.
TEST_F(RPCDumpTest, ImportedKeysScriptsAndLabels)
{
    CKey key;
    key.GenerateNew(true);
    const CPubKey pubkey = key.DerivePubKey();
    const std::string secret = CBase58Secret(key).ToString();
    const std::string address = CBase58Address(CTxDestination(pubkey.GetID())).ToString();

    EXPECT_TRUE(Call("importprivkey", "[" + Quoted(secret) + ", \"first\", false]").isNull());
    EXPECT_TRUE(wallet->HaveKey(pubkey.GetID()));
    // The call states no time for the key, so its age is unknown, written as 1, and the wallet's
    // first-key time falls to 1 with it.
    EXPECT_EQ(wallet->FirstKeyTime(), 1);
    EXPECT_EQ(Call("dumpprivkey", "[" + Quoted(address) + "]").get_str(), secret);
    // A time of 1 is given back as it is, unlike the 0 of AddAgelessKey, for which a time is
    // worked out from the blocks.
    EXPECT_EQ(BirthTimes().at(pubkey.GetID()), 1);
    // Again with another label: a held key keeps what the wallet knew of it.
    EXPECT_TRUE(Call("importprivkey", "[" + Quoted(secret) + ", \"second\", false]").isNull());
    CAddressBookRecord record;
    ASSERT_TRUE(wallet->GetAddressBookEntry(pubkey.GetID(), record));
    EXPECT_EQ(record.name, "first");

    // A watched public key: its address and its pay-to-key script, labelled, not spendable.
    CKey other;
    other.GenerateNew(false);
    const CPubKey otherPub = other.DerivePubKey();
    EXPECT_TRUE(Call("importpubkey", "[" + Quoted(ToHex(otherPub.begin(), otherPub.end())) + ", \"w\", false]").isNull());
    EXPECT_TRUE(wallet->HasWatchScript(BuildScriptForDestination(otherPub.GetID())));
    EXPECT_TRUE(wallet->HasWatchScript(BuildScriptForPubKey(otherPub)));
    EXPECT_FALSE(wallet->HaveKey(otherPub.GetID()));
    ASSERT_TRUE(wallet->GetAddressBookEntry(otherPub.GetID(), record));
    EXPECT_EQ(record.name, "w");

    // A script with p2sh: watched, held as redeem script, its script-hash address labelled.
    const CScript script = BuildScriptForMultisig(1, {otherPub});
    EXPECT_TRUE(Call("importaddress", "[" + Quoted(ToHex(script.begin(), script.end())) + ", \"ms\", false, true]").isNull());
    EXPECT_TRUE(wallet->HasWatchScript(script));
    EXPECT_TRUE(wallet->HasCScript(CScriptID(script)));
    EXPECT_TRUE(wallet->HasWatchScript(BuildScriptForDestination(CScriptID(script))));
    ASSERT_TRUE(wallet->GetAddressBookEntry(CScriptID(script), record));
    EXPECT_EQ(record.name, "ms");
    // The private key above had already brought this to 1, so it cannot show what a watched script
    // does to the time. The loop below uses new wallets set to NOW for that.
    EXPECT_EQ(wallet->FirstKeyTime(), 1);
    // A watched script has no creation time: on a wallet of newer keys it counts as one of unknown age.
    for (const bool fPubKey : {false, true}) {
        SCOPED_TRACE(fPubKey);
        // A new wallet also lets importaddress take this address: the fixture's wallet holds its
        // private key and would refuse to watch it.
        auto fresh = std::make_unique<CWallet>();
        pwalletMain = fresh.get();
        fresh->SetFirstKeyTime(NOW);
        const std::string watched = fPubKey ? ToHex(otherPub.begin(), otherPub.end()) : address;
        EXPECT_TRUE(Call(fPubKey ? "importpubkey" : "importaddress", "[" + Quoted(watched) + ", \"\", false]").isNull());
        EXPECT_EQ(fresh->FirstKeyTime(), 1);
        // fresh is destroyed at the end of each pass, so the pointer goes back inside the loop.
        pwalletMain = wallet.get();
    }

    // An export file's keys, csv and json, go in without labels.
    CKey csvKey, jsonKey;
    csvKey.GenerateNew(true);
    jsonKey.GenerateNew(true);
    // The key is taken from the second column. The X is no address and does not stop the import,
    // and the header and the line without a comma are passed over.
    WriteText(Path("e.csv"), "address,private_key\r\nX," + CBase58Secret(csvKey).ToString() + "\r\nonefield\n");
    // The number and the junk text are passed over, and the key beside them still goes in.
    WriteText(Path("e.json"), "{\"a\": \"" + CBase58Secret(jsonKey).ToString() + "\", \"b\": 5, \"c\": \"junk\"}");
    // No start height is given here, so the rescan begins at block 0.
    ExpectRescanStopped("importelectrumwallet", "[" + Quoted(Path("e.csv")) + "]", 0);
    // A start above the tip is the tip.
    ExpectRescanStopped("importelectrumwallet", "[" + Quoted(Path("e.json")) + ", 1000]", 199);
    EXPECT_TRUE(wallet->HaveKey(csvKey.DerivePubKey().GetID()));
    EXPECT_TRUE(wallet->HaveKey(jsonKey.DerivePubKey().GetID()));
    EXPECT_FALSE(wallet->GetAddressBookEntry(csvKey.DerivePubKey().GetID(), record));
}

} // namespace
