/*
 * Hashes streamed messages with Groestl at 384 and 512 bits, holding the 1024-bit state as sixteen
 * column words. Core turns input into 128-byte blocks and hands them to a compression function;
 * Close sends the padding through Core too, applies the output transformation and resets the
 * context. Both reach the permutations through a pointer shared by all threads, set on first use
 * to the table code here or the AES-NI code. The lookup tables are computed at compile time.
 */
#include <crypto/groestl512.h>

#include <crypto/common.h>

#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define VESK_GROESTL_X86 1
#endif

namespace {

struct Tables {
    unsigned char sbox[256];
    uint64_t t[8][256];
};

// Shift-and-add multiplication, reducing with 0x1b whenever a bit leaves the top: GfMul(0x80, 2)
// doubles 0x80 to 0x1b and returns that.
constexpr unsigned char GfMul(unsigned char a, unsigned char b)
{
    unsigned char r = 0;
    for (int i = 0; i < 8; ++i) {
        if (b & 1) r ^= a;
        const bool carry = a & 0x80;
        a = static_cast<unsigned char>(a << 1);
        if (carry) a ^= 0x1b;
        b >>= 1;
    }
    return r;
}

constexpr unsigned char Rotl8(unsigned char x, int n)
{
    return static_cast<unsigned char>((x << n) | (x >> (8 - n)));
}

// The AES S-box: the multiplicative inverse in GF(2^8) followed by the affine map.
constexpr unsigned char AesSbox(unsigned char x)
{
    // Zero has no inverse and keeps 0 here, so S(0) is 0x63. For x = 1 the inverse is 1 and the
    // result is 0x1f ^ 0x63 = 0x7c.
    unsigned char inv = 0;
    if (x != 0) {
        for (int y = 1; y < 256; ++y) {
            if (GfMul(x, static_cast<unsigned char>(y)) == 1) {
                inv = static_cast<unsigned char>(y);
                break;
            }
        }
    }
    return static_cast<unsigned char>(inv ^ Rotl8(inv, 1) ^ Rotl8(inv, 2) ^ Rotl8(inv, 3) ^
                                      Rotl8(inv, 4) ^ 0x63);
}

constexpr Tables MakeTables()
{
    Tables tab{};
    // Table 0 holds, per input byte, the MixBytes column of S(x) with row 0 in the low byte;
    // table k is the contribution of input row k, table 0 rotated by k bytes.
    constexpr unsigned char col[8] = {2, 7, 5, 3, 5, 4, 3, 2};
    for (int x = 0; x < 256; ++x) {
        const unsigned char s = AesSbox(static_cast<unsigned char>(x));
        tab.sbox[x] = s;
        uint64_t w = 0;
        for (int row = 0; row < 8; ++row) w |= static_cast<uint64_t>(GfMul(s, col[row])) << (8 * row);
        // k = 0 is handled apart because the rotation would shift a 64-bit value by 64, which is
        // undefined and not allowed in a constant expression.
        for (int k = 0; k < 8; ++k) tab.t[k][x] = k == 0 ? w : ((w << (8 * k)) | (w >> (64 - 8 * k)));
    }
    return tab;
}

// Being constexpr, the tables are ready before dynamic initialisation begins, so hashing from a
// static constructor can use them.
constexpr Tables TABLES = MakeTables();

#define GROESTL_B(x, k) static_cast<unsigned>(((x) >> (8 * (k))) & 0xff)

// New column j after ShiftBytes, SubBytes and MixBytes: row k is taken from column j + shift[k].
#define GROESTL_COL(in, j, s0, s1, s2, s3, s4, s5, s6, s7)                              \
    (TABLES.t[0][GROESTL_B(in[((j) + (s0)) & 15], 0)] ^ TABLES.t[1][GROESTL_B(in[((j) + (s1)) & 15], 1)] ^ \
     TABLES.t[2][GROESTL_B(in[((j) + (s2)) & 15], 2)] ^ TABLES.t[3][GROESTL_B(in[((j) + (s3)) & 15], 3)] ^ \
     TABLES.t[4][GROESTL_B(in[((j) + (s4)) & 15], 4)] ^ TABLES.t[5][GROESTL_B(in[((j) + (s5)) & 15], 5)] ^ \
     TABLES.t[6][GROESTL_B(in[((j) + (s6)) & 15], 6)] ^ TABLES.t[7][GROESTL_B(in[((j) + (s7)) & 15], 7)])

// out and in must be different arrays: each new column reads eight old ones, so writing in place
// would corrupt the later columns.
#define GROESTL_COLS(out, in, ...)                  \
    do {                                            \
        out[0] = GROESTL_COL(in, 0, __VA_ARGS__);   \
        out[1] = GROESTL_COL(in, 1, __VA_ARGS__);   \
        out[2] = GROESTL_COL(in, 2, __VA_ARGS__);   \
        out[3] = GROESTL_COL(in, 3, __VA_ARGS__);   \
        out[4] = GROESTL_COL(in, 4, __VA_ARGS__);   \
        out[5] = GROESTL_COL(in, 5, __VA_ARGS__);   \
        out[6] = GROESTL_COL(in, 6, __VA_ARGS__);   \
        out[7] = GROESTL_COL(in, 7, __VA_ARGS__);   \
        out[8] = GROESTL_COL(in, 8, __VA_ARGS__);   \
        out[9] = GROESTL_COL(in, 9, __VA_ARGS__);   \
        out[10] = GROESTL_COL(in, 10, __VA_ARGS__); \
        out[11] = GROESTL_COL(in, 11, __VA_ARGS__); \
        out[12] = GROESTL_COL(in, 12, __VA_ARGS__); \
        out[13] = GROESTL_COL(in, 13, __VA_ARGS__); \
        out[14] = GROESTL_COL(in, 14, __VA_ARGS__); \
        out[15] = GROESTL_COL(in, 15, __VA_ARGS__); \
    } while (0)

// The round constant goes into row 0, the low byte: column 3 in round 2 gets 0x32. x is altered in
// place before y is filled from it.
inline void RoundP(uint64_t* x, uint64_t* y, uint64_t r)
{
    for (int j = 0; j < 16; ++j) x[j] ^= (static_cast<uint64_t>(j) << 4) ^ r;
    GROESTL_COLS(y, x, 0, 1, 2, 3, 4, 5, 6, 11);
}

inline void RoundQ(uint64_t* x, uint64_t* y, uint64_t r)
{
    // The complement flips every row and puts the inverted constant in row 7: for column 3 in
    // round 2 the word is 0xcdffffffffffffff.
    for (int j = 0; j < 16; ++j) x[j] ^= ~((((static_cast<uint64_t>(j) << 4) ^ r)) << 56);
    GROESTL_COLS(y, x, 1, 3, 5, 11, 0, 2, 4, 6);
}

#undef GROESTL_COLS
#undef GROESTL_COL
#undef GROESTL_B

// Rounds run in pairs, x to t and back, so the result of the fourteen rounds ends in x without a
// final copy.
inline void PermP(uint64_t* x)
{
    uint64_t t[16];
    for (uint64_t r = 0; r < 14; r += 2) {
        RoundP(x, t, r);
        RoundP(t, x, r + 1);
    }
}

// P and Q share no data, so alternating their rounds gives the same result as running one after
// the other.
inline void PermPQ(uint64_t* p, uint64_t* q)
{
    uint64_t tp[16], tq[16];
    for (uint64_t r = 0; r < 14; r += 2) {
        RoundP(p, tp, r);
        RoundQ(q, tq, r);
        RoundP(tp, p, r + 1);
        RoundQ(tq, q, r + 1);
    }
}

using groestl_detail::CompressFn;
using groestl_detail::OutputFn;

// Keeping the two functions in one record means a single pointer load selects a matching pair.
struct Impl {
    GroestlImpl id;
    CompressFn compress;
    OutputFn output;
};

constexpr Impl IMPL_PORTABLE{GroestlImpl::PORTABLE, &groestl_detail::CompressPortable,
                             &groestl_detail::OutputPortable};
#ifdef VESK_GROESTL_X86
constexpr Impl IMPL_AESNI{GroestlImpl::AESNI, &groestl_detail::CompressAesni, &groestl_detail::OutputAesni};
#endif

bool DetectAesni()
{
#ifdef VESK_GROESTL_X86
    unsigned eax, ebx, ecx, edx;
    // __get_cpuid returns 0 when the processor does not offer the leaf, and the registers are then
    // not set.
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    const unsigned need = bit_AES | bit_SSE4_1 | bit_SSSE3;
    // All three features are required, so a processor with just some of them stays on the table
    // code.
    return (ecx & need) == need;
#else
    return false;
#endif
}

// Chosen on first use rather than by a static constructor, so hashing from another
// translation unit's static initialisation finds a valid choice; racing first users store
// the same value.
std::atomic<const Impl*> g_impl{nullptr};

const Impl& ActiveImpl()
{
    // Relaxed order suffices because the pointer leads to constant records initialised at compile
    // time; no other data is published through it.
    const Impl* impl = g_impl.load(std::memory_order_relaxed);
    if (impl == nullptr) {
        impl = &IMPL_PORTABLE;
#ifdef VESK_GROESTL_X86
        if (DetectAesni()) impl = &IMPL_AESNI;
#endif
        g_impl.store(impl, std::memory_order_relaxed);
    }
    return *impl;
}

constexpr size_t BLOCK = 128;

// The swap turns 512 (0x0200) into 0x0002, and the shift by 48 puts 02 in byte 6 and 00 in byte 7
// of h[15]. For 384 (0x0180) these bytes are 01 and 80.
void InitSize(Groestl512Context& ctx, unsigned out_bits)
{
    std::memset(ctx.h, 0, sizeof(ctx.h));
    // The output size in bits, big-endian, in the last two bytes of the state.
    ctx.h[15] = static_cast<uint64_t>(((out_bits & 0xff) << 8) | (out_bits >> 8)) << 48;
    ctx.fill = 0;
    ctx.blocks = 0;
}

// With fill 100 and 200 new bytes, 28 complete the buffer, one whole block is compressed from the
// input and 44 bytes remain buffered; blocks grows by 2.
void Core(Groestl512Context& ctx, const unsigned char* in, size_t length, const Impl& impl)
{
    size_t fill = ctx.fill;
    // The test is strict, so a buffer that becomes exactly full is compressed at once and fill
    // stays at 127 or less between calls.
    if (length < BLOCK - fill) {
        // Skipping empty input avoids handing memcpy a possibly null pointer.
        if (length) std::memcpy(ctx.buffer + fill, in, length);
        ctx.fill = fill + length;
        return;
    }
    uint64_t h[16];
    std::memcpy(h, ctx.h, sizeof(h));
    if (fill != 0) {
        const size_t take = BLOCK - fill;
        std::memcpy(ctx.buffer + fill, in, take);
        in += take;
        length -= take;
        impl.compress(h, ctx.buffer, 1);
        ctx.blocks += 1;
        fill = 0;
    }
    // Whole blocks are compressed straight from the input, which gives the same blocks as
    // copying them through the buffer.
    const size_t whole = length / BLOCK;
    if (whole) {
        impl.compress(h, in, whole);
        ctx.blocks += whole;
        in += whole * BLOCK;
        length -= whole * BLOCK;
    }
    if (length) std::memcpy(ctx.buffer, in, length);
    std::memcpy(ctx.h, h, sizeof(h));
    ctx.fill = length;
}

void Close(Groestl512Context& ctx, unsigned char* out, unsigned out_bytes)
{
    const Impl& impl = ActiveImpl();
    const size_t fill = ctx.fill;
    // The longest padding is 136 bytes, at fill 120, so it can exceed one block.
    unsigned char pad[2 * BLOCK];
    size_t pad_len;
    uint64_t count;
    // Padding needs at least nine bytes, one for 0x80 and eight for the count. Fill 119 leaves
    // exactly nine; fill 120 spills into another block.
    if (fill < 120) {
        pad_len = BLOCK - fill;
        // The count includes the padding blocks, so it is worked out before Core advances
        // ctx.blocks.
        count = ctx.blocks + 1;
    } else {
        pad_len = 2 * BLOCK - fill;
        count = ctx.blocks + 2;
    }
    pad[0] = 0x80;
    std::memset(pad + 1, 0, pad_len - 9);
    WriteBE64(pad + pad_len - 8, count);
    // pad_len brings the total to a whole number of blocks, so Core compresses everything and
    // ctx.h holds the final chaining value.
    Core(ctx, pad, pad_len, impl);

    uint64_t x[16];
    std::memcpy(x, ctx.h, sizeof(x));
    impl.output(x);
    unsigned char bytes[128];
    for (int i = 0; i < 16; ++i) {
        const uint64_t w = x[i];
        // Writing low byte first puts row 0 of each column first, the same order in which blocks
        // are read, whatever the host's byte order.
        for (int k = 0; k < 8; ++k) bytes[8 * i + k] = static_cast<unsigned char>(w >> (8 * k));
    }
    // The digest is the tail of the state: bytes 64 to 127 for Groestl-512, 80 to 127 for
    // Groestl-384.
    std::memcpy(out, bytes + 128 - out_bytes, out_bytes);
    InitSize(ctx, out_bytes * 8);
}

} // namespace

namespace groestl_detail {

unsigned char SBox(unsigned char x) { return TABLES.sbox[x]; }

void CompressPortable(uint64_t h[16], const unsigned char* blocks, size_t count)
{
    for (size_t b = 0; b < count; ++b, blocks += BLOCK) {
        uint64_t p[16], q[16];
        for (int j = 0; j < 16; ++j) {
            // q starts as the message and p as chaining value XOR message. Since h is updated at
            // the end of each pass, the next block chains on it.
            q[j] = ReadLE64(blocks + 8 * j);
            p[j] = h[j] ^ q[j];
        }
        PermPQ(p, q);
        for (int j = 0; j < 16; ++j) h[j] ^= p[j] ^ q[j];
    }
}

void OutputPortable(uint64_t h[16])
{
    uint64_t p[16];
    // PermP works in place, so it gets a copy and h keeps the old value for the final XOR.
    std::memcpy(p, h, sizeof(p));
    PermP(p);
    for (int j = 0; j < 16; ++j) h[j] ^= p[j];
}

} // namespace groestl_detail

// Asks the processor again, so the answer does not depend on an implementation forced earlier.
bool GroestlAesniAvailable() { return DetectAesni(); }

// May itself make the first-use choice if nothing has been hashed or selected yet.
GroestlImpl GroestlActiveImpl() { return ActiveImpl().id; }

bool GroestlSelectImpl(GroestlImpl impl)
{
    if (impl == GroestlImpl::PORTABLE) {
        g_impl.store(&IMPL_PORTABLE, std::memory_order_relaxed);
        return true;
    }
#ifdef VESK_GROESTL_X86
    if (DetectAesni()) {
        g_impl.store(&IMPL_AESNI, std::memory_order_relaxed);
        return true;
    }
#endif
    return false;
}

void Groestl512Init(Groestl512Context& ctx) { InitSize(ctx, 512); }

void Groestl512Update(Groestl512Context& ctx, const void* data, size_t length)
{
    Core(ctx, static_cast<const unsigned char*>(data), length, ActiveImpl());
}

void Groestl512Finish(Groestl512Context& ctx, void* out)
{
    Close(ctx, static_cast<unsigned char*>(out), 64);
}

// Both sizes share one context type, and the size is not stored in it. The Init and Finish calls
// must therefore match, and a context changing size needs the other Init first.
void Groestl384Init(Groestl512Context& ctx) { InitSize(ctx, 384); }

void Groestl384Update(Groestl512Context& ctx, const void* data, size_t length)
{
    Core(ctx, static_cast<const unsigned char*>(data), length, ActiveImpl());
}

void Groestl384Finish(Groestl512Context& ctx, void* out)
{
    Close(ctx, static_cast<unsigned char*>(out), 48);
}
