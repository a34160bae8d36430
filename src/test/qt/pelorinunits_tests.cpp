/*
 * Checks how PelorinUnits turns amounts into text and back, names its units on each chain, and
 * serves them as a list model. Formatting and parsing are table-driven: a slot ending in _data
 * fills rows, and Qt Test runs the slot of the same name once per row. The chain parameters and
 * the stored "digits" setting are global state, so the main chain is selected again before each
 * run and the setting is removed at the end.
 */
#include <qt/base/pelorinunits.h>

#include <consensus/chainparams.h>
#include <test/qt/qttest.h>

#include <QSettings>
#include <QtTest>

namespace {

const QChar THIN(0x2009);

// Every underscore is replaced, so an expected text can't contain a literal one.
QString Thin(const char* text)
{
    return QString::fromUtf8(text).replace('_', THIN);
}

} // namespace

// Q_OBJECT in a .cpp file needs the generated .moc included at the end, after the class is
// complete.
class PelorinUnitsTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() before each test function and each data row. That is what puts
    // listModel() back on the main chain after namesByChain() has switched to the test chain.
    void init() { SelectChainParams("main"); }
    // withUnit() leaves "digits" at 0 in the persistent settings; without this removal the value
    // would outlive the run.
    void cleanupTestCase() { QSettings().remove("digits"); }

    void format_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<bool>("plus");
        // The separator style travels as a plain int, so the enum needs no meta-type registration;
        // format() casts it back.
        QTest::addColumn<int>("separators");
        QTest::addColumn<bool>("asset");
        QTest::addColumn<QString>("text");
        // "_" stands for a thin space.
        const struct {
            const char* name;
            // For coins this is a unit constant, but with asset set it is the number of decimals:
            // 12345 at 4 reads 1.2345.
            int unit;
            // Counted in the smallest unit, so 100000000 is one VESK and 1 is 0.01 uVESK. The
            // lowest qint64 is included because its magnitude, 9223372036854775808, doesn't fit a
            // qint64 and can't be had by plain negation.
            qint64 amount;
            bool plus;
            // The standard style starts grouping at five whole digits: 1234 stays together while
            // 12345 is split after 12. The always style already splits 1234 after the 1. Decimals
            // are never grouped in these cases.
            int separators;
            bool asset;
            const char* text;
        } cases[] = {
            {"one coin", PelorinUnits::VESK, 100000000, false, PelorinUnits::separatorStandard, false, "1.00000000"},
            {"zells have no point", PelorinUnits::zells, 100000000, false, PelorinUnits::separatorNever, false, "100000000"},
            {"negative", PelorinUnits::VESK, -150000000, false, PelorinUnits::separatorStandard, false, "-1.50000000"},
            {"plus sign", PelorinUnits::VESK, 150000000, true, PelorinUnits::separatorStandard, false, "+1.50000000"},
            {"zero takes no sign", PelorinUnits::VESK, 0, true, PelorinUnits::separatorStandard, false, "0.00000000"},
            {"four digits standard", PelorinUnits::VESK, 123400000000, false, PelorinUnits::separatorStandard, false, "1234.00000000"},
            {"four digits always", PelorinUnits::VESK, 123400000000, false, PelorinUnits::separatorAlways, false, "1_234.00000000"},
            {"five digits standard", PelorinUnits::VESK, 1234500000000, false, PelorinUnits::separatorStandard, false, "12_345.00000000"},
            {"seven digits", PelorinUnits::VESK, 123456700000000, false, PelorinUnits::separatorStandard, false, "1_234_567.00000000"},
            {"never", PelorinUnits::VESK, 123456700000000, false, PelorinUnits::separatorNever, false, "1234567.00000000"},
            {"negative grouped", PelorinUnits::VESK, -123456700000000, false, PelorinUnits::separatorStandard, false, "-1_234_567.00000000"},
            {"zell in mVESK", PelorinUnits::mVESK, 1, false, PelorinUnits::separatorStandard, false, "0.00001"},
            {"zell in uVESK", PelorinUnits::uVESK, 1, false, PelorinUnits::separatorStandard, false, "0.01"},
            {"123 zells in uVESK", PelorinUnits::uVESK, 123, false, PelorinUnits::separatorStandard, false, "1.23"},
            {"smallest amount", PelorinUnits::zells, std::numeric_limits<qint64>::min(), false, PelorinUnits::separatorNever, false, "-9223372036854775808"},
            {"asset 4 decimals", 4, 12345, false, PelorinUnits::separatorStandard, true, "1.2345"},
            {"asset 10 decimals", 10, 2000000000000000000, false, PelorinUnits::separatorNever, true, "200000000.0000000000"},
            {"invalid unit", 4, 100, false, PelorinUnits::separatorStandard, false, ""},
        };
        for (const auto& c : cases)
            QTest::newRow(c.name) << c.unit << c.amount << c.plus << c.separators << c.asset << Thin(c.text);
    }

    void format()
    {
        // QFETCH looks a column up by the variable's name and type, so both must match the
        // addColumn calls.
        QFETCH(int, unit);
        QFETCH(qint64, amount);
        QFETCH(bool, plus);
        QFETCH(int, separators);
        QFETCH(bool, asset);
        QFETCH(QString, text);
        QCOMPARE(PelorinUnits::format(unit, amount, plus, PelorinUnits::SeparatorStyle(separators), asset), text);
    }

    void withUnit()
    {
        QCOMPARE(PelorinUnits::formatWithUnit(4, 12345, false, PelorinUnits::separatorStandard, true, "ABC"),
                 QString("1.2345 ABC"));
        // In HTML the thin space becomes a nested span with a small font. The always style is
        // needed here, since the standard one leaves 1234 ungrouped.
        QCOMPARE(PelorinUnits::formatHtmlWithUnit(PelorinUnits::VESK, 123400000000, false, PelorinUnits::separatorAlways),
                 QString("<span style='white-space: nowrap;'>1<span style='white-space: nowrap; font-size: 6pt'> "
                         "</span>234.00000000 VESK</span>"));
        QCOMPARE(PelorinUnits::name(4), QString("???"));
        QCOMPARE(PelorinUnits::amountColumnTitle(PelorinUnits::mVESK), QString("Amount"));

        // floorWithUnit() takes its number of decimals from this setting: 123456789 is 1.23456789
        // VESK, shown as 1.23 at two digits. At zero digits the decimal point stays.
        QSettings().setValue("digits", 2);
        QCOMPARE(PelorinUnits::floorWithUnit(PelorinUnits::VESK, 123456789), QString("1.23 VESK"));
        QSettings().setValue("digits", 0);
        QCOMPARE(PelorinUnits::floorWithUnit(PelorinUnits::VESK, 123456789), QString("1. VESK"));
    }

    void parse_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<bool>("asset");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("amount");
        const struct {
            const char* name;
            int unit;
            bool asset;
            // Thin and ordinary spaces are both dropped before reading, and either side of the
            // point may be left out: .5 gives 50000000.
            const char* text;
            bool ok;
            // Compared only when ok is true. Asset amounts have to fit a signed 64-bit integer:
            // 999999999.9999999999 at ten decimals has just 19 digits, yet exceeds
            // 9223372036854775807, so counting digits alone would not refuse it.
            qint64 amount;
        } cases[] = {
            {"decimals", PelorinUnits::VESK, false, "1.5", true, 150000000},
            {"thin space", PelorinUnits::VESK, false, "1_000.5", true, 100050000000},
            {"ordinary space", PelorinUnits::VESK, false, "1 000.5", true, 100050000000},
            {"no whole part", PelorinUnits::VESK, false, ".5", true, 50000000},
            {"no decimals part", PelorinUnits::VESK, false, "5.", true, 500000000},
            {"nine decimals", PelorinUnits::VESK, false, "1.123456789", false, 0},
            {"two points", PelorinUnits::VESK, false, "1.2.3", false, 0},
            {"letters store 0", PelorinUnits::VESK, false, "abc", false, 0},
            {"empty", PelorinUnits::VESK, false, "", false, 0},
            {"invalid unit", 7, false, "1", false, 0},
            {"zells", PelorinUnits::zells, false, "12", true, 12},
            {"asset largest", 10, true, "200000000.0000000000", true, 2000000000000000000},
            {"asset one unit more", 10, true, "200000000.0000000001", true, 2000000000000000001},
            {"asset 20 digits", 10, true, "1000000000.0000000000", false, 0},
            {"asset beyond 64 bits", 10, true, "999999999.9999999999", false, 0},
            {"asset empty with decimals", 4, true, "", true, 0},
            {"asset empty without decimals", 0, true, "", false, 0},
        };
        for (const auto& c : cases) QTest::newRow(c.name) << c.unit << c.asset << Thin(c.text) << c.ok << c.amount;
    }

    void parse()
    {
        QFETCH(int, unit);
        QFETCH(bool, asset);
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qint64, amount);
        // No row expects -1, so a parse that reports success without storing a value fails the
        // comparison.
        CAmount out = -1;
        QCOMPARE(PelorinUnits::parse(unit, text, &out, asset), ok);
        // Refused texts store nothing or 0, depending on where they fail; both end the caller's use.
        if (ok) QCOMPARE(out, CAmount(amount));
        // Here the refusal must still overwrite the -1 with 0. The tag is compared as a QByteArray
        // to match its characters, not pointers.
        if (QTest::currentDataTag() == QByteArray("letters store 0")) QCOMPARE(out, CAmount(0));
    }

    // The largest asset amount an amount field accepts, and one base unit more, which it refuses.
    void assetLimit()
    {
        CAmount largest = 0, above = 0;
        QVERIFY(PelorinUnits::parse(10, "200000000.0000000000", &largest, true));
        // Parsing succeeds past the asset limit, returning 2000000000000000001, so a caller has to
        // compare the result with maxAssetMoney() itself.
        QVERIFY(PelorinUnits::parse(10, "200000000.0000000001", &above, true));
        QVERIFY(largest <= PelorinUnits::maxAssetMoney());
        QVERIFY(above > PelorinUnits::maxAssetMoney());
        // Ten decimals give ten to the tenth, but 3 gives 100000000 and not 1000, so the factor
        // isn't simply a power of the argument.
        QCOMPARE(PelorinUnits::factor(10, true), qint64(10000000000));
        QCOMPARE(PelorinUnits::factor(3, true), qint64(100000000));
    }

    void namesByChain()
    {
        // The two escaped bytes are the Greek letter mu, U+03BC, not the look-alike micro sign
        // U+00B5, which would compare unequal.
        QCOMPARE(PelorinUnits::name(PelorinUnits::uVESK), QString::fromUtf8("\xce\xbcVESK"));
        SelectChainParams("test");
        const QStringList expected{"tVESK", "mtVESK", QString::fromUtf8("\xce\xbctVESK"), "tzells"};
        QStringList names;
        // The list is compared in order, so reordering availableUnits() fails here too.
        for (PelorinUnit unit : PelorinUnits::availableUnits()) names << PelorinUnits::name(unit);
        QCOMPARE(names, expected);
        QCOMPARE(PelorinUnits::description(PelorinUnits::VESK), QString("TestVesks"));
    }

    void listModel()
    {
        PelorinUnits model(nullptr);
        QCOMPARE(model.rowCount(QModelIndex()), 4);
        QCOMPARE(model.data(model.index(2), Qt::ToolTipRole).toString(),
                 Thin("Micro-Vesk (1 / 1_000_000)"));
        QCOMPARE(model.data(model.index(3), Qt::DisplayRole).toString(), QString("zells"));
        QCOMPARE(model.data(model.index(1), PelorinUnits::UnitRole).toInt(), int(PelorinUnits::mVESK));
        // Row 4 is one past the last of the four units and must yield an invalid QVariant, as must
        // a role the model doesn't serve.
        QVERIFY(!model.data(model.index(4), Qt::DisplayRole).isValid());
        QVERIFY(!model.data(model.index(0), Qt::DecorationRole).isValid());
    }
};

VESK_QT_TEST(PelorinUnitsTests)

#include "pelorinunits_tests.moc"
