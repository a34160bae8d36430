#include <consensus/chain.h>

#include <util/tinyformat.h>

#include <algorithm>

static inline int ClearLowestBit(int n) { return n & (n - 1); }

int SkipHeight(int height)
{
    if (height < 2) return 0;
    // Odd heights jump further back than their even neighbours, which keeps the walk
    // logarithmic from any start.
    return (height & 1) ? ClearLowestBit(ClearLowestBit(height - 1)) + 1 : ClearLowestBit(height);
}

int64_t CBlockIndex::ComputeMedianTime() const
{
    int64_t times[MEDIAN_TIME_SPAN];
    int n = 0;
    for (const CBlockIndex* p = this; p && n < MEDIAN_TIME_SPAN; p = p->pprev) times[n++] = p->GetBlockTime();
    std::sort(times, times + n);
    return times[n / 2];
}

std::string CBlockIndex::ToString() const
{
    return FormatToString("CBlockIndex(pprev=%p, nHeight=%d, merkle=%s, hashBlock=%s)", static_cast<const void*>(pprev),
                          nHeight, hashMerkleRoot.ToString(), GetBlockHash().ToString());
}

void CBlockIndex::SetSkipPointer()
{
    if (pprev) pskip = pprev->GetAncestorAtHeight(SkipHeight(nHeight));
}

const CBlockIndex* CBlockIndex::GetAncestorAtHeight(int height) const
{
    if (height > nHeight || height < 0) return nullptr;
    const CBlockIndex* pindexWalk = this;
    int heightWalk = nHeight;
    while (heightWalk > height) {
        const int heightSkip = SkipHeight(heightWalk);
        const int heightSkipPrev = SkipHeight(heightWalk - 1);
        if (pindexWalk->pskip != nullptr &&
            (heightSkip == height ||
             (heightSkip > height && !(heightSkipPrev < heightSkip - 2 && heightSkipPrev >= height)))) {
            pindexWalk = pindexWalk->pskip;
            heightWalk = heightSkip;
        } else {
            CONSENSUS_ASSERT(pindexWalk->pprev);
            pindexWalk = pindexWalk->pprev;
            heightWalk--;
        }
    }
    return pindexWalk;
}

CBlockIndex* CBlockIndex::GetAncestorAtHeight(int height)
{
    return const_cast<CBlockIndex*>(static_cast<const CBlockIndex*>(this)->GetAncestorAtHeight(height));
}

void CChain::SetTipIndex(CBlockIndex* pindex)
{
    if (pindex == nullptr) {
        vChain.clear();
        return;
    }
    const size_t nSize = static_cast<size_t>(pindex->nHeight) + 1;
    // A chain loaded at start-up is sized to its tip, so growing it by the next block would copy
    // every entry (megabytes on a long chain) while that block waits: room for as many again
    // is taken whenever the chain outgrows what it has, as a push would.
    if (nSize > vChain.capacity()) vChain.reserve(2 * nSize);
    vChain.resize(nSize, nullptr);
    while (pindex && vChain[pindex->nHeight] != pindex) {
        vChain[pindex->nHeight] = pindex;
        pindex = pindex->pprev;
    }
}

const CBlockIndex* CChain::FindForkPoint(const CBlockIndex* pindex) const
{
    if (pindex == nullptr) return nullptr;
    if (pindex->nHeight > Height()) pindex = pindex->GetAncestorAtHeight(Height());
    while (pindex && !HasBlock(pindex)) pindex = pindex->pprev;
    return pindex;
}

CBlockLocator CChain::MakeLocator(const CBlockIndex* pindex) const
{
    std::vector<uint256> have;
    have.reserve(32);
    if (!pindex) pindex = Tip();
    int step = 1;
    while (pindex) {
        have.push_back(pindex->GetBlockHash());
        if (pindex->nHeight == 0) break;
        const int height = std::max(pindex->nHeight - step, 0);
        // On this chain the array is cheaper than the skip pointers.
        pindex = HasBlock(pindex) ? AtHeight(height) : pindex->GetAncestorAtHeight(height);
        if (have.size() > 10) step *= 2;
    }
    return CBlockLocator(std::move(have));
}
