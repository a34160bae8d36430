/*
 * Tests transactions against a coins view: coinbase maturity, input values, locked outputs,
 * scripts, and the updates a transaction makes to the view with its undo data. Fixture tests put
 * creating transactions into an in-memory view with AddCoins, build the spender with Spend, and
 * pass the check through Of, which turns a fresh validation state into an Outcome to compare. The
 * sequence-lock and lock-time tests work on Chain, a made-up row of block index entries, and need
 * no keys or signatures.
 */
#include <node/txverify.h>

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <consensus/txcheck.h>
#include <key/base58.h>
#include <policy/policy.h>
#include <script/interpreter.h>
#include <script/sigcache.h>
#include <script/standard.h>
#include <storage/coins.h>
#include <storage/undo.h>
#include <test/fixtures/key_fixture.h>
#include <test/fixtures/log_capture.h>
#include <test/fixtures/policy_fixture.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<unsigned char>;

// Builds a 50-byte reserve field: a four-letter tag at the start and the command in little-endian
// order from byte 38. Command 300 is 0x012c, so r[38] is 0x2c, r[39] is 0x01 and the next two stay
// 0.
Bytes PayloadReserve(uint32_t command)
{
    Bytes r(50, 0);
    r[0] = 'v', r[1] = 'e', r[2] = 's', r[3] = 'k';
    for (int i = 0; i < 4; i++) r[38 + i] = uint8_t(command >> (8 * i));
    return r;
}

class TxVerifyTest : public EllipticCurveTest
{
protected:
    void SetUp() override { SelectChainParams("main"); }

    // The view points at base and p2pkh is made from key, so the order of these members matters.
    CCoinsView base;
    CCoinsViewCache view{&base};
    const CKey key = FixedKey(41);
    const CScript p2pkh = BuildScriptForDestination(key.DerivePubKey().GetID());
    // Goes into each created transaction, so that two with equal outputs still get different ids.
    unsigned int nextId = 1;

    /** Puts a transaction with these outputs into the view at nHeight; its id. */
    uint256 AddCoins(const std::vector<CTxOut>& outs, int32_t nHeight, bool fCoinbase = false, int32_t nVersion = 103)
    {
        CMutableTransaction m;
        m.nVersion = nVersion;
        // A coinbase must have a null outpoint, so the counter goes into its script; otherwise it
        // fills the bytes of the previous transaction's id. There it is cut to one byte, so those
        // ids can repeat after 256 calls within one test.
        if (fCoinbase) {
            m.vin.emplace_back(COutPoint(), CScript() << nextId++ << OP_0);
        } else {
            m.vin.emplace_back(uint256::FromBytes(Bytes(32, static_cast<unsigned char>(nextId++))).value(), 0);
        }
        m.vout = outs;
        const CTransaction tx(m);
        CCoinsEditHandle coins = view.EditNewCoins(tx.GetHash());
        // Takes outputs, version and the coinbase property from the transaction, which is what the
        // maturity, lock and undo tests depend on.
        coins->FromTransaction(tx, nHeight);
        return tx.GetHash();
    }

    /** Spends the given outpoints into one output of nValueOut, every input signed for p2pkh. */
    CTransaction Spend(const std::vector<COutPoint>& prevouts, CAmount nValueOut, bool fSign = true) const
    {
        CMutableTransaction m;
        for (const COutPoint& p : prevouts) m.vin.emplace_back(p);
        m.vout.emplace_back(nValueOut, p2pkh);
        if (fSign) {
            // Signed over the complete transaction, since SIGHASH_ALL covers the inputs and the
            // output.
            const CTransaction unsignedTx(m);
            for (size_t i = 0; i < m.vin.size(); i++) {
                Bytes sig;
                // The hash is made with p2pkh whatever the input really spends, so the signature
                // is good only for p2pkh outputs. Other outputs are spent unsigned or are meant to
                // fail.
                EXPECT_TRUE(key.SignDer(ComputeSignatureHash(p2pkh, unsignedTx, static_cast<unsigned int>(i), SIGHASH_ALL), sig));
                sig.push_back(SIGHASH_ALL);
                m.vin[i].scriptSig = CScript() << sig << PubKeyBytes(key.DerivePubKey());
            }
        }
        return CTransaction(m);
    }
};

// The parts of a validation state that the tests compare. An empty reason with code 0 means that
// the check gave no reason for rejection, which can also go with ok being false.
struct Outcome {
    bool ok;
    std::string reason;
    std::string debug;
    unsigned int code;
    int32_t score;
};

// Gives the check a fresh state, so nothing is carried over from an earlier case.
Outcome Of(const std::function<bool(CValidationState&)>& check)
{
    CValidationState state;
    // A braced list is evaluated from left to right, so the check has filled the state before its
    // texts and code are read. With the order changed, they would be read empty.
    Outcome o{check(state), state.GetRejectText(), state.GetDebugText(), state.GetRejectCode(), 0};
    // Writes the penalty into the score, which starts at 0.
    state.IsStateInvalid(o.score);
    return o;
}

} // namespace

TEST_F(TxVerifyTest, CoinbaseMaturity)
{
    EXPECT_EQ(VposCoinbaseMaturity(), 500);
    // Depth is the spend height less the creation height. In the old period 100 is enough (1000 to
    // 1100) and 99 is not; for coins of the new period the bound is 500 (1092900 to 1093400). At
    // the start height itself the old rule still holds for an old coin, as the last two cases
    // show.
    const struct {
        int32_t created;
        int32_t spent;
        bool ok;
    } cases[] = {
        {1000, 1100, true},
        {1000, 1099, false},
        {1092900, 1093400, true},
        {1092900, 1093399, false},
        // Created before the VPOS start, spent after it: mature at once.
        {1092800, 1092827, true},
        {g_nStartVPOSHeight - 100, g_nStartVPOSHeight, true},
        {g_nStartVPOSHeight - 99, g_nStartVPOSHeight, false},
    };
    for (const auto& c : cases) {
        const uint256 id = AddCoins({CTxOut(5000, p2pkh)}, c.created, true);
        // Left unsigned, because the value check runs no scripts.
        const CTransaction tx = Spend({COutPoint(id, 0)}, 4000, false);
        const Outcome o = Of([&](CValidationState& s) { return CheckTxInputValues(tx, s, view, c.spent); });
        EXPECT_EQ(o.ok, c.ok) << c.created << " spent at " << c.spent;
        if (!c.ok) {
            EXPECT_EQ(o.reason, "bad-txns-premature-spend-of-coinbase");
            // For the coin made at 1000 and spent at 1099 the text ends in 99.
            EXPECT_EQ(o.debug, "tried to spend coinbase at depth " + std::to_string(c.spent - c.created));
            EXPECT_EQ(o.code, REJECT_INVALID_DATA);
            // Refused without a penalty: the same spend becomes valid with more blocks.
            EXPECT_EQ(o.score, 0);
        }
    }
}

TEST_F(TxVerifyTest, InputValues)
{
    const int32_t h = 900000;
    // 7000 and 3000 add up to exactly the 10000 of the first case, which leaves a fee of 0.
    const uint256 coins = AddCoins({CTxOut(7000, p2pkh), CTxOut(3000, p2pkh)}, h - 10);
    // Worth far more than the output in its case, so if its value were counted the case would
    // pass.
    CTxOut asset(1000000, p2pkh);
    asset.vReserve = PayloadReserve(202);
    CTxOut registration(2000, p2pkh);
    registration.vReserve = PayloadReserve(100);
    CTxOut remark(2500, p2pkh);
    remark.vReserve = PayloadReserve(300);
    // One unit over the limit, with and without a payload, because the two kinds report different
    // reasons.
    CTxOut huge(MAX_MONEY + 1, p2pkh);
    CTxOut hugeApp = huge;
    hugeApp.vReserve = PayloadReserve(101);
    // The cases refer to these outputs by position, 0 to 4 in this order; a new one belongs at the
    // end.
    const uint256 app = AddCoins({asset, registration, remark, huge, hugeApp}, h - 10);
    CTxOut issue = asset;
    issue.vReserve = PayloadReserve(200);
    // Spent in the block that creates them, or from the pool.
    const uint256 fresh = AddCoins({issue, registration, remark, asset}, h);

    // Inputs 2000 and 2500 with payloads 100 and 300 cover an output of 4500 exactly, while the
    // asset input counts as 0 and cannot cover even 1. Of the four spends from the fresh
    // transaction, the issue and the registration need a confirmation; the remark and the transfer
    // do not.
    const struct {
        const char* name;
        std::vector<COutPoint> inputs;
        CAmount out;
        const char* reason;
        int32_t score;
    } cases[] = {
        {"fee 0", {COutPoint(coins, 0), COutPoint(coins, 1)}, 10000, "", 0},
        {"value in below out", {COutPoint(coins, 0)}, 7001, "bad-txns-in-belowout", 100},
        {"asset input adds nothing", {COutPoint(app, 0)}, 1, "bad-txns-in-belowout", 100},
        {"application and remark payloads count as coins", {COutPoint(app, 1), COutPoint(app, 2)}, 4500, "", 0},
        {"plain value out of range", {COutPoint(app, 3)}, 1, "vesk_txout: bad-txns-inputvalues-outofrange", 100},
        {"payload value out of range", {COutPoint(app, 4)}, 1, "app_txout: bad-txns-inputvalues-outofrange", 100},
        {"unconfirmed asset issue", {COutPoint(coins, 0), COutPoint(fresh, 0)}, 1,
         "app_tx/asset_tx: txin need 1 confirmation at least, COutPoint(", 10},
        {"unconfirmed registration output", {COutPoint(fresh, 1)}, 1, "app_tx/asset_tx: txin need 1 confirmation at least, COutPoint(", 10},
        {"unconfirmed remark output is free", {COutPoint(fresh, 2)}, 1, "", 0},
        {"unconfirmed asset transfer is free", {COutPoint(coins, 0), COutPoint(fresh, 3)}, 1, "", 0},
    };
    for (const auto& c : cases) {
        const CTransaction tx = Spend(c.inputs, c.out, false);
        const Outcome o = Of([&](CValidationState& s) { return CheckTxInputValues(tx, s, view, h); });
        // An empty reason in the table marks a case that has to pass.
        EXPECT_EQ(o.ok, !*c.reason) << c.name;
        // Only the beginning is compared, because some reasons go on with the outpoint.
        EXPECT_EQ(o.reason.substr(0, std::string(c.reason).size()), c.reason) << c.name;
        if (*c.reason) {
            EXPECT_EQ(o.code, REJECT_INVALID_DATA) << c.name;
            EXPECT_EQ(o.score, c.score) << c.name;
        }
    }

    const Outcome below = Of([&](CValidationState& s) { return CheckTxInputValues(Spend({COutPoint(coins, 1)}, 3001, false), s, view, h); });
    // Amounts are printed in whole coins of 100,000,000 units, with trailing zeros dropped: 3000
    // becomes 0.00003 and 3001 becomes 0.00003001.
    EXPECT_EQ(below.debug, "value in (0.00003) < value out (0.00003001)");

    // Missing inputs carry no code and no reason, so that the pool can hold the transaction back.
    const Outcome missing = Of([&](CValidationState& s) { return CheckTxInputValues(Spend({COutPoint(coins, 2)}, 1, false), s, view, h); });
    // The creator has outputs 0 and 1 only, so asking for output 2 finds nothing although the
    // record exists.
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.reason, "");
    EXPECT_EQ(missing.code, 0u);
    EXPECT_EQ(missing.score, 0);
    EXPECT_EQ(missing.debug, "Inputs unavailable");
}

TEST_F(TxVerifyTest, LockedOutputsFollowTheCreatorsVersion)
{
    // Creation heights before and after the VPOS start (main: spacing ratio 5).
    const int32_t h = 900000;
    // Well past the start, so that creation and spending both fall into the new period.
    const int32_t hv = g_nStartVPOSHeight + 10000;
    // The lock includes the unlock height: with a span of 17280 the output is still locked 17280
    // blocks after creation and free one block later. For a v102 lock made in the new period the
    // span stretches to 17280 * 5 = 86400 blocks, so 17300 blocks after creation it still holds.
    const struct {
        const char* name;
        int32_t created;      // MEMPOOL_COINS_HEIGHT: a pool coin
        int32_t creatorVersion;
        int64_t span;         // unlock height minus the creation height (the spend height for a pool coin)
        int32_t spendAfter;   // spend height minus the creation height
        bool locked;
    } cases[] = {
        {"v102 lock of a month", h, 102, 17280, 100, true},
        {"v102 lock, last locked block", h, 102, 17280, 17280, true},
        {"v102 lock, first free block", h, 102, 17280, 17281, false},
        {"v102 span below its window locks nothing", h, 102, 16128, 100, false},
        {"v103 lock of a month", h, 103, 86400, 100, true},
        // A v103 span of 17280 is outside the v103 window; a v102 spender does not bring it back.
        {"v103 span below its window locks nothing", h, 103, 17280, 100, false},
        // After the interval change a v102 unlock height counts in old blocks: five of today's each.
        {"v102 lock made after the VPOS start", hv, 102, 17280, 17300, true},
        {"v103 lock made after the VPOS start", hv, 103, 86400, 86401, false},
        {"pool coin with a v103 lock", MEMPOOL_COINS_HEIGHT, 103, 86400, 0, true},
    };
    for (const auto& c : cases) {
        // For a pool coin the stored height is a marker and not a place in the chain, so both the
        // spend height and the unlock height are counted from h.
        const bool fPool = c.created == MEMPOOL_COINS_HEIGHT;
        const int32_t nSpendHeight = fPool ? h : c.created + c.spendAfter;
        const int64_t nUnlock = (fPool ? nSpendHeight : c.created) + c.span;
        const uint256 id = AddCoins({CTxOut(5000, p2pkh, nUnlock)}, c.created, false, c.creatorVersion);
        // The spender's version must make no difference: the creator's version, kept with the
        // coins, decides which window applies.
        for (int32_t spenderVersion : {102, 103}) {
            CMutableTransaction m(Spend({COutPoint(id, 0)}, 4000, false));
            m.nVersion = spenderVersion;
            const CTransaction tx(m);
            const Outcome o = Of([&](CValidationState& s) { return CheckTxInputValues(tx, s, view, nSpendHeight); });
            EXPECT_EQ(o.ok, !c.locked) << c.name << ", spender v" << spenderVersion;
            // The helper is asked directly as well and has to agree with the full check. The coins
            // are still in the view, because checking does not spend them.
            EXPECT_EQ(IsSpentOutputLocked(*view.PeekCoins(id), view.PeekCoins(id)->vout[0], nSpendHeight), c.locked) << c.name;
            if (c.locked) {
                EXPECT_EQ(o.reason, "invalid-txin-locked") << c.name;
                EXPECT_EQ(o.code, REJECT_INVALID_DATA) << c.name;
                EXPECT_EQ(o.score, 100) << c.name;
                // The debug text names the offending input.
                EXPECT_EQ(o.debug, COutPoint(id, 0).ToString()) << c.name;
            }
        }
    }
}

TEST_F(TxVerifyTest, ScriptFailuresMandatoryOrNot)
{
    const int32_t h = 900000;
    const CScript nopThenTrue = CScript() << OP_NOP10 << OP_1; // fails only with DISCOURAGE_NOPS
    const CScript alwaysFalse = CScript() << OP_0;
    // Three outputs of equal value, so that each case differs in its script only. The values match
    // what is spent and do not interfere.
    const uint256 id = AddCoins({CTxOut(1000, p2pkh), CTxOut(1000, nopThenTrue), CTxOut(1000, alwaysFalse)}, h - 10);
    const CTransaction good = Spend({COutPoint(id, 0)}, 1000);
    // Neither this output nor the always-false one looks at the signature script, so no signature
    // is needed.
    const CTransaction nonStandard = Spend({COutPoint(id, 1)}, 1000, false);
    const CTransaction invalid = Spend({COutPoint(id, 2)}, 1000, false);
    // The transactions are held by reference and have to live as long as the table. A script that
    // fails under the standard flags but passes the mandatory ones is refused as non-standard with
    // score 0; one that fails the mandatory ones too is invalid and scores 100.
    const struct {
        const char* name;
        const CTransaction& tx;
        unsigned int flags;
        const char* reason;
        unsigned int code;
        int32_t score;
    } cases[] = {
        {"signed pay to key hash", good, STANDARD_SCRIPT_VERIFY_FLAGS, "", 0, 0},
        {"non-standard nop", nonStandard, STANDARD_SCRIPT_VERIFY_FLAGS, "non-mandatory-script-verify-flag (", REJECT_NOT_STANDARD, 0},
        {"nop under mandatory flags", nonStandard, MANDATORY_SCRIPT_VERIFY_FLAGS, "", 0, 0},
        {"false script", invalid, STANDARD_SCRIPT_VERIFY_FLAGS, "mandatory-script-verify-flag-failed (", REJECT_INVALID_DATA, 100},
        {"false script, mandatory flags", invalid, MANDATORY_SCRIPT_VERIFY_FLAGS, "mandatory-script-verify-flag-failed (",
         REJECT_INVALID_DATA, 100},
    };
    for (const auto& c : cases) {
        const Outcome o = Of([&](CValidationState& s) { return CheckInputs(c.tx, s, view, h, true, c.flags, false); });
        EXPECT_EQ(o.ok, !*c.reason) << c.name;
        EXPECT_EQ(o.reason.substr(0, std::string(c.reason).size()), c.reason) << c.name;
        EXPECT_EQ(o.code, c.code) << c.name;
        EXPECT_EQ(o.score, c.score) << c.name;
    }
    const Outcome nop = Of([&](CValidationState& s) { return CheckInputs(nonStandard, s, view, h, true, STANDARD_SCRIPT_VERIFY_FLAGS, false); });
    // The brackets hold the interpreter's own text for the error.
    EXPECT_EQ(nop.reason, std::string("non-mandatory-script-verify-flag (") + ScriptErrorText(SCRIPT_ERROR_UPGRADABLE_NOPS) + ")");

    // Without script checks, or for a deferred run, nothing is verified here.
    EXPECT_TRUE(Of([&](CValidationState& s) { return CheckInputs(invalid, s, view, h, false, STANDARD_SCRIPT_VERIFY_FLAGS, false); }).ok);
    // With this vector passed in, CheckInputs stores one job per input, in input order, and
    // returns true without running them. That is why the second input's false script does not show
    // until its job is called.
    std::vector<InputScriptCheck> checks;
    const CTransaction both = Spend({COutPoint(id, 0), COutPoint(id, 2)}, 1000);
    EXPECT_TRUE(Of([&](CValidationState& s) { return CheckInputs(both, s, view, h, true, STANDARD_SCRIPT_VERIFY_FLAGS, false, &checks); }).ok);
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_EQ(checks[1].GetInputIndex(), 1u);
    EXPECT_EQ(checks[1].GetScriptPubKey(), alwaysFalse);
    // The jobs point at the transaction named both, which is still alive here.
    EXPECT_TRUE(checks[0]());
    EXPECT_FALSE(checks[1]());
    // The value checks still come first for a deferred run.
    checks.clear();
    // 1001 out of 1000 fails on the value, so no job is stored and none is left pointing at the
    // temporary transaction.
    EXPECT_FALSE(Of([&](CValidationState& s) { return CheckInputs(Spend({COutPoint(id, 0)}, 1001), s, view, h, true, 0, false, &checks); }).ok);
    EXPECT_TRUE(checks.empty());
}

TEST_F(TxVerifyTest, ApplyingSpendsAndCreates)
{
    // A coinbase of version 102 at height 5000: three properties that differ from their defaults
    // and can be recognised in the undo data.
    const uint256 prev = AddCoins({CTxOut(1000, p2pkh), CTxOut(2000, p2pkh)}, 5000, true, 102);
    CValidationState state;
    // Takes one of two outputs, so the creator's record stays in the view.
    const CTransaction first = Spend({COutPoint(prev, 0)}, 900, false);
    CTransactionUndo undo1;
    ApplyTransactionToCoins(first, state, view, undo1, 5200);
    ASSERT_EQ(undo1.vInputUndo.size(), 1u);
    EXPECT_EQ(undo1.vInputUndo[0].outSpent, CTxOut(1000, p2pkh));
    // An earlier output leaves the record behind: nothing of it is recorded.
    EXPECT_FALSE(undo1.vInputUndo[0].fCoinbaseTx);
    EXPECT_EQ(undo1.vInputUndo[0].nTxHeight, 0u);
    EXPECT_EQ(undo1.vInputUndo[0].nTxVersion, 0);

    // Takes the last output, which removes the record. The undo entry then has to carry the
    // coinbase flag, height and version, as nothing else in the view keeps them for a restore.
    const CTransaction last = Spend({COutPoint(prev, 1)}, 1900, false);
    CTransactionUndo undo2;
    ApplyTransactionToCoins(last, state, view, undo2, 5201);
    ASSERT_EQ(undo2.vInputUndo.size(), 1u);
    EXPECT_TRUE(undo2.vInputUndo[0].fCoinbaseTx);
    EXPECT_EQ(undo2.vInputUndo[0].nTxHeight, 5000u);
    EXPECT_EQ(undo2.vInputUndo[0].nTxVersion, 102);
    EXPECT_EQ(view.PeekCoins(prev), nullptr);

    const CCoinsEntry* created = view.PeekCoins(last.GetHash());
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->nTxHeight, 5201);
    EXPECT_TRUE(created->IsAvailable(0));
    EXPECT_TRUE(state.IsValid());

    // A coinbase whose id is already there replaces the old record.
    CMutableTransaction cb;
    cb.vin.emplace_back(COutPoint(), CScript() << OP_1 << OP_1);
    cb.vout.emplace_back(50, p2pkh);
    const CTransaction coinbase(cb);
    // This overload takes no undo object; a coinbase spends nothing that would have to be
    // restored.
    ApplyTransactionToCoins(coinbase, state, view, 10);
    {
        // Spends the only output, so that its return below can come only from the second
        // application. The inner scope releases the handle before the view is changed again.
        CCoinsEditHandle coins = view.EditCoins(coinbase.GetHash());
        coins->SpendOutput(0);
    }
    ApplyTransactionToCoins(coinbase, state, view, 20);
    ASSERT_NE(view.PeekCoins(coinbase.GetHash()), nullptr);
    // Height 20 instead of 10 shows that the record was written anew.
    EXPECT_EQ(view.PeekCoins(coinbase.GetHash())->nTxHeight, 20);
    EXPECT_TRUE(view.PeekCoins(coinbase.GetHash())->IsAvailable(0));
}

TEST_F(TxVerifyTest, OutputAddress)
{
    const CScript redeem = CScript() << OP_1;
    std::string text = "untouched";
    // A pay-to-script-hash output has a single address, which is written to the text.
    EXPECT_TRUE(GetTxOutAddress(CTxOut(1, BuildScriptForDestination(CScriptID(redeem))), &text));
    EXPECT_EQ(text, CBase58Address(CTxDestination(CScriptID(redeem))).ToString());
    EXPECT_TRUE(GetTxOutAddress(CTxOut(1, p2pkh)));
    text = "untouched";
    // Neither a multisig script, even with one key, nor a data output has a single address. The
    // result is false and the text stays as it was.
    EXPECT_FALSE(GetTxOutAddress(CTxOut(1, BuildScriptForMultisig(1, {key.DerivePubKey()})), &text));
    EXPECT_FALSE(GetTxOutAddress(CTxOut(0, CScript() << OP_RETURN << Bytes(4, 1)), &text));
    EXPECT_EQ(text, "untouched");
}

namespace {

/** Blocks 0..n-1, ten minutes apart, from a time above the lock-time threshold. */
class Chain
{
public:
    explicit Chain(int n)
    {
        // Filled from the lowest height up, because both the parent pointer and the skip pointer
        // refer to entries already in place.
        for (int h = 0; h < n; h++) {
            blocks.emplace_back();
            CBlockIndex& b = blocks.back();
            b.nHeight = h;
            b.nTime = 1600000000 + 600 * h;
            b.pprev = h ? &blocks[h - 1] : nullptr;
            b.SetSkipPointer();
        }
    }
    CBlockIndex& operator[](int h) { return blocks[h]; }
    /** A block at height h on the chain's block h - 1, as a block being connected is. */
    std::unique_ptr<CBlockIndex> Next(int h)
    {
        // Has a height and a parent but no time, and is not added to the chain. h must lie between
        // 1 and the chain's length, since block h - 1 is taken as the parent.
        auto b = std::make_unique<CBlockIndex>();
        b->nHeight = h;
        b->pprev = &blocks[h - 1];
        return b;
    }

private:
    std::deque<CBlockIndex> blocks; // entries never move
};

// Makes one input per sequence number, each with its own made-up outpoint, so that input i goes
// with entry i of the heights passed along with it.
CTransaction WithSequences(const std::vector<uint32_t>& sequences, int32_t nVersion = 103, uint32_t nLockTime = 0)
{
    CMutableTransaction m;
    m.nVersion = nVersion;
    m.nLockTime = nLockTime;
    for (size_t i = 0; i < sequences.size(); i++)
        m.vin.emplace_back(uint256::FromBytes(Bytes(32, static_cast<unsigned char>(0x60 + i))).value(), 0, CScript(), sequences[i]);
    m.vout.emplace_back(1, CScript() << OP_1);
    return CTransaction(m);
}

} // namespace

TEST(SequenceLocks, Bounds)
{
    Chain chain(200);
    const int flags = LOCKTIME_VERIFY_SEQUENCE | LOCKTIME_MEDIAN_TIME_PAST;

    // A height lock of 10 on a coin of block 50 is met in block 60, not in block 59.
    std::vector<int32_t> heights{50};
    const auto bounds = ComputeSequenceLockBounds(WithSequences({10}), flags, heights, *chain.Next(60));
    // The bounds name the last height and time that are still too early: 50 + 10 - 1 = 59, and a
    // block has to be higher than that. -1 means no bound of that kind.
    EXPECT_EQ(bounds, std::make_pair(59, int64_t(-1)));
    EXPECT_TRUE(SequenceLocksMet(*chain.Next(60), bounds));
    EXPECT_FALSE(SequenceLocksMet(*chain.Next(59), bounds));

    // A time lock of one unit needs a parent median time past above the coin's parent's plus 511.
    heights = {50};
    const auto timeBounds = ComputeSequenceLockBounds(WithSequences({SEQUENCE_LOCKTIME_TYPE_FLAG | 1}), flags, heights, *chain.Next(100));
    // A unit is 512 seconds, less one because the bound itself is still too early. Counting starts
    // at block 49, the parent of the coin's block.
    EXPECT_EQ(timeBounds.second, chain[49].ComputeMedianTime() + 511);
    EXPECT_EQ(timeBounds.first, -1);
    // Medians move by 600 s a block: the next block's parent is already far enough.
    EXPECT_TRUE(SequenceLocksMet(*chain.Next(51), timeBounds));
    // The parent is block 49 itself, 511 seconds short of the bound. For block 51 the parent is
    // block 50, whose median is 600 seconds later and so 89 beyond it.
    EXPECT_FALSE(SequenceLocksMet(*chain.Next(50), timeBounds));

    // A disabled input sets its height to 0 and locks nothing; the strictest input wins.
    heights = {150, 120, 10};
    const auto mixed = ComputeSequenceLockBounds(WithSequences({SEQUENCE_LOCKTIME_DISABLE_FLAG | 500, 40, 3}), flags, heights, *chain.Next(170));
    // The heights are changed in place, which is why they are set again before each call.
    EXPECT_EQ(heights, (std::vector<int32_t>{0, 120, 10}));
    // 120 + 40 - 1 = 159 beats 10 + 3 - 1 = 12. The disabled input would have given far more if it
    // counted.
    EXPECT_EQ(mixed.first, 159);

    // Without the flag, or below version 2, nothing is locked.
    for (const auto& [tx, f] : {std::make_pair(WithSequences({10}), LOCKTIME_MEDIAN_TIME_PAST), std::make_pair(WithSequences({10}, 1), flags)}) {
        // If the lock counted, it would give 150 + 10 - 1 = 159 and refuse block 151.
        heights = {150};
        EXPECT_EQ(ComputeSequenceLockBounds(tx, f, heights, *chain.Next(151)), std::make_pair(-1, int64_t(-1)));
    }
}

TEST(SequenceLocks, NextBlockOverAView)
{
    Chain chain(101); // tip at 100
    CCoinsView base;
    CCoinsViewCache view(&base);
    // The id byte makes the two coins different transactions; the height is stored as given,
    // including the pool marker.
    auto addCoin = [&](unsigned char id, int32_t height) {
        CMutableTransaction m;
        m.vin.emplace_back(uint256::FromBytes(Bytes(32, id)).value(), 0);
        m.vout.emplace_back(5, CScript() << OP_1);
        const CTransaction tx(m);
        CCoinsEditHandle coins = view.EditNewCoins(tx.GetHash());
        coins->FromTransaction(tx, height);
        return tx.GetHash();
    };
    const uint256 pooled = addCoin(1, MEMPOOL_COINS_HEIGHT);
    const uint256 confirmed = addCoin(2, 40);
    const int flags = LOCKTIME_VERIFY_SEQUENCE | LOCKTIME_MEDIAN_TIME_PAST;
    auto spending = [](const uint256& id, uint32_t sequence) {
        CMutableTransaction m;
        m.nVersion = 103;
        m.vin.emplace_back(id, 0, CScript(), sequence);
        m.vout.emplace_back(1, CScript() << OP_1);
        return CTransaction(m);
    };

    // The cache lends its entries; another view hands out copies: both give the same heights.
    const CCoinsViewBacked backed(&view);
    for (const CCoinsView* v : {static_cast<const CCoinsView*>(&view), static_cast<const CCoinsView*>(&backed)}) {
        const CCoinsView& through = *v;
        // A pool coin counts as confirmed in the next block: a lock of 1 is met only in the one after.
        CLockPoints lp;
        EXPECT_FALSE(CheckSequenceLocks(spending(pooled, 1), flags, &chain[100], through, &lp));
        // The coin is taken as confirmed at 101, and 101 + 1 - 1 = 101 is not below the next
        // height, 101. With a lock of 0 the bound is 100 and the spend passes.
        EXPECT_EQ(lp.nHeight, 101);
        // The pool coin is in no block, so it does not raise this above the first block.
        EXPECT_EQ(lp.pMaxInputBlock, &chain[0]);
        EXPECT_TRUE(CheckSequenceLocks(spending(pooled, 0), flags, &chain[100], through));

        // 40 + 61 - 1 = 100 is below 101, so the spend is just in time; a lock of 62 gives 101 and
        // is one block early.
        EXPECT_TRUE(CheckSequenceLocks(spending(confirmed, 61), flags, &chain[100], through, &lp));
        // The highest block that holds one of the inputs, here the coin's own block at height 40.
        EXPECT_EQ(lp.pMaxInputBlock, &chain[40]);
        EXPECT_FALSE(CheckSequenceLocks(spending(confirmed, 62), flags, &chain[100], through));

        // Stored lock points are used as they are.
        CLockPoints stored{101, -1, nullptr};
        // A sequence of 0 would pass if it were worked out afresh, so the refusal comes from the
        // stored height of 101. With 100 the same spend passes.
        EXPECT_FALSE(CheckSequenceLocks(spending(confirmed, 0), flags, &chain[100], through, &stored, true));
        stored.nHeight = 100;
        EXPECT_TRUE(CheckSequenceLocks(spending(confirmed, 0), flags, &chain[100], through, &stored, true));
    }

    CConsoleLogCapture capture;
    // No coin was added under this id, so the lookup in the view fails and the check returns false
    // with a log line.
    EXPECT_FALSE(CheckSequenceLocks(spending(uint256::FromBytes(Bytes(32, 9)).value(), 0), flags, &chain[100], view));
    EXPECT_NE(capture.Finish().find("ERROR: CheckSequenceLocks: Missing input\n"), std::string::npos);
}

TEST(SequenceLocks, FinalForNextBlock)
{
    Chain chain(101);
    const CBlockIndex* tip = &chain[100];
    // The median of the last eleven block times, here that of block 95: 1600000000 + 57000. It
    // lies above the lock-time threshold and is therefore read as a time, not a height.
    const int64_t mtp = tip->ComputeMedianTime();
    // The lock time applies only if some input has a sequence that is not final.
    const uint32_t notFinal = 0;
    // A lock time has to be strictly below the value it is compared with: the next height, 101, or
    // the median for a time under the median flag. Hence mtp - 1 is final there and mtp is not.
    const struct {
        uint32_t lockTime;
        int flags;
        bool final;
    } cases[] = {
        {100, -1, true},  // height 100 < next height 101
        {101, -1, false}, // equal to the next height
        {uint32_t(mtp - 1), LOCKTIME_MEDIAN_TIME_PAST, true},
        {uint32_t(mtp), LOCKTIME_MEDIAN_TIME_PAST, false},
        // Without the median flag the adjusted time (now, years later) decides.
        {uint32_t(mtp), 0, true},
        {uint32_t(mtp), -1, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsFinalForNextBlock(WithSequences({notFinal}, 103, c.lockTime), tip, c.flags), c.final) << c.lockTime << " " << c.flags;
    }
    // The same lock time of 101 that is refused above passes here, because the only input has the
    // final sequence.
    EXPECT_TRUE(IsFinalForNextBlock(WithSequences({CTxIn::SEQUENCE_FINAL}, 103, 101), tip));
}
