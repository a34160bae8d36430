#ifndef VESK_CRYPTO_GROESTL512_H
#define VESK_CRYPTO_GROESTL512_H

#include <cstddef>
#include <cstdint>

/** Groestl-512 (final, tweaked version): third stage of the block-header hash. */
struct Groestl512Context {
    unsigned char buffer[128];
    uint64_t fill;       //!< bytes waiting in buffer, 0..127 between calls
    uint64_t h[16];      //!< word j = column j of the state, row 0 in the low byte
    uint64_t blocks;     //!< 128-byte blocks compressed so far
};

void Groestl512Init(Groestl512Context& ctx);
void Groestl512Update(Groestl512Context& ctx, const void* data, size_t length);
/** Writes 64 bytes and leaves the context as Groestl512Init does. */
void Groestl512Finish(Groestl512Context& ctx, void* out);

/** Groestl-384: the same permutations and padding with a 48-byte result. */
void Groestl384Init(Groestl512Context& ctx);
void Groestl384Update(Groestl512Context& ctx, const void* data, size_t length);
void Groestl384Finish(Groestl512Context& ctx, void* out);

/** The code that runs the permutations: table lookups, or the processor's AES instructions. */
enum class GroestlImpl { PORTABLE, AESNI };

/** Whether this processor (and this build) can run the AES-NI code. */
bool GroestlAesniAvailable();
/** The code in use; the AES-NI code is chosen on first use when the processor has it. */
GroestlImpl GroestlActiveImpl();
/** Forces one code path (tests and benchmarks). Returns false, changing nothing, when the
 *  AES-NI code is asked for and cannot run here. Not to be called while other threads hash. */
bool GroestlSelectImpl(GroestlImpl impl);

namespace groestl_detail {
using CompressFn = void (*)(uint64_t h[16], const unsigned char* blocks, size_t count);
using OutputFn = void (*)(uint64_t h[16]);

/** h = h ^ P(h ^ m) ^ Q(m) for each of count consecutive 128-byte blocks m. */
void CompressPortable(uint64_t h[16], const unsigned char* blocks, size_t count);
/** h = P(h) ^ h. */
void OutputPortable(uint64_t h[16]);
/** The same functions on AES-NI; only to be called when GroestlAesniAvailable(). */
void CompressAesni(uint64_t h[16], const unsigned char* blocks, size_t count);
void OutputAesni(uint64_t h[16]);
/** The AES S-box the tables are built from. */
unsigned char SBox(unsigned char x);
} // namespace groestl_detail

#endif // VESK_CRYPTO_GROESTL512_H
