#ifndef VESK_QT_PAYMENTSERVER_H
#define VESK_QT_PAYMENTSERVER_H

#include <primitives/amount.h>
#include <qt/payment/paymentrequestplus.h>
#include <qt/payment/sendcoinsrecipient.h>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QUrl>

#include <openssl/x509.h>

class CWallet;
class OptionsModel;
class QLocalServer;
class QLocalSocket;
class QNetworkAccessManager;
class QNetworkReply;

/**
 * Where payments from outside the window come in: "vesk:" URIs and payment-request files from the
 * command line, from a second start of the program, from file-open events and from the open-URI
 * dialog; it fetches and checks signed payment requests and posts the payment to the merchant.
 * Everything runs on the window thread.
 */
class PaymentServer : public QObject
{
    Q_OBJECT

public:
    /** Saves the URIs and request files of the command line; may switch to their network. */
    static void ipcParseCommandLine(int argc, char* argv[]);
    /** Hands the saved items to the instance running on this data directory; true when it took all. */
    static bool ipcSendCommandLine();
    /** "VeskQt" and a hash of the network's data directory: one serving copy per directory. */
    static QString ipcServerName();
    /** The socket's path in the user's own runtime folder; empty when no safe folder exists. */
    static QString ipcServerPath();

    explicit PaymentServer(QObject* parent, bool startLocalServer = true);
    ~PaymentServer() override;

    /** Loads the trusted roots by -rootcertificates, or takes the given store over. */
    static void LoadRootCAs(X509_STORE* store = nullptr);
    static X509_STORE* certificateStore();

    /** Marks a request file the user chose in the open-URI dialog: only such a file is read through "r". */
    static void permitRequestFile(const QUrl& fileUrl);

    static bool verifyNetwork(const payments::PaymentDetails& details);
    static bool verifyExpired(const payments::PaymentDetails& details);
    static bool verifySize(qint64 size);
    static bool verifyAmount(const CAmount& amount);
    static bool readPaymentRequestFromFile(const QString& filename, PaymentRequestPlus& request);

    void setOptionsModel(OptionsModel* optionsModel);

    static const int MAX_PAYMENT_REQUEST_SIZE = 50000;

Q_SIGNALS:
    void receivedPaymentRequest(SendCoinsRecipient recipient);
    void receivedPaymentACK(const QString& paymentACKMsg);
    /** A question when ret is given: it is set true only when the user agreed. */
    void message(const QString& title, const QString& message, unsigned int style, bool* ret);

public Q_SLOTS:
    void uiReady();
    void fetchPaymentACK(CWallet* wallet, const SendCoinsRecipient& recipient, QByteArray transaction);
    void handleURIOrFile(const QString& s);

private Q_SLOTS:
    void handleURIConnection();
    void netRequestFinished(QNetworkReply* reply);
    void reportSslErrors(QNetworkReply* reply, const QList<QSslError>& errors);
    void handlePaymentACK(const QString& paymentACKMsg);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    bool processPaymentRequest(const PaymentRequestPlus& request, SendCoinsRecipient& recipient);
    void fetchRequest(const QUrl& url);
    void initNetManager();
    void readHandoff(QLocalSocket* socket);
    void notify(const QString& title, const QString& text, unsigned int style);
    void watchReplySize(QNetworkReply* reply);

    bool saveURIs = true;
    QLocalServer* uriServer = nullptr;
    QNetworkAccessManager* netManager = nullptr;
    OptionsModel* optionsModel = nullptr;
    // A proxy is configured but none for IPv4: a direct download would go around it.
    bool proxyMissing = false;
};

#endif // VESK_QT_PAYMENTSERVER_H
