/*
 * Checks when a lock request is accepted, how a vote is serialised, signed and judged, and how
 * many votes make a candidate ready. The request tests add coins to the fixture's chain state,
 * build a request that spends them and compare the verdict of IsValid with the lines captured from
 * the "zaplock" log category. The vote validity test also relies on the ranks and keys of the
 * fixture's masternodes and on the heights recorded in m_rankHeights. The wire form and candidate
 * tests need no fixture and work on hand-made hashes.
 */
#include <zaplock/txlock.h>

#include <consensus/forkconsensus.h>
#include <consensus/subsidy.h>
#include <primitives/hash.h>
#include <primitives/streams.h>
#include <test/fixtures/hex_bytes.h>
#include <test/fixtures/log_capture.h>
#include <test/zaplock/zaplock_fixture.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr CAmount VESK = ZELLS_PER_COIN;

uint256 Hex(const std::string& text)
{
    uint256 h;
    // The text is read with its last byte first: a string ending in "01" gives a hash whose first
    // stored byte is 0x01, which the wire form test relies on.
    h.SetHexString(text);
    return h;
}

/** Reserve bytes long enough to carry a command at offset 38. */
std::vector<unsigned char> ReserveWithCommand(uint32_t command, const char* marker = "xxxx", size_t size = 42)
{
    // The size must be at least 42, because the command fills bytes 38 to 41, lowest byte first:
    // 300 (0x12c) is stored as 2c 01 00 00. The marker needs at least four characters, as exactly
    // four are copied to bytes 4 to 7.
    std::vector<unsigned char> r(size, 0);
    r[0] = 'v', r[1] = 'e', r[2] = 's', r[3] = 'k';
    std::memcpy(r.data() + 4, marker, 4);
    for (int i = 0; i < 4; i++) r[38 + i] = static_cast<unsigned char>(command >> (8 * i));
    return r;
}

// Adds nothing to ZaplockTest. TEST_F takes the suite name from the fixture class, so this gives
// the request tests a suite of their own.
class TxLockRequestTest : public ZaplockTest
{
};
} // namespace

TEST_F(TxLockRequestTest, InputAgeValueAndFee)
{
    // Tip at 200, ratio 1: an input needs an age of at least 5 (created at 196 or lower).
    struct Case {
        const char* name;
        int height;
        CAmount value;
        CAmount out;
        bool valid;
        const char* log;
    };
    // Age counts the block after the tip: 200 + 1 - 196 = 5 passes, 200 + 1 - 197 = 4 does not.
    // One input needs a fee of 100000, so leaving 99999 fails. The last case pays 100001, which is
    // enough, so that only the value limit can reject it.
    const Case cases[] = {
        {"age 5 passes", 196, 10 * VESK, 10 * VESK - 100000, true, ""},
        {"age 4 is too new", 197, 10 * VESK, 10 * VESK - 100000, false, "too new: nTxAge=4, nConfirmationsRequired=5"},
        {"the fee is one zell short", 100, 10 * VESK, 10 * VESK - 99999, false, "did not include enough fees in transaction: fees=99999"},
        {"exactly the spork limit passes", 100, 1000 * VESK, 1000 * VESK - 100000, true, ""},
        {"one zell above the limit fails", 100, 1000 * VESK + 1, 1000 * VESK - 100000, false,
         "Transaction value too high: nValueIn=100000000001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CTxLockRequest request = Request({AddCoin(c.height, c.value)}, c.out);
        CConsoleLogCapture capture({"zaplock"});
        EXPECT_EQ(request.IsValid(), c.valid);
        const std::string log = capture.Finish();
        // An empty expected text means that the log is not checked, as in the valid cases.
        if (*c.log) {
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        }
    }

    // A spent or unknown input.
    const CTxLockRequest missing = Request({COutPoint(Hex(std::string(64, 'a')), 3)}, VESK);
    CConsoleLogCapture capture({"zaplock"});
    EXPECT_FALSE(missing.IsValid());
    EXPECT_NE(capture.Finish().find("Failed to find UTXO aaaa"), std::string::npos);
}

TEST_F(TxLockRequestTest, NoOutputsIsInvalidWithoutALogLine)
{
    CTxLockRequest request = Request({AddCoin(100, VESK)}, VESK);
    // The request starts out with a usable input, and only its outputs are removed through a
    // mutable copy. The rejection therefore comes from the empty output list and not from the
    // coin.
    CMutableTransaction mtx(request);
    mtx.vout.clear();
    CConsoleLogCapture capture({"zaplock"});
    EXPECT_FALSE(CTxLockRequest(CTransaction(mtx)).IsValid());
    EXPECT_EQ(capture.Finish(), "");
}

TEST_F(TxLockRequestTest, ManyInputsOnlyWarn)
{
    std::vector<COutPoint> inputs;
    for (int i = 0; i < 101; i++) inputs.push_back(AddCoin(100, VESK));
    // The fee is exactly 100000 for each of the 101 inputs, and the total of 101 VESK stays below
    // the limit of 1000, so neither rule can hide the result of the input count.
    const CTxLockRequest request = Request(inputs, 101 * VESK - 101 * 100000);
    CConsoleLogCapture capture({"zaplock"});
    EXPECT_TRUE(request.IsValid());
    EXPECT_NE(capture.Finish().find("CTxLockRequest::IsValid -- WARNING: Too many inputs: tx=CTransaction("), std::string::npos);
}

TEST_F(TxLockRequestTest, AssetInputsAddNothing)
{
    // Every node counts a lock request's inputs alike: a reserve of the header's 42 bytes or
    // more, unmarked, counts only with an application command or a remark's. What is not
    // counted neither pays for the outputs nor weighs against the spork's value limit.
    struct Case {
        const char* name;
        std::vector<unsigned char> reserve;
        bool counts;
    };
    // The cases sit on both sides of each boundary: command 103 counts and 104 does not, and 42
    // bytes can carry a command while 41 cannot. The "vpos" marker makes command 200 count,
    // although the same command with the default marker does not.
    const Case cases[] = {
        {"asset command 200", ReserveWithCommand(200), false},
        {"asset command 206", ReserveWithCommand(206), false},
        {"unknown command 7", ReserveWithCommand(7), false},
        {"a 42-byte header of command 0", ReserveWithCommand(0), false},
        {"43 bytes of unknown command 7", ReserveWithCommand(7, "xxxx", 43), false},
        {"60 bytes of asset command 202", ReserveWithCommand(202, "xxxx", 60), false},
        {"application command 100", ReserveWithCommand(100), true},
        {"application command 103", ReserveWithCommand(103), true},
        {"command 104", ReserveWithCommand(104), false},
        {"transfer with remark 300", ReserveWithCommand(300), true},
        {"43 bytes of remark command 300", ReserveWithCommand(300, "xxxx", 43), true},
        {"block producer output", ReserveWithCommand(200, "vpos"), true},
        {"reserve shorter than 42 bytes", std::vector<unsigned char>(41, 0xc8), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A plain coin pays the fee; the second input's 5 VESK must count for the outputs.
        const COutPoint fee = AddCoin(100, 100000);
        const COutPoint payload = AddCoin(100, 5 * VESK, c.reserve);
        // If the 5 VESK count, inputs minus outputs is 100000 + 100000 = 200000, exactly the fee
        // for two inputs. If they do not, the inputs are worth only 100000 and cannot cover the
        // outputs.
        EXPECT_EQ(Request({fee, payload}, 5 * VESK - 100000).IsValid(), c.counts);

        // 2000 VESK beside a plain 10 pass the limit of 1000 only where they are not counted.
        const COutPoint plain = AddCoin(100, 10 * VESK);
        const COutPoint large = AddCoin(100, 2000 * VESK, c.reserve);
        CConsoleLogCapture capture({"zaplock"});
        // The expectation is reversed here. Counted, the inputs total 2010 VESK and break the
        // limit; not counted, the plain 10 VESK leave a fee of 200000, which still has to cover
        // both inputs.
        EXPECT_EQ(Request({plain, large}, 10 * VESK - 200000).IsValid(), !c.counts);
        EXPECT_EQ(capture.Finish().find("Transaction value too high") != std::string::npos, c.counts);
    }
}

TEST_F(TxLockRequestTest, RequiredAgeFollowsTheBlockSpacingRatio)
{
    // A tip past the block-interval change; the entries between are not needed here.
    const int nTip = g_nStartVPOSHeight + 10;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        uint256 hash;
        hash.begin()[31] = 0x7b;
        CBlockIndex* tip = FindOrAddBlockIndex(hash);
        tip->pprev = BlockAt(200);
        tip->nHeight = nTip;
        tip->nTime = 1700000000;
        chainActive.SetTipIndex(tip);
    }
    // The ages below hold only for this ratio, so the test stops if it differs. A ratio of 1 needs
    // age 5 and a ratio of 5 needs 29, both equal to 6 * ratio - 1.
    ASSERT_EQ(GetBlockSpacingRatioAtHeight(nTip), 5);
    EXPECT_TRUE(Request({AddCoin(nTip + 1 - 29, 10 * VESK)}, 9 * VESK).IsValid());
    CConsoleLogCapture capture({"zaplock"});
    EXPECT_FALSE(Request({AddCoin(nTip + 1 - 28, 10 * VESK)}, 9 * VESK).IsValid());
    EXPECT_NE(capture.Finish().find("nTxAge=28, nConfirmationsRequired=29"), std::string::npos);
}

TEST_F(TxLockRequestTest, RequiredFeeAndSignatureCount)
{
    const CTxLockRequest three = Request({AddCoin(1, 1), AddCoin(1, 1), AddCoin(1, 1)}, 1);
    // Three inputs give 3 * 100000 for the fee and 3 * 10 for the signatures. A request without
    // inputs is still charged for one.
    EXPECT_EQ(three.RequiredFee(), 300000);
    EXPECT_EQ(three.MaxSignatureCount(), 30);
    EXPECT_EQ(Request({}, 1).RequiredFee(), 100000);
    m_feeDeployment = true;
    // The same object now reports a tenth of the fee, so the amount is worked out at each call and
    // not stored when the request is built.
    EXPECT_EQ(three.RequiredFee(), 30000);
    EXPECT_EQ(Request({}, 1).RequiredFee(), 10000);

    EXPECT_FALSE(CTxLockRequest().IsSet());
    EXPECT_TRUE(three.IsSet());
}

TEST(TxLockVote, WireFormHashAndSignedText)
{
    const uint256 tx = Hex(std::string(62, '0') + "01");
    const uint256 in = Hex(std::string(62, '0') + "02");
    const uint256 mn = Hex(std::string(62, '0') + "03");
    CTxLockVote vote(tx, COutPoint(in, 7), COutPoint(mn, 9));
    vote.vchSig = {0xaa, 0xbb};

    CDataStream s(SER_NETWORK, ZAPLOCK_MIN_PROTOCOL);
    s << vote;
    const std::string wire(s.begin(), s.end());
    // The fixed part is 32 bytes of transaction hash plus two outpoints of 36 bytes each, 104 in
    // all. One length byte and the two signature bytes follow. The checks below probe the start of
    // each field, with indexes stored lowest byte first.
    ASSERT_EQ(wire.size(), 104u + 1 + 2);
    EXPECT_EQ(static_cast<unsigned char>(wire[0]), 0x01);
    EXPECT_EQ(static_cast<unsigned char>(wire[32]), 0x02);
    EXPECT_EQ(static_cast<unsigned char>(wire[64]), 7);
    EXPECT_EQ(static_cast<unsigned char>(wire[68]), 0x03);
    EXPECT_EQ(static_cast<unsigned char>(wire[100]), 9);
    EXPECT_EQ(static_cast<unsigned char>(wire[104]), 2);

    // The hash covers the first 104 bytes only: a changed signature keeps it.
    EXPECT_EQ(vote.GetHash(), DoubleSha256(wire.begin(), wire.begin() + 104));
    CTxLockVote other = vote;
    other.vchSig = {0x01};
    EXPECT_EQ(other.GetHash(), vote.GetHash());
    other.outpoint.n = 8;
    EXPECT_NE(other.GetHash(), vote.GetHash());

    // The signed text names the transaction and the voted input, but not the masternode.
    EXPECT_EQ(vote.GetSignedText(), tx.ToString() + in.ToString() + "-7");

    CTxLockVote read;
    CDataStream r(wire.data(), wire.data() + wire.size(), SER_NETWORK, ZAPLOCK_MIN_PROTOCOL);
    r >> read;
    EXPECT_EQ(read.GetHash(), vote.GetHash());
    EXPECT_EQ(read.vchSig, vote.vchSig);
    // The height is not part of the wire form, so a vote that has been read keeps the default of
    // -1.
    EXPECT_EQ(read.nHeight, -1);

    // At 103 bytes the masternode index lacks its last byte, so reading must throw instead of
    // returning a partial vote.
    CDataStream shortStream(wire.data(), wire.data() + 103, SER_NETWORK, ZAPLOCK_MIN_PROTOCOL);
    EXPECT_THROW(shortStream >> read, std::ios_base::failure);
}

TEST_F(ZaplockTest, VoteRankSignatureAndKnownMasternode)
{
    const COutPoint input = AddCoin(150, 10 * VESK);
    const uint256 txHash = Request({input}, 9 * VESK).GetHash();
    const COutPoint tenth = Masternode(1, 10);
    const COutPoint eleventh = Masternode(2, 11);
    const COutPoint noRank = Masternode(3, -1);

    EXPECT_TRUE(SignedVote(txHash, input, tenth).IsValid(nullptr, &m_connman));
    ASSERT_FALSE(m_rankHeights.empty());
    // The rank is looked up at a height derived from the block of the voted coin (150), not from
    // the tip.
    EXPECT_EQ(m_rankHeights.back(), 150 + ZAPLOCK_RANK_HEIGHT_OFFSET);

    {
        CConsoleLogCapture capture({"zaplock"});
        const CTxLockVote vote = SignedVote(txHash, input, eleventh);
        EXPECT_FALSE(vote.IsValid(nullptr, &m_connman));
        EXPECT_NE(capture.Finish().find("is not in the top 10 (11), vote hash=" + vote.GetHash().ToString()), std::string::npos);
    }
    EXPECT_FALSE(SignedVote(txHash, input, noRank).IsValid(nullptr, &m_connman));

    // Signed by another masternode's key.
    CTxLockVote forged = SignedVote(txHash, input, eleventh);
    // The new outpoint has an accepted rank and is not in the signed text, so the only thing wrong
    // is that the signature belongs to another key.
    forged.masternodeOutpoint = tenth;
    bool fBadSignature = false;
    EXPECT_FALSE(forged.IsValid(nullptr, &m_connman, &fBadSignature));
    EXPECT_TRUE(fBadSignature);

    CTxLockVote unknown(txHash, input, COutPoint(Hex(std::string(64, 'e')), 0));
    // Set to true beforehand to show that IsValid clears the flag when it fails for a reason other
    // than the signature.
    fBadSignature = true;
    EXPECT_FALSE(unknown.IsValid(nullptr, &m_connman, &fBadSignature));
    EXPECT_FALSE(fBadSignature);

    // The voted input must be unspent.
    EXPECT_FALSE(SignedVote(txHash, COutPoint(input.hash, 5), tenth).IsValid(nullptr, &m_connman));
}

TEST(TxLockCandidate, VotesPerInputAndReadiness)
{
    const COutPoint a(Hex(std::string(64, '1')), 0);
    const COutPoint b(Hex(std::string(64, '2')), 0);
    const uint256 txHash = Hex(std::string(64, '9'));
    // The argument must be 0 to 15, as it picks the last hex digit that tells the masternodes
    // apart.
    auto mn = [](int n) { return COutPoint(Hex(std::string(63, '0') + "0123456789abcdef"[n]), 0); };

    CTxLockCandidate empty;
    // Having no inputs does not count as having every input ready.
    EXPECT_FALSE(empty.AreAllOutpointsReady());
    EXPECT_FALSE(empty.IsExpiredAt(1000000));

    CTxLockCandidate candidate;
    candidate.AddOutpoint(a);
    candidate.AddOutpoint(b);
    for (int i = 0; i < 8; i++) EXPECT_TRUE(candidate.AddMasternodeVote(CTxLockVote(txHash, a, mn(i))));
    // One vote per masternode per input, whatever its signature.
    CTxLockVote again(txHash, a, mn(0));
    again.vchSig = {1, 2, 3};
    EXPECT_FALSE(candidate.AddMasternodeVote(again));
    // This input was never added to the candidate, so the vote is refused and creates no entry;
    // the count below stays at 8.
    EXPECT_FALSE(candidate.AddMasternodeVote(CTxLockVote(txHash, COutPoint(a.hash, 1), mn(0))));
    EXPECT_TRUE(candidate.HasVoteFrom(a, mn(3)));
    EXPECT_FALSE(candidate.HasVoteFrom(b, mn(3)));
    EXPECT_EQ(candidate.CountValidVotes(), 8);
    EXPECT_FALSE(candidate.AreAllOutpointsReady());

    // Adding an existing input keeps its votes.
    candidate.AddOutpoint(a);
    EXPECT_EQ(candidate.inputVotes.at(a).ListVotes().size(), 8u);

    for (int i = 0; i < 5; i++) candidate.AddMasternodeVote(CTxLockVote(txHash, b, mn(i)));
    EXPECT_FALSE(candidate.AreAllOutpointsReady());
    // The sixth vote completes b. Readiness is judged for each input, so the eight votes on a
    // could not make up for b having five.
    candidate.AddMasternodeVote(CTxLockVote(txHash, b, mn(5)));
    EXPECT_TRUE(candidate.AreAllOutpointsReady());
    EXPECT_EQ(candidate.CountValidVotes(), 14);

    // A conflict takes the eight votes of a out of the count, 14 - 8 = 6, but a remains listed. It
    // therefore blocks readiness even though b still has its six votes.
    candidate.MarkOutpointConflicted(a);
    EXPECT_EQ(candidate.inputVotes.at(a).CountVotes(), 0);
    EXPECT_EQ(candidate.CountValidVotes(), 6);
    EXPECT_FALSE(candidate.AreAllOutpointsReady());
}
