#include <rpc/forkquery.h>

#include <app/codec.h>
#include <app/identifiers.h>
#include <app/names.h>
#include <appchain/appregistry.h>
#include <consensus/chainparams.h>
#include <key/base58.h>
#include <node/chainstate.h>
#include <node/txlookup.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <script/standard.h>
#include <spork/spork.h>

#include <unordered_set>

uint256 ParseTrimmedId(const UniValue& value)
{
    uint256 id;
    id.SetHexString(TrimSpaces(value.get_str()));
    return id;
}

int64_t RequireAddedIssueAmount(const uint256& assetId)
{
    int64_t nAdded = 0;
    if (!GetAddedIssueAmount(assetId, true, nAdded))
        throw BuildJSONRPCError(RPCERR_DATABASE_ERROR, "Cannot read the amounts added to the asset");
    return nAdded;
}

std::string ParseAddressParam(const UniValue& value)
{
    const std::string text = TrimSpaces(value.get_str());
    if (!CBase58Address(text).IsValid()) throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid address");
    return text;
}

std::string HelpExamples(const std::string& method, const std::string& cliArgs, const std::string& rpcArgs)
{
    return "\nExamples:\n" + FormatCliHelpExample(method, cliArgs) + FormatRpcHelpExample(method, rpcArgs);
}

bool HasPayloadCommandIn(const std::vector<unsigned char>& vReserve, uint32_t nLow, uint32_t nHigh)
{
    uint32_t nCmd = 0;
    return ReservePayloadCommand(vReserve, nCmd) && nCmd >= nLow && nCmd <= nHigh;
}

bool SplitAssetPayload(const std::vector<unsigned char>& vReserve, CAppHeader& header, std::vector<unsigned char>& vchBody)
{
    return HasPayloadCommandIn(vReserve, ISSUE_ASSET_CMD, GET_CANDY_CMD) && ParseReserve(vReserve, header, vchBody);
}

bool AssetIdOfPayload(const CAppHeader& header, const std::vector<unsigned char>& vchBody, uint256& assetId)
{
    switch (header.nAppCmd) {
    case ISSUE_ASSET_CMD: {
        CAssetData asset;
        if (!ParseIssueData(vchBody, asset)) return false;
        assetId = HashAssetIssue(asset, ID_HASH_TYPE, ID_HASH_VERSION);
        return true;
    }
    case ADD_ASSET_CMD:
    case TRANSFER_ASSET_CMD:
    case DESTORY_ASSET_CMD:
    case CHANGE_ASSET_CMD: {
        CCommonData data;
        if (!ParseCommonData(vchBody, data)) return false;
        assetId = data.assetId;
        return true;
    }
    case PUT_CANDY_CMD: {
        CPutCandyData data;
        if (!ParsePutCandyData(vchBody, data)) return false;
        assetId = data.assetId;
        return true;
    }
    case GET_CANDY_CMD: {
        CGetCandyData data;
        if (!ParseGetCandyData(vchBody, data)) return false;
        assetId = data.assetId;
        return true;
    }
    }
    return false;
}

bool OutputAddressText(const CTxOut& out, std::string& address)
{
    CTxDestination dest;
    if (!ExtractScriptDestination(out.scriptPubKey, dest)) return false;
    CBase58Address base58;
    if (!base58.SetDestination(dest) || !base58.IsValid()) return false;
    address = base58.ToString();
    return true;
}

std::vector<uint256> DistinctTxids(const std::vector<COutPoint>& outs)
{
    std::unordered_set<uint256, BlockHasher> seen;
    std::vector<uint256> txids;
    for (const COutPoint& out : outs) {
        if (seen.insert(out.hash).second) txids.push_back(out.hash);
    }
    return txids;
}

UniValue IdListReply(const std::string& key, const std::vector<uint256>& ids)
{
    UniValue list(UniValue::VARR);
    for (const uint256& id : ids) list.push_back(id.ToHex());
    UniValue reply(UniValue::VOBJ);
    reply.pushKV(key, list);
    return reply;
}

UniValue TxListReply(const std::vector<uint256>& txids) { return IdListReply("txList", txids); }

namespace {

/** The length of the well-formed UTF-8 sequence at p (shortest form, no surrogates, at most
 *  U+10FFFF); 0 when there is none. */
size_t Utf8SequenceLength(const unsigned char* p, size_t left)
{
    const unsigned char c = p[0];
    if (c < 0x80) return 1;
    size_t n;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (left < n) return 0;
    if (p[1] < lo || p[1] > hi) return 0;
    for (size_t i = 2; i < n; ++i) {
        if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    }
    return n;
}

} // namespace

std::string JsonSafeText(const std::string& bytes)
{
    std::string text;
    text.reserve(bytes.size());
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t i = 0;
    while (i < bytes.size()) {
        const size_t n = Utf8SequenceLength(p + i, bytes.size() - i);
        if (n > 0) {
            text.append(bytes, i, n);
            i += n;
        } else {
            // A stray byte becomes the two-byte form of U+0080..U+00FF.
            text.push_back(static_cast<char>(0xC0 | (p[i] >> 6)));
            text.push_back(static_cast<char>(0x80 | (p[i] & 0x3F)));
            ++i;
        }
    }
    return text;
}

std::string DigitsToAmountText(const std::string& digits, uint8_t decimals)
{
    std::string sign, magnitude = digits;
    if (!magnitude.empty() && magnitude[0] == '-') {
        sign = "-";
        magnitude.erase(0, 1);
    }
    const size_t firstNonZero = magnitude.find_first_not_of('0');
    magnitude = firstNonZero == std::string::npos ? std::string() : magnitude.substr(firstNonZero);
    if (magnitude.empty()) sign.clear();
    if (magnitude.size() <= decimals) magnitude.insert(0, decimals + 1 - magnitude.size(), '0');
    if (decimals == 0) return sign + magnitude;
    return sign + magnitude.substr(0, magnitude.size() - decimals) + "." + magnitude.substr(magnitude.size() - decimals);
}

const CTransaction* CTxLoader::Get(const uint256& txid, uint256* pHashBlock)
{
    auto found = m_loaded.find(txid);
    if (found != m_loaded.end() && m_fCache) {
        if (pHashBlock) *pHashBlock = found->second.hashBlock;
        return found->second.fFound ? &found->second.tx : nullptr;
    }
    // Uncached, the entry is read again in place: what was handed out before stays where it is.
    Loaded* entry = &m_loaded[txid];
    ++m_nLookups;
    entry->hashBlock = uint256();
    entry->fFound = GetTransaction(txid, entry->tx, Params().GetConsensus(), entry->hashBlock, true);
    if (pHashBlock) *pHashBlock = entry->hashBlock;
    return entry->fFound ? &entry->tx : nullptr;
}

CTransaction RequireTransaction(const UniValue& idParam, uint256* pHashBlock)
{
    const uint256 txid = ParseTrimmedId(idParam);
    CTransaction tx;
    uint256 hashBlock;
    if (!GetTransaction(txid, tx, Params().GetConsensus(), hashBlock, true))
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "No information available about transaction");
    if (pHashBlock) *pHashBlock = hashBlock;
    return tx;
}

uint8_t ParseAssetTxClass(const UniValue& value)
{
    const uint8_t nClass = static_cast<uint8_t>(value.get_int());
    if (nClass == 0 || nClass > g_sporkManager.GetSporkValue(SPORK_105_TX_CLASS_MAX_VALUE))
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid type of transaction");
    return nClass;
}

int64_t AssetIssueTime(const uint256& assetId)
{
    std::vector<COutPoint> outs;
    if (!GetAssetTxsByAssetId(assetId, ASSET_TX_CLASS_ISSUE, outs, true) || outs.empty()) return 0;
    const int32_t nHeight = GetTransactionBlockHeight(outs.front().hash);
    LockGuard<RecursiveMutex> lock(g_chainLock);
    // A transaction in no block counts from the next one, which has no time yet.
    if (nHeight > chainActive.Height()) return 0;
    return chainActive[nHeight]->GetBlockTime();
}
