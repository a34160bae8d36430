// The proposal collateral test against a real regtest chain: the collateral transaction found by
// the slow lookup in its block, its confirmations counted from the active chain.
#include <governance/masternodeview.h>
#include <governance/object.h>
#include <node/activation.h>
#include <script/keystore.h>
#include <script/sign.h>
#include <test/fixtures/chainstate_fixture.h>
#include <util/strencodings.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {
class GovernanceCollateralChainTest : public ChainStateFixture
{
protected:
    using Entry = TestChainBuilder::Entry;

    // The base fixture goes first, as it provides the builder that Mine uses; then the masternode
    // view is reset.
    void SetUp() override
    {
        ChainStateFixture::SetUp();
        ResetGovernanceMasternodeView();
    }

    // Extends parent by one block holding txs and submits it. The returned entry is the parent for
    // the next call. A refused block is reported here, but the entry is still returned.
    const Entry* Mine(const Entry* parent, const std::vector<CMutableTransaction>& txs = {})
    {
        const Entry* entry = m_builder->Extend(parent, txs);
        EXPECT_TRUE(ProcessNewBlock(Params(), &entry->block, true, nullptr, nullptr));
        return entry;
    }
};
} // namespace

TEST_F(GovernanceCollateralChainTest, ConfirmationsFromTheActiveChain)
{
    const Entry* tip = m_builder->Genesis();
    std::vector<const Entry*> blocks;
    // Leaves 100 blocks on top of the first coinbase before the next block spends it.
    for (int i = 0; i < 101; i++) blocks.push_back(tip = Mine(tip));

    const std::string data = ToHex(std::string("[[\"proposal\",{\"type\":1}]]"));
    // The fee output must carry the object's hash before the collateral's txid exists, so the hash
    // is taken from a probe with a null collateral hash.
    const CGovernanceObject probe(uint256(), 1, 1700000000, uint256(), data);

    // Spend the first coinbase: the fee to the object's hash, the rest back to a key.
    const CTransaction& coinbase = blocks[0]->block.vtx[0];
    CMutableTransaction collateral = m_builder->Spend(coinbase, 0);
    collateral.vout.clear();
    const uint256 hash = probe.ComputeHash();
    collateral.vout.emplace_back(GOVERNANCE_PROPOSAL_FEE_TX,
                                 CScript() << OP_RETURN << std::vector<unsigned char>(hash.begin(), hash.end()));
    collateral.vout.emplace_back(coinbase.vout[0].nValue - GOVERNANCE_PROPOSAL_FEE_TX, m_builder->PayScript());
    unsigned char secret[32];
    for (int i = 0; i < 32; i++) secret[i] = static_cast<unsigned char>(i + 1); // the builder's key
    CKey key;
    key.SetSecret(secret, secret + 32, true);
    CBasicKeyStore keystore;
    keystore.AddKeyPair(key, key.DerivePubKey());
    // The outputs were replaced after Spend, so the input is signed again, over the final outputs.
    // The txid is taken after this because the signature is part of the transaction.
    collateral.vin[0].scriptSig = CScript();
    ASSERT_TRUE(SignTransactionInput(keystore, coinbase.vout[0].scriptPubKey, collateral, 0));
    const uint256 txid = CTransaction(collateral).GetHash();

    CGovernanceObject proposal(uint256(), 1, 1700000000, txid, data);
    ASSERT_EQ(proposal.ComputeHash(), hash);
    std::string error;
    bool fMissing = false;
    EXPECT_FALSE(proposal.IsCollateralValid(error, fMissing));
    EXPECT_EQ(error, "Can't find collateral tx " + txid.ToString());

    tip = Mine(tip, {collateral});
    // The block that holds the collateral is its first confirmation; four more make 5, one short
    // of the 6 required.
    for (int i = 0; i < 4; i++) tip = Mine(tip);
    {
        // The scope releases the chain lock before the next block is mined.
        LockGuard<RecursiveMutex> lock(g_chainLock);
        EXPECT_FALSE(proposal.IsCollateralValid(error, fMissing));
    }
    EXPECT_TRUE(fMissing);
    EXPECT_EQ(error, "Collateral requires at least 6 confirmations to be relayed throughout the network (it has only 5), "
                     "pre-accepted -- waiting for required confirmations");

    tip = Mine(tip);
    LockGuard<RecursiveMutex> lock(g_chainLock);
    EXPECT_TRUE(proposal.IsCollateralValid(error, fMissing));
    // The flag was true after the last call, so a successful call clears it.
    EXPECT_FALSE(fMissing);
    EXPECT_EQ(error, "valid");
}
