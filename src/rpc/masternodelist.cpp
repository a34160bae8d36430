// The masternodelist command: the known masternodes in one of its modes, with a filter.

#include <rpc/masternodelist.h>

#include <key/base58.h>
#include <masternode/masternode.h>
#include <masternode/mnman.h>
#include <node/chainstate.h>
#include <rpc/commands.h>
#include <util/process.h>
#include <util/strencodings.h>
#include <util/tinyformat.h>

#include <map>
#include <stdexcept>
#include <string>

namespace {

// The names the command accepts. Each needs a branch in AddEntry, except "rank", which
// MasternodeListReply answers itself; a name without a branch would be accepted and give an empty
// object.
const char* const MODES[] = {"activeseconds", "addr",     "full",     "info",   "lastpaidblock", "lastpaidtime",
                             "lastseen",      "payee",    "protocol", "pubkey", "rank",          "status"};

// Case matters, and an empty part is found in every text.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The address comes from the collateral key, which is a different key from the one the "pubkey"
// mode prints.
std::string PayeeText(const CMasternode& mn)
{
    return CBase58Address(CTxDestination(mn.pubKeyCollateralAddress.GetID())).ToString();
}

// Measured between the two signatures, not up to now: an announcement signed at 1000 and a last
// ping signed at 4600 give 3600, however long ago that ping was.
int64_t ActiveSeconds(const CMasternode& mn) { return mn.lastPing.sigTime - mn.sigTime; }

std::string InfoLine(const CMasternode& mn)
{
    // The filter is tested against this finished line, padding included. A status of "ENABLED" is
    // preceded by 11 spaces to fill its 18 columns, so a filter that spans two fields must contain
    // the same number of spaces.
    return FormatToString("%18s %d %s %d %8d %s %s %s", mn.StatusText(), mn.nProtocolVersion, PayeeText(mn),
                          mn.lastPing.sigTime, ActiveSeconds(mn), FormatVersionNumberOrInvalid(mn.lastPing.nWatchdogVersion),
                          mn.lastPing.fWatchdogCurrent ? "current" : "expired", mn.addr.ToString());
}

// The value a mode shows of an entry, and whether the filter matches it (the outpoint text is tested apart).
void AddEntry(UniValue& obj, const std::string& strMode, const std::string& strFilter, const std::string& strOutpoint,
              const CMasternode& mn)
{
    // An empty filter counts as a match here, so the branches below need no separate test for it.
    const bool fOutpointMatch = strFilter.empty() || Contains(strOutpoint, strFilter);
    const auto addText = [&](const std::string& text) {
        // Text modes accept a hit in either the outpoint or the shown value.
        if (fOutpointMatch || Contains(text, strFilter)) obj.pushKV(strOutpoint, text);
    };
    if (strMode == "activeseconds") {
        // Numeric modes such as this one are filtered by outpoint alone; digits in the filter are
        // not compared with the number shown.
        if (fOutpointMatch) obj.pushKV(strOutpoint, ActiveSeconds(mn));
    } else if (strMode == "addr") {
        addText(mn.addr.ToString());
    } else if (strMode == "full") {
        addText(MasternodeFullLine(mn));
    } else if (strMode == "info") {
        addText(InfoLine(mn));
    } else if (strMode == "lastpaidblock") {
        if (fOutpointMatch) obj.pushKV(strOutpoint, mn.nLastPaidHeight);
    } else if (strMode == "lastpaidtime") {
        // The time is narrowed to 32 bits, as MasternodeFullLine does, so both modes show the same
        // number.
        if (fOutpointMatch) obj.pushKV(strOutpoint, static_cast<int32_t>(mn.nLastPaidTime));
    } else if (strMode == "lastseen") {
        if (fOutpointMatch) obj.pushKV(strOutpoint, mn.lastPing.sigTime);
    } else if (strMode == "payee") {
        addText(PayeeText(mn));
    } else if (strMode == "protocol") {
        // The version has to equal the whole filter: "702" does not select version 70208, though
        // it still selects an entry whose outpoint text contains 702.
        if (fOutpointMatch || FormatToString("%d", mn.nProtocolVersion) == strFilter) obj.pushKV(strOutpoint, mn.nProtocolVersion);
    } else if (strMode == "pubkey") {
        // A piece of the key itself does not select an entry; the filter sees the outpoint only.
        if (fOutpointMatch) obj.pushKV(strOutpoint, ToHex(mn.pubKeyMasternode));
    } else if (strMode == "status") {
        addText(mn.StatusText());
    }
}

std::string ListHelp()
{
    return "masternodelist ( \"mode\" \"filter\" )\n"
           "Get a list of masternodes in different modes\n"
           "\nArguments:\n"
           "1. \"mode\"      (string, optional/required to use filter, defaults = status) The mode to run list in\n"
           "2. \"filter\"    (string, optional) Filter results. Partial match by outpoint by default in all modes,\n"
           "                                    additional matches in some modes are also available\n"
           "\nAvailable modes:\n"
           "  activeseconds  - Print number of seconds masternode recognized by the network as enabled\n"
           "                   (since latest issued \"masternode start/start-many/start-alias\")\n"
           "  addr           - Print ip address associated with a masternode (can be additionally filtered, partial match)\n"
           "  full           - Print info in format 'status protocol payee lastseen activeseconds lastpaidtime lastpaidblock IP'\n"
           "                   (can be additionally filtered, partial match)\n"
           "  info           - Print info in format 'status protocol payee lastseen activeseconds vigilorversion vigilorstate IP'\n"
           "                   (can be additionally filtered, partial match)\n"
           "  lastpaidblock  - Print the last block height a node was paid on the network\n"
           "  lastpaidtime   - Print the last time a node was paid on the network\n"
           "  lastseen       - Print timestamp of when a masternode was last seen on the network\n"
           "  payee          - Print Vesk address associated with a masternode (can be additionally filtered,\n"
           "                   partial match)\n"
           "  protocol       - Print protocol of a masternode (can be additionally filtered, exact match))\n"
           "  pubkey         - Print the masternode (not collateral) public key\n"
           "  rank           - Print rank of a masternode based on current block\n"
           "  status         - Print masternode status: PRE_ENABLED / ENABLED / EXPIRED / WATCHDOG_EXPIRED / NEW_START_REQUIRED /\n"
           "                   UPDATE_REQUIRED / POSE_BAN / OUTPOINT_SPENT (can be additionally filtered, partial match)\n";
}

} // namespace

// The match is exact and case-sensitive, so "Full" is refused. masternodelist relies on this test
// before it builds a reply, because AddEntry silently adds nothing for an unknown mode.
bool IsMasternodeListMode(const std::string& strMode)
{
    for (const char* mode : MODES) {
        if (strMode == mode) return true;
    }
    return false;
}

// The first five fields are those of InfoLine; this line then gives the last payment where that
// one gives the watchdog data. The fixed widths are part of the text the filter searches.
std::string MasternodeFullLine(const CMasternode& mn)
{
    return FormatToString("%18s %d %s %d %8d %10d %6d %s", mn.StatusText(), mn.nProtocolVersion, PayeeText(mn),
                          mn.lastPing.sigTime, ActiveSeconds(mn), static_cast<int32_t>(mn.nLastPaidTime), mn.nLastPaidHeight,
                          mn.addr.ToString());
}

UniValue MasternodeListReply(CMasternodeMan& man, const std::string& strMode, const std::string& strFilter,
                             const CBlockIndex* pindexTip)
{
    UniValue obj(UniValue::VOBJ);
    if (strMode == "full" || strMode == "lastpaidtime" || strMode == "lastpaidblock") {
        // The refresh has to come before the snapshot is copied below, or the reply would show the
        // payments known before this call.
        if (pindexTip != nullptr) man.UpdateLastPaidBlocks(pindexTip);
    }
    // Ranks come from the manager as a finished list, so this mode returns before the snapshot is
    // taken.
    if (strMode == "rank") {
        CMasternodeMan::RankList ranks;
        man.GetMasternodeRanks(ranks, -1, 0);
        for (const auto& item : ranks) {
            const std::string strOutpoint = item.second.vin.prevout.ToHashIndexString();
            // The member's value is the rank, and the filter is tested on the outpoint only.
            if (strFilter.empty() || Contains(strOutpoint, strFilter)) obj.pushKV(strOutpoint, item.first);
        }
        return obj;
    }
    // One moment of the list, walked without the manager's lock.
    std::map<COutPoint, CMasternode> snapshot;
    {
        // The lock covers just the copy. Formatting and filtering a long list then holds up nobody
        // who needs the manager, at the price of copying the whole map on each call.
        LockGuard<RecursiveMutex> lock(man.cs);
        snapshot = man.mapMasternodeEntries;
    }
    // The map is sorted by outpoint, so the entries are added in outpoint order and not by status
    // or value.
    for (const auto& item : snapshot) {
        AddEntry(obj, strMode, strFilter, item.first.ToHashIndexString(), item.second);
    }
    return obj;
}

// Checks the mode, fetches the tip and leaves the reply to MasternodeListReply, which takes the
// manager and the tip as parameters and so does not depend on the globals used here.
UniValue masternodelist(const UniValue& params, bool fHelp)
{
    // The parameters are read before the help test, so a mode that is not a string fails with a
    // type error instead of the help text.
    const std::string strMode = params.size() >= 1 ? params[0].get_str() : "status";
    const std::string strFilter = params.size() == 2 ? params[1].get_str() : "";
    if (fHelp || !IsMasternodeListMode(strMode)) throw std::runtime_error(ListHelp());

    const CBlockIndex* pindexTip = nullptr;
    {
        // The chain lock is released before the list is built, so this command does not hold it
        // while waiting for the manager's lock.
        LockGuard<RecursiveMutex> lock(g_chainLock);
        pindexTip = chainActive.Tip();
    }
    return MasternodeListReply(mnodeman, strMode, strFilter, pindexTip);
}
