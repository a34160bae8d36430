// The governance caches at the size the manager gives them (1,000,000 entries): inserting past
// the capacity, so every insert also prunes, and looking entries up; and governance votes
// checked per second, with and without the signature check.

#include <bench/elliptic_curve.h>
#include <consensus/chainparams.h>
#include <governance/caches.h>
#include <governance/masternodeview.h>
#include <governance/vote.h>
#include <key/key.h>
#include <primitives/streams.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace {
constexpr uint32_t CACHE_SIZE = 1000000;

// Hashes of 0, 1, 2 and so on: spread like real ids, yet the same in every run.
std::vector<uint256> Keys(size_t count)
{
    std::vector<uint256> keys(count);
    for (size_t i = 0; i < count; i++) {
        CHashStream ss(SER_GETHASH, 0);
        ss << uint64_t(i);
        keys[i] = ss.GetHash();
    }
    return keys;
}

void Governance_CacheInsertAndLookup(benchmark::State& state)
{
    // 2,000,000 keys for 1,000,000 places, so the second half of the inserts pushes out as many
    // entries and half of the lookups must miss.
    const std::vector<uint256> keys = Keys(2 * CACHE_SIZE);
    for (auto _ : state) {
        CBoundedCacheMap<uint256, int> cache(CACHE_SIZE);
        for (size_t i = 0; i < keys.size(); i++) cache.Insert(keys[i], int(i));
        int value = 0;
        size_t found = 0;
        // Lookup's result counts as 0 or 1, so found ends as the number of keys still held.
        for (const uint256& key : keys) found += cache.Lookup(key, value);
        benchmark::DoNotOptimize(found);
        if (found != CACHE_SIZE) state.SkipWithError("wrong number of entries kept");
    }
    // Each key is inserted once and looked up once, which makes 4,000,000 items per iteration.
    state.SetItemsProcessed(state.iterations() * 2 * keys.size());
}
BENCHMARK(Governance_CacheInsertAndLookup)->Unit(benchmark::kMillisecond);

// The view answers every outpoint with one key and holds a reference to the local pubKey, so it
// must be reset before this function returns.
void VoteCheck(benchmark::State& state, bool fSignatureCheck)
{
    EnsureEllipticCurve();
    SelectChainParams("main");
    CKey key;
    key.GenerateNew(true);
    const CPubKey pubKey = key.DerivePubKey();
    const COutPoint outpoint(Keys(1)[0], 0);
    CGovernanceMasternodeView view;
    view.lookupMasternodeKey = [&](const COutPoint&, CPubKey& keyRet) {
        keyRet = pubKey;
        return true;
    };
    SetGovernanceMasternodeView(view);
    CGovernanceVote vote(outpoint, uint256(), VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_YES);
    // No return here: the skip keeps the loop from running, and the reset of the view at the end
    // is still reached.
    if (!vote.Sign(key, pubKey)) state.SkipWithError("signing failed");
    for (auto _ : state) {
        if (!vote.IsValid(fSignatureCheck)) state.SkipWithError("vote refused");
    }
    state.SetItemsProcessed(state.iterations());
    ResetGovernanceMasternodeView();
}

void Governance_VoteCheckSigned(benchmark::State& state) { VoteCheck(state, true); }
void Governance_VoteCheckUnsigned(benchmark::State& state) { VoteCheck(state, false); }
BENCHMARK(Governance_VoteCheckSigned);
BENCHMARK(Governance_VoteCheckUnsigned);
} // namespace
