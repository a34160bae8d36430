#ifndef VESK_UTIL_CHAINPARAMSBASE_H
#define VESK_UTIL_CHAINPARAMSBASE_H

#include <string>

extern const std::string g_chainNameMain;
extern const std::string g_chainNameTest;
extern const std::string g_chainNameRegtest;

/** What every program must know about a chain before the full chain parameters exist. */
struct CBaseParams {
    int nRpcPort;
    std::string strDataSubdir;
};

/** Throws std::runtime_error for a name that is not one of the three chains. */
const CBaseParams& BaseParams(const std::string& chain);
/** Leaves the previous selection in place when the name is unknown. */
void SelectBaseChain(const std::string& chain);
/** Asserts that a chain has been selected. */
const CBaseParams& CurrentBaseParams();
bool IsBaseChainSelected();

/** "main", "test" or "regtest" from -regtest/-testnet; throws when both are set. */
std::string ChainNameFromOptions();

void AppendChainHelpText(std::string& strUsage, bool debugHelp);
/** The three chains' RPC ports as the help texts give them: "default: 5554, testnet: 15554, regtest: 25554". */
std::string RpcPortDefaultsText();

#endif // VESK_UTIL_CHAINPARAMSBASE_H
