/*
 * Checks the on-disk life of a small object: framing, writing, reading, dry reads, clean-up, and
 * what happens when the file is missing, damaged or cannot be written. Each test goes through
 * NumberCache(), which builds a new cache per call, so the file in the regtest data directory is
 * what links one call to the next. Expected bytes are built separately by Frame(), which also
 * makes files with a right checksum but a wrong magic, network or object. Log text and message
 * boxes are captured to see which path a load or dump took. Tests that look at aside names fix the
 * clock first, because the time is part of the name.
 */
#include <storage/flatfilecache.h>

#include <consensus/chainparams.h>
#include <primitives/hash.h>
#include <test/fixtures/environment.h>
#include <test/fixtures/log_capture.h>
#include <util/files.h>
#include <util/time.h>
#include <util/ui_interface.h>

#include <cstdint>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

/** A manager with a list of numbers; its clean-up drops the odd ones, so a run is visible. */
struct NumberStore {
    std::vector<int32_t> numbers;
    // Not serialized, so it counts the clean-up runs on this very object and survives a read that
    // replaces the numbers.
    int nCleanUps = 0;

    SERIALIZE_METHODS(NumberStore, obj) { READWRITE(obj.numbers); }
    // The cache logs this text as its summary, so the number in it shows the list size before and
    // after a clean-up.
    std::string ToString() const { return "Numbers: " + std::to_string(numbers.size()); }
    void Clear() { numbers.clear(); }
};

// A new cache per call holds no state from an earlier one. The callback keeps the even numbers,
// for example {6, 7} becomes {6}, and counts its run even when it drops nothing.
CFlatFileCache<NumberStore> NumberCache()
{
    return CFlatFileCache<NumberStore>("numbers.dat", "magicNumberCache", [](NumberStore& store) {
        store.nCleanUps++;
        std::vector<int32_t> even;
        for (int32_t n : store.numbers)
            if (n % 2 == 0) even.push_back(n);
        store.numbers = even;
    });
}

/** Frames arbitrary object bytes as the cache would, with a correct checksum. */
std::string Frame(const std::string& magic, const unsigned char* messageStart, const std::string& objectBytes)
{
    // The magic text goes in with its size byte, the network bytes and the object raw. For
    // "magicNumberCache" that is 1 + 16 bytes, then 4, then the object, then a 32-byte hash.
    CDataStream s(SER_DISK, NODE_CLIENT_VERSION);
    s << magic;
    s.write(reinterpret_cast<const char*>(messageStart), 4);
    s.write(objectBytes.data(), objectBytes.size());
    // The hash covers everything before it, so it has to be taken before it is appended to the
    // same stream.
    const uint256 hash = DoubleSha256(s.begin(), s.end());
    s << hash;
    return s.str();
}

class FlatFileCacheTest : public UtilEnvironmentTest
{
protected:
    void SetUp() override
    {
        UtilEnvironmentTest::SetUp();
        // The chain and the data directory are set before the directory is created, since
        // GetDataDirectory() has to name the place that FilePath() will use.
        SelectChainParams("regtest");
        UseDataDir({"-regtest"});
        boost::filesystem::create_directories(GetDataDirectory());
    }
    void TearDown() override
    {
        // Goes back to the main chain so that the regtest choice does not carry over into tests
        // that run later in the same process.
        SelectChainParams("main");
        UtilEnvironmentTest::TearDown();
    }
    boost::filesystem::path FilePath() const { return GetDataDirectory() / "numbers.dat"; }
};

TEST_F(FlatFileCacheTest, LayoutIsMagicNetworkObjectChecksum)
{
    NumberStore store;
    store.numbers = {2, 4};
    ASSERT_TRUE(NumberCache().Write(store));
    const std::string bytes = ReadWholeFile(FilePath());
    // Serializes the object apart from the cache. {2, 4} takes 9 bytes, one for the count and four
    // per number, so the whole file is 17 + 4 + 9 + 32 = 62 bytes.
    CDataStream object(SER_DISK, NODE_CLIENT_VERSION);
    object << store;
    EXPECT_EQ(bytes, Frame("magicNumberCache", Params().MessageStart(), object.str()));
    // The file holds the state of one manager only: its owner alone may read it.
    struct stat st;
    ASSERT_EQ(0, ::stat(FilePath().string().c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777u);
    EXPECT_FALSE(boost::filesystem::exists(FilePath().string() + ".new"));
}

TEST_F(FlatFileCacheTest, MissingFileLoadsEmptyAndDumpCreatesIt)
{
    NumberStore store;
    CConsoleLogCapture log;
    // A missing file is no failure: Load returns true and leaves the object empty.
    EXPECT_TRUE(NumberCache().Load(store));
    store.numbers = {6, 7};
    EXPECT_TRUE(NumberCache().Dump(store));
    const std::string text = log.Finish();
    EXPECT_NE(text.find("Reading info from numbers.dat...\n"), std::string::npos);
    // One line comes from Load and one from Dump, which examines the existing file before it
    // writes the new one.
    EXPECT_EQ(CountOccurrences(text, "Missing file numbers.dat, will try to recreate\n"), 2u);
    EXPECT_NE(text.find("Verifying numbers.dat format...\n"), std::string::npos);
    EXPECT_NE(text.find("Writing info to numbers.dat...\n"), std::string::npos);
    EXPECT_NE(text.find("numbers.dat dump finished  "), std::string::npos);

    // A real load runs the clean-up between the two summaries; a dry run does not.
    NumberStore loaded;
    CConsoleLogCapture log2;
    // The dry run does fill the object. The odd 7 is still there afterwards because the clean-up
    // was skipped.
    EXPECT_EQ(NumberCache().Read(loaded, true), FlatFileReadResult::Ok);
    EXPECT_EQ(loaded.nCleanUps, 0);
    EXPECT_EQ(loaded.numbers, (std::vector<int32_t>{6, 7}));
    // Reads into the same object again: the list is replaced by {6, 7} from the file, then cleaned
    // to {6}.
    EXPECT_EQ(NumberCache().Read(loaded), FlatFileReadResult::Ok);
    const std::string text2 = log2.Finish();
    EXPECT_EQ(loaded.nCleanUps, 1);
    EXPECT_EQ(loaded.numbers, (std::vector<int32_t>{6}));
    // The captured text spans both reads, so a count of one also proves that the dry run did not
    // announce a clean-up.
    EXPECT_EQ(CountOccurrences(text2, "Read: Cleaning....\n"), 1u);
    EXPECT_NE(text2.find("Loaded info from numbers.dat  "), std::string::npos);
    EXPECT_NE(text2.find("     Numbers: 2\nRead: Cleaning....\n     Numbers: 1\n"), std::string::npos);
}

TEST_F(FlatFileCacheTest, DamagedFilesAreMovedAsideAndTheLoadGoesOnEmpty)
{
    NumberStore good;
    good.numbers = {8, 10, 12, 14};
    CDataStream object(SER_DISK, NODE_CLIENT_VERSION);
    object << good;
    const std::string valid = Frame("magicNumberCache", Params().MessageStart(), object.str());
    std::string flipped = valid;
    // Byte 0 is the size of the magic, so byte 3 is the 'g' of its text. The expected result is
    // still a checksum error, which pins the order: the checksum is tested before the magic is
    // compared.
    flipped[3] ^= 0x01;
    // The object claims five numbers but has two bytes after the count, so reading the first
    // number runs out of data. The checksum is right, so the failure can come from the object
    // alone.
    const std::string cutShort = Frame("magicNumberCache", Params().MessageStart(), std::string("\x05\x01\x00", 3));

    struct Case {
        const char* name;
        std::string content;
        FlatFileReadResult result;
        const char* logged;
    };
    // The valid file is 70 bytes. Half of it, 35, still has room for a 32-byte checksum, which
    // then does not match, while an empty file has none to read and gives HashReadError. The cases
    // for another kind and another network carry correct checksums, so they get past that test and
    // fail at the magic or the network bytes.
    const std::vector<Case> cases = {
        {"flipped byte", flipped, FlatFileReadResult::IncorrectHash, "ERROR: Read: Checksum mismatch, data corrupted\n"},
        {"half the file", valid.substr(0, valid.size() / 2), FlatFileReadResult::IncorrectHash,
         "ERROR: Read: Checksum mismatch, data corrupted\n"},
        {"empty file", "", FlatFileReadResult::HashReadError, "ERROR: Read: Deserialize or I/O error - end of file\n"},
        {"garbage", std::string(200, '\x5a'), FlatFileReadResult::IncorrectHash, "ERROR: Read: Checksum mismatch, data corrupted\n"},
        {"other kind", Frame("magicGovernanceCache", Params().MessageStart(), object.str()), FlatFileReadResult::IncorrectMagicMessage,
         "ERROR: Read: Invalid magic message\n"},
        {"test network", Frame("magicNumberCache", Params("test").MessageStart(), object.str()),
         FlatFileReadResult::IncorrectMagicNumber, "ERROR: Read: Invalid network magic number\n"},
        {"object cut short", cutShort, FlatFileReadResult::IncorrectFormat, "ERROR: Read: Deserialize or I/O error - "},
    };
    // The aside name contains the current time, so the clock is fixed to make that name
    // predictable.
    SetMockedTime(1700000000);
    const boost::filesystem::path aside = FilePath().string() + ".1700000000.bad";
    std::vector<std::string> boxes;
    // The handler writes to boxes by reference. The scoped connection is declared after it and so
    // is cut before boxes is destroyed.
    boost::signals2::scoped_connection box = g_clientNotifier.ShowMessageBox.connect(
        [&](const std::string& message, const std::string&, unsigned int style) {
            EXPECT_EQ(style, static_cast<unsigned int>(ClientNotifier::MSG_WARNING));
            boxes.push_back(message);
            return false;
        });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        // An aside file left by the previous case would take the name, and this case's file would
        // then go to a numbered name instead.
        boost::filesystem::remove(aside);
        WriteWholeFile(FilePath(), c.content);
        NumberStore store;
        // Starts with numbers in the object, so the empty list checked below proves that a failed
        // load clears old content.
        store.numbers = {1, 2, 3};
        CConsoleLogCapture log;
        // A dry read reports the damage but leaves the file where it is. Load right after it must
        // still find the same bytes to act on.
        EXPECT_EQ(NumberCache().Read(store, true), c.result);
        EXPECT_TRUE(NumberCache().Load(store));
        const std::string text = log.Finish();
        EXPECT_NE(text.find(c.logged), std::string::npos) << text;
        EXPECT_TRUE(store.numbers.empty());
        // The clean-up belongs to a successful load; with nothing loaded it must not run.
        EXPECT_EQ(store.nCleanUps, 0);
        if (c.result == FlatFileReadResult::IncorrectFormat) {
            // The frame is sound, only the object is of an older form: rewritten at shutdown, no one told.
            EXPECT_NE(text.find("Error reading numbers.dat: Load: Magic is ok but data has invalid format, will try to recreate\n"),
                      std::string::npos);
            // With a sound frame the file stays in place, byte for byte, until the next dump
            // overwrites it.
            EXPECT_EQ(ReadWholeFile(FilePath()), c.content);
            EXPECT_FALSE(boost::filesystem::exists(aside));
            EXPECT_TRUE(boxes.empty());
        } else {
            EXPECT_NE(text.find("Error reading numbers.dat: Load: File format is unknown or invalid, moving it aside\n"),
                      std::string::npos);
            EXPECT_FALSE(boost::filesystem::exists(FilePath()));
            EXPECT_EQ(ReadWholeFile(aside), c.content);
            // Exactly one box per damaged file. This is an ASSERT because the next lines index
            // boxes[0].
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].find(FilePath().string() + " was damaged"), std::string::npos) << boxes[0];
            EXPECT_NE(boxes[0].find("moved to " + aside.string()), std::string::npos) << boxes[0];
        }

        // Whatever it was, the shutdown writes the manager's own file.
        NumberStore fresh;
        fresh.numbers = {10};
        // Dump has to succeed from both states left by Load: no file at all after a move, or a
        // file whose object does not parse.
        EXPECT_TRUE(NumberCache().Dump(fresh));
        NumberStore back;
        EXPECT_EQ(NumberCache().Read(back, true), FlatFileReadResult::Ok);
        EXPECT_EQ(back.numbers, (std::vector<int32_t>{10}));
    }

    // A file that cannot be moved aside is the one case that still stops the start: here its
    // aside name is one longer than a file name may be.
    const std::string longName(255 - std::string(".dat").size(), 'n');
    // No clean-up callback is given here; the cache can be built without one.
    const CFlatFileCache<NumberStore> longCache(longName + ".dat", "magicNumberCache");
    WriteWholeFile(longCache.GetPath(), flipped);
    NumberStore store;
    CConsoleLogCapture log;
    // Load returns false because going on would let the shutdown's dump meet a damaged file that
    // is still in place.
    EXPECT_FALSE(longCache.Load(store));
    EXPECT_NE(log.Finish().find("ERROR: Load: cannot move " + longCache.GetPath().string() + " to " +
                                longCache.GetPath().string() + ".1700000000.bad"),
              std::string::npos);
    // The failed move must leave the damaged file complete under its own name.
    EXPECT_EQ(ReadWholeFile(longCache.GetPath()), flipped);
    SetMockedTime(0);
}

TEST_F(FlatFileCacheTest, DamageWithinOneSecondKeepsEveryCopyAside)
{
    SetMockedTime(1700000000);
    // All moves in this test share one second, so the names differ in the counter alone: ".bad"
    // first, then ".1.bad", ".2.bad" and so on.
    const std::string stem = FilePath().string() + ".1700000000";
    // Whatever sits under a taken name, file, folder or link, is left as it was.
    boost::filesystem::create_directories(stem + ".2.bad");
    // The link points at nothing. A test that follows links would call this name free, so the
    // search for a free name has to look at the link itself.
    boost::filesystem::create_symlink("nowhere", stem + ".3.bad");
    // Numbers 2 and 3 are taken by the folder and the link, so the third damaged file skips to 4
    // and the fourth gets 5.
    const std::vector<std::string> expected = {stem + ".bad", stem + ".1.bad", stem + ".4.bad", stem + ".5.bad"};
    std::vector<std::string> boxes;
    boost::signals2::scoped_connection box = g_clientNotifier.ShowMessageBox.connect(
        [&](const std::string& message, const std::string&, unsigned int) {
            boxes.push_back(message);
            return false;
        });
    for (size_t i = 0; i < expected.size(); i++) {
        SCOPED_TRACE(expected[i]);
        // Length and letter differ in each round, 40 times 'a', then 41 times 'b', so a copy
        // overwritten by another can be told apart.
        const std::string damaged(40 + i, static_cast<char>('a' + i));
        WriteWholeFile(FilePath(), damaged);
        NumberStore store;
        EXPECT_TRUE(NumberCache().Load(store));
        EXPECT_FALSE(boost::filesystem::exists(FilePath()));
        EXPECT_EQ(ReadWholeFile(expected[i]), damaged);
        // The boxes are not cleared between rounds, so box i belongs to round i.
        ASSERT_EQ(boxes.size(), i + 1);
        EXPECT_NE(boxes[i].find("moved to " + expected[i] + ";"), std::string::npos) << boxes[i];
    }
    // Looks at every copy again once all moves are done, to catch a later move that replaced an
    // earlier copy.
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(ReadWholeFile(expected[i]), std::string(40 + i, static_cast<char>('a' + i)));
    }
    EXPECT_TRUE(boost::filesystem::is_directory(stem + ".2.bad"));
    // is_symlink looks at the link itself; exists() would report false because the target is
    // missing.
    EXPECT_TRUE(boost::filesystem::is_symlink(stem + ".3.bad"));
    SetMockedTime(0);
}

TEST_F(FlatFileCacheTest, CheckMovesDamageAsideWithoutTakingTheObject)
{
    NumberStore store;
    store.numbers = {2, 3};
    ASSERT_TRUE(NumberCache().Write(store));
    const std::string good = ReadWholeFile(FilePath());
    // Check takes no object. On a good file it returns true and must not rewrite it.
    EXPECT_TRUE(NumberCache().Check());
    EXPECT_EQ(ReadWholeFile(FilePath()), good);

    SetMockedTime(1700000000);
    std::string flipped = good;
    // Byte 5 is the 'c' that ends "magic" in the magic text, so the stored checksum no longer
    // fits.
    flipped[5] ^= 0x01;
    WriteWholeFile(FilePath(), flipped);
    size_t nBoxes = 0;
    boost::signals2::scoped_connection box = g_clientNotifier.ShowMessageBox.connect(
        [&](const std::string&, const std::string&, unsigned int) {
            nBoxes++;
            return false;
        });
    // Damage also returns true, since the file could be moved aside; false would mean that it is
    // still in the way.
    EXPECT_TRUE(NumberCache().Check());
    EXPECT_EQ(nBoxes, 1u);
    EXPECT_FALSE(boost::filesystem::exists(FilePath()));
    EXPECT_EQ(ReadWholeFile(FilePath().string() + ".1700000000.bad"), flipped);
    // So the shutdown's write goes through instead of refusing every time.
    EXPECT_TRUE(NumberCache().Dump(store));
    SetMockedTime(0);
}

TEST_F(FlatFileCacheTest, FailedWriteKeepsOldFileAndDumpSaysSo)
{
    NumberStore store;
    store.numbers = {12};
    ASSERT_TRUE(NumberCache().Dump(store));
    const std::string before = ReadWholeFile(FilePath());

    // A write that fails (the file size limit, above what the captured log takes) fails the dump
    // before the old file is touched.
    store.numbers.assign(4096, 14);
    CConsoleLogCapture log;
    // Starts as true so that the later check for false proves the dump ran and failed.
    bool fDumped = true;
    ASSERT_TRUE(WithFileSizeLimit(4096, [&] { fDumped = NumberCache().Dump(store); }));
    EXPECT_FALSE(fDumped);
    const std::string text = log.Finish();
    EXPECT_EQ(text.find("dump finished"), std::string::npos);
    EXPECT_NE(text.find("ERROR: Write: Serialize or I/O error - "), std::string::npos);
    EXPECT_NE(text.find("ERROR: Dump: Writing numbers.dat failed"), std::string::npos);
    // The new content goes to a temporary file first, so a write that breaks off leaves the old
    // {12} file intact.
    EXPECT_EQ(ReadWholeFile(FilePath()), before);

    // A stale temporary file (a crash mid-write) is removed, not written through.
    const boost::filesystem::path tmp = ReplacementFile::TempName(FilePath(), 5);
    WriteWholeFile(tmp, "stale");
    // The same large object now goes through, as the size limit applied to the earlier call alone.
    EXPECT_TRUE(NumberCache().Dump(store));
    NumberStore back;
    EXPECT_EQ(NumberCache().Read(back, true), FlatFileReadResult::Ok);
    EXPECT_EQ(back.numbers, std::vector<int32_t>(4096, 14));
    EXPECT_FALSE(boost::filesystem::exists(tmp));
}

} // namespace
