#include <app/identifiers.h>

#include <primitives/streams.h>

uint256 HashAppRegistration(const CAppData& appData, int nType, int nVersion)
{
    CHashStream ss(nType, nVersion);
    ss << appData.appName << appData.appDesc << appData.devType << appData.devName << appData.webUrl
       << appData.logoUrl << appData.coverUrl;
    return ss.GetHash();
}

uint256 HashAssetIssue(const CAssetData& assetData, int nType, int nVersion)
{
    CHashStream ss(nType, nVersion);
    ss << assetData.shortName << assetData.assetName << assetData.assetDesc << assetData.assetUnit
       << assetData.totalAmount << assetData.firstIssueAmount << assetData.firstActualAmount << assetData.decimals
       << assetData.destory << assetData.payCandy << assetData.candyAmount << assetData.candyExpired
       << assetData.remarks;
    return ss.GetHash();
}

const uint256& AssetAppId()
{
    static const uint256 id = uint256S(g_strAssetAppId);
    return id;
}

const uint256& TransferAppId()
{
    static const uint256 id = uint256S(g_strTransferAppId);
    return id;
}

// Role, the ASCII text whose HASH160 is the key hash, then the address on main, test and regtest
// (test and regtest share their prefixes, so their forms are the same).
const CFixedAddress FIXED_ADDRESSES[5] = {
    {FixedAddressRole::FORK_BLOCK, "Vesk fixed address: payee of the fork block",
     "XwzCz5Mfx2awvWtjbxp7aiMC3V4WUEJ4zg", "yhcp12S7PaF2GFpHAp8WcjmYKmYswHuHPS", "yhcp12S7PaF2GFpHAp8WcjmYKmYswHuHPS"},
    {FixedAddressRole::FILTER, "Vesk fixed address: candy filter",
     "XqPvzaV3gcPCVEiPB9Ro4dio915LoqN29e", "yb2Y1XZV8A3GpydvjzkC6f99RHZiK5fwUj", "yb2Y1XZV8A3GpydvjzkC6f99RHZiK5fwUj"},
    {FixedAddressRole::CANCELLED, "Vesk fixed address: cancelled coins",
     "Xd3bYNKRstJYKTBhN1u9wfPKhJQfYvse97", "yNgCZKPsKRxcfC7EvsDYygofyau36B3oWb", "yNgCZKPsKRxcfC7EvsDYygofyau36B3oWb"},
    {FixedAddressRole::DESTROY, "Vesk fixed address: cancelled assets",
     "Xk1jUVL4EZc21zqGYUGNLs5V4EvTQAp6LG", "yVeLVSQVg7G6Mjkp7KamNtVqLXQppBTLHv", "yVeLVSQVg7G6Mjkp7KamNtVqLXQppBTLHv"},
    {FixedAddressRole::CANDY, "Vesk fixed address: candy pool",
     "Xur7R11VNz2h8h5RPbUwvFRfYR4FzdfFFN", "yfUiRx5vpXgmURzxxSoLxGr1phYdY2x96G", "yfUiRx5vpXgmURzxxSoLxGr1phYdY2x96G"},
};

std::string g_strForkBlockAddress = FIXED_ADDRESSES[0].main;
std::string g_strFilterAddress = FIXED_ADDRESSES[1].main;
std::string g_strCancelledAddress = FIXED_ADDRESSES[2].main;
std::string g_strDestroyAddress = FIXED_ADDRESSES[3].main;
std::string g_strCandyAddress = FIXED_ADDRESSES[4].main;

bool SelectFixedAddresses(const std::string& network)
{
    const char* CFixedAddress::*form = nullptr;
    if (network == "main") {
        form = &CFixedAddress::main;
    } else if (network == "test") {
        form = &CFixedAddress::test;
    } else if (network == "regtest") {
        form = &CFixedAddress::regtest;
    } else {
        return false;
    }
    for (const CFixedAddress& fixed : FIXED_ADDRESSES) {
        const char* text = fixed.*form;
        switch (fixed.role) {
        case FixedAddressRole::FORK_BLOCK: g_strForkBlockAddress = text; break;
        case FixedAddressRole::FILTER: g_strFilterAddress = text; break;
        case FixedAddressRole::CANCELLED: g_strCancelledAddress = text; break;
        case FixedAddressRole::DESTROY: g_strDestroyAddress = text; break;
        case FixedAddressRole::CANDY: g_strCandyAddress = text; break;
        }
    }
    return true;
}
