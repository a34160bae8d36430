/*
 * Tests application and asset index records against the text limits that their serializers
 * enforce, so a caller can learn beforehand whether writing one would throw.
 */
#include <storage/forkrecords.h>

bool CAppId_AppInfo_IndexValue::IsWithinLimits() const
{
    // Limits are inclusive and count bytes: an appName of 50 passes, 51 fails.
    return adminAddress.size() <= MAX_ADDRESS_TEXT && appData.appName.size() <= MAX_APP_NAME &&
           appData.appDesc.size() <= MAX_APP_DESC && appData.devName.size() <= MAX_APP_DEV_NAME &&
           appData.webUrl.size() <= MAX_APP_URL && appData.logoUrl.size() <= MAX_APP_URL && appData.coverUrl.size() <= MAX_APP_URL;
}

bool CAssetId_AssetInfo_IndexValue::IsWithinLimits() const
{
    return adminAddress.size() <= MAX_ADDRESS_TEXT && assetData.shortName.size() <= MAX_ASSET_SHORT_NAME &&
           assetData.assetName.size() <= MAX_ASSET_NAME && assetData.assetDesc.size() <= MAX_ASSET_DESC &&
           assetData.assetUnit.size() <= MAX_ASSET_UNIT && assetData.remarks.size() <= MAX_ASSET_REMARKS;
}
