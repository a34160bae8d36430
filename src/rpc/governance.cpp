// The governance parameters, the superblock budget, the relay of a vote signed elsewhere, and the
// governance objects: their checks, fee, submission, listing and the masternodes' votes on them.

#include <consensus/chainparams.h>
#include <consensus/subsidy.h>
#include <governance/exception.h>
#include <governance/manager.h>
#include <governance/object.h>
#include <governance/superblock.h>
#include <governance/validators.h>
#include <governance/vote.h>
#include <key/messagesigner.h>
#include <masternode/activemn.h>
#include <masternode/masternode.h>
#include <masternode/mnconf.h>
#include <masternode/mnman.h>
#include <masternode/sync.h>
#include <net/net.h>
#include <node/chainstate.h>
#include <primitives/moneystr.h>
#include <rpc/commands.h>
#include <rpc/mnwallet.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <util/strencodings.h>
#include <util/time.h>
#include <util/timedata.h>
#include <util/tinyformat.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Seconds after which a watchdog's ping no longer counts.
constexpr int MASTERNODE_WATCHDOG_MAX_SECONDS = 7200;

} // namespace

void SuperblockHeights(int nHeight, int nStart, int nCycle, int& nLastRet, int& nNextRet)
{
    const int nFirst = nStart + ((nCycle - nStart % nCycle) % nCycle);
    if (nHeight < nFirst) {
        nLastRet = 0;
        nNextRet = nFirst;
    } else {
        nLastRet = nHeight - nHeight % nCycle;
        nNextRet = nLastRet + nCycle;
    }
}

UniValue getgovernanceinfo(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0) {
        throw std::runtime_error(
            "getgovernanceinfo\n"
            "Returns an object containing governance parameters.\n"
            "\nResult:\n"
            "{\n"
            "  \"governanceminquorum\": xxxxx,           (numeric) the absolute minimum number of votes needed to trigger a governance action\n"
            "  \"masternodewatchdogmaxseconds\": xxxxx,  (numeric) vigilor watchdog expiration time in seconds\n"
            "  \"proposalfee\": xxx.xx,                  (numeric) the collateral transaction fee which must be paid to create a proposal in VESK\n"
            "  \"superblockcycle\": xxxxx,               (numeric) the number of blocks between superblocks\n"
            "  \"lastsuperblock\": xxxxx,                (numeric) the block number of the last superblock\n"
            "  \"nextsuperblock\": xxxxx,                (numeric) the block number of the next superblock\n"
            "}\n"
            "\nExamples:\n" +
            FormatCliHelpExample("getgovernanceinfo", "") + FormatRpcHelpExample("getgovernanceinfo", ""));
    }
    int nHeight = 0;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        nHeight = chainActive.Height();
    }
    const ConsensusParams& consensus = Params().GetConsensus();
    const int nCycle = GetSuperblockCycleAtHeight(nHeight);
    int nLast = 0;
    int nNext = 0;
    SuperblockHeights(nHeight, consensus.nSuperblockStartHeight, nCycle, nLast, nNext);

    UniValue obj(UniValue::VOBJ);
    obj.pushKV("governanceminquorum", consensus.nGovernanceQuorumMin);
    obj.pushKV("masternodewatchdogmaxseconds", MASTERNODE_WATCHDOG_MAX_SECONDS);
    obj.pushKV("proposalfee", FormatAmountValue(GOVERNANCE_PROPOSAL_FEE_TX));
    obj.pushKV("superblockcycle", nCycle);
    obj.pushKV("lastsuperblock", nLast);
    obj.pushKV("nextsuperblock", nNext);
    return obj;
}

UniValue getsuperblockbudget(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1) {
        throw std::runtime_error(
            "getsuperblockbudget index\n"
            "\nReturns the absolute maximum sum of superblock payments allowed.\n"
            "\nArguments:\n"
            "1. index         (numeric, required) The block index\n"
            "\nResult:\n"
            "n                (numeric) The absolute maximum sum of superblock payments allowed, in VESK\n"
            "\nExamples:\n" +
            FormatCliHelpExample("getsuperblockbudget", "1000") + FormatRpcHelpExample("getsuperblockbudget", "1000"));
    }
    const int nBlockHeight = params[0].get_int();
    if (nBlockHeight < 0) throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Block height out of range");
    return FormatCoinAmount(CSuperblock::GetPaymentsLimit(nBlockHeight));
}

UniValue voteraw(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 7) {
        throw std::runtime_error("voteraw <masternode-tx-hash> <masternode-tx-index> <governance-hash> <vote-signal> "
                                 "[yes|no|abstain] <time> <vote-sig>\n"
                                 "Compile and relay a governance vote with provided external signature instead of "
                                 "signing vote internally\n");
    }
    const uint256 hashMnTx = ParseRPCHash(params[0], "mn tx hash");
    const int nMnTxIndex = params[1].get_int();
    const COutPoint outpoint(hashMnTx, static_cast<uint32_t>(nMnTxIndex));
    const uint256 hashGovObj = ParseRPCHash(params[2], "Governance hash");

    const int32_t nSignal = CGovernanceVote::ConvertVoteSignal(params[3].get_str());
    if (nSignal == VOTE_SIGNAL_NONE) {
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER,
                                "Invalid vote signal. Please using one of the following: (funding|valid|delete|endorsed) "
                                "OR `custom vigilor code` ");
    }
    const int32_t nOutcome = CGovernanceVote::ConvertVoteOutcome(params[4].get_str());
    if (nOutcome == VOTE_OUTCOME_NONE) {
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER,
                                "Invalid vote outcome. Please use one of the following: 'yes', 'no' or 'abstain'");
    }
    const int64_t nTime = params[5].get_int64();
    bool fInvalid = false;
    const std::string strSig = params[6].get_str();
    std::vector<unsigned char> vchSig = DecodeBase64Chars(strSig.c_str(), &fInvalid);
    if (fInvalid) throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Malformed base64 encoding");

    CMasternode mn;
    if (!mnodeman.GetMasternodeCopy(outpoint, mn)) {
        throw BuildJSONRPCError(RPCERR_INTERNAL_ERROR, "Failure to find masternode in list : " + outpoint.ToHashIndexString());
    }
    CGovernanceVote vote(outpoint, hashGovObj, nSignal, nOutcome);
    vote.nTime = nTime;
    vote.vchSig = vchSig;
    if (!vote.IsValid(true)) throw BuildJSONRPCError(RPCERR_INTERNAL_ERROR, "Failure to verify vote.");

    if (!g_connman) {
        throw BuildJSONRPCError(RPCERR_CLIENT_P2P_DISABLED, "Error: Peer-to-peer functionality missing or disabled");
    }
    CGovernanceException exception("", GOVERNANCE_EXCEPTION_NONE, 0);
    if (!g_governanceManager.ProcessVote(nullptr, vote, exception, *g_connman)) {
        throw BuildJSONRPCError(RPCERR_INTERNAL_ERROR, "Error voting : " + exception.GetMessage());
    }
    vote.Relay(*g_connman);
    return "Voted successfully";
}

namespace {

struct CGobjectSubcommand {
    const char* word;
    const char* description;
};

const CGobjectSubcommand GOBJECT_SUBCOMMANDS[] = {
    {"check", "Validate governance object data (proposal only)"},
    {"prepare", "Prepare governance object by signing and creating tx"},
    {"submit", "Submit governance object to network"},
    {"deserialize", "Deserialize governance object from hex string to JSON"},
    {"count", "Count governance objects and votes"},
    {"get", "Get governance object by hash"},
    {"getvotes", "Get all votes for a governance object hash (including old votes)"},
    {"getcurrentvotes", "Get only current (tallying) votes for a governance object hash (does not include old votes)"},
    {"list", "List governance objects (can be filtered by signal and/or object type)"},
    {"diff", "List differences since last diff"},
    {"vote-alias", "Vote on a governance object by masternode alias (using masternode.conf setup)"},
    {"vote-conf", "Vote on a governance object by masternode configured in vesk.conf"},
    {"vote-many", "Vote on a governance object by all masternodes (using masternode.conf setup)"},
};

// When `list` or `diff` last ran: where the next `diff` starts. Read and set with the objects collected.
int64_t g_nTimeLastDiff GUARDED_BY(g_governanceManager.cs) = 0;

std::string GobjectHelp()
{
    std::string strHelp = "gobject \"command\"...\nManage governance objects\n\nAvailable commands:\n";
    for (const CGobjectSubcommand& sub : GOBJECT_SUBCOMMANDS) {
        strHelp += FormatToString("  %-19s- %s\n", sub.word, sub.description);
    }
    return strHelp;
}

bool IsGobjectSubcommand(const std::string& strCommand)
{
    for (const CGobjectSubcommand& sub : GOBJECT_SUBCOMMANDS) {
        if (strCommand == sub.word) return true;
    }
    return false;
}

[[noreturn]] void ThrowBadNumber()
{
    throw std::runtime_error("bad lexical cast: source type value could not be interpreted as target");
}

int32_t ParseInt32Param(const UniValue& value)
{
    int32_t n = 0;
    if (!ParseInt32Decimal(value.get_str(), &n)) ThrowBadNumber();
    return n;
}

uint32_t ParseUInt32Param(const UniValue& value)
{
    const std::string& strText = value.get_str();
    int64_t n = 0;
    if (strText.empty() || strText[0] == '-' || !ParseInt64Decimal(strText, &n) || n > UINT32_MAX) ThrowBadNumber();
    return static_cast<uint32_t>(n);
}

uint256 ParseParentHash(const UniValue& value)
{
    if (value.get_str() == "0") return uint256();
    return ParseRPCHash(value, "parent object hash, parameter 2");
}

void CheckProposalData(const std::string& strDataHex)
{
    CProposalChecker checker(strDataHex);
    if (!checker.Check()) {
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid proposal data, error messages:" + checker.Errors());
    }
}

bool HasSigningMasternode(const CGovernanceObject& govobj)
{
    return govobj.GetMasternodeVin() != CTxIn();
}

UniValue VoteCounts(const CGovernanceObject& govobj, int32_t nSignal)
{
    UniValue counts(UniValue::VOBJ);
    counts.pushKV("AbsoluteYesCount", govobj.GetAbsoluteYesCount(nSignal));
    counts.pushKV("YesCount", govobj.GetYesCount(nSignal));
    counts.pushKV("NoCount", govobj.GetNoCount(nSignal));
    counts.pushKV("AbstainCount", govobj.GetAbstainCount(nSignal));
    return counts;
}

// The fields every description of an object begins with.
void PushObjectHead(UniValue& obj, const CGovernanceObject& govobj)
{
    obj.pushKV("DataHex", govobj.GetDataHex());
    obj.pushKV("DataString", govobj.GetDataString());
    obj.pushKV("Hash", govobj.ComputeHash().ToString());
    obj.pushKV("CollateralHash", govobj.GetCollateralHash().ToString());
    obj.pushKV("ObjectType", govobj.GetObjectType());
    obj.pushKV("CreationTime", govobj.GetCreationTime());
    if (HasSigningMasternode(govobj)) obj.pushKV("SigningMasternode", govobj.GetMasternodeVin().prevout.ToHashIndexString());
}

void PushCachedFlags(UniValue& obj, const CGovernanceObject& govobj)
{
    obj.pushKV("fCachedValid", govobj.IsSetCachedValid());
    obj.pushKV("fCachedFunding", govobj.IsSetCachedFunding());
    obj.pushKV("fCachedDelete", govobj.IsSetCachedDelete());
    obj.pushKV("fCachedEndorsed", govobj.IsSetCachedEndorsed());
}

UniValue VotesReply(const std::vector<CGovernanceVote>& votes)
{
    UniValue reply(UniValue::VOBJ);
    for (const CGovernanceVote& vote : votes) reply.__pushKV(vote.ComputeHash().ToString(), vote.ToString());
    return reply;
}

UniValue GobjectCount()
{
    return g_governanceManager.SummaryString();
}

UniValue GobjectDeserialize(const UniValue& params)
{
    if (params.size() != 2) {
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Correct usage is 'gobject deserialize <data-hex>'");
    }
    const std::vector<unsigned char> vchData = DecodeHexString(params[1].get_str());
    // Text that is not JSON answers null rather than an error: the command only shows the data.
    UniValue value;
    if (!value.read(std::string(vchData.begin(), vchData.end()))) value = UniValue();
    return value.write();
}

UniValue GobjectCheck(const UniValue& params)
{
    if (params.size() != 2) throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Correct usage is 'gobject check <data-hex>'");
    const std::string strDataHex = params[1].get_str();
    const CGovernanceObject govobj(uint256(), 1, GetAdjustedTime(), uint256(), strDataHex);
    if (govobj.GetObjectType() != GOVERNANCE_OBJECT_PROPOSAL) {
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid object type, only proposals can be validated");
    }
    CheckProposalData(strDataHex);
    UniValue reply(UniValue::VOBJ);
    reply.pushKV("Object status", "OK");
    return reply;
}

UniValue GobjectPrepare(const UniValue& params)
{
    if (params.size() != 5) {
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER,
                                "Correct usage is 'gobject prepare <parent-hash> <revision> <time> <data-hex>'");
    }
    const uint256 hashParent = ParseParentHash(params[1]);
    const int32_t nRevision = ParseInt32Param(params[2]);
    const int64_t nTime = ParseInt32Param(params[3]);
    const std::string strDataHex = params[4].get_str();
    const CGovernanceObject govobj(hashParent, nRevision, nTime, uint256(), strDataHex);

    if (govobj.GetObjectType() == GOVERNANCE_OBJECT_PROPOSAL) CheckProposalData(strDataHex);
    if (govobj.GetObjectType() == GOVERNANCE_OBJECT_TRIGGER || govobj.GetObjectType() == GOVERNANCE_OBJECT_WATCHDOG) {
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER,
                                "Trigger and watchdog objects need not be prepared (however only masternodes can create them)");
    }
    const uint256 hashObject = govobj.ComputeHash();
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        std::string strError;
        if (!govobj.CheckLocalValidity(strError, false)) {
            throw BuildJSONRPCError(RPCERR_INTERNAL_ERROR,
                                    "Governance object is not valid - " + hashObject.ToString() + " - " + strError);
        }
    }
    // The wallet builds, signs and commits the fee; a refused commit is an error, not a txid that will never confirm.
    const CMasternodeWalletCommands wallet = g_masternodeWalletCommands.Get();
    if (!wallet.commitGovernanceFee) throw BuildJSONRPCError(RPCERR_METHOD_NOT_FOUND, "Method not found (disabled)");
    return wallet.commitGovernanceFee(hashObject, govobj.GetCollateralFee()).ToString();
}

UniValue GobjectSubmit(const UniValue& params)
{
    if (params.size() != 5 && params.size() != 6) {
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER,
                                "Correct usage is 'gobject submit <parent-hash> <revision> <time> <data-hex> <fee-txid>'");
    }
    if (g_masternodeSync.GetAssetID() < MASTERNODE_SYNC_LIST) {
        throw BuildJSONRPCError(RPCERR_CLIENT_IN_INITIAL_DOWNLOAD,
                                "Must wait for client to sync with masternode network. Try again in a minute or so.");
    }
    COutPoint outpointLocal;
    CKey keyLocal;
    CPubKey pubKeyLocal;
    const bool fMnFound = g_activeMasternode.GetLocalIdentity(&outpointLocal, &keyLocal, &pubKeyLocal) &&
                          mnodeman.HasMasternode(outpointLocal);

    const uint256 hashFee = params.size() == 6 ? ParseRPCHash(params[5], "fee-txid, parameter 6") : uint256();
    const uint256 hashParent = ParseParentHash(params[1]);
    const int32_t nRevision = ParseInt32Param(params[2]);
    const int64_t nTime = ParseInt32Param(params[3]);
    const std::string strDataHex = params[4].get_str();
    CGovernanceObject govobj(hashParent, nRevision, nTime, hashFee, strDataHex);

    if (govobj.GetObjectType() == GOVERNANCE_OBJECT_PROPOSAL) CheckProposalData(strDataHex);
    if (govobj.GetObjectType() == GOVERNANCE_OBJECT_TRIGGER || govobj.GetObjectType() == GOVERNANCE_OBJECT_WATCHDOG) {
        if (!fMnFound) {
            LogPrintCategory(nullptr, "gobject(submit) -- Object submission rejected because node is not a masternode\n");
            throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Only valid masternodes can submit this type of object");
        }
        govobj.SetMasternodeOutpoint(outpointLocal);
        // An unsigned object fails the validity check below with its reason.
        govobj.Sign(keyLocal, pubKeyLocal);
    } else if (params.size() != 6) {
        LogPrintCategory(nullptr, "gobject(submit) -- Object submission rejected because fee tx not provided\n");
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER,
                                "The fee-txid parameter must be included to submit this type of object");
    }
    CConnman& connman = RequireConnman();

    const uint256 hashObject = govobj.ComputeHash();
    bool fMissingConfirmations = false;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        std::string strError;
        bool fMissingMasternode = false;
        if (!govobj.CheckLocalValidity(strError, fMissingMasternode, fMissingConfirmations, true) &&
            !fMissingConfirmations) {
            LogPrintCategory(nullptr,
                             "gobject(submit) -- Object submission rejected because object is not valid - hash = %s, "
                             "strError = %s\n",
                             hashObject.ToString(), strError);
            throw BuildJSONRPCError(RPCERR_INTERNAL_ERROR,
                                    "Governance object is not valid - " + hashObject.ToString() + " - " + strError);
        }
    }
    if (!g_governanceManager.MasternodeRateCheck(govobj, true)) {
        LogPrintCategory(nullptr, "gobject(submit) -- Object submission rejected because of rate check failure - hash = %s\n",
                         hashObject.ToString());
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Object creation rate limit exceeded");
    }
    LogPrintCategory(nullptr, "gobject(submit) -- Adding locally created governance object - %s\n", hashObject.ToString());
    if (fMissingConfirmations) {
        g_governanceManager.PostponeObject(govobj);
        govobj.Relay(connman);
    } else {
        g_governanceManager.AddGovernanceObject(govobj, connman);
    }
    return hashObject.ToString();
}

UniValue GobjectGet(const UniValue& params)
{
    if (params.size() != 2) throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Correct usage is 'gobject get <governance-hash>'");
    const uint256 hash = ParseRPCHash(params[1], "GovObj hash");
    LockGuard<RecursiveMutex> chainLock(g_chainLock);
    LockGuard<RecursiveMutex> lock(g_governanceManager.cs);
    const CGovernanceObject* pGovObj = g_governanceManager.FindObject(hash);
    if (pGovObj == nullptr) throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Unknown governance object");

    UniValue reply(UniValue::VOBJ);
    PushObjectHead(reply, *pGovObj);
    reply.pushKV("FundingResult", VoteCounts(*pGovObj, VOTE_SIGNAL_FUNDING));
    reply.pushKV("ValidResult", VoteCounts(*pGovObj, VOTE_SIGNAL_VALID));
    reply.pushKV("DeleteResult", VoteCounts(*pGovObj, VOTE_SIGNAL_DELETE));
    reply.pushKV("EndorsedResult", VoteCounts(*pGovObj, VOTE_SIGNAL_ENDORSED));
    std::string strError;
    reply.pushKV("fLocalValidity", pGovObj->CheckLocalValidity(strError, false));
    reply.pushKV("IsValidReason", strError);
    PushCachedFlags(reply, *pGovObj);
    return reply;
}

UniValue GobjectGetVotes(const UniValue& params)
{
    if (params.size() != 2) throw std::runtime_error("Correct usage is 'gobject getvotes <governance-hash>'");
    const uint256 hash = ParseRPCHash(params[1], "Governance hash");
    LockGuard<RecursiveMutex> lock(g_governanceManager.cs);
    if (g_governanceManager.FindObject(hash) == nullptr) {
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Unknown governance-hash");
    }
    return VotesReply(g_governanceManager.ListVotes(hash));
}

UniValue GobjectGetCurrentVotes(const UniValue& params)
{
    if (params.size() != 2 && params.size() != 4) {
        throw std::runtime_error("Correct usage is 'gobject getcurrentvotes <governance-hash> [txid vout_index]'");
    }
    const uint256 hash = ParseRPCHash(params[1], "Governance hash");
    COutPoint outpoint;
    if (params.size() == 4) {
        const uint256 hashCollateral = ParseRPCHash(params[2], "Masternode Collateral hash");
        outpoint = COutPoint(hashCollateral, ParseUInt32Param(params[3]));
    }
    LockGuard<RecursiveMutex> lock(g_governanceManager.cs);
    if (g_governanceManager.FindObject(hash) == nullptr) {
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Unknown governance-hash");
    }
    return VotesReply(g_governanceManager.ListCurrentVotes(hash, outpoint));
}

bool PassesSignalFilter(const CGovernanceObject& govobj, const std::string& strSignal)
{
    if (strSignal == "valid") return govobj.IsSetCachedValid();
    if (strSignal == "funding") return govobj.IsSetCachedFunding();
    if (strSignal == "delete") return govobj.IsSetCachedDelete();
    if (strSignal == "endorsed") return govobj.IsSetCachedEndorsed();
    return true;
}

bool PassesTypeFilter(const CGovernanceObject& govobj, const std::string& strType)
{
    if (strType == "proposals") return govobj.GetObjectType() == GOVERNANCE_OBJECT_PROPOSAL;
    if (strType == "triggers") return govobj.GetObjectType() == GOVERNANCE_OBJECT_TRIGGER;
    if (strType == "watchdogs") return govobj.GetObjectType() == GOVERNANCE_OBJECT_WATCHDOG;
    return true;
}

UniValue GobjectList(const UniValue& params, bool fDiff)
{
    if (params.size() > 3) throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Correct usage is 'gobject [list|diff] ( signal type )'");
    const std::string strSignal = params.size() >= 2 ? params[1].get_str() : "valid";
    if (strSignal != "valid" && strSignal != "funding" && strSignal != "delete" && strSignal != "endorsed" &&
        strSignal != "all") {
        return "Invalid signal, should be 'valid', 'funding', 'delete', 'endorsed' or 'all'";
    }
    const std::string strType = params.size() == 3 ? params[2].get_str() : "all";
    if (strType != "proposals" && strType != "triggers" && strType != "watchdogs" && strType != "all") {
        return "Invalid type, should be 'proposals', 'triggers', 'watchdogs' or 'all'";
    }

    LockGuard<RecursiveMutex> chainLock(g_chainLock);
    LockGuard<RecursiveMutex> lock(g_governanceManager.cs);
    const int64_t nStart = fDiff ? static_cast<int32_t>(g_nTimeLastDiff) : 0;
    const std::vector<const CGovernanceObject*> objects = g_governanceManager.ListObjectsSince(nStart);
    g_nTimeLastDiff = GetTime();

    UniValue reply(UniValue::VOBJ);
    for (const CGovernanceObject* pGovObj : objects) {
        if (!PassesSignalFilter(*pGovObj, strSignal) || !PassesTypeFilter(*pGovObj, strType)) continue;
        UniValue summary(UniValue::VOBJ);
        PushObjectHead(summary, *pGovObj);
        summary.pushKV("AbsoluteYesCount", pGovObj->GetAbsoluteYesCount(VOTE_SIGNAL_FUNDING));
        summary.pushKV("YesCount", pGovObj->GetYesCount(VOTE_SIGNAL_FUNDING));
        summary.pushKV("NoCount", pGovObj->GetNoCount(VOTE_SIGNAL_FUNDING));
        summary.pushKV("AbstainCount", pGovObj->GetAbstainCount(VOTE_SIGNAL_FUNDING));
        std::string strError;
        summary.pushKV("fBlockchainValidity", pGovObj->CheckLocalValidity(strError, false));
        summary.pushKV("IsValidReason", strError);
        PushCachedFlags(summary, *pGovObj);
        reply.__pushKV(pGovObj->ComputeHash().ToString(), summary);
    }
    return reply;
}

/** One call's votes: the counters and the status of each attempt, in the order tried. */
class CVoteTally
{
public:
    void Success(const std::string& strKey)
    {
        UniValue status(UniValue::VOBJ);
        status.pushKV("result", "success");
        detail.__pushKV(strKey, status);
        ++nSuccessful;
    }
    void Failure(const std::string& strKey, const std::string& strError)
    {
        UniValue status(UniValue::VOBJ);
        status.pushKV("result", "failed");
        status.pushKV("errorMessage", strError);
        detail.__pushKV(strKey, status);
        ++nFailed;
    }
    /** Signs and hands the vote to the manager; the outcome goes under the key. */
    void SignAndSubmit(const std::string& strKey, CGovernanceVote& vote, const CKey& key, const CPubKey& pubKey,
                       CConnman& connman)
    {
        if (!vote.Sign(key, pubKey)) return Failure(strKey, "Failure to sign.");
        CGovernanceException exception("", GOVERNANCE_EXCEPTION_NONE, 0);
        if (!g_governanceManager.ProcessVote(nullptr, vote, exception, connman)) {
            return Failure(strKey, exception.GetMessage());
        }
        vote.Relay(connman);
        Success(strKey);
    }
    UniValue Reply() const
    {
        UniValue reply(UniValue::VOBJ);
        reply.pushKV("overall",
                     FormatToString("Voted successfully %d time(s) and failed %d time(s).", nSuccessful, nFailed));
        reply.pushKV("detail", detail);
        return reply;
    }

private:
    int32_t nSuccessful = 0;
    int32_t nFailed = 0;
    UniValue detail{UniValue::VOBJ};
};

struct CVoteRequest {
    uint256 hash;
    int32_t nSignal = VOTE_SIGNAL_NONE;
    int32_t nOutcome = VOTE_OUTCOME_NONE;
};

CVoteRequest ParseVoteRequest(const UniValue& params)
{
    CVoteRequest request;
    request.hash = ParseRPCHash(params[1], "Object hash");
    request.nSignal = CGovernanceVote::ConvertVoteSignal(params[2].get_str());
    if (request.nSignal == VOTE_SIGNAL_NONE) {
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER,
                                "Invalid vote signal. Please using one of the following: (funding|valid|delete|endorsed) "
                                "OR `custom vigilor code` ");
    }
    request.nOutcome = CGovernanceVote::ConvertVoteOutcome(params[3].get_str());
    if (request.nOutcome == VOTE_OUTCOME_NONE) {
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER,
                                "Invalid vote outcome. Please use one of the following: 'yes', 'no' or 'abstain'");
    }
    return request;
}

UniValue GobjectVoteConf(const UniValue& params)
{
    if (params.size() != 4) {
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER,
                                "Correct usage is 'gobject vote-conf <governance-hash> [funding|valid|delete] [yes|no|abstain]'");
    }
    const CVoteRequest request = ParseVoteRequest(params);
    CConnman& connman = RequireConnman();
    CVoteTally tally;
    COutPoint outpoint;
    CKey key;
    CPubKey pubKey;
    g_activeMasternode.GetLocalIdentity(&outpoint, &key, &pubKey);
    CMasternode mn;
    if (!mnodeman.GetMasternodeCopy(outpoint, mn)) {
        tally.Failure("vesk.conf", "Can't find masternode by collateral output");
    } else {
        CGovernanceVote vote(mn.vin.prevout, request.hash, request.nSignal, request.nOutcome);
        tally.SignAndSubmit("vesk.conf", vote, key, pubKey, connman);
    }
    return tally.Reply();
}

/** vote-many over every entry of masternode.conf, vote-alias over those with the alias. */
UniValue GobjectVoteEntries(const UniValue& params, const std::string* pAlias)
{
    const CVoteRequest request = ParseVoteRequest(params);
    CConnman& connman = RequireConnman();
    CVoteTally tally;
    for (const CMasternodeConfigEntry& entry : masternodeConfFile.GetEntries()) {
        if (pAlias != nullptr && entry.strAlias != *pAlias) continue;
        CKey key;
        CPubKey pubKey;
        if (!CMessageSignature::GetKeysFromSecret(entry.strPrivateKey, key, pubKey)) {
            // The key's text stays out of the reply: it would land in logs and terminals.
            tally.Failure(entry.strAlias, pAlias != nullptr ? "Invalid masternode key in masternode.conf"
                                                            : "Masternode signing error, could not set key correctly");
            continue;
        }
        int32_t nIndex = 0;
        if (!ParseInt32Decimal(entry.strCollateralIndex, &nIndex)) {
            // Skipping it silently would let a typo in the file pass as a vote that never happened.
            tally.Failure(entry.strAlias, "Invalid collateral output index '" + entry.strCollateralIndex + "'");
            continue;
        }
        const COutPoint outpoint(uint256S(entry.strCollateralTxid), static_cast<uint32_t>(nIndex));
        CMasternode mn;
        if (!mnodeman.GetMasternodeCopy(outpoint, mn)) {
            tally.Failure(entry.strAlias, pAlias != nullptr
                                              ? "Masternode must be publically available on network to vote. Masternode not found."
                                              : "Can't find masternode by collateral output");
            continue;
        }
        CGovernanceVote vote(outpoint, request.hash, request.nSignal, request.nOutcome);
        tally.SignAndSubmit(entry.strAlias, vote, key, pubKey, connman);
    }
    return tally.Reply();
}

} // namespace

UniValue gobject(const UniValue& params, bool fHelp)
{
    const std::string strCommand = params.size() >= 1 ? params[0].get_str() : "";
    if (fHelp || !IsGobjectSubcommand(strCommand)) throw std::runtime_error(GobjectHelp());

    if (strCommand == "count") return GobjectCount();
    // Every argument is text (the client converts none), and a hash read from a number would be zero.
    for (size_t i = 1; i < params.size(); ++i) params[i].get_str();
    if (strCommand == "deserialize") return GobjectDeserialize(params);
    if (strCommand == "check") return GobjectCheck(params);
    if (strCommand == "prepare") return GobjectPrepare(params);
    if (strCommand == "submit") return GobjectSubmit(params);
    if (strCommand == "get") return GobjectGet(params);
    if (strCommand == "getvotes") return GobjectGetVotes(params);
    if (strCommand == "getcurrentvotes") return GobjectGetCurrentVotes(params);
    if (strCommand == "list") return GobjectList(params, false);
    if (strCommand == "diff") return GobjectList(params, true);
    if (strCommand == "vote-conf") return GobjectVoteConf(params);
    if (strCommand == "vote-many") {
        if (params.size() != 4) {
            throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Correct usage is 'gobject vote-many <governance-hash> "
                                                              "[funding|valid|delete] [yes|no|abstain]'");
        }
        return GobjectVoteEntries(params, nullptr);
    }
    // vote-alias: the only word left.
    if (params.size() != 5) {
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Correct usage is 'gobject vote-alias <governance-hash> "
                                                          "[funding|valid|delete] [yes|no|abstain] <alias-name>'");
    }
    const std::string strAlias = params[4].get_str();
    return GobjectVoteEntries(params, &strAlias);
}
