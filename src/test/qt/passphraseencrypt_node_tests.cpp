/*
 * Drives wallet encryption through the window's menu action and real modal dialogs. Each test
 * first queues steps in a ModalScript, one per expected dialog, and then triggers the action; the
 * steps run from the dialogs' own event loops before trigger() returns. An event filter records
 * how the progress box looked and whether the window kept painting behind it. The tests share one
 * node and one wallet, so the first two must leave the wallet unencrypted, and the last one
 * encrypts it, takes the node down and opens the same data directory with a separate daemon.
 */
#include <qt/wallet/askpassphrasedialog.h>
#include <qt/shell/pelorinwindow.h>
#include <qt/shell/walletframe.h>
#include <qt/models/walletmodel.h>

#include <util/shutdown.h>

#include <test/qt/guitestnode.h>
#include <test/qt/walletdialogs.h>
#include <test/qt/qttest.h>
#include <test/qt/walletwindowfixture.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

namespace {

const QString PASSPHRASE = "seven brave ducks";



/** Counts the window's paints while the progress box is shown, and what held when it was shown. */
class ProgressWatch : public QObject
{
public:
    QWidget* window;
    // Becomes null by itself when the dialog destroys the box, which is why the paint branch tests
    // it first.
    QPointer<QWidget> box;
    int shows = 0;
    int paintsWhileShown = 0;
    // Taken at the moment of the show event; after trigger() returns the encryption is over and
    // the box is gone.
    bool threadRanAtShow = false;
    bool modalAtShow = false;
    QString title, text;
    // -1 means never measured, so a later 0 really says that the box has no buttons.
    int buttons = -1;
    // Holds a plain pointer to the dialog, so it may be called only while the dialog lives; the
    // show event of its box is such a time.
    std::function<bool()> running;

    explicit ProgressWatch(QWidget* windowIn) : window(windowIn) { window->installEventFilter(this); }

    // Has to be called before the box is shown, or the show event is missed and nothing is
    // recorded.
    void watch(AskPassphraseDialog* dialog)
    {
        box = dialog->progressBox();
        box->installEventFilter(this);
        running = [dialog] { return dialog->encryptionRunning(); };
    }

    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (object == box && event->type() == QEvent::Show) {
            ++shows;
            auto* message = qobject_cast<QMessageBox*>(box.data());
            title = message->windowTitle();
            text = message->text();
            buttons = message->buttons().size();
            threadRanAtShow = running();
            modalAtShow = box->isModal();
            // Ahead of the worker's answer in the queue: only the box's own loop can deliver it.
            window->update();
            // The queue takes ownership of the event. The update() above marks the window dirty,
            // and this request makes it repaint.
            QCoreApplication::postEvent(window, new QEvent(QEvent::UpdateRequest), Qt::HighEventPriority);
        } else if (object == window && event->type() == QEvent::Paint && box && box->isVisible()) {
            ++paintsWhileShown;
        }
        // The filter only observes; returning true would keep the show or paint event from its
        // widget.
        return false;
    }
};

} // namespace

/**
 * Encrypting the wallet through the window's action and the passphrase dialog: the application is
 * asked to close, and the daemon started on the same data directory opens the wallet with the
 * passphrase. A process of its own: the wallet stays encrypted and the node is stopped.
 */
class PassphraseEncryptNodeTests : public QObject
{
    Q_OBJECT

    GuiTestNode node;
    WalletWindowFixture fixture;

    // Makes a step that types both passphrases and confirms. "also" runs before the typing, to
    // look at the dialog as it opened, and "typed" between the typing and the button press. The
    // step returns false for a modal widget that is not the passphrase dialog. Both callbacks are
    // copied into the step, but what they capture by reference must live until the action's
    // trigger() has returned.
    static ModalScript::Step fillDialog(const QString& pass2, const QString& pass3,
                                        const std::function<void(AskPassphraseDialog*)>& also = {},
                                        const std::function<void(AskPassphraseDialog*)>& typed = {})
    {
        return [=](QWidget* modal) {
            auto* dialog = qobject_cast<AskPassphraseDialog*>(modal);
            if (!dialog) return false;
            if (also) also(dialog);
            QTest::keyClicks(Find<QLineEdit>(*dialog, "passEdit2"), pass2);
            QTest::keyClicks(Find<QLineEdit>(*dialog, "passEdit3"), pass3);
            if (typed) typed(dialog);
            PressDialogButton(dialog);
            return true;
        };
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(node.start(), node.error().c_str());
        QVERIFY(ShowWalletWindow(fixture));
        fixture.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(fixture.window.get()));
    }

    // Runs after encryptThenRestart too, which has already torn the fixture down itself when it
    // got that far.
    void cleanupTestCase() { fixture.tearDown(node); }

    void cancelledConfirmationEncryptsNothing()
    {
        QAction* encrypt = ActionOf(*fixture.window, "&Encrypt Wallet...");
        ModalScript script;
        QString title, warning, visibleFields;
        script.then(fillDialog("abc", "abc", [&](AskPassphraseDialog* dialog) {
            title = dialog->windowTitle();
            // All three fields are checked, but only those not hidden are listed: a first
            // encryption has no old passphrase to ask for, so passEdit1 must be missing from the
            // list.
            for (const char* name : {"passEdit1", "passEdit2", "passEdit3"}) {
                auto* edit = Find<QLineEdit>(*dialog, name);
                QCOMPARE(edit->echoMode(), QLineEdit::Password);
                QCOMPARE(edit->maxLength(), 1024);
                if (!edit->isHidden()) visibleFields += name;
            }
        }));
        script.then(ModalScript::answerBox("Confirm wallet encryption", &warning, "Cancel"));
        encrypt->trigger();
        QVERIFY(script.finished());
        QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join('\n')));
        QCOMPARE(title, QString("Encrypt wallet"));
        QCOMPARE(visibleFields, QString("passEdit2passEdit3"));
        QCOMPARE(warning, QString("Warning: If you encrypt your wallet and lose your passphrase, you will <b>LOSE ALL "
                                  "OF YOUR VESK</b>!<br><br>Are you sure you wish to encrypt your wallet?"));
        // Neither the model nor the node's own answer may show an encrypted wallet after the
        // cancel.
        QCOMPARE(fixture.walletModel->getEncryptionStatus(), WalletModel::Unencrypted);
        QVERIFY(!QJsonDocument::fromJson(node.cli({"getwalletinfo"}).toUtf8()).object().contains("unlocked_until"));
        // The window shows the state again: the action is not left ticked.
        QVERIFY(!encrypt->isChecked());
    }

    // Two different passphrases are refused at once: nothing asks to go ahead with an encryption
    // that cannot happen, and the dialog stays for another try.
    void mismatchRefusedBeforeTheConfirmation()
    {
        QAction* encrypt = ActionOf(*fixture.window, "&Encrypt Wallet...");
        ModalScript script;
        QString firstBox, firstText;
        script.then(fillDialog("abc", "abd"));
        script.then([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) return false;
            firstBox = box->windowTitle();
            firstText = box->text();
            // If a confirmation came up instead of the error, Cancel is pressed so the wallet is
            // not encrypted for the test that follows. A box without a Cancel button is closed
            // with its first one.
            QAbstractButton* cancel = ModalScript::button(box, "Cancel");
            ModalScript::click(cancel ? cancel : box->buttons().value(0));
            return true;
        });
        // Stays false unless the passphrase dialog comes up again after the error box.
        bool dialogStayed = false;
        script.then([&](QWidget* modal) {
            auto* dialog = qobject_cast<AskPassphraseDialog*>(modal);
            if (!dialog) return false;
            dialogStayed = true;
            // Queued, so the step returns before the dialog closes.
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
            return true;
        });
        encrypt->trigger();
        QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join('\n')));
        QCOMPARE(firstBox, QString("Wallet encryption failed"));
        QCOMPARE(firstText, QString("The supplied passphrases do not match."));
        QVERIFY(dialogStayed);
        QCOMPARE(fixture.walletModel->getEncryptionStatus(), WalletModel::Unencrypted);
    }

    // Stands last because Qt Test runs the slots in the order of their declaration, and after this
    // one the wallet is encrypted and the node is down.
    void encryptThenRestart()
    {
        ModalScript script;
        ProgressWatch progress(fixture.window.get());
        QString mismatch, done, fieldsAfterMismatch;
        const QString dir = QCoreApplication::applicationDirPath() + "/../gui-screens";
        QVERIFY(QDir().mkpath(dir));
        script.then(fillDialog(PASSPHRASE, PASSPHRASE + "x"));
        script.then(ModalScript::answerBox("Wallet encryption failed", &mismatch));
        // Reads the fields before typing again. They have to be empty after the mismatch, or the
        // new keys would be added to the old text.
        script.then(fillDialog(PASSPHRASE, PASSPHRASE, [&](AskPassphraseDialog* dialog) {
            for (const char* name : {"passEdit1", "passEdit2", "passEdit3"})
                fieldsAfterMismatch += Find<QLineEdit>(*dialog, name)->text();
            // The watch starts here, since the box is shown only after the confirmation that comes
            // next.
            progress.watch(dialog);
        }, [&](AskPassphraseDialog* dialog) { dialog->grab().save(dir + "/passphrase.png"); }));
        script.then(ModalScript::answerBox("Confirm wallet encryption", nullptr, "Yes"));
        script.then(ModalScript::answerBox("Wallet encrypted", &done, "Ok"));
        ActionOf(*fixture.window, "&Encrypt Wallet...")->trigger();
        QVERIFY(script.finished());
        QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join('\n')));

        QCOMPARE(mismatch, QString("The supplied passphrases do not match."));
        QCOMPARE(fieldsAfterMismatch, QString());
        QCOMPARE(progress.shows, 1);
        QCOMPARE(progress.title, QString("Encrypt wallet"));
        QCOMPARE(progress.text,
                 QString("Encrypting the wallet, this may take a few minutes to complete, please be patient."));
        QCOMPARE(progress.buttons, 0);
        QVERIFY(progress.modalAtShow);
        QVERIFY(progress.threadRanAtShow);
        // A count above zero means the window was repainted while the box stood over it, so the
        // encryption did not block the event loop.
        QVERIFY(progress.paintsWhileShown > 0);
        QVERIFY(done.startsWith("<qt>Vesk Core will close now to finish the encryption process."));
        QVERIFY(QFile::exists(dir + "/passphrase.png"));

        // The program closes: the window's shutdown poll sees the request and quits.
        QVERIFY(IsShutdownRequested());
        // Read before the teardown, while the model still has its wallet.
        QCOMPARE(fixture.walletModel->getEncryptionStatus(), WalletModel::Locked);
        // The node has to let go of the data directory before another daemon can open it.
        fixture.tearDown(node);

        GuiTestPeer restarted(0, node.dataDir());
        QVERIFY2(restarted.start(), restarted.error().c_str());
        int status = -1;
        // A wrong passphrase has to fail first; otherwise success with the right one would not
        // prove that the wallet is encrypted with it.
        restarted.cli({"walletpassphrase", "not it", "60"}, &status);
        QVERIFY(status != 0);
        const QString out = restarted.cli({"walletpassphrase", PASSPHRASE, "60"}, &status);
        QVERIFY2(status == 0, qPrintable(out));
        const QJsonObject info = QJsonDocument::fromJson(restarted.cli({"getwalletinfo"}).toUtf8()).object();
        // A missing field would read as 0, so this also checks that the wallet reports itself as
        // encrypted and is unlocked for now.
        QVERIFY(info["unlocked_until"].toInt() > 0);
        // Stopping and waiting makes sure the daemon does not outlive the test.
        restarted.cli({"stop"});
        QVERIFY(restarted.waitForExit());
    }
};

VESK_QT_TEST(PassphraseEncryptNodeTests)

#include "passphraseencrypt_node_tests.moc"
