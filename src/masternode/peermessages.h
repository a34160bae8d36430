#ifndef VESK_MASTERNODE_PEERMESSAGES_H
#define VESK_MASTERNODE_PEERMESSAGES_H

#include <p2p/registry.h>

/**
 * The masternode list's messages (announcements, pings, list requests, verifications), the
 * payments' (votes, vote requests) and the sync's status count, with the inventory of the list
 * and of the payment votes.
 */
bool RegisterMasternodeMessages(CPeerMessageRegistry& registry);

#endif // VESK_MASTERNODE_PEERMESSAGES_H
