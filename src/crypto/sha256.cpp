/*
 * Computes SHA-256 for streams and double SHA-256 for batches of 64-byte inputs, picking the
 * compression code at run time. Detected CPU features lead to a Selection of function pointers,
 * which Install publishes in atomics shared by the hasher class and Sha256D64. The choice is made
 * on first use and stays until a path is pinned or the best one is restored. Streams hand runs of
 * whole blocks to a single pointer, while batches go to the widest kernel first and finish one
 * message at a time.
 */
#include <crypto/sha256.h>

#include <crypto/common.h>
#include <crypto/hasher_feed.h>
#include <crypto/sha256_internal.h>

#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace sha256_detail {
namespace {

inline uint32_t Ch(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
inline uint32_t Maj(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (z & (x | y)); }
inline uint32_t BigSigma0(uint32_t x) { return RotR32(x, 2) ^ RotR32(x, 13) ^ RotR32(x, 22); }
inline uint32_t BigSigma1(uint32_t x) { return RotR32(x, 6) ^ RotR32(x, 11) ^ RotR32(x, 25); }

// One round; the caller rotates the roles of the eight words instead of moving them.
inline void Round(uint32_t a, uint32_t b, uint32_t c, uint32_t& d, uint32_t e, uint32_t f, uint32_t g,
                  uint32_t& h, uint32_t wk)
{
    // Only d and h change: d becomes the new e and h the new a. t1 must therefore read h before
    // the last line overwrites it.
    uint32_t t1 = h + BigSigma1(e) + Ch(e, f, g) + wk;
    uint32_t t2 = BigSigma0(a) + Maj(a, b, c);
    d += t1;
    h = t1 + t2;
}

// 64 rounds added into s; wk(i) gives message word i plus constant i.
template <typename WK>
__attribute__((always_inline)) inline void Rounds(uint32_t* s, WK&& wk)
{
    uint32_t a = s[0], b = s[1], c = s[2], d = s[3], e = s[4], f = s[5], g = s[6], h = s[7];
#pragma GCC unroll 8
    // After eight rounds the names are back in their starting places, so the loop has to advance
    // by eight.
    for (int i = 0; i < 64; i += 8) {
        Round(a, b, c, d, e, f, g, h, wk(i + 0));
        Round(h, a, b, c, d, e, f, g, wk(i + 1));
        Round(g, h, a, b, c, d, e, f, wk(i + 2));
        Round(f, g, h, a, b, c, d, e, wk(i + 3));
        Round(e, f, g, h, a, b, c, d, wk(i + 4));
        Round(d, e, f, g, h, a, b, c, wk(i + 5));
        Round(c, d, e, f, g, h, a, b, wk(i + 6));
        Round(b, c, d, e, f, g, h, a, wk(i + 7));
    }
    s[0] += a; s[1] += b; s[2] += c; s[3] += d;
    s[4] += e; s[5] += f; s[6] += g; s[7] += h;
}

// Rounds over sixteen message words, the schedule kept as a rolling window.
__attribute__((always_inline)) inline void Block(uint32_t* s, uint32_t* w)
{
    Rounds(s, [w](int i) {
        if (i >= 16) {
            // Slot i & 15 still holds word i - 16, so += supplies that term of the schedule. For i
            // = 16, slot 0 gains words 14, 9 and 1. Each call changes the window, so wk must be
            // called once per i, in ascending order.
            w[i & 15] += SmallSigma1(w[(i - 2) & 15]) + w[(i - 7) & 15] + SmallSigma0(w[(i - 15) & 15]);
        }
        return w[i & 15] + K[i];
    });
}

} // namespace

void TransformPortable(uint32_t* s, const unsigned char* blocks, size_t count)
{
    uint32_t w[16];
    for (; count > 0; --count, blocks += 64) {
        // Block overwrites w with later schedule words, so it is refilled for each block.
        for (int i = 0; i < 16; ++i) w[i] = ReadBE32(blocks + 4 * i);
        Block(s, w);
    }
}

void D64Portable(unsigned char* out, const unsigned char* in)
{
    uint32_t s[8];
    std::memcpy(s, IV, sizeof(s));
    TransformPortable(s, in, 1);
    // The table entries already include the round constants, so nothing is added to them here.
    Rounds(s, [](int i) { return PAD64_WK.v[i]; });

    // The digest's words are the next block's first eight words as they stand.
    uint32_t w[16];
    // The first digest has to be copied out before s is reset for the second hash.
    std::memcpy(w, s, 32);
    std::memcpy(w + 8, PAD32_TAIL, 32);
    std::memcpy(s, IV, sizeof(s));
    Block(s, w);
    for (int i = 0; i < 8; ++i) WriteBE32(out + 4 * i, s[i]);
}

} // namespace sha256_detail

namespace {

using namespace sha256_detail;

struct CpuFeatures {
    bool sse41 = false;
    bool avx2 = false;
    bool bmi2 = false;
    bool shani = false;
};

CpuFeatures DetectCpu()
{
    CpuFeatures f;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a, b, c, d;
    // Without leaf 1 every flag stays false, which leads to the portable code.
    if (!__get_cpuid(1, &a, &b, &c, &d)) return f;
    f.sse41 = (c >> 19) & 1;
    const bool ssse3 = (c >> 9) & 1;
    const bool osxsave = (c >> 27) & 1;
    const bool avx = (c >> 28) & 1;
    bool ymmSaved = false;
    // xgetbv is an invalid instruction unless the OS has enabled it, hence the osxsave test first.
    // The CPU's AVX2 bit alone is not enough, because the OS must also preserve the wide
    // registers. A low word of 7 passes (7 & 6 = 6); 3 fails (3 & 6 = 2).
    if (osxsave && avx) {
        unsigned lo, hi;
        __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        ymmSaved = (lo & 6) == 6; // the OS saves both XMM and YMM registers
    }
    if (__get_cpuid_max(0, nullptr) >= 7) {
        __cpuid_count(7, 0, a, b, c, d);
        f.avx2 = ymmSaved && ((b >> 5) & 1);
        // Reads f.avx2, so it must follow the line above, and through it inherits the check on the
        // OS.
        f.bmi2 = f.avx2 && ssse3 && ((b >> 3) & 1) && ((b >> 8) & 1); // BMI1 and BMI2
        f.shani = f.sse41 && ssse3 && ((b >> 29) & 1);
    }
#endif
    return f;
}

const CpuFeatures& Cpu()
{
    // Detection runs once; the language makes this initialisation safe when several threads arrive
    // together.
    static const CpuFeatures f = DetectCpu();
    return f;
}

// transform and d64x1 are set in every selection. A null wider entry tells Sha256D64 to skip that
// width.
struct Selection {
    TransformFn transform;
    D64Fn d64x1;
    D64Fn d64x2;
    D64Fn d64x4;
    D64Fn d64x8;
    const char* description;
};

Selection SelectFor(Sha256Path path)
{
    // Starts from the portable set, so each case replaces just the entries its path provides.
    Selection s{TransformPortable, D64Portable, nullptr, nullptr, nullptr, "portable"};
#if defined(__x86_64__) || defined(__i386__)
    switch (path) {
    case Sha256Path::Portable:
        break;
    case Sha256Path::Sse41:
        s.d64x4 = sse41::D64x4;
        s.description = "portable,sse41(4way)";
        break;
    case Sha256Path::Avx2:
        s.d64x8 = avx2::D64x8;
        s.description = "portable,avx2(8way)";
        if (Cpu().bmi2) {
            s.transform = bmi2::Transform;
            s.description = "avx2-bmi2(1way),avx2(8way)";
        }
        break;
    case Sha256Path::ShaNi:
        s.transform = shani::Transform;
        s.d64x1 = shani::D64x1;
        s.d64x2 = shani::D64x2;
        s.description = "shani(1way,2way)";
        break;
    }
#else
    (void)path;
#endif
    return s;
}

Selection SelectBest()
{
    const CpuFeatures& f = Cpu();
    if (f.shani) return SelectFor(Sha256Path::ShaNi);
    if (f.avx2) {
        Selection s = SelectFor(Sha256Path::Avx2);
        if (f.sse41) {
            // The AVX2 selection has no four-way entry; adding one covers the 4 to 7 messages left
            // over by the eight-way code.
            s.d64x4 = sse41::D64x4;
            s.description = f.bmi2 ? "avx2-bmi2(1way),sse41(4way),avx2(8way)" : "portable,sse41(4way),avx2(8way)";
        }
        return s;
    }
    if (f.sse41) return SelectFor(Sha256Path::Sse41);
    return SelectFor(Sha256Path::Portable);
}

// Until the first hash the pointers lead to code that makes the choice; the atomics are
// constant-initialised, so hashing works from any static constructor. Relaxed loads are
// plain moves; a race on the first call only stores the same values twice.
void TransformFirst(uint32_t* state, const unsigned char* blocks, size_t count);
void D64First(unsigned char* out, const unsigned char* in);

std::atomic<TransformFn> g_transform{TransformFirst};
std::atomic<D64Fn> g_d64x1{D64First};
std::atomic<D64Fn> g_d64x2{nullptr};
std::atomic<D64Fn> g_d64x4{nullptr};
std::atomic<D64Fn> g_d64x8{nullptr};
std::atomic<const char*> g_description{nullptr};

void Install(const Selection& s)
{
    g_d64x2.store(s.d64x2, std::memory_order_relaxed);
    g_d64x4.store(s.d64x4, std::memory_order_relaxed);
    g_d64x8.store(s.d64x8, std::memory_order_relaxed);
    g_description.store(s.description, std::memory_order_relaxed);
    g_d64x1.store(s.d64x1, std::memory_order_relaxed);
    // Stored last, with release, because EnsureSelected tests this pointer with acquire: a thread
    // that sees it changed also sees the stores above.
    g_transform.store(s.transform, std::memory_order_release);
}

void EnsureSelected()
{
    // TransformFirst doubles as the "not chosen yet" mark. No Selection contains it, so a path
    // pinned before the first hash is not replaced here.
    if (g_transform.load(std::memory_order_acquire) == TransformFirst) Install(SelectBest());
}

void TransformFirst(uint32_t* state, const unsigned char* blocks, size_t count)
{
    EnsureSelected();
    // Loads the pointer again, since it now leads to the chosen code rather than back here.
    g_transform.load(std::memory_order_relaxed)(state, blocks, count);
}

void D64First(unsigned char* out, const unsigned char* in)
{
    EnsureSelected();
    g_d64x1.load(std::memory_order_relaxed)(out, in);
}

// The padding table: one 0x80 byte then zeros, a whole block long.
constexpr unsigned char PAD[64] = {0x80};

} // namespace

bool Sha256PathSupported(Sha256Path path)
{
    const CpuFeatures& f = Cpu();
    switch (path) {
    case Sha256Path::Portable: return true;
    case Sha256Path::Sse41: return f.sse41;
    case Sha256Path::Avx2: return f.avx2;
    case Sha256Path::ShaNi: return f.shani;
    }
    return false;
}

bool Sha256UsePath(Sha256Path path)
{
    // Checked before Install, so a refusal leaves the current pointers alone.
    if (!Sha256PathSupported(path)) return false;
    Install(SelectFor(path));
    return true;
}

void Sha256UseBestPath() { Install(SelectBest()); }

const char* Sha256PathDescription()
{
    EnsureSelected();
    return g_description.load(std::memory_order_relaxed);
}

void Sha256D64(unsigned char* out, const unsigned char* in, size_t count)
{
    EnsureSelected();
    // Each width takes what it can and leaves the rest to the next. With eight-way and four-way
    // code, 13 messages go as 8, 4 and 1; with the two-way code alone, as six pairs and 1. The
    // pointers advance by 32 output and 64 input bytes per message.
    if (D64Fn f8 = g_d64x8.load(std::memory_order_relaxed)) {
        for (; count >= 8; count -= 8, out += 256, in += 512) f8(out, in);
    }
    if (D64Fn f4 = g_d64x4.load(std::memory_order_relaxed)) {
        for (; count >= 4; count -= 4, out += 128, in += 256) f4(out, in);
    }
    if (D64Fn f2 = g_d64x2.load(std::memory_order_relaxed)) {
        for (; count >= 2; count -= 2, out += 64, in += 128) f2(out, in);
    }
    D64Fn f1 = g_d64x1.load(std::memory_order_relaxed);
    for (; count > 0; --count, out += 32, in += 64) f1(out, in);
}

CSha256Hasher::CSha256Hasher() : m_bytes(0)
{
    std::memcpy(m_state, IV, sizeof(m_state));
}

CSha256Hasher& CSha256Hasher::Restart()
{
    std::memcpy(m_state, IV, sizeof(m_state));
    m_bytes = 0;
    return *this;
}

void CSha256Hasher::Compress(const unsigned char* blocks, size_t count)
{
    // Needs no check for a prior choice: the initial pointer makes the choice itself and then
    // compresses these same blocks.
    g_transform.load(std::memory_order_relaxed)(m_state, blocks, count);
}

CSha256Hasher& CSha256Hasher::Update(const unsigned char* data, size_t len)
{
    FeedBlocks<BLOCK_SIZE>(m_buf, m_bytes, data, len,
                           [this](const unsigned char* p, size_t n) { Compress(p, n); });
    return *this;
}

void CSha256Hasher::Finish(unsigned char hash[OUTPUT_SIZE])
{
    unsigned char length[8];
    WriteBE64(length, m_bytes << 3);
    // A 64-byte message gets 1 + 119 % 64 = 56 bytes here, and the 8 length bytes then complete
    // its second block.
    Update(PAD, 1 + ((119 - (m_bytes % 64)) % 64));
    Update(length, 8);
    for (int i = 0; i < 8; ++i) WriteBE32(hash + 4 * i, m_state[i]);
}
