/*
 * Holds the node's unconfirmed transactions in one multi-index container, next to a map from spent
 * outpoint to spender, a graph of parent and child links, and indexes for addresses, spent
 * outputs, apps, assets and candy claims. Adding an entry links it to its pooled parents and adds
 * its size and fee to the descendant totals of its ancestors; removal first detaches a whole set,
 * then erases it. Those totals rank entries for eviction, which raises a minimum fee rate that
 * decays once a block arrives. AddEntryUnchecked doesn't fill the address, app and asset indexes,
 * which have Add methods of their own, but RemoveEntryUnchecked empties them. One recursive lock,
 * poolLock, guards the shared state.
 */
#include <mempool/txmempool.h>

#include <consensus/validation.h>
#include <key/pubkey.h>
#include <mempool/fees.h>
#include <primitives/moneystr.h>
#include <primitives/streams.h>
#include <storage/coinentry.h>
#include <util/clientversion.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/strencodings.h>
#include <util/time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>

// The relay rate given here is only the starting one: ResetFeeEstimator replaces it together with
// the estimator.
CTxMemPool g_txMemPool(CFeePerKb(10000));

namespace {

/** Fee rates compared without dividing: fa/sa < fb/sb. */
bool RateLess(double fa, double sa, double fb, double sb) { return fa * sb < fb * sa; }

/** The (fee, size) pair an entry's descendant score is made of. */
void DescendantScorePair(const CTxPoolEntry& e, double& fee, double& size)
{
    // Fee times size can pass the range of a 64-bit integer, so the cross products are formed in
    // double. They may lose their lowest digits but can't wrap round.
    const double packageFee = double(e.GetModFeesWithDescendants()), packageSize = double(e.GetSizeWithDescendants());
    const double ownFee = double(e.GetModifiedFee()), ownSize = double(e.GetTxSize());
    // Takes the better of the package rate and the entry's own rate, so a child that pays well
    // protects its parent. With an own fee of 1000 over 500 bytes and a package of 5000 over 1000
    // bytes, 5000 * 500 exceeds 1000 * 1000 and the package pair is used. On equal rates the
    // entry's own pair is kept.
    if (packageFee * ownSize > ownFee * packageSize) {
        fee = packageFee;
        size = packageSize;
    } else {
        fee = ownFee;
        size = ownSize;
    }
}

/** Address type and hash of a script for the address and spent indexes; false for other scripts. */
bool ClassifyAddressScript(const CScript& script, int32_t& type, blob160& hash)
{
    if (script.IsPayToScriptHash()) {
        type = 2;
        // The hash follows two bytes, the hash opcode and the push length. In the pay-to-key-hash
        // form below a duplicate opcode comes first as well, hence offset 3 there.
        std::memcpy(hash.begin(), script.data() + 2, 20);
        return true;
    }
    if (script.IsPayToKeyHash()) {
        type = 1;
        std::memcpy(hash.begin(), script.data() + 3, 20);
        return true;
    }
    if (script.IsPayToPubKey()) {
        type = 1;
        // Drops the leading push length and the trailing signature opcode, which leaves the bare
        // key. Hashing it gives the same type and hash as a pay-to-key-hash script for that key,
        // so both script forms fall under one address.
        const CPubKey key(std::vector<unsigned char>(script.begin() + 1, script.end() - 1));
        const CKeyID id = key.GetID();
        std::memcpy(hash.begin(), id.begin(), 20);
        return true;
    }
    return false;
}

/** Class filter of the asset-transaction queries: 1 all, 2 all but locked transfers, else exactly that class. */
bool PassesClassFilter(uint8_t txClass, uint8_t filter)
{
    if (filter == 1) return true;
    // Class 3 is what AddAssetTxs gives a transfer with an unlock height. Since the classes it
    // assigns run from 3 to 9, the filter values 1 and 2 can't be mistaken for a class.
    if (filter == 2) return txClass != 3;
    return txClass == filter;
}

/** ASCII letters lowered, as the name indexes store them. */
std::string LowerName(const std::string& s)
{
    std::string out(s);
    for (char& c : out) {
        // Bytes outside A to Z stay as they are, so the result doesn't depend on the locale and
        // multi-byte characters survive.
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return out;
}

// Undoes one transaction's part of an index: the companion map lists the keys that were recorded
// for the txid. A txid without a list is a no-op, which lets RemoveEntryUnchecked call this for
// each index without knowing what the transaction contained. A key listed twice does no harm,
// since the second erase finds nothing.
template <typename Map, typename Companion>
void RemoveListedKeys(Map& index, Companion& companion, const uint256& txid)
{
    const auto it = companion.find(txid);
    if (it == companion.end()) return;
    for (const auto& key : it->second) index.erase(key);
    companion.erase(it);
}

// An existing key keeps its value, so the first writer wins. If two pooled registrations share a
// lowered name, the name goes on pointing to the id that came first.
template <typename Map, typename Key, typename Value>
void InsertIfAbsent(Map& index, const Key& key, const Value& value)
{
    index.emplace(key, value);
}

// Gives a negative, zero or positive result in the style of the hash Compare calls, so the key
// orders below can test both kinds of field in the same way.
int CompareText(const std::string& a, const std::string& b) { return a.compare(b); }

} // namespace

// Source of the payload decoder. The code here tests Get() for null and then behaves as if no
// output carried a payload, so the plain pool works without a decoder.
CHookSlot<const CPoolPayloadDecoder*> g_poolPayloadDecoder{"PoolPayloadDecoder", {RequiredHook<const CPoolPayloadDecoder*>("decoder")}};

namespace {

/** A candy claim names the put-candy output without spending it: such an input records no spender. */
bool IsUnrecordedClaimInput(const CTxIn& in, const CTxOut& spent)
{
    // An input that carries a script is an ordinary spend and is settled here, before any payload
    // is looked at.
    if (!in.scriptSig.empty()) return false;
    const CPoolPayloadDecoder* decoder = g_poolPayloadDecoder.Get();
    if (!decoder || decoder->CandyAddress().empty()) return false;
    uint32_t command = 0;
    std::string address;
    // IsPlainCoinOutput fills in the command as it runs, so it has to stand before the comparison
    // with 205, the command of a put-candy output. The output must also pay the candy address; a
    // 205 output to another address counts as a normal spend.
    return !spent.IsPlainCoinOutput(&command) && command == 205 && GetTxOutAddress(spent, &address) &&
           address == decoder->CandyAddress();
}

} // namespace

bool IsLockCacheValid(const CRelativeLockCache& cache)
{
    // A null block ties the cached lock values to no block, so they hold on any chain. Otherwise
    // they hold only as long as that block is still part of the active chain, which a
    // reorganisation can end.
    return cache.pMaxInputBlock == nullptr || chainActive.HasBlock(cache.pMaxInputBlock);
}

// Turns "check once in n times" into a threshold for a 32-bit random number, which
// CheckConsistency compares against. An n of 1 gives 4294967295, 2 gives 2147483647 and 1000000
// gives 4294. Zero or a negative n gives 0, which switches the checks off.
uint32_t CheckRateFromOption(int64_t n)
{
    if (n <= 0) return 0;
    // Without this cap an n above 4294967295 would truncate to a threshold of 0 and turn the
    // checks off instead of making them rare.
    if (n > 1000000) n = 1000000;
    return static_cast<uint32_t>((1.0 / double(n)) * 4294967295.0);
}

bool CompareDescendantScore::operator()(const CTxPoolEntry& a, const CTxPoolEntry& b) const
{
    double fa, sa, fb, sb;
    DescendantScorePair(a, fa, sa);
    DescendantScorePair(b, fb, sb);
    const double lhs = fa * sb, rhs = sa * fb;
    if (lhs == rhs) return a.GetTime() >= b.GetTime();
    // The lowest score sorts first, so TrimToMemoryLimit finds its next victim at begin() of this
    // index.
    return lhs < rhs;
}

// Sorts the highest own fee rate first and leaves descendants out of account. Equal rates are
// decided by txid, larger first, so two different entries don't compare as equal.
bool CompareMiningScore::operator()(const CTxPoolEntry& a, const CTxPoolEntry& b) const
{
    const double fa = double(a.GetModifiedFee()), sa = double(a.GetTxSize());
    const double fb = double(b.GetModifiedFee()), sb = double(b.GetTxSize());
    if (fa * sb == fb * sa) return TxidBytesLess(b.GetTxid(), a.GetTxid());
    // The arguments are swapped on purpose: asking whether b pays less than a puts the better
    // payer in front.
    return RateLess(fb, sb, fa, sa);
}

// ---- Key orders of the fork indexes ----------------------------------------------------------

bool operator<(const CPoolAddressDeltaKey& a, const CPoolAddressDeltaKey& b)
{
    // Type and hash must lead this order. FindAddressDeltas jumps to the first key of an address
    // and reads on until one of the two changes, which works only while all records of an address
    // lie next to each other.
    if (a.type != b.type) return a.type < b.type;
    if (int c = a.hash.Compare(b.hash)) return c < 0;
    if (int c = a.txid.Compare(b.txid)) return c < 0;
    if (a.index != b.index) return a.index < b.index;
    // Input 0 and output 0 of one transaction can pay the same address; this last field keeps
    // their two records apart.
    return a.spending < b.spending;
}

bool CompareGetCandyCountKey::operator()(const CGetCandyCount_IndexKey& a, const CGetCandyCount_IndexKey& b) const
{
    if (int c = a.assetId.Compare(b.assetId)) return c < 0;
    return a.candyOut < b.candyOut;
}

bool CompareAssetTxKey::operator()(const CAssetTx_IndexKey& a, const CAssetTx_IndexKey& b) const
{
    if (int c = a.id.Compare(b.id)) return c < 0;
    if (int c = CompareText(a.address, b.address)) return c < 0;
    if (a.txClass != b.txClass) return a.txClass < b.txClass;
    return a.out < b.out;
}

bool CompareAuthKey::operator()(const CAuth_IndexKey& a, const CAuth_IndexKey& b) const
{
    if (int c = a.appId.Compare(b.appId)) return c < 0;
    if (int c = CompareText(a.userAddress, b.userAddress)) return c < 0;
    return a.nAuth < b.nAuth;
}

bool CompareGetCandyKey::operator()(const CGetCandy_IndexKey& a, const CGetCandy_IndexKey& b) const
{
    if (int c = a.assetId.Compare(b.assetId)) return c < 0;
    // Tested both ways so that equal outpoints fall through to the address. One candy output can
    // thus hold a claim for each address.
    if (a.candyOut < b.candyOut) return true;
    if (b.candyOut < a.candyOut) return false;
    return CompareText(a.address, b.address) < 0;
}

// ---- The pool ---------------------------------------------------------------------------------

CTxMemPool::CTxMemPool(const CFeePerKb& minRelayRateIn)
    : checkRate(0), updateCount(0), feeEstimator(new CFeeEstimator(minRelayRateIn)), totalTxSize(0), cachedInnerUsage(0),
      minRelayRate(minRelayRateIn), rollingFeeUpdateTime(0), blockSeenSinceBump(false), rollingMinFee(0)
{
    // Nothing else can see the pool yet; the lock only satisfies the analysis.
    LockGuard<RecursiveMutex> lock(poolLock);
    // Also starts the clock of the rolling fee at the present time and leaves the update counter
    // at 1.
    ClearUnlocked();
}

CTxMemPool::~CTxMemPool()
{
    LockGuard<RecursiveMutex> lock(poolLock);
    feeEstimator.reset();
}

// Caller holds poolLock. mapTxDeltas is left alone, so a priority or fee change made by
// PrioritiseTransaction still applies if the transaction comes back. The fee estimator keeps its
// data too.
void CTxMemPool::ClearUnlocked()
{
    // The link records hold iterators into mapTx, so they go before the entries they point to.
    mapLinks.clear();
    mapTx.clear();
    mapNextTx.clear();
    // The fork indexes describe pooled transactions only: none may outlive the entries.
    mapAddressDeltas.clear();
    mapAddressDeltasByTx.clear();
    mapSpentOutputs.clear();
    mapSpentOutputsByTx.clear();
    mapAppId_AppInfo.clear();
    mapAppId_AppInfoByTx.clear();
    mapAppName_AppId.clear();
    mapAppName_AppIdByTx.clear();
    mapAppTx.clear();
    mapAppTxByTx.clear();
    mapAuth.clear();
    mapAuthByTx.clear();
    mapAssetId_AssetInfo.clear();
    mapAssetId_AssetInfoByTx.clear();
    mapShortName_AssetId.clear();
    mapShortName_AssetIdByTx.clear();
    mapAssetName_AssetId.clear();
    mapAssetName_AssetIdByTx.clear();
    mapAssetTx.clear();
    mapAssetTxByTx.clear();
    mapGetCandy.clear();
    mapGetCandyByTx.clear();
    mapGetCandyCount.clear();
    mapGetCandyCountByTx.clear();
    totalTxSize = 0;
    cachedInnerUsage = 0;
    rollingFeeUpdateTime = GetTime();
    // Counted as a change like an insertion or removal, so that whoever compares counter values
    // notices the emptied pool.
    ++updateCount;
    blockSeenSinceBump = false;
    rollingMinFee = 0;
}

void CTxMemPool::Clear()
{
    LockGuard<RecursiveMutex> lock(poolLock);
    ClearUnlocked();
}

void CTxMemPool::SetCheckRate(uint32_t rate)
{
    LockGuard<RecursiveMutex> lock(poolLock);
    checkRate = rate;
}

size_t CTxMemPool::Size() const
{
    LockGuard<RecursiveMutex> lock(poolLock);
    return mapTx.size();
}

uint64_t CTxMemPool::GetTotalTxSize() const
{
    LockGuard<RecursiveMutex> lock(poolLock);
    return totalTxSize;
}

uint32_t CTxMemPool::GetUpdateCounter() const
{
    LockGuard<RecursiveMutex> lock(poolLock);
    return updateCount;
}

void CTxMemPool::AddUpdateCount(uint32_t n)
{
    LockGuard<RecursiveMutex> lock(poolLock);
    updateCount += n;
}

// Drops the statistics gathered so far; the new estimator isn't told about entries already pooled.
// The rate also becomes the relay rate used by GetMinFeeRate and TrimToMemoryLimit.
void CTxMemPool::ResetFeeEstimator(const CFeePerKb& rate)
{
    LockGuard<RecursiveMutex> lock(poolLock);
    feeEstimator.reset(new CFeeEstimator(rate));
    minRelayRate = rate;
}

// For callers that haven't gathered the ancestors themselves. The entry has no links yet, so its
// parents are found through its inputs.
bool CTxMemPool::AddEntryUnchecked(const uint256& hash, const CTxPoolEntry& entry, const CCoinsView& view, bool fCurrentEstimate)
{
    LockGuard<RecursiveMutex> lock(poolLock);
    EntrySet ancestors;
    std::string dummy;
    const uint64_t nNoLimit = std::numeric_limits<uint64_t>::max();
    // With each limit at its maximum the walk has no reason to fail, so neither the result nor the
    // error text is looked at.
    CollectAncestors(entry, ancestors, nNoLimit, nNoLimit, nNoLimit, nNoLimit, dummy);
    return AddEntryUnchecked(hash, entry, view, ancestors, fCurrentEstimate);
}

// Adds without validating. The caller must pass the complete set of pooled ancestors, because
// their totals are adjusted from that set and not from a walk made here, and the txid must not be
// pooled already, or its size would be counted twice.
bool CTxMemPool::AddEntryUnchecked(const uint256& hash, const CTxPoolEntry& entry, const CCoinsView& view,
                                   const EntrySet& ancestors, bool fCurrentEstimate)
{
    LockGuard<RecursiveMutex> lock(poolLock);
    txiter newit = mapTx.insert(entry).first;
    mapLinks.insert(std::make_pair(newit, CPoolLinks()));

    // A fee change recorded before the transaction arrived has to be applied before
    // PropagateToAncestors runs, since that hands the modified fee on to the ancestors.
    const auto delta = mapTxDeltas.find(hash);
    if (delta != mapTxDeltas.end() && delta->second.second != 0) {
        const CAmount feeDelta = delta->second.second;
        mapTx.modify(newit, [feeDelta](CTxPoolEntry& e) { e.SetFeeDelta(feeDelta); });
    }
    cachedInnerUsage += newit->GetHeapUsage();

    const CTransaction& tx = newit->GetTx();
    std::set<uint256, CompareIdBytes> parentHashes;
    for (uint32_t i = 0; i < tx.vin.size(); i++) {
        const CTxIn& in = tx.vin[i];
        CCoinsEntry coins;
        // A claim leaves the put-candy output unspent, so it gets neither a spender record nor a
        // parent link, and other claims can name the same output. Testing for the empty script
        // first spares ordinary inputs the coin lookup.
        if (in.scriptSig.empty() && view.ReadCoins(in.prevout.hash, coins) && in.prevout.n < coins.vout.size() &&
            IsUnrecordedClaimInput(in, coins.vout[in.prevout.n])) {
            continue;
        }
        // Points at the transaction inside the pooled entry, not at the caller's copy. The pointer
        // stays good until RemoveEntryUnchecked erases the entry, which is why that method removes
        // these records first.
        mapNextTx[in.prevout] = CSpendingInput{&tx, i};
        parentHashes.insert(in.prevout.hash);
    }
    // The set has merged inputs that spend several outputs of one parent, so each parent is linked
    // once. Only the upward link is made here; the parent's link down to this entry follows in
    // PropagateToAncestors.
    for (const uint256& parentHash : parentHashes) {
        const txiter pit = mapTx.find(parentHash);
        if (pit != mapTx.end()) LinkParent(newit, pit, true);
    }
    // Must come after the loop above, because it reads the new entry's parents from the links just
    // made.
    PropagateToAncestors(true, newit, ancestors);

    ++updateCount;
    totalTxSize += newit->GetTxSize();
    feeEstimator->OnTransactionAdded(*newit, fCurrentEstimate);
    return true;
}

// Walks upwards from the parents and adds each pooled ancestor to the set, without the entry
// itself. It stops at the first limit exceeded, with the reason in errString and a set that is
// then only partly filled. With fSearchForParents false the entry must be pooled already, and its
// stored links are used instead of its inputs.
bool CTxMemPool::CollectAncestors(const CTxPoolEntry& entry, EntrySet& ancestors, uint64_t limitAncestorCount,
                                  uint64_t limitAncestorSize, uint64_t limitDescendantCount, uint64_t limitDescendantSize,
                                  std::string& errString, bool fSearchForParents) const
{
    EntrySet parents;
    const CTransaction& tx = entry.GetTx();
    if (fSearchForParents) {
        for (const CTxIn& in : tx.vin) {
            const txiter pit = mapTx.find(in.prevout.hash);
            if (pit == mapTx.end()) continue;
            parents.insert(pit);
            // The extra 1 stands for the entry itself: with a limit of 25, the 24th pooled parent
            // is accepted and the 25th is refused.
            if (parents.size() + 1 > limitAncestorCount) {
                errString = FormatToString("too many unconfirmed parents [limit: %u]", limitAncestorCount);
                return false;
            }
        }
    } else {
        const txiter it = mapTx.find(entry.GetTxid());
        parents = GetMemPoolParents(it);
    }

    uint64_t totalSizeWithAncestors = entry.GetTxSize();
    while (!parents.empty()) {
        // The order of visits doesn't matter. An entry moves from the staged set to the ancestors
        // once and isn't staged again, so its size is added once even when several paths lead to
        // it.
        const txiter stageit = *parents.begin();
        ancestors.insert(stageit);
        parents.erase(parents.begin());
        totalSizeWithAncestors += stageit->GetTxSize();

        // Each ancestor would gain this entry as a descendant, so the limit is tested against the
        // total it would then have. The ancestor's stored total already includes its own size.
        if (stageit->GetSizeWithDescendants() + entry.GetTxSize() > limitDescendantSize) {
            errString = FormatToString("exceeds descendant size limit for tx %s [limit: %u]", stageit->GetTxid().ToString(),
                                       limitDescendantSize);
            return false;
        }
        if (stageit->GetCountWithDescendants() + 1 > limitDescendantCount) {
            errString = FormatToString("too many descendants for tx %s [limit: %u]", stageit->GetTxid().ToString(), limitDescendantCount);
            return false;
        }
        if (totalSizeWithAncestors > limitAncestorSize) {
            errString = FormatToString("exceeds ancestor size limit [limit: %u]", limitAncestorSize);
            return false;
        }
        for (const txiter& q : GetMemPoolParents(stageit)) {
            if (ancestors.count(q) == 0) parents.insert(q);
            // Staged and finished entries are disjoint, so their sum is the number of ancestors
            // known so far, plus 1 for the entry. Counting the staged ones too ends an oversized
            // walk early.
            if (parents.size() + ancestors.size() + 1 > limitAncestorCount) {
                errString = FormatToString("too many unconfirmed ancestors [limit: %u]", limitAncestorCount);
                return false;
            }
        }
    }
    return true;
}

// Adds the entry and everything that depends on it. The set may be carried from call to call: a
// member is taken to have its own descendants there already and isn't walked again, so overlapping
// families are collected without repeated work. A set filled in some other way would break that
// assumption.
void CTxMemPool::CollectDescendants(txiter entryit, EntrySet& setDescendants) const
{
    EntrySet stage;
    if (setDescendants.count(entryit) == 0) stage.insert(entryit);
    while (!stage.empty()) {
        const txiter it = *stage.begin();
        setDescendants.insert(it);
        stage.erase(stage.begin());
        for (const txiter& child : GetMemPoolChildren(it)) {
            if (setDescendants.count(child) == 0) stage.insert(child);
        }
    }
}

// The entry must be pooled and have a link record. The reference points into that record and dies
// with it, so don't keep it across a removal.
const EntrySet& CTxMemPool::GetMemPoolParents(txiter entry) const
{
    POOL_ASSERT(entry != mapTx.end());
    const auto it = mapLinks.find(entry);
    POOL_ASSERT(it != mapLinks.end());
    return it->second.parents;
}

const EntrySet& CTxMemPool::GetMemPoolChildren(txiter entry) const
{
    POOL_ASSERT(entry != mapTx.end());
    const auto it = mapLinks.find(entry);
    POOL_ASSERT(it != mapLinks.end());
    return it->second.children;
}

// Changes one direction only; the matching LinkParent call is up to the caller. Memory is charged
// at 64 per link end and only when the set really changed, so linking twice doesn't distort
// cachedInnerUsage, which CheckConsistency recomputes.
void CTxMemPool::LinkChild(txiter entry, txiter child, bool add)
{
    CPoolLinks& links = mapLinks[entry];
    if (add) {
        if (links.children.insert(child).second) cachedInnerUsage += 64;
    } else if (links.children.erase(child)) {
        cachedInnerUsage -= 64;
    }
}

void CTxMemPool::LinkParent(txiter entry, txiter parent, bool add)
{
    CPoolLinks& links = mapLinks[entry];
    if (add) {
        if (links.parents.insert(parent).second) cachedInnerUsage += 64;
    } else if (links.parents.erase(parent)) {
        cachedInnerUsage -= 64;
    }
}

// Takes this entry out of the parent sets of its children. Its own set of children stays, and
// RemoveEntryUnchecked subtracts the cost of that when it drops the link record.
void CTxMemPool::UnlinkChildren(txiter entry)
{
    const EntrySet children = GetMemPoolChildren(entry);
    for (const txiter& child : children) LinkParent(child, entry, false);
}

// Adds the entry to, or takes it out of, the child links of its direct parents and the totals of
// all given ancestors. For a transaction of 250 bytes paying 1000, each ancestor changes by 250,
// 1000 and 1, with the signs reversed on removal. The entry's own parent links must exist when
// this runs.
void CTxMemPool::PropagateToAncestors(bool add, txiter it, const EntrySet& ancestors)
{
    const EntrySet parents = GetMemPoolParents(it);
    for (const txiter& p : parents) LinkChild(p, it, add);
    const int64_t k = add ? 1 : -1;
    const int64_t sizeChange = k * int64_t(it->GetTxSize());
    const CAmount feeChange = k * it->GetModifiedFee();
    for (const txiter& a : ancestors) {
        // Goes through modify so that the container can move the ancestor to its new place in the
        // descendant score order; changing the entry directly would leave that index unsorted.
        mapTx.modify(a, [=](CTxPoolEntry& e) { e.AdjustDescendantState(sizeChange, feeChange, k); });
    }
}

// Last step of a removal. It erases the entry and its own records but touches neither the links
// held by its neighbours nor the totals of its ancestors, so DetachForRemoval must have run
// before.
void CTxMemPool::RemoveEntryUnchecked(txiter it)
{
    // A copy, because it's still needed for the estimator and the indexes after the entry is gone.
    const uint256 hash = it->GetTxid();
    for (const CTxIn& in : it->GetTx().vin) {
        // A candy claim's input has no record of its own; the output may be another's.
        const auto spender = mapNextTx.find(in.prevout);
        if (spender != mapNextTx.end() && spender->second.ptx == &it->GetTx()) mapNextTx.erase(spender);
    }
    totalTxSize -= it->GetTxSize();
    const auto links = mapLinks.find(it);
    cachedInnerUsage -= it->GetHeapUsage();
    if (links != mapLinks.end()) {
        // Pays back both of this entry's link sets at once. Ends that were cut earlier have
        // already been subtracted by LinkParent and LinkChild and are no longer in the sets.
        cachedInnerUsage -= 64 * (links->second.parents.size() + links->second.children.size());
        mapLinks.erase(links);
    }
    mapTx.erase(it);
    ++updateCount;
    feeEstimator->OnTransactionRemoved(hash);
    // From here on only the txid is needed. Each call finds the recorded keys in its own companion
    // map and does nothing where the transaction left none.
    RemoveAddressDeltas(hash);
    RemoveSpentOutputs(hash);
    RemoveAppRegistrations(hash);
    RemoveAppTxs(hash);
    RemoveAuths(hash);
    RemoveAssetIssues(hash);
    RemoveAssetTxs(hash);
    RemoveGetCandies(hash);
    RemoveGetCandyCounts(hash);
}

// Two passes, and their order matters. The first walks the parent links to take each entry out of
// its ancestors' totals; the second cuts those links. In one pass, removing a parent and its child
// could cut the child from the parent first; the child's walk would then miss the grandparent that
// stays, whose totals would go on counting the child.
void CTxMemPool::DetachForRemoval(const EntrySet& entries)
{
    const uint64_t nNoLimit = std::numeric_limits<uint64_t>::max();
    for (const txiter& it : entries) {
        EntrySet ancestors;
        std::string dummy;
        CollectAncestors(*it, ancestors, nNoLimit, nNoLimit, nNoLimit, nNoLimit, dummy, false);
        PropagateToAncestors(false, it, ancestors);
    }
    for (const txiter& it : entries) UnlinkChildren(it);
}

// The set should either contain the descendants of its members or consist of transactions that
// were mined. In the second case children stay in the pool and simply lose a pooled parent.
void CTxMemPool::RemoveStagedSet(const EntrySet& stage)
{
    DetachForRemoval(stage);
    // Afterwards the iterators in the set are dead. ExpireOlderThan still asks for its size, but
    // nothing may look through its elements.
    for (const txiter& it : stage) RemoveEntryUnchecked(it);
}

// Removes one transaction, and with fRecursive also everything that depends on it. Copies of what
// went are appended to the list. RemoveForConnectedBlock uses the form without recursion, because
// the children of a mined transaction remain valid.
void CTxMemPool::RemoveTx(const CTransaction& origTx, std::list<CTransaction>& removed, bool fRecursive)
{
    LockGuard<RecursiveMutex> lock(poolLock);
    EntrySet txToRemove;
    const txiter origit = mapTx.find(origTx.GetHash());
    if (origit != mapTx.end()) {
        txToRemove.insert(origit);
    } else if (fRecursive) {
        // The transaction isn't pooled itself, yet pooled ones may spend its outputs. They are
        // found through the spender map, output by output, and become the starting points of the
        // removal.
        for (uint32_t i = 0; i < origTx.vout.size(); i++) {
            const auto it = mapNextTx.find(COutPoint(origTx.GetHash(), i));
            if (it == mapNextTx.end()) continue;
            const txiter nextit = mapTx.find(it->second.ptx->GetHash());
            POOL_ASSERT(nextit != mapTx.end());
            txToRemove.insert(nextit);
        }
    }
    EntrySet setAllRemoves;
    if (fRecursive) {
        for (const txiter& it : txToRemove) CollectDescendants(it, setAllRemoves);
    } else {
        setAllRemoves.swap(txToRemove);
    }
    // Copied out before the removal destroys the entries.
    for (const txiter& it : setAllRemoves) removed.push_back(it->GetTx());
    RemoveStagedSet(setAllRemoves);
}

void CTxMemPool::RemoveConflictsOf(const CTransaction& tx, std::list<CTransaction>& removed)
{
    LockGuard<RecursiveMutex> lock(poolLock);
    for (const CTxIn& in : tx.vin) {
        const auto it = mapNextTx.find(in.prevout);
        if (it == mapNextTx.end()) continue;
        // A copy is needed: RemoveTx destroys the pooled object behind the pointer, and the hash
        // is read again afterwards.
        const CTransaction txConflict = *it->second.ptx;
        // A transaction is no conflict of itself. If it's still pooled, its own spender records
        // are passed over here.
        if (txConflict != tx) {
            RemoveTx(txConflict, removed, true);
            ForgetTxDeltas(txConflict.GetHash());
        }
    }
}

// Only ever raises the rate. Clearing the flag holds the new value steady until the next block is
// connected, after which GetMinFeeRate lets it decay.
void CTxMemPool::BumpRollingMinFee(const CFeePerKb& rate)
{
    if (double(rate.GetFeePerKb()) > rollingMinFee) {
        rollingMinFee = double(rate.GetFeePerKb());
        blockSeenSinceBump = false;
    }
}

// Lowers the rolling fee as it is read, so the value depends on when it's asked for and how full
// the pool is. Despite being const it stores the decayed rate and the time of the update.
CFeePerKb CTxMemPool::GetMinFeeRate(size_t sizelimit) const
{
    LockGuard<RecursiveMutex> lock(poolLock);
    // No decay before a block has been connected since the last bump. The rate is returned as it
    // is, and a rate of zero means no minimum beyond what other code demands.
    if (!blockSeenSinceBump || rollingMinFee == 0) return CFeePerKb(CAmount(rollingMinFee));
    const int64_t now = GetTime();
    // Recomputed only when more than 10 seconds have passed; calls in between see the stored rate.
    if (now > rollingFeeUpdateTime + 10) {
        double halflife = 43200;
        const size_t usage = GetMemoryUsageUnlocked();
        // The emptier the pool, the faster the fee falls: a half-life of 12 hours, 6 hours below
        // half of the limit and 3 hours below a quarter. A rate of 40000 thus drops to 20000 in
        // 10800 seconds in a nearly empty pool, but needs 43200 seconds in a full one.
        if (usage < sizelimit / 4) {
            halflife = 10800;
        } else if (usage < sizelimit / 2) {
            halflife = 21600;
        }
        rollingMinFee = rollingMinFee / std::pow(2.0, double(now - rollingFeeUpdateTime) / halflife);
        rollingFeeUpdateTime = now;
        // Ends the decay, which would otherwise approach zero without reaching it. With a relay
        // rate of 10000 the rolling fee is dropped once it's below 5000.
        if (rollingMinFee < double(minRelayRate.GetFeePerKb() / 2)) {
            rollingMinFee = 0;
            return CFeePerKb(0);
        }
    }
    // Between half the relay rate and the full one, the relay rate is returned.
    return std::max(CFeePerKb(CAmount(rollingMinFee)), minRelayRate);
}

void CTxMemPool::PrioritiseTransaction(const uint256& hash, const std::string& strHash, double dPriorityDelta, CAmount nFeeDelta)
{
    {
        LockGuard<RecursiveMutex> lock(poolLock);
        // Creates the record if there is none, so a transaction can be prioritised before it
        // arrives. Repeated calls add up.
        std::pair<double, CAmount>& deltas = mapTxDeltas[hash];
        deltas.first += dPriorityDelta;
        deltas.second += nFeeDelta;
        const txiter it = mapTx.find(hash);
        if (it != mapTx.end()) {
            // The entry receives the sum of all changes, while its ancestors receive only the
            // newest one because their totals contain the earlier ones. After changes of 500 and
            // then 200, the entry's delta is set to 700 and each ancestor's total grows by 200.
            const CAmount total = deltas.second;
            mapTx.modify(it, [total](CTxPoolEntry& e) { e.SetFeeDelta(total); });
            EntrySet ancestors;
            std::string dummy;
            const uint64_t nNoLimit = std::numeric_limits<uint64_t>::max();
            CollectAncestors(*it, ancestors, nNoLimit, nNoLimit, nNoLimit, nNoLimit, dummy, false);
            for (const txiter& a : ancestors) {
                mapTx.modify(a, [nFeeDelta](CTxPoolEntry& e) { e.AdjustDescendantState(0, nFeeDelta, 0); });
            }
        }
    }
    WriteDebugLog(FormatToString("PrioritiseTransaction: %s priority += %f, fee += %d\n", strHash, dPriorityDelta,
                                 FormatCoinAmount(nFeeDelta)));
}

// Adds to the values passed in instead of overwriting them; without a record they stay unchanged.
void CTxMemPool::ApplyTxDeltas(const uint256& hash, double& dPriorityDelta, CAmount& nFeeDelta) const
{
    LockGuard<RecursiveMutex> lock(poolLock);
    const auto pos = mapTxDeltas.find(hash);
    if (pos == mapTxDeltas.end()) return;
    dPriorityDelta += pos->second.first;
    nFeeDelta += pos->second.second;
}

void CTxMemPool::ForgetTxDeltas(const uint256& hash)
{
    LockGuard<RecursiveMutex> lock(poolLock);
    mapTxDeltas.erase(hash);
}

// An estimate: a fixed cost per record plus the heap and link costs kept in cachedInnerUsage. An
// entry with one recorded input and no links comes to 336 + 112 + 160 = 608 plus its heap usage.
// The address, app and asset indexes aren't included. Caller holds poolLock.
size_t CTxMemPool::GetMemoryUsageUnlocked() const
{
    return 336 * mapTx.size() + 112 * mapNextTx.size() + 96 * mapTxDeltas.size() + 160 * mapLinks.size() + cachedInnerUsage;
}

size_t CTxMemPool::GetMemoryUsage() const
{
    LockGuard<RecursiveMutex> lock(poolLock);
    return GetMemoryUsageUnlocked();
}

// ---- Upkeep -----------------------------------------------------------------------------------

void CTxMemPool::RemoveForConnectedBlock(const std::vector<CTransaction>& vtx, uint32_t nBlockHeight,
                                         std::list<CTransaction>& conflicts, bool fCurrentEstimate)
{
    LockGuard<RecursiveMutex> lock(poolLock);
    // Full copies, collected before anything is removed: the estimator gets them after the loop,
    // when the pooled originals no longer exist.
    std::vector<CTxPoolEntry> entries;
    for (const CTransaction& tx : vtx) {
        const txiter i = mapTx.find(tx.GetHash());
        if (i != mapTx.end()) entries.push_back(*i);
    }
    for (const CTransaction& tx : vtx) {
        std::list<CTransaction> dummy;
        // Removes the mined transaction alone. It goes before the conflict search, and its list is
        // thrown away so that mined transactions aren't reported as conflicts.
        RemoveTx(tx, dummy, false);
        RemoveConflictsOf(tx, conflicts);
        ForgetTxDeltas(tx.GetHash());
    }
    feeEstimator->OnBlockConnected(nBlockHeight, entries, fCurrentEstimate);
    rollingFeeUpdateTime = GetTime();
    // Allows the minimum fee to start decaying, counted from the time set above and not from the
    // moment of the bump.
    blockSeenSinceBump = true;
}

// Adds to an entry the size, fee and number of descendants that it gained through new links.
// Members of exclude are walked through but not counted, since AddEntryUnchecked entered them in
// their ancestors' totals. Returns false, with the entry unchanged, when more than budget
// descendants would be visited or a descendant has no totals of its own.
bool CTxMemPool::RecomputeDescendantState(txiter it, int budget, std::map<txiter, EntrySet, CompareEntryRefByTxid>& cache,
                                          const std::set<uint256, CompareIdBytes>& exclude)
{
    EntrySet stage(GetMemPoolChildren(it));
    EntrySet all;
    int visits = 0;
    while (!stage.empty()) {
        const txiter c = *stage.begin();
        // A count of 0 marks an entry whose totals were given up by ResetDescendantState; its
        // family was too large to follow, so this one is given up as well.
        if (c->GetCountWithDescendants() == 0) return false;
        all.insert(c);
        stage.erase(stage.begin());
        for (const txiter& d : GetMemPoolChildren(c)) {
            const auto cached = cache.find(d);
            if (cached != cache.end()) {
                // This descendant was handled earlier in the same run, so its collected set is
                // merged in without walking the graph again. It isn't added itself, which loses
                // nothing: only members of exclude get a cached set, and those aren't counted.
                for (const txiter& x : cached->second) {
                    // The insertion must stay first in this condition. It's needed for its effect,
                    // and the tests after it only decide whether the visit counts against the
                    // budget.
                    if (all.insert(x).second && !exclude.count(x->GetTxid()) && !stage.count(x)) ++visits;
                }
            } else if (!all.count(d)) {
                if (stage.insert(d).second && !exclude.count(d->GetTxid())) ++visits;
            }
            if (visits > budget) return false;
        }
    }
    int64_t sizeSum = 0;
    CAmount feeSum = 0;
    int64_t count = 0;
    // Filled only after a walk that stayed within the budget, so a cached set is complete. An
    // entry without countable descendants gets an empty set, which is a valid answer too.
    EntrySet& cached = cache[it];
    for (const txiter& x : all) {
        if (exclude.count(x->GetTxid())) continue;
        sizeSum += int64_t(x->GetTxSize());
        feeSum += x->GetModifiedFee();
        ++count;
        cached.insert(x);
    }
    mapTx.modify(it, [=](CTxPoolEntry& e) { e.AdjustDescendantState(sizeSum, feeSum, count); });
    return true;
}

// Reconnects transactions that came back from disconnected blocks with spenders that were already
// pooled. When those spenders were added their parent was confirmed, so neither the links nor the
// descendant totals exist yet. The hashes are expected with parents before their children.
void CTxMemPool::RelinkAfterReorg(const std::vector<uint256>& vHashesToUpdate)
{
    LockGuard<RecursiveMutex> lock(poolLock);
    std::map<txiter, EntrySet, CompareEntryRefByTxid> cache;
    const std::set<uint256, CompareIdBytes> exclude(vHashesToUpdate.begin(), vHashesToUpdate.end());
    // Going backwards handles children before parents, so a parent can reuse the sets its children
    // have put in the cache.
    for (auto rit = vHashesToUpdate.rbegin(); rit != vHashesToUpdate.rend(); ++rit) {
        const txiter it = mapTx.find(*rit);
        if (it == mapTx.end()) continue;
        EntrySet seen;
        // Spender records are sorted by txid and then by output, so those of one transaction form
        // a single run that starts at output 0.
        for (auto iter = mapNextTx.lower_bound(COutPoint(*rit, 0)); iter != mapNextTx.end() && iter->first.hash == *rit; ++iter) {
            const txiter childIter = mapTx.find(iter->second.ptx->GetHash());
            POOL_ASSERT(childIter != mapTx.end());
            // A child that spends several outputs appears several times but is linked once.
            // Children from the same list were linked when they were added.
            if (seen.insert(childIter).second && !exclude.count(childIter->GetTxid())) {
                LinkChild(it, childIter, true);
                LinkParent(childIter, it, true);
            }
        }
        // With more than 100 descendants to visit, the entry falls back to totals that cover only
        // itself. CheckConsistency recognises this state by its descendant count of 0.
        if (!RecomputeDescendantState(it, 100, cache, exclude)) {
            mapTx.modify(it, [](CTxPoolEntry& e) { e.ResetDescendantState(); });
        }
    }
}

// Drops entries that the new chain tip no longer allows: not final, blocked by a sequence lock, or
// spending an output that is locked or an immature coinbase. Lock values that refer to a block
// outside the active chain are stored afresh along the way.
void CTxMemPool::RemoveInvalidAfterReorg(const CCoinsViewCache& coins, uint32_t nMemPoolHeight, int flags)
{
    LockGuard<RecursiveMutex> lock(poolLock);
    const CBlockIndex* tip = chainActive.Tip();
    const CCoinsViewMemPool poolView(const_cast<CCoinsViewCache*>(&coins), *this);
    std::list<CTransaction> transactionsToRemove;
    for (txiter it = mapTx.begin(); it != mapTx.end(); ++it) {
        const CTransaction& tx = it->GetTx();
        // A working copy: pooled entries can't be changed through the iterator, so refreshed
        // values are written back with modify at the end of the loop.
        CRelativeLockCache lockCache = it->GetLockCache();
        const bool validLockCache = IsLockCacheValid(lockCache);
        bool remove = !IsFinalForNextBlock(tx, tip, flags) || !CheckSequenceLocks(tx, flags, tip, poolView, &lockCache, validLockCache);
        // A shorter chain can lock again what a time-locked output had freed.
        for (size_t i = 0; !remove && i < tx.vin.size(); i++) {
            const COutPoint& prevout = tx.vin[i].prevout;
            // An output of a pooled transaction has no record in the confirmed coins, so this test
            // doesn't apply to it.
            if (mapTx.find(prevout.hash) != mapTx.end()) continue;
            const CCoinsEntry* spent = coins.PeekCoins(prevout.hash);
            remove = spent && spent->IsAvailable(prevout.n) &&
                     IsSpentOutputLocked(*spent, spent->vout[prevout.n], int32_t(nMemPoolHeight));
        }
        if (!remove && it->SpendsCoinbase()) {
            for (const CTxIn& in : tx.vin) {
                if (mapTx.find(in.prevout.hash) != mapTx.end()) continue;
                const CCoinsEntry* spent = coins.PeekCoins(in.prevout.hash);
                if (checkRate != 0) POOL_ASSERT(spent);
                // A coin that can't be found counts against the transaction, just as an immature
                // coinbase does.
                if (!spent || (spent->fCoinbaseTx && !IsMatureCoinbase(spent->nTxHeight, int32_t(nMemPoolHeight)))) {
                    remove = true;
                    break;
                }
            }
        }
        // Only noted here. Removing at once would also erase descendants and could destroy the
        // entry the loop stands on.
        if (remove) transactionsToRemove.push_back(tx);
        if (!validLockCache) mapTx.modify(it, [&lockCache](CTxPoolEntry& e) { e.SetLockCache(lockCache); });
    }
    for (const CTransaction& tx : transactionsToRemove) {
        std::list<CTransaction> removed;
        // A listed transaction may already be gone as the descendant of an earlier one; the call
        // then finds nothing and does no harm.
        RemoveTx(tx, removed, true);
    }
}

// Removes entries that came in before the given time, together with their descendants even when
// those are newer, because a child can't stay without its parent. The result counts both.
int CTxMemPool::ExpireOlderThan(int64_t time)
{
    LockGuard<RecursiveMutex> lock(poolLock);
    const auto& byTime = mapTx.get<ByEntryTime>();
    EntrySet toremove;
    // This index runs from oldest to newest, so the loop ends at the first entry that is young
    // enough; one with exactly the given time stays. The iterator is projected to the main index
    // because the links and sets work with that kind.
    for (auto it = byTime.begin(); it != byTime.end() && it->GetTime() < time; ++it) toremove.insert(mapTx.project<0>(it));
    EntrySet stage;
    for (const txiter& removeit : toremove) CollectDescendants(removeit, stage);
    RemoveStagedSet(stage);
    return int(stage.size());
}

// Evicts the worst package, again and again, until the estimated memory use fits. With a list
// passed in, it also reports the txids of inputs that no pooled transaction is or spends any more,
// so that their coins can leave a cache. A txid may appear there more than once.
void CTxMemPool::TrimToMemoryLimit(size_t sizelimit, std::vector<uint256>* pvNoSpendsRemaining)
{
    LockGuard<RecursiveMutex> lock(poolLock);
    unsigned int nTxnRemoved = 0;
    CFeePerKb maxFeeRateRemoved(0);
    while (!mapTx.empty() && GetMemoryUsageUnlocked() > sizelimit) {
        const auto it = mapTx.get<ByDescendantScore>().begin();
        CFeePerKb removed(it->GetModFeesWithDescendants(), size_t(it->GetSizeWithDescendants()));
        // The new floor lies one relay rate above what was evicted, so a newcomer has to pay more
        // than the package it displaces. A package of 1000 bytes paying 20000 with a relay rate of
        // 10000 raises the floor to 30000.
        removed = CFeePerKb(removed.GetFeePerKb() + minRelayRate.GetFeePerKb());
        BumpRollingMinFee(removed);
        maxFeeRateRemoved = std::max(maxFeeRateRemoved, removed);

        EntrySet stage;
        CollectDescendants(mapTx.project<0>(it), stage);
        nTxnRemoved += stage.size();
        std::vector<CTransaction> txn;
        if (pvNoSpendsRemaining) {
            // Copies, since the inputs are examined after the removal, when the staged iterators
            // are no longer usable.
            txn.reserve(stage.size());
            for (const txiter& iter : stage) txn.push_back(iter->GetTx());
        }
        RemoveStagedSet(stage);
        if (pvNoSpendsRemaining) {
            for (const CTransaction& tx : txn) {
                for (const CTxIn& in : tx.vin) {
                    if (HasTransaction(in.prevout.hash)) continue;
                    // The first spender record at or after output 0 decides it: if it belongs to
                    // another txid or there is none, nobody in the pool spends this transaction.
                    const auto iter = mapNextTx.lower_bound(COutPoint(in.prevout.hash, 0));
                    if (iter == mapNextTx.end() || iter->first.hash != in.prevout.hash) pvNoSpendsRemaining->push_back(in.prevout.hash);
                }
            }
        }
    }
    if (CFeePerKb(0) < maxFeeRateRemoved) {
        LogPrintCategory(LOG_MEMPOOL, "Removed %u txn, rolling minimum fee bumped to %s\n", nTxnRemoved, maxFeeRateRemoved.ToString());
    }
}

// Recomputes what the pool keeps incrementally and asserts that both agree. Since it walks the
// whole pool and checks the inputs of each transaction, it runs only in a random share of calls,
// set by SetCheckRate.
void CTxMemPool::CheckConsistency(const CCoinsViewCache& coins, int32_t nSpendHeight) const
{
    {
        LockGuard<RecursiveMutex> lock(poolLock);
        if (checkRate == 0) return;
        if (NextGlobalMwcRandom() >= checkRate) return;
    }
    // A scratch layer over the given coins. Pooled transactions are applied to it so that children
    // find their parents' outputs, and the caller's view isn't changed.
    CCoinsViewCache mempoolDuplicate(const_cast<CCoinsViewCache*>(&coins));

    LockGuard<RecursiveMutex> lock(poolLock);
    LogPrintCategory(LOG_MEMPOOL, "Checking mempool with %u transactions and %u inputs\n", mapTx.size(), mapNextTx.size());

    uint64_t checkTotal = 0;
    uint64_t innerUsage = 0;
    std::deque<txiter> waitingOnDependants;
    for (txiter it = mapTx.begin(); it != mapTx.end(); ++it) {
        checkTotal += it->GetTxSize();
        innerUsage += it->GetHeapUsage();
        const CTransaction& tx = it->GetTx();
        const auto linksiter = mapLinks.find(it);
        POOL_ASSERT(linksiter != mapLinks.end());
        const CPoolLinks& links = linksiter->second;
        innerUsage += 64 * (links.parents.size() + links.children.size());
        bool fDependsWait = false;
        EntrySet setParentCheck;
        for (uint32_t i = 0; i < tx.vin.size(); i++) {
            const CTxIn& txin = tx.vin[i];
            const txiter it2 = mapTx.find(txin.prevout.hash);
            if (it2 != mapTx.end()) {
                const CTransaction& tx2 = it2->GetTx();
                POOL_ASSERT(tx2.vout.size() > txin.prevout.n && !tx2.vout[txin.prevout.n].IsNull());
                // This input is created inside the pool, so the transaction can't be checked until
                // its parent has been applied to the scratch coins.
                fDependsWait = true;
                setParentCheck.insert(it2);
            } else {
                const CCoinsEntry* coinsEntry = coins.PeekCoins(txin.prevout.hash);
                POOL_ASSERT(coinsEntry && coinsEntry->IsAvailable(txin.prevout.n));
                if (IsUnrecordedClaimInput(txin, coinsEntry->vout[txin.prevout.n])) {
                    const auto spender = mapNextTx.find(txin.prevout);
                    // A spender record may exist for a claimed output, but it has to belong to
                    // another transaction. This mirrors the inputs that AddEntryUnchecked skips.
                    POOL_ASSERT(spender == mapNextTx.end() || spender->second.ptx != &tx);
                    continue;
                }
            }
            const auto it3 = mapNextTx.find(txin.prevout);
            POOL_ASSERT(it3 != mapNextTx.end());
            POOL_ASSERT(it3->second.ptx == &tx);
            POOL_ASSERT(it3->second.n == i);
        }
        // The stored links must be exactly the parents derived from the inputs. The children get
        // the same test below, derived from the spender map.
        POOL_ASSERT(setParentCheck == GetMemPoolParents(it));
        EntrySet setChildrenCheck;
        uint64_t childSizes = 0;
        for (auto iter = mapNextTx.lower_bound(COutPoint(it->GetTxid(), 0));
             iter != mapNextTx.end() && iter->first.hash == it->GetTxid(); ++iter) {
            const txiter childit = mapTx.find(iter->second.ptx->GetHash());
            POOL_ASSERT(childit != mapTx.end());
            if (setChildrenCheck.insert(childit).second) childSizes += childit->GetTxSize();
        }
        POOL_ASSERT(setChildrenCheck == GetMemPoolChildren(it));
        if (it->GetCountWithDescendants() != 0) {
            // Only a lower bound, because childSizes covers direct children while the stored total
            // includes deeper generations as well.
            POOL_ASSERT(it->GetSizeWithDescendants() >= childSizes + it->GetTxSize());
        } else {
            POOL_ASSERT(it->GetSizeWithDescendants() == it->GetTxSize());
            POOL_ASSERT(it->GetModFeesWithDescendants() == it->GetModifiedFee());
        }
        if (fDependsWait) {
            waitingOnDependants.push_back(it);
        } else {
            CValidationState state;
            POOL_ASSERT(CheckInputs(tx, state, mempoolDuplicate, nSpendHeight, false, 0, false, NULL));
            ApplyTransactionToCoins(tx, state, mempoolDuplicate, 1000000);
        }
    }
    unsigned int stepsSinceLastRemove = 0;
    // Works as a queue: a transaction whose inputs aren't there yet goes to the back and is tried
    // again after others have been applied.
    while (!waitingOnDependants.empty()) {
        const txiter entry = waitingOnDependants.front();
        waitingOnDependants.pop_front();
        CValidationState state;
        if (!mempoolDuplicate.HasAllInputs(entry->GetTx())) {
            waitingOnDependants.push_back(entry);
            stepsSinceLastRemove++;
            // Fails once a full round has brought no progress. With three transactions waiting,
            // the third miss in a row trips it, as no further parent can turn up.
            POOL_ASSERT(stepsSinceLastRemove < waitingOnDependants.size());
        } else {
            POOL_ASSERT(CheckInputs(entry->GetTx(), state, mempoolDuplicate, nSpendHeight, false, 0, false, NULL));
            ApplyTransactionToCoins(entry->GetTx(), state, mempoolDuplicate, 1000000);
            stepsSinceLastRemove = 0;
        }
    }
    // The opposite direction: each spender record must lead to a pooled entry, to the very object
    // stored there and to the input that names this outpoint.
    for (auto it = mapNextTx.cbegin(); it != mapNextTx.cend(); ++it) {
        const uint256& hash = it->second.ptx->GetHash();
        const txiter it2 = mapTx.find(hash);
        POOL_ASSERT(it2 != mapTx.end());
        const CTransaction& tx = it2->GetTx();
        POOL_ASSERT(&tx == it->second.ptx);
        POOL_ASSERT(tx.vin.size() > it->second.n);
        POOL_ASSERT(it->first == it->second.ptx->vin[it->second.n].prevout);
    }
    POOL_ASSERT(totalTxSize == checkTotal);
    POOL_ASSERT(innerUsage == cachedInnerUsage);
}

// Expires by age first, so old entries don't count when the size limit is enforced. Coins that
// were loaded only for evicted transactions are then dropped from the chain state cache, if there
// is one.
void TrimPoolToLimits(CTxMemPool& pool, size_t nLimitBytes, int64_t nAgeSeconds)
{
    const int expired = pool.ExpireOlderThan(GetTime() - nAgeSeconds);
    if (expired != 0) LogPrintCategory(LOG_MEMPOOL, "Expired %i transactions from the memory pool\n", expired);
    std::vector<uint256> vNoSpendsRemaining;
    pool.TrimToMemoryLimit(nLimitBytes, &vNoSpendsRemaining);
    if (g_pChainStateCache) {
        for (const uint256& removed : vNoSpendsRemaining) g_pChainStateCache->RemoveFromCache(removed);
    }
}

// ---- Queries ----------------------------------------------------------------------------------

bool CTxMemPool::HasTransaction(const uint256& hash) const
{
    LockGuard<RecursiveMutex> lock(poolLock);
    return mapTx.count(hash) != 0;
}

// True when no input refers to a pooled transaction. Claims count as well, because the test looks
// at the txid of the input and not at the links.
bool CTxMemPool::HasNoPoolInputs(const CTransaction& tx) const
{
    for (const CTxIn& in : tx.vin) {
        if (HasTransaction(in.prevout.hash)) return false;
    }
    return true;
}

bool CTxMemPool::GetTxByHash(const uint256& hash, CTransaction& out) const
{
    LockGuard<RecursiveMutex> lock(poolLock);
    const txiter i = mapTx.find(hash);
    if (i == mapTx.end()) return false;
    out = i->GetTx();
    return true;
}

void CTxMemPool::ListTxHashes(std::vector<uint256>& vtxid) const
{
    LockGuard<RecursiveMutex> lock(poolLock);
    vtxid.clear();
    vtxid.reserve(mapTx.size());
    for (const CTxPoolEntry& e : mapTx) vtxid.push_back(e.GetTxid());
}

// Marks the outputs that pooled transactions already spend. A candy output that is merely claimed
// has no spender record for the claim, so the claim doesn't use it up.
void CTxMemPool::PruneSpentOutputs(const uint256& hash, CCoinsEntry& coins) const
{
    LockGuard<RecursiveMutex> lock(poolLock);
    for (auto it = mapNextTx.lower_bound(COutPoint(hash, 0)); it != mapNextTx.end() && it->first.hash == hash; ++it) {
        coins.SpendOutput(it->first.n);
    }
}

// Appends pointers into the pooled entries, so the caller has to keep those entries from being
// removed, by holding poolLock, for as long as it uses them. An unknown txid adds nothing.
void CTxMemPool::CollectAncestorTransactions(const uint256& hash, std::vector<const CTransaction*>& ancestors) const
{
    LockGuard<RecursiveMutex> lock(poolLock);
    const txiter it = mapTx.find(hash);
    if (it == mapTx.end()) return;
    EntrySet set;
    std::string dummy;
    const uint64_t nNoLimit = std::numeric_limits<uint64_t>::max();
    CollectAncestors(*it, set, nNoLimit, nNoLimit, nNoLimit, nNoLimit, dummy, false);
    for (const txiter& a : set) ancestors.push_back(&a->GetTx());
}

CFeePerKb CTxMemPool::PoolMinFeeForLimit() const
{
    // Megabytes here are 1000000 bytes. A setting of 300 gives a limit of 300000000, with faster
    // fee decay below 150000000 and 75000000 bytes of usage.
    return GetMinFeeRate(size_t(GetSettings().nMaxSizeMB) * 1000000);
}

void CTxMemPool::SetSettings(const CMempoolSettings& newSettings)
{
    LockGuard<RecursiveMutex> lock(poolLock);
    settings = newSettings;
}

CMempoolSettings CTxMemPool::GetSettings() const
{
    LockGuard<RecursiveMutex> lock(poolLock);
    return settings;
}

CFeePerKb CTxMemPool::FeeEstimate(int nBlocks) const
{
    LockGuard<RecursiveMutex> lock(poolLock);
    return feeEstimator->FeeForTarget(nBlocks);
}

CFeePerKb CTxMemPool::SmartFeeEstimate(int nBlocks, int* answerFoundAtBlocks) const
{
    LockGuard<RecursiveMutex> lock(poolLock);
    // PoolMinFeeForLimit takes poolLock again, which works because the lock is recursive. Reading
    // the minimum can also make the rolling fee decay.
    return feeEstimator->SmartFeeForTarget(nBlocks, answerFoundAtBlocks, PoolMinFeeForLimit());
}

double CTxMemPool::PriorityEstimate(int nBlocks) const
{
    LockGuard<RecursiveMutex> lock(poolLock);
    return feeEstimator->PriorityForTarget(nBlocks);
}

double CTxMemPool::SmartPriorityEstimate(int nBlocks, int* answerFoundAtBlocks) const
{
    LockGuard<RecursiveMutex> lock(poolLock);
    return feeEstimator->SmartPriorityForTarget(nBlocks, answerFoundAtBlocks, PoolMinFeeForLimit());
}

namespace {
// Written at the head of the estimates file as the lowest client version able to read it.
// ReadFeeEstimates rejects a file that asks for a version above its own.
constexpr int FEE_FILE_VERSION_NEEDED = 120000;
} // namespace

bool CTxMemPool::WriteFeeEstimates(CDataStream& out) const
{
    // A failed write is logged and reported as false, not thrown on: the estimates are a
    // convenience and can be gathered anew.
    try {
        LockGuard<RecursiveMutex> lock(poolLock);
        out << int32_t(FEE_FILE_VERSION_NEEDED) << int32_t(NODE_CLIENT_VERSION);
        feeEstimator->WriteToFile(out);
    } catch (const std::exception&) {
        WriteDebugLog("CTxMemPool::WriteFeeEstimates(): unable to write policy estimator data (non-fatal)\n");
        return false;
    }
    return true;
}

bool CTxMemPool::ReadFeeEstimates(CAutoFile& filein)
{
    // Declared outside the try block so that the handler can tell how far the reading got.
    bool fFeeRatesRead = false;
    try {
        int32_t nVersionRequired, nVersionThatWrote;
        filein >> nVersionRequired >> nVersionThatWrote;
        // Tested before any estimator data is read, so a file from a newer format leaves the
        // current estimates untouched.
        if (nVersionRequired > NODE_CLIENT_VERSION) {
            return LogError("CTxMemPool::ReadFeeEstimates(): up-version (%d) fee estimate file", nVersionRequired);
        }
        LockGuard<RecursiveMutex> lock(poolLock);
        feeEstimator->ReadFromFile(filein, fFeeRatesRead);
    } catch (const std::exception&) {
        // The fee-rate part, once read whole, stays in use: say so, or the log denies what the node does.
        WriteDebugLog(fFeeRatesRead ? "CTxMemPool::ReadFeeEstimates(): the fee rate estimates were loaded; the priority "
                                      "estimates after them could not be read and start empty (non-fatal)\n"
                                    : "CTxMemPool::ReadFeeEstimates(): unable to read policy estimator data (non-fatal)\n");
        return false;
    }
    return true;
}

// ---- Coins view over the pool -----------------------------------------------------------------

bool CCoinsViewMemPool::ReadCoins(const uint256& txid, CCoinsEntry& coins) const
{
    // A pooled transaction wins over a partly spent record of the same id in the base.
    CTransaction tx;
    if (pool.GetTxByHash(txid, tx)) {
        // The record gets a placeholder height in place of a block height. It holds the outputs as
        // created; those that other pooled transactions spend still look available until
        // PruneSpentOutputs is applied.
        coins.FromTransaction(tx, MEMPOOL_COINS_HEIGHT);
        return true;
    }
    // A base record with nothing left to spend is treated as missing.
    return base->ReadCoins(txid, coins) && !coins.IsFullySpent();
}

bool CCoinsViewMemPool::HasCoins(const uint256& txid) const { return pool.HasTransaction(txid) || base->HasCoins(txid); }

// ---- Fork and address indexes -----------------------------------------------------------------

bool CTxMemPool::DecodeCountingOutput(const CTxOut& out, CPoolPayload& payload, std::string* pAddress) const
{
    // Shared entry point of the index builders. It fails without a decoder, for outputs the
    // decoder rejects and, when an address is asked for, for outputs without a destination.
    // Callers that pass null don't need a destination.
    const CPoolPayloadDecoder* decoder = g_poolPayloadDecoder.Get();
    if (!decoder || !decoder->Decode(out, payload)) return false;
    if (pAddress && !GetTxOutAddress(out, pAddress)) return false;
    return true;
}

// Records how the transaction changes the balance of each address it touches. Spending 500 from an
// address and returning 300 to it gives two records, -500 and 300, which sum to -200. The view
// must be able to supply the outputs being spent.
void CTxMemPool::AddAddressDeltas(const CTxPoolEntry& entry, const CCoinsViewCache& view)
{
    LockGuard<RecursiveMutex> lock(poolLock);
    const CTransaction& tx = entry.GetTx();
    const uint256& txid = tx.GetHash();
    std::vector<CPoolAddressDeltaKey> inserted;
    for (uint32_t j = 0; j < tx.vin.size(); j++) {
        const CTxIn& in = tx.vin[j];
        const CTxOut& prev = view.GetPrevOutput(in);
        // Asset outputs are left out on both sides, so the sums cover plain coins only.
        if (IsAssetTxOut(prev)) continue;
        CPoolAddressDeltaKey key;
        if (!ClassifyAddressScript(prev.scriptPubKey, key.type, key.hash)) continue;
        // The key names the spending transaction and its input number; the output being spent is
        // kept in the value.
        key.txid = txid;
        key.index = j;
        key.spending = 1;
        CPoolAddressDelta delta;
        delta.time = entry.GetTime();
        delta.amount = -prev.nValue;
        delta.prevTxid = in.prevout.hash;
        delta.prevIndex = in.prevout.n;
        InsertIfAbsent(mapAddressDeltas, key, delta);
        inserted.push_back(key);
    }
    for (uint32_t k = 0; k < tx.vout.size(); k++) {
        const CTxOut& out = tx.vout[k];
        if (IsAssetTxOut(out)) continue;
        CPoolAddressDeltaKey key;
        if (!ClassifyAddressScript(out.scriptPubKey, key.type, key.hash)) continue;
        key.txid = txid;
        key.index = k;
        key.spending = 0;
        CPoolAddressDelta delta;
        delta.time = entry.GetTime();
        delta.amount = out.nValue;
        InsertIfAbsent(mapAddressDeltas, key, delta);
        inserted.push_back(key);
    }
    // Stored even when empty, which costs a record but makes no difference to the removal.
    mapAddressDeltasByTx[txid] = inserted;
}

// Lets a spent output be traced to the transaction and input that spend it. A height of -1 shows
// that the spend isn't in a block. Unlike the address records, asset outputs are included.
void CTxMemPool::AddSpentOutputs(const CTxPoolEntry& entry, const CCoinsViewCache& view)
{
    LockGuard<RecursiveMutex> lock(poolLock);
    const CTransaction& tx = entry.GetTx();
    std::vector<CSpentOutputKey> inserted;
    for (uint32_t j = 0; j < tx.vin.size(); j++) {
        const CTxIn& in = tx.vin[j];
        const CTxOut& prev = view.GetPrevOutput(in);
        CSpentOutputValue value;
        value.txid = tx.GetHash();
        value.inputIndex = int32_t(j);
        value.blockHeight = -1;
        value.amount = prev.nValue;
        if (!ClassifyAddressScript(prev.scriptPubKey, value.addressType, value.addressHash)) {
            // Scripts without a recognised address are still recorded, with type 0 and a cleared
            // hash, so that the spend can be found by its outpoint.
            value.addressType = 0;
            value.addressHash = blob160();
        }
        const CSpentOutputKey key(in.prevout.hash, in.prevout.n);
        InsertIfAbsent(mapSpentOutputs, key, value);
        inserted.push_back(key);
    }
    mapSpentOutputsByTx[tx.GetHash()] = inserted;
}

void CTxMemPool::AddAppRegistrations(const CTxPoolEntry& entry, const CCoinsViewCache&)
{
    LockGuard<RecursiveMutex> lock(poolLock);
    const CTransaction& tx = entry.GetTx();
    std::vector<uint256> ids;
    std::vector<std::string> names;
    for (const CTxOut& out : tx.vout) {
        CPoolPayload payload;
        std::string address;
        // The command is looked at only after decoding has succeeded; on failure the payload holds
        // nothing usable. Command 100 registers an app.
        if (!DecodeCountingOutput(out, payload, &address) || payload.nCommand != 100) continue;
        InsertIfAbsent(mapAppId_AppInfo, payload.appId, CAppId_AppInfo_IndexValue(address, payload.appData, 0));
        const std::string lower = LowerName(payload.appData.appName);
        InsertIfAbsent(mapAppName_AppId, lower, payload.appId);
        ids.push_back(payload.appId);
        names.push_back(lower);
    }
    // The two lists belong to separate indexes, and RemoveAppRegistrations takes each of them back
    // on its own.
    if (!ids.empty()) mapAppId_AppInfoByTx[tx.GetHash()] = ids;
    if (!names.empty()) mapAppName_AppIdByTx[tx.GetHash()] = names;
}

void CTxMemPool::AddAppTxs(const CTxPoolEntry& entry, const CCoinsViewCache&)
{
    LockGuard<RecursiveMutex> lock(poolLock);
    const CTransaction& tx = entry.GetTx();
    std::vector<CAppTx_IndexKey> keys;
    for (uint32_t k = 0; k < tx.vout.size(); k++) {
        CPoolPayload payload;
        std::string address;
        if (!DecodeCountingOutput(tx.vout[k], payload, &address)) continue;
        if (payload.nCommand < 100 || payload.nCommand > 103) continue;
        // Maps the app commands 100 to 103 onto the classes 4 to 7, so 102 becomes 6. The range
        // test above keeps the subtraction from going below zero.
        const uint8_t txClass = uint8_t(4 + (payload.nCommand - 100));
        const CAppTx_IndexKey key(payload.appId, address, txClass, COutPoint(tx.GetHash(), k));
        InsertIfAbsent(mapAppTx, key, -1);
        keys.push_back(key);
    }
    if (!keys.empty()) mapAppTxByTx[tx.GetHash()] = keys;
}

void CTxMemPool::AddAuths(const CTxPoolEntry& entry, const CCoinsViewCache&)
{
    LockGuard<RecursiveMutex> lock(poolLock);
    const CTransaction& tx = entry.GetTx();
    std::vector<CAuth_IndexKey> keys;
    for (const CTxOut& out : tx.vout) {
        CPoolPayload payload;
        // The user comes from the body: the output needs no destination of its own.
        if (!DecodeCountingOutput(out, payload, nullptr)) continue;
        // Of the app commands only 101 and 102 carry an authority for a user.
        if (payload.nCommand != 101 && payload.nCommand != 102) continue;
        const CAuth_IndexKey key(payload.appId, payload.authUser, payload.nAuth);
        InsertIfAbsent(mapAuth, key, -1);
        keys.push_back(key);
    }
    if (!keys.empty()) mapAuthByTx[tx.GetHash()] = keys;
}

void CTxMemPool::AddAssetIssues(const CTxPoolEntry& entry, const CCoinsViewCache&)
{
    LockGuard<RecursiveMutex> lock(poolLock);
    const CTransaction& tx = entry.GetTx();
    std::vector<uint256> ids;
    std::vector<std::string> shortNames, names;
    for (const CTxOut& out : tx.vout) {
        CPoolPayload payload;
        std::string address;
        if (!DecodeCountingOutput(out, payload, &address) || payload.nCommand != 200) continue;
        // Command 200 issues an asset. It's entered under its id and under both of its names, and
        // each of the three indexes gets its own list for the later removal.
        InsertIfAbsent(mapAssetId_AssetInfo, payload.assetId, CAssetId_AssetInfo_IndexValue(address, payload.assetData, -1));
        const std::string lowerShort = LowerName(payload.assetData.shortName);
        const std::string lowerName = LowerName(payload.assetData.assetName);
        InsertIfAbsent(mapShortName_AssetId, lowerShort, payload.assetId);
        InsertIfAbsent(mapAssetName_AssetId, lowerName, payload.assetId);
        ids.push_back(payload.assetId);
        shortNames.push_back(lowerShort);
        names.push_back(lowerName);
    }
    if (!ids.empty()) mapAssetId_AssetInfoByTx[tx.GetHash()] = ids;
    if (!shortNames.empty()) mapShortName_AssetIdByTx[tx.GetHash()] = shortNames;
    if (!names.empty()) mapAssetName_AssetIdByTx[tx.GetHash()] = names;
}

void CTxMemPool::AddAssetTxs(const CTxPoolEntry& entry, const CCoinsViewCache&)
{
    LockGuard<RecursiveMutex> lock(poolLock);
    const CTransaction& tx = entry.GetTx();
    std::vector<CAssetTx_IndexKey> keys;
    for (uint32_t k = 0; k < tx.vout.size(); k++) {
        const CTxOut& out = tx.vout[k];
        CPoolPayload payload;
        std::string address;
        if (!DecodeCountingOutput(out, payload, &address)) continue;
        uint8_t txClass;
        // Translates the command into the class stored in the key. Queries filter by this class,
        // and CountPutCandyTx relies on 8 for command 205.
        switch (payload.nCommand) {
        case 200: txClass = 4; break;
        case 201: txClass = 5; break;
        // A transfer with an unlock height gets class 3 instead of 7, which allows filter 2 to
        // leave it out.
        case 202: txClass = out.nUnlockedHeight > 0 ? 3 : 7; break;
        case 203: txClass = 6; break;
        case 205: txClass = 8; break;
        case 206: txClass = 9; break;
        // Continues the enclosing loop, not the switch: other commands produce no key, and txClass
        // is set whenever the code below is reached.
        default: continue;
        }
        const CAssetTx_IndexKey key(payload.assetId, address, txClass, COutPoint(tx.GetHash(), k));
        InsertIfAbsent(mapAssetTx, key, -1);
        keys.push_back(key);
    }
    if (!keys.empty()) mapAssetTxByTx[tx.GetHash()] = keys;
}

namespace {
/** The (claim output, candy input) pairs of a transaction, in output then input order. */
template <typename Visit>
void ForEachCandyClaim(const CTransaction& tx, const CCoinsViewCache& view, const std::string& candyAddress,
                       const std::function<bool(const CTxOut&, CPoolPayload&, std::string*)>& decode, Visit visit)
{
    // Each claim output, command 206, is paired with each input whose previous output pays the
    // candy address. Two claim outputs and one candy input give two visits. The asset and amount
    // come from the claim output, the outpoint from the input.
    for (const CTxOut& out : tx.vout) {
        CPoolPayload payload;
        std::string address;
        if (!decode(out, payload, &address) || payload.nCommand != 206) continue;
        for (const CTxIn& in : tx.vin) {
            std::string prevAddress;
            if (GetTxOutAddress(view.GetPrevOutput(in), &prevAddress) && prevAddress == candyAddress) visit(payload, in, address);
        }
    }
}
} // namespace

void CTxMemPool::AddGetCandies(const CTxPoolEntry& entry, const CCoinsViewCache& view)
{
    LockGuard<RecursiveMutex> lock(poolLock);
    const CPoolPayloadDecoder* decoder = g_poolPayloadDecoder.Get();
    if (!decoder) return;
    std::vector<CGetCandy_IndexKey> keys;
    const auto decode = [this](const CTxOut& out, CPoolPayload& p, std::string* a) { return DecodeCountingOutput(out, p, a); };
    ForEachCandyClaim(entry.GetTx(), view, decoder->CandyAddress(), decode,
                      [&](const CPoolPayload& payload, const CTxIn& in, const std::string& address) {
                          poolLock.AssertHeld(); // called within this function's hold
                          // The key holds the claimer's address, so each address has its own
                          // record per candy output. A second claim with the same key leaves the
                          // first amount in place, whereas AddGetCandyCounts adds both.
                          const CGetCandy_IndexKey key(payload.assetId, in.prevout, address);
                          CGetCandy_IndexValue value;
                          value.nAmount = payload.candyAmount;
                          InsertIfAbsent(mapGetCandy, key, value);
                          keys.push_back(key);
                      });
    if (!keys.empty()) mapGetCandyByTx[entry.GetTxid()] = keys;
}

void CTxMemPool::AddGetCandyCounts(const CTxPoolEntry& entry, const CCoinsViewCache& view)
{
    LockGuard<RecursiveMutex> lock(poolLock);
    const CPoolPayloadDecoder* decoder = g_poolPayloadDecoder.Get();
    if (!decoder) return;
    std::vector<std::pair<CGetCandyCount_IndexKey, CAmount>> added;
    const auto decode = [this](const CTxOut& out, CPoolPayload& p, std::string* a) { return DecodeCountingOutput(out, p, a); };
    ForEachCandyClaim(entry.GetTx(), view, decoder->CandyAddress(), decode,
                      [&](const CPoolPayload& payload, const CTxIn& in, const std::string&) {
                          poolLock.AssertHeld(); // called within this function's hold
                          const CGetCandyCount_IndexKey key(payload.assetId, in.prevout);
                          // Starts from zero when the candy output has no claims yet. The total is
                          // shared by all pooled claims on that output.
                          CAmount& total = mapGetCandyCount[key];
                          total += payload.candyAmount;
                          // Each contribution is noted separately so that removal can subtract
                          // exactly what this transaction added.
                          added.emplace_back(key, payload.candyAmount);
                          LogPrintCategory("asset", "check-getcandy:mempool_add_get_candy:%s,%s,currAmount:%d,totalAmount:%d\n",
                                           payload.assetId.ToString(), in.prevout.ToString(), payload.candyAmount, total);
                      });
    if (!added.empty()) mapGetCandyCountByTx[entry.GetTxid()] = added;
}

void CTxMemPool::RemoveAddressDeltas(const uint256& txid)
{
    LockGuard<RecursiveMutex> lock(poolLock);
    RemoveListedKeys(mapAddressDeltas, mapAddressDeltasByTx, txid);
}

void CTxMemPool::RemoveSpentOutputs(const uint256& txid)
{
    LockGuard<RecursiveMutex> lock(poolLock);
    RemoveListedKeys(mapSpentOutputs, mapSpentOutputsByTx, txid);
}

// The id and name indexes have separate lists because their keys differ; both must be cleared or a
// name would go on pointing to an app that has left the pool.
void CTxMemPool::RemoveAppRegistrations(const uint256& txid)
{
    LockGuard<RecursiveMutex> lock(poolLock);
    RemoveListedKeys(mapAppId_AppInfo, mapAppId_AppInfoByTx, txid);
    RemoveListedKeys(mapAppName_AppId, mapAppName_AppIdByTx, txid);
}

void CTxMemPool::RemoveAppTxs(const uint256& txid)
{
    LockGuard<RecursiveMutex> lock(poolLock);
    RemoveListedKeys(mapAppTx, mapAppTxByTx, txid);
}

void CTxMemPool::RemoveAuths(const uint256& txid)
{
    LockGuard<RecursiveMutex> lock(poolLock);
    RemoveListedKeys(mapAuth, mapAuthByTx, txid);
}

void CTxMemPool::RemoveAssetIssues(const uint256& txid)
{
    LockGuard<RecursiveMutex> lock(poolLock);
    RemoveListedKeys(mapAssetId_AssetInfo, mapAssetId_AssetInfoByTx, txid);
    RemoveListedKeys(mapShortName_AssetId, mapShortName_AssetIdByTx, txid);
    RemoveListedKeys(mapAssetName_AssetId, mapAssetName_AssetIdByTx, txid);
}

void CTxMemPool::RemoveAssetTxs(const uint256& txid)
{
    LockGuard<RecursiveMutex> lock(poolLock);
    RemoveListedKeys(mapAssetTx, mapAssetTxByTx, txid);
}

void CTxMemPool::RemoveGetCandies(const uint256& txid)
{
    LockGuard<RecursiveMutex> lock(poolLock);
    RemoveListedKeys(mapGetCandy, mapGetCandyByTx, txid);
}

// Can't erase by key as the other indexes do, because several transactions share one total. With
// claims of 30 and 20 the total is 50; removing the first leaves 20 for the second.
void CTxMemPool::RemoveGetCandyCounts(const uint256& txid)
{
    LockGuard<RecursiveMutex> lock(poolLock);
    const auto it = mapGetCandyCountByTx.find(txid);
    if (it == mapGetCandyCountByTx.end()) return;
    for (const auto& added : it->second) {
        const auto pos = mapGetCandyCount.find(added.first);
        if (pos == mapGetCandyCount.end()) continue;
        pos->second -= added.second;
        LogPrintCategory("asset", "check-getcandy:mempool_remove_candy:%s,%s,currAmount:%d,totalAmount:%d\n",
                         added.first.assetId.ToString(), added.first.candyOut.ToString(), added.second, pos->second);
        // Drops an exhausted total, so FindCandyClaimedTotal reports that there are no claims
        // instead of a claimed amount of 0.
        if (pos->second == 0) mapGetCandyCount.erase(pos);
    }
    mapGetCandyCountByTx.erase(it);
}

// ---- Fork and address index queries ----

bool CTxMemPool::FindAddressDeltas(const std::vector<std::pair<blob160, int32_t>>& addresses,
                                   std::vector<std::pair<CPoolAddressDeltaKey, CPoolAddressDelta>>& results) const
{
    LockGuard<RecursiveMutex> lock(poolLock);
    for (const auto& address : addresses) {
        // Only type and hash are filled in. The search starts at the address's first record
        // provided the other fields have their lowest values by default.
        CPoolAddressDeltaKey start;
        start.type = address.second;
        start.hash = address.first;
        for (auto it = mapAddressDeltas.lower_bound(start);
             it != mapAddressDeltas.end() && it->first.type == address.second && it->first.hash == address.first; ++it) {
            results.push_back(*it);
        }
    }
    // Returned even when nothing was found; look at the results to tell. They are appended,
    // address after address, in the order asked for.
    return true;
}

bool CTxMemPool::FindSpentOutput(const CSpentOutputKey& key, CSpentOutputValue& value) const
{
    LockGuard<RecursiveMutex> lock(poolLock);
    const auto it = mapSpentOutputs.find(key);
    if (it == mapSpentOutputs.end()) return false;
    value = it->second;
    return true;
}

// Reads through the whole index, so the cost grows with all pooled authorities and not just those
// of the user. Matches are appended to the list and the result tests that list, so pass it in
// empty if the answer is to reflect this search alone. The other list queries below work the same
// way.
bool CTxMemPool::FindAuths(const uint256& appId, const std::string& userAddress, std::vector<uint32_t>& auths) const
{
    LockGuard<RecursiveMutex> lock(poolLock);
    for (const auto& item : mapAuth) {
        if (item.first.appId == appId && item.first.userAddress == userAddress) auths.push_back(item.first.nAuth);
    }
    return !auths.empty();
}

bool CTxMemPool::FindAppTxsByAppId(const uint256& appId, std::vector<COutPoint>& outs) const
{
    LockGuard<RecursiveMutex> lock(poolLock);
    for (const auto& item : mapAppTx) {
        if (item.first.id == appId) outs.push_back(item.first.out);
    }
    return !outs.empty();
}

bool CTxMemPool::FindAppTxsByAddress(const uint256& appId, const std::string& address, std::vector<COutPoint>& outs) const
{
    LockGuard<RecursiveMutex> lock(poolLock);
    for (const auto& item : mapAppTx) {
        if (item.first.id == appId && item.first.address == address) outs.push_back(item.first.out);
    }
    return !outs.empty();
}

bool CTxMemPool::FindAppIds(std::vector<uint256>& ids) const
{
    LockGuard<RecursiveMutex> lock(poolLock);
    for (const auto& item : mapAppId_AppInfo) ids.push_back(item.first);
    return !ids.empty();
}

// Searches the app transactions, not only the registrations, so an address is found for any of the
// four app commands. An id appears once per matching output and can therefore repeat.
bool CTxMemPool::FindAppIdsByAddress(const std::string& address, std::vector<uint256>& ids) const
{
    LockGuard<RecursiveMutex> lock(poolLock);
    for (const auto& item : mapAppTx) {
        if (item.first.address == address) ids.push_back(item.first.id);
    }
    return !ids.empty();
}

bool CTxMemPool::FindAppInfo(const uint256& appId, CAppId_AppInfo_IndexValue& value) const
{
    LockGuard<RecursiveMutex> lock(poolLock);
    const auto it = mapAppId_AppInfo.find(appId);
    if (it == mapAppId_AppInfo.end()) return false;
    value = it->second;
    return true;
}

bool CTxMemPool::FindAppIdByAppName(const std::string& name, uint256& appId) const
{
    LockGuard<RecursiveMutex> lock(poolLock);
    // Lowered in the same way as when it was stored, so "MyApp" and "myapp" find the same app.
    const auto it = mapAppName_AppId.find(LowerName(name));
    if (it == mapAppName_AppId.end()) return false;
    appId = it->second;
    return true;
}

bool CTxMemPool::FindAssetTxsByAssetId(const uint256& assetId, uint8_t classFilter, std::vector<COutPoint>& outs) const
{
    LockGuard<RecursiveMutex> lock(poolLock);
    for (const auto& item : mapAssetTx) {
        if (item.first.id == assetId && PassesClassFilter(item.first.txClass, classFilter)) outs.push_back(item.first.out);
    }
    return !outs.empty();
}

bool CTxMemPool::FindAssetTxsByAddress(const uint256& assetId, const std::string& address, uint8_t classFilter,
                                       std::vector<COutPoint>& outs) const
{
    LockGuard<RecursiveMutex> lock(poolLock);
    for (const auto& item : mapAssetTx) {
        if (item.first.id == assetId && item.first.address == address && PassesClassFilter(item.first.txClass, classFilter)) {
            outs.push_back(item.first.out);
        }
    }
    return !outs.empty();
}

bool CTxMemPool::FindAssetIds(std::vector<uint256>& ids) const
{
    LockGuard<RecursiveMutex> lock(poolLock);
    for (const auto& item : mapAssetId_AssetInfo) ids.push_back(item.first);
    return !ids.empty();
}

// Goes through asset transactions of all classes, locked transfers included. An asset is listed
// once for each matching output, so callers that want distinct ids have to remove repeats.
bool CTxMemPool::FindAssetIdsByAddress(const std::string& address, std::vector<uint256>& ids) const
{
    LockGuard<RecursiveMutex> lock(poolLock);
    for (const auto& item : mapAssetTx) {
        if (item.first.address == address) ids.push_back(item.first.id);
    }
    return !ids.empty();
}

bool CTxMemPool::FindAssetInfo(const uint256& assetId, CAssetId_AssetInfo_IndexValue& value) const
{
    LockGuard<RecursiveMutex> lock(poolLock);
    const auto it = mapAssetId_AssetInfo.find(assetId);
    if (it == mapAssetId_AssetInfo.end()) return false;
    value = it->second;
    return true;
}

bool CTxMemPool::FindAssetIdByAssetName(const std::string& name, uint256& assetId) const
{
    LockGuard<RecursiveMutex> lock(poolLock);
    const auto it = mapAssetName_AssetId.find(LowerName(name));
    if (it == mapAssetName_AssetId.end()) return false;
    assetId = it->second;
    return true;
}

bool CTxMemPool::FindAssetIdByShortName(const std::string& name, uint256& assetId) const
{
    LockGuard<RecursiveMutex> lock(poolLock);
    const auto it = mapShortName_AssetId.find(LowerName(name));
    if (it == mapShortName_AssetId.end()) return false;
    assetId = it->second;
    return true;
}

// Counts outputs, not transactions: one transaction with two put-candy outputs for the asset adds
// 2. Without a decoder the candy address is unknown and the answer is 0.
unsigned int CTxMemPool::CountPutCandyTx(const uint256& assetId) const
{
    LockGuard<RecursiveMutex> lock(poolLock);
    const CPoolPayloadDecoder* decoder = g_poolPayloadDecoder.Get();
    if (!decoder) return 0;
    const std::string candyAddress = decoder->CandyAddress();
    unsigned int count = 0;
    for (const auto& item : mapAssetTx) {
        if (item.first.id == assetId && item.first.address == candyAddress && item.first.txClass == 8) ++count;
    }
    return count;
}

// Sums up what pooled claims take from one candy output. False means that no pooled claim names
// it, and total is then left as it was.
bool CTxMemPool::FindCandyClaimedTotal(const uint256& assetId, const COutPoint& candyOut, CAmount& total) const
{
    LockGuard<RecursiveMutex> lock(poolLock);
    const auto it = mapGetCandyCount.find(CGetCandyCount_IndexKey(assetId, candyOut));
    if (it == mapGetCandyCount.end()) return false;
    total = it->second;
    return true;
}

bool CTxMemPool::FindCandyClaim(const uint256& assetId, const COutPoint& candyOut, const std::string& address,
                                CGetCandy_IndexValue& value) const
{
    LockGuard<RecursiveMutex> lock(poolLock);
    const auto it = mapGetCandy.find(CGetCandy_IndexKey(assetId, candyOut, address));
    if (it == mapGetCandy.end()) return false;
    // Copies the amount alone; other fields of the caller's value keep what they held.
    value.nAmount = it->second.nAmount;
    return true;
}
