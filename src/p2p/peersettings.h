#ifndef VESK_P2P_PEERSETTINGS_H
#define VESK_P2P_PEERSETTINGS_H

// What the peer logic takes from the options, read once at start-up: the message handlers read
// these instead of the option texts.

#include <net/net.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

static constexpr unsigned int DEFAULT_MAX_ORPHAN_TRANSACTIONS = 100;

struct CPeerSettings {
    bool fBlocksOnly = false;          // -blocksonly
    bool fWhitelistRelay = true;       // -whitelistrelay
    bool fWhitelistForceRelay = true;  // -whitelistforcerelay
    int nBanScore = DEFAULT_BANSCORE;  // -banscore
    int64_t nMaxOrphanTx = DEFAULT_MAX_ORPHAN_TRANSACTIONS; // -maxorphantx
    /** -dropmessagestest: drop one received message in this many at random; 0 drops none. */
    int64_t nDropMessagesOneIn = 0;
    bool fEnforceNodeBloom = false;    // -enforcenodebloom
    bool fAlerts = true;               // -alerts
    /** User-agent fragments of refused earlier releases (REFUSED_SUBVERSION_HEIGHT). */
    std::vector<std::string> refusedSubVersions;
    /** The user agent sent in "version"; empty until start-up sets it with the -uacomment words. */
    std::string userAgent;
};

/** The settings as they are now; a change made later does not alter the copy a reader holds. */
std::shared_ptr<const CPeerSettings> GetPeerSettings();
/** Start-up (and a test) changes the fields it owns; the others keep their values. */
void UpdatePeerSettings(const std::function<void(CPeerSettings&)>& change);
/** The peer is told of blocks only: -blocksonly, unless it is whitelisted and -whitelistrelay holds. */
bool IsBlocksOnlyFor(const CNode& peer);

#endif // VESK_P2P_PEERSETTINGS_H
