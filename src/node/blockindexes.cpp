/*
 * Restores the masternode payee records at start-up, derives index keys from scripts and
 * coinbases, and takes back the index entries of disconnected blocks. A block's journal lists the
 * keys it wrote and the values it replaced; rolling back erases the former, restores the latter
 * and then brings the in-memory payee state into line. Several blocks are rolled back from the
 * highest down inside one held batch, so their writes are committed together. The payee map has
 * its own mutex, while the local start height is guarded by the chain lock.
 */
#include <node/blockindexes.h>

#include <consensus/forkconsensus.h>
#include <consensus/subsidy.h>
#include <consensus/validation.h>
#include <key/base58.h>
#include <key/pubkey.h>
#include <primitives/script.h>
#include <script/standard.h>
#include <util/logging.h>

#include <variant>

Mutex g_masternodePayeeMutex;
std::map<std::string, CMasternodePayee_IndexValue> g_mapMasternodePayee;
int g_nLocalStartSavePayeeHeight = 0;

void LoadMasternodePayeeState(const CBlockIndexDB& db)
{
    // Reading into a local map keeps the mutex free during the database scan, and a throw on a
    // damaged record leaves the present map untouched.
    std::map<std::string, CMasternodePayee_IndexValue> payees;
    (void)db.ReadAllMasternodePayeeIndex(payees);
    int nLocalStart = 0;
    if (!db.ReadLocalStartSavePayeeHeight(nLocalStart)) nLocalStart = 0;
    // Counted before the swap, after which the local map holds the old contents.
    const size_t nCount = payees.size();
    {
        LockGuard<Mutex> lock(g_masternodePayeeMutex);
        g_mapMasternodePayee.swap(payees);
    }
    g_nLocalStartSavePayeeHeight = nLocalStart;
    LogPrintCategory(nullptr, "VPOS_Message:loaded masternode payees:%u,local start save payee height:%d\n", nCount, nLocalStart);
}

uint32_t GetIndexAddress(const CScript& script, blob160& hash)
{
    if (script.IsPayToScriptHash()) {
        // Skips the hash opcode and the push length; the 20 hash bytes are at offsets 2 to 21.
        std::copy(script.begin() + 2, script.begin() + 22, hash.begin());
        return 2;
    }
    if (script.IsPayToKeyHash()) {
        // Two opcodes and the push length come first here, so the hash starts at offset 3.
        std::copy(script.begin() + 3, script.begin() + 23, hash.begin());
        return 1;
    }
    if (script.IsPayToPubKey()) {
        // Drops the leading push byte and the closing opcode and hashes the bare key. The result
        // has type 1, so payments to a key and to its hash are indexed under one address.
        hash = Hash160OfBytes(script.data() + 1, script.data() + script.size() - 1);
        return 1;
    }
    // Cleared so that the caller does not go on with a hash from an earlier script.
    hash = blob160();
    return 0;
}

bool GetCoinbasePayeeKey(const CTransaction& coinbase, int nHeight, std::string& key)
{
    // Emptied first, so every false return leaves an empty key.
    key.clear();
    if (coinbase.vout.size() < 2 || nHeight < g_nSaveMasternodePayeeHeight) return false;
    // The amount identifies the payee output: it must equal the share worked out from the
    // coinbase's total, to the last unit.
    if (GetMasternodePaymentAmount(nHeight, coinbase.GetValueOut(false)) != coinbase.vout[1].nValue) return false;
    CTxDestination dest;
    if (!ExtractScriptDestination(coinbase.vout[1].scriptPubKey, dest)) return false;
    // Other destination kinds, such as a script hash, give no payee key.
    const CKeyID* keyId = std::get_if<CKeyID>(&dest);
    if (!keyId) return false;
    key = keyId->ToString();
    return true;
}

bool RollBackBlockJournal(const CBlockJournalKey& key, const CBlockIndexJournal& journal, CValidationState& state)
{
    // Dereferenced without a test, so the database must be open; RollBackJournalsFrom checks that
    // before calling.
    CBlockIndexDB& db = *g_pBlockIndexDB;
    const auto fail = [&](const char* what) { return ReportFatalErrorToState(state, what); };

    if (!journal.vTxPositions.empty() && !db.EraseTxPositions(journal.vTxPositions)) return fail("Failed to delete transaction index");
    if (journal.fTimestamp && !db.EraseBlockTimestamp(CBlockTimestampKey(journal.nTimestamp, key.blockHash))) {
        return fail("Failed to delete timestamp index");
    }
    // The erase calls take key and value pairs, but the journal kept just the keys, so a
    // placeholder value is paired with each.
    const auto keyed = [](const auto& keys) {
        std::vector<std::pair<std::decay_t<decltype(keys[0])>, int>> list;
        for (const auto& k : keys) list.emplace_back(k, 0);
        return list;
    };
    std::vector<std::pair<uint256, CAppId_AppInfo_IndexValue>> appInfo;
    for (const uint256& id : journal.vAppInfo) appInfo.emplace_back(id, CAppId_AppInfo_IndexValue());
    std::vector<std::pair<uint256, CAssetId_AssetInfo_IndexValue>> assetInfo;
    for (const uint256& id : journal.vAssetInfo) assetInfo.emplace_back(id, CAssetId_AssetInfo_IndexValue());
    const auto names = [](const std::vector<std::string>& list) {
        std::vector<std::pair<std::string, CNameIndexValue>> out;
        for (const std::string& n : list) out.emplace_back(n, CNameIndexValue());
        return out;
    };
    std::vector<std::pair<CPutCandy_IndexKey, CPutCandy_IndexValue>> putCandy;
    for (const auto& k : journal.vPutCandy) putCandy.emplace_back(k, CPutCandy_IndexValue());
    std::vector<std::pair<CGetCandy_IndexKey, CGetCandy_IndexValue>> getCandy;
    for (const auto& k : journal.vGetCandy) getCandy.emplace_back(k, CGetCandy_IndexValue());

    if (!appInfo.empty() && !db.EraseAppInfoIndex(appInfo)) return fail("Failed to delete appId_appInfo index");
    if (!journal.vAppNames.empty() && !db.EraseAppNameIndex(names(journal.vAppNames))) return fail("Failed to delete appName_appId index");
    if (!journal.vAppTx.empty() && !db.EraseAppTxIndex(keyed(journal.vAppTx))) return fail("Failed to delete appTx index");
    if (!assetInfo.empty() && !db.EraseAssetInfoIndex(assetInfo)) return fail("Failed to delete assetId_assetInfo index");
    if (!journal.vShortNames.empty() && !db.EraseShortNameIndex(names(journal.vShortNames))) {
        return fail("Failed to delete shortName_assetId index");
    }
    if (!journal.vAssetNames.empty() && !db.EraseAssetNameIndex(names(journal.vAssetNames))) {
        return fail("Failed to delete assetName_assetId index");
    }
    if (!putCandy.empty() && !db.ErasePutCandyIndex(putCandy)) return fail("Failed to delete putcandy index");
    if (!getCandy.empty() && !db.EraseGetCandyIndex(getCandy)) return fail("Failed to delete getCandy index");
    if (!journal.vAssetTx.empty() && !db.EraseAssetTxIndex(keyed(journal.vAssetTx))) return fail("Failed to delete assetTx index");

    // Replaced values go back newest first, so a key written twice ends at its value before the block.
    std::vector<std::pair<CAuth_IndexKey, int>> auth;
    // If a block changed a key from 0 to 3 and then to 5, the journal holds 0 and 3; written back
    // in reverse, 3 goes first and 0 remains.
    for (auto it = journal.vAuthPrior.rbegin(); it != journal.vAuthPrior.rend(); ++it) auth.emplace_back(it->first, it->second);
    if (!auth.empty() && !db.UpdateAuthIndex(auth)) return fail("Failed to update auth index");

    for (auto it = journal.vCandyCountPrior.rbegin(); it != journal.vCandyCountPrior.rend(); ++it) {
        // Erasing comes first in each case, so a key that did not exist before the block ends up
        // absent.
        if (!db.EraseGetCandyCountIndex(it->first)) return fail("Failed to erase getCandyCount index");
        if (it->second.fPresent && !db.WriteGetCandyCountIndex(it->first, it->second.value)) {
            return fail("Failed to write getCandyCount index");
        }
    }

    // An empty payee text means the block recorded no payee, and the record is left alone.
    if (!journal.strPayee.empty()) {
        if (!db.EraseMasternodePayeeIndex(journal.strPayee)) {
            return fail("VPOS_Error:Failed to erase masternode payee index when disconnect block");
        }
        if (journal.payeePrior.fPresent && !db.WriteMasternodePayeeIndex(journal.strPayee, journal.payeePrior.value)) {
            return fail("VPOS_Error:Failed to write masternode payee index when disconnect block");
        }
    }
    // Set when this block recorded the start height; the earlier height returns, or the record
    // goes if there was none.
    if (journal.fLocalPayeeStart) {
        const bool ok = journal.localPayeeStartPrior.fPresent ? db.WriteLocalStartSavePayeeHeight(journal.localPayeeStartPrior.value)
                                                              : db.EraseLocalStartSavePayeeHeight();
        if (!ok) return fail("VPOS_Error:Failed to write local start save payee height");
    }
    // Comes after all other writes: a failure above returns before the journal is given up.
    if (!db.EraseBlockJournal(key)) return fail("Failed to delete block journal");

    // The in-memory copies follow the database once the writes are queued; a failed commit ends the node.
    if (journal.fLocalPayeeStart) g_nLocalStartSavePayeeHeight = journal.localPayeeStartPrior.fPresent ? journal.localPayeeStartPrior.value : 0;
    if (!journal.strPayee.empty()) {
        LockGuard<Mutex> lock(g_masternodePayeeMutex);
        if (journal.payeePrior.fPresent) {
            g_mapMasternodePayee[journal.strPayee] = journal.payeePrior.value;
        } else {
            // The payee was first paid by this block: it keeps an entry with no payments, as the
            // producer selection expects of a payee it has seen.
            CMasternodePayee_IndexValue& entry = g_mapMasternodePayee[journal.strPayee];
            // The lookup creates a missing entry. Just the payment count is reset; the other
            // fields keep what they held.
            entry.nPayeeTimes = 0;
        }
        const CMasternodePayee_IndexValue& now = g_mapMasternodePayee[journal.strPayee];
        LogPrintCategory("masternode", "remove masternode payee:strPubKeyCollateralAddress:%s,nHeight:%d,nPayeeTimes:%d,blockTime:%lld\n",
                         journal.strPayee, now.nHeight, now.nPayeeTimes, static_cast<long long>(now.blockTime));
    }
    return true;
}

bool RollBackJournalsFrom(int nHeight, CValidationState& state)
{
    if (!g_pBlockIndexDB) return true;
    std::vector<CBlockJournalKey> keys;
    // Collects the keys before anything changes, because each rollback erases the journal it
    // worked from.
    g_pBlockIndexDB->ReadBlockJournalKeysFrom(nHeight, keys);
    if (keys.empty()) return true;
    // A resumed rebuild meets tens of thousands at once: a line each would push every earlier
    // line out of the log.
    LogPrintCategory(nullptr,
                     "Taking back the index entries of %u blocks at height %d and above, which the chain state does "
                     "not hold\n",
                     static_cast<unsigned int>(keys.size()), nHeight);
    // From here the writes gather in the held batch, so each path out must either commit or drop
    // it.
    g_pBlockIndexDB->HoldWrites();
    // A journal's earlier values describe the state just below its own block. If blocks 100 and
    // 101 both changed a key, the journal of 101 holds the value written by 100, so 101 must go
    // back first.
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        CBlockIndexJournal journal;
        if (!g_pBlockIndexDB->ReadBlockJournal(*it, journal)) continue;
        LogPrintCategory("reindex", "Taking back the index entries of block %s at height %d\n", it->blockHash.ToString(),
                         it->nHeight);
        if (!RollBackBlockJournal(*it, journal, state)) {
            // Discards the writes of the journals already handled too, so the database does not
            // keep a partial rollback.
            g_pBlockIndexDB->DropHeldWrites();
            return false;
        }
    }
    try {
        // The commit can report failure by its result or by an exception; both end in the same
        // fatal error.
        if (!g_pBlockIndexDB->CommitHeldWrites()) return ReportFatalErrorToState(state, "Failed to write block journal");
    } catch (const std::exception&) {
        return ReportFatalErrorToState(state, "Failed to write block journal");
    }
    return true;
}
