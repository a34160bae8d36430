#include <qt/base/guiutil.h>
#include <qt/base/guivalues.h>
#include <qt/base/pelorinunits.h>
#include <qt/payment/paymentserver.h>
#include <qt/base/pelorinamountfield.h>
#include <qt/shell/pelorinapplication.h>
#include <qt/shell/pelorinwindow.h>
#include <qt/models/preparedtransaction.h>
#include <qt/base/qvalidatedlineedit.h>
#include <qt/wallet/sendcoinsdialog.h>
#include <qt/wallet/sendcoinsentry.h>
#include <qt/payment/sendcoinsrecipient.h>
#include <qt/models/walletmodel.h>

#include <test/buildpaths.h>
#include <test/qt/guitestnode.h>
#include <test/qt/qttest.h>
#include <test/qt/walletdialogs.h>
#include <test/qt/walletwindowfixture.h>
#include <test/qt/windowlanguage.h>

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCompleter>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QUrl>
#include <QtTest>

#include <functional>
#include <memory>

namespace {
constexpr int WAIT_MS = 120000;
}

/** The send page in asset mode on the asset chain, paying a peer that holds none of the asset. */
class SendAssetsNodeTests : public QObject
{
    Q_OBJECT

    GuiTestNode node{"asset"};
    std::unique_ptr<GuiTestPeer> peer;
    WalletWindowFixture fixture;
    QString assetId;
    QString assetName;
    QString assetUnit;
    int decimals = 0;

    SendCoinsDialog* page() const { return Find<SendCoinsDialog>(*fixture.window, "SendCoinsDialog"); }
    QComboBox* assets() const { return Find<QComboBox>(*page(), "assetsComboBox"); }
    SendCoinsEntry* entry(int i) const { return page()->entryList().value(i); }
    /** The coin's choice in the asset box: the chain's unit. */
    static QString coinName() { return PelorinUnits::name(PelorinUnits::VESK); }

    QJsonObject peerObject(const QStringList& args) const
    {
        return QJsonDocument::fromJson(CliOrWarn(*peer, args).toUtf8()).object();
    }

    void fill(SendCoinsEntry* e, const QString& address, const QString& amount, const QString& memo)
    {
        QTest::keyClicks(e->findChild<QValidatedLineEdit*>("payTo"), address);
        QTest::keyClicks(e->findChild<PelorinAmountField*>("payAmount")->findChild<QAbstractSpinBox*>(), amount);
        QTest::keyClicks(e->findChild<QLineEdit*>("memoLineEdit"), memo);
    }

    /** Keys as the platform hands them on: to the window, which gives them to the widget holding the focus. */
    void keyInWindow(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(fixture.window->windowHandle(), key, modifiers);
    }
    void typeInWindow(const QString& text)
    {
        for (const QChar c : text) QTest::keyClick(fixture.window->windowHandle(), c.toLatin1());
    }

    /** The caption of the one box a click on Send opens, answered with "Ok". */
    QString refusalOfSend()
    {
        QString text;
        ModalScript script;
        script.then(ModalScript::answerBox("Vesk Core", &text, "Ok"));
        QTest::mouseClick(Find<QPushButton>(*page(), "sendButton"), Qt::LeftButton);
        if (!script.finished() || !script.unexpected.isEmpty()) return "unexpected: " + script.unexpected.join('\n');
        return text;
    }

    /** The command's answer once the asset's transactions were at the pool's chain limit. */
    QString chainLimitAnswer;
    QString quadName;
    QString earlyAddress;
    std::unique_ptr<PaymentServer> uriServer;

    /** The window takes payment URIs from here on, as it does with its payment server. */
    void openUris()
    {
        if (uriServer) return;
        uriServer = std::make_unique<PaymentServer>(nullptr, false);
        uriServer->setOptionsModel(fixture.options);
        ConnectPaymentServer(uriServer.get(), fixture.window.get());
        uriServer->uiReady();
    }

    /** The peer mines one block; true once the node has it. */
    bool peerMines()
    {
        const int target = CliOrWarn(node, {"getblockcount"}).toInt() + 1;
        if (CliOrWarn(*peer, {"generate", "1"}).isEmpty()) return false;
        return WaitFor([&] { return CliOrWarn(node, {"getblockcount"}).toInt() == target; }, WAIT_MS);
    }

    /** The admin key issues an asset of four decimals, its first 500000 units the wallet's. */
    void issueFourDecimalAsset()
    {
        const QString admin = QString::fromStdString(node.chainInfo()["asset"]["admin"].get_str());
        const QString funding = node.payFromChainChange(admin, 450 * ZELLS_PER_COIN);
        QVERIFY2(!funding.isEmpty(), node.error().c_str());
        QVERIFY(WaitFor([&] { return CliOrWarn(*peer, {"getrawmempool"}).contains(funding); }, WAIT_MS));
        QVERIFY(peerMines());
        const QString txid = node.issueAsset("quad", "QuadToken", "qt", 4);
        QVERIFY2(!txid.isEmpty(), node.error().c_str());
        QVERIFY(WaitFor([&] { return CliOrWarn(*peer, {"getrawmempool"}).contains(txid); }, WAIT_MS));
        QVERIFY(peerMines());
        quadName = "QuadToken";
        QVERIFY(WaitFor([&] { return assets()->findText(quadName) >= 0; }, WAIT_MS));
    }

    /** The txid of the one transaction that press and a "Yes" to the confirmation send, mined; empty when none. */
    QString confirmAndMine(QString* confirmation, const std::function<void()>& press)
    {
        QString sent;
        const auto c = connect(fixture.walletModel, &WalletModel::coinsSent, this,
                               [&](CWallet*, const SendCoinsRecipient&, const QByteArray& tx) { sent = tx.toHex(); });
        {
            ModalScript script;
            script.then(ModalScript::answerBox("Confirm send assets", confirmation, "Yes"));
            press();
            WaitFor([&] { return !sent.isEmpty(); }, WAIT_MS);
            if (!script.unexpected.isEmpty()) qWarning("unexpected: %s", qPrintable(script.unexpected.join('\n')));
        }
        disconnect(c);
        if (sent.isEmpty()) return sent;
        const QString txid = peerObject({"decoderawtransaction", sent})["txid"].toString();
        if (!WaitFor([&] { return CliOrWarn(*peer, {"getrawmempool"}).contains(txid); }, WAIT_MS)) return QString();
        if (!peerMines()) return QString();
        return txid;
    }

    /** The asset amount the mined transaction pays the address, as the chain writes it. */
    QString paidTo(const QString& txid, const QString& address) const
    {
        for (const QJsonValue& d : peerObject({"getassetdetails", txid})["txData"].toArray()) {
            if (d.toObject()["veskAddress"].toString() == address) return d.toObject()["assetAmount"].toString();
        }
        return QString();
    }

    WalletModel::SendCoinsStatus prepareOne(int lockedMonth, const QString& memo)
    {
        SendCoinsRecipient rcp;
        rcp.address = CliOrWarn(*peer, {"getnewaddress"});
        rcp.assetAmount = "1";
        rcp.lockedMonth = lockedMonth;
        rcp.remarks = memo;
        rcp.isAsset = true;
        rcp.assetName = assetName;
        PreparedTransaction transaction(QList<SendCoinsRecipient>{rcp});
        return fixture.walletModel->prepareTransaction(transaction, nullptr, true, assetName);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(node.start({"-checkblockindex=0"}), node.error().c_str());
        // The admin key holds the asset from its issue on, and coins for the fee.
        QVERIFY(node.importTestKeys("appadmin", 1, node.chainInfo()["asset"]["height"].get_int()));
        QVERIFY2(node.startChainPeer(peer), node.error().c_str());
        QVERIFY(WaitForChainSynced([&](const QStringList& args) { return node.cli(args); }));
        assetId = QString::fromStdString(node.chainInfo()["asset"]["assetId"].get_str());
        const QJsonObject info = QJsonDocument::fromJson(CliOrWarn(node, {"getassetinfo", assetId}).toUtf8()).object();
        assetName = info["assetName"].toString();
        assetUnit = info["assetUnit"].toString();
        decimals = info["assetDecimals"].toInt();
        QVERIFY(!assetName.isEmpty());

        QVERIFY(OpenWalletWindow(fixture, 1280, 800, "gotoSendCoinsPage"));
        QVERIFY(WaitFor([&] { return assets()->findText(assetName) >= 0; }, WAIT_MS));
        QCOMPARE(decimals, 8);
        // The four-decimal asset's name is typed, and a row begun, before the asset exists: the
        // first case reads the page once the wallet's list has brought the name.
        fixture.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(fixture.window.get()));
        QLineEdit* edit = assets()->lineEdit();
        QTest::mouseClick(edit, Qt::LeftButton);
        QTRY_VERIFY(edit->hasFocus());
        keyInWindow(Qt::Key_A, Qt::ControlModifier);
        typeInWindow("QuadToken");
        QVERIFY(Find<QWidget>(*page(), "frameFee")->isVisible());
        earlyAddress = CliOrWarn(*peer, {"getnewaddress"});
        QTest::keyClicks(entry(0)->findChild<QValidatedLineEdit*>("payTo"), earlyAddress);
        issueFourDecimalAsset();
    }

    void cleanupTestCase()
    {
        uriServer.reset();
        fixture.tearDown(node);
        peer.reset();
        QDir(node.peerDataDir()).removeRecursively();
    }

    // A name typed before the wallet's asset list holds it: once the list brings the name the page
    // is in the asset's mode, and Send pays the asset, not coins.
    void nameTypedBeforeTheListHoldsItSendsTheAsset()
    {
        QCOMPARE(assets()->currentText(), quadName);
        QVERIFY(!Find<QWidget>(*page(), "frameFee")->isVisible());
        auto* balance = Find<QLabel>(*page(), "labelBalance");
        QVERIFY2(balance->text().endsWith(" qt"), qPrintable(balance->text()));
        QTest::keyClicks(Find<PelorinAmountField>(*entry(0), "payAmount")->findChild<QAbstractSpinBox*>(), "3");
        QString confirmation;
        const QString txid =
            confirmAndMine(&confirmation, [&] { QTest::mouseClick(Find<QPushButton>(*page(), "sendButton"), Qt::LeftButton); });
        QVERIFY2(confirmation.contains("3.0000 qt"), qPrintable(confirmation));
        QVERIFY(!txid.isEmpty());
        QCOMPARE(paidTo(txid, earlyAddress), QString("3.0000"));
        page()->clear();
    }

    // A payment URI naming the asset, opened in the window, leaves the send page in asset mode; the
    // recipient it holds gives the same URI again.
    void assetUriRoundTrip()
    {
        openUris();
        page()->clear();
        assets()->setCurrentIndex(assets()->findText(coinName()));
        const QString uri = "vesk:" + CliOrWarn(*peer, {"getnewaddress"}) + "?amount=1." + QString("5").leftJustified(decimals, '0') +
                            "&label=crate%20%26%20co&assetName=" + QString::fromLatin1(QUrl::toPercentEncoding(assetName));
        QCOMPARE(OpenPaymentUri(*fixture.window, uri), QString());
        QCOMPARE(assets()->currentText(), assetName);
        QCOMPARE(GUIUtil::buildPaymentUri(HeldRecipient(*page())), uri);
        page()->clear();
    }

    void uriAmountCountsInTheAssetsDecimals_data()
    {
        QTest::addColumn<int>("assetDecimals");
        QTest::addColumn<QString>("uriAmount");
        QTest::addColumn<QString>("shown");
        const struct {
            const char* uri;
            const char* four;
            const char* eight;
        } rows[] = {
            {"1.5", "1.5000", "1.50000000"},
            {"10", "10.0000", "10.00000000"},
            {"0.0001", "0.0001", "0.00010000"},
            {"1.00000000", "1.0000", "1.00000000"},
            // Empty: refused, the asset has fewer decimals.
            {"1.00001", "", "1.00001000"},
        };
        for (const auto& r : rows) {
            QTest::newRow(qPrintable(QString("%1, four decimals").arg(r.uri))) << 4 << r.uri << r.four;
            QTest::newRow(qPrintable(QString("%1, eight decimals").arg(r.uri))) << 8 << r.uri << r.eight;
        }
    }

    // The row shows, and the send pays, the request's amount in the asset's own decimals.
    void uriAmountCountsInTheAssetsDecimals()
    {
        QFETCH(int, assetDecimals);
        QFETCH(QString, uriAmount);
        QFETCH(QString, shown);
        const QString name = assetDecimals == 4 ? quadName : assetName;
        QVERIFY(!name.isEmpty());
        openUris();
        page()->clear();
        assets()->setCurrentIndex(assets()->findText(coinName()));
        const QString address = CliOrWarn(*peer, {"getnewaddress"});
        const QString uri = "vesk:" + address + "?amount=" + uriAmount + "&assetName=" + name;
        const QString box = OpenPaymentUri(*fixture.window, uri);
        QCOMPARE(assets()->currentText(), name);
        auto* amount = Find<PelorinAmountField>(*entry(0), "payAmount");
        if (shown.isEmpty()) {
            QCOMPARE(box, QString("The payment request's amount %1 has more decimals than the asset %2 has (4).")
                              .arg(uriAmount, name));
            QCOMPARE(amount->amountText(), QString());
            QCOMPARE(entry(0)->findChild<QValidatedLineEdit*>("payTo")->text(), QString());
            page()->clear();
            return;
        }
        QCOMPARE(box, QString());
        QCOMPARE(amount->amountText(), shown);
        QString confirmation;
        const QString txid =
            confirmAndMine(&confirmation, [&] { QTest::mouseClick(Find<QPushButton>(*page(), "sendButton"), Qt::LeftButton); });
        QVERIFY(!txid.isEmpty());
        QVERIFY2(confirmation.contains(shown), qPrintable(confirmation));
        QCOMPARE(paidTo(txid, address), shown);
        page()->clear();
    }

    // The box's text is what the send reads, for the mode as for the name: a name typed into the box
    // switches the page as a chosen one does, even when Send is pressed without leaving the box.
    void typedAssetNameSetsTheMode()
    {
        fixture.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(fixture.window.get()));
        page()->clear();
        // A test chain's coin goes by its unit there, as everywhere else on the page.
        QCOMPARE(assets()->itemText(0), QString("tVESK"));
        assets()->setEditText(coinName());
        QVERIFY(Find<QWidget>(*page(), "frameFee")->isVisible());
        const QString address = CliOrWarn(*peer, {"getnewaddress"});
        QTest::keyClicks(entry(0)->findChild<QValidatedLineEdit*>("payTo"), address);
        QLineEdit* edit = assets()->lineEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, quadName);
        QCOMPARE(assets()->currentText(), quadName);
        // In the asset's mode: its unit beside the amount, no fee section.
        QVERIFY(!Find<QWidget>(*page(), "frameFee")->isVisible());
        QVERIFY(Find<QLabel>(*page(), "labelBalance")->text().endsWith(" qt"));
        auto* amount = Find<PelorinAmountField>(*entry(0), "payAmount");
        QTest::keyClicks(amount->findChild<QAbstractSpinBox*>(), "2.5");
        const QString dir = QString(TEST_BUILD_DIR) + "/gui-screens";
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(page()->grab().save(dir + "/send-asset.png"));
        edit->setFocus();
        QVERIFY(edit->hasFocus());

        QString confirmation;
        const QString txid = confirmAndMine(&confirmation, [&] { QTest::keyClick(edit, Qt::Key_E, Qt::AltModifier); });
        QVERIFY(!txid.isEmpty());
        QVERIFY2(confirmation.contains("2.5000 qt"), qPrintable(confirmation));
        QCOMPARE(paidTo(txid, address), QString("2.5000"));
        // Typed back to the coin's name, the fee section returns; the name's suggestion is put away.
        edit->selectAll();
        QTest::keyClicks(edit, coinName());
        QVERIFY(Find<QWidget>(*page(), "frameFee")->isVisible());
        QAbstractItemView* suggestions = assets()->completer()->popup();
        if (suggestions->isVisible()) QTest::keyClick(suggestions, Qt::Key_Escape);
        QTRY_VERIFY(!suggestions->isVisible());
        page()->clear();
    }

    void enterInTheAssetBoxOnlySwitches_data()
    {
        QTest::addColumn<bool>("fromCoin");
        QTest::addColumn<bool>("toCoin");
        QTest::addColumn<bool>("filled");
        QTest::newRow("coin to asset, empty rows") << true << false << false;
        QTest::newRow("coin to asset, a filled row") << true << false << true;
        QTest::newRow("asset to coin, a filled row") << false << true << true;
        // Nothing to switch: Enter would open the confirmation of a send in the asset.
        QTest::newRow("asset kept, a filled row") << false << false << true;
    }

    // Enter in the box takes the name, with the suggestion list open or closed: no send is tried,
    // the rows not yet filled in stay as they were, no unknown name becomes a choice, and the custom
    // fee chosen on the coin's page is still chosen. The keys go where a person's go: to the widget
    // holding the window's focus after a click into the box.
    void enterInTheAssetBoxOnlySwitches()
    {
        QFETCH(bool, fromCoin);
        QFETCH(bool, toCoin);
        QFETCH(bool, filled);
        fixture.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(fixture.window.get()));
        page()->clear();
        assets()->setEditText(coinName());
        QTest::mouseClick(Find<QPushButton>(*page(), "buttonChooseFee"), Qt::LeftButton);
        Find<QRadioButton>(*page(), "radioCustomFee")->click();
        auto* fee = Find<PelorinAmountField>(*page(), "customFee");
        fee->setValue(150000);
        if (!fromCoin) assets()->setEditText(quadName);
        if (filled) fill(entry(0), CliOrWarn(*peer, {"getnewaddress"}), "1", "");
        const QString target = toCoin ? coinName() : quadName;
        QSignalSpy messages(page(), &SendCoinsDialog::message);
        const int choices = assets()->count();
        QLineEdit* edit = assets()->lineEdit();
        QTest::mouseClick(edit, Qt::LeftButton);
        QTRY_VERIFY(edit->hasFocus());
        keyInWindow(Qt::Key_A, Qt::ControlModifier);
        QAbstractItemView* suggestions = assets()->completer()->popup();
        {
            ModalScript none;
            typeInWindow(target);
            // Once in the list (which takes the name), once more with it closed.
            if (suggestions->isVisible()) keyInWindow(Qt::Key_Return);
            QTRY_VERIFY(!suggestions->isVisible());
            keyInWindow(Qt::Key_Return);
            QCoreApplication::processEvents();
            QCOMPARE(none.unexpected, QStringList());
        }
        QCOMPARE(messages.count(), 0);
        QCOMPARE(assets()->currentText(), target);
        QCOMPARE(Find<QWidget>(*page(), "frameFee")->isVisible(), toCoin);
        QVERIFY(entry(0)->findChild<QValidatedLineEdit*>("payTo")->styleSheet().isEmpty());
        QVERIFY(Find<PelorinAmountField>(*entry(0), "payAmount")->findChild<QAbstractSpinBox*>()->styleSheet().isEmpty());
        {
            ModalScript none;
            keyInWindow(Qt::Key_A, Qt::ControlModifier);
            typeInWindow("NoSuchAsset");
            keyInWindow(Qt::Key_Return);
            QCoreApplication::processEvents();
            QCOMPARE(none.unexpected, QStringList());
        }
        QCOMPARE(assets()->count(), choices);

        assets()->setEditText(coinName());
        QVERIFY(Find<QWidget>(*page(), "frameFee")->isVisible());
        QVERIFY(Find<QRadioButton>(*page(), "radioCustomFee")->isChecked());
        QCOMPARE(fee->value(), CAmount(150000));
        Find<QRadioButton>(*page(), "radioSmartFee")->click();
        page()->clear();
    }

    void partialNameWithTheListOpen_data()
    {
        QTest::addColumn<bool>("firstLearned");
        QTest::addColumn<bool>("pickSuggestion");
        QTest::newRow("learned first, Return alone") << true << false;
        QTest::newRow("learned first, Down to the suggestion, Return") << true << true;
        QTest::newRow("learned last, Return alone") << false << false;
        QTest::newRow("learned last, Down to the suggestion, Return") << false << true;
    }

    // A name typed in part opens the suggestion list, for an asset the wallet learned first as for
    // the one it learned last; Return there takes the suggestion picked, or nothing: the part typed
    // never becomes one of the box's choices, and the page keeps its mode.
    void partialNameWithTheListOpen()
    {
        QFETCH(bool, firstLearned);
        QFETCH(bool, pickSuggestion);
        const QString name = firstLearned ? assetName : quadName;
        const QString unit = firstLearned ? assetUnit : QString("qt");
        fixture.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(fixture.window.get()));
        page()->clear();
        assets()->setEditText(coinName());
        QVERIFY(Find<QWidget>(*page(), "frameFee")->isVisible());
        QStringList choices;
        for (int i = 0; i < assets()->count(); ++i) choices << assets()->itemText(i);
        QVERIFY2(choices.indexOf(assetName) >= 0 && choices.indexOf(assetName) < choices.indexOf(quadName),
                 qPrintable(choices.join(", ")));
        const QString part = name.left(4);
        QLineEdit* edit = assets()->lineEdit();
        QTest::mouseClick(edit, Qt::LeftButton);
        QTRY_VERIFY(edit->hasFocus());
        keyInWindow(Qt::Key_A, Qt::ControlModifier);
        QAbstractItemView* suggestions = assets()->completer()->popup();
        QSignalSpy messages(page(), &SendCoinsDialog::message);
        {
            ModalScript none;
            typeInWindow(part);
            QTRY_VERIFY(suggestions->isVisible());
            QCOMPARE(assets()->completer()->currentCompletion(), name);
            if (pickSuggestion) keyInWindow(Qt::Key_Down);
            keyInWindow(Qt::Key_Return);
            QTRY_VERIFY(!suggestions->isVisible());
            QCoreApplication::processEvents();
            QCOMPARE(none.unexpected, QStringList());
        }
        QCOMPARE(messages.count(), 0);
        QStringList after;
        for (int i = 0; i < assets()->count(); ++i) after << assets()->itemText(i);
        QCOMPARE(after, choices);
        QCOMPARE(assets()->currentText(), pickSuggestion ? name : part);
        QCOMPARE(Find<QWidget>(*page(), "frameFee")->isVisible(), !pickSuggestion);
        if (pickSuggestion) QVERIFY2(Find<QLabel>(*page(), "labelBalance")->text().endsWith(" " + unit),
                                     qPrintable(Find<QLabel>(*page(), "labelBalance")->text()));
        assets()->setEditText(coinName());
        page()->clear();
    }

    // Clear All empties the rows and takes the page back to the coin, its fee section shown.
    void clearAllReturnsToTheCoin()
    {
        page()->clear();
        assets()->setCurrentIndex(assets()->findText(quadName));
        QVERIFY(!Find<QWidget>(*page(), "frameFee")->isVisible());
        fill(entry(0), CliOrWarn(*peer, {"getnewaddress"}), "1", "a memo");
        QTest::mouseClick(Find<QPushButton>(*page(), "clearButton"), Qt::LeftButton);
        QCOMPARE(assets()->currentText(), coinName());
        QVERIFY(Find<QWidget>(*page(), "frameFee")->isVisible());
        QVERIFY(entry(0)->findChild<QValidatedLineEdit*>("payTo")->text().isEmpty());
        QVERIFY(!Find<QLabel>(*page(), "labelBalance")->text().endsWith(" qt"));
    }

    void refusalsKeepTheRows()
    {
        page()->clear();
        assets()->setCurrentIndex(assets()->findText(assetName));
        const QString address = CliOrWarn(*peer, {"getnewaddress"});
        fill(entry(0), address, "1", "kept");

        assets()->setEditText("");
        QCOMPARE(refusalOfSend(), QString("Please select asset"));
        assets()->setEditText(assetName + "X");
        QCOMPARE(refusalOfSend(), QString("Invalid asset name"));
        QCOMPARE(entry(0)->findChild<QValidatedLineEdit*>("payTo")->text(), address);
        QCOMPARE(entry(0)->findChild<QLineEdit*>("memoLineEdit")->text(), QString("kept"));

        // The row cannot hold a lock above 120 months or a memo above 500 bytes; the model refuses
        // them from any other caller.
        QCOMPARE(prepareOne(121, "fine"), WalletModel::InvalidLockedMonth);
        QCOMPARE(prepareOne(0, QString(501, 'm')), WalletModel::InvalidRemarks);
        QCOMPARE(prepareOne(120, QString(500, 'm')), WalletModel::OK);
        page()->clear();
    }

    void twoRecipientsEachWithTheirOwnAmountAndMemo()
    {
        page()->clear();
        assets()->setCurrentIndex(assets()->findText(assetName));
        const QString first = CliOrWarn(*peer, {"getnewaddress"});
        const QString second = CliOrWarn(*peer, {"getnewaddress"});
        fill(entry(0), first, "1.5", "first memo");
        page()->addEntry();
        fill(entry(1), second, "2.25", "second memo");

        QString confirmation;
        QString sent;
        const auto c = connect(fixture.walletModel, &WalletModel::coinsSent, this,
                               [&](CWallet*, const SendCoinsRecipient&, const QByteArray& tx) { sent = tx.toHex(); });
        {
            ModalScript script;
            script.then(ModalScript::answerBox("Confirm send assets", &confirmation, "Yes"));
            QTest::mouseClick(Find<QPushButton>(*page(), "sendButton"), Qt::LeftButton);
            QVERIFY(WaitFor([&] { return !sent.isEmpty(); }, WAIT_MS));
            QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join('\n')));
        }
        disconnect(c);
        QVERIFY2(confirmation.contains(first) && confirmation.contains(second), qPrintable(confirmation));
        const QString txid = peerObject({"decoderawtransaction", sent})["txid"].toString();
        QVERIFY(WaitFor([&] { return CliOrWarn(*peer, {"getrawmempool"}).contains(txid); }, WAIT_MS));
        QVERIFY(peerMines());

        // Each output's payload holds its own amount and memo.
        const QJsonArray details = peerObject({"getassetdetails", txid})["txData"].toArray();
        QMap<QString, QPair<QString, QString>> paid;
        for (const QJsonValue& d : details) {
            const QJsonObject o = d.toObject();
            paid[o["veskAddress"].toString()] = {o["assetAmount"].toString(), o["remarks"].toString()};
        }
        const QString unitAmount = QString("1.5").leftJustified(2 + decimals, '0');
        QCOMPARE(paid.value(first).second, QString("first memo"));
        QCOMPARE(paid.value(second).second, QString("second memo"));
        QCOMPARE(paid.value(first).first, unitAmount);
        QCOMPARE(paid.value(second).first, QString("2.25").leftJustified(2 + decimals, '0'));
        const auto held = [&](const QString& address) {
            return peerObject({"getaddrassetbalance", address, assetId})["totalAmount"].toString();
        };
        QVERIFY(WaitFor([&] { return held(first) == unitAmount; }, WAIT_MS));
        QCOMPARE(held(second), QString("2.25").leftJustified(2 + decimals, '0'));
    }

    // The last case: it leaves the pool's chains full.
    // With the asset's unconfirmed transactions at the pool's chain limit, the send page says in the
    // window's language that the asset waits for a block, where the builder's words name no cause;
    // the command's answer keeps those words.
    void chainLimitRefusalSaysABlockEndsTheWait_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("button");
        QTest::newRow("en") << "en" << AssetChainLimitRefusalPattern("en", assetUnit) << "Ok";
        QTest::newRow("zh_CN") << "zh_CN" << AssetChainLimitRefusalPattern("zh_CN", assetUnit) << QString::fromUtf8("确定");
        QTest::newRow("zh_TW") << "zh_TW" << AssetChainLimitRefusalPattern("zh_TW", assetUnit) << QString::fromUtf8("確定");
    }

    void chainLimitRefusalSaysABlockEndsTheWait()
    {
        QFETCH(QString, lang);
        QFETCH(QString, pattern);
        QFETCH(QString, button);
        const QString address = CliOrWarn(*peer, {"getnewaddress"});
        if (chainLimitAnswer.isEmpty()) {
            // Sends with no block between, until the pool's chain limit stops the next.
            chainLimitAnswer = TransferAssetToTheChainLimit(node, *peer, address, assetId);
            QCOMPARE(chainLimitAnswer, QString("Reach the current asset change limit,please try again later."));
        }
        page()->clear();
        QVERIFY(WaitFor([&] { return assets()->findText(assetName) >= 0; }, WAIT_MS));
        assets()->setCurrentIndex(assets()->findText(assetName));
        QCOMPARE(assets()->currentText(), assetName);
        fill(entry(0), address, "0.01", "");
        QString refusal;
        QString caption;
        {
            const WindowLanguage language(lang);
            // The language change the translators post is handled before the click, as at a start:
            // handled inside the box, it would give the box's buttons the toolkit's captions again.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents();
            ModalScript script;
            // The box as the user sees it; on a real screen the whole screen with the window behind.
            const ModalScript::Step grab = ModalScript::grabOneButtonBox(&refusal, &caption, "send-asset-chain-limit-" + lang);
            script.then([&, grab](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                if (box && box->buttons().size() > 1) {
                    // A send that was built asks to be confirmed: the refusal never came.
                    refusal = "not refused: " + box->text();
                    QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection);
                    return true;
                }
                return grab(modal);
            });
            QTest::mouseClick(Find<QPushButton>(*page(), "sendButton"), Qt::LeftButton);
            QVERIFY(script.finished());
            QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join('\n')));
        }
        QVERIFY2(QRegularExpression(pattern).match(refusal).hasMatch(), qPrintable(refusal));
        QCOMPARE(caption, button);
        page()->clear();
    }
};

VESK_QT_TEST(SendAssetsNodeTests)

#include "sendassets_node_tests.moc"
