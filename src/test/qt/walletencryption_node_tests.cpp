#include <qt/models/addresstablemodel.h>
#include <qt/models/walletmodel.h>

#include <util/ui_interface.h>
#include <wallet/wallet.h>

#include <test/qt/guitestnode.h>
#include <test/qt/qttest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>

namespace {
const char PASSPHRASE[] = "correct horse";
}

/**
 * The encryption states of a regtest node's wallet as the wallet model sees them, driven by the
 * model and by vesk-cli. A process of its own: the wallet stays encrypted.
 */
class WalletEncryptionNodeTests : public QObject
{
    Q_OBJECT

    GuiTestNode node;
    WalletModel* model = nullptr;

    void cli(const QStringList& args)
    {
        int status = -1;
        const QString out = node.cli(args, &status);
        QVERIFY2(status == 0, qPrintable(args.join(' ') + ": " + out));
        // The wallet posted its notices before the command returned.
        QCoreApplication::sendPostedEvents();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(node.start(), node.error().c_str());
        QVERIFY(pwalletMain);
        model = new WalletModel(nullptr, pwalletMain, nullptr);
    }

    void cleanupTestCase()
    {
        delete model;
        model = nullptr;
        node.stop();
    }

    void statesAndTheirSignals()
    {
        QSignalSpy status(model, &WalletModel::encryptionStatusChanged);
        QCOMPARE(model->getEncryptionStatus(), WalletModel::Unencrypted);
        model->updateStatus();
        QVERIFY(status.isEmpty());

        QThread thread;
        auto* worker = new EncryptWorker(model, SecureString(PASSPHRASE));
        worker->moveToThread(&thread);
        connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
        std::atomic<bool> offWindowThread{false};
        QThread* const windowThread = QThread::currentThread();
        connect(worker, &EncryptWorker::resultReady, worker,
                [&] { offWindowThread = QThread::currentThread() != windowThread; }, Qt::DirectConnection);
        // The answer is taken on the window thread, as the passphrase dialog takes it.
        bool answered = false;
        bool encrypted = false;
        connect(worker, &EncryptWorker::resultReady, this, [&](bool result) {
            answered = true;
            encrypted = result;
        });
        int ticks = 0;
        QTimer timer;
        timer.setInterval(50);
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start();
        thread.start();
        QMetaObject::invokeMethod(worker, "doEncrypt", Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(answered, 120000);
        timer.stop();
        thread.quit();
        thread.wait();
        QVERIFY(encrypted);
        QVERIFY(offWindowThread);
        qInfo("window timer fired %d times while the wallet was encrypted", ticks);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(model->getEncryptionStatus(), WalletModel::Locked);
        // The encryption unlocks the new keys on its way, so the window may see that state pass.
        QVERIFY(!status.isEmpty());
        for (int i = 1; i < status.count(); ++i) QVERIFY(status[i][0] != status[i - 1][0]);
        QCOMPARE(status.last()[0].toInt(), int(WalletModel::Locked));
        status.clear();

        // A long timeout: the node must not lock the wallet by itself while the test runs.
        cli({"walletpassphrase", PASSPHRASE, "3600", "true"});
        QCOMPARE(model->getEncryptionStatus(), WalletModel::UnlockedForMixingOnly);
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.last()[0].toInt(), int(WalletModel::UnlockedForMixingOnly));
        model->updateStatus();
        QCOMPARE(status.count(), 1);

        // A full unlock from mixing only: asked for, granted, and put back when the guard ends.
        QSignalSpy asked(model, &WalletModel::requireUnlock);
        auto standIn = connect(model, &WalletModel::requireUnlock, this, [this](bool forMixing) {
            QVERIFY(model->setLockState(false, SecureString(PASSPHRASE), forMixing));
        });
        {
            WalletModel::UnlockGuard guard(model->acquireUnlock());
            QCOMPARE(asked.count(), 1);
            QCOMPARE(asked.first()[0].toBool(), false);
            QVERIFY(guard.isValid());
            QCOMPARE(model->getEncryptionStatus(), WalletModel::Unlocked);
            QCoreApplication::sendPostedEvents();
            QCOMPARE(status.count(), 2);
            WalletModel::UnlockGuard holder(std::move(guard));
            QVERIFY(holder.isValid());
        }
        QCOMPARE(model->getEncryptionStatus(), WalletModel::UnlockedForMixingOnly);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(status.count(), 3);

        // Already unlocked for mixing: nothing to ask, nothing to undo.
        {
            WalletModel::UnlockGuard guard(model->acquireUnlock(true));
            QVERIFY(guard.isValid());
        }
        QCOMPARE(asked.count(), 1);
        QCOMPARE(model->getEncryptionStatus(), WalletModel::UnlockedForMixingOnly);
        disconnect(standIn);

        cli({"walletlock"});
        QCOMPARE(model->getEncryptionStatus(), WalletModel::Locked);
        QCOMPARE(status.count(), 4);
        QCOMPARE(status.last()[0].toInt(), int(WalletModel::Locked));

        // A new passphrase: the old one no longer opens the wallet, the new one does.
        QVERIFY(!model->setWalletEncrypted(false, SecureString(PASSPHRASE)));
        QVERIFY(!model->changePassphrase(SecureString("wrong"), SecureString("new one")));
        QVERIFY(model->changePassphrase(SecureString(PASSPHRASE), SecureString("new one")));
        QVERIFY(!model->setLockState(false, SecureString(PASSPHRASE)));
        QVERIFY(model->setLockState(false, SecureString("new one")));
        QCOMPARE(model->getEncryptionStatus(), WalletModel::Unlocked);
        QVERIFY(model->changePassphrase(SecureString("new one"), SecureString(PASSPHRASE)));
        QCOMPARE(model->getEncryptionStatus(), WalletModel::Locked);
        QCoreApplication::sendPostedEvents();
    }

    void cancelledUnlockOnAnEmptyPool()
    {
        QCOMPARE(model->getEncryptionStatus(), WalletModel::Locked);
        // A locked wallet can hand out its pooled keys but make no new ones.
        bool drained = false;
        for (int i = 0; i < 1000 && !drained; ++i) {
            try {
                node.call("getnewaddress");
            } catch (const UniValue&) {
                drained = true;
            }
        }
        QVERIFY(drained);
        QCoreApplication::sendPostedEvents();

        QSignalSpy asked(model, &WalletModel::requireUnlock);
        const int rows = model->getAddressTableModel()->rowCount();
        QCOMPARE(model->getAddressTableModel()->addAddressEntry(AddressTableModel::Receive, "later", ""), QString());
        QCOMPARE(model->getAddressTableModel()->getEditStatus(), AddressTableModel::WALLET_UNLOCK_FAILURE);
        QCOMPARE(asked.count(), 1);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(model->getAddressTableModel()->rowCount(), rows);
        QCOMPARE(model->getEncryptionStatus(), WalletModel::Locked);

        // Unlocked by the stand-in: the key is made and the wallet locked again afterwards.
        auto standIn = connect(model, &WalletModel::requireUnlock, this, [this](bool forMixing) {
            QVERIFY(model->setLockState(false, SecureString(PASSPHRASE), forMixing));
        });
        const QString made = model->getAddressTableModel()->addAddressEntry(AddressTableModel::Receive, "later", "");
        disconnect(standIn);
        QVERIFY(!made.isEmpty());
        QCOMPARE(model->getEncryptionStatus(), WalletModel::Locked);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(model->getAddressTableModel()->labelOfAddress(made), QString("later"));
        QVERIFY(model->getAddressTableModel()->findAddressRow(made) >= 0);
    }
};

VESK_QT_TEST(WalletEncryptionNodeTests)

#include "walletencryption_node_tests.moc"
