#ifndef VESK_INIT_WIRING_H
#define VESK_INIT_WIRING_H

#include <string>
#include <vector>

/**
 * Fills every hook table of the node: each subsystem's answers into the subsystems that ask
 * for them. Start-up calls it once the connection manager exists; every other owner it wires
 * is reached through its global when an answer is called. The tests call the same function.
 * False when two subsystems claim one peer message or inventory type.
 */
bool WireNode();

/** The part of WireNode that enters every peer message's owner; false when two claim one. */
bool WirePeerMessages();

/** The part of WireNode that answers the chain state's questions to the memory pool. */
void WireChainPool();

/**
 * The part of WireNode that answers the miner's sync question, the masternode records' spork
 * question, the list's mixing-client question and the maintenance's instant-lock clean-up.
 */
void WireMinerAndMaintenanceAnswers();

/** Every required entry still empty ("Table.entry"). */
std::vector<std::string> MissingRequiredHooks();

#endif // VESK_INIT_WIRING_H
