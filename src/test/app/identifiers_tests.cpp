#include <app/identifiers.h>

#include <app/codec.h>

#include <consensus/chainparams.h>
#include <crypto/ripemd160.h>
#include <crypto/sha256.h>
#include <key/base58.h>
#include <key/pubkey.h>
#include <primitives/hash.h>
#include <primitives/serialize.h>
#include <test/fixtures/hex_bytes.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int HASH_TYPE = SER_GETHASH;
constexpr int HASH_VERSION = 70210;

uint256 DoubleSha256OfText(const char* text) { return DoubleSha256(text, text + std::strlen(text)); }

CKeyID Hash160OfText(const char* text)
{
    unsigned char sha[CSha256Hasher::OUTPUT_SIZE];
    CSha256Hasher().Update(reinterpret_cast<const unsigned char*>(text), std::strlen(text)).Finish(sha);
    blob160 id;
    CRipemd160Hasher().Update(sha, sizeof(sha)).Finish(id.begin());
    return CKeyID(id);
}

// The recorded ids and addresses are what their texts make; a changed text or value fails here.
TEST(AppIdentifiers, FixedApplicationIdsAreTheDigestsOfTheirTexts)
{
    EXPECT_EQ(uint256S(g_strAssetAppId), DoubleSha256OfText(ASSET_APP_ID_TEXT));
    EXPECT_EQ(uint256S(g_strTransferAppId), DoubleSha256OfText(TRANSFER_APP_ID_TEXT));
    EXPECT_EQ(std::strlen(g_strAssetAppId), 64u);
    EXPECT_EQ(std::strlen(g_strTransferAppId), 64u);
    // The text is the reversed-hex form, so the digest's first byte is the text's last two digits.
    const uint256 asset = DoubleSha256OfText(ASSET_APP_ID_TEXT);
    EXPECT_EQ(std::string(g_strAssetAppId).substr(62), test_util::Hex(asset.begin(), 1));
    EXPECT_EQ(AssetAppId(), asset);
    EXPECT_EQ(TransferAppId(), DoubleSha256OfText(TRANSFER_APP_ID_TEXT));
    EXPECT_NE(AssetAppId(), TransferAppId());
}

TEST(AppIdentifiers, FixedAddressesAreKeyHashesOfTheirTextsOnEveryNetwork)
{
    std::vector<std::string> mains;
    for (const CFixedAddress& fixed : FIXED_ADDRESSES) {
        const CKeyID keyId = Hash160OfText(fixed.text);
        const std::pair<const char*, const char*> forms[] = {{"main", fixed.main}, {"test", fixed.test}, {"regtest", fixed.regtest}};
        for (const auto& [network, recorded] : forms) {
            CBase58Address address;
            address.SetKeyId(keyId, Params(network));
            EXPECT_EQ(address.ToString(), recorded) << fixed.text << " on " << network;
            // Read back, the recorded text is a key-hash address of that network with that hash.
            SelectChainParams(network);
            CBase58Address parsed(recorded);
            EXPECT_TRUE(parsed.IsValidFor(Params(network))) << recorded;
            blob160 hash;
            int type = 0;
            ASSERT_TRUE(parsed.GetHashAndType(hash, type)) << recorded;
            EXPECT_EQ(type, 1);
            EXPECT_EQ(hash, keyId);
        }
        EXPECT_EQ(std::strlen(fixed.main), 34u);
        EXPECT_FALSE(CBase58Address(fixed.main).IsValidFor(Params("test")));
        mains.push_back(fixed.main);
    }
    SelectChainParams("main");
    for (size_t i = 0; i < mains.size(); ++i)
        for (size_t j = i + 1; j < mains.size(); ++j) EXPECT_NE(mains[i], mains[j]);
}

TEST(AppIdentifiers, SelectingANetworkSetsItsFiveAddresses)
{
    const auto current = [] {
        return std::vector<std::string>{g_strForkBlockAddress, g_strFilterAddress, g_strCancelledAddress, g_strDestroyAddress,
                                        g_strCandyAddress};
    };
    const auto recorded = [](const char* CFixedAddress::*form) {
        std::vector<std::string> out(5);
        for (const CFixedAddress& f : FIXED_ADDRESSES) out[static_cast<int>(f.role)] = f.*form;
        return out;
    };
    ASSERT_TRUE(SelectFixedAddresses("test"));
    EXPECT_EQ(current(), recorded(&CFixedAddress::test));
    ASSERT_TRUE(SelectFixedAddresses("regtest"));
    EXPECT_EQ(current(), recorded(&CFixedAddress::regtest));
    EXPECT_FALSE(SelectFixedAddresses("other"));
    EXPECT_EQ(current(), recorded(&CFixedAddress::regtest));
    ASSERT_TRUE(SelectFixedAddresses("main"));
    EXPECT_EQ(current(), recorded(&CFixedAddress::main));
    EXPECT_NE(recorded(&CFixedAddress::main), recorded(&CFixedAddress::test));
}

CAppData SampleApp()
{
    CAppData app;
    app.appName = "notes";
    app.appDesc = "shared notes";
    app.devType = 1;
    app.devName = "dev";
    app.webUrl = "https://notes.example";
    app.logoUrl = "https://notes.example/logo.png";
    app.coverUrl = "https://notes.example/cover.png";
    return app;
}

CAssetData SampleAsset()
{
    CAssetData asset;
    asset.shortName = "GLD";
    asset.assetName = "gold";
    asset.assetDesc = "a gold token";
    asset.assetUnit = "g";
    asset.totalAmount = 2100000000000000;
    asset.firstIssueAmount = 1000;
    asset.firstActualAmount = 999;
    asset.decimals = 8;
    asset.destory = true;
    asset.payCandy = true;
    asset.candyAmount = 50;
    asset.candyExpired = 3;
    asset.remarks = "first";
    return asset;
}

void AppendText(std::vector<unsigned char>& v, const std::string& s)
{
    v.push_back(static_cast<unsigned char>(s.size()));
    v.insert(v.end(), s.begin(), s.end());
}

void AppendLE(std::vector<unsigned char>& v, uint64_t n, int bytes)
{
    for (int i = 0; i < bytes; ++i) v.push_back(static_cast<unsigned char>(n >> (8 * i)));
}

// The bytes hashed, written out by hand: short texts take a one-byte length.
TEST(AppIdentifiers, HashesCoverTheRecordFieldsInOrder)
{
    const CAppData app = SampleApp();
    std::vector<unsigned char> appBytes;
    AppendText(appBytes, app.appName);
    AppendText(appBytes, app.appDesc);
    appBytes.push_back(app.devType);
    AppendText(appBytes, app.devName);
    AppendText(appBytes, app.webUrl);
    AppendText(appBytes, app.logoUrl);
    AppendText(appBytes, app.coverUrl);
    EXPECT_EQ(HashAppRegistration(app, HASH_TYPE, HASH_VERSION), DoubleSha256(appBytes.begin(), appBytes.end()));

    const CAssetData a = SampleAsset();
    std::vector<unsigned char> assetBytes;
    for (const std::string* s : {&a.shortName, &a.assetName, &a.assetDesc, &a.assetUnit}) AppendText(assetBytes, *s);
    for (int64_t n : {a.totalAmount, a.firstIssueAmount, a.firstActualAmount}) AppendLE(assetBytes, uint64_t(n), 8);
    assetBytes.insert(assetBytes.end(), {a.decimals, 1, 1});
    AppendLE(assetBytes, uint64_t(a.candyAmount), 8);
    AppendLE(assetBytes, a.candyExpired, 2);
    AppendText(assetBytes, a.remarks);
    EXPECT_EQ(HashAssetIssue(a, HASH_TYPE, HASH_VERSION), DoubleSha256(assetBytes.begin(), assetBytes.end()));

    // A text of 253 bytes or more takes the three-byte length form.
    CAppData longDesc = app;
    longDesc.appDesc.assign(300, 'd');
    std::vector<unsigned char> longBytes;
    AppendText(longBytes, app.appName);
    longBytes.insert(longBytes.end(), {0xFD, 0x2C, 0x01});
    longBytes.insert(longBytes.end(), 300, 'd');
    longBytes.push_back(app.devType);
    for (const std::string* s : {&app.devName, &app.webUrl, &app.logoUrl, &app.coverUrl}) AppendText(longBytes, *s);
    EXPECT_EQ(HashAppRegistration(longDesc, HASH_TYPE, HASH_VERSION), DoubleSha256(longBytes.begin(), longBytes.end()));

    // Type and version of the stream do not enter the digest.
    EXPECT_EQ(HashAppRegistration(app, SER_NETWORK, 1), HashAppRegistration(app, HASH_TYPE, HASH_VERSION));
    EXPECT_EQ(HashAssetIssue(a, SER_DISK, 1), HashAssetIssue(a, HASH_TYPE, HASH_VERSION));
}

TEST(AppIdentifiers, EveryFieldChangesTheIdButTheAdminAddressIsNotOne)
{
    const CAppData app = SampleApp();
    const uint256 appId = HashAppRegistration(app, HASH_TYPE, HASH_VERSION);
    // The admin address travels beside the record: two registration payloads that differ only
    // there name the same application.
    const CAppHeader header(g_nAppPayloadVersion, uint256(), REGISTER_APP_CMD);
    std::vector<uint256> ids;
    for (const char* admin : {"admin one", "admin two"}) {
        const std::vector<unsigned char> reserve = FillRegisterData(admin, header, app);
        CAppHeader parsedHeader;
        std::vector<unsigned char> body;
        ASSERT_TRUE(ParseReserve(reserve, parsedHeader, body));
        CAppData parsed;
        std::string parsedAdmin;
        ASSERT_TRUE(ParseRegisterData(body, parsed, &parsedAdmin));
        EXPECT_EQ(parsedAdmin, admin);
        ids.push_back(HashAppRegistration(parsed, HASH_TYPE, HASH_VERSION));
    }
    EXPECT_EQ(ids[0], appId);
    EXPECT_EQ(ids[1], appId);
    std::vector<void (*)(CAppData&)> appChanges = {
        [](CAppData& d) { d.appName += "x"; },  [](CAppData& d) { d.appDesc += "x"; },
        [](CAppData& d) { d.devType = 2; },     [](CAppData& d) { d.devName += "x"; },
        [](CAppData& d) { d.webUrl += "x"; },   [](CAppData& d) { d.logoUrl += "x"; },
        [](CAppData& d) { d.coverUrl += "x"; },
    };
    for (size_t i = 0; i < appChanges.size(); ++i) {
        CAppData changed = app;
        appChanges[i](changed);
        EXPECT_NE(HashAppRegistration(changed, HASH_TYPE, HASH_VERSION), appId) << "field " << i;
    }

    const CAssetData asset = SampleAsset();
    const uint256 assetId = HashAssetIssue(asset, HASH_TYPE, HASH_VERSION);
    std::vector<void (*)(CAssetData&)> assetChanges = {
        [](CAssetData& d) { d.shortName += "x"; },    [](CAssetData& d) { d.assetName += "x"; },
        [](CAssetData& d) { d.assetDesc += "x"; },    [](CAssetData& d) { d.assetUnit += "x"; },
        [](CAssetData& d) { d.totalAmount++; },       [](CAssetData& d) { d.firstIssueAmount++; },
        [](CAssetData& d) { d.firstActualAmount++; }, [](CAssetData& d) { d.decimals++; },
        [](CAssetData& d) { d.destory = false; },     [](CAssetData& d) { d.payCandy = false; },
        [](CAssetData& d) { d.candyAmount++; },       [](CAssetData& d) { d.candyExpired++; },
        [](CAssetData& d) { d.remarks += "x"; },
    };
    for (size_t i = 0; i < assetChanges.size(); ++i) {
        CAssetData changed = asset;
        assetChanges[i](changed);
        EXPECT_NE(HashAssetIssue(changed, HASH_TYPE, HASH_VERSION), assetId) << "field " << i;
    }
}

} // namespace
