#ifndef VESK_GOVERNANCE_VOTEFILE_H
#define VESK_GOVERNANCE_VOTEFILE_H

#include <governance/vote.h>
#include <primitives/serialize.h>
#include <primitives/uint256.h>

#include <cstdint>
#include <list>
#include <map>
#include <vector>

/** Every vote an object accepted, newest first, indexed by vote hash. */
class CGovernanceVoteFile
{
public:
    using VoteList = std::list<CGovernanceVote>;

    int32_t nVoteCount = 0;

    CGovernanceVoteFile() = default;
    CGovernanceVoteFile(const CGovernanceVoteFile& other);
    CGovernanceVoteFile& operator=(const CGovernanceVoteFile& other);

    /** The caller makes sure the hash is not held yet. */
    void AddVote(const CGovernanceVote& vote);
    bool HasVote(const uint256& nHash) const;
    bool GetVote(const uint256& nHash, CGovernanceVote& voteRet) const;
    std::vector<CGovernanceVote> GetVotes() const;
    void RemoveVotesOfMasternode(const COutPoint& outpointMasternode);
    /** Indexes the list again; a repeated vote keeps only its copy nearest the front. */
    void RebuildIndex();

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ::Serialize(s, nVoteCount);
        WriteCompactSize(s, listVotes.size());
        for (const CGovernanceVote& vote : listVotes) ::Serialize(s, vote);
    }

    template <typename Stream>
    void Unserialize(Stream& s)
    {
        ::Unserialize(s, nVoteCount);
        listVotes.clear();
        mapVoteIndex.clear();
        const uint64_t nVotes = ReadCompactSize(s);
        for (uint64_t i = 0; i < nVotes; i++) {
            CGovernanceVote vote;
            ::Unserialize(s, vote);
            listVotes.push_back(std::move(vote));
        }
        RebuildIndex();
    }

private:
    VoteList listVotes;
    std::map<uint256, VoteList::iterator> mapVoteIndex;
};

#endif // VESK_GOVERNANCE_VOTEFILE_H
