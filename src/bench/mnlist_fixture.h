// The masternode list that the list benchmarks run on: a quiet manager that takes itself for synced,
// holding made-up entries whose collateral outpoints and block hashes come from tagged hashes.
#ifndef VESK_BENCH_MNLIST_FIXTURE_H
#define VESK_BENCH_MNLIST_FIXTURE_H

#include <consensus/chainparams.h>
#include <masternode/mnman.h>
#include <net/netbase.h>
#include <primitives/streams.h>
#include <util/logging.h>

#include <memory>
#include <string>

namespace mnlist_fixture {

constexpr int LIST_SIZE = 5000;

inline uint256 HashOf(const char* tag, int n)
{
    CHashStream ss(SER_GETHASH, 0);
    ss << std::string(tag) << n;
    return ss.GetHash();
}

inline COutPoint CollateralOf(int i) { return COutPoint(HashOf("collateral", i), 0); }

// An empty list on `chain`: every sync check passes and the block at each height has a made-up hash.
inline std::unique_ptr<CMasternodeMan> MakeManager(const std::string& chain)
{
    g_logToConsole = false;
    g_logToFile = false;
    SelectChainParams(chain);
    auto man = std::make_unique<CMasternodeMan>();
    CMasternodeListHooks hooks;
    hooks.isBlockchainSynced = [] { return true; };
    hooks.isListSynced = [] { return true; };
    hooks.isSynced = [] { return true; };
    hooks.blockHashAtHeight = [](uint256& hash, int nHeight) {
        hash = HashOf("block", nHeight);
        return true;
    };
    man->listHooks.Set(hooks);
    return man;
}

// Entries 0 .. n-1, each with its own collateral and address and a ping of time i; test entries, so
// nothing looks their collateral up.
inline void AddEntries(CMasternodeMan& man, int n)
{
    for (int i = 0; i < n; i++) {
        CMasternode mn;
        mn.vin = CTxIn(CollateralOf(i));
        mn.addr = ParseEndpointNumeric("1." + std::to_string(i / 250) + "." + std::to_string(i % 250) + ".1", 5555);
        mn.lastPing.vin = mn.vin;
        mn.lastPing.sigTime = i;
        mn.fTestEntry = true;
        man.Add(mn);
    }
}

} // namespace mnlist_fixture

#endif // VESK_BENCH_MNLIST_FIXTURE_H
