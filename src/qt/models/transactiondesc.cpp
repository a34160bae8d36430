/*
 * Builds the HTML text that explains one wallet transaction. describeHtml appends rows in a fixed
 * order: status, parties, amounts, messages, application and asset data, identifiers and optional
 * debug details. Three things steer it: isFieldShown maps kind and record type to visible fields,
 * the net amount and the ownership of inputs and outputs choose the amount rows, and the record's
 * lock flag diverts to the locked rows. The address book helpers rely on the wallet lock that
 * describeHtml holds for its whole run.
 */
#include <qt/models/transactiondesc.h>

#include <qt/base/guiutil.h>
#include <qt/payment/paymentrequestplus.h>
#include <qt/payment/paymentserver.h>
#include <qt/base/pelorinunits.h>
#include <qt/models/transactionrecord.h>

#include <app/identifiers.h>
#include <consensus/forkconsensus.h>
#include <key/base58.h>
#include <node/txverify.h>
#include <primitives/transaction.h>
#include <script/ismine.h>
#include <script/standard.h>
#include <util/logging.h>
#include <util/timedata.h>
#include <wallet/wallet.h>
#include <wallet/walletlocks.h>
#include <zaplock/txlock.h>
#include <zaplock/zaplock.h>

#include <algorithm>

namespace {

// Neither argument is escaped here. Callers pass free text through GUIUtil first, while amounts
// from the HTML formatters go in as they are, since escaping those again would show their markup
// as text.
QString Row(const QString& label, const QString& value) { return "<b>" + label + ":</b> " + value + "<br>"; }
QString TightRow(const QString& label, const QString& value) { return "<b>" + label + ":</b>" + value + "<br>"; }

std::string MapValueOf(const std::map<std::string, std::string>& values, const char* key)
{
    // An absent key reads as an empty string, which the callers treat the same as a stored empty
    // value.
    const auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
}

QString BookName(const CWallet& wallet, const CTxDestination& dest) REQUIRES(wallet.cs_wallet)
{
    const auto& book = wallet.AddressBook();
    const auto found = book.find(dest);
    // An unknown destination and one saved without a name both give an empty string. The name is
    // raw text, so a caller has to escape it before it enters the HTML.
    return found == book.end() ? QString() : QString::fromStdString(found->second.name);
}

/** The escaped book name and a space, when the destination has a name. */
QString NamePart(const CWallet& wallet, const CTxDestination& dest) REQUIRES(wallet.cs_wallet)
{
    const QString name = BookName(wallet, dest);
    return name.isEmpty() ? QString() : GUIUtil::escapeHtml(name) + " ";
}

// Formats amounts on two scales: coin uses the display unit handed to describeHtml, the asset
// methods use the decimals and unit name of the record's asset. Mixing them up moves the decimal
// point: 1500 at 2 decimals means 15 units of the asset. The object keeps a bare pointer to the
// record and must not outlive it.
class Amounts
{
public:
    Amounts(const TransactionRecord* recIn, int unitIn) : rec(recIn), unit(unitIn) {}
    QString coin(CAmount amount, bool plus = false) const
    {
        return PelorinUnits::formatHtmlWithUnit(unit, amount, plus, PelorinUnits::separatorStandard);
    }
    QString asset(CAmount amount, bool plus = false,
                  PelorinUnits::SeparatorStyle separators = PelorinUnits::separatorAlways) const
    {
        return PelorinUnits::formatHtmlWithUnit(rec->assetData.decimals, amount, plus, separators, true, assetUnit());
    }
    QString plainAsset(CAmount amount) const
    {
        return PelorinUnits::format(rec->assetData.decimals, amount, false, PelorinUnits::separatorAlways, true) + " " +
               assetUnit();
    }
    QString quantity(CAmount amount) const
    {
        return PelorinUnits::formatWithUnit(rec->assetData.decimals, amount, false, PelorinUnits::separatorAlways, true,
                                            assetUnit());
    }
    // The unit name is free text from the asset data and ends up inside HTML, so it is escaped
    // here once for the asset formats that use it.
    QString assetUnit() const { return GUIUtil::escapeHtmlStdString(rec->assetData.assetUnit); }

private:
    const TransactionRecord* rec;
    int unit;
};

QString YesNo(bool value) { return value ? TransactionDesc::tr("Yes") : TransactionDesc::tr("No"); }

/** The application, asset and candy rows, in their fixed order. */
QString ForkRows(const TransactionRecord* rec, int kind, const Amounts& amounts)
{
    const int type = rec->type;
    QString html;
    // Visibility goes by field number, but the rows follow the order of the code: 17 comes after
    // 22, and the candy rows run from 43 down to 40. Moving a statement therefore moves its row on
    // screen.
    auto shown = [&](int field) { return TransactionDesc::isFieldShown(field, kind, type); };
    const CAppData& app = rec->appData;
    // devType 2 selects the personal labels. The three URL rows also need devType 1, so a personal
    // application lacks them even where fields 20 to 22 are shown.
    const bool personal = app.devType == 2;
    const bool company = app.devType == 1;
    if (shown(14)) html += Row(TransactionDesc::tr("Application Name"), GUIUtil::escapeHtmlStdString(app.appName));
    if (shown(18))
        html += Row(TransactionDesc::tr("Application Dev Type"),
                    GUIUtil::escapeHtml(personal ? TransactionDesc::tr("Personal") : TransactionDesc::tr("Company")));
    if (shown(19))
        html += Row(personal ? TransactionDesc::tr("Personal Name") : TransactionDesc::tr("Company Name"),
                    GUIUtil::escapeHtmlStdString(app.devName));
    if (shown(20) && company)
        html += Row(TransactionDesc::tr("Application Web URL"), GUIUtil::escapeHtmlStdString(app.webUrl));
    if (shown(21) && company)
        html += Row(TransactionDesc::tr("Application Logo URL"), GUIUtil::escapeHtmlStdString(app.logoUrl));
    if (shown(22) && company)
        html += Row(TransactionDesc::tr("Application Cover URL"), GUIUtil::escapeHtmlStdString(app.coverUrl));
    if (shown(17)) html += Row(TransactionDesc::tr("Application Desc"), GUIUtil::escapeHtmlStdString(app.appDesc, true));
    // The ID is computed here by hashing the registration data, so it depends on the hash type and
    // version constants as well as on the content of app.
    if (shown(15))
        html += Row(TransactionDesc::tr("Application ID"),
                    GUIUtil::escapeHtmlStdString(HashAppRegistration(app, ID_HASH_TYPE, ID_HASH_VERSION).ToString()));
    if (shown(16)) html += Row(TransactionDesc::tr("Manager Address"), GUIUtil::escapeHtmlStdString(rec->address));

    const CAssetData& asset = rec->assetData;
    if (shown(24)) html += Row(TransactionDesc::tr("Asset Name"), GUIUtil::escapeHtmlStdString(asset.assetName));
    if (shown(25)) html += Row(TransactionDesc::tr("Asset Short Name"), GUIUtil::escapeHtmlStdString(asset.shortName));
    if (shown(26)) html += Row(TransactionDesc::tr("Assets Unit"), GUIUtil::escapeHtmlStdString(asset.assetUnit));
    if (shown(27)) html += Row(TransactionDesc::tr("Assets Total Amount"), amounts.quantity(asset.totalAmount));
    if (shown(28)) html += Row(TransactionDesc::tr("Assets First Issue Amount"), amounts.quantity(asset.firstIssueAmount));
    if (shown(29)) html += Row(TransactionDesc::tr("Assets Actual Amount"), amounts.quantity(asset.firstActualAmount));
    if (shown(30)) html += Row(TransactionDesc::tr("Assets Decimals"), QString::number(asset.decimals));
    if (shown(31)) html += Row(TransactionDesc::tr("Assets Desc"), GUIUtil::escapeHtmlStdString(asset.assetDesc, true));
    if (shown(32)) {
        // A first issue shows the remarks of the asset itself; other record types take the ones in
        // commonData, under the Add label. For AddDistribute, field 39 further down shows the
        // asset's own remarks too, so both texts appear under separate labels.
        const bool issue = type == TransactionRecord::FirstDistribute;
        html += Row(issue ? TransactionDesc::tr("Assets Remarks") : TransactionDesc::tr("Add Assets Remarks"),
                    GUIUtil::escapeHtmlStdString(issue ? asset.remarks : rec->commonData.remarks, true));
    }
    if (shown(33)) html += Row(TransactionDesc::tr("Assets Destory"), YesNo(asset.destory));
    if (shown(34)) html += Row(TransactionDesc::tr("Pay Candy"), YesNo(asset.payCandy));
    if (shown(35)) html += Row(TransactionDesc::tr("Assets Candy Amount"), amounts.quantity(asset.candyAmount));
    if (shown(36)) html += Row(TransactionDesc::tr("Assets Candy Expired"), QString::number(asset.candyExpired));
    // Field 23 needs only kind 3, so an additional issue shows this hash of the asset data and, in
    // the next row, the ID held in commonData.
    if (shown(23))
        html += Row(TransactionDesc::tr("Assets ID"),
                    QString::fromStdString(HashAssetIssue(asset, ID_HASH_TYPE, ID_HASH_VERSION).ToString()));
    if (shown(37)) html += Row(TransactionDesc::tr("Add Assets ID"), QString::fromStdString(rec->commonData.assetId.ToString()));
    if (shown(38)) html += Row(TransactionDesc::tr("Add Assets Amount"), amounts.quantity(rec->commonData.amount));
    if (shown(39)) html += Row(TransactionDesc::tr("Assets Remarks"), GUIUtil::escapeHtmlStdString(asset.remarks, true));
    if (shown(43))
        html += Row(TransactionDesc::tr("Comment"), GUIUtil::escapeHtmlStdString(rec->putCandyData.remarks, true));
    if (shown(42)) html += Row(TransactionDesc::tr("Get Candy Amount"), amounts.quantity(rec->getCandyData.amount));
    if (shown(41)) html += Row(TransactionDesc::tr("Get Candy Address"), GUIUtil::escapeHtmlStdString(rec->address));
    if (shown(40))
        html += Row(TransactionDesc::tr("Candy Asset ID"), GUIUtil::escapeHtmlStdString(rec->getCandyData.assetId.ToString()));
    return html;
}

bool CarriesApplicationPayload(const CTxOut& out)
{
    CAppHeader header;
    std::vector<unsigned char> body;
    // Reserve bytes that do not parse count as no payload, and header is read only once parsing
    // has succeeded. A TRANSFER_VESK_CMD header also counts as none, because it marks a coin
    // transfer. describeHtml uses the answer to keep outputs with another command out of its
    // Credit rows.
    if (!ParseReserve(out.vReserve, header, body)) return false;
    return header.nAppCmd != TRANSFER_VESK_CMD;
}

} // namespace

int TransactionDesc::coinbaseMaturity(int chainHeight)
{
    // The comparison is strict, so a chain height equal to g_nStartVPOSHeight already takes the
    // second constant.
    return chainHeight < g_nStartVPOSHeight ? COINBASE_MATURITY_BEFORE_VPOS : COINBASE_MATURITY_FROM_VPOS;
}

// Decides from field number, kind and record type whether a row appears. The switch settles single
// fields, and the ranges after it settle blocks; 2, 3, 5 and 12 match neither and stay hidden.
// Traced for kind 2 with GetCandy: 0, 1, 8 and 13 are shown as general rows, 24, 25, 40, 41 and 42
// as candy rows. A new field needs a case or range here as well as the code that prints it.
bool TransactionDesc::isFieldShown(int field, int kind, int type)
{
    if (field < 0 || field > LAST_FIELD) return false;
    switch (field) {
    case 0: return kind >= 0 && kind <= 4;
    case 1: case 8: case 13: return true;
    case 4: case 10: case 11: return kind == 0 || kind == 1;
    case 6: case 7: case 9: return kind == 1;
    case 23: case 32: return kind == 3;
    case 24: case 25:
        return (kind == 3 && type == TransactionRecord::FirstDistribute) || (kind == 2 && type == TransactionRecord::GetCandy);
    case 37: case 38: case 39: return kind == 3 && type == TransactionRecord::AddDistribute;
    case 40: case 41: return kind == 2 && type == TransactionRecord::GetCandy;
    case 42: return (kind == 0 || kind == 2) && type == TransactionRecord::GetCandy;
    case 43: return kind == 0 && type == TransactionRecord::PutCandy;
    default: break;
    }
    if (field >= 14 && field <= 22) return kind == 4;
    // 32 lies inside this block but is left out of it: the switch has already answered it, for
    // kind 3 with whatever record type.
    if ((field >= 26 && field <= 31) || (field >= 33 && field <= 36))
        return kind == 3 && type == TransactionRecord::FirstDistribute;
    return false;
}

// Tests states in order of weight: not yet final, conflicted, then the depth in the chain. The
// first two return at once, so Zaplock text is only ever added to a depth text. The result is
// plain text, which describeHtml escapes. The method takes no lock itself; describeHtml calls it
// with its wallet locks held.
QString TransactionDesc::statusText(const CWalletTx& wtx)
{
    if (!IsFinalForNextBlock(wtx.tx, chainActive.Tip(), 0)) {
        // Below LOCKTIME_THRESHOLD nLockTime is a block height, otherwise a Unix time. With
        // nLockTime 120 and a chain height of 117 the text says 3 more blocks.
        if (wtx.tx.nLockTime < LOCKTIME_THRESHOLD)
            return tr("Open for %n more block(s)", "", static_cast<int>(wtx.tx.nLockTime) - chainActive.Height());
        return tr("Open until %1").arg(GUIUtil::dateTimeTextFromTime(wtx.tx.nLockTime));
    }
    const int depth = wtx.ChainDepth(true);
    if (depth < 0) return tr("conflicted");
    QString text;
    // Offline only means something while nothing confirmed it.
    const bool unasked = depth == 0 && UnaskedForByPeers(wtx);
    if (unasked) {
        // depth is 0 on this path, so the text reads 0/offline, and the details on memory pool and
        // abandonment are skipped.
        text = tr("%1/offline").arg(depth);
    } else if (depth == 0) {
        text = tr("0/unconfirmed, %1").arg(wtx.InMempool() ? tr("in memory pool") : tr("not in memory pool"));
        if (wtx.IsAbandoned()) text += ", " + tr("abandoned");
    } else if (depth < TransactionRecord::RecommendedNumConfirmations) {
        // Mined, not yet as deep as recommended: "1/unconfirmed" read as not confirmed at all.
        text = tr("%1 of %2 recommended confirmations").arg(depth).arg(TransactionRecord::RecommendedNumConfirmations);
    } else {
        text = tr("%1 confirmations").arg(depth);
    }

    const uint256 hash = wtx.GetHash();
    if (g_zaplock.HasLockRequest(hash)) {
        QString state;
        const int signatures = g_zaplock.CountLockSignatures(hash);
        // A full lock is tested first, so it wins over an attempt that has timed out. After that,
        // a count of zero or more within the time limit gives a progress text such as 4 of 10
        // signatures.
        if (g_zaplock.IsTxFullyLocked(hash)) {
            state = tr("verified via Zaplock");
        } else if (signatures >= 0 && !g_zaplock.IsLockAttemptTimedOut(hash)) {
            // The request object is built only to ask for the highest number of signatures this
            // transaction can collect.
            CTxLockRequest request(wtx.tx);
            state = tr("Zaplock verification in progress - %1 of %2 signatures")
                        .arg(signatures)
                        .arg(request.MaxSignatureCount());
        } else {
            // The negative counts are failure codes, not numbers to show.
            state = tr("Zaplock verification failed");
        }
        text += " (" + state + ")";
    }
    return text;
}

QString TransactionDesc::describeHtml(CWallet* wallet, const CWalletTx& wtx, const TransactionRecord* rec, int unit,
                                      int kind, bool assetMode)
{
    // Without a wallet or a record the result is an empty string, not an empty HTML frame.
    if (!wallet || !rec) return QString();
    // Held until the function returns, because the address book, the wallet's transactions and the
    // chain are read right to the end, and BookName and NamePart require cs_wallet.
    WalletLocks locks(*wallet);
    const Amounts amounts(rec, unit);
    const int type = rec->type;
    auto shown = [&](int field) { return isFieldShown(field, kind, type); };

    QString html;
    html.reserve(4000);
    html += "<html><font face='verdana, arial, helvetica, sans-serif'>";

    const int64_t nTime = wtx.GetDisplayTime();
    const CAmount nCredit = wtx.GetCachedCredit(OWNERSHIP_FILTER_ALL);
    const CAmount nDebit = wtx.GetCachedDebit(OWNERSHIP_FILTER_ALL);
    // The sign picks the amount branch below: above 0 the wallet gained coins, while 0 or less
    // leads to a closer look at who owns the inputs and outputs.
    const CAmount nNet = nCredit - nDebit;
    const bool locked = rec->hasLock;
    const bool coinbase = wtx.IsCoinbaseTx();
    const uint32_t command = rec->appHeader.nAppCmd;

    if (shown(0)) {
        html += "<b>" + tr("Status") + ":</b> " + GUIUtil::escapeHtml(statusText(wtx));
        // A count of 0 adds the broadcast notice only at depth 0, a positive count names the
        // number of nodes, and a negative count adds nothing.
        const int relays = wallet->GetRelayRequestCount(wtx);
        // A transaction in a block waits for no broadcast, whoever asked for it.
        if (relays == 0 && wtx.ChainDepth(true) == 0) html += ", " + tr("has not been successfully broadcast yet");
        else if (relays > 0) html += tr(", broadcast through %n node(s)", "", relays);
        html += "<br>";
    }
    // A time of 0 leaves the value empty, where formatting it would give a date in 1970.
    if (shown(1)) html += Row(tr("Date"), nTime ? GUIUtil::dateTimeTextFromTime(nTime) : QString());

    const std::string from = MapValueOf(wtx.mapValue, "from");
    // The first source that applies wins: generated coins, then the from value saved with the
    // transaction, then, for a net gain, the record's receiving address. That last case prints its
    // rows only if the address is valid and in the address book; otherwise the source is left out.
    if (coinbase) {
        html += Row(tr("Source"), tr("Generated"));
    } else if (!from.empty()) {
        html += Row(tr("From"), GUIUtil::escapeHtmlStdString(from));
    } else if (nNet > 0) {
        const CBase58Address address(rec->address);
        const CTxDestination dest = address.GetDestination();
        if (address.IsValid() && wallet->AddressBook().count(dest)) {
            html += Row(tr("From"), tr("unknown"));
            const QString name = BookName(*wallet, dest);
            // Any ownership other than OWNERSHIP_SPENDABLE is worded as watch-only here.
            const QString ownership =
                IsMineDestination(*wallet, dest) == OWNERSHIP_SPENDABLE ? tr("own address") : tr("watch-only");
            html += "<b>" + tr("To") + ":</b> " + GUIUtil::escapeHtmlStdString(rec->address) + " (" + ownership +
                    (name.isEmpty() ? QString() : ", " + tr("label") + ": " + GUIUtil::escapeHtml(name)) + ")<br>";
        }
    }
    // A stored to value settles the recipient: it is printed once here and, being non-empty, turns
    // off the To rows per output further down. Text that is not a valid address is still shown,
    // only without a book name.
    const std::string to = MapValueOf(wtx.mapValue, "to");
    if (!to.empty()) {
        html += "<b>" + tr("To") + ":</b> ";
        const CBase58Address address(to);
        if (address.IsValid()) html += NamePart(*wallet, address.GetDestination());
        html += GUIUtil::escapeHtmlStdString(to) + "<br>";
    }

    // Which of the three closing sections the amounts lead to.
    enum class Next { NetAmount, LockedRows, Messages } next = Next::NetAmount;
    // The branches from here on print amount rows and may move next to LockedRows. A branch that
    // leaves next alone carries on to the net amount step, which decides again between Messages
    // and LockedRows.
    const int depth = wtx.ChainDepth(true);
    // A coinbase with a credit of 0 is not usable at this point: at a positive depth it still has
    // blocks to wait, otherwise it is reported as not accepted.
    if (coinbase && nCredit == 0) {
        const QString maturity = depth > 0 ? tr("matures in %n more block(s)", "", wtx.BlocksUntilMature())
                                           : tr("not accepted");
        if (locked) {
            html += maturity + "<br>";
        } else {
            // nCredit is 0 on this path, so the amount to come has to be summed from the outputs.
            // Asset outputs are skipped because their values are not coin amounts. The sum is
            // shown only at a positive depth.
            CAmount nUnmatured = 0;
            for (const CTxOut& out : wtx.tx.vout) {
                if (!IsAssetTxOut(out)) nUnmatured += wallet->GetCredit(out, OWNERSHIP_FILTER_ALL);
            }
            html += "<b>" + tr("Credit") + ":</b> " +
                    (depth > 0 ? amounts.coin(nUnmatured) + " (" + maturity + ")" : "(" + maturity + ")") + "<br>";
        }
    } else if (nNet > 0) {
        // The row uses the credit and debit of this record, whereas the Net amount row uses nNet,
        // the figure for the whole transaction.
        if (locked) next = Next::LockedRows;
        else html += Row(tr("Credit"), amounts.coin(rec->credit + rec->debit));
    } else {
        // std::min keeps the weakest ownership found, so a single foreign input turns fromMe into
        // OWNERSHIP_NO; toMe works the same way for outputs. This relies on OWNERSHIP_NO having
        // the lowest value, and a new ownership constant must keep that order.
        int fromMe = OWNERSHIP_SPENDABLE;
        for (const CTxIn& in : wtx.tx.vin) fromMe = std::min(fromMe, wallet->IsMineInput(in));
        int toMe = OWNERSHIP_SPENDABLE;
        for (const CTxOut& out : wtx.tx.vout) toMe = std::min(toMe, wallet->IsMineOutput(out));

        if (fromMe == OWNERSHIP_NO) {
            // At least one input is foreign and the wallet gained no coins. An asset record shows
            // its asset value and a locked one waits for the locked rows. A coin record lists the
            // wallet's parts one by one: an own input of 500 and an own output of 400 give Debit
            // -500 and Credit 400.
            if (rec->isAsset) {
                html += Row(tr("Credit"), amounts.asset(rec->assetValue, false, PelorinUnits::separatorNever));
            } else if (locked) {
                next = Next::LockedRows;
            } else if (rec->isCoin) {
                for (const CTxIn& in : wtx.tx.vin) {
                    if (wallet->IsMineInput(in))
                        html += Row(tr("Debit"), amounts.coin(-wallet->GetInputDebit(in, OWNERSHIP_FILTER_ALL)));
                }
                for (const CTxOut& out : wtx.tx.vout) {
                    if (wallet->IsMineOutput(out) && !CarriesApplicationPayload(out))
                        html += Row(tr("Credit"), amounts.coin(wallet->GetCredit(out, OWNERSHIP_FILTER_ALL)));
                }
            }
        } else {
            // From here on all inputs belong to the wallet, at least as watch-only, which the fee
            // calculation below depends on.
            if (fromMe & OWNERSHIP_FILTER_WATCH) html += Row(tr("From"), tr("watch-only"));
            for (const CTxOut& out : wtx.tx.vout) {
                const int toSelf = wallet->IsMineOutput(out);
                // Spendable coins that return to a spendable address are change or a payment to
                // self, so the output gets no row of its own; the total rows below cover the case
                // where all outputs return.
                if (toSelf == OWNERSHIP_SPENDABLE && fromMe == OWNERSHIP_SPENDABLE) continue;
                CTxDestination dest;
                // Kind 0 may name the recipient of any output that gets this far. Kind 1 names
                // only outputs that count as locked at the transaction's height, and none for a
                // payment to self.
                const bool listed = kind == 0 || (kind == 1 && type != TransactionRecord::PaymentToSelf &&
                                                  IsTxOutLocked(static_cast<int32_t>(wtx.nHeight), out, wtx.tx.nVersion));
                // ExtractScriptDestination stands last because it fills dest, which is needed only
                // when the other conditions hold. If it fails, the output loses its To row but can
                // still get an amount row.
                if (to.empty() && listed && ExtractScriptDestination(out.scriptPubKey, dest)) {
                    html += "<b>" + tr("To") + ":</b> " + NamePart(*wallet, dest) +
                            GUIUtil::escapeHtmlStdString(CBase58Address(dest).ToString());
                    if (toSelf == OWNERSHIP_SPENDABLE) html += " (own address)";
                    else if (toSelf & OWNERSHIP_FILTER_WATCH) html += " (watch-only)";
                    html += "<br>";
                }
                // A locked transaction lists only recipients in this loop; its amount is left to
                // the locked rows.
                if (locked) continue;
                const bool assetOut = IsAssetTxOut(out);
                // The sign follows the owner: an output of 50 to the wallet is a Credit of 50, one
                // to somebody else a Debit of -50. Asset outputs are scaled by the asset's
                // decimals, and an asset sent away is listed only in assetMode.
                if (toSelf != OWNERSHIP_NO) {
                    html += Row(tr("Credit"), assetOut ? amounts.plainAsset(out.nValue) : amounts.coin(out.nValue));
                } else if (assetOut) {
                    if (assetMode) html += Row(tr("Debit"), amounts.plainAsset(-out.nValue));
                } else {
                    html += Row(tr("Debit"), amounts.coin(-out.nValue));
                }
            }
            // toMe differs from OWNERSHIP_NO only when no output is foreign, so the wallet paid
            // itself.
            if (toMe != OWNERSHIP_NO) {
                if (locked) {
                    next = Next::LockedRows;
                } else {
                    // Change is taken off so that only the amount moved on purpose counts: with
                    // 900 credited and 300 of it change, the rows show -600 and 600. For
                    // ADD_ASSET_CMD the debit row is left out and only the credit remains.
                    const CAmount value = assetMode ? rec->assetValue + rec->candyAmount
                                                    : nCredit - wtx.GetCachedChange();
                    // valueUnit holds a number of decimals in assetMode and a coin display unit
                    // otherwise, so the assetMode flag has to go to the formatter along with it.
                    const int valueUnit = assetMode ? rec->assetData.decimals : unit;
                    auto format = [&](CAmount amount) {
                        return PelorinUnits::formatHtmlWithUnit(valueUnit, amount, false, PelorinUnits::separatorAlways,
                                                                assetMode, amounts.assetUnit());
                    };
                    if (command != ADD_ASSET_CMD) html += Row(tr("Total debit"), format(-value));
                    html += Row(tr("Total credit"), format(value));
                }
            }
            // A lock also skips the fee row, since the fee is computed only while next is still
            // NetAmount.
            if (next == Next::NetAmount && locked) next = Next::LockedRows;
            if (next == Next::NetAmount) {
                // Debit minus outputs equals the fee only because the inputs are all the wallet's:
                // 1000 spent and 990 paid out give -10. With a foreign input nDebit would miss
                // part of the value. A result of 0 or less prints no row.
                const CAmount fee = nDebit - wtx.tx.GetValueOut(false);
                if (fee > 0) html += Row(tr("Transaction fee"), amounts.coin(-fee));
            }
        }
    }

    if (next == Next::NetAmount) {
        // Field 4 exists for kinds 0 and 1. Other kinds, and locked transactions, go on to the
        // locked rows instead.
        if (!locked && shown(4)) {
            html += Row(tr("Net amount"), amounts.coin(nNet, true));
            next = Next::Messages;
        } else {
            next = Next::LockedRows;
        }
    }
    if (next == Next::LockedRows) {
        // Fields 6 and 7 need kind 1, so kinds 0 and 2 to 4 pass through this section without a
        // row.
        if (shown(6))
            html += Row(tr("Locked amount"),
                        rec->isCoin ? amounts.coin(rec->lockedAmount, true) : amounts.asset(rec->lockedAmount, true));
        if (shown(7)) html += Row(tr("Unlocked height"), QString::number(rec->getEffectiveUnlockHeight()));
    }

    const std::string message = MapValueOf(wtx.mapValue, "message");
    if (shown(10) && !message.empty()) html += TightRow(tr("Message"), GUIUtil::escapeHtmlStdString(message, true));
    if (shown(13)) {
        const std::string comment = MapValueOf(wtx.mapValue, "comment");
        // The comment saved in the wallet comes first. Only when it is empty do the remarks
        // carried by the transaction take its place, from commonData for an asset transfer and
        // from transferRemarks for a coin transfer; other commands have no such fallback.
        if (!comment.empty()) html += TightRow(tr("Comment"), GUIUtil::escapeHtmlStdString(comment, true));
        else if (command == TRANSFER_ASSET_CMD)
            html += TightRow(tr("Comment"), GUIUtil::escapeHtmlStdString(rec->commonData.remarks, true));
        else if (command == TRANSFER_VESK_CMD)
            html += TightRow(tr("Comment"), GUIUtil::escapeHtmlStdString(rec->transferRemarks, true));
    }

    html += ForkRows(rec, kind, amounts);

    if (shown(8)) html += Row(tr("Transaction ID"), GUIUtil::escapeHtml(rec->getTxID()));
    if (shown(9))
        html += "<b>" + tr("Transaction total size") + ":</b> " + QString::number(wtx.tx.SerializedSize()) + " bytes<br>";

    // The order form is a list of pairs, so it can hold several Message entries, and each gets its
    // own block. They are separate from the single message value in mapValue printed above.
    for (const auto& entry : wtx.vOrderForm) {
        if (entry.first == "Message" && shown(10))
            html += "<br><b>" + tr("Message") + ":</b><br>" + GUIUtil::escapeHtmlStdString(entry.second, true) + "<br>";
    }
    // A merchant's name only from a request that still verifies against the trusted roots.
    for (const auto& entry : wtx.vOrderForm) {
        if (entry.first != "PaymentRequest" || !shown(11)) continue;
        PaymentRequestPlus request;
        QString merchant;
        // The length is passed explicitly because a serialized request may contain zero bytes, at
        // which a plain C string would end. If parsing or the merchant check fails, the row is
        // silently left out.
        if (request.parse(QByteArray(entry.second.data(), static_cast<int>(entry.second.size()))) &&
            request.getMerchant(PaymentServer::certificateStore(), merchant))
            html += Row(tr("Merchant"), GUIUtil::escapeHtml(merchant));
    }

    if (coinbase) {
        // The figure comes from the present chain height, the same rule that coinbaseMaturity
        // applies for its other callers.
        const int maturity = coinbaseMaturity(chainActive.Height());
        html += "<br>" +
                tr("Generated coins must mature %1 blocks before they can be spent. When you generated this block, it "
                   "was broadcast to the network to be added to the block chain. If it fails to get into the chain, "
                   "its state will change to \"not accepted\" and it won't be spendable. This may occasionally happen "
                   "if another node generates a block within a few seconds of yours.")
                    .arg(maturity) +
                "<br>";
    }

    if (g_debugLogging) {
        html += "<hr><br>" + tr("Debug information") + "<br><br>";
        for (const CTxIn& in : wtx.tx.vin) {
            if (wallet->IsMineInput(in))
                html += Row(tr("Debit"), amounts.coin(-wallet->GetInputDebit(in, OWNERSHIP_FILTER_ALL)));
        }
        for (const CTxOut& out : wtx.tx.vout) {
            if (!wallet->IsMineOutput(out)) continue;
            // Asset outputs print their raw nValue on the asset's scale, while coin outputs go
            // through GetCredit with the ownership filter.
            html += Row(tr("Credit"), IsAssetTxOut(out) ? amounts.quantity(out.nValue)
                                                        : amounts.coin(wallet->GetCredit(out, OWNERSHIP_FILTER_ALL)));
        }
        html += "<br><b>" + tr("Transaction") + ":</b><br>" + GUIUtil::escapeHtmlStdString(wtx.tx.ToString(), true);
        html += "<br><b>" + tr("Inputs") + ":</b><ul>";
        const auto& txs = wallet->WalletTxMap();
        for (const CTxIn& in : wtx.tx.vin) {
            const auto prev = txs.find(in.prevout.hash);
            // Details of an input come from the output it spends, which can be looked up only if
            // the wallet holds the earlier transaction. The index check keeps a prevout beyond
            // that transaction's outputs from reading outside the vector.
            if (prev == txs.end() || in.prevout.n >= prev->second.tx.vout.size()) continue;
            const CTxOut& spent = prev->second.tx.vout[in.prevout.n];
            html += "<li>";
            CTxDestination dest;
            // A script without a recognizable destination leaves out the address, but the amount
            // and ownership still follow.
            if (ExtractScriptDestination(spent.scriptPubKey, dest))
                html += NamePart(*wallet, dest) + QString::fromStdString(CBase58Address(dest).ToString());
            const int mine = wallet->IsMineOutput(spent);
            html += " " + tr("Amount") + "=" + amounts.coin(spent.nValue);
            // Ownership is tested as bits, one mask at a time, so an output that is not the
            // wallet's prints false for both.
            html += " IsMine=" + ((mine & OWNERSHIP_SPENDABLE) ? tr("true") : tr("false"));
            html += " IsWatchOnly=" + ((mine & OWNERSHIP_FILTER_WATCH) ? tr("true") : tr("false")) + "</li>";
        }
        html += "</ul>";
    }
    html += "</font></html>";
    return html;
}
