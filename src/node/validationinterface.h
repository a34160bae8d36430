#ifndef VESK_NODE_VALIDATIONINTERFACE_H
#define VESK_NODE_VALIDATIONINTERFACE_H

#include <cstdint>
#include <memory>

class CBlock;
class CBlockIndex;
struct CBlockLocator;
class CConnman;
class CReserveScript;
class CTransaction;
class CValidationState;
class uint256;

/**
 * Listener of validation events. Every notification has an empty default, so a listener
 * overrides only what it needs. Listeners are owned and deleted by whoever made them, never
 * through this interface: hence no virtual destructor, and a protected one.
 */
class CValidationInterface
{
public:
    virtual void AcceptedBlockHeader(const CBlockIndex* newHeader);
    virtual void NotifyHeaderTip(const CBlockIndex* bestHeader, bool initialDownload);
    virtual void UpdatedBlockTip(const CBlockIndex* newTip, const CBlockIndex* forkPoint, bool initialDownload);
    /** block is null for a pool transaction or one taken off the chain. */
    virtual void SyncTransaction(const CTransaction& tx, const CBlock* block);
    virtual void TransactionLocked(const CTransaction& tx);
    virtual void ChainStateFlushed(const CBlockLocator& locator);
    virtual bool TransactionUpdated(const uint256& txid);
    virtual void InventorySeen(const uint256& hash);
    virtual void ResendWalletTransactions(int64_t bestBlockTime, CConnman* connman);
    virtual void BlockValidated(const CBlock& block, const CValidationState& state);
    virtual void ProvideMiningScript(std::shared_ptr<CReserveScript>& script);
    virtual void MinedBlockFound(const uint256& hash);

protected:
    CValidationInterface() = default;
    CValidationInterface(const CValidationInterface&) = default;
    CValidationInterface& operator=(const CValidationInterface&) = default;
    ~CValidationInterface() = default;
};

#endif // VESK_NODE_VALIDATIONINTERFACE_H
