/*
 * Builds a small HTML page about one wallet transaction, taking the id and amount from the table
 * record and the time from the wallet's transaction.
 */
#include <qt/transactiondesc.h>

#include <qt/guiutil.h>
#include <qt/pelorinunits.h>
#include <qt/transactionrecord.h>

#include <wallet/wallettx.h>

#include <QObject>

QString TransactionDesc::toHTML(CWallet*, const CWalletTx& wtx, const TransactionRecord* rec, int unit, int,
                                bool assetMode)
{
    QString amount;
    // An asset amount is formatted with the asset's own decimals and unit, a coin amount with the
    // display unit passed in.
    if (assetMode) {
        amount = PelorinUnits::formatWithUnit(rec->assetData.decimals, rec->assetValue + rec->candyAmount, true,
                                              PelorinUnits::separatorStandard, true,
                                              QString::fromStdString(rec->assetData.assetUnit));
    } else {
        amount = PelorinUnits::formatWithUnit(unit, rec->debit + rec->credit, true);
    }
    QString html = "<html><font face='verdana, arial, helvetica, sans-serif'>";
    html += "<b>" + QObject::tr("Transaction ID") + ":</b> " + rec->getTxID() + "<br>";
    html += "<b>" + QObject::tr("Date") + ":</b> " + GUIUtil::dateTimeTextFromTime(wtx.GetDisplayTime()) + "<br>";
    // The asset unit is a string from the asset data, so the amount is escaped before it becomes
    // part of the markup.
    html += "<b>" + QObject::tr("Amount") + ":</b> " + GUIUtil::escapeHtml(amount) + "<br>";
    html += "</font></html>";
    return html;
}
