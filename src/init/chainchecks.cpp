/*
 * Reads three chain-check options into global settings and logs the outcome. The -assumevalid text
 * is checked before anything is stored, so a refused value leaves all three settings as they were.
 */
#include <init/chainchecks.h>

#include <consensus/chainparams.h>
#include <node/chainstate.h>
#include <primitives/uint256.h>
#include <util/args.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <util/sync.h>
#include <util/tinyformat.h>
#include <util/translation.h>

namespace {

/** Up to 64 hex digits, with or without "0x"; a typo must not silently name another block. */
bool IsBlockHashText(const std::string& text)
{
    std::string digits = text;
    // A bare "0x" is too short to be stripped and fails below at the 'x', while "0x0" becomes "0"
    // and passes.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits = digits.substr(2);
    if (digits.empty() || digits.size() > 64) return false;
    for (char c : digits) {
        if (HexDigitValue(c) < 0) return false;
    }
    return true;
}

} // namespace

bool ReadChainCheckOptions(const CChainParams& chainparams, std::string& error)
{
    // The chain's default is turned into text too, so one check and one conversion serve both
    // sources.
    const std::string assumeValidText = GetStringOption("-assumevalid", chainparams.GetConsensus().hashAssumeValid.ToString());
    if (!IsBlockHashText(assumeValidText)) {
        error = FormatToString(WindowText("Invalid block hash for -assumevalid: '%s'"), assumeValidText);
        return false;
    }
    const uint256 assumeValid = uint256S(assumeValidText);

    g_fCheckBlockIndexEnabled = GetBoolOption("-checkblockindex", chainparams.ConsistencyChecksDefault());
    g_fUseCheckpoints = GetBoolOption("-checkpoints", true);
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        g_assumedValidBlockHash = assumeValid;
    }

    LogPrintCategory(nullptr, "Block index consistency checks: %s\n", g_fCheckBlockIndexEnabled ? "on" : "off");
    LogPrintCategory(nullptr, "Checkpoints: %s\n", g_fUseCheckpoints ? "on" : "off");
    // An option value of 0 passes the check and converts to the null hash, which selects this
    // branch.
    if (assumeValid.IsNull()) {
        LogPrintCategory(nullptr, "Script checks: every block\n");
    } else {
        LogPrintCategory(nullptr, "Script checks: skipped for the ancestors of block %s\n", assumeValid.ToString());
    }
    return true;
}
