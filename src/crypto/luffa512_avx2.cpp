// Luffa-512's five lane permutations in one pass: each 256-bit register holds one word of every
// lane (elements 5 to 7 idle), where the portable code runs four lanes in 128 bits and the fifth alone.
#include <crypto/luffa512_steps.h>
#include <crypto/x11_vector.h>

#include <utility>

namespace {

using namespace luffa_steps;

typedef uint32_t V8 __attribute__((vector_size(32)));
constexpr LaneConstants<V8> kRC8 = MakeLaneConstants<V8>(std::make_index_sequence<5>{});

} // namespace

namespace x11 {

void Luffa512PermuteAvx2(uint32_t v[5][8])
{
    PermuteLanes<V8, 0, 5>(v, kRC8.c);
}

} // namespace x11
