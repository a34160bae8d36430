// The wallet's view of its coins for mixing: which are denominations or collateral, how many
// mixing rounds each went through, and how much is mixed, mixable and still to mix.

#include <wallet/wallet.h>

#include <consensus/forkconsensus.h>
#include <node/chainstate.h>
#include <primitives/moneystr.h>
#include <quelmix/quelmix.h>
#include <script/ismine.h>
#include <util/logging.h>
#include <wallet/mixsettings.h>
#include <wallet/walletlocks.h>
#include <zaplock/zaplock.h>

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <limits>
#include <set>
#include <stdexcept>

namespace {

// Marks a cache slot not filled yet. Like the three markers below it is negative, so that it
// cannot be taken for a count of rounds.
constexpr int ROUNDS_NOT_COMPUTED = -10;
constexpr int ROUNDS_NO_SUCH_OUTPUT = -4;
constexpr int ROUNDS_COLLATERAL = -3;
constexpr int ROUNDS_NOT_DENOMINATED = -2;
// Limits both the depth of the recursion and the count itself.
constexpr int MAX_ROUNDS_COUNTED = 16;
/** Transactions whose counts are kept; a wallet above this starts over rather than grow without end. */
constexpr size_t MAX_ROUND_CACHE_TXS = 100000;

} // namespace

// False, not an error, for a transaction the wallet lacks or an index past its outputs; once it is
// true, a caller holding the lock may index vout with outpoint.n.
bool CWallet::IsDenominatedOutpoint(const COutPoint& outpoint) const
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    const auto it = mapWallet.find(outpoint.hash);
    return it != mapWallet.end() && outpoint.n < it->second.tx.vout.size() &&
           IsDenominatedAmount(it->second.tx.vout[outpoint.n].nValue);
}

// Counts the all-denominated transactions that lead to the output, following the wallet's own
// inputs back and taking the shortest path. A result of 0 or more is a count, one below 0 a
// marker. nRounds is the depth of the recursion, 0 from outside. cs_wallet must be held, as this
// reads mapWallet and changes mapRoundCache.
int CWallet::GetRealOutpointQuelmixRounds(const COutPoint& outpoint, int nRounds) const
{
    // Long histories stop here: 16 steps back the answer is 15, which the level above turns into
    // 16 if it is the shortest path.
    if (nRounds >= MAX_ROUNDS_COUNTED) return MAX_ROUNDS_COUNTED - 1;
    const auto it = mapWallet.find(outpoint.hash);
    // For the outer call this is -1, which is no count. Nothing is cached, as the number of
    // outputs is not known.
    if (it == mapWallet.end()) return nRounds - 1;
    const CTransaction& tx = it->second.tx;
    // The hash's text only when the line is written: counts are asked for by the thousand.
    const bool fLog = IsLogCategoryEnabled("quelmix");

    // One entry per transaction with a slot per output, so that ancestors shared by several coins
    // need not be walked again.
    auto cached = mapRoundCache.find(outpoint.hash);
    if (cached == mapRoundCache.end()) {
        if (fLog) LogPrintCategory("quelmix", "GetRealOutpointQuelmixRounds INSERTING %s\n", outpoint.hash.ToString());
        if (mapRoundCache.size() >= MAX_ROUND_CACHE_TXS) mapRoundCache.clear();
        cached = mapRoundCache.emplace(outpoint.hash, std::vector<int>(tx.vout.size(), ROUNDS_NOT_COMPUTED)).first;
    } else if (outpoint.n < cached->second.size() && cached->second[outpoint.n] != ROUNDS_NOT_COMPUTED) {
        return cached->second[outpoint.n];
    }

    // An index past the outputs has no slot in the entry, so this answer is returned without being
    // stored.
    if (outpoint.n >= tx.vout.size()) {
        if (fLog) {
            LogPrintCategory("quelmix", "GetRealOutpointQuelmixRounds UPDATED   %s %3d %3d\n", outpoint.hash.ToString(),
                             outpoint.n, ROUNDS_NO_SUCH_OUTPUT);
        }
        return ROUNDS_NO_SUCH_OUTPUT;
    }

    const CAmount nValue = tx.vout[outpoint.n].nValue;
    int nResult;
    if (IsMixingCollateralAmount(nValue)) {
        nResult = ROUNDS_COLLATERAL;
    } else if (!IsDenominatedAmount(nValue)) {
        nResult = ROUNDS_NOT_DENOMINATED;
    } else {
        // One output of another kind, such as change, puts every denominated output of the
        // transaction at 0: it is taken to create denominations, not to mix them.
        bool fAllDenominated = true;
        for (const CTxOut& out : tx.vout) {
            boost::this_thread::interruption_point();
            if (!IsDenominatedAmount(out.nValue)) {
                fAllDenominated = false;
                break;
            }
        }
        if (!fAllDenominated) {
            nResult = 0;
        } else {
            // Own inputs that count 2 and 5 give this output 3: a coin is only as well mixed as
            // its least mixed source.
            int nShortest = -1;
            for (const CTxIn& txin : tx.vin) {
                boost::this_thread::interruption_point();
                // The inputs of other participants say nothing about how far this wallet's coins
                // were mixed.
                if (IsMineInput(txin) == 0) continue;
                const int n = GetRealOutpointQuelmixRounds(txin.prevout, nRounds + 1);
                // Markers below 0 are passed over, so an own input that is not denominated does
                // not pull the result down.
                if (n >= 0 && (nShortest == -1 || n < nShortest)) nShortest = n;
            }
            if (nShortest < 0) {
                nResult = 0;
            } else {
                // A shortest path of 15 or more gives a flat 16, so the count stays within
                // MAX_ROUNDS_COUNTED.
                nResult = nShortest >= MAX_ROUNDS_COUNTED - 1 ? MAX_ROUNDS_COUNTED : nShortest + 1;
            }
        }
    }
    // The recursion may have started the cache over: look the entry up again.
    cached = mapRoundCache.find(outpoint.hash);
    if (cached == mapRoundCache.end()) {
        cached = mapRoundCache.emplace(outpoint.hash, std::vector<int>(tx.vout.size(), ROUNDS_NOT_COMPUTED)).first;
    }
    // An interruption during the recursion throws past this line and leaves the slot uncomputed
    // for the next call.
    cached->second[outpoint.n] = nResult;
    if (fLog) {
        LogPrintCategory("quelmix", "GetRealOutpointQuelmixRounds UPDATED   %s %3d %3d\n", outpoint.hash.ToString(),
                         outpoint.n, nResult);
    }
    return nResult;
}

// Caps the count at the user's setting: with a setting of 4, a real 7 reads as 4, while -2 stays
// -2 and still says not denominated.
int CWallet::GetOutpointQuelmixRounds(const COutPoint& outpoint) const
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    return std::min(GetRealOutpointQuelmixRounds(outpoint, 0), g_quelmixSettings.nQuelmixRounds.load());
}

float CWallet::GetAverageMixedRounds() const
{
    if (IsQuelmixLiteMode()) return 0;
    WalletLocks walletLocks(*this);
    double nTotal = 0;
    int nCount = 0;
    for (const COutPoint& outpoint : setUnspentOutpoints) {
        // Keeps ROUNDS_NOT_DENOMINATED out of the average.
        if (!IsDenominatedOutpoint(outpoint)) continue;
        nTotal += GetOutpointQuelmixRounds(outpoint);
        nCount++;
    }
    // With no denominated coin the average is 0, which also avoids the division by zero.
    return nCount == 0 ? 0 : static_cast<float>(nTotal / nCount);
}

// Weighs each unspent denominated coin by the share of the wanted rounds it has behind it: a value
// of 1000 at 2 of 4 rounds adds 500.
CAmount CWallet::GetNormalizedMixedBalance() const
{
    if (IsQuelmixLiteMode()) return 0;
    WalletLocks walletLocks(*this);
    const int64_t nRounds = g_quelmixSettings.nQuelmixRounds.load();
    CAmount nTotal = 0;
    for (const COutPoint& outpoint : setUnspentOutpoints) {
        const auto it = mapWallet.find(outpoint.hash);
        if (it == mapWallet.end() || !IsDenominatedOutpoint(outpoint)) continue;
        if (it->second.ChainDepth(true) < 0) continue;
        const CAmount nValue = it->second.tx.vout[outpoint.n].nValue;
        // Multiplied before dividing, since 2 / 4 in whole numbers would be 0. The setting must
        // not be 0. Indexing vout above was in range because IsDenominatedOutpoint had tested
        // outpoint.n.
        nTotal += GetOutpointQuelmixRounds(outpoint) * nValue / nRounds;
    }
    return nTotal;
}

// The maturity test comes before the cache because its answer changes as blocks arrive. The cached
// sum was made with the rounds setting of its time and stands until fAnonymizedCreditCached is
// cleared or a call passes fUseCache as false.
CAmount CWalletTx::GetAnonymizedCredit(bool fUseCache) const
{
    if (pwallet == nullptr) return 0;
    if (IsCoinbaseTx() && BlocksUntilMature() > 0) return 0;
    if (fUseCache && fAnonymizedCreditCached) return nAnonymizedCreditCached;

    LockGuard<RecursiveMutex> lock(pwallet->cs_wallet);
    const int nRounds = g_quelmixSettings.nQuelmixRounds.load();
    const uint256& hash = GetHash();
    CAmount nCredit = 0;
    for (unsigned int i = 0; i < tx.vout.size(); i++) {
        boost::this_thread::interruption_point();
        const CTxOut& out = tx.vout[i];
        const COutPoint outpoint(hash, i);
        if (pwallet->IsOutputSpent(hash, i) || IsTxOutLocked(LockHeight(), out, tx.nVersion)) continue;
        if (!IsMixingPlainCoin(out) || !pwallet->IsDenominatedOutpoint(outpoint)) continue;
        // The count is already capped at the setting, so a coin passes by reaching it: with 4
        // wanted, a real 6 reads as 4 and counts, a 3 does not.
        if (pwallet->GetOutpointQuelmixRounds(outpoint) < nRounds) continue;
        nCredit += pwallet->GetCredit(out, OWNERSHIP_SPENDABLE);
        // Tested after each addition, so a sum that leaves the range throws at that step and is
        // not cached.
        if (!IsValidCoinAmount(nCredit)) throw std::runtime_error("CWalletTx::GetAnonymizedCredit() : vesk value out of range");
    }
    nAnonymizedCreditCached = nCredit;
    fAnonymizedCreditCached = true;
    return nCredit;
}

CAmount CWalletTx::GetDenominatedCredit(bool fUnconfirmed, bool fUseCache) const
{
    if (pwallet == nullptr) return 0;
    if (IsCoinbaseTx() && BlocksUntilMature() > 0) return 0;
    const int nDepth = ChainDepth(false);
    if (nDepth < 0) return 0;
    // Splits the transactions between two sums: one that is trusted at depth 0 answers only when
    // fUnconfirmed is set, the others only when it is not. This runs before the cache is asked
    // because the depth moves with the chain. Slot 1 holds the unconfirmed sum, slot 0 the other;
    // rounds play no part in either.
    const bool fIsUnconfirmed = IsTrustedForSpend() && nDepth == 0;
    if (fUnconfirmed != fIsUnconfirmed) return 0;
    const int slot = fUnconfirmed ? 1 : 0;
    if (fUseCache && fDenomCreditCached[slot]) return nDenomCreditCached[slot];

    LockGuard<RecursiveMutex> lock(pwallet->cs_wallet);
    const uint256& hash = GetHash();
    CAmount nCredit = 0;
    for (unsigned int i = 0; i < tx.vout.size(); i++) {
        const CTxOut& out = tx.vout[i];
        if (pwallet->IsOutputSpent(hash, i) || IsTxOutLocked(LockHeight(), out, tx.nVersion)) continue;
        if (!IsMixingPlainCoin(out) || !IsDenominatedAmount(out.nValue)) continue;
        nCredit += pwallet->GetCredit(out, OWNERSHIP_SPENDABLE);
        if (!IsValidCoinAmount(nCredit)) throw std::runtime_error("CWalletTx::GetDenominatedCredit() : vesk value out of range");
    }
    nDenomCreditCached[slot] = nCredit;
    fDenomCreditCached[slot] = true;
    return nCredit;
}

// Takes no locks itself; GetMixedBalance holds the chain, instant-lock and wallet locks around it.
CAmount CWallet::SumMixedBalance() const
{
    CAmount nTotal = 0;
    std::set<uint256> setWalletTxesCounted;
    for (const COutPoint& outpoint : setUnspentOutpoints) {
        boost::this_thread::interruption_point();
        // GetAnonymizedCredit sums a whole transaction, so each hash may count once: three unspent
        // outputs of one transaction would otherwise triple its credit.
        if (!setWalletTxesCounted.insert(outpoint.hash).second) continue;
        const auto it = mapWallet.find(outpoint.hash);
        if (it == mapWallet.end()) continue;
        if (it->second.IsForbidden() || !it->second.IsTrustedForSpend()) continue;
        nTotal += it->second.GetAnonymizedCredit(true);
    }
    return nTotal;
}

// With fTakeLocks the call waits and returns a current sum; without it the call does not wait for
// these locks and may return an older one. Each finished sum refreshes the snapshot.
CAmount CWallet::GetMixedBalance(bool fTakeLocks) const
{
    if (IsQuelmixLiteMode()) return 0;
    // A depth asks the instant-lock manager: its lock comes between the chain's and the wallet's.
    if (fTakeLocks) {
        WalletLocks walletLocks(*this);
        const CAmount nTotal = SumMixedBalance();
        nMixedBalanceSnapshot = nTotal;
        return nTotal;
    }
    // The window thread must not wait for the chain: it sums when all three locks are free at
    // once, else it shows the sum last taken under them.
    if (!g_chainLock.try_lock()) return nMixedBalanceSnapshot;
    // A lock that is not free gives back those already taken, newest first, before the snapshot is
    // shown.
    if (!g_zaplock.cs_zaplock.try_lock()) {
        g_chainLock.unlock();
        return nMixedBalanceSnapshot;
    }
    if (!cs_wallet.try_lock()) {
        g_zaplock.cs_zaplock.unlock();
        g_chainLock.unlock();
        return nMixedBalanceSnapshot;
    }
    CAmount nTotal = nMixedBalanceSnapshot;
    // The sum can throw, on an interruption or an amount out of range, and locks taken by try_lock
    // have no guard here to release them.
    try {
        nTotal = SumMixedBalance();
        nMixedBalanceSnapshot = nTotal;
    } catch (...) {
        cs_wallet.unlock();
        g_zaplock.cs_zaplock.unlock();
        g_chainLock.unlock();
        throw;
    }
    cs_wallet.unlock();
    g_zaplock.cs_zaplock.unlock();
    g_chainLock.unlock();
    return nTotal;
}

// Walks every wallet transaction, spent ones included; GetDenominatedCredit leaves spent outputs
// out, and its cache per transaction keeps repeated calls cheap.
CAmount CWallet::SumDenominatedBalance(bool fUnconfirmed) const
{
    if (IsQuelmixLiteMode()) return 0;
    WalletLocks walletLocks(*this);
    CAmount nTotal = 0;
    for (const auto& item : mapWallet) nTotal += item.second.GetDenominatedCredit(fUnconfirmed, true);
    return nTotal;
}

// An nAmount that is no denomination gives 0. An output counts only if its transaction is trusted
// and it is unspent, not time-locked and spendable by this wallet.
int CWallet::CountOutputsOfAmount(CAmount nAmount) const
{
    WalletLocks walletLocks(*this);
    int nCount = 0;
    for (const auto& item : mapWallet) {
        const CWalletTx& wtx = item.second;
        if (!wtx.IsTrustedForSpend()) continue;
        for (unsigned int i = 0; i < wtx.tx.vout.size(); i++) {
            const CTxOut& out = wtx.tx.vout[i];
            if (IsTxOutLocked(wtx.LockHeight(), out, wtx.tx.nVersion) || !IsMixingPlainCoin(out)) continue;
            if (out.nValue != nAmount || !IsDenominatedAmount(out.nValue)) continue;
            if (IsOutputSpent(item.first, i) || (IsMineOutput(out) & OWNERSHIP_SPENDABLE) == 0) continue;
            if (!IsDenominatedOutpoint(COutPoint(item.first, i))) continue;
            nCount++;
        }
    }
    return nCount;
}

CAmount CWallet::GetMixableBalance(bool fSkipDenominated, bool fSkipUnconfirmed) const
{
    if (IsQuelmixLiteMode()) return 0;
    std::vector<CAddressTally> vecTally;
    if (!SelectCoinsGrouppedByAddresses(vecTally, fSkipDenominated, true, fSkipUnconfirmed)) return 0;
    // Relies on the denominations being listed from the largest to the smallest, as the cap in
    // GetBalanceToMix does.
    const CAmount nSmallest = StandardDenominations().back();
    CAmount nTotal = 0;
    for (const CAddressTally& item : vecTally) {
        // Say the smallest denomination is 100 and the collateral 10: a tally of 105 is left out,
        // one of 110 counts, and so does a denominated 100.
        const bool fIsDenominated = IsDenominatedAmount(item.nAmount);
        if (fSkipDenominated && fIsDenominated) continue;
        // A total that is no denomination needs a collateral besides the smallest one.
        if (item.nAmount >= nSmallest + (fIsDenominated ? 0 : MIXING_COLLATERAL)) nTotal += item.nAmount;
    }
    return nTotal;
}

// Takes the least of what can be mixed, what is missing from the target and a cap. With 50 coins
// mixable, a target of 1000, 980 mixed, no minimum and a higher cap, that is 20. Once the mixed
// balance exceeds target plus minimum the result is negative, so callers have to expect values
// below 0.
CAmount CWallet::GetBalanceToMix(CAmount nMinimum) const
{
    if (IsQuelmixLiteMode()) return 0;
    const CAmount nMixed = GetMixedBalance(true);
    const CAmount nMixable = GetMixableBalance(false, true);
    if (nMixable < nMinimum) return 0;
    const CAmount nWanted = nMinimum + static_cast<CAmount>(g_quelmixSettings.nQuelmixAmount.load()) * ZELLS_PER_COIN - nMixed;
    const CAmount nCap = 9 * StandardDenominations().front();
    return std::min({nMixable, nWanted, nCap});
}

// Appends to vecAmounts without clearing it. Inputs whose transaction or output is not found are
// skipped, so the amounts can be fewer than the inputs and positions need not match; the return
// value is true in every case.
bool CWallet::ConvertList(const std::vector<CTxIn>& vecTxIn, std::vector<CAmount>& vecAmounts) const
{
    for (const CTxIn& txin : vecTxIn) {
        const CWalletTx* wtx = LookupWalletTx(txin.prevout.hash);
        if (wtx == nullptr) {
            LogPrintCategory(nullptr, "CWallet::ConvertList -- Couldn't find transaction\n");
            continue;
        }
        if (txin.prevout.n < wtx->tx.vout.size()) vecAmounts.push_back(wtx->tx.vout[txin.prevout.n].nValue);
    }
    return true;
}
