#include <qt/models/clientmodel.h>
#include <qt/shell/guiresources.h>
#include <qt/shell/modaloverlay.h>
#include <qt/shell/splashscreen.h>

#include <util/ui_interface.h>
#include <wallet/wallet.h>

#include <test/qt/guitestnode.h>
#include <test/qt/qttest.h>

#include <QEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QtTest>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int WAIT_MS = 60000;

// Sees each queued call reach the splash; the text before a call is the previous message.
class MessageRecorder : public QObject
{
public:
    explicit MessageRecorder(SplashScreen* s) : splash(s) { splash->installEventFilter(this); }
    QStringList shown() const
    {
        QStringList all = seen;
        if (!splash->message().isEmpty()) all << splash->message();
        return all;
    }

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        if (obj == splash && ev->type() == QEvent::MetaCall && !splash->message().isEmpty()) seen << splash->message();
        return false;
    }

private:
    SplashScreen* splash;
    QStringList seen;
};

} // namespace

/** The splash and the sync overlay against a real regtest node started in this process. */
class SyncWindowsNodeTests : public QObject
{
    Q_OBJECT

    GuiTestNode node;

private Q_SLOTS:
    void initTestCase() { RegisterGuiResources(); }

    void cleanupTestCase() { node.stop(); }

    void splashShowsTheStartMessagesAndProgressInOrder()
    {
        std::mutex mutex;
        std::vector<std::string> emitted;
        // A title that states its percent (the key pool's) is shown as it is; an untitled report
        // goes on under the last title.
        std::string lastTitle;
        const auto progressText = [&lastTitle](const std::string& title, int percent) {
            if (!title.empty()) lastTitle = title;
            if (lastTitle.empty()) return std::string(); // nothing to show yet
            return lastTitle.find('%') != std::string::npos ? lastTitle : lastTitle + std::to_string(percent) + "%";
        };
        boost::signals2::scoped_connection hub = g_clientNotifier.ShowInitMessage.connect([&](const std::string& m) {
            std::lock_guard<std::mutex> lock(mutex);
            emitted.push_back(m);
        });
        boost::signals2::scoped_connection progress =
            g_clientNotifier.ProgressChanged.connect([&](const std::string& title, int percent) {
                std::lock_guard<std::mutex> lock(mutex);
                const std::string text = progressText(title, percent);
                if (!text.empty()) emitted.push_back(text);
            });
        // The wallet's own progress reaches the splash too, once the wallet is loaded.
        std::vector<boost::signals2::scoped_connection> walletProgress;
        boost::signals2::scoped_connection loaded = g_clientNotifier.WalletLoaded.connect([&](CWallet* wallet) {
            walletProgress.emplace_back(wallet->ProgressChanged.connect([&](const std::string& title, int percent) {
                std::lock_guard<std::mutex> lock(mutex);
                const std::string text = progressText(title, percent);
                if (!text.empty()) emitted.push_back(text);
            }));
        });
        SplashScreen splash(Qt::WindowFlags(), nullptr);
        MessageRecorder recorder(&splash);
        QVERIFY2(node.start(), node.error().c_str());
        QTRY_COMPARE_WITH_TIMEOUT(splash.message(), QString("Done loading"), WAIT_MS);

        QStringList expected;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (const std::string& m : emitted) expected << QString::fromStdString(m);
        }
        QVERIFY(expected.size() >= 3);
        QVERIFY(expected.contains("Loading masternode cache..."));
        QVERIFY(expected.contains("Loading wallet... (50.00 %)"));
        QCOMPARE(recorder.shown(), expected);
        QCOMPARE(splash.messageColor(), QColor(55, 55, 55));
    }

    void overlayCountsDownWhileCatchingUpFromAPeer()
    {
        ClientModel model(nullptr);
        QWidget central;
        central.resize(800, 520);
        auto* overlay = new ModalOverlay(&central);
        int lastHeader = -1;
        int lastBlock = -1;
        double lastProgress = 0;
        QStringList leftTexts;
        // The main window's wiring: headers give the best known height, blocks the tip.
        connect(&model, &ClientModel::numBlocksChanged, overlay,
                [&](int count, const QDateTime& date, double progress, bool header) {
                    if (header) {
                        overlay->setKnownBestHeight(count, date);
                        lastHeader = count;
                    } else {
                        overlay->tipUpdate(count, date, progress);
                        lastBlock = count;
                        lastProgress = progress;
                        leftTexts << overlay->findChild<QLabel*>("numberOfBlocksLeft")->text();
                    }
                });
        overlay->setKnownBestHeight(model.headerTipHeight(), QDateTime::fromSecsSinceEpoch(model.headerTipTime()));

        // The window's node starts behind: a peer daemon holds the 200 blocks and the node fetches
        // them over the wire, headers first, as a catching-up user's node does.
        GuiTestPeer peer(0);
        QVERIFY2(peer.start(), peer.error().c_str());
        int status = -1;
        const QString mined = peer.cli({"generate", "200"}, &status);
        QCOMPARE(mined.count(QRegularExpression("\"[0-9a-f]{64}\"")), 200);
        QCOMPARE(status, 0);
        QCOMPARE(model.chainHeight(), 0);
        UniValue params(UniValue::VARR);
        params.push_back("127.0.0.1:" + std::to_string(peer.port()));
        params.push_back("onetry");
        node.call("addnode", params);

        auto* left = overlay->findChild<QLabel*>("numberOfBlocksLeft");
        QTRY_VERIFY_WITH_TIMEOUT(lastBlock == 200 && left->text() == "0", WAIT_MS);
        QCOMPARE(lastHeader, 200);
        // Once the headers are known the count only goes down.
        qInfo("blocks left after each tip report: %s", qPrintable(leftTexts.join(", ")));
        int previous = 200;
        for (const QString& text : leftTexts) {
            bool number = false;
            const int n = text.toInt(&number);
            QVERIFY2(number, qPrintable(text));
            QVERIFY(n <= previous);
            previous = n;
        }
        QCOMPARE(overlay->findChild<QLabel*>("newestBlockDate")->text().isEmpty(), false);
        QCOMPARE(overlay->findChild<QLabel*>("percentageProgress")->text(),
                 QString::number(lastProgress * 100, 'f', 2) + "%");
        QCOMPARE(QString::fromStdString(node.call("getbestblockhash").get_str()), peer.cli({"getbestblockhash"}));
        QCOMPARE(model.chainHeight(), 200);
    }
};

VESK_QT_TEST(SyncWindowsNodeTests)

#include "syncwindows_node_tests.moc"
