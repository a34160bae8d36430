#include <app/codec.h>

#include <app/app.pb.h>
#include <app/identifiers.h>
#include <primitives/transaction.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>

namespace {

std::string BodyVersionBytes()
{
    const char v[2] = {static_cast<char>(g_nAppBodyVersion & 0xff), static_cast<char>(g_nAppBodyVersion >> 8)};
    return std::string(v, 2);
}

std::string LittleEndian16(uint16_t n)
{
    const char v[2] = {static_cast<char>(n & 0xff), static_cast<char>(n >> 8)};
    return std::string(v, 2);
}

std::string IdBytes(const uint256& id) { return std::string(reinterpret_cast<const char*>(id.begin()), id.size()); }

template <typename Message>
std::vector<unsigned char> HeaderAndBody(const CAppHeader& header, const Message& message)
{
    std::vector<unsigned char> vch;
    AppendReserveHeader(header, vch);
    std::string body;
    message.SerializeToString(&body);
    vch.insert(vch.end(), body.begin(), body.end());
    return vch;
}

/** Parses the whole body as one complete message. The partial parse keeps the library from
 *  logging the missing fields of a body that comes from a peer; completeness is tested here. */
template <typename Message>
bool ParseBody(const std::vector<unsigned char>& vchBody, Message& message)
{
    if (vchBody.size() > static_cast<size_t>(INT_MAX)) return false;
    static const unsigned char empty[1] = {0};
    const void* data = vchBody.empty() ? empty : vchBody.data();
    return message.ParsePartialFromArray(data, static_cast<int>(vchBody.size())) && message.IsInitialized();
}

// A longer field than the record member takes is cut; an empty one reads as 0.
uint8_t FirstByte(const std::string& field) { return field.empty() ? 0 : static_cast<uint8_t>(field[0]); }

uint16_t FirstTwoBytes(const std::string& field)
{
    if (field.empty()) return 0;
    if (field.size() == 1) return static_cast<uint8_t>(field[0]);
    return static_cast<uint16_t>(static_cast<uint8_t>(field[0]) | (static_cast<uint8_t>(field[1]) << 8));
}

/** A 256-bit id needs all of its 32 bytes; a shorter or longer field is not an id. */
bool ReadId(const std::string& field, uint256& id)
{
    if (field.size() != uint256::size()) return false;
    std::memcpy(id.begin(), field.data(), uint256::size());
    return true;
}

} // namespace

std::vector<unsigned char> FillRegisterData(const std::string& adminAddress, const CAppHeader& header, const CAppData& appData)
{
    App::RegisterData m;
    m.set_version(BodyVersionBytes());
    m.set_adminaddress(adminAddress);
    m.set_appname(appData.appName);
    m.set_appdesc(appData.appDesc);
    m.set_devtype(std::string(1, static_cast<char>(appData.devType)));
    m.set_devname(appData.devName);
    m.set_weburl(appData.webUrl);
    m.set_logourl(appData.logoUrl);
    m.set_coverurl(appData.coverUrl);
    return HeaderAndBody(header, m);
}

std::vector<unsigned char> FillAuthData(const std::string& adminAddress, const CAppHeader& header, const CAuthData& authData)
{
    App::AuthData m;
    m.set_version(BodyVersionBytes());
    m.set_settype(std::string(1, static_cast<char>(authData.setType)));
    m.set_adminaddress(adminAddress);
    m.set_useraddress(authData.userAddress);
    m.set_auth(authData.auth);
    return HeaderAndBody(header, m);
}

std::vector<unsigned char> FillExtendData(const CAppHeader& header, const CExtendData& extendData)
{
    App::ExtendData m;
    m.set_version(BodyVersionBytes());
    m.set_auth(extendData.auth);
    m.set_extenddata(extendData.extendData);
    return HeaderAndBody(header, m);
}

std::vector<unsigned char> FillIssueData(const CAppHeader& header, const CAssetData& assetData)
{
    App::IssueData m;
    m.set_version(BodyVersionBytes());
    m.set_shortname(assetData.shortName);
    m.set_assetname(assetData.assetName);
    m.set_assetdesc(assetData.assetDesc);
    m.set_assetunit(assetData.assetUnit);
    m.set_totalamount(assetData.totalAmount);
    m.set_firstissueamount(assetData.firstIssueAmount);
    m.set_firstactualamount(assetData.firstActualAmount);
    m.set_decimals(std::string(1, static_cast<char>(assetData.decimals)));
    m.set_destory(assetData.destory);
    m.set_paycandy(assetData.payCandy);
    m.set_candyamount(assetData.candyAmount);
    m.set_candyexpired(LittleEndian16(assetData.candyExpired));
    m.set_remarks(assetData.remarks);
    return HeaderAndBody(header, m);
}

std::vector<unsigned char> FillCommonData(const CAppHeader& header, const CCommonData& commonData)
{
    App::CommonData m;
    m.set_version(BodyVersionBytes());
    m.set_assetid(IdBytes(commonData.assetId));
    m.set_amount(commonData.amount);
    m.set_remarks(commonData.remarks);
    return HeaderAndBody(header, m);
}

std::vector<unsigned char> FillPutCandyData(const CAppHeader& header, const CPutCandyData& candyData)
{
    App::PutCandyData m;
    m.set_version(BodyVersionBytes());
    m.set_assetid(IdBytes(candyData.assetId));
    m.set_amount(candyData.amount);
    m.set_expired(LittleEndian16(candyData.expired));
    m.set_remarks(candyData.remarks);
    return HeaderAndBody(header, m);
}

std::vector<unsigned char> FillGetCandyData(const CAppHeader& header, const CGetCandyData& candyData)
{
    App::GetCandyData m;
    m.set_version(BodyVersionBytes());
    m.set_assetid(IdBytes(candyData.assetId));
    m.set_amount(candyData.amount);
    m.set_remarks(candyData.remarks);
    return HeaderAndBody(header, m);
}

std::vector<unsigned char> FillTransferVeskData(const CAppHeader& header, const std::string& remarks)
{
    App::TransferVeskData m;
    m.set_version(BodyVersionBytes());
    m.set_remarks(remarks);
    return HeaderAndBody(header, m);
}

// The version field of a body is never read: any value is accepted.

bool ParseRegisterData(const std::vector<unsigned char>& vchBody, CAppData& appData, std::string* pAdminAddress)
{
    App::RegisterData m;
    if (!ParseBody(vchBody, m)) return false;
    appData.appName = m.appname();
    appData.appDesc = m.appdesc();
    appData.devType = FirstByte(m.devtype());
    appData.devName = m.devname();
    appData.webUrl = m.weburl();
    appData.logoUrl = m.logourl();
    appData.coverUrl = m.coverurl();
    if (pAdminAddress) *pAdminAddress = m.adminaddress();
    return true;
}

bool ParseAuthData(const std::vector<unsigned char>& vchBody, CAuthData& authData, std::string* pAdminAddress)
{
    App::AuthData m;
    if (!ParseBody(vchBody, m)) return false;
    authData.setType = FirstByte(m.settype());
    authData.userAddress = m.useraddress();
    authData.auth = m.auth();
    if (pAdminAddress) *pAdminAddress = m.adminaddress();
    return true;
}

bool ParseExtendData(const std::vector<unsigned char>& vchBody, CExtendData& extendData)
{
    App::ExtendData m;
    if (!ParseBody(vchBody, m)) return false;
    extendData.auth = m.auth();
    extendData.extendData = m.extenddata();
    return true;
}

bool ParseIssueData(const std::vector<unsigned char>& vchBody, CAssetData& assetData)
{
    App::IssueData m;
    if (!ParseBody(vchBody, m)) return false;
    assetData.shortName = m.shortname();
    assetData.assetName = m.assetname();
    assetData.assetDesc = m.assetdesc();
    assetData.assetUnit = m.assetunit();
    assetData.totalAmount = m.totalamount();
    assetData.firstIssueAmount = m.firstissueamount();
    assetData.firstActualAmount = m.firstactualamount();
    assetData.decimals = FirstByte(m.decimals());
    assetData.destory = m.destory();
    assetData.payCandy = m.paycandy();
    assetData.candyAmount = m.candyamount();
    // An empty expiry reads as 0, which the issue checks refuse for an issue that pays candy.
    assetData.candyExpired = FirstTwoBytes(m.candyexpired());
    assetData.remarks = m.remarks();
    return true;
}

bool ParseCommonData(const std::vector<unsigned char>& vchBody, CCommonData& commonData)
{
    App::CommonData m;
    uint256 assetId;
    if (!ParseBody(vchBody, m) || !ReadId(m.assetid(), assetId)) return false;
    commonData.assetId = assetId;
    commonData.amount = m.amount();
    commonData.remarks = m.remarks();
    return true;
}

bool ParsePutCandyData(const std::vector<unsigned char>& vchBody, CPutCandyData& candyData)
{
    App::PutCandyData m;
    uint256 assetId;
    if (!ParseBody(vchBody, m) || !ReadId(m.assetid(), assetId)) return false;
    candyData.assetId = assetId;
    candyData.amount = m.amount();
    candyData.expired = FirstTwoBytes(m.expired());
    candyData.remarks = m.remarks();
    return true;
}

bool ParseGetCandyData(const std::vector<unsigned char>& vchBody, CGetCandyData& candyData)
{
    App::GetCandyData m;
    uint256 assetId;
    if (!ParseBody(vchBody, m) || !ReadId(m.assetid(), assetId)) return false;
    candyData.assetId = assetId;
    candyData.amount = m.amount();
    candyData.remarks = m.remarks();
    return true;
}

bool ParseTransferVeskData(const std::vector<unsigned char>& vchBody, std::string& remarks)
{
    App::TransferVeskData m;
    if (!ParseBody(vchBody, m)) return false;
    remarks = m.remarks();
    return true;
}

bool IsDecodableAssetPayload(const std::vector<unsigned char>& vReserve)
{
    CAppHeader header;
    std::vector<unsigned char> vchBody;
    if (!ParseReserve(vReserve, header, vchBody)) return false;
    if (header.appId != AssetAppId()) return false;
    switch (header.nAppCmd) {
    case ISSUE_ASSET_CMD: {
        CAssetData data;
        return ParseIssueData(vchBody, data);
    }
    case ADD_ASSET_CMD:
    case TRANSFER_ASSET_CMD:
    case DESTORY_ASSET_CMD:
    case CHANGE_ASSET_CMD: {
        CCommonData data;
        return ParseCommonData(vchBody, data);
    }
    case PUT_CANDY_CMD: {
        CPutCandyData data;
        return ParsePutCandyData(vchBody, data);
    }
    case GET_CANDY_CMD: {
        CGetCandyData data;
        return ParseGetCandyData(vchBody, data);
    }
    }
    return false;
}

int64_t AddAmountsCapped(int64_t nSum, int64_t nAdd)
{
    return nAdd > std::numeric_limits<int64_t>::max() - nSum ? std::numeric_limits<int64_t>::max() : nSum + nAdd;
}

int64_t SumAddIssueAmount(const CTransaction& tx, const uint256& assetId)
{
    int64_t nSum = 0;
    for (const CTxOut& txout : tx.vout) {
        if (!IsAssetTxOut(txout)) continue;
        CAppHeader header;
        std::vector<unsigned char> body;
        CCommonData data;
        if (!ParseReserve(txout.vReserve, header, body) || header.nAppCmd != ADD_ASSET_CMD) continue;
        if (!ParseCommonData(body, data) || data.assetId != assetId) continue;
        // Amounts of mined add issues are in range; the cap keeps a sum of many from wrapping.
        nSum = AddAmountsCapped(nSum, std::max<int64_t>(data.amount, 0));
    }
    return nSum;
}
