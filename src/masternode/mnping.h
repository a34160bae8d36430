#ifndef VESK_MASTERNODE_MNPING_H
#define VESK_MASTERNODE_MNPING_H

#include <key/key.h>
#include <node/chainstate.h>
#include <key/pubkey.h>
#include <primitives/serialize.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CConnman;
class CMasternode;

/** Version of a masternode's governance watchdog when its ping names none. */
static constexpr uint32_t DEFAULT_WATCHDOG_VERSION = 0x010001;
/** Pings and announcements are relayed only to peers of this protocol or newer. */
static constexpr int MASTERNODE_RELAY_PROTOCOL = 70210;
/** The block a ping commits to lies this far below the tip. */
static constexpr int MASTERNODE_PING_BLOCK_DEPTH = 12;
/** A ping whose block lies deeper than this below the tip is refused. */
static constexpr int MASTERNODE_PING_MAX_BLOCK_AGE = 24;
/** Signing times this far ahead of the adjusted time are still taken. */
static constexpr int64_t MASTERNODE_MAX_FUTURE_SECONDS = 60 * 60;

namespace mnping_detail {
// Whether a memory stream has nothing left; other streams always hold the full record.
template <typename Stream>
auto Exhausted(const Stream& s, int) -> decltype(s.empty()) { return s.empty(); }
template <typename Stream>
bool Exhausted(const Stream&, long) { return false; }
} // namespace mnping_detail

/** "mnp": a masternode's signed proof that it is alive, naming a recent block. */
class CMasternodePing
{
public:
    CTxIn vin;
    uint256 blockHash;
    int64_t sigTime = 0;
    std::vector<unsigned char> vchSig;
    bool fWatchdogCurrent = false;
    uint32_t nWatchdogVersion = DEFAULT_WATCHDOG_VERSION;

    CMasternodePing() = default;
    /** For the collateral, committing to the block 12 below the tip; stays empty on a shorter chain. */
    explicit CMasternodePing(const COutPoint& outpoint);

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ::Serialize(s, vin);
        ::Serialize(s, blockHash);
        ::Serialize(s, sigTime);
        ::Serialize(s, vchSig);
        ::Serialize(s, fWatchdogCurrent);
        ::Serialize(s, nWatchdogVersion);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        ::Unserialize(s, vin);
        ::Unserialize(s, blockHash);
        ::Unserialize(s, sigTime);
        ::Unserialize(s, vchSig);
        // Older peers end the record after the signature.
        if (mnping_detail::Exhausted(s, 0)) {
            fWatchdogCurrent = false;
            nWatchdogVersion = DEFAULT_WATCHDOG_VERSION;
            return;
        }
        ::Unserialize(s, fWatchdogCurrent);
        ::Unserialize(s, nWatchdogVersion);
    }

    /** Over the input and the signing time only: the inventory hash and the seen-ping key. */
    uint256 GetHash() const;
    uint256 ComputeHash() const { return GetHash(); }
    /** Input text, block hash and signing time, without separators. */
    std::string GetSignedText() const;

    bool Sign(const CKey& keyMasternode, const CPubKey& pubKeyMasternode);
    bool CheckSignature(const CPubKey& pubKeyMasternode, int& nBanScore) const;
    /** The signing time is not too far ahead (ban score 1); needs neither chain nor list. */
    bool CheckSignTime(int& nBanScore) const;
    /** The checks that need no list entry: the signing time and a known block. */
    bool SimpleCheck(int& nBanScore) const;
    bool SimpleCheckLocked(int& nBanScore) const REQUIRES(g_chainLock);
    /**
     * Checks the ping against its entry and, when it is taken, stores it there and relays it
     * (true when relayed). The announcement's copy of the ping is updated through the list's hook.
     */
    bool CheckAndUpdate(CMasternode* pmn, bool fFromNewBroadcast, int& nBanScore, CConnman& connman);
    /**
     * The same with the chain lock held; storeSeen runs once the entry has taken the ping, for the
     * caller to update the announcement's copy (the list does so in its own maps).
     */
    bool CheckAndUpdateLocked(CMasternode* pmn, bool fFromNewBroadcast, int& nBanScore, CConnman& connman,
                              const std::function<void()>& storeSeen) const REQUIRES(g_chainLock);
    void Relay(CConnman& connman) const;

    bool IsEmpty() const;

    // Time, signature and watchdog fields do not make pings different.
    friend bool operator==(const CMasternodePing& a, const CMasternodePing& b)
    {
        return a.vin == b.vin && a.blockHash == b.blockHash;
    }
    friend bool operator!=(const CMasternodePing& a, const CMasternodePing& b) { return !(a == b); }
};

#endif // VESK_MASTERNODE_MNPING_H
