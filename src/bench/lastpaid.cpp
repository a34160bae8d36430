// The first last-paid pass of a masternode over the list: 5,000 entries, each paid once in the
// last 5,000 blocks, which are read from the block files. Entry by entry, every entry walks back
// to its own payment and reads that block; in one walk back from the tip every block is read once.

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <consensus/subsidy.h>
#include <consensus/validation.h>
#include <key/pubkey.h>
#include <masternode/masternode.h>
#include <masternode/mnhooks.h>
#include <net/net.h>
#include <node/blockstorage.h>
#include <node/blockindexload.h>
#include <node/chainstate.h>
#include <primitives/block.h>
#include <primitives/streams.h>
#include <script/standard.h>
#include <util/args.h>
#include <util/datadir.h>
#include <util/logging.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <boost/filesystem/operations.hpp>

namespace {

// ENTRIES and DEPTH must stay equal: a larger DEPTH would index past the entries, and a smaller
// one would leave entries without a payment, which AllFound reports.
constexpr int ENTRIES = 5000;
constexpr int DEPTH = 5000;
// Above the block-interval change, where stored blocks carry no proof of work to check.
constexpr int FIRST_HEIGHT = g_nStartVPOSHeight + 1000;
constexpr CAmount REWARD = 25 * ZELLS_PER_COIN;

/** Block files in a data directory of their own, one coinbase per block paying one entry. */
struct LastPaidFixture {
    boost::filesystem::path dir;
    std::vector<CMasternode> entries;
    // The script paid at height FIRST_HEIGHT + n stands at index n.
    std::vector<CScript> vPayeeAt;
    const CBlockIndex* tip = nullptr;
    bool fReady = false;

    // Writes real block files and fills the block index by hand, without passing the blocks
    // through validation. If a block cannot be written it returns with fReady still false, and the
    // destructor removes the directory.
    LastPaidFixture()
    {
        g_logToConsole = false;
        g_logToFile = false;
        SelectChainParams("regtest");
        dir = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("vesk_bench_%%%%-%%%%");
        boost::filesystem::create_directories(dir);
        const std::string arg = "-datadir=" + dir.string();
        const char* argv[] = {"bench", arg.c_str()};
        ParseCommandLineOptions(2, argv);
        // Drops the remembered path so that the new -datadir takes effect; otherwise the blocks
        // could land in a directory chosen earlier.
        ResetDataDirectoryCache();
        ClearBlockIndex();

        for (int i = 0; i < ENTRIES; i++) {
            // A distinct key per entry: a prefix byte, then the entry's number with its low byte
            // first. Entry 300 gets 0x2c, 0x01, 0, 0. No signature is made with these keys; just
            // their hashes go into the payment scripts.
            std::vector<unsigned char> bytes(33, 0);
            bytes[0] = 0x02;
            for (int b = 0; b < 4; b++) bytes[1 + b] = static_cast<unsigned char>(i >> (8 * b));
            CMasternode mn;
            mn.fTestEntry = true;
            mn.vin = CTxIn(COutPoint(uint256(), static_cast<uint32_t>(i)));
            mn.pubKeyCollateralAddress = CPubKey(bytes);
            entries.push_back(mn);
        }

        // Each entry is paid once, the newest payments to the first entries.
        LockGuard<RecursiveMutex> lock(g_chainLock);
        // A parent without data, so that the first stored block's height is known when it is read.
        uint256 hashBase;
        *hashBase.begin() = 0xba;
        CBlockIndex* prev = FindOrAddBlockIndex(hashBase);
        prev->nHeight = FIRST_HEIGHT - 1;
        for (int n = 0; n < DEPTH; n++) {
            const int nHeight = FIRST_HEIGHT + n;
            // Block n = 0 pays entry 4,999 and the tip, n = 4,999, pays entry 0.
            const CMasternode& payee = entries[DEPTH - 1 - n];
            const CScript script = BuildScriptForDestination(payee.pubKeyCollateralAddress.GetID());
            vPayeeAt.push_back(script);
            CMutableTransaction cb;
            cb.vin.resize(1);
            // The height makes every coinbase different, even where amounts repeat.
            cb.vin[0].scriptSig = CScript() << nHeight;
            // The entry gets the amount due at this height and the first output takes the rest, so
            // both outputs together are REWARD.
            const CAmount nPayment = GetMasternodePaymentAmount(nHeight, REWARD);
            cb.vout.emplace_back(REWARD - nPayment, CScript() << OP_TRUE);
            cb.vout.emplace_back(nPayment, script);
            CBlock block;
            block.nTime = 1700000000 + n;
            block.hashPrevBlock = prev->GetBlockHash();
            block.vtx.emplace_back(cb);

            CValidationState state;
            CBlockDiskPosition pos;
            const unsigned int nSize = static_cast<unsigned int>(GetSerializeSize(block, SER_DISK, PEER_PROTOCOL_VERSION));
            // The 8 extra bytes are for the message start and the block size, 4 bytes each, which
            // stand in front of every block in the file.
            if (!FindBlockPos(state, pos, nSize + 8, nHeight, block.GetBlockTime()) ||
                !WriteBlockToDisk(block, pos, Params().MessageStart())) {
                return;
            }
            // The entry needs its parent for the walk back, and the file number, position and data
            // flag for reading the block from disk.
            CBlockIndex* p = FindOrAddBlockIndex(block.GetHash());
            p->pprev = prev;
            p->nHeight = nHeight;
            p->nTime = block.nTime;
            p->nFile = pos.nFile;
            p->nBlockDataPos = pos.nPos;
            p->nStatus |= BLOCK_HAVE_DATA;
            prev = p;
        }
        // Has to come after the last write and before the benchmarks read the blocks back.
        CommitCurrentBlockFiles();
        tip = prev;

        CMasternodeRecordHooks hooks = GetMasternodeRecordHooks();
        // Starts from the hooks already set and replaces this one. The range test comes first,
        // since a height below FIRST_HEIGHT or above the tip would index outside vPayeeAt.
        hooks.hasPayeeWithVotes = [this](int nHeight, const CScript& payee, int) {
            const int n = nHeight - FIRST_HEIGHT;
            return n >= 0 && n < DEPTH && vPayeeAt[n] == payee;
        };
        SetMasternodeRecordHooks(hooks);
        fReady = true;
    }
    // The hook captures this object, so it is removed first. The error_code form of remove_all
    // reports a failure without throwing, which a destructor must not do.
    ~LastPaidFixture()
    {
        SetMasternodeRecordHooks(CMasternodeRecordHooks());
        ClearBlockIndex();
        boost::system::error_code ec;
        boost::filesystem::remove_all(dir, ec);
    }

    // Makes every iteration a first pass; with the heights of the last one kept, the entries would
    // already have their payments.
    void ForgetPayments()
    {
        for (CMasternode& mn : entries) {
            mn.nLastPaidHeight = 0;
            mn.nLastPaidTime = 0;
        }
    }
    // Entry i was paid i blocks below the tip: entry 0 at FIRST_HEIGHT + 4,999 and entry 4,999 at
    // FIRST_HEIGHT itself.
    bool AllFound() const
    {
        for (size_t i = 0; i < entries.size(); i++) {
            if (entries[i].nLastPaidHeight != FIRST_HEIGHT + DEPTH - 1 - static_cast<int>(i)) return false;
        }
        return true;
    }
};

void Masternode_FirstLastPaidPassPerEntry(benchmark::State& state)
{
    LastPaidFixture fixture;
    if (!fixture.fReady) {
        state.SkipWithError("the block files were not written");
        return;
    }
    for (auto _ : state) {
        fixture.ForgetPayments();
        // Entry i meets its payment after i + 1 blocks, so the whole list takes 5,000 * 5,001 / 2
        // = 12,502,500 steps back, against 5,000 in the single walk.
        for (CMasternode& mn : fixture.entries) mn.UpdateLastPaidBlock(fixture.tip, DEPTH);
    }
    // Checked once after the loop, so it judges the last iteration's result and adds nothing to
    // the time.
    if (!fixture.AllFound()) state.SkipWithError("a payment was missed");
    state.SetItemsProcessed(state.iterations() * ENTRIES);
}
BENCHMARK(Masternode_FirstLastPaidPassPerEntry)->Unit(benchmark::kMillisecond);

void Masternode_FirstLastPaidPassOneWalk(benchmark::State& state)
{
    LastPaidFixture fixture;
    if (!fixture.fReady) {
        state.SkipWithError("the block files were not written");
        return;
    }
    std::vector<CMasternode*> vEntries;
    // The pointers stay valid because entries is not resized after the constructor.
    for (CMasternode& mn : fixture.entries) vEntries.push_back(&mn);
    for (auto _ : state) {
        fixture.ForgetPayments();
        CMasternode::UpdateLastPaidBlocks(vEntries, fixture.tip, DEPTH);
    }
    if (!fixture.AllFound()) state.SkipWithError("a payment was missed");
    state.SetItemsProcessed(state.iterations() * ENTRIES);
}
BENCHMARK(Masternode_FirstLastPaidPassOneWalk)->Unit(benchmark::kMillisecond);

} // namespace
