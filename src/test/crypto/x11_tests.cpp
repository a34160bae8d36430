/*
 * Checks the five hash families Luffa, CubeHash, SHAvite, SIMD and ECHO, and the full chain they
 * end, against fixed digests, against values rebuilt by hand and against themselves under other
 * splits, code paths and threads. A table of function pointers gives the typed contexts one shape,
 * so that one test body can loop over all sizes of all families. Messages are cut into borrowed
 * pieces, fed through that table, and the digests compared as bytes or hex. The chosen AES and
 * vector paths are state outside the contexts that outlasts a test, so the tests that change it
 * end by selecting the automatic choice again. The chain tests compose the stages by hand and
 * compare the result with the library's one-call chain hash.
 */
#include <crypto/cubehash512.h>
#include <crypto/echo512.h>
#include <crypto/luffa512.h>
#include <crypto/shavite512.h>
#include <crypto/simd512.h>
#include <crypto/x11.h>
#include <crypto/x11_aes.h>
#include <crypto/x11_vector.h>
#include <primitives/hash.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <crypto/blake512.h>
#include <crypto/bmw512.h>
#include <crypto/groestl512.h>
#include <crypto/jh512.h>
#include <crypto/keccak512.h>
#include <crypto/skein512.h>

#include <test/buildpaths.h>
#include <test/fixtures/alloc_counter.h>
#include <test/fixtures/hex_bytes.h>

namespace {

using test_util::Bytes;
using test_util::Hex;
using test_util::Pattern;

// strlen leaves out the terminating zero, so "abc" gives three bytes and "" gives an empty
// message.
Bytes Ascii(const char* s) { return Bytes(s, s + std::strlen(s)); }

// A borrowed range: the message it points into must outlive it. With n == 0 the pointer may stand
// one past the end of the message, so it must not be read.
struct Piece {
    const unsigned char* p;
    size_t n;
};

// One streaming hash of the family, driven through its public Init/Update/Finish/FinishBits.
struct StageDef {
    const char* name;
    // Digest length in bytes, not bits: 28 for a 224-bit hash.
    size_t out;
    Bytes (*hash)(const std::vector<Piece>& pieces);
    // Hashes msg followed by the top n bits of the byte `extra`, where n runs from 0 to 7 in these
    // tests.
    Bytes (*hash_bits)(const Bytes& msg, unsigned extra, unsigned n);
    // Hashes `first`, then `second` on the same context without a new Init; returns the second digest.
    Bytes (*reuse)(const Bytes& first, const Bytes& second);
};

template <typename Ctx, auto INIT, auto UPDATE, auto FINISH, auto FINISHBITS, size_t OUT>
struct Ops {
    // The hash functions are template arguments, so these static members capture nothing and
    // convert to the plain pointers that StageDef holds. An empty list makes no UPDATE call at
    // all, which must still give the digest of the empty message.
    static Bytes Hash(const std::vector<Piece>& pieces)
    {
        Ctx c;
        INIT(c);
        for (const Piece& pc : pieces) UPDATE(c, pc.p, pc.n);
        Bytes o(OUT);
        FINISH(c, o.data());
        return o;
    }
    static Bytes HashBits(const Bytes& msg, unsigned extra, unsigned n)
    {
        Ctx c;
        INIT(c);
        UPDATE(c, msg.data(), msg.size());
        Bytes o(OUT);
        FINISHBITS(c, extra, n, o.data());
        return o;
    }
    // There is deliberately no INIT between the two messages: the second digest is right only if
    // FINISH leaves the context as INIT would. The first digest is overwritten in `o`.
    static Bytes Reuse(const Bytes& first, const Bytes& second)
    {
        Ctx c;
        INIT(c);
        Bytes o(OUT);
        UPDATE(c, first.data(), first.size());
        FINISH(c, o.data());
        UPDATE(c, second.data(), second.size());
        FINISH(c, o.data());
        return o;
    }
    static constexpr StageDef Def(const char* name) { return {name, OUT, Hash, HashBits, Reuse}; }
};

// Pastes names together: (Luffa, 224, ...) gives Luffa224Init, Luffa224Update, Luffa224Finish and
// Luffa224FinishBits, with 224 / 8 = 28 output bytes. A new size therefore needs functions that
// follow this naming.
#define VESK_STAGE(ALG, SIZE, CTX, NAME) \
    Ops<CTX, ALG##SIZE##Init, ALG##SIZE##Update, ALG##SIZE##Finish, ALG##SIZE##FinishBits, SIZE / 8>::Def(NAME)

const std::vector<StageDef>& AllStages()
{
    // Built on the first call and kept until the program ends, so references handed out by
    // StageNamed stay valid.
    static const std::vector<StageDef> stages = {
        VESK_STAGE(Luffa, 224, Luffa224Context, "luffa224"),
        VESK_STAGE(Luffa, 256, Luffa256Context, "luffa256"),
        VESK_STAGE(Luffa, 384, Luffa384Context, "luffa384"),
        VESK_STAGE(Luffa, 512, Luffa512Context, "luffa"),
        VESK_STAGE(CubeHash, 224, CubeHash224Context, "cubehash224"),
        VESK_STAGE(CubeHash, 256, CubeHash256Context, "cubehash256"),
        VESK_STAGE(CubeHash, 384, CubeHash384Context, "cubehash384"),
        VESK_STAGE(CubeHash, 512, CubeHash512Context, "cubehash"),
        VESK_STAGE(Shavite, 224, Shavite224Context, "shavite224"),
        VESK_STAGE(Shavite, 256, Shavite256Context, "shavite256"),
        VESK_STAGE(Shavite, 384, Shavite384Context, "shavite384"),
        VESK_STAGE(Shavite, 512, Shavite512Context, "shavite"),
        VESK_STAGE(Simd, 224, Simd224Context, "simd224"),
        VESK_STAGE(Simd, 256, Simd256Context, "simd256"),
        VESK_STAGE(Simd, 384, Simd384Context, "simd384"),
        VESK_STAGE(Simd, 512, Simd512Context, "simd"),
        VESK_STAGE(Echo, 224, Echo224Context, "echo224"),
        VESK_STAGE(Echo, 256, Echo256Context, "echo256"),
        VESK_STAGE(Echo, 384, Echo384Context, "echo384"),
        VESK_STAGE(Echo, 512, Echo512Context, "echo"),
    };
    return stages;
}

// Looks a stage up by the names in AllStages, where the 512-bit variants carry no size suffix:
// "luffa", not "luffa512".
const StageDef& StageNamed(const std::string& name)
{
    for (const StageDef& s : AllStages()) {
        if (name == s.name) return s;
    }
    // The return type is a reference, so there is nothing to return for an unknown name; a
    // misspelt one stops the whole test program instead of skipping a check.
    std::abort();
}

// Passes one piece even for an empty message, so UPDATE is then called with length 0.
// ComposedChain({}) and the byte-by-byte split of an empty message cover the case with no call.
Bytes OneCall(const StageDef& s, const Bytes& m) { return s.hash({{m.data(), m.size()}}); }

// Runs a test body once per code path this processor can take (each AES path with each vector
// path), and restores the automatic choice.
class CodePaths
{
public:
    CodePaths()
    {
        // The portable path needs no processor support, so both lists hold at least one entry and
        // ForEach runs its body at least once.
        m_aes.push_back(x11::AesPath::Portable);
        if (x11::CpuHasAesNi()) m_aes.push_back(x11::AesPath::AesNi);
        m_vector.push_back(x11::VectorPath::Portable);
        // AVX2 adds two choices. With AES-NI as well, ForEach runs its body 2 * 3 = 6 times; with
        // neither, once.
        if (x11::CpuHasAvx2()) {
            m_vector.push_back(x11::VectorPath::Avx2);
            m_vector.push_back(x11::VectorPath::Previous);
        }
    }
    // Runs when the test function returns, also after a fatal assertion, so later tests don't
    // inherit the last path tried.
    ~CodePaths()
    {
        x11::SelectAesPath(x11::AesPath::Auto);
        x11::SelectVectorPath(x11::VectorPath::Auto);
    }
    template <typename F>
    void ForEach(F f)
    {
        // ASSERT_TRUE returns from the enclosing function, which is why ForEach must return void.
        // A fatal assertion inside f leaves that one call only, and the loop goes on with the next
        // pair of paths.
        for (x11::AesPath a : m_aes) {
            for (x11::VectorPath v : m_vector) {
                ASSERT_TRUE(x11::SelectAesPath(a));
                ASSERT_TRUE(x11::SelectVectorPath(v));
                // The trace lives until the end of this iteration, so a failure reported inside f
                // names the paths in use.
                SCOPED_TRACE(std::string(a == x11::AesPath::Portable ? "portable AES path" : "AES-NI path") +
                             (v == x11::VectorPath::Portable ? ", 128-bit vectors"
                              : v == x11::VectorPath::Avx2 ? ", AVX2"
                                                           : ", earlier AVX2 code"));
                f();
            }
        }
    }

private:
    std::vector<x11::AesPath> m_aes;
    std::vector<x11::VectorPath> m_vector;
};

// One line of the vector file: algorithm name, message description and expected digest in hex. The
// message is "abc" or "pattern" followed by a length, so "pattern80" means Pattern(80).
struct Vector {
    std::string alg, input, hex;
    Bytes Message() const
    {
        if (input == "abc") return Ascii("abc");
        // An EXPECT, because the ASSERT macros can't be used in a function that returns a value.
        // Execution goes on after a failure, and stoul throws if no number follows the first seven
        // characters.
        EXPECT_EQ(input.compare(0, 7, "pattern"), 0) << input;
        return Pattern(std::stoul(input.substr(7)));
    }
};

// A missing file records a failure and yields an empty list. Callers also count the vectors they
// used, so a file that opens but lacks their algorithm fails too.
std::vector<Vector> LoadVectors()
{
    std::ifstream f(std::string(TEST_DATA_DIR) + "/x11-vectors.txt");
    EXPECT_TRUE(f.good()) << "missing x11-vectors.txt";
    std::vector<Vector> out;
    std::string line;
    while (std::getline(f, line)) {
        // Blank lines and lines starting with '#' carry no vector.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream is(line);
        Vector v;
        is >> v.alg >> v.input >> v.hex;
        out.push_back(v);
    }
    return out;
}

// Every way the tests split a message: every cut point with an empty update at the cut, and byte by byte.
std::vector<std::vector<Piece>> Splits(const Bytes& m)
{
    // For n bytes this holds n + 1 three-piece splits and one list of 2n pieces. A 3-byte message
    // gives 4 splits and a list of 6 pieces. An empty message gives one split of three empty
    // pieces and one empty list. The pieces point into m, so m must stay alive and unchanged while
    // they are used.
    std::vector<std::vector<Piece>> all;
    // The bounds include k = 0 and k = m.size(), where the first or the last piece is empty as
    // well as the middle one.
    for (size_t k = 0; k <= m.size(); ++k) {
        all.push_back({{m.data(), k}, {m.data() + k, 0}, {m.data() + k, m.size() - k}});
    }
    std::vector<Piece> bytes;
    for (size_t i = 0; i < m.size(); ++i) {
        bytes.push_back({m.data() + i, 1});
        // The empty piece after each byte checks that a zero-length update changes nothing at any
        // fill level of the block buffer.
        bytes.push_back({m.data() + i + 1, 0});
    }
    all.push_back(bytes);
    return all;
}

TEST(X11StageTest, ReferenceVectorsInOneCallAndEverySplit)
{
    const std::vector<Vector> vectors = LoadVectors();
    std::map<std::string, int> seen;
    CodePaths paths;
    paths.ForEach([&] {
        for (const Vector& v : vectors) {
            // The same file also holds vectors for other algorithms, such as the "x11" ones that
            // the chain test reads.
            if (v.alg != "luffa" && v.alg != "cubehash" && v.alg != "shavite" && v.alg != "simd" && v.alg != "echo") {
                continue;
            }
            SCOPED_TRACE(v.alg + " " + v.input);
            const StageDef& s = StageNamed(v.alg);
            const Bytes m = v.Message();
            EXPECT_EQ(Hex(OneCall(s, m)), v.hex);
            for (const auto& pieces : Splits(m)) {
                const Bytes d = s.hash(pieces);
                if (Hex(d) != v.hex) {
                    ADD_FAILURE() << "split into " << pieces.size() << " pieces, first " << pieces[0].n << " bytes";
                    // One wrong split is enough to report; a broken stage would otherwise print a
                    // failure for nearly all cut points.
                    break;
                }
            }
            ++seen[v.alg];
        }
    });
    // The file must really have fed every stage, on every AES path.
    const int per_path = x11::CpuHasAesNi() ? 2 : 1;
    // seen[alg] creates a zero entry for an algorithm that never came up, so a missing one fails
    // here instead of passing unnoticed. The counts add up over all runs of the lambda above.
    for (const char* alg : {"luffa", "cubehash", "shavite", "simd", "echo"}) {
        EXPECT_GE(seen[alg], 6 * per_path) << alg;
    }
}

TEST(X11StageTest, PublishedDigestsOfEmptyAndAbc)
{
    struct Case {
        const char* alg;
        const char* msg;
        const char* hex;
    };
    // These digests stand in the code, so this test needs no data file.
    const Case cases[] = {
        {"simd", "",
         "51a5af7e243cd9a5989f7792c880c4c3168c3d60c4518725fe5757d1f7a69c6366977eaba7905ce2da5d7cfd07773725f0935b55f3efb954996689a49b6d29e0"},
        {"simd", "abc",
         "16e676965036d1760b810f86bc6c488dbc522b03a276ca7de62cfb651eba048fcbe273af51b21d0416709cd5e3434801ca782087deff150dff3af0c23e718b32"},
        {"echo", "",
         "158f58cc79d300a9aa292515049275d051a28ab931726d0ec44bdd9faef4a702c36db9e7922fff077402236465833c5cc76af4efc352b4b44c7fa15aa0ef234e"},
        {"echo", "abc",
         "3bf04ec89d67e0dafd1b8ab26b176abaead6b3cdc706ff7198c3c6045e77d4eaf64cd90af9c5a7674919b90ff8c9b4a7554d6cfeffb334406ec233fb0b0dd6bc"},
    };
    CodePaths paths;
    paths.ForEach([&] {
        for (const Case& c : cases) {
            EXPECT_EQ(Hex(OneCall(StageNamed(c.alg), Ascii(c.msg))), c.hex) << c.alg << " \"" << c.msg << "\"";
        }
    });
}

// Lengths around every block size (32, 64, 128, 192) and the trailer limits (54, 110, 174).
const size_t kEdgeLengths[] = {0, 1, 3, 31, 32, 33, 53, 54, 55, 63, 64, 65, 109, 110, 111, 127, 128, 129,
                               173, 174, 175, 191, 192, 193, 255, 256, 257, 300};

TEST(X11StageTest, EverySizeStreamsAnySplitAndResetsOnFinish)
{
    CodePaths paths;
    paths.ForEach([&] {
        for (const StageDef& s : AllStages()) {
            for (size_t len : kEdgeLengths) {
                SCOPED_TRACE(std::string(s.name) + " length " + std::to_string(len));
                const Bytes m = Pattern(len);
                // The reference is the stage's own one-call digest, so this test shows consistency
                // between splits; correct values come from the fixed vectors above.
                const Bytes ref = OneCall(s, m);
                ASSERT_EQ(ref.size(), s.out);
                for (const auto& pieces : Splits(m)) {
                    if (s.hash(pieces) != ref) {
                        ADD_FAILURE() << "split into " << pieces.size() << " pieces, first " << pieces[0].n << " bytes";
                        break;
                    }
                }
                // A context that finished a message of another length hashes this one like a fresh one.
                EXPECT_EQ(s.reuse(Pattern(len + 45), m), ref);
                // Same check after an empty first message, whose FINISH ran without a single
                // message byte.
                EXPECT_EQ(s.reuse(Bytes(), m), ref);
            }
        }
    });
}

// Every path the processor can take, the per-stage choice and the earlier code included, gives the
// portable digest of pseudo-random messages of every length across several blocks of every stage.
TEST(X11StageTest, EveryPathMatchesPortableOnRandomMessages)
{
    // Auto can be selected on any processor, so at least one comparison with the portable code is
    // made even without AVX2. The AES path isn't touched in this test.
    std::vector<x11::VectorPath> others = {x11::VectorPath::Auto};
    if (x11::CpuHasAvx2()) {
        others.push_back(x11::VectorPath::Avx2);
        others.push_back(x11::VectorPath::Previous);
    }
    // A fixed seed gives the same bytes in each run, so a reported length and path can be
    // reproduced. It must not be zero: this xorshift generator would then return zero for ever.
    uint64_t seed = 0x9e3779b97f4a7c15ULL;
    Bytes m(300);
    for (unsigned char& b : m) {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        b = static_cast<unsigned char>(seed >> 24);
    }
    for (const StageDef& s : AllStages()) {
        for (size_t len = 0; len <= m.size(); ++len) {
            const Bytes msg(m.begin(), m.begin() + len);
            // The path loop below leaves another path selected, so the portable one has to be
            // chosen again for each length before the expected digest is made.
            ASSERT_TRUE(x11::SelectVectorPath(x11::VectorPath::Portable));
            const Bytes want = OneCall(s, msg);
            for (x11::VectorPath v : others) {
                ASSERT_TRUE(x11::SelectVectorPath(v));
                if (OneCall(s, msg) != want) {
                    ADD_FAILURE() << s.name << " length " << len << " path " << static_cast<int>(v);
                    // Leaves the path loop only; the next length is still tried.
                    break;
                }
            }
        }
    }
    x11::SelectVectorPath(x11::VectorPath::Auto);
}

TEST(X11StageTest, DigestsDependOnEveryLengthAndSize)
{
    // Distinct messages (including those that differ only in trailing zero bytes, which a padding
    // without a 1 bit or a length would merge) and distinct sizes must all give distinct digests.
    std::map<std::string, std::string> seen;
    for (const StageDef& s : AllStages()) {
        // Luffa-224 is Luffa-256 cut short by design (checked on its own below).
        if (std::string(s.name) == "luffa224") continue;
        for (size_t len : kEdgeLengths) {
            Bytes m(len, 0);
            const std::string d = Hex(OneCall(s, m));
            const std::string what = std::string(s.name) + " of " + std::to_string(len) + " zero bytes";
            // Keys are the first 56 hex digits, or 28 bytes, the shortest digest in the table.
            // Cutting all of them to one length also catches a longer digest that merely extends a
            // shorter one. emplace keeps the older entry on a clash, so it->second names the
            // earlier message.
            auto [it, fresh] = seen.emplace(d.substr(0, 56), what);
            EXPECT_TRUE(fresh) << what << " collides with " << it->second;
        }
    }
}

TEST(X11StageTest, FinishBitsTakesOnlyTheHighBits)
{
    for (const StageDef& s : AllStages()) {
        SCOPED_TRACE(s.name);
        // Lengths that put the partial byte at the start of a block, in the middle, just before a
        // trailer and in the last byte of a 128-byte block.
        for (size_t len : {size_t(0), size_t(3), size_t(31), size_t(109), size_t(127), size_t(128)}) {
            const Bytes m = Pattern(len);
            // No extra bits is a plain Finish, whatever the byte holds.
            EXPECT_EQ(s.hash_bits(m, 0xA5, 0), OneCall(s, m));
            // Keyed by digest, so two equal digests would share one entry and the size checked
            // below would fall short of seven.
            std::map<Bytes, unsigned> by_digest;
            for (unsigned n = 1; n <= 7; ++n) {
                const unsigned extra = 0xB0;
                const Bytes d = s.hash_bits(m, extra, n);
                // Setting every bit below the n taken ones changes nothing.
                EXPECT_EQ(s.hash_bits(m, extra | (0xFFu >> n), n), d) << "n=" << n;
                // Even one extra bit must make a message different from the whole bytes alone.
                EXPECT_NE(d, OneCall(s, m)) << "n=" << n;
                by_digest.emplace(d, n);
            }
            // 0xB0 has bits 7, 5 and 4 set, so n = 1..7 give seven different bit strings.
            EXPECT_EQ(by_digest.size(), 7u);
        }
    }
}

TEST(X11StageTest, Luffa224IsLuffa256Truncated)
{
    for (size_t len : kEdgeLengths) {
        const Bytes m = Pattern(len);
        Luffa224Context c224;
        Luffa256Context c256;
        Luffa224Init(c224);
        Luffa256Init(c256);
        Luffa224Update(c224, m.data(), m.size());
        Luffa256Update(c256, m.data(), m.size());
        unsigned char d224[28], d256[32];
        Luffa224Finish(c224, d224);
        Luffa256Finish(c256, d256);
        // Compares the first 28 bytes of both digests; the last four of the 256-bit one have no
        // counterpart.
        EXPECT_EQ(Hex(d224, 28), Hex(d256, 28)) << len;
    }
}

// The CubeHash initial states are the states after 160 rounds from (output bytes, 32, 16, 0, ...):
// ten absorbed zero blocks run exactly those rounds.
template <typename Ctx, auto INIT, auto UPDATE>
void CheckCubeHashInitialState(unsigned out_bytes, uint32_t first0, uint32_t first1)
{
    // Needs no Finish: it reads the state words straight from the context, which works because
    // Update compresses a full block at once.
    Ctx stored;
    INIT(stored);
    // Two words are pinned to constants, so the stored state is also tied to fixed values and not
    // just to the derivation below.
    EXPECT_EQ(stored.x[0], first0);
    EXPECT_EQ(stored.x[1], first1);
    Ctx derived;
    // INIT still has to run, since it prepares the rest of the context, such as the fill level of
    // the buffer; after that just the state words are replaced.
    INIT(derived);
    std::memset(derived.x, 0, sizeof(derived.x));
    derived.x[0] = out_bytes;
    derived.x[1] = 32;
    derived.x[2] = 16;
    // 320 bytes are ten 32-byte blocks of 16 rounds each, 160 rounds in all. A block is absorbed
    // by XOR, so zero blocks leave the state to the rounds alone.
    const Bytes zeros(320, 0);
    UPDATE(derived, zeros.data(), zeros.size());
    for (int i = 0; i < 32; ++i) EXPECT_EQ(derived.x[i], stored.x[i]) << "size " << out_bytes << " word " << i;
}

TEST(X11StageTest, CubeHashInitialStatesAre160Rounds)
{
    // The first argument is the digest length in bytes, which seeds word 0: 28, 32, 48 and 64 for
    // the four sizes.
    CheckCubeHashInitialState<CubeHash224Context, CubeHash224Init, CubeHash224Update>(28, 0xb0fc8217, 0x1bee1a90);
    CheckCubeHashInitialState<CubeHash256Context, CubeHash256Init, CubeHash256Update>(32, 0xea2bd4b4, 0xccd6f29f);
    CheckCubeHashInitialState<CubeHash384Context, CubeHash384Init, CubeHash384Update>(48, 0xe623087e, 0x04c00c87);
    CheckCubeHashInitialState<CubeHash512Context, CubeHash512Init, CubeHash512Update>(64, 0x2aea2a61, 0x50f494d4);
}

// The SIMD initial values are the compression of the version text, zero-padded, from a zero state;
// a full block given to Update is compressed as a normal block.
template <typename Ctx, auto INIT, auto UPDATE>
void CheckSimdInitialValue(const char* text, uint32_t first0, uint32_t first1)
{
    Ctx stored;
    INIT(stored);
    EXPECT_EQ(stored.h[0], first0) << text;
    EXPECT_EQ(stored.h[1], first1) << text;
    Ctx derived;
    INIT(derived);
    // Clears the chaining value only, after INIT has set up the other fields.
    std::memset(derived.h, 0, sizeof(derived.h));
    // Sized from the context's own buffer, so one Update call delivers exactly one block for the
    // small and the large variants alike, and no Finish is needed to have it compressed.
    Bytes block(sizeof(derived.buf), 0);
    std::memcpy(block.data(), text, std::strlen(text));
    UPDATE(derived, block.data(), block.size());
    // The state size differs between the variants, so the word count is taken from the context
    // rather than passed in.
    constexpr size_t kWords = sizeof(stored.h) / 4;
    for (size_t i = 0; i < kWords; ++i) EXPECT_EQ(derived.h[i], stored.h[i]) << text << " word " << i;
}

TEST(X11StageTest, SimdInitialValuesAreCompressedVersionTexts)
{
    CheckSimdInitialValue<Simd224Context, Simd224Init, Simd224Update>("SIMD-224 v1.1", 0x33586e9f, 0x12fff033);
    CheckSimdInitialValue<Simd256Context, Simd256Init, Simd256Update>("SIMD-256 v1.1", 0x4d567983, 0x07190ba9);
    CheckSimdInitialValue<Simd384Context, Simd384Init, Simd384Update>("SIMD-384 v1.1", 0x8a36eebc, 0x94a3bd90);
    CheckSimdInitialValue<Simd512Context, Simd512Init, Simd512Update>("SIMD-512 v1.1", 0x0ba16b95, 0x72f999ad);
}

TEST(X11StageTest, AesTablesAreTheStandardOnes)
{
    // FIPS 197: S(0x00) = 0x63, S(0x53) = 0xed, S(0xff) = 0x16; the combined table starts 0xa56363c6.
    EXPECT_EQ(x11::kAes.sbox[0x00], 0x63);
    EXPECT_EQ(x11::kAes.sbox[0x53], 0xed);
    EXPECT_EQ(x11::kAes.sbox[0xff], 0x16);
    // With s = 0x63 the table word packs 2s, s, s and 3s from the low byte up, multiplied in the
    // AES field: c6, 63, 63, a5.
    EXPECT_EQ(x11::kAes.t[0][0], 0xa56363c6u);
    // FIPS 197 appendix B, round 1: the state after SubBytes/ShiftRows/MixColumns of d4 bf 5d 30 ... is
    // 04 66 81 e5 e0 cb 19 9a 48 f8 d3 7a 28 06 26 4c. Feed the pre-SubBytes bytes.
    const unsigned char in[16] = {0x19, 0x3d, 0xe3, 0xbe, 0xa0, 0xf4, 0xe2, 0x2b,
                                  0x9a, 0xc6, 0x8d, 0x2a, 0xe9, 0xf8, 0x48, 0x08};
    uint32_t w[4];
    // Each word holds four bytes of the state, first byte lowest: 19 3d e3 be becomes 0xbee33d19.
    // The unpacking after the round uses the same order.
    for (int i = 0; i < 4; ++i) w[i] = uint32_t(in[4 * i]) | uint32_t(in[4 * i + 1]) << 8 | uint32_t(in[4 * i + 2]) << 16 | uint32_t(in[4 * i + 3]) << 24;
    // Adds no round key: the expected bytes are the state right after MixColumns.
    x11::AesRound(w[0], w[1], w[2], w[3]);
    unsigned char out[16];
    for (int i = 0; i < 16; ++i) out[i] = uint8_t(w[i / 4] >> (8 * (i % 4)));
    EXPECT_EQ(Hex(out, 16), "046681e5e0cb199a48f8d37a2806264c");
}

// Lowest byte first on any host: 0x01020304 is stored as 04 03 02 01.
void PutLE32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Sets a 128-bit counter so that the next full block given to Update is compressed with `target` bits.
void PresetCounter(uint32_t* count, uint32_t target)
{
    // Update adds the block's 1024 bits before it compresses, so the counter is set 1024 too low.
    // For target 24 the low word becomes 24 - 1024 = 0xFFFFFC18 and the upper words all ones;
    // adding 1024 then wraps the whole counter round to 24.
    const uint64_t v = uint64_t(target) - 1024; // modulo 2^128 below
    count[0] = uint32_t(v);
    // A target below 1024 borrows from the upper words, which makes them all ones; from 1024 up
    // there is no borrow.
    const uint32_t high = target >= 1024 ? 0 : 0xFFFFFFFFu;
    count[1] = count[2] = count[3] = high;
}

// Final blocks of SHAvite-3-512 and ECHO-512 rebuilt from their definitions and compressed through
// Update with preset counters; the digests must equal those of the finish.
TEST(X11StageTest, ShaviteAndEchoFinalBlocks)
{
    CodePaths paths;
    paths.ForEach([&] {
        // 109 is the last length that fits in one block with its padding and 110 the first that
        // needs two. 127 leaves just the one byte for 0x80.
        for (size_t len : {size_t(0), size_t(3), size_t(64), size_t(109), size_t(110), size_t(115), size_t(127)}) {
            SCOPED_TRACE("length " + std::to_string(len));
            const Bytes m = Pattern(len);
            const uint32_t bits = uint32_t(8 * len);
            {
                Bytes block(128, 0);
                if (len) std::memcpy(block.data(), m.data(), len);
                block[len] = 0x80;
                Shavite512Context c;
                Shavite512Init(c);
                // From 110 bytes on the 0x80 byte would lie in the trailer. The data block is then
                // compressed by itself, counted with the full message length, and the trailer goes
                // into a second block that is otherwise zero.
                if (len >= 110) {
                    PresetCounter(c.count, bits);
                    Shavite512Update(c, block.data(), 128);
                    block.assign(128, 0);
                }
                // Two bytes are enough for the length, lowest first: the longest message has 127 *
                // 8 = 1016 = 0x3F8 bits, stored as f8 03. The other length bytes stay zero.
                block[110] = uint8_t(bits), block[111] = uint8_t(bits >> 8);
                // The digest size, 512 = 0x0200, lowest byte first.
                block[126] = 0x00, block[127] = 0x02;
                // A final block without any message bits is compressed with a counter of zero,
                // even though its trailer still states the true length. That holds for the empty
                // message and for the second block of a long one.
                PresetCounter(c.count, len == 0 || len >= 110 ? 0 : bits);
                Shavite512Update(c, block.data(), 128);
                unsigned char expect[64];
                // After the last compression the state words are the digest, written lowest byte
                // first.
                for (int i = 0; i < 16; ++i) PutLE32(expect + 4 * i, c.h[i]);
                EXPECT_EQ(Hex(OneCall(StageNamed("shavite"), m)), Hex(expect, 64)) << "SHAvite-3-512";
            }
            {
                Bytes block(128, 0);
                if (len) std::memcpy(block.data(), m.data(), len);
                block[len] = 0x80;
                Echo512Context c;
                Echo512Init(c);
                // The same limit as len >= 110 above, written as the message plus its 0x80 byte.
                if (len + 1 > 110) {
                    PresetCounter(c.count, bits);
                    Echo512Update(c, block.data(), 128);
                    block.assign(128, 0);
                }
                // ECHO places the digest size before the length, the reverse of the SHAvite-3
                // trailer: size at 110, length from 112.
                block[110] = 0x00, block[111] = 0x02;
                block[112] = uint8_t(bits), block[113] = uint8_t(bits >> 8);
                PresetCounter(c.count, len == 0 || len + 1 > 110 ? 0 : bits);
                Echo512Update(c, block.data(), 128);
                unsigned char expect[64];
                // The ECHO state is 128 bytes long; its first 16 words form the 512-bit digest.
                for (int i = 0; i < 16; ++i) PutLE32(expect + 4 * i, c.v[i]);
                EXPECT_EQ(Hex(OneCall(StageNamed("echo"), m)), Hex(expect, 64)) << "ECHO-512";
            }
        }
    });
}

// Counters whose low words wrap inside one compression (ECHO steps its key 160 times per block) must
// carry exactly like 128-bit numbers, on both AES paths.
TEST(X11StageTest, CounterCarriesAcrossWords)
{
    if (!x11::CpuHasAesNi()) GTEST_SKIP() << "no AES-NI: a single path has nothing to agree with";
    struct Start {
        uint32_t c[4];
    };
    // Update adds 1024 = 0x400 to these. The first becomes 0x300 with a carry of 1 into the second
    // word. The third carries through two full words and turns the 7 into 8. The last overflows
    // 128 bits and ends as 0x50 with the upper words zero.
    const Start starts[] = {
        {{0xFFFFFF00u, 0, 0, 0}},
        {{0xFFFFFFA0u, 0xFFFFFFFFu, 0, 0}},
        {{0xFFFFFFF0u, 0xFFFFFFFFu, 0xFFFFFFFFu, 7}},
        {{0xFFFFFC50u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}},
    };
    const Bytes block = Pattern(128);
    for (const Start& st : starts) {
        Bytes d[2];
        Bytes e[2];
        // Index 0 holds the portable result and index 1 the AES-NI one.
        for (int path = 0; path < 2; ++path) {
            ASSERT_TRUE(x11::SelectAesPath(path ? x11::AesPath::AesNi : x11::AesPath::Portable));
            Echo512Context c;
            Echo512Init(c);
            std::memcpy(c.count, st.c, 16);
            Echo512Update(c, block.data(), block.size());
            // Compares the raw chaining values, all 128 bytes for ECHO, so a difference shows even
            // in the half that a digest would leave out. Both copies come from the same host, so
            // its byte order doesn't matter.
            d[path].assign(reinterpret_cast<const unsigned char*>(c.v), reinterpret_cast<const unsigned char*>(c.v) + 128);
            Shavite512Context s;
            Shavite512Init(s);
            std::memcpy(s.count, st.c, 16);
            Shavite512Update(s, block.data(), block.size());
            e[path].assign(reinterpret_cast<const unsigned char*>(s.h), reinterpret_cast<const unsigned char*>(s.h) + 64);
        }
        EXPECT_EQ(Hex(d[0]), Hex(d[1])) << "ECHO from " << std::hex << st.c[0];
        EXPECT_EQ(Hex(e[0]), Hex(e[1])) << "SHAvite-3 from " << std::hex << st.c[0];
    }
    x11::SelectAesPath(x11::AesPath::Auto);
}

TEST(X11StageTest, PathRequestsFailCleanlyWithoutTheInstructions)
{
    const bool aes = x11::CpuHasAesNi();
    // A request reports whether it could be met, so the return value must equal the processor's
    // ability. UseAesNi then shows the path really in effect, which is portable where the request
    // was refused.
    EXPECT_EQ(x11::SelectAesPath(x11::AesPath::AesNi), aes);
    EXPECT_EQ(x11::UseAesNi(), aes);
    ASSERT_TRUE(x11::SelectAesPath(x11::AesPath::Portable));
    EXPECT_FALSE(x11::UseAesNi());
    ASSERT_TRUE(x11::SelectAesPath(x11::AesPath::Auto));
    EXPECT_EQ(x11::UseAesNi(), aes);

    const bool avx2 = x11::CpuHasAvx2();
    EXPECT_EQ(x11::SelectVectorPath(x11::VectorPath::Avx2), avx2);
    EXPECT_EQ(x11::UseAvx2(x11::VectorStage::Luffa), avx2);
    ASSERT_TRUE(x11::SelectVectorPath(x11::VectorPath::Portable));
    EXPECT_FALSE(x11::UseAvx2(x11::VectorStage::Luffa));
    EXPECT_FALSE(x11::UsePreviousCode());
    // Previous counts as an AVX2 path: it is refused without AVX2, and UsePreviousCode must then
    // stay false.
    EXPECT_EQ(x11::SelectVectorPath(x11::VectorPath::Previous), avx2);
    EXPECT_EQ(x11::UsePreviousCode(), avx2);
    EXPECT_EQ(x11::UseAvx2(x11::VectorStage::CubeHash), avx2);
    ASSERT_TRUE(x11::SelectVectorPath(x11::VectorPath::Auto));
    EXPECT_FALSE(x11::UsePreviousCode());
    EXPECT_EQ(x11::UseAvx2(x11::VectorStage::Luffa), avx2);
    EXPECT_EQ(x11::UseAvx2(x11::VectorStage::Simd), avx2);
    EXPECT_EQ(x11::UseAvx2(x11::VectorStage::CubeHash), avx2);
    EXPECT_EQ(x11::UseAvx2(x11::VectorStage::Jh), avx2);
    // Under Auto these two stages follow other processor features, BMI for Keccak and VAES for
    // Groestl, instead of AVX2 alone.
    EXPECT_EQ(x11::UseAvx2(x11::VectorStage::Keccak), x11::CpuHasBmi());
    EXPECT_EQ(x11::UseAvx2(x11::VectorStage::Groestl), x11::CpuHasVaes());
    // The earlier choice had no AVX2 code for JH, Keccak or Groestl.
    ASSERT_EQ(x11::SelectVectorPath(x11::VectorPath::Previous), avx2);
    // False whether or not the request was accepted, so these three checks hold on any processor.
    EXPECT_FALSE(x11::UseAvx2(x11::VectorStage::Jh));
    EXPECT_FALSE(x11::UseAvx2(x11::VectorStage::Keccak));
    EXPECT_FALSE(x11::UseAvx2(x11::VectorStage::Groestl));
    ASSERT_TRUE(x11::SelectVectorPath(x11::VectorPath::Auto));
}

// Stages 7 to 11 in chain order over 64-byte results, as the chain runs them.
void LateStages(const unsigned char* in64, unsigned char* out64)
{
    // Two buffers alternate as output and input, so no stage reads the buffer it writes. The
    // contexts are locals, and this function itself takes nothing from the heap, which
    // StagesAllocateNothing relies on.
    unsigned char a[64], b[64];
    Luffa512Context l;
    Luffa512Init(l);
    Luffa512Update(l, in64, 64);
    Luffa512Finish(l, a);
    CubeHash512Context c;
    CubeHash512Init(c);
    CubeHash512Update(c, a, 64);
    CubeHash512Finish(c, b);
    Shavite512Context s;
    Shavite512Init(s);
    Shavite512Update(s, b, 64);
    Shavite512Finish(s, a);
    Simd512Context d;
    Simd512Init(d);
    Simd512Update(d, a, 64);
    Simd512Finish(d, b);
    Echo512Context e;
    Echo512Init(e);
    Echo512Update(e, b, 64);
    Echo512Finish(e, out64);
}

TEST(X11StageTest, StagesAllocateNothing)
{
    if (!AllocCountingAvailable()) GTEST_SKIP() << "no counting allocator in this build";
    const Bytes in = Pattern(64);
    unsigned char out[64];
    // Counting must see an allocation when there is one, or the zero below proves nothing.
    size_t before = X11AllocCount();
    int* volatile probe = new int(1); // volatile, so that the pair cannot be optimised away
    delete probe;
    ASSERT_EQ(X11AllocCount() - before, 1u);

    CodePaths paths;
    paths.ForEach([&] {
        // Read again inside the body: ForEach has just built its trace text, and those allocations
        // must not be charged to the hashes. There is no warm-up run either, so a buffer allocated
        // once on first use would be counted.
        before = X11AllocCount();
        for (int i = 0; i < 10; ++i) LateStages(in.data(), out);
        for (int i = 0; i < 10; ++i) (void)X11ChainHash(in.data(), in.data() + in.size());
        EXPECT_EQ(X11AllocCount() - before, 0u);
    });
}

TEST(X11StageTest, ConcurrentHashingAgreesWithSerial)
{
    constexpr int kInputs = 64, kThreads = 8;
    std::vector<Bytes> inputs;
    std::vector<Bytes> expect;
    for (int i = 0; i < kInputs; ++i) {
        Bytes in = Pattern(64);
        // The value XORed in runs from 1 to 64 and is never zero, and i picks a different byte
        // each time, so all 64 inputs differ.
        in[i % 64] ^= uint8_t(i + 1);
        Bytes out(64);
        LateStages(in.data(), out.data());
        inputs.push_back(in);
        expect.push_back(out);
    }
    // Workers count mismatches in an atomic, and the single check is made on the main thread after
    // the joins.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Inputs and expected digests are complete before the first thread starts and are just
        // read from then on; each worker writes to its own output buffer.
        threads.emplace_back([&, t] {
            unsigned char out[64];
            for (int round = 0; round < 20; ++round) {
                for (int i = 0; i < kInputs; ++i) {
                    // The offset makes the threads work on different inputs at the same moment:
                    // thread 1 starts at 7, thread 2 at 14. Modulo kInputs each thread still
                    // covers all inputs once a round.
                    const int k = (i + t * 7) % kInputs;
                    LateStages(inputs[k].data(), out);
                    if (std::memcmp(out, expect[k].data(), 64) != 0) ++mismatches;
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
}


std::string ShownHash(const uint256& h)
{
    // Block hashes are shown with the stored bytes reversed.
    std::string s = Hex(h.data(), 32);
    std::string r;
    // Takes the hex digits in pairs from the end, so bytes change places but the two digits of a
    // byte do not: "12ab" becomes "ab12".
    for (size_t i = s.size(); i >= 2; i -= 2) r += s.substr(i - 2, 2);
    return r;
}

// The chain composed by hand from the stage interfaces, with stage 1 fed in the given pieces.
uint256 ComposedChain(const std::vector<Piece>& pieces)
{
    // r[i] is the 64-byte output of stage i + 1 and the input of the next; the sixth goes to
    // LateStages.
    unsigned char r[6][64];
    Blake512Context b;
    Blake512Init(b);
    // An empty list makes no Update call, so stage 1 then hashes the empty message.
    for (const Piece& p : pieces) Blake512Update(b, p.p, p.n);
    Blake512Finish(b, r[0]);
    Bmw512Context m;
    Bmw512Init(m);
    Bmw512Update(m, r[0], 64);
    Bmw512Finish(m, r[1]);
    Groestl512Context g;
    Groestl512Init(g);
    Groestl512Update(g, r[1], 64);
    Groestl512Finish(g, r[2]);
    Skein512Context s;
    Skein512Init(s);
    Skein512Update(s, r[2], 64);
    Skein512Finish(s, r[3]);
    JhContext j;
    Jh512Init(j);
    Jh512Update(j, r[3], 64);
    Jh512Finish(j, r[4]);
    KeccakContext k;
    Keccak512Init(k);
    Keccak512Update(k, r[4], 64);
    Keccak512Finish(k, r[5]);
    unsigned char last[64];
    LateStages(r[5], last);
    uint256 h;
    // The chain's result is the first 32 of the last stage's 64 bytes.
    std::memcpy(h.data(), last, 32);
    return h;
}

TEST(X11ChainTest, ReferenceVectors)
{
    int seen = 0;
    CodePaths paths;
    paths.ForEach([&] {
        for (const Vector& v : LoadVectors()) {
            if (v.alg != "x11") continue;
            SCOPED_TRACE(v.input);
            const Bytes m = v.Message();
            EXPECT_EQ(ShownHash(X11ChainHash(m.data(), m.data() + m.size())), v.hex);
            // The hand-made chain is a second route to the same digest. Only stage 1 sees the
            // split, since the later stages take 64 bytes in one call.
            for (const auto& pieces : Splits(m)) {
                if (ShownHash(ComposedChain(pieces)) != v.hex) {
                    ADD_FAILURE() << "stage 1 split into " << pieces.size() << " pieces, first " << pieces[0].n;
                    break;
                }
            }
            ++seen;
        }
    });
    // Catches a vector file without "x11" lines, which would otherwise pass with nothing checked.
    EXPECT_GE(seen, 3);
}

TEST(X11ChainTest, EmptyRangesAndRepeats)
{
    const Bytes empty;
    const uint256 ref = ComposedChain({});
    // Null pointers and an equal non-null pair both mean an empty range; each must match a chain
    // whose first stage got no data.
    EXPECT_EQ(X11ChainHash(nullptr, nullptr), ref);
    unsigned char one = 0x42;
    EXPECT_EQ(X11ChainHash(&one, &one), ref);
    const Bytes header = Pattern(80);
    const uint256 a = X11ChainHash(header.data(), header.data() + 80);
    // Hashing the same bytes again must not depend on anything the earlier calls left behind.
    EXPECT_EQ(X11ChainHash(header.data(), header.data() + 80), a);
    // One byte less has to change the result, which shows that the end pointer sets the length.
    EXPECT_NE(X11ChainHash(header.data(), header.data() + 79), a);
}

TEST(X11ChainTest, ConcurrentHashingAgreesWithSerial)
{
    constexpr int kInputs = 32, kThreads = 8;
    std::vector<Bytes> headers;
    std::vector<uint256> expect;
    for (int i = 0; i < kInputs; ++i) {
        Bytes h = Pattern(80);
        // Overwrites one byte of the last four with 0 to 31, so the 32 headers differ in that byte
        // alone.
        h[76] = uint8_t(i); // a nonce-like field
        headers.push_back(h);
        expect.push_back(X11ChainHash(h.data(), h.data() + h.size()));
    }
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 10; ++round) {
                for (int i = 0; i < kInputs; ++i) {
                    // The same staggering as in the stage test, here with steps of 5: thread 1
                    // starts at header 5.
                    const int k = (i + t * 5) % kInputs;
                    if (X11ChainHash(headers[k].data(), headers[k].data() + 80) != expect[k]) ++mismatches;
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
}


} // namespace
