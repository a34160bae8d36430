#include <qt/fork/candypage.h>
#include <qt/shell/pelorinwindow.h>
#include <qt/models/transactiontablemodel.h>
#include <qt/models/walletmodel.h>

#include <appchain/appregistry.h>
#include <candy/candyrules.h>
#include <candy/candyscan.h>
#include <masternode/sync.h>
#include <mempool/txmempool.h>
#include <node/chainstate.h>
#include <util/strencodings.h>
#include <util/sync.h>
#include <wallet/wallet.h>

#include <test/buildpaths.h>
#include <test/qt/guitestnode.h>
#include <test/qt/qttest.h>
#include <test/qt/walletdialogs.h>
#include <test/qt/walletwindowfixture.h>
#include <test/qt/windowlanguage.h>

#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTabWidget>
#include <QTextEdit>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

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
    QString assetUnit;
    CAmount assetTotal = 0;
    QString firstPut;
    int firstPutHeight = 0;
    QString chainLimitAnswer;

    /** The candy at that ratio of the asset's total, as the page should write it: 8 decimals. */
    QString expectedCandy(int perMille) const
    {
        const CAmount candy = assetTotal / 1000 * perMille + assetTotal % 1000 * perMille / 1000;
        return QString("%1.%2").arg(candy / 100000000).arg(candy % 100000000, 8, 10, QChar('0'));
    }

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

    /** The chain synced and the masternode sync past its list stage, which a put and a claim need. */
    bool syncPastTheList()
    {
        return WaitForChainSynced([&](const QStringList& args) { return node.cli(args); }) &&
               WaitFor([] { return g_masternodeSync.GetAssetID() >= MASTERNODE_SYNC_LIST; }, WAIT_MS);
    }

    void saveScreen(const char* name)
    {
        const QString dir = QString(TEST_BUILD_DIR) + "/gui-screens";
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
        assetUnit = info["assetUnit"].toString();
        QVERIFY(!assetName.isEmpty() && !assetUnit.isEmpty());
        QCOMPARE(info["assetDecimals"].toInt(), 8);
        int64_t total = 0;
        QVERIFY(ParseFixedPoint(info["assetTotalAmount"].toString().toStdString(), 8, &total));
        assetTotal = total;
        QVERIFY(assetTotal > 0);

        QVERIFY(OpenWalletWindow(fixture, 1280, 800, "gotoCandyPage"));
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
        QTest::newRow("20 per mille") << 20;
        QTest::newRow("1 per mille") << 1;
        QTest::newRow("10 per cent") << 100;
    }

    void candyIsTheRatioOfTheTotal()
    {
        QFETCH(int, perMille);
        fill("1", QString(), perMille);
        // With the asset's unit, as its other amounts read.
        QCOMPARE(amount()->text(), expectedCandy(perMille) + " " + assetUnit);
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
        // 500 characters pass the box's count; as ideographs they are 1500 bytes.
        QTest::newRow("remarks above 500 bytes") << "" << "1" << QString(500, QChar(0x7CD6)) << "Invalid remarks";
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
        // While the question is open, a block or a command may take the chain and wallet locks.
        std::atomic<bool> lockable{false};
        QString question;
        ModalScript script;
        script.then([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box || box->windowTitle() != TITLE) return false;
            std::thread other([&] {
                for (int attempt = 0; attempt < 3000 && !lockable; ++attempt) {
                    {
                        std::unique_lock<RecursiveMutex> chain(g_chainLock, std::try_to_lock);
                        std::unique_lock<RecursiveMutex> wallet(pwalletMain->cs_wallet, std::defer_lock);
                        lockable = chain.owns_lock() && wallet.try_lock();
                    }
                    if (!lockable) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            });
            other.join();
            return ModalScript::answerBox(TITLE, &question, "Cancel")(modal);
        });
        QTest::mouseClick(Find<QPushButton>(*page(), "okButton"), Qt::LeftButton);
        QVERIFY(script.finished() && script.unexpected.isEmpty());
        QVERIFY(lockable);
        const QStringList shown{question};
        QVERIFY2(shown[0].endsWith("are you sure you wish to put candy?"), qPrintable(shown[0]));
        QCOMPARE(expiry()->text(), QString("2"));
        QCOMPARE(remark()->toPlainText(), QString("kept"));
        QCOMPARE(CliOrWarn(node, {"getrawmempool"}), pool);
    }

    // A Return meant to close the put's question answers its default, Cancel: nothing is put.
    void returnOnThePutQuestionPutsNothing_data()
    {
        QTest::addColumn<QString>("lang");
        for (const char* lang : {"en", "zh_CN", "zh_TW"}) QTest::newRow(lang) << lang;
    }

    void returnOnThePutQuestionPutsNothing()
    {
        QFETCH(QString, lang);
        fill("2", "kept");
        const QString pool = CliOrWarn(node, {"getrawmempool"});
        const unsigned int before = putsMade();
        const CAmount balance = pwalletMain->GetAvailableBalance();
        QStringList captions;
        const QString question =
            ReturnOnTheQuestionOf(Find<QPushButton>(*page(), "okButton"), lang, "candy-put-question-" + lang, &captions);
        QVERIFY2(question.contains(assetUnit) && !question.startsWith("unexpected: ") && !question.startsWith("not a question: "),
                 qPrintable(question));
        QCOMPARE(captions, SpendQuestionCaptions(lang));
        QCOMPARE(putsMade(), before);
        QCOMPARE(pwalletMain->GetAvailableBalance(), balance);
        QCOMPARE(CliOrWarn(node, {"getrawmempool"}), pool);
        QCOMPARE(remark()->toPlainText(), QString("kept"));
    }

    // With the asset's unconfirmed transactions at the pool's chain limit, a put says in the window's
    // language how much of the asset waits for a block, where the builder's words name no cause.
    void putAtTheChainLimitSaysABlockEndsTheWait_data()
    {
        QTest::addColumn<QString>("lang");
        for (const char* lang : {"en", "zh_CN", "zh_TW"}) QTest::newRow(lang) << lang;
    }

    void putAtTheChainLimitSaysABlockEndsTheWait()
    {
        QFETCH(QString, lang);
        const QString pattern = AssetChainLimitRefusalPattern(lang, assetUnit);
        if (chainLimitAnswer.isEmpty()) {
            // Transfers with no block between, until the pool's chain limit stops the next.
            chainLimitAnswer = TransferAssetToTheChainLimit(node, *peer, CliOrWarn(*peer, {"getnewaddress"}), assetId);
            QCOMPARE(chainLimitAnswer, QString("Reach the current asset change limit,please try again later."));
        }
        const unsigned int before = putsMade();
        fill("1", QString(), 1);
        QString refusal;
        {
            const WindowLanguage language(lang);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents();
            ModalScript script;
            // The question first, then the refusal; each box's one accepting button.
            script.then([](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                if (!box || box->buttons().size() != 2) return false;
                for (QAbstractButton* b : box->buttons())
                    if (box->buttonRole(b) == QMessageBox::YesRole || box->buttonRole(b) == QMessageBox::AcceptRole) {
                        ModalScript::click(b);
                        return true;
                    }
                return false;
            });
            script.then(ModalScript::grabOneButtonBox(&refusal, nullptr, "candy-put-chain-limit-" + lang));
            QTest::mouseClick(Find<QPushButton>(*page(), "okButton"), Qt::LeftButton);
            QVERIFY(script.finished());
            QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join('\n')));
        }
        QVERIFY2(QRegularExpression(pattern).match(refusal).hasMatch(), qPrintable(refusal));
        QCOMPARE(putsMade(), before);
        // The last row: a block takes the transfers in, so that the next cases start with an empty pool.
        if (lang == "zh_TW") mineOne();
    }

    void putIsSent()
    {
        const unsigned int before = putsMade();
        QVERIFY(before < MAX_CANDY_PUTS);
        fill("1", "for the holders");
        saveScreen("candy-put.png");
        const QStringList shown = pressOk({"Yes", "Ok"});
        QCOMPARE(shown.size(), 2);
        const QString prefix = QString("Put candy max 5 times, current can put %1 times. Current distribute assets: ").arg(5 - before);
        QCOMPARE(ratio()->findChild<QLabel*>()->text(), QString::fromUtf8("20\u2030"));
        QVERIFY2(shown[0].startsWith(prefix), qPrintable(shown[0]));
        // Each amount one number, as the commands write it, with its unit.
        const QRegularExpression amounts("assets: ([0-9]+\\.[0-9]+) \\S+, you are going put candy: ([0-9]+\\.[0-9]+) \\S+, are you sure");
        const QRegularExpressionMatch match = amounts.match(shown[0]);
        QVERIFY2(match.hasMatch(), qPrintable(shown[0]));
        QCOMPARE(match.captured(2), expectedCandy(20));
        QCOMPARE(shown[1], QString("Put Candy success!"));
        // The form starts again, the asset still chosen.
        QCOMPARE(expiry()->text(), QString());
        QCOMPARE(remark()->toPlainText(), QString());
        QCOMPARE(assets()->currentText(), assetName);
        QCOMPARE(putsMade(), before + 1);
        const QJsonArray pool = QJsonDocument::fromJson(CliOrWarn(node, {"getrawmempool"}).toUtf8()).array();
        QCOMPARE(pool.size(), 1);
        firstPut = pool[0].toString();
        mineOne();
        QCOMPARE(putsMade(), before + 1);
        firstPutHeight = CliOrWarn(node, {"getblockcount"}).toInt();
    }

    void sixthPutIsRefused()
    {
        // The pool's puts count: the last ones are not mined.
        while (putsMade() < MAX_CANDY_PUTS) {
            const unsigned int before = putsMade();
            // The admin holds a part of the total only: the smallest candy leaves room for all five.
            fill("1", QString(), 1);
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

    /** The "Get" button of the first put's row on the page shown; null when it is not there. */
    QPushButton* getButton()
    {
        for (QPushButton* button : page()->findChildren<QPushButton*>("getCandyButton"))
            if (button->property("hash").toString() == firstPut) return button;
        return nullptr;
    }

    QStringList pressGet(const QStringList& captions)
    {
        QStringList texts;
        for (int i = 0; i < captions.size(); ++i) texts << QString();
        ModalScript script;
        for (int i = 0; i < captions.size(); ++i) script.then(ModalScript::answerBox("Get Candy", &texts[i], captions[i]));
        QTest::mouseClick(getButton(), Qt::LeftButton);
        WaitFor([&] { return script.finished(); }, WAIT_MS);
        if (!script.finished() || !script.unexpected.isEmpty()) texts << "unexpected: " + script.unexpected.join('\n');
        return texts;
    }

    /** The shares of the wallet's addresses in the first put: balance / total x candy, as the claim rule has it. */
    CAmount expectedShares()
    {
        const uint256 id = uint256S(assetId.toStdString());
        std::map<COutPoint, std::pair<int64_t, uint16_t>> puts;
        if (!GetPutCandyIndexByAssetId(id, puts)) return -1;
        CAmount candy = -1;
        for (const auto& put : puts)
            if (QString::fromStdString(put.first.hash.ToHex()) == firstPut) candy = put.second.first;
        if (candy < 0) return -1;
        CAmount sum = 0;
        const QJsonArray groups = QJsonDocument::fromJson(CliOrWarn(node, {"listaddressgroupings"}).toUtf8()).array();
        for (const QJsonValue& group : groups) {
            for (const QJsonValue& entry : group.toArray()) {
                const QString address = entry.toArray()[0].toString();
                // The amounts are read as written: a double would round totals of this size.
                const QString held = node.cli({"getaddressamountbyheight", QString::number(firstPutHeight), address});
                const auto field = [&held](const char* key) {
                    return QRegularExpression(QString("\"%1\"\\s*:\\s*\"?([0-9.]+)").arg(key)).match(held).captured(1);
                };
                int64_t coins = 0, total = 0;
                if (!ParseFixedPoint(field("amount").toStdString(), 8, &coins) ||
                    !ParseFixedPoint(field("totalAmount").toStdString(), 8, &total) || coins < 100000000)
                    continue;
                const CAmount share = static_cast<CAmount>(static_cast<double>(coins) / static_cast<double>(total) *
                                                           static_cast<double>(candy));
                if (share >= 10000) sum += share;
            }
        }
        return sum;
    }

    CAmount walletAssetTotal()
    {
        CAmount available = 0, pending = 0, locked = 0;
        pwalletMain->GetAssetBalance(uint256S(assetId.toStdString()), false, available, pending, locked);
        return available + pending + locked;
    }

    void candyIsListed()
    {
        // While the node collects the list (when its RPC answers -528), the empty table says so;
        // the collection's end, which finds nothing yet, turns the words to the empty list's.
        Find<QTabWidget>(*page(), "tabWidget")->setCurrentIndex(1);
        auto* reason = Find<QLabel>(*page(), "candyEmptyLabel");
        ResetAllCandyScanForTesting();
        QMetaObject::invokeMethod(page(), "updateGetCandyList");
        QCOMPARE(reason->text(), QString("Still collecting the candy this wallet can claim: the list shows here once "
                                         "it is complete."));
        QVERIFY(WaitFor([&] { return reason->text() == "No candy to claim: none released is open to this wallet's addresses."; },
                        WAIT_MS));
        mineOne();
        // The candy tables take a block once twenty more follow it; the claim opens a day after the put.
        const int openHeight = firstPutHeight + 576;
        const int target = openHeight - 1;
        QVERIFY(!CliOrWarn(*peer, {"generate", QString::number(target - CliOrWarn(node, {"getblockcount"}).toInt())}).isEmpty());
        QVERIFY(WaitFor([&] { return CliOrWarn(node, {"getblockcount"}).toInt() == target; }, 600000));
        // So many blocks at once set the masternode sync back a while; a claim waits for it.
        QVERIFY(syncPastTheList());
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
        QVERIFY(WaitFor([&] { return getButton() != nullptr; }, WAIT_MS));
        saveScreen("candy-get.png");
    }

    void claimWaitsForItsDay()
    {
        QVERIFY(getButton());
        // One block of 150 seconds is left.
        QCOMPARE(pressGet({"Ok"}), QStringList{"Get candy need wait about 2 minutes"});
        QVERIFY(!page()->claimRunning());
    }

    void claimIsSent()
    {
        mineOne();
        QVERIFY(syncPastTheList());
        const CAmount shares = expectedShares();
        QVERIFY(shares > 0);
        const CAmount before = walletAssetTotal();
        TransactionTableModel* records = fixture.walletModel->getCandyTableModel();
        const int recordsBefore = records->rowCount();
        QCOMPARE(pressGet({"Ok"}), QStringList{"Send candy transaction successfully"});
        QVERIFY(WaitFor([&] { return !page()->claimRunning(); }, WAIT_MS));
        // The claimed candy leaves the list.
        QVERIFY(!getButton());
        const QJsonArray pool = QJsonDocument::fromJson(CliOrWarn(node, {"getrawmempool"}).toUtf8()).array();
        QCOMPARE(pool.size(), 1);
        QVERIFY(WaitFor([&] { return walletAssetTotal() == before + shares; }, WAIT_MS));
        QCOMPARE(walletAssetTotal() - before, shares);
        // The Get History tab lists the claim.
        QVERIFY(WaitFor([&] { return records->rowCount() > recordsBefore; }, WAIT_MS));
    }
};

VESK_QT_TEST(CandyNodeTests)

#include "candy_node_tests.moc"
