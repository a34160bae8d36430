#ifndef VESK_RPC_MINING_H
#define VESK_RPC_MINING_H

#include <univalue.h>

class CValidationState;

/** The BIP 22 answer for a checked block: null when valid, the reason (or "rejected"); -25 for an internal error. */
UniValue BIP22Result(const CValidationState& state);

/** Hashes per second over the lookup blocks ending at height (the tip for a negative one). */
UniValue EstimateNetworkHashRate(int lookup, int height);

/** -gen and -genproclimit as start-up read them; setgenerate changes both, getgenerate and getmininginfo report them. */
void SetGenerateSettings(bool fGenerate, int nGenProcLimit);

#endif // VESK_RPC_MINING_H
