// getaddrassetbalance's walk over an address with 10,000 asset transactions, each spending the
// one before: with the per-call transaction cache every transaction is read once, without it
// each is read again as the next one's input. Transactions come from a pool stand-in, cheaper
// than the node's block-file reads, so the gap measured here is the smallest the cache makes.

#include <app/codec.h>
#include <app/identifiers.h>
#include <consensus/chainparams.h>
#include <key/base58.h>
#include <node/txlookup.h>
#include <rpc/forkquery.h>
#include <script/standard.h>

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace {

constexpr int TRANSACTIONS = 10000;
constexpr CAmount UNITS = 100000;

class BalanceSetting
{
public:
    BalanceSetting()
    {
        SelectChainParams("regtest");
        SelectFixedAddresses("regtest");
        const CKeyID key(blob160::FromBytes(std::vector<unsigned char>(20, 0x3c)).value());
        address = CBase58Address(CTxDestination(key)).ToString();
        assetId = uint256::FromBytes(std::vector<unsigned char>(32, 0x5e)).value();
        CCommonData common;
        common.assetId = assetId;
        common.amount = UNITS;
        CTxOut out(UNITS, BuildScriptForDestination(key));
        out.vReserve = FillCommonData(CAppHeader(1, AssetAppId(), TRANSFER_ASSET_CMD), common);
        uint256 prev;
        for (int i = 0; i < TRANSACTIONS; i++) {
            CMutableTransaction m;
            m.nVersion = 103;
            if (i == 0) {
                m.vin.resize(1);
            } else {
                m.vin.emplace_back(prev, 0);
            }
            m.vout = {out, CTxOut(1000, BuildScriptForDestination(key))};
            m.nLockTime = static_cast<uint32_t>(i);
            const CTransaction tx(m);
            prev = tx.GetHash();
            txids.push_back(prev);
            txs.emplace(prev, tx);
        }
        g_poolTransactionLookup.Set([this](const uint256& txid, CTransaction& tx) {
            auto it = txs.find(txid);
            if (it == txs.end()) return false;
            tx = it->second;
            return true;
        });
    }
    ~BalanceSetting() { g_poolTransactionLookup.Reset(); }

    std::string address;
    uint256 assetId;
    std::vector<uint256> txids;
    std::map<uint256, CTransaction> txs;
};

BalanceSetting& Setting()
{
    static BalanceSetting setting;
    return setting;
}

void Balance(benchmark::State& state, bool fCache)
{
    BalanceSetting& s = Setting();
    size_t nLookups = 0;
    for (auto _ : state) {
        CTxLoader loader(fCache);
        const CAssetBalance balance = AddressAssetBalance(s.address, s.assetId, s.txids, 0, loader);
        benchmark::DoNotOptimize(balance.total);
        nLookups = loader.Lookups();
        // Every transaction received UNITS and all but the last spent: the walk read everything.
        if (balance.total != std::to_string(UNITS)) state.SkipWithError("wrong balance");
    }
    state.counters["lookups"] = static_cast<double>(nLookups);
}

void AddressAssetBalanceCached(benchmark::State& state) { Balance(state, true); }
void AddressAssetBalanceUncached(benchmark::State& state) { Balance(state, false); }

} // namespace

BENCHMARK(AddressAssetBalanceCached)->Unit(benchmark::kMillisecond);
BENCHMARK(AddressAssetBalanceUncached)->Unit(benchmark::kMillisecond);
