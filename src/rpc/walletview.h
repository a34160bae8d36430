#ifndef VESK_RPC_WALLETVIEW_H
#define VESK_RPC_WALLETVIEW_H

#include <key/destination.h>
#include <key/pubkey.h>
#include <primitives/script.h>
#include <primitives/uint256.h>
#include <util/hookslot.h>

#include <functional>
#include <string>

/** What the wallet knows of one address, as the address commands show it. */
struct CWalletAddressInfo {
    /** The ownership class (0 not ours, 1 and 2 watched, 4 spendable). */
    int nOwnership = 0;
    bool fHavePubKey = false;
    CPubKey pubkey;
    bool fHaveRedeemScript = false;
    CScript redeemScript;
    bool fHaveLabel = false;
    std::string label;
    /** Set for a key of the wallet's deterministic chain. */
    bool fHaveHDKey = false;
    std::string hdKeyPath;
    uint256 hdChainId;
};

/** Fills the record for a destination; false when no wallet is loaded. */
using WalletAddressLookup = std::function<bool(const CTxDestination& dest, CWalletAddressInfo& info)>;

/** Installed by the wallet; empty in a node without one, where every address is someone else's. */
extern CHookSlot<WalletAddressLookup> g_walletAddressLookup;

/** The wallet's lines of getinfo. */
struct CWalletInfoSummary {
    int nWalletVersion = 0;
    int64_t nBalance = 0;
    int64_t nLockedBalance = 0;
    int64_t nMixedBalance = 0;
    int64_t nKeyPoolOldest = 0;
    int64_t nKeyPoolSize = 0;
    /** The rate the wallet pays, zells per 1000 bytes (-paytxfee, settxfee). */
    int64_t nPayTxFeePerKb = 0;
};

/** Fills the summary; false when no wallet is loaded. The caller holds the chain lock. */
using WalletInfoLookup = std::function<bool(CWalletInfoSummary& info)>;

/** Installed by the wallet; empty in a node without one, where getinfo leaves the wallet lines out. */
extern CHookSlot<WalletInfoLookup> g_walletInfoLookup;

class CKeyStore;

/** Signing with the loaded wallet's keys and scripts, for signrawtransaction. */
struct CWalletSigning {
    /**
     * Runs sign with the wallet as the key store, under the wallet's locks (the caller holds the
     * chain lock); false, sign not run, when no wallet is loaded. Throws -13 while the wallet is
     * encrypted and locked.
     */
    std::function<bool(const std::function<void(const CKeyStore& keystore)>& sign)> withWalletKeys;
    /** The help texts' note on the passphrase: empty unless the wallet is encrypted. */
    std::function<std::string()> passphraseHelpNote;
};

/** Installed by the wallet; empty in a node without one, where only the given keys sign. */
extern CHookSlot<CWalletSigning> g_walletSigning;

#endif // VESK_RPC_WALLETVIEW_H
