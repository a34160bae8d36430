/*
 * Creates short-lived certificates by running the openssl program, and signs payment requests in
 * process with libcrypto. MakeMerchantPki() fills one directory with the root and a leaf signed by
 * it; LoadKey() and ReadAll() can then bring the leaf's key and DER certificate back as arguments
 * for Request(). The steps are chained with &&, so the first failure skips the rest and leaves the
 * files written so far.
 */
#include <test/qt/merchantpki.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <openssl/pem.h>

const QString TEST_MERCHANT = "Vesk Test Merchant";

QByteArray ReadAll(const QString& path)
{
    // An unreadable file and an empty one give the same empty array.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    // A short write counts as a failure too.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// Copies by length, so zero bytes inside serialized data survive.
QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), static_cast<int>(s.size())); }

KeyPtr LoadKey(const QString& path)
{
    BIO* bio = BIO_new_file(QFile::encodeName(path).constData(), "r");
    if (!bio) return nullptr;
    // Null when the PEM does not parse, as for a file that does not open. The key holds its own
    // data, so the BIO can be freed before it is returned.
    KeyPtr key(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    return key;
}

bool Openssl(const QString& dir, const QStringList& args)
{
    QProcess p;
    // Relative names such as ca.pem resolve in dir.
    p.setWorkingDirectory(dir);
    p.start("openssl", args);
    // A program that cannot be started fails the wait as well, so it also ends here.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning("openssl %s: %s", qPrintable(args.join(' ')), p.readAllStandardError().constData());
        return false;
    }
    return true;
}

namespace {
// "-nodes" leaves the private key unencrypted, so neither LoadKey() nor a later openssl run needs
// a passphrase.
const QStringList NEW_EC_KEY{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
} // namespace

// Needs the root's ca.pem and ca.key in dir already. The extensions are given at the signing step,
// and the last step converts the PEM to DER, the form Request() embeds.
bool MakeLeafCertificate(const QString& dir, const QString& name, const QString& commonName, const QString& extFile)
{
    return Openssl(dir, QStringList{"req"} + NEW_EC_KEY +
                            QStringList{"-keyout", name + ".key", "-out", name + ".csr", "-subj", "/CN=" + commonName}) &&
           Openssl(dir, {"x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
                         name + ".pem", "-days", "30", "-extfile", extFile}) &&
           Openssl(dir, {"x509", "-in", name + ".pem", "-outform", "DER", "-out", name + ".der"});
}

bool MakeMerchantPki(const QString& dir)
{
    // The order matters: the leaf's signing reads both leaf.ext and the root's files.
    return QDir().mkpath(dir) &&
           WriteAll(dir + "/leaf.ext", "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                                       "extendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1\n") &&
           Openssl(dir, QStringList{"req", "-x509"} + NEW_EC_KEY +
                            QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "30", "-subj", "/CN=Vesk Test Root",
                                        "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                                        "keyUsage=critical,keyCertSign,cRLSign"}) &&
           MakeLeafCertificate(dir, "merchant", TEST_MERCHANT, "leaf.ext");
}

namespace {
std::string Sign(EVP_PKEY* key, const std::string& data)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    size_t len = 0;
    // With a null buffer the final call only reports the largest possible size.
    if (!EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) ||
        !EVP_DigestSignUpdate(ctx.get(), data.data(), data.size()) || !EVP_DigestSignFinal(ctx.get(), nullptr, &len))
        return std::string();
    std::string sig(len, '\0');
    if (!EVP_DigestSignFinal(ctx.get(), reinterpret_cast<unsigned char*>(&sig[0]), &len)) return std::string();
    // An ECDSA signature varies in length: for a P-256 key the first call reports 72 bytes while
    // the signature may take 70, and the surplus has to go.
    sig.resize(len);
    return sig;
}
} // namespace

std::string Request(const payments::PaymentDetails& details, Signing signing, EVP_PKEY* key, const QByteArray& certDer)
{
    payments::PaymentRequest request;
    request.set_serialized_payment_details(details.SerializeAsString());
    if (signing != Signing::None) {
        request.set_pki_type("x509+sha256");
        payments::X509Certificates certs;
        certs.add_certificate(certDer.constData(), certDer.size());
        request.set_pki_data(certs.SerializeAsString());
        // An empty value still puts the field's tag and a zero length into the bytes to sign;
        // SignedWithoutField leaves them out, so its signature covers different bytes.
        if (signing == Signing::Signed) request.set_signature(std::string());
        // The request is serialized before the signature is stored, so the type and certificates
        // set above are covered and the signature itself is not.
        request.set_signature(Sign(key, request.SerializeAsString()));
    }
    return request.SerializeAsString();
}
