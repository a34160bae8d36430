/*
 * Checks the wallet overview against a running node: the window is built on the node's wallet, and
 * the texts it shows are compared with what the node's commands answer for the same asset and
 * balance. The node starts first, then the fixture is set up, then the test imports the admin's
 * key, attaches the models to the window and waits for the page to fill. Rows and balances arrive
 * through the event loop, so they are polled with a time limit. Two pictures of the window are
 * saved at the end.
 */
#include <qt/models/clientmodel.h>
#include <qt/shell/guiresources.h>
#include <qt/shell/modaloverlay.h>
#include <qt/shell/networkstyle.h>
#include <qt/base/optionsmodel.h>
#include <qt/wallet/overviewentry.h>
#include <qt/wallet/overviewpage.h>
#include <qt/shell/pelorinwindow.h>
#include <qt/base/platformstyle.h>
#include <qt/shell/walletframe.h>
#include <qt/models/walletmodel.h>
#include <qt/shell/walletview.h>

#include <wallet/wallet.h>

#include <test/buildpaths.h>
#include <test/qt/guitestnode.h>
#include <test/qt/qttest.h>
#include <test/qt/walletwindowfixture.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QSettings>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

constexpr int WAIT_MS = 60000;

// Labels may group their digits with U+2009, so it is taken out before a label is compared with a
// command's plain number.
QString WithoutThinSpaces(QString text) { return text.remove(QChar(0x2009)); }

void SaveScreen(QWidget* widget, const char* name)
{
    const QString dir = QString(TEST_BUILD_DIR) + "/gui-screens";
    QDir().mkpath(dir);
    // Posted events go first, then a turn of the loop, so a resize made just before is laid out
    // when the picture is taken.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY(widget->grab().save(dir + "/" + name));
}

} // namespace

/** The overview of a wallet holding the asset chain's asset: one row per asset, and the pictures. */
class OverviewAssetsNodeTests : public QObject
{
    Q_OBJECT

    GuiTestNode node{"asset"};
    // Declared after the node, so it is destroyed before it.
    WalletWindowFixture fixture;

    // Output that is not a JSON object gives an empty object, whose fields read as empty strings.
    QJsonObject runObject(const QStringList& args)
    {
        return QJsonDocument::fromJson(CliOrWarn(node, args).toUtf8()).object();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(node.start({"-checkblockindex=0"}), node.error().c_str());
        QVERIFY(pwalletMain);
        fixture.setUp();
    }

    void cleanupTestCase()
    {
        fixture.tearDown(node);
    }

    void oneRowPerHeldAsset()
    {
        // The admin key is first paid by the asset's issue.
        QVERIFY(node.importTestKeys("appadmin", 1, node.chainInfo()["asset"]["height"].get_int()));

        PelorinGUI* window = fixture.window.get();
        window->attachClientModel(fixture.clientModel);
        QVERIFY(window->addWalletView(PelorinGUI::DEFAULT_WALLET, fixture.walletModel));
        QVERIFY(window->showWalletView(PelorinGUI::DEFAULT_WALLET));
        window->resize(1280, 800);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // As the program's start-up does once the node runs.
        window->reloadWalletData(PelorinGUI::DEFAULT_WALLET);

        OverviewPage* overview = window->wallets()->walletView(PelorinGUI::DEFAULT_WALLET)->overview();
        // The row appears some time after the reload. The wait ends with the first one, and the
        // count below then expects exactly one.
        QVERIFY(WaitFor([&] { return !overview->assetEntries().isEmpty(); }, WAIT_MS));
        QCOMPARE(overview->assetEntries().size(), 1);
        OverViewEntry* row = overview->assetEntries().first();

        const QString assetId = QString::fromStdString(node.chainInfo()["asset"]["assetId"].get_str());
        const QString admin = QString::fromStdString(node.chainInfo()["asset"]["admin"].get_str());
        const QJsonObject info = runObject({"getassetinfo", assetId});
        QCOMPARE(row->assetName(), info["assetName"].toString());
        const QJsonObject held = runObject({"getaddrassetbalance", admin, assetId});
        const QString unit = info["assetUnit"].toString();
        // Without this, a unit missing on both sides would let the comparisons below pass.
        QVERIFY(!unit.isEmpty());
        const auto shown = [&](const char* label) {
            return WithoutThinSpaces(row->findChild<QLabel*>(label)->text());
        };
        QCOMPARE(shown("labelOtherTotal"), QString("%1 %2").arg(held["totalAmount"].toString(), unit));
        QCOMPARE(shown("labelOtherLocked"), QString("%1 %2").arg(held["lockAmount"].toString(), unit));
        QCOMPARE(row->findChild<QLabel*>("assetsLabel")->text(), info["assetName"].toString());

        // The balances the commands give, and the page's pictures.
        const auto balance = [](const QToolButton* b) { return WithoutThinSpaces(b->text().section('\n', 1)); };
        const QString available = node.cli({"getbalance"});
        // The button's text is a caption, a newline and the amount. The space after the number
        // makes the match whole: "1.5 " does not match a button that shows 1.50 VESK.
        const bool same = WaitFor(
            [&] { return balance(overview->findChild<QToolButton*>("labelAvailable")).startsWith(available + " "); },
            WAIT_MS);
        QVERIFY2(same, qPrintable(available + " / " + overview->findChild<QToolButton*>("labelAvailable")->text()));
        QVERIFY(overview->findChild<QListView*>("listTransactions")->model()->rowCount() > 0);
        window->wallets()->gotoOverviewPage();
        // The chain's tip is years old, but the peer holds nothing more: no sync overlay covers the page.
        auto* overlay = window->findChild<ModalOverlay*>();
        QVERIFY(overlay);
        QVERIFY(!overlay->isLayerVisible());
        SaveScreen(window, "overview.png");
        // Tall enough for the page's lower part: the mixing bar and the asset rows.
        window->resize(1280, 1100);
        SaveScreen(window, "overview-assets.png");
    }
};
VESK_QT_TEST(OverviewAssetsNodeTests)

#include "overviewassets_node_tests.moc"
