/*
 * Answers read-only HTTP queries for transactions, blocks, headers, chain and mempool state and
 * unspent outputs. StartRESTService hands a table of path prefixes to the HTTP server, which then
 * calls the matching handler on a worker thread with the rest of the path. A handler first checks
 * for warm-up, then splits the format suffix off the path, parses what remains, collects the data
 * and ends in ReplyRest or ReplyRestError. Those helpers send the one reply a request may have, so
 * a handler returns their result at once. Chain data is shared with the rest of the program and is
 * looked up under g_chainLock.
 */
#include <http/rest.h>

#include <consensus/chainparams.h>
#include <http/httpserver.h>
#include <mempool/txmempool.h>
#include <node/blockstorage.h>
#include <node/chainstate.h>
#include <node/txlookup.h>
#include <primitives/block.h>
#include <primitives/streams.h>
#include <rpc/blockchain.h>
#include <rpc/commands.h>
#include <rpc/rawtransaction.h>
#include <rpc/server.h>
#include <script/core_io.h>
#include <storage/coinentry.h>
#include <storage/coins.h>
#include <util/strencodings.h>
#include <util/tinyformat.h>

#include <univalue.h>

#include <cstdint>
#include <exception>

namespace {

// One output format and the path suffix that selects it, written without the dot and matched with
// regard to case.
struct RestFormatName {
    RestFormat format;
    const char* name;
};

const RestFormatName restFormatNames[] = {
    {RESTFMT_UNDEF, ""},
    {RESTFMT_BINARY, "bin"},
    {RESTFMT_HEX, "hex"},
    {RESTFMT_JSON, "json"},
};

/** One unspent output of a getutxos answer. */
struct CRestCoin {
    // Unsigned copies of the coin entry's version and height; the JSON answer casts them back to
    // int32_t.
    uint32_t nTxVer = 0;
    uint32_t nHeight = 0;
    CTxOut out;

    // Binary and hex answers carry the fields in exactly this order, so reordering them changes
    // what clients must parse.
    SERIALIZE_METHODS(CRestCoin, obj) { READWRITE(obj.nTxVer, obj.nHeight, obj.out); }
};

// Sends the error as plain text and returns false in every case, so that a handler can reply and
// leave in one return statement. Nothing may be sent on the request afterwards.
bool ReplyRestError(HTTPRequest* req, int status, const std::string& message)
{
    req->AddReplyHeader("Content-Type", "text/plain");
    req->SendReply(status, message + "\r\n");
    return false;
}

// When this returns false the 503 has already been sent, and the caller must return without
// replying.
bool CheckRestWarmup(HTTPRequest* req)
{
    std::string statusMessage;
    if (QueryRPCWarmup(&statusMessage))
        return ReplyRestError(req, 503, "Service temporarily unavailable: " + statusMessage);
    return true;
}

bool ReplyUnknownFormat(HTTPRequest* req)
{
    return ReplyRestError(req, 404, "output format not found (available: " + ListRestFormats() + ")");
}

// Answers S or J in the requested format; false (after the unknown-format answer) for none.
bool ReplyRest(HTTPRequest* req, RestFormat format, const CDataStream* data, const UniValue* json)
{
    // A format whose source pointer is null breaks out of the switch and gets the same 404 as an
    // unknown format, so a caller passes null for what it cannot offer.
    switch (format) {
    case RESTFMT_BINARY:
        if (!data) break;
        req->AddReplyHeader("Content-Type", "application/octet-stream");
        req->SendReply(200, std::string(data->begin(), data->end()));
        return true;
    case RESTFMT_HEX:
        if (!data) break;
        req->AddReplyHeader("Content-Type", "text/plain");
        req->SendReply(200, ToHex(data->begin(), data->end()) + "\n");
        return true;
    case RESTFMT_JSON: {
        if (!json) break;
        req->AddReplyHeader("Content-Type", "application/json");
        std::string text = json->write();
        text += '\n';
        // Moving the text picks the SendReply overload that takes it without a copy, which matters
        // for large blocks or mempools.
        req->SendReply(200, std::move(text));
        return true;
    }
    case RESTFMT_UNDEF:
        break;
    }
    return ReplyUnknownFormat(req);
}

// Gives at least one piece, even for empty text, and keeps empty pieces: "a//b" gives "a", "" and
// "b". Callers can therefore check the number of pieces and see misplaced separators.
std::vector<std::string> SplitKeepingEmpty(const std::string& text, char sep)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        const size_t pos = text.find(sep, start);
        if (pos == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, pos - start));
        start = pos + 1;
    }
}

// An unknown format is noticed only in ReplyRest, at the end, so a malformed hash answers 400 and
// a transaction that is not found 404 whatever the suffix was.
bool HandleRestTx(HTTPRequest* req, const std::string& pathRest)
{
    if (!CheckRestWarmup(req)) return false;
    std::string hashStr;
    const RestFormat format = ParseRestFormat(pathRest, hashStr);
    uint256 hash;
    if (!ParseRestHash(hashStr, hash)) return ReplyRestError(req, 400, "Invalid hash: " + hashStr);

    CTransaction tx;
    uint256 hashBlock;
    if (!GetTransaction(hash, tx, Params().GetConsensus(), hashBlock, true))
        return ReplyRestError(req, 404, hashStr + " not found");

    CDataStream ss(SER_NETWORK, TX_PROTOCOL_VERSION);
    ss << tx;
    UniValue objTx(UniValue::VOBJ);
    // The JSON form is built on request only; for the other formats objTx stays an empty object
    // that ReplyRest does not read.
    if (format == RESTFMT_JSON) TransactionToJSON(tx, hashBlock, objTx);
    return ReplyRest(req, format, &ss, &objTx);
}

// Shared by the two block routes, which differ only in fTxDetails, handed on to BlockToJSON. The
// index entry is used after the chain lock is released, so this relies on entries of mapBlockIndex
// staying allocated.
bool ServeRestBlock(HTTPRequest* req, const std::string& pathRest, bool fTxDetails)
{
    if (!CheckRestWarmup(req)) return false;
    std::string hashStr;
    const RestFormat format = ParseRestFormat(pathRest, hashStr);
    uint256 hash;
    if (!ParseRestHash(hashStr, hash)) return ReplyRestError(req, 400, "Invalid hash: " + hashStr);

    // The chain lock only to find the block; reading and rendering it go without.
    const CBlockIndex* pindex = nullptr;
    // The block's position in the chain, captured under the lock, so that BlockToJSON can run
    // later without it. Filled for JSON only.
    BlockChainPlace place;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        auto it = mapBlockIndex.find(hash);
        if (it == mapBlockIndex.end() || !it->second) return ReplyRestError(req, 404, hashStr + " not found");
        pindex = it->second;
        // An entry that counts transactions but has no data on disk gets the more precise message
        // once pruning has happened. An entry with nTx 0 goes on to the disk read, whose failure
        // answers plain "not found".
        if (fHavePruned && !(pindex->nStatus & BLOCK_HAVE_DATA) && pindex->nTx > 0)
            return ReplyRestError(req, 404, hashStr + " not available (pruned data)");
        if (format == RESTFMT_JSON) place = BlockChainPlaceOf(pindex);
    }
    CBlock block;
    if (!ReadBlockFromDisk(block, pindex, Params().GetConsensus())) return ReplyRestError(req, 404, hashStr + " not found");
    UniValue objBlock;
    if (format == RESTFMT_JSON) objBlock = BlockToJSON(block, place, fTxDetails);
    CDataStream ss(SER_NETWORK, TX_PROTOCOL_VERSION);
    ss << block;
    return ReplyRest(req, format, &ss, &objBlock);
}

bool HandleRestBlock(HTTPRequest* req, const std::string& pathRest) { return ServeRestBlock(req, pathRest, true); }
bool HandleRestBlockNoTxDetails(HTTPRequest* req, const std::string& pathRest) { return ServeRestBlock(req, pathRest, false); }

// Takes a count and a start hash separated by a slash and returns up to that many consecutive
// headers of the active chain, beginning with the start block itself.
bool HandleRestHeaders(HTTPRequest* req, const std::string& pathRest)
{
    if (!CheckRestWarmup(req)) return false;
    std::string param;
    const RestFormat format = ParseRestFormat(pathRest, param);
    const std::vector<std::string> path = SplitKeepingEmpty(param, '/');
    if (path.size() != 2)
        return ReplyRestError(req, 400, "No header count specified. Use /rest/headers/<count>/<hash>.<ext>.");
    int count = 0;
    if (!ParseRestHeaderCount(path[0], count)) return ReplyRestError(req, 400, "Header count out of range: " + path[0]);
    uint256 hash;
    if (!ParseRestHash(path[1], hash)) return ReplyRestError(req, 400, "Invalid hash: " + path[1]);

    CDataStream ss(SER_NETWORK, TX_PROTOCOL_VERSION);
    UniValue jsonHeaders(UniValue::VARR);
    {
        // Held over both the walk and the rendering, so the headers all come from one state of the
        // chain.
        LockGuard<RecursiveMutex> lock(g_chainLock);
        std::vector<const CBlockIndex*> headers;
        headers.reserve(static_cast<size_t>(count));
        auto it = mapBlockIndex.find(hash);
        const CBlockIndex* pindex = it == mapBlockIndex.end() ? nullptr : it->second;
        // An unknown hash, or a block off the active chain, ends the loop before its first turn:
        // the answer is then 200 with an empty list, not an error. Fewer headers than asked for
        // come back when the chain ends first.
        while (pindex != nullptr && chainActive.HasBlock(pindex)) {
            headers.push_back(pindex);
            // Tested after the push, which is right only for a count of at least 1, as
            // ParseRestHeaderCount ensures. With 0 the sizes would never be equal and the walk
            // would run to the end of the chain.
            if (headers.size() == static_cast<size_t>(count)) break;
            pindex = chainActive.Next(pindex);
        }
        for (const CBlockIndex* entry : headers) {
            // The header is put together from the index entry, so no block is read from disk. The
            // first block has no pprev and keeps the default hashPrevBlock.
            CBlockHead header;
            header.nVersion = entry->nVersion;
            if (entry->pprev) header.hashPrevBlock = entry->pprev->GetBlockHash();
            header.hashMerkleRoot = entry->hashMerkleRoot;
            header.nTime = entry->nTime;
            header.nBits = entry->nBits;
            header.nNonce = entry->nNonce;
            ss << header;
            if (format == RESTFMT_JSON) jsonHeaders.push_back(BlockHeaderToJSON(entry));
        }
    }
    return ReplyRest(req, format, &ss, &jsonHeaders);
}

// Shared by the routes that have no binary form. The selector is 0 for chain info and 1 for
// mempool info; any other value gives the mempool contents, so a new kind needs its own branch
// before the last else.
bool ServeJsonOnly(HTTPRequest* req, const std::string& pathRest, int which)
{
    if (!CheckRestWarmup(req)) return false;
    std::string param;
    if (ParseRestFormat(pathRest, param) != RESTFMT_JSON)
        return ReplyRestError(req, 404, "output format not found (available: json)");
    UniValue json;
    if (which == 0)
        json = getblockchaininfo(UniValue(UniValue::VARR), false);
    else if (which == 1)
        json = MempoolInfoToJSON();
    else
        json = MempoolToJSON(true);
    return ReplyRest(req, RESTFMT_JSON, nullptr, &json);
}

bool HandleRestChainInfo(HTTPRequest* req, const std::string& pathRest) { return ServeJsonOnly(req, pathRest, 0); }
bool HandleRestMempoolInfo(HTTPRequest* req, const std::string& pathRest) { return ServeJsonOnly(req, pathRest, 1); }
bool HandleRestMempoolContents(HTTPRequest* req, const std::string& pathRest) { return ServeJsonOnly(req, pathRest, 2); }

// Looks up a list of outpoints, given either in the path or as a serialized body, and answers with
// the chain tip, a bitmap of hits and the outputs found. JSON accepts the path form only.
bool HandleRestGetUtxos(HTTPRequest* req, const std::string& pathRest) NO_THREAD_SAFETY_ANALYSIS
{
    if (!CheckRestWarmup(req)) return false;
    std::string param;
    const RestFormat format = ParseRestFormat(pathRest, param);

    std::vector<std::string> uriParts;
    // The route's prefix has no trailing slash, so param starts with one, as in
    // "/checkmempool/...". Dropping it keeps the first piece from being empty, and a lone "/"
    // counts as no input.
    if (param.length() > 1) uriParts = SplitKeepingEmpty(param.substr(1), '/');

    // The body can be taken from the request only once, so the later steps all work on this copy.
    std::string body = req->ConsumeBody();
    if (body.empty() && uriParts.empty()) return ReplyRestError(req, 500, "Error: empty request");

    bool fCheckMemPool = false;
    bool fInputParsed = false;
    std::vector<COutPoint> vOutPoints;
    if (!uriParts.empty()) {
        size_t first = 0;
        if (uriParts[0] == "checkmempool") {
            fCheckMemPool = true;
            first = 1;
        }
        for (size_t i = first; i < uriParts.size(); i++) {
            COutPoint outpoint;
            if (!ParseRestOutpoint(uriParts[i], outpoint)) return ReplyRestError(req, 500, "Parse error");
            vOutPoints.push_back(outpoint);
        }
        // The word checkmempool without an outpoint is refused here, even when a body was posted:
        // the body form carries its own mempool flag.
        if (vOutPoints.empty()) return ReplyRestError(req, 500, "Error: empty request");
        fInputParsed = true;
    }

    switch (format) {
    case RESTFMT_HEX: {
        // A trailing line end is how most clients finish a text body; anything else must be hex.
        while (!body.empty() && (body.back() == '\n' || body.back() == '\r' || body.back() == ' ')) body.pop_back();
        if (!body.empty() && !IsHexString(body)) return ReplyRestError(req, 500, "Parse error");
        const std::vector<unsigned char> bytes = DecodeHexString(body);
        body.assign(bytes.begin(), bytes.end());
    }
        // The decoded hex is now the same bytes a binary client would post, so both formats share
        // the parsing below.
        [[fallthrough]];
    case RESTFMT_BINARY:
        if (!body.empty()) {
            if (fInputParsed)
                return ReplyRestError(req, 500, "Combination of URI scheme inputs and raw post data is not allowed");
            try {
                // The body holds the mempool flag, then the outpoint list. Both overwrite the
                // variables the path form would have set, which is why mixing the two forms is
                // refused first. A truncated body throws and answers "Parse error".
                CDataStream oss(body.data(), body.data() + body.size(), SER_NETWORK, TX_PROTOCOL_VERSION);
                oss >> fCheckMemPool;
                oss >> vOutPoints;
            } catch (const std::exception&) {
                return ReplyRestError(req, 500, "Parse error");
            }
        }
        break;
    case RESTFMT_JSON:
        if (!fInputParsed) return ReplyRestError(req, 500, "Error: empty request");
        break;
    case RESTFMT_UNDEF:
        return ReplyUnknownFormat(req);
    }

    // Placed after the switch so that one limit covers outpoints from the path and from the body.
    if (vOutPoints.size() > REST_MAX_OUTPOINTS)
        return ReplyRestError(req, 500, FormatToString("Error: max outpoints exceeded (max: %d, tried: %d)",
                                                       static_cast<int>(REST_MAX_OUTPOINTS), static_cast<int>(vOutPoints.size())));

    // One bit per outpoint, rounded up to whole bytes: 8 outpoints take (8 + 7) / 8 = 1 byte, 9
    // take 2.
    std::vector<unsigned char> bitmap((vOutPoints.size() + 7) / 8);
    std::vector<CRestCoin> outs;
    std::string bitmapText;
    int32_t nHeight;
    uint256 tipHash;
    {
        // The chain lock is taken before the pool lock, an order other code holding both must
        // share to avoid a deadlock. Both stay held until the tip is read, so that hits, height
        // and tip hash describe the same moment.
        LockGuard<RecursiveMutex> lock(g_chainLock);
        LockGuard<RecursiveMutex> poolLock(g_txMemPool.poolLock);
        CCoinsView empty;
        // Without a chain state cache the lookups go to an empty view instead of through a null
        // pointer.
        CCoinsView* base = g_pChainStateCache ? static_cast<CCoinsView*>(g_pChainStateCache) : &empty;
        CCoinsViewMemPool viewMempool(base, g_txMemPool);
        const CCoinsView& view = fCheckMemPool ? static_cast<const CCoinsView&>(viewMempool) : *base;
        for (size_t i = 0; i < vOutPoints.size(); i++) {
            CCoinsEntry coins;
            bool hit = false;
            if (view.ReadCoins(vOutPoints[i].hash, coins)) {
                // Applied whichever view was chosen, and before IsAvailable, so its changes to
                // coins decide whether the output counts as a hit.
                g_txMemPool.PruneSpentOutputs(vOutPoints[i].hash, coins);
                if (coins.IsAvailable(vOutPoints[i].n)) {
                    hit = true;
                    CRestCoin coin;
                    coin.nTxVer = static_cast<uint32_t>(coins.nTxVersion);
                    coin.nHeight = static_cast<uint32_t>(coins.nTxHeight);
                    coin.out = coins.vout.at(vOutPoints[i].n);
                    outs.push_back(coin);
                }
            }
            bitmapText.append(hit ? "1" : "0");
            // Outpoint i is bit i % 8 of byte i / 8, lowest bit first, while the text form reads
            // left to right. With hits for outpoints 0 and 2 out of three, the text is "101" and
            // the byte 0x05; outpoint 9 sets 0x02 in byte 1.
            bitmap[i / 8] |= static_cast<unsigned char>((hit ? 1 : 0) << (i % 8));
        }
        nHeight = chainActive.Height();
        tipHash = chainActive.Tip() ? chainActive.Tip()->GetBlockHash() : uint256();
    }

    CDataStream ss(SER_NETWORK, TX_PROTOCOL_VERSION);
    // The order of these four values is the layout of the binary and hex answers. outs holds hits
    // only, so a client pairs its entries with the set bits of the bitmap, in order.
    ss << nHeight << tipHash << bitmap << outs;

    UniValue objGetUTXOResponse(UniValue::VOBJ);
    if (format == RESTFMT_JSON) {
        objGetUTXOResponse.pushKV("chainHeight", nHeight);
        objGetUTXOResponse.pushKV("chaintipHash", tipHash.ToHex());
        objGetUTXOResponse.pushKV("bitmap", bitmapText);
        UniValue utxos(UniValue::VARR);
        for (const CRestCoin& coin : outs) {
            UniValue utxo(UniValue::VOBJ);
            utxo.pushKV("txvers", static_cast<int32_t>(coin.nTxVer));
            utxo.pushKV("height", static_cast<int32_t>(coin.nHeight));
            utxo.pushKV("value", FormatAmountValue(coin.out.nValue));
            UniValue o(UniValue::VOBJ);
            ScriptToJson(coin.out.scriptPubKey, o, true);
            utxo.pushKV("scriptPubKey", o);
            // JSON shows these two fields for versions from 101 up; what the binary and hex
            // answers contain is decided by CTxOut's own serialization.
            if (coin.nTxVer > 100) {
                utxo.pushKV("unlockedHeight", int64_t(coin.out.nUnlockedHeight));
                utxo.pushKV("reserve", ToHex(coin.out.vReserve));
            }
            utxos.push_back(utxo);
        }
        objGetUTXOResponse.pushKV("utxos", utxos);
    }
    return ReplyRest(req, format, &ss, &objGetUTXOResponse);
}

// Ties a path prefix to a plain function, which converts to an HTTPRequestHandler when the route
// is added.
struct RestRoute {
    const char* prefix;
    bool (*handler)(HTTPRequest* req, const std::string& pathRest);
};

// The longer "/rest/block/notxdetails/" stands before "/rest/block/", which is a prefix of it. A
// lookup that takes the first match in this order would otherwise pass "notxdetails/..." to
// HandleRestBlock, which answers 400 for an invalid hash. Prefixes without a trailing slash let
// the suffix follow directly, as in "/rest/chaininfo.json".
const RestRoute restHandlerTable[] = {
    {"/rest/tx/", HandleRestTx},
    {"/rest/block/notxdetails/", HandleRestBlockNoTxDetails},
    {"/rest/block/", HandleRestBlock},
    {"/rest/chaininfo", HandleRestChainInfo},
    {"/rest/mempool/info", HandleRestMempoolInfo},
    {"/rest/mempool/contents", HandleRestMempoolContents},
    {"/rest/headers/", HandleRestHeaders},
    {"/rest/getutxos", HandleRestGetUtxos},
};

} // namespace

// Splits at the last dot: "5/ab.json" gives param "5/ab" and JSON. With no dot or an unlisted
// suffix the result is RESTFMT_UNDEF and param keeps the whole text, so "ab.xml" stays "ab.xml"
// and then usually fails as a hash.
RestFormat ParseRestFormat(const std::string& pathRest, std::string& param)
{
    const size_t pos = pathRest.rfind('.');
    if (pos == std::string::npos) {
        param = pathRest;
        return RESTFMT_UNDEF;
    }
    const std::string suffix = pathRest.substr(pos + 1);
    for (const RestFormatName& row : restFormatNames) {
        if (suffix == row.name) {
            param = pathRest.substr(0, pos);
            return row.format;
        }
    }
    param = pathRest;
    return RESTFMT_UNDEF;
}

std::string ListRestFormats()
{
    std::string formats;
    for (const RestFormatName& row : restFormatNames) {
        if (row.name[0] == '\0') continue;
        formats += std::string(".") + row.name + ", ";
    }
    // Cuts the separator after the last name, leaving ".bin, .hex, .json".
    return formats.substr(0, formats.size() - 2);
}

// Demands exactly 64 hex digits, so that a shortened hash is refused instead of being looked up as
// another value. On false, hash is left untouched.
bool ParseRestHash(const std::string& text, uint256& hash)
{
    if (!IsHexString(text) || text.size() != 64) return false;
    hash.SetHexString(text);
    return true;
}

// Accepts 1 to REST_MAX_HEADERS inclusive and writes count only on success; HandleRestHeaders
// reserves memory by this number, so the upper bound also limits that.
bool ParseRestHeaderCount(const std::string& text, int& count)
{
    int32_t value = 0;
    if (!ParseInt32Decimal(text, &value) || value < 1 || value > REST_MAX_HEADERS) return false;
    count = value;
    return true;
}

// Reads a transaction id and an output index joined by a dash, split at the first one, and writes
// outpoint only on success. The index passes through an int32_t, so 2147483647 is the highest it
// can name.
bool ParseRestOutpoint(const std::string& piece, COutPoint& outpoint)
{
    const size_t dash = piece.find('-');
    const std::string txid = dash == std::string::npos ? piece : piece.substr(0, dash);
    const std::string index = dash == std::string::npos ? piece : piece.substr(dash + 1);
    int32_t n = 0;
    // Only digits: a sign would let "-1" name output 4294967295.
    if (index.empty() || index.find_first_not_of("0123456789") != std::string::npos) return false;
    if (!ParseInt32Decimal(index, &n) || n < 0 || !IsHexString(txid)) return false;
    uint256 hash;
    hash.SetHexString(txid);
    outpoint = COutPoint(hash, static_cast<uint32_t>(n));
    return true;
}

// Has to run after SetupHTTPServer and before LaunchHTTPServer, as AddHTTPRoute requires. The
// routes match by prefix and have no gate, so requests go straight to the work queue.
bool StartRESTService()
{
    for (const RestRoute& route : restHandlerTable) AddHTTPRoute(route.prefix, false, route.handler);
    return true;
}

// Nothing to do: the handlers run on the HTTP server's workers, and this code has no threads of
// its own to wake.
void InterruptRESTService() {}

// Only after HaltHTTPServer, as RemoveHTTPRoute requires. It walks the same table with the same
// exactMatch value as StartRESTService, so that the routes removed are the ones added.
void StopRESTService()
{
    for (const RestRoute& route : restHandlerTable) RemoveHTTPRoute(route.prefix, false);
}
