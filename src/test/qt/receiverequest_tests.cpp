/*
 * Checks the window of a single payment request without a node or a wallet: the text it shows, the
 * code it draws and the image it saves. Requests are built by hand around one fixed address, given
 * to the dialog, and the result is compared with the URI that GUIUtil builds for the same request.
 * Saved images are read back by an external reader, so the code is tested by what a scanner would
 * see. The chain must be selected before the address is made, which initTestCase takes care of.
 */
#include <qt/shell/guiresources.h>
#include <qt/base/guiutil.h>
#include <qt/base/optionsmodel.h>
#include <qt/base/pelorinunits.h>
#include <qt/payment/receiverequestdialog.h>
#include <qt/payment/sendcoinsrecipient.h>

#include <consensus/chainparams.h>
#include <key/base58.h>
#include <key/pubkey.h>

#include <test/qt/qttest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Filled by initTestCase and not at program start, because the text of an address depends on the
// selected chain. CoinRequest reads it, so no request may be built earlier.
QString ADDRESS;

/** A regtest key address; the window takes it as text. */
QString KeyAddress()
{
    // Twenty equal bytes instead of a real key's hash, so the address is the same on each run.
    CKeyID id;
    std::memset(id.begin(), 7, id.size());
    return QString::fromStdString(CBase58Address(CTxDestination(id)).ToString());
}

// Sets just the fields of a coin request; tests that need an asset add its fields to the result.
SendCoinsRecipient CoinRequest(CAmount amount, const QString& label, const QString& message, bool zaplock)
{
    SendCoinsRecipient r;
    r.address = ADDRESS;
    r.amount = amount;
    r.label = label;
    r.message = message;
    r.fUseZaplock = zaplock;
    return r;
}

/** The URI the code of an image holds, as the reader prints it; null when it read none. */
QString DecodeCode(const QString& file)
{
    // Needs zbarimg on the search path. A missing program, a timeout after a minute and an
    // unreadable image all end in the null string, which then fails the comparison with the URI.
    QProcess zbar;
    zbar.start("zbarimg", {"--raw", "-q", file});
    if (!zbar.waitForFinished(60000) || zbar.exitCode() != 0) return QString();
    QString out = QString::fromUtf8(zbar.readAllStandardOutput());
    // The reader ends its output with a line break that is not part of the code. Just one is taken
    // off, so that any further difference still shows.
    if (out.endsWith('\n')) out.chop(1);
    return out;
}

} // namespace

/** The window of one payment request: its summary, its code and the code's exported image. */
class ReceiveRequestDialogTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<OptionsModel> options;

    QString summary(const ReceiveRequestDialog& dialog) const
    {
        return Find<QTextEdit>(dialog, "outUri")->toPlainText();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Comes first, as KeyAddress encodes for the selected chain.
        SelectChainParams("regtest");
        ADDRESS = KeyAddress();
        RegisterGuiResources();
        options = std::make_unique<OptionsModel>();
    }

    void cleanupTestCase() { options.reset(); }

    void codeImageHasAFourModuleBorder()
    {
        // A checkerboard with one bit above the lowest set everywhere: only the lowest bit counts.
        std::vector<unsigned char> modules(25 * 25);
        // Module (0,0) holds 1 | 2 = 3 and is dark, module (1,0) holds 0 | 2 = 2 and is light.
        // Code that tested for non-zero would paint them all dark.
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 25; ++x) modules[y * 25 + x] = ((x + y) % 2 == 0 ? 1 : 0) | 2;
        const QImage image = QrModulesImage(25, modules.data());
        // 25 modules and four light ones on either side: 25 + 2 * 4 = 33, at one pixel a module.
        QCOMPARE(image.size(), QSize(33, 33));
        for (int y = 0; y < 33; ++y) {
            for (int x = 0; x < 33; ++x) {
                const bool inside = x >= 4 && x < 29 && y >= 4 && y < 29;
                // The border is taken off before the parity is formed: pixel (4,4) is module (0,0)
                // and dark, pixel (5,4) is module (1,0) and light.
                const bool dark = inside && (x - 4 + y - 4) % 2 == 0;
                // The mask drops the alpha byte, so only the colour is compared.
                QCOMPARE(image.pixel(x, y) & 0xffffff, dark ? 0x000000u : 0xffffffu);
            }
        }
    }

    void summaryRows()
    {
        // One dialog is given three requests in turn, so a row left over from the request before
        // would show.
        ReceiveRequestDialog dialog;
        dialog.setModel(options.get());
        // The tags in the message must come out as typed. Taken for markup, they would be missing
        // from the plain text.
        dialog.setInfo(CoinRequest(150000000, QString::fromUtf8("Caf\xc3\xa9"), "for <b>lunch</b>", true));
        QCOMPARE(dialog.windowTitle(), QString::fromUtf8("Request payment to Caf\xc3\xa9"));
        const QString uri = GUIUtil::buildPaymentUri(CoinRequest(150000000, QString::fromUtf8("Caf\xc3\xa9"),
                                                                 "for <b>lunch</b>", true));
        QCOMPARE(summary(dialog), QString::fromUtf8("Payment information\nURI: ") + uri + "\nAddress: " + ADDRESS +
                                      "\nAmount: 1.50000000 " + PelorinUnits::name(PelorinUnits::VESK) +
                                      QString::fromUtf8("\nLabel: Caf\xc3\xa9\nMessage: for <b>lunch</b>\nZaplock: Yes\n"));
        auto* code = Find<QRImageWidget>(dialog, "lblQRCode");
        QCOMPARE(code->pixmap(Qt::ReturnByValue).size(), QSize(300, 300));
        QVERIFY(Find<QPushButton>(dialog, "btnSaveAs")->isEnabled());

        // No label: the address names the window; no amount, label or message row; Zaplock off says No.
        dialog.setInfo(CoinRequest(0, QString(), QString(), false));
        QCOMPARE(dialog.windowTitle(), "Request payment to " + ADDRESS);
        QCOMPARE(summary(dialog), "Payment information\nURI: vesk:" + ADDRESS + "\nAddress: " + ADDRESS +
                                      "\nZaplock: No\n");

        // Four decimals turn 123456 into 12.3456, followed by the asset's own unit. Zaplock is set
        // here on purpose: an asset's summary has no such row even then.
        SendCoinsRecipient asset = CoinRequest(123456, "a", QString(), true);
        asset.isAsset = true;
        asset.assetDecimals = 4;
        asset.assetUnit = "bar";
        asset.assetName = "Goldbar";
        dialog.setInfo(asset);
        QCOMPARE(summary(dialog), "Payment information\nURI: " + GUIUtil::buildPaymentUri(asset) + "\nAddress: " +
                                      ADDRESS + "\nAmount: 12.3456 bar\nLabel: a\n");
    }

    void savedCodeReadsAsTheUri()
    {
        // Removes itself with its files when the test ends, also after a failed check.
        QTemporaryDir dir(QDir::tempPath() + "/vesk_gui98_XXXXXX");
        QVERIFY(dir.isValid());
        SendCoinsRecipient asset = CoinRequest(500, QString::fromUtf8("\xe9\x87\x91\xe6\xa2\x9d"), "x", false);
        asset.isAsset = true;
        asset.assetDecimals = 4;
        asset.assetUnit = "bar";
        asset.assetName = "Goldbar";
        // Filled up to exactly the longest URI that still gets a code.
        SendCoinsRecipient longest = CoinRequest(0, QString(), QString(), false);
        longest.message = "m";
        // The message starts as "m" so that the measured URI already has the parameter's name and
        // separator. Each further "a" needs no escaping and adds exactly one character: from 60
        // characters, 590 more would give 650.
        longest.message += QString(650 - GUIUtil::buildPaymentUri(longest).size(), 'a');
        QCOMPARE(GUIUtil::buildPaymentUri(longest).size(), 650);
        // Covers the bare address, the characters that have a meaning of their own in a URI, text
        // of several bytes per character, an asset, and the greatest length.
        const struct {
            const char* name;
            SendCoinsRecipient request;
        } cases[] = {
            {"bare", CoinRequest(0, QString(), QString(), false)},
            {"amount", CoinRequest(150000000, QString::fromUtf8("Caf\xc3\xa9"), "a message", true)},
            {"escapes", CoinRequest(1, "a&b=c#d%e+f", "1+1=2 & 50%", false)},
            {"ideographs", CoinRequest(0, QString::fromUtf8("\xe4\xb8\x80\xe4\xb8\x81\xe4\xb8\x82"),
                                       QString::fromUtf8("\xe4\xbd\xa0\xe5\xa5\xbd\xe3\x80\x82"), true)},
            {"asset", asset},
            {"longest", longest},
        };
        for (const auto& c : cases) {
            ReceiveRequestDialog dialog;
            dialog.setModel(options.get());
            dialog.setInfo(c.request);
            auto* code = Find<QRImageWidget>(dialog, "lblQRCode");
            const QString file = dir.filePath(QString(c.name) + ".png");
            // Takes the place of the file dialog, which would otherwise wait for a user.
            code->askFileName = [&](QWidget*) { return file; };
            QVERIFY2(Find<QPushButton>(dialog, "btnSaveAs")->isEnabled(), c.name);
            QTest::mouseClick(Find<QPushButton>(dialog, "btnSaveAs"), Qt::LeftButton);
            const QImage saved(file, "PNG");
            // The saved image has a size of its own, 256 pixels square, while the one on screen
            // has 300.
            QCOMPARE(saved.size(), QSize(256, 256));
            QCOMPARE(DecodeCode(file), GUIUtil::buildPaymentUri(c.request));
        }

        // An empty answer of the save dialog saves nothing.
        ReceiveRequestDialog dialog;
        dialog.setModel(options.get());
        dialog.setInfo(cases[0].request);
        Find<QRImageWidget>(dialog, "lblQRCode")->askFileName = [](QWidget*) { return QString(); };
        QTest::mouseClick(Find<QPushButton>(dialog, "btnSaveAs"), Qt::LeftButton);
        // One file for each case and none more, so the empty name has created nothing.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), int(std::size(cases)));

        const QString shot = QCoreApplication::applicationDirPath() + "/../gui-screens";
        QVERIFY(QDir().mkpath(shot));
        dialog.setInfo(cases[1].request);
        dialog.resize(487, 597);
        dialog.show();
        // The picture is taken only once the window is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.grab().save(shot + "/request-qr.png"));
    }

    void tooLongUriGetsNoCode()
    {
        SendCoinsRecipient request = CoinRequest(0, QString(), QString(), false);
        request.message = "m";
        // One character more than the longest case above, which still gets its code, so the two
        // tests pin the limit from both sides.
        request.message += QString(651 - GUIUtil::buildPaymentUri(request).size(), 'a');
        QCOMPARE(GUIUtil::buildPaymentUri(request).size(), 651);
        ReceiveRequestDialog dialog;
        dialog.setModel(options.get());
        dialog.setInfo(request);
        auto* code = Find<QRImageWidget>(dialog, "lblQRCode");
        QCOMPARE(code->text(), QString("Resulting URI too long, try to reduce the text for label / message."));
        QVERIFY(code->pixmap(Qt::ReturnByValue).isNull());
        QVERIFY(!Find<QPushButton>(dialog, "btnSaveAs")->isEnabled());
        QVERIFY(code->exportImage().isNull());
        bool asked = false;
        code->askFileName = [&](QWidget*) {
            asked = true;
            return QString();
        };
        // Called directly, since the disabled button would not pass a click on. Without a code it
        // must return before it asks for a file name.
        code->saveImage();
        QVERIFY(!asked);
    }
};

// As the class is defined in this source file, its moc code is included after it.
VESK_QT_TEST(ReceiveRequestDialogTests)

#include "receiverequest_tests.moc"
