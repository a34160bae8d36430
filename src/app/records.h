#ifndef VESK_APP_RECORDS_H
#define VESK_APP_RECORDS_H

#include <primitives/uint256.h>

#include <cstdint>
#include <string>

/** The user address of an authorisation that holds for every user of an application. */
inline constexpr char ALL_USER[] = "ALL_USER";

// The records that stand for payload bodies everywhere outside the codec. Texts are byte
// strings: nothing here checks their characters.

/** An application's registration. The admin address travels beside it, not in it. */
class CAppData
{
public:
    std::string appName;
    std::string appDesc;
    uint8_t devType = 0;
    std::string devName;
    std::string webUrl;
    std::string logoUrl;
    std::string coverUrl;
};

/** A user permission set by an application's admin: set type 1 grants, 2 removes. */
class CAuthData
{
public:
    uint8_t setType = 0;
    std::string userAddress;
    uint32_t auth = 0;
};

/** Data a permitted user stores under a permission number. */
class CExtendData
{
public:
    uint32_t auth = 0;
    std::string extendData;
};

/** An asset's issue. */
class CAssetData
{
public:
    std::string shortName;
    std::string assetName;
    std::string assetDesc;
    std::string assetUnit;
    int64_t totalAmount = 0;
    int64_t firstIssueAmount = 0;
    int64_t firstActualAmount = 0;
    uint8_t decimals = 0;
    bool destory = false;
    bool payCandy = false;
    int64_t candyAmount = 0;
    /** Months from the issue. */
    uint16_t candyExpired = 0;
    std::string remarks;
};

/** An added issue, a transfer, a destruction or an asset change. */
class CCommonData
{
public:
    uint256 assetId;
    int64_t amount = 0;
    std::string remarks;
};

/** Candy put up for an asset. */
class CPutCandyData
{
public:
    uint256 assetId;
    int64_t amount = 0;
    /** Months from the put. */
    uint16_t expired = 0;
    std::string remarks;
};

/** A claim of candy. */
class CGetCandyData
{
public:
    uint256 assetId;
    int64_t amount = 0;
    std::string remarks;
};

#endif // VESK_APP_RECORDS_H
