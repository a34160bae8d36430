#include <p2p/alert.h>

#include <consensus/chainparams.h>
#include <key/pubkey.h>
#include <p2p/messages.h>
#include <net/net.h>
#include <p2p/peerstate.h>
#include <net/protocol.h>
#include <node/alertnotify.h>
#include <node/chainstate.h>
#include <primitives/hash.h>
#include <primitives/streams.h>
#include <util/clientversion.h>
#include <util/logging.h>
#include <util/timedata.h>
#include <util/tinyformat.h>
#include <util/ui_interface.h>
#include <util/warnings.h>

RecursiveMutex g_csAlerts;
std::map<uint256, CAlert> g_alerts;

void CAlertBody::SetNull()
{
    nVersion = 1;
    nRelayUntil = 0;
    nExpiration = 0;
    nID = 0;
    nCancel = 0;
    setCancel.clear();
    nMinVer = 0;
    nMaxVer = 0;
    setSubVer.clear();
    nPriority = 0;
    strComment.clear();
    strStatusBar.clear();
    strExtra.clear();
}

std::string CAlertBody::ToString() const
{
    std::string cancels;
    for (int32_t n : setCancel) cancels += FormatToString("%d ", n);
    std::string subVers;
    for (const std::string& s : setSubVer) subVers += "\"" + s + "\" ";
    const auto line = [](const char* name, const std::string& value) {
        return FormatToString("    %-12s = %s\n", name, value);
    };
    return "CAlert(\n" + line("nVersion", std::to_string(nVersion)) + line("nRelayUntil", std::to_string(nRelayUntil)) +
           line("nExpiration", std::to_string(nExpiration)) + line("nID", std::to_string(nID)) +
           line("nCancel", std::to_string(nCancel)) + line("setCancel", cancels) +
           line("nMinVer", std::to_string(nMinVer)) + line("nMaxVer", std::to_string(nMaxVer)) +
           line("setSubVer", subVers) + line("nPriority", std::to_string(nPriority)) +
           line("strComment", "\"" + strComment + "\"") + line("strStatusBar", "\"" + strStatusBar + "\"") + ")\n";
}

void CAlert::Clear()
{
    SetNull();
    vchMsg.clear();
    vchSig.clear();
}

uint256 CAlert::GetMessageHash() const
{
    return DoubleSha256(vchMsg.begin(), vchMsg.end());
}

bool CAlert::IsActive() const
{
    return GetAdjustedTime() < nExpiration;
}

bool CAlert::CancelsAlert(const CAlert& other) const
{
    if (!IsActive()) return false;
    return other.nID <= nCancel || setCancel.count(other.nID) > 0;
}

bool CAlert::AppliesToVersion(int nVersionIn, const std::string& strSubVerIn) const
{
    return IsActive() && nMinVer <= nVersionIn && nVersionIn <= nMaxVer &&
           (setSubVer.empty() || setSubVer.count(strSubVerIn) > 0);
}

bool CAlert::AppliesToMe() const
{
    // The user's -uacomment words are left out: an alert names releases, not configurations.
    static const std::string ownSubVersion = FormatUserAgent(g_clientName, NODE_CLIENT_VERSION, {});
    return AppliesToVersion(PEER_PROTOCOL_VERSION, ownSubVersion);
}

bool CAlert::CheckSignature(const std::vector<unsigned char>& alertKey)
{
    const CPubKey key(alertKey);
    if (!key.IsValid() || !key.VerifySignature(DoubleSha256(vchMsg.begin(), vchMsg.end()), vchSig)) {
        LogPrintCategory(nullptr, "ERROR: %s\n", "CAlert::CheckSignature(): verify signature failed");
        return false;
    }
    CDataStream stream(vchMsg, SER_NETWORK, PEER_PROTOCOL_VERSION);
    CAlertBody body;
    stream >> body;
    // Only a body read in full replaces the fields.
    static_cast<CAlertBody&>(*this) = body;
    return true;
}

bool CAlert::Accept(const std::vector<unsigned char>& alertKey, bool fThread)
{
    if (!CheckSignature(alertKey)) return false;
    if (!IsActive()) return false;

    if (nID == ALERT_ID_KEY_COMPROMISED) {
        if (!(nExpiration == ALERT_ID_KEY_COMPROMISED && nCancel == ALERT_ID_KEY_COMPROMISED - 1 && nMinVer == 0 &&
              nMaxVer == ALERT_ID_KEY_COMPROMISED && setSubVer.empty() && nPriority == ALERT_ID_KEY_COMPROMISED &&
              strStatusBar == ALERT_KEY_COMPROMISED_TEXT)) {
            return false;
        }
    }

    const uint256 hash = GetMessageHash();
    bool appliesToMe = false;
    {
        LockGuard<RecursiveMutex> lock(g_csAlerts);
        for (auto it = g_alerts.begin(); it != g_alerts.end();) {
            const CAlert& stored = it->second;
            if (CancelsAlert(stored)) {
                LogPrintCategory("alert", "cancelling alert %d\n", stored.nID);
                g_clientNotifier.AlertChanged(it->first, CT_DELETED);
                it = g_alerts.erase(it);
            } else if (!stored.IsActive()) {
                LogPrintCategory("alert", "expiring alert %d\n", stored.nID);
                g_clientNotifier.AlertChanged(it->first, CT_DELETED);
                it = g_alerts.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto& entry : g_alerts) {
            if (entry.second.CancelsAlert(*this)) {
                LogPrintCategory("alert", "alert already cancelled by %d\n", entry.second.nID);
                return false;
            }
        }
        g_alerts.emplace(hash, *this);
        appliesToMe = AppliesToMe();
        if (appliesToMe) {
            g_clientNotifier.AlertChanged(hash, CT_NEW);
            RunNotifyCommand(strStatusBar, fThread);
        }
    }
    LogPrintCategory("alert", "accepted alert %d, AppliesToMe()=%d\n", nID, appliesToMe ? 1 : 0);
    return true;
}

bool CAlert::RelayToPeer(CNode* pnode, CConnman& connman) const
{
    if (!IsActive()) return false;
    if (pnode->nPeerVersion == 0) return false;
    LockGuard<RecursiveMutex> lock(g_csAlerts);
    if (!pnode->setKnownAlerts.insert(GetMessageHash()).second) return false;
    if (AppliesToVersion(pnode->nPeerVersion, pnode->PeerSubVersion()) || AppliesToMe() ||
        GetAdjustedTime() < nRelayUntil) {
        SendTypedMessage(connman, pnode, 0, 0, NetMsgType::ALERT, *this);
        return true;
    }
    return false;
}

void CAlert::RunNotifyCommand(const std::string& strMessage, bool fThread)
{
    RunAlertNotifyCommand(strMessage, fThread);
}

CAlert CAlert::FindByHash(const uint256& hash)
{
    LockGuard<RecursiveMutex> lock(g_csAlerts);
    const auto it = g_alerts.find(hash);
    if (it != g_alerts.end()) return it->second;
    return CAlert();
}

bool ProcessAlertMessage(CNode* pnode, CDataStream& vRecv, CConnman& connman)
{
    CAlert alert;
    vRecv >> alert;
    const uint256 hash = alert.GetMessageHash();
    {
        LockGuard<RecursiveMutex> lock(g_csAlerts);
        if (pnode->setKnownAlerts.count(hash)) return true;
    }
    if (!alert.Accept(Params().AlertPubKey(), true)) {
        // Expired, duplicate or badly signed: a peer is banned only after many of them.
        LockGuard<RecursiveMutex> lock(g_chainLock);
        Misbehaving(pnode->nPeerId, 10);
        return true;
    }
    {
        LockGuard<RecursiveMutex> lock(g_csAlerts);
        pnode->setKnownAlerts.insert(hash);
    }
    const std::vector<CNode*> nodes = connman.SnapshotNodes();
    for (CNode* peer : nodes) {
        if (CConnman::IsNodeFullyConnected(peer)) alert.RelayToPeer(peer, connman);
    }
    connman.ReleaseNodeSnapshot(nodes);
    return true;
}

void RelayAlertsToPeer(CNode* pnode, CConnman& connman)
{
    LockGuard<RecursiveMutex> lock(g_csAlerts);
    for (const auto& entry : g_alerts) entry.second.RelayToPeer(pnode, connman);
}

void InstallAlertWarningSource()
{
    SetAlertWarningSource([] {
        std::vector<std::pair<int, std::string>> texts;
        LockGuard<RecursiveMutex> lock(g_csAlerts);
        for (const auto& entry : g_alerts) {
            if (entry.second.AppliesToMe()) texts.emplace_back(entry.second.nPriority, entry.second.strStatusBar);
        }
        return texts;
    });
}
