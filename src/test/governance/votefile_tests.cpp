#include <governance/votefile.h>
#include <primitives/streams.h>
#include <test/governance/governance_fixture.h>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {
CGovernanceVote MakeVote(const COutPoint& outpoint, int32_t signal, int64_t nTime)
{
    CGovernanceVote vote;
    vote.vinMasternode = CTxIn(outpoint);
    vote.nParentHash = TestOutpoint(0, 0x33).hash;
    vote.nVoteSignal = signal;
    vote.nVoteOutcome = VOTE_OUTCOME_YES;
    vote.nTime = nTime;
    return vote;
}

std::vector<uint256> Hashes(const std::vector<CGovernanceVote>& votes)
{
    std::vector<uint256> hashes;
    for (const CGovernanceVote& vote : votes) hashes.push_back(vote.ComputeHash());
    return hashes;
}
} // namespace

TEST(GovernanceVoteFileTest, NewestFirstThroughTheStoredForm)
{
    const CGovernanceVote a = MakeVote(TestOutpoint(1), 1, 100);
    const CGovernanceVote b = MakeVote(TestOutpoint(2), 1, 100);
    CGovernanceVoteFile file;
    file.AddVote(a);
    file.AddVote(b);
    EXPECT_EQ(file.nVoteCount, 2);
    EXPECT_EQ(Hashes(file.GetVotes()), Hashes({b, a}));

    CDataStream ss(SER_DISK, 0);
    ss << file;
    CDataStream copyStream = ss;
    int32_t nCount = 0;
    CGovernanceVote first;
    copyStream >> nCount;
    ReadCompactSize(copyStream);
    copyStream >> first;
    EXPECT_EQ(first, b);

    CGovernanceVoteFile read;
    ss >> read;
    EXPECT_EQ(Hashes(read.GetVotes()), Hashes({b, a}));
    CGovernanceVote found;
    EXPECT_TRUE(read.GetVote(a.ComputeHash(), found));
    EXPECT_EQ(found, a);
}

TEST(GovernanceVoteFileTest, StoredDuplicatesAndCountAreRepaired)
{
    const CGovernanceVote a = MakeVote(TestOutpoint(1), 1, 100);
    const CGovernanceVote b = MakeVote(TestOutpoint(2), 1, 100);
    CDataStream ss(SER_DISK, 0);
    ss << int32_t(17);
    WriteCompactSize(ss, 3);
    ss << a << b << a;
    CGovernanceVoteFile read;
    ss >> read;
    EXPECT_EQ(read.nVoteCount, 2);
    EXPECT_EQ(Hashes(read.GetVotes()), Hashes({a, b}));
}

TEST(GovernanceVoteFileTest, RemoveVotesOfMasternode)
{
    const COutPoint gone = TestOutpoint(1);
    const COutPoint stays = TestOutpoint(2);
    CGovernanceVoteFile file;
    file.AddVote(MakeVote(stays, 1, 1));
    for (int32_t signal = 1; signal <= 3; signal++) file.AddVote(MakeVote(gone, signal, 5));
    file.AddVote(MakeVote(stays, 2, 1));
    const CGovernanceVote removed = MakeVote(gone, 2, 5);
    ASSERT_TRUE(file.HasVote(removed.ComputeHash()));

    file.RemoveVotesOfMasternode(gone);
    EXPECT_EQ(file.nVoteCount, 2);
    EXPECT_EQ(Hashes(file.GetVotes()), Hashes({MakeVote(stays, 2, 1), MakeVote(stays, 1, 1)}));
    CGovernanceVote out = MakeVote(stays, 3, 3);
    EXPECT_FALSE(file.GetVote(removed.ComputeHash(), out));
    EXPECT_EQ(out, MakeVote(stays, 3, 3)); // left unchanged
    file.RemoveVotesOfMasternode(gone);
    EXPECT_EQ(file.nVoteCount, 2);
}

TEST(GovernanceVoteFileTest, CopyHasItsOwnIndex)
{
    auto source = std::make_unique<CGovernanceVoteFile>();
    const CGovernanceVote a = MakeVote(TestOutpoint(1), 1, 100);
    const CGovernanceVote b = MakeVote(TestOutpoint(2), 1, 100);
    source->AddVote(a);
    source->AddVote(b);
    CGovernanceVoteFile copy(*source);
    CGovernanceVoteFile assigned;
    assigned = *source;
    source->RemoveVotesOfMasternode(TestOutpoint(1));
    source.reset();
    for (const CGovernanceVoteFile* file : {&copy, &assigned}) {
        EXPECT_EQ(file->nVoteCount, 2);
        CGovernanceVote found;
        EXPECT_TRUE(file->GetVote(a.ComputeHash(), found));
        EXPECT_EQ(found, a);
        EXPECT_TRUE(file->HasVote(b.ComputeHash()));
    }
}
