/*
 * Checks the exact bytes of the stored block index and block file records, and that they read back
 * unchanged. Helpers serialize an object to hex and build one sample record whose numbers sit at
 * encoding boundaries; the tests compare that hex with strings put together by hand. Records are
 * also built from in-memory index entries, to show what is copied and what a block without a
 * parent gets. No database is opened: the data only passes through in-memory streams.
 */
#include <storage/blockrecords.h>

#include <primitives/streams.h>
#include <util/clientversion.h>
#include <util/strencodings.h>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

template <typename T>
std::string Hex(const T& obj, int type = SER_DISK)
{
    CDataStream s(type, NODE_CLIENT_VERSION);
    s << obj;
    return ToHex(s.GetBytes(), false);
}

std::string HashHex(const uint256& h) { return ToHex(std::vector<unsigned char>(h.begin(), h.end()), false); }

uint256 Filled(unsigned char b)
{
    uint256 h;
    for (unsigned char& c : h) c = b;
    return h;
}

CStoredBlockIndex Sample(uint32_t status)
{
    CStoredBlockIndex r;
    r.hashBlock = Filled(0x11);
    r.hashPrevBlock = Filled(0x22);
    r.hashMerkleRoot = Filled(0x33);
    // In the variable-length encoding 807085 becomes b0 a0 2d: its low seven bits are 0x2d, then
    // 6305 - 1 = 6304 leaves 0x20 and 49 - 1 = 48 leaves 0x30, with 0x80 added to the bytes before
    // the last.
    r.nHeight = 807085;
    r.nStatus = status;
    r.nTx = 128;
    r.nFile = 3;
    // 0x7f is the largest value that fits in one byte of that encoding and 0x80 the smallest that
    // takes two (80 00), so the two positions cannot be mixed up unnoticed.
    r.nBlockDataPos = 0x7f;
    r.nUndoDataPos = 0x80;
    r.nVersion = 0x20000000;
    r.nTime = 0x5a000001;
    r.nBits = 0x1d00ffff;
    r.nNonce = 0x01020304;
    return r;
}

} // namespace

TEST(BlockRecordsTest, IndexValueByStatus)
{
    const std::string tail = HashHex(Filled(0x11)) + "00000020" + HashHex(Filled(0x22)) + HashHex(Filled(0x33)) +
                             "0100005a" "ffff001d" "04030201";
    // 112 bytes: 32 for the block's own hash and 80 for the header.
    ASSERT_EQ(tail.size(), 2u * 112);
    // Stream version, height 807085, status, 128 transactions; then file and positions by status.
    const std::string head = "fcde28" "b0a02d";
    struct Case {
        uint32_t status;
        std::string positions;
    };
    const std::vector<Case> cases = {
        {0, ""},
        {BLOCK_HAVE_DATA, "03" "7f"},
        {BLOCK_HAVE_UNDO_DATA, "03" "8000"},
        {BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO_DATA, "03" "7f" "8000"},
        {BLOCK_VALID_TRANSACTIONS, ""},
    };
    for (const Case& c : cases) {
        const CStoredBlockIndex r = Sample(c.status);
        CDataStream s(SER_DISK, NODE_CLIENT_VERSION);
        // A raw byte matches the variable-length form only for values below 128, so a larger
        // status needs another way to build the expected string.
        s << uint8_t(c.status);
        const std::string expected = head + ToHex(s.GetBytes(), false) + "8000" + c.positions + tail;
        EXPECT_EQ(Hex(r), expected) << c.status;

        CDataStream in(SER_DISK, NODE_CLIENT_VERSION);
        in << r;
        CStoredBlockIndex back;
        in >> back;
        EXPECT_TRUE(in.empty());
        EXPECT_EQ(Hex(back), expected) << c.status;
        // Fields the status does not store come back as zero.
        EXPECT_EQ(back.nFile, (c.status & (BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO_DATA)) ? 3 : 0);
        EXPECT_EQ(back.nBlockDataPos, (c.status & BLOCK_HAVE_DATA) ? 0x7fu : 0u);
        EXPECT_EQ(back.nUndoDataPos, (c.status & BLOCK_HAVE_UNDO_DATA) ? 0x80u : 0u);
        EXPECT_EQ(back.nHeight, 807085);
        EXPECT_EQ(back.nTx, 128u);
        EXPECT_EQ(back.hashPrevBlock, Filled(0x22));
    }
    // Hashing leaves the stream version out.
    EXPECT_EQ(Hex(Sample(0), SER_GETHASH), "b0a02d" "00" "8000" + tail);
}

TEST(BlockRecordsTest, HeaderRebuildsFromTheLastBytes)
{
    const CStoredBlockIndex r = Sample(BLOCK_HAVE_DATA);
    const std::string value = Hex(r);
    // The 160 digits are the 80 header bytes, 4 + 32 + 32 + 4 + 4 + 4. They close the record
    // whatever optional positions come before them.
    EXPECT_EQ(value.substr(value.size() - 160), Hex(r.GetBlockHeader()));
}

TEST(BlockRecordsTest, BuiltFromIndexEntries)
{
    const uint256 genesisHash = Filled(0x01), childHash = Filled(0x02);
    CBlockIndex genesis;
    genesis.pBlockHash = &genesisHash;
    genesis.nVersion = 1;
    genesis.nTime = 1500000000;
    CBlockIndex child;
    child.pBlockHash = &childHash;
    child.pprev = &genesis;
    // The plain numbers from here on all differ, so two fields swapped in the copy would fail a
    // check below.
    child.nHeight = 1;
    child.nStatus = BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO_DATA;
    child.nTx = 2;
    child.nFile = 4;
    child.nBlockDataPos = 8;
    child.nUndoDataPos = 9;
    child.nVersion = 5;
    child.hashMerkleRoot = Filled(0x44);
    child.nTime = 6;
    child.nBits = 7;
    child.nNonce = 10;

    const CStoredBlockIndex g(genesis);
    EXPECT_EQ(g.hashBlock, genesisHash);
    EXPECT_TRUE(g.hashPrevBlock.IsNull());
    // Of the 224 digits in the fixed tail, 64 hold the block's own hash and 8 the version; the
    // next 64 are the previous hash, zero for an entry without pprev.
    EXPECT_EQ(Hex(g).substr(Hex(g).size() - 224 + 64 + 8, 64), std::string(64, '0'));

    const CStoredBlockIndex c(child);
    EXPECT_EQ(c.hashBlock, childHash);
    EXPECT_EQ(c.hashPrevBlock, genesisHash);
    EXPECT_EQ(c.nHeight, 1);
    EXPECT_EQ(c.nStatus, uint32_t(BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO_DATA));
    EXPECT_EQ(c.nTx, 2u);
    EXPECT_EQ(c.nFile, 4);
    EXPECT_EQ(c.nBlockDataPos, 8u);
    EXPECT_EQ(c.nUndoDataPos, 9u);
    EXPECT_EQ(c.nVersion, 5);
    EXPECT_EQ(c.hashMerkleRoot, Filled(0x44));
    EXPECT_EQ(c.nTime, 6u);
    EXPECT_EQ(c.nBits, 7u);
    EXPECT_EQ(c.nNonce, 10u);
}

TEST(BlockRecordsTest, FileRecordsAndKeys)
{
    CBlockFileInfo info;
    EXPECT_EQ(Hex(info), "00000000000000");
    info.nBlockCount = 1;
    info.nBlockBytes = 128;
    info.nUndoBytes = 2;
    info.nFirstHeight = 807085;
    info.nLastHeight = 807086;
    info.nFirstTime = 1500000000;
    // 2^32, one more than 32 bits can hold: a narrowing on the way would bring it back as 0.
    info.nLastTime = 0x100000000ULL;
    const std::string hex = Hex(info);
    EXPECT_EQ(hex, "01" "8000" "02" "b0a02d" "b0a02e" "84ca9fdd00" "8efefeff00");
    CDataStream s(SER_DISK, NODE_CLIENT_VERSION);
    s << info;
    CBlockFileInfo back;
    s >> back;
    EXPECT_EQ(Hex(back), hex);
    EXPECT_EQ(back.nLastTime, 0x100000000ULL);
    EXPECT_EQ(info.ToString(), "CBlockFileInfo(blocks=1, size=128, heights=807085...807086, time=2017-07-14...2106-02-07)");
    info.Clear();
    EXPECT_EQ(Hex(info), "00000000000000");

    EXPECT_EQ(Hex(std::make_pair(DB_BLOCK_FILES, int32_t(1))), "6601000000");
    EXPECT_EQ(Hex(DB_LAST_BLOCK), "6c");
    EXPECT_EQ(Hex(int32_t(7)), "07000000");
    EXPECT_EQ(Hex(std::make_pair(DB_BLOCK_INDEX, Filled(0xab))), "62" + HashHex(Filled(0xab)));
}
