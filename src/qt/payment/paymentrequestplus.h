#ifndef VESK_QT_PAYMENTREQUESTPLUS_H
#define VESK_QT_PAYMENTREQUESTPLUS_H

#include <primitives/amount.h>
#include <qt/payment/paymentrequest.pb.h>
#include <primitives/script.h>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <openssl/x509.h>

#include <stdexcept>
#include <string>

/** A merchant's payment request as received, with its payment details parsed out of it. */
class PaymentRequestPlus
{
public:
    PaymentRequestPlus() = default;

    /** False for malformed bytes, a missing required field or details of a later version. */
    bool parse(const QByteArray& data);
    bool IsInitialized() const;
    bool SerializeToString(std::string* output) const;

    /**
     * True when a certificate that chains to the store signed the request and the signature is
     * good; merchant is then the signer's common name, else it is empty.
     */
    bool getMerchant(X509_STORE* certStore, QString& merchant) const;

    /** The payees in order; amounts above the signed range come out negative, unchecked. */
    QList<QPair<CScript, CAmount>> getPaymentOutputs() const;

    const payments::PaymentDetails& paymentDetails() const { return details; }

private:
    payments::PaymentRequest paymentRequest;
    payments::PaymentDetails details;
};

class SSLVerifyError : public std::runtime_error
{
public:
    explicit SSLVerifyError(const std::string& err) : std::runtime_error(err) {}
};

#endif // VESK_QT_PAYMENTREQUESTPLUS_H
