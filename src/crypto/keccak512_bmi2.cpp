// Keccak-f[1600] built with the and-not instruction of chi.
#include <crypto/keccak512_rounds.h>
#include <crypto/x11_vector.h>

namespace x11 {

void KeccakF1600Bmi(uint64_t lanes[25]) { keccak_rounds::Permute(lanes); }

} // namespace x11
