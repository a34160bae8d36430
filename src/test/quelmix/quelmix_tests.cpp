/*
 * Checks the mixing helpers outside a running session: denomination masks, message texts, the wire
 * and signed forms of the records, collateral rules and the store of broadcast transactions. Tests
 * of plain data need no set-up, while those that sign, relay or spend coins run on MixFixture
 * under a different alias for each group. The denomination list, the broadcast store, the hooks
 * and the pool's fee deltas are shared by the whole process, so what one test leaves in them can
 * reach the next. The store test also depends on feeding CheckMXTXes rising heights, because
 * expiry is counted from heights seen earlier.
 */
#include <quelmix/quelmix.h>

#include <primitives/block.h>
#include <primitives/coinvalue.h>
#include <primitives/streams.h>
#include <test/fixtures/log_capture.h>
#include <test/quelmix/mix_fixture.h>
#include <util/timedata.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The denomination list is reached through static calls, so it is filled before each test instead
// of relying on another test having run first. Filling it again is harmless, since a repeated
// InitDenominations does not grow it.
class QuelmixDenominationTest : public ::testing::Test
{
protected:
    void SetUp() override { CQuelmix::InitDenominations(); }
};

TEST_F(QuelmixDenominationTest, ListAndMaskTexts)
{
    // The order is part of the contract, because a value's position gives its mask bit: position 0
    // (1000010000) is bit value 1 and position 3 (1000010) is bit value 8. Reordering the list
    // would change what every mask in these tests means.
    EXPECT_EQ(CQuelmix::GetStandardDenominations(), (std::vector<CAmount>{1000010000, 100001000, 10000100, 1000010}));
    CQuelmix::InitDenominations(); // a second start-up does not grow the list
    EXPECT_EQ(CQuelmix::DenominationsToText(15), "10.0001+1.00001+0.100001+0.0100001");

    // Mask 16 is the first bit past the four-entry list and is out of range. Mask 0 is in range
    // but names no denomination, so the conversion still returns false. Mask -1 has every bit set
    // and reads as all four, because only the four known bits are looked at.
    const struct {
        int32_t mask;
        std::string text;
        bool indexesOk;
        std::vector<int> indexes;
    } cases[] = {
        {3, "10.0001+1.00001", true, {0, 1}},
        {16, "out-of-bounds", false, {}},
        {0, "non-denom", false, {}},
        {-1, "10.0001+1.00001+0.100001+0.0100001", true, {0, 1, 2, 3}},
        {8, "0.0100001", true, {3}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CQuelmix::DenominationsToText(c.mask), c.text) << c.mask;
        // The 42 is a marker that shows whether the call touched the vector. With mask 0 it must
        // be gone even though the call returns false; with mask 16 it must still be there.
        std::vector<int> indexes{42};
        EXPECT_EQ(CQuelmix::DenominationBitsToIndexes(c.mask, indexes), c.indexesOk) << c.mask;
        if (c.mask == 16) {
            EXPECT_EQ(indexes, std::vector<int>{42}) << "an out-of-range mask leaves the vector alone";
        } else {
            EXPECT_EQ(indexes, c.indexes) << c.mask;
        }
    }
}

TEST_F(QuelmixDenominationTest, OutputsToMask)
{
    const auto outs = [](std::vector<CAmount> values) {
        std::vector<CTxOut> v;
        for (CAmount a : values) v.emplace_back(a, CScript());
        return v;
    };
    // The first and last denominations give 1 + 8 = 9.
    EXPECT_EQ(CQuelmix::OutputsToDenominationBits(outs({1000010000, 1000010}), false), 9);
    // The value 100000000 is 1000 short of the second denomination. One foreign value voids the
    // whole mask; it is not skipped while the other two keep their bits.
    EXPECT_EQ(CQuelmix::OutputsToDenominationBits(outs({1000010000, 1000010, 100000000}), false), 0);
    // A repeated value sets the same bit again, so the result is 2 and not 4. The mask tells which
    // denominations occur, not how often.
    EXPECT_EQ(CQuelmix::OutputsToDenominationBits(outs({100001000, 100001000}), false), 2);
    EXPECT_EQ(CQuelmix::OutputsToDenominationBits(outs({}), false), 0);
    const std::vector<CMixingTxOut> mixOuts{CMixingTxOut(CTxOut(10000100, CScript()))};
    EXPECT_EQ(CQuelmix::OutputsToDenominationBits(mixOuts), 4);

    // A random pick is one of the used bits, or nothing; over many draws each used bit shows up.
    std::set<int32_t> seen;
    // All three outcomes must turn up for the comparison after the loop, so the number of draws
    // has to be large enough that none is missed by chance. The assertion inside stops at the
    // first value that is not a single used bit, such as the combined mask 5.
    for (int i = 0; i < 300; i++) {
        const int32_t m = CQuelmix::AmountsToDenominationBits({1000010000, 10000100});
        ASSERT_TRUE(m == 0 || m == 1 || m == 4) << m;
        seen.insert(m);
    }
    EXPECT_EQ(seen, (std::set<int32_t>{0, 1, 4}));
    EXPECT_EQ(CQuelmix::AmountsToDenominationBits({5}), 0);
}

TEST(QuelmixTextTest, MessageAndStateTexts)
{
    EXPECT_EQ(CQuelmix::MessageTextForCode(ERR_ALREADY_HAVE), "Already have that input.");
    EXPECT_EQ(CQuelmix::MessageTextForCode(ERR_FEES), "Transaction fees are too high.");
    EXPECT_EQ(CQuelmix::MessageTextForCode(ERR_VERSION), "Incompatible version.");
    EXPECT_EQ(CQuelmix::MessageTextForCode(MSG_ENTRIES_ADDED), "Your entries added successfully.");
    // Codes above and below the known ones share one fallback text, so an arbitrary number can be
    // turned into text without a range check by the caller.
    EXPECT_EQ(CQuelmix::MessageTextForCode(22), "Unknown response.");
    EXPECT_EQ(CQuelmix::MessageTextForCode(-1), "Unknown response.");
    const std::vector<std::string> names{"IDLE", "QUEUE", "ACCEPTING_ENTRIES", "SIGNING", "ERROR", "SUCCESS", "UNKNOWN"};
    // The position in the list is the state's number, so this pins the numbering as well as the
    // names. State numbers travel in status messages, and 6 is the first one past SUCCESS.
    for (int i = 0; i < 7; i++) EXPECT_EQ(CQuelmixSessionBase::StateNameOf(i), names[i]);
    EXPECT_EQ(CQuelmixSessionBase::StateNameOf(-1), "UNKNOWN");
}

// SetInputSignature looks for the first input with the same outpoint and sequence, and stores the
// script only if that input is still unsigned. The outpoint a is listed twice here to show that
// the search never moves on to a later duplicate.
TEST(QuelmixRecordTest, EntrySignaturesGoToTheFirstUnsignedMatch)
{
    const COutPoint a(uint256S("11"), 0), b(uint256S("22"), 1);
    CMurmSendEntry entry({CTxIn(a), CTxIn(b), CTxIn(a)}, {CTxOut(1000010, CScript())}, CTransaction());
    for (const CMixingTxIn& in : entry.vecTxMXIn) EXPECT_FALSE(in.fSigned);

    CTxIn sig(a, CScript() << OP_1);
    EXPECT_TRUE(entry.SetInputSignature(sig));
    EXPECT_TRUE(entry.vecTxMXIn[0].fSigned);
    EXPECT_FALSE(entry.vecTxMXIn[2].fSigned);
    // The search stops at position 0, which is signed, although the duplicate at position 2 is
    // still open. The earlier script must survive the refused call.
    EXPECT_FALSE(entry.SetInputSignature(CTxIn(a, CScript() << OP_2))) << "the first match is signed already";
    EXPECT_EQ(entry.vecTxMXIn[0].scriptSig, CScript() << OP_1);
    EXPECT_FALSE(entry.SetInputSignature(CTxIn(b, CScript(), 7))) << "another sequence is no match";
    EXPECT_FALSE(entry.SetInputSignature(CTxIn(COutPoint(uint256S("33"), 0))));
}

TEST(QuelmixRecordTest, WireFormsRoundTrip)
{
    CMurmsendQueue q(2, COutPoint(uint256S("ab"), 3), 1700000000, true);
    q.vchSig = {1, 2, 3};
    q.fTried = true;
    CDataStream s(SER_NETWORK, PEER_PROTOCOL_VERSION);
    // The input's 41 bytes are the hash, the output index, one length byte for the empty script
    // and the sequence. The signature's 4 are a length byte and three data bytes. The total of 58
    // leaves no room for fTried, which would make it 59.
    s << q;
    // mask, input (32 + 4 + 1 + 4), time, flag, signature vector
    EXPECT_EQ(s.size(), 4u + 41u + 8u + 1u + 4u);
    CMurmsendQueue q2;
    s >> q2;
    // The two differ in fTried, true here and false there, so equality must ignore that flag.
    // Otherwise a queue already tried would not be recognised when it arrives again.
    EXPECT_TRUE(q2 == q);
    EXPECT_EQ(q2.vchSig, q.vchSig);
    EXPECT_FALSE(q2.fTried) << "not sent";

    CMutableTransaction m;
    m.vout.emplace_back(1000010, CScript() << OP_TRUE);
    CMurmSendEntry entry({CTxIn(COutPoint(uint256S("cd"), 1))}, {CTxOut(1000010, CScript())}, CTransaction(m));
    // Set on purpose before sending: the receiver must start with the input unsigned whatever the
    // sender's flag says.
    entry.vecTxMXIn[0].fSigned = true;
    CDataStream e(SER_NETWORK, PEER_PROTOCOL_VERSION);
    e << entry;
    CMurmSendEntry entry2;
    e >> entry2;
    // An empty stream shows that reading consumed exactly what writing produced, so both sides
    // agree on the fields.
    EXPECT_TRUE(e.empty());
    ASSERT_EQ(entry2.vecTxMXIn.size(), 1u);
    EXPECT_EQ(entry2.vecTxMXIn[0].prevout, entry.vecTxMXIn[0].prevout);
    EXPECT_FALSE(entry2.vecTxMXIn[0].fSigned);
    EXPECT_EQ(entry2.txCollateral.GetHash(), entry.txCollateral.GetHash());
    ASSERT_EQ(entry2.vecTxMXOut.size(), 1u);
    EXPECT_EQ(entry2.vecTxMXOut[0].nValue, 1000010);

    // The negative time shows that sigTime keeps its sign on the wire.
    CMurmsendBroadcastTx b(CTransaction(m), COutPoint(uint256S("ef"), 0), -5);
    b.nIncludedHeight = 7;
    CDataStream t(SER_NETWORK, PEER_PROTOCOL_VERSION);
    t << b;
    CMurmsendBroadcastTx b2;
    t >> b2;
    EXPECT_TRUE(t.empty());
    EXPECT_EQ(b2.tx.GetHash(), b.tx.GetHash());
    EXPECT_EQ(b2.sigTime, -5);
    EXPECT_EQ(b2.nIncludedHeight, -1) << "memory only";
    EXPECT_TRUE(b2.IsKnown());
    // A default-built record is not known. FindBroadcastTx relies on the same distinction: for a
    // missing hash it returns a record whose IsKnown is false.
    EXPECT_FALSE(CMurmsendBroadcastTx().IsKnown());

    // A payload that ends early is a stream error, not a half-read record.
    CDataStream cut(SER_NETWORK, PEER_PROTOCOL_VERSION);
    cut << int32_t(2);
    CMurmsendQueue q3;
    EXPECT_ANY_THROW(cut >> q3);
}

TEST(QuelmixRecordTest, SignedTextsAndQueueExpiry)
{
    // Expiry depends on the current time, so the clock is fixed to make the 30 and 31 second cases
    // exact.
    SetMockedTime(1700000000);
    const CMurmsendQueue q(2, COutPoint(uint256S("ab"), 3), 1699999970, false);
    const std::string text = q.SignedText();
    // The parts are joined without separators: mask 2, time 1699999970 and flag 0 give
    // 216999999700 after the input. Signatures are made over this text, so changing its format
    // would break the checking of signatures from peers that use the old one.
    EXPECT_EQ(text, "CTxIn(COutPoint(" + uint256S("ab").ToString() + ", 3), scriptSig=)216999999700");
    EXPECT_EQ(q.ToString(), "nDenom=2, nTime=1699999970, fReady=false, fTried=false, masternode=" +
                                uint256S("ab").ToString() + "-3");
    EXPECT_FALSE(q.HasExpired()) << "30 seconds old";
    const CMurmsendQueue old(2, COutPoint(), 1699999969, false);
    EXPECT_TRUE(old.HasExpired()) << "31 seconds old";
    // This time lies 9999 seconds ahead, so the age is negative and stays below the limit.
    const CMurmsendQueue future(2, COutPoint(), 1700009999, false);
    EXPECT_FALSE(future.HasExpired());

    const CMurmsendBroadcastTx b(CTransaction(), COutPoint(), -12);
    // The dash is the minus sign of the time, not a separator; a positive time follows the hash
    // directly.
    EXPECT_EQ(b.SignedText(), CTransaction().GetHash().ToString() + "-12");
    SetMockedTime(0);
}

using QuelmixSignTest = MixFixture;

TEST_F(QuelmixSignTest, QueueAndBroadcastSignaturesNeedTheMasternodeKey)
{
    CMurmsendQueue q(4, LocalOutpoint(), NOW, false);
    ASSERT_TRUE(q.Sign());
    EXPECT_TRUE(q.CheckSignature(m_mnKey.DerivePubKey()));
    EXPECT_FALSE(q.CheckSignature(FixedKey(51).DerivePubKey()));
    CMurmsendQueue changed = q;
    // The ready flag is part of the signed text, so flipping it after signing invalidates the
    // signature. The changed sigTime further down fails for the same reason.
    changed.fReady = true;
    EXPECT_FALSE(changed.CheckSignature(m_mnKey.DerivePubKey()));

    CMutableTransaction m;
    m.vout.emplace_back(1000010, PayToKey(3));
    CMurmsendBroadcastTx b(CTransaction(m), LocalOutpoint(), NOW);
    ASSERT_TRUE(b.Sign());
    EXPECT_TRUE(b.CheckSignature(m_mnKey.DerivePubKey()));
    b.sigTime++;
    EXPECT_FALSE(b.CheckSignature(m_mnKey.DerivePubKey()));

    fRunAsMasternode = false;
    CMurmsendQueue notMasternode(4, LocalOutpoint(), NOW, false);
    EXPECT_FALSE(notMasternode.Sign());
    EXPECT_TRUE(notMasternode.vchSig.empty());
    // The flag is restored first, so that the next failure can come only from the emptied hooks,
    // which no longer name a local masternode.
    fRunAsMasternode = true;
    SetQuelmixHooks({});
    EXPECT_FALSE(notMasternode.Sign()) << "no local masternode";
}

TEST_F(QuelmixSignTest, RelayedQueueGoesWholeToMixingPeersOnly)
{
    NewPeer(MIXING_MIN_PEER_PROTO);
    // One version below the minimum, to test the boundary itself.
    const CNode* old = NewPeer(MIXING_MIN_PEER_PROTO - 1);
    NewPeer(MIXING_MIN_PEER_PROTO);
    CMurmsendQueue q(1, LocalOutpoint(), NOW, false);
    ASSERT_TRUE(q.Sign());
    EXPECT_TRUE(q.RelayToPeers(*connman));
    EXPECT_TRUE(q.RelayToPeers(*connman));
    // Two calls to two eligible peers give 4 messages. Filtering repeats is therefore the caller's
    // job, and the server does it before it relays.
    ASSERT_EQ(Count(NetMsgType::MIXQUEUE), 4u) << "no de-duplication at this step";
    for (const Sent& s : sent) EXPECT_NE(s.peer, old->nPeerId) << "the old peer gets nothing";
    CDataStream payload(sent[0].payload.data(), sent[0].payload.data() + sent[0].payload.size(), SER_NETWORK,
                        PEER_PROTOCOL_VERSION);
    CMurmsendQueue got;
    payload >> got;
    EXPECT_TRUE(got == q);
    // The signature still verifies after the trip, so relaying changed none of the signed fields.
    EXPECT_TRUE(got.CheckSignature(m_mnKey.DerivePubKey()));
}

using QuelmixCollateralTest = MixFixture;

TEST_F(QuelmixCollateralTest, FeeScriptLockTimeAndOutputs)
{
    EXPECT_TRUE(CQuelmix::IsCollateralValid(MakeCollateral(MIXING_COLLATERAL)));
    // The limit is inclusive: exactly MIXING_COLLATERAL passes and one unit less fails.
    EXPECT_FALSE(CQuelmix::IsCollateralValid(MakeCollateral(MIXING_COLLATERAL - 1)));

    CMutableTransaction p2shOut(MakeCollateral(MIXING_COLLATERAL));
    p2shOut.vout[0].scriptPubKey = p2sh;
    EXPECT_FALSE(CQuelmix::IsCollateralValid(CTransaction(p2shOut)));

    CMutableTransaction locked(MakeCollateral(MIXING_COLLATERAL));
    locked.nLockTime = 1;
    EXPECT_FALSE(CQuelmix::IsCollateralValid(CTransaction(locked)));

    CMutableTransaction noOutputs(MakeCollateral(MIXING_COLLATERAL));
    // Removing the outputs only raises the fee, so this refusal is not for paying too little.
    noOutputs.vout.clear();
    EXPECT_FALSE(CQuelmix::IsCollateralValid(CTransaction(noOutputs)));

    CMutableTransaction unknownInput(MakeCollateral(MIXING_COLLATERAL));
    unknownInput.vin[0].prevout = COutPoint(NumberedHash(0x777777), 0);
    EXPECT_FALSE(CQuelmix::IsCollateralValid(CTransaction(unknownInput)));

    EXPECT_EQ(g_txMemPool.Size(), 0u) << "the pool test stores nothing";
}

TEST_F(QuelmixCollateralTest, AssetOutputsAddNothingToTheInputs)
{
    // Reserve bytes: flags, version, application id, then the command at bytes 38 to 41.
    const auto withCommand = [this](uint32_t command) {
        CTxOut out(4 * MIXING_COLLATERAL, p2sh);
        out.vReserve.assign(60, 0);
        // The command is stored low byte first: 300 is 0x012c, so bytes 38 to 41 become 2c 01 00
        // 00.
        for (int i = 0; i < 4; i++) out.vReserve[38 + i] = static_cast<unsigned char>(command >> (8 * i));
        return out;
    };
    EXPECT_TRUE(CountsAsLockValue(CTxOut(1, p2sh)));
    EXPECT_TRUE(CountsAsLockValue(withCommand(300)));
    EXPECT_TRUE(CountsAsLockValue(withCommand(101)));
    EXPECT_FALSE(CountsAsLockValue(withCommand(200)));
    EXPECT_FALSE(CountsAsLockValue(withCommand(206)));

    // The coin holds 4 times MIXING_COLLATERAL and the spend pays out one, which would leave a fee
    // of three if the coin counted. Command 201 makes it count as nothing, so the fee is 0 -
    // 100000 = -100000.
    const CTransaction funding = AddChainTx({withCommand(201)});
    CMutableTransaction m;
    m.nVersion = 103;
    m.vin.push_back(FreeInput(COutPoint(funding.GetHash(), 0)));
    m.vout.emplace_back(MIXING_COLLATERAL, PayToKey(9));
    // IsCollateralValid returns only a bool, so the log is what shows that the fee was the reason.
    CConsoleLogCapture capture({"quelmix"});
    EXPECT_FALSE(CQuelmix::IsCollateralValid(CTransaction(m)));
    EXPECT_NE(capture.Finish().find("did not include enough fees in transaction: fees: -100000"), std::string::npos);
}

using QuelmixStoreTest = MixFixture;

TEST_F(QuelmixStoreTest, BroadcastRecordsExpireAfterTheirBlock)
{
    CMutableTransaction m1, m2;
    m1.vout.emplace_back(1000010, PayToKey(1));
    m2.vout.emplace_back(1000010, PayToKey(2));
    CMurmsendBroadcastTx first(CTransaction(m1), LocalOutpoint(), 1);
    first.vchSig = {1};
    // Records are keyed by transaction hash. The second one has the same transaction with another
    // time and signature, and it must not replace the first.
    CQuelmix::AddBroadcastTx(first);
    CMurmsendBroadcastTx again(CTransaction(m1), LocalOutpoint(), 2);
    again.vchSig = {2};
    CQuelmix::AddBroadcastTx(again);
    EXPECT_EQ(CQuelmix::FindBroadcastTx(first.tx.GetHash()).vchSig, std::vector<unsigned char>{1}) << "the first stays";
    EXPECT_FALSE(CQuelmix::FindBroadcastTx(uint256S("99")).IsKnown());
    CQuelmix::AddBroadcastTx(CMurmsendBroadcastTx(CTransaction(m2), LocalOutpoint(), 3));

    // The first is mined at height 100 (a block the index knows); the second never is.
    CBlock block;
    block.nTime = 12345;
    block.vtx.push_back(first.tx);
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        // SyncTransaction gets a block but stores a height, which it can find only through the
        // block index. The entry is therefore made here, under the chain lock.
        FindOrAddBlockIndex(block.GetHash())->nHeight = 100;
    }
    CQuelmix::SyncTransaction(first.tx, &block);
    EXPECT_EQ(CQuelmix::FindBroadcastTx(first.tx.GetHash()).nIncludedHeight, 100);
    CBlock unknown;
    unknown.nTime = 999;
    CQuelmix::SyncTransaction(first.tx, &unknown);
    EXPECT_EQ(CQuelmix::FindBroadcastTx(first.tx.GetHash()).nIncludedHeight, 100) << "an unknown block changes nothing";
    CQuelmix::SyncTransaction(CTransaction(m1), nullptr);
    EXPECT_EQ(CQuelmix::FindBroadcastTx(first.tx.GetHash()).nIncludedHeight, -1) << "back in the pool";
    CQuelmix::SyncTransaction(first.tx, &block);

    g_txMemPool.PrioritiseTransaction(first.tx.GetHash(), "first", 1000.0, 10000000);
    // This first pass starts the count for the second transaction, which has no block. Both then
    // count from 100: at 124 the distance is 24 and they stay, at 125 it is 25 and they go.
    CQuelmix::CheckMXTXes(100);
    CQuelmix::CheckMXTXes(124);
    EXPECT_EQ(CQuelmix::BroadcastTxCount(), 2u);
    CQuelmix::CheckMXTXes(125);
    EXPECT_FALSE(CQuelmix::FindBroadcastTx(first.tx.GetHash()).IsKnown());
    double dPriority = 0;
    CAmount nFee = 0;
    // ApplyTxDeltas adds the stored deltas to the arguments, so starting from zero reads them out.
    g_txMemPool.ApplyTxDeltas(first.tx.GetHash(), dPriority, nFee);
    EXPECT_EQ(nFee, 0) << "its pool priority goes with it";

    // One never confirmed goes as long after it was first seen unconfirmed.
    EXPECT_FALSE(CQuelmix::FindBroadcastTx(CTransaction(m2).GetHash()).IsKnown()) << "seen unconfirmed since 100";
    CMutableTransaction m3;
    m3.vout.emplace_back(1000010, PayToKey(3));
    CQuelmix::AddBroadcastTx(CMurmsendBroadcastTx(CTransaction(m3), LocalOutpoint(), 4));
    // The count starts at the first check that sees the record unconfirmed, not when it was added:
    // 154 is 24 blocks later and keeps it, 155 is 25 and drops it.
    CQuelmix::CheckMXTXes(130);
    CQuelmix::CheckMXTXes(154);
    EXPECT_TRUE(CQuelmix::FindBroadcastTx(CTransaction(m3).GetHash()).IsKnown());
    CQuelmix::CheckMXTXes(155);
    EXPECT_EQ(CQuelmix::BroadcastTxCount(), 0u);
}

TEST_F(QuelmixStoreTest, IncomingBroadcastChecks)
{
    CMutableTransaction m;
    m.vout.emplace_back(1000010, PayToKey(1));
    CMurmsendBroadcastTx b(CTransaction(m), LocalOutpoint(), NOW);
    ASSERT_TRUE(b.Sign());

    bool fSkip = false;
    EXPECT_FALSE(CheckIncomingMixingBroadcast(b, fSkip)) << "its masternode is not listed";

    CQuelmixMasternodeInfo info;
    info.pubKeyMasternode = m_mnKey.DerivePubKey();
    info.fAllowMixingTx = true;
    std::vector<COutPoint> disallowed;
    // Starting from a copy of the installed hooks keeps the fixture's others, since
    // SetQuelmixHooks takes the whole set.
    CQuelmixHooks hooks = GetQuelmixHooks();
    hooks.lookupMasternode = [&info](const COutPoint& o, CQuelmixMasternodeInfo& i) {
        if (o != LocalOutpoint()) return false;
        i = info;
        return true;
    };
    // Clearing the flag here is what makes the second delivery below find a masternode that has
    // used its turn.
    hooks.disallowMixing = [&](const COutPoint& o) {
        disallowed.push_back(o);
        info.fAllowMixingTx = false;
    };
    SetQuelmixHooks(hooks);

    CMurmsendBroadcastTx forged = b;
    forged.sigTime++;
    EXPECT_FALSE(CheckIncomingMixingBroadcast(forged, fSkip));

    // The return value and fSkip are read together: false refuses the broadcast, true with fSkip
    // means there is nothing more to do, and true without it means go on. Only this last case
    // records the masternode's turn and raises the fee delta.
    EXPECT_TRUE(CheckIncomingMixingBroadcast(b, fSkip));
    EXPECT_FALSE(fSkip);
    EXPECT_EQ(disallowed, std::vector<COutPoint>{LocalOutpoint()});
    double dPriority = 0;
    CAmount nFee = 0;
    g_txMemPool.ApplyTxDeltas(b.tx.GetHash(), dPriority, nFee);
    EXPECT_EQ(nFee, MIXING_FEE_DELTA);
    g_txMemPool.ForgetTxDeltas(b.tx.GetHash());

    EXPECT_TRUE(CheckIncomingMixingBroadcast(b, fSkip)) << "a masternode that may not send is skipped, not refused";
    EXPECT_TRUE(fSkip);

    StoreAcceptedMixingBroadcast(b, 3);
    // Permission is given back, so the skip that follows can come only from the stored record.
    info.fAllowMixingTx = true;
    EXPECT_TRUE(CheckIncomingMixingBroadcast(b, fSkip));
    EXPECT_TRUE(fSkip) << "known already";
}

} // namespace
