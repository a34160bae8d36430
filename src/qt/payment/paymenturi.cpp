/*
 * Turns a payment recipient into a "vesk:" URI and reads such a URI back into a recipient. The
 * text holds the address, then "?" and pairs joined by "&", with free text percent-encoded so that
 * it cannot be mistaken for a separator. Raw text enters through readPaymentUriText, which only
 * normalises the prefix and leaves parsing and checking to readPaymentUri.
 */
#include <qt/base/guiutil.h>

#include <qt/base/guivalues.h>
#include <qt/base/pelorinunits.h>
#include <qt/payment/sendcoinsrecipient.h>

#include <QStringList>

namespace GUIUtil {

namespace {

QString percentEncoded(const QString& text)
{
    // Everything but the unreserved characters, so a space is %20 and never a plus sign.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

QString buildPaymentUri(const SendCoinsRecipient& recipient)
{
    QString uri = QString("vesk:") + recipient.address;
    int params = 0;
    // The counter picks the separator: "?" before the first pair, "&" before later ones. Values go
    // in as given, so free text must be encoded by the caller.
    const auto add = [&](const QString& key, const QString& value) {
        uri += (params++ == 0 ? "?" : "&") + key + "=" + value;
    };
    if (recipient.amount != 0) {
        const QString amount =
            recipient.isAsset
                ? PelorinUnits::format(recipient.assetDecimals, recipient.amount, false, PelorinUnits::separatorNever, true)
                : PelorinUnits::format(PelorinUnits::VESK, recipient.amount, false, PelorinUnits::separatorNever);
        add("amount", amount);
    }
    if (!recipient.label.isEmpty()) add("label", percentEncoded(recipient.label));
    if (!recipient.message.isEmpty()) add("message", percentEncoded(recipient.message));
    if (recipient.fUseZaplock) add("ZL", "1");
    if (recipient.isAsset) add("assetName", percentEncoded(recipient.assetName));
    return uri;
}

// Writes to out only once the whole URI has passed, so a false return leaves it untouched; with a
// null out the call just validates.
bool readPaymentUri(const QUrl& uri, SendCoinsRecipient* out)
{
    if (!uri.isValid() || uri.scheme() != "vesk") return false;

    SendCoinsRecipient rv;
    rv.address = uri.path(QUrl::FullyDecoded);
    if (rv.address.endsWith('/')) rv.address.chop(1);
    rv.amount = 0;
    rv.fUseZaplock = false;
    rv.assetName = coinAssetName;
    QString amountText;

    // Split before decoding: an escaped "&", "=", "#", "%" or "+" in a value is the user's text.
    const QStringList items = uri.query(QUrl::FullyEncoded).split('&', Qt::SkipEmptyParts);
    for (const QString& item : items) {
        // Without "=" the index is -1, for which left() returns the whole item: it becomes a key
        // with an empty value.
        const int eq = item.indexOf('=');
        QString key = QUrl::fromPercentEncoding(item.left(eq).toLatin1());
        const QString value = eq < 0 ? QString() : QUrl::fromPercentEncoding(item.mid(eq + 1).toLatin1());
        bool required = false;
        if (key.startsWith("req-")) {
            key.remove(0, 4);
            required = true;
        }
        if (key == "label") {
            rv.label = value;
            required = false;
        } else if (key == "ZL") {
            if (value == "1") rv.fUseZaplock = true;
            required = false;
        } else if (key == "message") {
            rv.message = value;
            required = false;
        } else if (key == "amount") {
            if (!value.isEmpty()) amountText = value;
            required = false;
        } else if (key == "assetName" && !value.isEmpty()) {
            rv.assetName = value;
            rv.isAsset = true;
        }
        // An unknown "req-foo=1" rejects the whole URI, while a plain "foo=1" is skipped.
        if (required) return false;
    }

    // Parsing waits for the end of the loop because assetName may come after amount and decides
    // how it is read. For an asset, "1.50" gives two decimals and is parsed with those.
    if (!amountText.isEmpty()) {
        if (rv.isAsset) {
            rv.assetAmount = amountText;
            const QStringList parts = amountText.split('.');
            // Without a point the text counts whole units.
            rv.assetDecimals = parts.size() >= 2 ? parts[1].size() : 0;
            if (!PelorinUnits::parse(rv.assetDecimals, amountText, &rv.amount, true)) return false;
        } else if (!PelorinUnits::parse(PelorinUnits::VESK, amountText, &rv.amount)) {
            return false;
        }
        if (rv.amount < 0) return false;
    }

    if (out) *out = rv;
    return true;
}

bool readPaymentUriText(QString text, SendCoinsRecipient* out)
{
    // With "//" QUrl would take the address for a host name, lower-casing it and leaving the path
    // empty.
    if (text.startsWith("vesk://", Qt::CaseInsensitive)) text.replace(0, 7, "vesk:");
    return readPaymentUri(QUrl(text, QUrl::TolerantMode), out);
}

} // namespace GUIUtil
