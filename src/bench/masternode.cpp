// The masternode records' hot paths: the periodic state check over a list of 5,000 entries
// (each a collateral lookup in the coins cache) and the signature checks of pings and
// announcements that every received record costs.

#include <bench/elliptic_curve.h>
#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <key/key.h>
#include <masternode/masternode.h>
#include <masternode/mnbroadcast.h>
#include <masternode/mnhooks.h>
#include <masternode/mnping.h>
#include <node/chainstate.h>
#include <script/standard.h>
#include <storage/coins.h>
#include <util/logging.h>
#include <util/time.h>
#include <util/timedata.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int ENTRIES = 5000;
// Leaves the collaterals, entered at height 100, 100 blocks below the tip.
constexpr int TIP_HEIGHT = 200;

// A repeatable made-up hash. The tag keeps the families apart: 1 for blocks, 2 for collateral
// transactions, 3 for the signed records, so block 7 and collateral 7 do not share a hash.
uint256 Numbered(uint32_t n, unsigned char tag)
{
    uint256 h;
    uint64_t x = n * 0x9E3779B97F4A7C15ULL + tag;
    for (int i = 0; i < 32; i++) {
        x ^= x >> 29;
        x *= 0xBF58476D1CE4E5B9ULL;
        // Each byte is the top byte of the state after another round of mixing.
        h.begin()[i] = static_cast<unsigned char>(x >> 56);
    }
    return h;
}

/** A regtest chain of block entries, 5,000 collaterals in a coins cache and their list entries. */
struct ListFixture {
    CCoinsView base;
    // Points to base, which therefore has to be declared first and is destroyed last.
    CCoinsViewCache cache{&base};
    std::vector<CMasternode> entries;

    ListFixture()
    {
        EnsureEllipticCurve();
        g_logToConsole = false;
        g_logToFile = false;
        SelectChainParams("regtest");
        CKey key;
        // One key serves all entries, which saves 4,999 key generations; the entries differ by
        // their collateral outpoint.
        key.GenerateNew(true);
        const CPubKey pub = key.DerivePubKey();
        const CScript payee = BuildScriptForDestination(pub.GetID());
        const int64_t nNow = GetAdjustedTime();

        LockGuard<RecursiveMutex> lock(g_chainLock);
        g_pChainStateCache = &cache;
        CBlockIndex* prev = nullptr;
        // Heights 0 to 200, which makes 201 linked entries; the last one becomes the tip.
        for (int h = 0; h <= TIP_HEIGHT; h++) {
            CBlockIndex* p = FindOrAddBlockIndex(Numbered(static_cast<uint32_t>(h), 1));
            p->pprev = prev;
            p->nHeight = h;
            prev = p;
        }
        chainActive.SetTipIndex(prev);

        for (int i = 0; i < ENTRIES; i++) {
            const uint256 txid = Numbered(static_cast<uint32_t>(i), 2);
            CCoinsEditHandle coins = cache.EditNewCoins(txid);
            // The third argument comes to 100 + 518,400 = 518,500, far above the tip height of
            // 200.
            coins->vout = {CTxOut(MASTERNODE_COLLATERAL_AMOUNT, payee, 100 + 6 * 86400)};
            coins->nTxHeight = 100;
            coins->nTxVersion = 103;
            CMasternode mn(CNetworkEndpoint(), COutPoint(txid, 0), pub, pub, MASTERNODE_PROTOCOL_VERSION);
            // The announcement is 5,000 seconds old and the ping 100 seconds, so the ping is the
            // later of the two and still recent when the checks run.
            mn.sigTime = nNow - 5000;
            mn.lastPing.vin = mn.vin;
            // The same number and tag as the block entry at height 188, so the ping names a block
            // of the active chain, 12 below the tip.
            mn.lastPing.blockHash = Numbered(TIP_HEIGHT - 12, 1);
            mn.lastPing.sigTime = nNow - 100;
            entries.push_back(mn);
        }
    }
    // The global must let go of the cache before the member is destroyed, and the block entries
    // are cleared so that a later fixture starts from an empty index.
    ~ListFixture()
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        g_pChainStateCache = nullptr;
        ClearBlockIndexEntries();
    }
};

void Masternode_CheckList5000(benchmark::State& state)
{
    ListFixture fixture;
    for (auto _ : state) {
        for (CMasternode& mn : fixture.entries) mn.Check(true);
    }
    // Samples the first entry alone; all entries are built alike. An entry that failed an early
    // test would make the pass look cheaper than it is.
    if (fixture.entries.front().nState != CMasternode::MASTERNODE_ENABLED) state.SkipWithError("entries did not check as enabled");
    state.SetItemsProcessed(state.iterations() * ENTRIES);
}
BENCHMARK(Masternode_CheckList5000)->Unit(benchmark::kMillisecond);

// One ping and one announcement with the keys that sign them: the masternode key signs the ping,
// the collateral key the announcement.
struct SignedRecords {
    CKey keyCollateral;
    CKey keyMasternode;
    CPubKey pubCollateral;
    CPubKey pubMasternode;
    CMasternodePing ping;
    CMasternodeBroadcast mnb;

    SignedRecords()
    {
        EnsureEllipticCurve();
        g_logToConsole = false;
        g_logToFile = false;
        SelectChainParams("regtest");
        keyCollateral.GenerateNew(true);
        keyMasternode.GenerateNew(true);
        pubCollateral = keyCollateral.DerivePubKey();
        pubMasternode = keyMasternode.DerivePubKey();
        const COutPoint outpoint(Numbered(7, 3), 0);
        ping.vin = CTxIn(outpoint);
        ping.blockHash = Numbered(8, 3);
        ping.Sign(keyMasternode, pubMasternode);
        mnb = CMasternodeBroadcast(CNetworkEndpoint(), outpoint, pubCollateral, pubMasternode, MASTERNODE_PROTOCOL_VERSION);
        // The ping is signed and put in place before the announcement is signed, so the
        // announcement is complete at that point.
        mnb.lastPing = ping;
        mnb.Sign(keyCollateral);
    }
};

SignedRecords& Records()
{
    // Built on the first call and shared by both benchmarks. Each fetches it before its loop, so
    // key generation and signing are not timed.
    static SignedRecords records;
    return records;
}

void Masternode_PingSignatureCheck(benchmark::State& state)
{
    SignedRecords& r = Records();
    // CheckSignature asks for this variable; the benchmark goes by the returned result alone.
    int nBanScore = 0;
    for (auto _ : state) {
        if (!r.ping.CheckSignature(r.pubMasternode, nBanScore)) state.SkipWithError("ping signature refused");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Masternode_PingSignatureCheck);

void Masternode_AnnouncementSignatureCheck(benchmark::State& state)
{
    SignedRecords& r = Records();
    int nBanScore = 0;
    for (auto _ : state) {
        // Takes no key argument, unlike the ping's check, because the announcement carries its
        // public keys itself.
        if (!r.mnb.CheckSignature(nBanScore)) state.SkipWithError("announcement signature refused");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Masternode_AnnouncementSignatureCheck);

} // namespace
