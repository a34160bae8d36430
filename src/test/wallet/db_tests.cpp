#include <wallet/db.h>

#include <test/fixtures/environment.h>
#include <test/fixtures/log_capture.h>
#include <test/fixtures/wallet_file_fixture.h>
#include <util/random.h>
#include <util/strencodings.h>
#include <util/shutdown.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

namespace {

namespace fs = boost::filesystem;

// The database library's page layout: where a page keeps its type, and the types looked for here.
constexpr size_t PAGE_TYPE_AT = 25;
constexpr char LEAF_PAGE = 5, OVERFLOW_PAGE = 7;

template <typename T>
std::string Ser(const T& obj)
{
    CDataStream ss(WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
    ss << obj;
    return ss.str();
}

/** A key of exactly these bytes, with no length prefix added. */
CDataStream RawKey(const std::string& bytes)
{
    CDataStream ss(WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
    ss.write(bytes.data(), bytes.size());
    return ss;
}

using test_wallet::RawPairs;

const std::string VERSION_KEY("\x07version", 8);
const std::string VERSION_VALUE("\xa8\x6f\x1f\x00", 4);
const char* const POOL_PREFIX = "\x04pool";

int UseCount(CDBEnv& env, const std::string& file)
{
    LockGuard<RecursiveMutex> lock(env.csEnv);
    const auto it = env.mapFileUseCount.find(file);
    return it == env.mapFileUseCount.end() ? -1 : it->second;
}

/** Makes the library's writes fail as on a full disk while fail is set. */
class FullDisk
{
public:
    FullDisk()
    {
        db_env_set_func_pwrite(&FullDisk::PWrite);
        db_env_set_func_write(&FullDisk::Write);
    }
    ~FullDisk()
    {
        fail = false;
        db_env_set_func_pwrite(nullptr);
        db_env_set_func_write(nullptr);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
    static std::atomic<bool> fail;

private:
    static ssize_t PWrite(int fd, const void* buf, size_t n, off_t offset)
    {
        if (fail) {
            errno = ENOSPC;
            return -1;
        }
        return ::pwrite(fd, buf, n, offset);
    }
    static ssize_t Write(int fd, const void* buf, size_t n)
    {
        if (fail) {
            errno = ENOSPC;
            return -1;
        }
        return ::write(fd, buf, n);
    }
};
std::atomic<bool> FullDisk::fail{false};

class WalletDbTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(env.Open(dir.Path())); }
    fs::path Path(const std::string& name) const { return dir.Path() / name; }

    /** A file with n plain records "k<i>" = "value <i>" and a key-pool record per tenth, detached. */
    void MakeFile(const std::string& name, int n)
    {
        {
            CDB db(env, name, "cr+");
            for (int i = 0; i < n; ++i) {
                ASSERT_TRUE(db.Write(std::string("k") + std::to_string(i), std::string("value ") + std::to_string(i)));
                if (i % 10 == 0) {
                    ASSERT_TRUE(db.Write(std::make_pair(std::string("pool"), int64_t(i)), int64_t(1000 + i)));
                }
            }
        }
        env.Flush(false);
    }

    ScopedTempDir dir; // outlives env
    CDBEnv env;
};

TEST_F(WalletDbTest, NewFileRecordsTheClientVersionAndAnExistingFileKeepsItsOwn)
{
    {
        CDB db(env, "w.dat", "cr+");
        int nVersion = -1;
        ASSERT_TRUE(db.ReadClientVersion(nVersion));
        EXPECT_EQ(nVersion, 2060200);
    }
    env.Flush(false);
    const auto pairs = RawPairs(Path("w.dat"));
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs.begin()->first, VERSION_KEY);
    EXPECT_EQ(pairs.begin()->second, VERSION_VALUE);

    {
        CDB db(env, "w.dat", "r+");
        ASSERT_TRUE(db.WriteClientVersion(40000));
    }
    for (const char* mode : {"r", "r+", "cr+"}) {
        CDB db(env, "w.dat", mode);
        int nVersion = -1;
        ASSERT_TRUE(db.ReadClientVersion(nVersion)) << mode;
        EXPECT_EQ(nVersion, 40000) << mode;
    }
}

TEST_F(WalletDbTest, FilesWrittenHoldNothingOfTheMemoryTheirBuffersHadBefore)
{
    // What the allocator hands out is filled with a byte of its own (glibc's perturbation, 0xaa
    // here; the address sanitizer's 0xbe): a page written from such memory shows runs of it.
    struct Perturbed {
        Perturbed() { mallopt(M_PERTURB, 0x55); }
        ~Perturbed() { mallopt(M_PERTURB, 0); }
    };
    std::vector<CDBEnv::SalvagedRecord> records;
    for (int i = 0; i < 300; ++i) {
        const std::string key = Ser(std::make_pair(std::string("name"), std::to_string(i)));
        const std::string value = Ser(std::string(i % 50, 'v'));
        records.emplace_back(std::vector<unsigned char>(key.begin(), key.end()), std::vector<unsigned char>(value.begin(), value.end()));
    }
    {
        Perturbed perturbed;
        // Outside the environment (a salvage's rebuilt file) and through it.
        ASSERT_TRUE(env.CreateFileWithRecords("rebuilt.dat", records));
        MakeFile("w.dat", 300);
    }
    for (const char* file : {"rebuilt.dat", "w.dat"}) {
        const std::string bytes = ReadWholeFile(Path(file));
        ASSERT_GT(bytes.size(), 8192u) << file;
        for (const char fill : {'\xaa', '\xbe'}) {
            EXPECT_EQ(bytes.find(std::string(32, fill)), std::string::npos) << file << ": a run of the allocator's fill byte";
        }
    }
}

TEST_F(WalletDbTest, RecordOperationsAnswerAsTheirCallersExpect)
{
    CDB db(env, "w.dat", "cr+");
    const std::string a("a");
    struct Step {
        const char* what;
        std::function<bool()> op;
        bool expected;
    };
    const std::vector<Step> steps = {
        {"write a new key", [&] { return db.Write(a, int32_t(1)); }, true},
        {"no-overwrite write of an existing key", [&] { return db.Write(a, int32_t(2), false); }, false},
        {"the value stays", [&] { int32_t v = 0; return db.Read(a, v) && v == 1; }, true},
        {"overwrite", [&] { return db.Write(a, int32_t(3)); }, true},
        {"the value is replaced", [&] { int32_t v = 0; return db.Read(a, v) && v == 3; }, true},
        {"erase a missing key", [&] { return db.Erase(std::string("missing")); }, true},
        {"exists on a missing key", [&] { return db.Exists(std::string("missing")); }, false},
        {"read a missing key", [&] { int32_t v = 0; return db.Read(std::string("missing"), v); }, false},
        {"a value too short for its type", [&] { int64_t v = 0; return db.Read(a, v); }, false},
        {"erase a present key", [&] { return db.Erase(a); }, true},
        {"it is gone", [&] { return db.Exists(a); }, false},
    };
    for (const Step& step : steps) EXPECT_EQ(step.op(), step.expected) << step.what;
}

TEST_F(WalletDbTest, HandleWithoutAFileNameFailsEverythingAndLeavesTheEnvironmentAlone)
{
    CDB db(env, "", "cr+");
    int32_t v = 0;
    EXPECT_FALSE(db.IsOpen());
    EXPECT_FALSE(db.Write(std::string("a"), v));
    EXPECT_FALSE(db.Read(std::string("a"), v));
    EXPECT_FALSE(db.Erase(std::string("a")));
    EXPECT_FALSE(db.Exists(std::string("a")));
    EXPECT_EQ(db.OpenCursor(), nullptr);
    EXPECT_FALSE(db.BeginBatch());
    LockGuard<RecursiveMutex> lock(env.csEnv);
    EXPECT_TRUE(env.mapFileUseCount.empty());
}

TEST_F(WalletDbTest, OpeningAMissingFileThrowsAndLeavesNoTrace)
{
    try {
        CDB db(env, "none.dat", "r+");
        ADD_FAILURE() << "opened a file that does not exist";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "CDB: Error 2, can't open database none.dat: No such file or directory");
    }
    EXPECT_EQ(UseCount(env, "none.dat"), -1);
    // Verifying it next is allowed (no entry), and it is reported as not read, not as damaged.
    EXPECT_EQ(env.VerifyFile("none.dat", nullptr), CDBEnv::UNREADABLE);
    EXPECT_FALSE(fs::exists(Path("none.dat")));
}

TEST_F(WalletDbTest, HandlesShareAFileAndFlushesDetachItOnlyWhenUnused)
{
    {
        CDB first(env, "w.dat", "cr+");
        CDB second(env, "w.dat", "r");
        EXPECT_EQ(UseCount(env, "w.dat"), 2);
        ASSERT_TRUE(first.Write(std::string("a"), std::string("b")));
        std::string v;
        EXPECT_TRUE(second.Read(std::string("a"), v));
        EXPECT_EQ(v, "b");
        env.Flush(false);
        EXPECT_EQ(UseCount(env, "w.dat"), 2);
    }
    EXPECT_EQ(UseCount(env, "w.dat"), 0);
    env.Flush(false);
    EXPECT_EQ(UseCount(env, "w.dat"), -1);
    EXPECT_EQ(RawPairs(Path("w.dat")).at(Ser(std::string("a"))), Ser(std::string("b")));

    {
        CDB live(env, "w.dat", "r+");
        env.Flush(true);
        EXPECT_TRUE(env.IsOpen());
        EXPECT_TRUE(fs::exists(Path("database")));
    }
    env.Flush(true);
    EXPECT_FALSE(env.IsOpen());
    EXPECT_FALSE(fs::exists(Path("database")));
    EXPECT_EQ(RawPairs(Path("w.dat")).size(), 2u);
    // Closed is not finished: the next handle opens the environment again.
    ASSERT_TRUE(env.Open(dir.Path()));
    CDB again(env, "w.dat", "r");
    std::string v;
    EXPECT_TRUE(again.Read(std::string("a"), v));
}

TEST(WalletDbEnvTest, FlushOfAClosedEnvironmentOnlySaysSo)
{
    CDBEnv env;
    CConsoleLogCapture capture({"db"});
    env.Flush(false);
    // The capture's own note on the switched-on category comes first.
    const std::string log = capture.Finish();
    const size_t start = log.find("CDBEnv::");
    ASSERT_NE(start, std::string::npos) << log;
    EXPECT_EQ(log.substr(start), "CDBEnv::Flush: Flush(false) database not started\n");
}

TEST(WalletDbEnvTest, FailedOpenIsReportedAndCanBeRetried)
{
    ScopedTempDir dir;
    WriteWholeFile(dir.Path() / "plain", "not a folder");
    CDBEnv env;
    CConsoleLogCapture capture;
    EXPECT_FALSE(env.Open(dir.Path() / "plain"));
    const std::string log = capture.Finish();
    EXPECT_NE(log.find("ERROR: CDBEnv::Open: " + (dir.Path() / "plain" / "database").string() + " is not a folder"),
              std::string::npos)
        << log;
    EXPECT_FALSE(env.IsOpen());
    ASSERT_TRUE(env.Open(dir.Path()));
    CDB db(env, "w.dat", "cr+");
    EXPECT_TRUE(db.Write(std::string("a"), 1));
}

TEST(WalletDbEnvTest, MemoryOnlyEnvironmentHoldsRecordsAndRefusesASecondStart)
{
    CDBEnv env;
    env.MakeMock();
    EXPECT_TRUE(env.IsMock());
    try {
        env.MakeMock();
        ADD_FAILURE() << "a second MakeMock went through";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "CDBEnv::MakeMock: Already initialized");
    }
    // Open on an open environment answers at once, without a directory.
    EXPECT_TRUE(env.Open("/nonexistent/vesk"));
    {
        CDB db(env, "m.dat", "cr+");
        ASSERT_TRUE(db.Write(std::make_pair(std::string("pool"), int64_t(1)), int64_t(5)));
        ASSERT_TRUE(db.Write(std::string("name"), std::string("x")));
    }
    ASSERT_TRUE(CDB::Rewrite(env, "m.dat", POOL_PREFIX));
    CDB db(env, "m.dat", "r");
    int64_t n = 0;
    std::string name;
    int nVersion = 0;
    EXPECT_FALSE(db.Read(std::make_pair(std::string("pool"), int64_t(1)), n));
    EXPECT_TRUE(db.Read(std::string("name"), name));
    EXPECT_TRUE(db.ReadClientVersion(nVersion));
    EXPECT_EQ(nVersion, 2060200);
}

TEST_F(WalletDbTest, BatchCommitsOrDiscardsItsWrites)
{
    CDB db(env, "w.dat", "cr+");
    ASSERT_TRUE(db.BeginBatch());
    EXPECT_FALSE(db.BeginBatch());
    ASSERT_TRUE(db.Write(std::string("kept"), 1));
    ASSERT_TRUE(db.CommitBatch());
    EXPECT_FALSE(db.CommitBatch());
    ASSERT_TRUE(db.BeginBatch());
    ASSERT_TRUE(db.Write(std::string("dropped"), 2));
    ASSERT_TRUE(db.AbortBatch());
    EXPECT_TRUE(db.Exists(std::string("kept")));
    EXPECT_FALSE(db.Exists(std::string("dropped")));
    // A batch left open when the handle goes is aborted.
    {
        CDB other(env, "w.dat", "r+");
        ASSERT_TRUE(other.BeginBatch());
        ASSERT_TRUE(other.Write(std::string("open"), 3));
    }
    EXPECT_FALSE(db.Exists(std::string("open")));
}

TEST_F(WalletDbTest, CursorWalksEveryRecordInKeyOrderAndFindsByPrefix)
{
    MakeFile("w.dat", 12);
    CDB db(env, "w.dat", "r");
    Dbc* cursor = db.OpenCursor();
    ASSERT_NE(cursor, nullptr);
    std::map<std::string, std::string> seen;
    std::string last;
    while (true) {
        CDataStream ssKey(WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
        CDataStream ssValue(WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
        const int ret = db.CursorRead(cursor, ssKey, ssValue);
        if (ret == DB_NOTFOUND) break;
        ASSERT_EQ(ret, 0);
        EXPECT_LT(last, ssKey.str());
        last = ssKey.str();
        seen[ssKey.str()] = ssValue.str();
    }
    EXPECT_EQ(seen, RawPairs(Path("w.dat")));
    EXPECT_EQ(seen.size(), 12u + 2u + 1u);

    // A range search starts at the first key not below the given bytes: the first key-pool record.
    CDataStream ssKey(WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
    ssKey << std::string("pool");
    CDataStream ssValue(WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
    ASSERT_EQ(db.CursorRead(cursor, ssKey, ssValue, DB_SET_RANGE), 0);
    EXPECT_EQ(ssKey.str(), Ser(std::make_pair(std::string("pool"), int64_t(0))));
    EXPECT_EQ(ssValue.str(), Ser(int64_t(1000)));
    // An exact search leaves the key as given and returns its value.
    CDataStream ssExact(WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
    ssExact << std::string("k3");
    ASSERT_EQ(db.CursorRead(cursor, ssExact, ssValue, DB_SET), 0);
    EXPECT_EQ(ssExact.str(), Ser(std::string("k3")));
    EXPECT_EQ(ssValue.str(), Ser(std::string("value 3")));
    cursor->close();
}

// ---- Rewriting ----------------------------------------------------------------------------------

TEST_F(WalletDbTest, RewriteDropsExactlyThePrefixedKeysAndKeepsEveryOtherByte)
{
    MakeFile("w.dat", 30);
    {
        CDB db(env, "w.dat", "r+");
        ASSERT_TRUE(db.WriteClientVersion(40000));
        // Keys near the prefix that do not begin with it: shorter, and another text.
        ASSERT_TRUE(db.Write(RawKey("\x04po"), std::string("short")));
        ASSERT_TRUE(db.Write(std::string("poolx"), std::string("other")));
    }
    env.Flush(false);
    const auto before = RawPairs(Path("w.dat"));
    ASSERT_EQ(before.at(VERSION_KEY), Ser(int32_t(40000)));

    ASSERT_TRUE(CDB::Rewrite(env, "w.dat", POOL_PREFIX));
    env.Flush(false);
    std::map<std::string, std::string> expected;
    for (const auto& pair : before) {
        if (pair.first.compare(0, 5, POOL_PREFIX) != 0) expected.insert(pair);
    }
    expected[VERSION_KEY] = VERSION_VALUE;
    ASSERT_EQ(before.size() - expected.size(), 3u);
    EXPECT_EQ(RawPairs(Path("w.dat")), expected);
    EXPECT_FALSE(fs::exists(Path("w.dat.rewrite")));

    // Without a prefix every record stays.
    ASSERT_TRUE(CDB::Rewrite(env, "w.dat", nullptr));
    env.Flush(false);
    EXPECT_EQ(RawPairs(Path("w.dat")), expected);
}

// The rewritten file is left unopened; the exit then removes the log: the file must stand alone.
TEST_F(WalletDbTest, ARewrittenFileOpensAfterTheExitRemovedTheLog)
{
    MakeFile("w.dat", 30);
    ASSERT_TRUE(CDB::Rewrite(env, "w.dat", POOL_PREFIX));
    const auto rewritten = RawPairs(Path("w.dat"));
    env.Flush(true);
    ASSERT_FALSE(fs::exists(Path("database")));

    CDBEnv next;
    ASSERT_TRUE(next.Open(dir.Path()));
    {
        CDB db(next, "w.dat", "r+");
        std::string value;
        EXPECT_TRUE(db.Read(std::string("k29"), value));
        EXPECT_EQ(value, "value 29");
    }
    next.Flush(true);
    EXPECT_EQ(RawPairs(Path("w.dat")), rewritten);
}

/** The files under the folder, by path relative to it, that hold the bytes anywhere. */
std::vector<std::string> FilesHolding(const fs::path& folder, const std::string& bytes)
{
    std::vector<std::string> found;
    for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
        if (!fs::is_regular_file(it->path())) continue;
        std::ifstream in(it->path().string(), std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (data.find(bytes) != std::string::npos) found.push_back(fs::relative(it->path(), folder).string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

/** 32 bytes that occur nowhere by chance. */
std::string SecretBytes()
{
    std::string secret;
    for (int i = 0; i < 32; ++i) secret.push_back(static_cast<char>(0x9d ^ (i * 37 + 11)));
    return secret;
}

/**
 * A file of more pages than the cache has buffers, whose erased "key" records held the secret:
 * its bytes are left in page gaps, in freed pages and in the log.
 */
void MakeFileWithErasedSecrets(CDBEnv& env, const std::string& name)
{
    const std::string secret = SecretBytes();
    {
        CDB db(env, name, "cr+");
        for (int i = 0; i < 3000; ++i) {
            ASSERT_TRUE(db.Write(std::make_pair(std::string("key"), i), secret + std::string(300, char('a' + i % 26))));
            ASSERT_TRUE(db.Write(std::make_pair(std::string("ckey"), i), std::string(340, 'z')));
        }
    }
    env.Flush(false);
    {
        CDB db(env, name, "r+");
        for (int i = 0; i < 3000; ++i) ASSERT_TRUE(db.Erase(std::make_pair(std::string("key"), i)));
    }
    env.Flush(false);
}

TEST_F(WalletDbTest, RebuildLeavesNoByteOfAnErasedRecordInAnyFileAndKeepsEveryLiveOne)
{
    MakeFileWithErasedSecrets(env, "w.dat");
    const auto live = RawPairs(Path("w.dat"));
    ASSERT_EQ(live.size(), 3001u);
    // The scan finds the bytes where they are, so its silence below means something.
    const std::vector<std::string> before = FilesHolding(dir.Path(), SecretBytes());
    ASSERT_NE(std::find(before.begin(), before.end(), "w.dat"), before.end());

    // A leftover of a rebuild that was stopped goes first.
    ASSERT_EQ(::mkdir(Path("w.dat.rebuild").string().c_str(), S_IRWXU), 0);
    ASSERT_TRUE(env.RebuildFromLiveRecords("w.dat"));
    EXPECT_EQ(FilesHolding(dir.Path(), SecretBytes()), std::vector<std::string>{});
    EXPECT_EQ(RawPairs(Path("w.dat")), live);
    EXPECT_FALSE(fs::exists(Path("w.dat.rebuild")));
    struct stat st {};
    ASSERT_EQ(::stat(Path("w.dat").string().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The environment goes on: the file takes and keeps new records.
    {
        CDB db(env, "w.dat", "r+");
        ASSERT_TRUE(db.Write(std::string("after"), 7));
    }
    env.Flush(false);
    const auto after = RawPairs(Path("w.dat"));
    EXPECT_EQ(after.size(), live.size() + 1);
    EXPECT_EQ(after.at(Ser(std::string("after"))), Ser(7));
    EXPECT_EQ(FilesHolding(dir.Path(), SecretBytes()), std::vector<std::string>{});
}

TEST_F(WalletDbTest, RebuildWaitsForEveryHandleAndLeavesTheFileWhenOneStays)
{
    MakeFile("w.dat", 20);
    MakeFile("other.dat", 3);
    const auto before = RawPairs(Path("w.dat"));
    const auto otherBefore = RawPairs(Path("other.dat"));
    // A handle on another file of the environment blocks it too: the environment is reopened.
    CDB other(env, "other.dat", "r");
    CConsoleLogCapture capture;
    EXPECT_FALSE(env.RebuildFromLiveRecords("w.dat", std::chrono::milliseconds(250)));
    EXPECT_EQ(capture.Finish(), "CDBEnv::RebuildFromLiveRecords: w.dat is still in use after 250 ms, not rebuilt\n");
    EXPECT_EQ(RawPairs(Path("w.dat")), before);
    other.CloseDatabase();
    EXPECT_TRUE(env.RebuildFromLiveRecords("w.dat", std::chrono::seconds(60)));
    EXPECT_EQ(RawPairs(Path("w.dat")), before);
    EXPECT_EQ(RawPairs(Path("other.dat")), otherBefore);
}

TEST_F(WalletDbTest, RewriteRemovesALeftoverCopyFirst)
{
    MakeFile("w.dat", 5);
    {
        CDB stray(env, "w.dat.rewrite", "cr+");
        ASSERT_TRUE(stray.Write(std::string("stray"), std::string("from an earlier try")));
    }
    env.Flush(false);
    const auto before = RawPairs(Path("w.dat"));
    ASSERT_TRUE(CDB::Rewrite(env, "w.dat", nullptr));
    env.Flush(false);
    const auto after = RawPairs(Path("w.dat"));
    EXPECT_EQ(after.count(Ser(std::string("stray"))), 0u);
    EXPECT_EQ(after, before);
}

TEST_F(WalletDbTest, RewriteWaitsForTheHandlesOnItsFileWithinItsLimit)
{
    MakeFile("w.dat", 5);
    const auto before = RawPairs(Path("w.dat"));
    {
        // Released while the rewrite waits: it goes ahead.
        auto live = std::make_unique<CDB>(env, "w.dat", "r");
        std::atomic<bool> started{false};
        std::thread releaser([&] {
            while (!started) std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            live.reset();
        });
        started = true;
        EXPECT_TRUE(CDB::Rewrite(env, "w.dat", POOL_PREFIX, std::chrono::seconds(60)));
        releaser.join();
    }
    env.Flush(false);
    const auto rewritten = RawPairs(Path("w.dat"));
    EXPECT_LT(rewritten.size(), before.size());

    // Never released within the limit: it gives up, says so, and the file stays as it was.
    CDB live(env, "w.dat", "r");
    CConsoleLogCapture capture;
    EXPECT_FALSE(CDB::Rewrite(env, "w.dat", nullptr, std::chrono::milliseconds(250)));
    EXPECT_EQ(capture.Finish(), "CDB::Rewrite: w.dat is still in use after 250 ms, not rewritten\n");
    EXPECT_EQ(UseCount(env, "w.dat"), 1);
    std::string v;
    EXPECT_TRUE(live.Read(std::string("k1"), v));
}

TEST_F(WalletDbTest, FailedRewriteLeavesTheOldFileAsItWas)
{
    MakeFile("w.dat", 40);
    const std::string bytes = ReadWholeFile(Path("w.dat"));
    FullDisk disk;
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::function<void()> lift;
    };
    const std::vector<Case> cases = {
        {"the copy's name is held by a folder that cannot be removed",
         [&] {
             fs::create_directories(Path("w.dat.rewrite") / "inner");
         },
         [&] { fs::remove_all(Path("w.dat.rewrite")); }},
        {"the disk is full while copying", [&] { FullDisk::fail = true; }, [&] { FullDisk::fail = false; }},
    };
    for (const Case& c : cases) {
        c.arrange();
        CConsoleLogCapture capture;
        EXPECT_FALSE(CDB::Rewrite(env, "w.dat", POOL_PREFIX)) << c.what;
        const std::string log = capture.Finish();
        c.lift();
        EXPECT_NE(log.find("CDB::Rewrite: Failed to rewrite database file w.dat.rewrite\n"), std::string::npos)
            << c.what << "\n"
            << log;
        env.Flush(false);
        EXPECT_EQ(ReadWholeFile(Path("w.dat")), bytes) << c.what;
        EXPECT_EQ(UseCount(env, "w.dat"), -1) << c.what;
    }
    // With the faults gone the same rewrite goes through.
    EXPECT_TRUE(CDB::Rewrite(env, "w.dat", POOL_PREFIX));
}

TEST_F(WalletDbTest, RewriteOfAMissingFileFailsAndKeepsAnyCopy)
{
    // What a crash between removing the old file and renaming the copy leaves behind.
    MakeFile("w.dat.rewrite", 5);
    const std::string copy = ReadWholeFile(Path("w.dat.rewrite"));
    EXPECT_FALSE(CDB::Rewrite(env, "w.dat", nullptr));
    EXPECT_EQ(ReadWholeFile(Path("w.dat.rewrite")), copy);
    EXPECT_FALSE(fs::exists(Path("w.dat")));
}

// ---- Checking and salvaging -----------------------------------------------------------------------

TEST_F(WalletDbTest, VerifyPassesAGoodFileAndNoDamagedOneAndTouchesNeither)
{
    MakeFile("w.dat", 300);
    const std::string good = ReadWholeFile(Path("w.dat"));
    ASSERT_GT(good.size(), 4u * 4096u);
    std::string zeroedPage = good;
    std::fill(zeroedPage.begin() + 3 * 4096, zeroedPage.begin() + 4 * 4096, '\0');
    // A page claiming another access method's type, which the library's own checker mishandles.
    std::string foreignPage = good;
    foreignPage[3 * 4096 + PAGE_TYPE_AT] = 15;
    std::string random(good.size(), '\0');
    GetRandBytes(reinterpret_cast<unsigned char*>(&random[0]), static_cast<int>(random.size()));
    struct Case {
        const char* what;
        std::string content;
        bool passes;
    };
    const std::vector<Case> cases = {
        {"good", good, true},
        {"cut in half", good.substr(0, good.size() / 2), false},
        {"a zeroed page", zeroedPage, false},
        {"a page of another kind", foreignPage, false},
        {"random bytes", random, false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        WriteWholeFile(Path("t.dat"), c.content);
        struct Recovery {
            bool answer;
            CDBEnv::VerifyOutcome outcome;
        };
        for (const Recovery& r : {Recovery{true, CDBEnv::RECOVER_SUCCEEDED}, Recovery{false, CDBEnv::RECOVER_FAILED}}) {
            std::vector<std::string> calls;
            const auto recover = [&](CDBEnv& e, const std::string& file) {
                EXPECT_EQ(&e, &env);
                calls.push_back(file);
                return r.answer;
            };
            const CDBEnv::VerifyOutcome outcome = env.VerifyFile("t.dat", recover);
            EXPECT_EQ(outcome, c.passes ? CDBEnv::VERIFY_PASSED : r.outcome) << c.what;
            EXPECT_EQ(calls, c.passes ? std::vector<std::string>{} : std::vector<std::string>{"t.dat"}) << c.what;
        }
        EXPECT_EQ(env.VerifyFile("t.dat", nullptr), c.passes ? CDBEnv::VERIFY_PASSED : CDBEnv::RECOVER_FAILED) << c.what;
        EXPECT_EQ(ReadWholeFile(Path("t.dat")), c.content) << c.what;
    }
}

TEST_F(WalletDbTest, VerifyRecoversNoFileItCannotRead)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"missing", [](const fs::path&) {}, "No such file or directory"},
        // Opened, then every read fails, as on a disk that answers with an I/O error.
        {"a folder in its place", [](const fs::path& p) { fs::create_directory(p); }, "Is a directory"},
    };
    for (const Case& c : cases) {
        const fs::path path = Path("u.dat");
        fs::remove_all(path);
        c.make(path);
        std::string why;
        EXPECT_EQ(CheckDatabaseFile(path, why), FileCheck::UNREADABLE) << c.what;
        EXPECT_NE(why.find(c.error), std::string::npos) << c.what << ": " << why;
        bool fRecovered = false;
        const auto recover = [&fRecovered](CDBEnv&, const std::string&) { return fRecovered = true; };
        std::string whyVerify;
        EXPECT_EQ(env.VerifyFile("u.dat", recover, CDBEnv::KeepFunction(), &whyVerify), CDBEnv::UNREADABLE) << c.what;
        EXPECT_FALSE(fRecovered) << c.what;
        EXPECT_NE(whyVerify.find(c.error), std::string::npos) << c.what << ": " << whyVerify;
    }
    // What does read is judged by its pages.
    WriteWholeFile(Path("u.dat.short"), "short");
    std::string why;
    fs::remove_all(Path("u.dat"));
    fs::rename(Path("u.dat.short"), Path("u.dat"));
    EXPECT_EQ(CheckDatabaseFile(Path("u.dat"), why), FileCheck::DAMAGED) << why;
}

TEST_F(WalletDbTest, SalvageDeliversEveryPairOfAGoodFileAndRefusesNoise)
{
    MakeFile("w.dat", 50);
    std::vector<CDBEnv::SalvagedRecord> records;
    ASSERT_TRUE(env.Salvage("w.dat", false, records));
    std::map<std::string, std::string> salvaged;
    for (const auto& r : records) salvaged[std::string(r.first.begin(), r.first.end())] = std::string(r.second.begin(), r.second.end());
    EXPECT_EQ(records.size(), salvaged.size());
    EXPECT_EQ(salvaged, RawPairs(Path("w.dat")));

    std::string noise(8 * 4096, '\0');
    GetRandBytes(reinterpret_cast<unsigned char*>(&noise[0]), static_cast<int>(noise.size()));
    WriteWholeFile(Path("n.dat"), noise);
    for (const bool aggressive : {false, true}) {
        std::vector<CDBEnv::SalvagedRecord> none;
        CConsoleLogCapture capture;
        EXPECT_FALSE(env.Salvage("n.dat", aggressive, none)) << aggressive;
        EXPECT_NE(capture.Finish().find("CDBEnv::Salvage: "), std::string::npos) << aggressive;
        EXPECT_EQ(ReadWholeFile(Path("n.dat")), noise);
    }
}

TEST_F(WalletDbTest, SalvageGivesEachRecordItsOwnValueWhicheverPageIsLost)
{
    // Every third value is larger than a page: it lies on overflow pages of its own.
    {
        CDB db(env, "w.dat", "cr+");
        for (int i = 0; i < 200; ++i) {
            ASSERT_TRUE(db.Write("k" + std::to_string(i), std::string(i % 3 == 0 ? 5000 : 20, char('a' + i % 26))));
        }
    }
    env.Flush(false);
    const std::map<std::string, std::string> good = RawPairs(Path("w.dat"));
    const std::string body = ReadWholeFile(Path("w.dat"));
    constexpr size_t PAGE = 4096;
    ASSERT_EQ(body.size() % PAGE, 0u);
    struct Case {
        std::string what;
        size_t page;
    };
    // The first page after the meta page holds the table of databases: lost, the library dumps the
    // records in a second section after a first one that it never ends.
    std::vector<Case> cases{{"page 1", 1}};
    for (size_t page = 2; page < body.size() / PAGE; ++page) {
        const char type = body[page * PAGE + PAGE_TYPE_AT];
        if (type == LEAF_PAGE || type == OVERFLOW_PAGE) {
            cases.push_back({(type == LEAF_PAGE ? "leaf page " : "overflow page ") + std::to_string(page), page});
        }
    }
    ASSERT_GT(cases.size(), 10u);
    for (const Case& c : cases) {
        std::string damaged = body;
        std::fill(damaged.begin() + c.page * PAGE, damaged.begin() + (c.page + 1) * PAGE, '\0');
        WriteWholeFile(Path("d.dat"), damaged);
        for (const bool aggressive : {false, true}) {
            std::vector<CDBEnv::SalvagedRecord> records;
            (void)env.Salvage("d.dat", aggressive, records);
            size_t nOwn = 0;
            for (const auto& r : records) {
                const std::string key(r.first.begin(), r.first.end());
                const auto it = good.find(key);
                // The values on the overflow pages of a lost leaf page come without their keys.
                if (it == good.end()) continue;
                // A value cut short by its lost overflow page may come back as what is left of it.
                const std::string value(r.second.begin(), r.second.end());
                EXPECT_TRUE(value == it->second || (value.size() < it->second.size() && it->second.compare(0, value.size(), value) == 0))
                    << c.what << ", aggressive " << aggressive << ": " << key << " holds " << ToHex(value.begin(), value.begin() + std::min<size_t>(value.size(), 24));
                nOwn += value == it->second;
            }
            // A lost page holds a part of the records only.
            EXPECT_GT(nOwn, good.size() / 2) << c.what << ", aggressive " << aggressive;
        }
    }
}

TEST_F(WalletDbTest, ACreatedFileEndsAtItsFirstRecordThatCannotBeWritten)
{
    std::vector<CDBEnv::SalvagedRecord> records;
    for (int i = 0; i < 2000; ++i) {
        const std::string key = "k" + std::to_string(i);
        records.emplace_back(std::vector<unsigned char>(key.begin(), key.end()), std::vector<unsigned char>(300, 'v'));
    }
    // A disk out of room, as a file size limit gives it: every write past the limit fails. With
    // the cache full of pages it cannot write, each further record waited seconds for room.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 64 * 1024;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    bool fCreated = true;
    std::string text;
    {
        CConsoleLogCapture capture;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        fCreated = env.CreateFileWithRecords("big.dat", records);
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
        text = capture.Finish();
    }
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(fCreated);
    size_t nLines = 0;
    for (size_t at = text.find("Cannot write a record to big.dat"); at != std::string::npos;
         at = text.find("Cannot write a record to big.dat", at + 1)) {
        ++nLines;
    }
    EXPECT_EQ(nLines, 1u) << text.substr(0, 2000);
}

// ---- Files on the disk --------------------------------------------------------------------------------

TEST(WalletDbFileModes, EveryFileTheEnvironmentMakesIsOwnerOnlyUnderAnOpenUmask)
{
    for (const bool fPrivate : {true, false}) {
        ScopedTempDir dir;
        const mode_t oldMask = ::umask(0);
        {
            CDBEnv env;
            CDBEnvSettings settings;
            settings.fPrivate = fPrivate;
            env.SetSettings(settings);
            ASSERT_TRUE(env.Open(dir.Path()));
            {
                CDB db(env, "wallet.dat", "cr+");
                for (int i = 0; i < 100; ++i) ASSERT_TRUE(db.Write(i, std::string(200, 'k')));
            }
            ASSERT_TRUE(CDB::Rewrite(env, "wallet.dat", nullptr));
            { CDB db(env, "wallet.dat", "r+"); }
            env.Flush(false);

            std::vector<std::string> names;
            for (fs::recursive_directory_iterator it(dir.Path()), end; it != end; ++it) {
                const std::string name = fs::relative(it->path(), dir.Path()).string();
                names.push_back(name);
                struct stat st;
                ASSERT_EQ(::stat(it->path().string().c_str(), &st), 0);
                EXPECT_EQ(st.st_mode & 077, 0u) << name << " is open to others, privdb " << fPrivate;
            }
            const auto has = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) != names.end(); };
            EXPECT_TRUE(has("wallet.dat"));
            EXPECT_TRUE(has("db.log"));
            EXPECT_TRUE(has("database"));
            EXPECT_TRUE(has("database/log.0000000001"));
            EXPECT_EQ(has("__db.001"), !fPrivate);
        }
        ::umask(oldMask);
    }
}

TEST_F(WalletDbTest, FullDiskFailsTheWriteClearlyAndLosesNothingWrittenBefore)
{
    FullDisk disk;
    {
        CDB db(env, "w.dat", "cr+");
        for (int i = 0; i < 20; ++i) ASSERT_TRUE(db.Write(i, std::string("before")));
        FullDisk::fail = true;
        CConsoleLogCapture capture;
        EXPECT_FALSE(db.Write(99, std::string("on a full disk")));
        FullDisk::fail = false;
        const std::string log = capture.Finish();
        EXPECT_NE(log.find("ERROR: CDB::Write: error 28 on w.dat: No space left on device"), std::string::npos) << log;
        EXPECT_NE(ReadWholeFile(Path("db.log")).find("No space left on device"), std::string::npos);
        // Said once, and the node is asked to stop.
        EXPECT_NE(log.find("Error: the wallet file w.dat cannot be written (No space left on device); the node stops."),
                  std::string::npos) << log;
        EXPECT_TRUE(env.IsUnwritable());
        EXPECT_TRUE(IsShutdownAfterFailure());
        ResetShutdownRequest();
    }
    // Closed and opened again (with recovery), as after a restart with room.
    env.Flush(true);
    ASSERT_FALSE(env.IsOpen());
    ASSERT_TRUE(env.Open(dir.Path()));
    CDB db(env, "w.dat", "r");
    for (int i = 0; i < 20; ++i) {
        std::string v;
        EXPECT_TRUE(db.Read(i, v)) << i;
        EXPECT_EQ(v, "before");
    }
}

/**
 * A process that wrote the records 0 to 100 to w.dat in the folder, the last on a handle still
 * open, dies as under kill -9. The first hundred values are padded by nPadding bytes.
 */
void KilledWhileWriting(const fs::path& folder, size_t nPadding = 0)
{
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child dies as under kill -9: a handle open, nothing flushed, no destructor run.
        CDBEnv env;
        if (!env.Open(folder)) ::_exit(2);
        {
            CDB db(env, "w.dat", "cr+");
            for (int i = 0; i < 100; ++i) {
                if (!db.Write(i, std::string("before the kill") + std::string(nPadding, '.'))) ::_exit(3);
            }
        }
        CDB live(env, "w.dat", "r+");
        if (!live.Write(100, std::string("on a live handle"))) ::_exit(4);
        ::raise(SIGKILL);
        ::_exit(5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended with status " << WEXITSTATUS(status);
    ASSERT_EQ(WTERMSIG(status), SIGKILL);
}

TEST(WalletDbCrashTest, RecordsWrittenBeforeTheProcessIsKilledAreThereAfterRecovery)
{
    ScopedTempDir dir;
    ASSERT_NO_FATAL_FAILURE(KilledWhileWriting(dir.Path()));

    CDBEnv env;
    ASSERT_TRUE(env.Open(dir.Path()));
    {
        CDB db(env, "w.dat", "r");
        for (int i = 0; i <= 100; ++i) EXPECT_TRUE(db.Exists(i)) << i;
    }
    env.Flush(false);
    EXPECT_EQ(env.VerifyFile("w.dat", nullptr), CDBEnv::VERIFY_PASSED);
    EXPECT_EQ(RawPairs(dir.Path() / "w.dat").size(), 102u);
}

/**
 * Counts the library's writes and file opens (the reopened environment writes nothing at first);
 * the process dies as under kill -9 before the one numbered g_killAtWrite.
 */
std::atomic<long> g_writeCount{0};
long g_killAtWrite = -1;
void CountWrite()
{
    if (g_writeCount.fetch_add(1) == g_killAtWrite) ::raise(SIGKILL);
}
ssize_t CountingPWrite(int fd, const void* buf, size_t n, off_t offset)
{
    CountWrite();
    return ::pwrite(fd, buf, n, offset);
}
ssize_t CountingWrite(int fd, const void* buf, size_t n)
{
    CountWrite();
    return ::write(fd, buf, n);
}
int CountingOpen(const char* path, int flags, ...)
{
    // The library always passes a mode.
    va_list args;
    va_start(args, flags);
    const int mode = va_arg(args, int);
    va_end(args);
    CountWrite();
    return ::open(path, flags, mode);
}

/**
 * Runs the step on an environment opened in the folder, in a child that dies as under kill -9
 * before the library's write numbered killAt (-1: none); its count of writes. The child exits
 * with 0 when the step answers true.
 */
long InChildKilledAtWrite(const fs::path& folder, long killAt, const std::function<bool(CDBEnv&)>& step, int& status)
{
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        CDBEnv env;
        if (!env.Open(folder)) ::_exit(2);
        g_killAtWrite = killAt;
        db_env_set_func_pwrite(&CountingPWrite);
        db_env_set_func_write(&CountingWrite);
        db_env_set_func_open(&CountingOpen);
        const bool fDone = step(env);
        const long count = g_writeCount.load();
        if (::write(fds[1], &count, sizeof(count)) != static_cast<ssize_t>(sizeof(count))) ::_exit(3);
        ::_exit(fDone ? 0 : 4);
    }
    ::close(fds[1]);
    long count = -1;
    if (::read(fds[0], &count, sizeof(count)) != static_cast<ssize_t>(sizeof(count))) count = -1;
    ::close(fds[0]);
    status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return count;
}

/** Runs a rebuild of w.dat in a child killed before its write killAt (-1: none); its write count. */
long RebuildInChild(const fs::path& folder, long killAt, int& status)
{
    return InChildKilledAtWrite(folder, killAt, [](CDBEnv& env) { return env.RebuildFromLiveRecords("w.dat"); }, status);
}

TEST(WalletDbCrashTest, KillAtAnyWriteOfARebuildLeavesTheWholeFile)
{
    ScopedTempDir original;
    std::map<std::string, std::string> live;
    {
        CDBEnv env;
        ASSERT_TRUE(env.Open(original.Path()));
        {
            CDB db(env, "w.dat", "cr+");
            for (int i = 0; i < 400; ++i) ASSERT_TRUE(db.Write(i, std::string(200, char('a' + i % 26))));
            for (int i = 0; i < 400; i += 2) ASSERT_TRUE(db.Erase(i));
        }
        env.Flush(true);
        live = RawPairs(original.Path() / "w.dat");
        ASSERT_EQ(live.size(), 201u);
    }
    const auto fresh = [&](const ScopedTempDir& round) {
        fs::copy_file(original.Path() / "w.dat", round.Path() / "w.dat");
    };
    long total = 0;
    {
        ScopedTempDir round;
        fresh(round);
        int status = 0;
        total = RebuildInChild(round.Path(), -1, status);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        ASSERT_GT(total, 4);
    }
    // The meta page's unique file id tells the old file from the new one.
    const auto fileId = [](const fs::path& file) {
        std::ifstream in(file.string(), std::ios::binary);
        std::string id(20, '\0');
        in.seekg(52);
        in.read(&id[0], 20);
        return id;
    };
    const std::string oldId = fileId(original.Path() / "w.dat");
    int nOld = 0;
    int nNew = 0;
    // Points through the new file's writes, the rename and the environment's reopening.
    std::vector<long> points;
    for (long k = 0; k < total; k += std::max<long>(1, total / 12)) points.push_back(k);
    points.push_back(total - 1);
    for (const long killAt : points) {
        ScopedTempDir round;
        fresh(round);
        int status = 0;
        RebuildInChild(round.Path(), killAt, status);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "write " << killAt << " of " << total;
        CDBEnv env;
        ASSERT_TRUE(env.Open(round.Path())) << killAt;
        {
            CDB db(env, "w.dat", "r");
            EXPECT_TRUE(db.Exists(1)) << killAt;
        }
        env.Flush(true);
        EXPECT_EQ(RawPairs(round.Path() / "w.dat"), live) << "killed before write " << killAt << " of " << total;
        ++(fileId(round.Path() / "w.dat") == oldId ? nOld : nNew);
    }
    // Kills fell on both sides of the rename.
    EXPECT_GT(nOld, 0);
    EXPECT_GT(nNew, 0);
}

/** Every file of the folder and of its folders, copied into another. */
void CopyFolder(const fs::path& from, const fs::path& to)
{
    for (fs::recursive_directory_iterator it(from), end; it != end; ++it) {
        const fs::path target = to / fs::relative(it->path(), from);
        if (fs::is_directory(it->path())) {
            fs::create_directories(target);
        } else {
            fs::copy_file(it->path(), target, fs::copy_option::overwrite_if_exists);
        }
    }
}

/** The environment opened on the folder, its recovery run, and closed with no file detached. */
void RecoveredAndClosed(const fs::path& folder)
{
    CDBEnv env;
    ASSERT_TRUE(env.Open(folder));
    env.EnvShutdown();
}

/** What the check of the next start makes of w.dat in the folder; that start then stops. */
CDBEnv::VerifyOutcome CheckedAtTheNextStart(const fs::path& folder)
{
    CDBEnv env;
    if (!env.Open(folder)) return CDBEnv::RECOVER_FAILED;
    const CDBEnv::VerifyOutcome outcome = env.VerifyFile("w.dat", nullptr);
    env.Flush(true);
    return outcome;
}

TEST(WalletDbCrashTest, AStopBeforeTheFileIsOpenedRemovesTheLogOnlyOnceTheFileIsDetached)
{
    // The start after a kill refused before the wallet loads: the open's recovery writes the
    // file, no handle ever opens it, and the stop removes the log. On a full disk the file
    // cannot be detached: the log stays for the next start's recovery.
    for (const bool fFullDisk : {false, true}) {
        ScopedTempDir dir;
        ASSERT_NO_FATAL_FAILURE(KilledWhileWriting(dir.Path()));
        std::string log;
        {
            CDBEnv env;
            ASSERT_TRUE(env.Open(dir.Path()));
            CConsoleLogCapture capture;
            std::optional<FullDisk> disk;
            if (fFullDisk) {
                disk.emplace();
                FullDisk::fail = true;
            }
            env.Flush(true);
            disk.reset();
            log = capture.Finish();
        }
        std::string why;
        if (!fFullDisk) {
            EXPECT_NE(log.find("CDBEnv: w.dat detached from the log"), std::string::npos) << log;
            EXPECT_FALSE(fs::exists(dir.Path() / "database"));
            EXPECT_TRUE(DatabaseFilePassesCheck(dir.Path() / "w.dat", why, nullptr, dir.Path() / "database")) << why;
        } else {
            EXPECT_NE(log.find("CDBEnv: cannot detach w.dat"), std::string::npos) << log;
            EXPECT_TRUE(fs::exists(dir.Path() / "database" / "log.0000000001"));
        }
        EXPECT_EQ(CheckedAtTheNextStart(dir.Path()), CDBEnv::VERIFY_PASSED) << (fFullDisk ? "on a full disk" : "");
        EXPECT_EQ(RawPairs(dir.Path() / "w.dat").size(), 102u);
    }
}

/** How the log of a file brought up to date by a recovery was lost, and what the next start's check makes of the file. */
struct LostLogCase {
    const char* what;
    std::function<void(const fs::path& folder)> lose;
    CDBEnv::VerifyOutcome outcome;
    // Past the first log file: dates a new log's first file cannot hold.
    size_t nPadding = 0;
};

/** Writes the type byte of one page of the file. */
void SetPageType(const fs::path& file, size_t page, unsigned char type)
{
    std::fstream f(file.string(), std::ios::binary | std::ios::in | std::ios::out);
    unsigned char size[2];
    f.seekg(20);
    f.read(reinterpret_cast<char*>(size), 2);
    f.seekp(static_cast<std::streamoff>(page * (size[0] | size[1] << 8) + 25));
    f.put(static_cast<char>(type));
}

TEST(WalletDbCrashTest, AFileDatedPastTheLogIsReadAsItIsOnlyWhenItIsSoundAndNoLogIsLeftItsDatesCouldBeOf)
{
    const std::vector<LostLogCase> cases{
        // The stop of an earlier release, refused before the wallet loaded.
        {"the log removed", [](const fs::path& d) { fs::remove_all(d / "database"); }, CDBEnv::VERIFY_PASSED},
        // A start whose environment would not open with its log: that log was never applied.
        {"the log set aside unopened", [](const fs::path& d) { fs::rename(d / "database", SetAsideLogFolder(d, 1)); },
         CDBEnv::RECOVER_FAILED},
        // The log another file began since: the dates may be of a log cut short as well.
        {"a new log begun since",
         [](const fs::path& d) {
             fs::remove_all(d / "database");
             CDBEnv env;
             ASSERT_TRUE(env.Open(d));
             {
                 CDB db(env, "other.dat", "cr+");
                 ASSERT_TRUE(db.Write(1, 1));
             }
             env.EnvShutdown();
         },
         CDBEnv::RECOVER_FAILED, 12000},
        {"the log removed and a page of a foreign type",
         [](const fs::path& d) {
             fs::remove_all(d / "database");
             SetPageType(d / "w.dat", 1, 2);
         },
         CDBEnv::RECOVER_FAILED},
    };
    for (const LostLogCase& c : cases) {
        ScopedTempDir dir;
        ASSERT_NO_FATAL_FAILURE(KilledWhileWriting(dir.Path(), c.nPadding));
        ASSERT_NO_FATAL_FAILURE(RecoveredAndClosed(dir.Path()));
        const auto pairs = RawPairs(dir.Path() / "w.dat");
        ASSERT_EQ(pairs.size(), 102u);
        ASSERT_NO_FATAL_FAILURE(c.lose(dir.Path()));
        std::string why;
        ASSERT_FALSE(DatabaseFilePassesCheck(dir.Path() / "w.dat", why, nullptr, dir.Path() / "database")) << c.what;
        ASSERT_NE(why.find("after the end of the log"), std::string::npos) << c.what << ": " << why;
        const std::string before = ReadWholeFile(dir.Path() / "w.dat");

        CConsoleLogCapture capture;
        EXPECT_EQ(CheckedAtTheNextStart(dir.Path()), c.outcome) << c.what;
        const std::string log = capture.Finish();
        if (c.outcome == CDBEnv::VERIFY_PASSED) {
            EXPECT_NE(log.find("w.dat is sound, its pages dated in a log that is gone"), std::string::npos) << log;
            EXPECT_TRUE(DatabaseFilePassesCheck(dir.Path() / "w.dat", why, nullptr, dir.Path() / "database")) << why;
            EXPECT_EQ(RawPairs(dir.Path() / "w.dat"), pairs) << c.what;
        } else {
            EXPECT_EQ(ReadWholeFile(dir.Path() / "w.dat"), before) << c.what << ": the file was changed";
        }
    }
}

TEST(WalletDbCrashTest, AFileDatedInAGoneLogIsRewrittenOnlyOnceTheKeepingOfItAsFoundAgrees)
{
    // (whether the file as found could be kept, the outcome)
    for (const auto& [fKept, outcome] : {std::pair{true, CDBEnv::VERIFY_PASSED}, std::pair{false, CDBEnv::RECOVER_FAILED}}) {
        ScopedTempDir dir;
        ASSERT_NO_FATAL_FAILURE(KilledWhileWriting(dir.Path(), 0));
        ASSERT_NO_FATAL_FAILURE(RecoveredAndClosed(dir.Path()));
        fs::remove_all(dir.Path() / "database");
        const std::string before = ReadWholeFile(dir.Path() / "w.dat");
        std::vector<std::string> seen;
        CDBEnv env;
        ASSERT_TRUE(env.Open(dir.Path()));
        const bool fAgrees = fKept; // a lambda cannot capture a structured binding before C++20
        const CDBEnv::KeepFunction keep = [&](CDBEnv&, const std::string& file) {
            seen.push_back(ReadWholeFile(dir.Path() / file));
            return fAgrees;
        };
        EXPECT_EQ(env.VerifyFile("w.dat", nullptr, keep), outcome) << fKept;
        env.Flush(true);
        ASSERT_EQ(seen.size(), 1u) << fKept;
        EXPECT_TRUE(seen.front() == before) << fKept << ": the keeping saw another file than the one found";
        EXPECT_EQ(ReadWholeFile(dir.Path() / "w.dat") == before, !fKept) << fKept;
    }
}

TEST(WalletDbCrashTest, KillAtAnyWriteOfADetachLeavesAFileTheNextStartReadsWhole)
{
    // (what, whether the log is gone before the step, the step)
    const std::vector<std::tuple<const char*, bool, std::function<bool(CDBEnv&)>>> cases{
        {"the stop before the file is opened", false,
         [](CDBEnv& env) {
             env.Flush(true);
             return !env.IsOpen();
         }},
        {"the start's check of a file dated in a log that is gone", true,
         [](CDBEnv& env) { return env.VerifyFile("w.dat", nullptr) == CDBEnv::VERIFY_PASSED; }},
    };
    for (const auto& [what, fLogGone, step] : cases) {
        ScopedTempDir original;
        ASSERT_NO_FATAL_FAILURE(KilledWhileWriting(original.Path()));
        if (fLogGone) {
            ASSERT_NO_FATAL_FAILURE(RecoveredAndClosed(original.Path()));
            fs::remove_all(original.Path() / "database");
        }
        long total = 0;
        {
            ScopedTempDir round;
            CopyFolder(original.Path(), round.Path());
            int status = 0;
            total = InChildKilledAtWrite(round.Path(), -1, step, status);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what << ": status " << status;
            ASSERT_GT(total, 0) << what;
            std::string why;
            EXPECT_TRUE(DatabaseFilePassesCheck(round.Path() / "w.dat", why, nullptr, round.Path() / "database"))
                << what << ": " << why;
        }
        for (long killAt = 0; killAt < total; ++killAt) {
            ScopedTempDir round;
            CopyFolder(original.Path(), round.Path());
            int status = 0;
            InChildKilledAtWrite(round.Path(), killAt, step, status);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << what << ": write " << killAt << " of " << total;
            EXPECT_EQ(CheckedAtTheNextStart(round.Path()), CDBEnv::VERIFY_PASSED) << what << ": killed before write " << killAt;
            EXPECT_EQ(RawPairs(round.Path() / "w.dat").size(), 102u) << what << ": killed before write " << killAt;
        }
    }
}

// ---- Shutdown and threads --------------------------------------------------------------------------

/** Fails the library's next allocation of a new environment handle, once. */
std::atomic<bool> g_failNextEnvAllocation{false};
void* FailingMalloc(size_t n)
{
    if (n == sizeof(DB_ENV) && g_failNextEnvAllocation.exchange(false)) {
        errno = ENOMEM;
        return nullptr;
    }
    return std::calloc(1, n);
}

TEST_F(WalletDbTest, LibraryExceptionAtShutdownIsLoggedAndTheShutdownCompletes)
{
    { CDB db(env, "w.dat", "cr+"); }
    env.Flush(false);
    db_env_set_func_malloc(&FailingMalloc);
    g_failNextEnvAllocation = true;
    CConsoleLogCapture capture;
    EXPECT_NO_THROW(env.EnvShutdown());
    const std::string log = capture.Finish();
    UseZeroedLibraryMemory();
    EXPECT_FALSE(g_failNextEnvAllocation);
    EXPECT_NE(log.find("CDBEnv::EnvShutdown: Error 12 removing the environment's region files in "), std::string::npos) << log;
    EXPECT_FALSE(env.IsOpen());
    ASSERT_TRUE(env.Open(dir.Path()));
    CDB db(env, "w.dat", "r");
    EXPECT_TRUE(db.IsOpen());
}

TEST_F(WalletDbTest, HandlesOnManyThreadsKeepTheirCountsAndRecords)
{
    { CDB db(env, "w.dat", "cr+"); }
    std::atomic<int> writersLeft{4};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                CDB db(env, "w.dat", "r+");
                EXPECT_TRUE(db.Write(std::make_pair(t, i), i));
            }
            --writersLeft;
        });
    }
    threads.emplace_back([&] {
        while (writersLeft > 0) env.Flush(false);
    });
    for (std::thread& th : threads) th.join();
    EXPECT_LE(UseCount(env, "w.dat"), 0);
    CDB db(env, "w.dat", "r");
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 50; ++i) {
            int v = -1;
            EXPECT_TRUE(db.Read(std::make_pair(t, i), v));
            EXPECT_EQ(v, i);
        }
    }
}

TEST_F(WalletDbTest, BrokenRulesOfTheHandlesStopTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    { CDB db(env, "w.dat", "cr+"); }
    EXPECT_DEATH(
        {
            CDB db(env, "w.dat", "r");
            db.Write(std::string("a"), 1);
        },
        "Write called on database in read-only mode");
    EXPECT_DEATH(
        {
            CDB db(env, "w.dat", "r");
            db.Erase(std::string("a"));
        },
        "Erase called on database in read-only mode");
    EXPECT_DEATH(env.VerifyFile("w.dat", nullptr), "mapFileUseCount.count\\(strFile\\) == 0");
}

} // namespace

TEST_F(WalletDbTest, PageDatedPastTheLogFailsTheStartCheck)
{
    MakeFile("w.dat", 30);
    env.Flush(true);
    ASSERT_FALSE(env.IsOpen());
    // The first byte of every leaf page flipped: its date (log file and offset) now lies past any log.
    std::string body = ReadWholeFile(Path("w.dat"));
    const size_t nPage = static_cast<unsigned char>(body[20]) | static_cast<unsigned char>(body[21]) << 8;
    ASSERT_GE(nPage, 512u);
    int nFlipped = 0;
    for (size_t at = nPage; at + nPage <= body.size(); at += nPage) {
        if (body[at + PAGE_TYPE_AT] != LEAF_PAGE) continue;
        body[at] = static_cast<char>(body[at] ^ 0xFF);
        ++nFlipped;
    }
    ASSERT_GT(nFlipped, 0);
    {
        std::ofstream out(Path("w.dat").string(), std::ios::binary | std::ios::trunc);
        out.write(body.data(), static_cast<std::streamsize>(body.size()));
    }
    std::string why;
    EXPECT_TRUE(DatabaseFilePassesCheck(Path("w.dat"), why)) << "without the log, only the structure is checked: " << why;
    // The start-up backup's check, before the environment opens: no log left by a clean stop.
    EXPECT_FALSE(DatabaseFilePassesCheck(Path("w.dat"), why, nullptr, Path("database")));
    EXPECT_NE(why.find("after the end of the log"), std::string::npos) << why;
    ASSERT_TRUE(env.Open(dir.Path()));
    EXPECT_EQ(env.VerifyFile("w.dat", CDBEnv::RecoverFunction()), CDBEnv::RECOVER_FAILED);

    env.Flush(true);
}

TEST_F(WalletDbTest, RecoveryAskedForByTheLibraryIsNamedAsDamageNotAFullDisk)
{
    CConsoleLogCapture capture;
    env.ReportUnwritable("w.dat", DB_RUNRECOVERY);
    const std::string log = capture.Finish();
    EXPECT_NE(log.find("Error: the wallet file w.dat is damaged and cannot be written"), std::string::npos) << log;
    EXPECT_NE(log.find("-salvagewallet"), std::string::npos) << log;
    EXPECT_EQ(log.find("Make room"), std::string::npos) << log;
    EXPECT_TRUE(env.IsUnwritable());
    ResetShutdownRequest();
}
