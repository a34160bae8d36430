/*
 * Turns governance trigger objects into superblock payment schedules and decides which schedule a
 * block has to pay. A trigger hash enters through AddNewTrigger, which parses the object's JSON
 * into a CSuperblock and keeps it in g_triggerManager. CSuperblockManager then selects by height
 * and votes, and either adds the payments to a new coinbase or checks a received one against them.
 * Objects and votes stay in g_governanceManager and are looked up by hash at each use, so a
 * trigger whose object is gone drops out of selection. Selection runs under
 * g_governanceManager.cs, taken by the CSuperblockManager methods that call FindBestSuperblock.
 */
#include <governance/superblock.h>

#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <consensus/subsidy.h>
#include <governance/object.h>
#include <primitives/arith_uint256.h>
#include <script/standard.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <util/timedata.h>

#include <cstring>
#include <stdexcept>

#include <univalue.h>

CGovernanceTriggerManager g_triggerManager;

namespace {
// Empty pieces vanish, so "a||b|" gives {a, b} and "" or "|" gives an empty list. Positions are
// counted after the dropping: a gap in one list shifts its later entries forward instead of
// leaving a hole.
std::vector<std::string> SplitDroppingEmpty(const std::string& strText)
{
    std::vector<std::string> pieces;
    std::string current;
    for (char c : strText) {
        if (c == '|') {
            if (!current.empty()) pieces.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) pieces.push_back(current);
    return pieces;
}

// The exception leaves the CSuperblock constructor and ends in AddNewTrigger, which then refuses
// the trigger.
[[noreturn]] void FailSchedule(const std::string& strMessage)
{
    LogPrintCategory(nullptr, "%s\n", strMessage);
    throw std::runtime_error(strMessage);
}

std::string AddressOfScript(const CScript& script)
{
    CTxDestination dest;
    ExtractScriptDestination(script, dest);
    return CBase58Address(dest).ToString();
}
} // namespace

// Reads a plain decimal number of coins into the smallest unit, with 8 decimal places: "1.5"
// becomes 150000000. Refused input is reported by an exception, not a return value.
CAmount ParsePaymentAmount(const std::string& strAmount)
{
    if (strAmount.empty()) throw std::runtime_error("ParsePaymentAmount: Amount is empty");
    if (strAmount.size() > 20) throw std::runtime_error("ParsePaymentAmount: Amount string too long");
    // With only digits and points allowed, "-1", "1e3" and " 1" are refused before ParseFixedPoint
    // sees them.
    if (strAmount.find_first_not_of("0123456789.") != std::string::npos) {
        throw std::runtime_error("ParsePaymentAmount: Amount string contains invalid character");
    }
    const size_t pos = strAmount.find('.');
    if (pos == 0) {
        throw std::runtime_error("ParsePaymentAmount: Invalid amount string, leading decimal point not allowed");
    }
    if (pos != std::string::npos && strAmount.find('.', pos + 1) != std::string::npos) {
        throw std::runtime_error("ParsePaymentAmount: Invalid amount string, too many decimal points");
    }
    CAmount nAmount = 0;
    if (!ParseFixedPoint(strAmount, 8, &nAmount)) {
        throw std::runtime_error("ParsePaymentAmount: ParseFixedPoint failed for string: " + strAmount);
    }
    // The unsigned comparison covers both ends of the range at once: a negative amount would turn
    // into a huge value and fail too. Zero and MAX_MONEY itself pass.
    if (static_cast<uint64_t>(nAmount) > static_cast<uint64_t>(MAX_MONEY)) {
        throw std::runtime_error("ParsePaymentAmount: Invalid amount string, value outside of valid money range");
    }
    return nAmount;
}

// An unusable address doesn't throw out of the constructor. It leaves an empty script, a zero
// amount and fPaymentValid unset by this code, so callers must ask IsValid() before they use the
// payment.
CGovernancePayment::CGovernancePayment(const CBase58Address& address, CAmount nAmount)
{
    try {
        const CTxDestination dest = address.GetDestination();
        if (!IsValidDestination(dest)) throw std::runtime_error("no destination");
        scriptPayee = BuildScriptForDestination(dest);
        nPaymentAmount = nAmount;
        fPaymentValid = true;
    } catch (const std::exception& e) {
        scriptPayee = CScript();
        nPaymentAmount = 0;
        LogPrintCategory(nullptr, "CGovernancePayment Payment not valid: addrIn = %s, nAmountIn = %d, what = %s\n",
                         address.ToString(), nAmount, e.what());
    }
}

// Throws unless the hash names a known trigger object with a complete, parsable schedule, so a
// constructed CSuperblock has at least one payment. Whoever constructs one must be ready to catch,
// as AddNewTrigger does.
CSuperblock::CSuperblock(const uint256& nHash) : hashTrigger(nHash)
{
    const CGovernanceObject* pObj = g_governanceManager.FindObject(nHash);
    if (!pObj) throw std::runtime_error("CSuperblock: Failed to find Governance Object");
    if (pObj->GetObjectType() != GOVERNANCE_OBJECT_TRIGGER) {
        throw std::runtime_error("CSuperblock: Governance Object not a trigger");
    }
    const UniValue obj = pObj->GetDataObject();
    // find_value gives a null value for an absent key, and the typed getters throw on null or on a
    // wrong type. A height sent as a JSON string is therefore refused, as is an amount list sent
    // as a number.
    nEpochStart = find_value(obj, "event_block_height").get_int();
    const std::string strAddresses = find_value(obj, "payment_addresses").get_str();
    const std::string strAmounts = find_value(obj, "payment_amounts").get_str();
    ParsePaymentSchedule(strAddresses, strAmounts);
    LogPrintCategory("gobject", "CSuperblock -- nEpochStart = %d, strAddresses = %s, strAmounts = %s, vecPayments.size() = %d\n",
                     nEpochStart, strAddresses, strAmounts, static_cast<int>(vecPayments.size()));
}

bool CSuperblock::IsSuperblockHeight(int nBlockHeight)
{
    const ConsensusParams& consensus = Params().GetConsensus();
    if (nBlockHeight < consensus.nSuperblockStartHeight) return false;
    const int nCycle = GetSuperblockCycleAtHeight(nBlockHeight);
    // The cycle is tested first because a modulo by zero is undefined. With a cycle of 100 and a
    // start height of 250, height 200 is refused above, 300 qualifies and 350 doesn't.
    return nCycle > 0 && nBlockHeight % nCycle == 0;
}

// The limit is the governance part of one block's subsidy multiplied by the number of blocks in a
// cycle. Outside superblock heights it is 0, so a schedule with a positive total can't fit there.
CAmount CSuperblock::GetPaymentsLimit(int nBlockHeight)
{
    if (!IsSuperblockHeight(nBlockHeight)) return 0;
    const ConsensusParams& consensus = Params().GetConsensus();
    int32_t nBits = 1;
    if (consensus.fPowAllowMinDifficulty) {
        nBits = static_cast<int32_t>(ArithFromUint256(consensus.hashPowLimit).ToCompact());
    }
    // The cast cuts off a fraction: a scaled count of 151.5 becomes 151 blocks.
    const int32_t nBlocks = static_cast<int32_t>(GetBlockSpacingRatioAtHeight(nBlockHeight) * consensus.nSuperblockCycleBlocks);
    // The formula is chosen by the superblock's own height, but the subsidy is computed from the
    // height before it. At exactly g_nStartVPOSHeight the VPOS formula is already used, with
    // g_nStartVPOSHeight - 1 as its argument. Both block creation and block checking depend on
    // this value, so a change here changes which blocks are accepted.
    const CAmount nPart = nBlockHeight < g_nStartVPOSHeight ? CalcBlockSubsidy(nBits, nBlockHeight - 1, consensus, true)
                                                            : CalcVposBlockSubsidy(nBlockHeight - 1, consensus, true);
    const CAmount nLimit = nPart * static_cast<CAmount>(nBlocks);
    LogPrintCategory("gobject", "CSuperblock::GetPaymentsLimit -- Valid superblock height %d, payments max %lld\n", nBlockHeight,
                     static_cast<long long>(nLimit));
    return nLimit;
}

// Pairs the two lists by position: addresses "A|B" with amounts "1|2.5" pay 100000000 to A and
// 250000000 to B. One bad entry rejects the whole schedule, because the exception stops the
// constructor and no partly filled superblock survives.
void CSuperblock::ParsePaymentSchedule(const std::string& strPaymentAddresses, const std::string& strPaymentAmounts)
{
    const std::vector<std::string> vecAddresses = SplitDroppingEmpty(strPaymentAddresses);
    const std::vector<std::string> vecAmounts = SplitDroppingEmpty(strPaymentAmounts);
    if (vecAddresses.size() != vecAmounts.size()) {
        FailSchedule("CSuperblock::ParsePaymentSchedule -- Mismatched payments and amounts");
    }
    // The sizes are equal by now, so testing one list covers both. Two empty strings pass the size
    // comparison and are stopped here.
    if (vecAddresses.empty()) FailSchedule("CSuperblock::ParsePaymentSchedule -- Error no payments");
    for (size_t i = 0; i < vecAddresses.size(); ++i) {
        const CBase58Address address(vecAddresses[i]);
        if (!address.IsValid()) {
            FailSchedule("CSuperblock::ParsePaymentSchedule -- Invalid Vesk Address : " + vecAddresses[i]);
        }
        const CAmount nAmount = ParsePaymentAmount(vecAmounts[i]);
        CGovernancePayment payment(address, nAmount);
        if (!payment.IsValid()) {
            vecPayments.clear();
            FailSchedule("CSuperblock::ParsePaymentSchedule -- Invalid payment found: address = " + vecAddresses[i] +
                         ", amount = " + std::to_string(nAmount));
        }
        vecPayments.push_back(payment);
    }
}

CAmount CSuperblock::GetPaymentsTotal() const
{
    CAmount nTotal = 0;
    for (const CGovernancePayment& payment : vecPayments) nTotal += payment.nPaymentAmount;
    return nTotal;
}

// Checks a coinbase against this schedule, from the amounts in total down to the single outputs.
// Outputs that match no payment are allowed, since the block's ordinary reward is paid in the same
// transaction; only their value is bounded.
bool CSuperblock::IsValid(const CTransaction& txNew, int nBlockHeight, CAmount blockReward) const
{
    const int nOutputs = static_cast<int>(txNew.vout.size());
    const int nPayments = static_cast<int>(vecPayments.size());
    // Looked up for the log line alone; a missing object doesn't change the verdict.
    const CGovernanceObject* pObj = g_governanceManager.FindObject(hashTrigger);
    LogPrintCategory("gobject", "CSuperblock::IsValid nOutputs = %d, nPayments = %d, strData = %s\n", nOutputs, nPayments,
                     pObj ? pObj->GetDataHex() : std::string());
    // Both counts were converted to int so that the difference can go negative: 1 output for 3
    // payments gives -2, where size_t would wrap to a huge number.
    if (nOutputs - nPayments < 0) {
        LogPrintCategory(nullptr, "CSuperblock::IsValid -- ERROR: Block invalid, too few superblock payments\n");
        return false;
    }
    const CAmount nTotal = GetPaymentsTotal();
    const CAmount nLimit = GetPaymentsLimit(nBlockHeight);
    if (nTotal > nLimit) {
        LogPrintCategory(nullptr, "CSuperblock::IsValid -- ERROR: Block invalid, payments limit exceeded: payments %lld, limit %lld\n",
                         static_cast<long long>(nTotal), static_cast<long long>(nLimit));
        return false;
    }
    CAmount nValue = 0;
    // GetValueOut throws when an output or the running sum leaves the money range; that has to end
    // as a refused block, not as an exception in the caller.
    try {
        nValue = txNew.GetValueOut();
    } catch (const std::exception&) {
        LogPrintCategory(nullptr, "CSuperblock::IsValid -- ERROR: Block invalid, coinbase value out of range\n");
        return false;
    }
    // Claiming less than allowed is accepted. With a reward of 10 and payments of 6, a coinbase of
    // 16 passes and 17 fails.
    if (nValue > blockReward + nTotal) {
        LogPrintCategory(nullptr, "CSuperblock::IsValid -- ERROR: Block invalid, block value limit exceeded: block %lld, limit %lld\n",
                         static_cast<long long>(nValue), static_cast<long long>(blockReward + nTotal));
        return false;
    }
    // Each payment takes an output of its own, later than the previous payment's: the payments
    // limit counts every payment, so every payment must be paid.
    int nStart = 0;
    for (int i = 0; i < nPayments; ++i) {
        const CGovernancePayment& payment = vecPayments[static_cast<size_t>(i)];
        bool fFound = false;
        for (int j = nStart; j < nOutputs; ++j) {
            const CTxOut& out = txNew.vout[static_cast<size_t>(j)];
            if (out.scriptPubKey == payment.scriptPayee && out.nValue == payment.nPaymentAmount) {
                // For payments A, B and outputs [miner, A, B], A matches at index 1, the search
                // resumes at 2 and B is found. With [miner, B, A], A matches at index 2 and
                // nothing is left for B, so the block fails. Taking the earliest match is enough:
                // it leaves the most outputs for the payments that follow.
                nStart = j + 1;
                fFound = true;
                break;
            }
        }
        if (!fFound) {
            LogPrintCategory(nullptr, "CSuperblock::IsValid -- ERROR: Block invalid: %d payment %d to %s not found\n", i,
                             payment.nPaymentAmount, AddressOfScript(payment.scriptPayee));
            return false;
        }
    }
    return true;
}

// Compares from the first stored byte onwards, as unsigned bytes. This is memory order, which need
// not agree with the order of the hashes as numbers.
bool StoredBytesLess::operator()(const uint256& a, const uint256& b) const
{
    return std::memcmp(a.begin(), b.begin(), 32) < 0;
}

// False means either that the hash is already held, in which case the existing entry stays as it
// is, or that the object couldn't be parsed into a superblock.
bool CGovernanceTriggerManager::AddNewTrigger(const uint256& nHash)
{
    if (mapTrigger.count(nHash)) return false;
    CSuperblockPtr pSuperblock;
    try {
        pSuperblock = std::make_shared<CSuperblock>(nHash);
    } catch (const std::exception& e) {
        LogPrintCategory(nullptr, "CGovernanceTriggerManager::AddNewTrigger -- Error creating superblock: %s\n", e.what());
        return false;
    }
    // CleanAndRemove erases entries with another status, so this must be set for the trigger to
    // survive the next cleanup.
    pSuperblock->SetStatus(TRIGGER_STATUS_VALID);
    mapTrigger.emplace(nHash, pSuperblock);
    return true;
}

// Triggers whose object is currently unknown are passed over but stay in the map. The shared
// pointers keep the returned superblocks alive even if a later cleanup erases their entries.
std::vector<CSuperblockPtr> CGovernanceTriggerManager::CollectActiveTriggers()
{
    std::vector<CSuperblockPtr> result;
    for (const auto& entry : mapTrigger) {
        if (g_governanceManager.FindObject(entry.first)) result.push_back(entry.second);
    }
    return result;
}

CSuperblockPtr CGovernanceTriggerManager::Get(const uint256& nHash) const
{
    auto it = mapTrigger.find(nHash);
    return it == mapTrigger.end() ? nullptr : it->second;
}

// Works in two passes: the first marks entries whose object is not a trigger, the second erases
// marked and outdated ones. An entry whose object can't be found is not marked, so it remains
// until its height expires.
void CGovernanceTriggerManager::CleanAndRemove()
{
    LogPrintCategory("gobject", "CGovernanceTriggerManager::CleanAndRemove -- Start\n");
    for (auto& entry : mapTrigger) {
        const CGovernanceObject* pObj = g_governanceManager.FindObject(entry.first);
        if (pObj && pObj->GetObjectType() != GOVERNANCE_OBJECT_TRIGGER) entry.second->SetStatus(TRIGGER_STATUS_INVALID);
    }
    LogPrintCategory("gobject", "CGovernanceTriggerManager::CleanAndRemove -- mapTrigger.size() = %d\n",
                     static_cast<int>(mapTrigger.size()));
    for (auto it = mapTrigger.begin(); it != mapTrigger.end();) {
        CSuperblock& superblock = *it->second;
        LogPrintCategory("gobject", "CGovernanceTriggerManager::CleanAndRemove -- superblock status = %d\n", superblock.GetStatus());
        bool fRemove = false;
        if (superblock.GetStatus() != TRIGGER_STATUS_VALID) {
            LogPrintCategory("gobject", "CGovernanceTriggerManager::CleanAndRemove -- Unknown or invalid trigger found\n");
            fRemove = true;
        } else {
            const int nTriggerBlock = superblock.GetBlockStart();
            const int nExpirationBlock = nTriggerBlock + 576;
            LogPrintCategory("gobject", "CGovernanceTriggerManager::CleanAndRemove -- nTriggerBlock = %d, nExpirationBlock = %d\n",
                             nTriggerBlock, nExpirationBlock);
            // The comparison is strict: a trigger for block 1000 has expiration block 1576, is
            // still kept at height 1576 and goes at 1577.
            if (g_governanceManager.GetCachedBlockHeight() > nExpirationBlock) {
                LogPrintCategory("gobject", "CGovernanceTriggerManager::CleanAndRemove -- Outdated trigger found\n");
                CGovernanceObject* pObj = g_governanceManager.FindObject(it->first);
                // The map entry is dropped either way; if the object still exists, it is flagged
                // as expired and given a deletion time, but not erased here.
                if (pObj) {
                    LogPrintCategory("gobject", "CGovernanceTriggerManager::CleanAndRemove -- Expiring outdated object: %s\n",
                                     it->first.ToString());
                    pObj->SetExpired();
                    pObj->SetDeletionTime(GetAdjustedTime());
                }
                fRemove = true;
            }
        }
        if (fRemove) {
            LogPrintCategory("gobject", "CGovernanceTriggerManager::CleanAndRemove -- Removing trigger object\n");
            // erase returns the following entry, so only the other branch may advance the
            // iterator; doing both would skip an entry.
            it = mapTrigger.erase(it);
        } else {
            ++it;
        }
    }
}

bool AddGovernanceTrigger(const uint256& nHash) { return g_triggerManager.AddNewTrigger(nHash); }

namespace {
// No block can pay a trigger above its height's limit (the coinbase check refuses it), so such a
// trigger must neither make the height a superblock nor be the one chosen: either would leave no
// valid block at that height.
bool PaysWithinLimit(const CSuperblock& superblock, int nBlockHeight)
{
    const CAmount nTotal = superblock.GetPaymentsTotal();
    const CAmount nLimit = CSuperblock::GetPaymentsLimit(nBlockHeight);
    if (nTotal <= nLimit) return true;
    LogPrintCategory("gobject", "CSuperblockManager -- trigger %s pays %lld above the limit %lld at height %d, skipped\n",
                     superblock.GetHash().ToString(), static_cast<long long>(nTotal), static_cast<long long>(nLimit),
                     nBlockHeight);
    return false;
}
} // namespace

// Picks the trigger for this height with the highest count of yes minus no funding votes.
// pSuperblockRet is written only when a candidate wins, so after false it still holds what the
// caller passed in. No lock is taken here; the caller has to hold g_governanceManager.cs, because
// raw object pointers are used.
bool CSuperblockManager::FindBestSuperblock(CSuperblockPtr& pSuperblockRet, int nBlockHeight)
{
    if (!CSuperblock::IsSuperblockHeight(nBlockHeight)) return false;
    int nBest = 0;
    for (const CSuperblockPtr& pSuperblock : g_triggerManager.CollectActiveTriggers()) {
        if (pSuperblock->GetBlockStart() != nBlockHeight) continue;
        if (!PaysWithinLimit(*pSuperblock, nBlockHeight)) continue;
        const CGovernanceObject* pObj = g_governanceManager.FindObject(pSuperblock->GetHash());
        if (!pObj) continue;
        const int nYes = pObj->GetAbsoluteYesCount(VOTE_SIGNAL_FUNDING);
        // Starting from 0 means a trigger needs at least one more yes than no. On a tie the
        // earlier one in the collected order stays: counts of 3, 7 and 7 select the second. Block
        // creation and checking must break ties alike, so neither the comparison nor the order can
        // change on one side only.
        if (nYes > nBest) {
            nBest = nYes;
            pSuperblockRet = pSuperblock;
        }
    }
    return nBest > 0;
}

// Answers from the cached funding flag, while FindBestSuperblock ranks by net yes votes. A
// positive count alone therefore doesn't make this return true; the flag has to be set as well.
bool CSuperblockManager::IsSuperblockTriggered(int nBlockHeight)
{
    LogPrintCategory("gobject", "CSuperblockManager::IsSuperblockTriggered -- Start nBlockHeight = %d\n", nBlockHeight);
    if (!CSuperblock::IsSuperblockHeight(nBlockHeight)) return false;
    // Held until the return, so that the collected triggers and the object pointers looked up
    // below stay consistent with each other.
    LockGuard<RecursiveMutex> lock(g_governanceManager.cs);
    const std::vector<CSuperblockPtr> vecTriggers = g_triggerManager.CollectActiveTriggers();
    LogPrintCategory("gobject", "CSuperblockManager::IsSuperblockTriggered -- vecTriggers.size() = %d\n",
                     static_cast<int>(vecTriggers.size()));
    for (const CSuperblockPtr& pSuperblock : vecTriggers) {
        CGovernanceObject* pObj = g_governanceManager.FindObject(pSuperblock->GetHash());
        if (!pObj) continue;
        LogPrintCategory("gobject", "CSuperblockManager::IsSuperblockTriggered -- data = %s\n", pObj->GetDataString());
        if (pSuperblock->GetBlockStart() != nBlockHeight) {
            LogPrintCategory("gobject",
                             "CSuperblockManager::IsSuperblockTriggered -- block height doesn't match nBlockHeight = %d, blockStart = %d, continuing\n",
                             nBlockHeight, pSuperblock->GetBlockStart());
            continue;
        }
        if (!PaysWithinLimit(*pSuperblock, nBlockHeight)) continue;
        // The flag read next is a cached value, so it is refreshed first; otherwise the answer
        // could follow an older vote count.
        pObj->UpdateCachedFlags();
        if (pObj->IsSetCachedFunding()) {
            LogPrintCategory("gobject", "CSuperblockManager::IsSuperblockTriggered -- fCacheFunding = true, returning true\n");
            return true;
        }
        LogPrintCategory("gobject", "CSuperblockManager::IsSuperblockTriggered -- fCacheFunding = false, continuing\n");
    }
    return false;
}

// False covers two cases: no trigger qualifies for the height, or the coinbase fails the winner's
// schedule. The result alone doesn't tell them apart.
bool CSuperblockManager::IsSuperblockValid(const CTransaction& txNew, int nBlockHeight, CAmount blockReward)
{
    LockGuard<RecursiveMutex> lock(g_governanceManager.cs);
    CSuperblockPtr pSuperblock;
    if (!FindBestSuperblock(pSuperblock, nBlockHeight)) return false;
    return pSuperblock->IsValid(txNew, nBlockHeight, blockReward);
}

// Appends the winner's payments behind the outputs already in txNew, in schedule order, which is
// the order IsValid demands. When no trigger qualifies, both txNew and voutSuperblockRet are left
// untouched, so old entries in the latter remain.
void CSuperblockManager::CreateSuperblock(CMutableTransaction& txNew, int nBlockHeight, std::vector<CTxOut>& voutSuperblockRet)
{
    LockGuard<RecursiveMutex> lock(g_governanceManager.cs);
    CSuperblockPtr pSuperblock;
    if (!FindBestSuperblock(pSuperblock, nBlockHeight)) {
        LogPrintCategory("gobject", "CSuperblockManager::CreateSuperblock -- Can't find superblock for height %d\n", nBlockHeight);
        return;
    }
    voutSuperblockRet.clear();
    int i = 0;
    for (const CGovernancePayment& payment : pSuperblock->GetPayments()) {
        const CTxOut out(payment.nPaymentAmount, payment.scriptPayee, 0);
        txNew.vout.push_back(out);
        voutSuperblockRet.push_back(out);
        LogPrintCategory(nullptr, "NEW Superblock : output %d (addr %s, amount %d)\n", i++, AddressOfScript(payment.scriptPayee),
                         payment.nPaymentAmount);
    }
}

// Gives the payee addresses in schedule order, as in "A, B". A height with no qualifying trigger
// yields the literal text "error", which callers must tell apart from an address.
std::string CSuperblockManager::GetRequiredPaymentsString(int nBlockHeight)
{
    LockGuard<RecursiveMutex> lock(g_governanceManager.cs);
    CSuperblockPtr pSuperblock;
    if (!FindBestSuperblock(pSuperblock, nBlockHeight)) {
        LogPrintCategory("gobject", "CSuperblockManager::GetRequiredPaymentsString -- Can't find superblock for height %d\n",
                         nBlockHeight);
        return "error";
    }
    std::string strRet;
    for (const CGovernancePayment& payment : pSuperblock->GetPayments()) {
        if (!strRet.empty()) strRet += ", ";
        strRet += AddressOfScript(payment.scriptPayee);
    }
    return strRet;
}

bool CSuperblockManager::GetSuperblockPayments(int nBlockHeight, std::vector<CTxOut>& voutRet)
{
    // Cleared before the search, so a false result comes with an empty list, unlike in
    // CreateSuperblock.
    voutRet.clear();
    LockGuard<RecursiveMutex> lock(g_governanceManager.cs);
    CSuperblockPtr pSuperblock;
    if (!FindBestSuperblock(pSuperblock, nBlockHeight)) return false;
    for (const CGovernancePayment& payment : pSuperblock->GetPayments()) {
        voutRet.emplace_back(payment.nPaymentAmount, payment.scriptPayee, 0);
    }
    return true;
}
