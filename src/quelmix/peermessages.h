#ifndef VESK_QUELMIX_PEERMESSAGES_H
#define VESK_QUELMIX_PEERMESSAGES_H

#include <p2p/registry.h>

/**
 * The mixing server's messages (queue, accept, entry, signatures) and the inventory of the
 * mixing broadcasts. A broadcast itself arrives as a transaction: the peer logic's transaction
 * handler takes it. queueFirst, when set, sees every queue announcement before the server does.
 */
bool RegisterQuelmixServerMessages(CPeerMessageRegistry& registry, const PeerMessageHandler& queueFirst = {});

#endif // VESK_QUELMIX_PEERMESSAGES_H
