/*
 * Compares serialized bytes, hashes and printed text of headers and blocks with values worked out
 * separately. SampleHeader and SampleTx supply fixed objects, Ser turns them into bytes, and the
 * hash tests run X11ChainHash over such bytes to check what GetHash returns. One test takes its
 * expected hash from a vector file under TEST_DATA_DIR, so it needs that file at run time. The
 * tests share no state and can run in any order.
 */
#include <primitives/block.h>
#include <test/buildpaths.h>

#include <primitives/hash.h>
#include <primitives/streams.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>
#include <util/strencodings.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

// The stream type is a parameter so that a test can show whether the bytes depend on it.
template <typename T>
Bytes Ser(const T& v, int type = SER_NETWORK)
{
    CDataStream ss(type, TX_PROTOCOL_VERSION);
    ss << v;
    return ss.GetBytes();
}

// The values make misplaced or reversed bytes visible: prev holds 00 to 1f, merkle a0 to bf, and
// nTime has four different bytes. The negative version checks the sign.
CBlockHead SampleHeader()
{
    CBlockHead h;
    h.nVersion = -2;
    Bytes prev(32), merkle(32);
    for (int i = 0; i < 32; i++) {
        prev[i] = uint8_t(i);
        merkle[i] = uint8_t(0xa0 + i);
    }
    h.hashPrevBlock = uint256(prev);
    h.hashMerkleRoot = uint256(merkle);
    h.nTime = 0x01020304;
    h.nBits = 0x1e0ffff0;
    h.nNonce = 0xfffffffe;
    return h;
}

// Different lock times give otherwise equal transactions different bytes, so two of them in a
// block can be told apart.
CTransaction SampleTx(uint32_t lockTime)
{
    CMutableTransaction mtx;
    mtx.vin.emplace_back(COutPoint(), CScript() << OP_4);
    mtx.vout.emplace_back(50, CScript() << OP_TRUE, 7);
    mtx.nLockTime = lockTime;
    return CTransaction(mtx);
}

// The x11 line of the shared vectors for input 'pattern80': byte i = (7 i + 3) mod 256.
std::string Pattern80Hash()
{
    std::ifstream f(std::string(TEST_DATA_DIR) + "/x11-vectors.txt");
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream in(line);
        std::string kind, input, hash;
        if (in >> kind >> input >> hash && kind == "x11" && input == "pattern80") return hash;
    }
    // Also reached when the file cannot be opened, since getline then fails at once. The caller's
    // length check reports it.
    return "";
}

} // namespace

TEST(Block, HeaderLayout)
{
    const CBlockHead h = SampleHeader();
    const Bytes bytes = Ser(h);
    // Stops the test here on a short result, because the iterator ranges below would run past the
    // end. The sum is 4 + 32 + 32 + 4 + 4 + 4.
    ASSERT_EQ(bytes.size(), 80u);
    // -2 is 0xfffffffe in two's complement, written low byte first.
    EXPECT_EQ(ToHex(Bytes(bytes.begin(), bytes.begin() + 4)), "feffffff");
    EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.begin() + 36), Bytes(h.hashPrevBlock.begin(), h.hashPrevBlock.end()));
    EXPECT_EQ(Bytes(bytes.begin() + 36, bytes.begin() + 68), Bytes(h.hashMerkleRoot.begin(), h.hashMerkleRoot.end()));
    // The literals join into one string, one for each of time, bits and nonce: 0x01020304 comes
    // out as 04030201.
    EXPECT_EQ(ToHex(Bytes(bytes.begin() + 68, bytes.end())), "04030201" "f0ff0f1e" "feffffff");
    // Every stream type writes the same 80 bytes.
    EXPECT_EQ(Ser(h, SER_DISK), bytes);
    EXPECT_EQ(Ser(h, SER_GETHASH), bytes);

    CDataStream ss(bytes, SER_NETWORK, TX_PROTOCOL_VERSION);
    CBlockHead back;
    ss >> back;
    EXPECT_EQ(Ser(back), bytes);
    EXPECT_EQ(back.nNonce, 0xfffffffeu);
}

TEST(Block, HashIsX11OfTheHeaderBytes)
{
    // Relies on the default constructor to zero the fields, which the byte comparison below
    // confirms.
    const CBlockHead zero;
    const Bytes zeros(80, 0);
    EXPECT_EQ(Ser(zero), zeros);
    EXPECT_EQ(zero.GetHash(), X11ChainHash(zeros.data(), zeros.data() + zeros.size()));

    // A header whose 80 bytes are the shared vectors' pattern80 has their published hash.
    Bytes pattern(80);
    // The cast keeps the low byte: i = 36 gives 255, and i = 37 gives 262, stored as 6.
    for (int i = 0; i < 80; i++) pattern[i] = uint8_t(7 * i + 3);
    CDataStream ss(pattern, SER_NETWORK, TX_PROTOCOL_VERSION);
    CBlockHead h;
    ss >> h;
    const std::string expected = Pattern80Hash();
    ASSERT_EQ(expected.size(), 64u) << "x11 pattern80 line missing from test data";
    EXPECT_EQ(h.GetHash().ToString(), expected);
    EXPECT_EQ(CBlock(h).GetHash().ToString(), expected);
}

TEST(Block, EveryHeaderFieldChangesTheHash)
{
    const CBlockHead base = SampleHeader();
    const uint256 baseHash = base.GetHash();
    const std::vector<std::function<void(CBlockHead&)>> edits = {
        [](CBlockHead& h) { h.nVersion ^= 1; },
        [](CBlockHead& h) { h.hashPrevBlock.begin()[31] ^= 1; },
        [](CBlockHead& h) { h.hashMerkleRoot.begin()[0] ^= 0x80; },
        [](CBlockHead& h) { h.nTime++; },
        [](CBlockHead& h) { h.nBits ^= 0x01000000; },
        [](CBlockHead& h) { h.nNonce++; },
    };
    for (size_t i = 0; i < edits.size(); i++) {
        // Each edit starts from a new copy of a header that was already hashed, so a difference
        // comes from one field alone and a hash carried along by the copy would show up as equal.
        CBlockHead h = base;
        edits[i](h);
        EXPECT_NE(h.GetHash(), baseHash) << i;
    }
}

// The hash is kept after the first call; every later change of the object must still show.
TEST(Block, RepeatedHashesFollowEveryChangeOfTheObject)
{
    // Hashes newly serialized bytes without calling GetHash, so the expected value cannot come
    // from a kept hash.
    auto x11 = [](const CBlockHead& h) {
        const Bytes b = Ser(h, SER_GETHASH);
        return X11ChainHash(b.data(), b.data() + b.size());
    };
    const CBlockHead sample = SampleHeader();
    const uint256 sampleHash = x11(sample);

    // Changed in place on the object that was hashed, then changed back.
    CBlockHead h = sample;
    EXPECT_EQ(h.GetHash(), sampleHash);
    for (int i = 0; i < 3; i++) {
        // Starting at 0xfffffffe, the nonce passes through 0xffffffff, 0 and 1, so the wrap is
        // covered too.
        h.nNonce++;
        EXPECT_EQ(h.GetHash(), x11(h)) << i;
        EXPECT_NE(h.GetHash(), sampleHash) << i;
    }
    h.nNonce = sample.nNonce;
    EXPECT_EQ(h.GetHash(), sampleHash);

    // Read in over a hashed object, assigned over it, and reset.
    CBlock block(sample);
    EXPECT_EQ(block.GetHash(), sampleHash);
    CBlockHead other = sample;
    other.nTime += 1000;
    // Wrapped in a CBlock because reading a block also consumes the transaction count after the
    // header.
    CDataStream in(Ser(CBlock(other)), SER_NETWORK, TX_PROTOCOL_VERSION);
    in >> block;
    EXPECT_EQ(block.GetHash(), x11(other));
    block = CBlock(sample);
    EXPECT_EQ(block.GetHash(), sampleHash);
    block.Reset();
    EXPECT_EQ(block.GetHash(), x11(CBlockHead()));

    // Copies of a hashed and of an unhashed header, hashed from several threads at once.
    const CBlockHead fresh = other;
    std::vector<uint256> seen(8);
    std::vector<std::thread> threads;
    // The vector already has its full size and each thread writes its own element, so the writes
    // need no lock. The index is captured by value because the loop goes on changing it.
    for (size_t i = 0; i < seen.size(); i++) threads.emplace_back([&, i] { seen[i] = fresh.GetHash(); });
    for (std::thread& t : threads) t.join();
    for (const uint256& v : seen) EXPECT_EQ(v, x11(other));
}

TEST(Block, MemoryOnlyFieldsNeverReachBytesOrHash)
{
    CBlock block(SampleHeader());
    block.vtx.push_back(SampleTx(1));
    // Bytes and hash are taken before the fields below are set, to have something to compare with.
    const Bytes bytes = Ser(block);
    const uint256 hash = block.GetHash();

    block.txoutMasternodePayee = CTxOut(99, CScript() << OP_DUP, 5);
    block.voutSuperblockPayees.push_back(CTxOut(1, CScript() << OP_2));
    block.fBlockChecked = true;
    EXPECT_EQ(Ser(block), bytes);
    EXPECT_EQ(block.GetHash(), hash);

    // Copies take them along.
    const CBlock copy = block;
    EXPECT_EQ(copy.txoutMasternodePayee, block.txoutMasternodePayee);
    EXPECT_EQ(copy.voutSuperblockPayees.size(), 1u);
    EXPECT_TRUE(copy.fBlockChecked);
}

TEST(Block, SerializedBlock)
{
    CBlock empty;
    const Bytes emptyBytes = Ser(empty);
    // 80 header bytes plus one zero byte for the transaction count.
    ASSERT_EQ(emptyBytes.size(), 81u);
    EXPECT_EQ(emptyBytes, Bytes(81, 0));

    CBlock block(SampleHeader());
    block.vtx = {SampleTx(1), SampleTx(2)};
    // The cast selects the header's serialization; without it the whole block would be written.
    Bytes expected = Ser(static_cast<const CBlockHead&>(block));
    expected.push_back(2);
    for (const CTransaction& tx : block.vtx) {
        const Bytes t = Ser(tx);
        expected.insert(expected.end(), t.begin(), t.end());
    }
    EXPECT_EQ(Ser(block), expected);

    // Bytes made with the network type are read back with the disk type, so the format must not
    // differ between them.
    CDataStream ss(expected, SER_DISK, 2060200);
    CBlock back;
    back.fBlockChecked = true;
    ss >> back;
    // Nothing left over means the reader took exactly the bytes of one block.
    EXPECT_TRUE(ss.empty());
    ASSERT_EQ(back.vtx.size(), 2u);
    EXPECT_EQ(back.vtx[1].GetHash(), block.vtx[1].GetHash());
    EXPECT_EQ(back.GetHash(), block.GetHash());
}

TEST(Block, ResetAndHeaderConstruction)
{
    CBlock block(SampleHeader());
    EXPECT_EQ(Ser(block.GetBlockHeader()), Ser(SampleHeader()));
    EXPECT_TRUE(block.vtx.empty());
    EXPECT_TRUE(block.txoutMasternodePayee.IsNull());
    EXPECT_FALSE(block.fBlockChecked);

    block.vtx.push_back(SampleTx(3));
    block.txoutMasternodePayee = CTxOut(1, CScript());
    block.voutSuperblockPayees.resize(2);
    block.fBlockChecked = true;
    block.Reset();
    // The memory-only fields do not show in these bytes, so they get their own checks below.
    EXPECT_EQ(Ser(block), Bytes(81, 0));
    EXPECT_EQ(block.txoutMasternodePayee, CTxOut());
    EXPECT_TRUE(block.voutSuperblockPayees.empty());
    EXPECT_FALSE(block.fBlockChecked);
}

TEST(Block, Text)
{
    CBlock block(SampleHeader());
    // Time and nonce print in decimal, 0x01020304 as 16909060, while bits print in hex without a
    // prefix.
    const std::string first = "CBlock(hash=" + block.GetHash().ToString() + ", ver=-2, hashPrevBlock=" +
                              block.hashPrevBlock.ToString() + ", hashMerkleRoot=" + block.hashMerkleRoot.ToString() +
                              ", nTime=16909060, nBits=1e0ffff0, nNonce=4294967294, vtx=0)\n";
    EXPECT_EQ(block.ToString(), first);

    // A small value shows that the hex is padded to eight digits.
    block.nBits = 0x1f;
    EXPECT_NE(block.ToString().find(", nBits=0000001f, "), std::string::npos);

    block.vtx = {SampleTx(1), SampleTx(2)};
    const std::string text = block.ToString();
    const std::string tail = "  " + block.vtx[0].ToString() + "\n" + "  " + block.vtx[1].ToString() + "\n";
    // Without this, a shorter text would make the unsigned subtraction below wrap and substr
    // throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_NE(text.find(", vtx=2)\n"), std::string::npos);
}
