#ifndef VESK_MINING_RESERVESCRIPT_H
#define VESK_MINING_RESERVESCRIPT_H

#include <primitives/script.h>

/**
 * The script a mined block's coinbase pays, handed out through ProvideMiningScript. A wallet
 * derives from it to keep the reserved key out of its key pool once a block paid it.
 */
class CReserveScript
{
public:
    CScript reserveScript;
    virtual ~CReserveScript() = default;
    /** A block paying the script was accepted. */
    virtual void MarkUsed() {}
    /** The miner is done with the script whether or not its block was accepted. */
    virtual void KeepReservedScript() {}
};

#endif // VESK_MINING_RESERVESCRIPT_H
