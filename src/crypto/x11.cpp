/*
 * Runs eleven hash functions in sequence through one init, update, finish template, keeping each
 * 64-byte digest in its own row of a stack array. A row is the output of one stage and the input
 * of the next, so reordering the calls changes the hash.
 */
#include <crypto/x11.h>

#include <crypto/blake512.h>
#include <crypto/bmw512.h>
#include <crypto/cubehash512.h>
#include <crypto/echo512.h>
#include <crypto/groestl512.h>
#include <crypto/jh512.h>
#include <crypto/keccak512.h>
#include <crypto/luffa512.h>
#include <crypto/shavite512.h>
#include <crypto/simd512.h>
#include <crypto/skein512.h>

#include <cstring>

namespace {

// A context type that does not match its functions fails to compile, but Skein512Context also fits
// the Skein256 functions, so a wrong output size can go unnoticed.
template <typename Ctx, void (*INIT)(Ctx&), void (*UPDATE)(Ctx&, const void*, size_t), void (*FINISH)(Ctx&, void*)>
inline void Stage(const unsigned char* in, size_t len, unsigned char* out)
{
    Ctx ctx;
    INIT(ctx);
    UPDATE(ctx, in, len);
    FINISH(ctx, out);
}

} // namespace

void X11ChainHash(const void* begin, const void* end, unsigned char out[X11_OUTPUT_SIZE])
{
    // An empty range still hands stage 1 a valid pointer, never a null or past-the-end one.
    static const unsigned char kBlank[1] = {0};
    const unsigned char* p = static_cast<const unsigned char*>(begin);
    // end must not lie before begin, or the difference wraps to a huge length.
    size_t len = static_cast<size_t>(static_cast<const unsigned char*>(end) - p);
    if (len == 0) p = kBlank;

    unsigned char r[11][64];
    std::memset(r, 0, sizeof(r));
    // Only this stage takes the caller's length; the others read one full row.
    Stage<Blake512Context, Blake512Init, Blake512Update, Blake512Finish>(p, len, r[0]);
    Stage<Bmw512Context, Bmw512Init, Bmw512Update, Bmw512Finish>(r[0], 64, r[1]);
    Stage<Groestl512Context, Groestl512Init, Groestl512Update, Groestl512Finish>(r[1], 64, r[2]);
    Stage<Skein512Context, Skein512Init, Skein512Update, Skein512Finish>(r[2], 64, r[3]);
    Stage<JhContext, Jh512Init, Jh512Update, Jh512Finish>(r[3], 64, r[4]);
    Stage<KeccakContext, Keccak512Init, Keccak512Update, Keccak512Finish>(r[4], 64, r[5]);
    Stage<Luffa512Context, Luffa512Init, Luffa512Update, Luffa512Finish>(r[5], 64, r[6]);
    Stage<CubeHash512Context, CubeHash512Init, CubeHash512Update, CubeHash512Finish>(r[6], 64, r[7]);
    Stage<Shavite512Context, Shavite512Init, Shavite512Update, Shavite512Finish>(r[7], 64, r[8]);
    Stage<Simd512Context, Simd512Init, Simd512Update, Simd512Finish>(r[8], 64, r[9]);
    Stage<Echo512Context, Echo512Init, Echo512Update, Echo512Finish>(r[9], 64, r[10]);

    // The input is last read in the first stage, so out may overlap it.
    std::memcpy(out, r[10], X11_OUTPUT_SIZE);
}

