/*
 * Checks OptionsModel without a dialog: which defaults it writes to QSettings, how command line
 * arguments outrank stored values, and when a change asks for a restart. Most tests prepare the
 * store or the arguments, build a model, which reads them at once, and then look at the model, the
 * store and the node's options. The settings file is chosen by the application name, so
 * initTestCase() switches that name before anything is cleared. The node's proxy table is global,
 * and the one test that uses it empties it again.
 */
#include <consensus/chainparams.h>
#include <net/netbase.h>
#include <qt/shell/networkstyle.h>
#include <qt/base/optionsmodel.h>
#include <util/args.h>

#include <test/qt/qttest.h>

#include <QApplication>
#include <QSettings>
#include <QtTest>

#include <memory>

class OptionsModelTests : public QObject
{
    Q_OBJECT

    QString m_appName;

private Q_SLOTS:
    void initTestCase()
    {
        // Kept from before the style changes it, so that cleanupTestCase() can restore it for the
        // other test classes.
        m_appName = QApplication::applicationName();
        std::unique_ptr<NetworkStyle> style(NetworkStyle::forNetwork("regtest"));
        // A guard as much as a check: init() clears whatever store is current, and Qt Test runs
        // none of the tests if this fails, so the main network's settings stay untouched.
        QVERIFY(QSettings().fileName().endsWith("Vesk/Vesk-Qt-testnet.conf"));
    }
    void cleanupTestCase() { QApplication::setApplicationName(m_appName); }
    void init()
    {
        // Runs before each test, so the models below see only what their own test stored.
        QSettings().clear();
        SetTestCommandLine({});
    }

    void freshStoreHoldsDefaults()
    {
        // Building the model is what fills the empty store.
        OptionsModel model;
        QSettings settings;
        const QList<QPair<QString, QVariant>> expected = {
            {"fHideTrayIcon", false}, {"fMinimizeToTray", false}, {"fMinimizeOnClose", false},
            {"nDisplayUnit", 0}, {"strThirdPartyTxUrls", ""}, {"fCoinControlFeatures", false},
            {"digits", "2"}, {"theme", ""}, {"fShowMasternodesTab", 0}, {"fShowAdvancedQXUI", false},
            {"fLowKeysWarning", true}, {"nDatabaseCache", 100}, {"nThreadsScriptVerif", 0},
            {"bSpendZeroConfChange", true}, {"nQuelmixRounds", 2}, {"nQuelmixAmount", 1000},
            {"fQuelmixMultiSession", false}, {"fUseUPnP", false}, {"fListen", true}, {"fUseProxy", false},
            {"addrProxy", "127.0.0.1:9050"}, {"fUseSeparateProxyTor", false},
            {"addrSeparateProxyTor", "127.0.0.1:9050"}, {"language", ""}, {"fRestartRequired", false}};
        // The equal size rules out extra keys, and the loop rules out missing ones; neither check
        // would be enough alone.
        QCOMPARE(settings.allKeys().size(), expected.size());
        for (const auto& kv : expected) {
            QVERIFY2(settings.contains(kv.first), qPrintable(kv.first));
            // Compared as texts, because a value may come back from the store with another type
            // than it was written with.
            QVERIFY2(settings.value(kv.first).toString() == kv.second.toString(), qPrintable(kv.first));
        }
        QCOMPARE(model.rowCount(), 27);
        QCOMPARE(model.overriddenByCommandLine(), QString());
        // The stored values went to the node as options.
        QCOMPARE(GetInt64Option("-dbcache", 0), int64_t{100});
        QCOMPARE(GetBoolOption("-listen", false), true);
        // The 27 rows are numbered 0 to 26, so 27 is the first one past the end and must give an
        // invalid value.
        QVERIFY(!model.data(model.index(27), Qt::EditRole).isValid());
        // A valid row answers for the edit role but has nothing for the display role.
        QVERIFY(!model.data(model.index(OptionsModel::OptDatabaseCache), Qt::DisplayRole).isValid());
    }

    void commandLineOutranksStore_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("useProxy");
        QTest::addColumn<QString>("overridden");
        // Each reported argument ends with a space, also the last one; with two arguments the text
        // is "-listen=0 -lang=de ".
        QTest::newRow("dbcache") << QStringList{"-dbcache=300"} << "false" << "-dbcache=300 ";
        QTest::newRow("proxy unused") << QStringList{"-proxy=10.1.1.1:1080"} << "false" << "-proxy=10.1.1.1:1080 ";
        // Same argument as the row above but with the stored proxy switched on: it is reported
        // either way.
        QTest::newRow("proxy used") << QStringList{"-proxy=10.1.1.1:1080"} << "true" << "-proxy=10.1.1.1:1080 ";
        QTest::newRow("two") << QStringList{"-listen=0", "-lang=de"} << "false" << "-listen=0 -lang=de ";
    }
    void commandLineOutranksStore()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, useProxy);
        QFETCH(QString, overridden);
        std::vector<std::string> argv;
        for (const QString& a : args) argv.push_back(a.toStdString());
        // Has to come before the model, which decides while it is built whether a stored value may
        // become an option.
        SetTestCommandLine(argv);
        QSettings().setValue("nDatabaseCache", 100);
        QSettings().setValue("fUseProxy", useProxy == "true");
        OptionsModel model;
        QCOMPARE(model.overriddenByCommandLine(), overridden);
        // The node gets 300 from the command line, while the store checked below keeps its 100 for
        // a later start without the argument.
        if (args.first() == "-dbcache=300") QCOMPARE(GetInt64Option("-dbcache", 0), int64_t{300});
        QCOMPARE(QSettings().value("nDatabaseCache").toInt(), 100);
    }

    void olderAmountKeySeedsTheNewOne()
    {
        QSettings().setValue("nAnonymizeVeskAmount", 500);
        OptionsModel model;
        QCOMPARE(QSettings().value("nQuelmixAmount").toInt(), 500);
        // The old key is copied, not moved, so it is still there after the new one has been
        // written.
        QCOMPARE(QSettings().value("nAnonymizeVeskAmount").toInt(), 500);
        QCOMPARE(model.data(model.index(OptionsModel::OptQuelmixAmount), Qt::EditRole).toInt(), 500);
    }

    void hiddenTrayIconMeansNoMinimizeToTray()
    {
        QSettings().setValue("fMinimizeToTray", true);
        QSettings().setValue("fHideTrayIcon", true);
        OptionsModel model;
        // Both the getter and the row answer false, though the store keeps true: the hidden icon
        // masks the choice without erasing it.
        QVERIFY(!model.minimizesToTray());
        QCOMPARE(model.data(model.index(OptionsModel::OptMinimizeToTray), Qt::EditRole).toBool(), false);
        QCOMPARE(QSettings().value("fMinimizeToTray").toBool(), true);
    }

    void proxyHalvesAndRestartFlag_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("restart");
        // Writing the host that is already stored changes nothing and must not ask for a restart.
        QTest::newRow("same host") << int(OptionsModel::OptProxyAddress) << "127.0.0.1" << "127.0.0.1:9050" << false;
        QTest::newRow("new host") << int(OptionsModel::OptProxyAddress) << "10.0.0.1" << "10.0.0.1:9050" << true;
        QTest::newRow("new port") << int(OptionsModel::OptProxyPort) << "9150" << "127.0.0.1:9150" << true;
        // The host has colons of its own, so only the last colon of "::1:9050" separates the port;
        // splitting at the first would lose the host.
        QTest::newRow("ipv6 host") << int(OptionsModel::OptProxyAddress) << "::1" << "::1:9050" << true;
    }
    void proxyHalvesAndRestartFlag()
    {
        QFETCH(int, row);
        QFETCH(QString, value);
        QFETCH(QString, stored);
        QFETCH(bool, restart);
        OptionsModel model;
        QVERIFY(model.setData(model.index(row), value, Qt::EditRole));
        QCOMPARE(QSettings().value("addrProxy").toString(), stored);
        QCOMPARE(model.isRestartNeeded(), restart);
        // The halves read back as written, also around an IPv6 host's own colons.
        QCOMPARE(model.data(model.index(row), Qt::EditRole).toString(), value);
    }

    void immediateRowsNeedNoRestart()
    {
        OptionsModel model;
        QSignalSpy units(&model, &OptionsModel::displayUnitChanged);
        QSignalSpy rounds(&model, &OptionsModel::quelmixRoundsChanged);
        QVERIFY(model.setData(model.index(OptionsModel::OptDisplayUnit), 1, Qt::EditRole));
        QVERIFY(model.setData(model.index(OptionsModel::OptQuelmixRounds), 16, Qt::EditRole));
        // UPnP is off by default, so this writes the value it already has. The unit and the rounds
        // do change, but take effect at once; none of the three may raise the flag.
        QVERIFY(model.setData(model.index(OptionsModel::OptUseUpnp), false, Qt::EditRole));
        QCOMPARE(units.count(), 1);
        QCOMPARE(rounds.count(), 1);
        QCOMPARE(QSettings().value("nQuelmixRounds").toInt(), 16);
        QVERIFY(!model.isRestartNeeded());

        // An invalid value is ignored: no second signal, and the unit stays 1.
        model.applyDisplayUnit(QVariant());
        QCOMPARE(units.count(), 1);
        QCOMPARE(model.displayUnit(), 1);

        QSignalSpy changed(&model, &OptionsModel::dataChanged);
        // With a role other than edit the call still returns true and emits dataChanged, but the
        // store keeps its 100. The same value with the edit role is stored and raises the restart
        // flag.
        QVERIFY(model.setData(model.index(OptionsModel::OptDatabaseCache), 300, Qt::DisplayRole));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(QSettings().value("nDatabaseCache").toInt(), 100);
        QVERIFY(model.setData(model.index(OptionsModel::OptDatabaseCache), 300, Qt::EditRole));
        QVERIFY(model.isRestartNeeded());
    }

    void storedTextsCompareByValue_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("restart");
        // As a later start reads them from the file: texts, whatever type was written.
        QTest::newRow("tab count as bool") << int(OptionsModel::OptShowMasternodesTab) << "fShowMasternodesTab" << "0"
                                           << QVariant(false) << false;
        QTest::newRow("tab count changed") << int(OptionsModel::OptShowMasternodesTab) << "fShowMasternodesTab" << "0"
                                           << QVariant(true) << true;
        QTest::newRow("cache") << int(OptionsModel::OptDatabaseCache) << "nDatabaseCache" << "100" << QVariant(100)
                               << false;
        QTest::newRow("listen") << int(OptionsModel::OptListen) << "fListen" << "true" << QVariant(true) << false;
        QTest::newRow("proxy use") << int(OptionsModel::OptUseProxy) << "fUseProxy" << "false" << QVariant(false)
                                   << false;
    }
    void storedTextsCompareByValue()
    {
        QFETCH(int, row);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QVariant, value);
        QFETCH(bool, restart);
        OptionsModel model;
        // Written after the model is built, to replace the typed default by the text a settings
        // file would give; setData() then compares against this text.
        QSettings().setValue(key, stored);
        QVERIFY(model.setData(model.index(row), value, Qt::EditRole));
        QCOMPARE(model.isRestartNeeded(), restart);
    }

    void currentProxyIsTheNodesIpv4One()
    {
        SelectChainParams("regtest");
        OptionsModel model;
        // A new QNetworkProxy has the type DefaultProxy, so the NoProxy found below was set by
        // currentProxy(), even though it returned false.
        QNetworkProxy proxy;
        ClearProxySettings();
        QVERIFY(!model.currentProxy(proxy));
        QCOMPARE(proxy.type(), QNetworkProxy::NoProxy);
        // The port 9150 differs from the fallback 9050 and from the stored default, which shows
        // that the answer comes from the node's table.
        QVERIFY(SetNetworkProxy(NET_IPV4, CProxySetting(ParseEndpointNumeric("127.0.0.1:9150", 9050))));
        QVERIFY(model.currentProxy(proxy));
        QCOMPARE(proxy.type(), QNetworkProxy::Socks5Proxy);
        QCOMPARE(proxy.hostName(), QString("127.0.0.1"));
        QCOMPARE(proxy.port(), quint16(9150));
        ClearProxySettings();
    }

    void resetClearsEverythingAndANewStartRewritesDefaults()
    {
        // This key is not among the model's defaults, so its absence after the reset shows that
        // the whole store was cleared and not just overwritten.
        QSettings().setValue("strDataDir", "/somewhere");
        QSettings().setValue("nDatabaseCache", 300);
        {
            // The second argument asks for a reset during construction: the store is cleared first
            // and the defaults written after, so 300 becomes 100.
            OptionsModel model(nullptr, true);
            QVERIFY(model.settingsWereReset);
            QVERIFY(!QSettings().contains("strDataDir"));
            QCOMPARE(QSettings().value("nDatabaseCache").toInt(), 100);
        }
        OptionsModel model;
        QVERIFY(!model.settingsWereReset);
        // Called on a finished model, the reset leaves the store empty; the defaults return only
        // when another model is built.
        model.resetSettingsStore();
        QVERIFY(model.settingsWereReset);
        QVERIFY(QSettings().allKeys().isEmpty());
    }
};

VESK_QT_TEST(OptionsModelTests)

#include "optionsmodel_tests.moc"
