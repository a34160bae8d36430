#include <governance/votefile.h>

CGovernanceVoteFile::CGovernanceVoteFile(const CGovernanceVoteFile& other)
    : nVoteCount(other.nVoteCount), listVotes(other.listVotes)
{
    RebuildIndex();
}

CGovernanceVoteFile& CGovernanceVoteFile::operator=(const CGovernanceVoteFile& other)
{
    if (this != &other) {
        nVoteCount = other.nVoteCount;
        listVotes = other.listVotes;
        RebuildIndex();
    }
    return *this;
}

void CGovernanceVoteFile::AddVote(const CGovernanceVote& vote)
{
    listVotes.push_front(vote);
    mapVoteIndex[vote.ComputeHash()] = listVotes.begin();
    ++nVoteCount;
}

bool CGovernanceVoteFile::HasVote(const uint256& nHash) const { return mapVoteIndex.count(nHash) != 0; }

bool CGovernanceVoteFile::GetVote(const uint256& nHash, CGovernanceVote& voteRet) const
{
    auto it = mapVoteIndex.find(nHash);
    if (it == mapVoteIndex.end()) return false;
    voteRet = *it->second;
    return true;
}

std::vector<CGovernanceVote> CGovernanceVoteFile::GetVotes() const
{
    return std::vector<CGovernanceVote>(listVotes.begin(), listVotes.end());
}

void CGovernanceVoteFile::RemoveVotesOfMasternode(const COutPoint& outpointMasternode)
{
    for (auto it = listVotes.begin(); it != listVotes.end();) {
        if (it->vinMasternode.prevout == outpointMasternode) {
            --nVoteCount;
            mapVoteIndex.erase(it->ComputeHash());
            it = listVotes.erase(it);
        } else {
            ++it;
        }
    }
}

void CGovernanceVoteFile::RebuildIndex()
{
    mapVoteIndex.clear();
    nVoteCount = 0;
    for (auto it = listVotes.begin(); it != listVotes.end();) {
        const uint256 nHash = it->ComputeHash();
        if (mapVoteIndex.count(nHash) == 0) {
            mapVoteIndex[nHash] = it;
            ++nVoteCount;
            ++it;
        } else {
            it = listVotes.erase(it);
        }
    }
}
