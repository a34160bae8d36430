#include <consensus/forkconsensus.h>

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/merkle.h>

#include <stdexcept>

std::atomic<int32_t> g_nChainHeight{-1};

// Unlock heights come from outside data and reach any int64 value; products with the
// spacing ratio are taken in 128 bits so that no test can wrap into a wrong answer.
typedef __int128 wide_t;

static bool IsValidLockDurationWide(int32_t nTxVersion, wide_t nLockBlocks)
{
    if (nTxVersion < 103) return nLockBlocks >= 16129 && nLockBlocks <= 2073600;
    return nLockBlocks >= 80641 && nLockBlocks <= 10368000;
}

bool IsValidLockDuration(int32_t nTxVersion, int64_t nLockBlocks)
{
    return IsValidLockDurationWide(nTxVersion, nLockBlocks);
}

bool IsUnlockHeightLocked(int64_t nUnlockedHeight, int32_t nTxHeight, int32_t nTxVersion, int32_t nChainHeight,
                          int64_t nSpacingRatio)
{
    const wide_t U = nUnlockedHeight;
    const wide_t C = nChainHeight;
    const wide_t r = nSpacingRatio;
    if (U <= 0 || nTxVersion <= 0) return false;

    bool fHeightLocked;
    if (nTxVersion > 102) {
        fHeightLocked = U > C;
    } else if (nTxHeight >= g_nStartVPOSHeight) {
        fHeightLocked = U * r > C;
    } else if (U >= g_nStartVPOSHeight) {
        fHeightLocked = r * (U - g_nStartVPOSHeight) + g_nStartVPOSHeight > C;
    } else {
        fHeightLocked = U > C;
    }
    if (!fHeightLocked) return false;
    return IsValidLockDurationWide(nTxVersion, U - nTxHeight);
}

int32_t LockMonthsOf(int64_t nUnlockedHeight, int32_t nTxHeight, int32_t nTxVersion, int64_t nSpacingRatio)
{
    const wide_t U = nUnlockedHeight;
    const wide_t H = nTxHeight;
    if (U <= 0 || nTxVersion <= 0 || U < H) return 0;

    wide_t nLength;
    wide_t nMonth;
    if (nTxVersion > 102) {
        nLength = U - H;
        nMonth = LOCK_MONTH_BLOCKS_NEW;
    } else if (nTxHeight < g_nStartVPOSHeight) {
        nLength = U - H;
        nMonth = LOCK_MONTH_BLOCKS_OLD;
    } else {
        nLength = static_cast<wide_t>(nSpacingRatio) * U - H;
        nMonth = LOCK_MONTH_BLOCKS_NEW;
    }
    wide_t nMonths = nLength / nMonth;
    if (nLength % nMonth != 0) nMonths++;
    if (nMonths < 1 || nMonths > 120) throw std::runtime_error("GetLockMonth() : locked month out of range");
    return static_cast<int32_t>(nMonths);
}

CAmount GetReserveExtraFeeForSize(size_t nReserveBytes)
{
    if (nReserveBytes > 3000) return -1;
    if (nReserveBytes <= 4) return 0;
    return 10000 * static_cast<CAmount>((nReserveBytes + 299) / 300);
}

/** 500 coins less 5% per period, rounded to two decimals at every step, at least 50 coins. */
static CAmount CancelledAmountForPeriods(int nPeriods)
{
    if (nPeriods <= 0) return 50000000000LL;
    double x = 500.0;
    for (int i = 0; i < nPeriods; i++) {
        x = x * 0.95;
        const int32_t d3 = static_cast<int32_t>(x * 1000) % 10;
        const int32_t d4 = static_cast<int32_t>(x * 10000) % 10;
        const int64_t nCents = static_cast<int64_t>(x * 100);
        if (d3 > 4 || (d3 == 4 && d4 > 4))
            x = static_cast<double>(nCents + 1) / 100;
        else
            x = static_cast<double>(nCents) / 100;
        if (x < 50.0) x = 50.0;
    }
    CAmount nAmount = static_cast<CAmount>(x * 100000000.0);
    // x * 1e8 lands just below whole cents for some x; the truncation would lose a zell.
    if (nAmount % 1000000 == 999999) nAmount += 1;
    return nAmount;
}

CAmount GetCancelledAmountBeforeVpos(int32_t nHeight)
{
    const int32_t d = nHeight - g_nForbidStartHeight;
    if (d < 0) return 0;
    return CancelledAmountForPeriods(d / 17280);
}

CAmount GetCancelledAmountFromVpos(int32_t nHeight)
{
    const int32_t nDays = (g_nStartVPOSHeight - g_nForbidStartHeight) / 576 + (nHeight - g_nStartVPOSHeight) / 2880;
    return CancelledAmountForPeriods(nDays / 30);
}

CAmount GetCancelledAmount(int32_t nHeight)
{
    return nHeight < g_nStartVPOSHeight ? GetCancelledAmountBeforeVpos(nHeight) : GetCancelledAmountFromVpos(nHeight);
}

bool IsTxOutLocked(int32_t nTxHeight, const CTxOut& out, int32_t nTxVersion)
{
    return IsUnlockHeightLocked(out.nUnlockedHeight, nTxHeight, nTxVersion, g_nChainHeight.load(),
                                Params().GetConsensus().BlockSpacingRatio());
}

int32_t GetLockMonth(int32_t nTxHeight, const CTxOut& out, int32_t nTxVersion)
{
    return LockMonthsOf(out.nUnlockedHeight, nTxHeight, nTxVersion, Params().GetConsensus().BlockSpacingRatio());
}

CAmount GetReserveExtraFee(const CTransaction& tx)
{
    CAmount nFee = 0;
    for (const CTxOut& out : tx.vout) {
        const CAmount nOutFee = GetReserveExtraFeeForSize(out.vReserve.size());
        if (nOutFee < 0) return -1;
        nFee += nOutFee;
    }
    return nFee;
}

uint32_t ForkFirstBlockTime(const CBlockIndex& parent) { return parent.nTime + 30; }

CBlock CreateForkFirstBlock(const CBlockIndex* pindexPrev, int32_t nVersion, uint32_t nTime, uint32_t nBits,
                            const CScript& payeeScript)
{
    CBlock block;
    if (pindexPrev == nullptr) return block;

    CMutableTransaction coinbase;
    coinbase.nVersion = 101;
    coinbase.nLockTime = 0;
    coinbase.vin.resize(1);
    coinbase.vin[0].prevout = COutPoint();
    coinbase.vin[0].nSequence = 0xFFFFFFFF;
    coinbase.vin[0].scriptSig = CScript().PushInt64(g_nForkHeight) << OP_0;
    coinbase.vout.resize(1);
    coinbase.vout[0] = CTxOut(g_nForkBlockAmount, payeeScript);

    block.vtx.push_back(CTransaction(coinbase));
    block.nVersion = nVersion;
    block.hashPrevBlock = pindexPrev->GetBlockHash();
    block.hashMerkleRoot = ComputeBlockMerkleRoot(block);
    block.nTime = nTime;
    block.nBits = nBits;
    block.nNonce = 0;
    return block;
}

bool IsForkFirstBlockOn(const CBlockHead& header, const CBlockIndex* pindexParent, int32_t nVersion,
                        const CScript& payeeScript)
{
    if (pindexParent == nullptr || pindexParent->nHeight + 1 != g_nForkHeight) return false;
    const CBlock expected = CreateForkFirstBlock(pindexParent, nVersion, ForkFirstBlockTime(*pindexParent),
                                                 FORK_FIRST_BLOCK_BITS, payeeScript);
    return expected.GetHash() == header.GetHash();
}
