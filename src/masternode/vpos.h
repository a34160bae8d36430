#ifndef VESK_MASTERNODE_VPOS_H
#define VESK_MASTERNODE_VPOS_H

#include <key/key.h>
#include <key/pubkey.h>
#include <masternode/masternode.h>
#include <node/vposstate.h>
#include <primitives/block.h>
#include <primitives/transaction.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CValidationState;

// Block production from the VPOS start height on: who may produce (eligibility), the producer
// loop of each round (selection) and the check of a produced block against that loop. Every
// node computes the loop on its own, so the rules below are consensus: each constant, order
// and truncation matters.

/** Blocks of own payee history a node needs before it selects; also the age of an old payee record. */
static constexpr int32_t g_nPayeeHistoryBlocks = 10000;
/** A payee history started at this height counts as complete. */
static constexpr int32_t g_nDefaultSavePayeeHeight = 1088804;
/** Fewest producers a loop may have. */
static constexpr int32_t g_nMasternodeMinCount = 3;
/** From this many timeouts on only the official masternodes produce. */
static constexpr int32_t g_nOfficialOnlyTimeoutCount = 3;
/** Seconds a block time may lie ahead of the local clock. */
static constexpr int64_t g_nAllowableErrorTime = 60;
/** Seconds without a block after which the loop counts as stalled. */
static constexpr int64_t g_nVposTimeout = 600;
/** The VPOS era's block spacing (every network). */
static constexpr int32_t VPOS_SLOT_SECONDS = 30;

/** Selection types. */
enum VposSelectType : int32_t {
    VPOS_SELECT_GENERAL = 0,
    VPOS_SELECT_OFFICIAL = 1,
    VPOS_SELECT_GENERAL_AFTER_OFFICIAL = 2,
    VPOS_SELECT_OFFICIAL_ONLY = 3,
};

typedef std::map<COutPoint, CMasternode> VposCandidateMap;

/**
 * What production asks of the rest of the node. An empty member gives the default: the data
 * sync's own answer, the chain parameters' official list, the collateral rule on the coins and
 * no local signing key (the local masternode owner installs that one).
 */
struct CVposHooks {
    std::function<bool()> isSynced;
    std::function<std::vector<COutPoint>()> officialMasternodes;
    /** Error code (0 = good) and the collateral's height. */
    std::function<int(const COutPoint& outpoint, int& nHeightRet)> checkCollateral;
    /** The local masternode's private and public masternode key; false when there is none. */
    std::function<bool(CKey& key, CPubKey& pubKey)> localMasternodeKey;
};
void SetVposHooks(const CVposHooks& hooks);
CVposHooks GetVposHooks();

namespace vpos {
bool IsSynced();
std::vector<COutPoint> OfficialMasternodes();
bool GetLocalMasternodeKey(CKey& key, CPubKey& pubKey);
} // namespace vpos

/** The payee map's key of a collateral key: the hex text of its key id. */
std::string VposPayeeKey(const CPubKey& pubKeyCollateral);

/** Score of a candidate for the seed time: dSHA256(dSHA256(key bytes) || seed as 4 little-endian bytes). */
std::array<unsigned char, 32> VposCandidateScore(const CPubKey& pubKeyCollateral, uint32_t nScoreTime);

/** The seeded swap shuffle every node applies to a sorted group. */
template <typename T>
void VposShuffle(std::vector<T>& items, uint32_t nScoreTime)
{
    const uint64_t n = items.size();
    for (uint64_t i = 0; i < n; i++) {
        uint64_t x = i * 0x2545F4914F6CDD1DULL + (static_cast<uint64_t>(nScoreTime) << 32);
        x ^= x >> 12;
        x ^= x << 25;
        x ^= x >> 27;
        const uint64_t r = x * 0x2545F4914F6CDD1DULL;
        const uint64_t j = i + (r % (n - i));
        std::swap(items[i], items[j]);
    }
}

/** Sorts the candidates by score, appends them to vecOut and shuffles vecOut. */
void SortMasternodeByScore(const VposCandidateMap& candidates, std::vector<CMasternode>& vecOut, uint32_t nScoreTime,
                           const std::string& strLabel, const MasternodePayeeMap& payees);

/**
 * Computes a producer loop; the outputs are left at VPOS_KEEP_CURRENT (or untouched) where the
 * stored loop must stay. See the callers in block connection, the re-selection thread and the
 * spork manager.
 */
void SelectMasterNodeByPayee(int32_t nCurrHeight, uint32_t nTime, uint32_t nScoreTime, bool fOfficial, bool fForce,
                             VposProducerList& vecResult, bool& bClearVec, int32_t& nResult, int32_t& nIndex,
                             int64_t& nStart, bool fTimeoutReselect, uint32_t nCount, int32_t nSelectType,
                             bool fRemoveOfficial);

/** The selector block connection, the spork manager and the re-selection thread call. */
int32_t RunVposSelectionRequest(const VposSelectionRequest& request, VposSelectionResult& result);

/** Height of the last regular selection (block connection only). */
int64_t GetLastSelectMasterNodeHeight();

/**
 * Whether the block was produced by the loop's producer of its slot. The caller holds the
 * rotation lock; it is taken again here. Failures carry DoS 100, code 16 and the corruption flag.
 */
bool CheckVPOSBlock(const CBlock& block, CValidationState& state, const int& nHeight, bool fLog);

/** Installs the selector, the block check and the assembler's payee of a VPOS coinbase. */
void InstallVposProduction();
/** Removes what InstallVposProduction installed (tests, shutdown). */
void UninstallVposProduction();

/** Back to the start values (tests). */
void ResetVposSelectionForTesting();

#endif // VESK_MASTERNODE_VPOS_H
