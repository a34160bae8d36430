/*
 * Returns the consensus parameters of the named network by reference, without copying.
 */
#ifndef VESK_TEST_CHAIN_TESTPARAMS_H
#define VESK_TEST_CHAIN_TESTPARAMS_H

#include <chainparams.h>

#include <string>

inline const ConsensusParams& ParamsOf(const std::string& network) { return Params(network).GetConsensus(); }

#endif // VESK_TEST_CHAIN_TESTPARAMS_H
