#include <qt/candypage.h>
#include <qt/pelorinwindow.h>

#include <appchain/appregistry.h>
#include <candy/candyrules.h>
#include <mempool/txmempool.h>
#include <node/chainstate.h>
#include <util/sync.h>
#include <wallet/wallet.h>

#include <test/qt/guitestnode.h>
#include <test/qt/qttest.h>
#include <test/qt/walletdialogs.h>
#include <test/qt/walletwindowfixture.h>

#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTextEdit>
#include <QtTest>

#include <map>
#include <memory>

namespace {

constexpr int WAIT_MS = 120000;
const QString TITLE = "Put Candy";

} // namespace

/** The candy page on the asset chain, whose asset the imported admin key administers. */
class CandyNodeTests : public QObject
{
    Q_OBJECT

    GuiTestNode node{"asset"};
    std::unique_ptr<GuiTestPeer> peer;
    WalletWindowFixture fixture;
    QString assetId;
    QString assetName;

    CandyPage* page() const { return Find<CandyPage>(*fixture.window, "CandyPage"); }
    QComboBox* assets() const { return Find<QComboBox>(*page(), "assetsComboBox"); }
    QLineEdit* expiry() const { return Find<QLineEdit>(*page(), "expireLineEdit"); }
    QTextEdit* remark() const { return Find<QTextEdit>(*page(), "commentTextEdit"); }
    QLabel* amount() const { return Find<QLabel>(*page(), "candyValueLabel"); }
    QSlider* ratio() const { return Find<QSlider>(*page(), "candyRatioSlider"); }

    /** Puts already made of the asset, in the chain and in the pool. */
    unsigned int putsMade() const
    {
        const uint256 id = uint256S(assetId.toStdString());
        std::map<COutPoint, std::pair<int64_t, uint16_t>> puts;
        const unsigned int mined = GetPutCandyIndexByAssetId(id, puts) ? static_cast<unsigned int>(puts.size()) : 0;
        return mined + g_txMemPool.CountPutCandyTx(id);
    }

    /** Presses "ok"; the texts of the boxes it opens, each answered with the caption of its step. */
    QStringList pressOk(const QStringList& captions)
    {
        QStringList texts;
        for (int i = 0; i < captions.size(); ++i) texts << QString();
        ModalScript script;
        for (int i = 0; i < captions.size(); ++i) script.then(ModalScript::answerBox(TITLE, &texts[i], captions[i]));
        QTest::mouseClick(Find<QPushButton>(*page(), "okButton"), Qt::LeftButton);
        if (!script.finished() || !script.unexpected.isEmpty()) texts << "unexpected: " + script.unexpected.join('\n');
        return texts;
    }

    void fill(const QString& months, const QString& text = QString(), int perMille = 20)
    {
        assets()->setEditText(assetName);
        ratio()->setValue(perMille);
        expiry()->clear();
        QTest::keyClicks(expiry(), months);
        remark()->setPlainText(text);
    }

    void mineOne()
    {
        const int next = CliOrWarn(node, {"getblockcount"}).toInt() + 1;
        QVERIFY(WaitFor([&] { return CliOrWarn(*peer, {"getrawmempool"}) == CliOrWarn(node, {"getrawmempool"}); }, WAIT_MS));
        QVERIFY(!CliOrWarn(*peer, {"generate", "1"}).isEmpty());
        QVERIFY(WaitFor([&] { return CliOrWarn(node, {"getblockcount"}).toInt() == next; }, WAIT_MS));
    }

    void saveScreen(const char* name)
    {
        const QString dir = QString(VESK_TEST_BUILD_DIR) + "/gui-screens";
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(QTest::qWaitForWindowExposed(fixture.window.get()));
        QVERIFY(page()->grab().save(dir + "/" + name));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(node.start({"-checkblockindex=0"}), node.error().c_str());
        // The admin key holds the asset from its issue on, and coins for the fees.
        QVERIFY(node.importTestKeys("appadmin", 1, node.chainInfo()["asset"]["height"].get_int()));
        QVERIFY2(node.startChainPeer(peer), node.error().c_str());
        QVERIFY(WaitForChainSynced([&](const QStringList& args) { return node.cli(args); }));
        assetId = QString::fromStdString(node.chainInfo()["asset"]["assetId"].get_str());
        const QJsonObject info = QJsonDocument::fromJson(CliOrWarn(node, {"getassetinfo", assetId}).toUtf8()).object();
        assetName = info["assetName"].toString();
        QVERIFY(!assetName.isEmpty());

        QVERIFY(ShowWalletWindow(fixture));
        fixture.window->resize(1280, 800);
        fixture.window->show();
        fixture.window->reloadWalletData(PelorinGUI::DEFAULT_WALLET);
        QVERIFY(QMetaObject::invokeMethod(fixture.window.get(), "gotoCandyPage"));
        // The updater names the wallet's assets.
        QVERIFY(WaitFor([&] { return assets()->findText(assetName) >= 0; }, WAIT_MS));
    }

    void cleanupTestCase()
    {
        fixture.tearDown(node);
        peer.reset();
        QDir(node.peerDataDir()).removeRecursively();
    }

    void candyIsTheRatioOfTheTotal_data()
    {
        QTest::addColumn<int>("perMille");
        QTest::addColumn<QString>("shown");
        // The asset's total is 1,000,000 units of 8 decimals.
        QTest::newRow("20 per mille") << 20 << "20000.00000000";
        QTest::newRow("1 per mille") << 1 << "1000.00000000";
        QTest::newRow("10 per cent") << 100 << "100000.00000000";
    }

    void candyIsTheRatioOfTheTotal()
    {
        QFETCH(int, perMille);
        QFETCH(QString, shown);
        fill("1", QString(), perMille);
        QCOMPARE(amount()->text(), shown);
        // A name that is no asset empties the amount.
        assets()->setEditText("Nosuchasset");
        QCOMPARE(amount()->text(), QString());
    }

    void refusalsKeepTheForm_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("months");
        QTest::addColumn<QString>("remarks");
        QTest::addColumn<QString>("message");
        QTest::newRow("no expiry") << "" << "" << "" << "Invalid candy expired (min: 1, max: 3)";
        // 200 ideographs are 600 bytes.
        QTest::newRow("remarks above 500 bytes") << "" << "1" << QString(200, QChar(0x7CD6)) << "Invalid remarks";
        QTest::newRow("no such asset") << "Nosuchasset" << "1" << "" << "Invalid asset name";
    }

    void refusalsKeepTheForm()
    {
        QFETCH(QString, name);
        QFETCH(QString, months);
        QFETCH(QString, remarks);
        QFETCH(QString, message);
        fill(months, remarks);
        if (!name.isEmpty()) assets()->setEditText(name);
        const QString pool = CliOrWarn(node, {"getrawmempool"});
        QCOMPARE(pressOk({"Ok"}), QStringList{message});
        QCOMPARE(expiry()->text(), months);
        QCOMPARE(remark()->toPlainText(), remarks);
        QCOMPARE(CliOrWarn(node, {"getrawmempool"}), pool);
    }

    void cancelSendsNothing()
    {
        fill("2", "kept");
        const QString pool = CliOrWarn(node, {"getrawmempool"});
        const QStringList shown = pressOk({"Cancel"});
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].endsWith("are you sure you wish to put candy?"), qPrintable(shown[0]));
        QCOMPARE(expiry()->text(), QString("2"));
        QCOMPARE(remark()->toPlainText(), QString("kept"));
        QCOMPARE(CliOrWarn(node, {"getrawmempool"}), pool);
    }

    void putIsSent()
    {
        const unsigned int before = putsMade();
        QVERIFY(before < MAX_CANDY_PUTS);
        fill("1", "for the holders");
        saveScreen("candy-put.png");
        const QStringList shown = pressOk({"Yes", "Ok"});
        QCOMPARE(shown.size(), 2);
        const QString prefix = QString("Put candy max 5 times,current can put %1 times.Current distribute assets:").arg(5 - before);
        QVERIFY2(shown[0].startsWith(prefix), qPrintable(shown[0]));
        QString digits = shown[0];
        digits.remove(QRegularExpression("[^0-9.:]"));
        QVERIFY2(digits.contains(":20000.00000000"), qPrintable(shown[0]));
        QCOMPARE(shown[1], QString("Put Candy success!"));
        // The form starts again, the asset still chosen.
        QCOMPARE(expiry()->text(), QString());
        QCOMPARE(remark()->toPlainText(), QString());
        QCOMPARE(assets()->currentText(), assetName);
        QCOMPARE(putsMade(), before + 1);
        mineOne();
        QCOMPARE(putsMade(), before + 1);
    }

    void sixthPutIsRefused()
    {
        // The pool's puts count: the last ones are not mined.
        while (putsMade() < MAX_CANDY_PUTS) {
            const unsigned int before = putsMade();
            fill("1");
            QCOMPARE(pressOk({"Yes", "Ok"}).value(1), QString("Put Candy success!"));
            QCOMPARE(putsMade(), before + 1);
        }
        // The fifth put took the asset out of the box; the updater's next list brings it back.
        QCOMPARE(assets()->findText(assetName), -1);
        page()->updateAssetsInfo({assetName});
        fill("1");
        const QString pool = CliOrWarn(node, {"getrawmempool"});
        QCOMPARE(pressOk({"Ok"}), QStringList{"Put candy times used up"});
        QCOMPARE(CliOrWarn(node, {"getrawmempool"}), pool);
    }

    void candyIsListed()
    {
        mineOne();
        QVERIFY(WaitFor(
            [&] {
                const QJsonArray list =
                    QJsonDocument::fromJson(node.cli({"getavailablecandylist"}).toUtf8()).object()["candyList"].toArray();
                for (const QJsonValue& entry : list)
                    if (entry.toObject()["assetId"].toString() == assetId) return true;
                return false;
            },
            WAIT_MS));
        Find<QTabWidget>(*page(), "tabWidget")->setCurrentIndex(1);
        QMetaObject::invokeMethod(page(), "updateGetCandyList");
        saveScreen("candy-get.png");
    }
};

VESK_QT_TEST(CandyNodeTests)

#include "candy_node_tests.moc"
