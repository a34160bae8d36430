#include <masternode/vposminer.h>

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <consensus/merkle.h>
#include <consensus/validation.h>
#include <key/base58.h>
#include <key/messagesigner.h>
#include <masternode/mnhooks.h>
#include <masternode/vpos.h>
#include <mining/blockassembler.h>
#include <mining/powminer.h>
#include <mining/reservescript.h>
#include <net/net.h>
#include <node/activation.h>
#include <node/chainstate.h>
#include <node/validationinterface.h>
#include <node/vposstate.h>
#include <script/standard.h>
#include <util/cleanse.h>
#include <util/logging.h>
#include <util/threadnames.h>
#include <util/time.h>

#include <boost/thread/thread.hpp>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

Mutex g_vposMinerThreadsMutex;
std::unique_ptr<boost::thread_group> g_vposMinerThreads GUARDED_BY(g_vposMinerThreadsMutex);

bool HasAnyPeer(CConnman* connman) { return connman && connman->GetNodeCount(PEERS_ALL) > 0; }

std::string AddressOf(const CPubKey& pubKey) { return CBase58Address(CTxDestination(pubKey.GetID())).ToString(); }

/** Waits, 50 ms at a time, until the node has peers, the chain and the masternode data are synced. */
void WaitUntilReadyToProduce(CConnman* connman)
{
    while (!HasAnyPeer(connman) || InInitialBlockDownload() || !vpos::IsSynced()) SleepMilliseconds(50);
}

CBlockIndex* ActiveTip()
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    return chainActive.Tip();
}

} // namespace

// ---- Slot grid --------------------------------------------------------------------------

VposSlot ComputeVposSlot(uint32_t nBlockTime, int64_t nStartMs, int32_t nPushSeconds, size_t nProducers)
{
    VposSlot slot;
    const int64_t d = static_cast<int64_t>(static_cast<uint32_t>(nBlockTime - static_cast<uint32_t>(nPushSeconds))) +
                      VPOS_SLOT_SECONDS - nStartMs / 1000;
    slot.nInterval = d;
    const int64_t q = d / VPOS_SLOT_SECONDS - 2;
    if (q < 0 || nProducers == 0) return slot;
    slot.fValid = true;
    slot.nIndex = static_cast<int32_t>(q % static_cast<int64_t>(nProducers));
    slot.nSlotStartMs = (d / VPOS_SLOT_SECONDS - 1) * VPOS_SLOT_SECONDS * 1000 + nStartMs + static_cast<int64_t>(nPushSeconds) * 1000;
    return slot;
}

bool IsInProduceWindow(int64_t nSlotStartMs, int64_t nNowMs, int32_t nPreviousIndex)
{
    const int64_t nGap = std::llabs(nSlotStartMs - nNowMs);
    return !(nGap > VPOS_PRODUCE_WINDOW_MS && nSlotStartMs != 0 && nPreviousIndex != -2);
}

// ---- Signed coinbase --------------------------------------------------------------------

bool SignVposCoinbase(CBlock& block, const CBlockIndex* pindexPrev, const CMasternode& mn)
{
    if (block.vtx.empty() || block.vtx[0].vout.empty() || !pindexPrev) return false;
    const int nHeight = pindexPrev->nHeight + 1;
    CMutableTransaction coinbase(block.vtx[0]);
    coinbase.vin[0].scriptSig = CScript() << nHeight << OP_0;

    std::vector<unsigned char>& reserve = coinbase.vout[0].vReserve;
    reserve.insert(reserve.end(), {'v', 'p', 'o', 's', 0x01, 0x00});
    const CKeyID keyId = mn.pubKeyMasternode.GetID();
    reserve.insert(reserve.end(), keyId.begin(), keyId.end());
    const std::string strSigned(reserve.begin(), reserve.end());

    std::vector<unsigned char> vchSig;
    {
        CKey key;
        CPubKey pubKey;
        if (!vpos::GetLocalMasternodeKey(key, pubKey) ||
            !CMessageSignature::SignMessage(strSigned, vchSig, key)) {
            LogPrintCategory(nullptr, "VPOS_Error:SignMessage() failed\n");
            return false;
        }
    }
    std::string strError;
    if (!CMessageSignature::VerifyMessage(mn.pubKeyMasternode, vchSig, strSigned, strError)) {
        LogPrintCategory(nullptr, "VPOS_Error:VerifyMessage() failed, error: %s\n", strError);
        return false;
    }
    reserve.insert(reserve.end(), vchSig.begin(), vchSig.end());
    block.vtx[0] = CTransaction(coinbase);
    block.hashMerkleRoot = ComputeBlockMerkleRoot(block);
    return true;
}

// ---- Producer thread --------------------------------------------------------------------

void ConsensusUseVPos(const CChainParams& chainParams, CConnman* connman)
{
    WriteDebugLog("VPOS_Message:VeskVposMiner is -- started\n");
    SetCurrentThreadPriority(THREAD_PRIORITY_LOWEST);
    SetCurrentThreadName("vesk-vpos-miner");
    uint32_t nExtraNonce = 0;
    std::shared_ptr<CReserveScript> coinbaseScript;
    GetValidationSignals().ProvideMiningScript(coinbaseScript);

    size_t nLastCount = 0;
    int nLastCountMismatchHeight = -1;
    int nLastWaitHeight = -1;
    uint32_t nLastWaitTime = 0;
    int64_t nLastClockLog = 0;
    bool fOutpointWarned = false;
    try {
        // The loop start is the selection's alone: the check of every node uses it too.
        if (!coinbaseScript || coinbaseScript->reserveScript.empty())
            throw std::runtime_error("No coinbase script available (mining requires a wallet)");
        while (true) {
            int64_t nPauseMs = 50;
            [&] {
                if (chainParams.MiningNeedsPeers()) WaitUntilReadyToProduce(connman);
                CBlockIndex* pindexPrev = ActiveTip();
                if (!pindexPrev) {
                    LogPrintCategory(nullptr, "VPOS_Warning:VposMiner pindexPrev is NULL,size:%d\n", 0);
                    LogPrintCategory(nullptr, "VPOS_Warning:vpos miner thread is exit\n");
                    throw std::runtime_error("no active tip");
                }
                if (pindexPrev->nHeight + 1 < g_nStartVPOSHeight) return;
                const int nNewHeight = pindexPrev->nHeight + 1;

                COutPoint localOutpoint;
                CPubKey localKey;
                if (!mnhooks::GetLocalMasternode(localOutpoint, localKey) || localOutpoint.IsNull()) {
                    if (!fOutpointWarned) {
                        LogPrintCategory(nullptr, "VPOS_Warning:self masternode outpoint is empty,if self is masternode maybe need "
                                                  "to wait sync or reindex or start alias\n");
                        fOutpointWarned = true;
                    }
                    return;
                }
                if (fOutpointWarned) {
                    LogPrintCategory(nullptr, "VPOS_Warning:self masternode empty outpoint is normal,start miner\n");
                    fOutpointWarned = false;
                }

                VposProducerList producers;
                int32_t nPreviousIndex = -2;
                int64_t nStartMs = 0;
                int32_t nPush = 0;
                {
                    LockGuard<RecursiveMutex> lock(g_vposSelectionLock);
                    producers = g_vecResultMasternodes;
                    nPreviousIndex = g_nVposIndex;
                    nStartMs = g_nStartNewLoopTime;
                    nPush = g_nPushForwardTime;
                }
                const size_t N = producers.size();
                if (N == 0) {
                    if (nLastCount != 0) LogPrintCategory(nullptr, "VPOS_Error:vec_masternodes is empty,nLastMasternodeCount:%d\n", nLastCount);
                    nLastCount = 0;
                    return;
                }
                nLastCount = N;
                if (N != static_cast<size_t>(g_nMasternodeVPosCount) && nLastCountMismatchHeight != nNewHeight) {
                    LogPrintCategory(nullptr, "VPOS_Warning:system g_nMasternodeVPosCount:%d,curr vecMasternodes size:%d\n",
                                     g_nMasternodeVPosCount, N);
                    nLastCountMismatchHeight = nNewHeight;
                }

                const uint32_t nBlockTime = static_cast<uint32_t>(GetTime());
                const int64_t nNowMs = GetClockMilliseconds();
                if (nNowMs / 1000 + g_nAllowableErrorTime < pindexPrev->GetBlockTime()) {
                    if (GetClockSeconds() - nLastClockLog >= 10) {
                        nLastClockLog = GetClockSeconds();
                        LogPrintCategory(nullptr, "VPOS_Warning:current time(%lld,%s) add allowable err time %d less than new block time(%lld,%s)\n",
                                         static_cast<long long>(nNowMs / 1000), FormatDateTimeText(nNowMs / 1000),
                                         static_cast<int>(g_nAllowableErrorTime),
                                         static_cast<long long>(pindexPrev->GetBlockTime()), FormatDateTimeText(pindexPrev->GetBlockTime()));
                    }
                    return;
                }
                const VposSlot slot = ComputeVposSlot(nBlockTime, nStartMs, nPush, N);
                if (!slot.fValid) return;
                if (slot.nIndex < 0 || static_cast<size_t>(slot.nIndex) >= N) {
                    LogPrintCategory(nullptr, "VPOS_Error:invalid index:%d,nTimeInterval:%d\n", slot.nIndex, slot.nInterval);
                    return;
                }
                const CMasternode& mn = *producers[static_cast<size_t>(slot.nIndex)];
                if (mn.pubKeyMasternode != localKey) {
                    if (nLastWaitHeight != pindexPrev->nHeight || nLastWaitTime != pindexPrev->nTime) {
                        nLastWaitHeight = pindexPrev->nHeight;
                        nLastWaitTime = pindexPrev->nTime;
                        LogPrintCategory(nullptr,
                                         "VPOS_Message:Wait MastnodeIP[%d]:%s to generate pos block,current block:%d.blockTime:%lld,"
                                         "g_nStartNewLoopTime:%lld,local collateral address:%s,masternode collateral address:%s,"
                                         "nTimeInerval:%d\n",
                                         slot.nIndex, mn.addr.ToStringHost(), pindexPrev->nHeight, static_cast<long long>(nBlockTime),
                                         static_cast<long long>(nStartMs), AddressOf(localKey), AddressOf(mn.pubKeyMasternode),
                                         slot.nInterval);
                    }
                    return;
                }
                if (!IsInProduceWindow(slot.nSlotStartMs, nNowMs, nPreviousIndex)) {
                    if (nPreviousIndex != slot.nIndex) {
                        LogPrintCategory(nullptr, "VPOS_Warning:nActualTimeMillisInterval(%d) big than nIntervalMS(%d),currblock:%d,vposIndex:%d\n",
                                         std::llabs(slot.nSlotStartMs - nNowMs), VPOS_PRODUCE_WINDOW_MS, pindexPrev->nHeight,
                                         nPreviousIndex);
                    }
                    return;
                }

                // The activation time the block carries; read only in our own window (it logs when unknown).
                const uint32_t nActive = mn.GetCollateralAge(nNewHeight);
                // Only the slot's own producer builds a candidate, once it is in its window.
                std::unique_ptr<CBlockCandidate> candidate = CreateNewBlock(chainParams, coinbaseScript->reserveScript);
                if (!candidate) {
                    WriteDebugLog("VeskVposMiner -- Keypool ran out, please call keypoolrefill before restarting the mining thread\n");
                    throw std::runtime_error("no block candidate");
                }
                CBlock& block = candidate->block;
                if (candidate->pindexPrev != pindexPrev || ActiveTip() != pindexPrev) {
                    LogPrintCategory(nullptr, "VPOS_Message:create new block(%d) fail,already recived the block:%d\n", nNewHeight,
                                     pindexPrev->nHeight);
                    return;
                }
                AdvanceExtraNonce(block, pindexPrev, nExtraNonce);
                block.nTime = nBlockTime;
                block.nNonce = nActive;

                LogPrintCategory(nullptr,
                                 "VPOS_Info:Self mastnodeIP[%d]:%s generate pos block:%d.nActualTimeMillisInterval:%d,keyid:%s,"
                                 "nCurrTime:%lld,g_nStartNewLoopTime:%lld,blockTime:%lld,g_nVposIndex:%d,nTimeInerval:%d,"
                                 "g_nPushForwardTime:%d\n",
                                 slot.nIndex, mn.addr.ToStringHost(), nNewHeight, std::llabs(slot.nSlotStartMs - nNowMs),
                                 mn.pubKeyMasternode.GetID().ToString(), static_cast<long long>(nNowMs),
                                 static_cast<long long>(nStartMs), static_cast<long long>(nBlockTime), nPreviousIndex,
                                 slot.nInterval, nPush);
                SetCurrentThreadPriority(THREAD_PRIORITY_NORMAL);
                if (!SignVposCoinbase(block, pindexPrev, mn)) {
                    SetCurrentThreadPriority(THREAD_PRIORITY_LOWEST);
                    return;
                }
                if (block.nNonce <= static_cast<uint32_t>(g_nMasternodeCanBeSelectedTime)) {
                    LogPrintCategory(nullptr,
                                     "VPOS_Warning:the activation time of the selected master node is less than or equal to the "
                                     "master node can be selected time of the limit. pblock->nNonce:%d, "
                                     "g_nMasternodeCanBeSelectedTime:%d\n",
                                     block.nNonce, g_nMasternodeCanBeSelectedTime);
                    SetCurrentThreadPriority(THREAD_PRIORITY_LOWEST);
                    return;
                }
                {
                    // Held until the block is submitted, so the tip cannot move between the test and the submission.
                    LockGuard<RecursiveMutex> lock(g_chainLock);
                    if (chainActive.Tip() != pindexPrev) {
                        LogPrintCategory(nullptr, "VPOS_Error:self generate block %d is received,not generate.pindexPrev:%d\n",
                                         chainActive.Height(), pindexPrev->nHeight);
                        SetCurrentThreadPriority(THREAD_PRIORITY_LOWEST);
                        return;
                    }
                    CValidationState state;
                    if (!TestBlockValidity(state, chainParams, block, pindexPrev, false, false)) {
                        throw std::runtime_error(FormatToString("%s: TestBlockValidity failed: %s", "ConsensusUseVPos",
                                                                FormatValidationState(state)));
                    }
                    LogPrintCategory(nullptr, "VPOS_Message:test self block validate success\n");
                    {
                        LockGuard<RecursiveMutex> rotation(g_vposSelectionLock);
                        g_nVposIndex = slot.nIndex;
                    }
                    ProcessBlockFound(block, chainParams);
                    SetCurrentThreadPriority(THREAD_PRIORITY_LOWEST);
                    coinbaseScript->KeepReservedScript();
                }
                nPauseMs = N == 1 ? 30 * 1000 : VPOS_PRODUCE_WINDOW_MS;
                // Unlike the proof-of-work miner, which the generate call replaces there, the
                // producer goes on where blocks are mined on demand: no call makes a VPOS
                // block, so a producer that stopped after its first block would leave its
                // slots empty for the rest of its run.
                boost::this_thread::interruption_point();
                if (chainParams.MiningNeedsPeers() && !HasAnyPeer(connman)) {
                    LogPrintCategory(nullptr, "VPOS_Warning:GetNodeCount fail\n");
                } else if (ActiveTip() == pindexPrev) {
                    LogPrintCategory(nullptr, "VPOS_Message:generate block finished\n");
                }
            }();
            SleepMilliseconds(nPauseMs);
        }
    } catch (const boost::thread_interrupted&) {
        WriteDebugLog("VPOS_Warning:VeskMiner -- terminated\n");
        throw;
    } catch (const std::runtime_error& e) {
        WriteDebugLog(FormatToString("VPOS_Warning:VeskMiner -- runtime error: %s\n", e.what()));
    }
}

void GeneratePelorinsByVPOS(bool fGenerate, int nThreads, const CChainParams& chainParams, CConnman* connman)
{
    if (fGenerate) {
        CKey key;
        CPubKey pubKey;
        if (!vpos::GetLocalMasternodeKey(key, pubKey) || !pubKey.IsValid()) {
            LogPrintCategory(nullptr, "VPOS_Warning:only the master node needs to open VPOS mining\n");
            return;
        }
        if (static_cast<uint32_t>(g_nStartVPOSHeight - 1) % static_cast<uint32_t>(g_nMasternodeVPosCount) != 0)
            LogPrintCategory(nullptr, "VPOS_Warning:invalid vpos height or vpos count config\n");
        LogPrintCategory(nullptr,
                         "VPOS_Message:GeneratePelorinsByVPOS,start_vpos_height:%d,masternode_vpos_count:%d,"
                         "masternode_can_be_selected_time:%d\n",
                         g_nStartVPOSHeight, g_nMasternodeVPosCount, g_nMasternodeCanBeSelectedTime);
    }
    LockGuard<Mutex> lock(g_vposMinerThreadsMutex);
    if (nThreads < 0) nThreads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (g_vposMinerThreads) {
        g_vposMinerThreads->interrupt_all();
        g_vposMinerThreads->join_all();
        g_vposMinerThreads.reset();
    }
    if (nThreads == 0 || !fGenerate) return;
    g_vposMinerThreads = std::make_unique<boost::thread_group>();
    for (int i = 0; i < nThreads; i++) {
        g_vposMinerThreads->create_thread([&chainParams, connman] {
            try {
                ConsensusUseVPos(chainParams, connman);
            } catch (const boost::thread_interrupted&) {
            }
        });
    }
}

// ---- Re-selection thread ----------------------------------------------------------------

VposReselectOutcome VposReselectPass(VposReselectMemory& memory, int64_t nNow)
{
    int32_t h = 0;
    int64_t nTipTime = 0;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        const CBlockIndex* pindexTip = chainActive.Tip();
        if (!pindexTip) {
            LogPrintCategory(nullptr, "VPOS_Warning:ThreadVPOSAutoReselect pindexPrev is NULL,size:%d\n", chainActive.Height() + 1);
            return VposReselectOutcome::NoTip;
        }
        h = pindexTip->nHeight;
        nTipTime = pindexTip->GetBlockTime();
    }
    if (h < g_nStartVPOSHeight) return VposReselectOutcome::BelowStart;

    const int64_t nInterval = nNow - nTipTime;
    if (nInterval <= g_nVposTimeout) {
        SetVposTimeoutCount(0);
        return VposReselectOutcome::OnTime;
    }
    const int32_t nTimeoutCount = static_cast<int32_t>(nInterval / g_nVposTimeout);
    int32_t nStoredCount = 0;
    {
        LockGuard<RecursiveMutex> lock(g_vposSelectionLock);
        nStoredCount = g_nTimeoutCount;
    }
    if (nTimeoutCount <= nStoredCount && h == memory.nLastTimeoutHeight) {
        if (nTimeoutCount != memory.nLastLoggedCount) {
            LogPrintCategory(nullptr,
                             "VPOS_Warning:timeout reselect masternode,but the timeInterval is %d,need to wait a few "
                             "seconds,nTimeoutCount:%d,g_nTimeoutCount:%d\n",
                             nInterval, nTimeoutCount, nStoredCount);
            memory.nLastLoggedCount = nTimeoutCount;
        }
        return VposReselectOutcome::AlreadyHandled;
    }

    memory.nLastTimeoutHeight = h;
    SetVposTimeoutCount(nTimeoutCount);
    int32_t nForwardHeight = 0;
    int32_t nScoreHeight = 0;
    GetForwardAndScoreHeight(h, nForwardHeight, nScoreHeight);
    LogPrintCategory(nullptr,
                     "VPOS_Warning:timeout reselect masternode,nTimeoutRet:%d bigger than nTimeout:%d,currTime:%d,g_nTimeoutCount:%d,"
                     "heightIndex:%d,nScoreHeight:%d\n",
                     nInterval, g_nVposTimeout, nNow, nTimeoutCount, nForwardHeight, nScoreHeight);

    VposSelectionRequest request;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        const CBlockIndex* pindexScore = chainActive.AtHeight(nScoreHeight);
        const CBlockIndex* pindexForward = chainActive.AtHeight(nForwardHeight);
        if (!pindexScore) {
            LogPrintCategory(nullptr, "VPOS_Warning:scoreIndex is NULL,height:%d,chainActive size:%d,reselect loop fail\n",
                             nScoreHeight, chainActive.Height() + 1);
            return VposReselectOutcome::MissingBlocks;
        }
        if (!pindexForward) {
            LogPrintCategory(nullptr, "VPOS_Warning:forwardIndex is NULL,height:%d,chainActive size:%d,reselect loop fail\n",
                             nForwardHeight, chainActive.Height() + 1);
            return VposReselectOutcome::MissingBlocks;
        }
        request.nForwardTime = pindexForward->GetBlockTime();
        request.nScoreTime = pindexScore->GetBlockTime();
    }
    request.nHeight = h;
    request.fForce = true;
    request.fTimeoutReselect = true;

    VposSelectionResult result;
    const auto runGeneral = [&] {
        request.fOfficialSpork = false;
        request.nCount = g_nMasternodeVPosCount;
        request.nMode = VPOS_SELECT_GENERAL;
        request.fLast = false;
        RunVposSelector(request, result);
    };
    if (nTimeoutCount >= g_nOfficialOnlyTimeoutCount) {
        request.fOfficialSpork = true;
        request.nCount = g_nMasternodeVPosCount;
        request.nMode = VPOS_SELECT_OFFICIAL_ONLY;
        RunVposSelector(request, result);
    } else if (const std::optional<int64_t> value = GetActiveSporkValue(SPORK_6_VPOS_ENABLED); !value) {
        runGeneral();
    } else {
        // All digits but the last are the height, the last one the official count. A value too
        // short to hold both carries neither, and selects nothing.
        const std::string strValue = std::to_string(*value);
        if (*value < 10) {
            LogPrintCategory(nullptr, "VPOS_Warning: ThreadVPOSAutoReselect() malformed spork value:%s,nNewBlockHeight:%d\n",
                             strValue, h);
            return VposReselectOutcome::RefusedSpork;
        }
        const std::string strHeight = strValue.substr(0, strValue.size() - 1);
        const std::string strCount = strValue.substr(strValue.size() - 1);
        const int64_t nSporkHeight = *value / 10;
        const int32_t nOfficialCount = static_cast<int32_t>(*value % 10);
        LogPrintCategory(nullptr,
                         "VPOS_Message: ThreadVPOSAutoReselect() strHeight:%s---strOfficialMasterNodeCount:%s---nHeight:%d--"
                         "nOfficialMasterNodeCount:%d--nNewBlockHeight:%d\n",
                         strHeight, strCount, nSporkHeight, nOfficialCount, h);
        if (static_cast<int64_t>(h) + 1 < nSporkHeight) {
            runGeneral();
        } else if (nOfficialCount < 1 || nOfficialCount > g_nMasternodeVPosCount) {
            LogPrintCategory(nullptr,
                             "VPOS_Warning: ThreadVPOSAutoReselect() nOfficialMasterNodeCount is error,nNewBlockHeight:%d, "
                             "nOfficialMasterNodeCount:%d, g_nMasternodeVPosCount:%d\n",
                             h, nOfficialCount, g_nMasternodeVPosCount);
            return VposReselectOutcome::RefusedSpork;
        } else {
            request.fOfficialSpork = true;
            request.nCount = nOfficialCount;
            request.nMode = VPOS_SELECT_OFFICIAL;
            request.fLast = false;
            const int32_t nOfficialResult = RunVposSelector(request, result);
            if (nOfficialCount != g_nMasternodeVPosCount && nOfficialResult > 0) {
                request.fOfficialSpork = false;
                request.nCount = g_nMasternodeVPosCount - nOfficialCount;
                request.nMode = VPOS_SELECT_GENERAL_AFTER_OFFICIAL;
                request.fLast = true;
                RunVposSelector(request, result);
            }
        }
    }
    SetVposSelectionResult(result.producers, result.fSelected, result.nResult, result.nIndex, result.nStartTime);
    return VposReselectOutcome::Selected;
}

void ThreadVPOSAutoReselect(const CChainParams& chainParams, CConnman* connman)
{
    LogPrintCategory(nullptr, "VPOS_Message:VPOSAutoReselectThread is -- started\n");
    SetCurrentThreadPriority(THREAD_PRIORITY_LOWEST);
    SetCurrentThreadName("vpos-autoreselect");
    VposReselectMemory memory;
    try {
        while (true) {
            boost::this_thread::interruption_point();
            if (chainParams.MiningNeedsPeers()) {
                while (!HasAnyPeer(connman) || InInitialBlockDownload() || !vpos::IsSynced() || IsVposConnecting()) {
                    boost::this_thread::interruption_point();
                    if (IsVposConnecting())
                        WaitWhileVposConnecting(50);
                    else
                        SleepMilliseconds(50);
                }
            }
            VposReselectPass(memory, GetTime());
            SleepMilliseconds(50);
        }
    } catch (const boost::thread_interrupted&) {
        // The ordinary end at every stop: no warning.
        LogPrintCategory(nullptr, "VPOS_Message:VPOSAutoReselect -- terminated\n");
    } catch (const std::runtime_error& e) {
        LogPrintCategory(nullptr, "VPOS_Warning:VPOSAutoReselect -- runtime error: %s\n", e.what());
    }
}
