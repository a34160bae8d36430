#ifndef VESK_NODE_VALIDATIONINTERFACE_H
#define VESK_NODE_VALIDATIONINTERFACE_H

#include <cstdint>
#include <memory>

#include <boost/signals2/signal.hpp>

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

/**
 * The validation notification hub: one signal per notification. Emitting calls the connected
 * listeners one after another on the emitting thread, in connection order; it takes no node
 * lock, so emitters may hold the chain lock. TransactionUpdated yields the last listener's
 * answer, or none without listeners.
 */
struct ValidationSignals {
    boost::signals2::signal<void(const CBlockIndex*)> AcceptedBlockHeader;
    boost::signals2::signal<void(const CBlockIndex*, bool)> NotifyHeaderTip;
    boost::signals2::signal<void(const CBlockIndex*, const CBlockIndex*, bool)> UpdatedBlockTip;
    boost::signals2::signal<void(const CTransaction&, const CBlock*)> SyncTransaction;
    boost::signals2::signal<void(const CTransaction&)> TransactionLocked;
    // These two sit the other way round than in the listener interface.
    boost::signals2::signal<bool(const uint256&)> TransactionUpdated;
    boost::signals2::signal<void(const CBlockLocator&)> ChainStateFlushed;
    boost::signals2::signal<void(const uint256&)> InventorySeen;
    boost::signals2::signal<void(int64_t, CConnman*)> ResendWalletTransactions;
    boost::signals2::signal<void(const CBlock&, const CValidationState&)> BlockValidated;
    boost::signals2::signal<void(std::shared_ptr<CReserveScript>&)> ProvideMiningScript;
    boost::signals2::signal<void(const uint256&)> MinedBlockFound;
};

/** The process's one hub. */
ValidationSignals& GetValidationSignals();

/** Connects the listener's twelve notifications at the end of each signal; twice means every notification twice. */
void RegisterValidationInterface(CValidationInterface* listener);
/** Disconnects the listener's notifications; other listeners stay, an unknown one is ignored. */
void UnregisterValidationInterface(CValidationInterface* listener);
void UnregisterAllValidationInterfaces();

#endif // VESK_NODE_VALIDATIONINTERFACE_H
