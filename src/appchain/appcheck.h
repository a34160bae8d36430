#ifndef VESK_APPCHAIN_APPCHECK_H
#define VESK_APPCHAIN_APPCHECK_H

#include <app/payload.h>
#include <consensus/validation.h>
#include <primitives/amount.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>
#include <storage/blocktree.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CCoinsViewCache;

/** A payload output as the group rules see it. */
struct CAppTxOutput {
    const CTxOut* out = nullptr;
    unsigned int n = 0;
    CAppHeader header;
    std::vector<unsigned char> body;
    std::string address;
};

/** The arguments of one check and what its frame collected before the group rules run. */
struct CAppTxContext {
    const CTransaction& tx;
    CValidationState& state;
    const CCoinsViewCache& view;
    CandyClaimMap& candyClaims;
    const bool fWithMempool;
    /** Height of the block holding the transaction, else the next block's. */
    int32_t nTxHeight = 0;
    /** The one application id of the payload outputs, and the one asset id of the asset outputs. */
    uint256 appId;
    uint256 assetId;
    /** Asset ids spent by the inputs: other asset outputs, and put-candy outputs. */
    std::map<uint256, int> inputAssets;
    std::map<uint256, int> inputCandyAssets;
    std::vector<std::string> getCandyAddresses;

    CAppTxContext(const CTransaction& txIn, CValidationState& stateIn, const CCoinsViewCache& viewIn, CandyClaimMap& claims,
                  bool fWithMempoolIn)
        : tx(txIn), state(stateIn), view(viewIn), candyClaims(claims), fWithMempool(fWithMempoolIn) {}

    /** Records the rejection (REJECT_INVALID_DATA); always false. */
    bool Reject(int nDoS, const std::string& reason) const { return state.SetInvalid(nDoS, REJECT_INVALID_DATA, reason); }
};

/** The rules of one command for one payload output. */
typedef std::function<bool(CAppTxContext& ctx, const CAppTxOutput& output)> AppGroupRule;

/**
 * What the check reads from outside the chain state, installed at start-up: the spork limits
 * of developer and set types (2 each when not installed), whether the masternode sync has
 * passed its waiting stage (false when not installed), and the candy rules. Without candy
 * rules a candy output cannot be judged: the check fails as a local error, so no block is
 * marked invalid for it and the pool takes no candy transaction.
 */
struct CAppCheckEnvironment {
    std::function<int64_t()> devTypeMax;
    std::function<int64_t()> setTypeMax;
    std::function<bool()> masternodeSyncPastWaiting;
    AppGroupRule putCandyRule;
    AppGroupRule getCandyRule;
};
void SetAppCheckEnvironment(const CAppCheckEnvironment& env);
CAppCheckEnvironment GetAppCheckEnvironment();

/**
 * The application layer's check of a transaction against the chain state: its payloads carry
 * one application and at most one asset, pay their fee, spend known outputs of one asset, and
 * pass the rules of their commands. With fWithMempool the transaction is judged for the pool and
 * the registry lookups that offer it also see the pool. Runs after CheckTransaction, so every
 * value is in range. The first failing rule alone sets the state.
 */
bool CheckAppTransaction(const CTransaction& tx, CValidationState& state, const CCoinsViewCache& view,
                         CandyClaimMap& mapCandyClaims, const bool& fWithMempool);

// Building blocks the group rules share (the candy rules use them too). Each rejects with the
// group's prefix in front of its own words.

/** Outputs of these commands must not be time-locked: "<prefix>conflict with locked txout". */
bool CheckUnlockedOutput(CAppTxContext& ctx, const CAppTxOutput& output, const std::string& prefix);
/** "<prefix>invalid vesk-asset app id in header, <id>" for any id but the asset application's. */
bool CheckAssetAppHeader(CAppTxContext& ctx, const CAppTxOutput& output, const std::string& prefix);
/**
 * Every input's transaction must be known ("missing txin, "), must not be an asset output
 * ("txin cannot be asset txout, ") and, when pRequiredAddress is given, must pay that address
 * ("cannot parse txin address", "txin address is different from <what>, " + pair).
 */
bool CheckPlainInputs(CAppTxContext& ctx, const std::string& prefix, const std::string* pRequiredAddress = nullptr,
                      const std::string& addressWhat = "admin address");
/** "a != b": how a rejection names two addresses that should have been one. */
std::string AddressPairText(const std::string& a, const std::string& b);

#endif // VESK_APPCHAIN_APPCHECK_H
