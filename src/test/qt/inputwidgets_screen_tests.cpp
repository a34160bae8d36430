/*
 * Builds one window holding the shared input widgets, brings some of them into their invalid
 * state, checks by pixel colour which ones turned red, and saves a picture of the window. The
 * order matters: the window has to be active before focus is moved, because leaving a field is
 * what triggers the address check. The picture is written only if all colour checks passed, since
 * a failed QVERIFY ends the test.
 */
#include <qt/base/customslider.h>
#include <qt/shell/guiresources.h>
#include <qt/base/guiutil.h>
#include <qt/base/lockedmonthfield.h>
#include <qt/base/pelorinamountfield.h>
#include <qt/base/pelorinunits.h>
#include <qt/base/qvalidatedlineedit.h>
#include <qt/base/qvaluecombobox.h>

#include <consensus/chainparams.h>
#include <key/base58.h>
#include <test/qt/qttest.h>

#include <QApplication>
#include <QDir>
#include <QFormLayout>
#include <QImage>
#include <QSpinBox>
#include <QtTest>

namespace {

// Renders the widget with its children and reports whether at least one pixel has exactly the
// invalid colour. Blended edge pixels do not count, so a widget has to paint a plain area or line
// in it.
bool ShowsInvalidRed(QWidget* widget)
{
    const QImage image = widget->grab().toImage();
    const QRgb red = qRgb(0xFF, 0x80, 0x80);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The mask drops the alpha byte, so only red, green and blue are compared.
            if ((image.pixel(x, y) & 0xFFFFFF) == (red & 0xFFFFFF)) return true;
        }
    }
    return false;
}

} // namespace

// Every shared input widget in one window, each kind that can be invalid also in its red state.
class InputWidgetsScreenTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Comes before any address is built, so that making and checking the addresses use the
        // same network. The selection is global and outlasts this class, hence the switch in
        // cleanupTestCase().
        SelectChainParams("regtest");
        RegisterGuiResources();
    }
    void cleanupTestCase() { SelectChainParams("main"); }

    void screenshot()
    {
        // The window is on the stack and owns what is created with new below, so an early return
        // from a failed check frees it all.
        QWidget window;
        window.setWindowTitle("Input widgets");
        QFormLayout* form = new QFormLayout(&window);

        PelorinAmountField* amount = new PelorinAmountField(&window);
        amount->setValue(123456700000000);
        form->addRow("Amount", amount);
        PelorinAmountField* amountBad = new PelorinAmountField(&window);
        form->addRow("Amount, empty and checked", amountBad);
        PelorinAmountField* asset = new PelorinAmountField(&window);
        asset->setAssetMode("GOLD", true, 4);
        asset->setValue(123455000);
        form->addRow("Asset amount", asset);

        LockedMonthField* months = new LockedMonthField(&window);
        form->addRow("Locked months", months);
        LockedMonthField* monthsBad = new LockedMonthField(&window);
        form->addRow("Locked months, refused", monthsBad);

        blob160 hash;
        // A fixed hash gives the same address, and so the same picture, on each run.
        for (unsigned char& b : hash) b = 0x42;
        CBase58Address good;
        good.SetKeyId(CKeyID(hash));
        // This widget is the edit's parent only until addRow(), which moves the edit into the
        // window.
        QWidget* addressRow = new QWidget(&window);
        QValidatedLineEdit* address = new QValidatedLineEdit(addressRow);
        GUIUtil::prepareAddressEdit(address, addressRow);
        address->setText(QString::fromStdString(good.ToString()));
        address->setMinimumWidth(660);
        form->addRow("Address", address);
        QWidget* badRow = new QWidget(&window);
        QValidatedLineEdit* addressBad = new QValidatedLineEdit(badRow);
        GUIUtil::prepareAddressEdit(addressBad, badRow);
        QString bad = QString::fromStdString(good.ToString());
        // Picks a last character that surely differs: an 'x' becomes 'y', anything else becomes
        // 'x'. Both belong to the base58 alphabet, so the text fails on its checksum and not on a
        // forbidden character.
        bad[bad.size() - 1] = bad.at(bad.size() - 1) == 'x' ? 'y' : 'x';
        addressBad->setText(bad);
        form->addRow("Address, wrong checksum", addressBad);
        QWidget* emptyRow = new QWidget(&window);
        QValidatedLineEdit* addressEmpty = new QValidatedLineEdit(emptyRow);
        GUIUtil::prepareAddressEdit(addressEmpty, emptyRow);
        form->addRow("Address, empty", addressEmpty);

        QValueComboBox* units = new QValueComboBox(&window);
        // setModel() does not take ownership; the combo box deletes the model because it is its
        // parent.
        units->setModel(new PelorinUnits(units));
        units->setValue(int(PelorinUnits::mVESK));
        form->addRow("Unit", units);
        CustomSlider* slider = new CustomSlider(&window);
        slider->setRangeAndValue(1, 100, 57);
        // Below the handle, as the pages place it.
        slider->placeLabel(10);
        form->addRow("Share", slider);

        window.show();
        // In an inactive window setFocus() only notes the wish and sends no focus events, so the
        // address check would not run.
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));

        // The red states come the way the pages bring them about.
        QVERIFY(!amountBad->validate());
        monthsBad->setValid(false);
        // Focus goes to the wrong address and then on to the empty one. Leaving the first field
        // makes it red, while the empty field keeps the focus.
        addressBad->setFocus();
        addressEmpty->setFocus();
        QApplication::processEvents();

        QVERIFY(ShowsInvalidRed(amountBad));
        QVERIFY(ShowsInvalidRed(monthsBad));
        QVERIFY(ShowsInvalidRed(addressBad));
        QVERIFY(!ShowsInvalidRed(amount));
        QVERIFY(!ShowsInvalidRed(asset));
        QVERIFY(!ShowsInvalidRed(months));
        QVERIFY(!ShowsInvalidRed(address));
        QVERIFY(!ShowsInvalidRed(addressEmpty));

        const QString dir = QCoreApplication::applicationDirPath() + "/../gui-screens";
        // mkpath() also succeeds when the directory is already there, so repeated runs just
        // replace the picture.
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(window.grab().save(dir + "/input-widgets.png"));
    }
};

VESK_QT_TEST(InputWidgetsScreenTests)

#include "inputwidgets_screen_tests.moc"
