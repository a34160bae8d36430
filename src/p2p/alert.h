#ifndef VESK_P2P_ALERT_H
#define VESK_P2P_ALERT_H

// Network alerts: short texts signed with the network's alert key and flooded to every peer,
// kept in memory only.

#include <primitives/serialize.h>
#include <primitives/uint256.h>
#include <util/sync.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class CConnman;
class CDataStream;
class CNode;

/** Limits of the texts when an alert is read. */
static constexpr size_t MAX_ALERT_COMMENT_SIZE = 65536;
static constexpr size_t MAX_ALERT_TEXT_SIZE = 256;
/** The identifier kept for the alert that replaces a compromised alert key. */
static constexpr int32_t ALERT_ID_KEY_COMPROMISED = 2147483647;
static const char* const ALERT_KEY_COMPROMISED_TEXT = "URGENT: Alert key compromised, upgrade required";

/** The signed fields of an alert. */
class CAlertBody
{
public:
    int32_t nVersion;
    int64_t nRelayUntil; //!< relayed to every peer until then
    int64_t nExpiration; //!< in effect while the adjusted time is before it
    int32_t nID;
    int32_t nCancel; //!< cancels every alert whose nID is at most this
    std::set<int32_t> setCancel;
    int32_t nMinVer; //!< protocol versions it applies to, inclusive
    int32_t nMaxVer;
    std::set<std::string> setSubVer; //!< user agents it applies to; empty: all
    int32_t nPriority;
    std::string strComment;
    std::string strStatusBar;
    std::string strExtra; //!< signed and carried, not interpreted

    CAlertBody() { SetNull(); }
    void SetNull();
    std::string ToString() const;

    SERIALIZE_METHODS(CAlertBody, obj)
    {
        READWRITE(obj.nVersion, obj.nRelayUntil, obj.nExpiration, obj.nID, obj.nCancel, obj.setCancel, obj.nMinVer,
                  obj.nMaxVer, obj.setSubVer, obj.nPriority, LIMITED_STRING<MAX_ALERT_COMMENT_SIZE>(obj.strComment),
                  LIMITED_STRING<MAX_ALERT_TEXT_SIZE>(obj.strStatusBar),
                  LIMITED_STRING<MAX_ALERT_TEXT_SIZE>(obj.strExtra));
    }
};

/** An alert: its body, the body's bytes as signed, and the signature. */
class CAlert : public CAlertBody
{
public:
    std::vector<unsigned char> vchMsg;
    std::vector<unsigned char> vchSig;

    CAlert() { Clear(); }
    void Clear();
    bool IsEmpty() const { return nExpiration == 0; }

    /** Double SHA-256 of vchMsg. */
    uint256 GetMessageHash() const;
    bool IsActive() const;
    bool CancelsAlert(const CAlert& other) const;
    bool AppliesToVersion(int nVersionIn, const std::string& strSubVerIn) const;
    /** Applies to this node's protocol version and its own user agent without comments. */
    bool AppliesToMe() const;

    /**
     * Verifies vchSig over vchMsg with the key, then reads the body fields from vchMsg. A body
     * that cannot be read throws the stream failure (a malformed message); the signature is
     * checked first, so only the key's holder can make that happen.
     */
    bool CheckSignature(const std::vector<unsigned char>& alertKey);
    /** Signs the body with the key taken from -alertkey at start-up (net/sendalert.cpp). */
    bool SignAlert();
    /**
     * Checks a received alert and updates the map: cancels and expires stored alerts, refuses
     * one that a stored alert cancels, stores it, and notifies when it applies to this node.
     */
    bool Accept(const std::vector<unsigned char>& alertKey, bool fThread);
    /** Queues the alert to the peer unless it knows it; true when a message was queued. */
    bool RelayToPeer(CNode* pnode, CConnman& connman) const;

    /** Runs -alertnotify for the message (also used for the chain's own warnings). */
    static void RunNotifyCommand(const std::string& strMessage, bool fThread);
    /** A copy of the stored alert, or a cleared one. */
    static CAlert FindByHash(const uint256& hash);

    SERIALIZE_METHODS(CAlert, obj) { READWRITE(obj.vchMsg, obj.vchSig); }
};

/** Every alert received and not yet cancelled or expired, by hash. Peers' known-alert sets are guarded by it too. */
extern RecursiveMutex g_csAlerts;
extern std::map<uint256, CAlert> g_alerts GUARDED_BY(g_csAlerts);

/** The "alert" message from a peer: accepted alerts go on to every fully connected peer, refused ones cost 10. */
bool ProcessAlertMessage(CNode* pnode, CDataStream& vRecv, CConnman& connman);
/** Offers every stored alert to a peer that has just finished its "version". */
void RelayAlertsToPeer(CNode* pnode, CConnman& connman);
/** Lets the warning text see the alerts that apply to this node. */
void InstallAlertWarningSource();

#endif // VESK_P2P_ALERT_H
