// The VPOS block check of one block (signature recovery, slot and producer) and one producer
// selection over 5,000 eligible masternodes (eligibility, three score sorts and shuffles).

#include <bench/elliptic_curve.h>

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <consensus/validation.h>
#include <key/key.h>
#include <masternode/mnman.h>
#include <masternode/vpos.h>
#include <masternode/vposminer.h>
#include <node/blockindexes.h>
#include <node/chainstate.h>
#include <node/vposstate.h>
#include <primitives/hash.h>
#include <util/logging.h>
#include <util/time.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {
// The number of masternodes put in the manager; the loop index below it also picks outpoint,
// collateral key and last payment.
constexpr int CANDIDATES = 5000;
// In Unix seconds; the stored selection result takes the same moment in milliseconds, hence the
// factor of 1000 there.
constexpr int64_t LOOP_START = 1800000000;

// Hashes the tag followed by n in decimal, so ("key", 4) hashes the text "key4". Equal arguments
// give equal hashes, which lets separate set-up steps name the same key or outpoint.
uint256 HashOf(const std::string& tag, int n)
{
    const std::string text = tag + std::to_string(n);
    return DoubleSha256(text.begin(), text.end());
}

CKey KeyOf(int n)
{
    const uint256 secret = HashOf("key", n);
    CKey key;
    key.SetSecret(secret.begin(), secret.end(), true);
    return key;
}

// Only the form of a compressed public key: prefix byte 2, then a hash as the x coordinate, which
// need not lie on the curve. It serves as an identity here; no private key for it exists in this
// benchmark.
CPubKey CollateralKeyOf(int n)
{
    std::vector<unsigned char> bytes(33);
    bytes[0] = 2;
    const uint256 h = HashOf("collateral key", n);
    std::copy(h.begin(), h.end(), bytes.begin() + 1);
    return CPubKey(bytes);
}

void QuietLog()
{
    g_logToConsole = false;
    g_logToFile = false;
}

// Signs one block as producer 4 of nine, then times only the check of that block. The selection
// result, hooks and clock are process-wide, so they are set first and put back after the loop.
void Vpos_CheckBlock(benchmark::State& state)
{
    EnsureEllipticCurve();
    QuietLog();
    SelectChainParams("main");
    ResetVposState();
    CKey local;
    CVposHooks hooks;
    hooks.isSynced = [] { return true; };
    // Captures local by reference: the key assigned further down, just before signing, is the one
    // this hook hands out. The hooks must therefore be replaced before local goes out of scope.
    hooks.localMasternodeKey = [&local](CKey& key, CPubKey& pubKey) {
        key = local;
        pubKey = local.DerivePubKey();
        return true;
    };
    SetVposHooks(hooks);
    const int nHeight = g_nStartVPOSHeight + 100;
    VposProducerList producers;
    for (int i = 0; i < 9; i++) {
        auto mn = std::make_shared<CMasternode>(CNetworkEndpoint(), COutPoint(HashOf("outpoint", i), 0), CollateralKeyOf(i),
                                                KeyOf(i).DerivePubKey(), 70210);
        mn->nLockedTxHeight = nHeight - 20000;
        producers.push_back(mn);
    }
    SetVposSelectionResult(producers, true, 1, -2, LOOP_START * 1000);
    {
        LockGuard<RecursiveMutex> lock(g_vposSelectionLock);
        // The block time below includes the same 540 seconds: 1800000000 + 540 + 5 * 30 + 3 =
        // 1800000693. Change both together, or the block falls in another producer's slot.
        g_nPushForwardTime = 540;
    }
    // Slot 4 of the loop.
    const uint32_t nTime = static_cast<uint32_t>(LOOP_START + 540 + 5 * 30 + 3);
    CBlockIndex prev;
    prev.nHeight = nHeight - 1;
    CBlock block;
    CMutableTransaction coinbase;
    coinbase.vin.resize(1);
    coinbase.vout.resize(1);
    block.vtx.emplace_back(coinbase);
    block.nTime = nTime;
    block.nNonce = 300000;
    // Has to be the key behind producers[4], which was built from KeyOf(4), and has to be set
    // before signing, when the hook reads it.
    local = KeyOf(4);
    // No return on failure: the benchmark library then runs no iterations, and the clean-up below
    // is still reached.
    if (!SignVposCoinbase(block, &prev, *producers[4])) state.SkipWithError("signing failed");
    SetMockedTime(nTime);
    for (auto _ : state) {
        CValidationState vstate;
        LockGuard<RecursiveMutex> lock(g_vposSelectionLock);
        if (!CheckVPOSBlock(block, vstate, nHeight, false)) state.SkipWithError(vstate.GetRejectReason().c_str());
    }
    SetMockedTime(0);
    SetVposHooks(CVposHooks());
    ResetVposState();
}

void Vpos_Select5000(benchmark::State& state)
{
    QuietLog();
    SelectChainParams("main");
    ResetVposState();
    // Being constexpr, it can be read by the collateral lambda below without a capture.
    constexpr int nHeight = g_nStartVPOSHeight + 98;
    CVposHooks hooks;
    hooks.isSynced = [] { return true; };
    // Answers for any outpoint with the same height, 20,000 blocks back, so no coin lookup enters
    // the timing.
    hooks.checkCollateral = [](const COutPoint&, int& nHeightRet) {
        nHeightRet = nHeight - 20000;
        return 0;
    };
    SetVposHooks(hooks);
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        g_nLocalStartSavePayeeHeight = g_nSaveMasternodePayeeHeight;
    }
    mnodeman.ClearList();
    {
        LockGuard<Mutex> lock(g_masternodePayeeMutex);
        g_mapMasternodePayee.clear();
        for (int i = 0; i < CANDIDATES; i++) {
            const CPubKey collateral = CollateralKeyOf(i);
            CMasternode mn(CNetworkEndpoint(), COutPoint(HashOf("outpoint", i), 0), collateral, KeyOf(i % 16).DerivePubKey(), 70210);
            mnodeman.Add(mn);
            // Since i stays below 5,000, the remainder is i itself and the payment heights are all
            // different: from nHeight - 1 for the first down to nHeight - 5000 for the last.
            g_mapMasternodePayee[VposPayeeKey(collateral)] = CMasternodePayee_IndexValue(nHeight - 1 - i % 9000, 0, 1);
        }
    }
    for (auto _ : state) {
        // Fresh outputs each round, so a result left from an earlier selection cannot satisfy the
        // test after the call.
        VposProducerList producers;
        bool fClear = false;
        int32_t nResult = VPOS_KEEP_CURRENT, nIndex = VPOS_KEEP_CURRENT;
        int64_t nStart = VPOS_KEEP_CURRENT;
        SelectMasterNodeByPayee(nHeight, static_cast<uint32_t>(LOOP_START), static_cast<uint32_t>(LOOP_START - 900), false, true,
                                producers, fClear, nResult, nIndex, nStart, false, g_nMasternodeVPosCount, VPOS_SELECT_GENERAL,
                                false);
        if (nResult != 1 || producers.size() != static_cast<size_t>(g_nMasternodeVPosCount)) state.SkipWithError("no loop selected");
    }
    mnodeman.ClearList();
    {
        LockGuard<Mutex> lock(g_masternodePayeeMutex);
        g_mapMasternodePayee.clear();
    }
    SetVposHooks(CVposHooks());
    ResetVposState();
}

BENCHMARK(Vpos_CheckBlock)->Unit(benchmark::kMicrosecond);
BENCHMARK(Vpos_Select5000)->Unit(benchmark::kMillisecond);
} // namespace
