/*
 * Tests the transaction checks that depend on version, height and mode, together with size
 * counting, finality and the forbidden-input rule. Most tests take a small valid transaction,
 * change one thing and pass it through a helper that turns the validation state into a reason
 * string, with an empty string for success. Comparing the exact reason shows which rule fired, and
 * in some cases which of two rules comes first. Heights are either passed directly, for block
 * mode, or carried by a placement value, for the wallet and new-transaction modes.
 */
#include <consensus/txcheck.h>

#include <consensus/forkconsensus.h>
#include <primitives/amount.h>
#include <test/fixtures/log_capture.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int32_t H = 900000; // a protocol-v1 height below the VPOS start

/** One input, one plain output of the given version. */
CMutableTransaction Simple(int32_t nVersion)
{
    // The result passes the checks at height H for version 103, so a failure after one change can
    // be put down to that change. The previous transaction hash is not null, which keeps the
    // single input from making this a coinbase.
    CMutableTransaction m;
    m.nVersion = nVersion;
    m.vin.emplace_back(uint256::FromBytes(Bytes(32, 0x11)).value(), 0);
    m.vout.emplace_back(1000, CScript() << OP_1);
    return m;
}

/** A script of n copies of one opcode. */
CScript Filler(size_t n, OpcodeType op)
{
    const Bytes b(n, static_cast<unsigned char>(op));
    return CScript(b.begin(), b.end());
}

// Lays out 42 bytes: the four-letter tag, zeros, then the command in bytes 38 to 41, lowest byte
// first. Command 300 (0x012c) is stored as 0x2c, 0x01, 0, 0.
Bytes AssetReserve(uint32_t command)
{
    Bytes r(42, 0);
    r[0] = 'v', r[1] = 'e', r[2] = 's', r[3] = 'k';
    for (int i = 0; i < 4; i++) r[38 + i] = uint8_t(command >> (8 * i));
    return r;
}

/** The reason of a failed check, "" when it passed. */
std::string Check(const CMutableTransaction& m, int32_t nMode, int32_t nHeight, const CTxPlacement& placement = CTxPlacement(),
                  int32_t* pScore = nullptr)
{
    CValidationState state;
    if (CheckTransaction(CTransaction(m), state, nMode, nHeight, placement)) {
        EXPECT_TRUE(state.IsValid());
        return "";
    }
    // The value -1 stands until IsStateInvalid fills in the penalty.
    int32_t score = -1;
    EXPECT_TRUE(state.IsStateInvalid(score));
    EXPECT_EQ(state.GetRejectCode(), REJECT_INVALID_DATA);
    // Written only on failure, so after a passing check the caller's variable keeps its starting
    // value.
    if (pScore) *pScore = score;
    return state.GetRejectText();
}

} // namespace

TEST(TxCheck, VersionByHeightAndMode)
{
    // The three placement values are the height, whether the transaction is in a block, and
    // whether the masternode sync has started. Rows in wallet and new-transaction mode pass -1 as
    // the height argument and rely on this placement.
    const CTxPlacement inBlockV1{g_nProtocolV1Height, true, false};
    const CTxPlacement inBlockV0{g_nProtocolV1Height - 1, true, false};
    const CTxPlacement notInBlock{g_nProtocolV1Height, false, false};
    const struct {
        int32_t version;
        int32_t mode;
        int32_t height;
        CTxPlacement placement;
        const char* reason;
    } cases[] = {
        {100, CHECK_TX_BLOCK, g_nProtocolV1Height, {}, "block_tx: bad tx version in protocol v1"},
        {100, CHECK_TX_BLOCK, g_nProtocolV1Height - 1, {}, ""},
        {102, CHECK_TX_BLOCK, g_nProtocolV1Height - 1, {}, "block_tx: bad tx version in protocol v0"},
        {101, CHECK_TX_BLOCK, g_nProtocolV1Height - 1, {}, ""},
        {101, CHECK_TX_BLOCK, g_nProtocolV1Height, {}, ""},
        {100, CHECK_TX_WALLET, -1, inBlockV1, "wallet_tx: bad tx version in protocol v1"},
        {103, CHECK_TX_WALLET, -1, inBlockV0, "wallet_tx: bad tx version in protocol v0"},
        // A wallet transaction not found in a block is not held to its height.
        {100, CHECK_TX_WALLET, -1, notInBlock, ""},
        {101, CHECK_TX_NEW, -1, notInBlock, "new_tx: bad tx version"},
        {101, CHECK_TX_NEW, -1, inBlockV0, "new_tx: bad tx version"},
        {1, CHECK_TX_NEW, -1, notInBlock, "new_tx: bad tx version"},
        {102, CHECK_TX_NEW, -1, inBlockV0, ""},
        {1, 7, -1, notInBlock, ""},
    };
    for (const auto& c : cases) {
        int32_t score = 0;
        EXPECT_EQ(Check(Simple(c.version), c.mode, c.height, c.placement, &score), c.reason)
            << "version " << c.version << " mode " << c.mode << " height " << c.height;
        // An empty reason means the row is expected to pass and has no penalty to compare. Each
        // rejected version in the table costs 50.
        if (*c.reason) {
            EXPECT_EQ(score, 50);
        }
    }
}

TEST(TxCheck, UnlockHeightWindows)
{
    // Offsets count from the checked height H. Version 102 accepts 16129 to 2073600, so a distance
    // of 16128 is still too short. Version 103 has both limits five times larger: 16128 * 5 =
    // 80640 is refused and 2073600 * 5 = 10368000 is accepted. INT64_MAX - H makes the sum below
    // land exactly on INT64_MAX without overflowing.
    const struct {
        int32_t version;
        int64_t offset;
        bool ok;
    } cases[] = {
        {102, 16129, true},    {102, 2073600, true},  {102, 16128, false},   {102, 2073601, false},
        {103, 80641, true},    {103, 10368000, true}, {103, 80640, false},   {103, 10368001, false},
        {102, -H, true}, // unlock height 0 is never checked
        {102, -5, false},      {103, INT64_MAX - H, false},
    };
    for (const auto& c : cases) {
        CMutableTransaction m = Simple(c.version);
        m.vout[0].nUnlockedHeight = H + c.offset;
        EXPECT_EQ(Check(m, CHECK_TX_BLOCK, H), c.ok ? "" : "block_tx: invalid txout unlocked height")
            << c.version << " +" << c.offset;
    }

    // Outside a block: the wallet checks only what is in a block, the pool only once the
    // masternode sync has started.
    CMutableTransaction m = Simple(103);
    // Ten blocks is far below the minimum for version 103, so an empty reason below means that the
    // window was not checked at all.
    m.vout[0].nUnlockedHeight = H + 10;
    EXPECT_EQ(Check(m, CHECK_TX_WALLET, -1, {H, false, true}), "");
    EXPECT_EQ(Check(m, CHECK_TX_WALLET, -1, {H, true, false}), "wallet_tx: invalid txout unlocked height");
    EXPECT_EQ(Check(m, CHECK_TX_NEW, -1, {H, false, false}), "");
    EXPECT_EQ(Check(m, CHECK_TX_NEW, -1, {H, false, true}), "new_tx: invalid txout unlocked height");
}

TEST(TxCheck, ReserveForm)
{
    auto vesk = [](size_t n) {
        Bytes r(n, 'x');
        // The i < n bound lets vesk(3) produce a cut-off tag of three letters. Longer reserves are
        // filled up with 'x' after the tag.
        for (size_t i = 0; i < 4 && i < n; i++) r[i] = "vesk"[i];
        return r;
    };
    // Version 102 needs the whole tag and a size from 4 to 3000 bytes; 3000 bytes of 'v' have a
    // legal size but the wrong tag. Version 101 accepts the bare tag and refuses a fifth byte. Two
    // rows have a well-formed reserve but a bad unlock height, -1 or H + 20000, and these are
    // reported under the reserve's reason, not the unlock height's.
    const struct {
        int32_t version;
        Bytes reserve;
        int64_t unlock;
        const char* reason;
    } cases[] = {
        {102, vesk(4), 0, ""},
        {102, vesk(3000), 0, ""},
        {102, vesk(3), 0, "tx: invalid txout reserve in protocol v2"},
        {102, vesk(3001), 0, "tx: invalid txout reserve in protocol v2"},
        {102, Bytes(3000, 'v'), 0, "tx: invalid txout reserve in protocol v2"},
        {103, vesk(4), -1, "tx: invalid txout reserve in protocol v2"},
        {101, vesk(4), 0, ""},
        {101, vesk(5), 0, "tx: invalid txout reserve in protocol v1"},
        {101, vesk(4), H + 20000, "tx: invalid txout reserve in protocol v1"},
        {100, Bytes(), 0, ""},
    };
    for (const auto& c : cases) {
        CMutableTransaction m = Simple(c.version);
        m.vout[0].vReserve = c.reserve;
        m.vout[0].nUnlockedHeight = c.unlock;
        // Each version needs a height that accepts it, or the version rule would fail first: 100
        // is refused from g_nProtocolV1Height on, and 102 is refused before it.
        EXPECT_EQ(Check(m, CHECK_TX_BLOCK, c.version <= 101 ? g_nProtocolV1Height - 1 : H), c.reason)
            << c.version << " reserve " << c.reserve.size();
    }
}

TEST(TxCheck, CoinbaseReserveBeforeVpos)
{
    CMutableTransaction cb = Simple(103);
    // A single input with a null outpoint makes this a coinbase. Two opcodes are used because a
    // one-byte script would be rejected for its length.
    cb.vin[0] = CTxIn(COutPoint(), CScript() << OP_1 << OP_2);
    // An offset of 100000 lies inside the version 103 window, which starts at 80641, so only the
    // reserve can cause the rejection.
    cb.vout[0].nUnlockedHeight = H + 100000;
    cb.vout[0].vReserve = Bytes{'v', 'p', 'o', 's'};
    EXPECT_EQ(Check(cb, CHECK_TX_BLOCK, H), "coinsbase: invalid txout reserve");
    // From the VPOS start on the producer's data may sit there, and an unlocked output is free anyway.
    cb.vout[0].nUnlockedHeight = g_nStartVPOSHeight - 1 + 100000;
    // The exemption already applies when the height passed is one below g_nStartVPOSHeight. The
    // unlock height was moved along with it to stay inside the window.
    EXPECT_EQ(Check(cb, CHECK_TX_BLOCK, g_nStartVPOSHeight - 1), "");
    cb.vout[0].nUnlockedHeight = 0;
    EXPECT_EQ(Check(cb, CHECK_TX_BLOCK, H), "");
}

TEST(TxCheck, AmountLimits)
{
    CMutableTransaction m = Simple(103);
    // The two halves add up to exactly MAX_MONEY, which is allowed. One unit more breaks the total
    // while both values stay within the limit for a single output.
    m.vout.assign(2, CTxOut(MAX_MONEY / 2, CScript() << OP_1));
    EXPECT_EQ(Check(m, CHECK_TX_BLOCK, H), "");
    m.vout[1].nValue += 1;
    EXPECT_EQ(Check(m, CHECK_TX_BLOCK, H), "vesk_txout: total value is too large");
    m.vout.assign(1, CTxOut(MAX_MONEY + 1, CScript() << OP_1));
    EXPECT_EQ(Check(m, CHECK_TX_BLOCK, H), "vesk_txout: value is too large");
    m.vout[0].nValue = -1;
    EXPECT_EQ(Check(m, CHECK_TX_BLOCK, H), "bad-txns-vout-negative");

    // Asset outputs of different commands share one sum and stay out of the coin sum.
    CMutableTransaction a = Simple(103);
    // The coin sum is already full here, so an asset amount wrongly added to it would fail the
    // first check. It also means that a single unit is enough to overflow it in the last case.
    a.vout.assign(1, CTxOut(MAX_MONEY, CScript() << OP_1));
    a.vout.emplace_back(MAX_ASSET_AMOUNT - 5, CScript() << OP_1);
    a.vout.back().vReserve = AssetReserve(202);
    a.vout.emplace_back(5, CScript() << OP_1);
    a.vout.back().vReserve = AssetReserve(205);
    EXPECT_EQ(Check(a, CHECK_TX_BLOCK, H), "");
    // Now the asset sum is MAX_ASSET_AMOUNT - 5 + 6, one over the limit, although neither output
    // is too large alone. This shows that commands 202 and 205 are added together.
    a.vout.back().nValue = 6;
    EXPECT_EQ(Check(a, CHECK_TX_BLOCK, H), "asset_txout: total value is too large");
    a.vout.back().nValue = MAX_ASSET_AMOUNT + 1;
    EXPECT_EQ(Check(a, CHECK_TX_BLOCK, H), "asset_txout: value is too large");
    // A 42-byte reserve with command 300 is a coin output: it joins the coin sum.
    a.vout.back().nValue = 1;
    a.vout.back().vReserve = AssetReserve(300);
    EXPECT_EQ(Check(a, CHECK_TX_BLOCK, H), "vesk_txout: total value is too large");
}

TEST(TxCheck, ShapeOfInputsAndOutputs)
{
    const uint256 prev = uint256::FromBytes(Bytes(32, 0x22)).value();
    // Each row edits a fresh valid transaction and names the expected reason and penalty. The
    // coinbase rows fix the script length at 2 to 100 bytes, both ends included, with each OP_1
    // taking one byte. A null outpoint beside another input does not count as a coinbase and is an
    // error of its own.
    const struct {
        const char* name;
        std::function<void(CMutableTransaction&)> change;
        const char* reason;
        int32_t score;
    } cases[] = {
        {"no inputs", [](CMutableTransaction& m) { m.vin.clear(); }, "bad-txns-vin-empty", 10},
        {"no outputs", [](CMutableTransaction& m) { m.vout.clear(); }, "bad-txns-vout-empty", 10},
        {"oversize", [](CMutableTransaction& m) { m.vin[0].scriptSig = Filler(1000000, OP_1); },
         "bad-txns-oversize", 100},
        {"duplicate input", [&](CMutableTransaction& m) { m.vin.assign(2, CTxIn(prev, 3)); }, "bad-txns-inputs-duplicate", 100},
        {"output failure before duplicate",
         [&](CMutableTransaction& m) {
             // Both faults are present at once, so the reported reason fixes the order of the
             // checks.
             m.vin.assign(2, CTxIn(prev, 3));
             m.vout[0].nValue = -1;
         },
         "bad-txns-vout-negative", 100},
        {"null prevout among two", [&](CMutableTransaction& m) { m.vin.emplace_back(COutPoint()); }, "bad-txns-prevout-null", 10},
        {"coinbase script 1 byte", [](CMutableTransaction& m) { m.vin[0] = CTxIn(COutPoint(), CScript() << OP_1); }, "bad-cb-length", 100},
        {"coinbase script 2 bytes", [](CMutableTransaction& m) { m.vin[0] = CTxIn(COutPoint(), CScript() << OP_1 << OP_1); }, "", 0},
        {"coinbase script 100 bytes", [](CMutableTransaction& m) { m.vin[0] = CTxIn(COutPoint(), Filler(100, OP_1)); }, "", 0},
        {"coinbase script 101 bytes", [](CMutableTransaction& m) { m.vin[0] = CTxIn(COutPoint(), Filler(101, OP_1)); },
         "bad-cb-length", 100},
    };
    for (const auto& c : cases) {
        CMutableTransaction m = Simple(103);
        c.change(m);
        int32_t score = 0;
        EXPECT_EQ(Check(m, CHECK_TX_BLOCK, H, {}, &score), c.reason) << c.name;
        if (*c.reason) {
            EXPECT_EQ(score, c.score) << c.name;
        }
    }
}

TEST(TxCheck, SerializedSizeCountsTheWireForm)
{
    for (int32_t version : {1, 100, 101, 103}) {
        CMutableTransaction m = Simple(version);
        // The lengths 300 here and 260 in the reserve below do not fit in a single byte, so wider
        // length prefixes are part of the comparison too.
        m.vin.emplace_back(uint256::FromBytes(Bytes(32, 0x33)).value(), 7, Filler(300, OP_2));
        m.vout.emplace_back(5, CScript() << OP_2, 77);
        m.vout.back().vReserve = Bytes(260, 'v');
        const CTransaction tx(m);
        uint64_t n = 10; // the counter is added to
        ComputeTxSerializedSize(tx, n);
        // SerializedSize gives the expected figure for each version, so the counter must follow
        // any field that only some versions write.
        EXPECT_EQ(n, 10 + tx.SerializedSize()) << version;
    }
}

TEST(TxCheck, Finality)
{
    CMutableTransaction m = Simple(103);
    // A sequence other than SEQUENCE_FINAL is needed for the lock time to matter; otherwise every
    // row would be final.
    m.vin[0].nSequence = 0;
    // Lock times below 500000000 are compared with the height, and those from there on with the
    // time. The comparison is strict: lock 499999999 is not final at that same height but is at
    // the next one. The non-final rows set the other measure to its maximum, or nearly irrelevant
    // to the outcome, to show that it does not help. Lock time 0 is final even at height 0.
    const struct {
        uint32_t lockTime;
        int32_t height;
        int64_t time;
        bool final;
    } cases[] = {
        {0, 0, 0, true},
        {499999999, 500000000, 0, true},        // a height
        {499999999, 499999999, INT64_MAX, false},
        {500000000, 1, 500000001, true},         // a time
        {500000000, INT32_MAX, 500000000, false},
    };
    for (const auto& c : cases) {
        m.nLockTime = c.lockTime;
        EXPECT_EQ(IsTransactionFinal(CTransaction(m), c.height, c.time), c.final) << c.lockTime << " " << c.height;
    }
    m.nLockTime = 499999999;
    // The lock is still far from met at height 10, so only the final sequence of the sole input
    // can make this transaction final.
    m.vin[0].nSequence = CTxIn::SEQUENCE_FINAL;
    EXPECT_TRUE(IsTransactionFinal(CTransaction(m), 10, 0));
}

TEST(TxCheck, ForbiddenInputs)
{
    // These are the heights of the inputs' coins. An input is forbidden when its height is below
    // g_nForkHeight; the fork height itself is allowed. The offending entry comes second, which is
    // why the log names txin[1].
    const std::vector<int32_t> old{g_nForkHeight, g_nForkHeight - 1};
    const std::vector<int32_t> recent{g_nForkHeight, g_nForkHeight + 5};
    EXPECT_FALSE(IsForbiddenTxAtHeight(g_nForbidStartHeight - 1, old));
    EXPECT_FALSE(IsForbiddenTxAtHeight(g_nForbidStartHeight, recent));
    EXPECT_FALSE(ContainsForbiddenInput({}));
    // The capture has to exist before the call that logs, since its text is read back by Finish
    // afterwards.
    CConsoleLogCapture capture;
    EXPECT_TRUE(IsForbiddenTxAtHeight(g_nForbidStartHeight, old));
    EXPECT_NE(capture.Finish().find("ERROR: transaction contain forbidden txin[1]\n"), std::string::npos);
}
