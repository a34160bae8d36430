/*
 * Runs wallet files through salvage at startup, automatic and manual backup, and the background
 * flush, mostly on real database files in a temporary directory. Tests typically create a wallet,
 * flush the environment so that the file on disk is complete, alter or replace its bytes, and call
 * the startup check or a backup function. They then compare raw records, file modes, log text and
 * the messages handed back. The global backup count is both input and result: some failures set it
 * to a negative value that stops later backups, so the fixture resets it around every test.
 */
#include <wallet/walletbackup.h>

#include <consensus/chainparams.h>
#include <test/fixtures/environment.h>
#include <test/fixtures/key_fixture.h>
#include <test/fixtures/log_capture.h>
#include <test/fixtures/wallet_file_fixture.h>
#include <test/fixtures/wallet_fixture.h>
#include <util/time.h>
#include <wallet/db.h>
#include <wallet/wallet.h>
#include <wallet/walletdb.h>
#include <wallet/walletstartup.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include <boost/filesystem/operations.hpp>
#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

namespace {

namespace fs = boost::filesystem;
using test_wallet::PHRASE;

using test_wallet::RawPairs;

/** The record's type: the length-prefixed text its key starts with. */
std::string TypeOf(const std::string& key)
{
    // The empty key is caught first because the next line reads its first byte. That byte is the
    // length: a key starting with 4 and "name" yields "name". It is read as unsigned so that a
    // value above 127 does not turn into a huge length.
    if (key.empty()) return "";
    return key.substr(1, static_cast<unsigned char>(key[0]));
}

std::set<std::string> TypesOf(const std::map<std::string, std::string>& pairs)
{
    std::set<std::string> types;
    for (const auto& pair : pairs) types.insert(TypeOf(pair.first));
    return types;
}

// Permission bits only, without the file type. A file that cannot be read by stat gives 0, so a
// comparison with 0600 also fails when the file is missing.
unsigned int FileMode(const fs::path& path)
{
    struct stat st;
    if (::stat(path.string().c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

/** Bytes written as they are: a record built by hand. */
struct Raw {
    // Serializing a std::string would put its length in front. Here the bytes go out unchanged, so
    // a caller can lay out a key or a malformed value exactly, adding length bytes through Text
    // where they are wanted.
    std::string bytes;
    template <typename Stream>
    void Serialize(Stream& s) const
    {
        s.write(bytes.data(), bytes.size());
    }
};

// Builds the length-prefixed form that TypeOf takes apart. The length is a single byte, which
// suits only short texts such as type names and labels; "pool" becomes the byte 4 followed by its
// four letters.
std::string Text(const std::string& s) { return std::string(1, static_cast<char>(s.size())) + s; }

// The key's bytes without a length in front, for searching in a raw page.
std::string PubKeyBytes(const CPubKey& pub) { return std::string(reinterpret_cast<const char*>(pub.begin()), pub.size()); }

// A repeatable private key: 31 zero bytes and then b, in compressed form. Tests call it again with
// the same number to get the key back after the wallet is gone. The byte must not be 0, as zero is
// no valid private key on the curve.
CKey KeyFromByte(unsigned char b)
{
    std::vector<unsigned char> secret(32, 0);
    secret[31] = b;
    CKey key;
    key.SetSecret(secret.begin(), secret.end(), true);
    return key;
}

class WalletSalvageTest : public EllipticCurveTest
{
protected:
    // Some backup tests change the global count and some failures overwrite it, so it is set here
    // and again in TearDown. The chain parameters are also global and go back to main afterwards.
    void SetUp() override
    {
        SelectChainParams("regtest");
        g_walletBackupCount = DEFAULT_WALLET_BACKUPS;
        ASSERT_TRUE(env.Open(dir.Path()));
    }
    void TearDown() override
    {
        g_walletBackupCount = DEFAULT_WALLET_BACKUPS;
        SelectChainParams("main");
    }
    fs::path Path(const std::string& name) const { return dir.Path() / name; }

    /** A wallet on a new file: HD chain, a pool of nPool keys each side, three keys handed out and labelled. */
    std::unique_ptr<CWallet> MakeWallet(const std::string& file, unsigned int nPool, const char* phrase = PHRASE)
    {
        auto wallet = std::make_unique<CWallet>(env, file);
        {
            // The handle creates the file and loads the empty wallet, then closes at the end of
            // the block, before the chain is generated.
            CWalletDB db(env, file, "cr+");
            EXPECT_EQ(db.LoadWallet(*wallet), LOAD_OK);
        }
        std::string error;
        EXPECT_TRUE(wallet->GenerateNewHDChain(SecureString(), SecureString(phrase, phrase + std::strlen(phrase)),
                                               SecureString(), error));
        // The target has to be set before the top-up, which fills the pool to that size.
        wallet->SetKeyPoolTarget(nPool);
        EXPECT_TRUE(wallet->TopUpKeyPool());
        for (int i = 0; i < 3; ++i) {
            CPubKey pub;
            EXPECT_TRUE(wallet->TakeKeyFromPool(pub, false));
            EXPECT_TRUE(wallet->SetAddressBookEntry(pub.GetID(), "label " + std::to_string(i), "receive"));
            // Kept in the fixture so that tests can look for these keys after a salvage. The index
            // matches the label number: handedOut[1] carries "label 1". A second wallet made in
            // the same test would append to the list and break that match.
            handedOut.push_back(pub);
        }
        return wallet;
    }

    /** The same, closed and detached: the file on disk is complete. */
    void MakeWalletFile(const std::string& file, unsigned int nPool)
    {
        // The wallet is destroyed before the flush. Reading or overwriting the file directly is
        // sound only after both, when no change is left in memory or in the log.
        MakeWallet(file, nPool).reset();
        env.Flush(false);
    }

    // The keys taken from the pool by MakeWallet, in label order.
    std::vector<CPubKey> handedOut;
    // Declared ahead of env, so that env is destroyed first, while its directory still exists.
    ScopedTempDir dir;
    CDBEnv env;
};

// ---- Salvage ------------------------------------------------------------------------------------

/** The file with one leaf page zeroed, chosen to hold the first byte string and none of the others. */
std::string ZeroALeafPage(const std::string& file, const std::string& holding, const std::vector<std::string>& avoid,
                          std::string& zeroed)
{
    // The page size is stored in the file's first page at bytes 20 to 23, lowest byte first: 00 10
    // 00 00 gives 4096. The top byte is widened to uint32_t before the shift, so that it cannot
    // run into the sign bit of an int.
    const uint32_t pageSize = static_cast<unsigned char>(file[20]) | static_cast<unsigned char>(file[21]) << 8 |
                              static_cast<unsigned char>(file[22]) << 16 | static_cast<uint32_t>(static_cast<unsigned char>(file[23])) << 24;
    // Starts at the second page, because the first holds the file's own description, including the
    // page size just read. An incomplete page at the end is left out.
    for (size_t at = pageSize; at + pageSize <= file.size(); at += pageSize) {
        const std::string page = file.substr(at, pageSize);
        // The byte at offset 25 of a page header is its type, and 5 is a B-tree leaf, the kind
        // that holds the records.
        if (page[25] != 5) continue;
        bool fClean = page.find(holding) != std::string::npos;
        for (const std::string& a : avoid) fClean = fClean && page.find(a) == std::string::npos;
        if (!fClean) continue;
        // The page's old content is returned too, so that the caller can tell which records may be
        // missing after the salvage.
        zeroed = page;
        std::string out = file;
        std::fill(out.begin() + static_cast<long>(at), out.begin() + static_cast<long>(at + pageSize), '\0');
        return out;
    }
    // The failure does not stop the test. The file comes back unchanged, and zeroed stays as the
    // caller passed it.
    ADD_FAILURE() << "no leaf page to zero";
    return file;
}

TEST(WalletSalvageCommitTest, FileIsKeptUnderASecondNameAndTheRebuiltOneTakesItsPlaceOnDiskAndInMemory)
{
    // The salvage's commit runs these two steps in this order in either kind of environment.
    const auto name = std::make_pair(std::string("name"), std::string("an address"));
    // Opens a handle of its own for each read and closes it on return, so no handle stays open on
    // a file between the steps. "(none)" sets a missing record apart from an empty label.
    const auto labelIn = [&](CDBEnv& env, const std::string& file) {
        CDB db(env, file, "r");
        std::string label;
        return db.Read(name, label) ? label : std::string("(none)");
    };
    // The in-memory environment has no files on disk, so both variants must reach the same result
    // through the database names alone.
    for (const bool fMock : {false, true}) {
        ScopedTempDir dir;
        CDBEnv env;
        if (fMock) {
            env.MakeMock();
        } else {
            ASSERT_TRUE(env.Open(dir.Path()));
        }
        {
            CDB db(env, "w.dat", "cr+");
            ASSERT_TRUE(db.Write(name, std::string("old")));
        }
        // The handle above is closed by now; flushing then settles the file before it is given
        // another name.
        env.Flush(false);
        CDataStream ssKey(WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION), ssValue(WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
        ssKey << name;
        ssValue << std::string("rebuilt");
        const std::vector<CDBEnv::SalvagedRecord> records{
            {std::vector<unsigned char>(ssKey.begin(), ssKey.end()), std::vector<unsigned char>(ssValue.begin(), ssValue.end())}};
        // The order protects the old content. The rebuilt file is completed under a name of its
        // own, the old one gets its second name, and only then is w.dat replaced. If either of the
        // first two steps fails, w.dat still holds what it held.
        ASSERT_TRUE(env.CreateFileWithRecords("w.dat.new", records)) << fMock;
        ASSERT_TRUE(env.KeepFileAs("w.dat", "w.kept")) << fMock;
        // A name taken is never replaced by the second one.
        EXPECT_FALSE(env.KeepFileAs("w.dat", "w.kept")) << fMock;
        ASSERT_TRUE(env.ReplaceFileWith("w.dat.new", "w.dat")) << fMock;
        env.Flush(false);
        EXPECT_EQ(labelIn(env, "w.dat"), "rebuilt") << fMock;
        EXPECT_EQ(labelIn(env, "w.kept"), "old") << fMock;
        // Only the environment on disk leaves files whose absence and permissions can be checked.
        if (!fMock) {
            EXPECT_FALSE(fs::exists(dir.Path() / "w.dat.new"));
            struct stat st;
            ASSERT_EQ(::stat((dir.Path() / "w.kept").string().c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777u, 0600u);
        }
        env.Flush(true);
    }
}

TEST_F(WalletSalvageTest, DamagedFileIsRebuiltFromEveryReadableRecordAndKeptAside)
{
    // With 60 keys on each side the pool records fill enough space for a leaf page to hold them
    // without any record from the list below.
    MakeWalletFile("w.dat", 60);
    const auto before = RawPairs(Path("w.dat"));
    // Records that the end of the test relies on: chain, version, the three handed-out keys and
    // their labels. The page to be zeroed must hold none of them, or the final checks would fail
    // through the test's own choice of damage.
    std::vector<std::string> avoid{Text("hdchain"), Text("version")};
    for (const CPubKey& pub : handedOut) avoid.push_back(PubKeyBytes(pub));
    for (int i = 0; i < 3; ++i) avoid.push_back(Text("label " + std::to_string(i)));
    std::string page;
    const std::string damaged = ZeroALeafPage(ReadWholeFile(Path("w.dat")), Text("pool"), avoid, page);
    WriteWholeFile(Path("w.dat"), damaged);
    ::chmod(Path("w.dat").string().c_str(), 0644);

    std::string warning, error;
    CConsoleLogCapture log;
    ASSERT_TRUE(CheckWalletFileAtStartup(env, "w.dat", false, warning, error)) << error;
    const std::string text = log.Finish();
    ASSERT_NE(warning.find("kept as w.dat."), std::string::npos) << warning;
    // The 8 is the length of "kept as ". The name runs from there to the next space.
    const size_t nameAt = warning.find("kept as ") + 8;
    const std::string moved = warning.substr(nameAt, warning.find(' ', nameAt) - nameAt);
    // The copy's name tells whose it is.
    EXPECT_EQ(moved.substr(0, 6), "w.dat.") << warning;
    EXPECT_EQ(moved.substr(moved.size() - 4), ".bak") << warning;
    EXPECT_NE(text.find("The damaged w.dat is kept as " + moved + "; the rebuilt file took its name\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Salvage(aggressive) found "), std::string::npos) << text;

    // The damaged file stays as it was, owner-only; the rebuilt one passes the check.
    EXPECT_EQ(ReadWholeFile(Path(moved)), damaged);
    EXPECT_EQ(FileMode(Path(moved)), 0600u);
    EXPECT_EQ(FileMode(Path("w.dat")), 0600u);
    EXPECT_EQ(env.VerifyFile("w.dat", nullptr), CDBEnv::VERIFY_PASSED);

    // Every record off the zeroed page came back as it was, and nothing else.
    const auto after = RawPairs(Path("w.dat"));
    // A record may be missing only if its key was on the zeroed page, and one that survived must
    // have the same value. Requiring at least one loss proves that the damage really reached some
    // records.
    size_t nLost = 0;
    for (const auto& pair : before) {
        const auto it = after.find(pair.first);
        if (it == after.end()) {
            ++nLost;
            EXPECT_NE(page.find(pair.first), std::string::npos) << "lost a record off the zeroed page: " << TypeOf(pair.first);
        } else {
            EXPECT_EQ(it->second, pair.second) << TypeOf(pair.first);
        }
    }
    EXPECT_GT(nLost, 0u);
    // The opposite direction: the salvage must not invent records or bring back deleted ones.
    for (const auto& pair : after) EXPECT_EQ(before.count(pair.first), 1u) << "a record from nowhere: " << TypeOf(pair.first);

    // And the wallet loads with every key handed out and its labels.
    CWallet wallet(env, "w.dat");
    CWalletDB db(env, "w.dat", "r+");
    const WalletLoadResult result = db.LoadWallet(wallet);
    // Both results will do. Records were lost, and the load may report that without failing.
    EXPECT_TRUE(result == LOAD_OK || result == LOAD_NONCRITICAL_ERROR) << result;
    for (size_t i = 0; i < handedOut.size(); ++i) {
        EXPECT_TRUE(wallet.HaveKey(handedOut[i].GetID()));
        CAddressBookRecord entry;
        EXPECT_TRUE(wallet.GetAddressBookEntry(handedOut[i].GetID(), entry));
        EXPECT_EQ(entry.name, "label " + std::to_string(i));
    }
}

TEST_F(WalletSalvageTest, KeyOnlySalvageKeepsTheKeyRecordsThatRead)
{
    {
        // A chain of its own: BDB writes pages with whatever its buffers held, and the salvage
        // reads those too, here records of the earlier tests' wallets.
        auto wallet = MakeWallet("w.dat", 5,
                                 "zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo vote");
        // An imported key that does not come from the HD chain. It is stored as a "key" record,
        // while the derived keys have "hdpubkey" records.
        const CKey plain = KeyFromByte(7);
        ASSERT_TRUE(wallet->AddKeyPair(plain, plain.DerivePubKey()));
    }
    {
        // A key record whose check hash does not match, and a transaction that does not read.
        CDB db(env, "w.dat", "r+");
        // The byte 0x21 is the length 33: the prefix 0x02 and 32 bytes of 0x11. That run of 0x11
        // also serves further down to recognise this record among the others.
        const std::string pubkey = std::string("\x21\x02", 2) + std::string(32, '\x11');
        // The value is a three-byte private key with its length in front, followed by 32 bytes
        // standing where the check hash belongs. The record can be read as far as its layout goes,
        // but the hash does not fit the key.
        ASSERT_TRUE(db.Write(Raw{Text("key") + pubkey}, Raw{std::string("\x03\x01\x02\x03", 4) + std::string(32, '\x5a')}));
        ASSERT_TRUE(db.Write(Raw{Text("tx") + std::string(32, '\x01')}, Raw{"garbage"}));
    }
    env.Flush(false);
    const auto before = RawPairs(Path("w.dat"));
    // Makes sure that labels and pool entries were there to begin with. Otherwise their absence
    // after the salvage would prove nothing.
    ASSERT_TRUE(TypesOf(before).count("name"));
    ASSERT_TRUE(TypesOf(before).count("pool"));

    std::string warning, error;
    CConsoleLogCapture log;
    // The third argument asks for the key-only salvage. The damage test passes false and gets back
    // every record that can still be read.
    ASSERT_TRUE(CheckWalletFileAtStartup(env, "w.dat", true, warning, error)) << error;
    const std::string text = log.Finish();
    EXPECT_NE(warning.find(".bak"), std::string::npos) << warning;
    EXPECT_NE(text.find("WARNING: CWalletDB::Recover skipping key: "), std::string::npos) << text;

    const auto after = RawPairs(Path("w.dat"));
    // Only the chain and the key records remain. Labels, pool entries and the unreadable
    // transaction are gone, although the file itself was intact.
    EXPECT_EQ(TypesOf(after), (std::set<std::string>{"hdchain", "hdpubkey", "key"}));
    for (const auto& pair : before) {
        const std::string type = TypeOf(pair.first);
        const bool fGoodKey = pair.first.find(std::string(32, '\x11')) == std::string::npos;
        // A record must be present exactly when its type is one of the three and it is not the
        // planted bad key. Checking the count both ways catches a wrongly kept record as well as a
        // wrongly dropped one.
        const bool fKept = (type == "hdchain" || type == "hdpubkey" || type == "key") && fGoodKey;
        EXPECT_EQ(after.count(pair.first), fKept ? 1u : 0u) << type;
        if (fKept) {
            EXPECT_EQ(after.at(pair.first), pair.second) << type;
        }
    }
    CWallet wallet(env, "w.dat");
    CWalletDB db(env, "w.dat", "r+");
    EXPECT_EQ(db.LoadWallet(wallet), LOAD_OK);
    for (const CPubKey& pub : handedOut) EXPECT_TRUE(wallet.HaveKey(pub.GetID()));
    EXPECT_TRUE(wallet.HaveKey(KeyFromByte(7).DerivePubKey().GetID()));
}

TEST_F(WalletSalvageTest, KeyOnlySalvageWithoutTheHDChainKeepsTheOtherKeysOrRefuses)
{
    {
        auto wallet = MakeWallet("w.dat", 5);
        const CKey plain = KeyFromByte(7);
        ASSERT_TRUE(wallet->AddKeyPair(plain, plain.DerivePubKey()));
    }
    env.Flush(false);
    const auto whole = RawPairs(Path("w.dat"));
    // fPlainKey decides whether the imported key goes into the file, and with it the expected
    // result: with that key the salvage succeeds, without it there is nothing left to save and the
    // check refuses.
    struct Case {
        const char* what;
        bool fPlainKey;
        const char* file;
    };
    for (const Case& c : {Case{"an imported key beside the derived ones", true, "t1.dat"},
                          Case{"derived keys only", false, "t2.dat"}}) {
        // Built anew, so that no stale copy of the chain lies on a freed page.
        std::vector<CDBEnv::SalvagedRecord> records;
        for (const auto& pair : whole) {
            const std::string type = TypeOf(pair.first);
            // The chain is left out in both cases. The only "key" record is the imported one, so
            // skipping that type leaves a file with derived keys alone.
            if (type == "hdchain" || (type == "key" && !c.fPlainKey)) continue;
            records.emplace_back(std::vector<unsigned char>(pair.first.begin(), pair.first.end()),
                                 std::vector<unsigned char>(pair.second.begin(), pair.second.end()));
        }
        ASSERT_TRUE(env.CreateFileWithRecords(c.file, records)) << c.what;
        env.Flush(false);
        const std::string before = ReadWholeFile(Path(c.file));

        std::string warning, error;
        // The refused file must be byte for byte what it was, so that the owner loses nothing by
        // the attempt. The successful case goes on to the checks after the continue.
        ASSERT_EQ(CheckWalletFileAtStartup(env, c.file, true, warning, error), c.fPlainKey) << c.what << ": " << error;
        if (!c.fPlainKey) {
            EXPECT_NE(error.find("lost its HD chain"), std::string::npos) << error;
            EXPECT_EQ(ReadWholeFile(Path(c.file)), before) << c.what;
            continue;
        }
        EXPECT_NE(warning.find("LOST: the HD chain"), std::string::npos) << warning;
        // Counts the imported key alone. The derived ones do not count as saved, because without
        // the chain their private keys cannot be computed.
        EXPECT_NE(warning.find("1 keys"), std::string::npos) << warning;
        // The derived keys are left out with their pool entries: this file could not sign for them.
        EXPECT_EQ(TypesOf(RawPairs(Path(c.file))), (std::set<std::string>{"key"}));
        CWallet wallet(env, c.file);
        CWalletDB db(env, c.file, "r+");
        EXPECT_EQ(db.LoadWallet(wallet), LOAD_OK);
        EXPECT_FALSE(wallet.HasHDChain());
        EXPECT_TRUE(wallet.HaveKey(KeyFromByte(7).DerivePubKey().GetID()));
        for (const CPubKey& pub : handedOut) EXPECT_FALSE(wallet.HaveKey(pub.GetID()));
    }
}

namespace {
// Counts matches that do not overlap. The search moves on by the length of part, so part must not
// be empty: the loop would find the same place again without end.
size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}
} // namespace

// Nine backups from before the encryption are one clause naming nine, not nine clauses.
TEST(WalletSalvageReportTest, EachKindOfBackupPassedOverIsSaidOnce)
{
    SalvageReport report;
    report.strBackup = "taken";
    // Nine names end in the single digits 0 to 8, so none is the beginning of another. With a
    // "clear10" in the list, the search for "clear1" would count two matches.
    for (int n = 0; n < 9; ++n) report.backupsInClear.push_back("clear" + std::to_string(n));
    report.otherWalletBackups = {"other0", "other1"};
    report.unknownBackups = {"unknown0", "unknown1"};
    const std::string text = report.KeptText();
    // Each phrase belongs to one kind of backup. Finding it once, along with every name once,
    // shows that the names are gathered in one clause and none is dropped or repeated.
    EXPECT_EQ(Occurrences(text, "in the clear, from before it was encrypted"), 1u) << text;
    EXPECT_EQ(Occurrences(text, "of another wallet"), 1u) << text;
    EXPECT_EQ(Occurrences(text, "cannot show whether"), 1u) << text;
    for (const std::vector<std::string>* names : {&report.backupsInClear, &report.otherWalletBackups, &report.unknownBackups}) {
        for (const std::string& name : *names) EXPECT_EQ(Occurrences(text, name), 1u) << name << ": " << text;
    }
}

TEST_F(WalletSalvageTest, StartupCheckOutcomes)
{
    MakeWalletFile("good.dat", 5);
    const std::string good = ReadWholeFile(Path("good.dat"));
    // Eight blocks of 4096 bytes from a fixed formula: sized like a database file but without its
    // structure, and the same on every run.
    std::string noise(8 * 4096, '\0');
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919) >> 3);
    struct Case {
        const char* what;
        std::string content;
        bool fSalvage;
        bool fUsable;
    };
    const std::vector<Case> cases = {
        {"a good file", good, false, true},
        {"noise", noise, false, false},
        {"empty", "", false, false},
        {"noise with -salvagewallet", noise, true, false},
    };
    for (const Case& c : cases) {
        WriteWholeFile(Path("t.dat"), c.content);
        // Both texts start with old content, so an empty string afterwards shows that the function
        // clears them and does not just leave them alone.
        std::string warning = "old", error = "old";
        EXPECT_EQ(CheckWalletFileAtStartup(env, "t.dat", c.fSalvage, warning, error), c.fUsable) << c.what;
        EXPECT_EQ(warning, "") << c.what;
        // The error is empty exactly when the file can be used. Success with an error text would
        // fail here, and so would a refusal without one.
        EXPECT_EQ(error.empty(), c.fUsable) << c.what << ": " << error;
        if (!c.fUsable) {
            EXPECT_NE(error.find(Path("t.dat").string()), std::string::npos) << c.what << ": " << error;
        }
        // What could not be rebuilt is back under its own name, as it was, and nothing is left aside.
        EXPECT_EQ(ReadWholeFile(Path("t.dat")), c.content) << c.what;
        // A failed salvage may have moved the file aside on the way. No .bak file may remain in
        // any case, the good file included, because that one needs no salvage.
        for (fs::directory_iterator it(dir.Path()), end; it != end; ++it) {
            EXPECT_EQ(it->path().extension().string() == ".bak", false) << c.what << ": " << it->path().string();
        }
    }
    // No file at all: the load makes a new wallet.
    std::string warning, error;
    // A missing file counts as usable even when a salvage is asked for, and the check itself must
    // not create it.
    EXPECT_TRUE(CheckWalletFileAtStartup(env, "none.dat", true, warning, error));
    EXPECT_FALSE(fs::exists(Path("none.dat")));
}

// ---- Automatic backups ------------------------------------------------------------------------

class WalletBackupTest : public WalletSalvageTest
{
protected:
    void SetUp() override
    {
        WalletSalvageTest::SetUp();
        // Only the path is set. The folder is not created, so that tests can also see whether the
        // backup code makes it.
        backups = Path("backups");
    }

    // Uses an error code in place of exceptions, so a folder that does not exist gives an empty
    // list. The names are sorted because a directory is read in no fixed order.
    std::vector<std::string> BackupNames() const
    {
        std::vector<std::string> names;
        boost::system::error_code ec;
        for (fs::directory_iterator it(backups, ec), end; !ec && it != end; it.increment(ec)) {
            names.push_back(it->path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    /** An older copy with its modification time set back. */
    void OldCopy(const std::string& name, int64_t nAge)
    {
        fs::create_directories(backups);
        WriteWholeFile(backups / name, "old " + name);
        // The time must be set after the write, since writing would set it to the present again.
        // The age is in seconds.
        fs::last_write_time(backups / name, std::time(nullptr) - nAge);
    }

    fs::path backups;
};

// The suffix goes down to the minute, as in ".2021-03-03-09-36", so two backups within the same
// minute want the same name.
std::string BackupSuffix(int64_t nTime) { return FormatDateTime(".%Y-%m-%d-%H-%M", nTime); }

TEST_F(WalletBackupTest, StartupBackupKeepsTheNewestCopies)
{
    MakeWalletFile("w.dat", 2);
    const std::string body = ReadWholeFile(Path("w.dat"));
    // The ages 300, 200 and 100 follow the order of the names. With a limit of 2, the new copy and
    // the 100-second-old one stay, and the two oldest are deleted.
    OldCopy("w.dat.2021-03-03-09-36", 300);
    OldCopy("w.dat.2021-03-03-09-37", 200);
    OldCopy("w.dat.2021-03-03-09-38", 100);
    // Not copies of this file: left alone whatever their age.
    OldCopy("other.dat.2021-03-03-09-30", 1000);
    OldCopy("w.2021-03-03-09-30", 1000);
    // A user's own files whose names begin with the wallet's, older than every copy: not the
    // rotation's to delete.
    const std::vector<std::string> own{"w.dat.2021-03-03-09", "w.dat.2021-03-03-09-35.kept", "w.dat.before-upgrade",
                                       "w.dat.new", "w.dat.old"};
    for (const std::string& name : own) OldCopy(name, 2000);
    g_walletBackupCount = 2;

    const int64_t nBefore = GetTime();
    std::string warning = "old", error = "old";
    CConsoleLogCapture log;
    ASSERT_TRUE(CreateAutomaticWalletBackup(nullptr, "w.dat", dir.Path(), backups, warning, error));
    const std::string text = log.Finish();
    EXPECT_EQ(warning, "");
    EXPECT_EQ(error, "");
    std::string made = "w.dat" + BackupSuffix(nBefore);
    // The minute may change between the two clock readings. The name is first tried with the time
    // from before the call and, if no such file exists, with the time after it.
    if (!fs::exists(backups / made)) made = "w.dat" + BackupSuffix(GetTime());
    std::vector<std::string> kept{"other.dat.2021-03-03-09-30", "w.2021-03-03-09-30", "w.dat.2021-03-03-09-38", made};
    kept.insert(kept.end(), own.begin(), own.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(BackupNames(), kept);
    EXPECT_EQ(ReadWholeFile(backups / made), body);
    EXPECT_EQ(FileMode(backups / made), 0600u);
    for (const char* gone : {"w.dat.2021-03-03-09-36", "w.dat.2021-03-03-09-37"}) {
        EXPECT_EQ(CountOccurrences(text, "Old backup deleted: \"" + (backups / gone).string() + "\"\n"), 1u) << text;
    }
    // Exactly two deletions in total: the files that are not copies of this wallet were not
    // deleted and reported either.
    EXPECT_EQ(CountOccurrences(text, "Old backup deleted: "), 2u) << text;
    EXPECT_EQ(g_walletBackupCount.load(), 2);
}

TEST_F(WalletBackupTest, StartupBackupRefusalsLeaveTheFilesAlone)
{
    // The content is no database, yet the log line expected below is about the existing name, so
    // the name is looked at before the file is checked.
    WriteWholeFile(Path("w.dat"), "the wallet");
    const int64_t nNow = GetTime();
    // The name this minute's copy would take (and the next minute's, should the clock move on).
    OldCopy("w.dat" + BackupSuffix(nNow), 10);
    OldCopy("w.dat" + BackupSuffix(nNow + 60), 10);
    g_walletBackupCount = 1;
    std::string warning = "old", error = "old";
    {
        // A restart within the minute: a log line, no warning for a message box to hold the start with.
        CConsoleLogCapture log;
        EXPECT_FALSE(CreateAutomaticWalletBackup(nullptr, "w.dat", dir.Path(), backups, warning, error));
        const fs::path existing = backups / ("w.dat" + BackupSuffix(nNow));
        const fs::path next = backups / ("w.dat" + BackupSuffix(nNow + 60));
        const std::string text = log.Finish();
        EXPECT_TRUE(text.find("Backup \"" + existing.string() + "\" of this minute exists already: starting without a new one\n") !=
                        std::string::npos ||
                    text.find("Backup \"" + next.string() + "\" of this minute exists already: starting without a new one\n") !=
                        std::string::npos)
            << text;
    }
    EXPECT_EQ(warning, "");
    EXPECT_EQ(error, "");
    EXPECT_EQ(g_walletBackupCount.load(), 1);
    // The older copy must not be overwritten by the refused attempt.
    EXPECT_EQ(ReadWholeFile(backups / ("w.dat" + BackupSuffix(nNow))), "old w.dat" + BackupSuffix(nNow));

    // Zero and both negative values switch the backups off. The negative ones are also what the
    // backup code itself sets: -1 when the folder cannot be made, -2 when the wallet is locked.
    for (int nCount : {0, -1, -2}) {
        g_walletBackupCount = nCount;
        warning = "old";
        error = "old";
        CConsoleLogCapture log;
        EXPECT_FALSE(CreateAutomaticWalletBackup(nullptr, "w.dat", dir.Path(), Path("other"), warning, error));
        EXPECT_NE(log.Finish().find("Automatic wallet backups are disabled!\n"), std::string::npos);
        EXPECT_EQ(warning, "") << nCount;
        EXPECT_EQ(error, "") << nCount;
        // With backups switched off, not even the folder may be created.
        EXPECT_FALSE(fs::exists(Path("other"))) << nCount;
    }

    // A folder that cannot be made: an error text, no exception, and backups stop.
    WriteWholeFile(Path("plain"), "a file");
    g_walletBackupCount = 3;
    // The parent is an ordinary file, so no folder can be created beneath it, whatever the rights
    // of the user running the test.
    const fs::path impossible = Path("plain") / "backups";
    EXPECT_FALSE(CreateAutomaticWalletBackup(nullptr, "w.dat", dir.Path(), impossible, warning, error));
    EXPECT_EQ(error, "Wasn't able to create wallet backup folder " + impossible.string() + "!");
    EXPECT_EQ(warning, "");
    EXPECT_EQ(g_walletBackupCount.load(), -1);
}

TEST_F(WalletBackupTest, StartupBackupOfADamagedFileLeavesTheKeptCopies)
{
    MakeWalletFile("good.dat", 2);
    const std::string good = ReadWholeFile(Path("good.dat"));
    // An empty file, plain text, and the first half of a real wallet file, which begins like a
    // valid database but ends too early.
    for (const std::string& damaged : {std::string(), std::string("the wallet"), good.substr(0, good.size() / 2)}) {
        WriteWholeFile(Path("w.dat"), damaged);
        fs::remove_all(backups);
        OldCopy("w.dat.2021-03-03-09-36", 300);
        OldCopy("w.dat.2021-03-03-09-37", 200);
        // A limit of 1 against two old copies: if the rotation ran, one of them would be deleted
        // and the list below would show it.
        g_walletBackupCount = 1;
        std::string warning = "old", error = "old";
        CConsoleLogCapture log;
        EXPECT_FALSE(CreateAutomaticWalletBackup(nullptr, "w.dat", dir.Path(), backups, warning, error)) << damaged.size();
        const std::string text = log.Finish();
        EXPECT_NE(text.find("fails the check"), std::string::npos) << text;
        // Neither copied nor rotated: the copies kept are the good ones to go back to.
        EXPECT_EQ(BackupNames(), (std::vector<std::string>{"w.dat.2021-03-03-09-36", "w.dat.2021-03-03-09-37"})) << damaged.size();
        EXPECT_EQ(warning, "");
        EXPECT_EQ(error, "");
        EXPECT_EQ(g_walletBackupCount.load(), 1);
    }
}

TEST_F(WalletBackupTest, StartupBackupOfAMissingFileStillRotates)
{
    OldCopy("w.dat.2021-03-03-09-36", 300);
    OldCopy("w.dat.2021-03-03-09-37", 200);
    // There is nothing to copy, so the single place goes to the newest old copy, the one aged 200
    // seconds. The call still reports success.
    g_walletBackupCount = 1;
    std::string warning, error;
    EXPECT_TRUE(CreateAutomaticWalletBackup(nullptr, "w.dat", dir.Path(), backups, warning, error));
    EXPECT_EQ(BackupNames(), std::vector<std::string>{"w.dat.2021-03-03-09-37"});
}

TEST_F(WalletBackupTest, BackupOfAnOpenWallet)
{
    auto wallet = MakeWallet("w.dat", 5);
    fs::create_directories(backups);

    // Into a folder, under the wallet's name; the copy is complete without the log folder.
    ASSERT_TRUE(BackupWalletFile(*wallet, backups.string()));
    // The destination was a folder, so the copy takes the wallet's own file name inside it.
    EXPECT_EQ(FileMode(backups / "w.dat"), 0600u);
    EXPECT_EQ(TypesOf(RawPairs(backups / "w.dat")).count("name"), 1u);

    // An older wallet file there is replaced, owner-only whatever it had.
    ASSERT_TRUE(wallet->SetAddressBookEntry(handedOut[0].GetID(), "renamed", "receive"));
    ::chmod((backups / "w.dat").string().c_str(), 0644);
    ASSERT_TRUE(BackupWalletFile(*wallet, (backups / "w.dat").string()));
    EXPECT_EQ(FileMode(backups / "w.dat"), 0600u);
    // The search runs over the raw bytes of the copy, so it shows that the latest change reached
    // the database file and is not only in a log.
    EXPECT_NE(ReadWholeFile(backups / "w.dat").find("renamed"), std::string::npos);

    // Anything but a database file is never replaced.
    WriteWholeFile(backups / "notes.txt", "my notes");
    // A folder named like the wallet file: a backup into "sub" would have to write to that very
    // name.
    fs::create_directories(backups / "sub" / "w.dat");
    struct Refusal {
        const char* what;
        fs::path dest;
    };
    for (const Refusal& r : {Refusal{"a text file", backups / "notes.txt"}, Refusal{"a folder of the wallet's name", backups / "sub"},
                             Refusal{"the wallet file itself", Path("w.dat")}, Refusal{"a missing folder", Path("none") / "x"}}) {
        EXPECT_FALSE(BackupWalletFile(*wallet, r.dest.string())) << r.what;
    }
    // A refusal must also leave the target as it was, and the wallet's own file must still pass
    // its check after it was named as the destination.
    EXPECT_EQ(ReadWholeFile(backups / "notes.txt"), "my notes");
    EXPECT_TRUE(fs::is_directory(backups / "sub" / "w.dat"));
    EXPECT_EQ(env.VerifyFile("w.dat", nullptr), CDBEnv::VERIFY_PASSED);

    // A live handle on the file: the backup waits for it, up to its limit.
    {
        // The open handle keeps the file in use for longer than the 300 milliseconds allowed, so
        // the backup gives up without leaving a file. Once the block closes the handle, the same
        // call succeeds.
        CWalletDB db(env, "w.dat", "r+");
        EXPECT_FALSE(BackupWalletFile(*wallet, (backups / "late").string(), std::chrono::milliseconds(300)));
    }
    EXPECT_FALSE(fs::exists(backups / "late"));
    EXPECT_TRUE(BackupWalletFile(*wallet, (backups / "late").string(), std::chrono::milliseconds(300)));

    // A wallet without a file behind it has nothing to copy, and no empty file may be left at the
    // destination.
    CWallet memoryOnly;
    EXPECT_FALSE(BackupWalletFile(memoryOnly, (backups / "memory").string()));
    EXPECT_FALSE(fs::exists(backups / "memory"));
}

TEST_F(WalletBackupTest, AutomaticBackupOfAWallet)
{
    auto wallet = MakeWallet("w.dat", 5);
    g_walletBackupCount = 2;
    // Set to 0 so that the value found afterwards must come from the backup, which starts the
    // count again from the size of the external pool.
    wallet->nKeysLeftSinceAutoBackup = 0;
    std::string warning, error;
    // When a wallet is passed, its own file name is used. The file name argument has no effect, as
    // the "w.dat." prefix checked below confirms.
    ASSERT_TRUE(CreateAutomaticWalletBackup(wallet.get(), "ignored", dir.Path(), backups, warning, error)) << warning << error;
    EXPECT_EQ(wallet->nKeysLeftSinceAutoBackup.load(), static_cast<int64_t>(wallet->ExternalKeyPoolSize()));
    // Within the same minute the copy is made again over the first.
    ASSERT_TRUE(CreateAutomaticWalletBackup(wallet.get(), "ignored", dir.Path(), backups, warning, error)) << warning;
    const std::vector<std::string> names = BackupNames();
    // Normally there is one name, but two if the minute changed between the calls, so the test
    // only asks for at least one.
    ASSERT_GE(names.size(), 1u);
    for (const std::string& name : names) {
        EXPECT_EQ(name.substr(0, 6), "w.dat.") << name;
        EXPECT_EQ(FileMode(backups / name), 0600u) << name;
    }

    // Locked: the copy is still made, then backups stop until an unlock.
    test_wallet::EncryptAndLock(*wallet);
    // The folder is emptied first, so that the single file counted at the end can only come from
    // the call that returned false.
    fs::remove_all(backups);
    EXPECT_FALSE(CreateAutomaticWalletBackup(wallet.get(), "w.dat", dir.Path(), backups, warning, error));
    EXPECT_EQ(warning, "Wallet is locked, can't replenish keypool! Automatic backups and mixing are disabled, please unlock "
                       "your wallet to replenish keypool.");
    EXPECT_EQ(error, "");
    EXPECT_EQ(g_walletBackupCount.load(), -2);
    EXPECT_EQ(BackupNames().size(), 1u);
}

// ---- The flush thread --------------------------------------------------------------------------

int UseCount(CDBEnv& env, const std::string& file)
{
    // The map is shared with the flush thread, so it is read under the environment's lock. The
    // result -1 means that the file has no entry, which is how the tests recognise a file that was
    // written down and detached; an entry with 0 has no live handle but is still attached.
    LockGuard<RecursiveMutex> lock(env.csEnv);
    const auto it = env.mapFileUseCount.find(file);
    return it == env.mapFileUseCount.end() ? -1 : it->second;
}

/** Waits up to a minute for the condition; false when it never held. */
template <typename Condition>
bool WaitFor(Condition condition)
{
    // Up to 600 tries with 100 milliseconds between them make 60 seconds. The condition is tested
    // once more after the last sleep, so a change during that sleep still counts.
    for (int i = 0; i < 600; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return condition();
}

TEST_F(WalletSalvageTest, FlushThreadWritesABurstDownOnceWhenNoHandleIsLive)
{
    MakeWalletFile("w.dat", 2);
    CConsoleLogCapture log({"db"});
    // Each round opens and closes a handle of its own, so the use count falls back to 0 between
    // the writes. The ten changes must still lead to a single flush.
    for (int i = 0; i < 10; ++i) {
        CWalletDB db(env, "w.dat", "r+");
        ASSERT_TRUE(db.WriteAddressLabel("addr" + std::to_string(i), "label"));
    }
    // Started after the burst, as a start's own changes come before its flush thread, and as a
    // thread started first may begin only after them on a busy machine: written down all the same.
    boost::thread flusher([this] { FlushWalletFileLoop(env, "w.dat"); });
    EXPECT_TRUE(WaitFor([&] { return UseCount(env, "w.dat") == -1; }));

    // A change while a handle is open waits for the handle.
    auto held = std::make_unique<CWalletDB>(env, "w.dat", "r+");
    ASSERT_TRUE(held->WriteAddressLabel("held", "label"));
    // Gives the loop several seconds in which it could wrongly write the file down. The count must
    // still be 1 afterwards, which is the handle in held.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    EXPECT_EQ(UseCount(env, "w.dat"), 1);
    held.reset();
    EXPECT_TRUE(WaitFor([&] { return UseCount(env, "w.dat") == -1; }));

    // The loop ends only when interrupted. The join must come before the test returns, because the
    // thread uses the fixture's env, and before the log is read, so that no line is still to come.
    flusher.interrupt();
    flusher.join();
    const std::string text = log.Finish();
    // Two flushes in total: one for the ten writes together and one for the change made through
    // held. More would mean that the burst was written down in parts, or that the file was flushed
    // without a change.
    EXPECT_EQ(CountOccurrences(text, "Flushing wallet.dat\n"), 2u) << text;
    EXPECT_EQ(CountOccurrences(text, "Flushed wallet.dat "), 2u) << text;
    // Detached: the file alone holds every label.
    EXPECT_EQ(RawPairs(Path("w.dat")).count(Text("name") + Text("held")), 1u);
}

} // namespace
