#ifndef VESK_RPC_SERVER_H
#define VESK_RPC_SERVER_H

#include <primitives/amount.h>
#include <primitives/uint256.h>
#include <rpc/protocol.h>

#include <univalue.h>

#include <boost/signals2/connection.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/** A command: params is an array when dispatched, null when asked for help. With fHelp set, or a
 *  parameter count it does not take, it throws its help text (first line: the usage line) as a
 *  std::runtime_error and does nothing else. Failures are thrown as BuildJSONRPCError objects. */
typedef UniValue (*RPCHandler)(const UniValue& params, bool fHelp);

struct CRPCCommand {
    std::string category; // "hidden" keeps the command out of the help listing
    std::string name;
    RPCHandler handler;
    bool allowedInSafeMode;
};

/** Command name to record; the records are not owned and must outlive the table. */
class CRPCCommandTable
{
public:
    CRPCCommandTable(const CRPCCommand* commands, size_t count);

    /**
     * Adds the records of a layer above the server (the wallet's) while the table is still being
     * put together: refused, adding none, once the table has been read (a lookup, a call that
     * passed the warm-up, a help text or the name list), or when a name is already taken. The
     * table is only written before any worker can read it, so reads need no lock.
     */
    bool AppendCommands(const CRPCCommand* commands, size_t count);

    const CRPCCommand* Find(const std::string& name) const;

    /** Refuses with -28 during warm-up and -32601 for an unknown name, emits PreCommand, then runs
     *  the handler; a std::exception from the handler becomes error -1 with its text. */
    UniValue Execute(const std::string& method, const UniValue& params) const;

    /** The help of one command, or with an empty name the usage lines of all but hidden ones by category.
     *  The texts are asked of the handlers once, at the first call, and kept: asking throws an
     *  exception per command, which made every "help" call cost far more than its reply. */
    std::string HelpText(const std::string& name) const;

    /** Every name, hidden ones included, in byte-wise order. */
    std::vector<std::string> ListNames() const;

private:
    struct HelpTexts {
        std::map<std::string, std::string> byName; // empty for a handler that gives none
        std::string listing;
    };
    const HelpTexts& CachedHelp() const;

    std::map<std::string, const CRPCCommand*> mapCommands;
    // Set by the first read: from then on the table is fixed, so the help texts are kept once.
    mutable std::atomic<bool> fFixed{false};
    mutable std::once_flag helpOnce;
    mutable std::unique_ptr<const HelpTexts> help;
};

extern const CRPCCommand rpcCommandList[];
extern const size_t rpcCommandCount;
/** The node's table: the list above, and the wallet's commands, which start-up appends during warm-up. */
extern CRPCCommandTable rpcCommandTable;

UniValue RPCHelp(const UniValue& params, bool fHelp);
UniValue RPCStop(const UniValue& params, bool fHelp);

struct RPCRequest {
    UniValue id;
    std::string method;
    UniValue params;

    /** Reads "id" first, so a refusal of this request still carries it; throws -32600 error objects. */
    void Parse(const UniValue& request);
};

/**
 * Most calls in one batch, beyond which it is refused with -32600, and the bytes of a batch's reply
 * text past which no further call of it runs.
 */
constexpr size_t MAX_RPC_BATCH_CALLS = 1000;
constexpr size_t MAX_RPC_BATCH_REPLY_BYTES = 32 * 1024 * 1024;

/**
 * Compact text of the array of replies, one per element in order, and a line feed. Throws a -32600
 * error object for more than maxCalls elements. Once the reply text grows beyond maxReplyBytes, each
 * later element is not run and is answered with a -32600 error carrying its id.
 */
std::string ExecuteRPCBatch(const UniValue& requests, const CRPCCommandTable& table = rpcCommandTable,
                            size_t maxCalls = MAX_RPC_BATCH_CALLS, size_t maxReplyBytes = MAX_RPC_BATCH_REPLY_BYTES);
/**
 * The number of elements of a JSON text whose top level is an array, counted without reading it
 * into values (which costs many times the text), and stopping once it passes stopAfter; 0 when the
 * text is not an array. Lets a huge batch be refused before it is parsed.
 */
size_t CountBatchElements(const std::string& text, size_t stopAfter);

void UpdateRPCWarmupStatus(const std::string& status);
/** For tests: back to the warm-up of program start, so that each test sets up its own state. */
void RestartRPCWarmup();
/** Ends the refusals; called exactly once by the start-up. */
void EndRPCWarmup();
bool QueryRPCWarmup(std::string* statusOut = nullptr);

bool StartRPCService();
void InterruptRPCService();
/** Drops every pending RPC timer, then emits Stopped. */
void StopRPCService();
bool IsRPCServiceRunning();

// The returned connection lets a caller detach again; the node keeps its handlers for the whole run.
boost::signals2::connection ConnectRPCStarted(std::function<void()> slot);
boost::signals2::connection ConnectRPCStopped(std::function<void()> slot);
boost::signals2::connection ConnectRPCPreCommand(std::function<void(const CRPCCommand&)> slot);

/** A pending deferred call; destroying it before it fires cancels it. */
class RPCTimerBase
{
public:
    virtual ~RPCTimerBase() {}
};

/** A front end's event loop that can run RPC timers. */
class RPCTimerInterface
{
public:
    virtual ~RPCTimerInterface() {}
    virtual const char* GetName() = 0;
    /** A new timer, owned by the caller, that calls func once after millis on the loop's thread. */
    virtual RPCTimerBase* CreateTimer(const std::function<void()>& func, int64_t millis) = 0;
};

/** The last registered interface serves new timers. The interface must stay alive while registered. */
void AddRPCTimerInterface(RPCTimerInterface* iface);
void RemoveRPCTimerInterface(RPCTimerInterface* iface);

/** The longest delay one timer of an interface is asked for: a toolkit timer counts milliseconds in
 *  32 bits. A longer delay is served by timers armed one after another. */
constexpr int64_t MAX_RPC_TIMER_SEGMENT_MS = 2147483647;

/** Runs func once after seconds (none for a delay of 0 or less); a pending timer of the same name is
 *  cancelled and replaced. Throws -32603 when no interface is registered, leaving a pending timer of
 *  that name armed. Safe to call from several threads. */
void ScheduleRPCTimer(const std::string& name, std::function<void()> func, int64_t seconds);
/** Drops the pending timer of that name, if any; waits for it when it is firing, like a replacement. */
void CancelRPCTimer(const std::string& name);

/** Coin amount (8 decimals, 0..MAX_MONEY) or asset amount (its decimals, 0..MAX_ASSET_AMOUNT) from
 *  a JSON number or string; throws -3 error objects. */
CAmount ParseRPCAmount(const UniValue& value, uint8_t decimals = 8, bool isAsset = false);
/** A JSON number written with exactly `decimals` fraction digits (8 for counts outside 1..10). */
UniValue FormatAmountValue(CAmount amount, uint8_t decimals = 8);
UniValue FormatAmountString(CAmount amount, uint8_t decimals);

uint256 ParseRPCHash(const UniValue& value, const std::string& name);
uint256 ParseRPCHashMember(const UniValue& object, const std::string& key);
std::vector<unsigned char> ParseRPCHex(const UniValue& value, const std::string& name);
std::vector<unsigned char> ParseRPCHexMember(const UniValue& object, const std::string& key);

/** Checks positional types up to the shorter list; throws -3 "Expected type %s, got %s". */
void CheckRPCParamTypes(const UniValue& params, const std::vector<UniValue::VType>& expected, bool allowNull = false);
/** Checks the expected members in name order; throws -3 "Missing %s" or "Expected type %s for %s, got %s". */
void CheckRPCObjectTypes(const UniValue& object, const std::map<std::string, UniValue::VType>& expected,
                         bool allowNull = false);

class CConnman;
/** The connection manager; throws -9 when peer-to-peer is off. */
CConnman& RequireConnman();

std::string FormatCliHelpExample(const std::string& method, const std::string& args);
std::string FormatRpcHelpExample(const std::string& method, const std::string& args);

#endif // VESK_RPC_SERVER_H
