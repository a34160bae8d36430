// vesk-mnfixture: signed masternode records for the functional tests, made with the node's own
// Create and Sign on regtest.
//
//   vesk-mnfixture announce <txid> <index> <collateral key> <masternode key> <ip:port> <block> <time>
//       an "mnb" for the collateral output, with its first ping; prints "mnb <hex>" and "mnp <hex>"
//   vesk-mnfixture ping <txid> <index> <masternode key> <block> <time>
//       a later "mnp" of the masternode; prints "mnp <hex>"
//   vesk-mnfixture govobj <parent> <revision> <time> <collateral txid> <json> [<txid> <index> <masternode key>]
//       a governance object with the JSON as its data, signed by the masternode when one is named
//       (triggers, watchdogs); prints "hash <object hash>" and "govobj <hex>". The hash leaves the
//       collateral out, so a first run with a zero txid gives what the collateral must commit to.
//   vesk-mnfixture govvote <txid> <index> <masternode key> <object hash> <signal> <outcome> <time>
//       a masternode's vote on an object (signal and outcome by name, e.g. funding yes); prints
//       "hash <vote hash>" and "govobjvote <hex>"
//
// Keys are regtest secret-key texts. <block> is the hash the ping commits to (a running node's
// block 12 below its tip), <time> the signing time in seconds.

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <governance/object.h>
#include <governance/vote.h>
#include <key/key.h>
#include <key/messagesigner.h>
#include <masternode/mnbroadcast.h>
#include <masternode/mnping.h>
#include <net/netbase.h>
#include <node/chainstate.h>
#include <primitives/streams.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <util/time.h>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

namespace {

int Usage()
{
    std::cerr << "usage: vesk-mnfixture announce <txid> <index> <collateral key> <masternode key> <ip:port> <block> <time>\n"
                 "       vesk-mnfixture ping <txid> <index> <masternode key> <block> <time>\n"
                 "       vesk-mnfixture govobj <parent> <revision> <time> <collateral txid> <json> [<txid> <index> <masternode key>]\n"
                 "       vesk-mnfixture govvote <txid> <index> <masternode key> <object hash> <signal> <outcome> <time>\n";
    return 2;
}

template <typename T>
std::string Hex(const T& record, int nVersion = MASTERNODE_RELAY_PROTOCOL)
{
    CDataStream ss(SER_NETWORK, nVersion);
    ss << record;
    return ToHex(ss.begin(), ss.end());
}

bool ParseOutpoint(const std::string& txid, const std::string& index, COutPoint& out)
{
    if (txid.size() != 64 || !IsHexString(txid)) return false;
    char* end = nullptr;
    const unsigned long n = std::strtoul(index.c_str(), &end, 10);
    if (index.empty() || *end != '\0' || n > 0xFFFFFFFEUL) return false;
    out.hash.SetHexString(txid);
    out.n = static_cast<uint32_t>(n);
    return true;
}

/**
 * A stand-in active chain whose block 12 below the tip is the given hash, so that the ping
 * constructor commits to it, exactly as on the node whose block that is.
 */
bool CommitPingsTo(const std::string& blockHex)
{
    if (blockHex.size() != 64 || !IsHexString(blockHex)) return false;
    uint256 hash;
    hash.SetHexString(blockHex);
    LockGuard<RecursiveMutex> lock(g_chainLock);
    CBlockIndex* prev = FindOrAddBlockIndex(hash);
    prev->nHeight = 0;
    for (int h = 1; h <= MASTERNODE_PING_BLOCK_DEPTH; h++) {
        uint256 filler;
        filler.begin()[0] = static_cast<unsigned char>(h);
        filler.begin()[31] = 0xfe;
        CBlockIndex* p = FindOrAddBlockIndex(filler);
        p->pprev = prev;
        p->nHeight = h;
        prev = p;
    }
    chainActive.SetTipIndex(prev);
    return true;
}

bool ParseHash(const std::string& text, uint256& out)
{
    if (text.size() != 64 || !IsHexString(text)) return false;
    out.SetHexString(text);
    return true;
}

bool ParseTime(const std::string& text, int64_t& nTime)
{
    char* end = nullptr;
    nTime = std::strtoll(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && nTime > 0;
}

int Announce(char** argv)
{
    COutPoint outpoint;
    CKey keyCollateral, keyMasternode;
    CPubKey pubCollateral, pubMasternode;
    CNetworkEndpoint service;
    int64_t nTime = 0;
    if (!ParseOutpoint(argv[2], argv[3], outpoint)) return Usage();
    if (!CMessageSignature::GetKeysFromSecret(argv[4], keyCollateral, pubCollateral) ||
        !CMessageSignature::GetKeysFromSecret(argv[5], keyMasternode, pubMasternode)) {
        std::cerr << "error: a key is not a regtest secret key\n";
        return 1;
    }
    if (!ResolveEndpoint(argv[6], service, 0, false)) {
        std::cerr << "error: not a numeric address: " << argv[6] << "\n";
        return 1;
    }
    if (!CommitPingsTo(argv[7]) || !ParseTime(argv[8], nTime)) return Usage();
    SetMockedTime(nTime);
    CMasternodeBroadcast mnb;
    std::string strError;
    if (!CMasternodeBroadcast::Create(outpoint, service, keyCollateral, pubCollateral, keyMasternode, pubMasternode, strError,
                                      mnb)) {
        std::cerr << "error: " << strError << "\n";
        return 1;
    }
    std::cout << "mnb " << Hex(mnb) << "\nmnp " << Hex(mnb.lastPing) << "\n";
    return 0;
}

int Ping(char** argv)
{
    COutPoint outpoint;
    CKey keyMasternode;
    CPubKey pubMasternode;
    int64_t nTime = 0;
    if (!ParseOutpoint(argv[2], argv[3], outpoint)) return Usage();
    if (!CMessageSignature::GetKeysFromSecret(argv[4], keyMasternode, pubMasternode)) {
        std::cerr << "error: the key is not a regtest secret key\n";
        return 1;
    }
    if (!CommitPingsTo(argv[5]) || !ParseTime(argv[6], nTime)) return Usage();
    SetMockedTime(nTime);
    CMasternodePing ping(outpoint);
    if (!ping.Sign(keyMasternode, pubMasternode)) {
        std::cerr << "error: signing failed\n";
        return 1;
    }
    std::cout << "mnp " << Hex(ping) << "\n";
    return 0;
}

int GovernanceObject(int argc, char** argv)
{
    uint256 nParent, nCollateral;
    int64_t nTime = 0;
    char* end = nullptr;
    const long nRevision = std::strtol(argv[3], &end, 10);
    if (!ParseHash(argv[2], nParent) || *argv[3] == '\0' || *end != '\0' || nRevision < 0 || nRevision > 0x7FFFFFFFL ||
        !ParseTime(argv[4], nTime) || !ParseHash(argv[5], nCollateral)) {
        return Usage();
    }
    const std::string strJson = argv[6];
    CGovernanceObject govobj(nParent, static_cast<int32_t>(nRevision), nTime, nCollateral,
                             ToHex(strJson.begin(), strJson.end()));
    if (govobj.IsUnparsable()) {
        std::cerr << "error: the data is not a governance document\n";
        return 1;
    }
    if (argc == 10) {
        COutPoint outpoint;
        CKey keyMasternode;
        CPubKey pubMasternode;
        if (!ParseOutpoint(argv[7], argv[8], outpoint)) return Usage();
        if (!CMessageSignature::GetKeysFromSecret(argv[9], keyMasternode, pubMasternode)) {
            std::cerr << "error: the key is not a regtest secret key\n";
            return 1;
        }
        govobj.SetMasternodeOutpoint(outpoint);
        if (!govobj.Sign(keyMasternode, pubMasternode)) {
            std::cerr << "error: signing failed\n";
            return 1;
        }
    }
    std::cout << "hash " << govobj.ComputeHash().ToString() << "\ngovobj " << Hex(govobj, GOVERNANCE_HASH_VERSION) << "\n";
    return 0;
}

int GovernanceVote(char** argv)
{
    COutPoint outpoint;
    CKey keyMasternode;
    CPubKey pubMasternode;
    uint256 nParent;
    int64_t nTime = 0;
    if (!ParseOutpoint(argv[2], argv[3], outpoint) || !ParseHash(argv[5], nParent) || !ParseTime(argv[8], nTime)) {
        return Usage();
    }
    if (!CMessageSignature::GetKeysFromSecret(argv[4], keyMasternode, pubMasternode)) {
        std::cerr << "error: the key is not a regtest secret key\n";
        return 1;
    }
    const int32_t nSignal = CGovernanceVote::ConvertVoteSignal(argv[6]);
    const int32_t nOutcome = CGovernanceVote::ConvertVoteOutcome(argv[7]);
    if (nSignal == VOTE_SIGNAL_NONE || nOutcome == VOTE_OUTCOME_NONE) {
        std::cerr << "error: unknown vote signal or outcome\n";
        return 1;
    }
    CGovernanceVote vote(outpoint, nParent, nSignal, nOutcome);
    vote.nTime = nTime;
    if (!vote.Sign(keyMasternode, pubMasternode)) {
        std::cerr << "error: signing failed\n";
        return 1;
    }
    std::cout << "hash " << vote.ComputeHash().ToString() << "\ngovobjvote " << Hex(vote, GOVERNANCE_HASH_VERSION) << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    g_logToFile = false;
    int rc = 2;
    try {
        SelectChainParams("regtest");
        StartEllipticCurve();
        {
            CVerifyContextHandle verify;
            if (command == "announce" && argc == 9) {
                rc = Announce(argv);
            } else if (command == "ping" && argc == 7) {
                rc = Ping(argv);
            } else if (command == "govobj" && (argc == 7 || argc == 10)) {
                rc = GovernanceObject(argc, argv);
            } else if (command == "govvote" && argc == 9) {
                rc = GovernanceVote(argv);
            } else {
                rc = Usage();
            }
        }
        StopEllipticCurve();
        LockGuard<RecursiveMutex> lock(g_chainLock);
        ClearBlockIndexEntries();
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }
    return rc;
}
