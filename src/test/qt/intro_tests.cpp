/*
 * Tests the data directory chooser: its space estimate, its path messages, and when
 * Intro::pickDataDirectory() shows it. That call blocks while the dialog is open, so a test first
 * arms a timer through onIntro(), and the timer acts as the user from inside the dialog's event
 * loop. The results are then read from the settings, the -datadir option and the disk. Settings
 * and command line are reset before each test, whereas the temporary directory is shared by all of
 * them.
 */
#include <qt/shell/guiresources.h>
#include <qt/shell/intro.h>
#include <qt/shell/networkstyle.h>
#include <util/args.h>
#include <util/datadir.h>

#include <test/qt/qttest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// On the indicator: the button's middle may lie right of its text, where a click does nothing.
void clickRadio(QWidget* dialog, const char* name)
{
    // The lookup goes by object name and the result is used unchecked, so a renamed widget crashes
    // the test here. The same holds for okButton().
    auto* radio = dialog->findChild<QRadioButton*>(name);
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
}

QPushButton* okButton(QWidget* intro)
{
    return intro->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok);
}

// Acts on the chooser once it is shown; records that it was.
void onIntro(bool* shown, std::function<void(Intro*)> act)
{
    // A zero timer fires only when an event loop runs. It has to be armed before the call that
    // opens the dialog, which does not return until the dialog is closed.
    QTimer::singleShot(0, [shown, act] {
        auto* intro = qobject_cast<Intro*>(QApplication::activeModalWidget());
        if (!intro) return; // not shown: the call has returned without a dialog
        *shown = true;
        act(intro);
    });
}

} // namespace

class IntroTests : public QObject
{
    Q_OBJECT

    QString m_appName;
    // Removed from disk together with this object, not between tests, so what one test creates
    // there is still present in the next.
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        RegisterGuiResources();
        // Saved before the network style is made and put back in cleanupTestCase(). A QSettings
        // without arguments picks its store by the application name, so the name decides which
        // settings these tests clear and read.
        m_appName = QApplication::applicationName();
        std::unique_ptr<NetworkStyle> style(NetworkStyle::forNetwork("regtest"));
        QVERIFY(m_dir.isValid());
    }
    void cleanupTestCase() { QApplication::setApplicationName(m_appName); }
    void init()
    {
        // QtTest calls init() before each test and each data row, so a directory stored by one
        // test cannot keep the chooser from showing in the next.
        QSettings().clear();
        SetTestCommandLine({});
    }

    void requiredSpaceFromPrune_data()
    {
        QTest::addColumn<QString>("prune");
        QTest::addColumn<quint64>("gigabytes");
        // The expected values are 5 GB plus the prune target rounded up to whole GB of 10^9 bytes.
        // 550 MiB is 576716800 bytes, so 1 + 5 = 6; 10000 MiB is 10485760000 bytes, so 11 + 5 =
        // 16, where units of 2^30 bytes would give 15. A negative target adds nothing.
        QTest::newRow("none") << "" << quint64(5);
        QTest::newRow("550 MiB") << "-prune=550" << quint64(6);
        QTest::newRow("negative") << "-prune=-1" << quint64(5);
        QTest::newRow("10000 MiB") << "-prune=10000" << quint64(16);
    }
    void requiredSpaceFromPrune()
    {
        QFETCH(QString, prune);
        QFETCH(quint64, gigabytes);
        SetTestCommandLine(prune.isEmpty() ? std::vector<std::string>{} : std::vector<std::string>{prune.toStdString()});
        QCOMPARE(Intro::requiredSpace(), gigabytes);
        // Made after the command line is set, because the label already has its text without the
        // dialog being shown.
        Intro intro;
        QVERIFY(intro.findChild<QLabel*>("sizeWarningLabel")->text().contains(QString("At least %1GB").arg(gigabytes)));
    }

    void pathsAreChecked_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("ok");
        QTest::newRow("file") << "afile" << "Error: Path already exists, and is not a directory." << false;
        QTest::newRow("directory") << "" << "Directory already exists." << true;
        QTest::newRow("new nested") << "new/a/b" << "A new data directory will be created." << true;
    }
    void pathsAreChecked()
    {
        QFETCH(QString, relative);
        QFETCH(QString, message);
        QFETCH(bool, ok);
        // Opening for writing creates the file or empties the one left by an earlier row, so each
        // row finds a plain file here.
        QFile file(m_dir.filePath("afile"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        Intro intro;
        intro.show();
        auto* edit = intro.findChild<QLineEdit*>("dataDirectory");
        clickRadio(&intro, "dataDirCustom");
        edit->clear();
        QTest::keyClicks(edit, m_dir.filePath(relative));
        auto* error = intro.findChild<QLabel*>("errorMessage");
        // The path is checked in the background of the typing and the message appears later, so it
        // is awaited. Ok and the free space text are read only after that.
        QTRY_VERIFY2(error->text().contains(message), qPrintable(error->text()));
        QCOMPARE(okButton(&intro)->isEnabled(), ok);
        auto* freeSpace = intro.findChild<QLabel*>("freeSpace");
        if (ok) {
            // The middle of the pattern is open, so a disk with less room than needed, which adds
            // a remark in brackets, passes too.
            QVERIFY2(QRegExp("\\d+ GB of free space available.*\\.").exactMatch(freeSpace->text()),
                     qPrintable(freeSpace->text()));
        } else {
            QCOMPARE(freeSpace->text(), QString());
            QCOMPARE(error->styleSheet(), QString("QLabel { color: #800000 }"));
        }
    }

    void freeSpaceAgainstNeed()
    {
        Intro intro;
        // No prune option is set here, so this is 5 * 1000000000 bytes. setStatus() is called
        // directly to keep the real disk out of the test.
        const quint64 need = Intro::requiredSpace() * 1000000000;
        auto* freeSpace = intro.findChild<QLabel*>("freeSpace");
        intro.setStatus(FreespaceChecker::ST_OK, "fine", need);
        QCOMPARE(freeSpace->text(), QString("5 GB of free space available."));
        QCOMPARE(freeSpace->styleSheet(), QString());
        // One byte less is 4999999999, which is cut down to 4 GB rather than rounded, and counts
        // as too little.
        intro.setStatus(FreespaceChecker::ST_OK, "fine", need - 1);
        QCOMPARE(freeSpace->text(), QString("4 GB of free space available (of 5 GB needed)."));
        QCOMPARE(freeSpace->styleSheet(), QString("QLabel { color: #800000 }"));
    }

    void firstRunOnlyUnlessAsked()
    {
        // None of these three levels exists yet, which lets the test see that the whole chain is
        // created.
        const QString chosen = m_dir.filePath("chosen/deep/data");
        bool shown = false;
        // A failed QVERIFY inside the lambda would leave only the lambda, so a wrong suggestion
        // ends the program through qFatal() instead.
        onIntro(&shown, [chosen](Intro* intro) {
            // The suggestion is the default directory, whatever is stored.
            if (intro->getDataDirectory() != Intro::getDefaultDataDirectory()) qFatal("not the default");
            clickRadio(intro, "dataDirCustom");
            auto* edit = intro->findChild<QLineEdit*>("dataDirectory");
            edit->selectAll();
            // The typed text replaces the selected suggestion. Ok is then awaited, since the path
            // check has to finish first.
            QTest::keyClicks(edit, chosen);
            // Should Ok stay off, cancelling ends the call and the checks below fail.
            if (!QTest::qWaitFor([intro] { return okButton(intro)->isEnabled(); }, 10000)) return intro->reject();
            QTest::mouseClick(okButton(intro), Qt::LeftButton);
        });
        QVERIFY(Intro::pickDataDirectory());
        QVERIFY(shown);
        // Every missing level was made.
        QVERIFY(QDir(chosen).exists());
        QCOMPARE(QSettings().value("strDataDir").toString(), chosen);
        QCOMPARE(QSettings().value("strDataDirDefault").toString(), Intro::getDefaultDataDirectory());
        QCOMPARE(QString::fromStdString(GetStringOption("-datadir", "")), chosen);

        // Drops the -datadir set by the first call. The value compared below can therefore come
        // only from the stored setting.
        SetTestCommandLine({});
        shown = false;
        onIntro(&shown, [](Intro* intro) { intro->reject(); });
        QVERIFY(Intro::pickDataDirectory());
        QVERIFY(!shown);
        QCOMPARE(QString::fromStdString(GetStringOption("-datadir", "")), chosen);

        // The option brings the chooser back although a directory is stored. The flag is still
        // false, as just checked, so it needs no reset.
        SetTestCommandLine({"-choosedatadir"});
        onIntro(&shown, [](Intro* intro) {
            QTest::mouseClick(intro->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel),
                              Qt::LeftButton);
        });
        // Cancel: the caller ends the program with status 0.
        QVERIFY(!Intro::pickDataDirectory());
        QVERIFY(shown);
        // A cancelled chooser leaves the earlier choice stored.
        QCOMPARE(QSettings().value("strDataDir").toString(), chosen);
    }

    void uncreatableChoiceAsksAgain()
    {
        QFile file(m_dir.filePath("afile"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // A directory cannot be made below a plain file. The chooser still enables Ok for this
        // path, so the failure shows up only when the directory is created.
        const QString underFile = m_dir.filePath("afile/sub");
        bool shown = false;
        QString boxText;
        onIntro(&shown, [underFile, &boxText](Intro* intro) {
            clickRadio(intro, "dataDirCustom");
            auto* edit = intro->findChild<QLineEdit*>("dataDirectory");
            edit->selectAll();
            QTest::keyClicks(edit, underFile);
            if (!QTest::qWaitFor([intro] { return okButton(intro)->isEnabled(); }, 10000)) return intro->reject();
            // Armed before the click on Ok, because the error box then runs its own event loop and
            // nothing after the click could reach it.
            QTimer::singleShot(0, [&boxText] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) return;
                // Title and text are joined so that one comparison covers both; the text stays
                // empty if no box appeared.
                boxText = box->windowTitle() + "|" + box->text();
                // Armed before the box is closed, for the same reason: the chooser opens again
                // within the same pickDataDirectory() call.
                QTimer::singleShot(0, [] {
                    // Back in the chooser, as the user left it: give up.
                    if (auto* again = qobject_cast<Intro*>(QApplication::activeModalWidget())) again->reject();
                });
                box->accept();
            });
            QTest::mouseClick(okButton(intro), Qt::LeftButton);
        });
        QVERIFY(!Intro::pickDataDirectory());
        QVERIFY(shown);
        QCOMPARE(boxText, QString("Vesk Core|Error: Specified data directory \"%1\" cannot be created.").arg(underFile));
        // The choice is stored only once its directory exists, so a failed one is not remembered
        // for the next start.
        QVERIFY(!QSettings().contains("strDataDir"));
    }

    void givenDataDirSkipsEverything()
    {
        // A directory given on the command line wins: the call succeeds without a dialog and
        // writes no setting.
        SetTestCommandLine({"-datadir=" + m_dir.path().toStdString()});
        bool shown = false;
        onIntro(&shown, [](Intro* intro) { intro->reject(); });
        QVERIFY(Intro::pickDataDirectory());
        QVERIFY(!shown);
        QVERIFY(QSettings().allKeys().isEmpty());
    }

    void screenshot()
    {
        Intro intro;
        intro.setDataDirectory(Intro::getDefaultDataDirectory());
        intro.show();
        // Waits for the first path check, so that the picture shows the dialog with its message
        // filled in.
        QTRY_VERIFY(!intro.findChild<QLabel*>("errorMessage")->text().isEmpty());
        const QString dir = QCoreApplication::applicationDirPath() + "/../gui-screens";
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(intro.grab().save(dir + "/intro.png"));
    }
};

VESK_QT_TEST(IntroTests)

#include "intro_tests.moc"
