/*
 * Brings payment requests from the command line, another running copy, system open events and the
 * network to one point, and turns them into recipients for the window. ipcParseCommandLine saves
 * the arguments; ipcSendCommandLine passes them to a running copy, or uiReady handles them here.
 * handleURIOrFile tells a plain URI from one that names a request to fetch and from a file.
 * Fetched replies return through netRequestFinished, and every full request passes
 * processPaymentRequest before receivedPaymentRequest is emitted. The saved arguments, the
 * permitted files and the trusted roots are shared by the whole process.
 */
#include <qt/payment/paymentserver.h>

#include <consensus/chainparams.h>
#include <key/base58.h>
#include <net/netbase.h>
#include <policy/policy.h>
#include <primitives/transaction.h>
#include <qt/base/guiutil.h>
#include <qt/base/guivalues.h>
#include <qt/base/optionsmodel.h>
#include <qt/base/pelorinunits.h>
#include <script/standard.h>
#include <util/args.h>
#include <util/datadir.h>
#include <util/time.h>
#include <util/ui_interface.h>
#include <wallet/wallet.h>

#include <QApplication>
#include <QDataStream>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileOpenEvent>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringList>
#include <QTimer>
#include <QUrlQuery>

#include <google/protobuf/stubs/common.h>

#include <cerrno>
#include <exception>
#include <memory>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// These two names only mark our own requests, so that netRequestFinished can tell the replies
// apart; the MIME types below are what the server sees.
const char* const BIP70_MESSAGE_PAYMENTACK = "PaymentACK";
const char* const BIP70_MESSAGE_PAYMENTREQUEST = "PaymentRequest";
const char* const BIP71_MIMETYPE_PAYMENT = "application/vesk-payment";
const char* const BIP71_MIMETYPE_PAYMENTACK = "application/vesk-paymentack";
const char* const BIP71_MIMETYPE_PAYMENTREQUEST = "application/vesk-paymentrequest";
const char* const CLIENT_NAME = "Vesk Core";
// A marker, not a path: LoadRootCAs compares against it to choose the system's certificates.
const char* const DEFAULT_ROOT_CERTIFICATES = "-system-";

// Used for connecting and again for writing, so each saved argument can hold up the sender for
// about two seconds at most.
constexpr int HANDOFF_CONNECT_TIMEOUT_MS = 1000;
// A sender that connects and then stalls is dropped, so no connection holds anything for long.
constexpr int HANDOFF_READ_TIMEOUT_MS = 3000;
// Far above any URI or file name a command line carries.
constexpr quint32 HANDOFF_MAX_BYTES = 256 * 1024;
// Sender and receiver must use the same version, and readHandoff also decodes the length field of
// this format by hand.
constexpr int HANDOFF_STREAM_VERSION = QDataStream::Qt_4_0;
constexpr CAmount MAX_REQUEST_AMOUNT = 3700000000000000LL;
constexpr auto REQUEST_TYPE_ATTRIBUTE = QNetworkRequest::User;

const unsigned int STYLE_INFORMATION = ClientNotifier::MSG_INFORMATION | ClientNotifier::MODAL;
const unsigned int STYLE_WARNING = ClientNotifier::MSG_WARNING;
const unsigned int STYLE_ERROR = ClientNotifier::MSG_ERROR | ClientNotifier::MODAL;

// Arguments waiting to be handled. It is filled by static methods before a PaymentServer need
// exist, hence no member; creation on first use avoids depending on the order of static
// initialization.
QStringList& SavedPaymentRequests()
{
    static QStringList saved;
    return saved;
}

// URLs of files the user picked, as strings. Each entry is good for one fetch: fetchRequest
// removes it when it looks it up.
QSet<QString>& PermittedRequestFiles()
{
    static QSet<QString> permitted;
    return permitted;
}

/** The trusted roots; built after the crypto library is up, so it is freed before the library's own end. */
struct RootStore {
    X509_STORE* store = nullptr;
    ~RootStore()
    {
        if (store) X509_STORE_free(store);
    }
    // Takes ownership of next and frees the store held so far, so pointers obtained from
    // certificateStore before are dead afterwards. next must not be the store already held.
    void replace(X509_STORE* next)
    {
        if (store) X509_STORE_free(store);
        store = next;
    }
};

RootStore& TrustedRoots()
{
    static RootStore roots;
    return roots;
}

void ReportInvalidCertificate(const QSslCertificate& cert)
{
    qDebug() << QString("%1: Payment server found an invalid certificate: ").arg("ReportInvalidCertificate")
             << cert.serialNumber() << cert.subjectInfo(QSslCertificate::CommonName)
             << cert.subjectInfo(QSslCertificate::DistinguishedNameQualifier)
             << cert.subjectInfo(QSslCertificate::OrganizationalUnitName);
}

/** The folder of the instance socket: the session's runtime folder, else one of the user's own. */
QString RuntimeFolder()
{
    // The runtime folder from the environment goes through the same checks below as the fallback
    // does.
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty()) {
        dir = QDir::tempPath() + "/vesk-qt-" + QString::number(geteuid());
        const QByteArray path = QFile::encodeName(dir);
        // An existing folder is no failure here, since an earlier run may have made it; the checks
        // below decide whether it is acceptable.
        if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return QString();
    }
    // Another user's folder, or one others may write into, could hold a socket that is not ours.
    struct stat st;
    // lstat does not follow links, so a symbolic link under this name fails the directory test
    // instead of leading elsewhere.
    if (lstat(QFile::encodeName(dir).constData(), &st) != 0) return QString();
    // The folder must belong to this user and give group and others no rights: 0700 & 077 is 0 and
    // passes, 0755 & 077 is 055 and is refused.
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) return QString();
    return dir;
}

// Asks the kernel who opened the other end, so the answer does not rest on anything the peer
// sends. A closed socket or a failed query counts as a stranger.
bool PeerIsThisUser(const QLocalSocket* socket)
{
    struct ucred cred;
    socklen_t len = sizeof(cred);
    const int fd = static_cast<int>(socket->socketDescriptor());
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == geteuid();
}

/** Whether the address is one of the given network's. */
bool AddressValidOn(const std::string& network, const std::string& address)
{
    return CBase58Address(address).IsValidFor(Params(network));
}

/** Switches the program to the network; its data directory, and so the socket's name, follows. */
void SelectNetwork(const std::string& network)
{
    // Leaves the cached data directory alone when nothing changes.
    if (Params().NetworkName() == network) return;
    SelectChainParams(network);
    ResetDataDirectoryCache();
}

/** A proxy is set up for some network, or asked for in the options, but not for IPv4. */
bool ProxyExpectedButMissing(const OptionsModel* options)
{
    CProxySetting setting;
    // A proxy for IPv4 settles the matter; the tests below only look for signs that one was meant
    // to be used.
    if (GetNetworkProxy(NET_IPV4, setting)) return false;
    if (!GetStringOption("-proxy", "").empty() || !GetStringOption("-onion", "").empty()) return true;
    if (GetNetworkProxy(NET_IPV6, setting) || GetNetworkProxy(NET_ONION, setting)) return true;
    // The saved option counts too, even when no proxy is set up for a network. Without an options
    // model this sign is skipped.
    return options && options->data(options->index(OptionsModel::OptUseProxy), Qt::EditRole).toBool();
}

} // namespace

// ---- Command line and hand-off ------------------------------------------------------------

QString PaymentServer::ipcServerName()
{
    // Hashes the data directory into a short name, so copies with different directories get
    // different sockets as a rule. Each step is hash * 31 + character, modulo 2^32: a directory
    // "ab" gives 97 * 31 + 98 = 3105 and the name "VeskQt3105". If the directory cannot be
    // determined, the text stays empty and the hash 0.
    QString dir;
    try {
        dir = QString::fromUtf8(GetDataDirectory(true).string().c_str());
    } catch (const std::exception&) {
    }
    quint32 hash = 0;
    for (const QChar c : dir) hash = hash * 31 + c.unicode();
    return QString("VeskQt") + QString::number(hash);
}

// Empty when no acceptable folder exists; sender and listener both treat that as having no socket.
QString PaymentServer::ipcServerPath()
{
    const QString folder = RuntimeFolder();
    if (folder.isEmpty()) return QString();
    return folder + "/" + ipcServerName();
}

// Saves URIs and existing files, and switches the network to fit them. It has to run before
// ipcSendCommandLine, which sends the saved list and whose socket name depends on the network
// chosen here. Arguments are taken in turn, so with two that call for different networks the later
// one decides.
void PaymentServer::ipcParseCommandLine(int argc, char* argv[])
{
    for (int i = 1; i < argc; i++) {
        const QString arg(argv[i]);
        // Options are not payment arguments.
        if (arg.startsWith("-")) continue;
        if (arg.startsWith(paymentIpcPrefix, Qt::CaseInsensitive)) {
            // Saved before it is examined: a URI that cannot be read is still passed on, and
            // handleURIOrFile then reports the error to the user.
            SavedPaymentRequests().append(arg);
            SendCoinsRecipient r;
            if (GUIUtil::readPaymentUriText(arg, &r) && !r.address.isEmpty()) {
                const std::string address = r.address.toStdString();
                // A regtest address reads as a test one: an address the chosen network takes keeps it.
                if (CBase58Address(address).IsValidFor(Params())) continue;
                // Main is tried before test, and an address valid on neither leaves the network as
                // it is.
                if (AddressValidOn("main", address)) {
                    SelectNetwork("main");
                } else if (AddressValidOn("test", address)) {
                    SelectNetwork("test");
                }
            }
        } else if (QFile::exists(arg)) {
            SavedPaymentRequests().append(arg);
            PaymentRequestPlus request;
            if (readPaymentRequestFromFile(arg, request)) {
                const std::string& network = request.paymentDetails().network();
                // Only these two names switch the network; with another one the file stays saved,
                // and verifyNetwork compares the name later.
                if (network == "main" || network == "test") SelectNetwork(network);
            }
        } else {
            qWarning() << "PaymentServer::ipcSendCommandLine: Payment request file does not exist: " << arg;
        }
    }
}

// Sends each saved argument over a connection of its own, since the receiver reads one text per
// connection. Returns true only if there was something to send and every connection succeeded.
// With nothing saved it returns false without connecting.
bool PaymentServer::ipcSendCommandLine()
{
    const QString path = ipcServerPath();
    if (path.isEmpty()) return false;
    bool fResult = false;
    QStringList& saved = SavedPaymentRequests();
    while (!saved.isEmpty()) {
        QLocalSocket socket;
        socket.connectToServer(path, QIODevice::WriteOnly);
        // No listener: the arguments not yet sent stay saved, so uiReady can handle them in this
        // process.
        if (!socket.waitForConnected(HANDOFF_CONNECT_TIMEOUT_MS)) return false;
        QByteArray block;
        QDataStream out(&block, QIODevice::WriteOnly);
        out.setVersion(HANDOFF_STREAM_VERSION);
        // Writes a 4-byte length and then UTF-16 text: "vesk:" becomes a length of 10 and 14 bytes
        // in all, the form readHandoff expects.
        out << saved.first();
        socket.write(block);
        socket.flush();
        socket.waitForBytesWritten(HANDOFF_CONNECT_TIMEOUT_MS);
        socket.disconnectFromServer();
        // Dropped only after it was written, so it is not handled a second time here.
        saved.removeFirst();
        fResult = true;
    }
    return fResult;
}

// ---- Object -------------------------------------------------------------------------------

PaymentServer::PaymentServer(QObject* parent, bool startLocalServer) : QObject(parent)
{
    GOOGLE_PROTOBUF_VERIFY_VERSION;
    // The filter on the parent is what brings FileOpen events to eventFilter.
    if (parent) parent->installEventFilter(this);
    if (!startLocalServer) return;

    // The hand-off has to be tried before this point: removing the server deletes the socket file
    // even if another copy still listens on it.
    const QString path = ipcServerPath();
    if (!path.isEmpty()) {
        // A socket left by a copy that crashed would keep the name taken.
        QLocalServer::removeServer(path);
        uriServer = new QLocalServer(this);
        uriServer->setSocketOptions(QLocalServer::UserAccessOption);
    }
    // Short-circuiting matters: without a path there is no server object to call listen on. On
    // failure the program keeps running without the socket, and uriServer goes back to null.
    if (!uriServer || !uriServer->listen(path)) {
        if (uriServer) qWarning() << "PaymentServer: cannot listen:" << uriServer->errorString();
        GUIUtil::showBox(nullptr, QMessageBox::Critical, tr("Payment request error"),
                         tr("Cannot start vesk: click-to-pay handler"));
        delete uriServer;
        uriServer = nullptr;
        return;
    }
    connect(uriServer, &QLocalServer::newConnection, this, &PaymentServer::handleURIConnection);
    connect(this, &PaymentServer::receivedPaymentACK, this, &PaymentServer::handlePaymentACK);
}

// The protobuf library stays up: the application layer's messages live until the process ends.
PaymentServer::~PaymentServer() = default;

void PaymentServer::notify(const QString& title, const QString& text, unsigned int style)
{
    Q_EMIT message(title, text, style, nullptr);
}

// Takes FileOpen events for itself, even empty ones, by returning true; other events go on as
// usual. A file name is preferred over a URL.
bool PaymentServer::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::FileOpen) {
        auto* fileEvent = static_cast<QFileOpenEvent*>(event);
        if (!fileEvent->file().isEmpty()) {
            handleURIOrFile(fileEvent->file());
        } else if (!fileEvent->url().isEmpty()) {
            handleURIOrFile(fileEvent->url().toString());
        }
        return true;
    }
    return QObject::eventFilter(object, event);
}

void PaymentServer::handleURIConnection()
{
    // One newConnection signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* socket = uriServer->nextPendingConnection()) {
        if (!PeerIsThisUser(socket)) {
            qWarning() << "PaymentServer::handleURIConnection: connection of another user dropped";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A child of the socket, so it cannot fire after the socket is gone.
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, [socket] {
            // The timer is not stopped after a completed hand-off; the flag then keeps the warning
            // out, and the abort only cleans up.
            if (!socket->property("veskHandled").toBool()) qWarning() << "PaymentServer: hand-off timed out";
            socket->abort();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readHandoff(socket); });
        // The sender closes right after writing, so the last bytes may still be unread when the
        // disconnect arrives. They are read before the socket is scheduled for deletion.
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            readHandoff(socket);
            socket->deleteLater();
        });
        timer->start(HANDOFF_READ_TIMEOUT_MS);
        // Data that came in before readyRead was connected raises no new signal, so one attempt is
        // made directly.
        readHandoff(socket);
    }
}

// May be called many times for one socket: it returns until the whole text is there and acts once.
// The property "veskHandled" marks a socket as done.
void PaymentServer::readHandoff(QLocalSocket* socket)
{
    if (socket->property("veskHandled").toBool()) return;
    if (socket->bytesAvailable() < 4) return;
    // Peeks, so an incomplete message stays in the buffer for the next call. The length is
    // big-endian, as QDataStream writes it: bytes 0, 0, 0, 10 announce 10 bytes.
    const QByteArray head = socket->peek(4);
    const quint32 length = (quint32(uchar(head[0])) << 24) | (quint32(uchar(head[1])) << 16) |
                           (quint32(uchar(head[2])) << 8) | quint32(uchar(head[3]));
    // A null text, an odd count of UTF-16 bytes or a flood carries nothing to handle.
    if (length == 0xFFFFFFFF || length % 2 != 0 || length > HANDOFF_MAX_BYTES) {
        // Set before abort, because abort can emit disconnected, whose handler calls this method
        // again.
        socket->setProperty("veskHandled", true);
        socket->abort();
        return;
    }
    // The cap above keeps 4 + length from wrapping around.
    if (socket->bytesAvailable() < qint64(4 + length)) return;
    socket->setProperty("veskHandled", true);
    const QByteArray block = socket->read(4 + length);
    QDataStream in(block);
    in.setVersion(HANDOFF_STREAM_VERSION);
    QString text;
    in >> text;
    // The text is a local copy and the socket is not touched again: handling it may wait for the
    // user's answer, and the socket may be gone by then.
    socket->disconnectFromServer();
    if (in.status() == QDataStream::Ok) handleURIOrFile(text);
}

void PaymentServer::setOptionsModel(OptionsModel* model) { optionsModel = model; }

// Needed before uiReady: without it initNetManager creates no network manager, and
// processPaymentRequest refuses every request.
void PaymentServer::uiReady()
{
    // Comes first, since a saved URI may start a fetch as soon as it is handled. saveURIs must be
    // off before the loop, or handleURIOrFile would put each entry back into the list.
    initNetManager();
    saveURIs = false;
    // The list is copied and emptied first, so the loop does not walk a list that may change under
    // it.
    const QStringList saved = SavedPaymentRequests();
    SavedPaymentRequests().clear();
    for (const QString& s : saved) handleURIOrFile(s);
}

// Builds a new manager from the current proxy settings, replacing an earlier one. The proxy and
// proxyMissing are fixed here, so a later change of the settings takes effect only when this runs
// again.
void PaymentServer::initNetManager()
{
    if (!optionsModel) return;
    delete netManager;
    netManager = new QNetworkAccessManager(this);
    QNetworkProxy proxy;
    if (optionsModel->currentProxy(proxy)) {
        netManager->setProxy(proxy);
        qDebug() << "PaymentServer::initNetManager: Using SOCKS5 proxy" << proxy.hostName() << ":" << proxy.port();
    } else {
        qDebug() << "PaymentServer::initNetManager: No active proxy server found.";
        // Set explicitly, because a manager without a proxy of its own falls back to the
        // application's.
        netManager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }
    proxyMissing = ProxyExpectedButMissing(optionsModel);
    connect(netManager, &QNetworkAccessManager::finished, this, &PaymentServer::netRequestFinished);
    connect(netManager, &QNetworkAccessManager::sslErrors, this, &PaymentServer::reportSslErrors);
}

// Other kinds of URL are ignored: this list opens local files only, and https needs no entry.
void PaymentServer::permitRequestFile(const QUrl& fileUrl)
{
    if (fileUrl.isLocalFile()) PermittedRequestFiles().insert(fileUrl.toString());
}

// The common entry for every source. Until uiReady has run, the text is only saved. Text that is
// neither a payment URI nor an existing file is dropped without a message.
void PaymentServer::handleURIOrFile(const QString& s)
{
    if (saveURIs) {
        SavedPaymentRequests().append(s);
        return;
    }

    if (s.startsWith(paymentIpcPrefix, Qt::CaseInsensitive)) {
        const QUrlQuery query(QUrl(s).query());
        // An "r" item takes precedence: the request it points to is fetched, and an address in the
        // same URI is not used.
        if (query.hasQueryItem("r")) {
            const QString decoded = QUrl::fromPercentEncoding(query.queryItemValue("r").toUtf8());
            // Spaces and other characters of a file's name go back in encoded: strict parsing refuses them bare.
            const QUrl fetchUrl =
                QUrl::fromEncoded(QUrl::toPercentEncoding(decoded, "!$&'()*+,;=:@/?#[]%~"), QUrl::StrictMode);
            if (fetchUrl.isValid()) {
                qDebug() << "PaymentServer::handleURIOrFile: fetchRequest(" << fetchUrl << ")";
                fetchRequest(fetchUrl);
            } else {
                qWarning() << "PaymentServer::handleURIOrFile: Invalid URL: " << fetchUrl;
                notify(tr("URI handling"), tr("Payment request fetch URL is invalid: %1").arg(fetchUrl.toString()),
                       STYLE_WARNING);
            }
            return;
        }

        SendCoinsRecipient recipient;
        if (!GUIUtil::readPaymentUriText(s, &recipient)) {
            notify(tr("URI handling"),
                   tr("URI cannot be parsed! This can be caused by an invalid Vesk address or malformed URI parameters."),
                   STYLE_WARNING);
            return;
        }
        // The reader accepts a URI by its form; the address must also belong to the network in
        // use.
        if (!CBase58Address(recipient.address.toStdString()).IsValidFor(Params())) {
            notify(tr("URI handling"), tr("Invalid payment address %1").arg(recipient.address), STYLE_ERROR);
            return;
        }
        Q_EMIT receivedPaymentRequest(recipient);
        return;
    }

    if (QFile::exists(s)) {
        PaymentRequestPlus request;
        SendCoinsRecipient recipient;
        if (!readPaymentRequestFromFile(s, request)) {
            notify(tr("Payment request file handling"),
                   tr("Payment request file cannot be read! This can be caused by an invalid payment request file."),
                   STYLE_WARNING);
        } else if (processPaymentRequest(request, recipient)) {
            Q_EMIT receivedPaymentRequest(recipient);
        }
    }
}

bool PaymentServer::readPaymentRequestFromFile(const QString& filename, PaymentRequestPlus& request)
{
    QFile f(filename);
    if (!f.open(QIODevice::ReadOnly)) {
        qWarning() << QString("PaymentServer::%1: Failed to open %2").arg("readPaymentRequestFromFile").arg(filename);
        return false;
    }
    // The size is checked before reading, so an oversized file is never loaded into memory.
    if (!verifySize(f.size())) return false;
    return request.parse(f.readAll());
}

// ---- Fetching and posting -----------------------------------------------------------------

void PaymentServer::fetchRequest(const QUrl& url)
{
    // remove both tests and uses up the permission. The same link arriving later by another way is
    // refused again.
    const bool permittedFile = url.isLocalFile() && PermittedRequestFiles().remove(url.toString());
    // Anything else would let a link make the program read a file or reach a host unasked.
    if (!permittedFile && url.scheme() != "https") {
        qWarning() << "PaymentServer::fetchRequest: refused" << url;
        notify(tr("URI handling"),
               tr("Payment requests are fetched only over https, or from a file chosen in the Open URI dialog: %1")
                   .arg(url.toString()),
               STYLE_WARNING);
        return;
    }
    if (!netManager) {
        notify(tr("Payment request error"), tr("Payment request cannot be fetched yet: %1").arg(url.toString()),
               STYLE_ERROR);
        return;
    }
    // A picked file needs neither a proxy nor a question: the user chose it, and it is read
    // locally.
    if (!permittedFile) {
        // Going on would contact the host directly although the user asked for a proxy.
        if (proxyMissing) {
            notify(tr("Payment request error"),
                   tr("A proxy is configured, but none for IPv4: the payment request from %1 is not fetched.")
                       .arg(url.toString()),
                   STYLE_ERROR);
            return;
        }
        // Starts as false, so a message that nobody answers counts as a refusal. The answer is
        // read right after the signal, so the receiver has to fill it in before returning.
        bool agreed = false;
        Q_EMIT message(tr("URI handling"), tr("Fetch the payment request from %1?").arg(url.toString()),
                       ClientNotifier::MSG_INFORMATION | ClientNotifier::MODAL | ClientNotifier::BTN_OK |
                           ClientNotifier::BTN_CANCEL,
                       &agreed);
        if (!agreed) return;
    }

    QNetworkRequest netRequest;
    // The mark stays with the request and comes back with the reply in netRequestFinished.
    netRequest.setAttribute(REQUEST_TYPE_ATTRIBUTE, BIP70_MESSAGE_PAYMENTREQUEST);
    netRequest.setUrl(url);
    netRequest.setRawHeader("User-Agent", CLIENT_NAME);
    netRequest.setRawHeader("Accept", BIP71_MIMETYPE_PAYMENTREQUEST);
    watchReplySize(netManager->get(netRequest));
}

void PaymentServer::watchReplySize(QNetworkReply* reply)
{
    // A reply that announces or brings more than a request may hold is cut off, not stored whole.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        // total is -1 while the length is unknown; the larger value then is what has arrived so
        // far.
        const qint64 size = qMax(received, total);
        if (size > MAX_PAYMENT_REQUEST_SIZE && !reply->property("veskTooLarge").isValid()) {
            // Stored before abort, which finishes the reply at once: netRequestFinished reads this
            // property. Its presence also prevents a second abort.
            reply->setProperty("veskTooLarge", size);
            reply->abort();
        }
    });
}

// Posts the signed transaction to the merchant and adds a script for refunds if one can be had.
// Returns quietly when the recipient carries no full request or the request names no payment URL.
void PaymentServer::fetchPaymentACK(CWallet* wallet, const SendCoinsRecipient& recipient, QByteArray transaction)
{
    const payments::PaymentDetails& details = recipient.paymentRequest.paymentDetails();
    if (!recipient.paymentRequest.IsInitialized() || !details.has_payment_url()) return;
    const QUrl paymentUrl(QString::fromStdString(details.payment_url()), QUrl::TolerantMode);
    // The payment and the refund key go only to a merchant whose name was proven, over TLS.
    QString merchant;
    // The name is proven anew against the present roots instead of relying on the one stored in
    // the recipient.
    if (paymentUrl.scheme() != "https" || !recipient.paymentRequest.getMerchant(certificateStore(), merchant)) {
        qWarning() << "PaymentServer::fetchPaymentACK: payment not posted: the request is unverified or its URL is not https";
        return;
    }
    if (!netManager) return;

    QNetworkRequest netRequest;
    netRequest.setAttribute(REQUEST_TYPE_ATTRIBUTE, BIP70_MESSAGE_PAYMENTACK);
    netRequest.setUrl(paymentUrl);
    netRequest.setHeader(QNetworkRequest::ContentTypeHeader, BIP71_MIMETYPE_PAYMENT);
    netRequest.setRawHeader("User-Agent", CLIENT_NAME);
    netRequest.setRawHeader("Accept", BIP71_MIMETYPE_PAYMENTACK);

    payments::Payment payment;
    payment.set_merchant_data(details.merchant_data());
    payment.add_transactions(transaction.data(), transaction.size());

    // The account label ties refund addresses to the merchant, so a second payment to the same one
    // finds the address made for the first.
    const std::string account = tr("Refund from %1").arg(recipient.authenticatedMerchant).toStdString();
    CScript refundScript;
    if (wallet) {
        // Held over both the search and the taking of a key, so another thread cannot change the
        // address book in between.
        LockGuard<RecursiveMutex> lock(wallet->cs_wallet);
        const std::set<CTxDestination> refundAddresses = wallet->AddressesOfAccount(account);
        if (!refundAddresses.empty()) {
            refundScript = BuildScriptForDestination(*refundAddresses.begin());
        } else {
            CPubKey newKey;
            bool fTaken = false;
            // No key to be had leaves the refund address out; it never ends the window.
            try {
                fTaken = wallet->TakeKeyFromPool(newKey, false);
            } catch (const std::exception& e) {
                qWarning() << "PaymentServer::fetchPaymentACK: no refund key:" << e.what();
            }
            if (fTaken) {
                const CKeyID keyID = newKey.GetID();
                // Filed under the label that AddressesOfAccount searches for, which makes the
                // reuse above work.
                wallet->SetAddressBookEntry(keyID, account, "refund");
                refundScript = BuildScriptForDestination(keyID);
            }
        }
    }
    // An empty script means no wallet or no key; the payment is still posted, without a refund
    // output.
    if (!refundScript.empty()) {
        payments::Output* refundTo = payment.add_refund_to();
        refundTo->set_script(std::string(refundScript.begin(), refundScript.end()));
    } else {
        qWarning() << "PaymentServer::fetchPaymentACK: Error getting refund key, refund_to not set";
    }

    std::string serialized;
    if (!payment.SerializeToString(&serialized)) {
        qWarning() << "PaymentServer::fetchPaymentACK: Error serializing payment message";
        return;
    }
    netRequest.setHeader(QNetworkRequest::ContentLengthHeader, static_cast<qlonglong>(serialized.size()));
    watchReplySize(netManager->post(netRequest, QByteArray(serialized.data(), static_cast<int>(serialized.size()))));
}

void PaymentServer::netRequestFinished(QNetworkReply* reply)
{
    // Deletion is deferred, so the reply can be used until this method returns, on every path.
    reply->deleteLater();
    const QString url = reply->request().url().toString();
    const QVariant tooLarge = reply->property("veskTooLarge");
    // For a reply that was cut off, the recorded size is the one to report, not what is left in
    // the buffer.
    const qint64 size = tooLarge.isValid() ? tooLarge.toLongLong() : reply->bytesAvailable();
    // Checked before the error, because an aborted reply also carries an error and would otherwise
    // be reported as a communication failure.
    if (!verifySize(size)) {
        notify(tr("Payment request rejected"),
               tr("Payment request %1 is too large (%2 bytes, allowed %3 bytes).")
                   .arg(url)
                   .arg(size)
                   .arg(MAX_PAYMENT_REQUEST_SIZE),
               STYLE_ERROR);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        const QString msg = tr("Error communicating with %1: %2").arg(url, reply->errorString());
        qWarning() << "PaymentServer::netRequestFinished: " << msg;
        notify(tr("Payment request error"), msg, STYLE_ERROR);
        return;
    }

    const QByteArray data = reply->readAll();
    const QString requestType = reply->request().attribute(REQUEST_TYPE_ATTRIBUTE).toString();
    if (requestType == BIP70_MESSAGE_PAYMENTREQUEST) {
        PaymentRequestPlus request;
        SendCoinsRecipient recipient;
        if (!request.parse(data)) {
            qWarning() << "PaymentServer::netRequestFinished: Error parsing payment request";
            notify(tr("Payment request error"), tr("Payment request cannot be parsed!"), STYLE_ERROR);
        } else if (processPaymentRequest(request, recipient)) {
            Q_EMIT receivedPaymentRequest(recipient);
        }
    } else if (requestType == BIP70_MESSAGE_PAYMENTACK) {
        payments::PaymentACK paymentACK;
        if (!paymentACK.ParseFromArray(data.data(), data.size())) {
            const QString msg = tr("Bad response from server %1").arg(url);
            qWarning() << "PaymentServer::netRequestFinished: " << msg;
            notify(tr("Payment request error"), msg, STYLE_ERROR);
        } else {
            // The memo is text from the server and is escaped before it is shown, so its markup
            // has no effect.
            Q_EMIT receivedPaymentACK(GUIUtil::escapeHtmlStdString(paymentACK.memo()));
        }
    }
}

// Only reports. The errors are not ignored, so Qt ends the request, and netRequestFinished follows
// with its own message.
void PaymentServer::reportSslErrors(QNetworkReply* reply, const QList<QSslError>& errors)
{
    Q_UNUSED(reply);
    QString errString;
    for (const QSslError& err : errors) {
        qWarning() << "PaymentServer::reportSslErrors: " << err;
        errString += err.errorString() + "\n";
    }
    notify(tr("Network request error"), errString, STYLE_ERROR);
}

void PaymentServer::handlePaymentACK(const QString& paymentACKMsg)
{
    notify(tr("Payment acknowledged"), paymentACKMsg, STYLE_INFORMATION);
}

// ---- Checks -------------------------------------------------------------------------------

bool PaymentServer::processPaymentRequest(const PaymentRequestPlus& request, SendCoinsRecipient& recipient)
{
    // Checks a parsed request and fills the recipient from it, telling the user about each refusal
    // below. On false the recipient may be half filled and must not be used. The network and the
    // expiry are tested first, before the costlier check of certificates.
    if (!optionsModel) return false;
    if (!request.IsInitialized()) {
        notify(tr("Payment request error"), tr("Payment request is not initialized."), STYLE_ERROR);
        return false;
    }
    if (!verifyNetwork(request.paymentDetails())) {
        notify(tr("Payment request rejected"), tr("Payment request network doesn't match client network."), STYLE_ERROR);
        return false;
    }
    if (verifyExpired(request.paymentDetails())) {
        notify(tr("Payment request rejected"), tr("Payment request expired."), STYLE_ERROR);
        return false;
    }

    recipient.paymentRequest = request;
    recipient.message = GUIUtil::escapeHtmlStdString(request.paymentDetails().memo());
    // The result can be ignored: an empty name is how the code below and later users recognize an
    // unverified request.
    request.getMerchant(certificateStore(), recipient.authenticatedMerchant);

    QStringList addresses;
    recipient.amount = 0;
    for (const QPair<CScript, CAmount>& output : request.getPaymentOutputs()) {
        CTxDestination dest;
        // A script without a standard destination has no address to show the user, so it is
        // accepted only from a merchant whose name was proven. It then counts towards the amount
        // but adds no address.
        if (ExtractScriptDestination(output.first, dest)) {
            addresses.append(QString::fromStdString(CBase58Address(dest).ToString()));
        } else if (recipient.authenticatedMerchant.isEmpty()) {
            notify(tr("Payment request rejected"),
                   tr("Unverified payment requests to custom payment scripts are unsupported."), STYLE_ERROR);
            return false;
        }
        if (!verifyAmount(output.second)) {
            notify(tr("Payment request rejected"), tr("Invalid payment request."), STYLE_ERROR);
            return false;
        }
        const CTxOut txOut(output.second, output.first, 0);
        // An output below the dust threshold is refused here, before the user is asked to pay it.
        if (txOut.nValue < GetDustThreshold(txOut)) {
            notify(tr("Payment request error"),
                   tr("Requested payment amount of %1 is too small (considered dust).")
                       .arg(PelorinUnits::formatWithUnit(optionsModel->displayUnit(), output.second)),
                   STYLE_ERROR);
            return false;
        }
        recipient.amount += output.second;
        // The sum is checked after each addition. Both parts are at most 3700000000000000 at that
        // point, so the sum stays below 7400000000000001 and cannot overflow a signed 64-bit
        // number.
        if (!verifyAmount(recipient.amount)) {
            notify(tr("Payment request rejected"), tr("Invalid payment request."), STYLE_ERROR);
            return false;
        }
    }
    // Several addresses are joined with an HTML line break, so this text is for display and is not
    // a single address.
    recipient.address = addresses.join("<br />");

    if (!recipient.authenticatedMerchant.isEmpty()) {
        qDebug() << "PaymentServer::processPaymentRequest: Secure payment request from "
                 << recipient.authenticatedMerchant;
    } else {
        qDebug() << "PaymentServer::processPaymentRequest: Insecure payment request to " << addresses.join(", ");
    }
    return true;
}

bool PaymentServer::verifyNetwork(const payments::PaymentDetails& details)
{
    // The names must match exactly, letter case included.
    if (details.network() == Params().NetworkName()) return true;
    qWarning() << QString("PaymentServer::%1: Payment request network \"%2\" doesn't match client network \"%3\".")
                      .arg("verifyNetwork")
                      .arg(QString::fromStdString(details.network()))
                      .arg(QString::fromStdString(Params().NetworkName()));
    return false;
}

// Here true is the bad case, unlike in the other checks. A request expiring at 1000 is still good
// at time 1000 and expired at 1001; one without an expiry never expires.
bool PaymentServer::verifyExpired(const payments::PaymentDetails& details)
{
    // An expiry past the signed range is far in the future, never in the past.
    const bool fVerified = details.has_expires() && details.expires() < static_cast<uint64_t>(GetTime());
    if (fVerified) {
        const QString expiry =
            QString::fromStdString(FormatDateTimeText(static_cast<int64_t>(details.expires())));
        qWarning() << QString("PaymentServer::%1: Payment request expired \"%2\".").arg("verifyExpired").arg(expiry);
    }
    return fVerified;
}

bool PaymentServer::verifySize(qint64 requestSize)
{
    // The limit itself is still allowed.
    const bool fVerified = requestSize <= MAX_PAYMENT_REQUEST_SIZE;
    if (!fVerified) {
        qWarning() << QString("PaymentServer::%1: Payment request too large (%2 bytes, allowed %3 bytes).")
                          .arg("verifySize")
                          .arg(requestSize)
                          .arg(MAX_PAYMENT_REQUEST_SIZE);
    }
    return fVerified;
}

// Used for single outputs and for their sum. Amounts that turned negative when getPaymentOutputs
// cast them are caught by the lower bound.
bool PaymentServer::verifyAmount(const CAmount& requestAmount)
{
    const bool fVerified = requestAmount >= 0 && requestAmount <= MAX_REQUEST_AMOUNT;
    if (!fVerified) {
        qWarning() << QString("PaymentServer::%1: Payment request amount out of allowed range (%2, allowed 0 - %3).")
                          .arg("verifyAmount")
                          .arg(requestAmount)
                          .arg(MAX_REQUEST_AMOUNT);
    }
    return fVerified;
}

// ---- Root certificates --------------------------------------------------------------------

X509_STORE* PaymentServer::certificateStore() { return TrustedRoots().store; }

// With a store given, takes it over as it is and reads no options. Otherwise builds one from the
// configured file or the system's certificates. One unusable certificate is reported and skipped,
// and the others still load.
void PaymentServer::LoadRootCAs(X509_STORE* store)
{
    if (store) {
        TrustedRoots().replace(store);
        return;
    }
    // Made first, so the library is up before the holder that frees the store at exit exists.
    X509_STORE* fresh = X509_STORE_new();
    TrustedRoots().replace(fresh);

    const QString certFile = QString::fromStdString(GetStringOption("-rootcertificates", DEFAULT_ROOT_CERTIFICATES));
    // The empty store stays in place, so no chain can be verified and requests count as
    // unauthenticated.
    if (certFile.isEmpty()) {
        qDebug() << QString("PaymentServer::%1: Payment request authentication via X.509 certificates disabled.")
                        .arg(__func__);
        return;
    }

    QList<QSslCertificate> certList;
    if (certFile != DEFAULT_ROOT_CERTIFICATES) {
        qDebug() << QString("PaymentServer::%1: Using \"%2\" as trusted root certificate.").arg(__func__).arg(certFile);
        certList = QSslCertificate::fromPath(certFile);
        // The fetches trust exactly these roots too.
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setCaCertificates(certList);
        // Changes the default of the whole process, so other TLS connections that use the default
        // configuration are affected too.
        QSslConfiguration::setDefaultConfiguration(config);
    } else {
        certList = QSslConfiguration::systemCaCertificates();
    }

    int nRootCerts = 0;
    const QDateTime currentTime = QDateTime::currentDateTime();
    for (const QSslCertificate& cert : certList) {
        if (cert.isNull()) continue;
        // Roots outside their dates or on the blacklist are left out now; this is not repeated
        // while the program runs, but the chain check in getMerchant looks at dates again.
        if (currentTime < cert.effectiveDate() || currentTime > cert.expiryDate() || cert.isBlacklisted()) {
            ReportInvalidCertificate(cert);
            continue;
        }
        const QByteArray certData = cert.toDer();
        const unsigned char* data = reinterpret_cast<const unsigned char*>(certData.data());
        // The store keeps its own reference to a certificate it accepts, so ours is released at
        // the end of each round either way.
        std::unique_ptr<X509, decltype(&X509_free)> x509(d2i_X509(nullptr, &data, certData.size()), X509_free);
        if (x509 && X509_STORE_add_cert(TrustedRoots().store, x509.get())) {
            ++nRootCerts;
        } else {
            ReportInvalidCertificate(cert);
        }
    }
    qWarning() << "PaymentServer::LoadRootCAs: Loaded " << nRootCerts << " root certificates";
}
