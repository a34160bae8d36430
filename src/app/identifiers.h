#ifndef VESK_APP_IDENTIFIERS_H
#define VESK_APP_IDENTIFIERS_H

#include <app/records.h>
#include <primitives/uint256.h>

#include <string>

/** An application's id: the double SHA-256 of its record's texts (each length-prefixed) and its
 *  developer type, in field order. The admin address is not part of it. Type and version are
 *  those of the hash stream; they do not change the bytes. */
uint256 HashAppRegistration(const CAppData& appData, int nType, int nVersion);
/** An asset's id: the double SHA-256 of every field of its issue record, in field order. */
uint256 HashAssetIssue(const CAssetData& assetData, int nType, int nVersion);
/** The hash stream's type and version the node takes every id with. */
inline constexpr int ID_HASH_TYPE = 4;
inline constexpr int ID_HASH_VERSION = 70210;

// The fixed application ids, as 64 hex digits read by the reversed-hex rule of uint256. Each is
// the double SHA-256 of the ASCII text beside it. No registration can take them: a record whose
// serialization were one of these texts would begin with a length prefix of 86 ('V'), longer
// than the text.

/** Header id of every asset and candy payload (commands 200..206). */
inline constexpr char ASSET_APP_ID_TEXT[] = "Vesk built-in application: assets and candy";
inline constexpr char g_strAssetAppId[] = "6a4a557acc4bcd1b88db1a213bfb35e3f05e068e23a6fc6f2457fee28427d931";
/** Header id of every coin transfer that carries a remark (command 300). */
inline constexpr char TRANSFER_APP_ID_TEXT[] = "Vesk built-in application: coin transfer with a remark";
inline constexpr char g_strTransferAppId[] = "d222b8dcd21785852b07603ecab86b13e1ad7928a8cd0302768b738ba7de3c33";

const uint256& AssetAppId();
const uint256& TransferAppId();

/**
 * The fixed addresses. The key hash of each is the HASH160 (RIPEMD-160 of SHA-256) of the ASCII
 * text beside it, so no private key is known for any of them and coins sent there stay. The
 * text is the same on every network; the address is that key hash under the network's prefix.
 */
enum class FixedAddressRole {
    FORK_BLOCK, // payee of the fork's fixed first block
    FILTER,     // left out of the candy tables' amounts, with the three below
    CANCELLED,  // coins burnt by registrations and issues
    DESTROY,    // asset amounts destroyed by command 203
    CANDY,      // asset amounts put up as candy until they are claimed
};

struct CFixedAddress {
    FixedAddressRole role;
    const char* text;
    const char* main;
    const char* test;
    const char* regtest;
};

/** Every fixed address with the text it was made from and its form on each network. */
extern const CFixedAddress FIXED_ADDRESSES[5];

/** The selected network's fixed addresses; main network's until SelectFixedAddresses runs. */
extern std::string g_strForkBlockAddress;
extern std::string g_strFilterAddress;
extern std::string g_strCancelledAddress;
extern std::string g_strDestroyAddress;
extern std::string g_strCandyAddress;

/** Sets the five texts above for "main", "test" or "regtest"; false for any other name, which
 *  leaves them as they were. Start-up calls it before any thread reads them. */
bool SelectFixedAddresses(const std::string& network);

#endif // VESK_APP_IDENTIFIERS_H
