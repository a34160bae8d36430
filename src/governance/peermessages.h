#ifndef VESK_GOVERNANCE_PEERMESSAGES_H
#define VESK_GOVERNANCE_PEERMESSAGES_H

#include <p2p/registry.h>

/** The governance sync request, objects and votes, and their inventory. */
bool RegisterGovernanceMessages(CPeerMessageRegistry& registry);

#endif // VESK_GOVERNANCE_PEERMESSAGES_H
