/*
 * Tests six hash families, BLAKE, BMW, Groestl, Skein, JH and Keccak, against recorded digests and
 * against models of their padding, counters and compression calls. A table wraps the entry points
 * in one void-pointer interface, so generic helpers can run the same init, update and finish
 * sequence on raw aligned storage for each hash and size. The model tests instead rebuild the
 * final blocks by hand, drive the compression function directly and compare the result with the
 * public calls. Finish is expected to leave a context ready for the next message, and several
 * tests rely on that by hashing again without init. The choice of Groestl code is shared by the
 * whole process, so tests that force one hold a guard that puts the old choice back.
 */
#include <crypto/blake512.h>
#include <crypto/bmw512.h>
#include <crypto/groestl512.h>
#include <crypto/jh512.h>
#include <crypto/keccak512.h>
#include <crypto/skein512.h>
#include <test/buildpaths.h>
#include <test/fixtures/alloc_counter.h>
#include <test/fixtures/hex_bytes.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using test_util::Bytes;
using test_util::Hex;
using test_util::Pattern;

// Deterministic filler for randomised cross-checks.
struct XorShift {
    // Must start non-zero: each step only xors the state with shifts of itself, so zero would stay
    // zero and Fill would return nothing but zero bytes.
    uint64_t s;
    uint64_t Next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    Bytes Fill(size_t n)
    {
        Bytes b(n);
        // Takes the top byte of a fresh 64-bit step for each output byte, so the same seed and the
        // same sequence of Fill calls give the same data on every platform.
        for (auto& c : b) c = static_cast<unsigned char>(Next() >> 56);
        return b;
    }
};

// Builds the value from the highest byte down, so it needs no alignment and does not depend on the
// host's byte order. Bytes 01 02 followed by six zeros give 0x0201.
uint64_t Le64(const unsigned char* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

void PutLe64(unsigned char* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The first byte takes the top eight bits. A value of 640, which is 0x0280, ends up as six zero
// bytes followed by 02 80.
void PutBe64(unsigned char* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (56 - 8 * i));
}

// A stage (or one of its sibling sizes) behind a uniform interface, over raw context storage.
struct Stage {
    const char* name;
    // Digest length in bytes. HashPieces and the finish tests use 64-byte output buffers, so a
    // larger value here would need those enlarged too.
    size_t out_bytes;
    // Compared with sizeof(Storage) in one of the tests, because the contexts are placed in that
    // fixed buffer and not in objects of their own type.
    size_t ctx_size;
    void (*init)(void*);
    void (*update)(void*, const void*, size_t);
    void (*finish)(void*, void*);
};

// Turns functions that take a typed context reference into functions that take void*. The typed
// functions are template arguments, so each instance makes a direct call and no function pointer
// is cast to a different signature, which would be undefined to call through.
template <class C, void (*I)(C&), void (*U)(C&, const void*, size_t), void (*F)(C&, void*)>
struct Ops {
    static void Init(void* c) { I(*static_cast<C*>(c)); }
    static void Update(void* c, const void* p, size_t n) { U(*static_cast<C*>(c), p, n); }
    static void Finish(void* c, void* out) { F(*static_cast<C*>(c), out); }
};

// The context type and the function prefix are separate arguments because sibling sizes share one
// context: Skein224Init and Skein512Init both work on Skein512Context. The prefix is pasted onto
// Init, Update and Finish, so a hash must follow that naming to be listed.
#define STAGE(name, C, prefix, bytes) \
    Stage { name, bytes, sizeof(C), Ops<C, prefix##Init, prefix##Update, prefix##Finish>::Init, \
            Ops<C, prefix##Init, prefix##Update, prefix##Finish>::Update,                     \
            Ops<C, prefix##Init, prefix##Update, prefix##Finish>::Finish }

// The six stages under the names the vector file uses.
const std::vector<Stage>& Stages()
{
    // Built on first use and kept until the program ends, so references to the list and its
    // entries stay valid for callers.
    static const std::vector<Stage> stages = {
        STAGE("blake", Blake512Context, Blake512, 64),  STAGE("bmw", Bmw512Context, Bmw512, 64),
        STAGE("groestl", Groestl512Context, Groestl512, 64), STAGE("skein", Skein512Context, Skein512, 64),
        STAGE("jh", JhContext, Jh512, 64),               STAGE("keccak", KeccakContext, Keccak512, 64),
    };
    return stages;
}

// Every entry point set, the sibling sizes included.
const std::vector<Stage>& AllSizes()
{
    // Starts from a copy of the six main stages and appends the shorter outputs, so a stage added
    // to Stages() is also covered by the tests that walk this list.
    static const std::vector<Stage> all = [] {
        std::vector<Stage> v = Stages();
        v.push_back(STAGE("groestl384", Groestl512Context, Groestl384, 48));
        v.push_back(STAGE("skein224", Skein512Context, Skein224, 28));
        v.push_back(STAGE("skein256", Skein512Context, Skein256, 32));
        v.push_back(STAGE("skein384", Skein512Context, Skein384, 48));
        v.push_back(STAGE("jh224", JhContext, Jh224, 28));
        v.push_back(STAGE("jh256", JhContext, Jh256, 32));
        v.push_back(STAGE("jh384", JhContext, Jh384, 48));
        v.push_back(STAGE("keccak224", KeccakContext, Keccak224, 28));
        v.push_back(STAGE("keccak256", KeccakContext, Keccak256, 32));
        v.push_back(STAGE("keccak384", KeccakContext, Keccak384, 48));
        return v;
    }();
    return all;
}

#undef STAGE

// Raw room for one context of any listed hash. The bytes start out uninitialised, so init must run
// before update or finish, and the alignment serves context types that ask for up to 64 bytes.
struct Storage {
    alignas(64) unsigned char bytes[512];
};

// Returns a reference into the static list. An unknown name throws, so a misspelt entry in a case
// table fails its test and is not passed over.
const Stage& StageNamed(const std::string& name)
{
    for (const Stage& s : AllSizes()) {
        if (name == s.name) return s;
    }
    throw std::runtime_error("no stage " + name);
}

// Hashes msg on ctx, fed in pieces of the given sizes (cycled; zero sizes pass a null pointer).
std::string HashPieces(const Stage& st, void* ctx, const Bytes& msg, const std::vector<size_t>& sizes,
                       bool init = true)
{
    // With init false the caller must hand over a context that has been initialised or has just
    // been finished. This is how the tests check that finish resets the state.
    if (init) st.init(ctx);
    size_t pos = 0;
    // An empty message makes no update call at all, only init and finish. A non-empty list of
    // sizes must contain at least one non-zero entry, or pos would never advance and the loop
    // would not end.
    for (size_t i = 0; pos < msg.size(); ++i) {
        size_t n = sizes.empty() ? msg.size() : sizes[i % sizes.size()];
        // Clips the last piece to what remains. For 150 bytes and sizes 3, 0, 61, 0, 0, 130 the
        // pieces are 3, 0, 61, 0, 0 and 86.
        if (n > msg.size() - pos) n = msg.size() - pos;
        st.update(ctx, n ? msg.data() + pos : nullptr, n);
        pos += n;
    }
    unsigned char out[64];
    st.finish(ctx, out);
    return Hex(out, st.out_bytes);
}

std::string HashOnce(const Stage& st, const Bytes& msg)
{
    Storage s;
    return HashPieces(st, s.bytes, msg, {});
}

struct Vector {
    std::string stage, input, digest;
};

// Reads lines of three fields separated by white space: stage, input name and hex digest. A file
// that cannot be opened yields an empty list rather than an error here; the count of checked
// vectors in the test then fails.
std::vector<Vector> LoadVectors()
{
    std::ifstream f(std::string(TEST_DATA_DIR) + "/x11-vectors.txt");
    std::vector<Vector> v;
    std::string line;
    while (std::getline(f, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream is(line);
        Vector e;
        is >> e.stage >> e.input >> e.digest;
        v.push_back(e);
    }
    return v;
}

// Turns the input name of a vector into bytes. The number after the seven letters of "pattern" is
// the length, so "pattern150" becomes Pattern(150).
Bytes VectorInput(const std::string& name)
{
    if (name == "abc") return Bytes{'a', 'b', 'c'};
    if (name.rfind("pattern", 0) == 0) return Pattern(std::stoul(name.substr(7)));
    throw std::runtime_error("unknown vector input " + name);
}

// Lists the implementations that can run on this processor. AESNI is left out when unavailable
// because selecting it would return false and fail the assertions in the loops.
std::vector<GroestlImpl> GroestlImpls()
{
    std::vector<GroestlImpl> v{GroestlImpl::PORTABLE};
    if (GroestlAesniAvailable()) v.push_back(GroestlImpl::AESNI);
    return v;
}

// Restores the automatic choice of Groestl code after a test forces one.
struct GroestlImplGuard {
    // Read when the guard is constructed, so the guard must be declared before the first
    // GroestlSelectImpl call of a test. The destructor also runs when a failed ASSERT returns
    // early.
    GroestlImpl saved = GroestlActiveImpl();
    ~GroestlImplGuard() { GroestlSelectImpl(saved); }
};

// Every stage is run once per available Groestl implementation. The vectors are hashed whole, on a
// reused context, in single bytes, in uneven pieces and at each possible cut into two.
TEST(X11Stages, MatchReferenceVectorsInAnySplit)
{
    const std::vector<Vector> vectors = LoadVectors();
    GroestlImplGuard guard;
    for (GroestlImpl impl : GroestlImpls()) {
        ASSERT_TRUE(GroestlSelectImpl(impl));
        for (const Stage& st : Stages()) {
            size_t checked = 0;
            Storage reused;
            // The only init this context gets. All later vectors of the stage rely on the reset
            // done by the finish before them.
            st.init(reused.bytes);
            for (const Vector& v : vectors) {
                if (v.stage != st.name) continue;
                SCOPED_TRACE(std::string(st.name) + " " + v.input + " impl " + std::to_string(int(impl)));
                const Bytes msg = VectorInput(v.input);
                Storage s;
                EXPECT_EQ(HashPieces(st, s.bytes, msg, {}), v.digest);
                // One context for every vector: each finish must leave it ready for the next.
                EXPECT_EQ(HashPieces(st, reused.bytes, msg, {}, false), v.digest);
                EXPECT_EQ(HashPieces(st, s.bytes, msg, {1}), v.digest);
                // The mixture puts empty pieces both inside a partly filled block, after 3 bytes,
                // and after 64 bytes. The 130-byte piece is longer than a 128-byte block, so when
                // the message is long enough a single update has to complete one block and carry
                // on.
                EXPECT_EQ(HashPieces(st, s.bytes, msg, {3, 0, 61, 0, 0, 130, 7, 64, 1}), v.digest);
                // Both ends are included, so at cut 0 the first update is empty and at the full
                // length the second one is. Two-piece splits cover each fill level the buffer can
                // have when the second update arrives.
                for (size_t cut = 0; cut <= msg.size(); ++cut) {
                    st.init(s.bytes);
                    st.update(s.bytes, msg.data(), cut);
                    st.update(s.bytes, msg.data() + cut, msg.size() - cut);
                    unsigned char out[64];
                    st.finish(s.bytes, out);
                    // ASSERT rather than EXPECT, so a broken stage stops at its first bad cut
                    // instead of reporting every later one. The length 64 is right here because
                    // Stages() lists only 64-byte digests.
                    ASSERT_EQ(Hex(out, 64), v.digest) << "cut at " << cut;
                }
                ++checked;
            }
            // The file holds six inputs for every stage; none may go unchecked.
            EXPECT_EQ(checked, 6u) << st.name;
        }
    }
}

TEST(X11Stages, FinishWritesOnlyItsOutputAndReinitialises)
{
    // 150 bytes is longer than the block of every listed hash, the largest being the 144 bytes of
    // Keccak-224. The first message therefore changes the chaining state as well as the buffer,
    // and finish has to reset both before the second message can match.
    const Bytes first = Pattern(150), second = Pattern(77);
    for (const Stage& st : AllSizes()) {
        SCOPED_TRACE(st.name);
        // Comes before any init on the storage, since a context larger than Storage would be
        // written past its end.
        ASSERT_LE(st.ctx_size, sizeof(Storage));
        const std::string fresh = HashOnce(st, second);
        Storage s;
        st.init(s.bytes);
        st.update(s.bytes, first.data(), first.size());
        // Sixteen bytes longer than the largest digest, so a finish that writes too much hits the
        // 0xa5 marker bytes. For a 28-byte output the bytes from 28 to 79 must keep the marker.
        unsigned char out[80];
        std::memset(out, 0xa5, sizeof(out));
        st.finish(s.bytes, out);
        for (size_t i = st.out_bytes; i < sizeof(out); ++i) EXPECT_EQ(out[i], 0xa5) << "byte " << i;
        // No Init: the finish has re-initialised the context.
        EXPECT_EQ(HashPieces(st, s.bytes, second, {}, false), fresh);
        // Zero-length feeds change nothing, also into a partly filled block.
        st.init(s.bytes);
        st.update(s.bytes, nullptr, 0);
        st.update(s.bytes, second.data(), 10);
        st.update(s.bytes, nullptr, 0);
        st.update(s.bytes, second.data() + 10, second.size() - 10);
        unsigned char out2[64];
        st.finish(s.bytes, out2);
        EXPECT_EQ(Hex(out2, st.out_bytes), fresh);
    }
}

// Checks that init, update and finish leave the allocation counter unchanged for every size and
// every available Groestl implementation.
TEST(X11Stages, HashingDoesNotAllocate)
{
    if (!AllocCountingAvailable()) GTEST_SKIP() << "no counting allocator in this build";
    const Bytes msg = Pattern(300);
    GroestlImplGuard guard;
    for (GroestlImpl impl : GroestlImpls()) {
        ASSERT_TRUE(GroestlSelectImpl(impl));
        for (const Stage& st : AllSizes()) {
            Storage s;
            unsigned char out[64];
            // Read after the message and the storage exist, so only the hash calls lie between the
            // two readings. Anything that allocates, such as Hex or SCOPED_TRACE, must stay out of
            // that stretch.
            const size_t before = X11AllocCount();
            st.init(s.bytes);
            // The short first piece leaves a partly filled buffer, and the remaining 295 bytes
            // complete it and add further full blocks for every hash, so both the buffered and the
            // direct path are counted.
            st.update(s.bytes, msg.data(), 5);
            st.update(s.bytes, msg.data() + 5, msg.size() - 5);
            st.finish(s.bytes, out);
            EXPECT_EQ(X11AllocCount(), before) << st.name;
        }
    }
    // The counter itself works. A direct call of the allocation function, since the compiler
    // may leave out the allocations of a new-expression whose result it can see through.
    const size_t before = X11AllocCount();
    void* p = ::operator new(40);
    EXPECT_EQ(X11AllocCount(), before + 1);
    ::operator delete(p);
}

// Published known answers of the final specifications, beside those of the vector file.
TEST(X11Stages, PublishedKnownAnswers)
{
    struct Case {
        const char* stage;
        Bytes msg;
        const char* digest;
    };
    // The 144-byte BLAKE message is longer than one 128-byte block, so it covers a compression in
    // update and another in finish, while the one-byte messages are absorbed only when finishing.
    const std::vector<Case> cases = {
        {"blake", Bytes{0x00},
         "97961587f6d970faba6d2478045de6d1fabd09b61ae50932054d52bc29d31be4ff9102b9f69e2bbdb83be13d4b9c0609"
         "1e5fa0b48bd081b634058be0ec49beb3"},
        {"blake", Bytes(144, 0x00),
         "313717d608e9cf758dcb1eb0f0c3cf9fc150b2d500fb33f51c52afc99d358a2f1374b8a38bba7974e7f6ef79cab16f22"
         "ce1e649d6e01ad9589c213045d545dde"},
        {"skein", Bytes{0xff},
         "71b7bce6fe6452227b9ced6014249e5bf9a9754c3ad618ccc4e0aae16b316cc8ca698d864307ed3e80b6ef1570812ac5"
         "272dc409b5a012df2a579102f340617a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HashOnce(StageNamed(c.stage), c.msg), c.digest) << c.stage << " of " << c.msg.size() << " bytes";
    }
}

// Keccak with the original padding, against python3-pycryptodome's keccak.new(digest_bits=...);
// the SHA3-512 values (hashlib.sha3_512) show the stage is not the later standard.
TEST(X11Stages, KeccakMatchesOriginalPaddingNotSha3)
{
    struct Case {
        const char* stage;
        Bytes msg;
        const char* keccak;
        const char* sha3_512; // empty when not recorded
    };
    // The lengths sit around the rate, the bytes absorbed per permutation: 72 for 512-bit output,
    // 104 for 384, 136 for 256 and 144 for 224. One byte short of the rate, both padding bits
    // share the last byte; at the rate, the padding needs a block of its own. Lengths 213, 277 and
    // 293 are two blocks plus five bytes.
    const std::vector<Case> cases = {
        {"keccak", {},
         "0eab42de4c3ceb9235fc91acffe746b29c29a8c366b7c60e4e67c466f36a4304c00fa9caf9d87976ba469bcbe06713b4"
         "35f091ef2769fb160cdab33d3670680e",
         "a69f73cca23a9ac5c8b567dc185a756e97c982164fe25859e0d1dcc1475c80a615b2123af1f5f94c11e3e9402c3ac558"
         "f500199d95b6d3e301758586281dcd26"},
        {"keccak", {'a', 'b', 'c'},
         "18587dc2ea106b9a1563e32b3312421ca164c7f1f07bc922a9c83d77cea3a1e5d0c69910739025372dc14ac964262937"
         "9540c17e2a65b19d77aa511a9d00bb96",
         "b751850b1a57168a5693cd924b6b096e08f621827444f70d884f5d0240d2712e10e116e9192af3c91a7ec57647e39340"
         "57340b4cf408d5a56592f8274eec53f0"},
        {"keccak", Pattern(64),
         "28884aa04d7ea2c4549d19dca7a5ed2b56cda8703d64aaa5b6155d5986bd39d952a55faa5c83c9948ad5195c9767babd"
         "e851e8dc1aa8b8f7ee19ac27f73ef2e5",
         "f37322220063c7eb72c37e9ede7eaa19d20836e3144d7fa26847d2b2234232b942999eadb626ca668d5d9063f353ddc9"
         "460186de2e5b0041d9367e6880068ee0"},
        {"keccak", Pattern(71),
         "86bf2e588d183d657794ba7f8e547aec6fe1562419a5471c918a87e06d7a35c41497cb0160b9cbb0e2879342fbffe2ab"
         "e18b32e0b759966490df88782281e426",
         "a02d5795bffd44cb0ac3cc3401ae89056b8017242eaf7e802033e974672ce7945811760c3b0d9578bc51bf90c364636a"
         "c87cda9b4f3e45620ea9c030421e9d86"},
        {"keccak", Pattern(72),
         "a59ad357670bfb24240ff9fefa95aa3e899603e5532ecb10333cad3163851589d09924b688921fdc71f2f256badc48d8"
         "390a5862879a86743a4565d4436e76e1",
         "2ec0da5ff440c192d33033c4257eb39dcbd27edd7e41b5ac8db9daf13db501a2ef938151aaddd82f600335654f77512c"
         "bcc926ec5abb05b79282ec716d685618"},
        {"keccak", Pattern(143),
         "ebf2966723dc2bb7110ef507256963f38ea8d3599695f1a59f4bfddee6df822f6c2306e94fa8b4c3d3f152ab0b184c0a"
         "2c2b2b6d7264ed359e81f14c984ef09e",
         "d610c9973ce4c1f18ce6f7358279f05c02f0aec6dc704cc4fd4957dec3276950c55d59a9ce25025692ecdeb0ff6d7d52"
         "7fe3a2614c52279fcf61fb39ade15ec7"},
        {"keccak224", {}, "f71837502ba8e10837bdd8d365adb85591895602fc552b48b7390abd", ""},
        {"keccak224", Pattern(143), "5ef3687c27b4b4216a8329ad156c6c3e9b8ca4a48818c816b5d27a09", ""},
        {"keccak224", Pattern(144), "6ca7826de12be6585b62a26eed54f0517253d0629832aa36d30402ad", ""},
        {"keccak224", Pattern(293), "98a4047018e26099b0904f7e2f153be075fcc9648aa60fcff1b6c835", ""},
        {"keccak256", {}, "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470", ""},
        {"keccak256", Pattern(135), "00ef96af9cf4b24c7f269d922294444a197d0a33638c2e56634c57e892103a8f", ""},
        {"keccak256", Pattern(136), "742061bcad767ed4c4f5883b1dcb1aad11afdcc140dc469d953759b127b9f9ed", ""},
        {"keccak256", Pattern(277), "b933a55dddb9b9b42b968e9f69927974363a52ca312a7dc422367f3d4ff9240b", ""},
        {"keccak384", {},
         "2c23146a63a29acf99e73b88f8c24eaa7dc60aa771780ccc006afbfa8fe2479b2dd2b21362337441ac12b515911957ff", ""},
        {"keccak384", Pattern(103),
         "45d2484b7ccd1dcd098cb0e7d6c7bbf9b53859df482306d90976446fbb7effd9d03f97fdd68261795b0a47ce8905abbc", ""},
        {"keccak384", Pattern(104),
         "7bb9e1348452f1a939228cebd9358292635fb016b235307fe1856a381cfa0f1af4bcb8b277201b4a52ec6eb55df886bf", ""},
        {"keccak384", Pattern(213),
         "1be9972ef2be2552485a3ec3a9d1d245b11db06e2aca4e9a22a17f57bdbaa8925654550cf48bb7a89db87bcc5b0cc633", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stage) + " of " + std::to_string(c.msg.size()) + " bytes");
        const std::string got = HashOnce(StageNamed(c.stage), c.msg);
        EXPECT_EQ(got, c.keccak);
        if (*c.sha3_512) {
            EXPECT_NE(got, c.sha3_512);
        }
    }
}

// ---- Padding and compression counts, checked by rebuilding each message's final blocks ----

TEST(X11Stages, BlakeFinalBlocksAndCounters)
{
    struct Case {
        size_t length;
        // The counter is the number of message bits hashed up to and including that block, padding
        // left out, and 0 for a block without message bits. At 112 bytes the marker and the
        // 16-byte length no longer fit together, giving {896, 0}. At 128 bytes the finish only
        // compresses padding, giving {0}.
        std::vector<uint64_t> finish_counters; // one per compression in the finish
    };
    const std::vector<Case> cases = {
        {0, {0}},          {1, {8}},          {80, {640}},   {111, {888}}, {112, {896, 0}},
        {127, {1016, 0}},  {128, {0}},        {129, {1032}}, {239, {1912}}, {240, {1920, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const Bytes msg = Pattern(c.length);
        Blake512Context ctx;
        Blake512Init(ctx);
        uint64_t h[8];
        // The model starts from the chain that init produced, so this test covers padding and
        // counters but not the initial value itself.
        std::memcpy(h, ctx.chain, sizeof(h));
        const uint64_t salt[4] = {0, 0, 0, 0};
        const size_t full = c.length / 128, f = c.length % 128;
        // Full blocks count 1024 bits each, so the second one is compressed with counter 2048. The
        // finish counters from the table carry on from there.
        for (size_t i = 0; i < full; ++i) Blake512Compress(h, salt, msg.data() + 128 * i, 1024 * (i + 1), 0);

        unsigned char blocks[2][128] = {};
        // Skipped when no tail is left, because the data pointer of an empty vector may be null
        // and memcpy must not be given a null pointer.
        if (f) std::memcpy(blocks[0], msg.data() + 128 * full, f);
        blocks[0][f] = 0x80;
        const size_t last = c.finish_counters.size() - 1;
        // Or-ed in, not assigned: with 111 bytes in the tail the 0x80 marker sits in this same
        // byte, which then becomes 0x81.
        blocks[last][111] |= 0x01;
        // BLAKE-512 stores the length as 128 bits, big-endian. Only the low eight bytes are
        // written, and the upper eight stay zero from the initialisation of the blocks.
        PutBe64(blocks[last] + 120, 8 * c.length);
        for (size_t i = 0; i <= last; ++i) Blake512Compress(h, salt, blocks[i], c.finish_counters[i], 0);

        unsigned char expect[64], got[64];
        for (int i = 0; i < 8; ++i) PutBe64(expect + 8 * i, h[i]);
        Blake512Update(ctx, msg.data(), msg.size());
        Blake512Finish(ctx, got);
        EXPECT_EQ(Hex(got, 64), Hex(expect, 64));
    }
}

TEST(X11Stages, BmwFinalBlocksAndFinalCompression)
{
    struct Case {
        size_t length;
        // The marker byte and the 8-byte length need nine free bytes. A tail of 119 bytes leaves
        // exactly nine and takes one block; 120 leaves eight and takes two. The same step shows at
        // 247 and 248, one full block later.
        size_t finish_blocks; // compressions in the finish before the final one
    };
    const std::vector<Case> cases = {{0, 1}, {1, 1}, {64, 1}, {119, 1}, {120, 2}, {127, 2}, {128, 1}, {247, 1}, {248, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const Bytes msg = Pattern(c.length);
        Bmw512Context ctx;
        Bmw512Init(ctx);
        uint64_t h[16], m[16], next[16];
        std::memcpy(h, ctx.chain, sizeof(h));
        // The compression writes to a separate array, which is then copied over the chain, so h is
        // intact as an input for the whole call.
        auto compress = [&](const unsigned char* block) {
            for (int i = 0; i < 16; ++i) m[i] = Le64(block + 8 * i);
            Bmw512Compress(m, h, next);
            std::memcpy(h, next, sizeof(h));
        };
        const size_t full = c.length / 128, f = c.length % 128;
        for (size_t i = 0; i < full; ++i) compress(msg.data() + 128 * i);
        unsigned char blocks[2][128] = {};
        if (f) std::memcpy(blocks[0], msg.data() + 128 * full, f);
        blocks[0][f] = 0x80;
        // Here the bit length is little-endian and goes at the end of the last block. With two
        // blocks the first one ends in zeros.
        PutLe64(blocks[c.finish_blocks - 1] + 120, 8 * c.length);
        for (size_t i = 0; i < c.finish_blocks; ++i) compress(blocks[i]);

        // The finalisation swaps roles: the finished chain is passed as the message, and a
        // constant chain takes its place. Its words run from 0xaaaaaaaaaaaaaaa0 to
        // 0xaaaaaaaaaaaaaaaf.
        uint64_t final_chain[16], out_words[16];
        for (int i = 0; i < 16; ++i) final_chain[i] = 0xaaaaaaaaaaaaaaa0ULL + i;
        Bmw512Compress(h, final_chain, out_words);
        unsigned char expect[64], got[64];
        // The digest is the upper half of the sixteen words, 8 to 15, in little-endian byte order.
        for (int i = 0; i < 8; ++i) PutLe64(expect + 8 * i, out_words[8 + i]);
        Bmw512Update(ctx, msg.data(), msg.size());
        Bmw512Finish(ctx, got);
        EXPECT_EQ(Hex(got, 64), Hex(expect, 64));
    }
}

TEST(X11Stages, GroestlPaddingAndBlockCount)
{
    struct Case {
        size_t length;
        size_t pad_blocks;
        // The block count stored in the padding, which includes the padding blocks themselves. 255
        // bytes are one full block and a tail of 127; with the marker and the 8-byte count that
        // needs two more blocks, so 3 is written.
        uint64_t count_written;
    };
    const std::vector<Case> cases = {{0, 1, 1},   {64, 1, 1},  {119, 1, 1}, {120, 2, 2},
                                     {127, 2, 2}, {128, 1, 2}, {200, 1, 2}, {255, 2, 3}};
    for (const Case& c : cases) {
        for (unsigned out_bytes : {64u, 48u}) {
            SCOPED_TRACE(std::to_string(c.length) + " bytes, output " + std::to_string(out_bytes));
            const Bytes msg = Pattern(c.length);
            uint64_t h[16] = {};
            // The output size in bits, big-endian, in the last two bytes of the initial state.
            unsigned char iv[128] = {};
            // An output of 64 bytes is 512 bits, 0x0200, giving the bytes 02 00. An output of 48
            // bytes is 384 bits, 0x0180, giving 01 80.
            iv[126] = static_cast<unsigned char>((out_bytes * 8) >> 8);
            iv[127] = static_cast<unsigned char>(out_bytes * 8);
            for (int j = 0; j < 16; ++j) h[j] = Le64(iv + 8 * j);
            const size_t full = c.length / 128, f = c.length % 128;
            // Full may be zero for messages under 128 bytes, and the state must then come back
            // unchanged.
            groestl_detail::CompressPortable(h, msg.data(), full);
            unsigned char pad[256] = {};
            if (f) std::memcpy(pad, msg.data() + 128 * full, f);
            pad[f] = 0x80;
            PutBe64(pad + 128 * c.pad_blocks - 8, c.count_written);
            // Checks the table against itself, so that a wrong row is reported as such and not
            // only as a digest mismatch.
            EXPECT_EQ(full + c.pad_blocks, c.count_written);
            groestl_detail::CompressPortable(h, pad, c.pad_blocks);
            groestl_detail::OutputPortable(h);
            unsigned char x[128];
            for (int j = 0; j < 16; ++j) PutLe64(x + 8 * j, h[j]);
            // The digest is the tail of the 128-byte state after the output step: bytes 64 to 127
            // for Groestl-512 and 80 to 127 for Groestl-384.
            const std::string expect = Hex(x + 128 - out_bytes, out_bytes);
            // The model calls the portable functions by name, while this goes through the public
            // interface with whichever implementation is active.
            EXPECT_EQ(HashOnce(StageNamed(out_bytes == 64 ? "groestl" : "groestl384"), msg), expect);
        }
    }
}

// Skein: every message block passes through UBI with its byte position; the last is marked final,
// then the output block follows. A final partial byte (n extra bits) sets the bit-pad flag.
std::string SkeinModel(unsigned out_bytes, const Bytes& msg, unsigned extra, unsigned n, size_t* blocks_out,
                       uint64_t* final_position)
{
    // Used only for its initial chain, which differs by output size. The blocks below are
    // processed directly on a copy.
    Skein512Context ctx;
    switch (out_bytes) {
    case 28: Skein224Init(ctx); break;
    case 32: Skein256Init(ctx); break;
    case 48: Skein384Init(ctx); break;
    default: Skein512Init(ctx); break;
    }
    Bytes m = msg;
    // Keeps the top n bits of extra and puts a single one bit below them. For n = 3 and extra =
    // 0xa0 the byte is 0xa0 | 0x10 = 0xb0. With n = 0 nothing is added, since Skein marks a
    // whole-byte message through the length alone.
    if (n) m.push_back(static_cast<unsigned char>((extra & (0xffu << (8 - n))) | (0x80u >> n)));
    // An empty message still takes one block, all zeros with position 0, because the final flag
    // has to be carried by some block.
    const size_t blocks = m.empty() ? 1 : (m.size() + 63) / 64;
    uint64_t h[8];
    std::memcpy(h, ctx.chain, sizeof(h));
    for (size_t i = 0; i < blocks; ++i) {
        unsigned char block[64] = {};
        // The end offset doubles as the position passed to UBI. It counts message bytes and not
        // the zero fill, so 65 bytes give 64 for the first block and 65 for the second. A partial
        // byte counts as a whole one.
        const size_t start = 64 * i, end = std::min(m.size(), start + 64);
        if (end > start) std::memcpy(block, m.data() + start, end - start);
        uint64_t t1 = skein_tweak::TYPE_MESSAGE;
        if (i == 0) t1 |= skein_tweak::FIRST;
        if (i + 1 == blocks) {
            t1 |= skein_tweak::FINAL;
            if (n) t1 |= skein_tweak::BIT_PAD;
            *final_position = end;
        }
        Skein512Ubi(h, block, end, t1);
    }
    const unsigned char zero[64] = {};
    // The output step hashes a 64-bit block counter of zero, hence position 8. Its single block is
    // both first and final and supplies up to 64 bytes, enough for all four sizes.
    Skein512Ubi(h, zero, 8, skein_tweak::TYPE_OUTPUT | skein_tweak::FIRST | skein_tweak::FINAL);
    unsigned char out[64];
    for (int i = 0; i < 8; ++i) PutLe64(out + 8 * i, h[i]);
    *blocks_out = blocks;
    return Hex(out, out_bytes);
}

TEST(X11Stages, SkeinBlocksPositionsAndBitPadding)
{
    struct Case {
        size_t length;
        unsigned n;
        unsigned extra;
        size_t blocks;
        uint64_t final_position;
    };
    // The rows with extra bits cover both sides of a block end. 63 bytes and one bit fill the
    // block exactly, position 64, while 64 bytes and seven bits open a second block that ends at
    // position 65.
    const std::vector<Case> cases = {
        {0, 0, 0, 1, 0},     {1, 0, 0, 1, 1},     {64, 0, 0, 1, 64},  {65, 0, 0, 2, 65},
        {128, 0, 0, 2, 128}, {129, 0, 0, 3, 129}, {0, 3, 0xa0, 1, 1}, {63, 1, 0x80, 1, 64},
        {64, 7, 0xfe, 2, 65},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " bytes + " + std::to_string(c.n) + " bits");
        const Bytes msg = Pattern(c.length);
        size_t blocks = 0;
        uint64_t position = 0;
        const std::string expect = SkeinModel(64, msg, c.extra, c.n, &blocks, &position);
        // Checks the model's own block count and final position against the table, so the digest
        // comparison below rests on the intended layout.
        EXPECT_EQ(blocks, c.blocks);
        EXPECT_EQ(position, c.final_position);
        Skein512Context ctx;
        Skein512Init(ctx);
        Skein512Update(ctx, msg.data(), msg.size());
        unsigned char out[64];
        Skein512FinishBits(ctx, c.extra, c.n, out);
        EXPECT_EQ(Hex(out, 64), expect);
        // The other sizes share the blocks and differ in initial value and output length.
        for (unsigned bytes : {28u, 32u, 48u}) {
            const std::string want = SkeinModel(bytes, msg, c.extra, c.n, &blocks, &position);
            Skein512Context small;
            unsigned char o[64];
            switch (bytes) {
            case 28: Skein224Init(small); Skein224Update(small, msg.data(), msg.size()); Skein224FinishBits(small, c.extra, c.n, o); break;
            case 32: Skein256Init(small); Skein256Update(small, msg.data(), msg.size()); Skein256FinishBits(small, c.extra, c.n, o); break;
            default: Skein384Init(small); Skein384Update(small, msg.data(), msg.size()); Skein384FinishBits(small, c.extra, c.n, o); break;
            }
            EXPECT_EQ(Hex(o, bytes), want) << bytes;
        }
    }
}

// Recomputes each initial chain by running UBI from a zero chain over the configuration block, and
// compares it with what init puts into the context.
TEST(X11Stages, SkeinInitialValuesComeFromTheConfigurationBlock)
{
    struct Case {
        unsigned bits;
        void (*init)(Skein512Context&);
    };
    const Case cases[] = {{224, Skein224Init}, {256, Skein256Init}, {384, Skein384Init}, {512, Skein512Init}};
    for (const Case& c : cases) {
        // Schema "SHA3", version 1, the output length in bits, no tree parameters.
        unsigned char config[64] = {};
        const unsigned char head[8] = {'S', 'H', 'A', '3', 1, 0, 0, 0};
        std::memcpy(config, head, 8);
        // The output length follows the 8-byte head in little-endian order: 512 is stored as 00 02
        // and six zeros. The bytes after it stay zero, which stands for plain sequential hashing.
        PutLe64(config + 8, c.bits);
        uint64_t h[8] = {};
        // The position is 32, the length of the configuration string, although the block handed
        // over is 64 bytes with zeros behind it.
        Skein512Ubi(h, config, 32, skein_tweak::TYPE_CONFIG | skein_tweak::FIRST | skein_tweak::FINAL);
        Skein512Context ctx;
        c.init(ctx);
        EXPECT_EQ(Hex(reinterpret_cast<unsigned char*>(ctx.chain), 64), Hex(reinterpret_cast<unsigned char*>(h), 64))
            << c.bits;
    }
    Skein512Context ctx;
    Skein512Init(ctx);
    // The loop compares init with a chain computed by Skein512Ubi. This line ties the first word
    // to a literal, independent of that function.
    EXPECT_EQ(ctx.chain[0], 0x4903adff749c51ceULL);
}

// ---- JH: the bitsliced code against the permutation as the JH definition states it ----

namespace jhref {

// The two S-boxes of JH. One bit of the round constant picks the box for each 4-bit element.
constexpr unsigned char S[2][16] = {{9, 0, 4, 11, 13, 12, 3, 15, 1, 10, 2, 6, 7, 5, 8, 14},
                                    {3, 12, 6, 13, 5, 7, 1, 9, 15, 2, 0, 4, 11, 10, 14, 8}};

// Mixes two 4-bit elements. The bracketed term doubles a value modulo x^4 + x + 1: an 8 becomes
// 16, which reduces to 3. The order matters, as a is updated with the new b. For a = 8 and b = 0,
// b becomes 3 and then a becomes 8 ^ 6 = 14.
void L(unsigned char& a, unsigned char& b)
{
    b ^= ((a << 1) ^ (a >> 3) ^ ((a >> 2) & 2)) & 0xf;
    a ^= ((b << 1) ^ (b >> 3) ^ ((b >> 2) & 2)) & 0xf;
}

// Pi, P' and Phi on n 4-bit elements.
void Permute(unsigned char* a, size_t n)
{
    // Works from a copy because the elements move across the whole array. n must be a multiple of
    // 4. For n = 8 the elements 0 to 7 come out as 0 3 4 7 2 1 6 5.
    std::vector<unsigned char> t(a, a + n);
    for (size_t i = 0; i < n; i += 4) std::swap(t[i + 2], t[i + 3]);
    for (size_t i = 0; i < n / 2; ++i) {
        a[i] = t[2 * i];
        a[i + n / 2] = t[2 * i + 1];
    }
    for (size_t i = n / 2; i < n; i += 2) std::swap(a[i], a[i + 1]);
}

// Bit 0 is the most significant bit of h[0], the numbering JH uses throughout.
int Bit(const unsigned char* h, size_t i) { return (h[i >> 3] >> (7 - (i & 7))) & 1; }

// E8 with grouping into 4-bit elements, 42 rounds of R8 and degrouping; the round constants
// are generated by R6 with zero constants from the first one.
void E8(unsigned char* h)
{
    const unsigned char c0[32] = {0x6a, 0x09, 0xe6, 0x67, 0xf3, 0xbc, 0xc9, 0x08, 0xb2, 0xfb, 0x13,
                                  0x66, 0xea, 0x95, 0x7d, 0x3e, 0x3a, 0xde, 0xc1, 0x75, 0x12, 0x77,
                                  0x50, 0x99, 0xda, 0x2f, 0x59, 0x0b, 0x06, 0x67, 0x32, 0x2a};
    unsigned char rc[64];
    // Splits the 32 bytes into 64 elements, high half first, so 0x6a gives 6 and then 10.
    for (int i = 0; i < 64; ++i) rc[i] = (c0[i / 2] >> (i % 2 ? 0 : 4)) & 0xf;
    unsigned char tem[256], a[256];
    // Each element collects four bits that lie 256 positions apart in the state, with the one from
    // the first quarter on top.
    for (size_t i = 0; i < 256; ++i) {
        tem[i] = static_cast<unsigned char>((Bit(h, i) << 3) | (Bit(h, i + 256) << 2) | (Bit(h, i + 512) << 1) |
                                            Bit(h, i + 768));
    }
    // Interleaves the two halves, so that elements 0 and 128 become neighbours and are mixed by L
    // in the first round.
    for (size_t i = 0; i < 128; ++i) {
        a[2 * i] = tem[i];
        a[2 * i + 1] = tem[i + 128];
    }
    for (int r = 0; r < 42; ++r) {
        // The 64 constant elements supply 256 selector bits, one per state element, most
        // significant first. Element 5 is governed by bit 2 of rc[1].
        for (size_t i = 0; i < 256; ++i) a[i] = S[(rc[i >> 2] >> (3 - (i & 3))) & 1][a[i]];
        for (size_t i = 0; i < 256; i += 2) L(a[i], a[i + 1]);
        Permute(a, 256);
        // The constant is advanced only after this round has used it. Its own round always takes
        // S[0], because the constants of that smaller permutation are zero.
        for (size_t i = 0; i < 64; ++i) rc[i] = S[0][rc[i]];
        for (size_t i = 0; i < 64; i += 2) L(rc[i], rc[i + 1]);
        Permute(rc, 64);
    }
    for (size_t i = 0; i < 128; ++i) {
        tem[i] = a[2 * i];
        tem[i + 128] = a[2 * i + 1];
    }
    // The bits are or-ed in below, so the old state must be cleared first. It has been copied into
    // the elements completely by this point.
    std::memset(h, 0, 128);
    for (size_t i = 0; i < 256; ++i) {
        for (int j = 0; j < 4; ++j) {
            const size_t pos = i + 256 * j;
            h[pos >> 3] |= static_cast<unsigned char>(((tem[i] >> (3 - j)) & 1) << (7 - (pos & 7)));
        }
    }
}

// The message block goes into the first half of the state before the permutation and into the
// second half after it, so neither xor can be moved across E8.
void F8(unsigned char* h, const unsigned char* m)
{
    for (int i = 0; i < 64; ++i) h[i] ^= m[i];
    E8(h);
    for (int i = 0; i < 64; ++i) h[64 + i] ^= m[i];
}

// The whole hash over a message of whole bytes plus n extra bits: a one bit, zeros up to
// 384 mod 512 bits (at least 383 of them), and the 128-bit big-endian bit length.
Bytes Hash(unsigned bits, const Bytes& msg, unsigned extra, unsigned n, size_t* blocks)
{
    // The initial state holds the digest size in its first two bytes, 02 00 for 512, and is then
    // run through F8 with a zero block. That result is the chaining value the message starts from.
    unsigned char h[128] = {};
    h[0] = static_cast<unsigned char>(bits >> 8);
    h[1] = static_cast<unsigned char>(bits);
    const unsigned char zero[64] = {};
    F8(h, zero);
    const uint64_t l = 8 * msg.size() + n;
    // Brings the length to 384 modulo 512 before the 128-bit length field. With l = 0 there are
    // 383 zeros and one block of 512 bits; with l = 8 there are 887 zeros, so the total is 1024
    // bits, two blocks.
    const uint64_t zeros = 383 + ((512 - (l % 512)) % 512);
    const uint64_t total = l + 1 + zeros + 128;
    Bytes m(total / 8, 0);
    std::copy(msg.begin(), msg.end(), m.begin());
    // Copies the top n bits of extra into the byte after the message, highest first. The marker
    // bit then follows directly: for 47 bytes and 7 bits, l is 383 and the marker is the lowest
    // bit of byte 47.
    for (unsigned i = 0; i < n; ++i) {
        if ((extra >> (7 - i)) & 1) m[msg.size()] |= static_cast<unsigned char>(0x80 >> i);
    }
    m[(l) / 8] |= static_cast<unsigned char>(0x80 >> (l % 8));
    PutBe64(m.data() + m.size() - 8, l);
    for (size_t i = 0; i < m.size(); i += 64) F8(h, m.data() + i);
    *blocks = m.size() / 64;
    // The digest is the end of the state; 224 bits are bytes 100 to 127.
    return Bytes(h + 128 - bits / 8, h + 128);
}

} // namespace jhref

// Feeds random states and blocks to both compression routines and to the element-wise F8. The
// multi-block calls also show that a routine chains its blocks as repeated F8 calls would.
TEST(X11Stages, JhBitslicedCompressionMatchesDefinition)
{
    struct Code {
        const char* name;
        void (*compress)(uint64_t*, const unsigned char*, size_t);
    };
    const Code codes[] = {{"vector", JhCompress}, {"64-bit", JhCompressPortable}};
    for (const Code& code : codes) {
        // Seeded anew for each routine, so both receive the same states and data.
        XorShift rng{0x9e3779b97f4a7c15ULL};
        for (size_t blocks = 1; blocks <= 3; ++blocks) {
            Bytes state = rng.Fill(128);
            const Bytes data = rng.Fill(64 * blocks);
            uint64_t words[16];
            // The words must be loaded before the reference runs, because F8 below overwrites
            // state in place.
            for (int i = 0; i < 16; ++i) words[i] = Le64(state.data() + 8 * i);
            code.compress(words, data.data(), blocks);
            for (size_t b = 0; b < blocks; ++b) jhref::F8(state.data(), data.data() + 64 * b);
            unsigned char got[128];
            for (int i = 0; i < 16; ++i) PutLe64(got + 8 * i, words[i]);
            EXPECT_EQ(Hex(got, 128), Hex(state)) << code.name << ", " << blocks << " blocks";
        }
    }
}

TEST(X11Stages, JhAllSizesPaddingAndExtraBits)
{
    struct Case {
        size_t length;
        unsigned n;
        unsigned extra;
        size_t blocks;
    };
    // The padding is at least 512 bits, so only a message of whole blocks ends without an
    // extra block.
    const std::vector<Case> cases = {{0, 0, 0, 1},  {1, 0, 0, 2},    {47, 0, 0, 2},    {48, 0, 0, 2},
                                     {63, 0, 0, 2}, {64, 0, 0, 2},   {65, 0, 0, 3},    {0, 1, 0x80, 2},
                                     {47, 7, 0xff, 2}, {64, 3, 0x60, 3}, {128, 0, 0, 3}};
    using Fin = void (*)(JhContext&, unsigned, unsigned, void*);
    struct Size {
        unsigned bits;
        void (*init)(JhContext&);
        void (*update)(JhContext&, const void*, size_t);
        Fin finish_bits;
    };
    const Size sizes[] = {{224, Jh224Init, Jh224Update, Jh224FinishBits},
                          {256, Jh256Init, Jh256Update, Jh256FinishBits},
                          {384, Jh384Init, Jh384Update, Jh384FinishBits},
                          {512, Jh512Init, Jh512Update, Jh512FinishBits}};
    for (const Case& c : cases) {
        const Bytes msg = Pattern(c.length);
        for (const Size& s : sizes) {
            SCOPED_TRACE(std::to_string(s.bits) + ": " + std::to_string(c.length) + " bytes + " +
                         std::to_string(c.n) + " bits");
            size_t blocks = 0;
            // The reference differs between sizes only in the bit count given here, which sets
            // both the initial value and the length of the returned digest.
            const Bytes want = jhref::Hash(s.bits, msg, c.extra, c.n, &blocks);
            EXPECT_EQ(blocks, c.blocks);
            JhContext ctx;
            s.init(ctx);
            s.update(ctx, msg.data(), msg.size());
            unsigned char out[64];
            s.finish_bits(ctx, c.extra, c.n, out);
            EXPECT_EQ(Hex(out, s.bits / 8), Hex(want));
        }
    }
    JhContext ctx;
    Jh512Init(ctx);
    // Pins the start of the JH-512 initial state, read as bytes in memory order, to a literal that
    // does not come from the reference code.
    EXPECT_EQ(Hex(reinterpret_cast<unsigned char*>(ctx.state), 8), "6fd14b963e00aa17");
}

// Keccak: the padded message, absorbed block by block into plain lanes with Keccak-f[1600].
TEST(X11Stages, KeccakPaddingAndPermutationCount)
{
    struct Case {
        size_t length;
        unsigned n;
        unsigned extra;
        size_t permutations;
    };
    // Keccak padding needs at least two bits. 71 bytes and six bits leave exactly two free in the
    // 576-bit block, so one permutation is enough; with seven bits only one is free and a second
    // block is needed.
    const std::vector<Case> cases = {{0, 0, 0, 1},     {64, 0, 0, 1},    {70, 0, 0, 1},   {71, 0, 0, 1},
                                     {72, 0, 0, 2},    {143, 0, 0, 2},   {144, 0, 0, 3},  {70, 7, 0xfe, 1},
                                     {71, 7, 0xfe, 2}, {71, 6, 0xfc, 1}, {5, 3, 0xa0, 1}, {71, 1, 0x80, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " bytes + " + std::to_string(c.n) + " bits");
        const Bytes msg = Pattern(c.length);
        // 1600 bits of state less twice the 512-bit digest leaves 576 bits, or 72 bytes, per
        // block.
        const size_t rate = 72;
        // Bits in absorption order: each byte least significant bit first; the extra bits are
        // the top n bits of extra, highest last; then pad10*1.
        std::vector<int> bits;
        for (unsigned char b : msg) {
            for (int i = 0; i < 8; ++i) bits.push_back((b >> i) & 1);
        }
        // Takes the lowest of the top n bits first. For n = 3 and extra = 0xa0, bits 5, 6 and 7
        // are appended in that order, giving 1, 0, 1.
        for (unsigned i = 0; i < c.n; ++i) bits.push_back((c.extra >> (8 - c.n + i)) & 1);
        bits.push_back(1);
        while ((bits.size() + 1) % (8 * rate) != 0) bits.push_back(0);
        bits.push_back(1);
        Bytes padded(bits.size() / 8, 0);
        // Packs the bits back with the first one lowest, matching the order in which the message
        // bytes were taken apart.
        for (size_t i = 0; i < bits.size(); ++i) padded[i / 8] |= static_cast<unsigned char>(bits[i] << (i % 8));
        EXPECT_EQ(padded.size() / rate, c.permutations);

        uint64_t lanes[25] = {};
        for (size_t off = 0; off < padded.size(); off += rate) {
            // Only the first nine of the 25 lanes take message data; the rest are changed by the
            // permutation alone.
            for (size_t i = 0; i < rate / 8; ++i) lanes[i] ^= Le64(padded.data() + off + 8 * i);
            KeccakF1600(lanes);
        }
        unsigned char want[64];
        // The digest needs eight lanes and a block offers nine, so no further permutation follows.
        for (int i = 0; i < 8; ++i) PutLe64(want + 8 * i, lanes[i]);

        KeccakContext ctx;
        Keccak512Init(ctx);
        Keccak512Update(ctx, msg.data(), msg.size());
        unsigned char out[64];
        Keccak512FinishBits(ctx, c.extra, c.n, out);
        EXPECT_EQ(Hex(out, 64), Hex(want, 64));
    }
}

// Finishing with zero extra bits must give the same digest as the plain finish and the same reset,
// for each size of the three families that accept extra bits.
TEST(X11Stages, FinishBitsWithNoBitsEqualsFinish)
{
    using FinishBits = void (*)(void*, unsigned, unsigned, void*);
    struct Case {
        const char* stage;
        FinishBits finish_bits;
    };
// The lambda captures nothing, so it converts to the plain function pointer in the table. The
// context type given must be the one the named stage uses, as the cast from void* cannot check it.
#define FB(C, fn) [](void* c, unsigned e, unsigned n, void* o) { fn(*static_cast<C*>(c), e, n, o); }
    const Case cases[] = {
        {"skein224", FB(Skein512Context, Skein224FinishBits)}, {"skein256", FB(Skein512Context, Skein256FinishBits)},
        {"skein384", FB(Skein512Context, Skein384FinishBits)}, {"skein", FB(Skein512Context, Skein512FinishBits)},
        {"jh224", FB(JhContext, Jh224FinishBits)},             {"jh256", FB(JhContext, Jh256FinishBits)},
        {"jh384", FB(JhContext, Jh384FinishBits)},             {"jh", FB(JhContext, Jh512FinishBits)},
        {"keccak224", FB(KeccakContext, Keccak224FinishBits)}, {"keccak256", FB(KeccakContext, Keccak256FinishBits)},
        {"keccak384", FB(KeccakContext, Keccak384FinishBits)}, {"keccak", FB(KeccakContext, Keccak512FinishBits)},
    };
#undef FB
    for (const Case& c : cases) {
        const Stage& st = StageNamed(c.stage);
        // Includes the empty message, the 64-byte block of Skein and JH, and the lengths at and
        // just below the 72-byte rate of Keccak-512.
        for (size_t len : {0, 1, 64, 71, 72, 100}) {
            const Bytes msg = Pattern(len);
            const std::string want = HashOnce(st, msg);
            Storage s;
            st.init(s.bytes);
            st.update(s.bytes, msg.data(), msg.size());
            unsigned char out[64];
            c.finish_bits(s.bytes, 0xff, 0, out); // with n = 0 the extra byte is ignored
            EXPECT_EQ(Hex(out, st.out_bytes), want) << c.stage << " " << len;
            // ...and the context is fresh again.
            EXPECT_EQ(HashPieces(st, s.bytes, msg, {}, false), want) << c.stage << " " << len;
        }
    }
}

// ---- Groestl: the AES-NI code against the table code ----

TEST(X11Stages, GroestlSboxIsTheAesSbox)
{
    const std::map<unsigned, unsigned> points = {{0x00, 0x63}, {0x01, 0x7c}, {0x53, 0xed}, {0x10, 0xca},
                                                 {0x7f, 0xd2}, {0x80, 0xcd}, {0xff, 0x16}, {0xc9, 0xdd}};
    for (const auto& p : points) EXPECT_EQ(groestl_detail::SBox(static_cast<unsigned char>(p.first)), p.second) << p.first;
    bool seen[256] = {};
    // With 256 inputs and 256 possible outputs, seeing every output means no value occurs twice.
    // This covers entries that the sample points leave out.
    for (int x = 0; x < 256; ++x) seen[groestl_detail::SBox(static_cast<unsigned char>(x))] = true;
    for (int x = 0; x < 256; ++x) EXPECT_TRUE(seen[x]) << "not a permutation, missing " << x;
}

TEST(X11Stages, GroestlAesniMatchesPortable)
{
    if (!GroestlAesniAvailable()) {
        // Asking for an implementation the processor lacks must be refused with false.
        EXPECT_FALSE(GroestlSelectImpl(GroestlImpl::AESNI));
        GTEST_SKIP() << "no AES-NI on this processor";
    }
    XorShift rng{12345};
    for (size_t count : {1, 2, 5}) {
        const Bytes blocks = rng.Fill(128 * count);
        const Bytes state = rng.Fill(128);
        uint64_t a[16], b[16];
        // Both sides start from the same random state. They are not reset between compression and
        // output, so the output step is compared on the states just compressed.
        for (int j = 0; j < 16; ++j) a[j] = b[j] = Le64(state.data() + 8 * j);
        groestl_detail::CompressPortable(a, blocks.data(), count);
        groestl_detail::CompressAesni(b, blocks.data(), count);
        EXPECT_EQ(0, std::memcmp(a, b, sizeof(a))) << count << " blocks";
        groestl_detail::OutputPortable(a);
        groestl_detail::OutputAesni(b);
        EXPECT_EQ(0, std::memcmp(a, b, sizeof(a))) << "output after " << count << " blocks";
    }
    // Declared before the first forced selection, so the choice in force until then comes back
    // even though the last call selects PORTABLE.
    GroestlImplGuard guard;
    EXPECT_TRUE(GroestlSelectImpl(GroestlImpl::AESNI));
    EXPECT_EQ(GroestlActiveImpl(), GroestlImpl::AESNI);
    EXPECT_TRUE(GroestlSelectImpl(GroestlImpl::PORTABLE));
    EXPECT_EQ(GroestlActiveImpl(), GroestlImpl::PORTABLE);
}

} // namespace
