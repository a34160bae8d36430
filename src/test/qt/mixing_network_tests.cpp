#include <qt/wallet/murmsendconfig.h>
#include <qt/base/optionsmodel.h>
#include <qt/wallet/overviewpage.h>
#include <qt/base/pelorinunits.h>
#include <qt/shell/walletframe.h>
#include <qt/shell/walletview.h>

#include <wallet/quelmixclient.h>
#include <wallet/wallet.h>

#include <test/buildpaths.h>
#include <test/qt/guitestnode.h>
#include <test/qt/masternodenetwork.h>
#include <test/qt/qttest.h>
#include <test/qt/walletdialogs.h>
#include <test/qt/walletwindowfixture.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <set>

namespace {

// Three masternodes run the mixing server; a session holds three users on regtest, so two partner
// wallets mix beside the GUI's.
const QStringList NETWORK = {"--masternodes", "3", "--partners", "2", "--debug", "quelmix"};
constexpr CAmount FUNDS = 30 * ZELLS_PER_COIN;
// The blocks' pace while the wallets mix, and how long each stage of the mixing may take.
constexpr int BLOCK_MS = 10000;
constexpr qint64 STAGE_MS = 15 * 60 * 1000;
const QRegularExpression COMPLETED("MXCOMPLETE -- nMsgSessionID \\d+  nMsgMessageID 20 ");
// In the block of its last success the client shows the masternode's last answer of the session.
const QString FINISHED = "Last Quelmix message:Masternode: No errors detected.";
// Until the client's next automatic step in that block, which says why it waits.
const QRegularExpression STEPPED("DoAutomaticDenominating -- Last successful Quelmix action was too recent$");
const QString WAITING = "Last Quelmix message:Last successful Quelmix action was too recent.";
const std::set<CAmount> DENOMINATIONS = {1000010000, 100001000, 10000100, 1000010};

/** The text without its markup and thin spaces. */
QString Plain(QString text)
{
    return text.remove(QRegularExpression("<[^>]*>")).remove(QChar(0x2009));
}

} // namespace

/**
 * The GUI wallet mixing on the masternode network of the functional tests: the user switches
 * mixing on from the overview, two partner wallets fill the sessions, and the panel shows the
 * finished session and then a mixed balance.
 */
class MixingNetworkTests : public QObject
{
    Q_OBJECT

    MasternodeNetwork network;
    GuiTestNode node{"fork"};
    WalletWindowFixture fixture;
    OverviewPage* page = nullptr;

    // The wallet's debug.log as far as it was read.
    qint64 logRead = 0;
    QByteArray logTail;
    // Its code-20 completions, how many of them a pass was judged for, and the client's success
    // height at the last judgement.
    int completions = 0;
    int judged = 0;
    int32_t lastSuccess = 0;
    // Whether the client took an automatic step after the last completion logged.
    bool steppedSinceCompletion = false;
    // The panel's last message at each completion judged in the block of its success, before the
    // client's next step and after it; and the judgements whose block had passed.
    QStringList finishedTexts;
    QStringList steppedTexts;
    int lateJudgements = 0;

    WalletView* view() const { return fixture.window->wallets()->walletView(PelorinGUI::DEFAULT_WALLET); }
    QLabel* label(const char* name) const { return Find<QLabel>(*page, name); }


    int newCompletions()
    {
        QFile log(node.dataDir() + "/regtest/debug.log");
        if (!log.open(QIODevice::ReadOnly) || !log.seek(logRead)) return 0;
        const QByteArray more = log.readAll();
        logRead += more.size();
        logTail += more;
        const int end = logTail.lastIndexOf('\n') + 1;
        const QString lines = QString::fromUtf8(logTail.left(end));
        logTail.remove(0, end);
        int found = 0;
        for (const QString& line : lines.split('\n')) {
            if (COMPLETED.match(line).hasMatch()) {
                ++found;
                steppedSinceCompletion = false;
            } else if (STEPPED.match(line).hasMatch()) {
                steppedSinceCompletion = true;
            }
        }
        return found;
    }

    /**
     * After each status pass: a completion the wallet logged is judged by a pass of the test's own
     * while it holds the client, in the block of that success (the next block ends the client's
     * wait and with it the text). The client logs the completion before it takes it in.
     */
    void judgeCompletion()
    {
        completions += newCompletions();
        if (judged == completions) return;
        // A pass of the page's own first brings it to the current height, so the one under the
        // client's lock does not walk the wallet.
        page->quelmixStatus();
        if (!g_quelmixClient.cs_quelmix.try_lock()) return;
        // The client logs its step under the lock held here: what the log says now stands.
        completions += newCompletions();
        const int32_t success = g_quelmixClient.nLastSuccessBlock;
        if (success != lastSuccess) {
            lastSuccess = success;
            judged = completions;
            if (success == g_quelmixClient.nCachedBlockHeight) {
                page->quelmixStatus();
                (steppedSinceCompletion ? steppedTexts : finishedTexts) << label("labelQuelmixLastMessage")->text();
            } else {
                ++lateJudgements;
            }
        }
        g_quelmixClient.cs_quelmix.unlock();
    }

    CAmount mixedOnPanel() const
    {
        CAmount amount = -1;
        const QString text = Plain(label("labelAnonymized")->text()).section(' ', 0, 0);
        return PelorinUnits::parse(PelorinUnits::VESK, text, &amount) ? amount : -1;
    }

    /** The available balance the page shows (its button's second line), what the switch judges. */
    CAmount availableOnPanel() const
    {
        CAmount amount = -1;
        const QString shown = Plain(Find<QToolButton>(*page, "labelAvailable")->text());
        const QString text = shown.section('\n', 1, 1).section(' ', 0, 0);
        return PelorinUnits::parse(PelorinUnits::VESK, text, &amount) ? amount : -1;
    }

    /**
     * A block on the hub every BLOCK_MS, with the pools' transactions, until done holds; false
     * after STAGE_MS. A completion not judged yet holds the next block back.
     */
    bool mineUntil(const std::function<bool()>& done)
    {
        QElapsedTimer clock;
        clock.start();
        int blocks = 0;
        QString shown;
        // What the panel said on the way, so a slow or failed stage tells where it stood.
        const auto trace = [&] {
            const QString now = Plain(label("labelQuelmixLastMessage")->text());
            // The queue's wait counts up in dots.
            const QString key = QString(now).remove(QRegularExpression("\\.+$"));
            if (key == shown) return;
            shown = key;
            qInfo("%llds, %d blocks, %d completions: %s", clock.elapsed() / 1000, blocks, completions, qPrintable(now));
        };
        while (!done()) {
            if (clock.elapsed() > STAGE_MS) return false;
            if (!WaitFor([&] { return judged == completions; }, 60000)) {
                // Said, so that a stage that runs out of time shows whether its blocks were held.
                int32_t success = -1, height = -1;
                if (g_quelmixClient.cs_quelmix.try_lock()) {
                    success = g_quelmixClient.nLastSuccessBlock;
                    height = g_quelmixClient.nCachedBlockHeight;
                    g_quelmixClient.cs_quelmix.unlock();
                }
                qInfo("%llds: %d completions logged, %d judged; the client's last success at %d (judged at %d), "
                      "its height %d", clock.elapsed() / 1000, completions, judged, success, lastSuccess, height);
            }
            if (network.mine(1) < 0) {
                qWarning("mining: %s", qPrintable(network.error()));
                return false;
            }
            ++blocks;
            if (!network.hasHubTip(node)) return false;
            WaitFor([&] {
                trace();
                return done();
            }, BLOCK_MS);
        }
        qInfo("done after %llds, %d blocks", clock.elapsed() / 1000, blocks);
        return true;
    }

    /** The wallet's confirmed transactions of three inputs or more whose outputs are all denominations. */
    int minedJointTransactions()
    {
        std::set<std::string> found;
        const UniValue list = node.callOrWarn("listtransactions", RpcArgs({"*", 1000}));
        for (const UniValue& entry : list.getValues()) {
            const std::string txid = entry["txid"].get_str();
            if (found.count(txid) || entry["confirmations"].get_int() <= 0) continue;
            const UniValue tx = node.callOrWarn(
                "decoderawtransaction", RpcArgs({node.callOrWarn("gettransaction", RpcArgs({txid}))["hex"]}));
            bool denominated = true;
            for (const UniValue& out : tx["vout"].getValues()) denominated = denominated && DENOMINATIONS.count(ZellsOf(out["value"]));
            if (tx["vin"].size() >= 3 && denominated) found.insert(txid);
        }
        return int(found.size());
    }

private Q_SLOTS:
    void initTestCase()
    {
#ifdef VESK_SANITIZED_BUILD
        QSKIP("a network of masternodes on the fork-era chain is too slow under a sanitizer");
#endif
        QVERIFY2(network.start(NETWORK), qPrintable(network.error()));
        QCOMPARE(int(network.info()["partners"].size()), 2);
        // The wallet picks its masternodes among those it lists enabled: announced once it is synced, the hub relays them.
        QVERIFY2(network.join(node, {"-debug=masternode", "-debug=quelmix", "-keypool=1000"}), qPrintable(network.error()));
        QVERIFY(WaitFor([&] { return CliOrWarn(node, {"masternode", "count", "enabled"}) == "3"; }));

        QVERIFY(OpenWalletWindow(fixture, 1100, 860, "gotoOverviewPage"));
        // After the window: the settings are the network's from there on. The user never mixed.
        QSettings().remove("hasMixed");
        page = view()->overview();
        OptionsModel* options = fixture.walletModel->getOptionsModel();
        // The panel's last message and progress show in the advanced view.
        QVERIFY(options->setData(options->index(OptionsModel::OptShowAdvancedQxUi), true));
        QVERIFY(page->quelmixTimer() && page->quelmixTimer()->isActive());
        // Connected after the page's own pass, so it runs after each one.
        connect(page->quelmixTimer(), &QTimer::timeout, this, &MixingNetworkTests::judgeCompletion);

        const QString funding = network.fund(CliOrWarn(node, {"getnewaddress"}));
        QVERIFY2(!funding.isEmpty(), qPrintable(network.error()));
        QVERIFY(network.hasHubTip(node));
        QVERIFY(WaitFor([&] { return pwalletMain->GetAvailableBalance() == FUNDS; }));
        // The page learns the balance from its poll, up to a second later; a click before that is
        // refused for want of funds, in a box no step of the user's answers.
        QVERIFY(WaitFor([&] { return availableOnPanel() == FUNDS; }));
        QCOMPARE(mixedOnPanel(), CAmount(0));
    }

    void cleanupTestCase()
    {
        if (page) disconnect(page->quelmixTimer(), nullptr, this, nullptr);
        g_quelmixClient.fEnableQuelmix = false;
        fixture.tearDown(node);
        network.stop();
    }

    void theUserStartsMixingFromTheOverview()
    {
        // The first start: the hint, then the presets, then the chosen preset's confirmation.
        ModalScript script;
        QString hint, confirmed;
        script.then(ModalScript::answerBox("Quelmix", &hint, "Ok"));
        script.then([](QWidget* modal) {
            auto* dialog = qobject_cast<MurmsendConfig*>(modal);
            if (!dialog) return false;
            ModalScript::click(Find<QPushButton>(*dialog, "buttonBasic"));
            return true;
        });
        script.then(ModalScript::answerBox("Quelmix Configuration", &confirmed));
        auto* toggle = Find<QPushButton>(*page, "toggleQuelmix");
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY2(script.finished() && script.unexpected.isEmpty(), qPrintable(script.unexpected.join('\n')));
        QVERIFY2(hint.contains("select \"Most Common\" as Type on the \"Transactions\" tab."), qPrintable(hint));
        QVERIFY2(confirmed.startsWith("Quelmix was successfully set to basic"), qPrintable(confirmed));
        QCOMPARE(toggle->text(), QString("Stop Mixing"));
        QVERIFY(g_quelmixClient.fEnableQuelmix);
        QCOMPARE(g_quelmixClient.nQuelmixRounds.load(), 2);

        QVERIFY2(network.startPartners(), qPrintable(network.error()));
    }

    void thePanelShowsAFinishedSession()
    {
        QVERIFY(g_quelmixClient.fEnableQuelmix);
        QVERIFY2(mineUntil([&] { return !finishedTexts.isEmpty(); }),
                 qPrintable(QString("%1 completions, %2 judged after their block; last message: %3")
                                .arg(completions)
                                .arg(lateJudgements)
                                .arg(label("labelQuelmixLastMessage")->text())));
        qInfo("completions %d, judged in their block %d (after the client's next step %d), after it %d", completions,
              int(finishedTexts.size() + steppedTexts.size()), int(steppedTexts.size()), lateJudgements);
        for (const QString& text : finishedTexts) QCOMPARE(text, FINISHED);
        for (const QString& text : steppedTexts) QCOMPARE(text, WAITING);
    }

    void theMixedBalanceGrows()
    {
        // Basic mixes two rounds: a coin counts as mixed after its second session.
        QVERIFY2(mineUntil([&] { return mixedOnPanel() > 0; }),
                 qPrintable(QString("%1 completions; mixed on the panel: %2")
                                .arg(completions)
                                .arg(label("labelAnonymized")->text())));
        QVERIFY(WaitFor([&] { return mixedOnPanel() == pwalletMain->GetMixedBalance(true); }));
        QVERIFY(minedJointTransactions() >= 2);
        for (const QString& text : finishedTexts) QCOMPARE(text, FINISHED);
        for (const QString& text : steppedTexts) QCOMPARE(text, WAITING);

        fixture.window->wallets()->gotoOverviewPage();
        QVERIFY(QTest::qWaitForWindowExposed(fixture.window.get()));
        page->quelmixStatus();
        QCoreApplication::processEvents();
        const QString dir = QString(TEST_BUILD_DIR) + "/gui-screens";
        QDir().mkpath(dir);
        QVERIFY(fixture.window->grab().save(dir + "/overview-mixing-network.png"));
    }
};

VESK_QT_TEST(MixingNetworkTests)

#include "mixing_network_tests.moc"
