/*
 * Drives the send page and its coin selection dialog against a running regtest node and wallet,
 * then compares what the labels show with what the node reports about the transaction sent.
 * initTestCase copies a prepared chain, starts the node and a peer, pays ten outputs of known
 * value to the wallet and builds one page, which the tests share. Tests run in declaration order
 * and leave state behind in the wallet, in QSettings and in the static
 * CoinControlDialog::selection, so those after the first begin with resetPage. Dialog work is
 * handed to withDialog as a list of steps, because the dialog is modal; payments go through send,
 * and mine then confirms them.
 */
#include <qt/wallet/coincontroldialog.h>
#include <qt/shell/guiresources.h>
#include <qt/base/optionsmodel.h>
#include <qt/base/pelorinamountfield.h>
#include <qt/base/pelorinunits.h>
#include <qt/base/platformstyle.h>
#include <qt/base/qvalidatedlineedit.h>
#include <qt/wallet/sendcoinsdialog.h>
#include <qt/wallet/sendcoinsentry.h>
#include <qt/models/walletmodel.h>

#include <consensus/chainparams.h>
#include <key/base58.h>
#include <key/key.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>
#include <util/strencodings.h>
#include <wallet/coincontrol.h>
#include <wallet/fees.h>
#include <wallet/wallet.h>

#include <test/buildpaths.h>
#include <test/qt/guitestnode.h>
#include <test/qt/qttest.h>
#include <test/qt/walletdialogs.h>

#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QStyle>
#include <QTreeWidget>
#include <QTranslator>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

/** The first test key of a role as its secret's text form, made without the curve, which the node
 * starts only later. */
QString TestKeySecret(const QString& role)
{
    // Each usable line of the file holds a role and a secret in hex, split by blanks. A file that
    // can't be opened, or a role with no such line, gives an empty string.
    QFile file(QString(TEST_SOURCE_DIR) + "/src/test/data/forkchain_keys.txt");
    if (!file.open(QIODevice::ReadOnly)) return QString();
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
        const QStringList fields = line.simplified().split(' ');
        // A blank line splits into a single empty field, so the size test must come before
        // fields[1] is read. Runs of blanks were already reduced to one by simplified().
        if (fields.size() < 2 || fields[0] != role) continue;
        const std::vector<unsigned char> secret = DecodeHexString(fields[1].toStdString());
        // The text form is Base58Check over the network's prefix, the secret's bytes and a closing
        // 1. The prefix comes from Params(), so a chain must be selected before the call.
        std::vector<unsigned char> data = Params().Base58Prefix(PREFIX_SECRET_KEY);
        data.insert(data.end(), secret.begin(), secret.end());
        // A compressed key's secret.
        data.push_back(1);
        return QString::fromStdString(EncodeBase58Check(data));
    }
    return QString();
}

// Text that doesn't parse gives an empty object, and a lookup in it gives an empty value instead
// of an error. A failed command therefore shows up later as an empty string or list in the
// caller's checks.
QJsonObject JsonObject(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

// Walks the whole tree, child rows included, so it finds an output in list mode as well as in tree
// mode. Both the transaction id and the index must match, since the ten test outputs share one
// transaction and differ only in the index.
QTreeWidgetItem* RowOf(QTreeWidget* tree, const QString& txid, int vout)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->text(CoinControlDialog::COLUMN_TXHASH) == txid &&
            (*it)->text(CoinControlDialog::COLUMN_VOUT_INDEX) == QString::number(vout))
            return *it;
    }
    // Null tells the caller that no row shows the output; the flags a test sets from the row then
    // keep their starting values and its later checks fail.
    return nullptr;
}

} // namespace

/** Coin control on the send page of a regtest node on the fork-era chain. */
class CoinControlNodeTests : public QObject
{
    Q_OBJECT

    QTemporaryDir settingsDir;
    GuiTestNode node;
    // Filled by startChainPeer and asked by mine() for its block count; it is reset before the
    // node stops.
    std::unique_ptr<GuiTestPeer> peer;
    // The prepared chain's description, filled by CopyPreparedChain. Its "outputs" list gives
    // role, txid, vout and height for the outputs the tests look up.
    UniValue chain;
    std::unique_ptr<PlatformStyle> platformStyle;
    // These three are owned by hand and deleted in cleanupTestCase in the order page, wallet
    // model, options: the page uses the model and the model was built on the options. The page is
    // also replaced once, in customFeePerKilobyteAndSettingsComeBack.
    OptionsModel* options = nullptr;
    WalletModel* walletModel = nullptr;
    SendCoinsDialog* page = nullptr;
    /** The ten outputs of one to ten coins, by value in coins. */
    QMap<int, COutPoint> ten;
    // Transaction whose output 0 backs the masternode entry written to mn.conf; the tests expect
    // its row to be frozen from the start.
    QString collateralTxid;
    QString lockedTxid;
    // Stays -1 when the chain description has no such output, which initTestCase checks before it
    // goes on.
    int lockedVout = -1;

    QString cli(const QStringList& args) { return CliOrWarn(node, args); }
    // The default parameter is an empty JSON array, for methods that take no arguments.
    UniValue rpc(const std::string& method, const UniValue& params = UniValue(UniValue::VARR))
    {
        return node.callOrWarn(method, params);
    }
    QString newAddress() { return QString::fromStdString(rpc("getnewaddress").getValStr()); }

    // Looks the widget up by object name on the current page at each call, so it stays right after
    // the page is replaced. A pointer kept from an earlier call would not.
    template <class T>
    T* on(const char* name) const
    {
        return Find<T>(*page, name);
    }
    QString text(const char* label) const { return on<QLabel>(label)->text(); }
    // value() gives null for an index past the last row, where operator[] would be out of range.
    SendCoinsEntry* entry(int i) const { return page->entryList().value(i); }

    // Sends key presses instead of setting values, so the edit handlers run as they do for a user.
    // The amount's keys go to the spin box inside the amount field. An empty address types
    // nothing, which leaves a row that has an amount and no payee.
    void type(SendCoinsEntry* e, const QString& address, const QString& amount)
    {
        QTest::keyClicks(e->findChild<QValidatedLineEdit*>("payTo"), address);
        QTest::keyClicks(e->findChild<PelorinAmountField*>("payAmount")->findChild<QAbstractSpinBox*>(), amount);
    }

    /** Opens "Inputs...", runs the steps on the dialog (and the boxes they open), then presses Ok. */
    QStringList withDialog(const std::vector<ModalScript::Step>& steps)
    {
        // The script has to exist before the click, because the steps run while the dialog is
        // open. Steps may capture a test's locals by reference, as the script is a local here and
        // ends with this call.
        ModalScript script;
        for (const ModalScript::Step& step : steps) script.then(step);
        script.then([](QWidget* modal) {
            if (!qobject_cast<CoinControlDialog*>(modal)) return false;
            PressDialogButton(modal);
            return true;
        });
        // The click is expected to come back once the closing step has pressed Ok, so the steps'
        // results can be read straight after it. An empty list means that the steps all ran and
        // nothing unexpected opened; "steps left" means that the script did not get to its end.
        QTest::mouseClick(on<QPushButton>("pushButtonCoinControl"), Qt::LeftButton);
        if (!script.finished()) return {"steps left"};
        return script.unexpected;
    }

    /** A step on the dialog itself. */
    static ModalScript::Step onDialog(const std::function<void(CoinControlDialog*)>& work)
    {
        // The work is captured by value, since the step outlives the argument it was made from.
        // For a modal of another kind, such as a message box, the step does nothing and returns
        // false.
        return [work](QWidget* modal) {
            auto* dialog = qobject_cast<CoinControlDialog*>(modal);
            if (!dialog) return false;
            work(dialog);
            return true;
        };
    }

    static QTreeWidget* treeOf(CoinControlDialog* dialog) { return Find<QTreeWidget>(*dialog, "treeWidget"); }

    /** Opens the row menu on the row, notes which freeze actions it offered and triggers one by caption. */
    static void rowMenu(CoinControlDialog* dialog, QTreeWidgetItem* item, const QString& trigger, bool* freezeOn,
                        bool* unfreezeOn)
    {
        // With no row the flags stay untouched, so callers start them at the opposite of what they
        // expect and a missing row fails their checks.
        if (!item) return;
        QTreeWidget* tree = treeOf(dialog);
        // The menu is opened from a timer so that the calling step can return first. The flag
        // pointers are copied into the lambda and written later, so they must stay valid until the
        // menu has been handled.
        QTimer::singleShot(0, dialog, [=] {
            // Armed before the menu is requested, because the request may not return while the
            // menu is open. 50 ms later this runs from the event loop, where the menu is the
            // active popup.
            QTimer::singleShot(50, dialog, [=] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (!menu) return;
                QAction* chosen = nullptr;
                for (QAction* action : menu->actions()) {
                    // Both captions are noted whichever one is to be triggered, so a test can
                    // check that exactly one of the two was enabled.
                    if (action->text() == "Freeze unspent") *freezeOn = action->isEnabled();
                    if (action->text() == "Unfreeze unspent") *unfreezeOn = action->isEnabled();
                    if (action->text() == trigger) chosen = action;
                }
                // The menu is closed first and the action is only queued, so its handler runs from
                // the event loop after this callback has ended and not in the middle of it.
                menu->close();
                if (chosen) QMetaObject::invokeMethod(chosen, "trigger", Qt::QueuedConnection);
            });
            // The row is scrolled into view first, since visualItemRect gives an empty rectangle
            // for an item that isn't visible and the menu position is taken from its centre.
            tree->scrollToItem(item);
            emit tree->customContextMenuRequested(tree->visualItemRect(item).center());
        });
    }

    /** Sends the page's payment, answering the confirmation; the new transaction's id, empty when none. */
    QString send()
    {
        // Stays empty unless the wallet model emits coinsSent, so an empty id is how callers learn
        // that nothing was committed.
        QString sent;
        QMetaObject::Connection c = connect(walletModel, &WalletModel::coinsSent, this,
                                            [&](CWallet*, const SendCoinsRecipient&, const QByteArray& tx) {
                                                // The signal carries the serialized transaction and
                                                // not its id; the node decodes the bytes to give the
                                                // id.
                                                sent = JsonObject(cli({"decoderawtransaction", QString(tx.toHex())}))["txid"].toString();
                                            });
        ModalScript script;
        script.then(ModalScript::answerBox("Confirm send coins", nullptr, "Yes"));
        QTest::mouseClick(on<QPushButton>("sendButton"), Qt::LeftButton);
        // The lambda writes to a local of this call. Without the disconnect, the next coinsSent
        // would write to a string that is gone.
        disconnect(c);
        if (!script.unexpected.isEmpty()) qWarning("%s", qPrintable(script.unexpected.join('\n')));
        return sent;
    }

    // The "1" asks for the decoded JSON form; without it the node answers with plain hex, which
    // JsonObject would turn into an empty object.
    QJsonObject rawTransaction(const QString& txid) { return JsonObject(cli({"getrawtransaction", txid, "1"})); }

    // Lists the inputs as "txid:index" in the transaction's own order. outpointText writes the
    // same form, so the two can be compared as text.
    static QStringList spentOutpoints(const QJsonObject& tx)
    {
        QStringList spent;
        for (const QJsonValue& in : tx["vin"].toArray())
            spent << in["txid"].toString() + ":" + QString::number(in["vout"].toInt());
        return spent;
    }

    static QString outpointText(const COutPoint& out)
    {
        return QString::fromStdString(out.hash.ToHex()) + ":" + QString::number(out.n);
    }

    /** The wallet's fee for the transaction, in zells. */
    CAmount feeOf(const QString& txid)
    {
        // gettransaction reports the fee of a sent transaction as a negative amount; the sign is
        // turned so that -0.001 coins reads as 100000 zells.
        return -ZellsOf(rpc("gettransaction", RpcArgs({txid.toStdString()}))["fee"]);
    }

    // Brings the shared page and the static selection back to a known start: no recipients' data,
    // no selected inputs, mixing off and the smart fee chosen. It does not touch frozen coins, the
    // slider or the dialog's list or tree mode.
    void resetPage()
    {
        page->clear();
        CoinControlDialog::selection->UnSelectAll();
        on<QCheckBox>("checkUseQuelmix")->setChecked(false);
        // Per kilobyte is clicked before the smart fee, so a total minimum chosen by an earlier
        // test does not stay checked under the custom fee and come back with it.
        on<QRadioButton>("radioCustomPerKilobyte")->click();
        on<QRadioButton>("radioSmartFee")->click();
        // UnSelectAll changes the selection directly and not through a widget of the page, so the
        // summary has to be told to recompute.
        page->coinControlUpdateLabels();
    }

    // Confirms what the last test sent and waits until both nodes agree, so the next test starts
    // from an empty mempool with the change in a block.
    void mine()
    {
        // Read before the block is made: at height 120, for example, the peer has to report 121
        // before the wait ends.
        const int height = rpc("getblockcount").get_int();
        rpc("generate", RpcArgs({1}));
        QVERIFY(WaitFor([&] { return rpc("getrawmempool").empty(); }));
        QVERIFY(WaitFor([&] { return CliOrWarn(*peer, {"getblockcount"}).toInt() == height + 1; }));
    }

    // Asks the spin box inside the field, which is the part that takes the typing.
    bool customFeeEditable() const
    {
        return on<PelorinAmountField>("customFee")->findChild<QAbstractSpinBox*>()->isEnabled();
    }

    // Uses the unit the page displays, so the expected texts are built the way the labels' are. It
    // needs options, and so works only after initTestCase has created them.
    QString fmt(CAmount zells) const { return PelorinUnits::formatWithUnit(options->displayUnit(), zells); }

private Q_SLOTS:
    // Runs once before the tests. The order matters: settings path, chain files, masternode
    // configuration, node, keys, peer, coins, and last the models and the page.
    void initTestCase()
    {
        // The class's own settings store: other classes' runs neither see nor change these keys.
        QVERIFY(settingsDir.isValid());
        // setPath affects only QSettings objects made after it, so it comes before the first one.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QSettings().clear();
        RegisterGuiResources();

        std::string error;
        // The chain files have to lie in the data directory before the node starts on it.
        QVERIFY2(CopyPreparedChain("fork", node.dataDir().toStdString(), chain, error), error.c_str());
        int paidAt = -1;
        // The first collateral output is kept, whereas a later lock output would replace an
        // earlier one. The height is taken from the lock output and is passed to both key imports
        // below.
        for (const UniValue& out : chain["outputs"].getValues()) {
            const std::string role = out["role"].get_str();
            if (role == "collateral" && collateralTxid.isEmpty()) collateralTxid = QString::fromStdString(out["txid"].get_str());
            if (role == "lock-v102-12-months") {
                lockedTxid = QString::fromStdString(out["txid"].get_str());
                lockedVout = out["vout"].get_int();
                paidAt = out["height"].get_int();
            }
        }
        QVERIFY(!collateralTxid.isEmpty() && lockedVout >= 0);
        // The key's text form needs the network's prefixes before the node selects them.
        SelectChainParams("regtest");
        // The first masternode key's collateral is output 0 of the collateral transaction.
        const QString mnconf = node.dataDir() + "/mn.conf";
        QFile conf(mnconf);
        QVERIFY(conf.open(QIODevice::WriteOnly));
        // The fields are alias, address, key, collateral transaction and output index. The index 0
        // is the one frozenAndTimeLockedOutputs looks up with RowOf.
        conf.write(QString("mn1 127.0.0.1:19999 %1 %2 0\n").arg(TestKeySecret("masternode"), collateralTxid).toUtf8());
        conf.close();
        // The file holds a secret key, so its permissions are cut down to the owner's before the
        // node is pointed at it.
        QVERIFY(conf.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));

        QVERIFY2(node.start({"-mnconf=" + mnconf.toStdString()}), node.error().c_str());
        QVERIFY(pwalletMain);
        // With these keys the wallet can list the time-locked output and the collateral, whose
        // rows the later tests look for.
        QVERIFY(node.importTestKeys("lockholder", 1, paidAt));
        QVERIFY(node.importTestKeys("masternode", 1, paidAt));
        // The masternode data sync, which sends wait for, needs a peer; a block of today from it
        // ends the initial download.
        QVERIFY2(node.startChainPeer(peer, "fork"), node.error().c_str());
        QVERIFY(WaitForChainSynced([&](const QStringList& args) { return cli(args); }));

        UniValue outputs(UniValue::VOBJ);
        QStringList addresses;
        // Each value goes to its own new address, so an address's place in the list gives its
        // value: index 0 got 1 coin and index 9 got 10. Distinct addresses also make ten separate
        // groups in the dialog's tree mode.
        for (int coins = 1; coins <= 10; ++coins) {
            addresses << newAddress();
            outputs.pushKV(addresses.back().toStdString(), coins);
        }
        const QString fundTx = QString::fromStdString(rpc("sendmany", RpcArgs({"", outputs})).getValStr());
        QVERIFY(!fundTx.isEmpty());
        mine();
        const QJsonObject raw = rawTransaction(fundTx);
        // The order of the outputs in the transaction is not relied on; each is matched by
        // address.
        for (const QJsonValue& out : raw["vout"].toArray()) {
            const QString address = out["scriptPubKey"].toObject()["addresses"].toArray().at(0).toString();
            const int index = addresses.indexOf(address);
            // The wallet's change output pays an address that isn't in the list, gives index -1
            // and is skipped. An address at index 2 is stored as ten[3], the output worth 3 coins.
            if (index >= 0) ten.insert(index + 1, COutPoint(uint256S(fundTx.toStdString()), out["n"].toInt()));
        }
        QCOMPARE(ten.size(), 10);

        // Written before the OptionsModel is built, since the check below expects the model to
        // have coin control on as soon as it is constructed.
        QSettings().setValue("fCoinControlFeatures", true);
        QSettings().setValue("digits", 8);
        platformStyle.reset(PlatformStyle::forPlatform("other"));
        options = new OptionsModel;
        QVERIFY(options->coinControlFeatures());
        walletModel = new WalletModel(platformStyle.get(), pwalletMain, options);
        page = new SendCoinsDialog(platformStyle.get());
        page->attachWalletModel(walletModel);
        // The page has to be shown, as isVisible() is false for a child of a hidden window and
        // several tests check it.
        page->resize(1000, 640);
        page->show();
    }

    void cleanupTestCase()
    {
        // The widgets and models go before the node, because the wallet model was built on the
        // node's wallet.
        delete page;
        delete walletModel;
        delete options;
        peer.reset();
        node.stop();
        // The peer was ended above, so nothing is using its directory when it is removed.
        QDir(node.peerDataDir()).removeRecursively();
    }

    // Must stay the first test: it checks the values the page stored by itself into settings that
    // initTestCase had cleared.
    void feeSectionDefaultsAndTargets()
    {
        QSettings settings;
        // This one proves that the page wrote its defaults, because a missing key would read as
        // false. The two zeros below would also be read from missing keys.
        QCOMPARE(settings.value("fFeeSectionMinimized").toBool(), true);
        QCOMPARE(settings.value("nFeeRadio").toInt(), 0);
        QCOMPARE(settings.value("nSmartFeeSliderPosition").toInt(), 0);
        QVERIFY(on<QLabel>("labelFeeMinimized")->isVisible());
        QVERIFY(!on<QWidget>("frameFeeSelection")->isVisible());
        QTest::mouseClick(on<QPushButton>("buttonChooseFee"), Qt::LeftButton);
        QVERIFY(on<QWidget>("frameFeeSelection")->isVisible());
        QVERIFY(!on<QPushButton>("buttonChooseFee")->isVisible());

        auto* slider = on<QSlider>("sliderSmartFee");
        // The target is 25 minus the slider's position: 0 gives 25 blocks, 10 gives 15 and 24
        // gives 1. The fee rate has to stay zero, which leaves the pricing to the target.
        struct {
            int position;
            unsigned int target;
        } cases[] = {{0, 25}, {24, 1}, {10, 15}};
        for (const auto& c : cases) {
            slider->setValue(c.position);
            QCOMPARE(nTxConfirmTarget.load(), c.target);
            QCOMPARE(g_payTxFeeRate.load().GetFeePerKb(), CAmount(0));
        }
        // The required fee for 1000 bytes is the required rate per kilobyte, so one call serves as
        // both here and below.
        QCOMPARE(on<QCheckBox>("checkBoxMinimumFee")->text(),
                 QString("Pay only the required fee of %1/KB").arg(fmt(CWallet::ComputeRequiredFee(1000))));
        // Without an estimate the label falls back and says it is not ready.
        QVERIFY(on<QLabel>("labelSmartFee2")->isVisibleTo(page));
        QCOMPARE(text("labelFeeEstimation"), QString());

        // Custom: the target is 25 whatever the slider says; "total at least" needs a selection.
        on<QRadioButton>("radioCustomFee")->click();
        QCOMPARE(nTxConfirmTarget.load(), 25u);
        QVERIFY(!on<QRadioButton>("radioCustomAtLeast")->isEnabled());
        QVERIFY(customFeeEditable());
        // The box fills in the required rate, locks the field and selects per kilobyte. Unticking
        // it gives the field back but keeps the amount, which is why the minimized label below
        // still shows the required fee.
        on<QCheckBox>("checkBoxMinimumFee")->setChecked(true);
        QCOMPARE(on<PelorinAmountField>("customFee")->value(), CWallet::ComputeRequiredFee(1000));
        QVERIFY(!customFeeEditable());
        QVERIFY(on<QRadioButton>("radioCustomPerKilobyte")->isChecked());
        QCOMPARE(g_payTxFeeRate.load().GetFeePerKb(), CWallet::ComputeRequiredFee(1000));
        on<QCheckBox>("checkBoxMinimumFee")->setChecked(false);
        QVERIFY(customFeeEditable());

        QTest::mouseClick(on<QPushButton>("buttonMinimizeFee"), Qt::LeftButton);
        QCOMPARE(text("labelFeeMinimized"), fmt(CWallet::ComputeRequiredFee(1000)) + "/KB");
        on<QRadioButton>("radioSmartFee")->click();
        // The cases above left the slider at 10; it goes back to 0 so that the minimized text is
        // compared in the default position.
        slider->setValue(0);
        QCOMPARE(text("labelFeeMinimized"), text("labelSmartFee"));
    }

    // The dialog is opened twice, to show that the mode picked in the first round is stored and
    // used in the second.
    void dialogColumnsAndModeComeBack()
    {
        resetPage();
        QStringList headers;
        bool listMode = false;
        QString title;
        QStringList unexpected = withDialog({onDialog([&](CoinControlDialog* dialog) {
            title = dialog->windowTitle();
            QTreeWidget* tree = treeOf(dialog);
            // COLUMN_CONFIRMATIONS is the last column checked, so the loop collects the seven
            // captions listed below, the first of them empty.
            for (int column = 0; column <= CoinControlDialog::COLUMN_CONFIRMATIONS; ++column)
                headers << tree->headerItem()->text(column);
            listMode = Find<QRadioButton>(*dialog, "radioListMode")->isChecked();
            Find<QRadioButton>(*dialog, "radioTreeMode")->click();
        })});
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join('\n')));
        QCOMPARE(title, QString("Coin Selection"));
        QCOMPARE(headers, QStringList({"", "Amount", "Received with label", "Received with address", "QX Rounds", "Date",
                                       "Confirmations"}));
        QVERIFY(listMode);
        // The stored value is false for tree mode and true for list mode.
        QCOMPARE(QSettings().value("nCoinControlMode").toBool(), false);

        // Reopened in tree mode: the groups are top-level rows; freezing asks for list mode.
        bool treeMode = false;
        int topLevel = 0, outputsInTree = 0;
        QString freezeText;
        unexpected = withDialog({onDialog([&](CoinControlDialog* dialog) {
                                     treeMode = Find<QRadioButton>(*dialog, "radioTreeMode")->isChecked();
                                     QTreeWidget* tree = treeOf(dialog);
                                     topLevel = tree->topLevelItemCount();
                                     for (int i = 0; i < topLevel; ++i) outputsInTree += tree->topLevelItem(i)->childCount();
                                     // Pressed through ModalScript::click because the press opens
                                     // a message box that the next step has to answer.
                                     ModalScript::click(Find<QPushButton>(*dialog, "pushButtonToggleFreeze"));
                                 }),
                                 [&](QWidget* modal) {
                                     auto* box = qobject_cast<QMessageBox*>(modal);
                                     // The box is known by its object name; any other modal is
                                     // left alone and the step returns false.
                                     if (!box || box->objectName() != "freezeMessageBox") return false;
                                     freezeText = box->text();
                                     box->accept();
                                     return true;
                                 },
                                 onDialog([](CoinControlDialog* dialog) {
                                     // List mode has to be restored, since the mode is stored and
                                     // later tests count top-level rows as outputs and use the
                                     // freeze menu.
                                     Find<QRadioButton>(*dialog, "radioListMode")->click();
                                 })});
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join('\n')));
        QVERIFY(treeMode);
        // The ten funded outputs pay ten different addresses and none has been spent yet, so there
        // are at least ten groups. More outputs than groups shows that some group has more than
        // one child.
        QVERIFY(topLevel >= 10);
        QVERIFY(outputsInTree > topLevel);
        QCOMPARE(freezeText, QString("Please switch to \"List mode\" to use this function."));
        QCOMPARE(QSettings().value("nCoinControlMode").toBool(), true);
    }

    void sendSpendsExactlyTheSelectedInput()
    {
        resetPage();
        // The 3-coin output is spent for good by this test, so no later test picks it.
        const COutPoint chosen = ten[3];
        QStringList unexpected = withDialog({onDialog([&](CoinControlDialog* dialog) {
            QTreeWidgetItem* row = RowOf(treeOf(dialog), QString::fromStdString(chosen.hash.ToHex()), chosen.n);
            // Ticking the row is the user's way to select. If the row is missing, the IsSelected
            // check below fails.
            if (row) row->setCheckState(0, Qt::Checked);
        })});
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join('\n')));
        QVERIFY(CoinControlDialog::selection->IsSelected(chosen));
        QVERIFY(on<QWidget>("widgetCoinControl")->isVisible());
        QVERIFY(!on<QLabel>("labelCoinControlAutomaticallySelected")->isVisible());

        type(entry(0), newAddress(), "1");
        QCOMPARE(text("labelCoinControlQuantity"), QString("1"));
        QCOMPARE(text("labelCoinControlAmount"), fmt(3 * ZELLS_PER_COIN));
        on<QRadioButton>("radioCustomFee")->click();
        // A total minimum can be chosen only while inputs are selected;
        // feeSectionDefaultsAndTargets checks the other side, with nothing selected.
        QVERIFY(on<QRadioButton>("radioCustomAtLeast")->isEnabled());
        on<QRadioButton>("radioCustomAtLeast")->click();
        on<PelorinAmountField>("customFee")->setValue(100000);
        QCOMPARE(CoinControlDialog::selection->nMinimumTotalFee, CAmount(100000));
        // Read before the send, because the committed send empties the selection and with it the
        // summary.
        const QString feeText = text("labelCoinControlFee");
        const QString afterFeeText = text("labelCoinControlAfterFee");

        const QString txid = send();
        QVERIFY(!txid.isEmpty());
        QCOMPARE(spentOutpoints(rawTransaction(txid)), QStringList({outpointText(chosen)}));
        const CAmount fee = feeOf(txid);
        // The fee comes out at the chosen minimum of 100000 zells, or 0.001 coins, so the amount
        // after the fee must read 3 - 0.001 = 2.999 coins.
        QCOMPARE(fee, CAmount(100000));
        QCOMPARE(feeText, fmt(fee));
        QCOMPARE(afterFeeText, fmt(3 * ZELLS_PER_COIN - fee));
        // A committed send empties the selection.
        QVERIFY(!CoinControlDialog::selection->HasSelected());
        mine();
    }

    // The test below runs once for each row. An atLeast of 0 means that no total minimum is set
    // and the fee choice stays as resetPage left it. In the first row neither coin covers the 15
    // alone, but 9 + 10 = 19 does.
    void summaryIsWhatTheSendPays_data()
    {
        QTest::addColumn<QList<int>>("coins");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("memo");
        QTest::addColumn<CAmount>("atLeast");
        // A memo adds its bytes and its reserve fee to the outputs: the estimate from output counts
        // knew neither.
        QTest::newRow("memo, total at least 0.01") << QList<int>{9, 10} << "15" << "rent for March, flat 4"
                                                   << CAmount(1000000);
        QTest::newRow("memo, per-kilobyte fee") << QList<int>{1} << "0.5" << "a memo" << CAmount(0);
    }

    // The summary's size, fee and change are those of the transaction the send then commits, as
    // the coin control dialog's are.
    void summaryIsWhatTheSendPays()
    {
        QFETCH(QList<int>, coins);
        QFETCH(QString, amount);
        QFETCH(QString, memo);
        QFETCH(CAmount, atLeast);
        resetPage();
        CAmount selected = 0;
        for (int c : coins) {
            // Selects directly, without the dialog; the typing that follows makes the page
            // recompute its labels. The coins named in the rows, 9, 10 and 1, are spent here and
            // are gone for later tests.
            CoinControlDialog::selection->Select(ten[c]);
            selected += c * ZELLS_PER_COIN;
        }
        const QString payee = newAddress();
        type(entry(0), payee, amount);
        QTest::keyClicks(entry(0)->findChild<QLineEdit*>("memoLineEdit"), memo);
        if (atLeast > 0) {
            on<QRadioButton>("radioCustomFee")->click();
            on<QRadioButton>("radioCustomAtLeast")->click();
            on<PelorinAmountField>("customFee")->setValue(atLeast);
        }
        // The page and the dialog use the same object names for these labels, so one list reads
        // both. The order matters, as the checks below use the positions 0 to 3.
        const QStringList names = {"labelCoinControlBytes", "labelCoinControlFee", "labelCoinControlAfterFee",
                                   "labelCoinControlChange"};
        QStringList shown;
        // Taken before the dialog opens, so that the page's own numbers are compared and not ones
        // the dialog has refreshed.
        for (const QString& name : names) shown << text(name.toUtf8().constData());
        QStringList inDialog;
        const QStringList unexpected = withDialog({onDialog([&](CoinControlDialog* dialog) {
            for (const QString& name : names) inDialog << Find<QLabel>(*dialog, name.toUtf8().constData())->text();
        })});
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join('\n')));
        QCOMPARE(inDialog, shown);

        const QString txid = send();
        QVERIFY(!txid.isEmpty());
        const UniValue tx = rpc("getrawtransaction", RpcArgs({txid.toStdString(), 1}));
        // Change is whatever pays a single address other than the payee's. An output without
        // exactly one address is not counted. For the second row this leaves 1 - 0.5 coins less
        // the fee.
        CAmount change = 0;
        for (const UniValue& out : tx["vout"].getValues()) {
            const UniValue& addresses = out["scriptPubKey"]["addresses"];
            if (addresses.isArray() && addresses.size() == 1 && addresses[0].get_str() != payee.toStdString())
                change += ZellsOf(out["value"]);
        }
        const CAmount fee = feeOf(txid);
        // The memo's reserve fee comes on top of the least total.
        if (atLeast > 0) QVERIFY2(fee > atLeast, qPrintable(fmt(fee)));
        // Two hex digits make one byte.
        const int size = static_cast<int>(tx["hex"].get_str().size() / 2);
        QCOMPARE(shown.at(1), fmt(fee));
        QCOMPARE(shown.at(2), fmt(selected - fee));
        QCOMPARE(shown.at(3), fmt(change));
        // The size the fee was priced on counts each signature at its largest: a byte or two an
        // input above the signed transaction's.
        QVERIFY2(shown.at(0).startsWith(QChar(0x2248)), qPrintable(shown.at(0)));
        // The first character is the "almost equal" sign checked above; the number starts after
        // it.
        const int priced = shown.at(0).mid(1).toInt();
        // With two inputs the shown size may be up to 4 bytes above the real one, with one input
        // up to 2. It may not be below it, or the fee would have been priced on too few bytes.
        QVERIFY2(priced >= size && priced <= size + 2 * coins.size(),
                 qPrintable(QString("summary %1, transaction %2 bytes").arg(shown.at(0)).arg(size)));
        mine();
        resetPage();
    }

    void totalMinimumAboveTheFeeLimitIsRefused()
    {
        // The wallet keeps its own fee under -maxtxfee; only a total minimum chosen here can pass it.
        resetPage();
        const COutPoint chosen = ten[5];
        QStringList unexpected = withDialog({onDialog([&](CoinControlDialog* dialog) {
            QTreeWidgetItem* row = RowOf(treeOf(dialog), QString::fromStdString(chosen.hash.ToHex()), chosen.n);
            if (row) row->setCheckState(0, Qt::Checked);
        })});
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join('\n')));
        const QString address = newAddress();
        type(entry(0), address, "1");
        on<QRadioButton>("radioCustomFee")->click();
        on<QRadioButton>("radioCustomAtLeast")->click();
        // One zell above the limit is the smallest amount that has to be refused, so the test sits
        // right on the boundary.
        const CAmount limit = g_nMaxTxFeeLimit.load();
        on<PelorinAmountField>("customFee")->setValue(limit + 1);
        // Compared after the attempt to show that nothing entered the mempool.
        const size_t pooled = rpc("getrawmempool").size();
        QSignalSpy messages(page, &SendCoinsDialog::message);
        {
            // The script has no steps, so a confirmation box that opened would be reported as
            // unexpected. The refusal has to come before the user is asked.
            ModalScript script;
            QTest::mouseClick(on<QPushButton>("sendButton"), Qt::LeftButton);
            QVERIFY(WaitFor([&] { return messages.count() > 0; }));
            // The extra wait gives a late box or a second message time to appear before the counts
            // are checked.
            QTest::qWait(100);
            QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join('\n')));
        }
        QCOMPARE(messages.count(), 1);
        // Argument 1 of the signal is the message text.
        QCOMPARE(messages.at(0).at(1).toString(),
                 QString("A fee higher than %1 is considered an absurdly high fee.").arg(fmt(limit)));
        QCOMPARE(rpc("getrawmempool").size(), pooled);
        // Nothing was sent: the row and the selection stay for another try.
        QCOMPARE(entry(0)->findChild<QValidatedLineEdit*>("payTo")->text(), address);
        QVERIFY(CoinControlDialog::selection->IsSelected(chosen));
        // The refused send kept its row and its selection on purpose, so they are cleared here by
        // hand.
        resetPage();
    }

    void bytesDustAndVariation()
    {
        resetPage();
        CoinControlDialog::selection->Select(ten[4]);
        page->addEntry();
        // The layout shows a new row from the event loop; a hidden row pays nothing.
        QTRY_VERIFY(!entry(1)->isHidden());
        // Rows without an address make no payment the wallet could build: the summary estimates.
        type(entry(0), QString(), "1");
        // Two recipients and the change make three outputs and an estimate of 260 bytes. With one
        // output fewer the estimate is 226, so each output counts for 34.
        type(entry(1), QString(), "1");
        QVERIFY2(text("labelCoinControlBytes") == QString::fromUtf8("\u2248260"),
                 qPrintable(QString("%1 for %2 recipients, change %3")
                                .arg(text("labelCoinControlBytes"))
                                .arg(CoinControlDialog::recipientAmounts.size())
                                .arg(text("labelCoinControlChange"))));
        QCOMPARE(text("labelCoinControlLowOutput"), QString("no"));
        QCOMPARE(on<QLabel>("labelCoinControlLowOutput")->styleSheet(), QString());
        // The tip shows the required fee for one byte. The division is by 1000.0 so that a rate
        // below one zell per byte keeps its fraction.
        QCOMPARE(on<QLabel>("labelCoinControlFee")->toolTip(),
                 QString("Can vary +/- %1 zell(s) per input.")
                     .arg(QString::number(CWallet::ComputeRequiredFee(1000) / 1000.0, 'g')));
        QVERIFY(on<QLabel>("labelCoinControlInsuffFunds")->isHidden());

        // Mixing takes the change into the fee: no change output.
        on<QCheckBox>("checkUseQuelmix")->setChecked(true);
        // Two recipients and no change are two outputs, hence 226 and not 260.
        QCOMPARE(text("labelCoinControlBytes"), QString::fromUtf8("\u2248226"));
        QCOMPARE(text("labelCoinControlChange"), fmt(0));
        // Switched back so that the checks below see a change amount again.
        on<QCheckBox>("checkUseQuelmix")->setChecked(false);

        // A second recipient below the dust threshold; then more than the selection holds.
        page->entryList().value(1)->findChild<PelorinAmountField*>("payAmount")->setValue(100);
        // 100 zells is below the dust threshold, and one such recipient is enough to turn the flag
        // to "yes" and red.
        QCOMPARE(text("labelCoinControlLowOutput"), QString("yes"));
        QCOMPARE(on<QLabel>("labelCoinControlLowOutput")->styleSheet(), QString("color:red;"));
        {
            // The summary's flag and tips speak the window's language as its captions do.
            QTranslator chinese;
            QVERIFY(chinese.load(":/translations/zh_CN"));
            QVERIFY(QCoreApplication::installTranslator(&chinese));
            // The guard removes the translator when the block ends, including when a failed check
            // returns early. It is declared after the translator and so runs before the translator
            // is destroyed.
            const auto drop = qScopeGuard([&chinese] { QCoreApplication::removeTranslator(&chinese); });
            // The amount moves from 100 to 101 because setting the same value again might not
            // refresh the summary. Both are dust, so only the language of the texts differs.
            page->entryList().value(1)->findChild<PelorinAmountField*>("payAmount")->setValue(101);
            QCOMPARE(text("labelCoinControlLowOutput"), QString::fromUtf8("是"));
            QCOMPARE(on<QLabel>("labelCoinControlFee")->toolTip(),
                     QString::fromUtf8("每个输入可能浮动 +/- %1 zell。")
                         .arg(QString::number(CWallet::ComputeRequiredFee(1000) / 1000.0, 'g')));
            QCOMPARE(on<QLabel>("labelCoinControlLowOutput")->toolTip(),
                     QString::fromUtf8("如果任何收款人收到的金额低于当前的粉尘阈值，此标签将变为红色。"));
        }
        // The recipients now ask for 1 + 5 = 6 coins from a selection of 4, so the change is
        // negative by 2 coins and the fee.
        page->entryList().value(1)->findChild<PelorinAmountField*>("payAmount")->setValue(5 * ZELLS_PER_COIN);
        QVERIFY(!on<QLabel>("labelCoinControlInsuffFunds")->isHidden());
        QVERIFY(text("labelCoinControlChange").startsWith("-"));
        resetPage();
    }

    // The new row is one more output before anything is typed into it.
    void addRecipientRefreshesTheSummary()
    {
        resetPage();
        CoinControlDialog::selection->Select(ten[4]);
        type(entry(0), QString(), "1");
        // One recipient and the change are two outputs. The row has no address, so the number is
        // the estimate and not the size of a built transaction.
        QCOMPARE(text("labelCoinControlBytes"), QString::fromUtf8("\u2248226"));
        QTest::mouseClick(on<QPushButton>("addButton"), Qt::LeftButton);
        QCOMPARE(page->entryList().size(), 2);
        // The empty row already counts as a recipient, which adds one output of 34 bytes: 226 + 34
        // = 260.
        QCOMPARE(CoinControlDialog::recipientAmounts.size(), 2);
        QCOMPARE(text("labelCoinControlBytes"), QString::fromUtf8("\u2248260"));
        resetPage();
    }

    void frozenAndTimeLockedOutputs()
    {
        resetPage();
        // The collateral named in the masternode configuration is frozen at start-up.
        QVERIFY(cli({"listfrozenunspent"}).contains(collateralTxid));
        const COutPoint frozen = ten[7];
        // The flags start at the opposite of what is expected, so a row that isn't found or a menu
        // that doesn't open fails the checks.
        bool collateralDisabled = false, collateralIcon = false, lockedDisabled = false, lockedMarked = false;
        bool lockedTickRefused = false, freezeOffered = false, unfreezeOffered = true;
        QString lockedColour;
        QString frozenLabel;
        QStringList unexpected = withDialog({onDialog([&](CoinControlDialog* dialog) {
            QTreeWidget* tree = treeOf(dialog);
            if (QTreeWidgetItem* row = RowOf(tree, collateralTxid, 0)) {
                collateralDisabled = row->isDisabled();
                collateralIcon = !row->icon(0).isNull();
            }
            if (QTreeWidgetItem* row = RowOf(tree, lockedTxid, lockedVout)) {
                lockedDisabled = row->isDisabled();
                // A single blank in the first column marks the time-locked row, apart from its
                // being disabled and coloured.
                lockedMarked = row->text(0) == " ";
                lockedColour = row->background(CoinControlDialog::COLUMN_AMOUNT).color().name();
                // The tick is set by code, which works on a disabled row too. The dialog has to
                // undo it and keep the output out of the selection.
                row->setCheckState(0, Qt::Checked);
                lockedTickRefused = row->checkState(0) == Qt::Unchecked &&
                                    !CoinControlDialog::selection->IsSelected(
                                        COutPoint(uint256S(lockedTxid.toStdString()), lockedVout));
            }
            // Only starts the menu; the freeze itself happens later from the event loop, after
            // this step has ended.
            rowMenu(dialog, RowOf(tree, QString::fromStdString(frozen.hash.ToHex()), frozen.n), "Freeze unspent",
                    &freezeOffered, &unfreezeOffered);
        }),
                                             [&](QWidget* modal) {
                                                 auto* dialog = qobject_cast<CoinControlDialog*>(modal);
                                                 // Returns false until the wallet reports the coin as
                                                 // locked. The closing Ok step comes after this one,
                                                 // so the dialog isn't closed before the queued
                                                 // action has taken effect.
                                                 if (!dialog || !walletModel->isLockedCoin(frozen.hash, frozen.n)) return false;
                                                 frozenLabel = Find<QLabel>(*dialog, "labelFrozen")->text();
                                                 return true;
                                             }});
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join('\n')));
        QVERIFY(collateralDisabled && collateralIcon);
        QVERIFY(lockedDisabled && lockedMarked);
        QCOMPARE(lockedColour, QString("#ff8080"));
        QVERIFY(lockedTickRefused);
        QVERIFY(freezeOffered && !unfreezeOffered);
        // The two are the collateral frozen at start-up and the 7-coin output frozen just now. The
        // time-locked output is not counted.
        QCOMPARE(frozenLabel, QString("(2 frozen)"));
        QVERIFY(cli({"listfrozenunspent"}).contains(QString::fromStdString(frozen.hash.ToHex())));

        // A plain send of exactly its value takes other coins.
        type(entry(0), newAddress(), "7");
        const QString txid = send();
        QVERIFY(!txid.isEmpty());
        // No input was selected, so the wallet chose the coins by itself and had to leave the
        // frozen one out.
        QVERIFY(!spentOutpoints(rawTransaction(txid)).contains(outpointText(frozen)));
        mine();

        // "Unfreeze unspent" gives it back.
        unexpected = withDialog({onDialog([&](CoinControlDialog* dialog) {
                                     // The flags still hold freeze on and unfreeze off from the
                                     // first menu; a frozen coin must turn both round, so stale
                                     // values can't pass.
                                     rowMenu(dialog, RowOf(treeOf(dialog), QString::fromStdString(frozen.hash.ToHex()), frozen.n),
                                             "Unfreeze unspent", &freezeOffered, &unfreezeOffered);
                                 }),
                                 [&](QWidget* modal) {
                                     // Waits for the unlock in the same way as the freeze step
                                     // above waits for the lock.
                                     return qobject_cast<CoinControlDialog*>(modal) &&
                                            !walletModel->isLockedCoin(frozen.hash, frozen.n);
                                 }});
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join('\n')));
        QVERIFY(!freezeOffered && unfreezeOffered);
        QVERIFY(!cli({"listfrozenunspent"}).contains(QString::fromStdString(frozen.hash.ToHex())));
    }

    void selectAllSkipsLockedRowsAndClears()
    {
        resetPage();
        // The two counts start at different values, so the comparison fails if the dialog step
        // never ran.
        int enabledRows = -1, selectedAfterAll = -2;
        QString quantityAfterAll;
        bool emptiedAfterSecond = false;
        QStringList unexpected = withDialog({onDialog([&](CoinControlDialog* dialog) {
            QTreeWidget* tree = treeOf(dialog);
            enabledRows = 0;
            // In list mode each top-level row is one output. Disabled rows, such as the collateral
            // and the time-locked output, are left out of the expected number.
            for (int i = 0; i < tree->topLevelItemCount(); ++i) enabledRows += tree->topLevelItem(i)->isDisabled() ? 0 : 1;
            Find<QPushButton>(*dialog, "pushButtonSelectAll")->click();
            std::vector<COutPoint> selected;
            CoinControlDialog::selection->ListSelected(selected);
            selectedAfterAll = int(selected.size());
            quantityAfterAll = Find<QLabel>(*dialog, "labelCoinControlQuantity")->text();
            // The same button clears the selection when pressed a second time.
            Find<QPushButton>(*dialog, "pushButtonSelectAll")->click();
            emptiedAfterSecond = !CoinControlDialog::selection->HasSelected();
        })});
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join('\n')));
        QVERIFY(enabledRows > 0);
        QCOMPARE(selectedAfterAll, enabledRows);
        QCOMPARE(quantityAfterAll, QString::number(enabledRows));
        QVERIFY(emptiedAfterSecond);
    }

    void unmixedInputTurnsMixingOff()
    {
        resetPage();
        // The check box on the page and the flag in the shared selection go together; the test
        // follows both, on here and off at the end.
        on<QCheckBox>("checkUseQuelmix")->setChecked(true);
        QVERIFY(CoinControlDialog::selection->fUseMixing);
        QString warning;
        QStringList unexpected = withDialog({onDialog([&](CoinControlDialog* dialog) {
                                                 QTreeWidgetItem* row = RowOf(treeOf(dialog), QString::fromStdString(ten[2].hash.ToHex()), ten[2].n);
                                                 // Ticking the row opens a warning box, so the tick
                                                 // is put off to the event loop. The step can then
                                                 // return and the next one can answer the box.
                                                 QTimer::singleShot(0, dialog, [row] { row->setCheckState(0, Qt::Checked); });
                                             }),
                                             ModalScript::answerBox("Coin Selection", &warning, "Ok")});
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join('\n')));
        QVERIFY2(warning.startsWith("Non-anonymized input selected. <b>Quelmix will be disabled.</b>"), qPrintable(warning));
        // The conflict is settled in favour of the input: it stays selected and mixing is dropped,
        // in the selection and on the page.
        QVERIFY(CoinControlDialog::selection->IsSelected(ten[2]));
        QVERIFY(!CoinControlDialog::selection->fUseMixing);
        QVERIFY(!on<QCheckBox>("checkUseQuelmix")->isChecked());
        resetPage();
    }

    void customChangeAddress()
    {
        resetPage();
        auto* change = on<QValidatedLineEdit>("lineEditCoinControlChange");
        on<QCheckBox>("checkBoxCoinControlChange")->setChecked(true);
        QVERIFY(change->isEnabled());
        // A new key that is never imported: its address is well formed, but the wallet doesn't own
        // it.
        CKey foreign;
        foreign.GenerateNew(true);
        const QString own = QString::fromStdString(rpc("getnewaddress", RpcArgs({"change here"})).getValStr());
        // Malformed, unknown to the wallet, and the wallet's own. Only the last sets a change
        // destination, and its label is shown in place of a warning. It has to stay last, because
        // the send below uses the destination that it leaves set.
        struct {
            QString text;
            QString label;
            bool destination;
        } cases[] = {
            {"notanaddress", "Warning: Invalid Vesk address", false},
            {QString::fromStdString(CBase58Address(CTxDestination(foreign.DerivePubKey().GetID())).ToString()),
             "Warning: Unknown change address", false},
            {own, "change here", true},
        };
        for (const auto& c : cases) {
            // Cleared first, since the keys would otherwise be added to the text of the case
            // before.
            change->clear();
            QTest::keyClicks(change, c.text);
            QCOMPARE(text("labelCoinControlChangeLabel"), c.label);
            QCOMPARE(IsValidDestination(CoinControlDialog::selection->destChange), c.destination);
        }

        // 5 coins pay 1, so there is a change output of nearly 4 coins that must go to the chosen
        // address.
        CoinControlDialog::selection->Select(ten[5]);
        type(entry(0), newAddress(), "1");
        const QString txid = send();
        QVERIFY(!txid.isEmpty());
        QStringList paid;
        for (const QJsonValue& out : rawTransaction(txid)["vout"].toArray())
            paid << out["scriptPubKey"].toObject()["addresses"].toArray().at(0).toString();
        QVERIFY2(paid.contains(own), qPrintable(paid.join(' ')));
        // Unticking has to clear the stored destination as well as the label, or later sends would
        // keep paying their change to this address.
        on<QCheckBox>("checkBoxCoinControlChange")->setChecked(false);
        QCOMPARE(text("labelCoinControlChangeLabel"), QString());
        QVERIFY(!IsValidDestination(CoinControlDialog::selection->destChange));
        mine();
    }

    void customFeePerKilobyteAndSettingsComeBack()
    {
        resetPage();
        on<QRadioButton>("radioCustomFee")->click();
        on<QRadioButton>("radioCustomPerKilobyte")->click();
        on<PelorinAmountField>("customFee")->setValue(100000);
        // The slider has no part in the custom fee; it is moved only so that the new page has a
        // value other than the default to read back.
        on<QSlider>("sliderSmartFee")->setValue(7);
        type(entry(0), newAddress(), "2");
        const QString txid = send();
        QVERIFY(!txid.isEmpty());
        const QJsonObject raw = rawTransaction(txid);
        const qint64 size = raw["hex"].toString().size() / 2;
        const CAmount fee = feeOf(txid);
        // The wallet prices the size it reckons before signing: up to a byte more per input.
        const qint64 inputs = raw["vin"].toArray().size();
        // At 100000 zells per 1000 bytes, a signed size of 226 bytes with one input allows a fee
        // from 22600 to 22700 zells.
        QVERIFY2(fee >= 100000 * size / 1000 && fee <= 100000 * (size + inputs) / 1000,
                 qPrintable(QString("fee %1 size %2 inputs %3").arg(fee).arg(size).arg(inputs)));
        mine();

        // A new page reads back what the old one stored.
        delete page;
        // The member itself is replaced, so on(), text() and entry() use the new page from here
        // on. It is attached, sized and shown just as in initTestCase.
        page = new SendCoinsDialog(platformStyle.get());
        page->attachWalletModel(walletModel);
        page->resize(1000, 640);
        page->show();
        QVERIFY(on<QRadioButton>("radioCustomFee")->isChecked());
        QVERIFY(on<QRadioButton>("radioCustomPerKilobyte")->isChecked());
        QCOMPARE(on<PelorinAmountField>("customFee")->value(), CAmount(100000));
        QCOMPARE(on<QSlider>("sliderSmartFee")->value(), 7);
        QCOMPARE(g_payTxFeeRate.load().GetFeePerKb(), CAmount(100000));
    }

    // With room left in the dialog no address or date is cut; with less they take what there is.
    void addressesAndDatesTakeTheRoomLeft()
    {
        resetPage();
        // The texts that don't fit their column, and the width left over in the view once the
        // columns are taken off. A negative room means that the columns are wider than the view.
        struct Seen {
            QStringList cut;
            int room = 0;
        } wide, narrow;
        const auto look = [](CoinControlDialog* dialog, int width, Seen& seen) {
            dialog->resize(width, 500);
            // The new size reaches the tree and its columns through events, so these are handled
            // before anything is measured.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            QTreeWidget* tree = treeOf(dialog);
            seen.room = tree->viewport()->width();
            // With a view of 680 pixels and columns adding up to 900, for example, room ends at
            // -220.
            for (int column = 0; column <= CoinControlDialog::COLUMN_CONFIRMATIONS; ++column) seen.room -= tree->columnWidth(column);
            // The item's text has a margin on either side.
            const int margins = 2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1);
            for (int i = 0; i < tree->topLevelItemCount(); ++i) {
                for (const int column : {CoinControlDialog::COLUMN_ADDRESS, CoinControlDialog::COLUMN_DATE}) {
                    const QString text = tree->topLevelItem(i)->text(column);
                    // A text counts as cut when its width and both margins together are more than
                    // the column's width; an exact fit is not cut.
                    if (tree->fontMetrics().horizontalAdvance(text) + margins > tree->columnWidth(column)) seen.cut << text;
                }
            }
        };
        QStringList unexpected = withDialog({onDialog([&](CoinControlDialog* dialog) {
            // Both widths are tried on the same open dialog, so the second look also shows that
            // the columns follow a dialog made smaller.
            look(dialog, 1200, wide);
            look(dialog, 700, narrow);
        })});
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join('\n')));
        QVERIFY2(wide.cut.isEmpty(), qPrintable(wide.cut.join('\n')));
        QVERIFY(wide.room >= 0);
        // Narrow, the columns keep their own widths and the view scrolls.
        QVERIFY(!narrow.cut.isEmpty());
        QVERIFY(narrow.room < 0);
    }

    // Saves pictures of the page with its fee section open and of the dialog. The checks cover
    // only that the files were written, not what they show.
    void pictures()
    {
        resetPage();
        const QString dir = QCoreApplication::applicationDirPath() + "/../gui-screens";
        // Creates missing parent directories too, and does no harm when the directory is already
        // there.
        QDir().mkpath(dir);
        CoinControlDialog::selection->Select(ten[6]);
        CoinControlDialog::selection->Select(ten[8]);
        type(entry(0), newAddress(), "3");
        QTest::mouseClick(on<QPushButton>("buttonChooseFee"), Qt::LeftButton);
        QVERIFY(page->grab().save(dir + "/send-fee.png"));
        bool saved = false;
        QStringList unexpected = withDialog({onDialog([&](CoinControlDialog* dialog) {
            dialog->resize(1000, 500);
            saved = dialog->grab().save(dir + "/coin-control.png");
        })});
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join('\n')));
        QVERIFY(saved);
        resetPage();
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the generated moc code has to be included
// at the end, after the class is complete.
VESK_QT_TEST(CoinControlNodeTests)

#include "coincontrol_node_tests.moc"
