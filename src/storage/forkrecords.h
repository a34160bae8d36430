#ifndef VESK_STORAGE_FORKRECORDS_H
#define VESK_STORAGE_FORKRECORDS_H

#include <app/records.h>
#include <primitives/serialize.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>

#include <cstdint>
#include <string>

/**
 * A text whose length is limited in both directions. Readers refuse a longer text, so a writer
 * that stored one would make every read of the record fail, and a key scan stop at it; the
 * writer therefore refuses it too, with the reader's error.
 */
template <size_t Limit>
class CLimitedText
{
    std::string& m_text;

public:
    explicit CLimitedText(std::string& text) : m_text(text) {}

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        if (m_text.size() > Limit) ThrowStreamFailure("String length limit exceeded");
        ::Serialize(s, m_text);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        BoundedString<Limit, std::string> bounded(m_text);
        bounded.Unserialize(s);
    }
};
template <size_t Limit>
CLimitedText<Limit> LIMITED_TEXT(const std::string& text)
{
    return CLimitedText<Limit>(const_cast<std::string&>(text));
}

/** Longest address text in any index record or key. */
static constexpr size_t MAX_ADDRESS_TEXT = 34;

// Longest texts of the application records.
static constexpr size_t MAX_APP_NAME = 50;
static constexpr size_t MAX_APP_DESC = 600;
static constexpr size_t MAX_APP_DEV_NAME = 100;
static constexpr size_t MAX_APP_URL = 300;

// Longest texts of the asset records.
static constexpr size_t MAX_ASSET_SHORT_NAME = 20;
static constexpr size_t MAX_ASSET_NAME = 20;
static constexpr size_t MAX_ASSET_DESC = 300;
static constexpr size_t MAX_ASSET_UNIT = 10;
static constexpr size_t MAX_ASSET_REMARKS = 500;

/** Value of "appid_appinfo": the admin, the application record and the registering height. */
class CAppId_AppInfo_IndexValue
{
public:
    std::string adminAddress;
    CAppData appData;
    int32_t nHeight = 0;

    CAppId_AppInfo_IndexValue() = default;
    CAppId_AppInfo_IndexValue(const std::string& admin, const CAppData& app, int32_t height)
        : adminAddress(admin), appData(app), nHeight(height) {}

    /** Whether the record can be stored and read back. */
    bool IsWithinLimits() const;

    SERIALIZE_METHODS(CAppId_AppInfo_IndexValue, obj)
    {
        READWRITE(LIMITED_TEXT<MAX_ADDRESS_TEXT>(obj.adminAddress), LIMITED_TEXT<MAX_APP_NAME>(obj.appData.appName),
                  LIMITED_TEXT<MAX_APP_DESC>(obj.appData.appDesc), obj.appData.devType,
                  LIMITED_TEXT<MAX_APP_DEV_NAME>(obj.appData.devName), LIMITED_TEXT<MAX_APP_URL>(obj.appData.webUrl),
                  LIMITED_TEXT<MAX_APP_URL>(obj.appData.logoUrl), LIMITED_TEXT<MAX_APP_URL>(obj.appData.coverUrl), obj.nHeight);
    }
};

/** Value of "assetid_assetinfo": the admin, the asset record and the issuing height. */
class CAssetId_AssetInfo_IndexValue
{
public:
    std::string adminAddress;
    CAssetData assetData;
    int32_t nHeight = 0;

    CAssetId_AssetInfo_IndexValue() = default;
    CAssetId_AssetInfo_IndexValue(const std::string& admin, const CAssetData& asset, int32_t height)
        : adminAddress(admin), assetData(asset), nHeight(height) {}

    bool IsWithinLimits() const;

    SERIALIZE_METHODS(CAssetId_AssetInfo_IndexValue, obj)
    {
        READWRITE(LIMITED_TEXT<MAX_ADDRESS_TEXT>(obj.adminAddress), LIMITED_TEXT<MAX_ASSET_SHORT_NAME>(obj.assetData.shortName),
                  LIMITED_TEXT<MAX_ASSET_NAME>(obj.assetData.assetName), LIMITED_TEXT<MAX_ASSET_DESC>(obj.assetData.assetDesc),
                  LIMITED_TEXT<MAX_ASSET_UNIT>(obj.assetData.assetUnit), obj.assetData.totalAmount,
                  obj.assetData.firstIssueAmount, obj.assetData.firstActualAmount, obj.assetData.decimals,
                  obj.assetData.destory, obj.assetData.payCandy, obj.assetData.candyAmount, obj.assetData.candyExpired,
                  LIMITED_TEXT<MAX_ASSET_REMARKS>(obj.assetData.remarks), obj.nHeight);
    }
};

/** Value of the three name lookups: the id holding the name and the registering height. 36 bytes. */
class CNameId_IndexValue
{
public:
    uint256 id;
    int32_t nHeight = 0;

    CNameId_IndexValue() = default;
    CNameId_IndexValue(const uint256& idIn, int32_t height) : id(idIn), nHeight(height) {}

    SERIALIZE_METHODS(CNameId_IndexValue, obj) { READWRITE(obj.id, obj.nHeight); }
};
typedef CNameId_IndexValue CNameIndexValue;

/** Key body of "assettx" and "apptx": the asset or application id, the address, the
 *  transaction class and the output. Keys of one id sort by address, class, then output. */
class CAssetTx_IndexKey
{
public:
    uint256 id;
    std::string address;
    uint8_t txClass = 0;
    COutPoint out;

    CAssetTx_IndexKey() = default;
    CAssetTx_IndexKey(const uint256& idIn, const std::string& addressIn, uint8_t txClassIn, const COutPoint& outIn)
        : id(idIn), address(addressIn), txClass(txClassIn), out(outIn) {}

    SERIALIZE_METHODS(CAssetTx_IndexKey, obj) { READWRITE(obj.id, LIMITED_TEXT<MAX_ADDRESS_TEXT>(obj.address), obj.txClass, obj.out); }
};
typedef CAssetTx_IndexKey CAppTx_IndexKey;

/** Key body of "auth": application id, user address and the permission number. */
class CAuth_IndexKey
{
public:
    uint256 appId;
    std::string userAddress;
    uint32_t nAuth = 0;

    CAuth_IndexKey() = default;
    CAuth_IndexKey(const uint256& appIdIn, const std::string& userAddressIn, uint32_t authIn)
        : appId(appIdIn), userAddress(userAddressIn), nAuth(authIn) {}

    SERIALIZE_METHODS(CAuth_IndexKey, obj) { READWRITE(obj.appId, LIMITED_TEXT<MAX_ADDRESS_TEXT>(obj.userAddress), obj.nAuth); }
};

/** Key body of "getcandy": the candy (asset id and the output that put it up) and the claimer. */
class CGetCandy_IndexKey
{
public:
    uint256 assetId;
    COutPoint candyOut;
    std::string address;

    CGetCandy_IndexKey() = default;
    CGetCandy_IndexKey(const uint256& assetIdIn, const COutPoint& candyOutIn, const std::string& addressIn)
        : assetId(assetIdIn), candyOut(candyOutIn), address(addressIn) {}

    SERIALIZE_METHODS(CGetCandy_IndexKey, obj) { READWRITE(obj.assetId, obj.candyOut, LIMITED_TEXT<MAX_ADDRESS_TEXT>(obj.address)); }
};

/** Key body of "addissueamount": the asset, then the add-issue transaction. */
class CAddIssueAmount_IndexKey
{
public:
    uint256 assetId;
    uint256 txid;

    CAddIssueAmount_IndexKey() = default;
    CAddIssueAmount_IndexKey(const uint256& assetIdIn, const uint256& txidIn) : assetId(assetIdIn), txid(txidIn) {}

    friend bool operator<(const CAddIssueAmount_IndexKey& a, const CAddIssueAmount_IndexKey& b)
    {
        return a.assetId != b.assetId ? a.assetId < b.assetId : a.txid < b.txid;
    }

    SERIALIZE_METHODS(CAddIssueAmount_IndexKey, obj) { READWRITE(obj.assetId, obj.txid); }
};

/** Key body of "getcandycount": the candy alone. */
class CGetCandyCount_IndexKey
{
public:
    uint256 assetId;
    COutPoint candyOut;

    CGetCandyCount_IndexKey() = default;
    CGetCandyCount_IndexKey(const uint256& assetIdIn, const COutPoint& candyOutIn) : assetId(assetIdIn), candyOut(candyOutIn) {}

    SERIALIZE_METHODS(CGetCandyCount_IndexKey, obj) { READWRITE(obj.assetId, obj.candyOut); }
};

/**
 * Key body of the address index (after 'a'): 66 bytes. Height and position are big-endian so
 * that the store lists an address's movements by height, then by position in the block.
 */
class CAddressIndexEntryKey
{
public:
    uint32_t type = 0;
    blob160 hashBytes;
    int32_t blockHeight = 0;
    uint32_t txIndex = 0;
    uint256 txHash;
    size_t index = 0;
    bool spending = false;

    CAddressIndexEntryKey() = default;
    CAddressIndexEntryKey(uint32_t typeIn, const blob160& hashIn, int32_t height, uint32_t txIndexIn, const uint256& txid,
                          size_t indexIn, bool spendingIn)
        : type(typeIn), hashBytes(hashIn), blockHeight(height), txIndex(txIndexIn), txHash(txid), index(indexIn), spending(spendingIn) {}

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ::Serialize(s, uint8_t(type));
        ::Serialize(s, hashBytes);
        SerWriteBE32(s, uint32_t(blockHeight));
        SerWriteBE32(s, txIndex);
        ::Serialize(s, txHash);
        ::Serialize(s, uint32_t(index));
        ::Serialize(s, spending);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        type = SerReadLE<uint8_t>(s);
        ::Unserialize(s, hashBytes);
        blockHeight = int32_t(SerReadBE32(s));
        txIndex = SerReadBE32(s);
        ::Unserialize(s, txHash);
        index = SerReadLE<uint32_t>(s);
        ::Unserialize(s, spending);
    }
};

/** Where an address's scan starts: its type and hash (21 bytes after the prefix). */
class CAddressIndexIteratorKey
{
public:
    uint32_t type = 0;
    blob160 hashBytes;

    CAddressIndexIteratorKey() = default;
    CAddressIndexIteratorKey(uint32_t typeIn, const blob160& hashIn) : type(typeIn), hashBytes(hashIn) {}

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ::Serialize(s, uint8_t(type));
        ::Serialize(s, hashBytes);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        type = SerReadLE<uint8_t>(s);
        ::Unserialize(s, hashBytes);
    }
};

/** Where an address's scan from a height starts (25 bytes after the prefix). */
class CAddressIndexIteratorHeightKey
{
public:
    uint32_t type = 0;
    blob160 hashBytes;
    int32_t blockHeight = 0;

    CAddressIndexIteratorHeightKey() = default;
    CAddressIndexIteratorHeightKey(uint32_t typeIn, const blob160& hashIn, int32_t height)
        : type(typeIn), hashBytes(hashIn), blockHeight(height) {}

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ::Serialize(s, uint8_t(type));
        ::Serialize(s, hashBytes);
        SerWriteBE32(s, uint32_t(blockHeight));
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        type = SerReadLE<uint8_t>(s);
        ::Unserialize(s, hashBytes);
        blockHeight = int32_t(SerReadBE32(s));
    }
};

#endif // VESK_STORAGE_FORKRECORDS_H
