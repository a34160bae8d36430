// Copyright (c) The Vesk developers
// Distributed under the MIT software license.

#include <app/appinit.h>

#include <app/codec.h>
#include <app/identifiers.h>
#include <policy/policy.h>

bool InitAppLayer(const std::string& network)
{
    if (!SelectFixedAddresses(network)) return false;
    RegisterAssetPayloadRecogniser(&IsDecodableAssetPayload);
    return true;
}
