#include <node/scriptcheck.h>

#include <primitives/transaction.h>
#include <script/interpreter.h>
#include <script/sigcache.h>
#include <util/thread.h>

#include <algorithm>
#include <utility>

bool InputScriptCheck::operator()()
{
    const CScript& scriptSig = ptxTo->vin[nIn].scriptSig;
    return VerifyScript(scriptSig, scriptPubKey, nFlags, CachingTransactionSignatureChecker(ptxTo, nIn, fCacheStore),
                        &scriptError);
}

void InputScriptCheck::swap(InputScriptCheck& other) noexcept
{
    scriptPubKey.swap(other.scriptPubKey);
    std::swap(ptxTo, other.ptxTo);
    std::swap(nIn, other.nIn);
    std::swap(nFlags, other.nFlags);
    std::swap(fCacheStore, other.fCacheStore);
    std::swap(scriptError, other.scriptError);
}

int ComputeScriptCheckThreadCount(int64_t requested, int processorCores)
{
    int64_t count = requested;
    if (count <= 0) count += std::max(processorCores, 0);
    return static_cast<int>(std::clamp<int64_t>(count, 1, MAX_SCRIPTCHECK_THREADS));
}

int g_nScriptCheckThreadCount = 0;

ScriptCheckQueue<InputScriptCheck> g_scriptVerifyQueue(128);

void ScriptCheckThreadMain()
{
    RunNamedThread("scriptch", [] { g_scriptVerifyQueue.ProcessChecks(false); });
}
