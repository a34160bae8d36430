// The wallet's transactions: depth and trust, credits and balances, the frozen outputs, the
// validation listener and the rescan.

#include <wallet/wallet.h>
#include <wallet/walletdb.h>
#include <wallet/walletlocks.h>

#include <app/identifiers.h>
#include <app/codec.h>
#include <app/payload.h>
#include <app/records.h>
#include <consensus/chainparams.h>
#include <consensus/checkpoints.h>
#include <consensus/forkconsensus.h>
#include <key/base58.h>
#include <mempool/txmempool.h>
#include <node/blockstorage.h>
#include <node/txverify.h>
#include <primitives/block.h>
#include <primitives/coinvalue.h>
#include <script/ismine.h>
#include <script/standard.h>
#include <storage/coins.h>
#include <util/logging.h>
#include <util/notifyqueue.h>
#include <util/shutdown.h>
#include <util/thread.h>
#include <util/time.h>
#include <util/timedata.h>
#include <util/translation.h>
#include <util/warnings.h>
#include <zaplock/zaplock.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <stdexcept>
#include <unordered_set>
#include <variant>
#include <vector>

uint256 AbandonMarkerHash()
{
    std::vector<unsigned char> bytes(32, 0);
    bytes[0] = 1;
    return uint256(bytes);
}

bool IsForbiddenTxHeight(int64_t nTxHeight, int32_t nChainHeight)
{
    return nChainHeight >= g_nForbidStartHeight && nTxHeight < g_nForkHeight;
}

namespace {

Mutex g_fullLockQueryMutex;
FullLockQuery g_fullLockQuery GUARDED_BY(g_fullLockQueryMutex);

bool PaysAddress(const CTxOut& out, const CBase58Address* address)
{
    if (address == nullptr || !address->IsValid()) return true;
    CTxDestination dest;
    return ExtractScriptDestination(out.scriptPubKey, dest) && dest == address->GetDestination();
}

// A claim of candy takes its input from the candy pool, which belongs to no wallet: an
// unspent put-candy output of the chain state that pays the candy address, spent without a script.
bool IsUnspentCandyInput(const CTxIn& txin) REQUIRES(g_chainLock)
{
    if (!txin.scriptSig.empty() || g_pChainStateCache == nullptr) return false;
    const CCoinsEntry* coins = g_pChainStateCache->PeekCoins(txin.prevout.hash);
    if (coins == nullptr || !coins->IsAvailable(txin.prevout.n)) return false;
    const CTxOut& out = coins->vout[txin.prevout.n];
    CAppHeader header;
    std::vector<unsigned char> body;
    if (!ParseReserve(out.vReserve, header, body) || header.nAppCmd != PUT_CANDY_CMD) return false;
    std::string address;
    return GetTxOutAddress(out, &address) && address == g_strCandyAddress;
}

} // namespace

bool ReadAssetOutput(const CTxOut& out, uint256& assetId, CAmount& amount)
{
    if (!IsAssetTxOut(out)) return false;
    CAppHeader header;
    std::vector<unsigned char> body;
    if (!ParseReserve(out.vReserve, header, body)) return false;
    switch (header.nAppCmd) {
    case ISSUE_ASSET_CMD: {
        CAssetData asset;
        if (!ParseIssueData(body, asset)) return false;
        assetId = HashAssetIssue(asset, ID_HASH_TYPE, ID_HASH_VERSION);
        amount = asset.firstActualAmount;
        return true;
    }
    case ADD_ASSET_CMD:
    case TRANSFER_ASSET_CMD:
    case DESTORY_ASSET_CMD:
    case CHANGE_ASSET_CMD: {
        CCommonData common;
        if (!ParseCommonData(body, common)) return false;
        assetId = common.assetId;
        amount = common.amount;
        return true;
    }
    case PUT_CANDY_CMD: {
        CPutCandyData candy;
        if (!ParsePutCandyData(body, candy)) return false;
        assetId = candy.assetId;
        amount = candy.amount;
        return true;
    }
    case GET_CANDY_CMD: {
        CGetCandyData claim;
        if (!ParseGetCandyData(body, claim)) return false;
        assetId = claim.assetId;
        amount = claim.amount;
        return true;
    }
    default:
        return false;
    }
}

namespace {

void ReplaceEvery(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
}

} // namespace

void SetFullLockQuery(FullLockQuery query)
{
    LockGuard<Mutex> lock(g_fullLockQueryMutex);
    g_fullLockQuery = std::move(query);
}

bool IsTxFullyLockedForWallet(const uint256& txid)
{
    FullLockQuery query;
    {
        LockGuard<Mutex> lock(g_fullLockQueryMutex);
        query = g_fullLockQuery;
    }
    // The wallet holds the instant-lock manager's lock before its own (chain, manager, wallet),
    // so asking the manager again from inside is a recursive take, never an inversion.
    if (query) return query(txid);
    return g_zaplock.IsTxFullyLocked(txid);
}

// ---- CMerkleBranchTx / CWalletTx ----------------------------------------------------------------

bool CMerkleBranchTx::InMempool() const
{
    return g_txMemPool.HasTransaction(GetHash());
}

int CMerkleBranchTx::ChainDepth(const CBlockIndex*& pindexRet, bool fLockSwitch) const
{
    int nDepth = 0;
    if (!IsBlockHashUnset()) {
        const auto it = mapBlockIndex.find(hashBlock);
        if (it != mapBlockIndex.end() && chainActive.HasBlock(it->second)) {
            pindexRet = it->second;
            nDepth = (chainActive.Height() - it->second->nHeight + 1) * (nIndex == -1 ? -1 : 1);
        }
    }
    if (nDepth == 0 && !InMempool()) return -1;
    if (fLockSwitch && nDepth >= 0 && nDepth <= 5 && IsTxFullyLockedForWallet(GetHash())) nDepth += nZaplockDepth;
    return nDepth;
}

int CWalletTx::BlocksUntilMature() const
{
    if (!IsCoinbaseTx()) return 0;
    const int nMaturity = nHeight > g_nStartVPOSHeight ? COINBASE_MATURITY_FROM_VPOS : COINBASE_MATURITY_BEFORE_VPOS;
    return std::max(0, nMaturity - ChainDepth(false));
}

bool CWalletTx::IsForbidden() const
{
    return IsForbiddenTxHeight(nHeight, g_nChainHeight);
}

bool CWalletTx::IsTrustedForSpend() const
{
    if (!IsFinalForNextBlock(tx, chainActive.Tip())) return false;
    const int nDepth = ChainDepth(true);
    if (nDepth > 0) return true;
    if (nDepth < 0) return false;
    if (pwallet == nullptr || !pwallet->GetSpendZeroConfChange()) return false;
    if (GetCachedDebit(OWNERSHIP_FILTER_ALL) <= 0) return false;
    if (!InMempool()) return false;
    // Only the wallet's own spends of its spendable outputs: someone else's unconfirmed payment
    // may never confirm.
    LockGuard<RecursiveMutex> lock(pwallet->cs_wallet);
    for (const CTxIn& txin : tx.vin) {
        const auto parent = pwallet->mapWallet.find(txin.prevout.hash);
        if (parent != pwallet->mapWallet.end() && txin.prevout.n < parent->second.tx.vout.size() &&
            pwallet->IsMineOutput(parent->second.tx.vout[txin.prevout.n]) == OWNERSHIP_SPENDABLE) {
            continue;
        }
        if (!IsUnspentCandyInput(txin)) return false;
    }
    return true;
}

CAmount CWalletTx::GetCachedCredit(int filter) const
{
    if (pwallet == nullptr) return 0;
    // An immature coinbase cannot be spent yet.
    if (IsCoinbaseTx() && BlocksUntilMature() > 0) return 0;
    filter &= OWNERSHIP_FILTER_ALL;
    if (!fCreditCached[filter]) {
        CAmount nCredit = 0;
        for (const CTxOut& out : tx.vout) {
            if (IsAssetTxOut(out)) continue;
            nCredit += pwallet->GetCredit(out, filter);
            if (!IsValidCoinAmount(nCredit)) throw std::runtime_error("CWalletTx::GetCachedCredit() : value out of range");
        }
        nCreditCached[filter] = nCredit;
        fCreditCached[filter] = true;
    }
    return nCreditCached[filter];
}

CAmount CWalletTx::GetCachedDebit(int filter) const
{
    if (pwallet == nullptr || tx.vin.empty()) return 0;
    filter &= OWNERSHIP_FILTER_ALL;
    if (!fDebitCached[filter]) {
        nDebitCached[filter] = pwallet->GetDebit(tx, filter);
        fDebitCached[filter] = true;
    }
    return nDebitCached[filter];
}

CAmount CWalletTx::GetCachedChange() const
{
    if (pwallet == nullptr) return 0;
    CAmount nChange = 0;
    for (const CTxOut& out : tx.vout) {
        if (IsAssetTxOut(out) || !pwallet->IsChangeOutput(out)) continue;
        nChange += out.nValue;
        if (!IsValidCoinAmount(nChange)) throw std::runtime_error("CWalletTx::GetCachedChange() : value out of range");
    }
    return nChange;
}

void CWalletTx::GetAmounts(std::list<COutputEntry>& listReceived, std::list<COutputEntry>& listSent, CAmount& nFee,
                           std::string& strSentAccount, int filter) const
{
    nFee = 0;
    listReceived.clear();
    listSent.clear();
    strSentAccount = strFromAccount;
    if (pwallet == nullptr) return;
    const CAmount nDebit = GetCachedDebit(filter);
    if (nDebit > 0) nFee = nDebit - tx.GetValueOut(false);
    for (unsigned int i = 0; i < tx.vout.size(); i++) {
        const CTxOut& out = tx.vout[i];
        if (IsAssetTxOut(out)) continue;
        const int fIsMine = pwallet->IsMineOutput(out);
        // A payment shows what left; the change came back and is neither sent nor received.
        if (nDebit > 0) {
            if (pwallet->IsChangeOutput(out)) continue;
        } else if ((fIsMine & filter) == 0) {
            continue;
        }
        CTxDestination dest;
        if (!ExtractScriptDestination(out.scriptPubKey, dest) && !out.scriptPubKey.IsUnspendable()) {
            LogPrintCategory(nullptr, "CWalletTx::GetAmounts: Unknown transaction type found, txid %s\n", GetHash().ToString());
            dest = CNoDestination();
        }
        const COutputEntry entry = {dest, out.nValue, static_cast<int>(i)};
        if (nDebit > 0) listSent.push_back(entry);
        if ((fIsMine & filter) != 0) listReceived.push_back(entry);
    }
}

// ---- ownership and credit ---------------------------------------------------------------------

int CWallet::IsMineOutput(const CTxOut& txout) const
{
    return IsMineScript(*this, txout.scriptPubKey);
}

int CWallet::IsMineInput(const CTxIn& txin) const
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    const auto it = mapWallet.find(txin.prevout.hash);
    if (it == mapWallet.end() || txin.prevout.n >= it->second.tx.vout.size()) return OWNERSHIP_NO;
    return IsMineOutput(it->second.tx.vout[txin.prevout.n]);
}

bool CWallet::IsMineTx(const CTransaction& tx) const
{
    for (const CTxOut& out : tx.vout) {
        if (IsMineOutput(out) != OWNERSHIP_NO) return true;
    }
    return false;
}

bool CWallet::IsChangeOutput(const CTxOut& txout) const
{
    if (IsMineOutput(txout) == OWNERSHIP_NO) return false;
    CTxDestination dest;
    if (!ExtractScriptDestination(txout.scriptPubKey, dest)) return true;
    LockGuard<RecursiveMutex> lock(cs_wallet);
    // A derived key's chain tells a receipt from change, whatever the address book holds.
    if (const CKeyID* keyId = std::get_if<CKeyID>(&dest)) {
        const auto hd = mapHdPubKeys.find(*keyId);
        if (hd != mapHdPubKeys.end()) return hd->second.nChangeIndex != 0;
    }
    return mapAddressBook.count(dest) == 0;
}

CAmount CWallet::GetCredit(const CTxOut& txout, int filter) const
{
    if (!IsValidCoinAmount(txout.nValue)) throw std::runtime_error("CWallet::GetCredit(): value out of range");
    return (IsMineOutput(txout) & filter) != 0 ? txout.nValue : 0;
}

CAmount CWallet::GetInputDebit(const CTxIn& txin, int filter) const
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    const auto it = mapWallet.find(txin.prevout.hash);
    if (it == mapWallet.end() || txin.prevout.n >= it->second.tx.vout.size()) return 0;
    const CTxOut& prev = it->second.tx.vout[txin.prevout.n];
    if (IsAssetTxOut(prev)) return 0;
    return (IsMineOutput(prev) & filter) != 0 ? prev.nValue : 0;
}

CAmount CWallet::GetDebit(const CTransaction& tx, int filter) const
{
    CAmount nDebit = 0;
    for (const CTxIn& txin : tx.vin) {
        nDebit += GetInputDebit(txin, filter);
        if (!IsValidCoinAmount(nDebit)) throw std::runtime_error("CWallet::GetDebit(): value out of range");
    }
    return nDebit;
}

void CWallet::AccountAmounts(const CWalletTx& wtx, const std::string& strAccount, CAmount& nReceived, CAmount& nSent,
                             CAmount& nFee, int filter) const
{
    nReceived = nSent = nFee = 0;
    CAmount allFee;
    std::string strSentAccount;
    std::list<COutputEntry> listReceived, listSent;
    wtx.GetAmounts(listReceived, listSent, allFee, strSentAccount, filter);
    if (strAccount == strSentAccount) {
        for (const COutputEntry& s : listSent) nSent += s.amount;
        nFee = allFee;
    }
    LockGuard<RecursiveMutex> lock(cs_wallet);
    for (const COutputEntry& r : listReceived) {
        const auto entry = mapAddressBook.find(r.destination);
        if (entry != mapAddressBook.end() ? entry->second.name == strAccount : strAccount.empty()) nReceived += r.amount;
    }
}

// ---- transactions -----------------------------------------------------------------------------

void CWallet::SetWalletNotifyCommand(const std::string& command)
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    strWalletNotify = command;
}

void CWallet::RecordSpends(const CWalletTx& wtx)
{
    const uint256& hash = wtx.GetHash();
    if (!wtx.IsCoinbaseTx()) {
        for (const CTxIn& txin : wtx.tx.vin) {
            bool fKnown = false;
            const auto range = mapTxSpends.equal_range(txin.prevout);
            for (auto it = range.first; it != range.second; ++it) fKnown = fKnown || it->second == hash;
            if (!fKnown) mapTxSpends.emplace(txin.prevout, hash);
            setUnspentOutpoints.erase(txin.prevout);
        }
    }
    for (unsigned int i = 0; i < wtx.tx.vout.size(); i++) {
        const COutPoint outpoint(hash, i);
        if (IsMineOutput(wtx.tx.vout[i]) != OWNERSHIP_NO && mapTxSpends.count(outpoint) == 0) {
            setUnspentOutpoints.insert(outpoint);
        }
    }
}

void CWallet::MarkInputsDirty(const CTransaction& tx)
{
    for (const CTxIn& txin : tx.vin) {
        const auto it = mapWallet.find(txin.prevout.hash);
        if (it != mapWallet.end()) it->second.MarkDirty();
    }
}

bool CWallet::AddToWallet(const CWalletTx& wtxIn, bool fFromLoad, bool* pfNotifyHeld)
{
    WalletLocks walletLocks(*this);
    const uint256 hash = wtxIn.GetHash();

    int64_t nBlockHeight = static_cast<int64_t>(chainActive.Height()) + 1;
    int64_t nBlockTime = 0;
    if (!wtxIn.IsBlockHashUnset()) {
        const auto it = mapBlockIndex.find(wtxIn.hashBlock);
        if (it != mapBlockIndex.end()) {
            nBlockHeight = it->second->nHeight;
            nBlockTime = it->second->GetBlockTime();
        } else {
            LogPrintCategory(nullptr, "CWallet::AddToWallet, failed find height for tx: %s\n", hash.ToString());
        }
    }

    if (fFromLoad) {
        CWalletTx& wtx = mapWallet[hash];
        wtx = wtxIn;
        wtx.BindWallet(this);
        wtx.nHeight = nBlockHeight;
        mapTxOrdered.emplace(wtx.nOrderPos, &wtx);
        RecordSpends(wtx);
        return true;
    }

    const auto ret = mapWallet.emplace(hash, wtxIn);
    CWalletTx& wtx = ret.first->second;
    const bool fInsertedNew = ret.second;
    bool fUpdated = false;
    if (fInsertedNew) {
        wtx.BindWallet(this);
        wtx.nTimeReceived = static_cast<uint32_t>(GetAdjustedTime());
        wtx.nOrderPos = NextOrderPosition();
        wtx.nTimeSmart = wtx.nTimeReceived;
        // First seen in a block of the past (a rescan after an import, a catch-up): dated at its block.
        if (nBlockTime > 0 && nBlockTime < static_cast<int64_t>(wtx.nTimeReceived))
            wtx.nTimeSmart = static_cast<uint32_t>(nBlockTime);
        mapTxOrdered.emplace(wtx.nOrderPos, &wtx);
    } else {
        // A pool notice of a transaction the wallet already has in a block or abandoned changes nothing.
        if (!wtxIn.IsBlockHashUnset() && (wtxIn.hashBlock != wtx.hashBlock || wtxIn.nIndex != wtx.nIndex)) {
            wtx.hashBlock = wtxIn.hashBlock;
            wtx.nIndex = wtxIn.nIndex;
            fUpdated = true;
        } else if (wtxIn.hashBlock.IsNull() && !wtx.IsBlockHashUnset()) {
            // Taken off the chain: unconfirmed again.
            wtx.hashBlock = uint256();
            wtx.nIndex = -1;
            fUpdated = true;
        }
        if (wtxIn.fFromMe && wtxIn.fFromMe != wtx.fFromMe) {
            wtx.fFromMe = wtxIn.fFromMe;
            fUpdated = true;
        }
        // Outputs that became the wallet's since it took the transaction (a key imported later):
        // they are recorded as unspent and the transaction's listeners hear of them.
        for (unsigned int i = 0; i < wtx.tx.vout.size() && !fUpdated; i++) {
            const COutPoint outpoint(hash, i);
            fUpdated = IsMineOutput(wtx.tx.vout[i]) != OWNERSHIP_NO && mapTxSpends.count(outpoint) == 0 &&
                       setUnspentOutpoints.count(outpoint) == 0;
        }
    }
    if (wtx.nHeight != nBlockHeight) {
        wtx.nHeight = nBlockHeight;
        fUpdated = fUpdated || !fInsertedNew;
    }
    LogPrintCategory(nullptr, "AddToWallet %s  %s%s\n", hash.ToString(), fInsertedNew ? "new" : "",
                     fUpdated ? "update" : "");
    if (!fInsertedNew && !fUpdated) return true;

    if (!FileWrite([&](CWalletDB& db) { return db.WriteWalletTx(hash, wtx); })) return false;
    RecordSpends(wtx);
    wtx.MarkDirty();
    MarkInputsDirty(wtx.tx);
    ClearTallies();

    NotifyTransactionChanged(this, hash, fInsertedNew ? CT_NEW : CT_UPDATED);
    if (pfNotifyHeld != nullptr) {
        *pfNotifyHeld = true;
    } else {
        RunWalletNotify(hash);
    }
    return true;
}

void CWallet::RunWalletNotify(const uint256& hash)
{
    if (strWalletNotify.empty()) return;
    std::string command = strWalletNotify;
    // Only the txid's hex digits reach the shell.
    ReplaceEvery(command, "%s", hash.ToString());
    QueueNotifyCommand(command);
}

bool CWallet::AddToWalletIfInvolvingMe(const CTransaction& tx, const CBlock* pblock, bool fUpdate)
{
    const bool fExisted = mapWallet.count(tx.GetHash()) > 0;
    if (fExisted && !fUpdate) return false;
    if (!fExisted && !IsMineTx(tx) && !IsFromMe(tx)) return false;
    MarkPoolKeysPaid(tx, pindexScanAt);
    CWalletTx wtx(this, tx);
    if (pblock != nullptr) {
        wtx.hashBlock = pblock->GetHash();
        wtx.nIndex = -1;
        for (unsigned int i = 0; i < pblock->vtx.size(); i++) {
            if (pblock->vtx[i].GetHash() == tx.GetHash()) {
                wtx.nIndex = static_cast<int>(i);
                break;
            }
        }
    }
    return AddToWallet(wtx, false);
}

void CWallet::MarkPoolKeysPaid(const CTransaction& tx, const CBlockIndex* pindex)
{
    // Pool keys come off each chain in index order: those before a paid one were handed out too.
    std::vector<int64_t> vUsed;
    // A locked wallet paid on a chain whose pool is short owes a top-up too: after a restart the
    // keys it marked are no longer in the pool to be found again.
    bool fPaidShort = false;
    for (const CTxOut& out : tx.vout) {
        CTxDestination dest;
        if (!ExtractScriptDestination(out.scriptPubKey, dest)) continue;
        const CKeyID* keyId = std::get_if<CKeyID>(&dest);
        const auto paid = keyId ? mapHdPubKeys.find(*keyId) : mapHdPubKeys.end();
        if (paid == mapHdPubKeys.end()) continue;
        std::set<int64_t>& pool = paid->second.nChangeIndex != 0 ? setInternalKeyPool : setExternalKeyPool;
        if (pool.size() < nKeyPoolTarget.load()) fPaidShort = true;
        while (!pool.empty()) {
            const auto entry = mapKeyPoolEntries.find(*pool.begin());
            if (entry == mapKeyPoolEntries.end()) break;
            const auto held = mapHdPubKeys.find(entry->second.vchPubKey.GetID());
            if (held == mapHdPubKeys.end() || held->second.hdchainID != paid->second.hdchainID ||
                held->second.nAccountIndex != paid->second.nAccountIndex ||
                held->second.extPubKey.nChild > paid->second.extPubKey.nChild) {
                break;
            }
            vUsed.push_back(entry->first);
            pool.erase(pool.begin());
        }
    }
    if (vUsed.empty() && !(fPaidShort && IsLocked(true))) return;
    const CBlockIndex* pindexAt = pindex ? pindex : chainActive.Tip();
    // The block itself may pay later keys of the pool: the rescan at the unlock reads it.
    const bool fOwes = IsLocked(true) && locatorTopUpOwed.IsNull() && pindexAt != nullptr;
    if (fOwes) locatorTopUpOwed = chainActive.MakeLocator(pindexAt->pprev ? pindexAt->pprev : pindexAt);
    // The keys leave the pool in the file only with the record of what they owe.
    const CBlockLocator owed = locatorTopUpOwed;
    const bool fKept = (vUsed.empty() && !fOwes) || InFileBatch([&]() REQUIRES(cs_wallet) {
        for (const int64_t nIndex : vUsed) {
            if (!FileWrite([&](CWalletDB& db) { return db.EraseKeyPoolEntry(nIndex); })) return false;
        }
        return !fOwes || FileWrite([&](CWalletDB& db) { return db.WriteKeyTopUpOwed(owed); });
    });
    // Not kept, the file still holds them in its pool, and the position stays before this block
    // (ChainStateFlushed): the next scan finds them paid again.
    if (!fKept) {
        fTopUpOwedUnwritten |= fOwes;
        LogPrintCategory(nullptr, "keypool: %u keys found paid could not be marked used in the file\n",
                         static_cast<unsigned int>(vUsed.size()));
    }
    for (const int64_t nIndex : vUsed) mapKeyPoolEntries.erase(nIndex);
    if (IsLocked(true)) {
        if (fOwes) {
            LogPrintCategory(nullptr, "Warning: the wallet is locked and cannot derive the keys past those of its "
                                      "pool found paid in block %d: payments to them show after the next unlock\n",
                             pindexAt->nHeight);
        }
        return;
    }
    const int64_t nLastBefore = mapKeyPoolEntries.empty() ? 0 : mapKeyPoolEntries.rbegin()->first;
    (void)FillKeyPool(0, false);
    if (pindex == nullptr || pindexScanFirst == nullptr) return;
    const size_t nDerivedBefore = vScanDerived.size();
    for (auto it = mapKeyPoolEntries.upper_bound(nLastBefore); it != mapKeyPoolEntries.end(); ++it)
        vScanDerived.push_back(it->second.vchPubKey.GetID());
    if (vScanDerived.size() == nDerivedBefore) return;
    // The new keys may pay in blocks the scan has passed: those of a chain of unknown age in any
    // of them, fresh ones only in blocks made after them.
    const CBlockIndex* pindexFrom = pindexScanFirst;
    if (!IsHDEnabled() || HDChainKeyTimeLocked() == 0) {
        const int64_t nEarliest = GetTime() - RESCAN_KEY_TIME_MARGIN;
        if (pindex->GetBlockTime() < nEarliest) return;
        pindexFrom = pindex;
        while (pindexFrom != pindexScanFirst && pindexFrom->pprev && pindexFrom->pprev->GetBlockTime() >= nEarliest)
            pindexFrom = pindexFrom->pprev;
    }
    if (!pindexRereadFrom || pindexFrom->nHeight < pindexRereadFrom->nHeight) pindexRereadFrom = pindexFrom;
}

const CWalletTx* CWallet::LookupWalletTx(const uint256& hash) const
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    const auto it = mapWallet.find(hash);
    return it == mapWallet.end() ? nullptr : &it->second;
}

size_t CWallet::WalletTxCount() const
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    return mapWallet.size();
}

std::vector<CWalletTx> CWallet::WalletTxs() const
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    std::vector<CWalletTx> out;
    out.reserve(mapWallet.size());
    for (const auto& entry : mapWallet) out.push_back(entry.second);
    return out;
}

void CWallet::MarkAllDirty()
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    for (auto& entry : mapWallet) entry.second.MarkDirty();
    ClearTallies();
}

bool CWallet::IsOutputSpent(const uint256& hash, unsigned int n) const
{
    const auto range = mapTxSpends.equal_range(COutPoint(hash, n));
    for (auto it = range.first; it != range.second; ++it) {
        const auto spender = mapWallet.find(it->second);
        if (spender == mapWallet.end() || spender->second.IsAbandoned()) continue;
        // A spend that lost to a conflict in a block of the chain spends nothing. One whose block
        // the chain does not hold (a crash lost it, or it was taken off) is unconfirmed: it may
        // still be mined, so its inputs must not be paid out a second time.
        const CBlockIndex* pindex = nullptr;
        if (spender->second.ChainDepth(pindex, false) >= 0 || pindex == nullptr) return true;
    }
    return false;
}

bool CWallet::IsUnspentOutpoint(const COutPoint& outpoint) const
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    return setUnspentOutpoints.count(outpoint) > 0;
}

// ---- balances ---------------------------------------------------------------------------------

CAmount CWallet::TxCredit(const CWalletTx& wtx, CreditKind kind, int filter, const CBase58Address* address,
                          const uint256* assetId) const
{
    CAmount nSum = 0;
    const int32_t nTxHeight = wtx.LockHeight();
    for (unsigned int i = 0; i < wtx.tx.vout.size(); i++) {
        const CTxOut& out = wtx.tx.vout[i];
        if ((IsMineOutput(out) & filter) == 0 || !PaysAddress(out, address)) continue;
        CAmount nValue = out.nValue;
        if (assetId != nullptr) {
            // Asset mode: only that asset's outputs, at their asset amounts.
            uint256 outAsset;
            if (!ReadAssetOutput(out, outAsset, nValue) || outAsset != *assetId) continue;
            if (!IsValidAssetAmount(nValue)) throw std::runtime_error("CWallet::GetCredit(): asset value out of range");
        } else {
            if (!IsValidCoinAmount(nValue)) throw std::runtime_error("CWallet::GetCredit(): value out of range");
            // Every sum holds only what a spend can use: the locked one is what the unlock makes
            // available.
            if (!IsSpendableCoin(out)) continue;
        }
        if (kind != CreditKind::IMMATURE && IsOutputSpent(wtx.GetHash(), i)) continue;
        if (kind == CreditKind::AVAILABLE && IsTxOutLocked(nTxHeight, out, wtx.tx.nVersion)) continue;
        if (kind == CreditKind::LOCKED && !IsTxOutLocked(nTxHeight, out, wtx.tx.nVersion)) continue;
        nSum += nValue;
        if (assetId != nullptr ? !IsValidAssetAmount(nSum) : !IsValidCoinAmount(nSum)) {
            throw std::runtime_error(assetId != nullptr               ? "CWallet::GetCredit(): asset value out of range"
                                     : kind == CreditKind::LOCKED ? "CWalletTx::GetLockedCredit() : vesk value out of range"
                                                                  : "CWallet::GetCredit(): value out of range");
        }
    }
    return nSum;
}

CAmount CWallet::SumBalance(CreditKind kind, int filter, bool fPending, bool fAsset, const uint256* assetId,
                            const CBase58Address* address, bool fullScan) const
{
    // Asset mode needs the asset: amounts of different assets do not add up.
    if (fAsset && (assetId == nullptr || assetId->IsNull())) return 0;
    if (!fAsset) assetId = nullptr;
    // The locks are recursive: a caller that holds them (the balance check of the user
    // interface) takes them again at no cost.
    WalletLocks walletLocks(*this);
    const std::map<uint256, CWalletTx>& txs = fullScan ? mapWallet : balanceNewTx;
    CAmount nTotal = 0;
    for (const auto& entry : txs) {
        const CWalletTx& wtx = entry.second;
        if (wtx.IsForbidden()) continue;
        switch (kind) {
        case CreditKind::AVAILABLE: {
            if (wtx.IsCoinbaseTx() && wtx.BlocksUntilMature() > 0) continue;
            const bool fTrusted = wtx.IsTrustedForSpend();
            if (fPending ? (fTrusted || wtx.ChainDepth(true) != 0 || !wtx.InMempool()) : !fTrusted) continue;
            break;
        }
        case CreditKind::IMMATURE:
            if (!wtx.IsCoinbaseTx() || wtx.BlocksUntilMature() == 0 || !wtx.IsInMainChain()) continue;
            break;
        case CreditKind::LOCKED:
            // A transaction that can no longer confirm locks nothing.
            if (wtx.ChainDepth(true) < 0) continue;
            break;
        }
        nTotal += TxCredit(wtx, kind, filter, address, assetId);
        if (assetId != nullptr ? !IsValidAssetAmount(nTotal) : !IsValidCoinAmount(nTotal)) {
            throw std::runtime_error(assetId != nullptr               ? "CWallet::GetCredit(): asset value out of range"
                                     : kind == CreditKind::LOCKED ? "CWalletTx::GetLockedCredit() : vesk value out of range"
                                                                  : "CWallet::GetCredit(): value out of range");
        }
    }
    return nTotal;
}

CAmount CWallet::GetAvailableBalance(bool fAsset, const uint256* assetId, const CBase58Address* address, bool fullScan) const
{
    return SumBalance(CreditKind::AVAILABLE, OWNERSHIP_SPENDABLE, false, fAsset, assetId, address, fullScan);
}
CAmount CWallet::GetPendingBalance(bool fAsset, const uint256* assetId, const CBase58Address* address, bool fullScan) const
{
    return SumBalance(CreditKind::AVAILABLE, OWNERSHIP_SPENDABLE, true, fAsset, assetId, address, fullScan);
}
CAmount CWallet::GetImmatureTotal(bool fAsset, const uint256* assetId, const CBase58Address* address, bool fullScan) const
{
    return SumBalance(CreditKind::IMMATURE, OWNERSHIP_SPENDABLE, false, fAsset, assetId, address, fullScan);
}
CAmount CWallet::GetLockedBalance(bool fAsset, const uint256* assetId, const CBase58Address* address, bool fullScan) const
{
    return SumBalance(CreditKind::LOCKED, OWNERSHIP_SPENDABLE, false, fAsset, assetId, address, fullScan);
}
CAmount CWallet::GetWatchOnlyBalance(bool fAsset, const uint256* assetId, const CBase58Address* address, bool fullScan) const
{
    return SumBalance(CreditKind::AVAILABLE, OWNERSHIP_FILTER_WATCH, false, fAsset, assetId, address, fullScan);
}
CAmount CWallet::GetWatchOnlyPendingBalance(bool fAsset, const uint256* assetId, const CBase58Address* address, bool fullScan) const
{
    return SumBalance(CreditKind::AVAILABLE, OWNERSHIP_FILTER_WATCH, true, fAsset, assetId, address, fullScan);
}
CAmount CWallet::GetWatchOnlyImmatureTotal(bool fAsset, const uint256* assetId, const CBase58Address* address, bool fullScan) const
{
    return SumBalance(CreditKind::IMMATURE, OWNERSHIP_FILTER_WATCH, false, fAsset, assetId, address, fullScan);
}
CAmount CWallet::GetWatchOnlyLockedBalance(bool fAsset, const uint256* assetId, const CBase58Address* address, bool fullScan) const
{
    return SumBalance(CreditKind::LOCKED, OWNERSHIP_FILTER_WATCH, false, fAsset, assetId, address, fullScan);
}

bool CWallet::GetAssetBalance(const uint256& assetId, bool fLock, CAmount& nAvailable, CAmount& nPending,
                              CAmount& nLocked) const
{
    if (assetId.IsNull()) return false;
    // The sums take the locks themselves (recursive); fLock only says the caller holds none.
    (void)fLock;
    nAvailable = GetAvailableBalance(true, &assetId);
    nPending = GetPendingBalance(true, &assetId);
    nLocked = GetLockedBalance(true, &assetId);
    return true;
}

// ---- frozen outputs ---------------------------------------------------------------------------

void CWallet::FreezeCoin(const COutPoint& output)
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    setFrozenCoins.insert(output);
    const auto it = mapWallet.find(output.hash);
    if (it != mapWallet.end()) it->second.MarkDirty();
    ClearTallies();
}

void CWallet::UnfreezeCoin(const COutPoint& output)
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    setFrozenCoins.erase(output);
    const auto it = mapWallet.find(output.hash);
    if (it != mapWallet.end()) it->second.MarkDirty();
    ClearTallies();
}

bool CWallet::IsFrozenCoin(const uint256& hash, unsigned int n) const
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    return setFrozenCoins.count(COutPoint(hash, n)) > 0;
}

void CWallet::ListFrozenCoins(std::vector<COutPoint>& vOutpts) const
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    vOutpts.insert(vOutpts.end(), setFrozenCoins.begin(), setFrozenCoins.end());
}

void CWallet::UnfreezeAllCoins()
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    setFrozenCoins.clear();
    ClearTallies();
}

// ---- chain position, rescan, zap --------------------------------------------------------------

bool CWallet::WriteBestBlockLocator(const CBlockLocator& locator)
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    bestBlockLocator = locator;
    return FileWrite([&](CWalletDB& db) { return db.WriteBestBlockLocator(locator); });
}

CBlockLocator CWallet::GetBestBlockLocator() const
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    return bestBlockLocator;
}

bool CWallet::WriteWithBestBlock(const std::function<bool()>& writes, const CBlockLocator& locator)
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    return InFileBatch([&] { return writes() && WriteBestBlockLocator(locator); });
}

void CWallet::SetFirstKeyTime(int64_t nTime)
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    nTimeFirstKey = nTime;
}

namespace {
/** The first block from pindex on whose data is on disk (null: none to the tip). */
const CBlockIndex* FirstBlockWithData(const CBlockIndex* pindex) REQUIRES(g_chainLock)
{
    while (pindex != nullptr && (pindex->nStatus & BLOCK_HAVE_DATA) == 0) pindex = chainActive.Next(pindex);
    return pindex;
}
} // namespace

unsigned int CWallet::RestoreLostChildKeys()
{
    WalletLocks walletLocks(*this);
    CHDChain stored, plain;
    if (!IsEncrypted() || IsLocked(true) || !GetActiveHDChain(stored) || !GetPlainHDChain(plain) ||
        plain.GetID() != stored.GetID()) {
        return 0;
    }
    // The gaps are found from what the wallet holds, not from a mark in the file: a salvage by any
    // program leaves the counters and the keys still held, and that is all this needs.
    std::map<std::pair<uint32_t, bool>, std::set<uint32_t>> held;
    for (const auto& entry : mapHdPubKeys) {
        const CHDPubKey& hdPubKey = entry.second;
        if (hdPubKey.hdchainID == stored.GetID()) {
            held[{hdPubKey.nAccountIndex, hdPubKey.nChangeIndex != 0}].insert(hdPubKey.extPubKey.nChild);
        }
    }
    CHDChain raised = stored;
    bool fCountersRaised = false;
    std::vector<CHDPubKey> vLost;
    const size_t nAccounts = raised.CountAccounts();
    for (uint32_t nAccount = 0; nAccount < nAccounts; ++nAccount) {
        CHDAccount account;
        if (!raised.GetAccount(nAccount, account)) continue;
        bool fRaised = false;
        for (const bool fInternal : {false, true}) {
            uint32_t& nCounter = fInternal ? account.nInternalChainCounter : account.nExternalChainCounter;
            const uint32_t nCounterBefore = nCounter;
            const std::vector<uint32_t> lost = RaiseCounterPastHeld(nCounter, held[{nAccount, fInternal}]);
            fRaised = fRaised || nCounter != nCounterBefore;
            if (lost.empty()) continue;
            CExtendedKey chainKey, childKey;
            plain.DeriveChainExtendedKey(nAccount, fInternal, chainKey);
            const CPubKey chainPubKey = chainKey.key.DerivePubKey();
            for (const uint32_t nChild : lost) {
                if (!chainKey.DeriveChild(childKey, nChild, chainPubKey)) continue;
                CHDPubKey hdPubKey;
                hdPubKey.extPubKey = childKey.ToExtPubKey();
                if (HasKey(hdPubKey.extPubKey.pubkey.GetID())) continue;
                hdPubKey.hdchainID = stored.GetID();
                hdPubKey.nAccountIndex = nAccount;
                hdPubKey.nChangeIndex = fInternal ? 1 : 0;
                vLost.push_back(hdPubKey);
            }
        }
        if (fRaised && raised.SetAccount(nAccount, account)) fCountersRaised = true;
    }
    if (vLost.empty() && !fCountersRaised) return 0;

    // A key whose time was lost too is dated as the oldest key: the rescan then reads every block
    // that may pay it.
    std::vector<CKeyID> vDated;
    for (const CHDPubKey& hdPubKey : vLost) {
        const CKeyID id = hdPubKey.extPubKey.pubkey.GetID();
        mapHdPubKeys[id] = hdPubKey;
        if (mapKeyMetadata.emplace(id, CKeyMetaEntry(nTimeFirstKey)).second) vDated.push_back(id);
    }
    const auto writes = [&]() REQUIRES(cs_wallet) {
        for (const CHDPubKey& hdPubKey : vLost) {
            const CKeyMetaEntry& keyMeta = mapKeyMetadata[hdPubKey.extPubKey.pubkey.GetID()];
            if (!FileWrite([&](CWalletDB& db) { return db.WriteHDPubKeyRecord(hdPubKey, keyMeta); })) return false;
        }
        return !fCountersRaised || SetCryptedHDChain(raised, false);
    };
    // The keys and the position the rescan starts from go in one commit: a start after a kill
    // before the rescan ended scans again, instead of taking their coins for seen. Blocks pruned
    // away are left behind that position, or that start would refuse to run for want of them.
    const CBlockIndex* pindexStart = chainActive.Genesis();
    const CBlockIndex* pindexKept = FirstBlockWithData(pindexStart);
    bool fKept = false;
    try {
        fKept = vLost.empty() || pindexStart == nullptr
                    ? InFileBatch(writes)
                    : WriteWithBestBlock(writes, chainActive.MakeLocator(pindexKept ? pindexKept : chainActive.Tip()));
    } catch (const std::exception& e) {
        LogPrintCategory(nullptr, "%s: %s\n", __func__, e.what());
    }
    if (!fKept) {
        for (const CHDPubKey& hdPubKey : vLost) mapHdPubKeys.erase(hdPubKey.extPubKey.pubkey.GetID());
        for (const CKeyID& id : vDated) mapKeyMetadata.erase(id);
        (void)SetCryptedHDChain(stored, true);
        LogPrintCategory(nullptr, "The %u keys of the HD chain that the wallet lost could not be written: derived "
                                  "again at its next unlock\n", static_cast<unsigned int>(vLost.size()));
        return 0;
    }
    if (vLost.empty()) return 0;
    LogPrintCategory(nullptr, "Derived again %u keys of the HD chain whose records were lost; rescanning for them\n",
                     static_cast<unsigned int>(vLost.size()));
    MarkAllDirty();
    if (pindexStart != nullptr) StartKeyRescan(pindexStart);
    return static_cast<unsigned int>(vLost.size());
}

void CWallet::StartKeyRescan(const CBlockIndex* pindexStart)
{
    if (pindexStart == nullptr) return;
    if (pindexKeyRescanNext == nullptr || pindexStart->nHeight < pindexKeyRescanNext->nHeight) pindexKeyRescanNext = pindexStart;
    if (fKeyRescanRunning) return;
    // A thread that ended holds no lock any more: joining it does not wait.
    if (threadKeyRescan.joinable()) threadKeyRescan.join();
    fKeyRescanStop = false;
    fKeyRescanRunning = true;
    try {
        threadKeyRescan = std::thread([this] { RunNamedThread("keyrescan", [this] { RunKeyRescan(); }); });
    } catch (const std::exception& e) {
        // The written position stays, and no flush moves it: the next start scans on from it.
        fKeyRescanRunning = false;
        LogPrintCategory(nullptr, "%s: the rescan thread does not start (%s): the next start rescans\n", __func__, e.what());
    }
}

void CWallet::StopKeyRescan()
{
    fKeyRescanStop = true;
    if (threadKeyRescan.joinable() && threadKeyRescan.get_id() != std::this_thread::get_id()) threadKeyRescan.join();
}

namespace {
// What one step of the rescan thread may hold the locks for: a poll beside it does not wait.
constexpr int64_t KEY_RESCAN_STEP_MS = 50;
constexpr int KEY_RESCAN_STEP_MIN = 20;
constexpr int KEY_RESCAN_STEP_MAX = 20000;
} // namespace

void CWallet::RunKeyRescan()
{
    const CChainParams& params = Params();
    ShowProgress(WindowText("Rescanning..."), 0);
    int nSinceSaved = 0;
    int nLastPercent = 0;
    unsigned int nUnread = 0;
    int nFirstUnread = -1;
    int nLastUnread = -1;
    int64_t nNextLog = GetTime() + 60;
    bool fDone = false;
    const int64_t nStart = GetClockMilliseconds();
    int nStartHeight = -1;
    // Blocks a step reads, fitted to how long the last one took: blocks and machines differ.
    int nStep = 500;
    while (!fDone && !fKeyRescanStop && !IsShutdownRequested()) {
        int nPercent = nLastPercent;
        std::optional<CBlockLocator> position;
        {
            WalletLocks walletLocks(*this);
            const int64_t nStepStart = GetClockMilliseconds();
            const CBlockIndex* pindex = pindexKeyRescanNext;
            // A reorganisation took it off the active chain: the walk goes on from the fork.
            if (pindex != nullptr && !chainActive.HasBlock(pindex)) pindex = chainActive.FindForkPoint(pindex);
            const CBlockIndex* const pindexTip = chainActive.Tip();
            if (pindex == nullptr || pindexTip == nullptr) break;
            if (nStartHeight < 0) nStartHeight = pindex->nHeight;
            bool fSave = false;
            // Blocks pruned away cannot be read: passed over, counted and named.
            const auto unread = [&](const CBlockIndex* p) {
                if (nUnread++ == 0) nFirstUnread = p->nHeight;
                nLastUnread = p->nHeight;
                fSave = true;
            };
            while (pindex != nullptr && (pindex->nStatus & BLOCK_HAVE_DATA) == 0) {
                unread(pindex);
                pindex = chainActive.Next(pindex);
            }
            const CBlockIndex* pindexLast = pindexTip;
            if (pindex != nullptr) {
                pindexLast = chainActive.AtHeight(std::min(pindex->nHeight + nStep - 1, pindexTip->nHeight));
                // A block this walk cannot read is reported here, not held against the file's position.
                const CBlockIndex* const pindexHeldBack = pindexRescanUnread;
                const CBlockIndex* pindexUnread = nullptr;
                (void)RescanBlocksForWalletTransactions(pindex, true, WalletBlockReader(), &pindexUnread, false, pindexLast);
                if (pindexUnread != nullptr) {
                    pindexRescanUnread = pindexHeldBack;
                    unread(pindexUnread);
                    pindexLast = pindexUnread;
                }
                nSinceSaved += pindexLast->nHeight - pindex->nHeight + 1;
                const int64_t nTook = GetClockMilliseconds() - nStepStart;
                if (nTook > KEY_RESCAN_STEP_MS) {
                    nStep = std::max(KEY_RESCAN_STEP_MIN, nStep / 2);
                } else if (nTook < KEY_RESCAN_STEP_MS / 4) {
                    nStep = std::min(KEY_RESCAN_STEP_MAX, nStep * 2);
                }
            }
            pindexKeyRescanNext = chainActive.Next(pindexLast);
            if (pindexKeyRescanNext == nullptr) {
                fDone = true;
                // Read to the tip; the blocks after it reach the wallet as they come. Only a block
                // another rescan could not read holds the position back.
                position = chainActive.MakeLocator(pindexRescanUnread ? pindexRescanUnread : pindexTip);
            } else if (fSave || nSinceSaved >= RESCAN_SAVE_INTERVAL) {
                nSinceSaved = 0;
                // The blocks before this one are done.
                position = chainActive.MakeLocator(pindexKeyRescanNext);
            }
            if (pindexTip->nHeight > nStartHeight) {
                nPercent = std::clamp(static_cast<int>(int64_t{100} * (pindexLast->nHeight - nStartHeight) /
                                                       (pindexTip->nHeight - nStartHeight)),
                                      1, 99);
            }
            if (GetTime() >= nNextLog) {
                nNextLog = GetTime() + 60;
                LogPrintCategory(nullptr, "Still rescanning. At block %d. Progress=%f\n", pindexLast->nHeight,
                                 EstimateVerificationProgress(params.Checkpoints(), pindexLast, false));
            }
        }
        // Written under the wallet's lock alone: the chain's callers do not wait for the disk.
        // No flush writes another position while the walk has a next block.
        if (position) {
            LockGuard<RecursiveMutex> lock(cs_wallet);
            (void)WriteBestBlockLocator(*position);
        }
        // Told without the locks: a listener may wait for a thread that waits for them.
        if (nPercent != nLastPercent) {
            nLastPercent = nPercent;
            ShowProgress("", nPercent);
        }
    }
    {
        WalletLocks walletLocks(*this);
        if (!fDone) {
            // The next start goes on from the next block, not from the last position written.
            if (pindexKeyRescanNext != nullptr && chainActive.HasBlock(pindexKeyRescanNext))
                (void)WriteBestBlockLocator(chainActive.MakeLocator(pindexKeyRescanNext));
            LogPrintCategory(nullptr, "The rescan for the keys derived again stopped before the tip: the next start goes "
                                      "on with it\n");
        } else {
            LogPrintCategory(nullptr, "The rescan for the keys derived again read to the tip in %dms\n",
                             GetClockMilliseconds() - nStart);
            if (nUnread != 0) {
                const std::string strWarning = FormatToString(
                    TranslateText("Warning: the rescan for the wallet's keys derived again could not read %u blocks "
                                  "between heights %d and %d (pruned away or damaged): what they paid to these keys "
                                  "is missing from the balance. Restart with -reindex and -rescan to read them."),
                    nUnread, nFirstUnread, nLastUnread);
                LogPrintCategory(nullptr, "%s\n", strWarning);
                SetMiscWarning(strWarning);
            }
        }
        // A stopped walk keeps its next block: no flush moves the file's position past it.
        if (fDone) pindexKeyRescanNext = nullptr;
        fKeyRescanRunning = false;
    }
    ShowProgress(WindowText("Rescanning..."), 100);
}

const CBlockIndex* CWallet::FirstBlockAfterFirstKey(const CBlockIndex* pindexStart, const CBlockIndex* pindexStop) const
{
    const CBlockIndex* pindex = pindexStart;
    const auto inWalk = [&](const CBlockIndex* p) {
        return p != nullptr && (pindexStop == nullptr || p->nHeight <= pindexStop->nHeight);
    };
    // Blocks made well before the first key cannot pay it.
    while (inWalk(pindex) && nTimeFirstKey != 0 && pindex->GetBlockTime() < nTimeFirstKey - RESCAN_KEY_TIME_MARGIN) {
        pindex = chainActive.Next(pindex);
    }
    return pindex;
}

namespace {
/** The first bytes of a hash, what the digest of a rescan keeps of it. */
uint32_t HashPrefix(const unsigned char* begin)
{
    uint32_t n;
    std::memcpy(&n, begin, sizeof(n));
    return n;
}

// Entries the digest of a rescan holds at most (8 bytes each); the blocks after are read again whole.
constexpr size_t RESCAN_DIGEST_MAX = 8 * 1000 * 1000;

/**
 * What a rescan passed, so keys derived on the way find the blocks that may pay them (and then
 * those that may spend what those paid) without reading every block again: by height, the key
 * hashes its outputs pay and the transactions its inputs spend, as prefixes (a match is read,
 * a false one costs a read only).
 */
struct RescanDigest {
    std::vector<std::pair<int, uint32_t>> vPaid;
    std::vector<std::pair<int, uint32_t>> vSpent; // sorted by prefix once needed
    std::vector<int> vWhole;                      // blocks with scripts of several keys or held scripts
    int nEnd = -1;                                // the first block not digested (-1: none yet)
    bool fFull = false;
    bool fSpentSorted = false;

    void Add(const CBlock& block, int nHeight, const CKeyStore& keystore)
    {
        if (fFull) return;
        if (vPaid.size() + vSpent.size() >= RESCAN_DIGEST_MAX) {
            fFull = true;
            return;
        }
        bool fWhole = false;
        for (const CTransaction& tx : block.vtx) {
            if (!tx.IsCoinbaseTx())
                for (const CTxIn& in : tx.vin) vSpent.emplace_back(nHeight, HashPrefix(in.prevout.hash.begin()));
            for (const CTxOut& out : tx.vout) {
                CTxDestination dest;
                if (ExtractScriptDestination(out.scriptPubKey, dest)) {
                    if (const CKeyID* keyId = std::get_if<CKeyID>(&dest)) {
                        vPaid.emplace_back(nHeight, HashPrefix(keyId->begin()));
                        continue;
                    }
                    CScript held;
                    if (const CScriptID* scriptId = std::get_if<CScriptID>(&dest)) fWhole |= keystore.LookupCScript(*scriptId, held);
                } else if (!out.scriptPubKey.IsUnspendable()) {
                    // A script of several keys may count as the wallet's once it holds one more.
                    fWhole = true;
                }
            }
        }
        if (fWhole) vWhole.push_back(nHeight);
        nEnd = nHeight + 1;
    }
    /** Heights from nFrom on that spend a transaction of this prefix. */
    void Spenders(uint32_t nPrefix, int nFrom, std::set<int>& heights)
    {
        if (!fSpentSorted) {
            std::sort(vSpent.begin(), vSpent.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
            fSpentSorted = true;
        }
        auto it = std::lower_bound(vSpent.begin(), vSpent.end(), nPrefix, [](const auto& a, uint32_t n) { return a.second < n; });
        for (; it != vSpent.end() && it->second == nPrefix; ++it)
            if (it->first > nFrom) heights.insert(it->first);
    }
};
} // namespace

int CWallet::RescanBlocksForWalletTransactions(const CBlockIndex* pindexStart, bool fUpdate, const WalletBlockReader& reader,
                                               const CBlockIndex** ppindexUnread, bool fEveryBlock,
                                               const CBlockIndex* pindexStop)
{
    if (ppindexUnread) *ppindexUnread = nullptr;
    WalletLocks walletLocks(*this);
    const CChainParams& params = Params();
    const auto inWalk = [&](const CBlockIndex* p) {
        return p != nullptr && (pindexStop == nullptr || p->nHeight <= pindexStop->nHeight);
    };
    const CBlockIndex* pindex = fEveryBlock ? pindexStart : FirstBlockAfterFirstKey(pindexStart, pindexStop);
    // A walk in steps is one part of its caller's: the caller tells the progress and the blocks left out.
    const bool fTell = pindexStop == nullptr;
    const CBlockIndex* const pindexFirst = pindex;
    if (fTell && pindexStart != nullptr && pindexFirst != pindexStart) {
        const int nLeftOut = (pindexFirst ? pindexFirst->nHeight : chainActive.Height() + 1) - pindexStart->nHeight;
        LogPrintCategory(nullptr, "Rescan: %d blocks made before the wallet's first key are left out\n", nLeftOut);
    }
    int nFound = 0;
    if (fTell) ShowProgress(WindowText("Rescanning..."), 0);
    const double dStart = pindex ? EstimateVerificationProgress(params.Checkpoints(), pindex, false) : 0.0;
    const double dTip = EstimateVerificationProgress(params.Checkpoints(), chainActive.Tip(), false);
    // A network without a history estimate (every block already counts as all of it) is measured
    // by heights instead, or the progress would stand at its start until the end.
    const bool fByHeight = !(dTip - dStart > 0.0);
    const int nStartHeight = pindex ? pindex->nHeight : 0;
    const int nTipHeight = chainActive.Height();
    int nLastPercent = 0;
    int64_t nNextLog = GetTime() + 60;
    pindexScanFirst = pindexFirst;
    pindexRereadFrom = nullptr;
    vScanDerived.clear();
    bool fStopped = false;
    // Keys a chain of unknown age derives on the way may pay in any block passed: a digest of
    // them finds those. Fresh keys can pay only in the last blocks, which are read again whole.
    std::unique_ptr<RescanDigest> digest;
    if (IsHDEnabled() && HDChainKeyTimeLocked() != 0) digest = std::make_unique<RescanDigest>();
    const auto readBlock = [&](CBlock& block) REQUIRES(g_chainLock, cs_wallet) {
        if (reader ? reader(block, pindex) : ReadBlockFromDisk(block, pindex, params.GetConsensus())) return true;
        LogError("%s: cannot read block %d (%s): the rescan stops there", __func__, pindex->nHeight,
                 pindex->GetBlockHash().ToString());
        if (ppindexUnread) *ppindexUnread = pindex;
        // Blocks passed before it that new keys may pay count as unread too.
        const CBlockIndex* pindexHeld = pindexRereadFrom ? pindexRereadFrom : pindex;
        if (!pindexRescanUnread || pindexHeld->nHeight < pindexRescanUnread->nHeight) pindexRescanUnread = pindexHeld;
        fStopped = true;
        return false;
    };
    // Reads from pindex to the tip (to pindexStop); the first walk keeps the digest.
    const auto walk = [&](RescanDigest* pDigest) REQUIRES(g_chainLock, cs_wallet) {
        while (inWalk(pindex)) {
            // Told at each new percent: a short rescan moves on as a long one does.
            double dShare = 0.0;
            if (!fByHeight) {
                dShare = (EstimateVerificationProgress(params.Checkpoints(), pindex, false) - dStart) / (dTip - dStart);
            } else if (nTipHeight > nStartHeight) {
                dShare = static_cast<double>(pindex->nHeight - nStartHeight) / (nTipHeight - nStartHeight);
            }
            if (fTell && dShare > 0.0) {
                const int nPercent = std::max(1, std::min(99, static_cast<int>(dShare * 100)));
                if (nPercent != nLastPercent) {
                    nLastPercent = nPercent;
                    ShowProgress("", nPercent);
                }
            }
            if (fTell && GetTime() >= nNextLog) {
                nNextLog = GetTime() + 60;
                LogPrintCategory(nullptr, "Still rescanning. At block %d. Progress=%f\n", pindex->nHeight,
                                 EstimateVerificationProgress(params.Checkpoints(), pindex, false));
            }
            CBlock block;
            if (!readBlock(block)) return;
            pindexScanAt = pindex;
            if (pDigest) pDigest->Add(block, pindex->nHeight, *this);
            for (const CTransaction& tx : block.vtx) {
                if (AddToWalletIfInvolvingMe(tx, &block, fUpdate)) nFound++;
            }
            pindex = chainActive.Next(pindex);
        }
    };
    // Reads again the digested blocks from pindexFrom on that may pay the keys or spend what a
    // block read again paid; those past the digest's end whole.
    const auto sweep = [&](const CBlockIndex* pindexFrom, const std::vector<CKeyID>& vKeys) REQUIRES(g_chainLock, cs_wallet) {
        std::unordered_set<uint32_t> keys;
        for (const CKeyID& id : vKeys) keys.insert(HashPrefix(id.begin()));
        std::set<int> heights;
        for (const auto& paid : digest->vPaid)
            if (paid.first >= pindexFrom->nHeight && keys.count(paid.second)) heights.insert(paid.first);
        for (const int nHeight : digest->vWhole)
            if (nHeight >= pindexFrom->nHeight) heights.insert(nHeight);
        const int nEndHeight = pindexStop ? pindexStop->nHeight : nTipHeight;
        for (int nHeight = std::max(digest->nEnd, pindexFrom->nHeight); digest->fFull && nHeight <= nEndHeight; ++nHeight)
            heights.insert(nHeight);
        int nRead = 0;
        while (!heights.empty()) {
            pindex = chainActive[*heights.begin()];
            heights.erase(heights.begin());
            CBlock block;
            if (!readBlock(block)) return;
            ++nRead;
            pindexScanAt = pindex;
            for (const CTransaction& tx : block.vtx) {
                // What the wallet held already was found, and its spenders after it, on the first walk.
                const bool fHeld = mapWallet.count(tx.GetHash()) > 0;
                if (!AddToWalletIfInvolvingMe(tx, &block, fUpdate) || fHeld) continue;
                nFound++;
                digest->Spenders(HashPrefix(tx.GetHash().begin()), pindex->nHeight, heights);
            }
        }
        LogPrintCategory(nullptr, "Rescan: %u keys derived on the way; %d blocks from block %d read again\n",
                         static_cast<unsigned int>(vKeys.size()), nRead, pindexFrom->nHeight);
    };
    walk(digest.get());
    // As often as reading blocks again derives more keys.
    while (!fStopped && pindexRereadFrom != nullptr) {
        const CBlockIndex* const pindexFrom = pindexRereadFrom;
        std::vector<CKeyID> vKeys;
        vKeys.swap(vScanDerived);
        pindexRereadFrom = nullptr;
        if (digest) {
            sweep(pindexFrom, vKeys);
        } else {
            LogPrintCategory(nullptr, "Rescan: keys derived on the way; reading the blocks from block %d again\n",
                             pindexFrom->nHeight);
            pindex = pindexFrom;
            walk(nullptr);
        }
    }
    pindexScanFirst = pindexScanAt = nullptr;
    pindexRereadFrom = nullptr;
    vScanDerived.clear();
    // A walk that read from that block or before it to the tip has got past it; a step short of
    // the tip has not.
    const bool fToTheTip = pindexStop == nullptr || chainActive.Next(pindexStop) == nullptr;
    if (!fStopped && fToTheTip && pindexFirst && pindexRescanUnread && pindexFirst->nHeight <= pindexRescanUnread->nHeight)
        pindexRescanUnread = nullptr;
    if (fTell) ShowProgress(WindowText("Rescanning..."), 100);
    return nFound;
}

const CBlockIndex* CWallet::RescanResumeBlock(const CBlockIndex* pindex) const
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    return pindexRereadFrom && pindex && pindexRereadFrom->nHeight < pindex->nHeight ? pindexRereadFrom : pindex;
}

bool CWallet::TopUpOwedKeyPool()
{
    WalletLocks walletLocks(*this);
    if (locatorTopUpOwed.IsNull() || !FillKeyPool(0, false)) return false;
    // Where the chain still holds that block's parent, or where it left it.
    const CBlockIndex* pindexFrom = FindLocatorFork(chainActive, locatorTopUpOwed);
    if (pindexFrom == nullptr) pindexFrom = chainActive.Genesis();
    if (pindexFrom == nullptr) return true;
    // The owed read becomes the file's position in one commit with the record's end: a start
    // after a kill before the rescan ended scans on from it. Blocks pruned away stay behind it.
    const CBlockIndex* pindexKept = FirstBlockWithData(pindexFrom);
    if (pindexKept == nullptr) pindexKept = chainActive.Tip();
    // Never forward: a position further back (the unlock's rescan for keys derived again, a
    // block no rescan could read) still owes its own read.
    const CBlockIndex* const pindexAt = bestBlockLocator.IsNull() ? nullptr : FindLocatorFork(chainActive, bestBlockLocator);
    if (pindexAt != nullptr && pindexAt->nHeight < pindexKept->nHeight) pindexKept = pindexAt;
    if (WriteWithBestBlock([&]() REQUIRES(cs_wallet) { return FileWrite([](CWalletDB& db) { return db.EraseKeyTopUpOwed(); }); },
                           chainActive.MakeLocator(pindexKept))) {
        locatorTopUpOwed.SetNull();
        fTopUpOwedUnwritten = false;
    } else {
        LogPrintCategory(nullptr, "The end of the wallet's owed rescan could not be written: the next unlock rescans again\n");
    }
    LogPrintCategory(nullptr, "Derived the keys past those of the pool found paid; rescanning from block %d\n",
                     pindexFrom->nHeight);
    MarkAllDirty();
    // On the rescan thread, beside the unlock's caller: it keeps the file's position at its next
    // block, passes over blocks it cannot read and names them, as for keys derived again.
    StartKeyRescan(pindexFrom);
    return true;
}

bool CWallet::ZapWalletTxs(std::vector<CWalletTx>& vWtxOut)
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    for (const auto& entry : mapWallet) vWtxOut.push_back(entry.second);
    // The file's every transaction record, also those the load could not read.
    std::vector<CWalletTx> vRead;
    const bool fOk = FileWrite([&](CWalletDB& db) { return db.EraseAllWalletTx(*this, vRead) == LOAD_OK; });
    mapWallet.clear();
    mapTxOrdered.clear();
    mapTxSpends.clear();
    setUnspentOutpoints.clear();
    ClearTallies();
    return fOk;
}

void CWallet::RestoreZappedTxMetadata(const std::vector<CWalletTx>& vWtx)
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    for (const CWalletTx& old : vWtx) {
        const auto it = mapWallet.find(old.GetHash());
        if (it == mapWallet.end()) continue;
        CWalletTx& wtx = it->second;
        for (auto ordered = mapTxOrdered.begin(); ordered != mapTxOrdered.end(); ++ordered) {
            if (ordered->second == &wtx) {
                mapTxOrdered.erase(ordered);
                break;
            }
        }
        wtx.mapValue = old.mapValue;
        wtx.vOrderForm = old.vOrderForm;
        wtx.nTimeReceived = old.nTimeReceived;
        wtx.nTimeSmart = old.nTimeSmart;
        wtx.fTimeReceivedIsTxTime = old.fTimeReceivedIsTxTime;
        wtx.fFromMe = old.fFromMe;
        wtx.strFromAccount = old.strFromAccount;
        wtx.nOrderPos = old.nOrderPos;
        mapTxOrdered.emplace(wtx.nOrderPos, &wtx);
        (void)FileWrite([&](CWalletDB& db) { return db.WriteWalletTx(wtx.GetHash(), wtx); });
    }
}

// ---- validation listener ----------------------------------------------------------------------

void CWallet::SyncTransaction(const CTransaction& tx, const CBlock* pblock)
{
    WalletLocks walletLocks(*this);
    if (!AddToWalletIfInvolvingMe(tx, pblock, true)) return;
    ClearTallies();
    MarkInputsDirty(tx);
}

void CWallet::ChainStateFlushed(const CBlockLocator& locator)
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    // The position a stopped rescan left stays, and so does the rescan thread's: the next start
    // reads on from it.
    if (pindexRescanUnread || pindexKeyRescanNext) return;
    // A locked wallet's owed read has a record of its own; until the file holds it, the position
    // stays where it was.
    if (fTopUpOwedUnwritten) {
        const CBlockLocator owed = locatorTopUpOwed;
        fTopUpOwedUnwritten = !FileWrite([&](CWalletDB& db) { return db.WriteKeyTopUpOwed(owed); });
        if (fTopUpOwedUnwritten) return;
    }
    (void)WriteBestBlockLocator(locator);
}

bool CWallet::TransactionUpdated(const uint256& hashTx)
{
    {
        LockGuard<RecursiveMutex> lock(cs_wallet);
        if (mapWallet.count(hashTx) == 0) return false;
    }
    NotifyTransactionChanged(this, hashTx, CT_UPDATED);
    return true;
}

// ---- key birth times ------------------------------------------------------------------------

void CWallet::SetKeyCreationTime(const CKeyID& id, int64_t nCreateTime)
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    mapKeyMetadata[id].nCreateTime = nCreateTime;
}

bool CWallet::MoveKeyTimeBack(const CPubKey& pubkey, int64_t nCreateTime)
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    nCreateTime = std::max<int64_t>(nCreateTime, 1);
    const auto it = mapKeyMetadata.find(pubkey.GetID());
    // A key without metadata, or with 0 there, is of unknown age already.
    if (it == mapKeyMetadata.end() || it->second.nCreateTime <= nCreateTime) return true;
    CKeyMetaEntry meta = it->second;
    meta.nCreateTime = nCreateTime;
    if (!FileWrite([&](CWalletDB& db) { return db.WriteKeyMetadata(pubkey, meta); })) return false;
    it->second = meta;
    UpdateFirstKeyTime(nCreateTime);
    return true;
}

namespace {

/** The key ids an output script pays, also those of a held redeem script it pays the hash of. */
void PaidKeyIds(const CKeyStore& store, const CScript& script, std::vector<CKeyID>& ids, int depth = 0)
{
    OutputType type;
    std::vector<CTxDestination> dests;
    int nRequired = 0;
    if (!ExtractScriptDestinations(script, type, dests, nRequired)) return;
    for (const CTxDestination& dest : dests) {
        if (const CKeyID* keyId = std::get_if<CKeyID>(&dest)) {
            ids.push_back(*keyId);
        } else if (const CScriptID* scriptId = std::get_if<CScriptID>(&dest)) {
            CScript redeem;
            if (depth == 0 && store.LookupCScript(*scriptId, redeem)) PaidKeyIds(store, redeem, ids, depth + 1);
        }
    }
}

} // namespace

void CWallet::CollectKeyBirthTimes(std::map<CKeyID, int64_t>& mapKeyBirth) const
{
    mapKeyBirth.clear();
    for (const auto& entry : mapKeyMetadata) {
        if (entry.second.nCreateTime != 0) mapKeyBirth[entry.first] = entry.second.nCreateTime;
    }

    // Keys of unknown age: the earliest block from the search start on that pays them.
    const CBlockIndex* pindexSearchStart = chainActive[std::max(0, chainActive.Height() - 144)];
    std::set<CKeyID> setKeys;
    ListKeyIds(setKeys);
    for (const auto& entry : mapHdPubKeys) setKeys.insert(entry.first);
    std::map<CKeyID, const CBlockIndex*> mapKeyFirstBlock;
    for (const CKeyID& id : setKeys) {
        if (mapKeyBirth.count(id) == 0) mapKeyFirstBlock[id] = pindexSearchStart;
    }
    if (mapKeyFirstBlock.empty() || pindexSearchStart == nullptr) return;

    std::vector<CKeyID> ids;
    for (const auto& entry : mapWallet) {
        const CWalletTx& wtx = entry.second;
        const auto blockIt = mapBlockIndex.find(wtx.hashBlock);
        if (blockIt == mapBlockIndex.end() || !chainActive.HasBlock(blockIt->second)) continue;
        const CBlockIndex* pindex = blockIt->second;
        for (const CTxOut& txout : wtx.tx.vout) {
            ids.clear();
            PaidKeyIds(*this, txout.scriptPubKey, ids);
            for (const CKeyID& id : ids) {
                const auto it = mapKeyFirstBlock.find(id);
                if (it != mapKeyFirstBlock.end() && pindex->nHeight < it->second->nHeight) it->second = pindex;
            }
        }
    }
    for (const auto& entry : mapKeyFirstBlock) {
        mapKeyBirth[entry.first] = entry.second->GetBlockTime() - RESCAN_KEY_TIME_MARGIN;
    }
}
