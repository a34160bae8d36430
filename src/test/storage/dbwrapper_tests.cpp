#include <storage/dbwrapper.h>

#include <primitives/uint256.h>
#include <test/fixtures/db_fixture.h>
#include <test/fixtures/environment.h>
#include <util/logging.h>
#include <util/strencodings.h>

#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>
#include <leveldb/db.h>

namespace {

using dbtest::LogCapture;
using dbtest::RawDB;

const std::string KEY_RECORD_KEY = std::string("\x0e\x00obfuscate_key", 15);

std::string Bytes(const std::vector<unsigned char>& v) { return std::string(v.begin(), v.end()); }

class DBWrapperTest : public ::testing::Test
{
protected:
    // The database sits one level below the temporary folder, so the ".wiping" folder that a wipe
    // puts beside it also stays inside m_dir.
    boost::filesystem::path DbPath() const { return m_dir.Path() / "db"; }
    ScopedTempDir m_dir;
};

TEST_F(DBWrapperTest, NewObfuscatedDatabaseWritesKeyAndReopenKeepsIt)
{
    std::string firstLog;
    std::vector<unsigned char> key;
    {
        // The capture starts before the constructor runs, since the lines compared below are
        // logged while the database opens.
        LogCapture capture;
        CDBWrapper db(DbPath(), 1 << 20, false, false, true);
        key = db.GetObfuscationKey();
        firstLog = capture.Take();
    }
    ASSERT_EQ(key.size(), 8u);
    const std::string hex = ToHex(key);
    const std::string path = DbPath().string();
    EXPECT_EQ(firstLog, "Opening LevelDB in " + path + "\n"
                        "Opened LevelDB successfully\n"
                        "Wrote new obfuscate key for " + path + ": " + hex + "\n"
                        "Using obfuscation key for " + path + ": " + hex + "\n");
    EXPECT_TRUE(std::regex_match(hex, std::regex("[0-9a-f]{16}")));

    {
        // Works only because the block above has closed the wrapper and released the folder's
        // lock.
        RawDB raw(DbPath());
        std::string stored;
        ASSERT_TRUE(raw.Get(KEY_RECORD_KEY, stored));
        // The record is a length byte of 8 and then the key itself. It cannot be XORed like other
        // values, as the key has to be read from it first.
        EXPECT_EQ(stored, "\x08" + Bytes(key)); // stored plain
        EXPECT_EQ(raw.Keys(), std::vector<std::string>{KEY_RECORD_KEY});
    }

    // The second open must find the stored key and not make another one, or the values written
    // under the first key would no longer decode. The missing "Wrote new" line shows that nothing
    // was written.
    LogCapture capture;
    CDBWrapper again(DbPath(), 1 << 20, false, false, true);
    const std::string secondLog = capture.Take();
    EXPECT_EQ(again.GetObfuscationKey(), key);
    EXPECT_EQ(secondLog, "Opening LevelDB in " + path + "\n"
                         "Opened LevelDB successfully\n"
                         "Using obfuscation key for " + path + ": " + hex + "\n");
}

// Follows a wipe through its stages: opening with the wipe flag moves the old database to the
// ".wiping" folder and starts an empty one, and FinishWipe deletes what was moved. Until then
// UnfinishedWipeAt reports true, even after the wrapper has been closed.
TEST_F(DBWrapperTest, WipeKeepsTheOldDatabaseAsideUntilFinished)
{
    const boost::filesystem::path aside(DbPath().string() + ".wiping");
    {
        CDBWrapper db(DbPath(), 1 << 20);
        ASSERT_TRUE(db.Write(std::string("old"), 1));
    }
    EXPECT_FALSE(CDBWrapper::UnfinishedWipeAt(DbPath()));
    {
        // Stopped before FinishWipe, as a killed process would be: the new database is whole
        // and empty, the old one whole beside it.
        CDBWrapper wiped(DbPath(), 1 << 20, false, true);
        int value = 0;
        EXPECT_EQ(wiped.TryRead(std::string("old"), value), CDBWrapper::ReadResult::NOT_FOUND);
        // Gives the unfinished database a content of its own, so that the second wipe below can be
        // seen to remove it.
        ASSERT_TRUE(wiped.Write(std::string("new"), 2));
    }
    EXPECT_TRUE(CDBWrapper::UnfinishedWipeAt(DbPath()));
    {
        // The folder set aside is a complete database and opens like any other.
        CDBWrapper old(aside, 1 << 20);
        int value = 0;
        EXPECT_EQ(old.TryRead(std::string("old"), value), CDBWrapper::ReadResult::FOUND);
    }
    {
        // A second wipe replaces the unfinished one's new database and finishes.
        CDBWrapper again(DbPath(), 1 << 20, false, true);
        int value = 0;
        EXPECT_EQ(again.TryRead(std::string("new"), value), CDBWrapper::ReadResult::NOT_FOUND);
        again.FinishWipe();
        EXPECT_FALSE(CDBWrapper::UnfinishedWipeAt(DbPath()));
        EXPECT_FALSE(boost::filesystem::exists(aside));
        again.FinishWipe(); // nothing left to delete
    }
    {
        // A wipe of a folder that holds nothing leaves nothing aside.
        const boost::filesystem::path fresh = m_dir.Path() / "fresh";
        // With no old database there is nothing to move, so the wipe counts as finished at once,
        // without a call to FinishWipe.
        CDBWrapper db(fresh, 1 << 20, false, true);
        EXPECT_FALSE(CDBWrapper::UnfinishedWipeAt(fresh));
    }
}

TEST_F(DBWrapperTest, KeyChoiceByFlagAndContent)
{
    struct Case {
        const char* name;
        bool obfuscate;
        bool prefill; // a plain value is already stored, without a key record
        bool expectRandomKey;
    };
    const Case cases[] = {
        {"obfuscated, new", true, false, true},
        {"plain, new", false, false, false},
        {"obfuscated, holds data without record", true, true, false},
        {"plain, holds data", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, so the stored value and key record of one case cannot
        // decide the next.
        ScopedTempDir dir;
        const auto path = dir.Path() / "db";
        if (c.prefill) {
            CDBWrapper plain(path, 1 << 20, false, false, false);
            ASSERT_TRUE(plain.Write(std::string("k"), uint32_t(0x01020304)));
        }
        LogCapture capture;
        {
            CDBWrapper db(path, 1 << 20, false, false, c.obfuscate);
            // Taken right after the open, so the text holds only what opening logged.
            const std::string log = capture.Take();
            const bool wrote = log.find("Wrote new obfuscate key") != std::string::npos;
            EXPECT_EQ(wrote, c.expectRandomKey);
            if (c.expectRandomKey) {
                EXPECT_NE(db.GetObfuscationKey(), std::vector<unsigned char>(8, 0));
            } else {
                EXPECT_EQ(db.GetObfuscationKey(), std::vector<unsigned char>(8, 0));
                EXPECT_NE(log.find("Using obfuscation key for " + path.string() + ": 0000000000000000\n"),
                          std::string::npos);
            }
            if (c.prefill) {
                uint32_t v = 0;
                EXPECT_TRUE(db.Read(std::string("k"), v));
                EXPECT_EQ(v, 0x01020304u);
            }
        }
        RawDB raw(path);
        std::string stored;
        // Get returns whether the record exists. It must exist exactly where a random key was
        // made, so a plain database gains no key record from being opened.
        EXPECT_EQ(raw.Get(KEY_RECORD_KEY, stored), c.expectRandomKey);
    }
}

// Each case opens a new database normally, overwrites its key record through RawDB and opens it
// again. Going on with a wrong key would garble the values in the database, so a record that does
// not decode exactly must stop the open.
TEST_F(DBWrapperTest, DamagedKeyRecordRefusesToOpen)
{
    struct Case {
        const char* name;
        std::string value;
        bool opens;
        std::vector<unsigned char> key;
    };
    // A well-formed record is a length and then that many bytes, with nothing after them. In the
    // first case 08 promises eight bytes and two follow; in the third a ninth byte is left over.
    // fe introduces a four-byte length, low byte first, here 0x7fffffff with no data behind it. A
    // length of 0 is well formed, so it opens with an empty key.
    const Case cases[] = {
        {"truncated key bytes", std::string("\x08\xaa\xbb", 3), false, {}},
        {"empty value", "", false, {}},
        {"trailing byte", std::string("\x08\x01\x02\x03\x04\x05\x06\x07\x08\x09", 10), false, {}},
        {"huge length", std::string("\xfe\xff\xff\xff\x7f", 5), false, {}},
        {"intact", std::string("\x08\x01\x02\x03\x04\x05\x06\x07\x08", 9), true, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"empty key", std::string("\x00", 1), true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedTempDir dir;
        const auto path = dir.Path() / "db";
        {
            // Stores a real value first, so the database that is refused later is one with
            // something to lose.
            CDBWrapper db(path, 1 << 20, false, false, true);
            ASSERT_TRUE(db.Write(std::string("coin"), uint64_t(0x1122334455667788ULL)));
        }
        {
            RawDB raw(path);
            raw.Put(KEY_RECORD_KEY, c.value);
        }
        if (c.opens) {
            CDBWrapper db(path, 1 << 20, false, false, true);
            EXPECT_EQ(db.GetObfuscationKey(), c.key);
        } else {
            LogCapture capture;
            try {
                // When the constructor throws, the folder's lock has to be released again, or the
                // RawDB below could not open it.
                CDBWrapper db(path, 1 << 20, false, false, true);
                ADD_FAILURE() << "opened with a damaged key record";
            } catch (const dbwrapper_error& e) {
                EXPECT_STREQ(e.what(), "Database corrupted");
            }
            EXPECT_NE(capture.Take().find("Obfuscation key record of " + path.string() + " is damaged"),
                      std::string::npos);
            // The damaged record is left for the user to see; nothing was rewritten.
            RawDB raw(path);
            std::string stored;
            ASSERT_TRUE(raw.Get(KEY_RECORD_KEY, stored));
            EXPECT_EQ(stored, c.value);
        }
    }
}

TEST_F(DBWrapperTest, ValuesAreXoredWithRepeatingKey)
{
    std::vector<unsigned char> key;
    std::vector<std::vector<unsigned char>> values;
    {
        CDBWrapper db(DbPath(), 1 << 20, false, false, true);
        key = db.GetObfuscationKey();
        // Lengths 0 to 20 cover values shorter than the 8-byte key and values over which it
        // repeats more than once.
        for (size_t len = 0; len <= 20; len++) {
            std::vector<unsigned char> v(len);
            // The largest byte is 0x40 + 19 * 7 = 197, so nothing wraps and the bytes within a
            // value all differ; a shifted or swapped byte would show.
            for (size_t i = 0; i < len; i++) v[i] = static_cast<unsigned char>(0x40 + i * 7);
            values.push_back(v);
            ASSERT_TRUE(db.Write(std::make_pair('v', uint32_t(len)), v));
        }
        for (size_t len = 0; len < values.size(); len++) {
            std::vector<unsigned char> back;
            ASSERT_TRUE(db.Read(std::make_pair('v', uint32_t(len)), back));
            EXPECT_EQ(back, values[len]);
        }
    }
    RawDB raw(DbPath());
    for (size_t len = 0; len < values.size(); len++) {
        SCOPED_TRACE(len);
        CDataStream k(SER_DISK, NODE_CLIENT_VERSION);
        // Must be built from the same types as the key in the Write above, or the bytes differ and
        // the lookup finds nothing. Only values are XORed: the plain serialized key finds the
        // record.
        k << std::make_pair('v', uint32_t(len));
        std::string stored;
        ASSERT_TRUE(raw.Get(k.str(), stored));
        // Plain form: compact size, then the bytes; XOR starts at the length byte.
        std::string plain(1, char(len));
        plain += Bytes(values[len]);
        ASSERT_EQ(stored.size(), plain.size());
        // Byte 0 is the length, so value byte j meets key[(j + 1) % 8]; value byte 7 is the first
        // to use key[0] again.
        for (size_t i = 0; i < plain.size(); i++) EXPECT_EQ(uint8_t(stored[i]), uint8_t(plain[i]) ^ key[i % 8]) << i;
    }
}

// Keeps three outcomes apart. An absent record gives NOT_FOUND or false and logs nothing; a record
// that does not fit the requested type gives DAMAGED from TryRead, an exception from Read and a
// line in the log; only an exact fit is FOUND. Treating damage as absence would let a caller carry
// on as if the record had never been stored.
TEST_F(DBWrapperTest, ReadsTellAbsentFromDamaged)
{
    CDBWrapper db(DbPath(), 1 << 20, false, false, true);
    ASSERT_TRUE(db.Write('s', uint16_t(7)));
    using R = CDBWrapper::ReadResult;

    LogCapture capture;
    uint64_t wide = 99;
    uint16_t narrow = 0;
    EXPECT_EQ(db.TryRead('x', narrow), R::NOT_FOUND);
    EXPECT_FALSE(db.Read('x', narrow));
    EXPECT_FALSE(db.Exists('x'));
    EXPECT_TRUE(db.Exists('s'));
    EXPECT_EQ(capture.Take(), ""); // absence is quiet

    // Two stored bytes cannot fill eight: the record is there and damaged, never "absent".
    LogCapture damaged;
    EXPECT_EQ(db.TryRead('s', wide), R::DAMAGED);
    EXPECT_THROW((void)db.Read('s', wide), dbwrapper_error);
    const std::string log = damaged.Take();
    // rfind with position 0 can match only at the start, so this is a prefix test. 73 is the hex
    // code of 's'.
    EXPECT_EQ(log.rfind("ERROR: damaged record in " + DbPath().string() + ": key 73, 2 bytes do not decode", 0), 0u)
        << log;

    EXPECT_EQ(db.TryRead('s', narrow), R::FOUND);
    EXPECT_TRUE(db.Read('s', narrow));
    EXPECT_EQ(narrow, 7);

    // Bytes to spare are damage too: a record longer than its value decodes into garbage that
    // would read as a value that points nowhere (a lookup then says "no information").
    ASSERT_TRUE(db.Write('t', std::make_pair(uint16_t(7), uint8_t(0))));
    // 't' holds three bytes and 'u' four, while narrow takes two. Both begin with 07 00, so a read
    // that ignored the rest would return a believable 7.
    ASSERT_TRUE(db.Write('u', uint32_t(7)));
    for (char key : {'t', 'u'}) {
        SCOPED_TRACE(key);
        LogCapture leftover;
        EXPECT_EQ(db.TryRead(key, narrow), R::DAMAGED);
        EXPECT_THROW((void)db.Read(key, narrow), dbwrapper_error);
        EXPECT_NE(leftover.Take().find("do not decode (bytes left over)"), std::string::npos);
    }
}

TEST_F(DBWrapperTest, BatchAppliesInOrderAndEraseRemoves)
{
    CDBWrapper db(DbPath(), 1 << 20, false, false, true);
    EXPECT_FALSE(db.IsEmpty()); // the key record is there
    // The batch is built from the database it will be written to, and its puts and erases stay in
    // the batch until WriteBatch.
    CDBWrapperBatch batch(db);
    batch.Write('a', uint32_t(1));
    batch.Write('b', uint32_t(2));
    // Order matters within the batch: the erase comes after the put of 'a' and cancels it. In
    // reverse order 'a' would exist afterwards.
    batch.Erase('a');
    batch.Write('c', uint32_t(3));
    batch.Write('c', uint32_t(4)); // the later put wins
    uint32_t v = 0;
    EXPECT_FALSE(db.Read('b', v)); // nothing before the batch is written
    ASSERT_TRUE(db.WriteBatch(batch, true));
    EXPECT_FALSE(db.Exists('a'));
    ASSERT_TRUE(db.Read('b', v));
    EXPECT_EQ(v, 2u);
    ASSERT_TRUE(db.Read('c', v));
    EXPECT_EQ(v, 4u);
    EXPECT_TRUE(db.Erase('b'));
    EXPECT_FALSE(db.Exists('b'));
}

// A hold groups the writes of the thread that took it; another thread's writes reach the
// database at once and are not lost when the group is dropped.
TEST_F(DBWrapperTest, HeldWritesAreTheHoldingThreadsOnly)
{
    // Between HoldWrites and a commit or drop, Write returns true but its value is not in the
    // database yet; even the holding thread's own Read does not see it.
    CDBWrapper db(DbPath(), 1 << 20, false, false, true);
    uint32_t v = 0;
    db.HoldWrites();
    ASSERT_TRUE(db.Write('h', uint32_t(1)));
    std::thread other([&db] { EXPECT_TRUE(db.Write('o', uint32_t(2))); });
    // The join makes sure the other thread's write has finished before the reads below look for
    // it.
    other.join();
    EXPECT_FALSE(db.Read('h', v)) << "the holder's write reached the database before the commit";
    ASSERT_TRUE(db.Read('o', v)) << "another thread's write was taken into the hold";
    EXPECT_EQ(v, 2u);
    // Ends the hold without writing: 'h' is gone for good, and 'o' stays because it was never part
    // of the group.
    db.DropHeldWrites();
    EXPECT_FALSE(db.Exists('h'));
    EXPECT_TRUE(db.Exists('o'));

    // A new hold can start after a drop. This one ends in a commit, which writes the group and
    // also ends the hold, so no drop has to follow.
    db.HoldWrites();
    ASSERT_TRUE(db.Write('h', uint32_t(3)));
    EXPECT_TRUE(db.IsHoldingWrites());
    ASSERT_TRUE(db.CommitHeldWrites(true));
    EXPECT_FALSE(db.IsHoldingWrites());
    ASSERT_TRUE(db.Read('h', v));
    EXPECT_EQ(v, 3u);
}

TEST_F(DBWrapperTest, IteratorWalksKeyOrderAndDecodes)
{
    CDBWrapper db(DbPath(), 1 << 20, false, false, true);
    // LevelDB orders keys byte by byte. Stored low byte first, 256 (00 01 00 00) would come before
    // 1 (01 00 00 00); stored high byte first, byte order and number order agree. The value is i
    // letters long, so its length tells which record was read.
    for (uint32_t i = 0; i < 5; i++) ASSERT_TRUE(db.Write(std::make_pair('k', BIGENDIAN32(i)), std::string(i, 'x')));
    ASSERT_TRUE(db.Write('z', std::string("last")));

    std::unique_ptr<CDBWrapperIterator> it(db.NewIterator());
    // Zero has the same bytes in either order, so this lands on the first 'k' record. It also
    // skips the key record, which starts with 0x0e and sorts before the letters.
    it->Seek(std::make_pair('k', uint32_t(0)));
    uint32_t expect = 0;
    for (; it->Valid(); it->Next()) {
        std::pair<char, uint32_t> key;
        // At 'z' the key is a single byte and does not fill the pair, so GetKey returns false and
        // the loop ends. The iterator stays on that record, and the checks after the loop depend
        // on it.
        if (!it->GetKey(key) || key.first != 'k') break;
        // Keys compare as bytes: big-endian numbers come out in numeric order.
        EXPECT_EQ(__builtin_bswap32(key.second), expect);
        std::string value;
        ASSERT_TRUE(it->GetValue(value));
        EXPECT_EQ(value, std::string(expect, 'x'));
        expect++;
    }
    // Without this count a loop that stopped early, or never ran, would pass.
    EXPECT_EQ(expect, 5u);
    ASSERT_TRUE(it->Valid());
    char letter = 0;
    ASSERT_TRUE(it->GetKey(letter));
    EXPECT_EQ(letter, 'z');
    std::pair<char, uint32_t> tooLong;
    EXPECT_FALSE(it->GetKey(tooLong)); // one key byte cannot fill the pair
    uint64_t notAString = 0;
    // The stored form of "last" is a length byte and four letters. The iterator answers a misfit
    // with false, unlike CDBWrapper::Read, which throws.
    EXPECT_FALSE(it->GetValue(notAString)); // five stored bytes cannot fill eight
    it->Next();
    EXPECT_FALSE(it->Valid());
}

TEST_F(DBWrapperTest, MemoryOnlyTouchesNoDisk)
{
    const auto path = m_dir.Path() / "mem";
    LogCapture capture;
    {
        CDBWrapper db(path, 1 << 20, true, true, true);
        const std::string log = capture.Take();
        EXPECT_EQ(log.find("Opening LevelDB"), std::string::npos);
        EXPECT_EQ(log.find("Wiping"), std::string::npos);
        EXPECT_NE(log.find("Wrote new obfuscate key for " + path.string()), std::string::npos);
        EXPECT_NE(db.GetObfuscationKey(), std::vector<unsigned char>(8, 0));
        ASSERT_TRUE(db.Write('a', std::string("value")));
        std::string v;
        EXPECT_TRUE(db.Read('a', v));
        EXPECT_EQ(v, "value");
    }
    EXPECT_FALSE(boost::filesystem::exists(path));
    CDBWrapper again(path, 1 << 20, true, false, false);
    EXPECT_TRUE(again.IsEmpty());
}

TEST_F(DBWrapperTest, WipeDestroysExistingDatabase)
{
    {
        CDBWrapper db(DbPath(), 1 << 20, false, false, false);
        ASSERT_TRUE(db.Write('a', uint32_t(1)));
    }
    LogCapture capture;
    CDBWrapper db(DbPath(), 1 << 20, false, true, false);
    // The wipe has to be announced as the very first log line, before the one about opening.
    EXPECT_EQ(capture.Take().rfind("Wiping LevelDB in " + DbPath().string() + "\n", 0), 0u);
    EXPECT_FALSE(db.Exists('a'));
    EXPECT_TRUE(db.IsEmpty());
}

TEST_F(DBWrapperTest, OpenAndWipeFailuresThrow)
{
    // Stays open to the end of the test and so keeps the folder locked, even against a second open
    // from the same process.
    CDBWrapper holder(DbPath(), 1 << 20, false, false, false);
    struct Case {
        const char* name;
        bool wipe;
    };
    // A wipe must respect the lock as well: it fails with the same error as a plain open and may
    // not take the folder away from its holder.
    for (const Case& c : {Case{"second open of a locked database", false}, Case{"wipe of a locked database", true}}) {
        SCOPED_TRACE(c.name);
        LogCapture capture;
        try {
            CDBWrapper second(DbPath(), 1 << 20, false, c.wipe, false);
            ADD_FAILURE() << "opened twice";
        } catch (const dbwrapper_error& e) {
            EXPECT_STREQ(e.what(), "Database I/O error");
        }
        EXPECT_NE(capture.Take().find("IO error"), std::string::npos);
    }
    // The holder is unharmed.
    EXPECT_TRUE(holder.Write('a', uint32_t(5)));
}

TEST_F(DBWrapperTest, FolderWithoutCurrentFile)
{
    // A kill between LevelDB's first manifest and its CURRENT file leaves the first kind; a
    // database that ever held anything has a log or table file beside its manifest.
    struct Case {
        // Also used as the folder name, so the names have to differ from each other and be valid
        // in a path.
        const char* name;
        std::vector<std::string> files;
        bool opens;
        // Tells a creation that is started over, which is logged, from an empty folder, which
        // opens without that message.
        bool createdAgain;
    };
    // A folder whose only trace of a database is the first manifest, with or without a lock, log
    // text or temporary file, is created again. A later manifest, a .log file or a table file
    // (.ldb or .sst) may mean stored data, so those folders are refused instead of being replaced
    // by an empty database.
    const Case cases[] = {
        {"a creation cut short", {"LOCK", "LOG", "MANIFEST-000001"}, true, true},
        {"the same with the temporary CURRENT", {"LOCK", "MANIFEST-000001", "000001.dbtmp"}, true, true},
        {"an empty folder", {}, true, false},
        {"a later manifest", {"LOCK", "MANIFEST-000004"}, false, false},
        {"the first manifest and a log", {"MANIFEST-000001", "000003.log"}, false, false},
        {"a table file", {"000005.ldb"}, false, false},
        {"an old-style table file", {"000005.sst"}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const boost::filesystem::path dir = m_dir.Path() / c.name;
        boost::filesystem::create_directories(dir);
        // The files all get the same meaningless content, so only their names can decide the
        // outcome.
        for (const std::string& file : c.files) WriteWholeFile(dir / file, "leftover bytes");
        LogCapture capture;
        try {
            CDBWrapper db(dir, 1 << 20, false, false, false);
            EXPECT_TRUE(c.opens) << "opened";
            EXPECT_TRUE(db.IsEmpty());
            EXPECT_TRUE(db.Write('a', uint32_t(7)));
            const std::string log = capture.Take();
            EXPECT_EQ(log.find("was not finished when it was created") != std::string::npos, c.createdAgain) << log;
        } catch (const dbwrapper_error& e) {
            // Reached only when the constructor refused the folder, which must be a case that is
            // not expected to open.
            EXPECT_FALSE(c.opens) << e.what();
            EXPECT_STREQ(e.what(), "Database corrupted");
            EXPECT_NE(capture.Take().find("has its files but no CURRENT file"), std::string::npos);
            // Refused without touching what is there.
            EXPECT_FALSE(boost::filesystem::exists(dir / "CURRENT"));
        }
    }
    // Created again, the database is whole: it reopens with what was written.
    CDBWrapper again(m_dir.Path() / "a creation cut short", 1 << 20, false, false, false);
    // The loop's wrapper for this folder was closed at the end of its block, so the 7 read here
    // comes from disk and not from an open database.
    uint32_t value = 0;
    EXPECT_TRUE(again.Read('a', value));
    EXPECT_EQ(value, 7u);
}

// Needs no folder, as the statuses are built directly. HandleDatabaseStatus logs the full status
// text and throws an exception that carries only a fixed text for its kind.
TEST(DBWrapperStatus, TextByKind)
{
    struct Case {
        leveldb::Status status;
        const char* text;
    };
    // Corruption, I/O error and missing entry have texts of their own; the last two kinds share
    // the general one.
    const Case cases[] = {
        {leveldb::Status::Corruption("bad block"), "Database corrupted"},
        {leveldb::Status::IOError("disk"), "Database I/O error"},
        {leveldb::Status::NotFound("gone"), "Database entry missing"},
        {leveldb::Status::InvalidArgument("arg"), "Unknown database error"},
        {leveldb::Status::NotSupported("op"), "Unknown database error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LogCapture capture;
        try {
            HandleDatabaseStatus(c.status);
            ADD_FAILURE() << "no exception";
        } catch (const dbwrapper_error& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
        // Details such as "bad block" are found only in the log, so this line is what tells one
        // failure from another of the same kind.
        EXPECT_EQ(capture.Take(), c.status.ToString() + "\n");
    }
    // An OK status must return normally, so callers can pass on a status without testing it first.
    EXPECT_NO_THROW(HandleDatabaseStatus(leveldb::Status::OK()));
}

} // namespace
