#ifndef VESK_P2P_BLOCKRELAY_H
#define VESK_P2P_BLOCKRELAY_H

// Headers-first block sync: received "headers" go into the block index (near the tip the
// missing blocks are fetched at once), received "block" messages go to validation.

#include <net/net.h>
#include <primitives/streams.h>

bool HandleHeaders(CNode* pnode, CDataStream& vRecv, CConnman& connman);
bool HandleBlock(CNode* pnode, CDataStream& vRecv);

#endif // VESK_P2P_BLOCKRELAY_H
