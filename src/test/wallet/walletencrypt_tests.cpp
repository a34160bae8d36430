/*
 * Checks wallet encryption from the calibration of the derivation rounds up to the RPC commands.
 * Most tests share a fixture with a file-backed wallet, a fixed derivation time and timers that
 * never fire, so relocks are run by hand or by timer classes local to a test. What reached the
 * disk is checked by reading the records of w.dat or by dropping the wallet and loading the file
 * again. TearDown takes back the mocked time, the timer override and the shutdown request, which
 * outlive a single test.
 */
#include <wallet/walletencrypt.h>

#include <wallet/db.h>
#include <wallet/rpcwallet.h>
#include <wallet/wallet.h>
#include <wallet/walletdb.h>

#include <rpc/protocol.h>
#include <rpc/server.h>
#include <test/fixtures/environment.h>
#include <test/fixtures/log_capture.h>
#include <test/fixtures/wallet_rpc_fixture.h>
#include <util/shutdown.h>
#include <util/strencodings.h>
#include <util/time.h>

#include <gtest/gtest.h>
#include <boost/signals2/connection.hpp>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using test_wallet::Json;
using test_wallet::Secure;

// The first run gives an estimate for 100 ms, the second run times that estimate, and the result
// is the mean of the two estimates, raised to 25000 if lower. With 50 ms per run, 25000 rounds
// become 50000, the second run turns 50000 into 100000, and the mean is 75000.
TEST(DeriveCalibration, RoundsFromTheTimings)
{
    struct Case {
        const char* what;
        uint32_t nStart;
        int64_t nMillis; // every timed run takes this long
        uint32_t nExpected;
        // The first estimate as it is, before the mean and the minimum: at 1 s per run the second
        // run gets 2500 rounds, although the result is 25000.
        uint32_t nSecondRun;
    };
    const Case cases[] = {
        // Too fast to measure: counted as 1 ms, no division by zero.
        {"0 ms", 25000, 0, 126250000, 2500000},
        {"100 ms", 25000, 100, 25000, 25000},
        {"50 ms", 25000, 50, 75000, 50000},
        // A slow machine never goes below the minimum.
        {"1 s", 25000, 1000, 25000, 2500},
        // A passphrase change starts from the record's own rounds.
        {"change, 200 ms", 400000, 200, 150000, 200000},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> runs;
        const uint32_t nRounds = CalibrateDeriveIterations(c.nStart, [&](uint32_t n) {
            runs.push_back(n);
            return c.nMillis;
        });
        EXPECT_EQ(nRounds, c.nExpected) << c.what;
        // Comparing the whole list also proves that exactly two timed runs are made.
        EXPECT_EQ(runs, (std::vector<uint32_t>{c.nStart, c.nSecondRun})) << c.what;
    }
}

/** Every record of a wallet file: type -> count, and the raw value of the first of each type. */
struct FileRecords {
    std::map<std::string, int> count;
    std::map<std::string, std::string> firstValue;
    /** Type and key bytes and value bytes of every record. */
    std::vector<std::pair<std::string, std::string>> allValues;
};

// Walks the whole file with one cursor, opened for reading only, and sorts the records by the type
// string at the front of each key.
FileRecords ReadRecords(CDBEnv& env, const std::string& file)
{
    FileRecords records;
    CDB db(env, file, "r");
    Dbc* cursor = db.OpenCursor();
    EXPECT_NE(cursor, nullptr);
    // ASSERT cannot be used in a function that returns a value, so the failed check needs its own
    // way out before the cursor is used.
    if (!cursor) return records;
    while (true) {
        CDataStream ssKey(WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
        CDataStream ssValue(WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
        // Any non-zero code ends the walk, the one for the end of the data included.
        if (db.CursorRead(cursor, ssKey, ssValue) != 0) break;
        std::string type;
        // Extracting the type consumes it, so ssKey afterwards holds just the rest of the key.
        ssKey >> type;
        const std::string value(ssValue.begin(), ssValue.end());
        if (records.count[type]++ == 0) records.firstValue[type] = value;
        // Key and value bytes are joined so that one search for a raw secret covers both.
        records.allValues.emplace_back(type, std::string(ssKey.begin(), ssKey.end()) + value);
    }
    // Berkeley DB wants cursors closed before the database they belong to, and db goes out of
    // scope at the return.
    cursor->close();
    return records;
}

std::string FileBytes(const boost::filesystem::path& path)
{
    std::ifstream in(path.string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/** A file-backed HD wallet with one plain key besides; derivations timed at 100 ms; a manual timer loop. */
class WalletEncryptTest : public test_wallet::WalletRPCFileTest
{
protected:
    // Hands out timers that drop the function they are given, so no relock happens behind a test's
    // back. It only records the last delay asked for; -1 means that none was.
    class NoTimers : public RPCTimerInterface
    {
    public:
        struct Timer : RPCTimerBase {
        };
        const char* GetName() override { return "test"; }
        RPCTimerBase* CreateTimer(const std::function<void()>&, int64_t millis) override
        {
            lastMillis = millis;
            return new Timer;
        }
        int64_t lastMillis = -1;
    };

    void SetUp() override
    {
        WalletRPCFileTest::SetUp();
        // A constant 100 ms makes the calibration settle on exactly 25000 rounds, the number that
        // the log and master key checks expect.
        SetDeriveTimerOverride([](uint32_t) { return int64_t{100}; });
        AddRPCTimerInterface(&timers);
        // This key is added on its own, next to those of the HD chain, so the wallet has both a
        // separate secret and a seed to encrypt.
        plainKey.GenerateNew(true);
        ASSERT_TRUE(wallet->AddKeyPair(plainKey, plainKey.DerivePubKey()));
    }
    void TearDown() override
    {
        StopRPCService();
        // The interface is a member of the fixture, so it must be unregistered before the fixture
        // object is destroyed.
        RemoveRPCTimerInterface(&timers);
        SetDeriveTimerOverride(DeriveTimer());
        ResetShutdownRequest();
        SetMockedTime(0);
        WalletRPCFileTest::TearDown();
    }

    // A missing record fails the test but still returns a default-constructed one, since the
    // helper has to return a value.
    CMasterKey MasterKeyRecord()
    {
        CMasterKey record;
        EXPECT_TRUE(wallet->GetMasterKeyRecord(1, record));
        return record;
    }

    // Asks for more than an unlocked flag: the secret must come back equal to the original. In the
    // mixing-only state IsLocked() is still true, so that state does not count as spendable.
    bool Spendable()
    {
        CKey key;
        return !wallet->IsLocked() && wallet->GetKey(plainKey.DerivePubKey().GetID(), key) && key == plainKey;
    }

    NoTimers timers;
    CKey plainKey;
    // The command tests spell these words out in their JSON parameters, so a change here has to be
    // made there too.
    const SecureString pass = Secure("correct horse");
};

TEST_F(WalletEncryptTest, EncryptionWritesOnlyEncryptedSecretsAndLocks)
{
    // The plain chain is copied while it can still be read; its seed serves below both as the text
    // to search the file for and as the value to compare after unlocking.
    CHDChain plainChain;
    ASSERT_TRUE(wallet->GetPlainHDChain(plainChain));
    const size_t nPoolBefore = wallet->ExternalKeyPoolSize();

    CConsoleLogCapture log;
    ASSERT_TRUE(wallet->EncryptWallet(pass));
    const std::string logged = log.Finish();
    EXPECT_NE(logged.find("Encrypting Wallet with an nDeriveIterations of 25000\n"), std::string::npos) << logged;
    // The passphrase itself must not turn up anywhere in the captured log.
    EXPECT_EQ(logged.find("correct horse"), std::string::npos);

    EXPECT_TRUE(wallet->IsEncrypted());
    EXPECT_TRUE(wallet->IsLocked());
    EXPECT_EQ(MasterKeyRecord().nDeriveIterations, 25000u);
    // The pool is topped up to its target again.
    EXPECT_GE(nPoolBefore, 1u);
    EXPECT_EQ(wallet->ExternalKeyPoolSize(), wallet->KeyPoolTarget());
    // A wallet that is encrypted already refuses a second encryption.
    EXPECT_FALSE(wallet->EncryptWallet(Secure("again")));

    const FileRecords records = ReadRecords(env, "w.dat");
    // On the map, count() tells whether a type occurs at all, 0 or 1, not how many records it has.
    EXPECT_EQ(records.count.count("mkey"), 1u);
    EXPECT_EQ(records.count.count("ckey"), 1u);
    EXPECT_EQ(records.count.count("chdchain"), 1u);
    EXPECT_EQ(records.count.count("key"), 0u);
    EXPECT_EQ(records.count.count("wkey"), 0u);
    EXPECT_EQ(records.count.count("hdchain"), 0u);
    ASSERT_EQ(records.count.count("minversion"), 1u);
    EXPECT_EQ(ToHex(records.firstValue.at("minversion")), "409c0000");

    // No record holds a raw secret any more.
    const std::string rawKey(plainKey.begin(), plainKey.end());
    const SecureByteVector seed = plainChain.GetSeed();
    const std::string rawSeed(seed.begin(), seed.end());
    // Records of every type are searched, not just the key types, so a raw copy left under some
    // other type would be found as well.
    for (const auto& record : records.allValues) {
        EXPECT_EQ(record.second.find(rawKey), std::string::npos) << record.first;
        EXPECT_EQ(record.second.find(rawSeed), std::string::npos) << record.first;
    }

    // The absence of plain secrets would also hold if they had been lost, so the unlock has to
    // bring back both the key and the seed.
    ASSERT_TRUE(wallet->UnlockWithPassphrase(pass));
    EXPECT_TRUE(Spendable());
    CHDChain decrypted;
    ASSERT_TRUE(wallet->GetPlainHDChain(decrypted));
    EXPECT_EQ(decrypted.GetSeed(), plainChain.GetSeed());
}

TEST_F(WalletEncryptTest, TheEncryptedFileLoadsWithEveryKey)
{
    const CPubKey hdKey = keys[0];
    ASSERT_TRUE(wallet->EncryptWallet(pass));
    // The global pointer is cleared first, so that it never points at a destroyed wallet.
    pwalletMain = nullptr;
    wallet.reset();

    auto reloaded = std::make_unique<CWallet>(env, "w.dat");
    {
        // The block closes this database handle as soon as the load is done.
        CWalletDB db(env, "w.dat", "cr+");
        ASSERT_EQ(db.LoadWallet(*reloaded), LOAD_OK);
    }
    EXPECT_TRUE(reloaded->IsEncrypted());
    EXPECT_TRUE(reloaded->IsLocked());
    EXPECT_EQ(reloaded->GetWalletVersion(), WALLET_FEATURE_CRYPT);
    EXPECT_FALSE(reloaded->UnlockWithPassphrase(Secure("wrong")));
    ASSERT_TRUE(reloaded->UnlockWithPassphrase(pass));
    CKey key;
    ASSERT_TRUE(reloaded->GetKey(plainKey.DerivePubKey().GetID(), key));
    EXPECT_EQ(key, plainKey);
    // For the HD key the test has only the public half, so the check is that the secret found
    // leads back to it.
    ASSERT_TRUE(reloaded->GetKey(hdKey.GetID(), key));
    EXPECT_EQ(key.DerivePubKey(), hdKey);
}

TEST_F(WalletEncryptTest, WrongPassphrasesLeaveTheFileAsItWas)
{
    ASSERT_TRUE(wallet->EncryptWallet(pass));
    // Pending writes are flushed into w.dat before each snapshot; without that, a change made by a
    // failed attempt could still be waiting in the environment and the comparison would miss it.
    env.Flush(false);
    const std::string before = FileBytes(dir.Path() / "w.dat");
    for (int i = 0; i < 10; ++i) {
        EXPECT_FALSE(wallet->UnlockWithPassphrase(Secure("wrong " + std::to_string(i))));
        EXPECT_FALSE(wallet->ChangeWalletPassphrase(Secure("wrong"), Secure("new")));
    }
    EXPECT_TRUE(wallet->IsLocked());
    env.Flush(false);
    EXPECT_EQ(FileBytes(dir.Path() / "w.dat"), before);
    // The failed attempts must not have shut out the right passphrase either.
    EXPECT_TRUE(wallet->UnlockWithPassphrase(pass));
}

TEST_F(WalletEncryptTest, PassphraseChangeKeepsTheLockStateAndOnlyTheNewOneUnlocks)
{
    ASSERT_TRUE(wallet->EncryptWallet(pass));
    const CMasterKey before = MasterKeyRecord();

    // Locked stays locked.
    ASSERT_TRUE(wallet->ChangeWalletPassphrase(pass, Secure("second")));
    // IsLocked(true) turns false already with a mixing-only unlock, so this rules out both kinds
    // of unlock.
    EXPECT_TRUE(wallet->IsLocked(true));
    const CMasterKey after = MasterKeyRecord();
    // The change keeps the salt; the master key record differs in the encrypted key, which now
    // depends on the new passphrase.
    EXPECT_EQ(after.vchKeySalt, before.vchKeySalt);
    EXPECT_NE(after.vchEncryptedKey, before.vchEncryptedKey);
    EXPECT_FALSE(wallet->UnlockWithPassphrase(pass));
    ASSERT_TRUE(wallet->UnlockWithPassphrase(Secure("second")));

    // Fully unlocked stays unlocked, mixing-only stays mixing-only, and a wrong old one changes nothing.
    ASSERT_TRUE(wallet->ChangeWalletPassphrase(Secure("second"), Secure("third")));
    EXPECT_TRUE(Spendable());
    // "second" was valid until the change just above, so an outdated passphrase is refused like
    // any other wrong one.
    EXPECT_FALSE(wallet->ChangeWalletPassphrase(Secure("second"), Secure("fourth")));
    EXPECT_TRUE(Spendable());
    ASSERT_TRUE(wallet->Lock());
    // The second argument asks for the mixing-only unlock, in which IsLocked(true) is false while
    // IsLocked() stays true.
    ASSERT_TRUE(wallet->UnlockWithPassphrase(Secure("third"), true));
    ASSERT_TRUE(wallet->ChangeWalletPassphrase(Secure("third"), Secure("fifth")));
    EXPECT_FALSE(wallet->IsLocked(true));
    EXPECT_TRUE(wallet->IsLocked());

    // The change is in the file.
    pwalletMain = nullptr;
    wallet.reset();
    auto reloaded = std::make_unique<CWallet>(env, "w.dat");
    {
        CWalletDB db(env, "w.dat", "cr+");
        ASSERT_EQ(db.LoadWallet(*reloaded), LOAD_OK);
    }
    // Loading from the file shows that the old passphrase is gone from the disk too, not only from
    // the wallet in memory.
    EXPECT_FALSE(reloaded->UnlockWithPassphrase(Secure("third")));
    EXPECT_TRUE(reloaded->UnlockWithPassphrase(Secure("fifth")));
}

TEST_F(WalletEncryptTest, AnUnlockRearmsTheBackupsAfterAFailedOne)
{
    ASSERT_TRUE(wallet->EncryptWallet(pass));
    // The counter is global to the process, so its value is kept here and put back at the end for
    // the tests that follow.
    const int saved = g_walletBackupCount.load();
    struct Case {
        int before;
        int after;
    };
    // Only the mark of a backup that failed for want of the keys is cleared.
    for (const Case& c : {Case{-2, 10}, Case{-1, -1}, Case{0, 0}, Case{3, 3}}) {
        // The reset belongs to the act of unlocking, so each case starts from a locked wallet: -2
        // becomes 10, while -1, 0 and 3 come through unchanged.
        ASSERT_TRUE(wallet->Lock());
        g_walletBackupCount = c.before;
        ASSERT_TRUE(wallet->UnlockWithPassphrase(pass));
        EXPECT_EQ(g_walletBackupCount.load(), c.after) << c.before;
    }
    g_walletBackupCount = -2;
    ASSERT_TRUE(wallet->Lock());
    // Only an unlock that succeeds clears the mark; after a wrong passphrase the -2 is still
    // there.
    EXPECT_FALSE(wallet->UnlockWithPassphrase(Secure("wrong")));
    EXPECT_EQ(g_walletBackupCount.load(), -2);
    g_walletBackupCount = saved;
}

TEST_F(WalletEncryptTest, WithKeePassTheWordKeepassIsNoPassphrase)
{
    // With this option the word "keepass" asks for the passphrase to be fetched from KeePass, so
    // it cannot serve as a real one, neither in an encryption nor in a change.
    SetCommandLine({"-keepass"});
    EXPECT_FALSE(wallet->EncryptWallet(Secure("keepass")));
    EXPECT_FALSE(wallet->IsEncrypted());
    SetCommandLine({});
    ASSERT_TRUE(wallet->EncryptWallet(pass));
    SetCommandLine({"-keepass"});
    EXPECT_FALSE(wallet->ChangeWalletPassphrase(pass, Secure("keepass")));
    // With no KeePass settings the fetch fails, and so does the unlock.
    CConsoleLogCapture log;
    EXPECT_FALSE(wallet->UnlockWithPassphrase(Secure("keepass")));
    EXPECT_NE(log.Finish().find("CWallet::Unlock could not retrieve passphrase from KeePass: Error: keepasskey parameter "
                                "is not defined."),
              std::string::npos);
    SetCommandLine({});
    // Neither the refused change nor the failed fetch has altered the wallet: the first passphrase
    // still opens it.
    EXPECT_TRUE(wallet->UnlockWithPassphrase(pass));
}

using WalletEncryptDeathTest = WalletEncryptTest;

// GoogleTest runs suites whose names end in DeathTest before the others, which is why the fixture
// has this second name.
TEST_F(WalletEncryptDeathTest, AHalfDoneEncryptionStopsTheProcessBeforeItCommits)
{
    // A record in the way makes the second half of the encryption fail after the first half.
    {
        CWalletDB db(env, "w.dat");
        // Written straight to the file under the public key of plainKey, with filler in place of
        // an encrypted secret, so the wallet in memory does not know of it.
        ASSERT_TRUE(db.WriteEncryptedKey(plainKey.DerivePubKey(), std::vector<unsigned char>(48, 1), CKeyMetaEntry()));
    }
    // In this style the child process runs the test again from its start, setup included, instead
    // of carrying on from a bare fork, which is unreliable once threads exist.
    testing::GTEST_FLAG(death_test_style) = "threadsafe";
    // The message is matched against what the child writes to stderr; the wallet of the parent
    // process is not encrypted.
    EXPECT_DEATH((void)wallet->EncryptWallet(pass), "wallet encryption failed halfway");
}

// ---- the commands ---------------------------------------------------------------------------

TEST_F(WalletEncryptTest, CommandErrorsByState)
{
    struct Case {
        const char* method;
        const char* params;
        // Zero together with an empty message stands for a call that succeeds.
        int code;
        const char* message;
    };
    // The state is checked before the parameters: walletpassphrase with an empty list still gets
    // -15 and not its usage text. A passphrase that begins with a zero byte is treated like an
    // empty one.
    const Case plain[] = {
        {"walletpassphrase", R"(["x", 1])", -15, "Error: running with an unencrypted wallet, but walletpassphrase was called."},
        {"walletpassphrase", "[]", -15, "Error: running with an unencrypted wallet, but walletpassphrase was called."},
        {"walletpassphrasechange", R"(["a", "b"])", -15,
         "Error: running with an unencrypted wallet, but walletpassphrasechange was called."},
        {"walletlock", R"([1])", -15, "Error: running with an unencrypted wallet, but walletlock was called."},
        {"encryptwallet", R"([""])", -1, "encryptwallet <passphrase>\nEncrypts the wallet with <passphrase>."},
        {"encryptwallet", "[\"\\u0000x\"]", -1, "encryptwallet <passphrase>\nEncrypts the wallet with <passphrase>."},
        {"settxfee", R"([37000000.00000001])", -3, "Vesk amount out of range"},
        {"settxfee", R"([-1])", -3, "Vesk amount out of range"},
        {"settxfee", R"([true])", -3, "Amount is not a number or string"},
    };
    for (const Case& c : plain)
        EXPECT_EQ(Outcome(c.method, c.params), std::make_pair(c.code, std::string(c.message))) << c.method << c.params;
    EXPECT_FALSE(wallet->IsEncrypted());
    // Asked for help in the state that has none, the commands answer true.
    EXPECT_TRUE(table->Find("walletlock")->handler(NullUniValue, true).get_bool());

    const std::string answer = Call("encryptwallet", R"(["pw"])").get_str();
    // rfind with position 0 tests for a prefix, so the answer may go on after this sentence.
    EXPECT_EQ(answer.rfind("Wallet encrypted; Vesk Core server stopping, restart to run with encrypted wallet.", 0), 0u);
    // The command only requests the shutdown, so the process keeps running and the encrypted state
    // can be tested next. TearDown clears the request.
    EXPECT_TRUE(IsShutdownRequested());

    // The order of the rows matters, as each runs in the state the one before it left. A
    // mixing-only unlock refuses another of its kind but can be raised to a full one; after that
    // both kinds are refused until walletlock ends it.
    const Case encrypted[] = {
        {"encryptwallet", R"(["x"])", -15, "Error: running with an encrypted wallet, but encryptwallet was called."},
        {"walletpassphrase", R"(["wrong", 10])", -14, "Error: The wallet passphrase entered was incorrect."},
        {"walletpassphrase", R"(["", 10])", -14, "Error: The wallet passphrase entered was incorrect."},
        {"walletpassphrasechange", R"(["wrong", "new"])", -14, "Error: The wallet passphrase entered was incorrect."},
        {"walletpassphrasechange", R"(["pw", ""])", -1,
         "walletpassphrasechange <oldpassphrase> <newpassphrase>\nChanges the wallet passphrase from <oldpassphrase> to "
         "<newpassphrase>."},
        {"walletpassphrase", R"(["pw", 10, true])", 0, ""},
        {"walletpassphrase", R"(["pw", 10, true])", -17, "Error: Wallet is already unlocked for mixing only."},
        {"sendtoaddress", "", -13, "Error: Please enter the wallet passphrase with walletpassphrase first."},
        {"walletpassphrase", R"(["pw", 10])", 0, ""},
        {"walletpassphrase", R"(["pw", 10])", -17, "Error: Wallet is already fully unlocked."},
        {"walletpassphrase", R"(["pw", 10, true])", -17, "Error: Wallet is already fully unlocked."},
        {"walletlock", "[]", 0, ""},
    };
    for (const Case& c : encrypted) {
        // Empty parameters mark the sendtoaddress row, whose address is known only at run time; it
        // is called with that address and the amount 1.
        const std::string params = std::string(c.params).empty() ? "[\"" + Address(0) + "\", 1]" : c.params;
        EXPECT_EQ(Outcome(c.method, params), std::make_pair(c.code, std::string(c.message))) << c.method << params;
    }
    EXPECT_TRUE(wallet->IsLocked(true));
    EXPECT_TRUE(table->Find("encryptwallet")->handler(NullUniValue, true).get_bool());
}

TEST_F(WalletEncryptTest, UnlockTimeoutsAreClampedAndTheTimerRelocks)
{
    ASSERT_TRUE(wallet->EncryptWallet(pass));
    // With the clock standing still, the end of an unlock can be computed exactly.
    SetMockedTime(1700000000);
    const auto unlockedUntil = [&] { return find_value(Call("getwalletinfo", "[]"), "unlocked_until").get_int64(); };
    struct Case {
        const char* timeout;
        int64_t nSeconds;
    };
    for (const Case& c : {Case{"2", 2}, Case{"0", 0}, Case{"-5", 0}, Case{"200000000", 100000000},
                          Case{"100000000", 100000000}}) {
        // The wallet is unlocked again for each timeout: -5 is raised to 0, and 200000000 is cut
        // to 100000000 seconds.
        Call("walletpassphrase", std::string("[\"correct horse\", ") + c.timeout + "]");
        EXPECT_EQ(unlockedUntil(), 1700000000 + c.nSeconds) << c.timeout;
        // A delay beyond one timer's range is served by several in a row: the first holds the most it can.
        EXPECT_EQ(timers.lastMillis, std::min(c.nSeconds * 1000, MAX_RPC_TIMER_SEGMENT_MS)) << c.timeout;
        Call("walletlock", "[]");
        EXPECT_EQ(unlockedUntil(), 0);
    }
    Call("walletpassphrase", R"(["correct horse", 2])");
    // The timers of the fixture never fire, so the relock function is called directly in their
    // place.
    RelockWallet(wallet.get());
    EXPECT_TRUE(wallet->IsLocked(true));
    EXPECT_EQ(unlockedUntil(), 0);
}

TEST_F(WalletEncryptTest, AnUnlockThatReplacesAFiringRelockNeitherStallsNorIsLockedByIt)
{
    ASSERT_TRUE(wallet->EncryptWallet(pass));
    // As the HTTP loop's timers: one destroyed while its function runs on the loop's thread waits
    // for that function to end. Here every replaced timer is caught firing.
    class FiringTimers : public RPCTimerInterface
    {
    public:
        struct Timer : RPCTimerBase {
            Timer(FiringTimers& owner, std::function<void()> func) : m_owner(owner), m_func(std::move(func)) {}
            // Runs the relock on another thread while the timer is being destroyed, and waits for
            // it. If the destroying code held a lock that the relock needs, neither could go on;
            // the limit of five seconds turns that into a flag instead of a hanging test.
            ~Timer() override
            {
                if (!m_owner.fFireOnReplace) return;
                auto running = std::async(std::launch::async, m_func);
                if (running.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) m_owner.fStalled = true;
                // The future is kept because the destructor of one made by std::async blocks until
                // its function ends, which here would bring back the very stall that the time
                // limit avoids.
                m_owner.running.push_back(std::move(running));
            }
            FiringTimers& m_owner;
            std::function<void()> m_func;
        };
        const char* GetName() override { return "firing"; }
        RPCTimerBase* CreateTimer(const std::function<void()>& func, int64_t) override { return new Timer(*this, func); }
        // Switched on just for the second unlock, so that timers destroyed at other moments, such
        // as at the end of the test, go quietly.
        bool fFireOnReplace = false;
        bool fStalled = false;
        std::vector<std::future<void>> running;
    } firing;
    AddRPCTimerInterface(&firing);

    Call("walletpassphrase", R"(["correct horse", 60])");
    Call("walletlock", "[]");
    firing.fFireOnReplace = true;
    Call("walletpassphrase", R"(["correct horse", 60])");
    firing.fFireOnReplace = false;
    // The relocks that were started must have ended before the wallet is checked, or one that
    // locks it late would go unnoticed.
    for (std::future<void>& f : firing.running) f.wait();
    EXPECT_FALSE(firing.fStalled) << "the unlock waited for the timer it replaced, which waited for the unlock";
    EXPECT_TRUE(Spendable()) << "the replaced timer of the earlier unlock locked the new one";
    // Its timers refer to this local object, so it has to be unregistered and the service stopped
    // before the test returns.
    RemoveRPCTimerInterface(&firing);
    StopRPCService();
}

TEST_F(WalletEncryptTest, AnUnlockWhileAWalletLockRunsKeepsItsRelockAndItsTime)
{
    ASSERT_TRUE(wallet->EncryptWallet(pass));
    SetMockedTime(1700000000);
    const auto unlockedUntil = [&] { return find_value(Call("getwalletinfo", "[]"), "unlocked_until").get_int64(); };
    // Timers that keep what they would run, each telling when it is dropped.
    class KeptTimers : public RPCTimerInterface
    {
    public:
        struct Timer : RPCTimerBase {
            // The flag is shared because the timer is destroyed elsewhere while the test still
            // reads it.
            explicit Timer(std::shared_ptr<bool> dropped) : m_dropped(std::move(dropped)) {}
            ~Timer() override { *m_dropped = true; }
            std::shared_ptr<bool> m_dropped;
        };
        const char* GetName() override { return "kept"; }
        RPCTimerBase* CreateTimer(const std::function<void()>& f, int64_t) override
        {
            funcs.push_back(f);
            dropped.push_back(std::make_shared<bool>(false));
            return new Timer(dropped.back());
        }
        std::vector<std::function<void()>> funcs;
        std::vector<std::shared_ptr<bool>> dropped;
    } kept;
    // Registered after the interface of the fixture, this one is asked for the next timer, as the
    // size check below confirms.
    AddRPCTimerInterface(&kept);

    Call("walletpassphrase", R"(["correct horse", 1])");
    ASSERT_EQ(kept.funcs.size(), 1u);
    // A walletpassphrase that comes while walletlock is still under way: here from the lock's own notice.
    bool fFirst = true;
    boost::signals2::scoped_connection during = wallet->StoreStatusChanged.connect([&](CCryptoKeyStore*) {
        // Only the first notice is acted on. The flag is cleared before the nested call, so a
        // further notice during that call cannot start another unlock.
        if (!std::exchange(fFirst, false)) return;
        Call("walletpassphrase", R"(["correct horse", 60])");
    });
    Call("walletlock", "[]");
    during.disconnect();
    ASSERT_EQ(kept.funcs.size(), 2u) << "the unlock in between armed no relock";
    EXPECT_TRUE(Spendable());
    // Index 0 belongs to the unlock that walletlock ends, index 1 to the one made during it; this
    // second timer must still be held.
    EXPECT_FALSE(*kept.dropped[1]) << "walletlock cancelled the relock of the unlock that came after it";
    EXPECT_EQ(unlockedUntil(), 1700000000 + 60) << "walletlock cleared the time of the unlock that came after it";

    // Runs the outdated relock by hand, as if its timer had fired just before it was dropped. It
    // has to recognise that its unlock is over and leave the newer one alone.
    kept.funcs[0]();
    EXPECT_TRUE(Spendable()) << "the relock of the unlock before walletlock locked a later unlock";
    EXPECT_EQ(unlockedUntil(), 1700000000 + 60);
    kept.funcs[1]();
    EXPECT_FALSE(Spendable()) << "the later unlock's own relock";
    EXPECT_EQ(unlockedUntil(), 0);
    RemoveRPCTimerInterface(&kept);
    StopRPCService();
}

TEST_F(WalletEncryptTest, AnUnlockIsKeptOnlyWithItsRelockArmed)
{
    ASSERT_TRUE(wallet->EncryptWallet(pass));
    SetMockedTime(1700000000);
    const auto unlockedUntil = [&] { return find_value(Call("getwalletinfo", "[]"), "unlocked_until").get_int64(); };

    // Timers that, like the toolkit's, hold 32 bits of milliseconds: a longer timeout is still armed.
    class ShortTimers : public RPCTimerInterface
    {
    public:
        const char* GetName() override { return "short"; }
        RPCTimerBase* CreateTimer(const std::function<void()>&, int64_t millis) override
        {
            // Refuses a delay by throwing, either one too long for 32 signed bits or, with the
            // flag set, any at all.
            if (fRefuseAll || millis > 2147483647) throw std::runtime_error("Timer delay out of range");
            lastMillis = millis;
            return new NoTimers::Timer;
        }
        bool fRefuseAll = false;
        int64_t lastMillis = -1;
    } shortTimers;
    AddRPCTimerInterface(&shortTimers);
    EXPECT_EQ(Outcome("walletpassphrase", R"(["correct horse", 3000000])"), std::make_pair(0, std::string()));
    EXPECT_TRUE(Spendable());
    // 3000000 seconds are 3000000000 ms, more than one timer holds, so the first one is given
    // exactly the limit while unlocked_until shows the full time.
    EXPECT_EQ(shortTimers.lastMillis, 2147483647);
    EXPECT_EQ(unlockedUntil(), 1700000000 + 3000000);
    Call("walletlock", "[]");

    // No timer at all: the command fails and the wallet stays locked.
    shortTimers.fRefuseAll = true;
    EXPECT_EQ(Outcome("walletpassphrase", R"(["correct horse", 60])"), std::make_pair(-1, std::string("Timer delay out of range")));
    // An unlock without a timer would stay open with nothing to end it, so a failure to arm one
    // must leave the wallet locked and the time at zero.
    EXPECT_TRUE(wallet->IsLocked(true));
    EXPECT_EQ(unlockedUntil(), 0);
    RemoveRPCTimerInterface(&shortTimers);
    StopRPCService();
    // With this interface gone as well none is registered, which is reported with a code of its
    // own and not as the exception of a timer.
    RemoveRPCTimerInterface(&timers);
    EXPECT_EQ(Outcome("walletpassphrase", R"(["correct horse", 60])").first, RPCERR_INTERNAL_ERROR);
    EXPECT_TRUE(wallet->IsLocked(true));
    EXPECT_EQ(unlockedUntil(), 0);
    // TearDown removes this interface, so it is registered again before the test ends.
    AddRPCTimerInterface(&timers);
}

TEST_F(WalletEncryptTest, WalletInfoKeysInOrder)
{
    const auto keysOf = [](const UniValue& obj) { return obj.getKeys(); };
    // The keys are compared as vectors, so their order counts as well as their names. Encryption
    // puts two more between this head and the tail.
    const std::vector<std::string> head = {"walletversion", "balance", "unconfirmed_balance", "immature_balance",
                                           "locked_balance", "txcount", "keypoololdest", "keypoolsize",
                                           "keypoolsize_hd_internal", "keys_left"};
    const std::vector<std::string> tail = {"paytxfee", "hdchainid", "hdaccountcount", "hdaccounts"};
    std::vector<std::string> plainKeys = head;
    plainKeys.insert(plainKeys.end(), tail.begin(), tail.end());
    EXPECT_EQ(keysOf(Call("getwalletinfo", "[]")), plainKeys);

    EXPECT_TRUE(Call("settxfee", "[0.0002]").get_bool());
    const UniValue info = Call("getwalletinfo", "[]");
    EXPECT_EQ(find_value(info, "paytxfee").write(), "0.00020000");
    const UniValue accounts = find_value(info, "hdaccounts");
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].getKeys(), (std::vector<std::string>{"hdaccountindex", "hdexternalkeyindex", "hdinternalkeyindex"}));

    ASSERT_TRUE(wallet->EncryptWallet(pass));
    std::vector<std::string> encryptedKeys = head;
    encryptedKeys.push_back("unlocked_until");
    encryptedKeys.push_back("unlocked_for");
    encryptedKeys.insert(encryptedKeys.end(), tail.begin(), tail.end());
    const UniValue after = Call("getwalletinfo", "[]");
    EXPECT_EQ(keysOf(after), encryptedKeys);
    EXPECT_EQ(find_value(after, "unlocked_for").get_str(), "none");
    // Encrypting the chain keeps its id, so the value matches the one read beforehand.
    EXPECT_EQ(find_value(after, "hdchainid").get_str(), find_value(info, "hdchainid").get_str());
    EXPECT_EQ(Outcome("getwalletinfo", "[1]").first, -1);
}

TEST_F(WalletEncryptTest, AnUnlockDerivesAgainTheKeysTheFileLostAndRaisesAStaleCounter)
{
    ASSERT_TRUE(wallet->EncryptWallet(pass));
    CHDChain chain;
    ASSERT_TRUE(wallet->GetActiveHDChain(chain));
    CHDAccount account;
    ASSERT_TRUE(chain.GetAccount(0, account));
    const uint32_t nExternal = account.nExternalChainCounter;
    // The test needs keys beyond index 2; otherwise setting the counter back to 2 below would lose
    // nothing.
    ASSERT_GT(nExternal, 3u);
    pwalletMain = nullptr;
    wallet.reset();
    // Two derived keys lost, and a chain record from before the third of them and the pool were made.
    CHDChain stale = chain;
    account.nExternalChainCounter = 2;
    ASSERT_TRUE(stale.SetAccount(0, account));
    {
        // The wallet was closed above, so the damage is done to the file alone and is seen at the
        // next load.
        CWalletDB db(env, "w.dat", "r+");
        ASSERT_TRUE(db.WriteEncryptedHDChain(stale));
        ASSERT_TRUE(db.Erase(std::make_pair(std::string("hdpubkey"), keys[0])));
        // keys[0] lies below the stale counter of 2, but keys[2] does not, so a search that
        // stopped at the counter would never find it.
        ASSERT_TRUE(db.Erase(std::make_pair(std::string("hdpubkey"), keys[2])));
    }
    // Loads the file into a new wallet that is left locked if encrypted. Being a lambda with a
    // return value, it checks with EXPECT instead of ASSERT.
    const auto reload = [&] {
        auto w = std::make_unique<CWallet>(env, "w.dat");
        CWalletDB db(env, "w.dat", "cr+");
        EXPECT_EQ(db.LoadWallet(*w), LOAD_OK);
        return w;
    };

    std::unique_ptr<CWallet> reloaded = reload();
    EXPECT_FALSE(reloaded->HasKey(keys[0].GetID()));
    EXPECT_FALSE(reloaded->HasKey(keys[2].GetID()));
    // Locked, the seed gives nothing.
    EXPECT_EQ(reloaded->RestoreLostChildKeys(), 0u);
    // The unlock itself has to bring the keys back; no separate call to RestoreLostChildKeys is
    // made.
    ASSERT_TRUE(reloaded->UnlockWithPassphrase(pass));
    for (const CPubKey& pubkey : keys) {
        CKey key;
        ASSERT_TRUE(reloaded->GetKey(pubkey.GetID(), key));
        EXPECT_EQ(key.DerivePubKey(), pubkey);
    }
    CHDChain restored;
    ASSERT_TRUE(reloaded->GetActiveHDChain(restored));
    ASSERT_TRUE(restored.GetAccount(0, account));
    // The counter returns to its full value, so the keys made for the pool are counted again, not
    // just the two that were erased.
    EXPECT_EQ(account.nExternalChainCounter, nExternal);
    // A second pass finds nothing left to restore and returns zero.
    EXPECT_EQ(reloaded->RestoreLostChildKeys(), 0u);
    // With the counter still at 2, the next key derived would be keys[2] once more, and an address
    // already in use would be handed out as new.
    const CPubKey fresh = reloaded->GenerateNewKey(0, false);
    for (const CPubKey& pubkey : keys) EXPECT_NE(fresh, pubkey);

    // In the file: a start has them before any unlock.
    reloaded.reset();
    reloaded = reload();
    EXPECT_TRUE(reloaded->IsLocked());
    // HasKey needs no unlock, so this shows that the restored public keys were written to the
    // file.
    for (const CPubKey& pubkey : keys) EXPECT_TRUE(reloaded->HasKey(pubkey.GetID()));
}

} // namespace
