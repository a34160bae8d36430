#include <primitives/blockbytes.h>

#include <primitives/block.h>
#include <primitives/streams.h>
#include <primitives/transaction.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

Bytes Ser(const CBlock& block)
{
    CDataStream ss(SER_NETWORK, TX_PROTOCOL_VERSION);
    ss << block;
    return Bytes(ss.begin(), ss.end());
}

/** Transactions with and without the outputs' fork fields, several inputs and outputs, and a
 *  script long enough for a three-byte size. */
CBlock SampleBlock()
{
    CBlock block;
    block.nVersion = 0x20000000;
    block.nTime = 1600000000;
    block.nBits = 0x207fffff;
    block.nNonce = 42;
    for (int32_t version : {1, 100, 101, 103}) {
        CMutableTransaction mtx;
        mtx.nVersion = version;
        for (uint32_t n = 0; n < 3; n++) mtx.vin.emplace_back(COutPoint(uint256S("ab"), n), CScript() << OP_4);
        mtx.vout.emplace_back(50, CScript() << OP_TRUE, 7);
        mtx.vout.emplace_back(60, CScript(Bytes(300, 0x51)), 0);
        mtx.vout.back().vReserve = Bytes(40, 0x07);
        mtx.nLockTime = static_cast<uint32_t>(version);
        block.vtx.emplace_back(mtx);
    }
    return block;
}

} // namespace

TEST(BlockBytes, LayoutOfAStoredBlock)
{
    const CBlock block = SampleBlock();
    const Bytes bytes = Ser(block);
    CBlockHead header;
    std::vector<ByteSpan> spans;
    ASSERT_TRUE(ReadBlockLayout(bytes.data(), bytes.size(), header, &spans));
    EXPECT_EQ(header.GetHash(), block.GetHash());
    ASSERT_EQ(spans.size(), block.vtx.size());
    for (size_t i = 0; i < spans.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(TransactionIdAt(bytes.data(), spans[i]), block.vtx[i].GetHash());
        EXPECT_EQ(spans[i].size, block.vtx[i].SerializedSize());
    }
    EXPECT_EQ(spans.back().begin + spans.back().size, bytes.size());
}

TEST(BlockBytes, RefusesWhatTheDeserializerRefuses)
{
    const Bytes good = Ser(SampleBlock());
    CBlockHead header;
    // Cut anywhere, or with a byte left over, it is not one block: every cut, so that each field of
    // each output kind ends short once, in room of just that size, where the address checker sees
    // any read past the end.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        SCOPED_TRACE(cut);
        const Bytes part(good.begin(), good.begin() + cut);
        EXPECT_FALSE(ReadBlockLayout(part.data(), part.size(), header, nullptr));
    }
    Bytes longer = good;
    longer.push_back(0);
    EXPECT_FALSE(ReadBlockLayout(longer.data(), longer.size(), header, nullptr));
    // The transaction count written in three bytes though one would do.
    Bytes wide(good.begin(), good.begin() + 80);
    wide.insert(wide.end(), {0xfd, 0x04, 0x00});
    wide.insert(wide.end(), good.begin() + 81, good.end());
    EXPECT_FALSE(ReadBlockLayout(wide.data(), wide.size(), header, nullptr));
    CDataStream ss(wide, SER_NETWORK, TX_PROTOCOL_VERSION);
    CBlock back;
    EXPECT_THROW(ss >> back, std::ios_base::failure);
    // A forged count far beyond the bytes.
    Bytes forged(good.begin(), good.begin() + 80);
    forged.insert(forged.end(), {0xfe, 0xff, 0xff, 0xff, 0x01});
    std::vector<ByteSpan> spans;
    EXPECT_FALSE(ReadBlockLayout(forged.data(), forged.size(), header, &spans));
}
