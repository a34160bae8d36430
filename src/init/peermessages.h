#ifndef VESK_INIT_PEERMESSAGES_H
#define VESK_INIT_PEERMESSAGES_H

// The subsystems' own peer messages and inventory types, entered into the peer logic's
// registry before the message thread starts.

class CPeerMessageRegistry;

/** The sporks', masternodes', mixing server's, instant locks' and governance's entries; false
 *  when one was refused (two owners for one command or type; the refusal is logged). */
bool RegisterPeerMessageOwners(CPeerMessageRegistry& registry);

#endif // VESK_INIT_PEERMESSAGES_H
