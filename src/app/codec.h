#ifndef VESK_APP_CODEC_H
#define VESK_APP_CODEC_H

#include <app/payload.h>
#include <app/records.h>

#include <cstdint>
#include <string>
#include <vector>

// The only place that handles the protobuf messages of payload bodies. A fill returns the whole
// reserve (header and body); a parse takes the body that ParseReserve split off and returns
// false, with every output untouched, when it is not a complete message of its kind. Nothing
// here throws or logs; any thread may call it.

std::vector<unsigned char> FillRegisterData(const std::string& adminAddress, const CAppHeader& header, const CAppData& appData);
std::vector<unsigned char> FillAuthData(const std::string& adminAddress, const CAppHeader& header, const CAuthData& authData);
std::vector<unsigned char> FillExtendData(const CAppHeader& header, const CExtendData& extendData);
std::vector<unsigned char> FillIssueData(const CAppHeader& header, const CAssetData& assetData);
std::vector<unsigned char> FillCommonData(const CAppHeader& header, const CCommonData& commonData);
std::vector<unsigned char> FillPutCandyData(const CAppHeader& header, const CPutCandyData& candyData);
std::vector<unsigned char> FillGetCandyData(const CAppHeader& header, const CGetCandyData& candyData);
std::vector<unsigned char> FillTransferVeskData(const CAppHeader& header, const std::string& remarks);

/** The admin address is read either way and handed out only when asked for. */
bool ParseRegisterData(const std::vector<unsigned char>& vchBody, CAppData& appData, std::string* pAdminAddress = nullptr);
bool ParseAuthData(const std::vector<unsigned char>& vchBody, CAuthData& authData, std::string* pAdminAddress = nullptr);
bool ParseExtendData(const std::vector<unsigned char>& vchBody, CExtendData& extendData);
bool ParseIssueData(const std::vector<unsigned char>& vchBody, CAssetData& assetData);
/** The asset id field must hold exactly 32 bytes, here and in the two candy bodies. */
bool ParseCommonData(const std::vector<unsigned char>& vchBody, CCommonData& commonData);
bool ParsePutCandyData(const std::vector<unsigned char>& vchBody, CPutCandyData& candyData);
bool ParseGetCandyData(const std::vector<unsigned char>& vchBody, CGetCandyData& candyData);
bool ParseTransferVeskData(const std::vector<unsigned char>& vchBody, std::string& remarks);

/**
 * Whether the reserve is an asset payload this codec reads: a payload under the fixed asset
 * application id whose command is 200..206 and whose body parses as that command's message.
 * The relay policy asks this before it lets a zero-value asset output through.
 */
bool IsDecodableAssetPayload(const std::vector<unsigned char>& vReserve);

class CTransaction;
class uint256;
/** nSum + nAdd of two non-negative amounts, staying at the int64 top instead of wrapping. */
int64_t AddAmountsCapped(int64_t nSum, int64_t nAdd);
/** The units the transaction's add-issue outputs of the asset create, summed capped. */
int64_t SumAddIssueAmount(const CTransaction& tx, const uint256& assetId);

#endif // VESK_APP_CODEC_H
