/*
 * Connects listener objects to the process-wide set of validation signals and takes them off
 * again. A notification travels from an emitter through one signal to a bound member function, and
 * from there by virtual call to the listener's override or to the empty default defined here. The
 * signals hold the raw listener pointer and own nothing, so a listener must be unregistered before
 * it is destroyed. Registering and unregistering have to name the same methods, because a slot is
 * found again by comparing the bound method and pointer.
 */
#include <node/validationinterface.h>

#include <boost/bind/bind.hpp>

using namespace boost::placeholders;

// Registration connects every signal, overridden or not, so these bodies do run: a listener that
// ignores an event still costs one empty call.
void CValidationInterface::AcceptedBlockHeader(const CBlockIndex*) {}
void CValidationInterface::NotifyHeaderTip(const CBlockIndex*, bool) {}
void CValidationInterface::UpdatedBlockTip(const CBlockIndex*, const CBlockIndex*, bool) {}
void CValidationInterface::SyncTransaction(const CTransaction&, const CBlock*) {}
void CValidationInterface::TransactionLocked(const CTransaction&) {}
void CValidationInterface::ChainStateFlushed(const CBlockLocator&) {}
// The signal hands back the last listener's answer, so a listener that keeps this default and was
// connected last makes the result false, whatever earlier listeners returned.
bool CValidationInterface::TransactionUpdated(const uint256&) { return false; }
void CValidationInterface::InventorySeen(const uint256&) {}
void CValidationInterface::ResendWalletTransactions(int64_t, CConnman*) {}
void CValidationInterface::BlockValidated(const CBlock&, const CValidationState&) {}
// The pointer comes by reference so that an override can fill it in for the emitter; this default
// leaves it as it was.
void CValidationInterface::ProvideMiningScript(std::shared_ptr<CReserveScript>&) {}
void CValidationInterface::MinedBlockFound(const uint256&) {}

// The static is built on the first call, and the language makes that first call thread-safe. Code
// running during static initialization therefore also gets a finished object.
ValidationSignals& GetValidationSignals()
{
    static ValidationSignals signals;
    return signals;
}

// Bound methods compare equal to the ones bound at registration, which is what disconnect matches.
void RegisterValidationInterface(CValidationInterface* listener)
{
    // Each bind takes as many placeholders as its signal has arguments. A new notification needs a
    // line here and its twin in UnregisterValidationInterface; without the twin the signal would
    // go on calling a listener that is gone.
    ValidationSignals& g = GetValidationSignals();
    g.AcceptedBlockHeader.connect(boost::bind(&CValidationInterface::AcceptedBlockHeader, listener, _1));
    g.NotifyHeaderTip.connect(boost::bind(&CValidationInterface::NotifyHeaderTip, listener, _1, _2));
    g.UpdatedBlockTip.connect(boost::bind(&CValidationInterface::UpdatedBlockTip, listener, _1, _2, _3));
    g.SyncTransaction.connect(boost::bind(&CValidationInterface::SyncTransaction, listener, _1, _2));
    g.TransactionLocked.connect(boost::bind(&CValidationInterface::TransactionLocked, listener, _1));
    g.TransactionUpdated.connect(boost::bind(&CValidationInterface::TransactionUpdated, listener, _1));
    g.ChainStateFlushed.connect(boost::bind(&CValidationInterface::ChainStateFlushed, listener, _1));
    g.InventorySeen.connect(boost::bind(&CValidationInterface::InventorySeen, listener, _1));
    g.ResendWalletTransactions.connect(boost::bind(&CValidationInterface::ResendWalletTransactions, listener, _1, _2));
    g.BlockValidated.connect(boost::bind(&CValidationInterface::BlockValidated, listener, _1, _2));
    g.ProvideMiningScript.connect(boost::bind(&CValidationInterface::ProvideMiningScript, listener, _1));
    g.MinedBlockFound.connect(boost::bind(&CValidationInterface::MinedBlockFound, listener, _1));
}

// Disconnecting by value removes every equal slot, so one call also undoes a double registration.
// It does not wait for a notification already running on another thread.
void UnregisterValidationInterface(CValidationInterface* listener)
{
    ValidationSignals& g = GetValidationSignals();
    g.MinedBlockFound.disconnect(boost::bind(&CValidationInterface::MinedBlockFound, listener, _1));
    g.ProvideMiningScript.disconnect(boost::bind(&CValidationInterface::ProvideMiningScript, listener, _1));
    g.BlockValidated.disconnect(boost::bind(&CValidationInterface::BlockValidated, listener, _1, _2));
    g.ResendWalletTransactions.disconnect(boost::bind(&CValidationInterface::ResendWalletTransactions, listener, _1, _2));
    g.InventorySeen.disconnect(boost::bind(&CValidationInterface::InventorySeen, listener, _1));
    g.ChainStateFlushed.disconnect(boost::bind(&CValidationInterface::ChainStateFlushed, listener, _1));
    g.TransactionUpdated.disconnect(boost::bind(&CValidationInterface::TransactionUpdated, listener, _1));
    g.TransactionLocked.disconnect(boost::bind(&CValidationInterface::TransactionLocked, listener, _1));
    g.SyncTransaction.disconnect(boost::bind(&CValidationInterface::SyncTransaction, listener, _1, _2));
    g.UpdatedBlockTip.disconnect(boost::bind(&CValidationInterface::UpdatedBlockTip, listener, _1, _2, _3));
    g.NotifyHeaderTip.disconnect(boost::bind(&CValidationInterface::NotifyHeaderTip, listener, _1, _2));
    g.AcceptedBlockHeader.disconnect(boost::bind(&CValidationInterface::AcceptedBlockHeader, listener, _1));
}

// Clears the signals whole, including any slot connected to them directly rather than through
// RegisterValidationInterface.
void UnregisterAllValidationInterfaces()
{
    ValidationSignals& g = GetValidationSignals();
    g.MinedBlockFound.disconnect_all_slots();
    g.ProvideMiningScript.disconnect_all_slots();
    g.BlockValidated.disconnect_all_slots();
    g.ResendWalletTransactions.disconnect_all_slots();
    g.InventorySeen.disconnect_all_slots();
    g.ChainStateFlushed.disconnect_all_slots();
    g.TransactionUpdated.disconnect_all_slots();
    g.TransactionLocked.disconnect_all_slots();
    g.SyncTransaction.disconnect_all_slots();
    g.UpdatedBlockTip.disconnect_all_slots();
    g.NotifyHeaderTip.disconnect_all_slots();
    g.AcceptedBlockHeader.disconnect_all_slots();
}
