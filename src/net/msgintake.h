#ifndef VESK_NET_MSGINTAKE_H
#define VESK_NET_MSGINTAKE_H

// Until the peer logic connects its own handlers, received messages are still taken off each
// peer's process queue, so receiving never stalls: each one's framing is checked (message
// start, header, checksum), a peer whose framing is broken is scored and at -banscore banned,
// and the message itself is dropped.

#include <atomic>

class CConnman;
class CNode;

/** One message off the peer's queue; true when more are waiting. */
bool TakeQueuedMessage(CNode* pnode, CConnman& connman, std::atomic<bool>& interrupt);
/** Connects TakeQueuedMessage to the peer signal hub (once); the peer logic replaces it. */
void ConnectMessageIntake();
void DisconnectMessageIntake();

#endif // VESK_NET_MSGINTAKE_H
