/*
 * Decodes a payment request and establishes who signed it. parse fills the outer message first and
 * then the details serialized inside it; the other methods read those two members. getMerchant
 * checks the certificate dates, the chain up to the given store and the signature over the
 * request, and yields a name only if each step succeeds. getPaymentOutputs turns the details into
 * scripts and amounts without judging them.
 */
#include <qt/payment/paymentrequestplus.h>

#include <consensus/chainparams.h>
#include <util/args.h>

#include <QDateTime>
#include <QDebug>
#include <QSslCertificate>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>
#include <vector>

namespace {

// These deleters let unique_ptr release OpenSSL objects on every way out of getMerchant,
// exceptions included.
struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
// Frees the stack alone, not the certificates in it, which belong to the certs vector.
struct StackFree {
    void operator()(STACK_OF(X509) * s) const { sk_X509_free(s); }
};
struct StoreCtxFree {
    void operator()(X509_STORE_CTX* c) const { X509_STORE_CTX_free(c); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

} // namespace

// The outer message comes first because it carries the details as bytes.
bool PaymentRequestPlus::parse(const QByteArray& data)
{
    if (!paymentRequest.ParseFromArray(data.data(), data.size())) {
        qWarning() << "PaymentRequestPlus::parse: Error parsing payment request";
        return false;
    }
    // Version 1 is the highest understood; the details of a later one are not parsed.
    if (paymentRequest.payment_details_version() > 1) {
        qWarning() << "PaymentRequestPlus::parse: Received up-version payment details, version="
                   << paymentRequest.payment_details_version();
        return false;
    }
    if (!details.ParseFromString(paymentRequest.serialized_payment_details())) {
        qWarning() << "PaymentRequestPlus::parse: Error parsing payment details";
        // Cleared so that a request without usable details does not keep its outer half.
        paymentRequest.Clear();
        return false;
    }
    return true;
}

bool PaymentRequestPlus::IsInitialized() const { return paymentRequest.IsInitialized(); }

bool PaymentRequestPlus::SerializeToString(std::string* output) const
{
    return paymentRequest.SerializeToString(output);
}

// Failures are logged and return false with merchant empty; SSLVerifyError does not leave the
// method. The store is only used, not taken over.
bool PaymentRequestPlus::getMerchant(X509_STORE* certStore, QString& merchant) const
{
    merchant.clear();
    if (!IsInitialized()) return false;

    // The digest follows the type the request names. "none" is an unsigned request: it ends here
    // as unauthenticated, like an unknown type.
    const EVP_MD* digestAlgorithm = nullptr;
    if (paymentRequest.pki_type() == "x509+sha256") {
        digestAlgorithm = EVP_sha256();
    } else if (paymentRequest.pki_type() == "x509+sha1") {
        digestAlgorithm = EVP_sha1();
    } else if (paymentRequest.pki_type() == "none") {
        qWarning() << "PaymentRequestPlus::getMerchant: Payment request: pki_type == none";
        return false;
    } else {
        qWarning() << "PaymentRequestPlus::getMerchant: Payment request: unknown pki_type "
                   << QString::fromStdString(paymentRequest.pki_type());
        return false;
    }

    payments::X509Certificates certChain;
    if (!certChain.ParseFromString(paymentRequest.pki_data())) {
        qWarning() << "PaymentRequestPlus::getMerchant: Payment request: error parsing pki_data";
        return false;
    }

    std::vector<std::unique_ptr<X509, X509Free>> certs;
    const QDateTime currentTime = QDateTime::currentDateTime();
    // Each certificate must be within its dates and off Qt's blacklist; one failure rejects the
    // whole request.
    for (int i = 0; i < certChain.certificate_size(); i++) {
        const std::string& der = certChain.certificate(i);
        const QByteArray certData(der.data(), static_cast<int>(der.size()));
        const QSslCertificate qCert(certData, QSsl::Der);
        if (currentTime < qCert.effectiveDate() || currentTime > qCert.expiryDate()) {
            qWarning() << "PaymentRequestPlus::getMerchant: Payment request: certificate expired or not yet active: "
                       << qCert;
            return false;
        }
        if (qCert.isBlacklisted()) {
            qWarning() << "PaymentRequestPlus::getMerchant: Payment request: certificate blacklisted: " << qCert;
            return false;
        }
        // d2i_X509 moves the pointer it is given, so it gets a copy and not the string's own.
        const unsigned char* data = reinterpret_cast<const unsigned char*>(der.data());
        X509* cert = d2i_X509(nullptr, &data, static_cast<long>(der.size()));
        if (cert) certs.emplace_back(cert);
    }
    if (certs.empty()) {
        qWarning() << "PaymentRequestPlus::getMerchant: Payment request: empty certificate chain";
        return false;
    }

    // The first certificate is the signer's. The rest only help to build the path and earn no
    // trust by being sent: of three, certs[2] and certs[1] go into the stack.
    X509* signingCert = certs[0].get();
    std::unique_ptr<STACK_OF(X509), StackFree> chain(sk_X509_new_null());
    for (size_t i = certs.size() - 1; i > 0; i--) sk_X509_push(chain.get(), certs[i].get());

    std::unique_ptr<X509_STORE_CTX, StoreCtxFree> storeCtx(X509_STORE_CTX_new());
    if (!storeCtx) {
        qWarning() << "PaymentRequestPlus::getMerchant: Payment request: error creating X509_STORE_CTX";
        return false;
    }

    bool fResult = true;
    bool fSelfSigned = false;
    try {
        if (!X509_STORE_CTX_init(storeCtx.get(), certStore, signingCert, chain.get())) {
            throw SSLVerifyError(X509_verify_cert_error_string(X509_STORE_CTX_get_error(storeCtx.get())));
        }
        // A merchant signs with the certificate of its web server: one issued for another use
        // (code signing, mail) must not pass.
        X509_STORE_CTX_set_purpose(storeCtx.get(), X509_PURPOSE_SSL_SERVER);
        if (X509_verify_cert(storeCtx.get()) != 1) {
            const int error = X509_STORE_CTX_get_error(storeCtx.get());
            // Only a test chain may sign with its own root, and then it proves nobody's name.
            if (error == X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT && Params().NetworkName() == "regtest" &&
                GetBoolOption("-allowselfsignedrootcertificates", false)) {
                qDebug() << "PaymentRequestPlus::getMerchant: Allowing self signed root certificate, because "
                            "-allowselfsignedrootcertificates is true.";
                fSelfSigned = true;
            } else {
                throw SSLVerifyError(X509_verify_cert_error_string(error));
            }
        }
        // Points into signingCert and must not be freed.
        X509_NAME* certname = X509_get_subject_name(signingCert);

        // The signature covers the request as serialized with an empty signature field.
        payments::PaymentRequest rcopy(paymentRequest);
        // Works on a copy, so the received request keeps its signature.
        rcopy.set_signature(std::string());
        std::string data_to_verify;
        rcopy.SerializeToString(&data_to_verify);

        std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
        std::unique_ptr<EVP_PKEY, PkeyFree> pubkey(X509_get_pubkey(signingCert));
        const std::string& signature = paymentRequest.signature();
        // EVP_DigestVerifyFinal returns 1 for a match, while a mismatch may be 0 and an error
        // negative; hence the comparison with 1.
        if (!ctx || !pubkey || !EVP_DigestVerifyInit(ctx.get(), nullptr, digestAlgorithm, nullptr, pubkey.get()) ||
            !EVP_DigestVerifyUpdate(ctx.get(), data_to_verify.data(), data_to_verify.size()) ||
            EVP_DigestVerifyFinal(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                                  signature.size()) != 1) {
            throw SSLVerifyError("Bad signature, invalid payment request.");
        }

        // The first call, without a buffer, only measures. A name of 12 bytes gets a buffer of 13
        // for the closing zero, and the second call must report the same 12.
        const int textlen = X509_NAME_get_text_by_NID(certname, NID_commonName, nullptr, 0);
        std::vector<char> website(textlen > 0 ? textlen + 1 : 1, '\0');
        if (textlen <= 0 ||
            X509_NAME_get_text_by_NID(certname, NID_commonName, website.data(), textlen + 1) != textlen) {
            throw SSLVerifyError("Bad certificate, missing common name.");
        }
        // A self-signed signer passes the signature check but still returns false, with no name
        // set.
        if (fSelfSigned) {
            qWarning() << "PaymentRequestPlus::getMerchant: self-signed signer" << QString::fromUtf8(website.data())
                       << "is not shown as authenticated";
            fResult = false;
        } else {
            merchant = QString::fromUtf8(website.data());
        }
    } catch (const SSLVerifyError& err) {
        fResult = false;
        qWarning() << "PaymentRequestPlus::getMerchant: SSL error: " << err.what();
    }
    // Whatever the path, the library's error queue is left empty for the next caller.
    ERR_clear_error();
    return fResult;
}

// Keeps the order of the request. The range of the amounts is left to the caller, which has to
// check them before adding them up.
QList<QPair<CScript, CAmount>> PaymentRequestPlus::getPaymentOutputs() const
{
    QList<QPair<CScript, CAmount>> result;
    for (int i = 0; i < details.outputs_size(); i++) {
        const std::string& script = details.outputs(i).script();
        const CScript s(std::vector<unsigned char>(script.begin(), script.end()));
        result.append(qMakePair(s, static_cast<CAmount>(details.outputs(i).amount())));
    }
    return result;
}
