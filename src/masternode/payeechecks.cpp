/*
 * Judges whether a coinbase pays an acceptable amount to acceptable payees, and adds such payments
 * to blocks being built. InstallPaymentChecks has to run before any of this takes effect: it hooks
 * the two checks into block connection and hands the filler to the block assembler. Both checks
 * split at nSuperblockStartHeight, with budget windows below it and superblocks from it on. Sync
 * state, sporks and superblock triggers come from payhooks and ordinary payees from
 * g_masternodePayments, so the answer for one block can depend on what the node knows at the time.
 */
#include <masternode/payeechecks.h>

#include <consensus/chainparams.h>
#include <masternode/paymenthooks.h>
#include <masternode/payments.h>
#include <mining/blockassembler.h>
#include <node/connectblock.h>
#include <node/chainstate.h>
#include <util/logging.h>

namespace {

// The window is the first stretch of each cycle. With a cycle of 100 and a window of 10, heights
// 1000 to 1009 are inside and 1010 is not, provided the start height has been reached. The cycle
// length must not be zero.
bool IsInBudgetWindow(int nBlockHeight, const ConsensusParams& consensus)
{
    return nBlockHeight >= consensus.nBudgetPaymentsStartHeight &&
           nBlockHeight % consensus.nBudgetCycleBlocks < consensus.nBudgetWindowBlocks;
}

std::string TooMuchText(int nBlockHeight, CAmount nActual, CAmount nLimit, const char* reason)
{
    return FormatToString("coinbase pays too much at height %d (actual=%d vs limit=%d), %s", nBlockHeight, nActual, nLimit, reason);
}

} // namespace

// On true, strErrorRet is empty; each path that returns false fills it with the reason. The amount
// is judged here, the receivers in IsBlockPayeeValid.
bool IsBlockValueValid(const CBlock& block, int nBlockHeight, CAmount blockReward, std::string& strErrorRet)
{
    const ConsensusParams& consensus = Params().GetConsensus();
    strErrorRet = "";
    if (block.vtx.empty()) {
        strErrorRet = FormatToString("block at height %d has no coinbase", nBlockHeight);
        return false;
    }
    const CAmount nValue = block.vtx[0].GetValueOut(false);
    // The reward is a ceiling, not an exact amount: with a reward of 50, a coinbase of 49 or 50
    // passes and 51 does not.
    const bool isBlockRewardValueMet = nValue <= blockReward;
    if (g_debugLogging) WriteDebugLog(FormatToString("block.vtx[0].GetValueOut() %lld <= blockReward %lld\n", nValue, blockReward));

    if (nBlockHeight < consensus.nSuperblockStartHeight) {
        if (!IsInBudgetWindow(nBlockHeight, consensus)) {
            if (!isBlockRewardValueMet) {
                strErrorRet = TooMuchText(nBlockHeight, nValue, blockReward, "exceeded block reward, block is not in budget cycle window");
            }
            return isBlockRewardValueMet;
        }
        // This node keeps no budget data: inside a window the spork alone decides.
        if (payhooks::IsSynced() && !payhooks::IsSporkActive(PaymentSpork::OldSuperblockFlag)) {
            LogPrintCategory("gobject", "IsBlockValueValid -- Client synced but budget spork is disabled, checking block value against block reward\n");
            if (!isBlockRewardValueMet) strErrorRet = TooMuchText(nBlockHeight, nValue, blockReward, "exceeded block reward, budgets are disabled");
            return isBlockRewardValueMet;
        }
        // Reached inside a window while unsynced or with the budget spork on; the coinbase amount
        // has no upper bound from this function then.
        LogPrintCategory("gobject", "IsBlockValueValid -- WARNING: Skipping budget block value checks, accepting block\n");
        return true;
    }

    // With a reward of 5 and a payments limit of 100, the ceiling is 105. It decides only for an
    // unsynced node at a superblock height; a synced one asks IsSuperblockValid.
    const CAmount nSuperblockMaxValue = blockReward + payhooks::GetSuperblockPaymentsLimit(nBlockHeight);
    LogPrintCategory("gobject", "block.vtx[0].GetValueOut() %lld <= nSuperblockMaxValue %lld\n", nValue, nSuperblockMaxValue);

    if (!payhooks::IsSynced()) {
        // An unsynced node can't rely on knowing the triggers, so the height alone decides whether
        // the higher ceiling applies.
        if (payhooks::IsSuperblockHeight(nBlockHeight)) {
            if (g_debugLogging) WriteDebugLog("IsBlockPayeeValid -- WARNING: Client not synced, checking superblock max bounds only\n");
            const bool fOk = nValue <= nSuperblockMaxValue;
            if (!fOk) strErrorRet = TooMuchText(nBlockHeight, nValue, nSuperblockMaxValue, "exceeded superblock max value");
            return fOk;
        }
        if (!isBlockRewardValueMet) {
            strErrorRet = TooMuchText(nBlockHeight, nValue, blockReward, "exceeded block reward, only regular blocks are allowed at this height");
        }
        return isBlockRewardValueMet;
    }

    if (payhooks::IsSporkActive(PaymentSpork::SuperblocksEnabled)) {
        // A triggered superblock must match what was voted. There is no fallback to the plain
        // reward limit, so an invalid one is refused even if it pays less than the reward.
        if (payhooks::IsSuperblockTriggered(nBlockHeight)) {
            if (payhooks::IsSuperblockValid(block.vtx[0], nBlockHeight, blockReward)) {
                LogPrintCategory("gobject", "IsBlockValueValid -- Valid superblock at height %d: %s", nBlockHeight, block.vtx[0].ToString());
                return true;
            }
            WriteDebugLog(FormatToString("IsBlockValueValid -- ERROR: Invalid superblock detected at height %d: %s", nBlockHeight,
                                         block.vtx[0].ToString()));
            strErrorRet = FormatToString("invalid superblock detected at height %d", nBlockHeight);
            return false;
        }
        LogPrintCategory("gobject", "IsBlockValueValid -- No triggered superblock detected at height %d\n", nBlockHeight);
        // Without a trigger, a superblock height is held to the same limit as an ordinary block.
        if (!isBlockRewardValueMet) {
            strErrorRet = TooMuchText(nBlockHeight, nValue, blockReward, "exceeded block reward, no triggered superblock detected");
        }
        return isBlockRewardValueMet;
    }

    LogPrintCategory("gobject", "IsBlockValueValid -- Superblocks are disabled, no superblocks allowed\n");
    if (!isBlockRewardValueMet) strErrorRet = TooMuchText(nBlockHeight, nValue, blockReward, "exceeded block reward, superblocks are disabled");
    return isBlockRewardValueMet;
}

bool IsBlockPayeeValid(const CTransaction& txNew, int nBlockHeight, CAmount blockReward)
{
    const ConsensusParams& consensus = Params().GetConsensus();
    // Consensus as the network runs it: without the votes and sporks, any payee is accepted.
    if (!payhooks::IsSynced()) {
        if (g_debugLogging) WriteDebugLog("IsBlockPayeeValid -- WARNING: Client not synced, skipping block payee checks\n");
        return true;
    }

    if (nBlockHeight < consensus.nSuperblockStartHeight) {
        // Tried before the budget window, so a correct masternode payment passes inside a window
        // too. If it fails outside a window, the enforcement spork at the end decides.
        if (g_masternodePayments.IsTransactionValid(txNew, nBlockHeight)) {
            LogPrintCategory("mnpayments", "IsBlockPayeeValid -- Valid masternode payment at height %d: %s", nBlockHeight, txNew.ToString());
            return true;
        }
        if (IsInBudgetWindow(nBlockHeight, consensus)) {
            if (payhooks::IsSporkActive(PaymentSpork::OldSuperblockFlag)) {
                LogPrintCategory("gobject", "IsBlockPayeeValid -- WARNING: Probably valid budget block, have no data, accepting\n");
                return true;
            }
            LogPrintCategory("gobject", "IsBlockPayeeValid -- ERROR: Client synced but budget spork is disabled and masternode payment is invalid\n");
            return false;
        }
    } else {
        if (payhooks::IsSporkActive(PaymentSpork::SuperblocksEnabled)) {
            // For a triggered superblock this answer is final: a valid masternode payment can't
            // make up for wrong superblock payees.
            if (payhooks::IsSuperblockTriggered(nBlockHeight)) {
                if (payhooks::IsSuperblockValid(txNew, nBlockHeight, blockReward)) {
                    LogPrintCategory("gobject", "IsBlockPayeeValid -- Valid superblock at height %d: %s", nBlockHeight, txNew.ToString());
                    return true;
                }
                WriteDebugLog(FormatToString("IsBlockPayeeValid -- ERROR: Invalid superblock detected at height %d: %s", nBlockHeight,
                                             txNew.ToString()));
                return false;
            }
            LogPrintCategory("gobject", "IsBlockPayeeValid -- No triggered superblock detected at height %d\n", nBlockHeight);
        } else {
            LogPrintCategory("gobject", "IsBlockPayeeValid -- Superblocks are disabled, no superblocks allowed\n");
        }
        if (g_masternodePayments.IsTransactionValid(txNew, nBlockHeight)) {
            LogPrintCategory("mnpayments", "IsBlockPayeeValid -- Valid masternode payment at height %d: %s", nBlockHeight, txNew.ToString());
            return true;
        }
    }

    // Both height ranges arrive here once no valid payee was found. The spork alone turns that
    // into a rejection; with it off, the block is accepted and only a warning is logged.
    if (payhooks::IsSporkActive(PaymentSpork::PaymentEnforcement)) {
        WriteDebugLog(FormatToString("IsBlockPayeeValid -- ERROR: Invalid masternode payment detected at height %d: %s", nBlockHeight,
                                     txNew.ToString()));
        return false;
    }
    WriteDebugLog("IsBlockPayeeValid -- WARNING: Masternode payment enforcement is disabled, accepting any payee\n");
    return true;
}

// Adds the payments that IsBlockPayeeValid will look for, and asks about a triggered superblock
// first, as that check does from the superblock start height on. One path fills voutSuperblockRet,
// the other txoutMasternodeRet; the output of the path not taken is left as the caller passed it.
void FillBlockPayments(CMutableTransaction& txNew, int nBlockHeight, CAmount blockReward, CTxOut& txoutMasternodeRet,
                       std::vector<CTxOut>& voutSuperblockRet)
{
    // A superblock pays its payees and no masternode.
    if (payhooks::IsSporkActive(PaymentSpork::SuperblocksEnabled) && payhooks::IsSuperblockTriggered(nBlockHeight)) {
        LogPrintCategory("gobject", "FillBlockPayments -- triggered superblock creation at height %d\n", nBlockHeight);
        payhooks::CreateSuperblock(txNew, nBlockHeight, voutSuperblockRet);
        return;
    }
    // With enforcement off, no masternode payment is added and both return values stay untouched.
    if (!payhooks::IsSporkActive(PaymentSpork::PaymentEnforcement)) return;
    g_masternodePayments.FillBlockPayee(txNew, nBlockHeight, blockReward, txoutMasternodeRet);
    LogPrintCategory("mnpayments", "FillBlockPayments -- nBlockHeight %d blockReward %lld txoutMasternodeRet %s txNew %s", nBlockHeight,
                     blockReward, txoutMasternodeRet.ToString(), txNew.ToString());
}

// Connects the functions above to the code that validates and builds blocks. The block value and
// payee hooks are set in one Update call.
void InstallPaymentChecks()
{
    g_connectBlockHooks.Update([](CConnectBlockHooks& h) {
        h.blockValue = [](const CBlock& block, int nHeight, int64_t nReward, std::string& strError) {
            return IsBlockValueValid(block, nHeight, nReward, strError);
        };
        h.blockPayee = [](const CTransaction& coinbase, int nHeight, int64_t nReward) {
            return IsBlockPayeeValid(coinbase, nHeight, nReward);
        };
    });
    SetBlockPaymentsFiller(&FillBlockPayments);
    SetPayeeProtocolLookup([](int nHeight, int& nProtocolVersion) {
        CScript payee;
        CPaymentMasternodeInfo info;
        // Fails when no payee is known for the height or when no masternode belongs to that payee.
        // nProtocolVersion isn't written in either case, so the caller must test the result before
        // using it.
        if (!g_masternodePayments.GetBlockPayee(nHeight, payee) || !payhooks::GetMasternodeByPayee(payee, info)) return false;
        nProtocolVersion = info.nProtocolVersion;
        return true;
    });
}
