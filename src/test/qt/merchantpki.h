#ifndef VESK_TEST_QT_MERCHANTPKI_H
#define VESK_TEST_QT_MERCHANTPKI_H

#include <qt/payment/paymentrequest.pb.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>

#include <openssl/evp.h>

/** The common name of the merchant certificate MakeMerchantPki signs. */
extern const QString TEST_MERCHANT;

QByteArray ReadAll(const QString& path);
bool WriteAll(const QString& path, const QByteArray& data);
QByteArray Bytes(const std::string& s);

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
KeyPtr LoadKey(const QString& path);

/** openssl run in dir; false, with its error logged, when it fails. */
bool Openssl(const QString& dir, const QStringList& args);
/**
 * A test root in dir (ca.pem, ca.key) and under it the merchant's TLS and signing certificate for
 * 127.0.0.1 (merchant.key, merchant.pem, merchant.der), named TEST_MERCHANT.
 */
bool MakeMerchantPki(const QString& dir);
/** A leaf under dir's root: name.key, name.pem and name.der, for extensions of the named file in dir. */
bool MakeLeafCertificate(const QString& dir, const QString& name, const QString& commonName, const QString& extFile);

enum class Signing { None, Signed, SignedWithoutField };
/** A request; signed requests carry the signer's certificate and sign over the empty signature field. */
std::string Request(const payments::PaymentDetails& details, Signing signing = Signing::None, EVP_PKEY* key = nullptr,
                    const QByteArray& certDer = QByteArray());

#endif // VESK_TEST_QT_MERCHANTPKI_H
