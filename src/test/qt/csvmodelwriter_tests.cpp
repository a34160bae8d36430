/*
 * Runs a CSVModelWriter against small Qt item models in a temporary folder and compares the bytes
 * of the resulting file, or the error text, with what is expected. A test sets the path,
 * optionally a model, and the columns before it calls write(), then reads the file back through
 * ReadAll. The table-driven test takes its values and expected fields from a data slot of the same
 * name and swaps the process-wide locale codec while each row runs.
 */
#include <qt/base/csvmodelwriter.h>

#include <test/qt/qttest.h>

#include <QDateTime>
#include <QFile>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

namespace {

// A file that cannot be opened gives a marker text instead of an empty array, so a comparison
// shows it apart from a file that is merely empty.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray("(unreadable)");
    return file.readAll();
}

/** The locale's codec as a C locale has it, for as long as the test runs. */
class CLocaleCodec
{
public:
    // The initializer list reads the current codec before the body replaces it, so the destructor
    // has the earlier one to put back.
    CLocaleCodec() : saved(QTextCodec::codecForLocale()) { QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1")); }
    // A failed QVERIFY or QCOMPARE returns from the test function, so restoring here covers that
    // path as well and later tests keep their codec.
    ~CLocaleCodec() { QTextCodec::setCodecForLocale(saved); }

private:
    QTextCodec* saved;
};

} // namespace

class CSVModelWriterTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cells_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("quote doubled") << QVariant("a\"b") << QByteArray("\"a\"\"b\"");
        QTest::newRow("comma and line feed stay inside") << QVariant("a,b\nc") << QByteArray("\"a,b\nc\"");
        QTest::newRow("Chinese label") << QVariant(QString::fromUtf8("\xe6\xb5\x8b\xe8\xaf\x95"))
                                       << QByteArray("\"\xe6\xb5\x8b\xe8\xaf\x95\"");
        // Two rules meet here: the leading = gets an apostrophe before it, and each inner quote is
        // doubled, so =HYPERLINK("x") becomes '=HYPERLINK(""x"") inside the outer quotes.
        QTest::newRow("formula =") << QVariant("=HYPERLINK(\"x\")") << QByteArray("\"'=HYPERLINK(\"\"x\"\")\"");
        QTest::newRow("formula +") << QVariant("+cmd") << QByteArray("\"'+cmd\"");
        QTest::newRow("formula -") << QVariant("-2+3") << QByteArray("\"'-2+3\"");
        QTest::newRow("formula @") << QVariant("@SUM(A1)") << QByteArray("\"'@SUM(A1)\"");
        QTest::newRow("leading tab") << QVariant("\tx") << QByteArray("\"'\tx\"");
        QTest::newRow("leading CR") << QVariant("\rx") << QByteArray("\"'\rx\"");
        QTest::newRow("sign inside is fine") << QVariant("a=b") << QByteArray("\"a=b\"");
        // Starts with a minus like -2+3 above, but is a plain number as a whole, so no apostrophe
        // is expected.
        QTest::newRow("negative amount text") << QVariant("-1.50000000") << QByteArray("\"-1.50000000\"");
        // The bytes e2 80 89 are a thin space in UTF-8. The literal is split after them because a
        // hex escape would otherwise take in the digits 234 that follow.
        QTest::newRow("grouped amount text") << QVariant(QString::fromUtf8("-1\xe2\x80\x89" "234.5"))
                                             << QByteArray("\"-1\xe2\x80\x89" "234.5\"");
        QTest::newRow("negative number") << QVariant(qint64(-5)) << QByteArray("\"-5\"");
        QTest::newRow("negative double") << QVariant(-2.5) << QByteArray("\"-2.5\"");
        QTest::newRow("boolean") << QVariant(true) << QByteArray("\"true\"");
        QTest::newRow("date and time")
            << QVariant(QDateTime(QDate(2026, 12, 28), QTime(9, 5, 7))) << QByteArray("\"2026-12-28T09:05:07\"");
        QTest::newRow("no data") << QVariant() << QByteArray("\"\"");
    }
    void cells()
    {
        QFETCH(QVariant, value);
        QFETCH(QByteArray, field);
        // A C locale's codec would turn the Chinese label into question marks.
        CLocaleCodec cLocale;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QStandardItemModel model(1, 2);
        // One cell holds different data under two roles, and column 0 stays empty, so a writer
        // that ignored the column or the role it was given would produce another field.
        model.setData(model.index(0, 1), value, Qt::EditRole);
        model.setData(model.index(0, 1), "label", Qt::UserRole);
        const QString path = dir.filePath("out.csv");
        CSVModelWriter writer(path);
        writer.setModel(&model);
        writer.addColumn("Value", 1, Qt::EditRole);
        writer.addColumn(QString::fromUtf8("\xe6\xa0\x87\xe7\xad\xbe"), 1, Qt::UserRole);
        QVERIFY(writer.write());
        QCOMPARE(ReadAll(path), "\"Value\",\"\xe6\xa0\x87\xe7\xad\xbe\"\n" + field + ",\"label\"\n");
    }

    void headerOnly()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("out.csv");
        {
            CSVModelWriter writer(path);
            writer.addColumn("A", 0, Qt::DisplayRole);
            writer.addColumn("B", 1, Qt::DisplayRole);
            QVERIFY(writer.write());
            QCOMPARE(ReadAll(path), QByteArray("\"A\",\"B\"\n"));
        }
        // A model with no rows must give the same result as no model at all: the header line
        // alone. The path is reused with one column fewer, so the earlier header must be gone too.
        QStandardItemModel empty(0, 2);
        CSVModelWriter writer(path);
        writer.setModel(&empty);
        writer.addColumn("A", 0, Qt::DisplayRole);
        QVERIFY(writer.write());
        QCOMPARE(ReadAll(path), QByteArray("\"A\"\n"));
    }

    void rowsInOrderAndFileReplaced()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("out.csv");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // Longer than the 50 bytes expected below, so any part of the old content left in place
        // would show as trailing z characters.
        old.write(QByteArray(200, 'z'));
        old.close();

        QStandardItemModel model(3, 1);
        for (int row = 0; row < 3; ++row) model.setData(model.index(row, 0), row * 10);
        CSVModelWriter writer(path);
        writer.setModel(&model);
        writer.addColumn("N", 0, Qt::DisplayRole);
        // The model has only column 0, so index 5 is invalid and yields no data; the field is
        // written empty and the row keeps its two fields.
        writer.addColumn("Past the last column", 5, Qt::DisplayRole);
        QVERIFY(writer.write());
        QCOMPARE(ReadAll(path), QByteArray("\"N\",\"Past the last column\"\n\"0\",\"\"\n\"10\",\"\"\n\"20\",\"\"\n"));
    }

    // Refused, with a reason that tells the user what to mend.
    void unwritablePath()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        CSVModelWriter missingFolder(dir.filePath("no/such/folder/out.csv"));
        missingFolder.addColumn("A", 0, Qt::DisplayRole);
        QVERIFY(!missingFolder.write());
        QCOMPARE(missingFolder.errorString(), QString("the folder %1 does not exist").arg(dir.filePath("no/such/folder")));
        // A folder in the file's place: the system's own reason.
        CSVModelWriter folder(dir.path());
        QVERIFY(!folder.write());
        // The expected text comes from opening the same path with QFile at run time, so the test
        // does not depend on a platform's wording.
        QFile asFile(dir.path());
        QVERIFY(!asFile.open(QIODevice::WriteOnly));
        QVERIFY(!asFile.errorString().isEmpty());
        QCOMPARE(folder.errorString(), asFile.errorString());
    }
};

VESK_QT_TEST(CSVModelWriterTests)

#include "csvmodelwriter_tests.moc"
