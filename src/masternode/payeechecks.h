#ifndef VESK_MASTERNODE_PAYEECHECKS_H
#define VESK_MASTERNODE_PAYEECHECKS_H

// How much a coinbase may pay and to whom, by era (before budgets, budget windows, superblocks),
// by this node's sync state and by the payment sporks; and the payments a new coinbase carries.

#include <primitives/amount.h>
#include <primitives/block.h>
#include <primitives/transaction.h>

#include <string>
#include <vector>

/** Whether the coinbase pays out no more than the reward (plus a triggered superblock's payments). */
bool IsBlockValueValid(const CBlock& block, int nBlockHeight, CAmount blockReward, std::string& strErrorRet);
/** Whether the coinbase pays the superblock's payees or the elected masternode. */
bool IsBlockPayeeValid(const CTransaction& txNew, int nBlockHeight, CAmount blockReward);
/** Adds the superblock outputs or the masternode payment to a coinbase whose first output pays the whole reward. */
void FillBlockPayments(CMutableTransaction& txNew, int nBlockHeight, CAmount blockReward, CTxOut& txoutMasternodeRet,
                       std::vector<CTxOut>& voutSuperblockRet);

/** Installs the two checks into block connection, the filler into the assembler and the payee protocol lookup. */
void InstallPaymentChecks();

#endif // VESK_MASTERNODE_PAYEECHECKS_H
