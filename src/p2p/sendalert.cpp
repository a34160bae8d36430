/*
 * Keeps the alert private key in one mutex-guarded slot and uses it to sign, check, print and
 * optionally relay a fixed upgrade alert. The key has to be taken from the options before the
 * sender thread reaches signing; with an empty slot signing fails and the thread ends without
 * output for peers. The sender works on two copies: one is filled and signed, the other is read
 * back from its serialised bytes, and that second copy is what gets printed and relayed.
 */
#include <p2p/sendalert.h>

#include <consensus/chainparams.h>
#include <key/base58.h>
#include <key/key.h>
#include <net/net.h>
#include <p2p/alert.h>
#include <primitives/hash.h>
#include <primitives/streams.h>
#include <support/allocators/secure.h>
#include <util/args.h>
#include <util/cleanse.h>
#include <util/clientversion.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/shutdown.h>
#include <util/strencodings.h>
#include <util/time.h>
#include <util/timedata.h>
#include <util/tinyformat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include <sys/stat.h>

namespace {

Mutex g_alertKeyMutex;
// Allocated when taken: a key's page is locked in its constructor, which must not run before
// the page locker exists.
std::unique_ptr<CKey> g_alertKey GUARDED_BY(g_alertKeyMutex);

// Overwrites the characters before clearing, because clear() alone resets the length and leaves
// the old bytes in the buffer.
void WipeText(std::string& text)
{
    if (!text.empty()) WipeMemory(&text[0], text.size());
    text.clear();
}

// Lines of the configuration file that set alertkey; each line read is wiped, since it may hold the key.
size_t CountConfigAlertKeyLines(const boost::filesystem::path& path)
{
    // A file that cannot be opened makes the first getline fail, so the count is 0.
    std::ifstream file(path.string());
    size_t count = 0;
    std::string line;
    while (std::getline(file, line)) {
        const size_t start = line.find_first_not_of(" \t");
        if (start != std::string::npos && line.compare(start, 8, "alertkey") == 0) {
            // Requires '=' as the next non-blank after the name: "alertkey = x" counts, while
            // "alertkeys=x" stops at 's' and "#alertkey=x" already fails the comparison above.
            const size_t next = line.find_first_not_of(" \t", start + 8);
            if (next != std::string::npos && line[next] == '=') ++count;
        }
        WipeText(line);
    }
    WipeText(line);
    return count;
}

void PrintOut(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    // Flushed at once so the text shows up promptly even when stdout is a pipe or a file.
    std::fflush(stdout);
}

} // namespace

void TakeAlertKeyOption()
{
    SecureString text;
    size_t given = 0;
    {
        // Held just for the extraction; the file scan and the key decoding below run without the
        // options lock.
        LockGuard<Mutex> lock(g_optionsMutex);
        const auto it = g_options.find("-alertkey");
        if (it != g_options.end()) {
            text.assign(it->second.begin(), it->second.end());
            WipeText(it->second);
            g_options.erase(it);
            given = 1;
        }
        const auto multi = g_multiOptions.find("-alertkey");
        if (multi != g_multiOptions.end()) {
            // Replaces the 1 set above, since the multi map holds every value given: three values
            // make this 3.
            given = multi->second.size();
            for (std::string& value : multi->second) WipeText(value);
            g_multiOptions.erase(multi);
        }
    }
    if (given == 0) return;

    const boost::filesystem::path config = GetConfigFilePath();
    const size_t inConfig = CountConfigAlertKeyLines(config);
    // More values than configuration lines means at least one came from elsewhere: 2 given with 1
    // line in the file triggers the warning.
    if (given > inConfig) {
        LogPrintCategory(nullptr, "Warning: -alertkey was given on the command line, where other users of this "
                                  "computer can read it; put it in a configuration file only you can read\n");
    }
    struct stat st;
    // Either read bit is enough: mode 0640 warns, 0600 does not. If stat fails, the warning is
    // skipped.
    if (inConfig > 0 && ::stat(config.string().c_str(), &st) == 0 && (st.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        LogPrintCategory(nullptr, "Warning: the configuration file %s holds -alertkey and can be read by other users; "
                                  "make it readable by its owner only (chmod 600)\n",
                         config.string());
    }

    auto key = std::make_unique<CKey>();
    {
        CBase58Secret secret;
        if (secret.SetString(text.c_str())) *key = secret.GetKey();
    }
    LockGuard<Mutex> lock(g_alertKeyMutex);
    // Text that does not decode to a valid key stores null, which also drops a key taken earlier;
    // SignAlert then refuses to sign.
    g_alertKey = key->IsValid() ? std::move(key) : nullptr;
}

void ForgetAlertKey()
{
    // SignAlert holds this mutex while signing, so the key cannot be destroyed under it.
    LockGuard<Mutex> lock(g_alertKeyMutex);
    g_alertKey.reset();
}

// Serialises the body into vchMsg and signs the double SHA-256 of exactly those bytes. vchMsg is
// already replaced when signing fails.
bool CAlert::SignAlert()
{
    CDataStream stream(SER_NETWORK, NODE_CLIENT_VERSION);
    // The cast selects the body part, keeping vchMsg and vchSig out of the signed bytes.
    stream << static_cast<const CAlertBody&>(*this);
    vchMsg.assign(stream.begin(), stream.end());

    LockGuard<Mutex> lock(g_alertKeyMutex);
    if (!g_alertKey) {
        PrintOut("CAlert::SignAlert() : vchSecret.SetString failed\n");
        return false;
    }
    if (!g_alertKey->SignDer(DoubleSha256(vchMsg.begin(), vchMsg.end()), vchSig)) {
        PrintOut("CAlert::SignAlert() : key.Sign failed\n");
        return false;
    }
    return true;
}

void FillUpgradeAlert(CAlert& alert)
{
    alert.Clear();
    alert.nVersion = 1;
    // Relaying ends 900 seconds from now, while the alert itself expires after 108000 seconds, or
    // 30 hours.
    alert.nRelayUntil = GetAdjustedTime() + 15 * 60;
    alert.nExpiration = GetAdjustedTime() + 30 * 60 * 60;
    alert.nID = 1;
    alert.nCancel = 0;
    alert.nMinVer = 70000;
    alert.nMaxVer = 70103;
    alert.nPriority = 5000;
    alert.strStatusBar = std::string("URGENT: Upgrade required: see ") + ALERT_UPGRADE_SITE;
}

namespace {
void SendAlertOnce(CConnman& connman)
{
    const bool fSend = HasOption("-sendalert");
    if (!fSend && !HasOption("-printalert")) return;
    // The wait comes before the alert is filled, so it does not use up the 15-minute relay period.
    if (fSend) SleepMilliseconds(60 * 1000);

    CAlert alert;
    FillUpgradeAlert(alert);
    if (!alert.SignAlert()) {
        LogPrintCategory(nullptr, "ThreadSendAlert() : could not sign alert\n");
        return;
    }

    // What peers will read: the payload's bytes, read back and checked with this network's key.
    CDataStream buffer(SER_NETWORK, NODE_CLIENT_VERSION);
    buffer << alert;
    CAlert alert2;
    buffer >> alert2;
    if (!alert2.CheckSignature(Params().AlertPubKey())) {
        PrintOut("ThreadSendAlert() : CheckSignature failed\n");
        return;
    }
    if (alert2.vchMsg != alert.vchMsg || alert2.vchSig != alert.vchSig) {
        std::fprintf(stderr, "ThreadSendAlert(): the alert read back differs from the one written\n");
        std::abort();
    }
    alert.Clear();

    PrintOut("\nThreadSendAlert:\n");
    PrintOut(FormatToString("hash=%s\n", alert2.GetMessageHash().ToString()));
    PrintOut(alert2.ToString());
    PrintOut(FormatToString("vchMsg=%s\n", ToHex(alert2.vchMsg)));
    PrintOut(FormatToString("vchSig=%s\n", ToHex(alert2.vchSig)));
    if (!fSend) return;

    while (connman.GetNodeCount(PEERS_ALL) == 0 && !IsShutdownRequested()) SleepMilliseconds(500);
    // The wait ends on a first peer or on shutdown; this tells the two apart.
    if (IsShutdownRequested()) return;

    PrintOut("ThreadSendAlert() : Sending alert\n");
    int nSent = 0;
    const std::vector<CNode*> nodes = connman.SnapshotNodes();
    for (CNode* pnode : nodes) {
        if (!CConnman::IsNodeFullyConnected(pnode)) continue;
        if (alert2.RelayToPeer(pnode, connman)) {
            PrintOut(FormatToString("ThreadSendAlert() : Sent alert to %s\n", pnode->addrPeer.ToString()));
            nSent++;
        }
    }
    // Pairs with SnapshotNodes and takes the same vector; the loop skips peers with continue so
    // that this line is reached.
    connman.ReleaseNodeSnapshot(nodes);
    PrintOut(FormatToString("ThreadSendAlert() : Alert sent to %d nodes\n", nSent));
}
} // namespace

void ThreadSendAlert(CConnman& connman)
{
    // An exception leaving a thread's function would terminate the process, so it is reported here
    // instead.
    try {
        SendAlertOnce(connman);
    } catch (const std::exception& e) {
        ReportExceptionAndContinue(&e, "ThreadSendAlert()");
    }
}
