/*
 * Turns a wallet transaction into the rows that stand for it in a transaction list, and later
 * works out the status of each row. decomposeTransaction has decomposeRows choose one of several
 * shapes from the wallet's net gain and from who owns the inputs and outputs, then gives each new
 * row its sort key. The Decomposition helper carries the shared inputs of one run and adds assets
 * to the caller's two lists as it meets them. Building rows needs the chain lock and the wallet's
 * lock; TryWalletLocks and ReleaseWalletLocks take and drop these, with the zaplock lock between
 * them, without waiting. Status is separate: statusUpdateNeeded compares the values that
 * updateStatus stored last, so the rows need not be rebuilt for a new block.
 */
#include <qt/models/transactionrecord.h>

#include <app/codec.h>
#include <appchain/appregistry.h>
#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <key/base58.h>
#include <node/txverify.h>
#include <script/ismine.h>
#include <script/standard.h>
#include <storage/forkrecords.h>
#include <util/timedata.h>
#include <wallet/coincontrol.h>
#include <wallet/wallet.h>
#include <zaplock/zaplock.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>

namespace {

// Unconfirmed rows sort after every block.
constexpr int NOT_IN_INDEX_HEIGHT = 2147483647;
constexpr int64_t OFFLINE_AFTER_SECONDS = 120;

// Looks up with find, so a missing key gives an empty string and adds no entry to the map.
std::string ValueOf(const std::map<std::string, std::string>& values, const char* key)
{
    const auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
}

// On failure the text is left as it was. Callers count on that when they pass a row's address
// directly and then fill in a fallback.
bool DestinationText(const CTxOut& out, std::string& text)
{
    CTxDestination dest;
    if (!ExtractScriptDestination(out.scriptPubKey, dest)) return false;
    text = CBase58Address(dest).ToString();
    return true;
}

/** What one decomposition shares between its steps. */
struct Decomposition {
    // The references belong to the caller, so a Decomposition must not outlive the call that built
    // it. It is filled by position in decomposeRows, so the order of these fields has to match the
    // initializer there.
    const CWallet& wallet;
    const CWalletTx& wtx;
    QList<AssetsDisplayInfo>& assets;
    std::vector<CAssetData>& issuedAssets;
    std::map<std::string, std::string> values;
    int64_t nTime;

    // The row starts without an output number. The caller sets idx, which the sort key reads
    // afterwards.
    TransactionRecord NewRow() const { return TransactionRecord(wtx.GetHash(), nTime, wtx.tx.nVersion); }

    // An output of a forbidden transaction counts as sealed only while it is unspent; once spent,
    // its row is no longer marked.
    bool Sealed(unsigned int i) const REQUIRES(g_chainLock)
    {
        // The decomposition's caller holds it (see its declaration); the analysis cannot follow the reference.
        wallet.cs_wallet.AssertHeld();
        return wtx.IsForbidden() && !wallet.IsOutputSpent(wtx.GetHash(), i);
    }

    // Names are unique in the list and the first entry wins. A later transaction with the same
    // asset changes neither the unit nor the main chain flag.
    void AddDisplayedAsset(const CAssetData& asset) REQUIRES(g_chainLock)
    {
        const QString name = QString::fromStdString(asset.assetName);
        for (const AssetsDisplayInfo& info : assets) {
            if (info.strAssetName == name) return;
        }
        AssetsDisplayInfo info;
        info.strAssetName = name;
        info.strAssetUnit = QString::fromStdString(asset.assetUnit);
        // A snapshot taken when the asset is first added: true only if the transaction has at
        // least one confirmation at that moment.
        info.bInMainChain = wtx.ChainDepth(true) > 0;
        assets.append(info);
    }

    // Keeps the first issue seen for a name, by a linear search over what the caller's vector
    // already holds.
    void AddIssuedAsset(const CAssetData& asset)
    {
        for (const CAssetData& known : issuedAssets) {
            if (known.assetName == asset.assetName) return;
        }
        issuedAssets.push_back(asset);
    }

    // An asset that is not found leaves the row without asset data and the display list unchanged.
    // The row itself is still kept, because the callers get no result to test.
    void LookUpAsset(TransactionRecord& row, const uint256& assetId) REQUIRES(g_chainLock)
    {
        CAssetId_AssetInfo_IndexValue info;
        if (!GetAssetInfoByAssetId(assetId, info, true)) return;
        row.assetData = info.assetData;
        AddDisplayedAsset(info.assetData);
    }

    /** Type and address by who sent and who received. */
    void Direction(TransactionRecord& row, int fAllFromMe, int fAllToMe, const CTxOut& out) const
    {
        // Both flags are minimums over all inputs or all outputs, so 0 means that at least one of
        // them is foreign. A foreign input makes the row a receipt, even if the wallet paid part
        // of it. If everything belongs to the wallet and the output has no address, type and
        // address stay as the constructor set them.
        std::string text;
        const bool hasDest = DestinationText(out, text);
        if (fAllFromMe == 0) {
            row.type = hasDest ? TransactionRecord::ReceivedWithAddress : TransactionRecord::ReceivedFromOther;
            row.address = hasDest ? text : ValueOf(values, "from");
        } else if (fAllToMe == 0) {
            row.type = hasDest ? TransactionRecord::SentToAddress : TransactionRecord::SentToOther;
            row.address = hasDest ? text : ValueOf(values, "to");
        } else if (hasDest) {
            row.type = TransactionRecord::PaymentToSelf;
            row.address = text;
        }
    }

    /** Reads the output's payload into the row; false for a payload that makes no row. */
    bool Payload(TransactionRecord& row, const CTxOut& out, bool fromWallet) REQUIRES(g_chainLock)
    {
        // The row may be partly filled when this returns false, so the caller has to drop it.
        // Amounts are signed from the wallet's side: positive comes in, negative goes out.
        std::vector<unsigned char> body;
        if (!ParseReserve(out.vReserve, row.appHeader, body)) return false;
        switch (row.appHeader.nAppCmd) {
        case REGISTER_APP_CMD:
            row.assetValue = 0;
            row.candyAmount = 0;
            row.isCoin = false;
            row.type = TransactionRecord::SentToAddress;
            // Assignment replaces the row's table kinds, while the other commands append to them.
            // Anything that adds a kind, such as readLock, therefore has to run after this method.
            row.tableKinds = {TransactionRecord::AppKind};
            ParseRegisterData(body, row.appData);
            return true;
        case ISSUE_ASSET_CMD:
            row.assetValue = out.nValue;
            row.isAsset = true;
            row.isCoin = false;
            row.candyAmount = 0;
            row.type = TransactionRecord::FirstDistribute;
            row.tableKinds.push_back(TransactionRecord::AssetKind);
            // An unreadable body still leaves a row with its amount, but no asset is added to
            // either list.
            if (ParseIssueData(body, row.assetData)) {
                AddDisplayedAsset(row.assetData);
                AddIssuedAsset(row.assetData);
            }
            return true;
        case ADD_ASSET_CMD:
        case TRANSFER_ASSET_CMD:
        case DESTORY_ASSET_CMD:
            // The three commands share one body format. Only the add command sets a type here;
            // transfer and destroy keep the one the caller chose beforehand.
            row.isAsset = true;
            row.isCoin = false;
            row.candyAmount = 0;
            if (row.appHeader.nAppCmd == ADD_ASSET_CMD) {
                row.assetValue = out.nValue;
                row.type = TransactionRecord::AddDistribute;
                row.tableKinds.push_back(TransactionRecord::AssetKind);
            } else if (row.appHeader.nAppCmd == TRANSFER_ASSET_CMD) {
                // A transfer of 500 shows as -500 when the wallet funded all inputs and as 500
                // otherwise.
                row.assetValue = fromWallet ? -out.nValue : out.nValue;
            } else {
                row.assetValue = -out.nValue;
            }
            // Without the common data the asset of the amount is unknown, so the output makes no
            // row.
            if (!ParseCommonData(body, row.commonData)) return false;
            LookUpAsset(row, row.commonData.assetId);
            return true;
        case PUT_CANDY_CMD:
            row.isPutCandy = true;
            row.isCoin = false;
            row.candyAmount = 0;
            row.type = TransactionRecord::PutCandy;
            row.assetValue = -out.nValue;
            if (!ParsePutCandyData(body, row.putCandyData)) return false;
            LookUpAsset(row, row.putCandyData.assetId);
            return true;
        case GET_CANDY_CMD:
            row.tableKinds.push_back(TransactionRecord::CandyKind);
            row.assetValue = 0;
            row.type = TransactionRecord::GetCandy;
            row.isGetCandy = true;
            row.isCoin = false;
            // The amount goes into candyAmount and assetValue stays 0, so that it is not counted
            // in both columns.
            row.candyAmount = out.nValue;
            row.lockBaseHeight = wtx.nHeight;
            if (!ParseGetCandyData(body, row.getCandyData)) return false;
            LookUpAsset(row, row.getCandyData.assetId);
            return true;
        default:
            return false;
        }
    }

    /** The memo of a plain transfer; a later output of the same row overwrites it. */
    static void Remarks(TransactionRecord& row, const CTxOut& out)
    {
        // If the payload cannot be read, the header and memo of an earlier output stay. A readable
        // one replaces the header whatever its command is, but only a transfer command touches the
        // memo.
        CAppHeader header;
        std::vector<unsigned char> body;
        if (!ParseReserve(out.vReserve, header, body)) return;
        row.appHeader = header;
        if (header.nAppCmd == TRANSFER_VESK_CMD) ParseTransferVeskData(body, row.transferRemarks);
    }
};

} // namespace

// Returns false and leaves the row untouched when the lock is already over at the base height.
// With an unlock height of 1000, a base height of 999 gives a lock and 1000 gives none. The amount
// is negative when the coins left the wallet.
bool TransactionRecord::readLock(const CTxOut& out, int64_t baseHeight, bool fromWallet)
{
    if (baseHeight >= out.nUnlockedHeight) return false;
    hasLock = true;
    lockedAmount = fromWallet ? -out.nValue : out.nValue;
    unlockHeight = out.nUnlockedHeight;
    lockBaseHeight = baseHeight;
    // A row can take several locks in turn. Without this, a second lock with no valid month count
    // would show the months of the first.
    lockMonths.clear();
    try {
        const int32_t months = LockMonthsOf(unlockHeight, static_cast<int32_t>(lockBaseHeight), txVersion,
                                            Params().GetConsensus().BlockSpacingRatio());
        if (months > 0) lockMonths = QString::number(months);
    } catch (const std::runtime_error&) {
        // A span outside 1..120 months is no valid lock; the row shows no months.
    }
    // A row that takes a second lock is still one row of the locked list.
    if (std::find(tableKinds.begin(), tableKinds.end(), static_cast<int>(LockedKind)) == tableKinds.end())
        tableKinds.push_back(LockedKind);
    return true;
}

// True once more than 120 seconds have passed since receipt with no relay request counted: at 120
// seconds it is still false, at 121 it can be true. A transaction not attached to a wallet gives
// false, and the pointer is tested before it is used.
bool UnaskedForByPeers(const CWalletTx& wtx)
{
    return GetAdjustedTime() - static_cast<int64_t>(wtx.nTimeReceived) > OFFLINE_AFTER_SECONDS && wtx.pwallet &&
           wtx.pwallet->GetRelayRequestCount(wtx) == 0;
}

// Takes the chain lock, the zaplock lock and the wallet's lock in that order and never blocks. If
// one is busy, those already taken are released and the caller holds nothing new. After true, the
// caller must call ReleaseWalletLocks for the same wallet exactly once.
bool TryWalletLocks(const CWallet& wallet)
{
    if (!g_chainLock.try_lock()) return false;
    if (!g_zaplock.cs_zaplock.try_lock()) {
        g_chainLock.unlock();
        return false;
    }
    if (!wallet.cs_wallet.try_lock()) {
        g_zaplock.cs_zaplock.unlock();
        g_chainLock.unlock();
        return false;
    }
    return true;
}

// Releases in the reverse order of TryWalletLocks. Call it only after that returned true, since
// unlocking a mutex that is not held is undefined.
void ReleaseWalletLocks(const CWallet& wallet)
{
    wallet.cs_wallet.unlock();
    g_zaplock.cs_zaplock.unlock();
    g_chainLock.unlock();
}

// A coinbase is shown only while its block is in the main chain; other transactions are shown at
// any depth.
bool TransactionRecord::showTransaction(const CWalletTx& wtx)
{
    return !wtx.IsCoinbaseTx() || wtx.ChainDepth(true) > 0;
}

namespace {

/** Rows sort by block height (unconfirmed last), coinbase after the others of its block, time received, output. */
std::string SortKey(const CWalletTx& wtx, int idx) REQUIRES(g_chainLock)
{
    // Uses find because operator[] would insert a null entry into the global index for an unknown
    // hash, as an unconfirmed transaction can have.
    const auto found = mapBlockIndex.find(wtx.hashBlock);
    const CBlockIndex* pindex = found == mapBlockIndex.end() ? nullptr : found->second;
    char key[64];
    // Zero padding makes text order agree with number order. Height 120, no coinbase, received at
    // 1700000000, output 3 gives "0000000120-0-1700000000-003". The height for unconfirmed rows
    // has ten digits and so fills its field exactly.
    std::snprintf(key, sizeof(key), "%010d-%01d-%010u-%03d", pindex ? pindex->nHeight : NOT_IN_INDEX_HEIGHT,
                  wtx.IsCoinbaseTx() ? 1 : 0, wtx.nTimeReceived, idx);
    return key;
}

} // namespace

bool TransactionRecord::decomposeTransaction(const CWallet& wallet, const CWalletTx& wtx,
                                             QList<TransactionRecord>& records, QList<AssetsDisplayInfo>& assets,
                                             std::vector<CAssetData>& issuedAssets)
{
    // The list may already hold rows of other transactions; only those added from here on get a
    // key from this one.
    const int first = records.size();
    const bool any = decomposeRows(wallet, wtx, records, assets, issuedAssets);
    // The key comes with the row and stays until the row is replaced. A read refreshes the status only
    // when the node's locks are free, so a key computed there could change in the middle of a view's
    // sort, and the sort, given two orders of one row, runs outside its list.
    for (int i = first; i < records.size(); ++i) records[i].status.sortKey = SortKey(wtx, records[i].idx);
    return any;
}

// The cases are tried in order and the first match ends the method: net gain or coinbase, payload
// outputs, denomination, payment to others, payment to self, and last a single net row. Returns
// whether this call added a row.
bool TransactionRecord::decomposeRows(const CWallet& wallet, const CWalletTx& wtx, QList<TransactionRecord>& records,
                                      QList<AssetsDisplayInfo>& assets, std::vector<CAssetData>& issuedAssets)
{
    Decomposition d{wallet, wtx, assets, issuedAssets, wtx.mapValue, wtx.GetDisplayTime()};
    const CTransaction& tx = wtx.tx;
    const int sizeBefore = records.size();
    const CAmount nCredit = wtx.GetCachedCredit(OWNERSHIP_FILTER_ALL);
    const CAmount nDebit = wtx.GetCachedDebit(OWNERSHIP_FILTER_ALL);
    const CAmount nNet = nCredit - nDebit;
    const int64_t baseHeight = wtx.nHeight;
    const bool isDS = ValueOf(d.values, "DS") == "1";

    // Each output the wallet owns becomes a row with its full value, not a share of the net. With
    // a debit of 200 and outputs of 300 and 200 coming back, the net is 300 but the rows show 300
    // and 200. A coinbase takes this path whatever its net is.
    if (nNet > 0 || wtx.IsCoinbaseTx()) {
        for (unsigned int i = 0; i < tx.vout.size(); i++) {
            const CTxOut& out = tx.vout[i];
            const int mine = wallet.IsMineOutput(out);
            if (mine == 0) continue;
            TransactionRecord row = d.NewRow();
            row.idx = static_cast<int>(i);
            row.involvesWatchAddress = (mine & OWNERSHIP_FILTER_WATCH) != 0;
            CTxDestination dest;
            if (ExtractScriptDestination(out.scriptPubKey, dest) && IsMineDestination(wallet, dest) != OWNERSHIP_NO) {
                row.type = ReceivedWithAddress;
                row.address = CBase58Address(dest).ToString();
            } else {
                row.type = ReceivedFromOther;
                row.address = ValueOf(d.values, "from");
            }
            // Set after the address, so a mined row still shows where the coins went.
            if (wtx.IsCoinbaseTx()) row.type = Mined;
            if (out.IsPlainCoinOutput()) {
                row.credit = out.nValue;
            } else if (!d.Payload(row, out, false)) {
                // An asset amount is no coin credit: without a readable payload the output makes no row.
                continue;
            }
            row.isSealed = d.Sealed(i);
            // Runs after Payload, which can replace the table kinds and would otherwise drop the
            // locked kind added here.
            if (out.nUnlockedHeight > 0) row.readLock(out, baseHeight, false);
            Decomposition::Remarks(row, out);
            records.append(row);
        }
        return records.size() > sizeBefore;
    }

    // The minimum falls to 0 at the first input or output that is not the wallet's and cannot rise
    // again.
    int fAllFromMe = OWNERSHIP_SPENDABLE, fAllToMe = OWNERSHIP_SPENDABLE;
    int nFromMe = 0, nToMe = 0;
    // The two denomination flags look only at inputs and outputs the wallet owns, so they stay
    // true if it owns none. The counters above exist to rule that case out later.
    bool fAllFromMeDenom = true, fAllToMeDenom = true, involvesWatch = false;
    for (const CTxIn& in : tx.vin) {
        const int mine = wallet.IsMineInput(in);
        if (mine & OWNERSHIP_FILTER_WATCH) involvesWatch = true;
        fAllFromMe = std::min(fAllFromMe, mine);
        if (mine == 0) continue;
        nFromMe++;
        if (fAllFromMeDenom) fAllFromMeDenom = wallet.IsDenominatedOutpoint(in.prevout);
    }
    for (const CTxOut& out : tx.vout) {
        const int mine = wallet.IsMineOutput(out);
        if (mine & OWNERSHIP_FILTER_WATCH) involvesWatch = true;
        fAllToMe = std::min(fAllToMe, mine);
        if (mine == 0) continue;
        nToMe++;
        if (fAllToMeDenom) fAllToMeDenom = CWallet::IsMixingDenomination(out.nValue);
    }
    const bool fromWallet = fAllFromMe != 0;

    // payloadSeen is set even for a payload that cannot be read. Such a transaction then ends
    // after the payload part and never reaches the plain coin cases, which would show an asset
    // amount as coins.
    bool registrationOrIssue = false, payloadSeen = false;
    for (unsigned int i = 0; i < tx.vout.size(); i++) {
        const CTxOut& out = tx.vout[i];
        if (out.IsPlainCoinOutput()) continue;
        payloadSeen = true;
        TransactionRecord row = d.NewRow();
        row.idx = static_cast<int>(i);
        row.involvesWatchAddress = (wallet.IsMineOutput(out) & OWNERSHIP_FILTER_WATCH) != 0;
        // Has to come before Payload, which overrides the type for some commands and leaves it for
        // transfers.
        d.Direction(row, fAllFromMe, fAllToMe, out);
        if (!d.Payload(row, out, fromWallet)) continue;
        if (row.appHeader.nAppCmd == REGISTER_APP_CMD || row.appHeader.nAppCmd == ISSUE_ASSET_CMD) {
            registrationOrIssue = true;
        }
        // An output the wallet holds is its own, whoever paid it: its lock counts up, not down.
        if (out.nUnlockedHeight > 0) row.readLock(out, baseHeight, fromWallet && wallet.IsMineOutput(out) == 0);
        records.append(row);
    }
    if (registrationOrIssue) {
        // The fee is paid once, so it goes onto the first foreign coin output only.
        CAmount nFee = nDebit - tx.GetValueOut(false);
        for (unsigned int i = 0; i < tx.vout.size(); i++) {
            const CTxOut& out = tx.vout[i];
            if (!out.IsPlainCoinOutput()) continue;
            // Change and the wallet's own outputs are not spending, so they make no row.
            if (wallet.IsChangeOutput(out) || wallet.IsMineOutput(out) != 0) continue;
            TransactionRecord row = d.NewRow();
            row.idx = static_cast<int>(i);
            d.Direction(row, fAllFromMe, fAllToMe, out);
            row.isSealed = d.Sealed(i);
            // With a fee of 10 and foreign outputs of 600 and 300, the rows show -610 and -300.
            // The maximum keeps a negative difference, possible when others funded part of the
            // inputs, from shrinking the amount.
            row.debit = -(out.nValue + std::max<CAmount>(nFee, 0));
            nFee = 0;
            records.append(row);
        }
    }
    if (payloadSeen) return records.size() > sizeBefore;

    // The product is nonzero only if the wallet owns at least one input and one output, so the
    // flags were really tested.
    if (fAllFromMeDenom && fAllToMeDenom && nFromMe * nToMe != 0) {
        TransactionRecord row(wtx.GetHash(), d.nTime, QuelmixDenominate, "", -nDebit, nCredit, tx.nVersion);
        for (unsigned int i = 0; i < tx.vout.size(); i++) {
            // One row stands for the whole transaction, so a single sealed output seals it.
            if (d.Sealed(i)) {
                row.isSealed = true;
                break;
            }
            Decomposition::Remarks(row, tx.vout[i]);
        }
        records.append(row);
        return true;
    }

    // The wallet funded every input and at least one output is foreign. Each foreign output
    // becomes a row, and the wallet's own outputs are skipped as change.
    if (fAllToMe == 0 && fromWallet) {
        CAmount nTxFee = nDebit - tx.GetValueOut(false);
        for (unsigned int i = 0; i < tx.vout.size(); i++) {
            const CTxOut& out = tx.vout[i];
            if (wallet.IsMineOutput(out) != 0) continue;
            TransactionRecord row = d.NewRow();
            row.idx = static_cast<int>(i);
            row.involvesWatchAddress = involvesWatch;
            row.isSealed = d.Sealed(i);
            std::string text;
            if (DestinationText(out, text)) {
                row.type = SentToAddress;
                row.address = text;
            } else {
                row.type = SentToOther;
                row.address = ValueOf(d.values, "to");
            }
            // Replaces only the type; the address found above stays.
            if (isDS) row.type = Quelmix;
            CAmount nValue = out.nValue;
            // The whole fee goes onto the first row and is then cleared, so that the rows add up
            // to what left the wallet. A debit of 1000 with outputs of 300 and 200 to others, 495
            // back and a fee of 5 gives -305 and -200.
            if (nTxFee > 0) {
                nValue += nTxFee;
                nTxFee = 0;
            }
            row.debit = -nValue;
            if (out.nUnlockedHeight > 0) row.readLock(out, baseHeight, true);
            Decomposition::Remarks(row, out);
            records.append(row);
        }
        return records.size() > sizeBefore;
    }

    if (fAllToMe != 0 && fromWallet) {
        TransactionRecord row = d.NewRow();
        row.type = PaymentToSelf;
        if (isDS) {
            row.type = Quelmix;
            // DestinationText writes straight into the row. The stored "to" value is used only if
            // the first output has no address.
            if (!tx.vout.empty() && !DestinationText(tx.vout[0], row.address)) row.address = ValueOf(d.values, "to");
            for (unsigned int i = 0; i < tx.vout.size(); i++) {
                if (d.Sealed(i)) {
                    row.isSealed = true;
                    break;
                }
            }
        } else {
            std::vector<unsigned int> locked;
            for (unsigned int j = 0; j < tx.vout.size(); j++) {
                // The row ends up with the number of the last output, and that number goes into
                // its sort key.
                row.idx = static_cast<int>(j);
                // A collateral payment has one input and one output, and the debit, the credit and
                // the difference the wallet loses must each be a collateral amount.
                if (tx.vin.size() == 1 && tx.vout.size() == 1 && IsMixingCollateralAmount(nDebit) &&
                    IsMixingCollateralAmount(nCredit) && IsMixingCollateralAmount(-nNet)) {
                    row.type = QuelmixCollateralPayment;
                } else {
                    for (const CTxOut& out : tx.vout) {
                        // A denomination ends the scan and wins over this amount, wherever the two
                        // stand among the outputs.
                        if (out.nValue == 400000) row.type = QuelmixMakeCollateralInputs;
                        if (CWallet::IsMixingDenomination(out.nValue)) {
                            row.type = QuelmixCreateDenominations;
                            break;
                        }
                    }
                }
                // Every output comes back to the wallet: each lock is an amount it holds.
                if (tx.vout[j].nUnlockedHeight > 0 && row.readLock(tx.vout[j], baseHeight, false)) locked.push_back(j);
                Decomposition::Remarks(row, tx.vout[j]);
            }
            // The row keeps the last lock; each earlier locked output is a row of the locked list of its
            // own, or its lock would be lost there.
            if (!locked.empty()) locked.pop_back();
            // With locks on outputs 0, 2 and 3, the main row keeps the lock of 3, and outputs 0
            // and 2 get rows here.
            for (unsigned int j : locked) {
                TransactionRecord lockRow = d.NewRow();
                lockRow.type = row.type;
                lockRow.idx = static_cast<int>(j);
                lockRow.involvesWatchAddress = involvesWatch;
                // Leaves the extra row in the locked list alone, since readLock adds that kind
                // back. No debit or credit is set, as the main row already carries the amounts.
                lockRow.tableKinds.clear();
                lockRow.readLock(tx.vout[j], baseHeight, false);
                Decomposition::Remarks(lockRow, tx.vout[j]);
                records.append(lockRow);
            }
        }
        const CAmount nChange = wtx.GetCachedChange();
        // Change is taken out of both sides, so the sum stays the net. A debit of 1000, a credit
        // of 990 and change of 400 give -600 and 590, which is -10 together.
        row.debit = -(nDebit - nChange);
        row.credit = nCredit - nChange;
        row.involvesWatchAddress = involvesWatch;
        records.append(row);
        return true;
    }

    // Reached when some inputs are foreign and the wallet does not gain. No output can be tied to
    // the wallet's share, so one row without an address carries the net, zero or negative, as its
    // debit.
    TransactionRecord row(wtx.GetHash(), d.nTime, Other, "", nNet, 0, tx.nVersion);
    // The row stands for no single output, so the transaction's own flag is used without asking
    // whether anything is spent.
    row.isSealed = wtx.IsForbidden();
    row.involvesWatchAddress = involvesWatch;
    records.append(row);
    return true;
}

// Tests for any difference, so a chain that became shorter also asks for an update.
bool TransactionRecord::statusUpdateNeeded() const
{
    return status.cur_num_blocks != chainActive.Height() || status.cur_num_ix_locks != g_nCompletedTxLocks.load();
}

// Reads chain and wallet state, so it needs the locks its callees need. The tests run in order of
// precedence: a transaction that is not final yet is reported as open before its depth is looked
// at.
void TransactionRecord::updateStatus(const CWalletTx& wtx)
{
    status.depth = wtx.ChainDepth(true);
    const int blocksToMaturity = wtx.BlocksUntilMature();
    status.countsForBalance = wtx.IsTrustedForSpend() && blocksToMaturity <= 0 && status.depth > 0;
    // These two values are what statusUpdateNeeded compares with; without them each check would
    // ask for another update.
    status.cur_num_blocks = chainActive.Height();
    status.cur_num_ix_locks = g_nCompletedTxLocks.load();

    const bool unasked = UnaskedForByPeers(wtx);
    if (!IsFinalForNextBlock(wtx.tx, chainActive.Tip())) {
        // The lock time is a block height below the threshold and a Unix time from there on. A
        // lock height of 105 at chain height 100 gives open_for 5, while a time is stored
        // unchanged, so readers must check the status first.
        if (wtx.tx.nLockTime < LOCKTIME_THRESHOLD) {
            status.status = TransactionStatus::OpenUntilBlock;
            status.open_for = static_cast<qint64>(wtx.tx.nLockTime) - chainActive.Height();
        } else {
            status.status = TransactionStatus::OpenUntilDate;
            status.open_for = wtx.tx.nLockTime;
        }
    } else if (type == Mined) {
        // An immature coinbase outside the main chain is not accepted, and matures_in then keeps
        // its old value. It is meaningful only for Immature and MaturesWarning.
        if (blocksToMaturity > 0) {
            status.status = TransactionStatus::Immature;
            if (status.depth > 0) {
                status.matures_in = blocksToMaturity;
                if (unasked) status.status = TransactionStatus::MaturesWarning;
            } else {
                status.status = TransactionStatus::NotAccepted;
            }
        } else {
            status.status = TransactionStatus::Confirmed;
        }
    } else if (wtx.IsAbandoned() && status.depth <= 0) {
        // Out of the pool an abandoned transaction has depth -1: it is abandoned, not conflicted.
        status.status = TransactionStatus::Abandoned;
    } else if (status.depth < 0) {
        status.status = TransactionStatus::Conflicted;
    } else if (status.depth == 0) {
        // No confirmation yet: offline if no peer asked for it in time, otherwise just
        // unconfirmed.
        status.status = unasked ? TransactionStatus::Offline : TransactionStatus::Unconfirmed;
    } else if (status.depth < RecommendedNumConfirmations) {
        // The comparison is strict, so a depth equal to the recommended number is already
        // confirmed.
        status.status = TransactionStatus::Confirming;
    } else {
        status.status = TransactionStatus::Confirmed;
    }
}

// Pads the output number to three digits, so output 7 ends in "-007". The buffer holds the dash,
// any 32-bit number and the terminator.
QString TransactionRecord::formatSubTxId(const uint256& hash, int vout)
{
    char suffix[16];
    std::snprintf(suffix, sizeof(suffix), "-%03d", vout);
    return QString::fromStdString(hash.ToString()) + QString::fromLatin1(suffix);
}

// Converts the stored unlock height to the chain's block spacing after the interval change; the
// field itself is not altered. Zero means no lock, and for versions above 102 the stored height is
// returned as it is.
int64_t TransactionRecord::getEffectiveUnlockHeight() const
{
    const int64_t h = unlockHeight;
    if (h == 0 || txVersion > 102) return h;
    const int64_t ratio = Params().GetConsensus().BlockSpacingRatio();
    // A lock that began at or after the change is scaled as a whole. With a ratio of 2, a stored
    // height of 1500 becomes 3000.
    if (lockBaseHeight >= g_nStartVPOSHeight) return h * ratio;
    // For an earlier lock, only the part beyond the change is scaled. With the change at 1000 and
    // a ratio of 2, 900 stays 900 and 1500 becomes 500 * 2 + 1000 = 2000.
    if (h < g_nStartVPOSHeight) return h;
    // In 64 bits: the 32-bit product overflows for unlock heights far beyond the interval change.
    return (h - g_nStartVPOSHeight) * ratio + g_nStartVPOSHeight;
}
