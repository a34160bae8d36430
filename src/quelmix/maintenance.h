#ifndef VESK_QUELMIX_MAINTENANCE_H
#define VESK_QUELMIX_MAINTENANCE_H

// The "vesk-qx" maintenance thread: the masternode sync's step every second and, once the
// block chain is synced, the periodic work of the masternode list, the local masternode,
// the payment votes, the instant locks and governance.

class CConnman;

/** One synced tick's work (the tick counted from 1). */
void RunQuelmixMaintenanceTick(int nTick, CConnman& connman);

/** Runs until the thread group interrupts its sleep; returns at once with -litemode or when already running. */
void ThreadQuelmixMaintenance(CConnman& connman);

/** Lets the thread start again (tests). */
void ResetQuelmixMaintenanceForTesting();

#endif // VESK_QUELMIX_MAINTENANCE_H
