/*
 * Takes governance objects through parsing, hashing and signing, their network and disk forms, the
 * collateral rules, votes and the flags cached from votes. The fixture answers transaction lookups
 * from a map, and the tests set masternodes, lock confirmations and the clock by hand, so no chain
 * is needed. A vote goes through ProcessVote into the object's record and vote file, or into the
 * orphan cache while its masternode is unknown. Flags follow the votes only when UpdateCachedFlags
 * is called, so tests cast votes, update, then read.
 */
#include <consensus/chainparams.h>
#include <governance/object.h>
#include <net/net.h>
#include <node/txlookup.h>
#include <primitives/streams.h>
#include <script/standard.h>
#include <test/fixtures/log_capture.h>
#include <test/governance/governance_fixture.h>
#include <util/strencodings.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {
std::string Hex(const std::string& text) { return ToHex(text.begin(), text.end()); }

// Builds the hex of a one-entry list holding a name and an object. DataOfType(1) encodes
// [["x",{"type":1,"name":"n"}]], with the type as a JSON number; a quoted type does not parse.
std::string DataOfType(int type) { return Hex("[[\"x\",{\"type\":" + std::to_string(type) + ",\"name\":\"n\"}]]"); }

// The script that commits a collateral output to an object: OP_RETURN, then the 32 bytes of the
// hash in storage order.
CScript OpReturnOf(const uint256& hash)
{
    return CScript() << OP_RETURN << std::vector<unsigned char>(hash.begin(), hash.end());
}

// A pay-to-key-hash script for a fixed key, the kind of extra output that the collateral check
// accepts.
CScript PayToKey() { return BuildScriptForDestination(TestKey(4).DerivePubKey().GetID()); }

class GovernanceObjectTest : public GovernanceTest
{
protected:
    void SetUp() override
    {
        GovernanceTest::SetUp();
        // The lookup captures this and copies from pool. A miss returns false and leaves tx as it
        // was.
        g_poolTransactionLookup.Set([this](const uint256& txid, CTransaction& tx) {
            auto it = pool.find(txid);
            if (it == pool.end()) return false;
            tx = it->second;
            return true;
        });
    }
    void TearDown() override
    {
        // Removed before the fixture goes away, because the installed lambda reads pool through
        // this.
        g_poolTransactionLookup.Reset();
        GovernanceTest::TearDown();
    }

    /** A proposal whose collateral pays the fee to its hash, plus the given outputs, in the pool. */
    CGovernanceObject PaidProposal(CAmount fee, const std::vector<CTxOut>& extra)
    {
        // The collateral's txid depends on the output that carries the object's hash, so the hash
        // has to be known first. The probe supplies it with a null collateral hash.
        CGovernanceObject probe(uint256(), 1, NOW, uint256(), DataOfType(GOVERNANCE_OBJECT_PROPOSAL));
        CMutableTransaction mtx;
        mtx.nVersion = 1;
        mtx.vin.emplace_back(TestOutpoint(5, 0x44));
        mtx.vout.emplace_back(fee, OpReturnOf(probe.ComputeHash()));
        for (const CTxOut& out : extra) mtx.vout.push_back(out);
        const CTransaction tx(mtx);
        pool.emplace(tx.GetHash(), tx);
        // The collateral hash is not hashed, so the probe's hash stays the object's.
        return CGovernanceObject(uint256(), 1, NOW, tx.GetHash(), DataOfType(GOVERNANCE_OBJECT_PROPOSAL));
    }

    // Builds a trigger in the name of outpoint and signs it with the fixture's key. The outpoint
    // is set before signing because the signed message contains it; setting it afterwards would
    // leave a signature over different text.
    CGovernanceObject SignedTrigger(const COutPoint& outpoint)
    {
        CGovernanceObject trigger(uint256(), 1, NOW, uint256(), DataOfType(GOVERNANCE_OBJECT_TRIGGER));
        trigger.SetMasternodeOutpoint(outpoint);
        EXPECT_TRUE(trigger.Sign(key, key.DerivePubKey()));
        return trigger;
    }

    // Transactions that the installed lookup can find, by txid.
    std::map<uint256, CTransaction> pool;
    CConnman connman;
    // The usual voter and signer. It is unknown as a masternode until a test calls AddMasternode.
    const COutPoint mn = TestOutpoint(1);
};
} // namespace

TEST_F(GovernanceObjectTest, DataAndType)
{
    // A default object has no type but is not marked unparsable. It starts out valid and dirty, so
    // the first effective flag update has work to do. Without a priced type its fee is MAX_MONEY.
    CGovernanceObject empty;
    EXPECT_EQ(empty.GetObjectType(), GOVERNANCE_OBJECT_UNKNOWN);
    EXPECT_FALSE(empty.IsUnparsable());
    EXPECT_TRUE(empty.IsSetDirtyCache());
    EXPECT_TRUE(empty.IsSetCachedValid());
    EXPECT_EQ(empty.GetCollateralFee(), MAX_MONEY);

    CGovernanceObject proposal(uint256(), 1, NOW, uint256(), DataOfType(1));
    EXPECT_EQ(proposal.GetObjectType(), GOVERNANCE_OBJECT_PROPOSAL);
    // Five coins of 100000000 units each.
    EXPECT_EQ(proposal.GetCollateralFee(), 500000000);
    EXPECT_EQ(find_value(proposal.GetDataObject(), "name").get_str(), "n");

    // The number 4 parses without trouble, so this object is refused for its type and not as
    // unparsable data.
    CGovernanceObject typeFour(uint256(), 1, NOW, uint256(), DataOfType(4));
    std::string error;
    EXPECT_FALSE(typeFour.CheckLocalValidity(error, false));
    EXPECT_EQ(error, "Invalid object type 4");
    EXPECT_EQ(typeFour.GetCollateralFee(), MAX_MONEY);

    // Three ways to fail: text that is not JSON, an entry without its object, and a type given as
    // a string. Each is logged while the object is constructed, and the validity check later
    // refuses the object without the collateral test being asked for.
    for (const std::string& data : {Hex("not json"), Hex("[[\"x\"]]"), Hex("[[\"x\",{\"type\":\"1\"}]]")}) {
        CConsoleLogCapture capture;
        CGovernanceObject bad(uint256(), 1, NOW, uint256(), data);
        EXPECT_TRUE(bad.IsUnparsable()) << data;
        EXPECT_NE(capture.Finish().find("CGovernanceObject::LoadData Error parsing JSON, e.what() = "), std::string::npos);
        EXPECT_FALSE(bad.CheckLocalValidity(error, false));
        EXPECT_EQ(error, "Object data unparseable");

        // The same data from a peer is not parsed.
        CDataStream ss(SER_NETWORK, 0);
        ss << bad;
        CGovernanceObject read;
        ss >> read;
        EXPECT_FALSE(read.IsUnparsable());
    }
}

TEST_F(GovernanceObjectTest, HashCoversSignatureNotType)
{
    CGovernanceObject trigger = SignedTrigger(mn);
    const uint256 hash = trigger.ComputeHash();
    // Type, deletion time and expiry are local state outside the hash. A node can change them and
    // still find the object under the same hash.
    CGovernanceObject retyped(trigger);
    retyped.SetObjectType(GOVERNANCE_OBJECT_WATCHDOG);
    retyped.SetDeletionTime(77);
    retyped.SetExpired();
    EXPECT_EQ(retyped.ComputeHash(), hash);
    CGovernanceObject other(uint256(), 1, NOW, TestOutpoint(0, 0x99).hash, trigger.GetDataHex());
    other.SetMasternodeOutpoint(mn);
    EXPECT_TRUE(other.Sign(key, key.DerivePubKey())); // the collateral hash is signed, so the signature differs
    EXPECT_NE(other.GetSignature(), trigger.GetSignature());
    EXPECT_NE(other.ComputeHash(), hash);
    // Without signatures, objects that differ in nothing but the collateral hash have equal
    // hashes. The collateral hash thus reaches the object's hash solely through the signature, and
    // PaidProposal relies on that for its unsigned proposals.
    CGovernanceObject unsignedTrigger(uint256(), 1, NOW, TestOutpoint(0, 0x99).hash, trigger.GetDataHex());
    unsignedTrigger.SetMasternodeOutpoint(mn);
    CGovernanceObject unsignedSame(uint256(), 1, NOW, uint256(), trigger.GetDataHex());
    unsignedSame.SetMasternodeOutpoint(mn);
    EXPECT_EQ(unsignedTrigger.ComputeHash(), unsignedSame.ComputeHash());
    // The signed text joins its fields with a bar. Its exact form matters: a signer and a verifier
    // must build the same string, or the signature does not match.
    EXPECT_EQ(trigger.GetSignatureMessage(),
              uint256().ToString() + "|1|" + std::to_string(NOW) + "|" + trigger.GetDataHex() + "|" + mn.ToHashIndexString() + "|" +
                  uint256().ToString());
}

TEST_F(GovernanceObjectTest, NetworkAndDiskForms)
{
    AddMasternode(mn);
    CGovernanceObject trigger = SignedTrigger(mn);
    CGovernanceException exception;
    // A vote and a deletion time are added before writing, so that the two forms have something to
    // differ in.
    ASSERT_TRUE(trigger.ProcessVote(nullptr, SignedVote(mn, trigger.ComputeHash(), 1, 1), exception, connman));
    trigger.SetDeletionTime(123);

    CDataStream net(SER_NETWORK, 0);
    net << trigger;
    // The sum leaves no room for the vote or the deletion time, so neither is sent to peers. The
    // JSON has 29 characters with a one-digit type, hence 58 hex digits, and that length fits a
    // one-byte prefix. The total is 246 bytes.
    EXPECT_EQ(net.size(), 32u + 4 + 8 + 32 + 1 + trigger.GetDataHex().size() + 4 + 32 + 4 + 1 + 4 + 1 + 65);
    CDataStream disk(SER_DISK, 0);
    disk << trigger;
    // The disk form also restores the type, the deletion time, the vote file and the
    // per-masternode records, which a node could not rebuild from the network form.
    CGovernanceObject read;
    disk >> read;
    EXPECT_EQ(read.ComputeHash(), trigger.ComputeHash());
    EXPECT_EQ(read.GetObjectType(), GOVERNANCE_OBJECT_TRIGGER);
    EXPECT_EQ(read.GetDeletionTime(), 123);
    EXPECT_EQ(read.GetVoteFile().nVoteCount, 1);
    GovernanceVoteRecord record;
    ASSERT_TRUE(read.GetVoteRecord(mn, record));
    // A record is indexed by vote signal, so this reads the masternode's vote on signal 1.
    EXPECT_EQ(record[1].nOutcome, 1);
    EXPECT_EQ(record[1].nCreationTime, NOW);

    // One character above the limit. The limit is applied on reading, so the oversized text can
    // still be written to the stream, and it is the read that must throw.
    CGovernanceObject big(uint256(), 1, NOW, uint256(), std::string(MAX_GOVERNANCE_OBJECT_DATA_SIZE + 1, 'a'));
    CDataStream bigStream(SER_NETWORK, 0);
    bigStream << big;
    CGovernanceObject bigRead;
    try {
        bigStream >> bigRead;
        ADD_FAILURE() << "an oversized data text was read";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("String length limit exceeded"), std::string::npos);
    }
}

TEST_F(GovernanceObjectTest, CollateralOutputs)
{
    const uint256 hash = TestOutpoint(0, 0x55).hash;
    struct Case {
        std::vector<CTxOut> outs;
        std::string error; // prefix; empty: passes
    };
    const CScript p2sh = BuildScriptForDestination(CScriptID(CScript() << OP_1));
    // The fee is a minimum: 5 and 6 coins both pass, while one unit less than 5 coins is as if no
    // fee output were there. The output must also carry this object's hash. A pay-to-script-hash
    // output makes the whole transaction fail even though the fee is paid, and an empty output
    // list has its own error.
    const Case cases[] = {
        {{CTxOut(5 * ZELLS_PER_COIN, OpReturnOf(hash)), CTxOut(1, PayToKey())}, ""},
        {{CTxOut(6 * ZELLS_PER_COIN, OpReturnOf(hash))}, ""},
        {{CTxOut(5 * ZELLS_PER_COIN, OpReturnOf(hash)), CTxOut(1, PayToKey()), CTxOut(1, p2sh)}, "Invalid Script "},
        {{CTxOut(5 * ZELLS_PER_COIN - 1, OpReturnOf(hash))}, "Couldn't find opReturn " + hash.ToString() + " in "},
        {{CTxOut(5 * ZELLS_PER_COIN, OpReturnOf(TestOutpoint(0, 0x56).hash))}, "Couldn't find opReturn "},
        {{}, "tx vout size less than 1 | 0"},
    };
    for (const Case& c : cases) {
        CMutableTransaction mtx;
        mtx.vout = c.outs;
        std::string error;
        EXPECT_EQ(CGovernanceObject::CheckCollateralOutputs(CTransaction(mtx), hash, GOVERNANCE_PROPOSAL_FEE_TX, error),
                  c.error.empty());
        // Compares a prefix, because the longer messages go on with transaction details. For a
        // passing case the prefix is empty and the comparison holds whatever the text.
        EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    }
}

TEST_F(GovernanceObjectTest, CollateralConfirmations)
{
    // The argument is a block height. The last height with the old requirement of 6 is 1092825;
    // from the next one on it is 30.
    EXPECT_EQ(CGovernanceObject::RequiredCollateralConfirmations(1092825), 6);
    EXPECT_EQ(CGovernanceObject::RequiredCollateralConfirmations(1092826), 30);
    struct Case {
        int confirmations;
        int required;
        bool ok;
        bool missing;
        std::string tail;
    };
    // Reaching the requirement exactly is enough. With 5 of 6 or 29 of 30 the failure sets
    // missing, as waiting can cure it. With no confirmation at all the text says rejected and
    // missing stays false.
    const Case cases[] = {
        {6, 6, true, false, "valid"},
        {30, 30, true, false, "valid"},
        {29, 30, false, true, "(it has only 29), pre-accepted -- waiting for required confirmations"},
        {5, 6, false, true, "(it has only 5), pre-accepted -- waiting for required confirmations"},
        {0, 6, false, false, "(it has only 0), rejected -- try again later"},
    };
    for (const Case& c : cases) {
        std::string error;
        bool missing = false;
        EXPECT_EQ(CGovernanceObject::CheckCollateralConfirmations(c.confirmations, c.required, error, missing), c.ok);
        EXPECT_EQ(missing, c.missing);
        // Stops the test if the text is shorter than the tail; the unsigned subtraction on the
        // next line would otherwise wrap round.
        ASSERT_GE(error.size(), c.tail.size());
        EXPECT_EQ(error.substr(error.size() - c.tail.size()), c.tail);
    }
}

TEST_F(GovernanceObjectTest, IsCollateralValidThroughTheLookup)
{
    std::string error;
    // Starts as true so that the check below shows the call clearing it.
    bool missing = true;
    CGovernanceObject unpaid(uint256(), 1, NOW, TestOutpoint(0, 0x66).hash, DataOfType(1));
    EXPECT_FALSE(unpaid.IsCollateralValid(error, missing));
    EXPECT_EQ(error, "Can't find collateral tx " + TestOutpoint(0, 0x66).hash.ToString());
    EXPECT_FALSE(missing);

    // The extra output pays a key and is acceptable, so from here on the confirmations alone
    // decide.
    CGovernanceObject proposal = PaidProposal(GOVERNANCE_PROPOSAL_FEE_TX, {CTxOut(1, PayToKey())});
    // Unconfirmed and not locked.
    EXPECT_FALSE(proposal.CheckLocalValidity(error, true));
    EXPECT_NE(error.find(", rejected -- try again later"), std::string::npos) << error;
    // Confirmations from the instant locks count too (no chain here: the height is below the change).
    list.nLockConfirmations = 5;
    // Also starts as true. A proposal short of confirmations must clear this flag and set the
    // other one, since no masternode is involved.
    bool fMissingMasternode = true;
    EXPECT_FALSE(proposal.CheckLocalValidity(error, fMissingMasternode, missing, true));
    EXPECT_TRUE(missing);
    EXPECT_FALSE(fMissingMasternode);
    EXPECT_NE(error.find(", pre-accepted -- waiting for required confirmations"), std::string::npos);
    // Six lock confirmations meet the requirement of 6 without any block.
    list.nLockConfirmations = 6;
    EXPECT_TRUE(proposal.CheckLocalValidity(error, true));
    EXPECT_EQ(error, "valid");

    // One unit below the fee. The object's hash is the same as before, but the changed amount
    // gives the collateral another txid, so both transactions sit in pool side by side.
    CGovernanceObject short_ = PaidProposal(GOVERNANCE_PROPOSAL_FEE_TX - 1, {});
    EXPECT_FALSE(short_.IsCollateralValid(error, missing));
    // Searching backwards from position 0 can match at the very start alone, so this is a test for
    // a prefix.
    EXPECT_EQ(error.rfind("Couldn't find opReturn ", 0), 0u);
}

TEST_F(GovernanceObjectTest, TriggerValidity)
{
    CGovernanceObject trigger = SignedTrigger(mn);
    std::string error;
    bool fMissingMasternode = false;
    bool fMissingConfirmations = false;
    // With the last argument false the validity check passes even though the masternode is not in
    // the list yet.
    EXPECT_TRUE(trigger.CheckLocalValidity(error, false)); // no collateral test

    struct Case {
        GovernanceCollateralStatus status;
        std::string error;
        bool missing;
    };
    const std::string op = mn.ToHashIndexString();
    // The masternode is unknown in each case, and its collateral decides how the failure is
    // classed. With good collateral it counts as missing and the flag is set. An absent output, a
    // wrong amount or an unlocked output gives a plain failure with the flag false.
    const Case cases[] = {
        {GovernanceCollateralStatus::OK, "Masternode not found: " + op, true},
        {GovernanceCollateralStatus::UTXO_NOT_FOUND, "Failed to find Masternode UTXO, missing masternode=" + op + "\n", false},
        {GovernanceCollateralStatus::INVALID_AMOUNT, "Masternode UTXO should have 1000 VESK, missing masternode=" + op + "\n", false},
        {GovernanceCollateralStatus::NOT_LOCKED,
         "Masternode UTXO should be locked 6 months at least, missing masternode=" + op + "\n", false},
    };
    for (const Case& c : cases) {
        list.collateral = c.status;
        EXPECT_FALSE(trigger.CheckLocalValidity(error, fMissingMasternode, fMissingConfirmations, true));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(fMissingMasternode, c.missing);
    }

    // The trigger is unchanged; what makes it pass is that its masternode is now listed, with the
    // key that signed it.
    AddMasternode(mn);
    EXPECT_TRUE(trigger.CheckLocalValidity(error, fMissingMasternode, fMissingConfirmations, true));
    const CPubKey other = TestKey(9).DerivePubKey();
    // Puts another key behind the same outpoint. The signature is still the one made before, so it
    // no longer matches the listed key.
    list.masternodes[mn] = other;
    EXPECT_FALSE(trigger.CheckLocalValidity(error, true));
    EXPECT_EQ(error, "Invalid masternode signature for: " + op + ", pubkey id = " + other.GetID().ToString());
}

TEST_F(GovernanceObjectTest, ProcessVoteRejections)
{
    // The object belongs to outpoint 50, so the voter mn is unrelated to the object's signer.
    CGovernanceObject object = SignedTrigger(TestOutpoint(50));
    const uint256 parent = object.ComputeHash();
    AddMasternode(mn);
    struct Case {
        CGovernanceVote vote;
        int32_t type;
        int32_t penalty;
        std::string text;
    };
    CGovernanceVote badSig = SignedVote(mn, parent, 1, 1);
    // Changed after signing, so the signature no longer covers the vote.
    badSig.nVoteOutcome = 2;
    // An empty signal is a mere warning without penalty, while an unsupported signal or an invalid
    // vote costs the sender 20. The last vote is signed correctly but dated 3601 seconds ahead of
    // the clock, just over an hour.
    const Case cases[] = {
        {SignedVote(mn, parent, 0, 1), GOVERNANCE_EXCEPTION_WARNING, 0, "Vote signal: none"},
        {SignedVote(mn, parent, 5, 1), GOVERNANCE_EXCEPTION_PERMANENT_ERROR, 20, "Unsupported vote signal: NOOP1"},
        {badSig, GOVERNANCE_EXCEPTION_PERMANENT_ERROR, 20, "Invalid vote, MN outpoint = " + mn.ToHashIndexString()},
        {SignedVote(mn, parent, 1, 1, NOW + 3601), GOVERNANCE_EXCEPTION_PERMANENT_ERROR, 20, "Invalid vote"},
    };
    for (const Case& c : cases) {
        CGovernanceException exception;
        EXPECT_FALSE(object.ProcessVote(nullptr, c.vote, exception, connman));
        EXPECT_EQ(exception.GetType(), c.type) << c.text;
        EXPECT_EQ(exception.GetNodePenalty(), c.penalty) << c.text;
        EXPECT_NE(exception.GetMessage().find("CGovernanceObject::ProcessVote -- " + c.text), std::string::npos)
            << exception.GetMessage();
    }
    // Of the four refused votes, the two that failed as invalid were recorded as rejected. The
    // first entry is badSig, so the two signal failures before it left no trace there.
    ASSERT_EQ(list.rejected.size(), 2u);
    EXPECT_EQ(list.rejected[0].first, badSig.ComputeHash());
    EXPECT_EQ(object.GetVoteFile().nVoteCount, 0);

    // The vote itself is good now, but noting it with the masternode list fails. The error is
    // permanent, yet the sender gets no penalty.
    list.fNoteFails = true;
    CGovernanceException exception;
    EXPECT_FALSE(object.ProcessVote(nullptr, SignedVote(mn, parent, 1, 1), exception, connman));
    EXPECT_EQ(exception.GetType(), GOVERNANCE_EXCEPTION_PERMANENT_ERROR);
    EXPECT_EQ(exception.GetNodePenalty(), 0);
    EXPECT_NE(exception.GetMessage().find("Unable to add governance vote"), std::string::npos);
}

TEST_F(GovernanceObjectTest, ProcessVoteReplacesAndRateLimits)
{
    CGovernanceObject object = SignedTrigger(TestOutpoint(50));
    const uint256 parent = object.ComputeHash();
    AddMasternode(mn);
    CGovernanceException exception;
    ASSERT_TRUE(object.ProcessVote(nullptr, SignedVote(mn, parent, 1, 1), exception, connman));
    EXPECT_EQ(object.GetYesCount(1), 1);
    // An accepted vote is noted once for the pair of masternode and object.
    EXPECT_EQ((list.noted[{mn, parent}]), 1);

    // Older than the vote held.
    EXPECT_FALSE(object.ProcessVote(nullptr, SignedVote(mn, parent, 1, 2, NOW - 1), exception, connman));
    // An outdated vote is refused without an error type, unlike the invalid votes in the test
    // above.
    EXPECT_EQ(exception.GetType(), GOVERNANCE_EXCEPTION_NONE);
    EXPECT_NE(exception.GetMessage().find("Obsolete vote"), std::string::npos);

    // Rate checks off: a later vote replaces the outcome at once.
    ASSERT_TRUE(object.ProcessVote(nullptr, SignedVote(mn, parent, 1, 2, NOW + 10), exception, connman));
    EXPECT_EQ(object.GetYesCount(1), 0);
    EXPECT_EQ(object.GetNoCount(1), 1);
    EXPECT_EQ(object.GetAbsoluteNoCount(1), 1);
    // The vote file keeps the replaced vote as well, so it holds 2, while the yes and no counts
    // use the newer one.
    EXPECT_EQ(object.GetVoteFile().nVoteCount, 2);

    // Rate checks on: within an hour of the last acceptance the masternode waits.
    list.fRateChecks = true;
    EXPECT_FALSE(object.ProcessVote(nullptr, SignedVote(mn, parent, 1, 1, NOW + 20), exception, connman));
    EXPECT_EQ(exception.GetType(), GOVERNANCE_EXCEPTION_TEMPORARY_ERROR);
    // The delta is 0 although the new vote is dated 20 seconds after NOW: the wait is measured by
    // the node's clock, which has not moved, and not by the time written in the vote.
    EXPECT_NE(exception.GetMessage().find("Masternode voting too often, MN outpoint = " + mn.ToHashIndexString() +
                                          ", governance object hash = " + parent.ToString() + ", time delta = 0"),
              std::string::npos);
    // Exactly 3600 seconds after the last acceptance is late enough, and the same vote now passes.
    SetMockedTime(NOW + 3600);
    EXPECT_TRUE(object.ProcessVote(nullptr, SignedVote(mn, parent, 1, 1, NOW + 20), exception, connman));
    EXPECT_EQ(object.GetYesCount(1), 1);

    // A negative signal is stored but read by no flag.
    EXPECT_TRUE(object.ProcessVote(nullptr, SignedVote(mn, parent, -1, 1, NOW + 30), exception, connman));
    // This vote was accepted with rate checks on, at the very time of the vote before it, so the
    // waiting period applies to each signal separately.
    GovernanceVoteRecord record;
    ASSERT_TRUE(object.GetVoteRecord(mn, record));
    EXPECT_EQ(record.count(-1), 1u);
}

TEST_F(GovernanceObjectTest, OrphanVotes)
{
    CGovernanceObject object = SignedTrigger(TestOutpoint(50));
    const uint256 parent = object.ComputeHash();
    const CGovernanceVote vote = SignedVote(mn, parent, 1, 1);
    CGovernanceException exception;
    {
        CConsoleLogCapture capture;
        EXPECT_FALSE(object.ProcessVote(nullptr, vote, exception, connman));
        // The same vote again is refused too, but adds neither a cache entry nor a second log
        // line.
        EXPECT_FALSE(object.ProcessVote(nullptr, vote, exception, connman));
        // Logged without a category the first time only.
        const std::string log = capture.Finish();
        EXPECT_EQ(log, "CGovernanceObject::ProcessVote -- Masternode index not found\n");
    }
    EXPECT_EQ(exception.GetType(), GOVERNANCE_EXCEPTION_WARNING);
    EXPECT_FALSE(object.ProcessVote(nullptr, SignedVote(mn, parent, 2, 1), exception, connman));
    // Two entries: the repeated vote on signal 1 counts once, and the vote on signal 2 is a
    // different one.
    EXPECT_EQ(object.GetOrphanVotes().GetCount(), 2u);

    // The masternode arrives: its votes are counted and leave the cache.
    AddMasternode(mn);
    object.CheckOrphanVotes(connman);
    EXPECT_EQ(object.GetOrphanVotes().GetCount(), 0u);
    EXPECT_EQ(object.GetYesCount(1), 1);
    EXPECT_EQ(object.GetYesCount(2), 1);

    // Votes of a masternode that never comes expire after 600 seconds.
    const COutPoint missing = TestOutpoint(2);
    EXPECT_FALSE(object.ProcessVote(nullptr, SignedVote(missing, parent, 1, 1), exception, connman));
    // At an age of exactly 600 seconds the vote is still held; one second later it is dropped.
    SetMockedTime(NOW + 600);
    object.CheckOrphanVotes(connman);
    EXPECT_EQ(object.GetOrphanVotes().GetCount(), 1u);
    SetMockedTime(NOW + 601);
    object.CheckOrphanVotes(connman);
    EXPECT_EQ(object.GetOrphanVotes().GetCount(), 0u);
}

TEST_F(GovernanceObjectTest, OrphanVoteCacheIsBounded)
{
    CGovernanceObject object = SignedTrigger(TestOutpoint(50));
    const uint256 parent = object.ComputeHash();
    CGovernanceException exception;
    CGovernanceVote vote(mn, parent, 1, 1);
    // Runs one time more than the cache has room for, so exactly one vote is pushed out.
    for (uint32_t i = 0; i <= MAX_ORPHAN_VOTES_PER_OBJECT; i++) {
        // Each pass gives the vote a new time, which makes it a different vote to the cache.
        vote.nTime = NOW - i; // unsigned: the cache takes anything from an unknown masternode
        object.ProcessVote(nullptr, vote, exception, connman);
    }
    const OrphanVoteCache& cache = object.GetOrphanVotes();
    EXPECT_EQ(cache.GetCount(), MAX_ORPHAN_VOTES_PER_OBJECT);
    vote.nTime = NOW;
    // Eviction goes by order of arrival, not by the vote's date: the vote that went carries the
    // latest time, NOW, but was inserted first.
    EXPECT_FALSE(cache.Contains(mn, {vote, 0})); // the first, oldest, went
    vote.nTime = NOW - 1;
    EXPECT_TRUE(cache.Contains(mn, {vote, 0}));
    // A vote seen again pushes nothing out.
    object.ProcessVote(nullptr, vote, exception, connman);
    vote.nTime = NOW - 2;
    EXPECT_TRUE(cache.Contains(mn, {vote, 0}));
    EXPECT_EQ(cache.GetCount(), MAX_ORPHAN_VOTES_PER_OBJECT);
}

TEST_F(GovernanceObjectTest, CachedFlags)
{
    CGovernanceObject object = SignedTrigger(TestOutpoint(50));
    const uint256 parent = object.ComputeHash();
    // No enabled masternodes: nothing changes.
    object.UpdateCachedFlags();
    EXPECT_TRUE(object.IsSetDirtyCache());

    // 150 enabled on the main network: q = 15, d = 100.
    list.nEnabled = 150;
    // Adds the masternodes from first to first + count - 1 and casts one vote for each. The
    // outpoint depends on the index, so ranges that overlap between calls mean the same voters.
    // The vote's time depends on the signal alone, so a repeated vote on a signal carries an equal
    // time, which is accepted since it is not older.
    auto vote = [&](uint32_t first, uint32_t count, int32_t signal, int32_t outcome) {
        for (uint32_t i = first; i < first + count; i++) {
            const COutPoint outpoint = TestOutpoint(i, 0x77);
            AddMasternode(outpoint);
            CGovernanceException exception;
            ASSERT_TRUE(object.ProcessVote(nullptr, SignedVote(outpoint, parent, signal, outcome, NOW + signal), exception,
                                           connman))
                << exception.GetMessage();
        }
    };
    // Funding stops at 14 and deletion at 99, each one vote short of its threshold. Fifteen no
    // votes are enough to clear the valid flag, and 15 yes votes to set the endorsed flag.
    vote(0, 14, VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_YES);
    vote(0, 15, VOTE_SIGNAL_VALID, VOTE_OUTCOME_NO);
    vote(0, 99, VOTE_SIGNAL_DELETE, VOTE_OUTCOME_YES);
    vote(0, 15, VOTE_SIGNAL_ENDORSED, VOTE_OUTCOME_YES);
    object.UpdateCachedFlags();
    EXPECT_FALSE(object.IsSetDirtyCache());
    EXPECT_FALSE(object.IsSetCachedFunding());
    EXPECT_FALSE(object.IsSetCachedValid());
    EXPECT_FALSE(object.IsSetCachedDelete());
    EXPECT_TRUE(object.IsSetCachedEndorsed());

    // Index 14 is the fifteenth funding voter and index 99 the hundredth for deletion, so each
    // threshold is met exactly.
    vote(14, 1, VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_YES);
    vote(99, 1, VOTE_SIGNAL_DELETE, VOTE_OUTCOME_YES);
    // Accepting a vote marks the cache dirty; the flags keep their old values until the update
    // below.
    EXPECT_TRUE(object.IsSetDirtyCache());
    object.UpdateCachedFlags();
    EXPECT_TRUE(object.IsSetCachedFunding());
    EXPECT_TRUE(object.IsSetCachedDelete());
    EXPECT_EQ(object.GetDeletionTime(), NOW);

    // The delete flag and its time stay when the count falls.
    SetMockedTime(NOW + 5000);
    // Ten voters switch from yes to no, leaving 90 yes and 10 no, below the 100 needed.
    vote(0, 10, VOTE_SIGNAL_DELETE + 0, VOTE_OUTCOME_NO);
    object.UpdateCachedFlags();
    EXPECT_TRUE(object.IsSetCachedDelete());
    EXPECT_EQ(object.GetDeletionTime(), NOW);

    // With 50: q = 10 (the quorum), d = 33.
    list.nEnabled = 50;
    // A new object is needed because the delete flag of the first one is already set and stays
    // set.
    CGovernanceObject fresh = SignedTrigger(TestOutpoint(51));
    CGovernanceObject* target = &fresh;
    // All 33 voters ask for deletion and the first ten for funding as well, so both thresholds are
    // met exactly. A tenth of 50 would be 5, but funding never needs fewer than the quorum of 10.
    for (uint32_t i = 0; i < 33; i++) {
        const COutPoint outpoint = TestOutpoint(i, 0x78);
        AddMasternode(outpoint);
        CGovernanceException exception;
        ASSERT_TRUE(target->ProcessVote(nullptr, SignedVote(outpoint, fresh.ComputeHash(), VOTE_SIGNAL_DELETE, 1, NOW + 5000),
                                        exception, connman));
        if (i < 10) {
            ASSERT_TRUE(target->ProcessVote(nullptr, SignedVote(outpoint, fresh.ComputeHash(), VOTE_SIGNAL_FUNDING, 1, NOW + 5000),
                                            exception, connman));
        }
    }
    fresh.UpdateCachedFlags();
    EXPECT_TRUE(fresh.IsSetCachedFunding());
    EXPECT_TRUE(fresh.IsSetCachedDelete());
}

TEST_F(GovernanceObjectTest, RemoveVotesOfMissingMasternodes)
{
    CGovernanceObject object = SignedTrigger(TestOutpoint(50));
    const uint256 parent = object.ComputeHash();
    const COutPoint other = TestOutpoint(2);
    AddMasternode(mn);
    AddMasternode(other);
    CGovernanceException exception;
    ASSERT_TRUE(object.ProcessVote(nullptr, SignedVote(mn, parent, 1, 1), exception, connman));
    // A second signal from the same masternode, so that the removal has more than one vote to find
    // for it.
    ASSERT_TRUE(object.ProcessVote(nullptr, SignedVote(mn, parent, 2, 1), exception, connman));
    ASSERT_TRUE(object.ProcessVote(nullptr, SignedVote(other, parent, 1, 1), exception, connman));
    list.masternodes.erase(mn);
    object.RemoveVotesOfMissingMasternodes();
    // Of three votes one is left: both votes of the erased masternode went from the file, and its
    // record is gone too.
    EXPECT_EQ(object.GetVoteFile().nVoteCount, 1);
    EXPECT_EQ(object.GetYesCount(1), 1);
    GovernanceVoteRecord record;
    EXPECT_FALSE(object.GetVoteRecord(mn, record));
    // A copy keeps the votes and its own indexes.
    CGovernanceObject copy(object);
    EXPECT_TRUE(copy.GetVoteFile().HasVote(SignedVote(other, parent, 1, 1).ComputeHash()));
}
