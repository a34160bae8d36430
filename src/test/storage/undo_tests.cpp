/*
 * Checks the stored form of undo data, from a single spent input up to a whole block. Input
 * records are compared with hand-written hex and read back. Block records are checked for their
 * computed size, for giving the same bytes to a hash stream as to disk, and for a round trip
 * through memory and through a real file. Output() and Hex() supply the sample outputs and the
 * readable form.
 */
#include <storage/undo.h>

#include <primitives/streams.h>
#include <util/clientversion.h>
#include <util/strencodings.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr int HASH_VERSION = 70210;

// Gives a three-byte script of one repeated value, so outputs made with different fill bytes
// cannot be mistaken for each other.
CTxOut Output(CAmount value, uint8_t fill)
{
    return CTxOut(value, CScript(std::vector<unsigned char>(3, fill)));
}

std::string Hex(const CDataStream& s) { return ToHex(s.GetBytes(), false); }

} // namespace

TEST(UndoTest, InputRecordForms)
{
    struct Case {
        const char* name;
        CInputUndo undo;
        std::string head; // height code and version
    };
    // The height code is twice the height plus one for a coinbase: 5 gives 11 (0b) and 64 gives
    // 128, which as a variable-length number takes two bytes, 80 00. At height 0 no version
    // follows, so the 9 in the last case is not stored.
    const std::vector<Case> cases = {
        {"no transaction data", CInputUndo(Output(1, 0xaa)), "00"},
        {"coinbase at height 5", CInputUndo(Output(1, 0xaa), true, 5, 103), "0b" "67"},
        {"plain at height 64", CInputUndo(Output(1, 0xaa), false, 64, 1), "8000" "01"},
        {"coinbase flag alone", CInputUndo(Output(1, 0xaa), true, 0, 9), "01"},
    };
    // Amount 1, a raw 3-byte script, unlock height 0 and the reserve "vesk".
    const std::string out = "01" "09" "aaaaaa" "0000000000000000" "04" "7665736b";
    for (const Case& c : cases) {
        CDataStream s(SER_DISK, NODE_CLIENT_VERSION);
        s << c.undo;
        EXPECT_EQ(Hex(s), c.head + out) << c.name;
        CInputUndo back;
        // A leftover value that the read must overwrite, even when the record holds no version.
        back.nTxVersion = 77;
        s >> back;
        EXPECT_TRUE(s.empty());
        EXPECT_EQ(back.fCoinbaseTx, c.undo.fCoinbaseTx) << c.name;
        EXPECT_EQ(back.nTxHeight, c.undo.nTxHeight) << c.name;
        // Without a height there is no version to read.
        EXPECT_EQ(back.nTxVersion, c.undo.nTxHeight ? c.undo.nTxVersion : 0) << c.name;
        EXPECT_EQ(back.outSpent, c.undo.outSpent) << c.name;
    }
}

TEST(UndoTest, BlockRecordRoundTripAndSize)
{
    CBlockUndoData block;
    block.vTxUndo.resize(2);
    // One input with height and version and one without, so the reader has to find the second
    // record after a first of another length.
    block.vTxUndo[0].vInputUndo = {CInputUndo(Output(5000000000LL, 1), true, 100, 103), CInputUndo(Output(7, 2))};
    block.vTxUndo[1].vInputUndo = {CInputUndo(Output(9, 3), false, 807085, 101)};
    // Sets the unlock height and the reserve to values of their own, so that the round trip below
    // covers them too.
    block.vTxUndo[1].vInputUndo[0].outSpent.nUnlockedHeight = 5;
    block.vTxUndo[1].vInputUndo[0].outSpent.vReserve = {9, 9};

    CDataStream s(SER_DISK, NODE_CLIENT_VERSION);
    s << block;
    EXPECT_EQ(GetBlockUndoSerializeSize(block, SER_DISK, NODE_CLIENT_VERSION), s.size());
    // Two transactions, then two inputs in the first of them.
    EXPECT_EQ(Hex(s).substr(0, 4), "0202");

    // The checksum hashes the same bytes as the disk form.
    CHashStream h(SER_GETHASH, HASH_VERSION);
    h << block;
    const std::vector<unsigned char> bytes = s.GetBytes();
    CHashStream direct(SER_GETHASH, HASH_VERSION);
    // Feeds the bytes in raw, without a size in front, as a size would change the hash.
    direct.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    EXPECT_EQ(h.GetHash(), direct.GetHash());

    CBlockUndoData back;
    s >> back;
    ASSERT_EQ(back.vTxUndo.size(), 2u);
    ASSERT_EQ(back.vTxUndo[0].vInputUndo.size(), 2u);
    ASSERT_EQ(back.vTxUndo[1].vInputUndo.size(), 1u);
    EXPECT_EQ(back.vTxUndo[0].vInputUndo[0].outSpent, block.vTxUndo[0].vInputUndo[0].outSpent);
    EXPECT_EQ(back.vTxUndo[0].vInputUndo[0].nTxHeight, 100u);
    EXPECT_TRUE(back.vTxUndo[0].vInputUndo[0].fCoinbaseTx);
    EXPECT_EQ(back.vTxUndo[1].vInputUndo[0].outSpent, block.vTxUndo[1].vInputUndo[0].outSpent);
    EXPECT_EQ(back.vTxUndo[1].vInputUndo[0].nTxVersion, 101);
}

TEST(UndoTest, FileStreams)
{
    CBlockUndoData block;
    block.vTxUndo.resize(1);
    block.vTxUndo[0].vInputUndo = {CInputUndo(Output(3, 4), false, 2, 103)};
    {
        CAutoFile file(std::tmpfile(), SER_DISK, NODE_CLIENT_VERSION);
        ASSERT_FALSE(file.IsNull());
        file << block;
        // Reading starts at the current position, which is the end of the file after the write.
        std::rewind(file.Get());
        CBlockUndoData back;
        file >> back;
        ASSERT_EQ(back.vTxUndo.size(), 1u);
        EXPECT_EQ(back.vTxUndo[0].vInputUndo[0].outSpent, block.vTxUndo[0].vInputUndo[0].outSpent);
    }
    CAutoFile none(nullptr, SER_DISK, NODE_CLIENT_VERSION);
    try {
        none << block;
        // Reached if the stream accepts a null file handle without throwing.
        ADD_FAILURE();
    } catch (const std::ios_base::failure& e) {
        EXPECT_EQ(std::string(e.what()), "CAutoFile::operator<<: file handle is NULL");
    }
}
