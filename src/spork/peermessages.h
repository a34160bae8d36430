#ifndef VESK_SPORK_PEERMESSAGES_H
#define VESK_SPORK_PEERMESSAGES_H

#include <p2p/registry.h>

/** "spork" and "getsporks", and the spork inventory. */
bool RegisterSporkMessages(CPeerMessageRegistry& registry);

#endif // VESK_SPORK_PEERMESSAGES_H
