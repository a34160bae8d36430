#ifndef VESK_QT_PELORINAPPLICATION_H
#define VESK_QT_PELORINAPPLICATION_H

#include <util/scheduler.h>

#include <QApplication>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <exception>

#include <boost/thread/thread.hpp>

class ClientModel;
class NetworkStyle;
class OptionsModel;
class PelorinGUI;
class WalletModel;
class PaymentServer;
class PlatformStyle;
class QThread;
class QTimer;

/**
 * Runs the node's start-up and shutdown on the core thread, so the window thread keeps painting
 * meanwhile. Talks to the application object through queued signals only.
 */
class PelorinCore : public QObject
{
    Q_OBJECT

public:
    PelorinCore();
    ~PelorinCore() override;

    boost::thread_group& nodeThreads() { return threadGroup; }

Q_SIGNALS:
    void initializeResult(int retval);
    void shutdownResult(int retval);
    void runawayException(const QString& message);
    /** A repair restart was accepted: the program shuts down in order, then starts again. */
    void restartAccepted(const QStringList& args);

public Q_SLOTS:
    void initialize();
    void shutdown();
    /** Only the first request after a start counts. */
    void restart(const QStringList& args);

private:
    // Destroyed in reverse: the scheduler before the group its service thread ran in.
    boost::thread_group threadGroup;
    CScheduler scheduler;
    bool restartAllowed = false;

    void reportRunawayException(const std::exception* e);
};

/** The toolkit application of vesk-qt: owns the shell's top-level objects and the core thread. */
class PelorinApplication : public QApplication
{
    Q_OBJECT

public:
    PelorinApplication(int& argc, char** argv);
    ~PelorinApplication() override;

    /** Takes payment URIs and request files, also from a second start of the program. */
    void makePaymentServer();
    void makeOptionsModel(bool resetSettings);
    void makeMainWindow(const NetworkStyle* networkStyle);
    void makeSplashScreen(const NetworkStyle* networkStyle);
    void setupParameters();
    void startCoreThread();
    void requestInitialize();
    void requestShutdown();

    WId mainWindowId() const;
    int getReturnValue() const { return exitCode; }
    /** Set once a repair restart was accepted: the entry starts the program again with them at its end. */
    bool restartPending() const { return fRestartPending; }
    const QStringList& restartArguments() const { return restartArgs; }

    OptionsModel* getOptionsModel() const { return optionsModel; }
    ClientModel* getClientModel() const { return clientModel; }
    PelorinGUI* getMainWindow() const { return window; }
    PaymentServer* getPaymentServer() const { return paymentServer; }
    const PlatformStyle* getPlatformStyle() const { return platformStyle; }

Q_SIGNALS:
    void requestedInitialize();
    void requestedRestart(QStringList args);
    void requestedShutdown();
    void stopThread();
    void splashFinished(QWidget* window);

protected:
    /** Once a quit is asked for, a dialog that opens is not shown and is answered "no": nothing
     * holds the shutdown up for an answer, and its text goes to the log. */
    bool eventFilter(QObject* object, QEvent* event) override;

public Q_SLOTS:
    void initializeResult(int retval);
    void shutdownResult(int retval);
    void handleRunawayException(const QString& message);

private Q_SLOTS:
    void acceptRestart(const QStringList& args);

private:
    QThread* coreThread = nullptr;
    OptionsModel* optionsModel = nullptr;
    ClientModel* clientModel = nullptr;
    PelorinGUI* window = nullptr;
    QTimer* shutdownPollTimer = nullptr;
    PaymentServer* paymentServer = nullptr;
    int exitCode = 0;
    PlatformStyle* platformStyle = nullptr;
    QWidget* shutdownWindow = nullptr;
    bool fRestartPending = false;
    /** Set by requestShutdown: the second event loop runs. */
    bool fShutdownRequested = false;
    /** Set when the window asks to quit, before the first event loop ends. */
    bool fQuitAsked = false;
    QStringList restartArgs;
};

/** The window's side of the payment server: recipients to the send page, URIs and messages both ways. */
void ConnectPaymentServer(PaymentServer* server, PelorinGUI* window);
/** A payment the wallet made to a merchant's request goes to the merchant through the server. */
void ConnectPaymentAcks(PaymentServer* server, WalletModel* walletModel);

/** The body of vesk-qt's main: returns the exit code. */
int GuiMain(int argc, char* argv[]);
/** What a repair restart starts; empty (the default) is this program's own file. Tests set it. */
extern QString g_guiRestartProgram;

#endif // VESK_QT_PELORINAPPLICATION_H
