#include <p2p/addrrelay.h>

#include <net/localaddr.h>
#include <p2p/peerstate.h>
#include <node/chainstate.h>
#include <primitives/hash.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/time.h>
#include <util/timedata.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace {
constexpr int64_t ADDR_FRESH_WINDOW = 600;
constexpr int64_t ADDR_SUBSTITUTE_AGE = 5 * 24 * 60 * 60;
constexpr size_t ADDR_RELAY_MAX_BATCH = 10;
constexpr int64_t ADDR_BOOK_PENALTY = 2 * 60 * 60;

std::once_flag g_saltOnce;
uint256 g_relaySalt;

const uint256& RelaySalt()
{
    std::call_once(g_saltOnce, [] { g_relaySalt = RandomHash256(); });
    return g_relaySalt;
}

void XorLittleEndian(unsigned char* bytes, uint64_t value, int offset)
{
    for (int i = 0; i < 8; i++) bytes[offset + i] ^= static_cast<unsigned char>(value >> (8 * i));
}

// The same peers are chosen for an address all day, so one address arriving from many peers
// does not flood the network.
uint256 RelaySeed(const CPeerAddress& addr)
{
    const uint64_t h = addr.GetHash64();
    uint256 seed = RelaySalt();
    unsigned char* bytes = seed.begin();
    // h << 32 as a 256-bit number: its eight bytes from the fifth byte on.
    XorLittleEndian(bytes, h, 4);
    XorLittleEndian(bytes, (static_cast<uint64_t>(GetTime()) + h) / 86400, 0);
    return DoubleSha256(seed.begin(), seed.end());
}
} // namespace

void PushAddress(CNode& peer, const CPeerAddress& addr)
{
    if (!addr.IsUsable() || peer.filterKnownAddrs.Contains(addr.GetKey())) return;
    if (peer.vAddrQueue.size() >= MAX_ADDR_PER_MESSAGE) {
        peer.vAddrQueue[NextGlobalMwcRandom() % peer.vAddrQueue.size()] = addr;
    } else {
        peer.vAddrQueue.push_back(addr);
    }
}

void RelayAddress(const CPeerAddress& addr, bool fReachable, CConnman& connman)
{
    const uint256 seed = RelaySeed(addr);
    std::vector<std::pair<uint256, CNode*>> keyed;
    std::vector<CNode*> nodes = connman.SnapshotNodes();
    for (CNode* pnode : nodes) {
        if (!CConnman::IsNodeFullyConnected(pnode)) continue;
        uint256 key = seed;
        const auto tag = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pnode));
        XorLittleEndian(key.begin(), tag, 0);
        keyed.emplace_back(DoubleSha256(key.begin(), key.end()), pnode);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return std::memcmp(a.first.begin(), b.first.begin(), 32) < 0;
    });
    const size_t count = std::min<size_t>(fReachable ? 2 : 1, keyed.size());
    for (size_t i = 0; i < count; i++) PushAddress(*keyed[i].second, addr);
    connman.ReleaseNodeSnapshot(nodes);
}

void AdvertiseAddressOnHandshake(CNode& peer)
{
    if (!fListenEnabled || InInitialBlockDownload()) return;
    CPeerAddress addr = GetLocalPeerAddress(&peer.addrPeer, peer.nOfferedServices);
    if (!addr.IsPublicRoutable()) {
        if (!IsPeerSeenAddrUsable(peer)) return;
        unsigned char bytes[16];
        std::memcpy(bytes, peer.LocalSeen().GetAddressBytes(), 16);
        addr.SetAddressBytes(bytes);
    }
    LogPrintCategory(nullptr, "ProcessMessages: advertising address %s\n", addr.ToString());
    PushAddress(peer, addr);
}

bool HandleAddr(CNode* pnode, CDataStream& vRecv, CConnman& connman, std::atomic<bool>& interrupt)
{
    // The count is checked before anything is allocated for it.
    const uint64_t count = ReadCompactSize(vRecv);
    if (count > MAX_ADDR_PER_MESSAGE) {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        Misbehaving(pnode->nPeerId, 20);
        return LogError("message addr size() = %u", count);
    }
    std::vector<CPeerAddress> vAddr(count);
    for (CPeerAddress& addr : vAddr) vRecv >> addr;

    const int64_t now = GetAdjustedTime();
    const int64_t since = now - ADDR_FRESH_WINDOW;
    std::vector<CPeerAddress> kept;
    kept.reserve(vAddr.size());
    for (CPeerAddress& addr : vAddr) {
        if (interrupt) return true;
        if (!(addr.nServices & NODE_NETWORK)) continue;
        if (addr.nTime <= 100000000 || addr.nTime > now + ADDR_FRESH_WINDOW) {
            addr.nTime = static_cast<uint32_t>(now - ADDR_SUBSTITUTE_AGE);
        }
        pnode->filterKnownAddrs.Insert(addr.GetKey());
        const bool reachable = IsAddressReachable(addr);
        if (addr.nTime > since && !pnode->fAddrRequested && vAddr.size() <= ADDR_RELAY_MAX_BATCH &&
            addr.IsPublicRoutable()) {
            RelayAddress(addr, reachable, connman);
        }
        if (reachable) kept.push_back(addr);
    }
    connman.AddLearnedAddresses(kept, pnode->addrPeer, ADDR_BOOK_PENALTY);
    if (vAddr.size() < MAX_ADDR_PER_MESSAGE) pnode->fAddrRequested = false;
    if (pnode->fOneShotLink) pnode->fDisconnectPending = true;
    return true;
}

bool HandleGetAddr(CNode* pnode, CConnman& connman)
{
    if (!pnode->fInbound) {
        LogPrintCategory("net", "Ignoring \"getaddr\" from outbound connection. peer=%d\n", pnode->nPeerId);
        return true;
    }
    pnode->vAddrQueue.clear();
    for (const CPeerAddress& addr : connman.SampleAddresses()) PushAddress(*pnode, addr);
    return true;
}
