#include <consensus/chainparams.h>
#include <key/base58.h>
#include <key/pubkey.h>
#include <qt/payment/receiverequestdialog.h>
#include <qt/payment/recentrequeststablemodel.h>
#include <qt/shell/pelorinwindow.h>
#include <qt/shell/walletframe.h>
#include <qt/shell/walletview.h>
#include <qt/models/walletmodel.h>
#include <qt/wallet/receivecoinsdialog.h>

#include <test/qt/guitestnode.h>
#include <test/qt/qttest.h>
#include <test/qt/walletdialogs.h>
#include <test/qt/walletwindowfixture.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QtTest>

#include <db_cxx.h>

#include <functional>
#include <map>
#include <string>

namespace {

const char* const PASSPHRASE = "set aside on the receive page";

std::string RecordType(const std::string& key)
{
    return key.empty() ? std::string() : key.substr(1, static_cast<unsigned char>(key[0]));
}

/**
 * Offers each record of a stopped node's wallet file to edit, in the file's order: false drops the
 * record, a changed value replaces it. The environment's log goes after, so the next start reads the
 * file as it now is.
 */
bool EditWalletRecords(const QString& dataDir, const std::function<bool(const std::string&, std::string&)>& edit)
{
    const QString regtest = dataDir + "/regtest";
    Db db(nullptr, DB_CXX_NO_EXCEPTIONS);
    if (db.open(nullptr, (regtest + "/wallet.dat").toStdString().c_str(), "main", DB_BTREE, 0, 0) != 0) return false;
    Dbc* cursor = nullptr;
    int ret = db.cursor(nullptr, &cursor, 0);
    Dbt key;
    Dbt value;
    while (ret == 0 && (ret = cursor->get(&key, &value, DB_NEXT)) == 0) {
        const std::string k(static_cast<const char*>(key.get_data()), key.get_size());
        const std::string before(static_cast<const char*>(value.get_data()), value.get_size());
        std::string after = before;
        if (!edit(k, after)) {
            ret = cursor->del(0);
        } else if (after != before) {
            Dbt changed(&after[0], after.size());
            ret = cursor->put(&key, &changed, DB_CURRENT);
        }
    }
    if (cursor) cursor->close();
    return db.close(0) == 0 && ret == DB_NOTFOUND && QDir(regtest + "/database").removeRecursively();
}

using Command = std::function<QStringList(const QString& before)>;

/**
 * A daemon on dataDir: each command, made from the output of the one before, runs through it in
 * order; then it is stopped, unless the last command stops it. The last output in *last.
 */
bool RunDaemon(const QString& dataDir, const std::vector<Command>& commands, bool lastStops = false, QString* last = nullptr)
{
    if (!QDir().mkpath(dataDir)) return false;
    GuiTestPeer daemon(0, dataDir);
    if (!daemon.start()) return false;
    QString out;
    bool ok = true;
    for (const Command& command : commands) {
        int status = -1;
        const QStringList args = command(out);
        out = daemon.cli(args, &status);
        if (status != 0) qWarning("%s: %s", qPrintable(args.join(' ')), qPrintable(out));
        ok = ok && status == 0;
    }
    if (!lastStops) daemon.cli({"stop"});
    if (last) *last = out;
    return daemon.waitForExit() && ok;
}

} // namespace

/**
 * The receive page over an encrypted wallet of plain keys (no HD chain) whose first receiving pool
 * key's secret is damaged in the file: after the unlock has set that key aside, the new address of a
 * request is one of the wallet's own, and no box comes.
 */
class ReceiveSetAsideNodeTests : public QObject
{
    Q_OBJECT

    GuiTestNode node;
    WalletWindowFixture fixture;
    std::vector<unsigned char> setAside;

    ReceiveCoinsDialog* page() const { return Find<ReceiveCoinsDialog>(*fixture.window, "ReceiveCoinsDialog"); }

    /** The wallet's data folder, made as the set-aside's functional test makes it. */
    bool makeSource(const QString& dir)
    {
        for (const QString& d : {dir, dir + ".other"}) {
            QDir(d).removeRecursively();
            QFile conf(d + "/vesk.conf");
            if (!QDir().mkpath(d) || !conf.open(QIODevice::WriteOnly) || conf.write("keypool=5\n") < 0) return false;
        }
        // A wallet that holds a plain key and no HD chain stays a wallet of plain keys.
        QString wif;
        if (!RunDaemon(dir + ".other", {[](const QString&) { return QStringList{"getnewaddress"}; },
                                        [](const QString& address) { return QStringList{"dumpprivkey", address}; }},
                       false, &wif) ||
            !RunDaemon(dir, {[&](const QString&) { return QStringList{"importprivkey", wif, "", "false"}; }}))
            return false;
        if (!EditWalletRecords(dir, [](const std::string& key, std::string&) {
                const std::string type = RecordType(key);
                return type != "hdchain" && type != "hdpubkey" && type != "pool" && type != "defaultkey";
            }))
            return false;
        // The encryption stops the daemon.
        if (!RunDaemon(dir, {[](const QString&) { return QStringList{"encryptwallet", PASSPHRASE}; }}, true)) return false;
        // The pool's receiving entry of the lowest index is the next one handed out.
        std::map<int64_t, std::vector<unsigned char>> receiving;
        if (!EditWalletRecords(dir, [&](const std::string& key, std::string& value) {
                if (RecordType(key) != "pool" || key.size() != 13 || value.size() < 14) return true;
                const size_t size = static_cast<unsigned char>(value[12]);
                if (value.size() > 13 + size && value[13 + size]) return true;
                int64_t index = 0;
                for (int i = 7; i >= 0; --i) index = (index << 8) | static_cast<unsigned char>(key[5 + i]);
                receiving[index].assign(value.begin() + 13, value.begin() + 13 + std::min(size, value.size() - 13));
                return true;
            }) || receiving.empty())
            return false;
        setAside = receiving.begin()->second;
        const std::string ckey =
            std::string("\x04" "ckey") + char(setAside.size()) + std::string(setAside.begin(), setAside.end());
        bool damaged = false;
        return EditWalletRecords(dir, [&](const std::string& key, std::string& value) {
                   if (key == ckey && !value.empty()) {
                       value.back() ^= 0x5a;
                       damaged = true;
                   }
                   return true;
               }) && damaged;
    }

private Q_SLOTS:
    void initTestCase()
    {
        SelectChainParams("regtest");
        const QString source = node.dataDir() + ".source";
        QVERIFY(makeSource(source));
        node.setSourceDataDir(source.toStdString());
        QVERIFY2(node.start({"-keypool=5"}), node.error().c_str());
        const UniValue chain = node.call("getwalletinfo")["hdchainid"];
        QVERIFY2(chain.isNull() || chain.get_str().empty(), "a wallet without an HD chain");
        QVERIFY(OpenWalletWindow(fixture, 1100, 720, "gotoReceiveCoinsPage"));
    }

    void cleanupTestCase() { fixture.tearDown(node); }

    void aRequestAfterTheUnlockGetsAnAddressOfTheWalletsOwn()
    {
        const QString aside = QString::fromStdString(CBase58Address(CPubKey(setAside).GetID()).ToString());
        node.call("walletpassphrase", RpcArgs({PASSPHRASE, 600}));
        const QString errors = QString::fromStdString(node.call("getinfo")["errors"].get_str());
        QVERIFY2(errors.contains(aside), qPrintable(errors));

        ModalScript script;
        QTest::mouseClick(Find<QPushButton>(*page(), "receiveButton"), Qt::LeftButton);
        QCoreApplication::processEvents();
        QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join('\n')));
        const QList<ReceiveRequestDialog*> windows = page()->findChildren<ReceiveRequestDialog*>();
        QCOMPARE(windows.size(), 1);
        const QString address = fixture.walletModel->getRecentRequestsTableModel()->requestAt(0).recipient.address;
        QVERIFY2(address != aside, qPrintable(address));
        const QJsonObject validated =
            QJsonDocument::fromJson(CliOrWarn(node, {"validateaddress", address}).toUtf8()).object();
        QCOMPARE(validated["ismine"].toBool(), true);
        QVERIFY(!CliOrWarn(node, {"dumpprivkey", address}).isEmpty());
        for (ReceiveRequestDialog* d : windows) delete d;
    }
};

VESK_QT_TEST(ReceiveSetAsideNodeTests)

#include "receivesetaside_node_tests.moc"
