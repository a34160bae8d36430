// JH's compression on 128-bit vector words, built for AVX2 processors: the three-operand encoding
// spares the register copies of the two-operand one.
#include <crypto/jh512_rounds.h>
#include <crypto/x11_vector.h>

namespace x11 {

void JhCompressAvx2(uint64_t state[16], const unsigned char* blocks, size_t count)
{
    jh_rounds::Compress128(state, blocks, count);
}

} // namespace x11
