// The SIMD compression function built for AVX2: the generic vectors of the shared code map onto
// 256-bit registers here, halving the instructions of the transform and the steps.
#include <crypto/simd512_compress.h>
#include <crypto/x11_vector.h>

namespace x11 {

void Simd512CompressAvx2(uint32_t h[32], const unsigned char block[128], int final)
{
    simd_compress::Compress<8>(h, block, final);
}

void Simd256CompressAvx2(uint32_t h[16], const unsigned char block[64], int final)
{
    simd_compress::Compress<4>(h, block, final);
}

} // namespace x11
