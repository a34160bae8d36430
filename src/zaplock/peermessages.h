#ifndef VESK_ZAPLOCK_PEERMESSAGES_H
#define VESK_ZAPLOCK_PEERMESSAGES_H

#include <p2p/registry.h>

/**
 * The lock votes, and the inventory of lock requests and votes. A lock request arrives as a
 * transaction: the peer logic's transaction handler takes it.
 */
bool RegisterZaplockMessages(CPeerMessageRegistry& registry);

#endif // VESK_ZAPLOCK_PEERMESSAGES_H
