/*
 * Drives the wallet window's asset section with clicks and key events against a running test node
 * and its peer, then checks the boxes, the form and the node's state. The slots run in the order
 * they are declared and share one window, one form and one chain, so their order matters: the
 * refusals for lack of coins come before fundTheWallet, which pays for firstIssueIsSent, which in
 * turn sets the issuedId that the additional issues need. Helpers fill the form, press a button
 * while a ModalScript answers the boxes from inside the click, and read the result back by RPC.
 * Blocks are mined on the peer, and only once its pool matches the node's.
 */
#include <qt/fork/assetsdistribute.h>
#include <qt/base/pelorinunits.h>
#include <qt/fork/assetspage.h>
#include <qt/fork/forkrecordviews.h>
#include <qt/shell/pelorinwindow.h>
#include <qt/shell/walletframe.h>
#include <qt/models/walletmodel.h>
#include <qt/shell/walletview.h>

#include <app/registry.h>
#include <appchain/appregistry.h>
#include <consensus/forkconsensus.h>
#include <masternode/sync.h>
#include <node/chainstate.h>
#include <primitives/moneystr.h>
#include <util/sync.h>
#include <wallet/wallet.h>

#include <test/buildpaths.h>
#include <test/qt/guitestnode.h>
#include <test/qt/qttest.h>
#include <test/qt/walletdialogs.h>
#include <test/qt/walletwindowfixture.h>
#include <test/qt/windowlanguage.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// Upper limit in milliseconds, two minutes, handed to WaitFor wherever a result arrives from
// another thread or from the peer.
constexpr int WAIT_MS = 120000;
// Title a box must carry before press() answers it.
const QString TITLE = "Assets distribute";
// Style sheet of a field the page has marked as refused. It is compared as a whole string, so a
// different spelling of the same colour would read as unmarked.
const QString RED = "background:#FF8080";

/** Whether another thread gets both locks while the GUI thread sits in a box: a holder never lets go. */
bool LocksFreeFromAnotherThread()
{
    // Written by the probe and read after the join; the join also keeps the captured reference
    // valid for the thread's whole life.
    std::atomic<bool> got{false};
    // The attempt needs a thread of its own: g_chainLock is a recursive mutex, so try_lock on the
    // GUI thread would succeed even while that thread holds it.
    std::thread probe([&] {
        // Other threads may take the locks for a moment, so one failed attempt proves nothing.
        // Only 60 seconds without a single success count as held.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            // The chain lock comes first and the wallet lock is tried while it is held, so success
            // means both were free at the same moment. try_lock does not block, which lets the
            // loop keep its deadline.
            if (g_chainLock.try_lock()) {
                bool wallet = false;
                if (pwalletMain->cs_wallet.try_lock()) {
                    wallet = true;
                    pwalletMain->cs_wallet.unlock();
                }
                g_chainLock.unlock();
                if (wallet) {
                    got = true;
                    return;
                }
            }
            // Sleeps with neither lock held, so the probe does not keep the node's own threads
            // from their work.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // Blocks the GUI thread until the probe ends, so the open box gets no events and cannot close
    // in the meantime.
    probe.join();
    return got;
}

} // namespace

/** The asset section on the asset chain: a first issue and an additional issue sent through the wallet. */
class AssetsNodeTests : public QObject
{
    Q_OBJECT

    GuiTestNode node{"asset"};
    // Filled by startChainPeer. Declared after node, so it is destroyed before it; cleanupTestCase
    // normally resets it earlier.
    std::unique_ptr<GuiTestPeer> peer;
    WalletWindowFixture fixture;
    // Name of the asset the chain already has, read in initTestCase. It serves as the taken name
    // and as the asset this wallet is not the admin of.
    QString chainAssetName;
    QString issuedName = "Plank";
    // Empty until firstIssueIsSent has its block. Later slots check it first, so they stop at once
    // if that issue did not go through.
    QString issuedId;

    // This accessor and the ones below look their widget up at each call and keep no pointer.
    AssetsPage* section() const { return Find<AssetsPage>(*fixture.window, "AssetsPage"); }
    AssetsDistribute* page() const { return Find<AssetsDistribute>(*fixture.window, "AssetsDistribute"); }
    QLineEdit* edit(const char* name) const { return Find<QLineEdit>(*page(), name); }
    QComboBox* mode() const { return Find<QComboBox>(*page(), "distributeComboBox"); }
    QComboBox* issued() const { return Find<QComboBox>(*page(), "assetsNameComboBox"); }
    QCheckBox* candy() const { return Find<QCheckBox>(*page(), "distributeCheckBox"); }
    QLabel* candyAmount() const { return Find<QLabel>(*page(), "candyTotalValueLabel"); }
    // Its value counts in thousandths of the total: 20 on a total of 100 gives 2.0000.
    QSlider* ratio() const { return Find<QSlider>(*page(), "assetsCandyRatioSlider"); }

    // Output that is not a JSON object gives an empty object, whose fields read as an empty
    // string, 0 or false, so a failed call shows up as a failed comparison in the caller.
    QJsonObject info(const QString& id) const
    {
        return QJsonDocument::fromJson(CliOrWarn(node, {"getassetinfo", id}).toUtf8()).object();
    }

    // Replaces the field's content key by key, so the field can turn single characters down as it
    // does for a user; setText would not be held back by a validator.
    void type(const char* name, const QString& text)
    {
        edit(name)->clear();
        // The toolkit's key clicks take ASCII only; an ideograph comes as a key event with its text.
        for (const QChar c : text) {
            // Works on UTF-16 units. The ideograph used in these tests, U+91D1, is a single unit;
            // a character made of a surrogate pair would arrive as two events.
            if (c.unicode() < 0x80) {
                QTest::keyClicks(edit(name), QString(c));
            } else {
                QTest::sendKeyEvent(QTest::Click, edit(name), Qt::Key_unknown, QString(c), Qt::NoModifier);
            }
        }
    }

    // A click toggles, so it is sent only when the state differs. It lands 4 pixels from the left
    // edge, on the indicator, because a check box wider than its text does not react in the empty
    // space at its centre.
    void setCandy(bool on)
    {
        if (candy()->isChecked() != on) QTest::mouseClick(candy(), Qt::LeftButton, {}, QPoint(4, candy()->height() / 2));
    }

    /** A first issue that passes every check of the form. */
    void fillValidIssue(const QString& name)
    {
        // Index 0 is the first issue. An earlier slot may have left the page on index 1, where
        // decimalEdit is hidden, so the mode is set before anything is typed.
        mode()->setCurrentIndex(0);
        setCandy(false);
        // All nine fields are emptied, including the remarks and the expiry that are not filled
        // again below, so nothing typed by an earlier slot or data row gets into this form.
        for (const char* field : {"assetsNameEdit", "assetsShortNameEdit", "assetsUnitEdit", "totalAssetsEdit",
                                  "firstAssetsEdit", "decimalEdit", "assetsDescEdit", "commentsEdit", "expireLineEdit"})
            edit(field)->clear();
        type("assetsNameEdit", name);
        // The first three characters in lower case plus an s: "Plank" gives "plas".
        type("assetsShortNameEdit", name.left(3).toLower() + "s");
        type("assetsUnitEdit", "pc");
        // A total of 1000 with 500 issued at first leaves the 500 that the additional issue tests
        // count on. Both lie above the minimum of 100.
        type("totalAssetsEdit", "1000");
        type("firstAssetsEdit", "500");
        type("decimalEdit", "4");
        type("assetsDescEdit", "A test asset.");
    }

    /**
     * Presses a button; the texts of the boxes it opens, each answered with the caption of its step.
     * With locksFree, whether another thread could take the chain and wallet locks while the first box was open.
     */
    QStringList press(const char* button, const QStringList& captions, bool* locksFree = nullptr)
    {
        QStringList texts;
        // Every entry is created before the script is built, since the steps keep the addresses of
        // the entries. Appending while they are in use could move the entries. A box that never
        // came leaves its entry empty.
        for (int i = 0; i < captions.size(); ++i) texts << QString();
        ModalScript script;
        for (int i = 0; i < captions.size(); ++i) {
            const ModalScript::Step answer = ModalScript::answerBox(TITLE, &texts[i], captions[i]);
            // Only the first box is wrapped with the lock check, and only when the caller passed
            // locksFree.
            if (i > 0 || !locksFree) {
                script.then(answer);
                continue;
            }
            // The title is checked before the probe, so a foreign box is not mistaken for the
            // expected one. The probe runs before the answer, because the question is whether the
            // locks are free while the box is still open.
            script.then([answer, locksFree](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                if (!box || box->windowTitle() != TITLE) return false;
                *locksFree = LocksFreeFromAnotherThread();
                return answer(modal);
            });
        }
        // The page opens its boxes inside this click and the script answers them there, so the
        // script can be judged right after the call returns.
        QTest::mouseClick(Find<QPushButton>(*page(), button), Qt::LeftButton);
        // A script that did not finish, or met another box, adds one entry: a caller that passed
        // one caption then gets two texts, and its check of the size or of the whole list fails.
        if (!script.finished() || !script.unexpected.isEmpty()) texts << "unexpected: " + script.unexpected.join('\n');
        return texts;
    }

    /**
     * A Return on the question a click on Distribute opens, as a keyboard gives it; fails unless the
     * question offered Yes and Cancel with Cancel the default, and nothing reached the pool or left
     * the balance. The question's text.
     */
    QString returnOnTheQuestion(const QString& lang, const QString& picture)
    {
        // Balance and pool are noted before the click, for the comparison after the box has
        // closed.
        const CAmount balance = pwalletMain->GetAvailableBalance();
        const QString pool = CliOrWarn(node, {"getrawmempool"});
        QStringList captions;
        const QString question = ReturnOnTheQuestionOf(Find<QPushButton>(*page(), "distributeButton"), lang, picture, &captions);
        // Failures travel back as the returned text, since QVERIFY cannot be used in a function
        // that returns a value. The callers look for a piece of the real question in it and print
        // it when that is absent.
        if (question.startsWith("unexpected: ")) return question;
        if (captions != SpendQuestionCaptions(lang)) return "captions: " + captions.join(' ');
        if (pwalletMain->GetAvailableBalance() != balance) return "the balance changed";
        if (CliOrWarn(node, {"getrawmempool"}) != pool) return "the pool changed";
        return question;
    }

    /**
     * Every box a click on Distribute opens, as "icon|text"; a question is cancelled. The first is
     * kept as picture.png under gui-screens (on a real screen the whole screen too, as picture-screen.png).
     */
    QStringList boxesOfDistribute(const QString& picture)
    {
        QStringList seen;
        // Returns false until the box's window is exposed, so the picture is taken of a box that
        // is really on the screen.
        const auto any = [&seen, picture](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box || !box->windowHandle() || !box->windowHandle()->isExposed()) return false;
            if (seen.isEmpty()) {
                const QString dir = QString(TEST_BUILD_DIR) + "/gui-screens";
                QDir().mkpath(dir);
                box->grab().save(dir + "/" + picture + ".png");
                // Window 0 stands for the whole screen; this is grabbed only on the xcb platform.
                if (QGuiApplication::platformName() == "xcb") box->screen()->grabWindow(0).save(dir + "/" + picture + "-screen.png");
            }
            // The icon goes in as its enum number, so a warning reads "2|" followed by its text
            // and a question cannot pass for a warning with the same words.
            seen << QString::number(box->icon()) + "|" + box->text();
            // Starts from the first button, which serves a box with nothing but Ok, and moves to a
            // button with a No or Reject role if there is one, so a question offering such a
            // button is not confirmed.
            QAbstractButton* pressed = box->buttons().value(0);
            for (QAbstractButton* b : box->buttons())
                if (box->buttonRole(b) == QMessageBox::NoRole || box->buttonRole(b) == QMessageBox::RejectRole) pressed = b;
            ModalScript::click(pressed);
            return true;
        };
        ModalScript script;
        // Two steps are queued so that a second box after the first is also recorded and closed.
        // Whether the script finished is not checked, because a plain refusal uses only one of
        // them.
        script.then(any);
        script.then(any);
        QTest::mouseClick(Find<QPushButton>(*page(), "distributeButton"), Qt::LeftButton);
        return seen;
    }

    // Texts of the nine fields in a fixed order, so that two snapshots can be compared as lists.
    QStringList fieldTexts() const
    {
        QStringList texts;
        for (const char* field : {"assetsNameEdit", "assetsShortNameEdit", "assetsUnitEdit", "totalAssetsEdit",
                                  "firstAssetsEdit", "decimalEdit", "assetsDescEdit", "commentsEdit", "expireLineEdit"})
            texts << edit(field)->text();
        return texts;
    }

    // Mines on the peer and waits until the node has taken the block over, so callers can read the
    // confirmed state at once.
    void mineOne()
    {
        const int next = CliOrWarn(node, {"getblockcount"}).toInt() + 1;
        // The peer can only include what is in its own pool. Without this wait the block might be
        // mined before the wallet's transaction has reached the peer, and the issue would stay
        // unconfirmed.
        QVERIFY(WaitFor([&] { return CliOrWarn(*peer, {"getrawmempool"}) == CliOrWarn(node, {"getrawmempool"}); }, WAIT_MS));
        QVERIFY(!CliOrWarn(*peer, {"generate", "1"}).isEmpty());
        QVERIFY(WaitFor([&] { return CliOrWarn(node, {"getblockcount"}).toInt() == next; }, WAIT_MS));
    }

    // Looks for a cell of the record table with exactly this text. Despite the const it moves the
    // view through gotoAssetsPage, and both callers invoke the window's own gotoAssetsPage once
    // the record is found.
    bool recordListed(const QString& type) const
    {
        WalletView* view = fixture.window->wallets()->walletView(PelorinGUI::DEFAULT_WALLET);
        QMetaObject::invokeMethod(view, "gotoAssetsPage");
        const QAbstractItemModel* model = view->assetsView()->table()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            for (int column = 0; column < model->columnCount(); ++column)
                if (model->index(row, column).data().toString() == type) return true;
        return false;
    }

    // The name comes with its extension, unlike the picture name given to boxesOfDistribute.
    void saveScreen(const char* name)
    {
        const QString dir = QString(TEST_BUILD_DIR) + "/gui-screens";
        QVERIFY(QDir().mkpath(dir));
        QWidget* shown = section();
        QVERIFY(QTest::qWaitForWindowExposed(fixture.window.get()));
        QVERIFY(shown->grab().save(dir + "/" + name));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(node.start({"-checkblockindex=0"}), node.error().c_str());
        // The peer's block of today lifts the chain to the first height that burns coins for an issue.
        QVERIFY2(node.startChainPeer(peer), node.error().c_str());
        // The sync has to be complete before the window tests start;
        // syncBelowItsFirstStageSendsNothing shows that the page refuses to send anything below
        // the MASTERNODE_SYNC_LIST stage.
        QVERIFY(WaitForChainSynced([&](const QStringList& args) { return node.cli(args); }));
        const QString chainAssetId = QString::fromStdString(node.chainInfo()["asset"]["assetId"].get_str());
        chainAssetName = info(chainAssetId)["assetName"].toString();
        // An empty name would go unnoticed later, since the data rows use an empty value as the
        // sign for this very asset.
        QVERIFY(!chainAssetName.isEmpty());

        QVERIFY(OpenWalletWindow(fixture, 1280, 860, "gotoAssetsPage"));
    }

    void cleanupTestCase()
    {
        // The window goes first, while the node it works on is still there; then the peer, and its
        // data directory only after the peer itself, which uses the files in it.
        fixture.tearDown(node);
        peer.reset();
        QDir(node.peerDataDir()).removeRecursively();
    }

    // Has to stay the first test slot: it checks the state in which the page opens, before any
    // other slot changes the mode, the tab or a field.
    void pageStartsOnTheFirstIssue()
    {
        QVERIFY(section()->isVisible());
        QCOMPARE(Find<QTabWidget>(*section(), "tabWidget")->currentIndex(), 0);
        QCOMPARE(Find<QTabWidget>(*section(), "tabWidget")->tabText(1), QString("Distribute Record"));
        QCOMPARE(mode()->currentText(), QString("First Distribute"));
        QVERIFY(edit("assetsNameEdit")->isVisible());
        QVERIFY(!issued()->isVisible());
        QVERIFY(candyAmount()->text().isEmpty());
        // The hints read as sentences, and the candy's expiry says what it counts.
        QCOMPARE(edit("assetsNameEdit")->placeholderText(), QString("For example: Gold, Maximum 20 characters"));
        QCOMPARE(edit("decimalEdit")->placeholderText(),
                 QString("Decimals 4 to 10, for example: 8 represent negative 8 times 10"));
        QVERIFY(Find<QLabel>(*section(), "expireUnitLabel")->isVisible());
        QCOMPARE(Find<QLabel>(*section(), "expireUnitLabel")->text(), QString("month(s)"));
        QCOMPARE(section()->getWalletModel(), fixture.walletModel);
        // The record tab holds the wallet view's record list with its sum and export row.
        QWidget* records = Find<QWidget>(*section(), "tabDistributeRecord");
        WalletView* view = fixture.window->wallets()->walletView(PelorinGUI::DEFAULT_WALLET);
        // The record list belongs to the wallet view but must sit inside this tab, so what is
        // checked is the parentage and not merely that the list exists.
        QVERIFY(records->isAncestorOf(view->assetsView()));
        QVERIFY(records->isAncestorOf(Find<QLabel>(*records, "assetsTransactionSum")));
        // A page that was given no wallet must report a null model.
        AssetsPage bare;
        QVERIFY(!bare.getWalletModel());
    }

    // Each row is one run of the slot of the same name without _data. The amount is total *
    // perMille / 1000 with the asset's 4 decimals: 100 * 20 / 1000 shows as 2.0000.
    void candyAmountIsTheRatioOfTheTotal_data()
    {
        QTest::addColumn<QString>("total");
        QTest::addColumn<int>("perMille");
        QTest::addColumn<QString>("shown");
        QTest::newRow("20 per mille") << "100" << 20 << "2.0000";
        QTest::newRow("1 per mille") << "100" << 1 << "0.1000";
        QTest::newRow("100 per mille") << "100" << 100 << "10.0000";
        // More fraction digits than the decimals: the total is cut, not rounded.
        QTest::newRow("cut total") << "100.123456" << 20 << "2.0024";
    }

    void candyAmountIsTheRatioOfTheTotal()
    {
        QFETCH(QString, total);
        QFETCH(int, perMille);
        QFETCH(QString, shown);
        fillValidIssue("Ratio");
        setCandy(true);
        QVERIFY(candy()->isChecked() && ratio()->isEnabled());
        type("totalAssetsEdit", total);
        ratio()->setValue(perMille);
        QCOMPARE(candyAmount()->text(), shown);
        // The slider carries its own label, which shows the value followed by the per mille sign.
        QCOMPARE(ratio()->findChild<QLabel*>()->text(), QString::number(perMille) + QString::fromUtf8("\u2030"));
        setCandy(false);
        QVERIFY(!candyAmount()->isVisible());
    }

    void typingIsLimited()
    {
        fillValidIssue("Typing");
        // The first 1 is accepted because it can still become 10. The second would make 11, above
        // the maximum of 10, so it is dropped and "1" stays.
        type("decimalEdit", "11");
        QCOMPARE(edit("decimalEdit")->text(), QString("1"));
        setCandy(true);
        // A zero is refused as the first digit, so the field stays empty; the 2 that follows shows
        // that the field does take input.
        type("expireLineEdit", "0");
        QCOMPARE(edit("expireLineEdit")->text(), QString());
        type("expireLineEdit", "2");
        QCOMPARE(edit("expireLineEdit")->text(), QString("2"));
        setCandy(false);
    }

    // An empty name stands for chainAssetName, which the test puts in.
    void detectExist_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("red");
        QTest::newRow("free name") << "Freshname" << "Assets name is available." << false;
        QTest::newRow("the chain's asset") << "" << "Assets name existed!" << true;
        // U+91D1 takes 3 bytes in UTF-8, so seven of them are 21 bytes, one above the limit of 20,
        // though only seven characters. The limit has to count bytes.
        QTest::newRow("seven ideographs") << QString(7, QChar(0x91D1)) << "Asset name input too long" << true;
    }

    void detectExist()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        QFETCH(bool, red);
        fillValidIssue(name.isEmpty() ? chainAssetName : name);
        QCOMPARE(press("detectExistButton", {"Ok"}), QStringList{message});
        // Checked both ways: a refused name must be marked, and a free one must not be.
        QCOMPARE(edit("assetsNameEdit")->styleSheet() == RED, red);
    }

    // An empty value stands for chainAssetName, and red names the one field that must be marked,
    // or none when empty. The message is compared as a beginning, because some texts go on with an
    // amount.
    void refusalsKeepTheForm_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("withCandy");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("red");
        QTest::newRow("existing name") << "assetsNameEdit" << "" << false << "Existent asset name" << "assetsNameEdit";
        QTest::newRow("name of 21 bytes") << "assetsNameEdit" << QString(7, QChar(0x91D1)) << false
                                          << "Asset name input too long" << "assetsNameEdit";
        QTest::newRow("total below 100") << "totalAssetsEdit" << "99" << false << "Invalid asset total amount"
                                         << "totalAssetsEdit";
        QTest::newRow("first above total") << "firstAssetsEdit" << "1001" << false
                                           << "First issue amount exceed total amount" << "firstAssetsEdit";
        QTest::newRow("first actual below 100") << "firstAssetsEdit" << "99" << false
                                                << "Invalid first actual amount (min: 100)" << "firstAssetsEdit";
        // Candy 2% of 1000 is 20: 110 issued leaves 90 for the admin.
        QTest::newRow("candy leaves below 100") << "firstAssetsEdit" << "110" << true
                                                << "Invalid first actual amount (min: 100)" << "firstAssetsEdit";
        // Five fraction digits against 4 decimals. In a first issue the decimals field gets the
        // mark, not the amount; in an additional issue it is the other way round.
        QTest::newRow("fraction beyond decimals") << "totalAssetsEdit" << "1000.12345" << false
                                                  << "The amount has more decimal places than the asset's 4" << "decimalEdit";
        // 200 ideographs of 3 bytes each make 600 bytes, above the 500 allowed.
        QTest::newRow("remarks above 500 bytes") << "commentsEdit" << QString(200, QChar(0x91D1)) << false
                                                 << "Remark input too long" << "commentsEdit";
        // The form itself is valid here, so the check of the coins is reached. The row relies on
        // the wallet still being empty and must run before fundTheWallet.
        QTest::newRow("too few coins") << "commentsEdit" << "fine" << false
                                       << "Insufficient vesk funds,distribute the assets need to consume " << "";
    }

    void refusalsKeepTheForm()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(bool, withCandy);
        QFETCH(QString, message);
        QFETCH(QString, red);
        fillValidIssue("Plank");
        if (withCandy) {
            // The expiry is filled in along with the candy, so that the refusal comes from the
            // amount under test and not from a missing expiry.
            setCandy(true);
            type("expireLineEdit", "1");
        }
        // Keeps the Latin-1 bytes alive in a variable, since constData() is used in the calls
        // below.
        const QByteArray name = field.toLatin1();
        // The line edit counts characters, so 200 ideographs get in whole.
        if (field == "commentsEdit" && value.size() > 100) {
            edit(name.constData())->setText(value);
        } else {
            type(name.constData(), value.isEmpty() ? chainAssetName : value);
        }
        // Taken after the bad value is in the field: the refusal must leave even that value for
        // the user to correct.
        const QStringList before = fieldTexts();
        const QStringList shown = press("distributeButton", {"Ok"});
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].startsWith(message), qPrintable(shown[0]));
        QCOMPARE(fieldTexts(), before);
        // Only the named field may be red. This also catches a mark left over from the previous
        // row.
        for (const char* f : {"assetsNameEdit", "assetsShortNameEdit", "assetsUnitEdit", "totalAssetsEdit",
                              "firstAssetsEdit", "decimalEdit", "assetsDescEdit", "commentsEdit"})
            QCOMPARE(edit(f)->styleSheet() == RED, red == f);
        // Transaction ids come as quoted strings in the JSON list, so no quote at all means an
        // empty pool.
        QCOMPARE(CliOrWarn(node, {"getrawmempool"}).count(QChar('"')), 0);
        setCandy(false);
    }

    // The page must write the default of 4 into the field itself. The wallet has no coins yet, so
    // the click still ends in one box and nothing is sent.
    void emptyDecimalsBecomeFour()
    {
        fillValidIssue("Plank");
        edit("decimalEdit")->clear();
        const QStringList shown = press("distributeButton", {"Ok"});
        QCOMPARE(edit("decimalEdit")->text(), QString("4"));
        QCOMPARE(shown.size(), 1);
    }

    void fundTheWallet()
    {
        // A masternode key's collateral pays the burn; the chain's asset stays another wallet's.
        QVERIFY(node.importTestKeys("masternode", 1));
        // The wallet learns of the coins with a delay, hence the wait. The balance is compared
        // exactly, so the wallet must have held nothing before.
        QVERIFY(WaitFor([&] { return pwalletMain->GetAvailableBalance() == 1000 * ZELLS_PER_COIN; }, WAIT_MS));
    }

    // Needs the funded wallet, since without coins the page refuses before it asks. After Cancel
    // the form must be intact, so the same issue can be sent again.
    void cancelChangesNothing()
    {
        fillValidIssue(issuedName);
        const QStringList before = fieldTexts();
        const QString pool = CliOrWarn(node, {"getrawmempool"});
        const QStringList shown = press("distributeButton", {"Cancel"});
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].contains("are you sure to distribute?"), qPrintable(shown[0]));
        QCOMPARE(fieldTexts(), before);
        QCOMPARE(CliOrWarn(node, {"getrawmempool"}), pool);
    }

    void returnOnTheIssueQuestionBurnsNothing_data()
    {
        QTest::addColumn<QString>("lang");
        for (const char* lang : {"en", "zh_CN", "zh_TW"}) QTest::newRow(lang) << lang;
    }

    void returnOnTheIssueQuestionBurnsNothing()
    {
        QFETCH(QString, lang);
        fillValidIssue(issuedName);
        const QStringList before = fieldTexts();
        const QString question = returnOnTheQuestion(lang, "assets-issue-question-" + lang);
        // The cost in the question keeps its unit in all three languages, so this piece of text
        // can be looked for without a translation.
        QVERIFY2(question.contains(" tVESK"), qPrintable(question));
        QCOMPARE(fieldTexts(), before);
        // Requires that the name is still free, so this slot has to stay ahead of
        // firstIssueIsSent.
        QVERIFY(!AssetNameExists(issuedName.toStdString(), true));
    }

    void firstIssueIsSent()
    {
        fillValidIssue(issuedName);
        setCandy(true);
        type("expireLineEdit", "1");
        // The slider is not set here, so it must already stand at 20 per mille: 1000 * 20 / 1000
        // is 20.0000.
        QCOMPARE(candyAmount()->text(), QString("20.0000"));
        saveScreen("assets-issue.png");

        bool locksFree = false;
        // Yes answers the question and Ok closes the success message. The lock check runs during
        // the question, which may stay open as long as the user likes and must not hold up the
        // node's threads.
        const QStringList shown = press("distributeButton", {"Yes", "Ok"}, &locksFree);
        QVERIFY(locksFree);
        QCOMPARE(shown.size(), 2);
        int height = 0;
        {
            // The lock covers just the reading of the height and is released before the waits in
            // mineOne. The height is read before mining, because the cost in the question is the
            // one for the next block, height + 1.
            LockGuard<RecursiveMutex> lock(g_chainLock);
            height = chainActive.Height();
        }
        // The asset's own candy is the first of its five puts, counted as the candy page counts: before it.
        QCOMPARE(shown[0], QString("Put candy max 5 times, current can put 5 times. Distribute assets need to consume %1 "
                                   "tVESK, are you sure to distribute?")
                               .arg(QString::fromStdString(FormatCoinAmount(GetCancelledAmount(height + 1)))));
        QCOMPARE(shown[1], QString("Assets distribute success!"));
        // Success empties the form, whereas a refusal or a Cancel keeps it.
        QCOMPARE(edit("assetsNameEdit")->text(), QString());
        mineOne();

        uint256 id;
        // Looked up by name after the block is in; the later slots address the asset by this id.
        QVERIFY(GetAssetIdByAssetName(issuedName.toStdString(), id, false));
        issuedId = QString::fromStdString(id.ToHex());
        const QJsonObject asset = info(issuedId);
        QCOMPARE(asset["assetName"].toString(), issuedName);
        QCOMPARE(asset["assetTotalAmount"].toString(), QString("1000.0000"));
        // The whole first issue of 500 is reported, with the 20 of candy not taken off.
        QCOMPARE(asset["firstIssueAmount"].toString(), QString("500.0000"));
        QCOMPARE(asset["assetDecimals"].toInt(), 4);
        QCOMPARE(asset["assetUnit"].toString(), QString("pc"));
        QVERIFY(asset["isPayCandy"].toBool());
        // The record list follows the block with a delay, so it is polled.
        QVERIFY(WaitFor([&] { return recordListed("First Distribute"); }, WAIT_MS));
        QMetaObject::invokeMethod(fixture.window.get(), "gotoAssetsPage");
    }

    // In the asset column "chain" stands for chainAssetName and an empty text for issuedName;
    // anything else is used as it is.
    void additionalIssueRefusals_data()
    {
        QTest::addColumn<QString>("asset");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("remarks");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("red");
        QTest::newRow("not the admin") << "chain" << "10" << "" << "You are not the admin" << "";
        QTest::newRow("not issued") << "Nosuchasset" << "10" << "" << "Invalid asset name" << "";
        QTest::newRow("zero") << "" << "0" << "" << "The total amount of add assets cannot be 0" << "totalAssetsEdit";
        // The decimals field is hidden here: the amount's field is the one marked.
        QTest::newRow("fraction beyond decimals") << "" << "10.12345" << ""
                                                  << "The amount has more decimal places than the asset's 4" << "totalAssetsEdit";
        // 1000 in total less the 500 already issued leaves 500, so 500.0001 is over by the
        // smallest step that 4 decimals allow.
        QTest::newRow("above the remaining") << "" << "500.0001" << ""
                                             << "Current Available: 500.0000 pc, asset can not be added"
                                             << "totalAssetsEdit";
        QTest::newRow("remarks above 500 bytes") << "" << "10" << QString(200, QChar(0x91D1))
                                                 << "Remark input too long" << "commentsEdit";
        // Holds only until additionalIssueIsSent sends a coin to the admin address. The text stops
        // at the bracket because the address is known only at run time; the test adds it.
        QTest::newRow("no coins on the admin address") << "" << "10" << "" << "Please transfer at least 0.01 " + PelorinUnits::name(PelorinUnits::VESK) + " to address("
                                                       << "";
    }

    void additionalIssueRefusals()
    {
        QFETCH(QString, asset);
        QFETCH(QString, amount);
        QFETCH(QString, remarks);
        QFETCH(QString, message);
        QFETCH(QString, red);
        QVERIFY(!issuedId.isEmpty());
        mode()->setCurrentIndex(1);
        QVERIFY(issued()->isVisible() && !edit("decimalEdit")->isVisible());
        QCOMPARE(Find<QLabel>(*page(), "totalAssetsLabel")->text(), QString("Add Total Assets:"));
        // The updater names the wallet's issued assets.
        QVERIFY(WaitFor([&] { return issued()->findText(issuedName) >= 0; }, WAIT_MS));
        issued()->setEditText(asset == "chain" ? chainAssetName : asset.isEmpty() ? issuedName : asset);
        if (asset.isEmpty())
            QCOMPARE(edit("totalAssetsEdit")->placeholderText(), QString("Current can add:500.0000 pc"));
        type("totalAssetsEdit", amount);
        edit("commentsEdit")->setText(remarks);
        const QStringList shown = press("distributeButton", {"Ok"});
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].startsWith(message), qPrintable(shown[0]));
        if (message.endsWith("address("))
            QCOMPARE(shown[0], message + info(issuedId)["adminVeskAddress"].toString() + ").");
        QCOMPARE(edit("totalAssetsEdit")->text(), amount);
        QCOMPARE(edit("commentsEdit")->text(), remarks);
        for (const char* f : {"totalAssetsEdit", "commentsEdit", "decimalEdit"})
            QCOMPARE(edit(f)->styleSheet() == RED, red == f);
        // The marks are taken off by hand, so that the next row cannot pass or fail on the mark of
        // this one.
        edit("totalAssetsEdit")->setStyleSheet(QString());
        edit("commentsEdit")->setStyleSheet(QString());
    }

    // An amount with more decimal places than the asset has, a leading zero among them, is refused
    // before any question, and the refusal names the asset's decimals in the window's language.
    void amountBeyondTheDecimalsRefusedUnasked_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("addIssue");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("refusal");
        const QString en = "The amount has more decimal places than the asset's 4";
        const QString cn = QString::fromUtf8("金额的小数位数超过了该资产的 4 位");
        const QString tw = QString::fromUtf8("金額的小數位數超過了該資產的 4 位");
        // 0.00001 has five places against 4. Cut to four it would be 0.0000 and bring the message
        // about zero instead, so the places must be checked on the text as typed.
        QTest::newRow("add, en") << "en" << true << "0.00001" << en;
        QTest::newRow("add, zh_CN") << "zh_CN" << true << "0.00001" << cn;
        QTest::newRow("add, zh_TW") << "zh_TW" << true << "0.00001" << tw;
        QTest::newRow("add, whole part") << "en" << true << "10.00001" << en;
        // This total is also below the minimum of 100, so the row shows that the decimal places
        // are judged before the minimum.
        QTest::newRow("first, en") << "en" << false << "0.00001" << en;
        QTest::newRow("first, zh_CN") << "zh_CN" << false << "0.00001" << cn;
    }

    void amountBeyondTheDecimalsRefusedUnasked()
    {
        QFETCH(QString, lang);
        QFETCH(bool, addIssue);
        QFETCH(QString, amount);
        QFETCH(QString, refusal);
        QVERIFY(!issuedId.isEmpty());
        if (!addIssue) {
            fillValidIssue("Grain");
            type("totalAssetsEdit", amount);
        } else {
            mode()->setCurrentIndex(1);
            issued()->setEditText(issuedName);
            edit("commentsEdit")->clear();
            type("totalAssetsEdit", amount);
        }
        const QString pool = CliOrWarn(node, {"getrawmempool"});
        QStringList boxes;
        {
            // The form is filled beforehand, and the click happens while this object is alive, so
            // the refusal comes up in the row's language.
            const WindowLanguage language(lang);
            boxes = boxesOfDistribute(QString("assets-decimals-refusal-%1-%2").arg(addIssue ? "add" : "first", lang));
        }
        // Exactly one box, with the warning icon. If the page asked first, the list would hold the
        // question and the comparison would fail.
        QCOMPARE(boxes, QStringList{QString::number(QMessageBox::Warning) + "|" + refusal});
        QCOMPARE(CliOrWarn(node, {"getrawmempool"}), pool);
        // The two modes mark different fields, so every field that may have been marked is reset.
        edit("totalAssetsEdit")->setStyleSheet(QString());
        edit("firstAssetsEdit")->setStyleSheet(QString());
        edit("decimalEdit")->setStyleSheet(QString());
    }

    void additionalIssueIsSent()
    {
        QVERIFY(!issuedId.isEmpty());
        const QString admin = info(issuedId)["adminVeskAddress"].toString();
        // The coin answers the last refusal of additionalIssueRefusals, which wanted at least 0.01
        // on this address. It is mined before the issue is attempted.
        QVERIFY(!node.call("sendtoaddress", RpcArgs({admin.toStdString(), 1})).get_str().empty());
        mineOne();
        mode()->setCurrentIndex(1);
        issued()->setEditText(issuedName);
        edit("totalAssetsEdit")->clear();
        type("commentsEdit", "more planks");
        // The hint of what may still be added shows in the empty amount field.
        saveScreen("assets-add.png");
        type("totalAssetsEdit", "100");
        bool locksFree = false;
        const QStringList shown = press("distributeButton", {"Yes", "Ok"}, &locksFree);
        QVERIFY(locksFree);
        QCOMPARE(shown, (QStringList{"you are going to add:100.0000 pc,are you sure you wish to add distribute?",
                                     "Add assets distribute success!"}));
        QCOMPARE(edit("totalAssetsEdit")->text(), QString());
        // What is in the memory pool already counts against the rest.
        QCOMPARE(edit("totalAssetsEdit")->placeholderText(), QString("Current can add:400.0000 pc"));
        mineOne();
        // The first 500 and the added 100 make 600 once the block is in.
        QCOMPARE(info(issuedId)["alreadyIssueAmount"].toString(), QString("600.0000"));
        QVERIFY(WaitFor([&] { return recordListed("Add Distribute"); }, WAIT_MS));
        QMetaObject::invokeMethod(fixture.window.get(), "gotoAssetsPage");
    }

    void returnOnTheAddQuestionAddsNothing_data()
    {
        QTest::addColumn<QString>("lang");
        for (const char* lang : {"en", "zh_CN", "zh_TW"}) QTest::newRow(lang) << lang;
    }

    void returnOnTheAddQuestionAddsNothing()
    {
        QFETCH(QString, lang);
        QVERIFY(!issuedId.isEmpty());
        mode()->setCurrentIndex(1);
        issued()->setEditText(issuedName);
        type("totalAssetsEdit", "10");
        const QString question = returnOnTheQuestion(lang, "assets-add-question-" + lang);
        QVERIFY2(question.contains("10.0000 pc"), qPrintable(question));
        QCOMPARE(edit("totalAssetsEdit")->text(), QString("10"));
        // Still the 600 that additionalIssueIsSent left, so this slot has to run after it.
        QCOMPARE(info(issuedId)["alreadyIssueAmount"].toString(), QString("600.0000"));
    }

    // The hint of what may still be added reads whole in its field, for an amount as long as the
    // chain's own asset gives: the text the edit lays out on a line of its own ends inside the field.
    void additionalIssueHintReadsWhole()
    {
        mode()->setCurrentIndex(1);
        issued()->setEditText(chainAssetName);
        QLineEdit* field = edit("totalAssetsEdit");
        QVERIFY2(field->placeholderText().startsWith("Current can add:"), qPrintable(field->placeholderText()));
        // Makes sure the hint is a long one; with a short hint the measurement below would pass
        // without showing anything.
        QVERIFY2(field->placeholderText().size() > 30, qPrintable(field->placeholderText()));
        // The layout settles only after events have been handled, so the width is polled before it
        // is used.
        QTRY_VERIFY(field->isVisible() && field->width() >= field->minimumWidth());
        // The same field, wide enough for anything: where its hint's last pixel falls.
        QLineEdit wide(field->parentWidget());
        // Style rules may select by object name, so the copy takes the name along with the font
        // and the style sheet. Otherwise its text could come out with another width.
        wide.setObjectName(field->objectName());
        wide.setFont(field->font());
        wide.setStyleSheet(field->styleSheet());
        wide.setPlaceholderText(field->placeholderText());
        // Four times the width, so the hint is not cut off. The copy is never shown: grab() paints
        // it into a picture, so lying over other widgets does no harm.
        wide.setGeometry(0, 0, field->width() * 4, field->height());
        // Finds the rightmost column holding a pixel that differs from the background, or -1 if
        // there is none. The background is sampled near the right end, which the hint must not
        // reach. The outer quarters of the height and 4 pixels at each side are left out, so the
        // frame does not count as text.
        const auto lastInk = [](const QImage& image) {
            const QRgb background = image.pixel(image.width() - 6, image.height() / 2);
            int last = -1;
            for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y) {
                for (int x = 4; x < image.width() - 4; ++x) {
                    if (image.pixel(x, y) != background) last = std::max(last, x);
                }
            }
            return last;
        };
        const QImage whole = wide.grab().toImage();
        const int end = lastInk(whole);
        // Guards against an empty picture: with nothing painted the result is -1, which would pass
        // the comparison below.
        QVERIFY(end > 0);
        // Picture pixels are compared directly with the widget's width, which holds at a device
        // pixel ratio of 1. The 4 pixels leave room for the frame.
        QVERIFY2(end < field->width() - 4,
                 qPrintable(QString("the hint ends at %1, the field is %2 wide").arg(end).arg(field->width())));
        saveScreen("assets-add-hint.png");
        issued()->setEditText(issuedName);
    }

    /** The one warning of a page waiting for the sync, which says what ends the wait. */
    static bool syncRefusal(const QStringList& shown)
    {
        // Exactly one box is demanded, so a question opened before or after the warning also
        // fails.
        if (shown.size() == 1 && shown[0].startsWith("Synchronizing block data") && shown[0].contains("\"mnsync next\""))
            return true;
        // QVERIFY in the caller would print just the expression, so the texts actually shown are
        // logged here.
        qWarning("shown: %s", qPrintable(shown.join(" | ")));
        return false;
    }

    void syncBelowItsFirstStageSendsNothing()
    {
        fillValidIssue("Latecomer");
        const QString pool = CliOrWarn(node, {"getrawmempool"});
        node.cli({"mnsync", "reset"});
        // Confirms that the reset took effect; otherwise the clicks below would meet a page that
        // is ready to send.
        QVERIFY(g_masternodeSync.GetAssetID() < MASTERNODE_SYNC_LIST);
        QVERIFY(syncRefusal(press("distributeButton", {"Ok"})));
        // The second mode has its own path to sending, so the refusal is checked there as well.
        mode()->setCurrentIndex(1);
        issued()->setEditText(issuedName);
        type("totalAssetsEdit", "10");
        QVERIFY(syncRefusal(press("distributeButton", {"Ok"})));
        QCOMPARE(CliOrWarn(node, {"getrawmempool"}), pool);
        QVERIFY(!AssetNameExists("Latecomer", true));
        // Steps the sync forward again so that the shared node is not left reset. The counter
        // stops after ten steps, so a sync that does not advance cannot hang the run.
        int guard = 0;
        while (g_masternodeSync.GetAssetID() < MASTERNODE_SYNC_LIST && guard++ < 10) node.cli({"mnsync", "next"});
        mode()->setCurrentIndex(0);
    }
};

VESK_QT_TEST(AssetsNodeTests)

#include "assets_node_tests.moc"
