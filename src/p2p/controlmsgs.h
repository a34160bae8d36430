#ifndef VESK_P2P_CONTROLMSGS_H
#define VESK_P2P_CONTROLMSGS_H

// The small control messages: latency pings, the bloom filter of a light client, and rejects
// (logged for diagnosis only).

#include <net/net.h>
#include <primitives/streams.h>

#include <cstdint>

static constexpr unsigned int MAX_FILTER_DATA_ITEM = 520;

bool HandlePing(CNode* pnode, CDataStream& vRecv, CConnman& connman);
bool HandlePong(CNode* pnode, CDataStream& vRecv, int64_t nReceivedMicros);
bool HandleFilterLoad(CNode* pnode, CDataStream& vRecv);
bool HandleFilterAdd(CNode* pnode, CDataStream& vRecv);
bool HandleFilterClear(CNode* pnode);
bool HandleReject(CDataStream& vRecv);

#endif // VESK_P2P_CONTROLMSGS_H
