/*
 * Checks what a coinbase may pay, whom it must pay, and how the payment outputs are filled in.
 * Neighbours replaces sync state, sporks, superblocks and the masternode queue with plain fields,
 * so a test sets a field and calls IsBlockValueValid, IsBlockPayeeValid or FillBlockPayments
 * directly. The first fixture works without a chain, on main parameters, with votes put straight
 * into the global payment store. The second installs the same checks into block assembly and
 * connection on a regtest chain. Hooks and store are process-wide, so both fixtures must undo
 * their changes in TearDown.
 */
#include <masternode/payeechecks.h>

#include <consensus/chainparams.h>
#include <consensus/merkle.h>
#include <consensus/pow.h>
#include <consensus/subsidy.h>
#include <masternode/paymenthooks.h>
#include <masternode/payments.h>
#include <node/activation.h>
#include <mining/blockassembler.h>
#include <node/connectblock.h>
#include <script/standard.h>
#include <test/fixtures/chainstate_fixture.h>
#include <test/fixtures/environment.h>
#include <test/fixtures/log_capture.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A pay-to-pubkey-hash script over 20 equal bytes: a different fill gives a different payee, and
// the same fill gives an equal script wherever it is built.
CScript PayeeScript(unsigned char fill)
{
    return BuildScriptForDestination(CKeyID(blob160(std::vector<unsigned char>(20, fill))));
}

// 33 bytes starting with 0x03 have the form of a compressed key; with another first byte CPubKey
// could take a different length or be invalid. No signature is made with it, the tests just use
// its hash.
CPubKey PubKeyOf(unsigned char fill)
{
    std::vector<unsigned char> bytes(33, fill);
    bytes[0] = 0x03;
    return CPubKey(bytes);
}

/** Sync stage, sporks and superblocks as a case needs them. */
struct Neighbours {
    // The tests use 0 for a client that isn't synced and 999 for one that is.
    int nSyncStage = 0;
    std::set<PaymentSpork> sporks;
    bool fTriggered = false;
    bool fSuperblockValid = false;
    bool fSuperblockHeight = false;
    // Allowance on top of the block reward at a superblock height, not the total: with 7, a
    // coinbase may pay nReward + 7.
    CAmount nLimit = 0;
    bool fHaveNextMasternode = false;

    // The hooks capture this and read the fields when called, so a test can change a field after
    // Install without installing again. It also means that the object must stay in place and
    // outlive the hooks; both fixtures reset them in TearDown, while the member still exists.
    void Install()
    {
        UpdatePaymentHooks([this](PaymentHooks& h) {
            h.syncStage = [this] { return nSyncStage; };
            h.sporkActive = [this](PaymentSpork s) { return sporks.count(s) > 0; };
            h.superblockTriggered = [this](int) { return fTriggered; };
            h.superblockValid = [this](const CTransaction&, int, CAmount) { return fSuperblockValid; };
            h.isSuperblockHeight = [this](int) { return fSuperblockHeight; };
            h.superblockPaymentsLimit = [this](int) { return nLimit; };
            // Appends the same output to the transaction and to the caller's list, so a test can
            // see both results of a superblock payment.
            h.createSuperblock = [](CMutableTransaction& tx, int, std::vector<CTxOut>& outs) {
                outs.emplace_back(1000, PayeeScript(0x5b), 0);
                tx.vout.push_back(outs.back());
            };
            h.nextMasternodeInQueue = [this](int, bool, int& nCount, CPaymentMasternodeInfo& info) {
                // With an empty queue nCount and info stay as the caller passed them.
                if (!fHaveNextMasternode) return false;
                nCount = 1;
                info.pubKeyCollateralAddress = PubKeyOf(0x61);
                return true;
            };
        });
    }
};

// Reports success with a zero hash for any height, so the store can take votes for heights such as
// 614821 although no chain is loaded.
void UseStoreWithoutChain()
{
    g_masternodePayments.SetBlockHashLookup([](uint256& hash, int) {
        hash = uint256();
        return true;
    });
}

// Votes left in the global store would elect payees in later tests, and the lookup has to read the
// active chain again.
void RestoreStore()
{
    g_masternodePayments.Clear();
    g_masternodePayments.SetBlockHashLookup([](uint256& hash, int nHeight) { return GetBlockHashAtHeight(hash, nHeight); });
}

// Adds n votes for one payee, each from a different masternode: the first txid byte runs from 1 to
// n, so the voters are distinct and non-zero for n up to 255. A second call for the same height
// would reuse the same voters. A failed assertion ends this helper but not the calling test.
void AddVotes(int nHeight, const CScript& payee, int n)
{
    for (int i = 0; i < n; i++) {
        uint256 txid;
        *txid.begin() = static_cast<unsigned char>(i + 1);
        CMasternodePaymentVote vote(CTxIn(COutPoint(txid, 0), CScript(), 0xFFFFFFFF), nHeight, payee);
        // Filler of signature length; no key is involved.
        vote.vchSig.assign(65, 1);
        ASSERT_TRUE(g_masternodePayments.AddPaymentVote(vote));
    }
}

// Builds a block whose coinbase pays exactly nValue in total. The extra outputs come out of the
// first one: a reward of 25 coins with an extra output of nPay leaves 25 coins - nPay in output 0.
// The extras must not add up to more than nValue.
CBlock BlockPaying(CAmount nValue, const std::vector<CTxOut>& extra = {})
{
    CMutableTransaction tx;
    // One default input has a null outpoint, which is what makes the transaction a coinbase.
    tx.vin.resize(1);
    CAmount nRest = nValue;
    for (const CTxOut& out : extra) nRest -= out.nValue;
    tx.vout.emplace_back(nRest, PayeeScript(0xee), 0);
    for (const CTxOut& out : extra) tx.vout.push_back(out);
    CBlock block;
    block.vtx.emplace_back(tx);
    return block;
}

class PayeeChecksTest : public UtilEnvironmentTest
{
protected:
    void SetUp() override
    {
        UtilEnvironmentTest::SetUp();
        // The window and era heights in the cases belong to the main parameters.
        SelectChainParams("main");
        n.Install();
        UseStoreWithoutChain();
    }
    void TearDown() override
    {
        ResetPaymentHooks();
        RestoreStore();
        UtilEnvironmentTest::TearDown();
    }
    Neighbours n;
    const CAmount nReward = 25 * ZELLS_PER_COIN;
};

TEST_F(PayeeChecksTest, BlockValueByEraSyncAndSpork)
{
    // One row of the value check; the row's flags are copied into the hooks before the call.
    struct Case {
        const char* name;
        int nHeight;
        int nSync;
        bool fOldSuperblockSpork;
        bool fSuperblockHeight;
        CAmount nOver; // paid above the reward
        bool fValid;
        const char* errorEnd; // the error's reason, empty when valid
        const char* logged;
    };
    // The rows sit on the edges of the rules. Heights 332320 and 332419 are inside a budget window
    // and 332420 is just past it, so the window is 100 blocks long. In a window an unsynced client
    // accepts even 1000 coins too much, since it can't judge budgets; outside it, one unit too
    // much fails whether synced or not. From 614820 on the superblock rules apply.
    const Case cases[] = {
        {"before budgets, over", 300000, 0, false, false, 1, false, "exceeded block reward, block is not in budget cycle window", ""},
        {"budget era outside window, unsynced", 500000, 0, false, false, 1, false, "block is not in budget cycle window", ""},
        {"budget era outside window, synced", 500000, 999, true, false, 1, false, "block is not in budget cycle window", ""},
        {"budget era, exactly the reward", 500000, 999, false, false, 0, true, "", ""},
        {"window, unsynced", 332320, 0, false, false, 1000 * ZELLS_PER_COIN, true, "", "Skipping budget block value checks"},
        {"window, synced, spork on", 332419, 999, true, false, 1, true, "", "Skipping budget block value checks"},
        {"window, synced, spork off", 332320, 999, false, false, 1, false, "exceeded block reward, budgets are disabled",
         "Client synced but budget spork is disabled"},
        {"just past the window", 332420, 0, false, false, 1, false, "block is not in budget cycle window", ""},
        {"superblock era, unsynced, superblock height, at the limit", 614820, 0, false, true, 7, true, "", ""},
        {"superblock era, unsynced, superblock height, over", 614820, 0, false, true, 8, false, "exceeded superblock max value", ""},
        {"superblock era, unsynced, other height", 614821, 0, false, false, 1, false,
         "exceeded block reward, only regular blocks are allowed at this height", ""},
        {"superblock era, synced, superblocks off", 614821, 999, false, false, 1, false, "exceeded block reward, superblocks are disabled",
         "Superblocks are disabled, no superblocks allowed"},
    };
    n.nLimit = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        n.nSyncStage = c.nSync;
        n.fSuperblockHeight = c.fSuperblockHeight;
        // Cleared for each row, or the spork of an earlier row would stay active.
        n.sporks.clear();
        if (c.fOldSuperblockSpork) n.sporks.insert(PaymentSpork::OldSuperblockFlag);
        // Shows that a passing check clears an old error text.
        std::string strError = "stale";
        CConsoleLogCapture log({"gobject"});
        EXPECT_EQ(IsBlockValueValid(BlockPaying(nReward + c.nOver), c.nHeight, nReward, strError), c.fValid);
        const std::string text = log.Finish();
        if (c.fValid) {
            EXPECT_EQ(strError, "");
        } else {
            // The error names the limit that applied: the row that is 8 over at 614820 reports
            // nReward + 8 against nReward + 7, elsewhere the limit is the plain reward.
            const CAmount nLimit = c.fSuperblockHeight ? nReward + n.nLimit : nReward;
            EXPECT_EQ(strError.find(FormatToString("coinbase pays too much at height %d (actual=%d vs limit=%d), ", c.nHeight,
                                                   nReward + c.nOver, nLimit)),
                      0u)
                << strError;
            const std::string end = c.errorEnd;
            EXPECT_EQ(strError.substr(strError.size() - end.size()), end);
        }
        EXPECT_NE(text.find(c.logged), std::string::npos) << text;
    }
}

TEST_F(PayeeChecksTest, TriggeredSuperblocksDecideTheirOwnValue)
{
    n.nSyncStage = 999;
    n.sporks = {PaymentSpork::SuperblocksEnabled};
    n.fTriggered = true;
    std::string strError;
    // The coinbase pays exactly the reward and is still refused: once a superblock is triggered,
    // its own validity decides both value and payee.
    EXPECT_FALSE(IsBlockValueValid(BlockPaying(nReward), 614830, nReward, strError));
    EXPECT_EQ(strError, "invalid superblock detected at height 614830");
    EXPECT_FALSE(IsBlockPayeeValid(BlockPaying(nReward).vtx[0], 614830, nReward));
    n.fSuperblockValid = true;
    // 5000 over the reward passes although nLimit is 0, so the allowance isn't consulted for a
    // valid triggered superblock.
    EXPECT_TRUE(IsBlockValueValid(BlockPaying(nReward + 5000), 614830, nReward, strError));
    EXPECT_TRUE(IsBlockPayeeValid(BlockPaying(nReward).vtx[0], 614830, nReward));
    n.fTriggered = false;
    EXPECT_FALSE(IsBlockValueValid(BlockPaying(nReward + 1), 614830, nReward, strError));
    EXPECT_NE(strError.find("exceeded block reward, no triggered superblock detected"), std::string::npos);
}

TEST_F(PayeeChecksTest, PayeeHeldToTheElectedMasternodeOnlyWhenSyncedAndEnforced)
{
    const int h = 614821;
    const CAmount nPay = GetMasternodePaymentAmount(h, nReward);
    // Six votes for one payee are enough to make it binding at this height.
    AddVotes(h, PayeeScript(1), 6);
    const CTransaction good = BlockPaying(nReward, {CTxOut(nPay, PayeeScript(1), 0)}).vtx[0];
    // One unit short for the right payee, with the total unchanged, so a refusal can only come
    // from the masternode amount.
    const CTransaction short1 = BlockPaying(nReward, {CTxOut(nPay - 1, PayeeScript(1), 0)}).vtx[0];

    {
        CConsoleLogCapture log;
        g_debugLogging = true;
        // The same underpaying coinbase goes through three stages: accepted while unsynced,
        // accepted when synced without enforcement, refused once the spork is on. The log line
        // tells which branch accepted it.
        EXPECT_TRUE(IsBlockPayeeValid(short1, h, nReward));
        EXPECT_NE(log.Finish().find("IsBlockPayeeValid -- WARNING: Client not synced, skipping block payee checks\n"), std::string::npos);
    }
    n.nSyncStage = 999;
    EXPECT_TRUE(IsBlockPayeeValid(good, h, nReward));
    {
        CConsoleLogCapture log;
        EXPECT_TRUE(IsBlockPayeeValid(short1, h, nReward));
        EXPECT_NE(log.Finish().find("IsBlockPayeeValid -- WARNING: Masternode payment enforcement is disabled, accepting any payee\n"),
                  std::string::npos);
    }
    n.sporks = {PaymentSpork::PaymentEnforcement};
    {
        CConsoleLogCapture log;
        EXPECT_FALSE(IsBlockPayeeValid(short1, h, nReward));
        EXPECT_NE(log.Finish().find("IsBlockPayeeValid -- ERROR: Invalid masternode payment detected at height 614821: "),
                  std::string::npos);
    }
    EXPECT_TRUE(IsBlockPayeeValid(good, h, nReward));
    EXPECT_TRUE(IsBlockPayeeValid(short1, h + 1, nReward)) << "a height without votes takes any payee";

    // In a budget window the old-superblock spork accepts what the votes refuse.
    const int w = 332320;
    AddVotes(w, PayeeScript(2), 6);
    const CTransaction unpaid = BlockPaying(nReward).vtx[0];
    // Enforcement is still on here, and no output pays the elected payee.
    EXPECT_FALSE(IsBlockPayeeValid(unpaid, w, nReward));
    n.sporks = {PaymentSpork::OldSuperblockFlag};
    EXPECT_TRUE(IsBlockPayeeValid(unpaid, w, nReward));
}

TEST_F(PayeeChecksTest, FillBlockPaymentsBySpork)
{
    const int h = 614821;
    // FillBlockPayments changes the transaction in place, so cases that expect a new payment start
    // from one output holding the full reward.
    auto fresh = [&] {
        CMutableTransaction tx;
        tx.vin.resize(1);
        tx.vout.emplace_back(nReward, PayeeScript(0xee), 0);
        return tx;
    };
    // The value 5 and the 0x33 script are markers: they show whether a call leaves the caller's
    // output alone or resets it.
    CTxOut txoutMasternode(5, PayeeScript(0x33), 0);
    std::vector<CTxOut> voutSuperblock;

    CMutableTransaction tx = fresh();
    FillBlockPayments(tx, h, nReward, txoutMasternode, voutSuperblock);
    EXPECT_EQ(tx.vout.size(), 1u) << "no enforcement: no masternode output";
    EXPECT_EQ(txoutMasternode.nValue, 5) << "left as passed";

    n.sporks = {PaymentSpork::PaymentEnforcement};
    CConsoleLogCapture log;
    // With enforcement on, the output is reset before a payee is looked for, so it ends up null
    // when neither votes nor the queue give one. The block can still be built, with the whole
    // reward in output 0.
    FillBlockPayments(tx, h, nReward, txoutMasternode, voutSuperblock);
    EXPECT_NE(log.Finish().find("CMasternodePayments::FillBlockPayee -- Failed to detect masternode to pay\n"), std::string::npos);
    EXPECT_EQ(tx.vout.size(), 1u);
    EXPECT_EQ(tx.vout[0].nValue, nReward);
    EXPECT_TRUE(txoutMasternode.IsNull());

    // Without votes the list's next masternode is paid; with votes the elected payee.
    n.fHaveNextMasternode = true;
    const CAmount nPay = GetMasternodePaymentAmount(h, nReward);
    // The share moves from output 0 to a new output 1, so the total stays at nReward.
    FillBlockPayments(tx, h, nReward, txoutMasternode, voutSuperblock);
    ASSERT_EQ(tx.vout.size(), 2u);
    EXPECT_EQ(tx.vout[0].nValue, nReward - nPay);
    EXPECT_EQ(tx.vout[1].nValue, nPay);
    EXPECT_EQ(tx.vout[1].scriptPubKey, BuildScriptForDestination(PubKeyOf(0x61).GetID()));
    EXPECT_EQ(txoutMasternode.scriptPubKey, tx.vout[1].scriptPubKey);

    // The queue still offers its masternode, so this shows that votes take precedence over it.
    AddVotes(h, PayeeScript(4), 6);
    tx = fresh();
    FillBlockPayments(tx, h, nReward, txoutMasternode, voutSuperblock);
    ASSERT_EQ(tx.vout.size(), 2u);
    EXPECT_EQ(tx.vout[1].scriptPubKey, PayeeScript(4));
    // Filler and checks must agree, or a node would refuse its own blocks. The client has to count
    // as synced here, since otherwise the payee check would be skipped and prove nothing.
    n.nSyncStage = 999;
    CBlock block;
    block.vtx.emplace_back(tx);
    std::string strError;
    EXPECT_TRUE(IsBlockValueValid(block, h, nReward, strError));
    EXPECT_TRUE(IsBlockPayeeValid(block.vtx[0], h, nReward));

    // A triggered superblock pays its payees and no masternode.
    n.sporks = {PaymentSpork::PaymentEnforcement, PaymentSpork::SuperblocksEnabled};
    n.fTriggered = true;
    tx = fresh();
    txoutMasternode = CTxOut(5, PayeeScript(0x33), 0);
    FillBlockPayments(tx, h, nReward, txoutMasternode, voutSuperblock);
    ASSERT_EQ(tx.vout.size(), 2u);
    EXPECT_EQ(tx.vout[1].scriptPubKey, PayeeScript(0x5b));
    EXPECT_EQ(voutSuperblock.size(), 1u);
    // The marker survives, so the masternode branch wasn't entered.
    EXPECT_EQ(txoutMasternode.nValue, 5);
}

/** The installed checks and filler inside block assembly and connection on a regtest chain. */
class PaymentChecksOnChainTest : public ChainStateFixture
{
protected:
    // The chain comes first, then the checks; the replaced hooks go in last and supply the answers
    // those checks ask for.
    void SetUp() override
    {
        ChainStateFixture::SetUp();
        InstallPaymentChecks();
        n.Install();
    }
    // Everything is unhooked before the base fixture takes the chain down, so no later test
    // connects blocks with these checks or with hooks that point to this object's fields.
    void TearDown() override
    {
        g_connectBlockHooks.Update([](CConnectBlockHooks& h) {
            h.blockValue = nullptr;
            h.blockPayee = nullptr;
        });
        SetBlockPaymentsFiller({});
        SetPayeeProtocolLookup({});
        ResetPaymentHooks();
        RestoreStore();
        ChainStateFixture::TearDown();
    }
    // The merkle root has to be final before the nonce search, because the header hash covers it.
    // The search changes the caller's block and is practical because regtest has a very low
    // difficulty.
    static bool MineAndProcess(CBlock& block)
    {
        block.hashMerkleRoot = ComputeBlockMerkleRoot(block);
        while (!CheckProofOfWork(block.GetHash(), block.nBits, Params().GetConsensus())) ++block.nNonce;
        return ProcessNewBlock(Params(), &block, true, nullptr, nullptr);
    }
    static int Height()
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        return chainActive.Height();
    }
    Neighbours n;
};

TEST_F(PaymentChecksOnChainTest, AssembledMasternodePaymentIsOutputTwoAndConnects)
{
    n.nSyncStage = 999;
    n.sporks = {PaymentSpork::PaymentEnforcement};
    n.fHaveNextMasternode = true;
    std::unique_ptr<CBlockCandidate> candidate = CreateNewBlock(Params(), m_builder->PayScript());
    ASSERT_TRUE(candidate);
    CBlock& block = candidate->block;
    const CTransaction& coinbase = block.vtx[0];
    ASSERT_EQ(coinbase.vout.size(), 2u);
    // The share was split off output 0, so the sum of both outputs is the amount it was calculated
    // from.
    const CAmount nTotal = coinbase.GetValueOut(false);
    EXPECT_EQ(coinbase.vout[1].nValue, GetMasternodePaymentAmount(1, nTotal));
    EXPECT_EQ(coinbase.vout[1].scriptPubKey, BuildScriptForDestination(PubKeyOf(0x61).GetID()));
    EXPECT_EQ(block.txoutMasternodePayee.scriptPubKey, coinbase.vout[1].scriptPubKey);
    // Connecting runs the value and payee checks on the assembled coinbase, and the height of 1
    // confirms that they accepted it.
    ASSERT_TRUE(MineAndProcess(block));
    EXPECT_EQ(Height(), 1);
}

TEST_F(PaymentChecksOnChainTest, ACoinbasePayingOneZellTooMuchIsRefused)
{
    std::unique_ptr<CBlockCandidate> candidate = CreateNewBlock(Params(), m_builder->PayScript());
    ASSERT_TRUE(candidate);
    CBlock& block = candidate->block;
    // A CTransaction can't be edited, so the coinbase is copied, changed and put back. That
    // changes its hash, so the merkle root is computed again; otherwise the block would fail for
    // its root before the amount is looked at.
    CMutableTransaction coinbase(block.vtx[0]);
    coinbase.vout[0].nValue += 1;
    block.vtx[0] = CTransaction(coinbase);
    block.hashMerkleRoot = ComputeBlockMerkleRoot(block);
    CConsoleLogCapture log;
    CValidationState state;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        // No nonce was searched for this block, so the call leaves out the proof of work check and
        // keeps the merkle root check.
        EXPECT_FALSE(TestBlockValidity(state, Params(), block, chainActive.Tip(), false, true));
    }
    const std::string text = log.Finish();
    // The state carries just the short code, while the full reason goes to the log. The client is
    // unsynced here, which doesn't excuse the overpayment at height 1.
    EXPECT_EQ(state.GetRejectReason(), "bad-cb-amount");
    EXPECT_NE(text.find(FormatToString("ERROR: ConnectBlock(VESK): coinbase pays too much at height 1 (actual=%d vs limit=%d), exceeded "
                                       "block reward, block is not in budget cycle window\n",
                                       coinbase.vout[0].nValue, coinbase.vout[0].nValue - 1)),
              std::string::npos)
        << text;
}

} // namespace
