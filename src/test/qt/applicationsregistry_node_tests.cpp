/*
 * Drives the application form in a real main window against an in-process node on a prepared
 * chain, with a second node as the peer that mines. The slots share one node, window and wallet
 * and run in the order they are declared: refusals come while the wallet is empty, the key import
 * then funds it, and the wallet is encrypted last. A typical slot fills the form, queues answers
 * in a ModalScript, clicks a button, and compares the form, the wallet and the chain with what
 * went in.
 */
#include <qt/fork/applicationspage.h>
#include <qt/fork/applicationsregistry.h>
#include <qt/wallet/askpassphrasedialog.h>
#include <qt/fork/forkrecordviews.h>
#include <qt/base/guiutil.h>
#include <qt/base/pelorinunits.h>
#include <qt/shell/pelorinwindow.h>
#include <qt/models/transactiontablemodel.h>
#include <qt/shell/walletframe.h>
#include <qt/models/walletmodel.h>
#include <qt/shell/walletview.h>

#include <app/identifiers.h>
#include <consensus/forkconsensus.h>
#include <node/chainstate.h>
#include <wallet/wallet.h>

#include <test/qt/guitestnode.h>
#include <test/qt/qttest.h>
#include <test/qt/walletdialogs.h>
#include <test/qt/walletwindowfixture.h>
#include <test/qt/windowlanguage.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QApplication>
#include <QtTest>

#include <functional>
#include <memory>
#include <thread>

namespace {

// Ten minutes, the upper bound for the record tab, the peer's mempool and a new block to catch up.
constexpr int WAIT_MS = 600000;
const QString TITLE = "Application registry";
const QString PASSPHRASE = "harbour passphrase";
const char* const INVALID_URL = "Invalid URL: a URL starts with http:// or https:// and has more after it";

/** The fields of the form, in their order. */
struct Form {
    QString name;
    int type = 0;
    QString devName;
    QString url;
    QString logo;
    QString cover;
    QString desc;

    // QCOMPARE needs this to compare read() with what fill() was given. A null and an empty
    // QString are equal, so a cleared form matches Form().
    bool operator==(const Form& o) const
    {
        return name == o.name && type == o.type && devName == o.devName && url == o.url && logo == o.logo &&
               cover == o.cover && desc == o.desc;
    }
};

// The characters run from U+4E00 to U+4F8F and then repeat. Each is one UTF-16 unit for a field's
// length limit but three bytes in UTF-8: 34 of them are 102 bytes.
QString Ideographs(int count)
{
    QString text;
    for (int i = 0; i < count; ++i) text += QChar(0x4e00 + i % 400);
    return text;
}

/** Whether another thread could take the chain lock and the wallet's lock at this moment. */
bool LocksFree()
{
    bool chain = false;
    bool wallet = false;
    // The probe runs in its own thread because try_lock() from a thread that already owns the lock
    // proves nothing: a recursive mutex would grant it again. It lets go of the chain lock before
    // it tries the wallet's, so it never holds both.
    std::thread probe([&] {
        if (g_chainLock.try_lock()) {
            chain = true;
            g_chainLock.unlock();
        }
        if (pwalletMain->cs_wallet.try_lock()) {
            wallet = true;
            pwalletMain->cs_wallet.unlock();
        }
    });
    // After the join the two flags written by the probe can be read here without a race.
    probe.join();
    return chain && wallet;
}

/** A step for the passphrase dialog: types the passphrase and presses OK, or presses Cancel. */
ModalScript::Step Passphrase(bool cancel, bool* locksFree = nullptr)
{
    // The pointer is captured by value, so the flag it points to must outlive the script.
    // Returning false says that the window is not the one this step is for.
    return [=](QWidget* modal) {
        auto* dialog = qobject_cast<AskPassphraseDialog*>(modal);
        if (!dialog) return false;
        // Measured while the dialog is open and before it is answered, since that is the span in
        // which the locks must not be held.
        if (locksFree) *locksFree = LocksFree();
        if (!cancel) Find<QLineEdit>(*dialog, "passEdit1")->setText(PASSPHRASE);
        PressDialogButton(dialog, cancel ? QDialogButtonBox::Cancel : QDialogButtonBox::Ok);
        return true;
    };
}

/** A step for the registration's question: keeps its text, notes the locks and presses the button. */
ModalScript::Step Question(const QString& caption, QString* text, bool* locksFree)
{
    return [=](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // The result box carries the same title, so the icon tells the question apart from it.
        if (!box || box->icon() != QMessageBox::Question) return false;
        if (box->windowTitle() != TITLE) return false;
        *text = box->text();
        *locksFree = LocksFree();
        QAbstractButton* button = ModalScript::button(box, caption);
        if (!button) return false;
        ModalScript::click(button);
        return true;
    };
}

} // namespace

/**
 * The application section of the main window on the asset chain, whose next block is the first to
 * burn for a registration: refusals, the burn question, the registration on the chain and in the
 * record tab, and a locked wallet.
 */
class ApplicationsRegistryNodeTests : public QObject
{
    Q_OBJECT

    GuiTestNode node{"asset"};
    // The peer does the mining, so a registration has to travel from the node to the peer before
    // it gets into a block.
    std::unique_ptr<GuiTestPeer> peer;
    WalletWindowFixture fixture;

    WalletView* view() const { return fixture.window->wallets()->walletView(PelorinGUI::DEFAULT_WALLET); }
    ApplicationsPage* page() const { return Find<ApplicationsPage>(*fixture.window, "ApplicationsPage"); }
    ApplicationsRegistry* form() const { return page()->registry(); }
    QLineEdit* edit(const char* name) const { return Find<QLineEdit>(*form(), name); }
    QComboBox* type() const { return Find<QComboBox>(*form(), "devTypeComboBox"); }
    QAbstractItemModel* records() const { return view()->applicationsView()->table()->model(); }

    QJsonObject object(const QStringList& args) const
    {
        // Output that is no JSON object gives an empty object, whose keys read as empty strings
        // and zeros, so a failed call shows up in the comparison that follows.
        return QJsonDocument::fromJson(CliOrWarn(node, args).toUtf8()).object();
    }

    /** URLs first, in company mode, so that a personal form keeps them in its hidden rows. */
    void fill(const Form& f)
    {
        type()->setCurrentIndex(0);
        edit("urlEdit")->setText(f.url);
        edit("logoURLEdit")->setText(f.logo);
        edit("coverURLEdit")->setText(f.cover);
        type()->setCurrentIndex(f.type);
        edit("applicationNameEdit")->setText(f.name);
        edit("devNameEdit")->setText(f.devName);
        edit("applicationDescEdit")->setText(f.desc);
    }
    // Reads the hidden rows as well, so a personal form shows whether its URLs were kept.
    Form read() const
    {
        return {edit("applicationNameEdit")->text(), type()->currentIndex(), edit("devNameEdit")->text(),
                edit("urlEdit")->text(),             edit("logoURLEdit")->text(), edit("coverURLEdit")->text(),
                edit("applicationDescEdit")->text()};
    }

    /** The text of the one box a click opens, answered with "Ok"; what else came, when something did. */
    QString boxOf(const char* button)
    {
        QString text;
        ModalScript script;
        script.then(ModalScript::answerBox(TITLE, &text, "Ok"));
        QTest::mouseClick(Find<QPushButton>(*form(), button), Qt::LeftButton);
        // The prefix keeps a failure from equalling an expected text, so the caller's QCOMPARE
        // prints what went wrong.
        if (!script.finished() || !script.unexpected.isEmpty()) return "unexpected: " + script.unexpected.join('\n');
        return text;
    }

    /** Presses the button expecting no box: empty, or what came. */
    QString noBoxOn(const char* button)
    {
        // A script without steps: a window that opens has no answer waiting and is noted as
        // unexpected.
        ModalScript none;
        QTest::mouseClick(Find<QPushButton>(*form(), button), Qt::LeftButton);
        // Gives a box that was posted rather than opened within the click a chance to appear
        // before the list is read.
        QCoreApplication::processEvents();
        return none.unexpected.join('\n');
    }

    /** The record row of that application, once the record tab lists it. */
    QModelIndex recordOf(const QString& name) const
    {
        QModelIndex found;
        // The table may lag behind the wallet, so it is scanned again until the name turns up.
        // After the time limit the returned index is invalid, which callers check before they read
        // from it.
        WaitFor(
            [&] {
                for (int row = 0; row < records()->rowCount(); ++row) {
                    const QModelIndex index = records()->index(row, 0);
                    if (index.data(TransactionTableModel::AppNameRole).toString() == name) found = index;
                }
                return found.isValid();
            },
            WAIT_MS);
        return found;
    }

    /** The peer mines the transaction into a block; true once the node has that block. */
    bool mine(const QString& txid)
    {
        // The block holds only what the peer knows, so without this wait it could be mined before
        // the transaction arrives there.
        if (!WaitFor([&] { return CliOrWarn(*peer, {"getrawmempool"}).contains(txid); }, WAIT_MS)) return false;
        // Read before the block is made: at height 200 the target is 201. Read afterwards, the
        // count could already include the new block, and the wait would be for one that nobody
        // mines.
        const int target = node.call("getblockcount").get_int() + 1;
        if (CliOrWarn(*peer, {"generate", "1"}).isEmpty()) return false;
        return WaitFor([&] { return g_nChainHeight.load() >= target; }, WAIT_MS);
    }

    /** The burn of a transaction, in zells: its output to the burn address. */
    CAmount burnOf(const QString& txid) const
    {
        const QJsonObject tx = object({"getrawtransaction", txid, "1"});
        // Outputs are searched by address rather than by position, so the change may stand before
        // or after the burn.
        for (const QJsonValue& out : tx["vout"].toArray()) {
            const QJsonArray addresses = out.toObject()["scriptPubKey"].toObject()["addresses"].toArray();
            if (addresses.contains(QString::fromStdString(g_strCancelledAddress)))
                return out.toObject()["valueSat"].toVariant().toLongLong();
        }
        // No output pays the burn address; -1 cannot be mistaken for an amount.
        return -1;
    }

    /** Registers the filled form through the question's "Yes"; the question's text. */
    QString registerWithYes(bool locked)
    {
        // Returns the question's text only when the whole course was right, otherwise a sentence
        // that says where it went off. One QCOMPARE in the caller thus covers the steps, the locks
        // and the result.
        QString question, success;
        bool free = false;
        ModalScript script;
        // A locked wallet asks for its passphrase before the burn question, so this step has to be
        // queued first.
        if (locked) script.then(Passphrase(false));
        script.then(Question("Yes", &question, &free));
        script.then(ModalScript::answerBox(TITLE, &success, "Ok"));
        QTest::mouseClick(Find<QPushButton>(*form(), "registerButton"), Qt::LeftButton);
        if (!script.finished() || !script.unexpected.isEmpty()) return "unexpected: " + script.unexpected.join('\n');
        // The question can stay open as long as the user likes; locks held for that time would
        // block other threads that need the chain or the wallet.
        if (!free) return "the locks were held during the question";
        if (success != "Application register success!") return "ended with: " + success;
        return question;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(node.start({"-checkblockindex=0"}), node.error().c_str());
        QVERIFY2(node.startChainPeer(peer), node.error().c_str());
        // Waits here so that the window opens on a synced chain and the slots need not wait for it
        // themselves.
        QVERIFY(WaitForChainSynced([&](const QStringList& args) { return node.cli(args); }));
        QVERIFY(OpenWalletWindow(fixture, 1280, 800, "gotoApplicationPage"));
        QCOMPARE(view()->currentWidget(), page());
    }

    void cleanupTestCase()
    {
        // The window goes first, while the node it shows is still there; then the peer, and its
        // data directory only when the peer object is gone.
        fixture.tearDown(node);
        peer.reset();
        QDir(node.peerDataDir()).removeRecursively();
    }

    // Must run before the keys are imported: the last case relies on an empty balance, and the
    // earlier ones show that a field at fault is reported before the missing funds.
    void refusalsKeepTheForm()
    {
        // Nothing is imported yet: the wallet cannot pay the burn.
        QVERIFY(pwalletMain->GetAvailableBalance() == 0);
        // Acceptable in each field, so a case that spoils one field is refused for that field
        // alone.
        const Form good{"Refused Ledger", 0, "Refused Works", "https://refused.example/",
                        "https://refused.example/logo.png", "https://refused.example/cover.png", "Never registered"};
        // An empty message stands for a refusal without a box, and a null mark for one that no
        // field is to blame for. The byte counts come from three-byte ideographs: 8 for the scheme
        // plus 98 times 3 is 302, and 201 times 3 is 603. In characters these are 106 and 201,
        // within what the fields accept, so the refusal has to come from the register button.
        const struct {
            const char* what;
            std::function<void(Form&)> change;
            QString message;
            const char* marked;
        } cases[] = {
            {"name on the chain", [](Form& f) { f.name = "Fixture Ledger"; }, "Application name existed!", "applicationNameEdit"},
            {"name on the chain, other case", [](Form& f) { f.name = "fixture LEDGER"; }, "Application name existed!",
             "applicationNameEdit"},
            {"50 ideographs", [](Form& f) { f.name = Ideographs(50); }, "Application name input too long", "applicationNameEdit"},
            {"reserved name", [](Form& f) { f.name = "Quelmix"; },
             "Application name is internal reserved words, not allowed to use", "applicationNameEdit"},
            {"name of blanks", [](Form& f) { f.name = "   "; }, QString(), "applicationNameEdit"},
            {"empty developer", [](Form& f) { f.devName.clear(); }, QString(), "devNameEdit"},
            {"company name of 102 bytes", [](Form& f) { f.devName = Ideographs(34); }, "Company name input too long",
             "devNameEdit"},
            {"personal name of 102 bytes",
             [](Form& f) {
                 // The personal type uses the same name field but has its own message for the
                 // length.
                 f.type = 1;
                 f.devName = Ideographs(34);
             },
             "Personal name input too long", "devNameEdit"},
            {"reserved personal name",
             [](Form& f) {
                 f.type = 1;
                 f.devName = "vpos team";
             },
             "Personal name is internal reserved words, not allowed to use", "devNameEdit"},
            {"official URL of 302 bytes", [](Form& f) { f.url = "https://" + Ideographs(98); }, "Official URL input too long",
             "urlEdit"},
            {"logo URL of 302 bytes", [](Form& f) { f.logo = "https://" + Ideographs(98); },
             "Application logo URL input too long", "logoURLEdit"},
            {"cover URL of 302 bytes", [](Form& f) { f.cover = "https://" + Ideographs(98); },
             "Application cover URL input too long", "coverURLEdit"},
            {"scheme alone", [](Form& f) { f.url = "http://"; }, INVALID_URL, "urlEdit"},
            {"other scheme", [](Form& f) { f.logo = "ftp://refused.example/logo.png"; }, INVALID_URL, "logoURLEdit"},
            {"empty cover URL", [](Form& f) { f.cover.clear(); }, QString(), "coverURLEdit"},
            {"description of 603 bytes", [](Form& f) { f.desc = Ideographs(201); }, "Application description input too long",
             "applicationDescEdit"},
            {"empty description", [](Form& f) { f.desc.clear(); }, QString(), "applicationDescEdit"},
            // The burn and room for the fee.
            {"too few coins", [](Form&) {},
             QString("Insufficient funds: registering an application burns 500.00 %1, and about 0.01 %1 more pays its "
                     "fee (500.01 %1 in all)")
                 .arg(PelorinUnits::name(PelorinUnits::VESK)),
             nullptr},
        };
        const int txs = int(pwalletMain->WalletTxCount());
        for (const auto& c : cases) {
            // A fresh copy for each case, so that the changes do not add up.
            Form typed = good;
            c.change(typed);
            fill(typed);
            // Shows that the fields took the whole text: setText() cuts at maxLength without a
            // word, and the case would then test something else.
            QCOMPARE(read(), typed);
            // An empty field is marked red, without a box.
            QCOMPARE(c.message.isEmpty() ? noBoxOn("registerButton") : boxOf("registerButton"), c.message);
            // The form is read a second time, after the click, to show that the refusal changed
            // none of the fields.
            QVERIFY2(read() == typed, c.what);
            if (c.marked) QCOMPARE(edit(c.marked)->styleSheet(), QString(GUIUtil::INVALID_FIELD_STYLE));
        }
        // None of the refusals may leave a transaction in the wallet.
        QCOMPARE(int(pwalletMain->WalletTxCount()), txs);

        fill(good);
        // The detect button needs no coins: the wallet is still empty here.
        QCOMPARE(boxOf("detectExistButton"), QString("Application name is available!"));
        edit("applicationNameEdit")->setText("Fixture Ledger");
        QCOMPARE(boxOf("detectExistButton"), QString("Application name existed!"));
    }

    // A URL typed without its scheme stays as typed; leaving the field marks it and says why, and
    // the register button refuses it with the same words.
    void urlTypedWithoutItsSchemeIsKept()
    {
        fill(Form{"Typed Ledger", 0, "Typed Works", "", "https://typed.example/logo.png",
                  "https://typed.example/cover.png", "Typed by hand"});
        // Focus comes and goes only in the active window.
        QApplication::setActiveWindow(fixture.window.get());
        // An inactive window would leave hasFocus() false and send no focus events, so the check
        // on leaving the field would not run.
        QVERIFY(QTest::qWaitForWindowActive(fixture.window.get()));
        QLineEdit* url = edit("urlEdit");
        url->setFocus();
        QVERIFY(url->hasFocus());
        QTest::keyClicks(url, "www.typed.example");
        QCOMPARE(url->text(), QString("www.typed.example"));
        // No mark while typing; the check waits until the focus moves to the next field.
        QCOMPARE(url->styleSheet(), QString());
        edit("logoURLEdit")->setFocus();
        QVERIFY(!url->hasFocus());
        QCOMPARE(url->styleSheet(), QString(GUIUtil::INVALID_FIELD_STYLE));
        QCOMPARE(url->toolTip(), QString(INVALID_URL));
        QCOMPARE(boxOf("registerButton"), QString(INVALID_URL));
        QCOMPARE(url->text(), QString("www.typed.example"));
        // Mended by typing: the mark goes with the first key, and a sound URL leaves none.
        url->setFocus();
        // The eight keys of the scheme go in front of the kept text and turn it into a full URL;
        // at the end of the field they would only lengthen the wrong one.
        url->setCursorPosition(0);
        QTest::keyClicks(url, "https://");
        // Only the absence of the error style is asked for, not an empty style sheet.
        QVERIFY(url->styleSheet() != QString(GUIUtil::INVALID_FIELD_STYLE));
        edit("logoURLEdit")->setFocus();
        QCoreApplication::processEvents();
        QCOMPARE(url->text(), QString("https://www.typed.example"));
        QVERIFY(url->styleSheet() != QString(GUIUtil::INVALID_FIELD_STYLE));
        QVERIFY(url->toolTip().isEmpty());
        // Leaves an empty form to the next slot, since the window is shared.
        fill(Form());
    }

    void recordTabListsTheChainsRegistration()
    {
        QVERIFY(Find<QWidget>(*page(), "tabRegistRecord")->isAncestorOf(view()->applicationsView()));
        QVERIFY(Find<QWidget>(*page(), "tabRegistRecord")->findChild<QPushButton*>());
        // Every test key in one dump dated at the chain's first lock: its collaterals pay the burns.
        QElapsedTimer rescan;
        rescan.start();
        // Funds the wallet for the slots below, so those that register cannot run without this
        // one. The last argument is the height of the first output listed for the chain.
        QVERIFY(node.importTestKeys(QString(), int(TestKeys().size()), node.chainInfo()["outputs"][0]["height"].get_int()));
        qInfo("import and rescan: %lld ms", static_cast<long long>(rescan.elapsed()));
        const QModelIndex chains = recordOf("Fixture Ledger");
        QVERIFY(chains.isValid());
        // The name alone could match another record; the id ties the row to the registration that
        // the prepared chain holds.
        QCOMPARE(chains.data(TransactionTableModel::AppIdRole).toString(),
                 QString::fromStdString(node.chainInfo()["application"]["appId"].get_str()));
        // Enough for the two registrations that follow: 501 each leaves a coin for the fee on top
        // of the burn, 1002 in all.
        QVERIFY(pwalletMain->GetAvailableBalance() > 2 * 501 * ZELLS_PER_COIN);
    }

    // A Return meant to close the burn's question answers its default, Cancel: nothing burns.
    void returnOnTheBurnQuestionBurnsNothing_data()
    {
        QTest::addColumn<QString>("lang");
        // One row per language, so the slot below runs three times on the same wallet and has to
        // leave it unchanged for the next row.
        for (const char* lang : {"en", "zh_CN", "zh_TW"}) QTest::newRow(lang) << lang;
    }

    void returnOnTheBurnQuestionBurnsNothing()
    {
        QFETCH(QString, lang);
        const Form typed{"Return Ledger", 0, "Return Works", "https://return.example/",
                         "https://return.example/logo.png", "https://return.example/cover.png", "Never burnt"};
        fill(typed);
        // Balance, transaction count and mempool are taken before the question and compared after
        // it; together they show that nothing was spent, recorded or sent.
        const CAmount balance = pwalletMain->GetAvailableBalance();
        const int txs = int(pwalletMain->WalletTxCount());
        const QString pool = CliOrWarn(node, {"getrawmempool"});
        QStringList captions;
        const QString question = ReturnOnTheQuestionOf(Find<QPushButton>(*form(), "registerButton"), lang,
                                                       "applications-burn-question-" + lang, &captions);
        // Amount and unit are looked for rather than the whole sentence, because the wording
        // differs by language.
        QVERIFY2(question.contains("500.00 " + PelorinUnits::name(PelorinUnits::VESK)), qPrintable(question));
        QCOMPARE(captions, SpendQuestionCaptions(lang));
        QCOMPARE(read(), typed);
        QCOMPARE(pwalletMain->GetAvailableBalance(), balance);
        QCOMPARE(int(pwalletMain->WalletTxCount()), txs);
        QCOMPARE(CliOrWarn(node, {"getrawmempool"}), pool);
    }

    void companyRegistrationReachesTheChain()
    {
        const Form typed{"Harbour Ledger", 0, "Harbour Works", "https://harbour.example/",
                         "https://harbour.example/logo.png", "https://harbour.example/cover.png", "Ledgers for the harbour"};
        // keyClicks() adds to what is in a field, so the form is emptied first; this also sets the
        // type back to Company.
        fill(Form());
        edit("applicationNameEdit")->setFocus();
        // Typed key by key, so that validators and length limits act as they do for a user;
        // setText() in fill() goes past the validators.
        QTest::keyClicks(edit("applicationNameEdit"), typed.name);
        QTest::keyClicks(edit("devNameEdit"), typed.devName);
        QTest::keyClicks(edit("urlEdit"), typed.url);
        QTest::keyClicks(edit("logoURLEdit"), typed.logo);
        QTest::keyClicks(edit("coverURLEdit"), typed.cover);
        QTest::keyClicks(edit("applicationDescEdit"), typed.desc);
        QCOMPARE(read(), typed);
        QCOMPARE(boxOf("detectExistButton"), QString("Application name is available!"));

        const QString dir = QCoreApplication::applicationDirPath() + "/../gui-screens";
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(page()->isVisible());
        QVERIFY(page()->grab().save(dir + "/applications.png"));

        // Cancel in the question: nothing sent, nothing said, the form as it was.
        const int txs = int(pwalletMain->WalletTxCount());
        {
            // The block ends this script before registerWithYes() sets up its own.
            QString question;
            bool free = false;
            ModalScript script;
            script.then(Question("Cancel", &question, &free));
            QTest::mouseClick(Find<QPushButton>(*form(), "registerButton"), Qt::LeftButton);
            QVERIFY(script.finished());
            QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join('\n')));
            QVERIFY(free);
        }
        QCOMPARE(read(), typed);
        QCOMPARE(int(pwalletMain->WalletTxCount()), txs);

        // The first month of burning: the full 500 coins.
        QCOMPARE(registerWithYes(false),
                 "Register applications need to consume 500.00 " + PelorinUnits::name(PelorinUnits::VESK) + ", are you sure to register?");
        // Success clears the form, while the refusals and Cancel kept it.
        QCOMPARE(read(), Form());

        // The record appears while the transaction is still unconfirmed; its hash is what mine()
        // then waits for at the peer.
        const QModelIndex record = recordOf(typed.name);
        QVERIFY(record.isValid());
        const QString txid = record.data(TransactionTableModel::TxHashTextRole).toString();
        const QString appId = record.data(TransactionTableModel::AppIdRole).toString();
        QVERIFY(mine(txid));
        QCOMPARE(burnOf(txid), CAmount(500 * ZELLS_PER_COIN));
        // One confirmation means that the transaction is in the newest block, the one just mined.
        QCOMPARE(object({"getrawtransaction", txid, "1"})["confirmations"].toInt(), 1);
        QVERIFY(object({"getapplist"})["appList"].toArray().contains(appId));
        const QJsonObject info = object({"getappinfo", appId});
        QCOMPARE(info["appName"].toString(), typed.name);
        // The chain counts the types from 1 and the combo box from 0, so Company, index 0, comes
        // back as 1 and Personal, index 1, as 2.
        QCOMPARE(info["devType"].toInt(), 1);
        QCOMPARE(info["devName"].toString(), typed.devName);
        QCOMPARE(info["webUrl"].toString(), typed.url);
        QCOMPARE(info["appLogoUrl"].toString(), typed.logo);
        QCOMPARE(info["appCoverUrl"].toString(), typed.cover);
        QCOMPARE(info["appDesc"].toString(), typed.desc);
        QCOMPARE(record.data(TransactionTableModel::AddressTextRole).toString(), info["adminVeskAddress"].toString());
    }

    void lockedWalletAsksLastAndPersonalDropsTheUrls()
    {
        // Stands last because the wallet stays encrypted from here on: registerWithYes(false)
        // above expects no passphrase dialog.
        QVERIFY(fixture.walletModel->setWalletEncrypted(true, SecureString(PASSPHRASE.toStdString())));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(fixture.walletModel->getEncryptionStatus(), WalletModel::Locked);

        // The hidden rows keep the text typed in company mode.
        Form typed{"Quay Ledger", 1, "Ada Quay", "https://left.example/", "https://left.example/logo.png",
                   "https://left.example/cover.png", QString()};
        fill(typed);
        QVERIFY(edit("urlEdit")->isHidden());
        // An empty field is marked before any passphrase is asked: no window at all.
        QCOMPARE(noBoxOn("registerButton"), QString());
        QCOMPARE(edit("applicationDescEdit")->styleSheet(), QString(GUIUtil::INVALID_FIELD_STYLE));
        // The one missing field is filled in, so the next clicks get as far as the passphrase.
        typed.desc = "A personal ledger";
        fill(typed);

        // Both ways of backing out must end without a further box, with the form kept and the
        // wallet locked.
        const struct {
            const char* what;
            bool cancelPassphrase;
        } quiet[] = {{"passphrase cancelled", true}, {"question cancelled", false}};
        for (const auto& c : quiet) {
            QString question;
            bool freeAtPassphrase = false;
            bool freeAtQuestion = false;
            ModalScript script;
            script.then(Passphrase(c.cancelPassphrase, &freeAtPassphrase));
            // After a cancelled passphrase no question may come, so none is queued and one that
            // came would count as unexpected.
            if (!c.cancelPassphrase) script.then(Question("Cancel", &question, &freeAtQuestion));
            QTest::mouseClick(Find<QPushButton>(*form(), "registerButton"), Qt::LeftButton);
            QVERIFY2(script.finished(), c.what);
            QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join('\n')));
            QVERIFY2(freeAtPassphrase, c.what);
            // The second flag is set only when the question was reached, so the first case leaves
            // it out.
            QVERIFY2(c.cancelPassphrase || freeAtQuestion, c.what);
            QVERIFY2(read() == typed, c.what);
            // In the second case the right passphrase had been given, so this shows that
            // cancelling the question locks the wallet again.
            QCOMPARE(fixture.walletModel->getEncryptionStatus(), WalletModel::Locked);
        }

        QCOMPARE(registerWithYes(true),
                 "Register applications need to consume 500.00 " + PelorinUnits::name(PelorinUnits::VESK) + ", are you sure to register?");
        // The unlock lasted for this registration only.
        QCOMPARE(fixture.walletModel->getEncryptionStatus(), WalletModel::Locked);
        QCOMPARE(read(), Form());
        const QModelIndex record = recordOf(typed.name);
        QVERIFY(record.isValid());
        QVERIFY(mine(record.data(TransactionTableModel::TxHashTextRole).toString()));
        const QJsonObject info = object({"getappinfo", record.data(TransactionTableModel::AppIdRole).toString()});
        QCOMPARE(info["appName"].toString(), typed.name);
        QCOMPARE(info["devType"].toInt(), 2);
        QCOMPARE(info["devName"].toString(), typed.devName);
        // The texts left in the hidden rows must not reach the chain. A missing key and an empty
        // value both read as an empty string, so either passes.
        for (const char* key : {"webUrl", "appLogoUrl", "appCoverUrl"}) QCOMPARE(info[key].toString(), QString());
    }
};

VESK_QT_TEST(ApplicationsRegistryNodeTests)

#include "applicationsregistry_node_tests.moc"
