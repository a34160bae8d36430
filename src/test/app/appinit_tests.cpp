/*
 * Checks that start-up connects the relay policy to the payload codec and selects the network's
 * fixed addresses. The test judges one transaction shape before and after the recogniser is
 * installed, varying just the payload of its zero-value output, then starts the application layer
 * for two networks in turn.
 */
#include <app/appinit.h>

#include <app/codec.h>
#include <app/identifiers.h>
#include <consensus/chainparams.h>
#include <key/base58.h>
#include <policy/policy.h>
#include <primitives/transaction.h>
#include <script/standard.h>
#include <test/fixtures/key_fixture.h>
#include <test/fixtures/policy_fixture.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class AppInitTest : public EllipticCurveTest
{
protected:
    void TearDown() override
    {
        // Both settings are process-wide, so a later test would otherwise inherit the installed
        // recogniser or the last network's addresses.
        g_assetPayloadRecogniser.Reset();
        SelectFixedAddresses("main");
    }
};

// An empty result means standard. Output 0 carries ample coins, which leaves the zero-value output
// 1, holding the reserve, to decide.
std::string DustReason(const std::vector<unsigned char>& reserve)
{
    CMutableTransaction tx;
    tx.nVersion = 102;
    tx.vin.resize(1);
    tx.vin[0].prevout = COutPoint(uint256S("01"), 0);
    tx.vin[0].scriptSig << std::vector<unsigned char>(72, 1) << std::vector<unsigned char>(33, 2);
    tx.vout.emplace_back(100000000, BuildScriptForDestination(FixedKey(1).DerivePubKey().GetID()));
    tx.vout.emplace_back(0, BuildScriptForDestination(FixedKey(2).DerivePubKey().GetID()));
    tx.vout.back().vReserve = reserve;
    std::string reason;
    return IsStandardTransaction(CTransaction(tx), reason) ? std::string() : reason;
}

// The wiring hands the policy the codec, so an asset output of 0 zells is standard; start-up
// picks the network's fixed addresses.
TEST_F(AppInitTest, AZeroZellAssetOutputIsStandardAfterStartUp)
{
    CCommonData transfer;
    transfer.assetId = uint256S("abcd");
    transfer.amount = 5;
    const std::vector<unsigned char> asset = FillCommonData(CAppHeader(g_nAppPayloadVersion, AssetAppId(), TRANSFER_ASSET_CMD), transfer);
    const std::vector<unsigned char> remark = FillTransferVeskData(CAppHeader(g_nAppPayloadVersion, TransferAppId(), TRANSFER_VESK_CMD), "hi");

    // Starting without a recogniser makes the first verdict show the plain dust rule.
    g_assetPayloadRecogniser.Reset();
    EXPECT_EQ(DustReason(asset), "dust");

    InstallAssetPayloadRecogniser();
    EXPECT_EQ(DustReason(asset), "");
    // A coin output with a remark carries zells and stays subject to the dust rule.
    EXPECT_EQ(DustReason(remark), "dust");
    // One missing byte makes the body undecodable, which ends the exemption.
    std::vector<unsigned char> cut = asset;
    cut.pop_back();
    EXPECT_EQ(DustReason(cut), "dust");

    InitAppLayer(Params("regtest"));
    EXPECT_EQ(g_strCandyAddress, FIXED_ADDRESSES[static_cast<int>(FixedAddressRole::CANDY)].regtest);
    // The second call must replace the regtest address.
    InitAppLayer(Params("main"));
    EXPECT_EQ(g_strCandyAddress, FIXED_ADDRESSES[static_cast<int>(FixedAddressRole::CANDY)].main);
}

} // namespace
