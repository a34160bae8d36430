#ifndef VESK_APPCHAIN_APPPOOL_H
#define VESK_APPCHAIN_APPPOOL_H

#include <mempool/txmempool.h>
#include <appchain/appregistry.h>

// Joins the memory pool's fork indexes and the application layer: the pool learns to read
// payloads with the application codec, and the registry learns to ask the pool. Without both,
// pending registrations, issues and claims would be invisible to the with-pool checks.

/** Reads an output's payload with the application codec, for the pool's fork indexes. */
class CAppPayloadDecoder : public CPoolPayloadDecoder
{
public:
    bool Decode(const CTxOut& out, CPoolPayload& payload) const override;
    std::string CandyAddress() const override;
};

/** The registry's questions answered from one pool's fork indexes, each under the pool's lock. */
class CMemPoolAppLookup : public CAppPoolLookup
{
public:
    explicit CMemPoolAppLookup(const CTxMemPool& pool) : m_pool(pool) {}

    bool GetAppInfoByAppId(const uint256& appId, CAppId_AppInfo_IndexValue& value) const override;
    bool GetAppIdByAppName(const std::string& lowerName, uint256& appId) const override;
    bool GetAssetInfoByAssetId(const uint256& assetId, CAssetId_AssetInfo_IndexValue& value) const override;
    bool GetAssetIdByShortName(const std::string& lowerName, uint256& assetId) const override;
    bool GetAssetIdByAssetName(const std::string& lowerName, uint256& assetId) const override;
    bool GetPendingAuths(const uint256& appId, const std::string& userAddress, std::vector<uint32_t>& auths) const override;
    bool GetGetCandyIndexValue(const uint256& assetId, const COutPoint& candyOut, const std::string& address,
                               int64_t& nAmount) const override;
    /** The pool keeps one running total per candy: what all its pending claims of it add up to. */
    bool GetGetCandyAmount(const uint256& assetId, const COutPoint& candyOut, int64_t& nAmount) const override;
    bool GetAssetTxsByAddress(const uint256& assetId, const std::string& address, uint8_t txClass,
                              std::vector<COutPoint>& outs) const override;
    bool GetAssetTxsByAssetId(const uint256& assetId, uint8_t txClass, std::vector<COutPoint>& outs) const override;
    bool GetAppTxsByAddress(const uint256& appId, const std::string& address, std::vector<COutPoint>& outs) const override;
    bool GetAppTxsByAppId(const uint256& appId, std::vector<COutPoint>& outs) const override;
    bool GetAssetIdListByAddress(const std::string& address, std::vector<uint256>& ids) const override;
    bool GetAssetIdList(std::vector<uint256>& ids) const override;
    bool GetAppIdListByAddress(const std::string& address, std::vector<uint256>& ids) const override;
    bool GetAppIdList(std::vector<uint256>& ids) const override;
    bool GetTxByHash(const uint256& txid, CTransaction& tx) const override;

private:
    const CTxMemPool& m_pool;
};

/**
 * Installs the codec's decoder into the pool's fork indexes and a lookup over the pool into the
 * registry. The wiring calls it once for the node's pool, after the fixed addresses are chosen
 * and before any transaction can enter the pool; the pool must outlive the installation. Both
 * read the pool and the chain as they are when called, so reopening the databases keeps them.
 */
void InstallAppPoolLookups(const CTxMemPool& pool);

#endif // VESK_APPCHAIN_APPPOOL_H
