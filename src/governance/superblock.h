#ifndef VESK_GOVERNANCE_SUPERBLOCK_H
#define VESK_GOVERNANCE_SUPERBLOCK_H

#include <governance/manager.h>
#include <key/base58.h>
#include <primitives/amount.h>
#include <primitives/script.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

/** Parses a payment amount in coins (up to 8 decimals, plain digits); throws std::runtime_error. */
CAmount ParsePaymentAmount(const std::string& strAmount);

enum TriggerStatus : int32_t {
    TRIGGER_STATUS_VALID = 0,
    TRIGGER_STATUS_INVALID = 1,
    TRIGGER_STATUS_UNSET = 4,
};

/** One payee of a superblock. */
class CGovernancePayment
{
public:
    CGovernancePayment() = default;
    CGovernancePayment(const CBase58Address& address, CAmount nAmount);

    bool IsValid() const { return fPaymentValid; }

    bool fPaymentValid = false;
    CScript scriptPayee;
    CAmount nPaymentAmount = 0;
};

/** The superblock a trigger object asks for. */
class CSuperblock
{
public:
    /** Reads the trigger object from the governance manager; throws std::runtime_error. */
    explicit CSuperblock(const uint256& nHash) REQUIRES(g_governanceManager.cs);

    static bool IsSuperblockHeight(int nBlockHeight);
    static CAmount GetPaymentsLimit(int nBlockHeight);

    /** Fills the payments from the two "|" lists; throws std::runtime_error. */
    void ParsePaymentSchedule(const std::string& strPaymentAddresses, const std::string& strPaymentAmounts);

    /** Whether the coinbase pays every payment, each with its own output, in order. */
    bool IsValid(const CTransaction& txNew, int nBlockHeight, CAmount blockReward) const
        REQUIRES(g_governanceManager.cs);

    const uint256& GetHash() const { return hashTrigger; }
    int GetBlockStart() const { return nEpochStart; }
    int32_t GetStatus() const { return nTriggerStatus; }
    void SetStatus(int32_t nStatus) { nTriggerStatus = nStatus; }
    const std::vector<CGovernancePayment>& GetPayments() const { return vecPayments; }
    CAmount GetPaymentsTotal() const;

private:
    uint256 hashTrigger;
    int32_t nEpochStart = 0;
    int32_t nTriggerStatus = TRIGGER_STATUS_UNSET;
    std::vector<CGovernancePayment> vecPayments;
};

using CSuperblockPtr = std::shared_ptr<CSuperblock>;

/** Orders hashes by their stored bytes, first byte first. */
struct StoredBytesLess {
    bool operator()(const uint256& a, const uint256& b) const;
};

/** One superblock record per stored trigger; guarded by the governance manager's lock. */
class CGovernanceTriggerManager
{
public:
    bool AddNewTrigger(const uint256& nHash) REQUIRES(g_governanceManager.cs);
    std::vector<CSuperblockPtr> CollectActiveTriggers() REQUIRES(g_governanceManager.cs);
    void CleanAndRemove() REQUIRES(g_governanceManager.cs);
    size_t Count() const REQUIRES(g_governanceManager.cs) { return mapTrigger.size(); }
    CSuperblockPtr Get(const uint256& nHash) const REQUIRES(g_governanceManager.cs);
    void Clear() REQUIRES(g_governanceManager.cs) { mapTrigger.clear(); }

private:
    std::map<uint256, CSuperblockPtr, StoredBytesLess> mapTrigger;
};

extern CGovernanceTriggerManager g_triggerManager GUARDED_BY(g_governanceManager.cs);

/** The superblock queries of block checks and block assembly. */
class CSuperblockManager
{
public:
    static bool IsSuperblockTriggered(int nBlockHeight) EXCLUDES(g_governanceManager.cs);
    static bool FindBestSuperblock(CSuperblockPtr& pSuperblockRet, int nBlockHeight) REQUIRES(g_governanceManager.cs);
    static bool IsSuperblockValid(const CTransaction& txNew, int nBlockHeight, CAmount blockReward)
        EXCLUDES(g_governanceManager.cs);
    /** Alias of IsSuperblockValid for the block checks. */
    static bool IsValid(const CTransaction& txNew, int nBlockHeight, CAmount blockReward) EXCLUDES(g_governanceManager.cs)
    {
        return IsSuperblockValid(txNew, nBlockHeight, blockReward);
    }
    static void CreateSuperblock(CMutableTransaction& txNew, int nBlockHeight, std::vector<CTxOut>& voutSuperblockRet)
        EXCLUDES(g_governanceManager.cs);
    static std::string GetRequiredPaymentsString(int nBlockHeight) EXCLUDES(g_governanceManager.cs);
    /** The payments of the best superblock of the height; false when there is none. */
    static bool GetSuperblockPayments(int nBlockHeight, std::vector<CTxOut>& voutRet) EXCLUDES(g_governanceManager.cs);
};

#endif // VESK_GOVERNANCE_SUPERBLOCK_H
