#ifndef VESK_WALLET_RPCFORKTX_H
#define VESK_WALLET_RPCFORKTX_H

// The frame the wallet's asset, candy and application commands share: argument readers, the
// funds gate, and building and committing one payload transaction. The caller holds WalletLocks.

#include <app/payload.h>
#include <app/records.h>
#include <appchain/appregistry.h>
#include <key/base58.h>
#include <node/chainstate.h>
#include <primitives/amount.h>
#include <primitives/uint256.h>
#include <primitives/script.h>
#include <script/standard.h>
#include <wallet/coincontrol.h>
#include <wallet/wallet.h>
#include <wallet/walletapp.h>

#include <univalue.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr CAmount MIN_CANCELLED_AMOUNT = 50 * ZELLS_PER_COIN;
constexpr CAmount MAX_CANCELLED_AMOUNT = 500 * ZELLS_PER_COIN;
/** The value of the output that carries an application payload. */
constexpr CAmount APP_PAYLOAD_OUTPUT_VALUE = 10000;

/** The asset an id argument names; only mined issues are found. */
struct NamedAsset {
    uint256 id;
    CAssetId_AssetInfo_IndexValue info;
};
/** -616 for the null id or one without a mined issue. */
NamedAsset ParseAssetIdParam(const UniValue& value);
/** An asset amount of at least one smallest unit (-617 below). */
CAmount ParseAssetAmountParam(const UniValue& value, uint8_t decimals);
/** Optional remarks at pos: trimmed, at most 500 bytes; empty when absent. */
std::string ParseRemarksParam(const UniValue& params, size_t pos);

// Names and units are matched byte by byte: ASCII letters, and every byte 0x80..0xE9, which lets
// the ideographs (and the other non-ASCII characters below U+A000) through; a name's later bytes
// may also be digits.
inline bool IsNameLeadByte(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0x80 && c <= 0xE9); }
inline bool IsNameByte(unsigned char c) { return IsNameLeadByte(c) || (c >= '0' && c <= '9'); }

/** The wallet owns the address (watch-only counts); -520 otherwise. */
CBase58Address RequireAdminAddress(const std::string& adminAddress) REQUIRES(g_chainLock);

CTxRecipient AssetRecipient(const CScript& script, CAmount nAmount, int32_t nLockMonths = 0, const std::string& remarks = "");
CScript FixedAddressScript(const std::string& address);

/**
 * The coin balance must exceed what the transaction pays out besides its fee, and the asset
 * balance must cover what it spends of the asset.
 */
void RequireFunds(CAmount nPaidOut, const uint256* assetId = nullptr, CAmount nAssetSpent = 0) REQUIRES(g_chainLock);
/** Unlock, peers and funds, in that order. */
void RequireSendable(CAmount nPaidOut, const uint256* assetId = nullptr, CAmount nAssetSpent = 0) REQUIRES(g_chainLock);
/** The burn of a registration or an issue in the next block; -503 outside 50..500 coins. */
CAmount RequireCancelledAmount() REQUIRES(g_chainLock);

/** One transaction of a command, with its change key. */
struct ForkTx {
    CWalletTx wtx;
    CReserveKey reserveKey{pwalletMain};
};
/**
 * Builds and signs; false with the builder's reason, or the fee text when the balance lacks the
 * fee on top of nPaidOut.
 */
bool BuildAssetTx(ForkTx& tx, const CAppHeader& header, const CAssetTxBody& body, const std::vector<CTxRecipient>& recipients,
                  const CBase58Address* assetSource, CAmount nPaidOut, std::string& strError) REQUIRES(g_chainLock);
bool BuildAppTx(ForkTx& tx, const CAppHeader& header, const CAppTxBody& body, const std::vector<CTxRecipient>& recipients,
                const CBase58Address* source, bool fInstantLock, CAmount nPaidOut, std::string& strError) REQUIRES(g_chainLock);
/** The address the coin of the first input paid: a registration's administrator. False when there is none. */
bool FirstInputDestination(const CWallet& wallet, const CWalletTx& wtx, CTxDestination& dest);
/** The -4 of a failed build or commit. */
[[noreturn]] void ThrowWalletError(const std::string& text);
/** Commits with the relay command; false with the reason when the pool refuses (the transaction leaves the wallet). */
bool TryCommitForkTx(ForkTx& tx, const std::string& relayCommand, std::string& strRefusal) REQUIRES(g_chainLock);
/** The same; -4 with failText and the reason when the pool refuses. */
void CommitForkTx(ForkTx& tx, const std::string& relayCommand, const char* failText) REQUIRES(g_chainLock);

/** Builds, signs and commits an asset or candy transaction; its id. nPaidOut as for RequireSendable. */
std::string SendAssetTransaction(uint32_t nAppCmd, const CAssetTxBody& body, const std::vector<CTxRecipient>& recipients,
                                 CAmount nPaidOut, const char* failText, const CBase58Address* assetSource = nullptr)
    REQUIRES(g_chainLock);

extern const std::string TXID_RESULT_HELP;
UniValue TxIdReply(const std::string& txId);

#endif // VESK_WALLET_RPCFORKTX_H
