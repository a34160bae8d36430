/*
 * Checks how LoadExternalBlockFile reads framed block records from a file on disk, both as an
 * outside import and as a reindex of the node's own block file. Each test builds blocks on the
 * genesis block, lays their bytes out in a RecordFile in a chosen order, and passes the opened
 * file to the loader. Results are judged from the return value, the captured log text and the
 * block index. The reindex tests also depend on the global g_fReindexing, which StartReindex sets
 * and the test clears once loading is done.
 */
#include <node/blockimport.h>

#include <node/activation.h>
#include <node/blockstorage.h>
#include <primitives/streams.h>
#include <test/fixtures/chainstate_fixture.h>
#include <test/fixtures/log_capture.h>
#include <util/clientversion.h>
#include <util/datadir.h>

#include <cstdio>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

namespace {

typedef TestChainBuilder::Entry Entry;

/** A file of framed records, written piece by piece. */
class RecordFile
{
public:
    void Block(const CBlock& block)
    {
        CDataStream stream(SER_DISK, NODE_CLIENT_VERSION);
        stream << block;
        // The size field counts the serialized block alone, not the eight bytes of message start
        // and size before it.
        Frame(static_cast<uint32_t>(stream.size()));
        m_bytes.append(stream.begin(), stream.end());
    }
    /** A frame whose size field says nSize, followed by that many (or at most 200) filler bytes. */
    void BadFrame(uint32_t nSize)
    {
        // The field keeps the full nSize even when the filler is cut to 200 bytes, so a huge
        // claimed size costs little disk space, and a reader that skipped ahead by that size would
        // run past the records that follow.
        Frame(nSize);
        m_bytes.append(std::min<uint32_t>(nSize, 200), '\x07');
    }
    void Raw(const std::string& bytes) { m_bytes += bytes; }
    /** Written and opened for reading. */
    FILE* Open(const boost::filesystem::path& path) const
    {
        FILE* out = std::fopen(path.string().c_str(), "wb");
        std::fwrite(m_bytes.data(), 1, m_bytes.size(), out);
        std::fclose(out);
        return std::fopen(path.string().c_str(), "rb");
    }

private:
    void Frame(uint32_t nSize)
    {
        m_bytes.append(reinterpret_cast<const char*>(Params().MessageStart()), 4);
        // Least significant byte first: a size of 300 (0x12C) is stored as 2C 01 00 00.
        for (int i = 0; i < 4; i++) m_bytes.push_back(static_cast<char>(nSize >> (8 * i)));
    }
    std::string m_bytes;
};

class BlockImportTest : public ChainStateFixture
{
protected:
    // Returns n blocks in parent-to-child order without the genesis block, so chain[0] has height
    // 1 and chain[i] has height i + 1. The blocks are built only; the index does not know them
    // until a file holding them is loaded.
    std::vector<const Entry*> Chain(int n)
    {
        std::vector<const Entry*> blocks;
        const Entry* parent = m_builder->Genesis();
        for (int i = 0; i < n; i++) blocks.push_back(parent = m_builder->Extend(parent));
        return blocks;
    }
    boost::filesystem::path External() const { return GetDataDirectory() / "external.dat"; }
    /** An empty index in reindex mode, and the path of its first block file, removed for the test to write. */
    boost::filesystem::path StartReindex()
    {
        ClearBlockIndex();
        CloseDatabases();
        OpenDatabases();
        g_fReindexing = true;
        EXPECT_TRUE(InitBlockIndex(Params()));
        const boost::filesystem::path blk = GetDataDirectory() / "blocks" / "blk00000.dat";
        boost::filesystem::remove(blk);
        return blk;
    }
    static bool Activate()
    {
        CValidationState state;
        return ActivateBestChain(state, Params());
    }
};

TEST_F(BlockImportTest, ImportsEveryRecordAndSkipsImplausibleFrames)
{
    const std::vector<const Entry*> chain = Chain(4);
    RecordFile file;
    file.Raw("garbage before the first record");
    file.Block(chain[0]->block);
    // This size and the one below lie one step outside the accepted range at either end, each with
    // a good record right after it that must still be found.
    file.BadFrame(MIN_IMPORT_BLOCK_SIZE - 1);
    file.Block(chain[1]->block);
    file.BadFrame(MAX_IMPORT_BLOCK_SIZE + 1);
    file.Block(chain[2]->block);
    file.Block(chain[3]->block);
    // Space reserved ahead and never written.
    file.Raw(std::string(5000, '\0'));

    CConsoleLogCapture log;
    EXPECT_TRUE(LoadExternalBlockFile(Params(), file.Open(External())));
    const std::string text = log.Finish();
    EXPECT_EQ(CountOccurrences(text, "Loaded 4 blocks from external file in "), 1u) << text;
    // No decode error may appear: the bad frames have to be turned away by their size, not by
    // trying to read a block from them.
    EXPECT_EQ(text.find("Deserialize or I/O error"), std::string::npos) << text;
    EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;

    // Loading and moving the tip are checked separately, so the tip is compared only after the
    // best chain has been activated.
    ASSERT_TRUE(Activate());
    EXPECT_EQ(Tip(), Known(chain[3]));
    // Imported from outside, the blocks now lie in the node's own block file.
    LockGuard<RecursiveMutex> lock(g_chainLock);
    EXPECT_EQ(Known(chain[3])->nFile, 0);
}

TEST_F(BlockImportTest, AnEmptyFileLoadsNothingQuietly)
{
    CConsoleLogCapture log;
    // With no block loaded the result is false, and the log stays empty, without even a "Loaded 0
    // blocks" line.
    EXPECT_FALSE(LoadExternalBlockFile(Params(), RecordFile().Open(External())));
    EXPECT_EQ(log.Finish(), "");
}

TEST_F(BlockImportTest, AnUndecodableRecordIsSkippedAndTheNextFound)
{
    const std::vector<const Entry*> chain = Chain(2);
    RecordFile file;
    file.Block(chain[0]->block);
    // A plausible size over bytes that are no block, the message start hidden in them.
    std::string junk(120, '\x01');
    junk.replace(40, 4, reinterpret_cast<const char*>(Params().MessageStart()), 4);
    // 0x78 is 120, the length of junk, so the frame is consistent and only decoding can fail. The
    // explicit length 4 keeps the zero bytes, at which a plain C string would end.
    file.Raw(std::string(reinterpret_cast<const char*>(Params().MessageStart()), 4) + std::string("\x78\x00\x00\x00", 4) + junk);
    file.Block(chain[1]->block);

    CConsoleLogCapture log;
    EXPECT_TRUE(LoadExternalBlockFile(Params(), file.Open(External())));
    const std::string text = log.Finish();
    EXPECT_NE(text.find("LoadExternalBlockFile: Deserialize or I/O error - "), std::string::npos) << text;
    // chain[1] is counted only if the search for a message start recovers after the failed record,
    // despite the false start 40 bytes into the junk.
    EXPECT_EQ(CountOccurrences(text, "Loaded 2 blocks from external file in "), 1u) << text;
}

TEST_F(BlockImportTest, OutOfOrderChildrenWaitForTheirParentOnlyDuringAReindex)
{
    const std::vector<const Entry*> chain = Chain(3);
    RecordFile file;
    file.Block(chain[0]->block);
    file.Block(chain[2]->block);
    file.Block(chain[1]->block);

    {
        // From a -loadblock file the early child is skipped and forgotten.
        CConsoleLogCapture log({"reindex"});
        // No position is passed, which marks the file as an outside one. chain[2] comes before its
        // parent chain[1] and is not taken up again when chain[1] arrives.
        EXPECT_TRUE(LoadExternalBlockFile(Params(), file.Open(External())));
        const std::string text = log.Finish();
        EXPECT_NE(text.find("Out of order block " + chain[2]->hash.ToString()), std::string::npos) << text;
        EXPECT_EQ(text.find("Processing out of order child"), std::string::npos) << text;
        EXPECT_EQ(Known(chain[2]), nullptr);
    }

    // A reindex reads the node's own block file, where the blocks lie already.
    const boost::filesystem::path blk = StartReindex();
    RecordFile own;
    own.Block(Params().GenesisBlock());
    own.Block(chain[0]->block);
    own.Block(chain[2]->block);
    own.Block(chain[1]->block);
    // File 0, offset 0 matches blk00000.dat, the file StartReindex returned.
    CBlockDiskPosition pos(0, 0);
    CConsoleLogCapture log({"reindex"});
    EXPECT_TRUE(LoadExternalBlockFile(Params(), own.Open(blk), &pos));
    const std::string text = log.Finish();
    EXPECT_NE(text.find("LoadExternalBlockFile: Processing out of order child " + chain[2]->hash.ToString() + " of " +
                        chain[1]->hash.ToString()),
              std::string::npos)
        << text;
    // The four are the genesis block, chain[0], chain[1] and the delayed chain[2], which must be
    // counted once although it was met before its parent.
    EXPECT_EQ(CountOccurrences(text, "Loaded 4 blocks from external file in "), 1u) << text;
    g_fReindexing = false;
    ASSERT_TRUE(Activate());
    EXPECT_EQ(Tip(), Known(chain[2]));
}

TEST_F(BlockImportTest, AReindexCountsEveryRecordItReadSoNewBlocksGoAfterThem)
{
    const std::vector<const Entry*> chain = Chain(3);
    const boost::filesystem::path blk = StartReindex();
    // The last record is a block whose parent the file never holds: it is read, not taken.
    RecordFile own;
    own.Block(Params().GenesisBlock());
    own.Block(chain[0]->block);
    own.Block(chain[2]->block);
    CBlockDiskPosition pos(0, 0);
    EXPECT_TRUE(LoadExternalBlockFile(Params(), own.Open(blk), &pos));
    g_fReindexing = false;
    EXPECT_EQ(Known(chain[2]), nullptr);
    // The size covers the record of chain[2] too, although that block never entered the index.
    const uint64_t nFileSize = boost::filesystem::file_size(blk);

    CValidationState state;
    CBlockDiskPosition next;
    // Asks for room for a 1000-byte block at height 2, the height of the absent chain[1]. The
    // position must be at or past the end of the file, so going by the indexed blocks alone would
    // give an offset inside the last record.
    ASSERT_TRUE(FindBlockPos(state, next, 1000, 2, chain[1]->block.GetBlockTime()));
    EXPECT_EQ(next.nFile, 0);
    EXPECT_GE(next.nPos, nFileSize) << "a new block would be written over a stored record";
}

} // namespace
