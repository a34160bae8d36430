/*
 * Turns the stored text of an asset's decimals into a number.
 */
#include <qt/payment/sendcoinsrecipient.h>

int SendCoinsRecipient::ParseDecimals(const std::string& text)
{
    bool ok = false;
    const int value = QString::fromStdString(text).toInt(&ok, 10);
    return ok ? value : 0;
}
