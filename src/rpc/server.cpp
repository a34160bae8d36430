#include <rpc/server.h>

#include <rpc/commands.h>

#include <util/logging.h>
#include <util/shutdown.h>
#include <util/strencodings.h>
#include <util/sync.h>
#include <util/tinyformat.h>

#include <boost/signals2/signal.hpp>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <limits>
#include <locale>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

struct RPCServerSignals {
    boost::signals2::signal<void()> Started;
    boost::signals2::signal<void()> Stopped;
    boost::signals2::signal<void(const CRPCCommand&)> PreCommand;
};

RPCServerSignals& Signals()
{
    static RPCServerSignals signals;
    return signals;
}

RecursiveMutex rpcWarmupLock;
bool fRPCInWarmup GUARDED_BY(rpcWarmupLock) = true;
std::string rpcWarmupStatus GUARDED_BY(rpcWarmupLock)("RPC server started");

std::atomic<bool> rpcServiceRunning{false};

// Commands of several worker threads and the console may schedule at once, and front ends add and
// remove their interfaces on other threads; one mutex keeps both containers consistent.
Mutex timerLock;
std::vector<RPCTimerInterface*> timerInterfaces GUARDED_BY(timerLock);

/**
 * One scheduled call. A delay longer than an interface's timer holds runs as a chain of segments:
 * each segment that fires arms the next until the whole delay has passed, so the call never comes
 * early and a pending call is always armed.
 */
struct RPCTimerEntry {
    /** Tells a segment whether its entry is still the scheduling that armed it. */
    uint64_t nId = 0;
    RPCTimerInterface* iface = nullptr;
    std::unique_ptr<RPCTimerBase> armed;
    /** The segment that armed `armed`: it is still running when it does, so it is kept until the next. */
    std::unique_ptr<RPCTimerBase> spent;
};
std::map<std::string, RPCTimerEntry> rpcTimers GUARDED_BY(timerLock);
uint64_t nLastTimerId GUARDED_BY(timerLock) = 0;

std::function<void()> TimerSegmentCall(const std::string& name, uint64_t nId, std::function<void()> func, int64_t nLaterMs);

/** Arms the next segment of a chain: at most the longest delay a toolkit timer holds. */
std::unique_ptr<RPCTimerBase> ArmTimerSegment(RPCTimerInterface& iface, const std::string& name, uint64_t nId,
                                              const std::function<void()>& func, int64_t nRemainingMs)
{
    const int64_t nSegmentMs = std::min<int64_t>(nRemainingMs, MAX_RPC_TIMER_SEGMENT_MS);
    return std::unique_ptr<RPCTimerBase>(
        iface.CreateTimer(TimerSegmentCall(name, nId, func, nRemainingMs - nSegmentMs), nSegmentMs));
}

std::function<void()> TimerSegmentCall(const std::string& name, uint64_t nId, std::function<void()> func, int64_t nLaterMs)
{
    if (nLaterMs == 0) return func;
    return [name, nId, func = std::move(func), nLaterMs] {
        LockGuard<Mutex> lock(timerLock);
        auto it = rpcTimers.find(name);
        // Replaced or stopped since: the new scheduling owns the name.
        if (it == rpcTimers.end() || it->second.nId != nId) return;
        RPCTimerEntry& entry = it->second;
        // Its loop is gone with its front end; nothing it made can fire any more.
        if (std::find(timerInterfaces.begin(), timerInterfaces.end(), entry.iface) == timerInterfaces.end()) return;
        std::unique_ptr<RPCTimerBase> next = ArmTimerSegment(*entry.iface, name, nId, func, nLaterMs);
        // The segment running this call moves aside: destroying it here would free what runs.
        entry.spent = std::move(entry.armed);
        entry.armed = std::move(next);
    };
}

} // namespace

CRPCCommandTable::CRPCCommandTable(const CRPCCommand* commands, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        mapCommands[commands[i].name] = &commands[i];
}

bool CRPCCommandTable::AppendCommands(const CRPCCommand* commands, size_t count)
{
    if (fFixed) return false;
    for (size_t i = 0; i < count; ++i) {
        if (mapCommands.count(commands[i].name)) return false;
        for (size_t j = 0; j < i; ++j) {
            if (commands[j].name == commands[i].name) return false;
        }
    }
    for (size_t i = 0; i < count; ++i)
        mapCommands[commands[i].name] = &commands[i];
    return true;
}

const CRPCCommand* CRPCCommandTable::Find(const std::string& name) const
{
    fFixed = true;
    auto it = mapCommands.find(name);
    return it == mapCommands.end() ? nullptr : it->second;
}

UniValue CRPCCommandTable::Execute(const std::string& method, const UniValue& params) const
{
    {
        LockGuard<RecursiveMutex> lock(rpcWarmupLock);
        if (fRPCInWarmup)
            throw BuildJSONRPCError(RPCERR_IN_WARMUP, rpcWarmupStatus);
    }

    const CRPCCommand* command = Find(method);
    if (!command)
        throw BuildJSONRPCError(RPCERR_METHOD_NOT_FOUND, "Method not found");

    Signals().PreCommand(*command);

    ForgetPlainText();
    try {
        return command->handler(params, false);
    } catch (const std::exception& e) {
        throw BuildJSONRPCError(RPCERR_MISC_ERROR, e.what());
    }
}

const CRPCCommandTable::HelpTexts& CRPCCommandTable::CachedHelp() const
{
    fFixed = true;
    std::call_once(helpOnce, [this] {
        auto texts = std::make_unique<HelpTexts>();
        for (const auto& entry : mapCommands) {
            std::string& text = texts->byName[entry.first];
            try {
                entry.second->handler(NullUniValue, true);
            } catch (const std::exception& e) {
                text = e.what();
            }
        }

        std::vector<std::pair<std::string, const CRPCCommand*>> sorted;
        sorted.reserve(mapCommands.size());
        for (const auto& entry : mapCommands)
            sorted.emplace_back(entry.second->category + entry.first, entry.second);
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

        std::string& listing = texts->listing;
        std::string previousCategory;
        std::set<RPCHandler> done;
        for (const auto& entry : sorted) {
            const CRPCCommand& command = *entry.second;
            // A handler shared by several names is listed once, under the first.
            if (command.category == "hidden" || !done.insert(command.handler).second)
                continue;
            const std::string& text = texts->byName[command.name];
            if (text.empty())
                continue;
            if (command.category != previousCategory) {
                if (!listing.empty())
                    listing += "\n";
                std::string title = command.category;
                if (!title.empty())
                    title[0] = std::toupper(title[0], std::locale());
                listing += "== " + title + " ==\n";
            }
            listing += text.substr(0, text.find('\n')) + "\n";
            previousCategory = command.category;
        }
        if (!listing.empty())
            listing.pop_back();
        help = std::move(texts);
    });
    return *help;
}

std::string CRPCCommandTable::HelpText(const std::string& name) const
{
    const HelpTexts& texts = CachedHelp();
    if (name.empty())
        return texts.listing.empty() ? "help: unknown command: " : texts.listing;
    auto it = texts.byName.find(name);
    if (it == texts.byName.end() || it->second.empty())
        return "help: unknown command: " + name;
    return it->second;
}

std::vector<std::string> CRPCCommandTable::ListNames() const
{
    fFixed = true;
    std::vector<std::string> names;
    names.reserve(mapCommands.size());
    for (const auto& entry : mapCommands)
        names.push_back(entry.first);
    return names;
}

UniValue RPCHelp(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() > 1)
        throw std::runtime_error(
            "help ( \"command\" )\n"
            "\nList all commands, or get help for a specified command.\n"
            "\nArguments:\n"
            "1. \"command\"     (string, optional) The command to get help on\n"
            "\nResult:\n"
            "\"text\"     (string) The help text\n");

    std::string command;
    if (params.size() > 0)
        command = params[0].get_str();
    return rpcCommandTable.HelpText(command);
}

UniValue RPCStop(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() > 1)
        throw std::runtime_error("stop\n\nStop Vesk Core server.");
    // The shutdown runs later on the node's own threads, so this reply still goes out.
    RequestShutdown();
    return "Vesk Core server stopping";
}

// Rows join in the order of the full command list as their modules land.
const CRPCCommand rpcCommandList[] = {
    // category   name    handler  allowedInSafeMode
    {"control", "getinfo", &getinfo, true},
    {"control", "debug", &debug, true},
    {"control", "help", &RPCHelp, true},
    {"control", "stop", &RPCStop, true},
    {"network", "getnetworkinfo", &getnetworkinfo, true},
    {"network", "addnode", &addnode, true},
    {"network", "disconnectnode", &disconnectnode, true},
    {"network", "getaddednodeinfo", &getaddednodeinfo, true},
    {"network", "getconnectioncount", &getconnectioncount, true},
    {"network", "getnettotals", &getnettotals, true},
    {"network", "getpeerinfo", &getpeerinfo, true},
    {"network", "ping", &ping, true},
    {"network", "setban", &setban, true},
    {"network", "listbanned", &listbanned, true},
    {"network", "clearbanned", &clearbanned, true},
    {"network", "setnetworkactive", &setnetworkactive, true},
    {"blockchain", "getblockchaininfo", &getblockchaininfo, true},
    {"blockchain", "getbestblockhash", &getbestblockhash, true},
    {"blockchain", "getblockcount", &getblockcount, true},
    {"blockchain", "getblock", &getblock, true},
    {"blockchain", "getblockhashes", &getblockhashes, true},
    {"blockchain", "getblockhash", &getblockhash, true},
    {"blockchain", "getblockheader", &getblockheader, true},
    {"blockchain", "getblockheaders", &getblockheaders, true},
    {"blockchain", "getchaintips", &getchaintips, true},
    {"blockchain", "getdifficulty", &getdifficulty, true},
    {"blockchain", "getmempoolinfo", &getmempoolinfo, true},
    {"blockchain", "getrawmempool", &getrawmempool, true},
    {"blockchain", "gettxout", &gettxout, true},
    {"blockchain", "gettxoutproof", &gettxoutproof, true},
    {"blockchain", "verifytxoutproof", &verifytxoutproof, true},
    {"blockchain", "gettxoutsetinfo", &gettxoutsetinfo, true},
    {"blockchain", "verifychain", &verifychain, true},
    {"blockchain", "getspentinfo", &getspentinfo, false},
    {"mining", "getblocktemplate", &getblocktemplate, true},
    {"mining", "getmininginfo", &getmininginfo, true},
    {"mining", "getnetworkhashps", &getnetworkhashps, true},
    {"mining", "prioritisetransaction", &prioritisetransaction, true},
    {"mining", "submitblock", &submitblock, true},
    {"generating", "getgenerate", &getgenerate, true},
    {"generating", "setgenerate", &setgenerate, true},
    {"generating", "generate", &generate, true},
    {"rawtransactions", "createrawtransaction", &createrawtransaction, true},
    {"rawtransactions", "decoderawtransaction", &decoderawtransaction, true},
    {"rawtransactions", "decodescript", &decodescript, true},
    {"rawtransactions", "getrawtransaction", &getrawtransaction, true},
    {"rawtransactions", "sendrawtransaction", &sendrawtransaction, false},
    {"rawtransactions", "signrawtransaction", &signrawtransaction, false},
    {"addressindex", "getaddressmempool", &getaddressmempool, true},
    {"addressindex", "getaddressutxos", &getaddressutxos, false},
    {"addressindex", "getaddressdeltas", &getaddressdeltas, false},
    {"addressindex", "getaddresstxids", &getaddresstxids, false},
    {"addressindex", "getaddressbalance", &getaddressbalance, false},
    {"vesk", "mnsync", &mnsync, true},
    {"vesk", "spork", &spork, true},
    {"vesk", "masternode", &masternode, true},
    {"vesk", "masternodelist", &masternodelist, true},
    {"vesk", "masternodebroadcast", &masternodebroadcast, true},
    {"vesk", "getgovernanceinfo", &getgovernanceinfo, true},
    {"vesk", "getsuperblockbudget", &getsuperblockbudget, true},
    {"vesk", "voteraw", &voteraw, true},
    {"vesk", "gobject", &gobject, true},
    {"util", "createmultisig", &createmultisig, true},
    {"util", "validateaddress", &validateaddress, true},
    {"util", "verifymessage", &verifymessage, true},
    {"util", "estimatefee", &estimatefee, true},
    {"util", "estimatepriority", &estimatepriority, true},
    {"util", "estimatesmartfee", &estimatesmartfee, true},
    {"util", "estimatesmartpriority", &estimatesmartpriority, true},
    {"hidden", "invalidateblock", &invalidateblock, true},
    {"hidden", "reconsiderblock", &reconsiderblock, true},
    {"hidden", "setmocktime", &setmocktime, true},
    {"app", "getappdetails", &getappdetails, true},
    {"app", "getauthlist", &getauthlist, true},
    {"app", "getaddressapptxids", &getaddressapptxids, true},
    {"app", "getapptxids", &getapptxids, true},
    {"app", "getapplistbyaddress", &getapplistbyaddress, true},
    {"app", "getapplist", &getapplist, true},
    {"app", "getextenddata", &getextenddata, true},
    {"app", "getappinfo", &getappinfo, true},
    {"asset", "getassetinfo", &getassetinfo, true},
    {"asset", "getassetlist", &getassetlist, true},
    {"asset", "getassetlistbyaddress", &getassetlistbyaddress, true},
    {"asset", "getaddrassetbalance", &getaddrassetbalance, true},
    {"asset", "getassetidtxids", &getassetidtxids, true},
    {"asset", "getaddrassettxids", &getaddrassettxids, true},
    {"asset", "getassetdetails", &getassetdetails, true},
    {"asset", "resetcandyheight", &resetcandyheight, true},
    {"asset", "getallcandyheight", &getallcandyheight, true},
    {"asset", "getavailablecandylist", &getavailablecandylist, true},
    {"asset", "getaddresscandylist", &getaddresscandylist, true},
    {"asset", "getaddressamountbyheight", &getaddressamountbyheight, true},
};

const size_t rpcCommandCount = sizeof(rpcCommandList) / sizeof(rpcCommandList[0]);

CRPCCommandTable rpcCommandTable(rpcCommandList, rpcCommandCount);

void RPCRequest::Parse(const UniValue& request)
{
    if (!request.isObject())
        throw BuildJSONRPCError(RPCERR_INVALID_REQUEST, "Invalid Request object");

    id = find_value(request, "id");

    const UniValue& methodValue = find_value(request, "method");
    if (methodValue.isNull())
        throw BuildJSONRPCError(RPCERR_INVALID_REQUEST, "Missing method");
    if (!methodValue.isStr())
        throw BuildJSONRPCError(RPCERR_INVALID_REQUEST, "Method must be a string");
    method = methodValue.get_str();
    // Long polls would flood the log.
    if (method != "getblocktemplate")
        LogPrintCategory("rpc", "ThreadRPCServer method=%s\n", FilterAllowedChars(method, FILTER_GENERAL));

    const UniValue& paramsValue = find_value(request, "params");
    if (paramsValue.isArray())
        params = paramsValue;
    else if (paramsValue.isNull())
        params = UniValue(UniValue::VARR);
    else
        throw BuildJSONRPCError(RPCERR_INVALID_REQUEST, "Params must be an array");
}

std::string ExecuteRPCBatch(const UniValue& requests, const CRPCCommandTable& table, size_t maxCalls, size_t maxReplyBytes)
{
    if (requests.size() > maxCalls)
        throw BuildJSONRPCError(RPCERR_INVALID_REQUEST, FormatToString("Batch of %u calls is too large (at most %u)",
                                                                  requests.size(), maxCalls));
    // Written element by element, so that the whole reply never exists twice, as values and as text.
    // Once the text passes the cap no further call runs, but each call that ran keeps its answer:
    // a caller must learn what a send did.
    std::string text = "[";
    bool fFull = false;
    for (size_t i = 0; i < requests.size(); ++i) {
        RPCRequest request;
        UniValue reply;
        try {
            request.Parse(requests[i]);
            if (fFull)
                throw BuildJSONRPCError(RPCERR_INVALID_REQUEST,
                                        FormatToString("Not run: the batch's reply passed %u bytes", maxReplyBytes));
            UniValue result = table.Execute(request.method, request.params);
            reply = BuildJSONRPCReply(result, NullUniValue, request.id);
        } catch (const UniValue& error) {
            reply = BuildJSONRPCReply(NullUniValue, error, request.id);
        } catch (const std::exception& e) {
            reply = BuildJSONRPCReply(NullUniValue, BuildJSONRPCError(RPCERR_PARSE_ERROR, e.what()), request.id);
        }
        if (i > 0)
            text += ",";
        text += reply.write();
        if (text.size() > maxReplyBytes)
            fFull = true;
    }
    return text + "]\n";
}

size_t CountBatchElements(const std::string& text, size_t stopAfter)
{
    size_t i = text.find_first_not_of(" \t\r\n");
    if (i == std::string::npos || text[i] != '[')
        return 0;
    size_t count = 0;
    int depth = 0;
    bool inString = false, escaped = false, pending = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            ++depth;
            break;
        case ']':
        case '}':
            --depth;
            break;
        case ',':
            if (depth == 1 && pending) {
                ++count;
                pending = false;
            }
            continue;
        case ' ':
        case '\t':
        case '\r':
        case '\n':
            continue;
        default:
            break;
        }
        if (depth == 0)
            break;
        // Anything but white space or a separator inside the outer array starts or continues an element.
        if (!(depth == 1 && c == '['))
            pending = true;
        if (count + (pending ? 1 : 0) > stopAfter)
            return count + 1;
    }
    return count + (pending ? 1 : 0);
}

void UpdateRPCWarmupStatus(const std::string& status)
{
    LockGuard<RecursiveMutex> lock(rpcWarmupLock);
    rpcWarmupStatus = status;
}

void RestartRPCWarmup()
{
    LockGuard<RecursiveMutex> lock(rpcWarmupLock);
    fRPCInWarmup = true;
    rpcWarmupStatus = "RPC server started";
}

void EndRPCWarmup()
{
    LockGuard<RecursiveMutex> lock(rpcWarmupLock);
    assert(fRPCInWarmup);
    fRPCInWarmup = false;
}

bool QueryRPCWarmup(std::string* statusOut)
{
    LockGuard<RecursiveMutex> lock(rpcWarmupLock);
    if (statusOut)
        *statusOut = rpcWarmupStatus;
    return fRPCInWarmup;
}

bool StartRPCService()
{
    LogPrintCategory("rpc", "Starting RPC\n");
    rpcServiceRunning = true;
    Signals().Started();
    return true;
}

void InterruptRPCService()
{
    LogPrintCategory("rpc", "Interrupting RPC\n");
    rpcServiceRunning = false;
}

void StopRPCService()
{
    LogPrintCategory("rpc", "Stopping RPC\n");
    {
        // Destroyed after the lock is released: a loop may be waiting on it in a segment that fires.
        std::map<std::string, RPCTimerEntry> stopped;
        LockGuard<Mutex> lock(timerLock);
        stopped.swap(rpcTimers);
    }
    Signals().Stopped();
}

bool IsRPCServiceRunning()
{
    return rpcServiceRunning;
}

boost::signals2::connection ConnectRPCStarted(std::function<void()> slot)
{
    return Signals().Started.connect(std::move(slot));
}

boost::signals2::connection ConnectRPCStopped(std::function<void()> slot)
{
    return Signals().Stopped.connect(std::move(slot));
}

boost::signals2::connection ConnectRPCPreCommand(std::function<void(const CRPCCommand&)> slot)
{
    return Signals().PreCommand.connect(std::move(slot));
}

void AddRPCTimerInterface(RPCTimerInterface* iface)
{
    LockGuard<Mutex> lock(timerLock);
    timerInterfaces.push_back(iface);
}

void RemoveRPCTimerInterface(RPCTimerInterface* iface)
{
    LockGuard<Mutex> lock(timerLock);
    auto it = std::find(timerInterfaces.begin(), timerInterfaces.end(), iface);
    assert(it != timerInterfaces.end());
    timerInterfaces.erase(it);
}

void ScheduleRPCTimer(const std::string& name, std::function<void()> func, int64_t seconds)
{
    // The replaced timer is destroyed after the lock is released: a loop may be waiting on it in
    // a segment that fires.
    RPCTimerEntry replaced;
    // Held across CreateTimer so that an interface cannot be removed (and freed) while it makes a timer.
    LockGuard<Mutex> lock(timerLock);
    if (timerInterfaces.empty())
        throw BuildJSONRPCError(RPCERR_INTERNAL_ERROR, "No timer handler registered for RPC");
    RPCTimerInterface* iface = timerInterfaces.back();
    LogPrintCategory("rpc", "queue run of timer %s in %i seconds (using %s)\n", name, seconds, iface->GetName());
    const int64_t nDelayMs = seconds <= 0 ? 0
                             : seconds > std::numeric_limits<int64_t>::max() / 1000 ? std::numeric_limits<int64_t>::max()
                                                                                    : seconds * 1000;
    RPCTimerEntry entry;
    entry.nId = ++nLastTimerId;
    entry.iface = iface;
    // Made before the pending one goes: a timer that cannot be made leaves the pending one armed.
    entry.armed = ArmTimerSegment(*iface, name, entry.nId, func, nDelayMs);
    RPCTimerEntry& slot = rpcTimers[name];
    replaced = std::move(slot);
    slot = std::move(entry);
}

void CancelRPCTimer(const std::string& name)
{
    // Destroyed after the lock is released, as a replaced one.
    RPCTimerEntry dropped;
    LockGuard<Mutex> lock(timerLock);
    auto it = rpcTimers.find(name);
    if (it == rpcTimers.end())
        return;
    dropped = std::move(it->second);
    rpcTimers.erase(it);
}

CAmount ParseRPCAmount(const UniValue& value, uint8_t decimals, bool isAsset)
{
    if (!value.isNum() && !value.isStr())
        throw BuildJSONRPCError(RPCERR_TYPE_ERROR, "Amount is not a number or string");
    // A JSON number keeps the text it was written with, so both kinds are read exactly.
    CAmount amount;
    if (!ParseFixedPoint(value.getValStr(), decimals, &amount))
        throw BuildJSONRPCError(RPCERR_TYPE_ERROR, "Invalid amount");
    if (isAsset) {
        if (!IsValidAssetAmount(amount))
            throw BuildJSONRPCError(RPCERR_TYPE_ERROR, "Asset amount out of range");
    } else if (!IsValidCoinAmount(amount)) {
        throw BuildJSONRPCError(RPCERR_TYPE_ERROR, "Vesk amount out of range");
    }
    return amount;
}

static std::string HexParameterText(const UniValue& value, const std::string& name)
{
    std::string text;
    if (value.isStr())
        text = value.get_str();
    if (!IsHexString(text))
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, name + " must be hexadecimal string (not '" + text + "')");
    return text;
}

uint256 ParseRPCHash(const UniValue& value, const std::string& name)
{
    uint256 hash;
    hash.SetFromHex(HexParameterText(value, name).c_str());
    return hash;
}

uint256 ParseRPCHashMember(const UniValue& object, const std::string& key)
{
    return ParseRPCHash(find_value(object, key), key);
}

std::vector<unsigned char> ParseRPCHex(const UniValue& value, const std::string& name)
{
    return DecodeHexString(HexParameterText(value, name));
}

std::vector<unsigned char> ParseRPCHexMember(const UniValue& object, const std::string& key)
{
    return ParseRPCHex(find_value(object, key), key);
}

static std::string FormatAmountText(CAmount amount, uint8_t decimals)
{
    // Counts above 10 have no caller; they are written as coin amounts rather than overflowing 10^n.
    const unsigned int digits = decimals >= 1 && decimals <= 10 ? decimals : 8;
    const unsigned int scale = decimals <= 10 ? decimals : 8;
    uint64_t divisor = 1;
    for (unsigned int i = 0; i < scale; ++i)
        divisor *= 10;
    // Unsigned negation keeps the most negative amount exact.
    const uint64_t magnitude = amount < 0 ? 0 - static_cast<uint64_t>(amount) : static_cast<uint64_t>(amount);
    std::string fraction = std::to_string(magnitude % divisor);
    if (fraction.size() < digits)
        fraction.insert(0, digits - fraction.size(), '0');
    return (amount < 0 ? "-" : "") + std::to_string(magnitude / divisor) + "." + fraction;
}

UniValue FormatAmountValue(CAmount amount, uint8_t decimals)
{
    UniValue number;
    number.setNumStr(FormatAmountText(amount, decimals));
    return number;
}

UniValue FormatAmountString(CAmount amount, uint8_t decimals)
{
    return UniValue(FormatAmountText(amount, decimals));
}

void CheckRPCParamTypes(const UniValue& params, const std::vector<UniValue::VType>& expected, bool allowNull)
{
    for (size_t i = 0; i < expected.size() && i < params.size(); ++i) {
        const UniValue& value = params[i];
        if (value.type() == expected[i] || (allowNull && value.isNull()))
            continue;
        throw BuildJSONRPCError(RPCERR_TYPE_ERROR, std::string("Expected type ") + uvTypeName(expected[i]) +
                                                       ", got " + uvTypeName(value.type()));
    }
}

void CheckRPCObjectTypes(const UniValue& object, const std::map<std::string, UniValue::VType>& expected, bool allowNull)
{
    for (const auto& member : expected) {
        const UniValue& value = find_value(object, member.first);
        if (!allowNull && value.isNull())
            throw BuildJSONRPCError(RPCERR_TYPE_ERROR, "Missing " + member.first);
        if (value.type() == member.second || (allowNull && value.isNull()))
            continue;
        throw BuildJSONRPCError(RPCERR_TYPE_ERROR, std::string("Expected type ") + uvTypeName(member.second) +
                                                       " for " + member.first + ", got " + uvTypeName(value.type()));
    }
}

std::string FormatCliHelpExample(const std::string& method, const std::string& args)
{
    return "> vesk-cli " + method + (args.empty() ? "" : " " + args) + "\n";
}

std::string FormatRpcHelpExample(const std::string& method, const std::string& args)
{
    // The main network's default endpoint, whatever network runs: the examples are for copying.
    return "> curl --user myusername --data-binary '{\"jsonrpc\": \"1.0\", \"id\":\"curltest\", \"method\": \"" + method +
           "\", \"params\": [" + args + "] }' -H 'content-type: text/plain;' http://127.0.0.1:5554/\n";
}
