/*
 * Follows payment links and request files from the text a user gives to a filled-in recipient or
 * an error message: parsing, the merchant's signature, limits, fetching over https, the hand-off
 * between two program starts and the open-URI dialog. Most server slots call startServer, feed
 * handleURIOrFile and then read the lists its signal handlers fill: messages, questions and
 * received; init empties these before each row. The command line, the chain, the data directory
 * cache and the root certificates belong to the whole process, so they must be set before the
 * server or address that depends on them is made. The slots that change the chain return to
 * regtest before they end.
 */
#include <qt/payment/openuridialog.h>
#include <qt/base/optionsmodel.h>
#include <qt/payment/paymentrequestplus.h>
#include <qt/payment/paymentserver.h>
#include <qt/base/qvalidatedlineedit.h>
#include <qt/payment/sendcoinsrecipient.h>

#include <consensus/chainparams.h>
#include <key/base58.h>
#include <primitives/uint256.h>
#include <script/standard.h>
#include <util/datadir.h>
#include <util/time.h>

#include <test/buildpaths.h>
#include <test/fixtures/ports.h>
#include <test/qt/merchantpki.h>
#include <test/qt/qttest.h>
#include <test/qt/walletdialogs.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QLocalSocket>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

// Lets a recipient travel inside a QVariant, which is how QSignalSpy stores signal arguments and
// how value<SendCoinsRecipient>() gets them back.
Q_DECLARE_METATYPE(SendCoinsRecipient)

namespace {

const QString PKI_DIR = QString(TEST_BUILD_DIR) + "/test-qt-payments";
const QString& MERCHANT = TEST_MERCHANT;

/** Every warning and debug line of the toolkit's log while it lives. */
struct LogCatcher {
    DebugMessagesOn debugOn;
    // Static because Qt takes a plain function as message handler, and a lambda with captures
    // cannot be one. It follows that one catcher at a time can collect.
    static QStringList* lines;
    QStringList caught;
    QtMessageHandler previous;
    LogCatcher()
    {
        // Set before the handler goes in, so the first message already has a list to go to.
        lines = &caught;
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& msg) {
            if (lines) lines->append(msg);
        });
    }
    ~LogCatcher()
    {
        // The old handler returns first and the pointer is cleared after it, because the list it
        // points to dies with this object.
        qInstallMessageHandler(previous);
        lines = nullptr;
    }
    bool has(const QString& part) const
    {
        for (const QString& l : caught)
            if (l.contains(part)) return true;
        return false;
    }
};
QStringList* LogCatcher::lines = nullptr;

// Twenty equal bytes make a key hash that is easy to tell apart: a different fill gives each slot
// its own address, with no real key behind it.
CKeyID KeyOf(unsigned char fill) { return CKeyID(blob160(std::vector<unsigned char>(20, fill))); }

// The text depends on the chain selected at the time of the call: the same fill gives one address
// on main and another on regtest. Call it after the chain is chosen.
QString AddressOf(unsigned char fill) { return QString::fromStdString(CBase58Address(KeyOf(fill)).ToString()); }

std::string PayToKeyHash(unsigned char fill)
{
    const CScript script = BuildScriptForDestination(KeyOf(fill));
    return std::string(script.begin(), script.end());
}

// One output of 1 coin (100000000 units) to the key hash of 0x11, made now and without an expiry.
// Callers change single fields of it to build their bad cases.
payments::PaymentDetails Details(CAmount amount = 100000000, const std::string& network = "regtest")
{
    payments::PaymentDetails details;
    details.set_network(network);
    details.set_time(GetTime());
    payments::Output* out = details.add_outputs();
    out->set_amount(amount);
    out->set_script(PayToKeyHash(0x11));
    return details;
}

/** A signed-free request of exactly the given size, padded by its memo. */
std::string RequestOfSize(int size)
{
    // Measures the request and corrects the memo by the difference. A longer memo also needs
    // longer length prefixes, so one pass is not enough: if the empty request took 60 bytes, a
    // memo of 49940 aimed at 50000 could give 50004, and the next pass takes 4 off. Five passes
    // bound the loop without promising a hit, so the caller checks the size.
    payments::PaymentDetails details = Details();
    int memo = 0;
    for (int i = 0; i < 5; ++i) {
        details.set_memo(std::string(memo, 'm'));
        const int now = static_cast<int>(Request(details).size());
        if (now == size) break;
        memo += size - now;
    }
    return Request(details);
}

/** The command line and the chain of a start with these options, the data directory read anew. */
void StartAs(const std::string& chain, std::vector<std::string> args)
{
    // The order counts: the data directory is worked out from the options and the chain, so its
    // cached path is dropped after both are in place.
    SetTestCommandLine(args);
    SelectChainParams(chain);
    ResetDataDirectoryCache();
}

QString Encoded(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

} // namespace

/** The merchant's signed request, the payment server's checks and the open-URI dialog. */
class PaymentServerTests : public QObject
{
    Q_OBJECT

    KeyPtr merchantKey, mailKey, selfKey;
    // The certificates in the binary form a request carries, each used together with the key of
    // the same name.
    QByteArray merchantDer, mailDer, selfDer;
    QTemporaryDir dataDir{QDir::tempPath() + "/vesk_paymentserver_XXXXXX"};
    // Qt's default TLS settings are shared by the process, so they are kept here and put back in
    // cleanupTestCase.
    QSslConfiguration sslBefore;
    // The server is given a bare pointer to this, so it has to outlive the server; cleanupTestCase
    // resets them in that order.
    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<PaymentServer> server;
    QStringList messages;
    QStringList questions;
    // The reply startServer's handler gives to a question from the server; init sets it back to
    // refusal.
    bool answerQuestions = false;
    QList<SendCoinsRecipient> received;

    // The caller owns the returned store and has to free it.
    static X509_STORE* StoreOf(const QString& pemFile)
    {
        X509_STORE* store = X509_STORE_new();
        X509_STORE_load_file(store, QFile::encodeName(pemFile).constData());
        return store;
    }

    void startServer()
    {
        // The false leaves out listening on the local socket, which handOff turns on for its own
        // server. When a server already exists, the new one is built before the old one is
        // destroyed.
        server = std::make_unique<PaymentServer>(nullptr, false);
        server->setOptionsModel(options.get());
        // One signal carries notices and questions. A null ret marks a notice, kept as "title:
        // text"; otherwise the server waits for an answer in ret, so the handler has to write it
        // before it returns.
        connect(server.get(), &PaymentServer::message, this,
                [this](const QString& title, const QString& text, unsigned int, bool* ret) {
                    if (!ret) {
                        messages << title + ": " + text;
                        return;
                    }
                    questions << text;
                    *ret = answerQuestions;
                });
        connect(server.get(), &PaymentServer::receivedPaymentRequest, this,
                [this](const SendCoinsRecipient& r) { received << r; });
        // Called last because it lets queued items go, and their signals would be lost if the
        // handlers were not connected yet.
        server->uiReady();
    }

    /** Hands the server a request file as the program's own picker would and waits for the outcome. */
    bool openThroughPicker(const QString& file)
    {
        const QUrl url = QUrl::fromLocalFile(file);
        // Has to come before the link is handled: a file location without this permission is
        // refused, as unpermittedLocations shows.
        PaymentServer::permitRequestFile(url);
        // Counts both lists, so that acceptance and refusal each end the wait. The result is false
        // when neither grows within ten seconds.
        const int before = messages.size() + received.size();
        server->handleURIOrFile("vesk:?r=" + Encoded(url.toString()));
        return QTest::qWaitFor([&] { return messages.size() + received.size() > before; }, 10000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dataDir.isValid());
        qRegisterMetaType<SendCoinsRecipient>();
        StartAs("regtest", {"-regtest", "-datadir=" + dataDir.path().toStdString()});
        sslBefore = QSslConfiguration::defaultConfiguration();
        QVERIFY(MakeMerchantPki(PKI_DIR));
        // This certificate comes from the same root as the merchant's but is meant for mail, so
        // its refusal tests the purpose and not the chain.
        QVERIFY(WriteAll(PKI_DIR + "/mail.ext", "basicConstraints=CA:FALSE\nextendedKeyUsage=emailProtection\n"));
        QVERIFY(MakeLeafCertificate(PKI_DIR, "mail", "Vesk Mail Signer", "mail.ext"));
        // Self-signed but with the server purpose, so that the missing issuer is what stands
        // against it.
        QVERIFY(Openssl(PKI_DIR, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                                  "-keyout", "self.key", "-out", "self.pem", "-days", "30", "-subj", "/CN=Vesk Self Merchant",
                                  "-addext", "extendedKeyUsage=serverAuth"}));
        QVERIFY(Openssl(PKI_DIR, {"x509", "-in", "self.pem", "-outform", "DER", "-out", "self.der"}));
        merchantKey = LoadKey(PKI_DIR + "/merchant.key");
        mailKey = LoadKey(PKI_DIR + "/mail.key");
        selfKey = LoadKey(PKI_DIR + "/self.key");
        QVERIFY(merchantKey && mailKey && selfKey);
        merchantDer = ReadAll(PKI_DIR + "/merchant.der");
        mailDer = ReadAll(PKI_DIR + "/mail.der");
        selfDer = ReadAll(PKI_DIR + "/self.der");
        QVERIFY(!merchantDer.isEmpty() && !mailDer.isEmpty() && !selfDer.isEmpty());
        options = std::make_unique<OptionsModel>();
    }

    void cleanupTestCase()
    {
        // The server goes before the options it points to.
        server.reset();
        options.reset();
        // An empty store takes the place of the test's root certificates.
        PaymentServer::LoadRootCAs(X509_STORE_new());
        QSslConfiguration::setDefaultConfiguration(sslBefore);
        StartAs("main", {});
    }

    // Qt Test calls this before each data row too, so an empty received list means that nothing
    // was accepted in that row.
    void init()
    {
        messages.clear();
        questions.clear();
        answerQuestions = false;
        received.clear();
    }

    void parseAndVersions()
    {
        PaymentRequestPlus plus;
        QVERIFY(!plus.IsInitialized());
        // Bytes that are no protobuf message at all have to fail without an exception.
        QVERIFY(!plus.parse(QByteArray("\xff\xff", 2)));

        // Assembled by hand because the Request helper offers no way to set the version. Versions
        // 0 and 2 differ in this field alone, so the refusal of 2 comes from the version.
        payments::PaymentRequest request;
        request.set_serialized_payment_details(Details().SerializeAsString());
        request.set_payment_details_version(0);
        QVERIFY(plus.parse(Bytes(request.SerializeAsString())));
        QCOMPARE(plus.getPaymentOutputs().size(), 1);
        QCOMPARE(plus.getPaymentOutputs().first().second, CAmount(100000000));

        LogCatcher log;
        request.set_payment_details_version(2);
        QVERIFY(!plus.parse(Bytes(request.SerializeAsString())));
        QVERIFY(log.has("up-version payment details, version= 2"));

        // Details that do not parse leave no half request behind.
        request.set_payment_details_version(1);
        // The outer message is still well formed and the failure lies in the details inside it. By
        // then part of the request has been read, which is why IsInitialized is checked as well.
        request.set_serialized_payment_details("\x0a\x05", 2);
        QVERIFY(!plus.parse(Bytes(request.SerializeAsString())));
        QVERIFY(!plus.IsInitialized());

        // Amounts past the signed range come out as the bits say; the server refuses them.
        payments::PaymentDetails huge = Details();
        // The field is unsigned while CAmount is signed: 9223372036854775808 comes back as
        // -9223372036854775808. Parsing succeeds all the same, so code that uses the amount has to
        // check its range.
        huge.mutable_outputs(0)->set_amount(uint64_t(1) << 63);
        QVERIFY(plus.parse(Bytes(Request(huge))));
        QVERIFY(plus.getPaymentOutputs().first().second < 0);
    }

    // An empty merchant means that getMerchant must return false, and logged is a part of the line
    // that gives the reason. In the last row the self-signed certificate is allowed, yet no
    // merchant is shown for it.
    void merchant_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("allowSelfSigned");
        QTest::addColumn<QString>("merchant");
        QTest::addColumn<QString>("logged");
        QTest::newRow("signed under the root") << "good" << false << MERCHANT << "";
        QTest::newRow("details changed after signing") << "tampered" << false << "" << "Bad signature, invalid payment request.";
        QTest::newRow("signed without the empty field") << "nofield" << false << "" << "Bad signature, invalid payment request.";
        QTest::newRow("certificate for mail") << "mail" << false << "" << "SSL error";
        QTest::newRow("pki type in capitals") << "capitals" << false << "" << "unknown pki_type";
        QTest::newRow("unsigned") << "none" << false << "" << "pki_type == none";
        QTest::newRow("self-signed") << "self" << false << "" << "self-signed certificate";
        QTest::newRow("self-signed, allowed on regtest") << "self" << true << "" << "is not shown as authenticated";
    }

    void merchant()
    {
        QFETCH(QString, kind);
        QFETCH(bool, allowSelfSigned);
        QFETCH(QString, merchant);
        QFETCH(QString, logged);
        // Both values are spelled out, so no row leans on the option's default. This replaces the
        // whole command line, the data directory included, which is why the slot sets it again at
        // its end.
        SetTestCommandLine({"-regtest", allowSelfSigned ? "-allowselfsignedrootcertificates=1" : "-allowselfsignedrootcertificates=0"});
        std::string bytes;
        // The tampered and capitals rows start as correctly signed requests and are damaged
        // further down.
        if (kind == "good" || kind == "tampered" || kind == "capitals") {
            bytes = Request(Details(), Signing::Signed, merchantKey.get(), merchantDer);
        } else if (kind == "nofield") {
            bytes = Request(Details(), Signing::SignedWithoutField, merchantKey.get(), merchantDer);
        } else if (kind == "mail") {
            bytes = Request(Details(), Signing::Signed, mailKey.get(), mailDer);
        } else if (kind == "self") {
            bytes = Request(Details(), Signing::Signed, selfKey.get(), selfDer);
        } else {
            bytes = Request(Details());
        }
        if (kind == "tampered" || kind == "capitals") {
            payments::PaymentRequest request;
            QVERIFY(request.ParseFromString(bytes));
            if (kind == "tampered") {
                std::string details = request.serialized_payment_details();
                // Flips one bit of the last byte. The length stays the same and the request still
                // parses, so the signature is what no longer fits.
                details[details.size() - 1] ^= 1;
                request.set_serialized_payment_details(details);
            } else {
                request.set_pki_type("X509+SHA256");
            }
            bytes = request.SerializeAsString();
        }
        PaymentRequestPlus plus;
        QVERIFY(plus.parse(Bytes(bytes)));
        // Holds the root that issued the merchant and mail certificates. The self-signed one is
        // not in it. The store is freed when the slot returns.
        std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(StoreOf(PKI_DIR + "/ca.pem"), X509_STORE_free);
        LogCatcher log;
        // Filled beforehand so that a failing call which leaves the text alone is noticed: the
        // rows that expect no merchant want it emptied.
        QString got = "unchanged";
        QCOMPARE(plus.getMerchant(store.get(), got), !merchant.isEmpty());
        QCOMPARE(got, merchant);
        if (!logged.isEmpty()) QVERIFY2(log.has(logged), qPrintable(log.caught.join('\n')));
        SetTestCommandLine({"-regtest", "-datadir=" + dataDir.path().toStdString()});
    }

    // The outcome is either "accepted:" plus the authenticated merchant or the first message in
    // full, with %1 standing for the file's URL. A signature that cannot be verified does not
    // reject a request; it is accepted with no merchant name, like an unsigned one.
    void requestFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("roots");
        QTest::addColumn<QString>("outcome");
        const QString ca = PKI_DIR + "/ca.pem";
        QTest::newRow("50000 bytes") << "50000" << ca << "accepted:";
        QTest::newRow("50001 bytes")
            << "50001" << ca << "Payment request rejected: Payment request %1 is too large (50001 bytes, allowed 50000 bytes).";
        QTest::newRow("for the main network") << "main" << ca
                                              << "Payment request rejected: Payment request network doesn't match client network.";
        QTest::newRow("expired") << "expired" << ca << "Payment request rejected: Payment request expired.";
        QTest::newRow("signed, trusted root") << "signed" << ca << "accepted:" + MERCHANT;
        QTest::newRow("signed, no roots") << "signed" << "" << "accepted:";
        QTest::newRow("signed, details changed") << "tampered" << ca << "accepted:";
        QTest::newRow("unverified to a custom script")
            << "custom" << ca << "Payment request rejected: Unverified payment requests to custom payment scripts are unsupported.";
        QTest::newRow("verified to a custom script") << "signedcustom" << ca << "accepted:" + MERCHANT;
        // The amount is 1 unit, which at 100000000 units to the coin is shown as 0.00000001.
        QTest::newRow("dust") << "dust" << ca << "Payment request error: Requested payment amount of 0.00000001 tVESK is too small (considered dust).";
        QTest::newRow("above the money range")
            << "huge" << ca << "Payment request rejected: Invalid payment request.";
    }

    void requestFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, roots);
        QFETCH(QString, outcome);
        // LoadRootCAs reads the root file's path from this command line, so the options are set
        // first, the roots are loaded next and the server starts last. The empty path gives the
        // row without roots.
        SetTestCommandLine({"-regtest", "-datadir=" + dataDir.path().toStdString(), "-rootcertificates=" + roots.toStdString()});
        PaymentServer::LoadRootCAs();
        startServer();

        // The fields are changed before signing, so that signed rows carry a signature over the
        // changed details.
        payments::PaymentDetails details = Details();
        if (kind == "main") details.set_network("main");
        // One second in the past is enough to count as expired.
        if (kind == "expired") details.set_expires(GetTime() - 1);
        if (kind == "dust") details.mutable_outputs(0)->set_amount(1);
        // 37000000.00000001 coins. Unlike the value in parseAndVersions it stays positive when
        // read as signed, so a check for negative amounts would miss it.
        if (kind == "huge") details.mutable_outputs(0)->set_amount(3700000000000001ULL);
        // A script of one byte pays to no key hash, so there is no address to show. That is
        // acceptable just when a verified merchant stands behind the request.
        if (kind == "custom" || kind == "signedcustom") details.mutable_outputs(0)->set_script("\x51", 1);
        std::string bytes;
        if (kind == "50000" || kind == "50001") {
            bytes = RequestOfSize(kind.toInt());
            // Confirms that the padding reached the size, without which the two limit rows would
            // test nothing. These requests have details of their own, but with the same amount and
            // script as the ones above.
            QCOMPARE(int(bytes.size()), kind.toInt());
        } else if (kind == "signed" || kind == "tampered" || kind == "signedcustom") {
            bytes = Request(details, Signing::Signed, merchantKey.get(), merchantDer);
            if (kind == "tampered") {
                payments::PaymentRequest request;
                request.ParseFromString(bytes);
                std::string changed = request.serialized_payment_details();
                changed[changed.size() - 1] ^= 1;
                request.set_serialized_payment_details(changed);
                bytes = request.SerializeAsString();
            }
        } else {
            bytes = Request(details);
        }
        const QString file = dataDir.path() + "/request-" + kind + ".bin";
        QVERIFY(WriteAll(file, Bytes(bytes)));

        LogCatcher log;
        QVERIFY(openThroughPicker(file));
        // value(0) gives an empty text when there is no message, so the comparison fails with a
        // readable difference instead of an assertion.
        const QString got = received.isEmpty() ? messages.value(0) : "accepted:" + received.first().authenticatedMerchant;
        QCOMPARE(got, outcome.contains("%1") ? outcome.arg(QUrl::fromLocalFile(file).toString()) : outcome);
        // The damaged request was accepted above, so the log is where its bad signature shows.
        if (kind == "tampered") QVERIFY(log.has("Bad signature, invalid payment request."));
        if (!received.isEmpty()) {
            const SendCoinsRecipient& r = received.first();
            QVERIFY(r.paymentRequest.IsInitialized());
            QCOMPARE(r.amount, CAmount(details.outputs(0).amount()));
            // A verified custom script yields no address, so that row is left out.
            if (kind != "signedcustom") QCOMPARE(r.address, AddressOf(0x11));
        }

        // Named directly, as on a command line, a file over the limit is not read at all.
        if (kind == "50001") {
            // The rejection through the picker is already in the list and would otherwise be
            // compared as well.
            messages.clear();
            // A bare path takes another way in than a link, with its own limit check and its own
            // message.
            server->handleURIOrFile(file);
            QCOMPARE(messages, QStringList{"Payment request file handling: Payment request file cannot be read! This can be caused by an invalid payment request file."});
        }
        server.reset();
    }

    // Runs a small https merchant and walks through a whole purchase: a fetch refused because of
    // the proxy settings, one the user declines, one that is accepted, and then the payment with
    // its acknowledgement.
    void fetchAndPay()
    {
        const QString port = QString::number(ReserveLoopbackPort());
        const QString base = "https://127.0.0.1:" + port;
        const std::string dir = dataDir.path().toStdString();
        payments::PaymentDetails details = Details(150000000);
        // The payment goes back to the same local server as the request. The merchant data set
        // below has to return unchanged inside the payment.
        details.set_payment_url((base + "/pay").toStdString());
        details.set_merchant_data("order-9");
        QVERIFY(WriteAll(dataDir.path() + "/served.bin", Bytes(Request(details, Signing::Signed, merchantKey.get(), merchantDer))));
        payments::PaymentACK ack;
        ack.mutable_payment()->set_merchant_data("order-9");
        // Markup in the memo, so that the acknowledgement shows whether it gets escaped.
        ack.set_memo("Thanks <b>&</b>");
        QVERIFY(WriteAll(dataDir.path() + "/ack.bin", Bytes(ack.SerializeAsString())));
        const QString log = dataDir.path() + "/server.log";
        QProcess merchantServer;
        merchantServer.start("python3", {QString(TEST_SOURCE_DIR) + "/test/gui/payment_request_server.py", "--port", port,
                                         "--cert", PKI_DIR + "/merchant.pem", "--key", PKI_DIR + "/merchant.key",
                                         "--request", dataDir.path() + "/served.bin", "--ack", dataDir.path() + "/ack.bin",
                                         "--log", log});
        // A failed check returns from the slot at once; the guard still stops the process then.
        const auto stopServer = qScopeGuard([&] {
            merchantServer.kill();
            merchantServer.waitForFinished(10000);
        });
        // The server prints READY once it is up, so no connection is tried before that.
        QVERIFY(merchantServer.waitForReadyRead(30000));
        QCOMPARE(merchantServer.readLine().trimmed(), QByteArray("READY"));
        const QString uri = "vesk:?r=" + Encoded(base + "/r");

        // With a proxy set up for onion addresses only, a direct fetch would go around it.
        SetTestCommandLine({"-regtest", "-datadir=" + dir, "-onion=127.0.0.1:9"});
        startServer();
        // A yes is prepared, so the empty question list shows that the proxy refusal comes before
        // the user is asked.
        answerQuestions = true;
        server->handleURIOrFile(uri);
        QVERIFY(questions.isEmpty());
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages.first().startsWith("Payment request error: A proxy is configured, but none for IPv4"));

        // The https connection and the request's signature both use the merchant certificate, so
        // this one root has to be known for either to succeed.
        SetTestCommandLine({"-regtest", "-datadir=" + dir, "-rootcertificates=" + PKI_DIR.toStdString() + "/ca.pem"});
        PaymentServer::LoadRootCAs();
        startServer();
        messages.clear();
        answerQuestions = false;
        server->handleURIOrFile(uri);
        QCOMPARE(questions, QStringList{"Fetch the payment request from " + base + "/r?"});
        // The merchant's log is still empty: nothing was requested before the user agreed.
        QVERIFY(ReadAll(log).isEmpty());

        answerQuestions = true;
        server->handleURIOrFile(uri);
        // Waits for either outcome, so an error ends the wait and its text is reported by the next
        // line instead of a bare timeout.
        QTRY_COMPARE_WITH_TIMEOUT(received.size() + messages.size(), 1, 20000);
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
        QCOMPARE(received.first().authenticatedMerchant, MERCHANT);
        QCOMPARE(received.first().amount, CAmount(150000000));
        QCOMPARE(QString(ReadAll(log)), "GET /r accept=application/vesk-paymentrequest agent=Vesk Core type= bytes=0\n");

        // An unverified request to the same URL gets no payment; the verified one does.
        SendCoinsRecipient unverified = received.first();
        QVERIFY(unverified.paymentRequest.parse(Bytes(Request(details))));
        // A copy with the same details and payment URL, but unsigned and without a merchant name,
        // so verification is the one difference that matters.
        unverified.authenticatedMerchant.clear();
        // Set up before the payments are sent, so that the acknowledgement cannot be missed.
        QSignalSpy acks(server.get(), &PaymentServer::receivedPaymentACK);
        // The unverified payment goes first: had it been sent, the log would hold a second POST.
        server->fetchPaymentACK(nullptr, unverified, QByteArray("unverified-tx"));
        server->fetchPaymentACK(nullptr, received.first(), QByteArray("signed-tx"));
        QVERIFY(acks.wait(20000));
        // The memo arrives as HTML text: the space became &nbsp;, and "<b>&</b>" became
        // &lt;b&gt;&amp;&lt;/b&gt;, so it is displayed and not interpreted.
        QCOMPARE(acks.first().first().toString(), QString("Thanks&nbsp;&lt;b&gt;&amp;&lt;/b&gt;"));
        const QStringList lines = QString(ReadAll(log)).split('\n', Qt::SkipEmptyParts);
        // One GET from the fetch and one POST from the verified payment.
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[1].startsWith("POST /pay accept=application/vesk-paymentack agent=Vesk Core type=application/vesk-payment "),
                 qPrintable(lines[1]));
        payments::Payment payment;
        const QByteArray posted = ReadAll(log + ".payment");
        QVERIFY(payment.ParseFromArray(posted.constData(), posted.size()));
        QCOMPARE(payment.merchant_data(), std::string("order-9"));
        QCOMPARE(payment.transactions_size(), 1);
        // The transaction bytes travel as they were handed in, which also tells whose payment this
        // was.
        QCOMPARE(payment.transactions(0), std::string("signed-tx"));
        QCOMPARE(payment.refund_to_size(), 0);

        server.reset();
        SetTestCommandLine({"-regtest", "-datadir=" + dir});
    }

    void unpermittedLocations_data()
    {
        QTest::addColumn<QString>("location");
        QTest::newRow("plain http") << "http://127.0.0.1:1/r";
        QTest::newRow("a file nobody picked") << "file:///etc/hostname";
    }

    void unpermittedLocations()
    {
        QFETCH(QString, location);
        startServer();
        LogCatcher log;
        // Unlike openThroughPicker, nothing gives permission for the location first, so the file
        // row is refused just like plain http.
        server->handleURIOrFile("vesk:?r=" + Encoded(location));
        // Time for a late second message or a delivered request to turn up before the counts are
        // taken.
        QTest::qWait(200);
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages.first().startsWith("URI handling: Payment requests are fetched only over https"));
        QVERIFY(received.isEmpty());
        QVERIFY(log.has("PaymentServer::fetchRequest: refused"));
        server.reset();
    }

    // The outcome is compared as a beginning, so it may stop before text that comes from Qt, as in
    // the last row.
    void uris_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("outcome");
        const QString address = AddressOf(0x22);
        QTest::newRow("coin") << "vesk:" + address + "?amount=1&label=Caf%C3%A9" << "to " + address;
        QTest::newRow("capital scheme, two slashes") << "VESK://" + address + "?amount=1" << "to " + address;
        QTest::newRow("not an address") << "vesk:notanaddress" << "URI handling: Invalid payment address notanaddress";
        // The address is percent-decoded before it is quoted in the message, so the brackets
        // appear there as plain characters.
        QTest::newRow("markup in the address") << "vesk:%3Cb%3Ex%3C%2Fb%3E" << "URI handling: Invalid payment address <b>x</b>";
        QTest::newRow("unknown req- key") << "vesk:" + address + "?req-colour=red"
                                          << "URI handling: URI cannot be parsed! This can be caused by an invalid Vesk "
                                             "address or malformed URI parameters.";
        QTest::newRow("malformed amount") << "vesk:" + address + "?amount=1.2.3"
                                          << "URI handling: URI cannot be parsed! This can be caused by an invalid Vesk "
                                             "address or malformed URI parameters.";
        QTest::newRow("r that is no URL") << "vesk:?r=http%3A%2F%2F%5B%3A%3A1" << "URI handling: Payment request fetch URL is invalid: ";
    }

    void uris()
    {
        QFETCH(QString, uri);
        QFETCH(QString, outcome);
        startServer();
        server->handleURIOrFile(uri);
        const QString got = received.isEmpty() ? messages.value(0) : "to " + received.first().address;
        QVERIFY2(got.startsWith(outcome), qPrintable(got));
        // Exactly one outcome for a link: a recipient or a message, not both and not a second
        // message.
        QCOMPARE(received.size() + messages.size(), 1);
        server.reset();
    }

    void queuedUntilReady()
    {
        const QString address = AddressOf(0x33);
        // Made here and not by startServer, because that calls uiReady at once and the time before
        // it is what matters.
        PaymentServer early(nullptr, false);
        early.setOptionsModel(options.get());
        QSignalSpy spy(&early, &PaymentServer::receivedPaymentRequest);
        early.handleURIOrFile("vesk:" + address + "?amount=2");
        // The link is held back, not dropped: one call to uiReady delivers it, with amount=2 read
        // as 200000000 units.
        QCOMPARE(spy.count(), 0);
        early.uiReady();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().first().value<SendCoinsRecipient>().amount, CAmount(200000000));
    }

    void socketNames()
    {
        const QString regtestName = PaymentServer::ipcServerName();
        QVERIFY(regtestName.startsWith("VeskQt"));
        bool digits = false;
        // Skips the six letters of "VeskQt"; what follows has to be a decimal number that fits 32
        // bits.
        regtestName.mid(6).toUInt(&digits, 10);
        QVERIFY(digits);
        // The hash of the path's UTF-16 units, h = h * 31 + c, as a second start computes it.
        quint32 h = 0;
        // Worked on a short text: "ab" gives 97, then 97 * 31 + 98 = 3105. Longer paths wrap
        // around at 32 bits, which the unsigned type makes well defined. The regtest subfolder is
        // part of the path, so networks under one data directory get different names.
        for (const QChar c : QString(dataDir.path() + "/regtest")) h = h * 31 + c.unicode();
        QCOMPARE(regtestName, "VeskQt" + QString::number(h));
        QVERIFY(PaymentServer::ipcServerPath().endsWith("/" + regtestName));

        StartAs("test", {"-testnet", "-datadir=" + dataDir.path().toStdString()});
        const QString testName = PaymentServer::ipcServerName();
        StartAs("regtest", {"-regtest", "-datadir=" + dataDir.path().toStdString()});
        // The command line is back on regtest before this check, so a failure here does not leave
        // the next slots on the test network.
        QVERIFY(testName != regtestName);
        QCOMPARE(PaymentServer::ipcServerName(), regtestName);
    }

    void commandLineNetwork()
    {
        const std::string datadir = "-datadir=" + dataDir.path().toStdString();
        // Selected just long enough to write a main-network address, because AddressOf follows the
        // current chain.
        SelectChainParams("main");
        const QByteArray mainUri = ("vesk:" + AddressOf(0x66) + "?amount=1").toUtf8();
        StartAs("regtest", {"-regtest", datadir});
        const QString regtestName = PaymentServer::ipcServerName();
        const QByteArray regtestUri = ("vesk:" + AddressOf(0x66)).toUtf8();
        // Regtest addresses read as test ones: the chosen network keeps an address it takes.
        const std::vector<std::pair<QByteArray, std::string>> cases{
            {"vesk:?r=https%3A%2F%2F127.0.0.1%2Fr", "regtest"}, {regtestUri, "regtest"}, {mainUri, "main"}};
        // A link without an address gives no reason to leave regtest, and a regtest address fits
        // it. The main-network address does not fit, so it switches the chain even though -regtest
        // stands beside it.
        for (const auto& c : cases) {
            // The parser takes writable char pointers like those of main(). They point into the
            // byte arrays of cases, which outlive the call.
            std::vector<char*> argv{const_cast<char*>("vesk-qt"), const_cast<char*>("-regtest"),
                                    const_cast<char*>(c.first.constData())};
            PaymentServer::ipcParseCommandLine(static_cast<int>(argv.size()), argv.data());
            QCOMPARE(Params().NetworkName(), c.second);
            // The socket name follows the chosen network, so a main-network link looks for a
            // running main-network program.
            QCOMPARE(PaymentServer::ipcServerName() == regtestName, c.second == "regtest");
            // Undoes the switch, so the next case starts from regtest again.
            StartAs("regtest", {"-regtest", datadir});
        }
        // The saved items go to a window of their own; none is left for the next start.
        PaymentServer drain(nullptr, false);
        drain.setOptionsModel(options.get());
        QSignalSpy spy(&drain, &PaymentServer::receivedPaymentRequest);
        drain.uiReady();
        // Of the three saved links just the regtest address gives a recipient here: the main
        // address is not valid on this chain, and the https link has brought none by the time of
        // this check.
        QCOMPARE(spy.count(), 1);
    }

    void handOff()
    {
        const QString address = AddressOf(0x44);
        // The true makes this server listen on the local socket. Sender and receiver share one
        // process here, so the receiver gets its turn when the event loop runs.
        PaymentServer serving(nullptr, true);
        serving.setOptionsModel(options.get());
        serving.uiReady();
        QSignalSpy spy(&serving, &PaymentServer::receivedPaymentRequest);

        // A peer that sends half a count and stalls must not hold the next hand-off back.
        QLocalSocket stalled;
        stalled.connectToServer(PaymentServer::ipcServerPath());
        QVERIFY(stalled.waitForConnected(1000));
        // The length is given because the bytes are zeros, and a plain C string would end at the
        // first of them.
        stalled.write("\x00\x00", 2);
        stalled.flush();

        const QByteArray uri = QString("vesk:" + address + "?amount=1&label=Caf%C3%A9").toUtf8();
        std::vector<char*> argv{const_cast<char*>("vesk-qt"), const_cast<char*>("-regtest"), const_cast<char*>(uri.constData())};
        // Saves the link in state that outlives the call; ipcSendCommandLine then passes on what
        // was saved and returns true if a running program took it.
        PaymentServer::ipcParseCommandLine(static_cast<int>(argv.size()), argv.data());
        QCOMPARE(QString::fromStdString(Params().NetworkName()), QString("regtest"));
        QVERIFY(PaymentServer::ipcSendCommandLine());
        QVERIFY(spy.wait(5000));
        const SendCoinsRecipient r = spy.first().first().value<SendCoinsRecipient>();
        QCOMPARE(r.address, address);
        QCOMPARE(r.amount, CAmount(100000000));
        // The two escaped bytes come back as one accented letter, so the text stayed UTF-8 across
        // the socket.
        QCOMPARE(r.label, QString::fromUtf8("Caf\xc3\xa9"));
        // The stalled peer is not kept for good: the server drops the connection by itself.
        QTRY_COMPARE_WITH_TIMEOUT(stalled.state(), QLocalSocket::UnconnectedState, 10000);

        // The same program on the test network and another folder looks for another socket.
        QTemporaryDir otherDir(QDir::tempPath() + "/vesk_paymentserver_XXXXXX");
        StartAs("test", {"-testnet", "-datadir=" + otherDir.path().toStdString()});
        PaymentServer::ipcParseCommandLine(static_cast<int>(argv.size()), argv.data());
        // Kept in a variable and checked after the return to regtest, so that a failure cannot
        // leave the process on the test network.
        const bool met = PaymentServer::ipcSendCommandLine();
        StartAs("regtest", {"-regtest", "-datadir=" + dataDir.path().toStdString()});
        QVERIFY(!met);
        // What it could not hand over stays with it, for its own window.
        PaymentServer own(nullptr, false);
        own.setOptionsModel(options.get());
        QSignalSpy ownSpy(&own, &PaymentServer::receivedPaymentRequest);
        own.uiReady();
        QCOMPARE(ownSpy.count(), 1);
        // The first server still has its one recipient, so the second link did not reach it.
        QCOMPARE(spy.count(), 1);
    }

    void openUriDialog_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        const QString address = AddressOf(0x55);
        QTest::newRow("empty") << "" << false;
        QTest::newRow("two slashes") << "vesk://" + address << true;
        // The dialog checks the form of the link and leaves the address to the server, which
        // reports a bad one in uris.
        QTest::newRow("not an address passes") << "vesk:notanaddress" << true;
        QTest::newRow("unknown req- key") << "vesk:" + address + "?req-x=1" << false;
        QTest::newRow("another scheme") << "http://example.invalid/" << false;
    }

    void openUriDialog()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        OpenURIDialog dialog(nullptr);
        auto* edit = Find<QValidatedLineEdit>(dialog, "uriEdit");
        QCOMPARE(edit->placeholderText(), QString("vesk:"));
        dialog.show();
        edit->setText(text);
        Find<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
        // Refused text keeps the dialog open with the field marked invalid and the text as typed,
        // so the user can correct it.
        QCOMPARE(dialog.isVisible(), !accepted);
        QCOMPARE(edit->isValid(), accepted);
        QCOMPARE(dialog.enteredUri(), text);
    }

    void openUriDialogFilePicker()
    {
        // The space in the name makes the path need escaping, which a plain name would not show.
        const QString file = dataDir.path() + "/picked request.bin";
        QVERIFY(WriteAll(file, Bytes(Request(Details(250000000)))));
        startServer();
        OpenURIDialog dialog(nullptr);
        auto* button = Find<QPushButton>(dialog, "selectFileButton");
        // With autoDefault on, pressing Enter in the text field could open the file picker instead
        // of confirming the dialog.
        QVERIFY(!button->autoDefault());
        QCOMPARE(button->toolTip(), QString("Select payment request file"));
        dialog.show();
        ModalScript script;
        // Capturing by reference works because the step runs inside button->click(), while these
        // locals are alive.
        script.then([&](QWidget* modal) {
            auto* picker = qobject_cast<QFileDialog*>(modal);
            if (!picker) return false;
            // This is the object name inside Qt's own file dialog; a native dialog of the platform
            // would have no such child.
            picker->findChild<QLineEdit*>("fileNameEdit")->setText(file);
            // Queued so that the step returns before the picker closes and its nested event loop
            // ends.
            QMetaObject::invokeMethod(picker, "accept", Qt::QueuedConnection);
            return true;
        });
        button->click();
        QVERIFY(script.finished());
        const QString expected = "vesk:?r=" + Encoded(QUrl::fromLocalFile(file).toString());
        QVERIFY(expected.startsWith("vesk:?r=file%3A%2F%2F%2F"));
        QCOMPARE(dialog.enteredUri(), expected);
        Find<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        // The accepted text reaches the server as the window's receivedURI would bring it.
        server->handleURIOrFile(dialog.enteredUri());
        // No permitRequestFile call comes before this, so the permission has to come from picking
        // the file in the dialog.
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 10000);
        QCOMPARE(received.first().amount, CAmount(250000000));
        // Once read, the same location is not read again unasked.
        messages.clear();
        server->handleURIOrFile(dialog.enteredUri());
        // The permission was used up by the first read, so the same text now brings one message.
        // Picking the file again would be needed to read it once more.
        QCOMPARE(messages.size(), 1);
        server.reset();
    }
};

VESK_QT_TEST(PaymentServerTests)

#include "paymentserver_tests.moc"
