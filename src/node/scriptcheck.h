#ifndef VESK_NODE_SCRIPTCHECK_H
#define VESK_NODE_SCRIPTCHECK_H

#include <node/checkqueue.h>
#include <primitives/script.h>
#include <script/script_error.h>

#include <cstdint>

class CTransaction;

/**
 * The script check of one input, deferred so that block connection can run it on a worker
 * thread. Jobs travel through the queue by swapping, never by copying: the output script can
 * be long and a block holds thousands of inputs.
 */
class InputScriptCheck
{
    CScript scriptPubKey;
    /** Not owned: the block being connected keeps the transaction alive until the master returns. */
    const CTransaction* ptxTo = nullptr;
    unsigned int nIn = 0;
    unsigned int nFlags = 0;
    bool fCacheStore = false;
    ScriptError scriptError = SCRIPT_ERROR_UNKNOWN;

public:
    InputScriptCheck() = default;
    InputScriptCheck(const CScript& scriptPubKeyIn, const CTransaction& txTo, unsigned int nInIn, unsigned int nFlagsIn,
                     bool fCacheStoreIn)
        : scriptPubKey(scriptPubKeyIn), ptxTo(&txTo), nIn(nInIn), nFlags(nFlagsIn), fCacheStore(fCacheStoreIn) {}

    // A vector of jobs that grows moves its elements with this; it swaps like everything else.
    InputScriptCheck(InputScriptCheck&& other) noexcept { swap(other); }
    InputScriptCheck& operator=(InputScriptCheck&& other) noexcept
    {
        swap(other);
        return *this;
    }
    InputScriptCheck(const InputScriptCheck&) = delete;
    InputScriptCheck& operator=(const InputScriptCheck&) = delete;

    /** Verifies the input's signature script against the output script; the error stays in the job. */
    bool operator()();

    void swap(InputScriptCheck& other) noexcept;

    ScriptError GetScriptError() const { return scriptError; }
    const CScript& GetScriptPubKey() const { return scriptPubKey; }
    const CTransaction* GetTransaction() const { return ptxTo; }
    unsigned int GetInputIndex() const { return nIn; }
    unsigned int GetFlags() const { return nFlags; }
    bool GetCacheStore() const { return fCacheStore; }
};

/** Largest script-check thread count, the master included. */
static constexpr int MAX_SCRIPTCHECK_THREADS = 16;
/** -par default: one thread per processor core. */
static constexpr int DEFAULT_SCRIPTCHECK_THREADS = 0;

/**
 * The script-check thread count for a -par value: a positive value is the count, 0 means one per
 * core and a negative value leaves that many cores free. The result is at least 1 and at most
 * MAX_SCRIPTCHECK_THREADS.
 */
int ComputeScriptCheckThreadCount(int64_t requested, int processorCores);

/** Threads that verify scripts, the connecting thread included; set from -par at start-up. */
extern int g_nScriptCheckThreadCount;

/** The process-wide queue that block connection hands its input checks to. */
extern ScriptCheckQueue<InputScriptCheck> g_scriptVerifyQueue;

/** Body of each script-check worker thread ("vesk-scriptch"); it ends only by interruption. */
void ScriptCheckThreadMain();

#endif // VESK_NODE_SCRIPTCHECK_H
