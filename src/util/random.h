#ifndef VESK_UTIL_RANDOM_H
#define VESK_UTIL_RANDOM_H

#include <cstdint>
#include <functional>

/** Strong random bytes from OpenSSL's generator; the process ends if it fails. */
void GetRandBytes(unsigned char* buf, int num);
/** Mixes one high-resolution clock reading into the strong pool. */
void AddPerformanceCounterSeed();
/** A clock reading every call, and at most every 600 seconds a snapshot of the system's statistics. */
void RandAddSeedPerfmon();

/** Uniform in [0, max) from the strong pool; 0 without drawing when max is 0. */
uint64_t RandomBelow(uint64_t max);
int RandomIntBelow(int max);

/**
 * The rejection sampling of RandomBelow over a source of uniform 64-bit draws: draws at or
 * above the largest multiple of max are thrown away so that no remainder is favoured.
 */
uint64_t RandomBelowFromDraws(uint64_t max, const std::function<uint64_t()>& draw);

// Multiply-with-carry generator: fast, not for secrets. Seeded from the strong pool, or with
// the fixed words 11, 11 when deterministic.
constexpr uint32_t MWC_DETERMINISTIC_SEED = 11;
// Seeds at which the respective recurrence stays fixed; 0 is the third.
constexpr uint32_t MWC_FIXED_POINT_Z = 0x9068FFFF;
constexpr uint32_t MWC_FIXED_POINT_W = 0x464FFFFF;

/** A seed word from the draws that is neither 0 nor the fixed point. */
uint32_t DrawMwcSeedWord(uint32_t fixedPoint, const std::function<uint32_t()>& draw);

void SeedGlobalMwcRandom(bool deterministic);
/** Shared by all threads; concurrent callers may see interleaved or repeated values. */
uint32_t NextGlobalMwcRandom();

/** A generator of its own, for one thread. */
class MwcRandom
{
public:
    explicit MwcRandom(bool deterministic);
    uint32_t Next32();
    bool IsDeterministic() const { return fDeterministic; }

private:
    uint32_t z;
    uint32_t w;
    bool fDeterministic;
};

#endif // VESK_UTIL_RANDOM_H
