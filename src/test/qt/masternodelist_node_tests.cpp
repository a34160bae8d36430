#include <qt/wallet/askpassphrasedialog.h>
#include <qt/wallet/masternodelist.h>
#include <qt/shell/walletframe.h>
#include <qt/models/walletmodel.h>
#include <qt/shell/walletview.h>

#include <key/base58.h>
#include <key/key.h>
#include <masternode/mnconf.h>
#include <masternode/mnman.h>

#include <test/buildpaths.h>
#include <test/qt/guitestnode.h>
#include <test/qt/masternodenetwork.h>
#include <test/qt/qttest.h>
#include <test/qt/walletdialogs.h>
#include <test/qt/walletwindowfixture.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString PASSPHRASE = "masternode passphrase";

struct Collateral {
    QString txid;
    int vout = -1;
};

/** A step that unlocks through the passphrase dialog. */
ModalScript::Step Unlock()
{
    return [](QWidget* modal) {
        auto* dialog = qobject_cast<AskPassphraseDialog*>(modal);
        if (!dialog) return false;
        Find<QLineEdit>(*dialog, "passEdit1")->setText(PASSPHRASE);
        PressDialogButton(dialog);
        return true;
    };
}

/** Steps the masternode sync of the node behind cli to its end. */
bool FinishSync(const std::function<QString(const QStringList&)>& cli)
{
    for (int i = 0; i < 10; ++i) {
        UniValue status;
        if (!status.read(cli({"mnsync", "status"}).toStdString()) || !status.isObject()) return false;
        if (status["AssetID"].get_int() == 999) return true;
        cli({"mnsync", "next"});
    }
    return false;
}

/** The GUI node on the fork-era chain with its window, its masternode page and masternode.conf. */
struct PageRig {
    GuiTestNode node{"fork"};
    WalletWindowFixture fixture;
    QString confPath;

    bool startNode()
    {
        if (!node.start()) return false;
        confPath = node.dataDir() + "/regtest/masternode.conf";
        return writeConf({});
    }

    /** The window with the masternodes tab on: the view reads the setting when it is made. */
    bool showWindow()
    {
        // After the options model, which writes the file's count as the default.
        fixture.setUp();
        QSettings().setValue("fShowMasternodesTab", true);
        fixture.window->attachClientModel(fixture.clientModel);
        return fixture.window->addWalletView(PelorinGUI::DEFAULT_WALLET, fixture.walletModel) &&
               fixture.window->showWalletView(PelorinGUI::DEFAULT_WALLET) && page();
    }

    void tearDown()
    {
        masternodeConfFile.Clear();
        fixture.tearDown(node);
        QSettings().remove("fShowMasternodesTab");
    }

    WalletModel* model() const { return fixture.walletModel; }
    MasternodeList* page() const
    {
        WalletView* view = fixture.window->wallets()->walletView(PelorinGUI::DEFAULT_WALLET);
        return view ? view->findChild<MasternodeList*>() : nullptr;
    }
    QTableWidget* own() const { return Find<QTableWidget>(*page(), "tableWidgetMyMasternodes"); }

    /** Writes masternode.conf with the lines and reads it as start-up does. */
    bool writeConf(const QStringList& lines)
    {
        QFile file(confPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return false;
        for (const QString& line : lines) file.write((line + "\n").toUtf8());
        file.close();
        masternodeConfFile.Clear();
        std::string error;
        if (!masternodeConfFile.Load(confPath.toStdString(), error)) {
            qWarning("masternode.conf: %s", error.c_str());
            return false;
        }
        return true;
    }

    /** Presses a start button and answers the confirmation, the unlock when asked, and the outcome box. */
    QString start(const char* button, const QString& confirmTitle, const QString& outcomeTitle, bool unlock)
    {
        ModalScript script;
        QString outcome;
        script.then(ModalScript::answerBox(confirmTitle, nullptr, "Yes"));
        if (unlock) script.then(Unlock());
        script.then(ModalScript::answerBox(outcomeTitle, &outcome));
        QTest::mouseClick(Find<QPushButton>(*page(), button), Qt::LeftButton);
        if (!script.finished() || !script.unexpected.isEmpty()) {
            qWarning("%s: unanswered or unexpected windows: %s", button, qPrintable(script.unexpected.join('\n')));
            return QString();
        }
        return outcome;
    }

    QString startAlias(const QString& alias, bool unlock)
    {
        page()->updateMyNodeList(true);
        own()->selectRow(rowOf(alias));
        return start("startButton", "Confirm masternode start", "", unlock);
    }

    int rowOf(const QString& alias) const
    {
        for (int row = 0; row < own()->rowCount(); ++row)
            if (own()->item(row, 0)->text() == alias) return row;
        return -1;
    }

    QString status(const QString& alias) const
    {
        const int row = rowOf(alias);
        return row < 0 ? QString() : own()->item(row, 3)->text();
    }
};

} // namespace

/**
 * The masternode page of the GUI wallet that holds two masternodes' collaterals, beside a peer on
 * the same fork-era chain: a start reaches the peer's list, the starts of all and of the missing
 * ones count what they did and leave the wallet as the user had it, and masternode.conf's faults.
 */
class MasternodeListNodeTests : public QObject
{
    Q_OBJECT

    PageRig rig;
    std::unique_ptr<QTemporaryDir> peerDir;
    std::unique_ptr<GuiTestPeer> peer;
    std::vector<Collateral> collaterals;
    QStringList masternodeKeys;

    WalletModel* model() const { return rig.model(); }

    QString onPeer(const QStringList& args) const
    {
        int status = -1;
        const QString out = peer->cli(args, &status);
        if (status != 0) qWarning("peer %s failed: %s", qPrintable(args.join(' ')), qPrintable(out));
        return status == 0 ? out : QString();
    }

    QString line(const QString& alias, int i, const QString& key = QString()) const
    {
        return QString("%1 127.0.0.%2:%3 %4 %5 %6")
            .arg(alias)
            .arg(i + 2)
            .arg(19000 + i)
            .arg(key.isEmpty() ? masternodeKeys[i] : key)
            .arg(collaterals[i].txid)
            .arg(collaterals[i].vout);
    }

    QString outpoint(int i) const { return collaterals[i].txid + "-" + QString::number(collaterals[i].vout); }

    bool peerLists(int i) const
    {
        return WaitFor([&] { return onPeer({"masternodelist", "status", outpoint(i)}).contains(outpoint(i)); });
    }

private Q_SLOTS:
    void initTestCase()
    {
        GuiTestNode& node = rig.node;
        QVERIFY2(rig.startNode(), node.error().c_str());
        QVERIFY(node.importTestKeys("masternode", 2));
        for (const TestKey& key : TestKeys("masternode", 2)) {
            for (const UniValue& out : node.chainInfo()["outputs"].getValues()) {
                if (out["role"].get_str() == "collateral" && QString::fromStdString(out["address"].get_str()) == key.address)
                    collaterals.push_back({QString::fromStdString(out["txid"].get_str()), out["vout"].get_int()});
            }
        }
        QCOMPARE(int(collaterals.size()), 2);
        for (int i = 0; i < 2; ++i) {
            CKey key;
            key.GenerateNew(true);
            masternodeKeys << QString::fromStdString(CBase58Secret(key).ToString());
        }

        const QString base = QString(TEST_BUILD_DIR) + "/test-qt-nodes";
        QVERIFY(QDir().mkpath(base));
        peerDir.reset(new QTemporaryDir(base + "/mnpeer-XXXXXX"));
        QVERIFY(peerDir->isValid() && node.copyChainTo(peerDir->path()));
        peer.reset(new GuiTestPeer(node.port(), peerDir->path()));
        QVERIFY2(peer->start(), peer->error().c_str());
        // A block stamped now: the prepared chain's tip is old, and a node on an old tip counts as downloading.
        QVERIFY(!onPeer({"generate", "1"}).isEmpty());
        QVERIFY(WaitFor([&] { return CliOrWarn(node, {"getbestblockhash"}) == onPeer({"getbestblockhash"}); }));
        QVERIFY(FinishSync([&](const QStringList& args) { return CliOrWarn(node, args); }));
        QVERIFY(FinishSync([this](const QStringList& args) { return onPeer(args); }));

        QVERIFY(rig.showWindow());
        QVERIFY(model()->setWalletEncrypted(true, SecureString(PASSPHRASE.toStdString())));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(model()->getEncryptionStatus(), WalletModel::Locked);
    }

    void cleanupTestCase()
    {
        peer.reset();
        rig.tearDown();
        peerDir.reset();
    }

    void startAliasReachesThePeer()
    {
        QVERIFY(rig.writeConf({line("mn1", 0), line("mn2", 1)}));
        rig.page()->updateMyNodeList(true);
        QCOMPARE(rig.own()->rowCount(), 2);
        QCOMPARE(rig.status("mn1"), QString("MISSING"));
        QCOMPARE(rig.status("mn2"), QString("MISSING"));

        const QString result = rig.startAlias("mn1", true);
        QCOMPARE(result, QString("<center>Alias: mn1<br>Successfully started masternode.</center>"));
        // The unlock was the start's own.
        QCOMPARE(model()->getEncryptionStatus(), WalletModel::Locked);
        QVERIFY(peerLists(0));
        QVERIFY(rig.status("mn1") != "MISSING");
        QCOMPARE(rig.own()->item(rig.rowOf("mn1"), 1)->text(), QString("127.0.0.2:19000"));
        QCOMPARE(rig.status("mn2"), QString("MISSING"));
    }

    void startMissingStartsOnlyTheMissing()
    {
        QVERIFY(model()->setLockState(false, SecureString(PASSPHRASE.toStdString())));
        const QString summary =
            rig.start("startMissingButton", "Confirm missing masternodes start", "masternodes", false);
        QCOMPARE(summary, QString("Successfully started 1 masternodes, failed to start 0, total 1"));
        // An unlock the user made stays.
        QCOMPARE(model()->getEncryptionStatus(), WalletModel::Unlocked);
        QVERIFY(peerLists(1));
        QVERIFY(rig.status("mn2") != "MISSING");
    }

    void startAllCountsEveryEntry()
    {
        QVERIFY(model()->setLockState(true));
        QVERIFY(rig.writeConf({line("mn1", 0), line("mn2", 1), line("badkey", 1, "notakey")}));
        const QString summary = rig.start("startAllButton", "Confirm all masternodes start", "masternodes", true);
        QCOMPARE(summary, QString("Successfully started 2 masternodes, failed to start 1, total 3\nFailed to start "
                                  "badkey. Error: Invalid masternode key"));
        QCOMPARE(model()->getEncryptionStatus(), WalletModel::Locked);

        QVERIFY(model()->setLockState(false, SecureString(PASSPHRASE.toStdString())));
        QVERIFY(rig.writeConf({}));
        QCOMPARE(rig.start("startAllButton", "Confirm all masternodes start", "masternodes", false),
                 QString("Successfully started 0 masternodes, failed to start 0, total 0"));
        QCOMPARE(model()->getEncryptionStatus(), WalletModel::Unlocked);

        // Unlocked for mixing only: the start asks for the full unlock and gives the mixing one back.
        QVERIFY(model()->setLockState(true));
        QVERIFY(model()->setLockState(false, SecureString(PASSPHRASE.toStdString()), true));
        QCOMPARE(model()->getEncryptionStatus(), WalletModel::UnlockedForMixingOnly);
        QCOMPARE(rig.start("startAllButton", "Confirm all masternodes start", "masternodes", true),
                 QString("Successfully started 0 masternodes, failed to start 0, total 0"));
        QCOMPARE(model()->getEncryptionStatus(), WalletModel::UnlockedForMixingOnly);
        QVERIFY(model()->setLockState(true));
    }

    void faultyEntries()
    {
        QVERIFY(model()->setLockState(false, SecureString(PASSPHRASE.toStdString())));
        QVERIFY(rig.writeConf({line("mn1", 0, "notakey"), line("mn1", 1), line("elsewhere", 1)}));
        // A fresh page: the table of the earlier file keeps its rows.
        MasternodeList fresh(nullptr);
        fresh.attachWalletModel(model());
        fresh.updateMyNodeList(true);
        auto* table = Find<QTableWidget>(fresh, "tableWidgetMyMasternodes");
        QCOMPARE(table->rowCount(), 2);
        QFile log(rig.node.dataDir() + "/regtest/debug.log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll()).contains("masternode.conf names the alias mn1 more than once"));

        // The alias starts its first entry, whose key is no key.
        ModalScript script;
        QString result;
        script.then(ModalScript::answerBox("", &result));
        fresh.startNodeByAlias("mn1");
        QVERIFY(script.finished());
        QCOMPARE(result, QString("<center>Alias: mn1<br>Failed to start masternode.<br>Error:Invalid masternode "
                                 "key</center>"));
        QVERIFY(model()->setLockState(true));
    }
};

VESK_QT_TEST(MasternodeListNodeTests)

/**
 * The page on the masternode network of the functional tests (test/functional/mnnetwork.py), whose
 * two masternodes run unannounced: the GUI wallet holds their collaterals, and its starts make the
 * hub list them and the masternodes take themselves for started.
 */
class MasternodeListNetworkTests : public QObject
{
    Q_OBJECT

    PageRig rig;
    MasternodeNetwork network;

    QString onHub(const QStringList& args) const { return network.onHub(args); }
    QString onMasternode(int i, const QStringList& args) const { return network.onMasternode(i, args); }

    QString outpoint(int i) const
    {
        const UniValue& mn = network.info()["masternodes"][i];
        return QString::fromStdString(mn["txid"].get_str()) + "-" + QString::number(mn["vout"].get_int());
    }

    QString line(const QString& alias, int i) const
    {
        const UniValue& mn = network.info()["masternodes"][i];
        return QString("%1 %2 %3 %4 %5")
            .arg(alias, QString::fromStdString(mn["address"].get_str()), QString::fromStdString(mn["key"].get_str()),
                 QString::fromStdString(mn["txid"].get_str()))
            .arg(mn["vout"].get_int());
    }

    bool started(int i) const
    {
        return WaitFor([&] {
            return onHub({"masternodelist", "status", outpoint(i)}).contains(outpoint(i)) &&
                   onMasternode(i, {"masternode", "status"}).contains("Masternode successfully started");
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
#ifdef VESK_SANITIZED_BUILD
        QSKIP("a network of masternodes on the fork-era chain is too slow under a sanitizer");
#endif
        QVERIFY2(network.start({"--masternodes", "2"}), qPrintable(network.error()));

        GuiTestNode& node = rig.node;
        QVERIFY2(rig.startNode(), node.error().c_str());
        QVERIFY(node.importTestKeys("masternode", 2));
        CliOrWarn(node, {"addnode", network.hubAddress(), "onetry"});
        QVERIFY(WaitFor([&] { return CliOrWarn(node, {"getbestblockhash"}) == onHub({"getbestblockhash"}); }));
        QVERIFY(FinishSync([&](const QStringList& args) { return CliOrWarn(node, args); }));
        QVERIFY(rig.showWindow());
        QVERIFY(rig.writeConf({line("mn1", 0), line("mn2", 1)}));
    }

    void cleanupTestCase()
    {
        rig.tearDown();
        network.stop();
    }

    void startsReachTheNetwork()
    {
        rig.page()->updateMyNodeList(true);
        QCOMPARE(rig.status("mn1"), QString("MISSING"));
        QCOMPARE(rig.status("mn2"), QString("MISSING"));
        QCOMPARE(rig.startAlias("mn1", false), QString("<center>Alias: mn1<br>Successfully started masternode.</center>"));
        QVERIFY(started(0));
        QVERIFY(rig.status("mn1") != "MISSING");
        QCOMPARE(rig.status("mn2"), QString("MISSING"));

        QCOMPARE(rig.start("startMissingButton", "Confirm missing masternodes start", "masternodes", false),
                 QString("Successfully started 1 masternodes, failed to start 0, total 1"));
        QVERIFY(started(1));
        QVERIFY(rig.status("mn2") != "MISSING");
    }
};

VESK_QT_TEST(MasternodeListNetworkTests)

#include "masternodelist_node_tests.moc"
