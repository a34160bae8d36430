/*
 * Opens the sign and verify window from the main window's menu action, fills in its two pages and
 * compares the status texts and signatures with the node's signmessage and verifymessage commands.
 * One dialog serves all tests and is held by a guarded pointer, because it deletes itself when
 * closed. The tests run in the order declared, and that matters: the last one encrypts the wallet
 * and closes the dialog, after which signing without a passphrase is no longer possible.
 */
#include <qt/wallet/askpassphrasedialog.h>
#include <qt/shell/pelorinwindow.h>
#include <qt/base/qvalidatedlineedit.h>
#include <qt/wallet/signverifymessagedialog.h>
#include <qt/shell/walletframe.h>
#include <qt/models/walletmodel.h>

#include <test/qt/guitestnode.h>
#include <test/qt/walletdialogs.h>
#include <test/qt/qttest.h>
#include <test/qt/walletwindowfixture.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include <algorithm>

namespace {

const QString PASSPHRASE = "signing passphrase";
const QString NOT_A_KEY = "The entered address does not refer to a key. Please check the address and try again.";
const QString NO_MATCH = "The signature did not match the message digest. Please check the signature and try again.";



} // namespace

/** The sign and verify window opened from the main window, checked against the node's own commands. */
class SignVerifyNodeTests : public QObject
{
    Q_OBJECT

    GuiTestNode node;
    WalletWindowFixture fixture;
    // Becomes null by itself when the dialog is destroyed, which the tests use to prove that
    // closing it really deletes it.
    QPointer<SignVerifyMessageDialog> dialog;
    QString address;

    QString cli(const QStringList& args) { return CliOrWarn(node, args); }

    // The status is read as soon as the click returns, so signing, including a passphrase prompt,
    // has to be over by then. A test that expects a prompt must prepare its answer before calling
    // this, and the dialog must still exist afterwards.
    QString sign(const QString& addr, const QString& message)
    {
        Find<QTabWidget>(*dialog, "tabWidget")->setCurrentIndex(0);
        Find<QLineEdit>(*dialog, "addressIn_SM")->setText(addr);
        Find<QPlainTextEdit>(*dialog, "messageIn_SM")->setPlainText(message);
        QTest::mouseClick(Find<QPushButton>(*dialog, "signMessageButton_SM"), Qt::LeftButton);
        return Find<QLabel>(*dialog, "statusLabel_SM")->text();
    }

    QString verify(const QString& addr, const QString& message, const QString& signature)
    {
        Find<QTabWidget>(*dialog, "tabWidget")->setCurrentIndex(1);
        Find<QLineEdit>(*dialog, "addressIn_VM")->setText(addr);
        Find<QPlainTextEdit>(*dialog, "messageIn_VM")->setPlainText(message);
        Find<QLineEdit>(*dialog, "signatureIn_VM")->setText(signature);
        QTest::mouseClick(Find<QPushButton>(*dialog, "verifyMessageButton_VM"), Qt::LeftButton);
        return Find<QLabel>(*dialog, "statusLabel_VM")->text();
    }

    // Empty after a refused or cancelled signing, so a signature found here belongs to the last
    // successful one.
    QString signature() const { return Find<QLineEdit>(*dialog, "signatureOut_SM")->text(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(node.start(), node.error().c_str());
        QVERIFY(ShowWalletWindow(fixture));
        address = cli({"getnewaddress"});
        QVERIFY(!address.isEmpty());

        ActionOf(*fixture.window, "Sign &message...")->trigger();
        // The menu action hands back no pointer, so the dialog is searched for among the top-level
        // windows.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<SignVerifyMessageDialog*>(w)) dialog = found;
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(Find<QTabWidget>(*dialog, "tabWidget")->currentIndex(), 0);
        // Both the guarded pointer and the clean-up rely on closing being enough to delete the
        // dialog.
        QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
    }

    void cleanupTestCase()
    {
        // The last test may already have closed the dialog. Where it is still open, closing only
        // schedules the deletion, and sending the deferred deletes carries it out before the
        // fixture is taken down.
        if (dialog) dialog->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!dialog);
        fixture.tearDown(node);
    }

    void signAndVerify()
    {
        QCOMPARE(sign(address, "hello"), QString("<nobr>Message signed.</nobr>"));
        QCOMPARE(Find<QLabel>(*dialog, "statusLabel_SM")->styleSheet(), QString("QLabel { color: green; }"));
        const QString signed_ = signature();
        // Equal text, not just a valid signature, is expected: the same key and message must give
        // the same signature in the window and in the node.
        QCOMPARE(signed_, cli({"signmessage", address, "hello"}));
        QCOMPARE(cli({"verifymessage", address, signed_, "hello"}), QString("true"));

        QCOMPARE(verify(address, "hello", signed_), QString("<nobr>Message verified.</nobr>"));
        QCOMPARE(Find<QLabel>(*dialog, "statusLabel_VM")->styleSheet(), QString("QLabel { color: green; }"));
        // Another message recovers another key.
        QCOMPARE(verify(address, "hellp", signed_), QString("<nobr>Message verification failed.</nobr>"));
        QCOMPARE(Find<QLabel>(*dialog, "statusLabel_VM")->styleSheet(), QString("QLabel { color: red; }"));
        // One character changed in the signature's point: about every second such point is on no
        // curve point, so no key is recovered; none of them verifies.
        int mismatches = 0;
        // The signature is 65 bytes in base64: a header byte, then two numbers of 32 bytes. Each
        // character holds 6 bits, so character 2 starts at bit 12 and character 43 ends at bit
        // 263, which keeps the changes inside bytes 1 to 32, the first number. Character 1 would
        // still touch the header.
        for (int i = 2; i < 44; ++i) {
            QString changed = signed_;
            // Swapping to B, or to C where B already stands, makes sure that the character changes
            // and stays valid base64.
            changed[i] = changed[i] == 'B' ? 'C' : 'B';
            const QString status = verify(address, "hello", changed);
            QVERIFY2(status == NO_MATCH || status == "<nobr>Message verification failed.</nobr>", qPrintable(status));
            // The signature field is checked for its red style only where no key was recovered.
            // The other outcome, a recovered key that is not the address's, needs no further check
            // here.
            if (status != NO_MATCH) continue;
            ++mismatches;
            QVERIFY(!Find<QValidatedLineEdit>(*dialog, "signatureIn_VM")->styleSheet().isEmpty());
        }
        // With 42 changed signatures and about half of them off the curve, at least one must have
        // taken the path that the loop checks.
        QVERIFY(mismatches > 0);
        // Five characters are no complete base64 text, which comes in groups of four, so decoding
        // fails before any key is looked for.
        QCOMPARE(verify(address, "hello", "abcde"),
                 QString("The signature could not be decoded. Please check the signature and try again."));
        // The node's signature of the empty message verifies here.
        QCOMPARE(verify(address, "", cli({"signmessage", address, ""})), QString("<nobr>Message verified.</nobr>"));

        // Clicking into the signature selects it and clears the status.
        Find<QTabWidget>(*dialog, "tabWidget")->setCurrentIndex(0);
        // The verify page has its own fields, so the signature made at the start of the test is
        // still in place.
        auto* out = Find<QLineEdit>(*dialog, "signatureOut_SM");
        QVERIFY(out->isReadOnly());
        QTest::mouseClick(out, Qt::LeftButton);
        QCOMPARE(out->selectedText(), signed_);
        QCOMPARE(Find<QLabel>(*dialog, "statusLabel_SM")->text(), QString());
    }

    // A placeholder reads as a hint on both pages: drawn clearly lighter than typed text.
    void placeholdersLighterThanTypedText_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("field");
        QTest::newRow("message to sign") << 0 << "messageIn_SM";
        QTest::newRow("signature") << 0 << "signatureOut_SM";
        QTest::newRow("message to verify") << 1 << "messageIn_VM";
        QTest::newRow("signature to verify") << 1 << "signatureIn_VM";
    }
    void placeholdersLighterThanTypedText()
    {
        QFETCH(int, tab);
        QFETCH(QString, field);
        Find<QTabWidget>(*dialog, "tabWidget")->setCurrentIndex(tab);
        QWidget* edit = Find<QWidget>(*dialog, qPrintable(field));
        auto* line = qobject_cast<QLineEdit*>(edit);
        auto* text = qobject_cast<QPlainTextEdit*>(edit);
        // The data rows mix one-line and multi-line fields. Exactly one of the casts succeeds, and
        // the rest of the test branches on it.
        QVERIFY(line || text);
        const QString hint = line ? line->placeholderText() : text->placeholderText();
        QVERIFY(!hint.isEmpty());
        // The field's inside, without its frame.
        QWidget* inside = text ? text->viewport() : edit;
        // Returns the lowest grey value in the field, from 0 for black to 255 for white. Events
        // are processed first so that the picture shows the latest text, and two pixels at each
        // edge are left out. The measure assumes dark text on a light ground.
        const auto darkest = [inside] {
            QCoreApplication::processEvents();
            const QImage image = inside->grab().toImage();
            int found = 255;
            for (int y = 2; y < image.height() - 2; ++y)
                for (int x = 2; x < image.width() - 2; ++x) found = std::min(found, qGray(image.pixel(x, y)));
            return found;
        };
        if (line) line->clear(); else text->clear();
        const int hinted = darkest();
        // The hint's own words are set as real text, so both pictures show the same letters and
        // differ in colour alone. This also works for the read-only signature field, since
        // read-only stops the user's edits and not setText.
        if (line) line->setText(hint); else text->setPlainText(hint);
        const int typed = darkest();
        if (line) line->clear(); else text->clear();
        // For example, a hint at 150 against text at 0 differs by 150 and passes, while a hint
        // drawn in the text colour differs by 0 and fails.
        QVERIFY2(hinted - typed >= 60, qPrintable(QString("placeholder grey %1, typed text grey %2").arg(hinted).arg(typed)));
    }

    void scriptAddressIsNoKey()
    {
        const QJsonObject validated = QJsonDocument::fromJson(cli({"validateaddress", address}).toUtf8()).object();
        const QString pubkey = validated["pubkey"].toString();
        QVERIFY(!pubkey.isEmpty());
        // A multisig of one key out of one gives a valid address that stands for a script. It is
        // well formed but names no single key, so the answer must differ from that for a malformed
        // address.
        const QJsonObject multisig =
            QJsonDocument::fromJson(cli({"createmultisig", "1", "[\"" + pubkey + "\"]"}).toUtf8()).object();
        const QString script = multisig["address"].toString();
        QVERIFY(!script.isEmpty());
        QCOMPARE(sign(script, "hello"), NOT_A_KEY);
        QVERIFY(!Find<QValidatedLineEdit>(*dialog, "addressIn_SM")->styleSheet().isEmpty());
        QCOMPARE(signature(), QString());
        // The address is judged before the signature: "AAAA" decodes to only three bytes, yet the
        // message is about the key.
        QCOMPARE(verify(script, "hello", "AAAA"), NOT_A_KEY);
        QVERIFY(!Find<QValidatedLineEdit>(*dialog, "addressIn_VM")->styleSheet().isEmpty());
        QCOMPARE(sign("yNotAnAddress", "hello"),
                 QString("The entered address is invalid. Please check the address and try again."));
    }

    void lockedWallet()
    {
        // Encryption cannot be undone within this fixture, so this test has to stay behind those
        // that sign without a prompt. The wallet is locked as soon as it is encrypted.
        QVERIFY(fixture.walletModel->setWalletEncrypted(true, SecureString(PASSPHRASE.toStdString())));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(fixture.walletModel->getEncryptionStatus(), WalletModel::Locked);

        {
            // The answer is prepared before sign(), because the click does not return until the
            // passphrase prompt is closed.
            ModalScript cancel;
            cancel.then([](QWidget* modal) {
                auto* ask = qobject_cast<AskPassphraseDialog*>(modal);
                if (!ask) return false;
                PressDialogButton(ask, QDialogButtonBox::Cancel);
                return true;
            });
            QCOMPARE(sign(address, "hello"), QString("Wallet unlock was cancelled."));
            QVERIFY(cancel.finished());
            QCOMPARE(signature(), QString());
        }

        {
            ModalScript unlock;
            QString title;
            unlock.then([&](QWidget* modal) {
                auto* ask = qobject_cast<AskPassphraseDialog*>(modal);
                if (!ask) return false;
                title = ask->windowTitle();
                Find<QLineEdit>(*ask, "passEdit1")->setText(PASSPHRASE);
                PressDialogButton(ask);
                return true;
            });
            QCOMPARE(sign(address, "hello"), QString("<nobr>Message signed.</nobr>"));
            QVERIFY(unlock.finished());
            QVERIFY2(unlock.unexpected.isEmpty(), qPrintable(unlock.unexpected.join('\n')));
            QCOMPARE(title, QString("Unlock wallet"));
            // The node takes the signature made with the unlocked key.
            QCOMPARE(cli({"verifymessage", address, signature(), "hello"}), QString("true"));
            // Locked again once signed.
            QCOMPARE(fixture.walletModel->getEncryptionStatus(), WalletModel::Locked);
        }

        // A fixed size and an exposed window give a complete picture of comparable dimensions.
        dialog->resize(700, 420);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        const QString dir = QCoreApplication::applicationDirPath() + "/../gui-screens";
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(dialog->grab().save(dir + "/sign-verify.png"));

        // The window closed while the passphrase is asked for: the handler ends without it.
        ModalScript closeFirst;
        closeFirst.then([&](QWidget* modal) {
            auto* ask = qobject_cast<AskPassphraseDialog*>(modal);
            if (!ask) return false;
            // Closing alone would leave the dialog alive until later. Sending the deferred deletes
            // destroys it here, while its own click handler is still waiting for the prompt. The
            // prompt is pressed after that, so it must not be a child of the dialog, or it would
            // be gone too.
            dialog->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            PressDialogButton(ask, QDialogButtonBox::Cancel);
            return true;
        });
        // The fields are driven directly here, because sign() reads the status label at its end
        // and the dialog no longer exists by then.
        Find<QLineEdit>(*dialog, "addressIn_SM")->setText(address);
        QTest::mouseClick(Find<QPushButton>(*dialog, "signMessageButton_SM"), Qt::LeftButton);
        QVERIFY(closeFirst.finished());
        QVERIFY(!dialog);
        QCOMPARE(fixture.walletModel->getEncryptionStatus(), WalletModel::Locked);
    }
};

VESK_QT_TEST(SignVerifyNodeTests)

#include "signverify_node_tests.moc"
