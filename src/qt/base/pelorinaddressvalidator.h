#ifndef VESK_QT_PELORINADDRESSVALIDATOR_H
#define VESK_QT_PELORINADDRESSVALIDATOR_H

#include <QValidator>

/**
 * Input validator of an address field: drops white space and zero-width characters (as pasted
 * from elsewhere) and refuses every character that no base58 address holds.
 */
class PelorinAddressEntryValidator : public QValidator
{
    Q_OBJECT

public:
    explicit PelorinAddressEntryValidator(QObject* parent);

    State validate(QString& input, int& pos) const override;
};

/** Accepts only an address of the selected network, checksum included. */
class PelorinAddressCheckValidator : public QValidator
{
    Q_OBJECT

public:
    explicit PelorinAddressCheckValidator(QObject* parent);

    State validate(QString& input, int& pos) const override;
};

#endif // VESK_QT_PELORINADDRESSVALIDATOR_H
