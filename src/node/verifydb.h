#ifndef VESK_NODE_VERIFYDB_H
#define VESK_NODE_VERIFYDB_H

#include <node/chainstate.h>

class CChainParams;
class CCoinsView;

/** Defaults of -checklevel and -checkblocks. */
static constexpr int DEFAULT_CHECKLEVEL = 3;
static constexpr int DEFAULT_CHECKBLOCKS = 288;

/**
 * Checks the newest blocks of the active chain against their files and the coins: level 0
 * reads each block, 1 checks it, 2 reads its undo record, 3 disconnects the newest blocks on a
 * scratch view (as far as the coins cache budget allows), 4 connects them again there. Nothing
 * is repaired or written; the view passed in is never changed. One object frames one run for
 * the user interface's progress.
 */
class CChainVerifier
{
public:
    CChainVerifier();
    ~CChainVerifier();
    CChainVerifier(const CChainVerifier&) = delete;
    CChainVerifier& operator=(const CChainVerifier&) = delete;

    /**
     * True when nothing was found wrong, nothing was there to check or shutdown cut it short;
     * false after the first failure, which is logged. nCheckDepth 0 or less means every block.
     */
    bool VerifyDB(const CChainParams& chainParams, CCoinsView* coinsview, int nCheckLevel, int nCheckDepth);
};

#endif // VESK_NODE_VERIFYDB_H
