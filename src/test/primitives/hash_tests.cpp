#include <primitives/hash.h>

#include <crypto/hmac_sha512.h>
#include <primitives/uint256.h>
#include <support/allocators/zeroafterfree.h>
#include <test/fixtures/hex_bytes.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using test_util::Bytes;
using test_util::FromHex;
using test_util::Hex;
using test_util::Pattern;

struct MurmurCase {
    uint32_t seed;
    const char* data;
    uint32_t expected;
};

// Values of an independent MurmurHash3_x86_32 (the murmurhash3js package). Lengths 0 to 9
// and 33 cover whole blocks, every tail length and both together; the seeds include the
// bloom filters' i * 0xFBA4C795 + tweak form.
const MurmurCase MURMUR_CASES[] = {
    {0x00000000, "", 0x00000000},
    {0x00000001, "", 0x514e28b7},
    {0xffffffff, "", 0x81f16f39},
    {0x00000000, "00", 0x514e28b7},
    {0xfba4c795, "00", 0xea3f0b17},
    {0x00000000, "ff", 0xfd6cf10d},
    {0x00000000, "0011", 0x16c6b7ab},
    {0x00000000, "001122", 0x8eb51c3d},
    {0x00000000, "00112233", 0xb4471bf8},
    {0x00000000, "0011223344", 0xe2301fa8},
    {0x00000000, "001122334455", 0xfc2e4a15},
    {0x00000000, "00112233445566", 0xb074502c},
    {0x00000000, "0011223344556677", 0x8034d2a0},
    {0x00000000, "21436587", 0xf55b516b},
    {0x5082edee, "21436587", 0x2362f9de},
    {0x5082edee, "214365", 0xcafa9623},
    {0x5082edee, "2143", 0x038ddfdb},
    {0x5082edee, "21", 0x366cb0cb},
    {0xffffffff, "ffffffffffffffff", 0xc6fd26e5},
    {0xfba4c795, "00000000", 0x839fdc95},
    {0xf7498f2a, "deadbeefcafebabe01", 0x48634393},
    {0x12345678, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 0x2a4f25b0},
};

struct Bip32Step {
    const char* path;
    const char* parentChainCode;
    uint32_t index;
    unsigned char header;
    const char* data; // parent private key (hardened) or the compressed public key's x
    const char* parentKey;
    const char* childChainCode;
    const char* childKey;
};

// Parent and child pairs taken from the BIP32 test vectors' extended keys (decoded with
// their checksums verified): the child's chain code is the hash's second half, and its
// key is the first half plus the parent's key modulo the curve order.
const Bip32Step BIP32_STEPS[] = {
    {"m/0'", "873dff81c02f525623fd1fe5167eac3a55a049de3d314bb42ee227ffed37d508", 0x80000000, 0x00, "e8f32e723decf4051aefac8e2c93c9c5b214313817cdb01a1494b917c8436b35", "e8f32e723decf4051aefac8e2c93c9c5b214313817cdb01a1494b917c8436b35", "47fdacbd0f1097043b78c63c20c34ef4ed9a111d980047ad16282c7ae6236141", "edb2e14f9ee77d26dd93b4ecede8d16ed408ce149b6cd80b0715a2d911a0afea"},
    {"m/0'/1", "47fdacbd0f1097043b78c63c20c34ef4ed9a111d980047ad16282c7ae6236141", 0x00000001, 0x03, "5a784662a4a20a65bf6aab9ae98a6c068a81c52e4b032c0fb5400c706cfccc56", "edb2e14f9ee77d26dd93b4ecede8d16ed408ce149b6cd80b0715a2d911a0afea", "2a7857631386ba23dacac34180dd1983734e444fdbf774041578e9b6adb37c19", "3c6cb8d0f6a264c91ea8b5030fadaa8e538b020f0a387421a12de9319dc93368"},
    {"m/0'/1/2'", "2a7857631386ba23dacac34180dd1983734e444fdbf774041578e9b6adb37c19", 0x80000002, 0x00, "3c6cb8d0f6a264c91ea8b5030fadaa8e538b020f0a387421a12de9319dc93368", "3c6cb8d0f6a264c91ea8b5030fadaa8e538b020f0a387421a12de9319dc93368", "04466b9cc8e161e966409ca52986c584f07e9dc81f735db683c3ff6ec7b1503f", "cbce0d719ecf7431d88e6a89fa1483e02e35092af60c042b1df2ff59fa424dca"},
    {"m/0'/1/2'/2", "04466b9cc8e161e966409ca52986c584f07e9dc81f735db683c3ff6ec7b1503f", 0x00000002, 0x03, "57bfe1e341d01c69fe5654309956cbea516822fba8a601743a012a7896ee8dc2", "cbce0d719ecf7431d88e6a89fa1483e02e35092af60c042b1df2ff59fa424dca", "cfb71883f01676f587d023cc53a35bc7f88f724b1f8c2892ac1275ac822a3edd", "0f479245fb19a38a1954c5c7c0ebab2f9bdfd96a17563ef28a6a4b1a2a764ef4"},
    {"m/0'/1/2'/2/1000000000", "cfb71883f01676f587d023cc53a35bc7f88f724b1f8c2892ac1275ac822a3edd", 0x3b9aca00, 0x02, "e8445082a72f29b75ca48748a914df60622a609cacfce8ed0e35804560741d29", "0f479245fb19a38a1954c5c7c0ebab2f9bdfd96a17563ef28a6a4b1a2a764ef4", "c783e67b921d2beb8f6b389cc646d7263b4145701dadd2161548a8b078e65e9e", "471b76e389e528d6de6d816857e012c5455051cad6660850e58372a6c3e6e7c8"},
    {"m/0", "60499f801b896d83179a4374aeb7822aaeaceaa0db1f85ee3e904c4defbd9689", 0x00000000, 0x03, "cbcaa9c98c877a26977d00825c956a238e8dddfbd322cce4f74b0b5bd6ace4a7", "4b03d6fc340455b363f51020ad3ecca4f0850280cf436c70c727923f6db46c3e", "f0909affaa7ee7abe5dd4e100598d4dc53cd709d5a5c2cac40e7412f232f7c9c", "abe74a98f6c7eabee0428f53798f0ab8aa1bd37873999041703c742f15ac7e1e"},
    {"m/0/2147483647'", "f0909affaa7ee7abe5dd4e100598d4dc53cd709d5a5c2cac40e7412f232f7c9c", 0xffffffff, 0x00, "abe74a98f6c7eabee0428f53798f0ab8aa1bd37873999041703c742f15ac7e1e", "abe74a98f6c7eabee0428f53798f0ab8aa1bd37873999041703c742f15ac7e1e", "be17a268474a6bb9c61e1d720cf6215e2a88c5406c4aee7b38547f585c9a37d9", "877c779ad9687164e9c2f4f0f4ff0340814392330693ce95a58fe18fd52e6e93"},
};

// (a + b) mod n for 32-byte big-endian values below n; enough to check a derived key.
Bytes AddModOrder(const Bytes& a, const Bytes& b)
{
    const Bytes n = FromHex("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");
    Bytes sum(33, 0);
    unsigned carry = 0;
    for (int i = 31; i >= 0; --i) {
        carry += unsigned(a[i]) + b[i];
        sum[i + 1] = static_cast<unsigned char>(carry);
        carry >>= 8;
    }
    sum[0] = static_cast<unsigned char>(carry);
    Bytes n33(1, 0);
    n33.insert(n33.end(), n.begin(), n.end());
    if (sum >= n33) { // byte-wise compare of equal-length big-endian values is numeric
        int borrow = 0;
        for (int i = 32; i >= 0; --i) {
            int d = int(sum[i]) - n33[i] - borrow;
            borrow = d < 0;
            sum[i] = static_cast<unsigned char>(d + (borrow ? 256 : 0));
        }
    }
    return Bytes(sum.begin() + 1, sum.end());
}

} // namespace

TEST(HashTest, MurmurHash3MatchesReference)
{
    for (const MurmurCase& c : MURMUR_CASES) {
        EXPECT_EQ(MurmurHash3(c.seed, FromHex(c.data)), c.expected) << c.data << " seed " << c.seed;
    }
}

TEST(HashTest, MurmurHash3ZeroTailAddsNothingButTheLength)
{
    // A zero tail byte mixes to zero, so one zero byte with seed s equals the empty input
    // with the seed the length XOR turns s into.
    for (uint32_t seed : {0u, 2u, 0xfba4c795u}) {
        EXPECT_EQ(MurmurHash3(seed, Bytes{0}), MurmurHash3(seed ^ 1, Bytes{})) << seed;
    }
    EXPECT_EQ(MurmurHash3(0, Bytes{}), 0u);
}

TEST(HashTest, MurmurHash3ReadsBlocksLittleEndian)
{
    // The same four bytes reversed are a different word; a byte moved from the tail into
    // another position changes the result.
    EXPECT_NE(MurmurHash3(0, FromHex("00112233")), MurmurHash3(0, FromHex("33221100")));
    EXPECT_NE(MurmurHash3(0, FromHex("0011223344")), MurmurHash3(0, FromHex("4400112233")));
}

TEST(HashTest, Bip32ChildHashIsHmacSha512OverHeaderDataIndex)
{
    unsigned char chainCode[32], data[32];
    for (int i = 0; i < 32; ++i) {
        chainCode[i] = static_cast<unsigned char>(0xc0 + i);
        data[i] = static_cast<unsigned char>(i * 3);
    }
    struct Case {
        uint32_t index;
        unsigned char header;
        unsigned char be[4];
    } cases[] = {
        {0, 0x00, {0, 0, 0, 0}},
        {1, 0x02, {0, 0, 0, 1}},
        {0x7fffffff, 0x03, {0x7f, 0xff, 0xff, 0xff}},
        {0x80000000, 0x00, {0x80, 0x00, 0x00, 0x00}},
        {0x12345678, 0x00, {0x12, 0x34, 0x56, 0x78}},
    };
    for (const Case& c : cases) {
        unsigned char message[37];
        message[0] = c.header;
        std::memcpy(message + 1, data, 32);
        std::memcpy(message + 33, c.be, 4);
        unsigned char expected[64], got[64];
        CHmacSha512Hasher(chainCode, 32).Update(message, sizeof(message)).Finish(expected);
        Bip32ChildHash(chainCode, c.index, c.header, data, got);
        EXPECT_EQ(Hex(got, 64), Hex(expected, 64)) << c.index;
    }
}

TEST(HashTest, Bip32ChildHashDerivesThePublishedVectors)
{
    for (const Bip32Step& s : BIP32_STEPS) {
        const Bytes chainCode = FromHex(s.parentChainCode), data = FromHex(s.data);
        unsigned char out[64];
        Bip32ChildHash(chainCode.data(), s.index, s.header, data.data(), out);
        EXPECT_EQ(Hex(out + 32, 32), s.childChainCode) << s.path;
        const Bytes tweak(out, out + 32);
        const Bytes child = AddModOrder(tweak, FromHex(s.parentKey));
        EXPECT_EQ(Hex(child.data(), 32), s.childKey) << s.path;
    }
}

namespace {

std::string ReversedHex(const std::string& hex)
{
    std::string out;
    for (size_t i = hex.size(); i >= 2; i -= 2) out += hex.substr(i - 2, 2);
    return out;
}


} // namespace

TEST(HashTest, DoubleSha256OfByteRanges)
{
    // Values from Python's hashlib: sha256(sha256(m)).
    struct Case {
        Bytes message;
        const char* digest;
    } cases[] = {
        {Bytes(), "5df6e0e2761359d30a8275058e299fcc0381534545f55cf43e41983f5d4c9456"},
        {Bytes{'h', 'e', 'l', 'l', 'o'}, "9595c9df90075148eb06860365df33584b75bff782a510c6cd4883a419833d50"},
        {FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"),
         "2f287b4d3d4910f6cada9e1bd1b4648099e8c52c81aa4a6aebfa6fc86f19834e"},
        {Pattern(1000), "f75824a4950624d8c81364a1fd4ffa23dce7d0c3d3493372b330878c8ae29422"},
    };
    for (const Case& c : cases) {
        const Bytes& m = c.message;
        // The three kinds of range: a byte vector, a stream's buffer, raw memory.
        const std::vector<char, ZeroAfterFreeAllocator<char>> stream(m.begin(), m.end());
        const uint256 fromVector = DoubleSha256(m.begin(), m.end());
        const uint256 fromStream = DoubleSha256(stream.begin(), stream.end());
        const uint256 fromMemory = DoubleSha256(m.data(), m.data() + m.size());

        EXPECT_EQ(Hex(fromVector.begin(), 32), c.digest) << m.size();
        EXPECT_EQ(fromStream, fromVector) << m.size();
        EXPECT_EQ(fromMemory, fromVector) << m.size();
        // The text form shows the digest bytes last to first.
        EXPECT_EQ(fromVector.ToHex(), ReversedHex(c.digest)) << m.size();
    }
}

TEST(HashTest, DoubleSha256OfAValuesOwnBytes)
{
    // What the address relay does with a 256-bit value: hash its 32 bytes in place. The
    // value is the double hash of a null, empty range; the expected result is Python's.
    const uint256 value = DoubleSha256(static_cast<const unsigned char*>(nullptr),
                                       static_cast<const unsigned char*>(nullptr));
    const Bytes copy(value.begin(), value.end());
    EXPECT_EQ(DoubleSha256(value.begin(), value.end()), DoubleSha256(copy.begin(), copy.end()));
    EXPECT_EQ(Hex(DoubleSha256(value.begin(), value.end()).begin(), 32),
              "75d7682c8b5955557b2ef33654f31512b9b3edd17f74b5bf422ccabbd7537e1a");
}
