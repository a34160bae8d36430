#include <node/validationinterface.h>

void CValidationInterface::AcceptedBlockHeader(const CBlockIndex*) {}
void CValidationInterface::NotifyHeaderTip(const CBlockIndex*, bool) {}
void CValidationInterface::UpdatedBlockTip(const CBlockIndex*, const CBlockIndex*, bool) {}
void CValidationInterface::SyncTransaction(const CTransaction&, const CBlock*) {}
void CValidationInterface::TransactionLocked(const CTransaction&) {}
void CValidationInterface::ChainStateFlushed(const CBlockLocator&) {}
bool CValidationInterface::TransactionUpdated(const uint256&) { return false; }
void CValidationInterface::InventorySeen(const uint256&) {}
void CValidationInterface::ResendWalletTransactions(int64_t, CConnman*) {}
void CValidationInterface::BlockValidated(const CBlock&, const CValidationState&) {}
void CValidationInterface::ProvideMiningScript(std::shared_ptr<CReserveScript>&) {}
void CValidationInterface::MinedBlockFound(const uint256&) {}
