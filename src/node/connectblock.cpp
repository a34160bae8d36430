#include <node/connectblock.h>

#include <consensus/validation.h>

// Placeholder bodies so that callers link while the implementation lands.
bool ConnectBlock(const CBlock&, CValidationState& state, CBlockIndex*, CCoinsViewCache&, bool)
{
    return state.SetError("ConnectBlock not built yet");
}
