#ifndef VESK_WALLET_MIXSETTINGS_H
#define VESK_WALLET_MIXSETTINGS_H

// The user's mixing settings. The wallet reads them under its own lock and the mixing client
// changes them under its, so they are atomics apart from both.

#include <atomic>

static constexpr int DEFAULT_QUELMIX_ROUNDS = 2;
static constexpr int DEFAULT_QUELMIX_AMOUNT = 1000;

struct CQuelmixSettings {
    /** Rounds an input must reach to count as mixed. */
    std::atomic<int> nQuelmixRounds{DEFAULT_QUELMIX_ROUNDS};
    /** Whole coins the user wants kept mixed. */
    std::atomic<int> nQuelmixAmount{DEFAULT_QUELMIX_AMOUNT};
    std::atomic<int> nLiquidityProvider{0};
    std::atomic<bool> fEnableQuelmix{false};
    std::atomic<bool> fQuelmixMultiSession{false};
};

extern CQuelmixSettings g_quelmixSettings;

#endif // VESK_WALLET_MIXSETTINGS_H
