#ifndef VESK_P2P_TXRELAY_H
#define VESK_P2P_TXRELAY_H

// Transactions from peers into the memory pool: acceptance, relay, the orphans that were
// waiting for an accepted transaction, storing new orphans, and the answer to a refusal.

#include <net/net.h>
#include <primitives/streams.h>
#include <primitives/transaction.h>

#include <atomic>
#include <functional>
#include <string>

/** The outputs a lock request ("zx") or a mixing broadcast ("mxtx") may not carry; "" when it passes. */
std::string CheckSpecialTxOutputs(const std::string& command, const CTransaction& tx);

/**
 * The mixing checks of a broadcast ("mxtx"): reads the rest of the record after its transaction,
 * returns false for a failed check; fSkip set when there is nothing more to do; onAccepted is
 * run when the pool takes the transaction. Unset, broadcasts are not taken.
 */
using MixingBroadcastHandler = std::function<bool(const CTransaction& tx, CDataStream& vRecv, bool& fSkip,
                                                  std::function<void(int nPeerId)>& onAccepted)>;
void SetMixingBroadcastHandler(MixingBroadcastHandler handler);

/**
 * What the relay asks of the instant-lock manager for a "zx" message. The manager installs it;
 * with none installed lock requests are not taken.
 */
struct CTxLockRequestHandler {
    /** The request passes and has a candidate; false refuses the message. */
    std::function<bool(const CTransaction&, CConnman&)> process;
    /** The pool accepted the request's transaction: remember it and vote for it. */
    std::function<void(const CTransaction&, CConnman&)> accepted;
    /** The pool refused a request not known yet: remember it. */
    std::function<void(const CTransaction&)> rejected;
};
void SetTxLockRequestHandler(const CTxLockRequestHandler& handler);

bool HandleTx(CNode* pnode, const std::string& command, CDataStream& vRecv, CConnman& connman);

#endif // VESK_P2P_TXRELAY_H
