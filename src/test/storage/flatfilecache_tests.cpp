#include <storage/flatfilecache.h>

#include <consensus/chainparams.h>
#include <primitives/hash.h>
#include <test/fixtures/environment.h>
#include <test/fixtures/log_capture.h>

#include <cstdint>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

/** A manager with a list of numbers; its clean-up drops the odd ones, so a run is visible. */
struct NumberStore {
    std::vector<int32_t> numbers;
    int nCleanUps = 0;

    SERIALIZE_METHODS(NumberStore, obj) { READWRITE(obj.numbers); }
    std::string ToString() const { return "Numbers: " + std::to_string(numbers.size()); }
    void Clear() { numbers.clear(); }
};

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
    CDataStream s(SER_DISK, NODE_CLIENT_VERSION);
    s << magic;
    s.write(reinterpret_cast<const char*>(messageStart), 4);
    s.write(objectBytes.data(), objectBytes.size());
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
        SelectChainParams("regtest");
        UseDataDir({"-regtest"});
        boost::filesystem::create_directories(GetDataDirectory());
    }
    void TearDown() override
    {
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
    EXPECT_TRUE(NumberCache().Load(store));
    store.numbers = {6, 7};
    EXPECT_TRUE(NumberCache().Dump(store));
    const std::string text = log.Finish();
    EXPECT_NE(text.find("Reading info from numbers.dat...\n"), std::string::npos);
    EXPECT_EQ(CountOccurrences(text, "Missing file numbers.dat, will try to recreate\n"), 2u);
    EXPECT_NE(text.find("Verifying numbers.dat format...\n"), std::string::npos);
    EXPECT_NE(text.find("Writing info to numbers.dat...\n"), std::string::npos);
    EXPECT_NE(text.find("numbers.dat dump finished  "), std::string::npos);

    // A real load runs the clean-up between the two summaries; a dry run does not.
    NumberStore loaded;
    CConsoleLogCapture log2;
    EXPECT_EQ(NumberCache().Read(loaded, true), FlatFileReadResult::Ok);
    EXPECT_EQ(loaded.nCleanUps, 0);
    EXPECT_EQ(loaded.numbers, (std::vector<int32_t>{6, 7}));
    EXPECT_EQ(NumberCache().Read(loaded), FlatFileReadResult::Ok);
    const std::string text2 = log2.Finish();
    EXPECT_EQ(loaded.nCleanUps, 1);
    EXPECT_EQ(loaded.numbers, (std::vector<int32_t>{6}));
    EXPECT_EQ(CountOccurrences(text2, "Read: Cleaning....\n"), 1u);
    EXPECT_NE(text2.find("Loaded info from numbers.dat  "), std::string::npos);
    EXPECT_NE(text2.find("     Numbers: 2\nRead: Cleaning....\n     Numbers: 1\n"), std::string::npos);
}

TEST_F(FlatFileCacheTest, DamagedFilesAreToldApartAndKept)
{
    NumberStore good;
    good.numbers = {8};
    CDataStream object(SER_DISK, NODE_CLIENT_VERSION);
    object << good;
    const std::string valid = Frame("magicNumberCache", Params().MessageStart(), object.str());
    std::string flipped = valid;
    flipped[3] ^= 0x01;
    const std::string cutShort = Frame("magicNumberCache", Params().MessageStart(), std::string("\x05\x01\x00", 3));

    struct Case {
        const char* name;
        std::string content;
        FlatFileReadResult result;
        const char* logged;
        bool fLoadGoesOn;
    };
    const std::vector<Case> cases = {
        {"flipped byte", flipped, FlatFileReadResult::IncorrectHash, "ERROR: Read: Checksum mismatch, data corrupted\n", false},
        {"other kind", Frame("magicGovernanceCache", Params().MessageStart(), object.str()), FlatFileReadResult::IncorrectMagicMessage,
         "ERROR: Read: Invalid magic message\n", false},
        {"test network", Frame("magicNumberCache", Params("test").MessageStart(), object.str()),
         FlatFileReadResult::IncorrectMagicNumber, "ERROR: Read: Invalid network magic number\n", false},
        {"shorter than a checksum", std::string(31, 'x'), FlatFileReadResult::HashReadError, "ERROR: Read: Deserialize or I/O error - ", false},
        {"object cut short", cutShort, FlatFileReadResult::IncorrectFormat, "ERROR: Read: Deserialize or I/O error - ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteWholeFile(FilePath(), c.content);
        NumberStore store;
        store.numbers = {1, 2, 3};
        CConsoleLogCapture log;
        EXPECT_EQ(NumberCache().Read(store, true), c.result);
        EXPECT_EQ(NumberCache().Load(store), c.fLoadGoesOn);
        const std::string text = log.Finish();
        EXPECT_NE(text.find(c.logged), std::string::npos) << text;
        if (c.fLoadGoesOn) {
            // Emptied, and start-up is told to recreate the file.
            EXPECT_TRUE(store.numbers.empty());
            EXPECT_NE(text.find("Error reading numbers.dat: Load: Magic is ok but data has invalid format, will try to recreate\n"),
                      std::string::npos);
        } else {
            EXPECT_NE(text.find("Error reading numbers.dat: Load: File format is unknown or invalid, please fix it manually\n"),
                      std::string::npos);
        }

        // A dump overwrites only the unparseable object; every other damage is left for the user.
        NumberStore fresh;
        fresh.numbers = {10};
        EXPECT_EQ(NumberCache().Dump(fresh), c.fLoadGoesOn);
        if (c.fLoadGoesOn) {
            NumberStore back;
            EXPECT_EQ(NumberCache().Read(back, true), FlatFileReadResult::Ok);
            EXPECT_EQ(back.numbers, (std::vector<int32_t>{10}));
        } else {
            EXPECT_EQ(ReadWholeFile(FilePath()), c.content);
        }
    }
}

TEST_F(FlatFileCacheTest, FailedWriteKeepsOldFileAndDumpSaysSo)
{
    NumberStore store;
    store.numbers = {12};
    ASSERT_TRUE(NumberCache().Dump(store));
    const std::string before = ReadWholeFile(FilePath());

    // A folder where the temporary must go makes the write fail before the old file is touched.
    const boost::filesystem::path tmp = FilePath().string() + ".new";
    boost::filesystem::create_directories(tmp / "blocker");
    store.numbers = {14};
    CConsoleLogCapture log;
    EXPECT_FALSE(NumberCache().Dump(store));
    const std::string text = log.Finish();
    EXPECT_EQ(text.find("dump finished"), std::string::npos);
    EXPECT_NE(text.find("ERROR: Write: Serialize or I/O error - "), std::string::npos);
    EXPECT_NE(text.find("ERROR: Dump: Writing numbers.dat failed"), std::string::npos);
    EXPECT_EQ(ReadWholeFile(FilePath()), before);

    // A stale temporary file (a crash mid-write) is replaced, not written through.
    boost::filesystem::remove_all(tmp);
    WriteWholeFile(tmp, "stale");
    EXPECT_TRUE(NumberCache().Dump(store));
    NumberStore back;
    EXPECT_EQ(NumberCache().Read(back, true), FlatFileReadResult::Ok);
    EXPECT_EQ(back.numbers, (std::vector<int32_t>{14}));
    EXPECT_FALSE(boost::filesystem::exists(tmp));
}

} // namespace
