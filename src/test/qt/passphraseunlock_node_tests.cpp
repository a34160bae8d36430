/*
 * Drives the passphrase dialog of a real wallet window against a running node. Steps built by
 * Answer are queued on a ModalScript before the call that opens the dialog, because that call does
 * not return until the script has closed it. The results are then checked three ways: in what the
 * steps recorded, in the wallet model's status, and in what the node answers to commands. The
 * slots share one node and one wallet and run in the order they are declared: changePassphrase
 * replaces PASSPHRASE for good, so refusals needs NEW_PASSPHRASE, and passphrasesStayPrivate
 * searches what the slots before it left behind. A slot that unlocks the wallet locks it again
 * before it ends.
 */
#include <qt/wallet/askpassphrasedialog.h>
#include <qt/shell/pelorinwindow.h>
#include <qt/shell/walletframe.h>
#include <qt/models/walletmodel.h>
#include <qt/shell/walletview.h>

#include <util/shutdown.h>

#include <test/qt/guitestnode.h>
#include <test/qt/walletdialogs.h>
#include <test/qt/qttest.h>
#include <test/qt/walletwindowfixture.h>
#include <test/qt/windowlanguage.h>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

namespace {

const QString PASSPHRASE = "first passphrase";
const QString NEW_PASSPHRASE = "second passphrase";
const QString CAPS_WARNING = "Warning: The Caps Lock key is on!";
const QString WRONG = "The passphrase entered for the wallet decryption was incorrect.";



/** What a step saw of the passphrase dialog before it typed. */
struct Seen {
    QString title;
    // The texts of the three fields joined, so this is empty exactly when all three were empty.
    QString fields;
    // Taken from the box's own hidden flag, which does not depend on whether its parents are on
    // screen.
    bool mixingShown = false;
    bool mixingTicked = false;
};

/**
 * A step that types into the dialog's passphrase fields (a null text leaves a field alone), may
 * untick the mixing box, and presses OK, or Cancel when cancel is set.
 */
ModalScript::Step Answer(QStringList texts, Seen* seen = nullptr, bool untickMixing = false, bool cancel = false)
{
    // The lambda copies its arguments, so the texts may be temporaries. The seen pointer is copied
    // as a pointer, so what it points to must live until the script has run.
    return [=](QWidget* modal) {
        auto* dialog = qobject_cast<AskPassphraseDialog*>(modal);
        // Another kind of modal, such as a message box, is left untouched and reported as not
        // handled.
        if (!dialog) return false;
        auto* mixing = Find<QCheckBox>(*dialog, "mixingOnlyCheckBox");
        // Recorded before anything is typed, so a later step on the same dialog shows what the
        // previous attempt left in the fields.
        if (seen) {
            seen->title = dialog->windowTitle();
            seen->mixingShown = !mixing->isHidden();
            seen->mixingTicked = mixing->isChecked();
            for (const char* name : {"passEdit1", "passEdit2", "passEdit3"})
                seen->fields += Find<QLineEdit>(*dialog, name)->text();
        }
        if (untickMixing) mixing->setChecked(false);
        const char* names[] = {"passEdit1", "passEdit2", "passEdit3"};
        // Null and empty differ here: QString() skips its field, while an empty text would clear
        // it. An empty list types nothing, and texts past the third are ignored because there are
        // three names.
        for (int i = 0; i < texts.size() && i < 3; ++i)
            if (!texts[i].isNull()) Find<QLineEdit>(*dialog, names[i])->setText(texts[i]);
        PressDialogButton(dialog, cancel ? QDialogButtonBox::Cancel : QDialogButtonBox::Ok);
        return true;
    };
}

} // namespace

/**
 * The passphrase dialog on an encrypted wallet: unlock from the window and from the model's unlock
 * request, for mixing only, the passphrase change, caps-lock notice and length limit, and the refusals.
 */
class PassphraseUnlockNodeTests : public QObject
{
    Q_OBJECT

    GuiTestNode node;
    // Its window and walletModel are usable once ShowWalletWindow has succeeded in initTestCase.
    WalletWindowFixture fixture;

    WalletView* view() const { return fixture.window->wallets()->walletView(PelorinGUI::DEFAULT_WALLET); }
    WalletModel* model() const { return fixture.walletModel; }

    int cliStatus(const QStringList& args)
    {
        // Starts at a non-zero value, so a call that leaves it unset is not taken for success.
        int status = -1;
        node.cli(args, &status);
        // Notices the command posted to this thread are delivered here, so that a caller can read
        // the model's status straight after the command.
        QCoreApplication::sendPostedEvents();
        return status;
    }

    /** What the node's getwalletinfo says of the unlock's end. */
    qint64 unlockedUntil()
    {
        const QJsonObject info = QJsonDocument::fromJson(CliOrWarn(node, {"getwalletinfo"}).toUtf8()).object();
        // Seconds since the epoch while a timed unlock runs, 0 when locked, and -1 when the answer
        // has no such field, so a missing field cannot pass for a locked wallet.
        return static_cast<qint64>(info.value("unlocked_until").toDouble(-1));
    }

    void lock()
    {
        // Locks through the model and then asks both sides, model and node. A failed check returns
        // from this helper alone; the failure is recorded, but the calling slot goes on.
        QVERIFY(model()->setLockState(true));
        QCOMPARE(model()->getEncryptionStatus(), WalletModel::Locked);
        QCOMPARE(unlockedUntil(), qint64(0));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(node.start(), node.error().c_str());
        QVERIFY(ShowWalletWindow(fixture));
        // Straight through the model: the encryption command would ask the node to stop.
        QVERIFY(model()->setWalletEncrypted(true, SecureString(PASSPHRASE.toStdString())));
        // Lets the status change that encryption posted arrive before the status is read.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(model()->getEncryptionStatus(), WalletModel::Locked);
    }

    void cleanupTestCase() { fixture.tearDown(node); }

    // Covers one wrong and one right attempt in the same dialog, and then a timed unlock made by
    // command and ended from the window.
    void unlockFromTheWindow()
    {
        ModalScript script;
        Seen first, again;
        QString failure;
        script.then(Answer({"not the passphrase"}, &first));
        script.then(ModalScript::answerBox("Wallet unlock failed", &failure));
        script.then(Answer({PASSPHRASE}, &again));
        // Runs the dialog in a nested event loop, where the three queued steps play out. It comes
        // back after the right passphrase has closed the dialog.
        ActionOf(*fixture.window, "&Unlock Wallet...")->trigger();
        QVERIFY(script.finished());
        QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join('\n')));
        QCOMPARE(first.title, QString("Unlock wallet"));
        QVERIFY(!first.mixingShown);
        QCOMPARE(failure, WRONG);
        // The same dialog stayed, its fields wiped.
        QCOMPARE(again.title, QString("Unlock wallet"));
        QCOMPARE(again.fields, QString());
        QCOMPARE(model()->getEncryptionStatus(), WalletModel::Unlocked);
        // The node's commands see the window's unlock as theirs: keys usable, and an end to come.
        QCOMPARE(cliStatus({"dumpprivkey", node.cli({"getnewaddress"})}), 0);
        QVERIFY2(unlockedUntil() > QDateTime::currentSecsSinceEpoch(), qPrintable(QString::number(unlockedUntil())));
        lock();
        // A command's unlock ended from the window: the node no longer reports its end.
        QCOMPARE(cliStatus({"walletpassphrase", PASSPHRASE, "600"}), 0);
        QVERIFY(unlockedUntil() > QDateTime::currentSecsSinceEpoch());
        lock();
    }

    void unlockForMixing()
    {
        // As the overview's mixing switch asks: the wallet view answers with the mixing dialog.
        {
            ModalScript script;
            Seen seen;
            script.then(Answer({PASSPHRASE}, &seen));
            // Blocks in the dialog until the step has answered it. The guard lives to the end of
            // this block, so the check after the block sees the wallet without it.
            WalletModel::UnlockGuard guard(model()->acquireUnlock(true));
            QVERIFY(script.finished());
            QVERIFY(guard.isValid());
            QVERIFY(seen.mixingShown);
            QVERIFY(seen.mixingTicked);
            QCOMPARE(model()->getEncryptionStatus(), WalletModel::UnlockedForMixingOnly);
        }
        // Ending the guard leaves the mixing unlock in place. Comparing with the number also fixes
        // the enumerator's value: the same status was UnlockedForMixingOnly just before, so that
        // name has to stay 2.
        QCOMPARE(int(model()->getEncryptionStatus()), 2);
        // Signing needs the full unlock: the node refuses it.
        QVERIFY(cliStatus({"signmessage", node.cli({"getnewaddress"}), "x"}) != 0);
        lock();

        ModalScript script;
        // Asked for mixing but with the box unticked, the same dialog must give the full unlock.
        script.then(Answer({PASSPHRASE}, nullptr, true));
        view()->unlockWallet(true);
        QVERIFY(script.finished());
        QCOMPARE(model()->getEncryptionStatus(), WalletModel::Unlocked);
        lock();
    }

    // Three attempts in one dialog: a wrong old passphrase with matching new ones, the right old
    // one with new ones that differ by a final "!", and then a correct set. A box after each
    // attempt tells which check stopped it.
    void changePassphrase()
    {
        ModalScript script;
        Seen seen;
        QString wrongOld, mismatch, changed;
        script.then(Answer({"not the passphrase", NEW_PASSPHRASE, NEW_PASSPHRASE}, &seen));
        script.then(ModalScript::answerBox("Wallet encryption failed", &wrongOld));
        script.then(Answer({PASSPHRASE, NEW_PASSPHRASE, NEW_PASSPHRASE + "!"}));
        script.then(ModalScript::answerBox("Wallet encryption failed", &mismatch));
        script.then(Answer({PASSPHRASE, NEW_PASSPHRASE, NEW_PASSPHRASE}));
        script.then(ModalScript::answerBox("Wallet encrypted", &changed, "Ok"));
        ActionOf(*fixture.window, "&Change Passphrase...")->trigger();
        QVERIFY(script.finished());
        QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join('\n')));
        QCOMPARE(seen.title, QString("Change passphrase"));
        QCOMPARE(wrongOld, WRONG);
        QCOMPARE(mismatch, QString("The supplied passphrases do not match."));
        QCOMPARE(changed, QString("Wallet passphrase was successfully changed."));
        // Changing the passphrase takes the old one but does not leave the wallet unlocked.
        QCOMPARE(model()->getEncryptionStatus(), WalletModel::Locked);

        // The node has to refuse the old passphrase and take the new one, which shows that the
        // change reached the wallet and not just the dialog.
        QVERIFY(cliStatus({"walletpassphrase", PASSPHRASE, "600"}) != 0);
        QCOMPARE(cliStatus({"walletpassphrase", NEW_PASSPHRASE, "600"}), 0);
        QCOMPARE(cliStatus({"walletlock"}), 0);
        QCOMPARE(model()->getEncryptionStatus(), WalletModel::Locked);
    }

    void capsLockAndLength()
    {
        AskPassphraseDialog dialog(AskPassphraseDialog::UnlockMode);
        dialog.setModel(model());
        dialog.show();
        auto* caps = Find<QLabel>(dialog, "capsLabel");
        auto* edit = Find<QLineEdit>(dialog, "passEdit1");
        QCOMPARE(caps->text(), QString());
        // The Caps Lock key itself flips the notice.
        QTest::keyClick(&dialog, Qt::Key_CapsLock);
        QCOMPARE(caps->text(), CAPS_WARNING);
        QTest::keyClick(&dialog, Qt::Key_CapsLock);
        QCOMPARE(caps->text(), QString());
        // What the letters typed show: upper case without Shift, lower case with it.
        const struct {
            char key;
            Qt::KeyboardModifiers modifiers;
            // Kept apart from the key and the modifiers, because the notice is judged from the
            // case of the typed text together with Shift.
            const char* text;
            QString shown;
        } typed[] = {
            {'A', Qt::NoModifier, "A", CAPS_WARNING},
            {'5', Qt::NoModifier, "5", CAPS_WARNING},
            {'a', Qt::NoModifier, "a", QString()},
            {'a', Qt::ShiftModifier, "a", CAPS_WARNING},
            {'A', Qt::ShiftModifier, "A", QString()},
        };
        // The rows build on one another: "5" has no case and says nothing about the key, so it
        // must keep the warning that the "A" before it raised.
        for (const auto& t : typed) {
            // Built by hand so that text and modifier can be paired freely, such as a lower-case
            // "a" with Shift held, which is how typing looks while Caps Lock is on.
            QKeyEvent press(QEvent::KeyPress, t.key, t.modifiers, t.text);
            QApplication::sendEvent(edit, &press);
            QCOMPARE(caps->text(), t.shown);
        }
        QPushButton* ok = Find<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok);
        // The presses above left text in the field. OK follows the field, so clearing it must
        // disable the button.
        QVERIFY(ok->isEnabled());
        edit->clear();
        QVERIFY(!ok->isEnabled());

        // One character over the limit: typing 1025 keeps 1024. Text set in one go, 2000 below, is
        // cut to the same length.
        QTest::keyClicks(edit, QString(1025, 'p'));
        QCOMPARE(edit->text().size(), 1024);
        edit->setText(QString(2000, 'q'));
        QCOMPARE(edit->text().size(), 1024);
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        dialog.reject();
    }

    void refusals()
    {
        // Decryption is not offered, whatever the passphrase.
        {
            AskPassphraseDialog dialog(AskPassphraseDialog::DecryptMode);
            dialog.setModel(model());
            ModalScript script;
            QString text;
            // The passphrase that is valid since changePassphrase, so the refusal cannot be put
            // down to a wrong entry.
            script.then(Answer({NEW_PASSPHRASE}));
            script.then(ModalScript::answerBox("Wallet decryption failed", &text));
            // The refusal leaves the dialog open, so a last step has to cancel it or exec would
            // not return.
            script.then(Answer({}, nullptr, false, true));
            QCOMPARE(dialog.exec(), int(QDialog::Rejected));
            QVERIFY(script.finished());
            QCOMPARE(text, QString("Wallet decryption is not supported."));
            QCOMPARE(model()->getEncryptionStatus(), WalletModel::Locked);
        }
        // An encryption that fails (the wallet is encrypted already) leaves no thread running.
        {
            AskPassphraseDialog dialog(AskPassphraseDialog::EncryptMode);
            dialog.setModel(model());
            ModalScript script;
            QString text;
            // The null first text leaves the old-passphrase field alone, since encryption asks
            // just for the new one twice.
            script.then(Answer({QString(), "third", "third"}));
            script.then(ModalScript::answerBox("Confirm wallet encryption", nullptr, "Yes"));
            script.then(ModalScript::answerBox("Wallet encryption failed", &text));
            // Unlike the refused decryption, a failed encryption closes the dialog as accepted, so
            // no cancelling step follows.
            QCOMPARE(dialog.exec(), int(QDialog::Accepted));
            QVERIFY(script.finished());
            QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join('\n')));
            // The reason reaches the window.
            QCOMPARE(text, QString("Wallet encryption failed: the wallet is encrypted already. Your wallet was not encrypted."));
            QVERIFY(!dialog.encryptionRunning());
            // Encrypting would normally end with the node asked to stop; a failed attempt must not
            // ask for that.
            QVERIFY(!IsShutdownRequested());
        }
        // Without a model OK does nothing and keeps the text.
        AskPassphraseDialog dialog(AskPassphraseDialog::UnlockMode);
        Find<QLineEdit>(dialog, "passEdit1")->setText("kept");
        dialog.accept();
        QCOMPARE(Find<QLineEdit>(dialog, "passEdit1")->text(), QString("kept"));
    }

    // The wrong passphrase's box reads in the window's language, its button too.
    void wrongPassphraseBoxInTheWindowsLanguage_data()
    {
        // Fills the lang and caption columns that the slot below fetches for each row.
        AddOkCaptionRows();
    }

    void wrongPassphraseBoxInTheWindowsLanguage()
    {
        QFETCH(QString, lang);
        QFETCH(QString, caption);
        QString text, shownCaption;
        {
            // Declared before the dialog, so the language is in force while the dialog builds its
            // texts and is given up after the dialog is gone.
            const WindowLanguage language(lang);
            AskPassphraseDialog dialog(AskPassphraseDialog::UnlockMode);
            dialog.setModel(model());
            ModalScript script;
            script.then(Answer({"not the passphrase"}));
            script.then(ModalScript::grabOneButtonBox(&text, &shownCaption, "unlock-wrong-passphrase-" + lang));
            script.then(Answer({}, nullptr, false, true));
            QCOMPARE(dialog.exec(), int(QDialog::Rejected));
            QVERIFY(script.finished());
            QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join('\n')));
        }
        QCOMPARE(shownCaption, caption);
        // Works in both directions: the English row must show exactly this sentence, and a row in
        // another language must show something else.
        QCOMPARE(text == WRONG, lang == "en");
        QCOMPARE(model()->getEncryptionStatus(), WalletModel::Locked);
    }

    void passphrasesStayPrivate()
    {
        // Both wallet passphrases and the wrong one typed in the slots contain this word, so one
        // search covers them.
        QVERIFY(!QApplication::clipboard()->text().contains("passphrase"));
        QSettings settings;
        for (const QString& key : settings.allKeys())
            QVERIFY2(!settings.value(key).toString().contains("passphrase"), qPrintable(key));
        QFile log(node.dataDir() + "/regtest/debug.log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        // An empty log would pass the search below without proving anything.
        QVERIFY(!text.isEmpty());
        // The log is searched for the full passphrases, since the bare word may stand in it for
        // harmless reasons.
        for (const QString& secret : {PASSPHRASE, NEW_PASSPHRASE}) QVERIFY(!text.contains(secret.toUtf8()));
    }
};

VESK_QT_TEST(PassphraseUnlockNodeTests)

#include "passphraseunlock_node_tests.moc"
