#include <qt/shell/pelorinapplication.h>

#include <consensus/chainparams.h>
#include <init/init.h>
#include <init/optionlimits.h>
#include <masternode/mnconf.h>
#include <primitives/amount.h>
#include <qt/models/clientmodel.h>
#include <qt/shell/guiresources.h>
#include <qt/base/guiutil.h>
#include <qt/base/guivalues.h>
#include <qt/base/guiwidgets.h>
#include <qt/shell/intro.h>
#include <qt/shell/networkstyle.h>
#include <qt/base/optionsmodel.h>
#include <qt/payment/paymentserver.h>
#include <qt/shell/pelorinwindow.h>
#include <qt/base/platformstyle.h>
#include <qt/shell/sessionend.h>
#include <qt/shell/splashscreen.h>
#include <qt/shell/translations.h>
#include <qt/base/utilitydialog.h>
#include <qt/models/walletmodel.h>
#include <util/args.h>
#include <util/chainparamsbase.h>
#include <util/config.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/process.h>
#include <util/shutdown.h>
#include <util/translation.h>
#include <util/ui_interface.h>
#include <util/warnings.h>
#include <wallet/wallet.h>

#include <QDebug>
#include <QDialog>
#include <QFont>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#ifndef QT_NO_SSL
#include <QSslConfiguration>
#endif

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

QString g_guiRestartProgram;

// ---- Core thread --------------------------------------------------------------------------

PelorinCore::PelorinCore() : QObject(nullptr) {}

PelorinCore::~PelorinCore() = default;

void PelorinCore::reportRunawayException(const std::exception* e)
{
    ReportExceptionAndContinue(e, "Runaway exception");
    Q_EMIT runawayException(QString::fromStdString(GetMiscWarning()));
}

void PelorinCore::initialize()
{
    try {
        restartAllowed = true;
        qDebug() << __func__ << ": Running AppInit2 in thread";
        const bool fRet = AppInit2(threadGroup, scheduler, true);
        Q_EMIT initializeResult(fRet ? 1 : 0);
    } catch (const std::exception& e) {
        reportRunawayException(&e);
    } catch (...) {
        reportRunawayException(nullptr);
    }
}

void PelorinCore::shutdown()
{
    try {
        qDebug() << __func__ << ": Running Shutdown in thread";
        InterruptNode(threadGroup);
        threadGroup.join_all();
        Shutdown();
        qDebug() << __func__ << ": Shutdown finished";
        Q_EMIT shutdownResult(1);
    } catch (const std::exception& e) {
        reportRunawayException(&e);
    } catch (...) {
        reportRunawayException(nullptr);
    }
}

void PelorinCore::restart(const QStringList& args)
{
    if (!restartAllowed) return;
    restartAllowed = false;
    qDebug() << __func__ << ": Running Restart in thread";
    // The new process must not start before this one's shutdown has let go of the data
    // directory and the wallet: the program shuts down in full and starts it at its very end.
    RequestShutdown();
    Q_EMIT restartAccepted(args);
}

// ---- Application object -------------------------------------------------------------------

PelorinApplication::PelorinApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setQuitOnLastWindowClosed(false);
    platformStyle = PlatformStyle::fromOption(PelorinGUI::DEFAULT_UIPLATFORM);
    installEventFilter(this);
}

bool PelorinApplication::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::Show && fQuitAsked) {
        auto* dialog = qobject_cast<QDialog*>(object);
        if (dialog && dialog->isWindow() && !dialog->testAttribute(Qt::WA_DontShowOnScreen)) {
            const auto* box = qobject_cast<QMessageBox*>(dialog);
            LogPrintCategory(nullptr, "GUI: not shown, the program is shutting down: %s%s\n",
                             dialog->windowTitle().toStdString(), box ? ": " + box->text().toStdString() : std::string());
            // Before the window system maps it; the answer comes from the dialog's own loop.
            dialog->setAttribute(Qt::WA_DontShowOnScreen);
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        }
    }
    return QApplication::eventFilter(object, event);
}

PelorinApplication::~PelorinApplication()
{
    if (coreThread) {
        qDebug() << __func__ << ": Stopping thread";
        Q_EMIT stopThread();
        coreThread->wait();
        qDebug() << __func__ << ": Stopped thread";
    }
    delete window;
    window = nullptr;
    delete paymentServer;
    paymentServer = nullptr;
    {
        QSettings settings;
        if (optionsModel && optionsModel->settingsWereReset) {
            settings.clear();
            settings.sync();
        }
    }
    delete optionsModel;
    optionsModel = nullptr;
    delete platformStyle;
    platformStyle = nullptr;
    delete shutdownWindow;
    shutdownWindow = nullptr;
}

void PelorinApplication::makePaymentServer()
{
    // A child of the application: it lives until the application object goes.
    paymentServer = new PaymentServer(this);
}

void PelorinApplication::makeOptionsModel(bool resetSettings)
{
    optionsModel = new OptionsModel(nullptr, resetSettings);
}

void PelorinApplication::makeMainWindow(const NetworkStyle* networkStyle)
{
    window = new PelorinGUI(platformStyle, networkStyle, nullptr);
    connect(window, &PelorinGUI::quitRequested, this, [this] { fQuitAsked = true; });
    shutdownPollTimer = new QTimer(window);
    // The window's poll is one of its private slots, reachable by name only.
    connect(shutdownPollTimer, SIGNAL(timeout()), window, SLOT(detectShutdown()));
    shutdownPollTimer->start(200);
}

void PelorinApplication::makeSplashScreen(const NetworkStyle* networkStyle)
{
    SplashScreen* splash = new SplashScreen(Qt::WindowFlags(), networkStyle);
    splash->show();
    connect(this, &PelorinApplication::splashFinished, splash, &SplashScreen::slotFinish);
    // Closing the splash only asks the node to stop and keeps it open: at shutdown it is
    // finished instead, so it goes away and is freed.
    connect(this, &PelorinApplication::requestedShutdown, splash, [splash] { splash->slotFinish(nullptr); });
}

void PelorinApplication::setupParameters()
{
    ConfigureLogging();
    InitParameterInteraction();
}

void PelorinApplication::startCoreThread()
{
    if (coreThread) return;
    coreThread = new QThread(this);
    PelorinCore* executor = new PelorinCore();
    executor->moveToThread(coreThread);

    connect(executor, &PelorinCore::initializeResult, this, &PelorinApplication::initializeResult);
    connect(executor, &PelorinCore::shutdownResult, this, &PelorinApplication::shutdownResult);
    connect(executor, &PelorinCore::runawayException, this, &PelorinApplication::handleRunawayException);
    connect(executor, &PelorinCore::restartAccepted, this, &PelorinApplication::acceptRestart);
    connect(this, &PelorinApplication::requestedInitialize, executor, &PelorinCore::initialize);
    connect(this, &PelorinApplication::requestedShutdown, executor, &PelorinCore::shutdown);
    if (window) connect(window, &PelorinGUI::requestedRestart, executor, &PelorinCore::restart);
    connect(this, &PelorinApplication::stopThread, executor, &QObject::deleteLater);
    connect(this, &PelorinApplication::stopThread, coreThread, &QThread::quit);

    coreThread->start();
}

void PelorinApplication::requestInitialize()
{
    qDebug() << __func__ << ": Requesting initialize";
    startCoreThread();
    Q_EMIT requestedInitialize();
}

void PelorinApplication::requestShutdown()
{
    // Also where the first loop ended without the window (a failed start, a signal).
    fQuitAsked = true;
    // The window and its own boxes (a candy claim's wait box) go first: a window manager may
    // put the notice under them, where it is drawn unseen and stays empty once they go while the
    // shutdown blocks this thread.
    if (window) {
        for (QWidget* child : window->findChildren<QWidget*>()) {
            if (child->isWindow() && child->isVisible()) child->hide();
        }
        window->hide();
    }
    delete shutdownWindow;
    shutdownWindow = ShutdownWindow::showShutdownWindow(window);
    qDebug() << __func__ << ": Requesting shutdown";
    startCoreThread();
    if (window) {
        window->hide();
        window->attachClientModel(nullptr);
    }
    if (shutdownPollTimer) shutdownPollTimer->stop();
    // Every check of the GUI and of the node's threads sees the shutdown from here on.
    RequestShutdown();
    fShutdownRequested = true;
    QThread::msleep(1000);
    if (window) {
        window->detachUpdater(PelorinGUI::DEFAULT_WALLET);
        window->removeAllWalletViews();
    }
    Q_EMIT requestedShutdown();
    // The model's hub handlers are cut off in its destructor before it goes, so a node thread
    // still raising a notice during the shutdown never reaches a freed model.
    delete clientModel;
    clientModel = nullptr;
}

WId PelorinApplication::mainWindowId() const
{
    return window ? window->winId() : 0;
}

void PelorinApplication::initializeResult(int retval)
{
    qDebug() << __func__ << ": Initialization result: " << retval;
    exitCode = retval ? 0 : 1;
    // The node's start-up put its own signal handlers in; the self-pipe goes back in front.
    if (SessionEndMonitor* monitor = SessionEndMonitor::instance()) monitor->installSignalHandlers();
    if (!retval) {
        quit();
        return;
    }
    qWarning() << "Platform customization:" << platformStyle->getName();
    PaymentServer::LoadRootCAs();
    paymentServer->setOptionsModel(optionsModel);
    ReadMaxDisplayTxCount();
    clientModel = new ClientModel(optionsModel, nullptr);
    window->attachClientModel(clientModel);
    if (pwalletMain) {
        // A child of the window: it goes with the window, after the node's shutdown and the views.
        WalletModel* walletModel = new WalletModel(platformStyle, pwalletMain, optionsModel, window);
        window->addWalletView(PelorinGUI::DEFAULT_WALLET, walletModel);
        window->showWalletView(PelorinGUI::DEFAULT_WALLET);
        ConnectPaymentAcks(paymentServer, walletModel);
    }

    g_clientNotifier.ShowInitMessage(WindowText("Analyzing transactions,please wait..."));
    for (int i = 0; i < 5; ++i) processEvents();
    window->reloadWalletData(PelorinGUI::DEFAULT_WALLET);
    if (GetBoolOption("-min", false)) {
        window->showMinimized();
    } else {
        window->show();
    }
    Q_EMIT splashFinished(window);

    ConnectPaymentServer(paymentServer, window);
    QTimer::singleShot(100, paymentServer, &PaymentServer::uiReady);
}

void ConnectPaymentServer(PaymentServer* server, PelorinGUI* window)
{
    QObject::connect(server, &PaymentServer::receivedPaymentRequest, window, &PelorinGUI::handlePaymentRequest);
    QObject::connect(window, &PelorinGUI::receivedURI, server, &PaymentServer::handleURIOrFile);
    QObject::connect(server, &PaymentServer::message, window, &PelorinGUI::message);
}

void ConnectPaymentAcks(PaymentServer* server, WalletModel* walletModel)
{
    QObject::connect(walletModel, &WalletModel::coinsSent, server, &PaymentServer::fetchPaymentACK);
}

void PelorinApplication::shutdownResult(int retval)
{
    qDebug() << __func__ << ": Shutdown result: " << retval;
    if (SessionEndMonitor* monitor = SessionEndMonitor::instance()) monitor->releaseShutdownBlock();
    quit();
}

void PelorinApplication::acceptRestart(const QStringList& args)
{
    // Said now: when the new process starts, the log has been closed.
    LogPrintCategory(nullptr, "GUI: Restart initiated: the program starts again with %d arguments after its shutdown\n",
                     args.size());
    fRestartPending = true;
    restartArgs = args;
    // Once the shutdown poll has ended the first loop, the second one ends with the shutdown's result.
    if (!fShutdownRequested) quit();
}

void PelorinApplication::handleRunawayException(const QString& message)
{
    GUIUtil::showBox(nullptr, QMessageBox::Critical, "Runaway exception",
                     QCoreApplication::translate("PelorinGUI", "A fatal error occurred. Vesk Core can no longer "
                                                               "continue safely and will quit.") +
                         QString("\n\n") + message);
    ::exit(EXIT_FAILURE);
}

// ---- The program's entry ------------------------------------------------------------------

namespace {

int EntryError(const QString& text)
{
    GUIUtil::showBox(nullptr, QMessageBox::Critical, QObject::tr("Vesk Core"), text);
    return EXIT_FAILURE;
}

bool HelpOrVersionRequested()
{
    return HasOption("-?") || HasOption("-h") || HasOption("-help") || HasOption("-version");
}

/** The steps from the window to the end of the second event loop. */
void RunShell(PelorinApplication& app, const NetworkStyle* networkStyle, const std::vector<std::string>& rangeWarnings)
{
    try {
        app.makeMainWindow(networkStyle);
        // Once the window listens: they reach it through the node's messages, as the daemon's console.
        ShowOptionRangeWarnings(rangeWarnings);
        app.requestInitialize();
        SessionEndMonitor::registerShutdownBlockReason(QObject::tr("Vesk Core didn't yet exit safely..."),
                                                       app.mainWindowId());
        app.exec();
        app.requestShutdown();
        app.exec();
    } catch (const std::exception& e) {
        ReportExceptionAndContinue(&e, "Runaway exception");
        app.handleRunawayException(QString::fromStdString(GetMiscWarning()));
    } catch (...) {
        ReportExceptionAndContinue(nullptr, "Runaway exception");
        app.handleRunawayException(QString::fromStdString(GetMiscWarning()));
    }
}

} // namespace

int GuiMain(int argc, char* argv[])
{
    // The data directory's files (wallet, cookie, log) are the owner's alone, as the daemon's are.
    umask(077);
    PrepareRuntimeEnvironment();
    InitProcessUtilities();
    ParseCommandLineOptions(argc, argv);

    RegisterGuiResources();
    QString restartProgram;
    QStringList restartArgs;
    bool fRestart = false;
    int exitCode = 0;
    {
        PelorinApplication app(argc, argv);
        app.setFont(QFont("Microsoft YaHei", 12));
        app.setStyleSheet("QMessageBox { font-size: 12px;}QMessageBox .QPushButton{font-size:12px}");
        QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
#ifndef QT_NO_SSL
        QSslConfiguration sslConfiguration = QSslConfiguration::defaultConfiguration();
        // The toolkit's safe set: TLS 1.0 and 1.1 are broken and may not be offered.
        sslConfiguration.setProtocol(QSsl::SecureProtocols);
        QSslConfiguration::setDefaultConfiguration(sslConfiguration);
#endif
        qRegisterMetaType<bool*>("bool*");
        qRegisterMetaType<CAmount>("CAmount");
        QApplication::setOrganizationName("Vesk");
        QApplication::setOrganizationDomain("vesk.invalid");
        QApplication::setApplicationName("Vesk-Qt");
        GUIUtil::substituteFontsForLanguage(languageTerritory());

        QTranslator qtTranslatorBase, qtTranslator, translatorBase, translator;
        loadTranslations(qtTranslatorBase, qtTranslator, translatorBase, translator);
        connectCoreTranslation();

        if (HelpOrVersionRequested()) {
            HelpMessageDialog help(nullptr, HasOption("-version") ? HelpMessageDialog::about : HelpMessageDialog::cmdline);
            help.showOrPrint();
            return EXIT_SUCCESS;
        }

        if (!Intro::pickDataDirectory()) return EXIT_SUCCESS;
        bool dataDirExists = false;
        try {
            dataDirExists = !GetDataDirectory(false).empty();
        } catch (const std::exception&) {
        }
        if (!dataDirExists) {
            return EntryError(QObject::tr("Error: Specified data directory \"%1\" does not exist.")
                                  .arg(QString::fromStdString(GetStringOption("-datadir", ""))));
        }
        try {
            ReadConfigurationFile();
        } catch (const std::exception& e) {
            return EntryError(QObject::tr("Error: Cannot parse configuration file: %1. Only use key=value syntax.")
                                  .arg(QString::fromStdString(e.what())));
        }
        try {
            SelectChainParams(ChainNameFromOptions());
        } catch (const std::exception& e) {
            return EntryError(QObject::tr("Error: %1").arg(QString::fromStdString(e.what())));
        }
        PaymentServer::ipcParseCommandLine(argc, argv);

        const std::unique_ptr<const NetworkStyle> networkStyle(
            NetworkStyle::forNetwork(QString::fromStdString(Params().NetworkName())));
        if (!networkStyle) return EntryError(QObject::tr("Error: %1").arg("unknown network"));
        loadTranslations(qtTranslatorBase, qtTranslator, translatorBase, translator);

        std::string mnConfError;
        if (!masternodeConfFile.Load(mnConfError)) {
            return EntryError(QObject::tr("Error reading masternode configuration file: %1")
                                  .arg(QString::fromStdString(mnConfError)));
        }
        if (PaymentServer::ipcSendCommandLine()) ::exit(EXIT_SUCCESS);

        app.makePaymentServer();
        app.installEventFilter(new GUIUtil::ToolTipToRichTextFilter(80, &app));
        SessionEndMonitor::install(&app);
        installQtMessageHandler();
        // The options as given, as the daemon takes them: before the options model adds the
        // window's settings, which it keeps in their ranges.
        std::string optionError;
        std::vector<std::string> rangeWarnings;
        if (!CheckOptionRanges(GetProcessorCoreCount(), optionError, rangeWarnings)) {
            return EntryError(QObject::tr("Error: %1").arg(QString::fromStdString(optionError)));
        }
        app.setupParameters();
        app.makeOptionsModel(HasOption("-resetguisettings"));
        connectInitMessageLog();
        if (GetBoolOption("-splash", true) && !GetBoolOption("-min", false)) app.makeSplashScreen(networkStyle.get());

        RunShell(app, networkStyle.get(), rangeWarnings);
        exitCode = app.getReturnValue();
        fRestart = app.restartPending();
        restartArgs = app.restartArguments();
        restartProgram = g_guiRestartProgram.isEmpty() ? QApplication::applicationFilePath() : g_guiRestartProgram;
    }
    if (fRestart) {
        // Only now has the node shut down in full: the new process finds the data directory free.
        if (!QProcess::startDetached(restartProgram, restartArgs)) {
            std::fprintf(stderr, "Restart failed: cannot start %s\n", restartProgram.toLocal8Bit().constData());
            exitCode = EXIT_FAILURE;
        }
    }
    return exitCode;
}
