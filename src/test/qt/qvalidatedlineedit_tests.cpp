#include <qt/base/guiutil.h>
#include <qt/base/pelorinaddressvalidator.h>
#include <qt/base/qvalidatedlineedit.h>

#include <consensus/chainparams.h>
#include <key/base58.h>
#include <test/qt/focuswindow.h>
#include <test/qt/qttest.h>

#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <string>

namespace {

const QString RED("background:#FF8080");
const char* const MAIN_ADDRESS = "XwnLY9Tf7Zsef8gMGL2fhWA9ZmMjt4KPwg";

QString AddressFor(const std::string& chain, unsigned char fill)
{
    blob160 hash;
    for (unsigned char& b : hash) b = fill;
    CBase58Address address;
    address.SetKeyId(CKeyID(hash), Params(chain));
    return QString::fromStdString(address.ToString());
}

/** The same characters with the last one changed, so only the checksum is wrong. */
QString WithBadChecksum(QString address)
{
    const QChar last = address.at(address.size() - 1);
    address[address.size() - 1] = last == 'x' ? 'y' : 'x';
    return address;
}

/** The edit sits in a row of its own, which hands its focus on to it. */
struct Window : FocusWindow<QWidget> {
    QWidget* row;
    QValidatedLineEdit* edit;

    Window() : row(widget), edit(new QValidatedLineEdit(row))
    {
        QVBoxLayout* rowLayout = new QVBoxLayout(row);
        rowLayout->addWidget(edit);
        GUIUtil::prepareAddressEdit(edit, row);
        edit->show();
    }
    bool ready() { return active(); }
    void enter() { edit->setFocus(Qt::OtherFocusReason); }
};

} // namespace

class QValidatedLineEditTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SelectChainParams("regtest"); }
    void cleanupTestCase() { SelectChainParams("main"); }

    void entryValidator_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("output");
        const int acceptable = QValidator::Acceptable, invalid = QValidator::Invalid;
        QTest::newRow("empty") << "" << int(QValidator::Intermediate) << "";
        QTest::newRow("pasted with blanks") << QString::fromUtf8(" \tXwn LY9\xe2\x80\x8b\n") << acceptable << "XwnLY9";
        QTest::newRow("no-break, thin, BOM, line separator")
            << QString::fromUtf8("a\xc2\xa0" "b\xe2\x80\x89" "c\xef\xbb\xbf" "d\xe2\x80\xa8") << acceptable << "abcd";
        QTest::newRow("only blanks") << QString::fromUtf8(" \xe2\x80\x8b ") << acceptable << "";
        QTest::newRow("zero") << "ab0" << invalid << "ab0";
        QTest::newRow("capital o") << "O" << invalid << "O";
        QTest::newRow("capital i") << "I" << invalid << "I";
        QTest::newRow("small L") << "l" << invalid << "l";
        QTest::newRow("minus") << "a-b" << invalid << "a-b";
        QTest::newRow("non-Latin letter") << QString::fromUtf8("\xc3\xa9") << invalid << QString::fromUtf8("\xc3\xa9");
        QTest::newRow("full alphabet")
            << "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz" << acceptable
            << "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
    }
    void entryValidator()
    {
        QFETCH(QString, input);
        QFETCH(int, state);
        QFETCH(QString, output);
        PelorinAddressEntryValidator validator(nullptr);
        int pos = 0;
        QCOMPARE(int(validator.validate(input, pos)), state);
        QCOMPARE(input, output);
    }

    void checkValidator_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("regtest") << AddressFor("regtest", 7) << true;
        QTest::newRow("main network") << QString(MAIN_ADDRESS) << false;
        QTest::newRow("bad checksum") << WithBadChecksum(AddressFor("regtest", 7)) << false;
        QTest::newRow("empty") << "" << false;
    }
    void checkValidator()
    {
        QFETCH(QString, address);
        QFETCH(bool, accepted);
        PelorinAddressCheckValidator validator(nullptr);
        int pos = 0;
        QCOMPARE(validator.validate(address, pos), accepted ? QValidator::Acceptable : QValidator::Invalid);
    }

    void preparedEdit()
    {
        Window w;
        QVERIFY(w.ready());
        QCOMPARE(w.row->focusProxy(), static_cast<QWidget*>(w.edit));
        // The example in the placeholder is an address of the selected network.
        const QString placeholder = w.edit->placeholderText();
        QVERIFY(placeholder.startsWith("Enter a Vesk address (e.g. "));
        QString example = placeholder.mid(27);
        example.chop(1);
        PelorinAddressCheckValidator check(nullptr);
        int pos = 0;
        QCOMPARE(check.validate(example, pos), QValidator::Acceptable);

        w.enter();
        QTest::keyClicks(w.edit, "X0OIl-w ");
        QCOMPARE(w.edit->text(), "Xw");
    }

    void redOnLeaving()
    {
        Window w;
        QVERIFY(w.ready());
        QSignalSpy spy(w.edit, &QValidatedLineEdit::validationDidChange);
        const QString good = AddressFor("regtest", 9);
        const QString bad = WithBadChecksum(good);

        w.enter();
        QTest::keyClicks(w.edit, bad);
        QCOMPARE(w.edit->styleSheet(), "");
        w.leave();
        QCOMPARE(w.edit->styleSheet(), RED);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).value<QValidatedLineEdit*>(), w.edit);
        QVERIFY(!w.edit->isValid());

        w.enter();
        QCOMPARE(w.edit->styleSheet(), "");
        w.leave();
        QCOMPARE(w.edit->styleSheet(), RED);
        // Typing clears the red at once, before the field is left.
        w.enter();
        w.edit->setValid(false);
        QTest::keyClick(w.edit, Qt::Key_Backspace);
        QCOMPARE(w.edit->styleSheet(), "");

        w.edit->setText(good);
        w.leave();
        QCOMPARE(w.edit->styleSheet(), "");
        QVERIFY(w.edit->isValid());

        // A main-network address is well formed but not ours.
        w.enter();
        w.edit->setText(MAIN_ADDRESS);
        w.leave();
        QCOMPARE(w.edit->styleSheet(), RED);

        w.enter();
        w.edit->clear();
        w.leave();
        QCOMPARE(w.edit->styleSheet(), "");
        QCOMPARE(spy.count(), 5);
    }

    void disabledLooksValid()
    {
        Window w;
        QVERIFY(w.ready());
        w.enter();
        w.edit->setText(WithBadChecksum(AddressFor("regtest", 3)));
        w.leave();
        QCOMPARE(w.edit->styleSheet(), RED);
        w.edit->setEnabled(false);
        QCOMPARE(w.edit->styleSheet(), "");
        QVERIFY(!w.edit->isEnabled());
        // Judged by what it holds, not by its look.
        QVERIFY(!w.edit->isValid());
        w.edit->setEnabled(true);
        QCOMPARE(w.edit->styleSheet(), RED);
    }

    void withoutCheckingValidator()
    {
        QValidatedLineEdit edit(nullptr);
        QVERIFY(edit.isValid());
        edit.setValid(false);
        QVERIFY(!edit.isValid());
        QCOMPARE(edit.styleSheet(), RED);
        edit.clear();
        QVERIFY(edit.isValid());
        QCOMPARE(edit.styleSheet(), "");
    }
};

VESK_QT_TEST(QValidatedLineEditTests)

#include "qvalidatedlineedit_tests.moc"
