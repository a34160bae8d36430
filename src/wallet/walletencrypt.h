#ifndef VESK_WALLET_WALLETENCRYPT_H
#define VESK_WALLET_WALLETENCRYPT_H

#include <support/allocators/secure.h>

#include <cstdint>
#include <functional>

/** The minimum file version of an encrypted wallet. */
constexpr int WALLET_FEATURE_CRYPT = 40000;

/** Milliseconds one derivation with the given rounds took. */
using DeriveTimer = std::function<int64_t(uint32_t nRounds)>;

/**
 * Rounds for a derivation of about 100 ms on this machine: one timed run at nStartRounds gives a
 * first estimate, a second run at that estimate refines it. Never below 25000, and a run too fast
 * to measure counts as 1 ms.
 */
uint32_t CalibrateDeriveIterations(uint32_t nStartRounds, const DeriveTimer& timer);

/** Replaces the wallet's derivation clock (tests; empty: the real one). */
void SetDeriveTimerOverride(DeriveTimer timer);

/**
 * The passphrase to use for one given by the user: with -keepass, "keepass" stands for the one
 * kept in KeePass, fetched here (which may wait on the network: call it before taking the
 * wallet lock). False, with the reason logged under the caller's name, when the fetch failed.
 */
bool ResolveWalletPassphrase(const SecureString& strGiven, SecureString& strOut, const char* pszCaller);

/** With -keepass, "keepass" names the stored passphrase and cannot be made a real one. */
bool IsReservedWalletPassphrase(const SecureString& strPassphrase);

#endif // VESK_WALLET_WALLETENCRYPT_H
