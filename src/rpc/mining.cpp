/*
 * Answers the mining commands: hash rate, background mining, on-demand blocks, templates,
 * submitted blocks, and fee and priority estimates. Chain state is read under g_chainLock, but the
 * long waits, such as a nonce search, a long poll or a restart of the miner threads, happen
 * without this code holding it. Blocks from generate and submitblock both enter the chain through
 * ProcessOwnBlock, and the verdict on a submitted or proposed block is worded by BIP22Result.
 * getblocktemplate caches its last candidate, and the pool counter stored with it goes out in the
 * longpollid, so a client's next call can tell whether anything has moved since.
 */
#include <rpc/mining.h>

#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <consensus/pow.h>
#include <consensus/validation.h>
#include <consensus/versionbits.h>
#include <key/base58.h>
#include <masternode/paymenthooks.h>
#include <masternode/payments.h>
#include <masternode/sync.h>
#include <mempool/txmempool.h>
#include <mining/blockassembler.h>
#include <mining/powminer.h>
#include <mining/reservescript.h>
#include <net/net.h>
#include <node/activation.h>
#include <node/blockcheck.h>
#include <node/chainstate.h>
#include <node/flush.h>
#include <node/validationinterface.h>
#include <primitives/arith_uint256.h>
#include <rpc/blockchain.h>
#include <rpc/commands.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <rpc/walletview.h>
#include <script/core_io.h>
#include <script/standard.h>
#include <spork/spork.h>
#include <util/shutdown.h>
#include <util/strencodings.h>
#include <util/time.h>
#include <util/tinyformat.h>
#include <util/warnings.h>

#include <chrono>
#include <memory>
#include <set>
#include <stdexcept>

namespace {

/** The most blocks one generate call mines. */
constexpr int MAX_GENERATE_BLOCKS = 10000;
// Blocks generate makes between two syncs: what a power loss can take of a long run.
constexpr int64_t GENERATE_SYNC_BATCH = 500;

// The height tested is that of the current tip: with a start height of 1000, a tip at 999 passes
// and a tip at 1000 is refused. It throws, so callers place it before they do any work.
void RefuseFromVposHeight() REQUIRES(g_chainLock)
{
    if (chainActive.Height() >= g_nStartVPOSHeight) throw BuildJSONRPCError(RPCERR_MINING_NOT_SUPPORTED, "VPOS does not support mining");
}

// Records the outcome of the check of one block while registered.
class submitblock_StateCatcher : public CValidationInterface
{
public:
    // The block whose verdict is wanted; others may be validated while the catcher is registered.
    uint256 hash;
    // Tells "no verdict was reported" apart from "the verdict is valid", which a default state
    // alone could not show.
    bool found = false;
    CValidationState state;

    explicit submitblock_StateCatcher(const uint256& hashIn) : hash(hashIn) {}

    void BlockValidated(const CBlock& block, const CValidationState& stateIn) override
    {
        // Processing one block can bring verdicts on others, so anything but the awaited hash is
        // ignored.
        if (block.GetHash() != hash) return;
        found = true;
        state = stateIn;
    }
};

// Serialises setgenerate calls: each writes the pair below and restarts the miners as one step.
// Readers take no lock, never this one: a setgenerate waits for the miner threads to end, and
// those may wait for the chain lock that a reader holds.
Mutex g_generateMutex;
// Atomic because getgenerate and getmininginfo read it without g_generateMutex.
std::atomic<bool> g_fGenerate{false};
// A separate atomic from the flag, so a reader that comes between the two stores in
// SetGenerateSettings can see the new flag with the old limit.
std::atomic<int> g_nGenProcLimit{1};



// Template cache of getblocktemplate.
CBlockIndex* g_templateTip GUARDED_BY(g_chainLock) = nullptr;
// The pool's update counter as it stood when the cached template was built. A different value in
// the pool now means the template's transactions may be out of date.
uint32_t g_templateUpdateCounter GUARDED_BY(g_chainLock) = 0;
// When the cached template was built, in seconds. It limits how often pool changes alone cause a
// rebuild.
int64_t g_templateTime GUARDED_BY(g_chainLock) = 0;
// Owned here and edited in place by each getblocktemplate call (time, nonce, version bits), so
// references into it hold only while the chain lock is held.
std::unique_ptr<CBlockCandidate> g_template GUARDED_BY(g_chainLock);

UniValue PayeeToJSON(const CTxOut& out)
{
    UniValue obj(UniValue::VOBJ);
    CTxDestination dest;
    std::string payee;
    // A script with no recognisable destination leaves the payee text empty; the raw script below
    // still tells the client what to pay.
    if (ExtractScriptDestination(out.scriptPubKey, dest)) payee = CBase58Address(dest).ToString();
    obj.pushKV("payee", payee);
    obj.pushKV("script", ToHex(out.scriptPubKey.begin(), out.scriptPubKey.end()));
    obj.pushKV("amount", out.nValue);
    return obj;
}

} // namespace

// Stores the pair and nothing more: no thread starts or stops here, which is why setgenerate goes
// on to call GeneratePelorinsByPow.
void SetGenerateSettings(bool fGenerate, int nGenProcLimit)
{
    g_fGenerate = fGenerate;
    g_nGenProcLimit = nGenProcLimit;
}

// Separates a verdict from a failure to reach one. A valid block gives null and an invalid one
// gives its reject reason as a string, but an internal error is thrown, because it says nothing
// about the block.
UniValue BIP22Result(const CValidationState& state)
{
    if (state.IsValid()) return NullUniValue;
    if (state.IsError()) throw BuildJSONRPCError(RPCERR_VERIFY_ERROR, state.GetRejectReason());
    // A block refused without a reason still needs a text, since null would mean accepted.
    if (state.GetRejectReason().empty()) return "rejected";
    return state.GetRejectReason();
}

// Divides the work added over a stretch of blocks by the time that stretch took. The stretch ends
// at the given height, or at the tip, and reaches back lookup blocks. Where no rate can be
// computed the answer is 0 and not an error.
UniValue EstimateNetworkHashRate(int lookup, int height)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const CBlockIndex* pb = chainActive.Tip();
    // A negative height, or one at or above the tip, leaves the tip as the end of the stretch.
    if (height >= 0 && pb && height < pb->nHeight) pb = chainActive[height];
    // The first block has no predecessor to measure against. Leaving here also means the height is
    // at least 1 below, so the clamp cannot bring lookup to 0.
    if (!pb || pb->nHeight == 0) return 0;
    // Zero or less asks for the blocks since the last retarget. With an interval of 10 and a
    // height of 25 this gives 25 % 10 + 1 = 6, so the walk goes back to height 19.
    if (lookup <= 0) lookup = pb->nHeight % static_cast<int>(Params().GetConsensus().RetargetInterval()) + 1;
    // Without this clamp the loop would step past the first block and follow a null pprev.
    if (lookup > pb->nHeight) lookup = pb->nHeight;
    const CBlockIndex* p0 = pb;
    int64_t minTime = p0->GetBlockTime();
    int64_t maxTime = minTime;
    for (int i = 0; i < lookup; i++) {
        p0 = p0->pprev;
        // Block times need not rise with height, so the span is taken from the extremes met on the
        // way and not from the two end blocks.
        minTime = std::min(minTime, p0->GetBlockTime());
        maxTime = std::max(maxTime, p0->GetBlockTime());
    }
    // Equal times would mean a division by zero.
    if (minTime == maxTime) return 0;
    // Chain work is cumulative, so the difference is the work of the blocks after p0 up to and
    // including pb, exactly lookup of them. A difference of 12000 over 600 seconds gives 20 hashes
    // per second.
    const arith_uint256 workDiff = pb->nChainWork - p0->nChainWork;
    return workDiff.ToDouble() / static_cast<double>(maxTime - minTime);
}

UniValue getnetworkhashps(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() > 2)
        throw std::runtime_error("getnetworkhashps ( blocks height )\n"
                                 "\nReturns the estimated network hashes per second based on the last n blocks.\n"
                                 "Pass in [blocks] to override # of blocks, -1 specifies since last difficulty change.\n"
                                 "Pass in [height] to estimate the network speed at the time when a certain block was found.\n"
                                 "\nArguments:\n"
                                 "1. blocks     (numeric, optional, default=120) The number of blocks, or -1 for blocks since last difficulty change.\n"
                                 "2. height     (numeric, optional, default=-1) To estimate at the time of the given height.\n"
                                 "\nResult:\n"
                                 "x             (numeric) Hashes per second estimated\n"
                                 "\nExamples:\n" +
                                 FormatCliHelpExample("getnetworkhashps", "") + FormatRpcHelpExample("getnetworkhashps", ""));
    // EstimateNetworkHashRate takes the same lock again, and getmininginfo calls this command with
    // it held; both work because the mutex is recursive. Holding it here keeps the tip the same
    // for the height test and the estimate.
    LockGuard<RecursiveMutex> lock(g_chainLock);
    // From the VPOS start height on the answer is 0, not the error RefuseFromVposHeight gives, and
    // the parameters are not looked at.
    if (chainActive.Height() >= g_nStartVPOSHeight) return 0;
    const int height = params.size() > 1 ? params[1].get_int() : -1;
    const int blocks = params.size() > 0 ? params[0].get_int() : 120;
    return EstimateNetworkHashRate(blocks, height);
}

UniValue getgenerate(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error("getgenerate\n"
                                 "\nReturn if the server is set to generate coins or not. The default is false.\n"
                                 "It is set with the command line argument -gen (or vesk.conf setting gen)\n"
                                 "It can also be set with the setgenerate call.\n"
                                 "\nResult\n"
                                 "true|false      (boolean) If the server is set to generate coins or not\n"
                                 "\nExamples:\n" +
                                 FormatCliHelpExample("getgenerate", "") + FormatRpcHelpExample("getgenerate", ""));
    // getmininginfo comes here with this lock already held, so it has to stay a recursive one.
    LockGuard<RecursiveMutex> lock(g_chainLock);
    return g_fGenerate.load();
}

UniValue setgenerate(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 1 || params.size() > 2)
        throw std::runtime_error("setgenerate generate ( genproclimit )\n"
                                 "\nSet 'generate' true or false to turn generation on or off.\n"
                                 "Generation is limited to 'genproclimit' processors, -1 is unlimited.\n"
                                 "See the getgenerate call for the current setting.\n"
                                 "\nArguments:\n"
                                 "1. generate         (boolean, required) Set to true to turn on generation, false to turn off.\n"
                                 "2. genproclimit     (numeric, optional) Set the processor limit for when generation is on. Can be -1 for unlimited.\n"
                                 "\nExamples:\n" +
                                 FormatCliHelpExample("setgenerate", "true 1") + FormatRpcHelpExample("setgenerate", "true, 1"));
    const CChainParams& chainParams = Params();
    // A network that mines on demand has no use for background threads, so it is sent to generate,
    // which in turn refuses the networks served here.
    if (chainParams.MineOnDemand())
        throw BuildJSONRPCError(RPCERR_METHOD_NOT_FOUND, "Use the generate method instead of setgenerate on this network");
    bool fGenerate = params[0].get_bool();
    // Held from reading the old limit to the end of the restart. Otherwise two calls could
    // interleave, and the stored settings might differ from the miners that are running.
    LockGuard<Mutex> generateLock(g_generateMutex);
    // Without a second parameter the limit of the earlier call, or of the startup settings, stays
    // in force.
    int nGenProcLimit = g_nGenProcLimit;
    if (params.size() > 1) {
        nGenProcLimit = params[1].get_int();
        // No processors means no mining, whatever the first parameter says: "setgenerate true 0"
        // turns generation off.
        if (nGenProcLimit == 0) fGenerate = false;
    }
    // Both parameters have been read by now, so one of a wrong type throws before any setting has
    // changed.
    SetGenerateSettings(fGenerate, nGenProcLimit);
    GeneratePelorinsByPow(fGenerate, nGenProcLimit, chainParams, g_connman.get());
    return NullUniValue;
}

UniValue generate(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error("generate numblocks\n"
                                 "\nMine blocks immediately (before the RPC call returns)\n"
                                 "\nNote: this function can only be used on the regtest network\n"
                                 "\nArguments:\n"
                                 "1. numblocks    (numeric, required) How many blocks are generated immediately.\n"
                                 "\nResult\n"
                                 "[ blockhashes ]     (array) hashes of blocks generated\n"
                                 "\nExamples:\n"
                                 "\nGenerate 11 blocks\n" +
                                 FormatCliHelpExample("generate", "11"));
    const CChainParams& chainParams = Params();
    if (!chainParams.MineOnDemand()) throw BuildJSONRPCError(RPCERR_METHOD_NOT_FOUND, "This method can only be used on regtest");
    // Zero or a negative count passes the limit below, and the loop then never runs, so the answer
    // is an empty array.
    const int nGenerate = params[0].get_int();
    // The call holds its worker until the last block is in: a count near the top of its type would never end.
    if (nGenerate > MAX_GENERATE_BLOCKS)
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER,
                                FormatToString("Invalid parameter, numblocks must be at most %d", MAX_GENERATE_BLOCKS));
    std::shared_ptr<CReserveScript> coinbaseScript;
    // Whoever listens to the signal, such as a wallet, puts a script holder into the pointer; it
    // stays null when nobody supplies one.
    GetValidationSignals().ProvideMiningScript(coinbaseScript);
    if (!coinbaseScript) {
        CWalletInfoSummary wallet;
        // The lookup serves only to choose the error text, as the call fails either way once there
        // is no script.
        const WalletInfoLookup walletLookup = g_walletInfoLookup.Get();
        bool fWallet;
        {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            fWallet = walletLookup && walletLookup(wallet);
        }
        // Without a wallet a refill is no help: the user has to learn that one is needed.
        throw BuildJSONRPCError(RPCERR_WALLET_KEYPOOL_RAN_OUT,
                                fWallet ? "Error: Keypool ran out, please call keypoolrefill first"
                                        : "Error: No wallet is loaded (-disablewallet), so there is no address to pay the "
                                          "generated blocks to");
    }
    // A holder can exist and still carry no script, so this is tested apart from the null pointer.
    // Mining on would make blocks that pay to an empty script.
    if (coinbaseScript->reserveScript.empty())
        throw BuildJSONRPCError(RPCERR_INTERNAL_ERROR, "No coinbase script available (mining requires a wallet)");

    int nHeightStart;
    {
        // The lock is needed just for the starting height. It is let go before mining, so other
        // commands and block processing can go on between the blocks.
        LockGuard<RecursiveMutex> lock(g_chainLock);
        nHeightStart = chainActive.Height();
    }
    int64_t nHeight = nHeightStart;
    // Added in 64 bits so that a large height plus the count cannot overflow an int.
    const int64_t nHeightEnd = int64_t{nHeightStart} + nGenerate;
    uint32_t nExtraNonce = 0;
    UniValue blockHashes(UniValue::VARR);
    // Each block is written as it is made, so a run cut short (a refused block, a shutdown, a
    // kill) keeps the blocks it made; the disk syncs come once per batch and before any answer,
    // a refusal's included, instead of three per block.
    struct SyncOnExit {
        bool fPending = false;
        ~SyncOnExit()
        {
            CValidationState state;
            // A destructor may run while an exception is already on its way, so a failed sync is
            // dropped here and not thrown.
            if (fPending) (void)WriteBlockIndexNow(state);
        }
    } syncOnExit;
    int64_t nMade = 0;
    while (nHeight < nHeightEnd) {
        // A fresh candidate for each block, because the one before has just become the new tip.
        std::unique_ptr<CBlockCandidate> candidate = CreateNewBlock(chainParams, coinbaseScript->reserveScript);
        if (!candidate) throw BuildJSONRPCError(RPCERR_INTERNAL_ERROR, "Couldn't create new block");
        CBlock& block = candidate->block;
        const CBlockIndex* const pindexPrev = candidate->pindexPrev;
        // Has to come before the search: a later change to the block could alter its hash and make
        // the nonce found worthless.
        AdvanceExtraNonce(block, pindexPrev, nExtraNonce);
        // The search stops for a shutdown and keeps the time current, so a long search can
        // neither hold up the node's stop nor end with a stale header time.
        const ConsensusParams& consensus = chainParams.GetConsensus();
        while (TestProofOfWork(block.GetHash(), block.nBits, consensus) != ProofOfWorkResult::VALID) {
            ++block.nNonce;
            // Looks up once in 65536 tries, when the low 16 bits of the nonce are zero, so the
            // shutdown test and the clock cost next to nothing per hash.
            if ((block.nNonce & 0xFFFF) == 0) {
                if (IsShutdownRequested() || !IsRPCServiceRunning())
                    throw BuildJSONRPCError(RPCERR_CLIENT_NOT_CONNECTED, "Shutting down");
                // A new time changes the header hash, so nonces tried before become worth trying
                // again, and the search can go on after the nonce wraps to 0. The loop condition
                // hashes the header anew, so no stale result is used.
                RefreshBlockTime(block, consensus, pindexPrev);
            }
        }
        // The counter is raised first, so a run of 1200 blocks syncs after blocks 500, 1000 and
        // 1200, the last one through the second condition.
        const bool fSync = ++nMade % GENERATE_SYNC_BATCH == 0 || nHeight + 1 == nHeightEnd;
        // Set before the block is processed, because a refusal throws from the next statement and
        // the guard must still sync the earlier blocks of the batch.
        syncOnExit.fPending = true;
        if (!ProcessOwnBlock(chainParams, &block, fSync))
            throw BuildJSONRPCError(RPCERR_INTERNAL_ERROR, "ProcessNewBlock, block not accepted");
        // A synced block leaves nothing for the guard to do; after any other block the flag stays
        // set until the next sync.
        syncOnExit.fPending = !fSync;
        ++nHeight;
        blockHashes.push_back(block.GetHash().ToHex());
        // Marked only once a block paying to the script has been accepted, so a call that fails at
        // its first block does not use the script up.
        coinbaseScript->MarkUsed();
    }
    return blockHashes;
}

UniValue getmininginfo(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error("getmininginfo\n"
                                 "\nReturns a json object containing mining-related information."
                                 "\nResult:\n"
                                 "{\n"
                                 "  \"blocks\": nnn,             (numeric) The current block\n"
                                 "  \"currentblocksize\": nnn,   (numeric) The last block size\n"
                                 "  \"currentblocktx\": nnn,     (numeric) The last block transaction\n"
                                 "  \"difficulty\": xxx.xxxxx    (numeric) The current difficulty\n"
                                 "  \"errors\": \"...\"          (string) Current errors\n"
                                 "  \"generate\": true|false     (boolean) If the generation is on or off (see getgenerate or setgenerate calls)\n"
                                 "  \"genproclimit\": n          (numeric) The processor limit for generation. -1 if no generation. (see getgenerate or setgenerate calls)\n"
                                 "  \"pooledtx\": n              (numeric) The size of the mem pool\n"
                                 "  \"testnet\": true|false      (boolean) If using testnet or not\n"
                                 "  \"chain\": \"xxxx\",         (string) current network name (main, test, regtest)\n"
                                 "}\n"
                                 "\nExamples:\n" +
                                 FormatCliHelpExample("getmininginfo", "") + FormatRpcHelpExample("getmininginfo", ""));
    // One lock over the whole reply, so height, difficulty, hash rate and pool size belong to the
    // same tip. The commands called below take it again, which the recursive mutex allows.
    LockGuard<RecursiveMutex> lock(g_chainLock);
    // Comes before any field is gathered, so past the VPOS start height the call gives an error
    // and no partial object.
    RefuseFromVposHeight();
    const CChainParams& chainParams = Params();
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("blocks", chainActive.Height());
    obj.pushKV("currentblocksize", static_cast<uint64_t>(g_nLastBlockSize));
    obj.pushKV("currentblocktx", static_cast<uint64_t>(g_nLastBlockTx));
    obj.pushKV("difficulty", GetBlockDifficulty(chainActive.Tip()));
    obj.pushKV("errors", GetWarnings("statusbar"));
    obj.pushKV("genproclimit", g_nGenProcLimit.load());
    // The parameters are known to be empty here, so the rate is the default one: 120 blocks back
    // from the tip.
    obj.pushKV("networkhashps", getnetworkhashps(params, false));
    obj.pushKV("pooledtx", static_cast<uint64_t>(g_txMemPool.Size()));
    obj.pushKV("testnet", chainParams.ReportTestnetField());
    obj.pushKV("chain", chainParams.NetworkName());
    obj.pushKV("generate", getgenerate(params, false));
    return obj;
}

UniValue prioritisetransaction(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 3)
        throw std::runtime_error("prioritisetransaction <txid> <priority delta> <fee delta>\n"
                                 "Accepts the transaction into mined blocks at a higher (or lower) priority\n"
                                 "\nArguments:\n"
                                 "1. \"txid\"       (string, required) The transaction id.\n"
                                 "2. priority delta (numeric, required) The priority to add or subtract.\n"
                                 "3. fee delta      (numeric, required) The fee value (in zells) to add (or subtract, if negative).\n"
                                 "\nResult\n"
                                 "true              (boolean) Returns true\n"
                                 "\nExamples:\n" +
                                 FormatCliHelpExample("prioritisetransaction", "\"txid\" 0.0 10000") +
                                 FormatRpcHelpExample("prioritisetransaction", "\"txid\", 0.0, 10000"));
    LockGuard<RecursiveMutex> lock(g_chainLock);
    RefuseFromVposHeight();
    // All three parameters are converted before the pool is touched, so a malformed one leaves the
    // priorities as they were.
    const uint256 hash = ParseHashText(params[0].get_str(), "txid");
    // A whole number of zells that may be negative, unlike the priority delta, which is a
    // floating-point number.
    const CAmount nFeeDelta = params[2].get_int64();
    const double dPriorityDelta = params[1].get_real();
    g_txMemPool.PrioritiseTransaction(hash, params[0].get_str(), dPriorityDelta, nFeeDelta);
    return true;
}

UniValue submitblock(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 1 || params.size() > 2)
        throw std::runtime_error("submitblock \"hexdata\" ( \"jsonparametersobject\" )\n"
                                 "\nAttempts to submit new block to network.\n"
                                 "The 'jsonparametersobject' parameter is currently ignored.\n"
                                 "See BIP 22 for the full specification.\n"
                                 "\nArguments\n"
                                 "1. \"hexdata\"    (string, required) the hex-encoded block data to submit\n"
                                 "2. \"jsonparametersobject\"     (string, optional) object of optional parameters\n"
                                 "\nResult:\n"
                                 "\nExamples:\n" +
                                 FormatCliHelpExample("submitblock", "\"mydata\"") + FormatRpcHelpExample("submitblock", "\"mydata\""));
    {
        // The lock is released again before the hex is decoded, so a large submission does not
        // block the node while it is parsed. The block index is looked up under a second, separate
        // lock.
        LockGuard<RecursiveMutex> lock(g_chainLock);
        RefuseFromVposHeight();
    }
    CBlock block;
    block.Reset();
    if (!DecodeBlockHex(block, params[0].get_str())) throw BuildJSONRPCError(RPCERR_DESERIALIZATION_ERROR, "Block decode failed");
    const uint256 hash = block.GetHash();
    bool fBlockPresent = false;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        auto mi = mapBlockIndex.find(hash);
        if (mi != mapBlockIndex.end()) {
            const CBlockIndex* pindex = mi->second;
            // A block already judged is answered from the index and not processed again.
            if (pindex->nStatus & BLOCK_FAILED_MASK) return "duplicate-invalid";
            // The validity level is ordered, so this covers blocks whose scripts passed and any
            // level beyond that.
            if ((pindex->nStatus & BLOCK_VALID_MASK) >= BLOCK_VALID_SCRIPTS_CHECKED) return "duplicate";
            // Known but not fully checked, for example a header whose block data has not arrived.
            // It is processed like a new block, but answered as a duplicate.
            fBlockPresent = true;
        }
    }
    submitblock_StateCatcher catcher(hash);
    // Registered before processing, since the verdict may be signalled while ProcessOwnBlock is
    // running. The catcher lives on this stack frame, so it must be unregistered before the
    // function returns.
    RegisterValidationInterface(&catcher);
    const bool fAccepted = ProcessOwnBlock(Params(), &block);
    UnregisterValidationInterface(&catcher);
    if (fBlockPresent) {
        // The block was taken, but no verdict on it was signalled, so "duplicate" alone would
        // claim more than is known.
        if (fAccepted && !catcher.found) return "duplicate-inconclusive";
        return "duplicate";
    }
    // For a new block the answer rests on the signalled verdict and not on fAccepted: without a
    // signal the default state would read as valid.
    if (!catcher.found) return "inconclusive";
    // May throw instead of returning, when the check ended in an internal error.
    return BIP22Result(catcher.state);
}

UniValue getblocktemplate(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() > 1)
        throw std::runtime_error(
            "getblocktemplate ( \"jsonrequestobject\" )\n"
            "\nIf the request parameters include a 'mode' key, that is used to explicitly select between the default 'template' request or a 'proposal'.\n"
            "It returns data needed to construct a block to work on.\n"
            "See BIP 22 for the full specification.\n"
            "\nArguments:\n"
            "1. \"jsonrequestobject\"       (string, optional) A json object in the following spec\n"
            "     {\n"
            "       \"mode\":\"template\"    (string, optional) This must be set to \"template\" or omitted\n"
            "       \"capabilities\":[       (array, optional) A list of strings\n"
            "           \"support\"           (string) client side supported feature, for example 'proposal'\n"
            "           ,...\n"
            "         ]\n"
            "     }\n"
            "\n"
            "\nResult:\n"
            "{\n"
            "  \"capabilities\" : [ \"capability\", ... ],    (array of strings) specific client side supported features\n"
            "  \"version\" : n,                    (numeric) The block version\n"
            "  \"rules\" : [ \"rulename\", ... ],    (array of strings) specific block rules that are to be enforced\n"
            "  \"vbavailable\" : {                 (json object) set of pending, supported versionbit (BIP 9) softfork deployments\n"
            "      \"rulename\" : bitnumber        (numeric) identifies the bit number as indicating acceptance and readiness for the named softfork rule\n"
            "      ,...\n"
            "  },\n"
            "  \"vbrequired\" : n,                 (numeric) bit mask of versionbits the server requires set in submissions\n"
            "  \"previousblockhash\" : \"xxxx\",    (string) The hash of current highest block\n"
            "  \"transactions\" : [                (array) contents of non-coinbase transactions that should be included in the next block\n"
            "  ],\n"
            "  \"coinbaseaux\" : { ... },          (json object) data that should be included in the coinbase's scriptSig content\n"
            "  \"coinbasevalue\" : n,              (numeric) maximum allowable input to coinbase transaction, including the generation award and transaction fees (in zells)\n"
            "  \"target\" : \"xxxx\",               (string) The hash target\n"
            "  \"mintime\" : xxx,                  (numeric) The minimum timestamp appropriate for next block time in seconds since epoch\n"
            "  \"mutable\" : [ ... ],              (array of string) list of ways the block template may be changed\n"
            "  \"noncerange\" : \"00000000ffffffff\", (string) A range of valid nonces\n"
            "  \"sigoplimit\" : n,                 (numeric) limit of sigops in blocks\n"
            "  \"sizelimit\" : n,                  (numeric) limit of block size\n"
            "  \"curtime\" : ttt,                  (numeric) current timestamp in seconds since epoch\n"
            "  \"bits\" : \"xxx\",                 (string) compressed target of next block\n"
            "  \"height\" : n                      (numeric) The height of the next block\n"
            "  \"masternode\" : { ... },           (json object) required masternode payee that must be included in the next block\n"
            "  \"masternode_payments_started\" :  true|false, (boolean) true, if masternode payments started\n"
            "  \"masternode_payments_enforced\" : true|false, (boolean) true, if masternode payments are enforced\n"
            "  \"superblock\" : [ ... ],           (array) required superblock payees that must be included in the next block\n"
            "  \"superblocks_started\" : true|false, (boolean) true, if superblock payments started\n"
            "  \"superblocks_enabled\" : true|false  (boolean) true, if superblock payments are enabled\n"
            "}\n"
            "\nExamples:\n" +
            FormatCliHelpExample("getblocktemplate", "") + FormatRpcHelpExample("getblocktemplate", ""));

    const CChainParams& chainParams = Params();
    const ConsensusParams& consensus = chainParams.GetConsensus();
    std::string strMode = "template";
    // Null means no long poll; any other value makes the call wait before it answers.
    UniValue lpval = NullUniValue;
    std::set<std::string> setClientRules;
    // Stays at -1 unless the client sends a numeric maxversion and no rules array.
    int64_t nMaxVersionPreVB = -1;
    uint256 hashWatched;
    uint32_t nTransactionsUpdatedLastLP = 0;
    {
        // The first of two locked stretches: it checks the request and notes what the client has
        // already seen. It ends before the long poll, which may last minutes.
        LockGuard<RecursiveMutex> lock(g_chainLock);
        RefuseFromVposHeight();
        if (params.size() > 0) {
            const UniValue& oparam = params[0].get_obj();
            // A missing key gives null and keeps the default mode; a mode of any other type than
            // string is an error.
            const UniValue& modeval = find_value(oparam, "mode");
            if (modeval.isStr())
                strMode = modeval.get_str();
            else if (!modeval.isNull())
                throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid mode");
            lpval = find_value(oparam, "longpollid");

            // A proposal is fully answered inside this branch, so it needs no peers, no finished
            // sync and no template.
            if (strMode == "proposal") {
                const UniValue& dataval = find_value(oparam, "data");
                if (!dataval.isStr()) throw BuildJSONRPCError(RPCERR_TYPE_ERROR, "Missing data String key for proposal");
                CBlock block;
                if (!DecodeBlockHex(block, dataval.get_str()))
                    throw BuildJSONRPCError(RPCERR_DESERIALIZATION_ERROR, "Block decode failed");
                const uint256 hash = block.GetHash();
                auto mi = mapBlockIndex.find(hash);
                // A block already in the index is answered from its status, so none of these three
                // replies checks it again.
                if (mi != mapBlockIndex.end()) {
                    const CBlockIndex* pindex = mi->second;
                    if (pindex->nStatus & BLOCK_FAILED_MASK) return "duplicate-invalid";
                    if ((pindex->nStatus & BLOCK_VALID_MASK) >= BLOCK_VALID_SCRIPTS_CHECKED) return "duplicate";
                    return "duplicate-inconclusive";
                }
                CBlockIndex* const pindexPrev = chainActive.Tip();
                // Validity can be tested only on top of the current tip, so a proposal built on
                // any other block gets no verdict.
                if (!pindexPrev || block.hashPrevBlock != pindexPrev->GetBlockHash()) return "inconclusive-not-best-prevblk";
                CValidationState state;
                // The outcome is taken from state, which also holds the reject reason, so the
                // return value is not needed.
                TestBlockValidity(state, chainParams, block, pindexPrev, false, true);
                return BIP22Result(state);
            }

            const UniValue& aClientRules = find_value(oparam, "rules");
            // A client that sends a rules array speaks the newer form of the request, and its
            // maxversion is then ignored.
            if (aClientRules.isArray()) {
                for (size_t i = 0; i < aClientRules.size(); ++i) setClientRules.insert(aClientRules[i].get_str());
            } else {
                const UniValue& uvMaxVersion = find_value(oparam, "maxversion");
                if (uvMaxVersion.isNum()) nMaxVersionPreVB = uvMaxVersion.get_int64();
            }
        }

        // Proposals have returned by now, so any other mode is unknown.
        if (strMode != "template") throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid mode");
        if (!g_connman) throw BuildJSONRPCError(RPCERR_CLIENT_P2P_DISABLED, "Error: Peer-to-peer functionality missing or disabled");
        if (g_connman->GetNodeCount(PEERS_ALL) == 0)
            throw BuildJSONRPCError(RPCERR_CLIENT_NOT_CONNECTED, "Vesk Core is not connected!");
        // A template built on an old tip would waste the miner's work, so none is given while
        // blocks are still being fetched.
        if (InInitialBlockDownload()) throw BuildJSONRPCError(RPCERR_CLIENT_IN_INITIAL_DOWNLOAD, "Vesk Core is downloading blocks...");
        const int nNextHeight = chainActive.Height() + 1;
        const int nSyncStage = g_masternodeSync.GetAssetID();
        CScript payee;
        // Refuses only when three things meet: payments are enforced, the winners stage is not yet
        // passed, and the payee of the next block is unknown. A known payee is enough to go on
        // before the sync has finished.
        if (g_sporkManager.IsSporkActive(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT) && nSyncStage <= MASTERNODE_SYNC_MNW &&
            !g_masternodePayments.GetBlockPayee(nNextHeight, payee))
            throw BuildJSONRPCError(RPCERR_CLIENT_IN_INITIAL_DOWNLOAD, "Vesk Core is downloading masternode winners...");
        // An ordinary height can be served during the sync, but a superblock has payees of its
        // own, so its template waits until the sync is finished.
        if (g_sporkManager.IsSporkActive(SPORK_9_SUPERBLOCKS_ENABLED) && nSyncStage != MASTERNODE_SYNC_FINISHED &&
            payhooks::IsSuperblockHeight(nNextHeight))
            throw BuildJSONRPCError(RPCERR_CLIENT_IN_INITIAL_DOWNLOAD, "Vesk Core is syncing with network...");

        if (!lpval.isNull()) {
            if (lpval.isStr()) {
                const std::string lpstr = lpval.get_str();
                // The id is the one built at the end of this function: 64 hex digits of the tip
                // hash, then the pool counter in decimal. An id ending in 17 after the hash gives
                // a counter of 17.
                hashWatched.SetHexString(lpstr.substr(0, 64));
                nTransactionsUpdatedLastLP = static_cast<uint32_t>(StringToInt64(lpstr.substr(64)));
            } else {
                // An id that is not a string says nothing about what the client has seen, so the
                // wait starts from the present tip and the counter of the cached template.
                hashWatched = chainActive.Tip()->GetBlockHash();
                nTransactionsUpdatedLastLP = g_templateUpdateCounter;
            }
        }
    }

    if (!lpval.isNull()) {
        // The tip is read under the chain lock, never inside the tip mutex (validation takes
        // them the other way round); the short wait bounds a wake-up lost in between.
        auto deadline = std::chrono::system_clock::now() + std::chrono::seconds(60);
        // Ends in three ways: the tip changed, the pool changed after the first minute, or the RPC
        // service stopped. The last is told apart after the loop.
        while (IsRPCServiceRunning()) {
            {
                LockGuard<RecursiveMutex> chainLock(g_chainLock);
                // If the client's id already names an older tip, the first pass leaves at once and
                // nothing is waited for.
                if (!chainActive.Tip() || chainActive.Tip()->GetBlockHash() != hashWatched) break;
            }
            const auto now = std::chrono::system_clock::now();
            if (now >= deadline) {
                // For the first 60 seconds just a new tip ends the wait. From then on the pool
                // counter is compared too, once every 10 seconds, so new transactions alone do not
                // wake clients all the time.
                if (g_txMemPool.GetUpdateCounter() != nTransactionsUpdatedLastLP) break;
                deadline += std::chrono::seconds(10);
                continue;
            }
            UniqueLock tipLock(g_tipChangeMutex);
            // Half a second at most, so a stopping service or a missed wake-up is noticed soon.
            // Being woken proves nothing; the loop tests the tip again.
            tipLock.WaitUntil(g_tipChangeCondition, std::min(deadline, now + std::chrono::milliseconds(500)));
        }
    }

    LockGuard<RecursiveMutex> lock(g_chainLock);
    // The loop also ends when the service stops, and a client should then get an error and not a
    // template.
    if (!lpval.isNull() && !IsRPCServiceRunning()) throw BuildJSONRPCError(RPCERR_CLIENT_NOT_CONNECTED, "Shutting down");
    // A new tip makes the template useless and forces a rebuild at once; a pool change waits until
    // the template is over 5 seconds old. One built at second 100 still serves at 105 and is
    // replaced at 106.
    if (g_templateTip != chainActive.Tip() ||
        (g_txMemPool.GetUpdateCounter() != g_templateUpdateCounter && GetTime() - g_templateTime > 5)) {
        // Cleared before the build: if CreateNewBlock fails or throws, the null tip makes the next
        // call build again instead of using a half-updated cache.
        g_templateTip = nullptr;
        // Read before the build, so a transaction that enters the pool during it counts as a
        // change afterwards.
        g_templateUpdateCounter = g_txMemPool.GetUpdateCounter();
        CBlockIndex* pindexPrevNew = chainActive.Tip();
        g_templateTime = GetTime();
        g_template.reset();
        g_template = CreateNewBlock(chainParams, CScript() << OP_TRUE);
        if (!g_template) throw BuildJSONRPCError(RPCERR_OUT_OF_MEMORY, "Out of memory");
        // Set last, as it declares the cached template usable.
        g_templateTip = pindexPrevNew;
    }
    CBlockIndex* pindexPrev = g_templateTip;
    CBlock& block = g_template->block;
    // Done on each call, as a cached template may be several seconds old while the pool and the
    // tip stay the same.
    RefreshBlockTime(block, consensus, pindexPrev);
    block.nNonce = 0;

    UniValue aRules(UniValue::VARR);
    UniValue vbavailable(UniValue::VOBJ);
    for (int j = 0; j < static_cast<int>(MAX_VERSION_BITS_DEPLOYMENTS); ++j) {
        const DeploymentPos pos = static_cast<DeploymentPos>(j);
        const VBDeploymentInfo& info = VersionBitsDeploymentInfo[pos];
        // The exclamation mark tells the client that it must understand the rule to mine on this
        // template; rules with gbt_force can be left to the server.
        const std::string name = info.gbt_force ? info.name : std::string("!") + info.name;
        switch (GetVersionBitsState(pindexPrev, consensus, pos, g_deploymentStateCache)) {
        case THRESHOLD_DEFINED:
        case THRESHOLD_FAILED:
            break;
        case THRESHOLD_LOCKED_IN:
            // The bit is set again here because an earlier call, for a client that did not know
            // the rule, may have cleared it in the cached block.
            block.nVersion |= static_cast<int32_t>(GetVersionBitsMask(consensus, pos));
            [[fallthrough]];
        case THRESHOLD_STARTED:
            vbavailable.pushKV(name, consensus.deployments[pos].nBit);
            // A client that did not name the rule should not signal for it, so the bit is taken
            // out of its version unless the deployment allows it to be ignored.
            if (!setClientRules.count(info.name) && !info.gbt_force)
                block.nVersion &= ~static_cast<int32_t>(GetVersionBitsMask(consensus, pos));
            break;
        case THRESHOLD_ACTIVE:
            aRules.push_back(name);
            // Once the rule is active a client unaware of it could build an invalid block, so it
            // gets an error and no template.
            if (!setClientRules.count(info.name) && !info.gbt_force)
                throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER,
                                        FormatToString("Support for '%s' rule requires explicit client support", info.name));
            break;
        }
    }

    UniValue transactions(UniValue::VARR);
    // Maps each transaction met so far to its place in the block. The coinbase takes 0, so the
    // listed transactions count from 1.
    std::map<uint256, int64_t> setTxIndex;
    int i = 0;
    for (const CTransaction& tx : block.vtx) {
        const uint256 txHash = tx.GetHash();
        setTxIndex[txHash] = i++;
        if (tx.IsCoinbaseTx()) continue;
        UniValue entry(UniValue::VOBJ);
        entry.pushKV("data", EncodeTransactionHex(tx));
        entry.pushKV("hash", txHash.ToHex());
        UniValue deps(UniValue::VARR);
        for (const CTxIn& in : tx.vin) {
            // Names only parents inside this block; inputs spending confirmed outputs are not
            // found and add nothing. With the coinbase, A, and B spending A, the entry for B gets
            // "depends" [1]. The lookup needs parents to stand before their children.
            auto it = setTxIndex.find(in.prevout.hash);
            if (it != setTxIndex.end()) deps.push_back(it->second);
        }
        entry.pushKV("depends", deps);
        // The counter has already moved on, so the current transaction is one back. The fee and
        // sigop lists are indexed like vtx, with the coinbase included.
        const size_t index = static_cast<size_t>(i - 1);
        entry.pushKV("fee", g_template->txFees[index]);
        entry.pushKV("sigops", g_template->txSigOps[index]);
        transactions.push_back(entry);
    }

    UniValue aux(UniValue::VOBJ);
    aux.pushKV("flags", "");
    arith_uint256 hashTarget;
    // Expands the compact bits into the full 256-bit number that the block hash is compared with.
    hashTarget.SetFromCompact(block.nBits);
    UniValue aMutable(UniValue::VARR);
    aMutable.push_back("time");
    aMutable.push_back("transactions");
    aMutable.push_back("prevblock");
    // Tells a client using the older maxversion form that it may set the block version itself.
    // With a rules array the value is still -1 and the entry is left out.
    if (nMaxVersionPreVB >= 2) aMutable.push_back("version/force");
    // Both limits reported below depend on whether large blocks are active after the previous
    // block, so they are chosen by one test and cannot disagree.
    const bool fLarge = LargeBlocksActive(pindexPrev, consensus);

    UniValue result(UniValue::VOBJ);
    UniValue capabilities(UniValue::VARR);
    capabilities.push_back("proposal");
    result.pushKV("capabilities", capabilities);
    result.pushKV("version", block.nVersion);
    result.pushKV("rules", aRules);
    result.pushKV("vbavailable", vbavailable);
    result.pushKV("vbrequired", 0);
    result.pushKV("previousblockhash", block.hashPrevBlock.ToHex());
    result.pushKV("transactions", transactions);
    result.pushKV("coinbaseaux", aux);
    CAmount nCoinbaseValue = 0;
    // Adds up all outputs of the template's coinbase, so shares owed to a masternode or to
    // superblock payees that it pays are part of the total. The client has to pay them out of this
    // value.
    for (const CTxOut& out : block.vtx[0].vout) nCoinbaseValue += out.nValue;
    result.pushKV("coinbasevalue", nCoinbaseValue);
    // The counter is the cached template's and not the pool's present one, so changes the client
    // has not been given yet still end its next long poll.
    result.pushKV("longpollid", chainActive.Tip()->GetBlockHash().ToHex() + FormatToString("%u", g_templateUpdateCounter));
    result.pushKV("target", hashTarget.ToHex());
    // A block's time must be greater than the median of the blocks before it, so the earliest
    // allowed second is one more.
    result.pushKV("mintime", pindexPrev->ComputeMedianTime() + 1);
    result.pushKV("mutable", aMutable);
    result.pushKV("noncerange", "00000000ffffffff");
    result.pushKV("sigoplimit", static_cast<int64_t>(fLarge ? MAX_BLOCK_SIGOPS_LARGE : MAX_BLOCK_SIGOPS_LEGACY));
    result.pushKV("sizelimit", static_cast<int64_t>(fLarge ? MAX_BLOCK_SIZE_LARGE : MAX_BLOCK_SIZE_LEGACY));
    result.pushKV("curtime", block.GetBlockTime());
    // Padded to eight digits, so leading zeros of the compact value are kept.
    result.pushKV("bits", FormatToString("%08x", block.nBits));
    result.pushKV("height", static_cast<int64_t>(pindexPrev->nHeight) + 1);
    UniValue masternodeObj(UniValue::VOBJ);
    CTxOut emptyOut;
    // An empty output marks a block that owes no masternode payment; the member is then an empty
    // object, not one with a zero amount.
    if (block.txoutMasternodePayee != emptyOut) masternodeObj = PayeeToJSON(block.txoutMasternodePayee);
    result.pushKV("masternode", masternodeObj);
    result.pushKV("masternode_payments_started", pindexPrev->nHeight >= consensus.nMnPaymentsStartHeight);
    result.pushKV("masternode_payments_enforced", g_sporkManager.IsSporkActive(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT));
    UniValue superblockArr(UniValue::VARR);
    // The array is empty when the block has no superblock payees, so clients find the member in
    // each reply.
    for (const CTxOut& out : block.voutSuperblockPayees) superblockArr.push_back(PayeeToJSON(out));
    result.pushKV("superblock", superblockArr);
    result.pushKV("superblocks_started", pindexPrev->nHeight >= consensus.nSuperblockStartHeight);
    result.pushKV("superblocks_enabled", g_sporkManager.IsSporkActive(SPORK_9_SUPERBLOCKS_ENABLED));
    return result;
}

// Never returns: the help text leaves as an exception. The four estimate commands can therefore
// call it as a plain statement and go on as if the parameter count were right.
static UniValue FeeEstimateHelp(const std::string& usage, const std::string& text)
{
    throw std::runtime_error(usage + "\n\n" + text + "\n\nArguments:\n1. nblocks     (numeric)\n\nExamples:\n" +
                             FormatCliHelpExample(usage.substr(0, usage.find(' ')), "6"));
}

UniValue estimatefee(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        FeeEstimateHelp("estimatefee nblocks",
                        "Estimates the approximate fee per kilobyte needed for a transaction to begin\n"
                        "confirmation within nblocks blocks.\n"
                        "Result: n (numeric) estimated fee-per-kilobyte; -1 when not enough transactions and blocks\n"
                        "have been observed to make an estimate.");
    CheckRPCParamTypes(params, {UniValue::VNUM});
    int nBlocks = params[0].get_int();
    // A target of zero or a negative one is treated as the next block instead of being refused.
    if (nBlocks < 1) nBlocks = 1;
    const CFeePerKb rate = g_txMemPool.FeeEstimate(nBlocks);
    // A zero rate means the pool has no estimate. It is turned into -1 so that a client does not
    // take it for "no fee needed".
    if (rate == CFeePerKb(0)) return -1.0;
    // The fee for 1000 bytes is the rate per kilobyte, written as a coin amount.
    return FormatAmountValue(rate.FeeForSize(1000));
}

UniValue estimatepriority(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        FeeEstimateHelp("estimatepriority nblocks",
                        "Estimates the approximate priority a zero-fee transaction needs to begin\n"
                        "confirmation within nblocks blocks.\n"
                        "Result: n (numeric) estimated priority; -1 when not enough transactions and blocks\n"
                        "have been observed to make an estimate.");
    CheckRPCParamTypes(params, {UniValue::VNUM});
    int nBlocks = params[0].get_int();
    // The same floor as in estimatefee, so both commands treat a target below 1 alike.
    if (nBlocks < 1) nBlocks = 1;
    // The number goes out as the pool gives it, with no conversion to a coin amount, because a
    // priority is not money.
    return g_txMemPool.PriorityEstimate(nBlocks);
}

UniValue estimatesmartfee(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        FeeEstimateHelp("estimatesmartfee nblocks",
                        "Estimates the approximate fee per kilobyte needed for a transaction to begin\n"
                        "confirmation within nblocks blocks if possible and returns the number of blocks\n"
                        "for which the estimate is valid.\n"
                        "Result: {\"feerate\": x.x, \"blocks\": n}; a negative feerate means not enough data.");
    CheckRPCParamTypes(params, {UniValue::VNUM});
    // Handed on as it is, without the floor of 1 that estimatefee applies.
    const int nBlocks = params[0].get_int();
    // Filled by the pool with the target its estimate is for, which may differ from the one asked;
    // it is returned as "blocks".
    int answerFound = 0;
    const CFeePerKb rate = g_txMemPool.SmartFeeEstimate(nBlocks, &answerFound);
    UniValue result(UniValue::VOBJ);
    // The missing estimate is wrapped in a UniValue so that both arms of the choice have the same
    // type. As in estimatefee, zero from the pool becomes -1.
    result.pushKV("feerate", rate == CFeePerKb(0) ? UniValue(-1.0) : FormatAmountValue(rate.FeeForSize(1000)));
    result.pushKV("blocks", answerFound);
    return result;
}

UniValue estimatesmartpriority(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        FeeEstimateHelp("estimatesmartpriority nblocks",
                        "Estimates the approximate priority a zero-fee transaction needs to begin\n"
                        "confirmation within nblocks blocks if possible and returns the number of blocks\n"
                        "for which the estimate is valid.\n"
                        "Result: {\"priority\": x.x, \"blocks\": n}; a negative priority means not enough data.");
    CheckRPCParamTypes(params, {UniValue::VNUM});
    const int nBlocks = params[0].get_int();
    int answerFound = 0;
    // Passed through unchanged, where estimatesmartfee replaces a zero rate. The target that was
    // answered comes back in answerFound in the same way.
    const double priority = g_txMemPool.SmartPriorityEstimate(nBlocks, &answerFound);
    UniValue result(UniValue::VOBJ);
    result.pushKV("priority", priority);
    result.pushKV("blocks", answerFound);
    return result;
}
