/*
 * Answers the RPC commands that report on the block chain, the unspent outputs and the mempool,
 * and those that re-check the chain or change a block's validity. A command throws its help text
 * when help is asked for or the argument count is wrong, then reads its arguments, finds its block
 * or coins and hands them to a ToJSON helper. Chain data hangs on g_chainLock, so the helpers that
 * read chainActive expect their caller to hold it. getblock is built differently: it copies what
 * depends on the chain into a BlockChainPlace under the lock, then reads and formats the block
 * after letting go. The state kept here between calls is a small cache of block txids and the two
 * defaults of verifychain.
 */
#include <rpc/blockchain.h>

#include <consensus/chainparams.h>
#include <consensus/checkpoints.h>
#include <consensus/validation.h>
#include <consensus/versionbits.h>
#include <mempool/txmempool.h>
#include <node/activation.h>
#include <node/blockstorage.h>
#include <node/disconnect.h>
#include <node/flush.h>
#include <node/indexqueries.h>
#include <node/txverify.h>
#include <node/verifydb.h>
#include <primitives/block.h>
#include <primitives/blockbytes.h>
#include <primitives/streams.h>
#include <rpc/blocktxids.h>
#include <rpc/commands.h>
#include <rpc/rawtransaction.h>
#include <rpc/server.h>
#include <script/core_io.h>
#include <storage/coinentry.h>
#include <storage/coins.h>
#include <util/strencodings.h>
#include <util/tinyformat.h>
#include <util/time.h>
#include <util/warnings.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

namespace {

// The tip itself counts as one confirmation: with the tip at height 100, a block at 98 gives 100 -
// 98 + 1 = 3. A block off the active chain gives -1, whatever its height, so callers can tell a
// stale block from a fresh one.
int Confirmations(const CBlockIndex* pindex) REQUIRES(g_chainLock)
{
    return chainActive.HasBlock(pindex) ? chainActive.Height() - pindex->nHeight + 1 : -1;
}

// Adds up the serialized length field by field instead of writing the block out. The sum has to
// follow the transaction format exactly: a field added to serialization but not here would make
// BlockToJSON report another size than getblock, which uses the stored bytes. A transaction with
// one input with an empty script and one output with a 25-byte script, without fork fields, adds 4
// + 1 + 41 + 1 + 34 + 4 = 85.
uint64_t CountBlockSize(const CBlock& block)
{
    // The header has a fixed size; the transaction count before the list is a compact size, one
    // byte up to 252 and longer from there.
    uint64_t size = CBlockHead::SERIALIZED_SIZE + GetCompactSizeLength(block.vtx.size());
    for (const CTransaction& tx : block.vtx) {
        size += 4 + GetCompactSizeLength(tx.vin.size());
        // The 36 bytes are the spent outpoint, a 32-byte hash and a 4-byte index; the last 4 are
        // the sequence number. The script is counted with its own length prefix.
        for (const CTxIn& in : tx.vin) size += 36 + GetCompactSizeLength(in.scriptSig.size()) + in.scriptSig.size() + 4;
        size += GetCompactSizeLength(tx.vout.size());
        for (const CTxOut& out : tx.vout) {
            size += 8 + GetCompactSizeLength(out.scriptPubKey.size()) + out.scriptPubKey.size();
            // The extra output fields exist only for some transaction versions, so the test is on
            // the transaction and not on the output: 8 bytes for the unlock height, then the
            // reserve with its length prefix. Such an output with an empty reserve still grows by
            // 9 bytes.
            if (TxVersionHasForkFields(tx.nVersion)) size += 8 + GetCompactSizeLength(out.vReserve.size()) + out.vReserve.size();
        }
        // The lock time closes the transaction.
        size += 4;
    }
    return size;
}

int32_t ReadInt32Param(const UniValue& value)
{
    // get_int throws for a non-integer or a value outside 32 bits; the dispatcher reports it as -1.
    return value.get_int();
}

// get_bool throws for anything but a JSON boolean, so the number 1 or the string "true" is refused
// and not converted.
bool ReadBoolParam(const UniValue& value)
{
    return value.get_bool();
}

// Turns a hash into an index entry that is never null, so callers use the result without a test.
// The map is searched with find because operator[] would add an empty entry for an unknown hash.
// The entry may lie on any branch: being found does not mean being on the active chain.
CBlockIndex* LookupBlockOrThrow(const uint256& hash) REQUIRES(g_chainLock)
{
    auto it = mapBlockIndex.find(hash);
    // A key with a null entry counts as not found, the same as a missing key.
    if (it == mapBlockIndex.end() || !it->second)
        throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Block not found");
    return it->second;
}

// Counts the blocks of at least nVersion among the last nMajorityWindowBlocks, walking back from
// pindex with pindex itself included. A null pindex gives found = 0, and a chain shorter than the
// window is counted down to its first block while "window" still shows the full size. With a
// window of 1000 and nRequired of 750, 749 matching blocks give status false and 750 give true.
UniValue SoftForkMajorityToJSON(int nVersion, const CBlockIndex* pindex, int nRequired, const ConsensusParams& params)
{
    int nFound = 0;
    const CBlockIndex* pstart = pindex;
    for (int i = 0; i < params.nMajorityWindowBlocks && pstart != nullptr; i++) {
        // Higher versions count too, so a version 4 block adds to the tallies for 2, 3 and 4
        // alike.
        if (pstart->nVersion >= nVersion) ++nFound;
        pstart = pstart->pprev;
    }
    UniValue rv(UniValue::VOBJ);
    rv.pushKV("status", nFound >= nRequired);
    rv.pushKV("found", nFound);
    rv.pushKV("required", nRequired);
    rv.pushKV("window", params.nMajorityWindowBlocks);
    return rv;
}

// Both parts count the same window from the same block, so their "found" values agree; only the
// required number differs, the lower or higher bar deciding each status.
UniValue SoftForkToJSON(const std::string& name, int nVersion, const CBlockIndex* pindex, const ConsensusParams& params)
{
    UniValue rv(UniValue::VOBJ);
    rv.pushKV("id", name);
    rv.pushKV("version", nVersion);
    rv.pushKV("enforce", SoftForkMajorityToJSON(nVersion, pindex, params.nMajorityEnforceUpgrade, params));
    rv.pushKV("reject", SoftForkMajorityToJSON(nVersion, pindex, params.nMajorityRejectOutdated, params));
    return rv;
}

// The state is the one at the active chain's tip, which is why the caller must hold the chain
// lock, whereas SoftForkToJSON works from the entry it is given.
UniValue DeploymentToJSON(const ConsensusParams& params, DeploymentPos pos) REQUIRES(g_chainLock)
{
    UniValue rv(UniValue::VOBJ);
    // One name for the deployment wherever it shows: the chain parameters' own.
    rv.pushKV("id", VersionBitsDeploymentInfo[pos].name);
    // There is no default case: a new threshold state needs its own case here, or the object goes
    // out without a "status".
    switch (GetDeploymentStateAtTip(params, pos)) {
    case THRESHOLD_DEFINED: rv.pushKV("status", "defined"); break;
    case THRESHOLD_STARTED: rv.pushKV("status", "started"); break;
    case THRESHOLD_LOCKED_IN: rv.pushKV("status", "locked_in"); break;
    case THRESHOLD_ACTIVE: rv.pushKV("status", "active"); break;
    case THRESHOLD_FAILED: rv.pushKV("status", "failed"); break;
    }
    return rv;
}

} // namespace

// Gives the minimum-difficulty target divided by the target that nBits encodes. The compact form
// is a one-byte exponent over a three-byte mantissa, and 0x1d00ffff is the unit: mantissa 65535
// and exponent 29 give exactly 1.0. For 0x1b0404cb the mantissa is 263371, so 65535 / 263371 is
// about 0.2488, and two steps of 256 bring it to about 16307.42.
double DifficultyFromBits(uint32_t nBits)
{
    const uint32_t mantissa = nBits & 0x00FFFFFF;
    // A zero mantissa encodes a zero target: no finite multiple of the minimum describes it.
    if (mantissa == 0) return 0.0;
    int nShift = (nBits >> 24) & 0xFF;
    double dDiff = 65535.0 / static_cast<double>(mantissa);
    // Each exponent step below 29 makes the target 256 times smaller and so the difficulty 256
    // times larger. At most one of the two loops runs.
    while (nShift < 29) {
        dDiff *= 256.0;
        nShift++;
    }
    // Above 29 the target is easier than the unit and the result falls below 1: 0x207fffff has
    // exponent 32 and is divided three times, ending near 4.66e-10.
    while (nShift > 29) {
        dDiff /= 256.0;
        nShift--;
    }
    return std::isfinite(dDiff) ? dDiff : 0.0;
}

// A null pindex stands for the tip, and an empty chain answers 1.0, the minimum. The thread-safety
// analysis is off because the lock is needed only in the null case; with an entry given, just its
// nBits is read, so no lock is required here.
double GetBlockDifficulty(const CBlockIndex* pindex) NO_THREAD_SAFETY_ANALYSIS
{
    if (pindex == nullptr) {
        // Callers that pass no entry hold the chain lock.
        pindex = chainActive.Tip();
        if (pindex == nullptr) return 1.0;
    }
    return DifficultyFromBits(pindex->nBits);
}

// Rebuilds the header from the index entry alone, without reading the block file, so it also works
// for a block whose data is absent. The previous hash is not a field of its own in the entry but
// comes from the parent's.
std::string BlockHeaderHexFromIndex(const CBlockIndex* pindex)
{
    CBlockHead header;
    header.nVersion = pindex->nVersion;
    // The genesis block has no parent; its hashPrevBlock stays as CBlockHead initialises it.
    if (pindex->pprev) header.hashPrevBlock = pindex->pprev->GetBlockHash();
    header.hashMerkleRoot = pindex->hashMerkleRoot;
    header.nTime = pindex->nTime;
    header.nBits = pindex->nBits;
    header.nNonce = pindex->nNonce;
    CDataStream ss(SER_NETWORK, TX_PROTOCOL_VERSION);
    ss << header;
    return ToHex(ss.begin(), ss.end());
}

// Needs g_chainLock held by the caller, because the confirmations and the next block are read from
// the active chain. The fields should stay in step with BlockChainPlaceOf and BlockFieldsToJSON,
// which produce the same values for a whole block.
UniValue BlockHeaderToJSON(const CBlockIndex* pindex)
{
    UniValue result(UniValue::VOBJ);
    result.pushKV("hash", pindex->GetBlockHash().ToHex());
    result.pushKV("confirmations", Confirmations(pindex));
    result.pushKV("height", pindex->nHeight);
    result.pushKV("version", pindex->nVersion);
    result.pushKV("merkleroot", pindex->hashMerkleRoot.ToHex());
    result.pushKV("time", int64_t(pindex->nTime));
    result.pushKV("mediantime", pindex->ComputeMedianTime());
    // The nonce uses all 32 bits; widening it to an unsigned 64-bit value keeps a high one from
    // turning negative in the JSON.
    result.pushKV("nonce", uint64_t(pindex->nNonce));
    result.pushKV("bits", FormatToString("%08x", pindex->nBits));
    result.pushKV("difficulty", GetBlockDifficulty(pindex));
    result.pushKV("chainwork", pindex->nChainWork.ToHex());
    // These two keys are left out, not set to null, when there is no such block: the genesis block
    // has no previous one, while the tip and blocks off the active chain have no next one.
    if (pindex->pprev) result.pushKV("previousblockhash", pindex->pprev->GetBlockHash().ToHex());
    if (const CBlockIndex* pnext = chainActive.Next(pindex)) result.pushKV("nextblockhash", pnext->GetBlockHash().ToHex());
    return result;
}

// Copies by value whatever depends on the chain or the index, so the caller can drop g_chainLock
// and still build a consistent answer. The lock must be held during the call. Confirmations and
// the next hash are a snapshot: a block connected afterwards does not change them.
BlockChainPlace BlockChainPlaceOf(const CBlockIndex* pindex)
{
    BlockChainPlace place;
    place.confirmations = Confirmations(pindex);
    place.height = pindex->nHeight;
    place.medianTime = pindex->ComputeMedianTime();
    place.difficulty = GetBlockDifficulty(pindex);
    place.chainWork = pindex->nChainWork.ToHex();
    // A missing neighbour leaves its string empty, which BlockFieldsToJSON reads as "omit the
    // key".
    if (pindex->pprev) place.previousHash = pindex->pprev->GetBlockHash().ToHex();
    if (const CBlockIndex* pnext = chainActive.Next(pindex)) place.nextHash = pnext->GetBlockHash().ToHex();
    return place;
}

namespace {
/** The verbose form of a block around its transaction list, however the block was read. */
UniValue BlockFieldsToJSON(const CBlockHead& header, size_t size, UniValue&& txs, const BlockChainPlace& place)
{
    UniValue result(UniValue::VOBJ);
    result.pushKV("hash", header.GetHash().ToHex());
    result.pushKV("confirmations", place.confirmations);
    result.pushKV("size", static_cast<uint64_t>(size));
    result.pushKV("height", place.height);
    result.pushKV("version", header.nVersion);
    result.pushKV("merkleroot", header.hashMerkleRoot.ToHex());
    PushMovedKV(result, "tx", std::move(txs));
    result.pushKV("time", header.GetBlockTime());
    result.pushKV("mediantime", place.medianTime);
    result.pushKV("nonce", uint64_t(header.nNonce));
    result.pushKV("bits", FormatToString("%08x", header.nBits));
    result.pushKV("difficulty", place.difficulty);
    result.pushKV("chainwork", place.chainWork);
    if (!place.previousHash.empty()) result.pushKV("previousblockhash", place.previousHash);
    if (!place.nextHash.empty()) result.pushKV("nextblockhash", place.nextHash);
    return result;
}
} // namespace

// Serves callers that already hold a decoded block. With fTxDetails each transaction becomes a
// full object, otherwise just its txid as text, which is the form getblock gives. The place must
// have been taken for this same block, as nothing here compares the two.
UniValue BlockToJSON(const CBlock& block, const BlockChainPlace& place, bool fTxDetails)
{
    UniValue txs(UniValue::VARR);
    txs.reserve(block.vtx.size());
    for (const CTransaction& tx : block.vtx) {
        if (fTxDetails) {
            UniValue objTx(UniValue::VOBJ);
            TransactionToJSON(tx, uint256(), objTx);
            PushMovedValue(txs, std::move(objTx));
        } else {
            PushMovedValue(txs, TextValue(tx.GetHash().ToHex()));
        }
    }
    return BlockFieldsToJSON(block, CountBlockSize(block), std::move(txs), place);
}

// Takes no lock itself and asks the pool for each figure separately, so the numbers may come from
// slightly different moments while transactions arrive.
UniValue MempoolInfoToJSON()
{
    UniValue ret(UniValue::VOBJ);
    ret.pushKV("size", uint64_t(g_txMemPool.Size()));
    ret.pushKV("bytes", g_txMemPool.GetTotalTxSize());
    ret.pushKV("usage", uint64_t(g_txMemPool.GetMemoryUsage()));
    // The setting is in units of 1,000,000 bytes, so 300 is reported as 300000000.
    const int64_t maxMempool = g_txMemPool.GetSettings().nMaxSizeMB * 1000000;
    ret.pushKV("maxmempool", maxMempool);
    // A negative limit is raised to 0 before the cast, since as a size_t it would become an
    // enormous limit. The rate is priced for 1000 bytes, which makes the reported figure a fee per
    // 1000 bytes.
    ret.pushKV("mempoolminfee", FormatAmountValue(g_txMemPool.GetMinFeeRate(static_cast<size_t>(std::max<int64_t>(maxMempool, 0))).FeeForSize(1000)));
    return ret;
}

// The plain form is an array of txids; the verbose one is an object keyed by txid, holding
// poolLock for the whole walk so that no entry is added or removed between the first and the last.
// On a large pool this keeps other users of the pool waiting.
UniValue MempoolToJSON(bool fVerbose) NO_THREAD_SAFETY_ANALYSIS
{
    if (!fVerbose) {
        std::vector<uint256> vtxid;
        g_txMemPool.ListTxHashes(vtxid);
        UniValue a(UniValue::VARR);
        for (const uint256& hash : vtxid) a.push_back(hash.ToHex());
        return a;
    }

    // The active chain's height is read without the chain lock, as a snapshot for the priorities.
    const int nChainHeight = chainActive.Height();
    LockGuard<RecursiveMutex> lock(g_txMemPool.poolLock);
    UniValue o(UniValue::VOBJ);
    for (const CTxPoolEntry& e : g_txMemPool.mapTx) {
        const uint256& hash = e.GetTxid();
        UniValue info(UniValue::VOBJ);
        info.pushKV("size", e.GetTxSize());
        info.pushKV("fee", FormatAmountValue(e.GetFee()));
        info.pushKV("modifiedfee", FormatAmountValue(e.GetModifiedFee()));
        info.pushKV("time", e.GetTime());
        info.pushKV("height", uint64_t(e.GetHeight()));
        // The two priorities differ only in the height they are worked out for: the height at
        // which the transaction entered the pool, and the chain height read above.
        info.pushKV("startingpriority", e.GetPriorityAtHeight(e.GetHeight()));
        // An empty chain has height -1, which as a uint32_t would be 4294967295; raising it to 0
        // first avoids a meaningless priority.
        info.pushKV("currentpriority", e.GetPriorityAtHeight(static_cast<uint32_t>(std::max(nChainHeight, 0))));
        info.pushKV("descendantcount", e.GetCountWithDescendants());
        info.pushKV("descendantsize", e.GetSizeWithDescendants());
        // Unlike "fee" and "modifiedfee", this value does not pass through FormatAmountValue, so a
        // client must not read the three in the same unit.
        info.pushKV("descendantfees", e.GetModFeesWithDescendants());
        // A set, because several inputs may spend outputs of one parent, which is to be listed
        // once. It also puts the ids in sorted order.
        std::set<std::string> setDepends;
        for (const CTxIn& txin : e.GetTx().vin) {
            // Only parents still in the pool are dependencies; an input spending a confirmed
            // output adds nothing.
            if (g_txMemPool.HasTransaction(txin.prevout.hash)) setDepends.insert(txin.prevout.hash.ToHex());
        }
        UniValue depends(UniValue::VARR);
        for (const std::string& dep : setDepends) depends.push_back(dep);
        info.pushKV("depends", depends);
        o.pushKV(hash.ToHex(), info);
    }
    return o;
}

// The caller must have checked that output n exists and is unspent, as gettxout does with
// IsAvailable; here vout is indexed without a test.
UniValue CoinsOutputToJSON(const CCoinsEntry& coins, uint32_t n, const CBlockIndex* pindexBest)
{
    const CTxOut& out = coins.vout[n];
    UniValue ret(UniValue::VOBJ);
    ret.pushKV("bestblock", pindexBest ? pindexBest->GetBlockHash().ToHex() : uint256().ToHex());
    // Coins from a pool transaction carry a marker in place of a height, so they are tested before
    // any arithmetic and get 0. Otherwise the count includes the containing block: best height 100
    // and coin height 98 give 3.
    if (coins.nTxHeight == MEMPOOL_COINS_HEIGHT)
        ret.pushKV("confirmations", 0);
    else
        ret.pushKV("confirmations", int64_t(pindexBest ? pindexBest->nHeight : -1) - coins.nTxHeight + 1);
    ret.pushKV("value", FormatAmountValue(out.nValue));
    // These keys appear only when the transaction's version carries the fields, so a client must
    // allow for their absence.
    if (TxVersionHasForkFields(coins.nTxVersion)) {
        ret.pushKV("unlockedHeight", int64_t(out.nUnlockedHeight));
        ret.pushKV("reserve", ToHex(out.vReserve));
    }
    UniValue o(UniValue::VOBJ);
    ScriptToJson(out.scriptPubKey, o, true);
    ret.pushKV("scriptPubKey", o);
    ret.pushKV("version", coins.nTxVersion);
    ret.pushKV("coinbase", coins.fCoinbaseTx);
    return ret;
}

// ---- Commands ------------------------------------------------------------------------------

UniValue getblockcount(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error("getblockcount\n"
                                 "\nReturns the number of blocks in the longest block chain.\n"
                                 "\nResult:\n"
                                 "n    (numeric) The current block count\n"
                                 "\nExamples:\n" +
                                 FormatCliHelpExample("getblockcount", "") + FormatRpcHelpExample("getblockcount", ""));
    LockGuard<RecursiveMutex> lock(g_chainLock);
    return chainActive.Height();
}

UniValue getbestblockhash(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error("getbestblockhash\n"
                                 "\nReturns the hash of the best (tip) block in the longest block chain.\n"
                                 "\nResult:\n"
                                 "\"hex\"      (string) the block hash hex encoded\n"
                                 "\nExamples:\n" +
                                 FormatCliHelpExample("getbestblockhash", "") + FormatRpcHelpExample("getbestblockhash", ""));
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const CBlockIndex* tip = chainActive.Tip();
    // With no tip the answer is the hex of a default hash, not an error, so callers get a string
    // of the usual length either way.
    return tip ? tip->GetBlockHash().ToHex() : uint256().ToHex();
}

UniValue getdifficulty(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error("getdifficulty\n"
                                 "\nReturns the proof-of-work difficulty as a multiple of the minimum difficulty.\n"
                                 "\nResult:\n"
                                 "n.nnn       (numeric) the proof-of-work difficulty as a multiple of the minimum difficulty.\n"
                                 "\nExamples:\n" +
                                 FormatCliHelpExample("getdifficulty", "") + FormatRpcHelpExample("getdifficulty", ""));
    LockGuard<RecursiveMutex> lock(g_chainLock);
    // Without an argument the tip is used, which is the case in which the lock taken above is
    // required.
    return GetBlockDifficulty();
}

UniValue getblockhash(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error("getblockhash index\n"
                                 "\nReturns hash of block in best-block-chain at index provided.\n"
                                 "\nArguments:\n"
                                 "1. index         (numeric, required) The block index\n"
                                 "\nResult:\n"
                                 "\"hash\"         (string) The block hash\n"
                                 "\nExamples:\n" +
                                 FormatCliHelpExample("getblockhash", "1000") + FormatRpcHelpExample("getblockhash", "1000"));
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const int nHeight = ReadInt32Param(params[0]);
    // This test must come before the lookup below, whose result is used without a null check. With
    // the tip at height 2, indexes 0 to 2 pass and 3 is refused; on an empty chain the height is
    // -1, so 0 is refused too.
    if (nHeight < 0 || nHeight > chainActive.Height())
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Block height out of range");
    return chainActive[nHeight]->GetBlockHash().ToHex();
}

UniValue getblockheader(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 1 || params.size() > 2)
        throw std::runtime_error(
            "getblockheader \"hash\" ( verbose )\n"
            "\nIf verbose is false, returns a string that is serialized, hex-encoded data for blockheader 'hash'.\n"
            "If verbose is true, returns an Object with information about blockheader <hash>.\n"
            "\nArguments:\n"
            "1. \"hash\"          (string, required) The block hash\n"
            "2. verbose           (boolean, optional, default=true) true for a json object, false for the hex encoded data\n"
            "\nResult (for verbose = true):\n"
            "{ \"hash\", \"confirmations\", \"height\", \"version\", \"merkleroot\", \"time\", \"mediantime\", \"nonce\",\n"
            "  \"bits\", \"difficulty\", \"chainwork\", \"previousblockhash\", \"nextblockhash\" }\n"
            "\nResult (for verbose=false):\n"
            "\"data\"             (string) A string that is serialized, hex-encoded data for block 'hash'.\n"
            "\nExamples:\n" +
            FormatCliHelpExample("getblockheader", "\"hash\"") + FormatRpcHelpExample("getblockheader", "\"hash\""));
    LockGuard<RecursiveMutex> lock(g_chainLock);
    uint256 hash;
    hash.SetHexString(params[0].get_str());
    const bool fVerbose = params.size() > 1 ? ReadBoolParam(params[1]) : true;
    // A block off the active chain is answered as well; its "confirmations" is then -1.
    const CBlockIndex* pindex = LookupBlockOrThrow(hash);
    if (!fVerbose) return BlockHeaderHexFromIndex(pindex);
    return BlockHeaderToJSON(pindex);
}

// Walks forward along the active chain from the given block, which is itself the first item. The
// walk stops at the count or at the tip, so fewer items than asked for is a normal result. From a
// block off the active chain there is no next block, and the array holds that one header.
UniValue getblockheaders(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 1 || params.size() > 3)
        throw std::runtime_error(
            "getblockheaders \"hash\" ( count verbose )\n"
            "\nReturns an array of items with information about <count> blockheaders starting from <hash>.\n"
            "\nIf verbose is false, each item is a string that is serialized, hex-encoded data for a single blockheader.\n"
            "If verbose is true, each item is an Object with information about a single blockheader.\n"
            "\nArguments:\n"
            "1. \"hash\"          (string, required) The block hash\n"
            "2. count           (numeric, optional, default/max=" + std::to_string(MAX_HEADERS_PER_CALL) + ")\n"
            "3. verbose         (boolean, optional, default=true) true for a json object, false for the hex encoded data\n"
            "\nExamples:\n" +
            FormatCliHelpExample("getblockheaders", "\"hash\" 2000") + FormatRpcHelpExample("getblockheaders", "\"hash\", 2000"));
    LockGuard<RecursiveMutex> lock(g_chainLock);
    uint256 hash;
    hash.SetHexString(params[0].get_str());
    const CBlockIndex* pindex = LookupBlockOrThrow(hash);

    int nCount = MAX_HEADERS_PER_CALL;
    if (params.size() > 1) nCount = ReadInt32Param(params[1]);
    // Zero and negative counts are refused, so the loop below can add an item before it counts
    // down. The limit also bounds how long one call holds the chain lock.
    if (nCount <= 0 || nCount > MAX_HEADERS_PER_CALL)
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Count is out of range");
    const bool fVerbose = params.size() > 2 ? ReadBoolParam(params[2]) : true;

    UniValue arr(UniValue::VARR);
    while (pindex) {
        if (fVerbose)
            arr.push_back(BlockHeaderToJSON(pindex));
        else
            arr.push_back(BlockHeaderHexFromIndex(pindex));
        // Counting down before advancing gives exactly nCount items: with a count of 1 the first
        // header is added, the count reaches 0 and the loop ends.
        if (--nCount <= 0) break;
        pindex = chainActive.Next(pindex);
    }
    return arr;
}

namespace {
// A few blocks: the callers that ask for one block in turn ask for the tip's few.
CBlockTxidCache g_answeredBlockTxids(8);
} // namespace

// Works in three steps: find the block and copy its place under the lock, read the stored bytes
// without it, then answer. The raw form is those bytes as hex. The verbose form needs only the
// header and the txids, which are hashed from the byte ranges of the transactions or taken from
// the cache.
UniValue getblock(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 1 || params.size() > 2)
        throw std::runtime_error(
            "getblock \"hash\" ( verbose )\n"
            "\nIf verbose is false, returns a string that is serialized, hex-encoded data for block 'hash'.\n"
            "If verbose is true, returns an Object with information about block <hash>.\n"
            "\nArguments:\n"
            "1. \"hash\"          (string, required) The block hash\n"
            "2. verbose           (boolean, optional, default=true) true for a json object, false for the hex encoded data\n"
            "\nResult (for verbose = true):\n"
            "{ \"hash\", \"confirmations\", \"size\", \"height\", \"version\", \"merkleroot\", \"tx\", \"time\",\n"
            "  \"mediantime\", \"nonce\", \"bits\", \"difficulty\", \"chainwork\", \"previousblockhash\", \"nextblockhash\" }\n"
            "\nExamples:\n" +
            FormatCliHelpExample("getblock", "\"hash\"") + FormatRpcHelpExample("getblock", "\"hash\""));
    uint256 hash;
    hash.SetHexString(params[0].get_str());
    const bool fVerbose = params.size() > 1 ? ReadBoolParam(params[1]) : true;
    // Only finding the block needs the chain: a large block's read, hashing and text take long
    // enough to hold up block connection and every other caller.
    const CBlockIndex* pindex;
    BlockChainPlace place;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        pindex = LookupBlockOrThrow(hash);
        // nTx above 0 tells that the block's transactions were once here, so missing data means it
        // was pruned. An entry known only by its header has nTx of 0, passes this test and ends in
        // the read error further down.
        if (fHavePruned && !(pindex->nStatus & BLOCK_HAVE_DATA) && pindex->nTx > 0)
            throw BuildJSONRPCError(RPCERR_INTERNAL_ERROR, "Block not available (pruned data)");
        // Must happen inside this scope, since it reads the active chain. The raw form has no use
        // for the place and leaves it unset.
        if (fVerbose) place = BlockChainPlaceOf(pindex);
    }
    // Index entries live as long as the node; the read takes the entry's position under the lock.
    // The stored bytes are the block's serialized form: neither answer builds the block.
    // The read stays on every call: it answers for the block's presence and its stored size.
    CBlockTxidCache::Txids txids = fVerbose ? g_answeredBlockTxids.Find(hash) : nullptr;
    BlockBytes bytes;
    CBlockHead header;
    std::vector<ByteSpan> spans;
    // The transaction ranges are requested only when txids must be computed. With a cached list or
    // the raw form a null pointer is passed and spans stays empty, so nothing past this point may
    // rely on it in those cases.
    if (!ReadBlockBytesFromDisk(bytes, header, fVerbose && !txids ? &spans : nullptr, pindex, Params().GetConsensus()))
        throw BuildJSONRPCError(RPCERR_INTERNAL_ERROR, "Can't read block from disk");

    if (!fVerbose) return PlainTextValue(HexText(bytes.data(), bytes.size()));
    if (!txids) {
        std::vector<uint256> ids;
        ids.reserve(spans.size());
        // The ids are pushed in span order, which is the order of the transactions in the block
        // and so of the "tx" array.
        for (const ByteSpan& span : spans) ids.push_back(TransactionIdAt(bytes.data(), span));
        // The list is made const before it is shared, because after Insert other calls may be
        // reading it at the same time.
        txids = std::make_shared<const std::vector<uint256>>(std::move(ids));
        g_answeredBlockTxids.Insert(hash, txids);
    }
    UniValue txs(UniValue::VARR);
    txs.reserve(txids->size());
    for (const uint256& txid : *txids) PushMovedValue(txs, TextValue(txid.ToHex()));
    return BlockFieldsToJSON(header, bytes.size(), std::move(txs), place);
}

UniValue getblockhashes(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 2)
        throw std::runtime_error("getblockhashes timestamp\n"
                                 "\nReturns array of hashes of blocks within the timestamp range provided.\n"
                                 "\nArguments:\n"
                                 "1. high         (numeric, required) The newer block timestamp\n"
                                 "2. low          (numeric, required) The older block timestamp\n"
                                 "\nResult:\n"
                                 "[ \"hash\", ... ]\n"
                                 "\nExamples:\n" +
                                 FormatCliHelpExample("getblockhashes", "1231614698 1231024505") +
                                 FormatRpcHelpExample("getblockhashes", "1231614698, 1231024505"));
    // Both bounds pass through a signed 32-bit read, so a timestamp above 2147483647 throws before
    // the index is asked.
    const uint32_t high = static_cast<uint32_t>(ReadInt32Param(params[0]));
    const uint32_t low = static_cast<uint32_t>(ReadInt32Param(params[1]));
    std::vector<uint256> hashes;
    // A false return becomes an error; a successful query with no match gives an empty array
    // instead.
    if (!GetBlockHashesByTimestamp(high, low, hashes))
        throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "No information available for block hashes");
    UniValue result(UniValue::VARR);
    for (const uint256& h : hashes) result.push_back(h.ToHex());
    return result;
}

// Holds g_chainLock throughout, so the height, hash, work and fork states all describe one tip. It
// also answers on an empty chain: the fields taken from the tip then fall back to zero values.
UniValue getblockchaininfo(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error(
            "getblockchaininfo\n"
            "Returns an object containing various state info regarding block chain processing.\n"
            "\nResult:\n"
            "{ \"chain\", \"blocks\", \"headers\", \"bestblockhash\", \"difficulty\", \"mediantime\",\n"
            "  \"verificationprogress\", \"chainwork\", \"pruned\", \"softforks\", \"bip9_softforks\", \"pruneheight\",\n"
            "  \"warnings\" }\n"
            "\nExamples:\n" +
            FormatCliHelpExample("getblockchaininfo", "") + FormatRpcHelpExample("getblockchaininfo", ""));
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const CChainParams& chainparams = Params();
    const ConsensusParams& consensus = chainparams.GetConsensus();
    const CBlockIndex* tip = chainActive.Tip();

    UniValue obj(UniValue::VOBJ);
    obj.pushKV("chain", chainparams.NetworkName());
    obj.pushKV("blocks", chainActive.Height());
    // The best header can be ahead of the connected blocks while the node is syncing; -1 means no
    // header is known yet.
    obj.pushKV("headers", pindexBestHeader ? pindexBestHeader->nHeight : -1);
    obj.pushKV("bestblockhash", tip ? tip->GetBlockHash().ToHex() : uint256().ToHex());
    obj.pushKV("difficulty", GetBlockDifficulty());
    obj.pushKV("mediantime", tip ? tip->ComputeMedianTime() : 0);
    // Our networks have no transaction-rate history to weigh by: the headers and the clock say
    // how far the chain is.
    obj.pushKV("verificationprogress",
               tip ? EstimateProgressFromHeaders(tip->nHeight, tip->GetBlockTime(), pindexBestHeader ? pindexBestHeader->nHeight : -1,
                                                 GetTime(), BlockSpacingOf(consensus))
                   : 0.0);
    obj.pushKV("chainwork", tip ? tip->nChainWork.ToHex() : arith_uint256().ToHex());
    obj.pushKV("pruned", g_fPruneEnabled.load());

    UniValue softforks(UniValue::VARR);
    // The number is the block version whose share signals the rule: 2, 3 and 4 for these three.
    softforks.push_back(SoftForkToJSON("bip34", 2, tip, consensus));
    softforks.push_back(SoftForkToJSON("bip66", 3, tip, consensus));
    softforks.push_back(SoftForkToJSON("bip65", 4, tip, consensus));
    UniValue bip9(UniValue::VARR);
    bip9.push_back(DeploymentToJSON(consensus, DEPLOYMENT_CSV));
    bip9.push_back(DeploymentToJSON(consensus, DEPLOYMENT_ZOM0001));
    obj.pushKV("softforks", softforks);
    obj.pushKV("bip9_softforks", bip9);

    // The key is present only with pruning on and a tip to start from.
    if (g_fPruneEnabled && tip) {
        const CBlockIndex* block = tip;
        while (block->pprev && (block->pprev->nStatus & BLOCK_HAVE_DATA)) block = block->pprev;
        obj.pushKV("pruneheight", block->nHeight);
    }
    // Why the chain may not move: a reindex waiting for the clock, a fork, an alert.
    obj.pushKV("warnings", GetWarnings("statusbar"));
    return obj;
}

// A tip is an index entry that no other entry names as its parent. Two passes over the whole block
// index find them, so the time depends on the size of the index and not on the count asked for.
UniValue getchaintips(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() > 2)
        throw std::runtime_error(
            "getchaintips ( count branchlen )\n"
            "Return information about all known tips in the block tree, including the main chain as well as orphaned branches.\n"
            "\nArguments:\n"
            "1. count       (numeric, optional) only show this much of latest tips\n"
            "2. branchlen   (numeric, optional) only show tips that have equal or greater length of branch\n"
            "\nResult:\n"
            "[ { \"height\", \"hash\", \"difficulty\", \"chainwork\", \"branchlen\", \"status\" }, ... ]\n"
            "Possible values for status: \"invalid\", \"headers-only\", \"valid-headers\", \"valid-fork\", \"active\"\n"
            "\nExamples:\n" +
            FormatCliHelpExample("getchaintips", "") + FormatRpcHelpExample("getchaintips", ""));
    LockGuard<RecursiveMutex> lock(g_chainLock);

    // Highest first, so that "count" keeps the tips nearest the top. The pointer breaks ties: a
    // set drops elements that compare equal, and without it two tips at the same height would
    // leave only one. The order among equal heights therefore means nothing.
    struct HeightOrder {
        bool operator()(const CBlockIndex* a, const CBlockIndex* b) const
        {
            if (a->nHeight != b->nHeight) return a->nHeight > b->nHeight;
            return a < b;
        }
    };
    std::set<const CBlockIndex*, HeightOrder> setTips;
    std::set<const CBlockIndex*> setParents;
    for (const auto& item : mapBlockIndex) {
        if (item.second && item.second->pprev) setParents.insert(item.second->pprev);
    }
    for (const auto& item : mapBlockIndex) {
        if (item.second && !setParents.count(item.second)) setTips.insert(item.second);
    }
    // The active tip can have children, such as headers whose blocks have not arrived, and would
    // then have been passed over as a parent. Adding it again when it is already there changes
    // nothing.
    if (chainActive.Tip()) setTips.insert(chainActive.Tip());

    int nCount = std::numeric_limits<int>::max();
    // No branch is shorter than 0, so -1 lets all of them through when no length is given.
    int nBranchMin = -1;
    if (params.size() >= 1) nCount = ReadInt32Param(params[0]);
    if (params.size() == 2) nBranchMin = ReadInt32Param(params[1]);

    UniValue res(UniValue::VARR);
    for (const CBlockIndex* block : setTips) {
        const CBlockIndex* fork = chainActive.FindForkPoint(block);
        // Counts the blocks past the fork with the active chain: a tip at 103 that forks at 100
        // gives 3, and the active tip gives 0. Without a common block the -1 makes it the full
        // length, height + 1.
        const int branchLen = block->nHeight - (fork ? fork->nHeight : -1);
        // Short branches are skipped before the count is touched, so they do not use it up: a
        // count of 2 means two tips that pass the length test.
        if (branchLen < nBranchMin) continue;
        // Tested before it is counted down: the smallest count would overflow.
        if (nCount < 1) break;
        --nCount;

        UniValue obj(UniValue::VOBJ);
        obj.pushKV("height", block->nHeight);
        obj.pushKV("hash", block->GetBlockHash().ToHex());
        obj.pushKV("difficulty", GetBlockDifficulty(block));
        obj.pushKV("chainwork", block->nChainWork.ToHex());
        obj.pushKV("branchlen", branchLen);
        std::string status;
        // The order decides the answer. The active chain comes first; a failed mark outranks
        // missing data, so an invalid branch without its blocks is "invalid" and not
        // "headers-only". The stronger validity level is tested before the weaker, because a block
        // that reached script checks also satisfies the linked level.
        if (chainActive.HasBlock(block))
            status = "active";
        else if (block->nStatus & BLOCK_FAILED_MASK)
            status = "invalid";
        else if (block->nChainTx == 0)
            status = "headers-only";
        else if (block->IsValidUpTo(BLOCK_VALID_SCRIPTS_CHECKED))
            status = "valid-fork";
        else if (block->IsValidUpTo(BLOCK_VALID_LINKED))
            status = "valid-headers";
        else
            status = "unknown";
        obj.pushKV("status", status);
        res.push_back(obj);
    }
    return res;
}

// An empty object is the answer both when there is no coin cache and when the walk fails; neither
// raises an error.
UniValue gettxoutsetinfo(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error(
            "gettxoutsetinfo\n"
            "\nReturns statistics about the unspent transaction output set.\n"
            "Note this call may take some time.\n"
            "\nResult:\n"
            "{ \"height\", \"bestblock\", \"transactions\", \"txouts\", \"bytes_serialized\", \"hash_serialized\", \"total_amount\" }\n"
            "\nExamples:\n" +
            FormatCliHelpExample("gettxoutsetinfo", "") + FormatRpcHelpExample("gettxoutsetinfo", ""));
    UniValue ret(UniValue::VOBJ);
    // The statistics come from the database, so coins that are still only in the cache must be
    // written first or they would be missing from the totals.
    FlushChainStateAlways();
    CCoinsViewStats stats;
    bool fOk;
    {
        // The tip cache is not thread-safe; the walk below it runs on the database.
        LockGuard<RecursiveMutex> lock(g_chainLock);
        if (!g_pChainStateCache) return ret;
    }
    fOk = g_pChainStateCache->GetStats(stats);
    if (fOk) {
        ret.pushKV("height", int64_t(stats.nHeight));
        ret.pushKV("bestblock", stats.hashBlock.ToHex());
        ret.pushKV("transactions", stats.nTransactions);
        ret.pushKV("txouts", stats.nTransactionOutputs);
        ret.pushKV("bytes_serialized", stats.nSerializedSize);
        ret.pushKV("hash_serialized", stats.hashSerialized.ToHex());
        ret.pushKV("total_amount", FormatAmountValue(stats.nTotalAmount));
    }
    return ret;
}

// A null result covers several cases alike: unknown transaction, output number out of range,
// output already spent, or no coin cache. The chain lock is held to the end because the coins, the
// best block and the index entry must belong together.
UniValue gettxout(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 2 || params.size() > 3)
        throw std::runtime_error(
            "gettxout \"txid\" n ( includemempool )\n"
            "\nReturns details about an unspent transaction output.\n"
            "\nArguments:\n"
            "1. \"txid\"       (string, required) The transaction id\n"
            "2. n              (numeric, required) vout value\n"
            "3. includemempool  (boolean, optional) Whether to include the mempool\n"
            "\nResult:\n"
            "{ \"bestblock\", \"confirmations\", \"value\", \"unlockedHeight\", \"reserve\", \"scriptPubKey\", \"version\", \"coinbase\" }\n"
            "\nExamples:\n" +
            FormatCliHelpExample("gettxout", "\"txid\" 1") + FormatRpcHelpExample("gettxout", "\"txid\", 1"));
    LockGuard<RecursiveMutex> lock(g_chainLock);
    uint256 hash;
    hash.SetHexString(params[0].get_str());
    const int n = ReadInt32Param(params[1]);
    const bool fMempool = params.size() > 2 ? ReadBoolParam(params[2]) : true;
    if (!g_pChainStateCache) return NullUniValue;

    CCoinsEntry coins;
    if (fMempool) {
        // The pool lock is taken after the chain lock; code that needs both must keep this order
        // or two threads can deadlock. It spans the read and the pruning so that both see the same
        // pool.
        LockGuard<RecursiveMutex> poolLock(g_txMemPool.poolLock);
        // Lays the pool over the coin cache, so outputs of unconfirmed transactions are found too;
        // they are reported with 0 confirmations.
        CCoinsViewMemPool view(g_pChainStateCache, g_txMemPool);
        if (!view.ReadCoins(hash, coins)) return NullUniValue;
        // Takes out the outputs that pool transactions already spend. An output with a pending
        // spend is thus null here, yet still shown when includemempool is false.
        g_txMemPool.PruneSpentOutputs(hash, coins);
    } else if (!g_pChainStateCache->ReadCoins(hash, coins)) {
        return NullUniValue;
    }
    // The negative case is tested before the cast, which would turn -1 into a huge index.
    // CoinsOutputToJSON relies on this line for its own indexing.
    if (n < 0 || !coins.IsAvailable(static_cast<size_t>(n))) return NullUniValue;

    const CBlockIndex* pindexBest = nullptr;
    auto it = mapBlockIndex.find(g_pChainStateCache->GetBestBlock());
    if (it != mapBlockIndex.end()) pindexBest = it->second;
    return CoinsOutputToJSON(coins, static_cast<uint32_t>(n), pindexBest);
}

namespace {
// Atomic because verifychain reads them before it takes any lock.
std::atomic<int> g_nVerifyChainLevel{DEFAULT_CHECKLEVEL};
std::atomic<int> g_nVerifyChainDepth{DEFAULT_CHECKBLOCKS};
} // namespace

// The values are stored as given. They apply from the next verifychain call on, both as its
// defaults and as the figures in its help text.
void SetVerifyChainDefaults(int nCheckLevel, int nCheckDepth)
{
    g_nVerifyChainLevel = nCheckLevel;
    g_nVerifyChainDepth = nCheckDepth;
}

UniValue verifychain(const UniValue& params, bool fHelp)
{
    // Copied once, so the defaults shown in the help and those used for the check are the same
    // within one call, even if they are changed meanwhile.
    const int nCheckLevel = g_nVerifyChainLevel;
    const int nCheckDepth = g_nVerifyChainDepth;
    if (fHelp || params.size() > 2)
        throw std::runtime_error(FormatToString(
            "verifychain ( checklevel numblocks )\n"
            "\nVerifies blockchain database.\n"
            "\nArguments:\n"
            "1. checklevel   (numeric, optional, 0-4, default=%d) How thorough the block verification is.\n"
            "2. numblocks    (numeric, optional, default=%d, 0=all) The number of blocks to check.\n"
            "\nResult:\n"
            "true|false       (boolean) Verified or not\n"
            "\nExamples:\n",
            nCheckLevel, nCheckDepth) +
            FormatCliHelpExample("verifychain", "") + FormatRpcHelpExample("verifychain", ""));
    LockGuard<RecursiveMutex> lock(g_chainLock);
    int level = nCheckLevel;
    int depth = nCheckDepth;
    // The arguments replace the defaults one by one and go to VerifyDB without a range test here.
    // The chain lock stays held for the whole check, so a deep one holds up block connection.
    if (params.size() > 0) level = ReadInt32Param(params[0]);
    if (params.size() > 1) depth = ReadInt32Param(params[1]);
    CChainVerifier verifier;
    return verifier.VerifyDB(Params(), g_pChainStateCache, level, depth);
}

UniValue getmempoolinfo(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error("getmempoolinfo\n"
                                 "\nReturns details on the active state of the TX memory pool.\n"
                                 "\nResult:\n"
                                 "{ \"size\", \"bytes\", \"usage\", \"maxmempool\", \"mempoolminfee\" }\n"
                                 "\nExamples:\n" +
                                 FormatCliHelpExample("getmempoolinfo", "") + FormatRpcHelpExample("getmempoolinfo", ""));
    return MempoolInfoToJSON();
}

UniValue getrawmempool(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() > 1)
        throw std::runtime_error(
            "getrawmempool ( verbose )\n"
            "\nReturns all transaction ids in memory pool as a json array of string transaction ids.\n"
            "\nArguments:\n"
            "1. verbose           (boolean, optional, default=false) true for a json object, false for array of transaction ids\n"
            "\nExamples:\n" +
            FormatCliHelpExample("getrawmempool", "true") + FormatRpcHelpExample("getrawmempool", "true"));
    // Here the short form is the default, unlike in the block and header commands, where leaving
    // the argument out gives the verbose one.
    const bool fVerbose = params.size() > 0 ? ReadBoolParam(params[0]) : false;
    return MempoolToJSON(fVerbose);
}

// Shared body of invalidateblock and reconsiderblock, which have already made sure that params[0]
// exists. It marks or clears the block under the lock, lets the node choose its best chain again,
// then flushes. One state runs through all the steps: the first failure skips those after it and
// ends in the single error at the bottom.
static UniValue ChangeBlockValidity(const UniValue& params, bool fInvalidate)
{
    uint256 hash;
    hash.SetHexString(params[0].get_str());
    CValidationState state;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        CBlockIndex* pindex = LookupBlockOrThrow(hash);
        // Every chain starts at the genesis block: with it failed, no start could load the index.
        if (fInvalidate && pindex->pprev == nullptr)
            throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "The genesis block cannot be marked invalid");
        if (fInvalidate)
            MarkBlockInvalid(state, Params().GetConsensus(), pindex);
        else
            ClearInvalidBlockFlags(state, pindex);
    }
    // Needed in both directions: after invalidation another branch may now be the best, and after
    // reconsideration the cleared one may win again.
    if (state.IsValid()) ActivateBestChain(state, Params());
    // The marks and the coins they imply are written now, together: the next flush may be an hour
    // off, and a crash before it would bring the invalidated chain back (or keep a reconsidered one
    // out), or leave coins stored above a failed mark.
    if (state.IsValid()) (void)FlushChainState(state, FlushMode::FLUSH_ALWAYS);
    // This test also catches a failed flush, whose return value is dropped above because the
    // outcome is read from state.
    if (!state.IsValid()) throw BuildJSONRPCError(RPCERR_DATABASE_ERROR, state.GetRejectReason());
    return NullUniValue;
}

UniValue invalidateblock(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error("invalidateblock \"hash\"\n"
                                 "\nPermanently marks a block as invalid, as if it violated a consensus rule.\n"
                                 "The genesis block cannot be marked invalid.\n"
                                 "\nArguments:\n"
                                 "1. hash   (string, required) the hash of the block to mark as invalid\n"
                                 "\nExamples:\n" +
                                 FormatCliHelpExample("invalidateblock", "\"blockhash\"") +
                                 FormatRpcHelpExample("invalidateblock", "\"blockhash\""));
    // The mark lasts across restarts because it is flushed before the call returns;
    // reconsiderblock is the way to lift it.
    return ChangeBlockValidity(params, true);
}

UniValue reconsiderblock(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error("reconsiderblock \"hash\"\n"
                                 "\nRemoves invalidity status of a block and its descendants, reconsider them for activation.\n"
                                 "This can be used to undo the effects of invalidateblock.\n"
                                 "\nArguments:\n"
                                 "1. hash   (string, required) the hash of the block to reconsider\n"
                                 "\nExamples:\n" +
                                 FormatCliHelpExample("reconsiderblock", "\"blockhash\"") +
                                 FormatRpcHelpExample("reconsiderblock", "\"blockhash\""));
    // Unlike invalidation this accepts the genesis block, since clearing a mark there does no harm
    // to loading the index.
    return ChangeBlockValidity(params, false);
}
