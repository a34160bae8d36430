/*
 * Maps a chain name to its RPC port and data subfolder and holds the program's current choice. The
 * name that ChainNameFromOptions derives can be handed to SelectBaseChain, after which
 * CurrentBaseParams returns that entry. The selection is a plain pointer without a lock, so it
 * must be made before other threads read it.
 */
#include <util/chainparamsbase.h>

#include <util/args.h>
#include <util/tinyformat.h>
#include <util/translation.h>

#include <cassert>
#include <stdexcept>

const std::string g_chainNameMain = "main";
const std::string g_chainNameTest = "test";
const std::string g_chainNameRegtest = "regtest";

namespace {

// The empty subfolder puts the main chain's data directly in the base directory.
const CBaseParams g_mainBaseParams{5554, ""};
const CBaseParams g_testBaseParams{15554, "testnet3"};
const CBaseParams g_regtestBaseParams{25554, "regtest"};

const CBaseParams* pCurrentBaseParams = nullptr;

} // namespace

const CBaseParams& BaseParams(const std::string& chain)
{
    if (chain == g_chainNameMain) return g_mainBaseParams;
    if (chain == g_chainNameTest) return g_testBaseParams;
    if (chain == g_chainNameRegtest) return g_regtestBaseParams;
    throw std::runtime_error(FormatToString("%s: Unknown chain %s.", __func__, chain));
}

void SelectBaseChain(const std::string& chain)
{
    // BaseParams throws before the assignment happens. The pointer refers to a constant that lives
    // as long as the program.
    pCurrentBaseParams = &BaseParams(chain);
}

const CBaseParams& CurrentBaseParams()
{
    assert(pCurrentBaseParams);
    return *pCurrentBaseParams;
}

bool IsBaseChainSelected()
{
    return pCurrentBaseParams != nullptr;
}

std::string ChainNameFromOptions()
{
    const bool regtest = GetBoolOption("-regtest", false);
    const bool testnet = GetBoolOption("-testnet", false);
    // Values count, not mere presence: "-testnet -regtest=0" passes and selects the test chain.
    if (regtest && testnet) throw std::runtime_error("Invalid combination of -regtest and -testnet.");
    if (regtest) return g_chainNameRegtest;
    if (testnet) return g_chainNameTest;
    return g_chainNameMain;
}

void AppendChainHelpText(std::string& strUsage, bool debugHelp)
{
    strUsage += FormatHelpGroup(TranslateText("Chain selection options:"));
    strUsage += FormatHelpOption("-testnet", TranslateText("Use the test chain"));
    if (debugHelp) {
        strUsage += FormatHelpOption("-regtest",
            "Enter regression test mode, which uses a special chain in which blocks can be solved instantly. "
            "This is intended for regression testing tools and app development.");
    }
}

std::string RpcPortDefaultsText()
{
    // The ports come from the table above, so a changed port shows up in the help without an edit
    // here.
    return FormatToString("default: %u, testnet: %u, regtest: %u", BaseParams(g_chainNameMain).nRpcPort,
                          BaseParams(g_chainNameTest).nRpcPort, BaseParams(g_chainNameRegtest).nRpcPort);
}
