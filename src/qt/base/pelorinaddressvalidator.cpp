#include <qt/base/pelorinaddressvalidator.h>

#include <key/base58.h>

namespace {

bool IsDroppedCharacter(QChar ch)
{
    return ch.isSpace() || ch == QChar(0x200B) || ch == QChar(0xFEFF);
}

/** Digits and Latin letters but the four that base58 leaves out as easily confused. */
bool IsBase58Character(QChar ch)
{
    const ushort c = ch.unicode();
    const bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return alphanumeric && c != '0' && c != 'O' && c != 'I' && c != 'l';
}

} // namespace

PelorinAddressEntryValidator::PelorinAddressEntryValidator(QObject* parent) : QValidator(parent) {}

QValidator::State PelorinAddressEntryValidator::validate(QString& input, int&) const
{
    if (input.isEmpty()) return QValidator::Intermediate;
    for (int i = input.size() - 1; i >= 0; --i) {
        if (IsDroppedCharacter(input.at(i))) input.remove(i, 1);
    }
    for (const QChar ch : input) {
        if (!IsBase58Character(ch)) return QValidator::Invalid;
    }
    return QValidator::Acceptable;
}

PelorinAddressCheckValidator::PelorinAddressCheckValidator(QObject* parent) : QValidator(parent) {}

QValidator::State PelorinAddressCheckValidator::validate(QString& input, int&) const
{
    const CBase58Address address(input.toStdString());
    return address.IsValid() ? QValidator::Acceptable : QValidator::Invalid;
}
