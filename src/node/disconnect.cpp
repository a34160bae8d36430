/*
 * Takes blocks back off the chain state: coins, index entries and, for a live tip, the memory
 * pool. DisconnectBlock works on a coin view that must stand at the block; it removes the outputs
 * the block created, restores from the undo record the ones it spent, and gathers the index
 * changes on the way, to write them as one batch at the end. DisconnectTip wraps this for the
 * active tip and adds the pool and listener steps, while the start-up rewind uses the coin part
 * alone. Marking a block invalid peels the active chain down to its parent through DisconnectTip,
 * and clearing the flags makes such blocks candidates again without connecting them.
 */
#include <node/disconnect.h>

#include <app/codec.h>
#include <app/identifiers.h>
#include <app/payload.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <node/blockindexes.h>
#include <node/blockstorage.h>
#include <node/flush.h>
#include <node/poolhooks.h>
#include <node/txverify.h>
#include <node/validationinterface.h>
#include <storage/blocktree.h>
#include <storage/coins.h>
#include <storage/undo.h>
#include <util/logging.h>
#include <util/time.h>
#include <util/ui_interface.h>

namespace {

/** Whether input j of tx draws from a candy pool: such an input spent nothing and has no undo record. */
bool IsClaimInput(const CTxIn& in)
{
    // A coin that is not found, or whose output is already spent, counts as an ordinary input. The
    // look-up goes through GetUnspentCoins and not through the view DisconnectBlock is rewinding.
    CCoinsEntry coins;
    if (!GetUnspentCoins(in.prevout, coins) || !coins.IsAvailable(in.prevout.n)) return false;
    return IsCandyPoolClaimInput(in, coins.vout[in.prevout.n]);
}

} // namespace

// Lines the undo records up with the inputs, leaving records[j] null for the claim input. With
// three inputs, two undo records and a claim at index 1, the result is undo[0], null, undo[1]. The
// pointers lead into txUndo, which must outlive them. On false the entries of records are all null
// and must not be used.
bool MatchInputUndo(const CTransaction& tx, const CTransactionUndo& txUndo, std::vector<const CInputUndo*>& records)
{
    records.assign(tx.vin.size(), nullptr);
    const std::vector<CInputUndo>& undo = txUndo.vInputUndo;
    // Equal counts mean that no input lacks a record, so they pair up by position without any coin
    // look-up.
    if (undo.size() == tx.vin.size()) {
        for (size_t j = 0; j < undo.size(); j++) records[j] = &undo[j];
        return true;
    }
    std::vector<bool> claim(tx.vin.size(), false);
    size_t nClaims = 0;
    for (size_t j = 0; j < tx.vin.size(); j++) {
        claim[j] = IsClaimInput(tx.vin[j]);
        nClaims += claim[j];
    }
    // The one missing record must belong to the one claim input; with two claim-like inputs there
    // would be no telling which of them has none. The subtraction is unsigned: more records than
    // inputs wraps to a huge number, which is not 1, and is refused too.
    if (tx.vin.size() - undo.size() != 1 || nClaims != 1) return false;
    size_t nUndo = 0;
    for (size_t j = 0; j < tx.vin.size(); j++) {
        if (!claim[j]) records[j] = &undo[nUndo++];
    }
    return true;
}

namespace {

/** The block's fork-index entries, as the erasures of its outputs' payloads. */
struct ForkErasures {
    // Only the keys carry data in these lists; the paired values are default-constructed or 0.
    // Names are kept as the payload spells them and are converted just before erasing.
    std::vector<std::pair<uint256, CAppId_AppInfo_IndexValue>> appInfo;
    std::vector<std::pair<std::string, CNameIndexValue>> appNames;
    std::vector<std::pair<CAppTx_IndexKey, int>> appTx;
    std::vector<std::pair<uint256, CAssetId_AssetInfo_IndexValue>> assetInfo;
    std::vector<std::pair<std::string, CNameIndexValue>> shortNames;
    std::vector<std::pair<std::string, CNameIndexValue>> assetNames;
    std::vector<std::pair<CPutCandy_IndexKey, CPutCandy_IndexValue>> putCandy;
    std::vector<std::pair<CGetCandy_IndexKey, CGetCandy_IndexValue>> getCandy;
    std::vector<std::pair<CAssetTx_IndexKey, int>> assetTx;
    std::vector<CAddIssueAmount_IndexKey> addIssue;
};

// Rebuilds the index keys from the payloads of the transaction's outputs; an output without a
// readable payload or an address adds nothing. The view must already hold the outputs this
// transaction spent, because the sender keys are read from them, so DisconnectBlock calls this
// after restoring the inputs.
void CollectForkErasures(const CTransaction& tx, const CCoinsViewCache& view, ForkErasures& e)
{
    const uint256& txid = tx.GetHash();
    for (size_t k = tx.vout.size(); k-- > 0;) {
        const CTxOut& out = tx.vout[k];
        CAppHeader header;
        std::vector<unsigned char> body;
        std::string address;
        if (!ParseReserve(out.vReserve, header, body) || !GetTxOutAddress(out, &address)) continue;
        const COutPoint here(txid, uint32_t(k));
        // Adds a key for the address behind each asset input. Such a key belongs to no particular
        // output, so its output index is 0xFFFFFFFF in place of a real one. Two inputs from the
        // same address put the same key in the list twice.
        const auto senders = [&](const uint256& assetId, uint8_t txClass) {
            for (const CTxIn& in : tx.vin) {
                const CTxOut& prev = view.GetPrevOutput(in);
                std::string sender;
                if (IsAssetTxOut(prev) && GetTxOutAddress(prev, &sender)) {
                    e.assetTx.emplace_back(CAssetTx_IndexKey(assetId, sender, txClass, COutPoint(txid, 0xFFFFFFFF)), 0);
                }
            }
        };
        // The class number is part of the transaction keys, so it has to equal the one the entry
        // was written under, or the erasure misses it. Application commands 100 to 103 map to
        // classes 4 to 7; the asset commands have their own numbering, in which 200 is also class
        // 4.
        switch (header.nAppCmd) {
        case 100: {
            CAppData app;
            if (!ParseRegisterData(body, app)) break;
            e.appInfo.emplace_back(header.appId, CAppId_AppInfo_IndexValue());
            e.appNames.emplace_back(app.appName, CNameIndexValue());
            e.appTx.emplace_back(CAppTx_IndexKey(header.appId, address, 4, here), 0);
            break;
        }
        case 101:
        case 102: {
            CAuthData auth;
            if (ParseAuthData(body, auth)) e.appTx.emplace_back(CAppTx_IndexKey(header.appId, address, header.nAppCmd == 101 ? 5 : 6, here), 0);
            break;
        }
        case 103:
            e.appTx.emplace_back(CAppTx_IndexKey(header.appId, address, 7, here), 0);
            break;
        case 200: {
            CAssetData asset;
            if (!ParseIssueData(body, asset)) break;
            // The asset id is computed from the issue data, so the hash type and version used here
            // decide which entries are found.
            const uint256 assetId = HashAssetIssue(asset, ID_HASH_TYPE, ID_HASH_VERSION);
            e.assetInfo.emplace_back(assetId, CAssetId_AssetInfo_IndexValue());
            e.shortNames.emplace_back(asset.shortName, CNameIndexValue());
            e.assetNames.emplace_back(asset.assetName, CNameIndexValue());
            e.assetTx.emplace_back(CAssetTx_IndexKey(assetId, address, 4, here), 0);
            break;
        }
        case 201:
        case 204: {
            CCommonData common;
            if (ParseCommonData(body, common)) {
                e.assetTx.emplace_back(CAssetTx_IndexKey(common.assetId, address, header.nAppCmd == 201 ? 5 : 10, here), 0);
                // This key holds the asset and the transaction but no output index, unlike the
                // transaction key above.
                if (header.nAppCmd == 201) e.addIssue.emplace_back(common.assetId, txid);
            }
            break;
        }
        case 202:
        case 203: {
            CCommonData common;
            if (!ParseCommonData(body, common)) break;
            // The receiving side of command 202 depends on the lock: an output with
            // nUnlockedHeight 500 gets class 3, one with 0 gets class 7. The sender keys get 7 in
            // both cases. Command 203 uses 6 on both sides, whatever the lock.
            const uint8_t outClass = header.nAppCmd == 203 ? 6 : (out.nUnlockedHeight > 0 ? 3 : 7);
            e.assetTx.emplace_back(CAssetTx_IndexKey(common.assetId, address, outClass, here), 0);
            senders(common.assetId, header.nAppCmd == 203 ? 6 : 7);
            break;
        }
        case 205: {
            CPutCandyData candy;
            if (!ParsePutCandyData(body, candy)) break;
            e.putCandy.emplace_back(CPutCandy_IndexKey(candy.assetId, here, candy.amount, candy.expired), CPutCandy_IndexValue());
            e.assetTx.emplace_back(CAssetTx_IndexKey(candy.assetId, address, 8, here), 0);
            CAssetId_AssetInfo_IndexValue info;
            // The asset's administrator has an entry of its own, and the address comes from the
            // asset's info. The database is asked before any erasure of this block is queued, so
            // an asset issued in the same block can still be found there; the pool is the
            // fallback. If neither knows the asset, no administrator key is collected.
            if ((g_pBlockIndexDB && g_pBlockIndexDB->ReadAssetInfoIndex(candy.assetId, info)) || PoolFindAssetInfo(candy.assetId, info)) {
                e.assetTx.emplace_back(CAssetTx_IndexKey(candy.assetId, info.adminAddress, 8, COutPoint(txid, 0xFFFFFFFF)), 0);
            }
            break;
        }
        case 206: {
            CGetCandyData claim;
            if (!ParseGetCandyData(body, claim) || tx.vin.empty()) break;
            // The claimed candy is identified by the last input's outpoint, which is why a
            // transaction without inputs is turned away first.
            e.getCandy.emplace_back(CGetCandy_IndexKey(claim.assetId, tx.vin.back().prevout, address), CGetCandy_IndexValue());
            e.assetTx.emplace_back(CAssetTx_IndexKey(claim.assetId, address, 9, here), 0);
            break;
        }
        default:
            break;
        }
    }
}

// Copies a name list with its keys passed through LowerCaseNameKey, the form in which the name
// indexes are erased; the values are carried over unchanged.
std::vector<std::pair<std::string, CNameIndexValue>> Lower(const std::vector<std::pair<std::string, CNameIndexValue>>& list)
{
    std::vector<std::pair<std::string, CNameIndexValue>> out;
    for (const auto& item : list) out.emplace_back(LowerCaseNameKey(item.first), item.second);
    return out;
}

} // namespace

// Puts one spent output back into the coins of its transaction. A contradiction between the record
// and the view is logged and gives false, but the output is restored all the same, so that a
// caller that only wants a verdict can carry on.
bool ApplyTxInUndo(const CInputUndo& undo, CCoinsViewCache& view, const COutPoint& out)
{
    bool fClean = true;
    CCoinsEditHandle coins = view.EditCoins(out.hash);
    // A nonzero height marks the record of the spend that emptied the entry: it carries the
    // coinbase flag, height and version needed to recreate it. With height 0 other outputs were
    // still unspent, so the entry must exist already.
    if (undo.nTxHeight != 0) {
        if (!coins->IsFullySpent()) fClean = LogError("%s: undo data overwriting existing transaction", "ApplyTxInUndo");
        coins->Reset();
        coins->fCoinbaseTx = undo.fCoinbaseTx;
        coins->nTxHeight = int32_t(undo.nTxHeight);
        coins->nTxVersion = undo.nTxVersion;
    } else if (coins->IsFullySpent()) {
        fClean = LogError("%s: undo data adding output to missing transaction", "ApplyTxInUndo");
    }
    if (coins->IsAvailable(out.n) && fClean) fClean = LogError("%s: undo data overwriting existing output", "ApplyTxInUndo");
    // Outputs are addressed by position, so the list grows to reach the index: restoring output 3
    // into a list of one makes it four long, with default outputs in slots 1 and 2.
    if (coins->vout.size() < size_t(out.n) + 1) coins->vout.resize(size_t(out.n) + 1);
    coins->vout[out.n] = undo.outSpent;
    return fClean;
}

// The view must stand at this block. Missing, unreadable or mismatched undo data gives false in
// either mode, with *pfClean left false. Changes may already be in the view by then, so the caller
// must drop it on false.
bool DisconnectBlock(const CBlock& block, CValidationState& state, const CBlockIndex* pindex, CCoinsViewCache& view, bool* pfClean)
{
    CONSENSUS_ASSERT(pindex->GetBlockHash() == view.GetBestBlock());
    if (pfClean) *pfClean = false;

    const CBlockDiskPosition pos = GetUndoDataPosition(*pindex);
    if (pos.IsNull()) return LogError("DisconnectBlock(): no undo data available");
    CBlockUndoData blockUndo;
    const uint256 hashParent = pindex->pprev ? pindex->pprev->GetBlockHash() : uint256();
    if (!UndoReadFromDisk(blockUndo, pos, hashParent)) return LogError("DisconnectBlock(): failure reading undo data");
    // The coinbase spends nothing and has no undo entry: a block of five transactions has four,
    // and transaction i uses entry i - 1.
    if (blockUndo.vTxUndo.size() + 1 != block.vtx.size()) return LogError("DisconnectBlock(): block and undo data inconsistent");

    bool fClean = true;
    std::vector<std::pair<CAddressIndexEntryKey, CAmount>> addressIndex;
    std::vector<std::pair<CAddressUnspentEntryKey, CAddressUnspentEntryValue>> addressUnspent;
    std::vector<std::pair<CSpentOutputKey, CSpentOutputValue>> spentIndex;
    ForkErasures fork;

    // Last transaction first: a later one may spend outputs of an earlier one in the same block,
    // and those must be restored before the earlier one's outputs are compared and removed.
    for (size_t i = block.vtx.size(); i-- > 0;) {
        const CTransaction& tx = block.vtx[i];
        const uint256& txid = tx.GetHash();

        if (g_fAddressIndexEnabled) {
            for (size_t k = tx.vout.size(); k-- > 0;) {
                const CTxOut& out = tx.vout[k];
                blob160 hash;
                // Asset outputs are given type 0, as are scripts that yield no indexable address,
                // and stay out of the address index.
                const uint32_t type = IsAssetTxOut(out) ? 0 : GetIndexAddress(out.scriptPubKey, hash);
                if (type == 0) continue;
                addressIndex.emplace_back(CAddressIndexEntryKey(type, hash, pindex->nHeight, uint32_t(i), txid, k, false), out.nValue);
                addressUnspent.emplace_back(CAddressUnspentEntryKey(type, hash, txid, k), CAddressUnspentEntryValue());
            }
        }

        {
            // The braces end this edit handle before the inputs below are restored through handles
            // of their own.
            CCoinsEditHandle outs = view.EditCoins(txid);
            outs->DropUnspendableOutputs();
            CCoinsEntry created(tx, pindex->nHeight);
            created.DropUnspendableOutputs();
            // A negative version is copied over before the comparison, so it cannot cause a
            // mismatch by itself.
            if (created.nTxVersion < 0) outs->nTxVersion = created.nTxVersion;
            // When nothing spendable is left on either side, differences in height or version do
            // not count. Otherwise the view must hold exactly what the block created, since all
            // later spends have been undone by now.
            const bool bothPruned = outs->IsFullySpent() && created.IsFullySpent();
            if (!bothPruned && *outs != created && fClean) {
                fClean = LogError("DisconnectBlock(): added transaction mismatch? database corrupted");
            }
            outs->Reset();
        }

        if (i > 0) {
            std::vector<const CInputUndo*> inputUndo;
            if (!MatchInputUndo(tx, blockUndo.vTxUndo[i - 1], inputUndo)) {
                return LogError("DisconnectBlock(): transaction and undo data inconsistent");
            }
            // Inputs are restored last to first, the reverse of spending. If inputs 0 and 1 took
            // the last two outputs of one transaction, the record with the height belongs to input
            // 1; it must recreate the entry before input 0 can add its output.
            for (size_t j = tx.vin.size(); j-- > 0;) {
                // A candy pool claim took nothing out of the coins, so there is nothing to put
                // back.
                if (!inputUndo[j]) continue;
                const COutPoint& out = tx.vin[j].prevout;
                const CInputUndo& undo = *inputUndo[j];
                if (!ApplyTxInUndo(undo, view, out)) fClean = false;
                if (g_fSpentIndexEnabled) spentIndex.emplace_back(CSpentOutputKey(out.hash, out.n), CSpentOutputValue());
                if (g_fAddressIndexEnabled) {
                    // The spent output can be read from the view only now that ApplyTxInUndo has
                    // put it back.
                    const CTxOut& prev = view.GetPrevOutput(tx.vin[j]);
                    blob160 hash;
                    const uint32_t type = IsAssetTxOut(prev) ? 0 : GetIndexAddress(prev.scriptPubKey, hash);
                    if (type != 0) {
                        addressIndex.emplace_back(CAddressIndexEntryKey(type, hash, pindex->nHeight, uint32_t(i), txid, j, true), -prev.nValue);
                        addressUnspent.emplace_back(CAddressUnspentEntryKey(type, hash, out.hash, out.n),
                                                    CAddressUnspentEntryValue(prev.nValue, prev.scriptPubKey, int32_t(undo.nTxHeight)));
                    }
                }
            }
        }
        CollectForkErasures(tx, view, fork);
    }

    // The view now stands at the parent, which is what disconnecting the next block down expects.
    view.SetBestBlock(hashParent);

    // A caller that passes pfClean gets the verdict through it and true as the result, even for an
    // unclean block. No index entry is touched in this mode.
    if (pfClean) {
        *pfClean = fClean;
        return true;
    }
    // A block that could not be taken back cleanly stays connected: its entries stay too.
    if (!fClean) return false;
    if (!g_pBlockIndexDB) return true;

    CBlockIndexDB& db = *g_pBlockIndexDB;
    // The held writes have to be dropped before returning, or the erasures queued so far would
    // stay pending after the failure.
    const auto fail = [&](const char* what) {
        db.DropHeldWrites();
        return ReportFatalErrorToState(state, what);
    };
    // Everything goes in one batch: a failure leaves every entry of the block in place.
    db.HoldWrites();
    if (g_fAddressIndexEnabled) {
        if (!db.RemoveAddressIndexEntries(addressIndex)) return fail("Failed to delete address index");
        if (!db.UpdateAddressUnspentEntries(addressUnspent)) return fail("Failed to write address unspent index");
    }
    if (g_fSpentIndexEnabled && !db.UpdateSpentOutputs(spentIndex)) return fail("Failed to delete spent index");
    if (!fork.appInfo.empty() && !db.EraseAppInfoIndex(fork.appInfo)) return fail("Failed to delete appId_appInfo index");
    if (!fork.appNames.empty() && !db.EraseAppNameIndex(Lower(fork.appNames))) return fail("Failed to delete appName_appId index");
    if (!fork.appTx.empty() && !db.EraseAppTxIndex(fork.appTx)) return fail("Failed to delete appTx index");
    if (!fork.assetInfo.empty() && !db.EraseAssetInfoIndex(fork.assetInfo)) return fail("Failed to delete assetId_assetInfo index");
    if (!fork.shortNames.empty() && !db.EraseShortNameIndex(Lower(fork.shortNames))) return fail("Failed to delete shortName_assetId index");
    if (!fork.assetNames.empty() && !db.EraseAssetNameIndex(Lower(fork.assetNames))) return fail("Failed to delete assetName_assetId index");
    if (!fork.putCandy.empty() && !db.ErasePutCandyIndex(fork.putCandy)) return fail("Failed to delete putcandy index");
    if (!fork.getCandy.empty() && !db.EraseGetCandyIndex(fork.getCandy)) return fail("Failed to delete getCandy index");
    if (!fork.assetTx.empty() && !db.EraseAssetTxIndex(fork.assetTx)) return fail("Failed to delete assetTx index");
    if (!fork.addIssue.empty() && !db.EraseAddIssueAmounts(fork.addIssue)) return fail("Failed to delete addIssueAmount index");

    // Claimed totals, payee counts, permissions, positions and the time entry come back from
    // the values the block replaced. Without a journal the block's writes are not in the
    // database (never made, or already taken back), and there is nothing to subtract.
    const CBlockJournalKey key(pindex->nHeight, pindex->GetBlockHash());
    CBlockIndexJournal journal;
    if (db.ReadBlockJournal(key, journal) && !RollBackBlockJournal(key, journal, state)) {
        db.DropHeldWrites();
        return false;
    }
    // The commit can fail by returning false or by throwing; both end as the same fatal error.
    try {
        if (!db.CommitHeldWrites()) return ReportFatalErrorToState(state, "Failed to delete block indexes");
    } catch (const std::exception&) {
        return ReportFatalErrorToState(state, "Failed to delete block indexes");
    }
    return true;
}

namespace {
// The tip's block comes off the coins; the active chain still ends at it.
bool DisconnectTipCoins(CValidationState& state, const ConsensusParams& params, CBlock& block) REQUIRES(g_chainLock)
{
    // Leaves the block in the caller's hands, as DisconnectTip still needs its transactions. The
    // caller must move the tip afterwards, because the coins already stand at the parent.
    CBlockIndex* pindexDelete = chainActive.Tip();
    CONSENSUS_ASSERT(pindexDelete);
    if (!ReadBlockFromDisk(block, pindexDelete, params)) return ReportFatalErrorToState(state, "Failed to read block");
    const int64_t nStart = GetClockMicroseconds();
    {
        // The work happens in a view layered over the chain state cache. If DisconnectBlock fails,
        // the view goes away unflushed and the cache keeps its coins. The index batch is committed
        // inside that call, so before the coins reach the cache.
        CCoinsViewCache view(g_pChainStateCache);
        if (!DisconnectBlock(block, state, pindexDelete, view)) {
            return LogError("DisconnectTip(): DisconnectBlock %s failed", pindexDelete->GetBlockHash().ToString());
        }
        const bool fFlushed = view.Flush();
        CONSENSUS_ASSERT(fFlushed);
    }
    LogPrintCategory("bench", "- Disconnect block: %.2fms\n", (GetClockMicroseconds() - nStart) * 0.001);
    return FlushChainState(state, FlushMode::FLUSH_IF_NEEDED);
}
} // namespace

bool DisconnectTip(CValidationState& state, const ConsensusParams& params)
{
    // The entry is remembered here because its parent becomes the new tip further down.
    CBlockIndex* pindexDelete = chainActive.Tip();
    CBlock block;
    if (!DisconnectTipCoins(state, params, block)) return false;

    const CChainPoolHooks pool = g_chainPoolHooks.Get();
    std::vector<uint256> vReadded;
    for (const CTransaction& tx : block.vtx) {
        std::list<CTransaction> removed;
        // A coinbase cannot live outside its block, so it is never offered to the pool. It is
        // removed like a transaction the pool refuses, so that nothing in the pool goes on
        // depending on it.
        if (tx.IsCoinbaseTx() || !pool.reaccept || !pool.reaccept(tx)) {
            if (pool.removeTx) pool.removeTx(tx, removed, true);
        } else if (pool.hasTransaction && pool.hasTransaction(tx.GetHash())) {
            vReadded.push_back(tx.GetHash());
        }
    }
    if (pool.relinkAfterReorg) pool.relinkAfterReorg(vReadded);
    UpdateTip(pindexDelete->pprev);
    // Listeners hear of the transactions after the tip has moved, with a null block because they
    // are no longer in one.
    for (const CTransaction& tx : block.vtx) GetValidationSignals().SyncTransaction(tx, nullptr);
    return true;
}

bool RewindStoredTipPastFailedBlocks(const ConsensusParams& params)
{
    // Without a failed entry in the index (the usual start) there is nothing to walk.
    if (!pindexMostWorkInvalid || !chainActive.Tip()) return true;
    const CBlockIndex* pindexValid = chainActive.Tip();
    // The walk goes on to the very first block, so the lowest failed one decides. With the tip at
    // 105 and failures at 105 and 103, pindexValid becomes 104 and then 102. It ends as null if
    // the first block itself is marked.
    for (const CBlockIndex* p = chainActive.Tip(); p; p = p->pprev) {
        if (p->nStatus & BLOCK_FAILED_MASK) pindexValid = p->pprev;
    }
    if (pindexValid == chainActive.Tip()) return true;
    if (!pindexValid) return LogError("%s: every block of the stored chain is marked failed", "RewindStoredTipPastFailedBlocks");
    LogPrintCategory(nullptr, "The stored chain state at height %d lies on blocks marked failed: going back to height %d\n",
                     chainActive.Height(), pindexValid->nHeight);
    // Nothing listens yet and the pool is empty: only the coins and the tip go back.
    CValidationState state;
    while (chainActive.Tip() != pindexValid) {
        CBlock block;
        if (!DisconnectTipCoins(state, params, block)) return false;
        UpdateTip(chainActive.Tip()->pprev);
    }
    // Forces the rewound state out to storage, where the disconnect step flushes only when needed.
    return FlushChainState(state, FlushMode::FLUSH_ALWAYS);
}

// Stops at the first failure; blocks taken off before it stay off. A count of zero or less does
// nothing and succeeds.
bool DisconnectBlocks(int nBlocks)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    CValidationState state;
    LogPrintCategory(nullptr, "DisconnectBlocks -- Got command to replay %d blocks\n", nBlocks);
    for (int i = 0; i < nBlocks; i++) {
        if (!DisconnectTip(state, Params().GetConsensus()) || !state.IsValid()) return false;
    }
    return true;
}

namespace {
void RemoveInvalidFromPool() REQUIRES(g_chainLock)
{
    // The pool is checked against the block that would come next: with the tip at 100, the height
    // passed is 101.
    const auto remove = g_chainPoolHooks.Get(&CChainPoolHooks::removeInvalidAfterReorg);
    if (remove) remove(*g_pChainStateCache, uint32_t(chainActive.Height() + 1), 3);
}
} // namespace

// Works for a block on or off the active chain; off it, the loop does not run and only the flags
// and candidates change. On false the chain may have been shortened part of the way.
bool MarkBlockInvalid(CValidationState& state, const ConsensusParams& params, CBlockIndex* pindex)
{
    pindex->nStatus |= BLOCK_FAILED_SELF;
    setBlockIndexToWrite.insert(pindex);
    setBlockIndexCandidates.erase(pindex);

    // Each round marks the current tip and takes it off. With the tip at 105 and pindex at 103
    // there are three rounds, ending at 102; the last handles pindex itself, which then carries
    // both failure flags.
    while (chainActive.HasBlock(pindex)) {
        CBlockIndex* pindexWalk = chainActive.Tip();
        pindexWalk->nStatus |= BLOCK_FAILED_ANCESTOR;
        setBlockIndexToWrite.insert(pindexWalk);
        setBlockIndexCandidates.erase(pindexWalk);
        if (!DisconnectTip(state, params)) {
            // Blocks taken off in earlier rounds have already changed the tip, so the pool is
            // cleaned up on this path as well.
            RemoveInvalidFromPool();
            return false;
        }
    }
    // The option values are 32-bit products on purpose: they are stored that way.
    LimitMemoryPool();

    // With a lower tip, blocks that used to rank below it may now compete, so the candidate set
    // has to be filled up again.
    AddCandidatesNotBelowTip();
    InvalidChainFound(pindex);
    RemoveInvalidFromPool();
    g_clientNotifier.BlockTipUpdated(InInitialBlockDownload(), pindex->pprev);
    return true;
}

bool ClearInvalidBlockFlags(CValidationState&, CBlockIndex* pindex)
{
    const int nHeight = pindex->nHeight;
    for (const auto& item : mapBlockIndex) {
        CBlockIndex* e = item.second;
        // Keeps only pindex and its descendants: their ancestor at pindex's height is pindex
        // itself. Entries that already pass the validity test need no change.
        if (e->IsValidUpTo(BLOCK_VALID_TRANSACTIONS) || e->GetAncestorAtHeight(nHeight) != pindex) continue;
        e->nStatus &= ~uint32_t(BLOCK_FAILED_MASK);
        setBlockIndexToWrite.insert(e);
        // The validity test is repeated because clearing the flags can change its answer. A block
        // becomes a candidate only if nChainTx is set and it outranks the current tip.
        if (e->IsValidUpTo(BLOCK_VALID_TRANSACTIONS) && e->nChainTx != 0 && chainActive.Tip() &&
            CandidateRanksBelow(chainActive.Tip(), e)) {
            setBlockIndexCandidates.insert(e);
        }
        if (e == pindexMostWorkInvalid) pindexMostWorkInvalid = nullptr;
    }
    // A failed ancestor would still rule out the blocks just cleared, so the flags are removed all
    // the way down. Changed entries are queued for writing but not added as candidates.
    for (CBlockIndex* p = pindex; p; p = p->pprev) {
        if (p->nStatus & BLOCK_FAILED_MASK) {
            p->nStatus &= ~uint32_t(BLOCK_FAILED_MASK);
            setBlockIndexToWrite.insert(p);
        }
    }
    return true;
}
