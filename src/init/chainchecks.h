#ifndef VESK_INIT_CHAINCHECKS_H
#define VESK_INIT_CHAINCHECKS_H

#include <string>

class CChainParams;

/**
 * -checkblockindex (the chain's consistency-check default), -checkpoints (on) and -assumevalid
 * (the chain's assumed-valid block; 0 for none) into validation's settings, each logged once.
 * False, with the message in `error`, when -assumevalid is not a block hash.
 */
bool ReadChainCheckOptions(const CChainParams& chainparams, std::string& error);

#endif // VESK_INIT_CHAINCHECKS_H
