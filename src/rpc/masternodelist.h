#ifndef VESK_RPC_MASTERNODELIST_H
#define VESK_RPC_MASTERNODELIST_H

#include <univalue.h>

#include <string>

class CBlockIndex;
class CMasternode;
class CMasternodeMan;

/** Whether the mode is one that masternodelist knows. */
bool IsMasternodeListMode(const std::string& strMode);

/**
 * The masternodelist reply for the list: one member per masternode (keyed by its outpoint text)
 * that passes the filter. The tip is what the last-paid modes refresh against and the rank mode
 * ranks for; null leaves the last-paid values as they are. The mode must be one IsMasternodeListMode knows.
 */
UniValue MasternodeListReply(CMasternodeMan& man, const std::string& strMode, const std::string& strFilter,
                             const CBlockIndex* pindexTip);

/** The 'full' line of an entry: state, protocol, payee, last seen, active seconds, last paid time, block and address. */
std::string MasternodeFullLine(const CMasternode& mn);

#endif // VESK_RPC_MASTERNODELIST_H
