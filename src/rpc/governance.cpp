// The governance parameters, the superblock budget and the relay of a vote signed elsewhere.

#include <consensus/chainparams.h>
#include <consensus/subsidy.h>
#include <governance/exception.h>
#include <governance/manager.h>
#include <governance/object.h>
#include <governance/superblock.h>
#include <governance/vote.h>
#include <masternode/masternode.h>
#include <masternode/mnman.h>
#include <net/net.h>
#include <node/chainstate.h>
#include <primitives/moneystr.h>
#include <rpc/commands.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <util/strencodings.h>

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
