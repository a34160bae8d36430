#include <primitives/amount.h>

#include <cstdio>

const std::string CURRENCY_TICKER = "VESK";

CFeePerKb::CFeePerKb(CAmount feePaid, size_t nBytes)
{
    if (nBytes == 0) {
        nZellsPerKb = 0;
    } else if (feePaid >= 0) {
        nZellsPerKb = CAmount(uint64_t(feePaid) * 1000u / uint64_t(nBytes));
    } else {
        // Unsigned division of the bit pattern means nothing for a negative fee; keep the sign.
        const uint64_t mag = (uint64_t(0) - uint64_t(feePaid)) * 1000u / uint64_t(nBytes);
        nZellsPerKb = CAmount(uint64_t(0) - mag);
    }
}

CAmount CFeePerKb::FeeForSize(size_t nBytes) const
{
    if (nZellsPerKb <= 0) return 0;
    CAmount fee = CAmount(uint64_t(nZellsPerKb) * uint64_t(nBytes) / 1000u);
    if (fee == 0) fee = nZellsPerKb;
    return fee;
}

std::string CFeePerKb::ToString() const
{
    const uint64_t mag = nZellsPerKb < 0 ? uint64_t(0) - uint64_t(nZellsPerKb) : uint64_t(nZellsPerKb);
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%s%llu.%08llu %s/KB", nZellsPerKb < 0 ? "-" : "",
                  (unsigned long long)(mag / uint64_t(ZELLS_PER_COIN)),
                  (unsigned long long)(mag % uint64_t(ZELLS_PER_COIN)), CURRENCY_TICKER.c_str());
    return buf;
}
