/*
 * Drives the candy page and RunCandyClaim without a node, with FakeClaimWallet answering for the
 * wallet and chain. A test fills the fake, hands its sources() to a page or straight to
 * RunCandyClaim, and then checks the texts, the rows and the batches the fake recorded. The list
 * of claimable candies and the chain height are globals that the page reads, so SetAvailable and
 * init() set them up and cleanup() resets them. A test announces a changed list through
 * g_clientNotifier.CandyInfoChanged(). The fake also installs global scan sources, so it has to
 * live as long as the page or claim that uses it.
 */
#include <qt/fork/candypage.h>
#include <qt/fork/getcandyworker.h>
#include <qt/shell/guiresources.h>

#include <candy/candyrules.h>
#include <consensus/chainparams.h>
#include <candy/candyscan.h>
#include <consensus/forkconsensus.h>
#include <util/ui_interface.h>

#include <test/qt/guitestnode.h>
#include <test/qt/qttest.h>
#include <test/qt/walletdialogs.h>
#include <test/qt/windowlanguage.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTranslator>
#include <QtTest>

#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

namespace {

constexpr int64_t COIN = 100000000;
// With a total of 10,000 coins, a balance of n coins is n ten-thousandths of the asset: 100 coins
// earn 1% of a candy.
constexpr int64_t TOTAL = 10000 * COIN;
// The release height of the candies built here, and also the one height at which the fake wallet
// knows balances.
constexpr int32_t CANDY_HEIGHT = 900000;

// The index keeps candies apart: it goes into the outpoint's hash and position and into the block
// time. All share one asset and one height. The default amount of 1000000 at 4 decimals reads as
// 100.0000.
CCandy_BlockTime_Info Candy(int index, uint8_t decimals = 4, int64_t amount = 1000000)
{
    CCandy_BlockTime_Info candy;
    candy.assetData.assetName = "Oak";
    candy.assetData.assetUnit = "oak";
    candy.assetData.decimals = decimals;
    candy.assetId = uint256S("aa");
    candy.nCandyAmount = amount;
    candy.nCandyExpired = 3;
    // uint256S reads the decimal digits as hex, which still gives a different hash for each index.
    // The outpoint is what the claim test uses to tell which candy was removed.
    candy.outpoint = COutPoint(uint256S(std::to_string(1000 + index)), static_cast<uint32_t>(index));
    candy.nBlockTime = 1700000000 + index;
    candy.nHeight = CANDY_HEIGHT;
    return candy;
}

std::vector<std::string> Addresses(int count)
{
    std::vector<std::string> addresses;
    for (int i = 0; i < count; ++i) addresses.push_back("address" + std::to_string(i));
    return addresses;
}

/** A wallet of addresses, the candy table's balances and the claims in the chain, and the batches sent. */
struct FakeClaimWallet {
    // The lookup returns these in order. An address with no entry in balances makes the balance
    // lookup fail, which is not the same as holding zero.
    std::vector<std::string> addresses;
    std::map<std::string, int64_t> balances;
    std::map<std::string, bool> claimed;
    // What the chain is said to have paid out of the candy so far, in smallest units. When it
    // equals the candy's amount, nothing is left to claim.
    int64_t already = 0;
    bool alreadyReadable = true;
    // One entry per send attempt, holding its number of recipients. Failed attempts are recorded
    // too.
    std::vector<size_t> batches;
    // Empty means that a send succeeds; any other text makes it fail with that message.
    QString sendError;
    CAmount sendFee = -1;
    /** While set, the claim waits in its address lookup. */
    bool hold = false;
    // Guards the fields the callbacks use. A claim started by the page runs beside the test's own
    // thread, which can still click buttons and call release() while the claim waits.
    std::mutex mutex;
    std::condition_variable released;

    // Installs a balance lookup that captures this object in a global slot. The destructor puts
    // empty sources back, so no lookup reaches a destroyed fake. Two fakes alive at once would
    // replace each other's lookup.
    FakeClaimWallet()
    {
        CCandyScanSources scan;
        scan.balanceAt = [this](int nHeight, const std::string& address, int64_t& nAmount) {
            std::lock_guard<std::mutex> lock(mutex);
            auto it = balances.find(address);
            // A query at any height other than the candy's release fails, so a share worked out
            // from balances at another height, such as the tip, would not pass unnoticed.
            if (nHeight != CANDY_HEIGHT || it == balances.end()) return false;
            nAmount = it->second;
            return true;
        };
        SetCandyScanSources(scan);
    }
    ~FakeClaimWallet() { SetCandyScanSources(CCandyScanSources()); }

    void release()
    {
        // The flag changes under the mutex that the waiting lookup checks it with, so the wake-up
        // cannot fall between that check and the wait.
        std::lock_guard<std::mutex> lock(mutex);
        hold = false;
        released.notify_all();
    }

    CandyClaimSources sources()
    {
        CandyClaimSources s;
        s.addresses = [this] {
            std::unique_lock<std::mutex> lock(mutex);
            // The predicate makes the wait return at once when hold is false, and go back to sleep
            // on a spurious wake-up. While waiting, the mutex is free, so release() can take it.
            released.wait(lock, [this] { return !hold; });
            return addresses;
        };
        s.alreadyClaimed = [this](const CCandy_BlockTime_Info&, int64_t& nAlready) {
            std::lock_guard<std::mutex> lock(mutex);
            nAlready = already;
            return alreadyReadable;
        };
        // The wallet's own share test, with the claim index of this fake.
        s.share = [this](const CCandy_BlockTime_Info& candy, int64_t nTotal, const std::string& address, int64_t& nShare) {
            // This runs before the lock is taken because the share test can call balanceAt, which
            // locks the same non-recursive mutex. Locking first would deadlock.
            const CandyShareStatus status = GetWalletCandyShareStatus(candy, nTotal, address, nShare);
            std::lock_guard<std::mutex> lock(mutex);
            // Only an OPEN share turns into CLAIMED; a share refused for another reason keeps that
            // reason even if the address is marked as claimed. Looking up an unknown address adds
            // it as not claimed.
            return status == CandyShareStatus::OPEN && claimed[address] ? CandyShareStatus::CLAIMED : status;
        };
        s.sendBatch = [this](const CCandy_BlockTime_Info&, const std::vector<CTxRecipient>& batch, QString& error,
                             CAmount& nFee) {
            std::lock_guard<std::mutex> lock(mutex);
            // Recorded before the outcome is decided, which is why the case with a failing build
            // still expects one batch.
            batches.push_back(batch.size());
            error = sendError;
            nFee = sendFee;
            return sendError.isEmpty();
        };
        return s;
    }
};

void SetAvailable(const CCandy_BlockTime_InfoVec& candies)
{
    // The page reads this list under the same lock. A test that changes it while a page exists
    // must also announce the change, or the table keeps its old rows.
    LockGuard<Mutex> lock(cs_availableCandy);
    g_vAvailableCandy = candies;
}

CCandy_BlockTime_InfoVec Available()
{
    // Returns a copy made under the lock, so the caller can walk through it after the lock is
    // gone.
    LockGuard<Mutex> lock(cs_availableCandy);
    return g_vAvailableCandy;
}

} // namespace

/** The candy page without a node: its form, the claim list's paging and the claim worker. */
class CandyPageTests : public QObject
{
    Q_OBJECT

    QTableWidget* table(CandyPage& page) { return Find<QTableWidget>(page, "tableWidgetGetCandy"); }
    QStringList amountsShown(CandyPage& page)
    {
        QStringList texts;
        for (int row = 0; row < table(page)->rowCount(); ++row)
            if (QTableWidgetItem* item = table(page)->item(row, 2)) texts << item->text();
        return texts;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The translations that later tests load come from resource paths starting with ":/", so
        // the resources have to be registered before any test runs.
        RegisterGuiResources();
        SelectChainParams("regtest");
    }
    // Runs before each test and each data row. It puts the tip 100 blocks above the candies'
    // release, so they count as mined and the page lists them.
    void init() { g_nChainHeight = CANDY_HEIGHT + 100; }
    void cleanup()
    {
        SetAvailable({});
        g_nChainHeight = -1;
    }

    void formHasItsTabsAndTexts()
    {
        FakeClaimWallet wallet;
        CandyPage page(wallet.sources());
        auto* tabs = Find<QTabWidget>(page, "tabWidget");
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(QStringList({tabs->tabText(0), tabs->tabText(1), tabs->tabText(2)}),
                 QStringList({"Put Candy", "Get Candy", "Get History"}));
        QStringList headers;
        for (int i = 0; i < table(page)->columnCount(); ++i) headers << table(page)->horizontalHeaderItem(i)->text();
        QCOMPARE(headers, QStringList({"Release time", "Assets name", "Total candies", "Expire time", "Operate"}));
        QStringList buttons;
        for (const char* name : {"firstBtn", "priorBtn", "nextBtn", "lastBtn", "skipBtn", "okButton"})
            buttons << Find<QPushButton>(page, name)->text();
        QCOMPARE(buttons, QStringList({"First", "Previous", "Next", "Last", "Skip", "OK"}));
        QCOMPARE(Find<QLabel>(page, "assetsLabel")->text(), QString("Assets"));
        QCOMPARE(Find<QLabel>(page, "expireLabel")->text(), QString("Candy expire time:"));
        // The number typed is months, as the field's unit says beside it.
        QCOMPARE(Find<QLabel>(page, "expireUnitLabel")->text(), QString("month(s)"));
        // The per-mille sign keeps its blank; the form's sample amount and empty hint never show.
        QCOMPARE(Find<QLabel>(page, "ratioMinLabel")->text(), QString::fromUtf8("Assets Total 1\u2030 "));
        QCOMPARE(Find<QLabel>(page, "candyValueLabel")->text(), QString("0"));
        QCOMPARE(Find<QLineEdit>(page, "expireLineEdit")->placeholderText(),
                 QString("The minimum 1 month, the maximum 3 months"));
        // The page is never shown here, so isVisible() would be false for every child. isHidden()
        // tells whether the label itself was hidden.
        QVERIFY(Find<QLabel>(page, "labelTotal")->isHidden());
        QVERIFY(!table(page)->isSortingEnabled());
        QVERIFY(Find<QComboBox>(page, "assetsComboBox")->isEditable());
    }

    void expiryTakesOneToThreeMonths()
    {
        FakeClaimWallet wallet;
        CandyPage page(wallet.sources());
        auto* expiry = Find<QLineEdit>(page, "expireLineEdit");
        const struct {
            const char* typed;
            const char* kept;
        } cases[] = {{"4", ""}, {"0", ""}, {"3", "3"}, {"12", "1"}};
        for (const auto& c : cases) {
            expiry->clear();
            QTest::keyClicks(expiry, c.typed);
            QCOMPARE(expiry->text(), QString(c.kept));
        }
    }

    void longRemarkIsRefusedFirst()
    {
        FakeClaimWallet wallet;
        CandyPage page(wallet.sources());
        // One character above the limit. Asset and expiry stay unfilled, so a box about the remark
        // shows that its length is checked before them.
        Find<QTextEdit>(page, "commentTextEdit")->setPlainText(QString(501, 'r'));
        QString text;
        ModalScript script;
        script.then(ModalScript::answerBox("Send candy failed", &text));
        QTest::mouseClick(Find<QPushButton>(page, "okButton"), Qt::LeftButton);
        QCOMPARE(text, QString("Remark maximum 500 character."));
        QVERIFY(script.finished() && script.unexpected.isEmpty());
        // The refused remark stays in the form whole, neither cut nor cleared, so the user can
        // shorten it.
        QCOMPARE(Find<QTextEdit>(page, "commentTextEdit")->toPlainText().size(), 501);
    }

    // A claim refused with the fee it needed (the pool's chain limit among such refusals) comes in
    // a box whose button reads in the window's language, as the page's other boxes do.
    void refusalWithAFeeInTheWindowsLanguage_data()
    {
        AddOkCaptionRows();
    }

    void refusalWithAFeeInTheWindowsLanguage()
    {
        QFETCH(QString, lang);
        QFETCH(QString, caption);
        FakeClaimWallet wallet;
        CandyPage page(wallet.sources());
        QString text, shown;
        {
            const WindowLanguage language(lang);
            // The language's change reaches the widgets first, as once the window runs on it.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents();
            ModalScript script;
            script.then(ModalScript::grabOneButtonBox(&text, &shown, "candy-get-refusal-" + lang));
            // The result goes straight to the page's handler, with no claim run. The fee replaces
            // %1 and is written with 8 decimals, so 12345 becomes 0.00012345.
            page.handlerGetCandyResult(false, "Oak needs %1", -1, 12345);
            QVERIFY(script.finished() && script.unexpected.isEmpty());
        }
        QCOMPARE(shown, caption);
        QCOMPARE(text, QString("Oak needs 0.00012345"));
    }

    void candyIsPerMilleOfTheTotal()
    {
        const struct {
            CAmount total;
            int ratio;
            int decimals;
            const char* text;
        } cases[] = {
            {100000000000000, 20, 8, "20000.00000000"},
            {100000000000000, 1, 8, "1000.00000000"},
            {100000000000000, 100, 8, "100000.00000000"},
            // Below one unit, and cut at the decimals, not rounded: 12345 x 7 / 1000 = 86.415 smallest units.
            {12345, 7, 4, "0.0086"},
            {999, 1, 4, "0.0000"},
        };
        // The first case traced: 100000000000000 x 20 / 1000 = 2000000000000 smallest units, which
        // at 8 decimals is 20000.00000000. In the last, 999 / 1000 is below one smallest unit and
        // is cut to zero.
        for (const auto& c : cases) QCOMPARE(CandyAmountText(c.total, c.ratio, c.decimals), QString(c.text));
    }

    void waitingTimeTellsHoursAndMinutes()
    {
        const int32_t V = g_nStartVPOSHeight;
        const struct {
            int32_t candyHeight;
            int32_t chainHeight;
            const char* text;
        } cases[] = {
            // A day is 2880 blocks of 30 seconds from the VPOS height on.
            {V + 10, V + 11, "Get candy need wait about 23 hours 59 minutes"},
            {V + 10, V + 10 + 2879, "Get candy need wait about 0 hours 0 minutes"},
            {V + 10, V + 10 + 2880, ""},
            // Before it, 576 blocks of 150 seconds.
            {1000, 1001, "Get candy need wait about 23 hours 57 minutes"},
            {1000, 1000 + 576 - 24, "Get candy need wait about 1 hours"},
            {1000, 1000 + 576 - 20, "Get candy need wait about 50 minutes"},
            {1000, 1000 + 576, ""},
            // A day that ends past the VPOS height: its blocks there count five-fold, at 30 seconds.
            {V - 100, V - 1, "Get candy need wait about 19 hours 50 minutes"},
        };
        // In the last case the day ends at V - 100 + 576 = V + 476. Those 476 blocks count as 2380
        // of 30 seconds, which is 71400 seconds, or 19 hours 50 minutes. In the first, 2879 blocks
        // of 30 seconds make 86370 seconds, and the odd half minute is dropped.
        for (const auto& c : cases) QCOMPARE(CandyWaitText(c.candyHeight, c.chainHeight), QString(c.text));
    }

    void workerSendsBatchesOfTwoHundred()
    {
        FakeClaimWallet wallet;
        // 450 is deliberately no multiple of 200: two full batches and a remainder of 50, which
        // must be sent as well.
        wallet.addresses = Addresses(450);
        for (const std::string& a : wallet.addresses) wallet.balances[a] = COIN;
        CandyClaim claim;
        // A coin of 10,000 earns 100 units: 450 of them take 45,000 of the candy.
        claim.candy = Candy(0, 4, 45000);
        claim.nTotal = TOTAL;
        claim.rowNum = 3;
        const CandyClaimResult result = RunCandyClaim(claim, wallet.sources());
        QVERIFY(result.fSuccess);
        QCOMPARE(result.rowNum, 3);
        QCOMPARE(wallet.batches, (std::vector<size_t>{200, 200, 50}));
    }

    void workerOutcomes_data()
    {
        QTest::addColumn<int>("balance");
        QTest::addColumn<bool>("claimed");
        QTest::addColumn<qint64>("already");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("sendError");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("chinese");
        // The row expected back in the result: 5 is the one the claim was given, -1 means the
        // outcome names no row. Invalid candy and a failed send give -1; the other refusals and
        // success keep 5.
        QTest::addColumn<int>("rowNum");
        QTest::addColumn<int>("batches");
        // Shares of an asset with 8 decimals must reach 10^4 smallest units: 100 coins of 10,000 earn that.
        QTest::newRow("shares below the smallest") << 99 << false << qint64(0) << true << "" << "Invalid candy"
                                                   << QString::fromUtf8("无效的糖果") << -1 << 0;
        QTest::newRow("below one coin") << 0 << false << qint64(0) << true << "" << "Invalid candy"
                                        << QString::fromUtf8("无效的糖果") << -1 << 0;
        QTest::newRow("claimed already") << 100 << true << qint64(0) << true << "" << "You have gotten this candy"
                                         << QString::fromUtf8("您已领取过此糖果") << 5 << 0;
        // The amount already claimed equals the whole candy of 1000000, so nothing is left
        // although the address has an open share.
        QTest::newRow("used up") << 100 << false << qint64(1000000) << true << "" << "The candy has been picked up"
                                 << QString::fromUtf8("糖果已被领完") << 5 << 0;
        QTest::newRow("claims unreadable") << 100 << false << qint64(0) << false << ""
                                           << "Failed to get the number of candy already received"
                                           << QString::fromUtf8("获取已领取的糖果数量失败") << 5 << 0;
        // The sender's own words pass through unchanged, so the expected text is the same in both
        // languages.
        QTest::newRow("build fails") << 100 << false << qint64(0) << true << "no coins" << "no coins" << "no coins"
                                     << -1 << 1;
        QTest::newRow("claimed") << 100 << false << qint64(0) << true << "" << "" << "" << 5 << 1;
    }

    void workerOutcomes()
    {
        QFETCH(int, balance);
        QFETCH(bool, claimed);
        QFETCH(qint64, already);
        QFETCH(bool, readable);
        QFETCH(QString, sendError);
        QFETCH(QString, error);
        QFETCH(QString, chinese);
        QFETCH(int, rowNum);
        QFETCH(int, batches);
        // Run once in English and once in Chinese, each time with a new fake, so batches from the
        // first run do not count in the second. A failing QCOMPARE leaves only this lambda, but
        // the test is still marked as failed.
        const auto claimOnce = [&](const QString& expected) {
            FakeClaimWallet wallet;
            // Just address1 can reach the minimum. With 100 coins its share is 100 / 10000 x
            // 1000000 = 10000, exactly the limit; with 99 it is 9900 and falls short.
            wallet.addresses = Addresses(3);
            // The second address holds the coins the case names; the others less than a coin.
            wallet.balances = {{"address0", COIN - 1}, {"address1", balance * COIN}, {"address2", COIN / 2}};
            wallet.claimed["address1"] = claimed;
            wallet.already = already;
            wallet.alreadyReadable = readable;
            wallet.sendError = sendError;
            CandyClaim claim;
            claim.candy = Candy(0, 8, 1000000);
            claim.nTotal = TOTAL;
            claim.rowNum = 5;
            const CandyClaimResult result = RunCandyClaim(claim, wallet.sources());
            QCOMPARE(result.fSuccess, expected.isEmpty());
            QCOMPARE(result.error, expected);
            QCOMPARE(result.rowNum, rowNum);
            QCOMPARE(static_cast<int>(wallet.batches.size()), batches);
        };
        claimOnce(error);
        // The page shows the outcome in the window's language.
        QTranslator translator;
        QVERIFY(translator.load(":/translations/zh_CN"));
        QVERIFY(QCoreApplication::installTranslator(&translator));
        // A failed check returns early, so the guard takes the translator out on every path. Left
        // installed, it would change the texts that later tests compare.
        const auto drop = qScopeGuard([&translator] { QCoreApplication::removeTranslator(&translator); });
        claimOnce(chinese);
    }

    void pagingDrawsTwentyRows()
    {
        FakeClaimWallet wallet;
        CandyPage page(wallet.sources());
        CCandy_BlockTime_InfoVec candies;
        for (int i = 0; i < 45; ++i) candies.push_back(Candy(i, 4, 10000 + i));
        // Not yet in a block below the tip: left out.
        CCandy_BlockTime_Info unmined = Candy(99);
        // A candy at the tip's own height. Its absence shows in the last page's row count: 45
        // listed candies leave 5 rows there, 46 would leave 6.
        unmined.nHeight = g_nChainHeight.load();
        candies.push_back(unmined);
        SetAvailable(candies);
        auto* spin = Find<QSpinBox>(page, "spinBox");
        auto* total = Find<QLabel>(page, "labelTotal");
        const struct {
            const char* button;
            int spinValue;
            int page;
            int rows;
        } steps[] = {
            {"firstBtn", 0, 1, 20}, {"nextBtn", 0, 2, 20}, {"nextBtn", 0, 3, 5}, {"nextBtn", 0, 3, 5},
            {"priorBtn", 0, 2, 20}, {"lastBtn", 0, 3, 5},  {"skipBtn", 7, 3, 5}, {"skipBtn", 1, 1, 20},
            {"priorBtn", 0, 1, 20},
        };
        for (const auto& s : steps) {
            if (s.spinValue) spin->setValue(s.spinValue);
            QTest::mouseClick(Find<QPushButton>(page, s.button), Qt::LeftButton);
            QCOMPARE(spin->value(), s.page);
            QCOMPARE(table(page)->rowCount(), s.rows);
            QCOMPARE(total->text(), QString("Total 3"));
            // The candy total names its unit.
            QCOMPARE(table(page)->item(0, 2)->text(), QString("1.%1 oak").arg(20 * (s.page - 1), 4, 10, QChar('0')));
            // The expiry says what its number counts.
            QCOMPARE(table(page)->item(0, 3)->text(), QString("3 month(s)"));
        }
        QVERIFY(total->isVisible() || !page.isVisible());
    }

    void candyInfoRedrawsThePageShown()
    {
        FakeClaimWallet wallet;
        CandyPage page(wallet.sources());
        CCandy_BlockTime_InfoVec candies;
        // 21 candies leave a single row on the second page, so a redraw that jumped back to the
        // first page would show.
        for (int i = 0; i < 21; ++i) candies.push_back(Candy(i, 4, 10000 + i));
        SetAvailable(candies);
        // Nothing is drawn before the first news of the list.
        QCOMPARE(table(page)->rowCount(), 0);
        g_clientNotifier.CandyInfoChanged();
        QVERIFY(WaitFor([&] { return table(page)->rowCount() == 20; }, 10000));
        QTest::mouseClick(Find<QPushButton>(page, "nextBtn"), Qt::LeftButton);
        QCOMPARE(amountsShown(page), QStringList({"1.0020 oak"}));
        candies.push_back(Candy(21, 4, 10021));
        SetAvailable(candies);
        g_clientNotifier.CandyInfoChanged();
        // The wait lets the event loop run until the page has taken the news. The table must still
        // be on page two, now with the new candy as its second row.
        QVERIFY(WaitFor([&] { return table(page)->rowCount() == 2; }, 10000));
        QCOMPARE(amountsShown(page), QStringList({"1.0020 oak", "1.0021 oak"}));
    }

    // An empty table says whether the node still collects the list or has nothing in it, and the
    // words go with the first row.
    void emptyTableSaysWhy()
    {
        FakeClaimWallet wallet;
        SetAvailable({});
        CandyPage page(wallet.sources());
        auto* reason = Find<QLabel>(page, "candyEmptyLabel");
        QCOMPARE(reason->text(), QString("No candy to claim: none released is open to this wallet's addresses."));
        {
            QTranslator translator;
            QVERIFY(translator.load(":/translations/zh_TW"));
            QVERIFY(QCoreApplication::installTranslator(&translator));
            // Declared after the translator and so run before its destructor: it is uninstalled
            // while it still exists.
            const auto drop = qScopeGuard([&translator] { QCoreApplication::removeTranslator(&translator); });
            g_clientNotifier.CandyInfoChanged();
            QVERIFY(WaitFor([&] { return reason->text() == QString::fromUtf8("沒有可領取的糖果：已發放的糖果中沒有此錢包地址可領取的。"); }, 10000));
        }
        SetAvailable({Candy(0)});
        g_clientNotifier.CandyInfoChanged();
        QVERIFY(WaitFor([&] { return table(page)->rowCount() == 1; }, 10000));
        QCOMPARE(reason->text(), QString());
    }

    void secondGetIsRefusedWhileAClaimRuns()
    {
        FakeClaimWallet wallet;
        wallet.addresses = Addresses(1);
        wallet.balances["address0"] = 100 * COIN;
        wallet.claimed["address0"] = true;
        // Holds the claim in its address lookup, so it is sure to be running during the checks
        // below, however fast the machine is.
        wallet.hold = true;
        CandyPage page(wallet.sources());
        CCandy_BlockTime_InfoVec candies;
        for (int i = 0; i < 25; ++i) candies.push_back(Candy(i, 4, 10000 + i));
        SetAvailable(candies);
        QTest::mouseClick(Find<QPushButton>(page, "lastBtn"), Qt::LeftButton);
        CandyClaim claim;
        // The last page shows candies 20 to 24, so index 22 is row 2 there, matching rowNum.
        claim.candy = candies[22];
        claim.nTotal = TOTAL;
        claim.rowNum = 2;
        QVERIFY(page.startClaim(claim));
        QVERIFY(page.claimRunning());
        QVERIFY(!page.startClaim(claim));

        QString refusal;
        {
            ModalScript script;
            script.then(ModalScript::answerBox("Get Candy", &refusal));
            // Row 0 holds candy 20, not the one being claimed: a running claim blocks the others
            // on the page too.
            QPushButton* get = table(page)->cellWidget(0, 4)->findChild<QPushButton*>("getCandyButton");
            QTest::mouseClick(get, Qt::LeftButton);
            QVERIFY(script.finished() && script.unexpected.isEmpty());
        }
        QCOMPARE(refusal, QString("A candy claim is still running: wait for its end before the next."));

        // The user goes back to the first page; the claim's end removes its own candy, not a row there.
        QTest::mouseClick(Find<QPushButton>(page, "firstBtn"), Qt::LeftButton);
        QString outcome;
        ModalScript script;
        // Set up before the release, because the claim's end opens the box and something must be
        // ready to answer it.
        script.then(ModalScript::answerBox("Get Candy", &outcome));
        wallet.release();
        QVERIFY(WaitFor([&] { return !page.claimRunning() && script.finished(); }, 30000));
        QCOMPARE(outcome, QString("You have gotten this candy"));
        const CCandy_BlockTime_InfoVec left = Available();
        // One candy fewer, and below it the claimed outpoint missing, together prove that exactly
        // that candy went. Removing by row number would have taken candy 2 from the first page.
        QCOMPARE(left.size(), candies.size() - 1);
        for (const CCandy_BlockTime_Info& candy : left) QVERIFY(!(candy.outpoint == claim.candy.outpoint));
        // 24 candies remain, so the first page is still full.
        QCOMPARE(table(page)->rowCount(), 20);
    }
};

VESK_QT_TEST(CandyPageTests)

#include "candypage_tests.moc"
