#include <app/appinit.h>

#include <app/codec.h>
#include <app/identifiers.h>
#include <consensus/assert.h>
#include <consensus/chainparams.h>
#include <policy/policy.h>

void InitAppLayer(const CChainParams& params)
{
    // Every network has its fixed addresses; a new one without them must not start.
    CONSENSUS_ASSERT(SelectFixedAddresses(params.NetworkName()));
}

void InstallAssetPayloadRecogniser() { g_assetPayloadRecogniser.Set(&IsDecodableAssetPayload); }
