// Luffa-512's five lane permutations in one pass: each 256-bit register holds one word of every
// lane (elements 5 to 7 idle), where the portable code runs four lanes in 128 bits and the fifth alone.
#include <crypto/luffa512_steps.h>
#include <crypto/x11_vector.h>

namespace {

typedef uint32_t V8 __attribute__((vector_size(32)));

struct LaneConstants8 {
    V8 c[8][2];
};
constexpr LaneConstants8 MakeLaneConstants8()
{
    using luffa_steps::kRC;
    LaneConstants8 k{};
    for (int r = 0; r < 8; ++r) {
        for (int h = 0; h < 2; ++h) k.c[r][h] = V8{kRC[0][r][h], kRC[1][r][h], kRC[2][r][h], kRC[3][r][h], kRC[4][r][h], 0, 0, 0};
    }
    return k;
}
constexpr LaneConstants8 kRC8 = MakeLaneConstants8();

} // namespace

namespace x11 {

void Luffa512PermuteAvx2(uint32_t v[5][8])
{
    luffa_steps::PermuteLanes<V8, 5>(v, kRC8.c);
}

} // namespace x11
