/*
 * Validates a block against a coins view that stands at its parent and, unless only checking,
 * records it as connected. ConnectBlock settles the rules from the parent, then takes the
 * transactions in order: it checks one, gathers its index entries while the coins it spends are
 * still in the view, and applies it. Reward, payee and queued script results are judged after that
 * loop. The writes follow in a fixed order: undo data, the index batch with its journal, the
 * change queue, then the view's best block. The entries travel in a BlockIndexLists, which the
 * collecting functions fill and WriteBlockIndexes stores.
 */
#include <node/connectblock.h>

#include <app/codec.h>
#include <app/identifiers.h>
#include <app/payload.h>
#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <consensus/pow.h>
#include <consensus/subsidy.h>
#include <consensus/txcheck.h>
#include <consensus/validation.h>
#include <consensus/versionbits.h>
#include <node/blockcheck.h>
#include <node/blockindexes.h>
#include <node/blockstorage.h>
#include <node/chainstate.h>
#include <node/poolhooks.h>
#include <node/scriptcheck.h>
#include <node/txverify.h>
#include <node/validationinterface.h>
#include <script/interpreter.h>
#include <storage/blocktree.h>
#include <storage/coins.h>
#include <storage/undo.h>
#include <util/logging.h>
#include <util/shutdown.h>
#include <util/time.h>
#include <util/ui_interface.h>

#include <boost/thread/thread.hpp>

// ConnectBlock copes with empty members: it skips the application, payee, change-queue and sync
// hooks, and replaces an empty value check with a plain limit on the coinbase.
CHookSlot<CConnectBlockHooks> g_connectBlockHooks{"ConnectBlock", {
    RequiredHook("appTransaction", &CConnectBlockHooks::appTransaction),
    RequiredHook("blockValue", &CConnectBlockHooks::blockValue),
    RequiredHook("blockPayee", &CConnectBlockHooks::blockPayee),
    RequiredHook("changeInfoQueue", &CConnectBlockHooks::changeInfoQueue),
    RequiredHook("masternodeSyncPastWaiting", &CConnectBlockHooks::masternodeSyncPastWaiting),
}};

namespace {

// Running totals in microseconds for the bench log; the factor 0.001 prints milliseconds and
// 0.000001 prints seconds. A block that fails part way has added only the phases it finished.
// nTimeVerify is measured from the same start as nTimeConnect, so the two overlap and must not be
// added up.
int64_t nTimeSanity = 0, nTimeForks = 0, nTimeConnect = 0, nTimeVerify = 0, nTimeIndex = 0, nTimeCallbacks = 0;
// Coinbase hash of the block connected last. ConnectBlock announces it while connecting the next
// block.
uint256 g_hashPrevBestCoinbase;

/** Blocks that may repeat a transaction hash of an earlier block with unspent outputs. None of our chains needs one. */
const std::vector<std::pair<int, uint256>> OVERWRITE_EXEMPT_BLOCKS;

/** The entries a block adds to the block-tree indexes, collected while it is checked. */
struct BlockIndexLists {
    std::vector<std::pair<uint256, CTxDiskPosition>> txPositions;
    std::vector<std::pair<CAddressIndexEntryKey, CAmount>> address;
    std::vector<std::pair<CAddressUnspentEntryKey, CAddressUnspentEntryValue>> addressUnspent;
    std::vector<std::pair<CSpentOutputKey, CSpentOutputValue>> spent;
    std::vector<std::pair<uint256, CAppId_AppInfo_IndexValue>> appInfo;
    std::vector<std::pair<std::string, CNameIndexValue>> appNames;
    std::vector<std::pair<CAuth_IndexKey, int>> auth;
    // Runs parallel to auth: entry n is the value stored before the block for auth[n], or 0 when
    // there was none. Both must be appended together, since the journal pairs them by index.
    std::vector<int32_t> authPrior;
    std::vector<std::pair<CAppTx_IndexKey, int>> appTx;
    std::vector<std::pair<uint256, CAssetId_AssetInfo_IndexValue>> assetInfo;
    std::vector<std::pair<std::string, CNameIndexValue>> shortNames;
    std::vector<std::pair<std::string, CNameIndexValue>> assetNames;
    std::vector<std::pair<CPutCandy_IndexKey, CPutCandy_IndexValue>> putCandy;
    std::vector<std::pair<CGetCandy_IndexKey, CGetCandy_IndexValue>> getCandy;
    std::vector<std::pair<CAssetTx_IndexKey, int>> assetTx;
    // Several outputs of one transaction can add to the same asset. Each brings the sum over the
    // whole transaction, so the map keeps the first and ignores the repeats instead of counting
    // the amount twice.
    std::map<CAddIssueAmount_IndexKey, int64_t> addIssue;
    /** What the block's claims take of each candy, for its index. */
    std::map<std::pair<uint256, COutPoint>, int64_t> claimed;
    /** The application check's running claims of the block. */
    CandyClaimMap checkClaims;
    // Net change per address over the block, counting only coins created at or above the fork
    // height.
    std::map<std::string, CAmount> balance;
    // Empty means that no payee was found; the payee value below is then not written.
    std::string payeeKey;
    CMasternodePayee_IndexValue payee{0, 0, 1};
};

// Keeps a net sum per address and removes it when it returns to zero. An address that spends 5 and
// gets 5 back in the block ends without an entry, while one that gets 3 back ends at -2.
void AddBalance(std::map<std::string, CAmount>& balance, const std::string& address, CAmount delta)
{
    auto it = balance.find(address);
    if (it == balance.end()) {
        balance.emplace(address, delta);
        return;
    }
    it->second += delta;
    if (it->second == 0) balance.erase(it);
}

// Reads the spent outputs from the view, so it must run after HasAllInputs has shown that they
// exist and before ApplyTransactionToCoins spends them. Coins from below the fork height stay out
// of the balance because CollectOutputs never counted them in; subtracting them would drive the
// sum below what the address really moved.
void CollectInputs(const CTransaction& tx, uint32_t i, int nHeight, const CCoinsViewCache& view, BlockIndexLists& lists)
{
    const uint256& txid = tx.GetHash();
    for (size_t j = 0; j < tx.vin.size(); j++) {
        const CTxIn& in = tx.vin[j];
        const CTxOut& prev = view.GetPrevOutput(in);
        const bool fAsset = IsAssetTxOut(prev);
        std::string address;
        if (nHeight >= g_nForkHeight && !fAsset) {
            // The coin's height first: the address is text worth making only for coins of the fork era.
            const CCoinsEntry* coins = view.PeekCoins(in.prevout.hash);
            if (coins && coins->nTxHeight >= g_nForkHeight && GetTxOutAddress(prev, &address)) {
                AddBalance(lists.balance, address, -prev.nValue);
            }
        }
        if (!g_fAddressIndexEnabled && !g_fSpentIndexEnabled) continue;
        blob160 hash;
        const uint32_t type = GetIndexAddress(prev.scriptPubKey, hash);
        if (!fAsset && g_fAddressIndexEnabled && type != 0) {
            // Spends are entered with a negative amount and outputs with a positive one, so the
            // entries of an address add up to its balance. In the unspent list a default value
            // stands for the spend. A coin made and spent in the same block has its key there
            // twice, first with the amount and then with the default value, so the order of the
            // list matters.
            lists.address.emplace_back(CAddressIndexEntryKey(type, hash, nHeight, i, txid, j, true), -prev.nValue);
            lists.addressUnspent.emplace_back(CAddressUnspentEntryKey(type, hash, in.prevout.hash, in.prevout.n),
                                              CAddressUnspentEntryValue());
        }
        // Unlike the address entries, these are also made for asset outputs and for scripts
        // without an indexable address, where type is 0.
        if (g_fSpentIndexEnabled) {
            lists.spent.emplace_back(CSpentOutputKey(in.prevout.hash, in.prevout.n),
                                     CSpentOutputValue(txid, int32_t(j), nHeight, prev.nValue, int32_t(type), hash));
        }
    }
}

// Counterpart of CollectInputs for the outputs a transaction creates. Asset outputs are passed
// over entirely, so neither the balance nor the address index mixes asset amounts with coins.
void CollectOutputs(const CTransaction& tx, uint32_t i, int nHeight, BlockIndexLists& lists)
{
    const uint256& txid = tx.GetHash();
    for (size_t k = 0; k < tx.vout.size(); k++) {
        const CTxOut& out = tx.vout[k];
        if (IsAssetTxOut(out)) continue;
        std::string address;
        if (nHeight >= g_nForkHeight && GetTxOutAddress(out, &address)) AddBalance(lists.balance, address, out.nValue);
        if (!g_fAddressIndexEnabled) continue;
        blob160 hash;
        const uint32_t type = GetIndexAddress(out.scriptPubKey, hash);
        if (type == 0) continue;
        lists.address.emplace_back(CAddressIndexEntryKey(type, hash, nHeight, i, txid, k, false), out.nValue);
        lists.addressUnspent.emplace_back(CAddressUnspentEntryKey(type, hash, txid, k),
                                          CAddressUnspentEntryValue(out.nValue, out.scriptPubKey, nHeight));
    }
}

/** The asset senders of a transfer or destruction: each input spending an asset output with an address. */
void CollectSenders(const CTransaction& tx, const CCoinsViewCache& view, const uint256& assetId, uint8_t txClass,
                    BlockIndexLists& lists)
{
    for (const CTxIn& in : tx.vin) {
        const CTxOut& prev = view.GetPrevOutput(in);
        std::string sender;
        if (IsAssetTxOut(prev) && GetTxOutAddress(prev, &sender)) {
            // A sender has no output of its own, so index 0xFFFFFFFF keeps these keys apart from
            // those of real outputs, and the stored value is 0 instead of a height. Two inputs of
            // one sender give the same key twice with the same value, which changes nothing.
            lists.assetTx.emplace_back(CAssetTx_IndexKey(assetId, sender, txClass, COutPoint(tx.GetHash(), 0xFFFFFFFF)), 0);
        }
    }
}

// Decodes the payload in each output's reserve field and turns it into index entries by command
// number. An output without a readable payload or address is passed over, and a body that does not
// parse yields no entries. Neither fails the block: refusing transactions is left to the checks
// ConnectBlock runs before this. It must run before the transaction is applied, because
// CollectSenders still reads the spent outputs.
void CollectPayloads(const CTransaction& tx, uint32_t i, const CBlockIndex& index, const CCoinsViewCache& view,
                     BlockIndexLists& lists) REQUIRES(g_chainLock)
{
    const uint256& txid = tx.GetHash();
    const int nHeight = index.nHeight;
    for (size_t k = 0; k < tx.vout.size(); k++) {
        const CTxOut& out = tx.vout[k];
        CAppHeader header;
        std::vector<unsigned char> body;
        std::string address;
        if (!ParseReserve(out.vReserve, header, body) || !GetTxOutAddress(out, &address)) continue;
        const COutPoint here(txid, uint32_t(k));
        switch (header.nAppCmd) {
        case 100: {
            CAppData app;
            if (!ParseRegisterData(body, app)) break;
            lists.appInfo.emplace_back(header.appId, CAppId_AppInfo_IndexValue(address, app, nHeight));
            lists.appNames.emplace_back(app.appName, CNameIndexValue(header.appId, nHeight));
            lists.appTx.emplace_back(CAppTx_IndexKey(header.appId, address, 4, here), nHeight);
            break;
        }
        case 101:
        case 102: {
            CAuthData auth;
            if (!ParseAuthData(body, auth)) break;
            lists.appTx.emplace_back(CAppTx_IndexKey(header.appId, address, header.nAppCmd == 101 ? 5 : 6, here), nHeight);
            // These are the values from before the block, since its own entries are not written
            // until WriteBlockIndexes. If one block changes the same key twice, both entries
            // therefore carry the same prior value, the one to go back to.
            std::map<uint32_t, int> stored;
            if (g_pBlockIndexDB) (void)g_pBlockIndexDB->ReadAuthIndex(header.appId, auth.userAddress, stored);
            const auto add = [&](uint32_t nAuth, int value) {
                auto it = stored.find(nAuth);
                lists.auth.emplace_back(CAuth_IndexKey(header.appId, auth.userAddress, nAuth), value);
                lists.authPrior.push_back(it == stored.end() ? 0 : it->second);
            };
            if (header.nAppCmd == 101) {
                // Values 0 and 1 exclude each other: granting one revokes the other if that is
                // stored. A grant is entered as the height and a revocation as -1. With 1 stored
                // at height 50, a grant of 0 at height 90 adds (1, -1) with prior 50 and (0, 90)
                // with prior 0. Other values are granted without touching these two.
                if (auth.auth == 0 || auth.auth == 1) {
                    const uint32_t other = auth.auth == 0 ? 1 : 0;
                    if (stored.count(other)) add(other, -1);
                }
                add(auth.auth, nHeight);
            } else if (stored.count(auth.auth)) {
                // Reached only when the value is stored; revoking an unknown one adds no auth
                // entry.
                add(auth.auth, -1);
            }
            break;
        }
        case 103:
            lists.appTx.emplace_back(CAppTx_IndexKey(header.appId, address, 7, here), nHeight);
            break;
        case 200: {
            CAssetData asset;
            if (!ParseIssueData(body, asset)) break;
            // The asset's id is the hash of its issue data. The type and version constants are
            // part of that, so changing them would give ids that no longer match the stored ones.
            const uint256 assetId = HashAssetIssue(asset, ID_HASH_TYPE, ID_HASH_VERSION);
            lists.assetInfo.emplace_back(assetId, CAssetId_AssetInfo_IndexValue(address, asset, nHeight));
            lists.shortNames.emplace_back(asset.shortName, CNameIndexValue(assetId, nHeight));
            lists.assetNames.emplace_back(asset.assetName, CNameIndexValue(assetId, nHeight));
            lists.assetTx.emplace_back(CAssetTx_IndexKey(assetId, address, 4, here), nHeight);
            break;
        }
        case 201:
        case 204: {
            CCommonData common;
            if (!ParseCommonData(body, common)) break;
            lists.assetTx.emplace_back(CAssetTx_IndexKey(common.assetId, address, header.nAppCmd == 201 ? 5 : 10, here), nHeight);
            if (header.nAppCmd == 201) lists.addIssue.emplace(CAddIssueAmount_IndexKey(common.assetId, txid), SumAddIssueAmount(tx, common.assetId));
            break;
        }
        case 202:
        case 203: {
            CCommonData common;
            if (!ParseCommonData(body, common)) break;
            // Command 203 is filed under class 6. For 202 the class depends on the output: 3 when
            // it has an unlock height, otherwise 7. The senders of a 202 are filed under 7 in both
            // cases.
            const uint8_t outClass = header.nAppCmd == 203 ? 6 : (out.nUnlockedHeight > 0 ? 3 : 7);
            lists.assetTx.emplace_back(CAssetTx_IndexKey(common.assetId, address, outClass, here), nHeight);
            CollectSenders(tx, view, common.assetId, header.nAppCmd == 203 ? 6 : 7, lists);
            break;
        }
        case 205: {
            CPutCandyData candy;
            if (!ParsePutCandyData(body, candy)) break;
            lists.putCandy.emplace_back(CPutCandy_IndexKey(candy.assetId, here, candy.amount, candy.expired),
                                        CPutCandy_IndexValue(nHeight, index.GetBlockHash(), int32_t(i)));
            lists.assetTx.emplace_back(CAssetTx_IndexKey(candy.assetId, address, 8, here), nHeight);
            CAssetId_AssetInfo_IndexValue info;
            // The pool is asked as well, for an asset the index does not have. When neither knows
            // it, the administrator's entry is left out. That entry uses output index 0xFFFFFFFF,
            // so it stays apart from the one added above even if both addresses are the same.
            const bool found = (g_pBlockIndexDB && g_pBlockIndexDB->ReadAssetInfoIndex(candy.assetId, info)) ||
                               PoolFindAssetInfo(candy.assetId, info);
            if (found) {
                lists.assetTx.emplace_back(CAssetTx_IndexKey(candy.assetId, info.adminAddress, 8, COutPoint(txid, 0xFFFFFFFF)), nHeight);
            }
            break;
        }
        case 206: {
            CGetCandyData claim;
            if (!ParseGetCandyData(body, claim) || tx.vin.empty()) break;
            // A claim is tied to the outpoint of the transaction's last input, so several claim
            // outputs in one transaction count against the same candy. The amounts are summed per
            // candy over the block because WriteBlockIndexes updates each stored total once.
            const COutPoint candyOut = tx.vin.back().prevout;
            lists.claimed[std::make_pair(claim.assetId, candyOut)] += claim.amount;
            lists.getCandy.emplace_back(CGetCandy_IndexKey(claim.assetId, candyOut, address),
                                        CGetCandy_IndexValue(claim.amount, nHeight, index.GetBlockHash(), int32_t(i)));
            lists.assetTx.emplace_back(CAssetTx_IndexKey(claim.assetId, address, 9, here), nHeight);
            break;
        }
        default:
            break;
        }
    }
}

template <typename List>
std::vector<typename List::value_type::first_type> KeysOf(const List& list)
{
    std::vector<typename List::value_type::first_type> keys;
    for (const auto& item : list) keys.push_back(item.first);
    return keys;
}

/** The names as the name indexes key them. */
std::vector<std::pair<std::string, CNameIndexValue>> LowerNames(const std::vector<std::pair<std::string, CNameIndexValue>>& list)
{
    std::vector<std::pair<std::string, CNameIndexValue>> out;
    for (const auto& item : list) out.emplace_back(LowerCaseNameKey(item.first), item.second);
    return out;
}

/**
 * Writes the collected entries and the block's journal. All of it goes to the database in one
 * batch, so a crash leaves either none of the block's entries or all of them with their journal.
 */
bool WriteBlockIndexes(const CBlockIndex& index, const BlockIndexLists& lists, CValidationState& state) REQUIRES(g_chainLock)
{
    CBlockIndexDB& db = *g_pBlockIndexDB;
    CBlockIndexJournal journal;
    // Failures before the commit go through here. The held writes are dropped first, so that none
    // of them can end up in a later batch, and the error is then reported as fatal.
    const auto fail = [&](const char* what) {
        db.DropHeldWrites();
        return ReportFatalErrorToState(state, what);
    };
    db.HoldWrites();
    if (g_fTxIndexEnabled) {
        if (!db.WriteTxPositions(lists.txPositions)) return fail("Failed to write transaction index");
        for (const auto& item : lists.txPositions) journal.vTxPositions.push_back(item.first);
    }
    if (g_fAddressIndexEnabled) {
        if (!db.AddAddressIndexEntries(lists.address)) return fail("Failed to write address index");
        if (!db.UpdateAddressUnspentEntries(lists.addressUnspent)) return fail("Failed to write address unspent index");
    }
    if (g_fSpentIndexEnabled && !db.UpdateSpentOutputs(lists.spent)) return fail("Failed to write transaction index");
    if (g_fTimestampIndexEnabled) {
        if (!db.AddBlockTimestamp(CBlockTimestampKey(index.nTime, index.GetBlockHash()))) return fail("Failed to write timestamp index");
        journal.fTimestamp = true;
        journal.nTimestamp = index.nTime;
    }
    if (!lists.appInfo.empty() && !db.WriteAppInfoIndex(lists.appInfo)) return fail("Failed to write appId_appInfo index");
    if (!lists.appNames.empty() && !db.WriteAppNameIndex(lists.appNames)) return fail("Failed to write appName_appId index");
    if (!lists.auth.empty() && !db.UpdateAuthIndex(lists.auth)) return fail("Failed to update auth index");
    if (!lists.appTx.empty() && !db.WriteAppTxIndex(lists.appTx)) return fail("Failed to write appTx index");
    if (!lists.assetInfo.empty() && !db.WriteAssetInfoIndex(lists.assetInfo)) return fail("Failed to write assetId_assetInfo index");
    if (!lists.shortNames.empty() && !db.WriteShortNameIndex(lists.shortNames)) return fail("Failed to write shortName_assetId index");
    if (!lists.assetNames.empty() && !db.WriteAssetNameIndex(lists.assetNames)) return fail("Failed to write assetName_assetId index");
    if (!lists.putCandy.empty() && !db.WritePutCandyIndex(lists.putCandy)) return fail("Failed to write putcandy index");
    if (!lists.getCandy.empty() && !db.WriteGetCandyIndex(lists.getCandy)) return fail("Failed to write getCandy index");
    if (!lists.assetTx.empty() && !db.WriteAssetTxIndex(lists.assetTx)) return fail("Failed to write assetTx index");
    if (!lists.addIssue.empty() &&
        !db.WriteAddIssueAmounts(std::vector<std::pair<CAddIssueAmount_IndexKey, int64_t>>(lists.addIssue.begin(), lists.addIssue.end()))) {
        return fail("Failed to write addIssueAmount index");
    }

    journal.vAppInfo = KeysOf(lists.appInfo);
    // The lists carry names as they were issued, while the index is keyed by the lowered form, so
    // the journal has to hold that form to find the entries again.
    for (const auto& n : LowerNames(lists.appNames)) journal.vAppNames.push_back(n.first);
    journal.vAppTx = KeysOf(lists.appTx);
    journal.vAssetInfo = KeysOf(lists.assetInfo);
    for (const auto& n : LowerNames(lists.shortNames)) journal.vShortNames.push_back(n.first);
    for (const auto& n : LowerNames(lists.assetNames)) journal.vAssetNames.push_back(n.first);
    journal.vPutCandy = KeysOf(lists.putCandy);
    journal.vGetCandy = KeysOf(lists.getCandy);
    journal.vAssetTx = KeysOf(lists.assetTx);
    for (size_t n = 0; n < lists.auth.size(); n++) journal.vAuthPrior.emplace_back(lists.auth[n].first, lists.authPrior[n]);

    // Adds the block's claims to the stored total of each candy and keeps the old total for the
    // journal. With 30 stored and claims of 5 and 7 in the block, claim.second is 12, the prior is
    // 30 and 42 is written. Without a stored total the prior stays marked as absent and 12 is
    // written. Keys in claimed are unique, so no pass reads a total that an earlier pass has just
    // changed.
    for (const auto& claim : lists.claimed) {
        const CGetCandyCount_IndexKey key(claim.first.first, claim.first.second);
        CBlockIndexJournal::Prior<int64_t> prior;
        int64_t total = 0;
        if (db.HasGetCandyCountIndex(key)) {
            if (!db.ReadGetCandyCountIndex(key, total)) return fail("Failed to get getCandyCount index");
            if (!db.EraseGetCandyCountIndex(key)) return fail("Failed to erase getCandyCount index");
            prior.fPresent = true;
            prior.value = total;
        }
        total += claim.second;
        if (!db.WriteGetCandyCountIndex(key, total)) return fail("Failed to write getCandyCount index");
        journal.vCandyCountPrior.emplace_back(key, prior);
        LogPrintCategory("asset", "check-getcandy:leveldb_add_candy:%s,%s,currAmount:%d,totalAmount:%d\n", claim.first.first.ToString(),
                         claim.first.second.ToString(), claim.second, total);
    }

    int nNewLocalStart = g_nLocalStartSavePayeeHeight;
    // While the start height is still 0, the first block from g_nSaveMasternodePayeeHeight on that
    // has a payee sets it. A block without a payee writes 0 and leaves the choice to a later one.
    // The stored value from before goes to the journal, and the global itself changes only after
    // the commit.
    if (g_nLocalStartSavePayeeHeight == 0 && index.nHeight >= g_nSaveMasternodePayeeHeight) {
        int prior = 0;
        journal.fLocalPayeeStart = true;
        journal.localPayeeStartPrior.fPresent = db.ReadLocalStartSavePayeeHeight(prior);
        journal.localPayeeStartPrior.value = prior;
        nNewLocalStart = lists.payeeKey.empty() ? 0 : lists.payee.nHeight;
        if (!db.WriteLocalStartSavePayeeHeight(nNewLocalStart)) return fail("VPOS_Error:Failed to write local start save payee height");
    }

    CMasternodePayee_IndexValue payee = lists.payee;
    if (!lists.payeeKey.empty()) {
        journal.strPayee = lists.payeeKey;
        // A payee seen before keeps its count but takes this block's height and time: a stored
        // count of 3 becomes 4. A new payee starts with the count of 1 set in ConnectBlock.
        if (db.HasMasternodePayeeIndex(lists.payeeKey)) {
            CMasternodePayee_IndexValue stored;
            if (!db.ReadMasternodePayeeIndex(lists.payeeKey, stored)) {
                return fail("VPOS_Error:Failed to read masternode payee index when connect block");
            }
            if (!db.EraseMasternodePayeeIndex(lists.payeeKey)) {
                return fail("VPOS_Error:Failed to erase masternode payee index when connect block");
            }
            journal.payeePrior.fPresent = true;
            journal.payeePrior.value = stored;
            payee.nPayeeTimes = stored.nPayeeTimes + 1;
        }
        if (!db.WriteMasternodePayeeIndex(lists.payeeKey, payee)) {
            return fail("VPOS_Error:Failed to write masternode payee index when connect block");
        }
    }

    // A block that left nothing to undo gets no journal. The key holds the hash beside the height,
    // so two blocks at the same height do not overwrite each other's journal.
    if (!journal.IsEmpty() && !db.WriteBlockJournal(CBlockJournalKey(index.nHeight, index.GetBlockHash()), journal)) {
        return fail("Failed to write block journal");
    }
    // The commit is allowed to throw as well as to return false; both end in the same fatal error.
    // The globals below are set after it, so memory does not run ahead of the database.
    try {
        if (!db.CommitHeldWrites()) return ReportFatalErrorToState(state, "Failed to write block indexes");
    } catch (const std::exception&) {
        return ReportFatalErrorToState(state, "Failed to write block indexes");
    }

    if (journal.fLocalPayeeStart) {
        g_nLocalStartSavePayeeHeight = nNewLocalStart;
        LogPrintCategory(nullptr, "VPOS_Message:write local start save payee height:%d\n", nNewLocalStart);
    }
    if (!lists.payeeKey.empty()) {
        {
            // The inner scope releases the payee map's mutex before the log call.
            LockGuard<Mutex> lock(g_masternodePayeeMutex);
            g_mapMasternodePayee[lists.payeeKey] = payee;
        }
        LogPrintCategory(nullptr, "VPOS_Info:add masternode payee,strPubKeyCollateralAddress:%s,nHeight:%d,nPayeeTimes:%d,blockTime:%lld\n",
                         lists.payeeKey, payee.nHeight, payee.nPayeeTimes, static_cast<long long>(payee.blockTime));
    }
    return true;
}

// Answers false only for a block that lies on the chain of both the assumed-valid block and the
// best header and is buried deep enough under the latter. In doubt, as with an unknown
// assumed-valid hash or no best header, the scripts are run.
bool RunsScriptChecks(const CBlockIndex& index, const ConsensusParams& params) REQUIRES(g_chainLock)
{
    if (g_assumedValidBlockHash.IsNull()) return true;
    auto it = mapBlockIndex.find(g_assumedValidBlockHash);
    if (it == mapBlockIndex.end() || !pindexBestHeader) return true;
    if (it->second->GetAncestorAtHeight(index.nHeight) != &index) return true;
    if (pindexBestHeader->GetAncestorAtHeight(index.nHeight) != &index) return true;
    // Depth is measured differently in the two eras. Below the VPOS start height it is the
    // proof-equivalent time, and the best header's work must also reach the floor; from that
    // height on it is the plain difference in block time. A difference of exactly 1209600 still
    // runs the scripts, while 1209601 skips them.
    if (index.nHeight < g_nStartVPOSHeight) {
        if (pindexBestHeader->nChainWork < ArithFromUint256(params.nChainWorkFloor)) return true;
        return GetProofEquivalentTime(*pindexBestHeader, index, *pindexBestHeader, params) <= 1209600;
    }
    return GetBlockTimeDifference(*pindexBestHeader, index) <= 1209600;
}

} // namespace

// Makes lookups of the kind ConnectBlock needs for the next block and throws the answers away;
// what counts is the data they load. Takes the chain lock itself, does nothing without a tip, and
// leaves out a database or cache that is not set.
void WarmNextBlockReads()
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const CBlockIndex* tip = chainActive.Tip();
    if (!tip) return;
    const ConsensusParams& params = Params().GetConsensus();
    (void)IsSuperMajority(2, tip, params.nMajorityEnforceUpgrade, params.nMajorityWindowBlocks);
    // Tip height + 1 is the height from which ConnectBlock will roll back journals for the next
    // block.
    if (g_pBlockIndexDB) (void)g_pBlockIndexDB->HasBlockJournalFrom(tip->nHeight + 1);
    if (g_pChainStateCache) (void)g_pChainStateCache->HasCoins(uint256());
}

// Tells whether the block must not repeat the hash of a transaction that still has unspent
// outputs. An entry without a block hash cannot be matched with an exemption, so for it the rule
// starts out enforced.
bool IsOverwriteRuleEnforced(const CBlockIndex* pindex, const ConsensusParams& params)
{
    bool fEnforce = !pindex->pBlockHash;
    if (!fEnforce) {
        fEnforce = true;
        for (const auto& exempt : OVERWRITE_EXEMPT_BLOCKS) {
            if (pindex->nHeight == exempt.first && pindex->GetBlockHash() == exempt.second) fEnforce = false;
        }
    }
    // Past the BIP34 block the height in each coinbase keeps hashes from repeating, so the costly
    // lookup can stop. The hash is compared too, so a different chain of the same height stays
    // under the rule. The search starts at the parent: with nBip34Height at 100, block 100 has no
    // ancestor at 100 and is still checked, and block 101 is the first that can be let off.
    if (fEnforce && pindex->pprev) {
        const CBlockIndex* pBip34 = pindex->pprev->GetAncestorAtHeight(params.nBip34Height);
        if (pBip34 && pBip34->GetBlockHash() == params.hashBip34Block) fEnforce = false;
    }
    return fEnforce;
}

// Gives the amount the coinbase is measured against, fees included. The first fork block gets a
// fixed sum, and this test comes first so that the era's formula does not apply to it. The era
// follows from the block's own height, but the subsidy is computed from the parent's: at the VPOS
// start height the VPOS formula is given start - 1. Blocks other than the first fork block need a
// parent.
CAmount GetConnectBlockReward(const CBlock& block, const CBlockIndex& index, CAmount nFees, const ConsensusParams& params)
    REQUIRES(g_chainLock)
{
    const CBlockIndex* prev = index.pprev;
    if (IsForkFirstBlock(block)) return nFees + g_nForkBlockAmount;
    if (index.nHeight < g_nStartVPOSHeight) return nFees + CalcBlockSubsidy(int32_t(prev->nBits), prev->nHeight, params, false);
    return nFees + CalcVposBlockSubsidy(prev->nHeight, params, false);
}

// Stops a transaction from spending an asset output without creating any. The first asset input
// settles the answer, so the inputs after it are not looked at here; HasAllInputs covers them in
// ConnectBlock. A transaction without asset inputs passes when its coins are available, whatever
// its outputs are.
bool CheckAssetTxInputAndOutput(const CTransaction& tx, CValidationState& state, const CCoinsViewCache& view)
{
    if (tx.IsCoinbaseTx()) return true;
    bool fAssetOut = false;
    for (const CTxOut& out : tx.vout) fAssetOut |= IsAssetTxOut(out);
    for (const CTxIn& in : tx.vin) {
        const CCoinsEntry* coins = view.PeekCoins(in.prevout.hash);
        if (!coins || !coins->IsAvailable(in.prevout.n)) {
            return state.SetInvalid(0, REJECT_REPEATED, std::string("3-bad-txns-inputs-spent"));
        }
        if (IsAssetTxOut(coins->vout[in.prevout.n])) {
            if (fAssetOut) return true;
            return state.SetInvalid(50, REJECT_INVALID_DATA, std::string("bad tx"));
        }
    }
    return true;
}

// The bounds are the last height and time at which the transaction is still locked, hence the
// strict comparisons: a height bound of 109 lets it into block 110 but not into block 109. Time is
// taken from the parent's median time, not from the block's own timestamp, so the block must have
// a parent.
bool AreSequenceLocksMet(const CTransaction& tx, int flags, std::vector<int32_t>& vPrevHeights, const CBlockIndex& block)
{
    const std::pair<int32_t, int64_t> bounds = ComputeSequenceLockBounds(tx, flags, vPrevHeights, block);
    CONSENSUS_ASSERT(block.pprev);
    return bounds.first < block.nHeight && bounds.second < block.pprev->ComputeMedianTime();
}

// With fCheckOnly the transactions are still applied to the view; left out are the journal
// rollback, the application and forbidden-input checks, the disk writes, the new best block and
// the notifications. A failure can also leave the view half changed. The caller must therefore
// pass a view it can throw away in both cases.
bool ConnectBlock(const CBlock& block, CValidationState& state, CBlockIndex* pindex, CCoinsViewCache& view, bool fCheckOnly)
{
    const CChainParams& chainParams = Params();
    const ConsensusParams& params = chainParams.GetConsensus();
    const int64_t t0 = GetClockMicroseconds();
    if (!CheckBlock(block, pindex->nHeight, state, !fCheckOnly, !fCheckOnly)) return false;

    const uint256 hashPrevBlock = pindex->pprev ? pindex->pprev->GetBlockHash() : uint256();
    // The coins must describe the state right after the parent, or inputs would wrongly look
    // missing or unspent. For a block without a parent the expected hash is null.
    CONSENSUS_ASSERT(hashPrevBlock == view.GetBestBlock());

    // The genesis transactions are not applied, so their outputs never enter the coins here, and
    // neither undo data nor index entries are made for them.
    if (block.GetHash() == params.hashGenesisBlock) {
        if (!fCheckOnly) view.SetBestBlock(pindex->GetBlockHash());
        return true;
    }

    // Index entries above this height belong to blocks whose coins never reached the chain
    // state; they go before this block's own entries are collected against the stored ones.
    if (!fCheckOnly && !RollBackJournalsFrom(pindex->nHeight, state)) return false;

    const bool fRunScriptChecks = RunsScriptChecks(*pindex, params);
    const int64_t t1 = GetClockMicroseconds();
    nTimeSanity += t1 - t0;
    LogPrintCategory("bench", "    - Sanity checks: %.2fms [%.2fs]\n", (t1 - t0) * 0.001, nTimeSanity * 0.000001);

    if (IsOverwriteRuleEnforced(pindex, params)) {
        for (const CTransaction& tx : block.vtx) {
            const CCoinsEntry* coins = view.PeekCoins(tx.GetHash());
            // A record whose outputs are all spent may be replaced, as nothing is lost with it.
            // Replacing one with unspent outputs would destroy those coins.
            if (coins && !coins->IsFullySpent()) {
                LogError("ConnectBlock(): tried to overwrite transaction");
                return state.SetInvalid(100, REJECT_INVALID_DATA, std::string("bad-txns-BIP30"));
            }
        }
    }

    // The block's time decides both whether scripts are verified with P2SH and, through fP2SH,
    // whether the sigops of redeem scripts count towards the limit.
    unsigned int flags = pindex->GetBlockTime() >= 1333238400 ? SCRIPT_VERIFY_P2SH : 0;
    const bool fP2SH = (flags & SCRIPT_VERIFY_P2SH) != 0;
    // This rule and the next need both the block's own version and a majority among the blocks
    // before it. Counting from the parent keeps a block from helping to switch on the rules it is
    // judged by.
    if (block.nVersion >= 3 && IsSuperMajority(3, pindex->pprev, params.nMajorityEnforceUpgrade, params.nMajorityWindowBlocks)) {
        flags |= SCRIPT_VERIFY_DER_SIGNATURES;
    }
    if (block.nVersion >= 4 && IsSuperMajority(4, pindex->pprev, params.nMajorityEnforceUpgrade, params.nMajorityWindowBlocks)) {
        flags |= SCRIPT_VERIFY_LOCK_TIME;
    }
    // One deployment switches two things that belong together: the sequence check inside scripts,
    // and the relative locks on inputs that AreSequenceLocksMet tests.
    int nLockFlags = 0;
    if (GetVersionBitsState(pindex->pprev, params, DEPLOYMENT_CSV, g_deploymentStateCache) == THRESHOLD_ACTIVE) {
        flags |= SCRIPT_VERIFY_SEQUENCE;
        nLockFlags = LOCKTIME_VERIFY_SEQUENCE;
    }
    const unsigned int nMaxSigOps =
        GetVersionBitsState(pindex->pprev, params, DEPLOYMENT_ZOM0001, g_deploymentStateCache) == THRESHOLD_ACTIVE
            ? MAX_BLOCK_SIGOPS_LARGE
            : MAX_BLOCK_SIGOPS_LEGACY;

    const int64_t t2 = GetClockMicroseconds();
    nTimeForks += t2 - t1;
    LogPrintCategory("bench", "    - Fork checks: %.2fms [%.2fs]\n", (t2 - t1) * 0.001, nTimeForks * 0.000001);

    std::unique_ptr<ScriptCheckQueueControl<InputScriptCheck>> control;
    // Creating the control aborts the process if the shared queue is not quiet, so the previous
    // round must have been collected. It stays null when scripts are skipped or there are no
    // worker threads, which is why the uses below test it.
    if (fRunScriptChecks && g_nScriptCheckThreadCount != 0) control.reset(new ScriptCheckQueueControl<InputScriptCheck>(&g_scriptVerifyQueue));
    // A failure after the queue got checks still waits for them: they read the view.
    const auto failQueued = [&](bool ret) {
        if (control) (void)control->Wait();
        return ret;
    };

    CBlockUndoData blockundo;
    // The coinbase spends no coins and gets no undo entry, so the entry for vtx[i] is vTxUndo[i -
    // 1]. The subtraction needs a block with at least one transaction; for an empty one it would
    // wrap around.
    blockundo.vTxUndo.reserve(block.vtx.size() - 1);
    BlockIndexLists lists;
    lists.txPositions.reserve(block.vtx.size());
    const bool fHaveData = (pindex->nStatus & BLOCK_HAVE_DATA) != 0;
    // Offsets start after the transaction count and grow by each transaction's size on disk. With
    // 300 transactions the count takes 3 bytes, so the first offset is 3, and a first transaction
    // of 200 bytes puts the second at 203. A block whose data is not on disk gets file -1.
    CTxDiskPosition pos(fHaveData ? pindex->nFile : -1, fHaveData ? pindex->nBlockDataPos : 0,
                        GetCompactSizeLength(block.vtx.size()));
    CAmount nFees = 0;
    unsigned int nInputs = 0;
    unsigned int nSigOps = 0;
    // One copy serves the whole block, so installing other hooks meanwhile cannot mix two sets of
    // checks.
    const CConnectBlockHooks hooks = g_connectBlockHooks.Get();
    const AppTransactionCheck& appCheck = hooks.appTransaction;

    // Each transaction is applied before the next is checked. It can therefore spend an output
    // made earlier in the block but not one made later, and a second spend of the same output
    // finds it gone.
    for (size_t i = 0; i < block.vtx.size(); i++) {
        const CTransaction& tx = block.vtx[i];
        if (!CheckAssetTxInputAndOutput(tx, state, view)) {
            LogError("ConnectBlock(): CheckAssetTxInputAndOutput on %s failed with %s", tx.GetHash().ToString(), FormatValidationState(state));
            return failQueued(false);
        }
        // checkClaims lives as long as the block's lists, so the check can take into account what
        // earlier transactions of the block have claimed.
        if (!fCheckOnly && appCheck && !appCheck(tx, state, view, lists.checkClaims, false)) {
            LogError("ConnectBlock(): CheckAppTransaction on %s failed with %s", tx.GetHash().ToString(), FormatValidationState(state));
            return failQueued(false);
        }
        nInputs += tx.vin.size();
        // The count runs over the whole block and is tested after each addition, which ends the
        // work on an oversized block early. The P2SH part is added further down because it has to
        // look up the spent outputs.
        nSigOps += CountLegacySigOps(tx);
        if (nSigOps > nMaxSigOps) {
            LogError("ConnectBlock(): too many sigops");
            return failQueued(state.SetInvalid(100, REJECT_INVALID_DATA, std::string("bad-blk-sigops")));
        }
        if (!tx.IsCoinbaseTx()) {
            if (!view.HasAllInputs(tx)) {
                LogError("ConnectBlock(): inputs missing/spent");
                return failQueued(state.SetInvalid(100, REJECT_INVALID_DATA, std::string("bad-txns-inputs-missingorspent")));
            }
            std::vector<int32_t> vPrevHeights(tx.vin.size());
            // HasAllInputs has just succeeded, so the records exist and PeekCoins can be
            // dereferenced without a test.
            for (size_t j = 0; j < tx.vin.size(); j++) vPrevHeights[j] = view.PeekCoins(tx.vin[j].prevout.hash)->nTxHeight;
            // The forbidden-input check gets its own copy, so the sequence locks below still see
            // the real heights whatever it does to the vector.
            std::vector<int32_t> vForbidHeights = vPrevHeights;
            if (!fCheckOnly && g_nForbidStartHeight <= g_nChainHeight.load() && ContainsForbiddenInput(vForbidHeights)) {
                LogError("%s: contain forbidden transaction(%s) txin", "ConnectBlock", tx.GetHash().ToString());
                return failQueued(state.SetInvalid(100, REJECT_INVALID_DATA, std::string("bad-txns-forbid")));
            }
            if (!AreSequenceLocksMet(tx, nLockFlags, vPrevHeights, *pindex)) {
                LogError("%s: contains a non-BIP68-final transaction", "ConnectBlock");
                return failQueued(state.SetInvalid(100, REJECT_INVALID_DATA, std::string("bad-txns-nonfinal")));
            }
            CollectInputs(tx, uint32_t(i), pindex->nHeight, view, lists);
            if (fP2SH) {
                nSigOps += CountP2SHSigOps(tx, view);
                if (nSigOps > nMaxSigOps) {
                    LogError("ConnectBlock(): too many sigops");
                    return failQueued(state.SetInvalid(100, REJECT_INVALID_DATA, std::string("bad-blk-sigops")));
                }
            }
            // Like the collecting calls, this needs the input coins and has to come before the
            // transaction is applied.
            nFees += view.SumInputValues(tx, false) - tx.GetValueOut(false);
            std::vector<InputScriptCheck> vChecks;
            // With worker threads the script checks are gathered in vChecks and run by the queue;
            // without them null is passed and they run inside the call. When scripts are skipped
            // there is no control and vChecks is simply dropped. Success here does not yet mean
            // that queued scripts passed: that is known only after the Wait below.
            if (!CheckInputs(tx, state, view, pindex->nHeight, fRunScriptChecks, flags, fCheckOnly,
                             g_nScriptCheckThreadCount != 0 ? &vChecks : nullptr)) {
                LogError("ConnectBlock(): CheckInputs on %s failed with %s", tx.GetHash().ToString(), FormatValidationState(state));
                return failQueued(false);
            }
            if (control) control->Add(vChecks);
        }
        CollectOutputs(tx, uint32_t(i), pindex->nHeight, lists);
        CollectPayloads(tx, uint32_t(i), *pindex, view, lists);
        if (tx.IsCoinbaseTx()) {
            CTransactionUndo unused;
            ApplyTransactionToCoins(tx, state, view, unused, pindex->nHeight);
        } else {
            blockundo.vTxUndo.emplace_back();
            ApplyTransactionToCoins(tx, state, view, blockundo.vTxUndo.back(), pindex->nHeight);
        }
        lists.txPositions.emplace_back(tx.GetHash(), pos);
        pos.nTxOffset += uint32_t(GetSerializeSize(tx, SER_DISK, NODE_CLIENT_VERSION));
    }

    const int64_t t3 = GetClockMicroseconds();
    nTimeConnect += t3 - t2;
    const double nTx = double(block.vtx.size());
    LogPrintCategory("bench", "      - Connect %u transactions: %.2fms (%.3fms/tx, %.3fms/txin) [%.2fs]\n", unsigned(block.vtx.size()),
                     (t3 - t2) * 0.001, (t3 - t2) * 0.001 / nTx, nInputs <= 1 ? 0 : (t3 - t2) * 0.001 / (nInputs - 1),
                     nTimeConnect * 0.000001);

    // Can only be computed now that the loop has added up the fees of the whole block.
    const CAmount nReward = GetConnectBlockReward(block, *pindex, nFees, params);
    const BlockValueCheck& valueCheck = hooks.blockValue;
    std::string strError;
    bool fValueOk = true;
    if (valueCheck) {
        fValueOk = valueCheck(block, pindex->nHeight, nReward, strError);
    } else if (block.vtx[0].GetValueOut(false) > nReward) {
        // Until the payment code installs its check (superblocks may then pay more), the coinbase
        // may take the reward and no more: a neutral hook must not let a block mint coins.
        strError = FormatToString("coinbase pays too much at height %d (actual=%d vs limit=%d)", pindex->nHeight,
                                  block.vtx[0].GetValueOut(false), nReward);
        fValueOk = false;
    }
    if (!fValueOk) {
        LogError("ConnectBlock(VESK): %s", strError);
        return failQueued(state.SetInvalid(0, REJECT_INVALID_DATA, std::string("bad-cb-amount")));
    }
    const BlockPayeeCheck& payeeCheck = hooks.blockPayee;
    if (payeeCheck && !payeeCheck(block.vtx[0], pindex->nHeight, nReward)) {
        // emplace leaves an existing entry alone, so a block refused again keeps the time of its
        // first rejection.
        g_mapLockConflictBlocks.emplace(block.GetHash(), GetTime());
        LogError("ConnectBlock(VESK): couldn't find masternode or superblock payments");
        return failQueued(state.SetInvalid(0, REJECT_INVALID_DATA, std::string("bad-cb-payee")));
    }
    const CTransaction& coinbase = block.vtx[0];
    // A missing payee is no error at this point, since refusing the block is up to payeeCheck
    // above. payeeKey then stays empty and no payee entry is written; a warning is logged when the
    // second output differs from the masternode payment amount.
    if (coinbase.vout.size() > 1 && pindex->nHeight >= g_nSaveMasternodePayeeHeight) {
        if (GetCoinbasePayeeKey(coinbase, pindex->nHeight, lists.payeeKey)) {
            lists.payee = CMasternodePayee_IndexValue(pindex->nHeight, pindex->GetBlockTime(), 1);
        } else if (GetMasternodePaymentAmount(pindex->nHeight, coinbase.GetValueOut(false)) != coinbase.vout[1].nValue) {
            LogPrintCategory(nullptr, "VPOS_Warning:curr height(%d) no masternode payee,this block may be super block,tx:%s\n",
                             pindex->nHeight, coinbase.ToString());
        }
    }

    // The queue's verdict is collected before any of this block's data is written, so a failed
    // script leaves no undo data, index entries or best block behind. It also has to come before
    // the check-only return, whose answer would otherwise ignore the queued scripts. Resetting the
    // control ends this round's hold on the queue.
    if (control && !control->Wait()) {
        control.reset();
        return state.SetInvalid(100, 0, std::string());
    }
    control.reset();
    const int64_t t4 = GetClockMicroseconds();
    nTimeVerify += t4 - t2;
    LogPrintCategory("bench", "    - Verify %u txins: %.2fms (%.3fms/txin) [%.2fs]\n", nInputs - 1, (t4 - t2) * 0.001,
                     nInputs <= 1 ? 0 : (t4 - t2) * 0.001 / (nInputs - 1), nTimeVerify * 0.000001);

    if (fCheckOnly) return true;

    // A block connected again after a disconnect can already have both its undo data and this
    // validity, and then nothing is rewritten. If only the validity is lacking, the existing undo
    // data is kept.
    if (GetUndoDataPosition(*pindex).IsNull() || !pindex->IsValidUpTo(BLOCK_VALID_SCRIPTS_CHECKED)) {
        if (GetUndoDataPosition(*pindex).IsNull()) {
            CBlockDiskPosition undoPos;
            if (!FindUndoPos(state, pindex->nFile, undoPos,
                             unsigned(GetBlockUndoSerializeSize(blockundo, SER_DISK, NODE_CLIENT_VERSION) + 40))) {
                return LogError("ConnectBlock(): FindUndoPos failed");
            }
            if (!UndoWriteToDisk(blockundo, undoPos, hashPrevBlock, chainParams.MessageStart())) {
                return ReportFatalErrorToState(state, "Failed to write undo data");
            }
            // Entered only after the write has succeeded, so the entry does not point at undo data
            // that is not there.
            pindex->nUndoDataPos = undoPos.nPos;
            pindex->nStatus |= BLOCK_HAVE_UNDO_DATA;
        }
        pindex->RaiseValidityTo(BLOCK_VALID_SCRIPTS_CHECKED);
        // Queues the entry for the next write of the block index; otherwise the new position and
        // status would exist in memory only.
        setBlockIndexToWrite.insert(pindex);
    }

    // At this point the block's coins are still only in the view. If the node stops before they
    // are stored, the journal written here is what lets RollBackJournalsFrom remove the entries
    // when a block at this height is connected later.
    if (g_pBlockIndexDB && !WriteBlockIndexes(*pindex, lists, state)) return false;

    const ChangeInfoQueue& changeQueue = hooks.changeInfoQueue;
    if (changeQueue && pindex->nHeight >= g_nForkHeight) {
        // Passes the reward without fees: a subsidy of 50 and fees of 3 make nReward 53, and 50 is
        // handed over. The balances go along as net changes per address.
        if (!changeQueue(*pindex, nReward - nFees, !lists.putCandy.empty(), lists.balance)) {
            return ReportFatalErrorToState(state, "Failed to write change info");
        }
    }

    // Set after the writes that can fail, so a view that names this block as its best has had them
    // done. The parent assertion for the next block relies on this value.
    view.SetBestBlock(pindex->GetBlockHash());

    const MasternodeSyncQuery& syncQuery = hooks.masternodeSyncPastWaiting;
    // The hook is asked only when the block issued an asset; without a hook no notice is sent.
    if (!lists.assetInfo.empty() && syncQuery && syncQuery()) {
        std::vector<uint256> ids;
        for (const auto& item : lists.assetInfo) ids.push_back(item.first);
        g_clientNotifier.AssetsFoundInBlock(ids);
    }
    const int64_t t5 = GetClockMicroseconds();
    nTimeIndex += t5 - t4;
    LogPrintCategory("bench", "    - Index writing: %.2fms [%.2fs]\n", (t5 - t4) * 0.001, nTimeIndex * 0.000001);

    // Announces the coinbase of the block before, then remembers this one for the next call. In
    // the reverse order the block would announce its own.
    GetValidationSignals().TransactionUpdated(g_hashPrevBestCoinbase);
    g_hashPrevBestCoinbase = block.vtx[0].GetHash();

    const int64_t t6 = GetClockMicroseconds();
    nTimeCallbacks += t6 - t5;
    LogPrintCategory("bench", "    - Callbacks: %.2fms [%.2fs]\n", (t6 - t5) * 0.001, nTimeCallbacks * 0.000001);
    // Blocks from files are logged by the once-a-second progress line instead.
    if (!g_fImportingAndConnecting && !g_fReindexing) LogPrintCategory(nullptr, "VPOS_Message:connect new block:%d\n", pindex->nHeight);
    return true;
}
