#include <node/disconnect.h>

#include <consensus/validation.h>

bool DisconnectBlock(const CBlock&, CValidationState& state, const CBlockIndex*, CCoinsViewCache&, bool*)
{
    return state.SetError("DisconnectBlock not built yet");
}
bool DisconnectTip(CValidationState& state, const ConsensusParams&) { return state.SetError("DisconnectTip not built yet"); }
