/*
 * Joins the memory pool and the application registry in both directions. Going in, the decoder
 * turns an output's reserve bytes into a CPoolPayload, the flat record that the pool's fork
 * indexes are fed from. Coming back, the lookup answers registry questions by forwarding them to
 * the pool's Find queries, adding to the caller's lists rather than replacing them.
 * InstallAppPoolLookups publishes both objects through global slots that hold bare pointers, so
 * the objects themselves live here at file scope.
 */
#include <appchain/apppool.h>

#include <app/codec.h>
#include <app/identifiers.h>
#include <app/payload.h>

#include <memory>

namespace {

const CAppPayloadDecoder g_decoder;
// Owns the lookup that g_appPoolLookup points to; null until InstallAppPoolLookups has run.
std::unique_ptr<CMemPoolAppLookup> g_lookup;

} // namespace

// Parses in two stages: ParseReserve splits the reserve bytes into header and body, then the
// command in the header picks the parser for the body. Fields that a command does not set keep
// their CPoolPayload defaults. The result is built in a local, so a false return leaves the
// caller's payload untouched.
bool CAppPayloadDecoder::Decode(const CTxOut& out, CPoolPayload& payload) const
{
    CAppHeader header;
    std::vector<unsigned char> body;
    if (!ParseReserve(out.vReserve, header, body)) return false;
    CPoolPayload p;
    p.appId = header.appId;
    p.nCommand = header.nAppCmd;
    switch (header.nAppCmd) {
    case REGISTER_APP_CMD:
        if (!ParseRegisterData(body, p.appData)) return false;
        break;
    case ADD_AUTH_CMD:
    case DELETE_AUTH_CMD: {
        CAuthData auth;
        if (!ParseAuthData(body, auth)) return false;
        p.authUser = auth.userAddress;
        p.nAuth = auth.auth;
        break;
    }
    // The body is parsed only to reject a malformed one; the payload then carries just the
    // application id and the command.
    case CREATE_EXTEND_TX_CMD: {
        CExtendData extend;
        if (!ParseExtendData(body, extend)) return false;
        break;
    }
    case ISSUE_ASSET_CMD:
        if (!ParseIssueData(body, p.assetData)) return false;
        // An issue takes its asset id from a hash of the parsed asset data, whereas the other
        // asset commands read the id from their body. The hash type and version are therefore part
        // of the asset's identity: changing either would index a pending issue under a different
        // id.
        p.assetId = HashAssetIssue(p.assetData, ID_HASH_TYPE, ID_HASH_VERSION);
        break;
    case ADD_ASSET_CMD:
    case TRANSFER_ASSET_CMD:
    case DESTORY_ASSET_CMD:
    case CHANGE_ASSET_CMD: {
        CCommonData common;
        if (!ParseCommonData(body, common)) return false;
        p.assetId = common.assetId;
        break;
    }
    case PUT_CANDY_CMD: {
        CPutCandyData candy;
        if (!ParsePutCandyData(body, candy)) return false;
        p.assetId = candy.assetId;
        break;
    }
    case GET_CANDY_CMD: {
        CGetCandyData claim;
        if (!ParseGetCandyData(body, claim)) return false;
        p.assetId = claim.assetId;
        // Only a claim sets an amount; a put-candy payload passes on its asset id alone.
        p.candyAmount = claim.amount;
        break;
    }
    default:
        // Remarks and unknown commands feed no fork index.
        return false;
    }
    payload = std::move(p);
    return true;
}

std::string CAppPayloadDecoder::CandyAddress() const { return g_strCandyAddress; }

bool CMemPoolAppLookup::GetAppInfoByAppId(const uint256& appId, CAppId_AppInfo_IndexValue& value) const
{
    return m_pool.FindAppInfo(appId, value);
}

// The name is forwarded as given, so the caller must already have lowercased it; the two asset
// name lookups below expect the same.
bool CMemPoolAppLookup::GetAppIdByAppName(const std::string& lowerName, uint256& appId) const
{
    return m_pool.FindAppIdByAppName(lowerName, appId);
}

bool CMemPoolAppLookup::GetAssetInfoByAssetId(const uint256& assetId, CAssetId_AssetInfo_IndexValue& value) const
{
    return m_pool.FindAssetInfo(assetId, value);
}

bool CMemPoolAppLookup::GetAssetIdByShortName(const std::string& lowerName, uint256& assetId) const
{
    return m_pool.FindAssetIdByShortName(lowerName, assetId);
}

bool CMemPoolAppLookup::GetAssetIdByAssetName(const std::string& lowerName, uint256& assetId) const
{
    return m_pool.FindAssetIdByAssetName(lowerName, assetId);
}

// Adds the pending auths behind those already in the vector: if it holds 1 and 2 and the pool
// finds 5, it ends as 1, 2, 5. When the pool finds nothing, it is left unchanged.
bool CMemPoolAppLookup::GetPendingAuths(const uint256& appId, const std::string& userAddress, std::vector<uint32_t>& auths) const
{
    std::vector<uint32_t> found;
    if (!m_pool.FindAuths(appId, userAddress, found)) return false;
    auths.insert(auths.end(), found.begin(), found.end());
    return true;
}

bool CMemPoolAppLookup::GetGetCandyIndexValue(const uint256& assetId, const COutPoint& candyOut, const std::string& address,
                                              int64_t& nAmount) const
{
    CGetCandy_IndexValue value;
    if (!m_pool.FindCandyClaim(assetId, candyOut, address, value)) return false;
    nAmount = value.nAmount;
    return true;
}

// Goes through a local total, so nAmount is written only when the pool has one for this candy.
bool CMemPoolAppLookup::GetGetCandyAmount(const uint256& assetId, const COutPoint& candyOut, int64_t& nAmount) const
{
    CAmount total = 0;
    if (!m_pool.FindCandyClaimedTotal(assetId, candyOut, total)) return false;
    nAmount = total;
    return true;
}

// The pool's list queries report whether the vector they were given is non-empty: hand them
// an empty one so that only what they found counts.
namespace {
// Runs the query on a fresh vector and appends the result. If out already held three entries and
// the pool found none, passing out directly would report true; here the answer is false and out
// keeps its three. Duplicates between old and new entries are not removed.
template <typename T, typename Query>
bool AppendFound(std::vector<T>& out, Query query)
{
    std::vector<T> found;
    if (!query(found)) return false;
    out.insert(out.end(), found.begin(), found.end());
    return true;
}
} // namespace

bool CMemPoolAppLookup::GetAssetTxsByAddress(const uint256& assetId, const std::string& address, uint8_t txClass,
                                             std::vector<COutPoint>& outs) const
{
    // Capturing by reference is fine here and in the queries below, because AppendFound calls the
    // lambda before it returns.
    return AppendFound(outs, [&](std::vector<COutPoint>& v) { return m_pool.FindAssetTxsByAddress(assetId, address, txClass, v); });
}

bool CMemPoolAppLookup::GetAssetTxsByAssetId(const uint256& assetId, uint8_t txClass, std::vector<COutPoint>& outs) const
{
    return AppendFound(outs, [&](std::vector<COutPoint>& v) { return m_pool.FindAssetTxsByAssetId(assetId, txClass, v); });
}

bool CMemPoolAppLookup::GetAppTxsByAddress(const uint256& appId, const std::string& address, std::vector<COutPoint>& outs) const
{
    return AppendFound(outs, [&](std::vector<COutPoint>& v) { return m_pool.FindAppTxsByAddress(appId, address, v); });
}

bool CMemPoolAppLookup::GetAppTxsByAppId(const uint256& appId, std::vector<COutPoint>& outs) const
{
    return AppendFound(outs, [&](std::vector<COutPoint>& v) { return m_pool.FindAppTxsByAppId(appId, v); });
}

bool CMemPoolAppLookup::GetAssetIdListByAddress(const std::string& address, std::vector<uint256>& ids) const
{
    return AppendFound(ids, [&](std::vector<uint256>& v) { return m_pool.FindAssetIdsByAddress(address, v); });
}

bool CMemPoolAppLookup::GetAssetIdList(std::vector<uint256>& ids) const
{
    return AppendFound(ids, [&](std::vector<uint256>& v) { return m_pool.FindAssetIds(v); });
}

bool CMemPoolAppLookup::GetAppIdListByAddress(const std::string& address, std::vector<uint256>& ids) const
{
    return AppendFound(ids, [&](std::vector<uint256>& v) { return m_pool.FindAppIdsByAddress(address, v); });
}

bool CMemPoolAppLookup::GetAppIdList(std::vector<uint256>& ids) const
{
    return AppendFound(ids, [&](std::vector<uint256>& v) { return m_pool.FindAppIds(v); });
}

bool CMemPoolAppLookup::GetTxByHash(const uint256& txid, CTransaction& tx) const { return m_pool.GetTxByHash(txid, tx); }

// Can be repeated with another pool: the decoder is the same object each time, while the lookup is
// rebuilt around the new reference.
void InstallAppPoolLookups(const CTxMemPool& pool)
{
    g_poolPayloadDecoder.Set(&g_decoder);
    // Readers keep the bare pointer: take the old lookup out before replacing it.
    g_appPoolLookup.Reset();
    // This assignment destroys any earlier lookup, which is why the slot has to be emptied first.
    g_lookup = std::make_unique<CMemPoolAppLookup>(pool);
    // Lends the pointer only; ownership stays with g_lookup.
    g_appPoolLookup.Set(g_lookup.get());
}
