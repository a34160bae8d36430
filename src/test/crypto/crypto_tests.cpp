/*
 * Checks the SHA-1, SHA-256, SHA-512, RIPEMD-160 and HMAC hashers against digests worked out
 * elsewhere. Plain digests come from one table: Splits cuts a message into pieces, DigestOf feeds
 * them to a hasher and CheckDigests compares the result with one column. The SHA-256 tests run
 * once per compression path, which the fixture pins for the whole process before a test and
 * releases after it. The batch double hash is compared with the ordinary hasher, so its results
 * mean little while the hasher's own tests fail. HMAC has its own tables and goes through Mac.
 */
#include <crypto/hmac_sha256.h>
#include <crypto/hmac_sha512.h>
#include <crypto/ripemd160.h>
#include <crypto/sha1.h>
#include <crypto/sha256.h>
#include <crypto/sha512.h>
#include <test/fixtures/hex_bytes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// Reference digests were computed with Python's hashlib and hmac, RIPEMD-160 also with
// pycryptodome, and spot-checked with sha256sum.

namespace {

using test_util::Bytes;
using test_util::FromHex;
using test_util::Hex;
using test_util::Pattern;

// Returns the text repeated as raw bytes, without a terminating null. Rep("1234567890", 8) gives
// 80 bytes, and Rep("", 1) an empty vector.
Bytes Rep(const std::string& text, size_t times)
{
    Bytes out;
    for (size_t i = 0; i < times; ++i) out.insert(out.end(), text.begin(), text.end());
    return out;
}

// One message with its expected digest under four hash functions, in the hex form that Hex
// returns. Each digest is a member of its own so that CheckDigests can select it by pointer to
// member.
struct DigestCase {
    const char* name;
    Bytes message;
    const char* sha1;
    const char* sha256;
    const char* sha512;
    const char* ripemd160;
};

// The Secure Hash Standard's example messages (abc, the 448- and 896-bit messages, a
// million a's), the test strings published with RIPEMD-160, and lengths around the
// padding boundaries of both block sizes.
const std::vector<DigestCase>& DigestCases()
{
    // Built on the first call and shared by later ones, so the million-byte message is not
    // generated again for each test. The initialisers follow the member order SHA-1, SHA-256,
    // SHA-512, RIPEMD-160; as they are all plain strings, the compiler would not notice two of
    // different hashes swapped.
    static const std::vector<DigestCase> cases = {
        {"empty", Rep("", 1),
         "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
         "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e",
         "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
        {"abc", Rep("abc", 1),
         "a9993e364706816aba3e25717850c26c9cd0d89d",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f",
         "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
        {"448", Rep("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1),
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
         "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c33596fd15c13b1b07f9aa1d3bea57789ca031ad85c7a71dd70354ec631238ca3445",
         "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
        {"896", Rep("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu", 1),
         "a49b2446a02c645bf419f995b67091253a04a259",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1",
         "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909",
         "6f3fa39b6b503c384f919a49a7aa5c2c08bdfb45"},
        {"md", Rep("message digest", 1),
         "c12252ceda8be8994d5fa0290a47231c1d16aae3",
         "f7846f55cf23e14eebeab5b4e1550cad5b509e3348fbc4efa3a1413d393cb650",
         "107dbf389d9e9f71a3a95f6c055b9251bc5268c2be16d6c13492ea45b0199f3309e16455ab1e96118e8a905d5597b72038ddb372a89826046de66687bb420e7c",
         "5d0689ef49d2fae572b881b123a85ffa21595f36"},
        {"alpha", Rep("abcdefghijklmnopqrstuvwxyz", 1),
         "32d10c7b8cf96570ca04ce37f2a19d84240d3a89",
         "71c480df93d6ae2f1efad1447c66c9525e316218cf51fc8d9ed832f2daf18b73",
         "4dbff86cc2ca1bae1e16468a05cb9881c97f1753bce3619034898faa1aabe429955a1bf8ec483d7421fe3c1646613a59ed5441fb0f321389f77f48a879c7b1f1",
         "f71c27109c692c1b56bbdceb5b9d2865b3708dbc"},
        {"alnum", Rep("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 1),
         "761c457bf73b14d27e9e9265c46f4b4dda11f940",
         "db4bfcbd4da0cd85a60c3c37d3fbd8805c77f15fc6b1fdfe614ee0a7c8fdb4c0",
         "1e07be23c26a86ea37ea810c8ec7809352515a970e9253c26f536cfc7a9996c45c8370583e0a78fa4a90041d71a4ceab7423f19c71b9d5a3e01249f0bebd5894",
         "b0e20b6e3116640286ed3a87a5713079b21f5189"},
        {"digits", Rep("1234567890", 8),
         "50abf5706a150990a08b2c5ea40fa0e585554732",
         "f371bc4a311f2b009eef952dd83ca80e2b60026c8e935592d0f9c308453c813e",
         "72ec1ef1124a45b047e8b7c75a932195135bb61de24ec0d1914042246e0aec3a2354e093d76f3048b456764346900cb130d2a4fd5dd16abb5e30bcb850dee843",
         "9b752e45573d4b39f4dbd3323cab82bf63326bfb"},
        {"million", Rep("a", 1000000),
         "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
         "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b",
         "52783243c1697bdbe16d37f97f68f08325dc1528"},
        {"pat1", Pattern(1),
         "9842926af7ca0a8cca12604f945414f07b01e13d",
         "084fed08b978af4d7d196a7446a86b58009e636b611db16211b65a9aadff29c5",
         "e45bf5817ddf94aa2f7a407071f0eedc6beb98f768b4cd33d1176d44d1563a45a5d7212290eb7670c6786b13591aedac86478993895e8b24e612014abaa6ba04",
         "b2afadd73b9922f395573a52e7032b7597ff8c3e"},
        {"pat55", Pattern(55),
         "ddf57317ef34bfee3b6df83d359098930eb278bc",
         "e7313d333c272e639f790978283f9eb392e843d0f29b7016828bb1daa4aac70b",
         "14fd424b1fcadee624da946ab03f7e1def7c0d6e00f689594319881a26ff30b875ba4c622ac13100c8cc784c9c2eb23159aecbb4a02e3999062f551193e2b256",
         "ced4a416d2eddc4c54a59c57fa299bc86af70de9"},
        {"pat56", Pattern(56),
         "a0d492bb0fc889d0eca3bc137066ab6f4f74f369",
         "4324d65f3c103567f5589c710bc08f8523f929a9272e3af36fc968e52abc6c27",
         "480fa85be41ef55a41208ca28ffc8743c91cf7d24758defe6f95bfb16de614fc86b701034896b047dd571de4318853d80e0809df162f1752cb26da6ddb94a0dd",
         "581330764dcfaa5bbe4de58601aa56a838cc58d7"},
        {"pat63", Pattern(63),
         "c55856749bef509bdfe6bfebfc7bf4e793e82132",
         "81c80242132f230c3bd41b3e63bbcff16107339549214a99614ff26664625055",
         "ecd42a703a4e93e163d60d55e3785b1a763838b0351bc2e6f7c94b4bfb24f9aa15da5d744ebcebe11f0fc4315d45ba3a047b6e60e07448357f2795bf34b73502",
         "f946627df85129e38a6142b694aed087f2f85d71"},
        {"pat64", Pattern(64),
         "bede92be29c3874e1b54ddc77988d606fc857a8e",
         "39e3d7b6b5d075d37d053ad89b24b41bef4f3c29760c84447cab3f3be1882241",
         "8f3cc30b3fb5bf963688a46488249248ac2c67f0f85a145233c6c1e3c16dcd1df634c07d1d31da02576f65b9cf64e1c3fdb318b689b8a14e2e9552bcf30fb133",
         "6049fc18acb2ba0205d12fbf2ebc57628031d28c"},
        {"pat65", Pattern(65),
         "b05a80522b053d6dc7e0a517d0e70212c7dad11f",
         "aacca6ff74fdbb296d165a45cecfa04e5127bc008770fbbdd48006f2d2fae95e",
         "22050d1b2c5bd016c4b04c3e84f513ffbbbc057f83dc9ab196fee6684e5ee19d98b84c6538b3c5e1fc67dbc484e9d0a198254e41d0fa0cf5106991e106632419",
         "a03bc7711af42632ce8e675adbdc1d690a850f07"},
        {"pat111", Pattern(111),
         "4a01b1272627e5be00f57bc3c3029c23a452e629",
         "67d9492e628fd376e0b2efec8ca2b99b123e202cf620deb270728df979b2f73e",
         "68cffa6d0d76f309c9ce0d35280939f8e25990c43b7b086ccdf709be35b07d4ddba599541ff2b1c19d34ea49aeafb9659adb7ac3c0b078bb30a22d57fc6687ef",
         "532544f4ba1b6d35a284c52f5f1ec53aaa48c525"},
        {"pat112", Pattern(112),
         "54c08c2a0ed21de25e3d8606c3929454eb1d3f8b",
         "96b928cff8528dbb99602c709a65b846cb6467acb8b722f0d758e4dc27bfc508",
         "d0865c524d1dddf7c23b799c413f5adcd7caefd3f66a9b49750ec81066012c25a8bcf94ddea6dc525691673097ca40e0101e897fc97218cfdb0704084e2bef4b",
         "68caa6dbab23278435671ba42bbf6258310636e6"},
        {"pat119", Pattern(119),
         "504e27376a6e0f0dba8295b85cb25dc4dfa17d23",
         "9ce7368e4daf32341631b492e80359dc9f594b48453cd0dd5bf0b19279cc177e",
         "236bdd7f38a611b5014b239245c381ae5d20a96f1e5b3178227c00056b7fa8c44ef54880085d82b7e20cd65f2bfda1326696c3f94a6a5bad0cb5ce289aa46167",
         "22d9d4f2a6368b58145202e9ffa1479f0a13fd11"},
        {"pat120", Pattern(120),
         "82134b02fb3f702491be9bed581eeab59334acb2",
         "7836b787757e95e58b3ca5aec90b1b004e8deba1e50e9675af9cabf1a13a04b5",
         "4bd16fefaa35cc2df9fbb8ff379ec04a4070ffd5d4992574af239fa175534df87cbedceeb96be08e15090a78b83a328a2900c5411683ab47bab914591048548f",
         "c7ca324844fcb190fb8a9e7d843251391e2556de"},
        {"pat127", Pattern(127),
         "34d5e582029e9b9b85b2febe31da3db7cdabaaea",
         "a8d23e75d936f303d248888d9b165ee543f4cbafcad3c9dd2a79bd84faa11d07",
         "e0b6a20f1c0c88970a9340152cd5a1c1ecf3d3b8de55102741879438079473540133b812706e5dbec322c8c9523b6fc8c6d16ee626e87ad5fe3d2916afedc369",
         "0c8d2fd036279a926ff6a4e51a2c0aa6e2f7306f"},
        {"pat128", Pattern(128),
         "a09133e6730ffe899efb70204cb5646cd5dc24ee",
         "d2742f1f4ac6bb7ca2b239ee18402ba8b3f9f8e652d2a72973c2b9ba11c08cf6",
         "99b16f17aa0b969a5b8f08f367719d516e330ccd2660b6f0688ec031dbc783de50a1cd185a2568dba75070a2403d17d4741d163578515dfd2ff756ddfe4d47b1",
         "0612b629dd5aedbd608df63782bac221b62336df"},
        {"pat129", Pattern(129),
         "808aea332ce367541d37adae7f94e59c5c1a934e",
         "307f8fc2c1622b92762e818d39a185d4d667ad49a4b07ceae1f4afa008a93ec4",
         "a1556e29185778aa5991e34b8884c840d589f0fbb4b8ed590e51e9ac4eb03a008125000db2671f8fe7f485b59a77b518670078ecb41a54b4cd02a7f1d2ca4c6d",
         "23fdfec1625b24182445d9a92643b20926d77553"},
        {"pat1000", Pattern(1000),
         "4231a8a50a10fa9758db8ec71fdef855b751048a",
         "1e9bc38cbf860b9ec31918b065f9b52476c549a782e0e7990bed8ce3868d2371",
         "00e36fccf193e59697a92b5ab24666ce6326d7fa16bf10832d0991ddc591112e9dfa6a636950ed9c4d67344a760654c2ff7785e1d60094d651038735b5dccabd",
         "462fa67a8f19c1df2d98cff47379ba31d681b572"},
    };
    return cases;
}

// Ways to cut an n-byte message into Update calls, as lists of piece lengths.
std::vector<std::vector<size_t>> Splits(size_t n)
{
    // The lengths in each list add up to n, which DigestOf relies on to stay inside the message.
    // For n = 0 the lists are {0}, {} and {}, so Finish on a hasher that got no Update at all is
    // covered too.
    std::vector<std::vector<size_t>> splits;
    splits.push_back({n});
    // One byte per call takes the hasher's buffer through each fill level in turn. The limit
    // spares the million-byte message a million such pieces.
    if (n <= 4096) splits.push_back(std::vector<size_t>(n, 1));
    // With 64-byte blocks this leaves the buffer one byte short, fills it exactly, then feeds a
    // whole block into an empty buffer. With 128-byte blocks the first three pieces together fill
    // one block. At n = 128 the last piece is empty; for a smaller n the subtraction would wrap
    // around, hence the condition.
    if (n >= 128) splits.push_back({63, 1, 64, n - 128});
    // The last byte arrives alone. For n = 1 this is an empty piece followed by the whole message,
    // and n = 0 is kept out because n - 1 would wrap.
    if (n >= 1) splits.push_back({n - 1, 1});
    std::vector<size_t> uneven; // zero-length pieces included on purpose
    // The fixed seed gives the same pieces on every run, so a failure can be repeated.
    uint32_t x = 12345;
    for (size_t left = n; left > 0;) {
        // Unsigned arithmetic wraps modulo 2^32, as this generator needs. The first step gives x =
        // 3554416254, then x >> 16 = 54236 and 54236 % 300 = 236, so a 1000-byte message starts
        // with a piece of 236 bytes and 764 remain.
        x = x * 1103515245 + 12345;
        // Draws lie in 0..299 and are capped at what is left, so left cannot wrap below zero. A
        // draw of 0 records an empty piece and the loop simply goes on.
        const size_t take = std::min<size_t>(left, (x >> 16) % 300);
        uneven.push_back(take);
        left -= take;
    }
    splits.push_back(uneven);
    return splits;
}

// Feeds the pieces in order to a new hasher and returns the digest as hex. The lengths must add up
// to the message size: a smaller sum would hash only a prefix, a larger one would read past the
// end. H must offer OUTPUT_SIZE as a compile-time constant, since it sizes the array.
template <typename H>
std::string DigestOf(const Bytes& m, const std::vector<size_t>& pieces)
{
    H h;
    size_t pos = 0;
    for (size_t len : pieces) {
        // An empty piece goes in as a null pointer with length 0, so Update must accept that pair.
        h.Update(len ? m.data() + pos : nullptr, len);
        // An extra empty Update, at whatever fill level the last piece left, must not change the
        // digest.
        h.Update(nullptr, 0);
        pos += len;
    }
    unsigned char out[H::OUTPUT_SIZE];
    h.Finish(out);
    return Hex(out, sizeof(out));
}

// The pointer to member names the digest column, so one loop serves all four hash functions; the
// caller must pair H with its own column. The expected digest is the same for each split of a
// message, so a failure under some splits only points to the buffering in Update rather than to
// the compression.
template <typename H>
void CheckDigests(const char* DigestCase::*expected)
{
    for (const DigestCase& c : DigestCases()) {
        for (const auto& pieces : Splits(c.message.size())) {
            // DigestOf returns a std::string, so the comparison with the const char* member is by
            // content and not by address.
            EXPECT_EQ(DigestOf<H>(c.message, pieces), c.*expected)
                << c.name << " fed in " << pieces.size() << " pieces";
        }
    }
}

// Compressions a message of n bytes takes: the byte count after Finish is the padded
// length, and every full block fed is compressed exactly once.
template <typename H>
uint64_t BlocksFor(size_t n)
{
    // For n = 56 and 64-byte blocks, 56 + 1 + 8 = 65 bytes do not fit one block, so Finish pads to
    // 128 and the result is 128 / 64 = 2.
    H h;
    const Bytes m = Pattern(n);
    h.Update(m.data(), m.size());
    unsigned char out[H::OUTPUT_SIZE];
    h.Finish(out);
    // The division below would silently round down a count that is not a whole number of blocks.
    // EXPECT is used because gtest's ASSERT macros return without a value, which does not compile
    // in a function that returns one.
    EXPECT_EQ(h.ByteCount() % H::BLOCK_SIZE, 0u) << n;
    return h.ByteCount() / H::BLOCK_SIZE;
}

// Checks the life cycle of a hasher: Finish leaves it in a padded state, and Restart makes it fit
// for a new message. The yardstick is the digest from a fresh object; whether that digest is right
// is for CheckDigests to show.
template <typename H>
void CheckFinishAndRestart()
{
    const Bytes m = Rep("abc", 1);
    unsigned char fresh[H::OUTPUT_SIZE], first[H::OUTPUT_SIZE], again[H::OUTPUT_SIZE], reused[H::OUTPUT_SIZE];
    H().Update(m.data(), m.size()).Finish(fresh);

    H h;
    h.Update(m.data(), m.size()).Finish(first);
    EXPECT_EQ(Hex(first, sizeof(first)), Hex(fresh, sizeof(fresh)));
    // A second Finish pads the already padded message: not the digest.
    h.Finish(again);
    EXPECT_NE(Hex(again, sizeof(again)), Hex(first, sizeof(first)));

    const Bytes junk = Pattern(300);
    // The 300 bytes take several blocks under each hash, so chaining state and byte count are far
    // from their starting values before the next Restart. If either survived it, reused would
    // differ from fresh.
    h.Restart().Update(junk.data(), junk.size()).Finish(again);
    h.Restart().Update(m.data(), m.size()).Finish(reused);
    EXPECT_EQ(Hex(reused, sizeof(reused)), Hex(fresh, sizeof(fresh)));
    // Restart also sets the count back to zero: "abc" needs 3 + 1 + 8 = 12 bytes, or 3 + 1 + 16 =
    // 20 for SHA-512, and so one block. A count carried over would spoil the length written into
    // the padding as well.
    EXPECT_EQ(h.ByteCount(), H::BLOCK_SIZE);
}

// SHA-256 runs through each compression path the CPU has; the rest are skipped.
class Sha256PathTest : public ::testing::TestWithParam<Sha256Path>
{
protected:
    // Pins the path before the test body runs. When Sha256UsePath returns false, GTEST_SKIP
    // returns from SetUp, and gtest leaves out the body but still calls TearDown.
    void SetUp() override
    {
        if (!Sha256UsePath(GetParam())) GTEST_SKIP() << "this CPU lacks the path";
    }
    // The pin would otherwise outlast the test and decide the path for later ones in the same
    // process, such as the HMAC tests, which use SHA-256 without this fixture.
    void TearDown() override { Sha256UseBestPath(); }
};

// Gives each instance a readable suffix instead of an index. gtest allows only letters, digits and
// underscores here and needs the names to be unique.
std::string PathName(const ::testing::TestParamInfo<Sha256Path>& info)
{
    // Without a default label, compilers can warn about an enumerator that has no case.
    switch (info.param) {
    case Sha256Path::Portable: return "Portable";
    case Sha256Path::Sse41: return "Sse41";
    case Sha256Path::Avx2: return "Avx2";
    case Sha256Path::ShaNi: return "ShaNi";
    }
    // Reached by a value without a case. Two such values in the list below would clash on this
    // name.
    return "Unknown";
}

// A path is tested only if it is listed here. A new one also needs a case in PathName and an entry
// in the expect array of PinnedPathIsTheOneInUse.
INSTANTIATE_TEST_SUITE_P(AllPaths, Sha256PathTest,
                         ::testing::Values(Sha256Path::Portable, Sha256Path::Sse41, Sha256Path::Avx2,
                                           Sha256Path::ShaNi),
                         PathName);

// Computes SHA-256 of the SHA-256 digest in two passes of the general hasher. It is the yardstick
// for Sha256D64 and is itself tied to fixed digests by ReferenceDigestsUnderAnySplit.
std::string DoubleSha256ByHasher(const unsigned char* in, size_t len)
{
    unsigned char mid[32], out[32];
    CSha256Hasher h;
    h.Update(in, len).Finish(mid);
    // Without Restart the 32 bytes would be appended to the message that Finish has already
    // padded.
    h.Restart().Update(mid, 32).Finish(out);
    return Hex(out, 32);
}

} // namespace

TEST_P(Sha256PathTest, PinnedPathIsTheOneInUse)
{
    const std::string d = Sha256PathDescription();
    // Indexed by the numeric value of the enumerator, so the strings must keep the order of
    // Sha256Path counted from 0: ShaNi has to be 3 to pick "shani".
    const char* expect[] = {"portable", "sse41", "avx2", "shani"};
    EXPECT_NE(d.find(expect[static_cast<int>(GetParam())]), std::string::npos) << d;
    // The search above also accepts a description that names several implementations. This check
    // rules out "shani" for the other three paths.
    if (GetParam() != Sha256Path::ShaNi) {
        EXPECT_EQ(d.find("shani"), std::string::npos) << d;
    }
}

TEST_P(Sha256PathTest, ReferenceDigestsUnderAnySplit) { CheckDigests<CSha256Hasher>(&DigestCase::sha256); }

TEST_P(Sha256PathTest, FinishAndRestart) { CheckFinishAndRestart<CSha256Hasher>(); }

TEST_P(Sha256PathTest, DoubleHashOfEmptyMessage)
{
    // The first pass gets a null pointer with length 0. The second hashes the 32-byte digest of
    // the first, so the result is not the plain digest of an empty message.
    EXPECT_EQ(DoubleSha256ByHasher(nullptr, 0), "5df6e0e2761359d30a8275058e299fcc0381534545f55cf43e41983f5d4c9456");
}

TEST_P(Sha256PathTest, BatchDoubleHashOf64ByteInputs)
{
    // Two fixed inputs against Python's value, then every batch size up to 40 against the
    // hasher: this crosses the 8-, 4-, 2- and 1-message groups and their remainders.
    struct Fixed {
        Bytes in;
        const char* out;
    } fixed[] = {
        {Bytes(64, 0), "e2f61c3f71d1defd3fa999dfa36953755c690689799962b48bebd836974e8cf9"},
        {Pattern(64), "083d6e6e2184d63a0876508b85a3c61a41c49989c894d3a51804b23ff14f012a"},
    };
    // These inputs test both functions against values from outside. The loop further down only
    // compares the two with each other and would pass if they shared an error.
    for (const Fixed& f : fixed) {
        unsigned char out[32];
        Sha256D64(out, f.in.data(), 1);
        EXPECT_EQ(Hex(out, 32), f.out);
        EXPECT_EQ(DoubleSha256ByHasher(f.in.data(), 64), f.out);
    }

    // Forty inputs take 64 * 40 = 2560 bytes. Read from offset 1 they end at byte 2560, inside the
    // 2567 allocated.
    const Bytes input = Pattern(64 * 40 + 7);
    // Count 0 is included: out then consists of its two guard bytes alone, and both must survive.
    // A count such as 15 = 8 + 4 + 2 + 1 takes one group of each size.
    for (size_t count = 0; count <= 40; ++count) {
        // Start one byte in, so that no input is aligned; guard bytes catch overruns.
        Bytes out(32 * count + 2, 0xa5);
        // For count = 2, out has 66 bytes: the guards sit at 0 and 65, the digests at 1..32 and
        // 33..64.
        Sha256D64(out.data() + 1, input.data() + 1, count);
        EXPECT_EQ(out.front(), 0xa5);
        EXPECT_EQ(out.back(), 0xa5) << count;
        for (size_t i = 0; i < count; ++i) {
            // Digest i must belong to input i, so the order of results within a group is checked
            // along with their values.
            EXPECT_EQ(Hex(out.data() + 1 + 32 * i, 32), DoubleSha256ByHasher(input.data() + 1 + 64 * i, 64))
                << "message " << i << " of " << count;
        }
    }
}

// These three hashers are not governed by Sha256Path, so they run once as plain tests instead of
// through the fixture.
TEST(CryptoTest, Sha512ReferenceDigestsUnderAnySplit) { CheckDigests<CSha512Hasher>(&DigestCase::sha512); }
TEST(CryptoTest, Sha1ReferenceDigestsUnderAnySplit) { CheckDigests<CSha1Hasher>(&DigestCase::sha1); }
TEST(CryptoTest, Ripemd160ReferenceDigestsUnderAnySplit) { CheckDigests<CRipemd160Hasher>(&DigestCase::ripemd160); }

TEST(CryptoTest, FinishAndRestart)
{
    CheckFinishAndRestart<CSha512Hasher>();
    CheckFinishAndRestart<CSha1Hasher>();
    CheckFinishAndRestart<CRipemd160Hasher>();
}

// The expected counts are n + 9 rounded up to 64-byte blocks and n + 17 rounded up to 128-byte
// blocks. For 119 bytes, 119 + 9 = 128 still fits two blocks, while 120 gives 129 and needs three.
// For SHA-512 the step lies between 111, where 111 + 17 = 128 fills one block, and 112. The rows
// 239 and 240 repeat that step one block later: 256 against 257 bytes, so 2 and 3 blocks.
TEST(CryptoTest, PaddingBoundaries)
{
    // The length field needs 8 bytes (16 for SHA-512) behind the 0x80 byte.
    struct Case {
        size_t length;
        uint64_t blocks64; // SHA-1, SHA-256, RIPEMD-160
        uint64_t blocks128; // SHA-512
    } cases[] = {
        {0, 1, 1},   {1, 1, 1},   {55, 1, 1},  {56, 2, 1},  {63, 2, 1},  {64, 2, 1},
        {111, 2, 1}, {112, 2, 2}, {119, 2, 2}, {120, 3, 2}, {127, 3, 2}, {128, 3, 2},
        {239, 4, 2}, {240, 4, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BlocksFor<CSha256Hasher>(c.length), c.blocks64) << c.length;
        EXPECT_EQ(BlocksFor<CSha1Hasher>(c.length), c.blocks64) << c.length;
        EXPECT_EQ(BlocksFor<CRipemd160Hasher>(c.length), c.blocks64) << c.length;
        EXPECT_EQ(BlocksFor<CSha512Hasher>(c.length), c.blocks128) << c.length;
    }
}

namespace {

// Key and message are hex and pass through FromHex before use; the two results stay hex and are
// compared as text.
struct HmacCase {
    const char* name;
    const char* key;
    const char* message;
    const char* sha256;
    const char* sha512;
};

// RFC 4231 test cases 1 to 7. Case 5 is published truncated to 16 bytes; the full values
// here begin with the published ones. Cases 6 and 7 have a 131-byte key, hashed first.
const HmacCase HMAC_CASES[] = {
    {"rfc4231 case 1", "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "4869205468657265",
     "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7",
     "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f1702e696c203a126854"},
    {"rfc4231 case 2", "4a656665", "7768617420646f2079612077616e7420666f72206e6f7468696e673f",
     "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843",
     "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737"},
    {"rfc4231 case 3", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd",
     "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe",
     "fa73b0089d56a284efb0f0756c890be9b1b5dbdd8ee81a3655f83e33b2279d39bf3e848279a722c806b485a47e67c807b946a337bee8942674278859e13292fb"},
    {"rfc4231 case 4", "0102030405060708090a0b0c0d0e0f10111213141516171819", "cdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcd",
     "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b",
     "b0ba465637458c6990e5a8c5f61d4af7e576d97ff94b872de76f8050361ee3dba91ca5c11aa25eb4d679275cc5788063a5f19741120c4f2de2adebeb10a298dd"},
    {"rfc4231 case 5", "0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c", "546573742057697468205472756e636174696f6e",
     "a3b6167473100ee06e0c796c2955552bfa6f7c0a6a8aef8b93f860aab0cd20c5",
     "415fad6271580a531d4179bc891d87a650188707922a4fbb36663a1eb16da008711c5b50ddd0fc235084eb9d3364a1454fb2ef67cd1d29fe6773068ea266e96b"},
    {"rfc4231 case 6", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "54657374205573696e67204c6172676572205468616e20426c6f636b2d53697a65204b6579202d2048617368204b6579204669727374",
     "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54",
     "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f3526b56d037e05f2598bd0fd2215d6a1e5295e64f73f63f0aec8b915a985d786598"},
    {"rfc4231 case 7", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "5468697320697320612074657374207573696e672061206c6172676572207468616e20626c6f636b2d73697a65206b657920616e642061206c6172676572207468616e20626c6f636b2d73697a6520646174612e20546865206b6579206e6565647320746f20626520686173686564206265666f7265206265696e6720757365642062792074686520484d414320616c676f726974686d2e",
     "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2",
     "e37b6a775dc87dbaa4dfa9f96e5e3ffddebd71f8867289865df5a32d20cdc944b6022cac3c4982b10d5eeb55c3e4de15134676fb6de0446065c97440fa8c6a58"},
};

// Keys of the given length (bytes i*13+1) over the text "boundary message".
struct KeyLengthCase {
    // Length in bytes. The key itself is not stored but rebuilt by the test, so the digests hold
    // only for that byte formula and message.
    size_t keyLength;
    const char* sha256;
    const char* sha512;
};

// The lengths lie on both sides of 64 and 128, the block sizes of the two hashes. Keys of 65, 127
// and 128 bytes are hashed first for SHA-256 but used directly for SHA-512, so those rows take
// different branches in the two variants. At 200 bytes both hash the key.
const KeyLengthCase KEY_LENGTH_CASES[] = {
    {0, "2b31f75fad699604041bb9a4e191657b10d638d3e1c0a3d79b8a1db8b1ed0826", "4f0fad93caf35b220877159ea7c1151e8ad6c0f252d5cdedfee52cb58d842386c97c3c393e6eef428da525bea7ed7d5184ebc206aec55457f0a2b341de1a49cc"},
    {1, "775621949bfd2ce5fd992f464882c7d3b4a3a9e8f304c2726a877f9168388663", "35bcd72f70bd0c898997e21de9458c8482a45a1b64cb93eeddb76921e06f5132d1443928769078d44cb2d67b24712b4852c1f9d05080eadfaecc962e860d0b81"},
    {63, "3daa73195c014fe605a78408a90e0f7b8b3f0bf33ad5f51aa30e20a255a0b892", "40e59c0d70fadbf21b7e7f10f07b9fc3085cc0153f604f410f7a634ad882f4b25f9d85a40e22016deb78ab5856111b2e09649da7ca65b0b6594fb961bafc690b"},
    {64, "b939d348aad3dd6b61183357538ba29ce67868a3e6ac97dfb6bff9d9879805f6", "545522c1993e51f761d1544f3839889fbdbb3d7554643f149ed555ba5e117a69a35221a527048b6c6fc32b048929b63a81c4cf720b784af2088db377ef542f78"},
    {65, "24ba72a46d5f0736e0a6fc63a50ddd764ae4c89d275a38d4b0beeeed5747bf1e", "a80da9d7019deda02b5b89251953be60846e84ae755604fad5f9c6d6ba4f2abbf3f67507c928e0ad2f15cade9f06822cfa11db328f2b4ab00f221839d2c4fa2c"},
    {127, "46a34ab7eb3b6ff892f1ad84f00e13d9b79901e3027657c414a4957db495160e", "3743e39a4f08e1b06d9cd2921bab3c6bd6adaafbd91004a2fc34545fd6a223803ec7f7140b900107ac192c000d2c77cb0dd1d851aed6c3c19e080aa41b74c624"},
    {128, "55980ad3213c0bf4b8207d17b0ff15a38fe4b943047b7443b95f212beb9cb84a", "5d3d5a15a52997de10f576e08c5df155d349110102369da1d1f7d852738eba7755880b9a11ba67a625bdf4cff9bcab36de85a82a38d9e00e5adbf1cb5830a88e"},
    {129, "62f1b178217bb6232c3f5c716abb234bc359727eebd7bdd709ab5132ce9bd1e9", "bd884684f4ef389784665a1a16ab8691a5b22fa1e8e5b2d158577080ed97d15a5e1c8a33dd0eb4407e269f68fef42e424cb1070b1603dff2ab486bc0eea40333"},
    {200, "119e94cbbe9e51b6ca9ef543046c5e98c03307cc75ebd0fa9735c26ff907bcbb", "c2385cdf75f610a472e1cde827aae590cae5646dbe45d68b06e1daeabdb5b23750e1fe604d6b786dde073ed619b927d614c1e518b57269a2aee932f70ea3dcef"},
};

// Computes one MAC with a new object, so no state passes from call to call. A piece of 0 sends the
// message in a single Update; other values send chunks of at most that size. The result must not
// depend on piece.
template <typename H>
std::string Mac(const Bytes& key, const Bytes& message, size_t piece = 0)
{
    // An empty key goes in as a null pointer with length 0, so the constructor has to accept that
    // pair.
    H h(key.empty() ? nullptr : key.data(), key.size());
    if (piece == 0) {
        h.Update(message.data(), message.size());
    } else {
        for (size_t pos = 0; pos < message.size(); pos += piece) {
            // The last chunk is cut to what remains: an 8-byte message with piece 7 goes in as 7 +
            // 1 bytes.
            h.Update(message.data() + pos, std::min(piece, message.size() - pos));
        }
    }
    unsigned char out[H::OUTPUT_SIZE];
    h.Finish(out);
    return Hex(out, sizeof(out));
}

} // namespace

TEST(CryptoTest, HmacRfc4231)
{
    for (const HmacCase& c : HMAC_CASES) {
        const Bytes key = FromHex(c.key), message = FromHex(c.message);
        // Covers the whole message at once, single bytes, an odd size that does not divide the
        // block, and 64, which is a full SHA-256 block but half a SHA-512 block.
        for (size_t piece : {0, 1, 7, 64}) {
            EXPECT_EQ(Mac<CHmacSha256Hasher>(key, message, piece), c.sha256) << c.name << " piece " << piece;
            EXPECT_EQ(Mac<CHmacSha512Hasher>(key, message, piece), c.sha512) << c.name << " piece " << piece;
        }
    }
}

TEST(CryptoTest, HmacKeyLengthsAroundTheBlockSize)
{
    // 64 and 128 bytes are used as they are; 65 and 129 are hashed first.
    const Bytes message = Rep("boundary message", 1);
    for (const KeyLengthCase& c : KEY_LENGTH_CASES) {
        Bytes key(c.keyLength);
        // The cast keeps the low 8 bits: i = 19 gives 248, i = 20 gives 261 - 256 = 5. As 13 is
        // odd, values repeat only after 256 bytes, so no two bytes of these keys are equal and a
        // misplaced one alters the result.
        for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<unsigned char>(i * 13 + 1);
        EXPECT_EQ(Mac<CHmacSha256Hasher>(key, message), c.sha256) << c.keyLength;
        EXPECT_EQ(Mac<CHmacSha512Hasher>(key, message), c.sha512) << c.keyLength;
    }
}

// HMAC fills a key shorter than the block with zero bytes up to the block size, so keys that
// differ only in trailing zeros within one block give the same MAC. The test compares MACs with
// each other and needs no table.
TEST(CryptoTest, HmacEmptyKeyEqualsZeroKeysUpToTheBlock)
{
    const Bytes message = Rep("what do ya want for nothing?", 1);
    const std::string empty256 = Mac<CHmacSha256Hasher>(Bytes(), message);
    const std::string empty512 = Mac<CHmacSha512Hasher>(Bytes(), message);
    // The largest length in each list is exactly one block, 64 bytes here and 128 for SHA-512,
    // where nothing is left to fill and the key is still not hashed.
    for (size_t n : {1, 32, 64}) EXPECT_EQ(Mac<CHmacSha256Hasher>(Bytes(n, 0), message), empty256) << n;
    for (size_t n : {1, 64, 128}) EXPECT_EQ(Mac<CHmacSha512Hasher>(Bytes(n, 0), message), empty512) << n;
    // One zero byte more and the key is hashed, which changes the result.
    EXPECT_NE(Mac<CHmacSha256Hasher>(Bytes(65, 0), message), empty256);
    // The limit follows the block of the hash in use: 129 bytes are needed here, where 65 were
    // enough for SHA-256.
    EXPECT_NE(Mac<CHmacSha512Hasher>(Bytes(129, 0), message), empty512);
}
