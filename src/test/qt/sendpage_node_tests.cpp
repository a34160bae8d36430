/*
 * Starts a regtest-style node, pays one known coin into its wallet, and drives a real send page
 * with key presses and mouse clicks, reading the results back from labels, signals and the node's
 * own commands. The set-up builds style, options, wallet model and page once. Qt Test then runs
 * the private slots in the order they are declared, so the page, the static coin-control selection
 * and the stored settings carry over from one test to the next. Confirmations are answered by a
 * script that is set up before the click that opens them.
 */
#include <qt/base/optionsmodel.h>
#include <qt/base/pelorinamountfield.h>
#include <qt/base/pelorinunits.h>
#include <qt/base/platformstyle.h>
#include <qt/base/qvalidatedlineedit.h>
#include <qt/models/walletmodel.h>
#include <qt/payment/paymentrequestplus.h>
#include <qt/shell/guiresources.h>
#include <qt/wallet/coincontroldialog.h>
#include <qt/wallet/sendcoinsdialog.h>
#include <qt/wallet/sendcoinsentry.h>

#include <key/base58.h>
#include <primitives/transaction.h>
#include <script/standard.h>
#include <util/time.h>
#include <wallet/coincontrol.h>
#include <wallet/wallet.h>

#include <test/qt/guitestnode.h>
#include <test/qt/qttest.h>
#include <test/qt/walletdialogs.h>

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
// Large enough for the 150 typed in the summary test to be covered by this single coin. The set-up
// also finds the coin's output by this exact value.
constexpr CAmount FUNDING = 200 * ZELLS_PER_COIN;
// The summary labels compared as one list. Their order here fixes the order of the texts that
// summary() returns.
const char* const SUMMARY_LABELS[] = {"labelCoinControlFee", "labelCoinControlAfterFee", "labelCoinControlBytes",
                                      "labelCoinControlLowOutput", "labelCoinControlChange"};
} // namespace

/**
 * The send page as a user of a lite-mode node meets it: the coin-control summary, the custom fee,
 * a merchant's request beside a plain recipient, and the hidden mixing option. Lite mode only
 * matters to the last; the others hold in either mode.
 */
class SendPageNodeTests : public QObject
{
    Q_OBJECT

    GuiTestNode node{"fork"};
    // The page is given raw pointers to the model and the style, and the model to the options and
    // the style. Members are destroyed in reverse order of declaration, so what is pointed to has
    // to stay above what points to it.
    std::unique_ptr<PlatformStyle> platformStyle;
    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<WalletModel> walletModel;
    std::unique_ptr<SendCoinsDialog> page;
    // The output that carries FUNDING, set once in initTestCase. Tests select it to put coin
    // control to work.
    COutPoint fundingCoin;
    // Grows through the coinsSent connection made in initTestCase, one entry for each signal.
    // Tests that count sends clear it just before they click.
    QList<SendCoinsRecipient> sentRecipients;

    QString newAddress() { return QString::fromStdString(node.call("getnewaddress").get_str()); }
    // QList::value gives a null pointer for a row that does not exist, so callers must ask only
    // for rows they know are there.
    SendCoinsEntry* entry(int i) const { return page->entryList().value(i); }
    template <class T>
    T* on(const char* name) const
    {
        // Looked up in the current page on each call, so it stays right after openPage() has
        // replaced the page. A pointer kept from before that does not.
        return Find<T>(*page, name);
    }
    // The spin box inside the amount field takes the typed text and carries the red style of an
    // invalid amount, so both typing and style checks go through it.
    static QAbstractSpinBox* amountBox(PelorinAmountField* field) { return field->findChild<QAbstractSpinBox*>(); }
    static void retype(QAbstractSpinBox* box, const QString& text)
    {
        // Selecting all and deleting first makes the text replace the old content. With an empty
        // text no keys follow and the field is left empty, which the tests use to take an amount
        // away.
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, text);
    }
    static void type(SendCoinsEntry* e, const QString& address, const QString& amount)
    {
        // The address is typed after whatever the field holds, while the amount is replaced. The
        // row therefore needs an empty address field, which is why tests clear the page when they
        // are done.
        QTest::keyClicks(Find<QValidatedLineEdit>(*e, "payTo"), address);
        retype(amountBox(Find<PelorinAmountField>(*e, "payAmount")), amount);
    }
    QStringList summary() const
    {
        QStringList texts;
        for (const char* name : SUMMARY_LABELS) texts << on<QLabel>(name)->text();
        return texts;
    }
    void clickSend() { QTest::mouseClick(on<QPushButton>("sendButton"), Qt::LeftButton); }
    /** The page as the wallet view opens it, from the settings an earlier page left. */
    void openPage()
    {
        // The old page has to be gone before the new one is built. Assigning the new page directly
        // would construct it first, and it would read the settings before the old page had
        // finished with them.
        page.reset();
        page = std::make_unique<SendCoinsDialog>(platformStyle.get());
        page->attachWalletModel(walletModel.get());
        page->resize(1000, 700);
        page->show();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Settings outlive a process, so choices left by an earlier run are removed before the
        // page can restore them. Coin control is switched on in the settings because the options
        // model, created further down, takes its state from there.
        RegisterGuiResources();
        for (const char* key : {"fFeeSectionMinimized", "nFeeRadio", "nCustomFeeRadio", "nTransactionFee",
                                "fPayOnlyMinFee", "bUseMurmSend", "bUseZaplox"})
            QSettings().remove(key);
        QSettings().setValue("fCoinControlFeatures", true);
        QVERIFY2(node.start({"-litemode", "-checkblockindex=0"}), node.error().c_str());
        QVERIFY(pwalletMain);
        QVERIFY(node.syncToTheMasternodeList());
        // One block confirms the payment. The wallet may count it a little later than the command
        // returns, hence the wait on the balance.
        const QString funding = node.payFromChainChange(newAddress(), FUNDING);
        QVERIFY2(!funding.isEmpty(), node.error().c_str());
        node.call("generate", RpcArgs({1}));
        QVERIFY(WaitFor([] { return pwalletMain->GetAvailableBalance() >= FUNDING; }, 30000));
        const UniValue tx = node.call("getrawtransaction", RpcArgs({funding.toStdString(), 1}));
        // The transaction may also have a change output, so the coin is picked by value: an output
        // of exactly 200 coins gives its index. If none matches, fundingCoin stays null and the
        // check below stops the set-up.
        for (const UniValue& out : tx["vout"].getValues())
            if (ZellsOf(out["value"]) == FUNDING) fundingCoin = COutPoint(uint256S(funding.toStdString()), out["n"].get_int());
        QVERIFY(!fundingCoin.IsNull());

        // Qt finds signal argument types by name at run time. CAmount is a typedef, so it is
        // registered under the name the signals use.
        qRegisterMetaType<CAmount>("CAmount");
        platformStyle.reset(PlatformStyle::forPlatform("other"));
        options = std::make_unique<OptionsModel>();
        QSettings().setValue("digits", 8);
        QVERIFY(options->coinControlFeatures());
        walletModel = std::make_unique<WalletModel>(platformStyle.get(), pwalletMain, options.get());
        openPage();
        connect(walletModel.get(), &WalletModel::coinsSent, this,
                [this](CWallet*, const SendCoinsRecipient& rcp, const QByteArray&) { sentRecipients << rcp; });
    }

    void cleanupTestCase()
    {
        // The selection is static and would outlive the page. After it the objects go in reverse
        // order of use: the page before the model it is attached to, the model before its options,
        // and the node with its wallet last.
        CoinControlDialog::selection->SetNull();
        page.reset();
        walletModel.reset();
        options.reset();
        node.stop();
    }

    // The summary reads the rows that are left, not the amounts of the rows "Clear All" removed.
    void clearAllRefreshesTheCoinControlSummary()
    {
        CoinControlDialog::selection->Select(fundingCoin);
        // A failed QVERIFY or QCOMPARE returns from the function at once, so only a scope guard
        // makes sure the coin is not left selected for the next test.
        const auto unselect = qScopeGuard([] { CoinControlDialog::selection->UnSelectAll(); });
        // The amount is typed and then taken out again, so the baseline holds what the labels show
        // for a row without an amount while the coin is selected, not what they showed before any
        // input.
        type(entry(0), newAddress(), "1");
        QVERIFY(on<QWidget>("widgetCoinControl")->isVisible());
        retype(amountBox(Find<PelorinAmountField>(*entry(0), "payAmount")), "");
        const QStringList empty = summary();

        SendCoinsEntry* second = page->addEntry();
        // A new row shows once the event loop runs; the summary reads only the rows shown.
        QTRY_VERIFY(second->isVisible());
        type(second, newAddress(), "150");
        // Without this difference the last comparison would prove nothing: labels that never
        // reacted to the 150 would equal the baseline even if "Clear All" refreshed nothing.
        QVERIFY2(summary() != empty, qPrintable(summary().join(" | ")));
        QTest::mouseClick(on<QPushButton>("clearButton"), Qt::LeftButton);
        QCOMPARE(page->entryList().size(), 1);
        QCOMPARE(summary(), empty);
        page->clear();
    }

    void customFeeTheWalletCannotUseStopsTheSend_data()
    {
        // The first row leaves the section open with a typed 0, the second empties the field and
        // folds the section, so the refusal also has to unfold it.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("folded");
        QTest::newRow("zero, the fee section open") << "0" << false;
        QTest::newRow("nothing, the fee section folded") << "" << true;
    }

    // A custom fee of nothing would send at the estimate of the slowest target. The refusal says so
    // in words and opens the section, since the red field alone may be out of sight.
    void customFeeTheWalletCannotUseStopsTheSend()
    {
        QFETCH(QString, typed);
        QFETCH(bool, folded);
        // The section must be open for the fee to be typed. The second data row folds it again
        // only afterwards, which the visibility check confirms.
        QTest::mouseClick(on<QPushButton>("buttonChooseFee"), Qt::LeftButton);
        on<QRadioButton>("radioCustomFee")->click();
        auto* fee = on<PelorinAmountField>("customFee");
        retype(amountBox(fee), typed);
        if (folded) QTest::mouseClick(on<QPushButton>("buttonMinimizeFee"), Qt::LeftButton);
        QCOMPARE(fee->isVisible(), !folded);
        type(entry(0), newAddress(), "1");
        // The field is not marked yet, so the style found after the click comes from the refused
        // send and not from the typing.
        QVERIFY(amountBox(fee)->styleSheet().isEmpty());
        QSignalSpy messages(page.get(), &SendCoinsDialog::message);
        sentRecipients.clear();
        {
            // A script without steps treats no dialog as expected, so a confirmation that opens in
            // spite of the bad fee ends up in unexpected.
            ModalScript none;
            clickSend();
            QCoreApplication::processEvents();
            QCOMPARE(none.unexpected, QStringList());
        }
        QVERIFY(!amountBox(fee)->styleSheet().isEmpty());
        QCOMPARE(messages.count(), 1);
        // The second argument of the message signal is its text.
        const QString text = messages.at(0).at(1).toString();
        QVERIFY2(text.startsWith("The custom transaction fee must be larger than 0. Set it in the Transaction Fee section"),
                 qPrintable(text));
        QVERIFY(fee->isVisible());
        QVERIFY(sentRecipients.isEmpty());

        // The page is shared with the tests that follow, so a usable fee goes back into the field
        // before the page returns to the estimated fee.
        retype(amountBox(fee), "0.001");
        on<QRadioButton>("radioSmartFee")->click();
        page->clear();
    }

    // "Total at least" is a coin-control choice: with coin control off the wallet pays the custom
    // fee per kilobyte, and the folded fee line and the choice say so.
    void foldedFeeLineSaysWhatTheSendPays()
    {
        QTest::mouseClick(on<QPushButton>("buttonChooseFee"), Qt::LeftButton);
        on<QRadioButton>("radioCustomFee")->click();
        retype(amountBox(on<PelorinAmountField>("customFee")), "0.001");
        CoinControlDialog::selection->Select(fundingCoin);
        // Coin control is switched on before the radio buttons are reset, because switching it on
        // brings the "at least" choice back; the click on "per kilobyte" then replaces it. The
        // buttons are looked up when the guard runs, so it acts on the page that openPage() put in
        // place.
        const auto restore = qScopeGuard([&] {
            CoinControlDialog::selection->UnSelectAll();
            options->setData(options->index(OptionsModel::OptCoinControl), true);
            on<QRadioButton>("radioCustomPerKilobyte")->click();
            on<QRadioButton>("radioSmartFee")->click();
            page->clear();
        });
        // The coin was put into the selection directly and not through the page, so the page has
        // to be told to bring its labels up to date.
        page->coinControlUpdateLabels();
        on<QRadioButton>("radioCustomAtLeast")->click();
        QVERIFY(on<QRadioButton>("radioCustomAtLeast")->isChecked());
        QTest::mouseClick(on<QPushButton>("buttonMinimizeFee"), Qt::LeftButton);
        auto* line = on<QLabel>("labelFeeMinimized");
        QVERIFY(line->isVisible());
        QVERIFY2(!line->text().endsWith("/KB"), qPrintable(line->text()));
        // The 0.001 typed above, counted in zells: 0.001 * 100000000 = 100000. A total minimum is
        // in force only while coin control is on; below it drops to 0.
        QCOMPARE(CoinControlDialog::selection->nMinimumTotalFee, CAmount(100000));

        options->setData(options->index(OptionsModel::OptCoinControl), false);
        QVERIFY(!options->coinControlFeatures());
        QVERIFY2(line->text().endsWith("/KB"), qPrintable(line->text()));
        QVERIFY(on<QRadioButton>("radioCustomPerKilobyte")->isChecked());
        QCOMPARE(CoinControlDialog::selection->nMinimumTotalFee, CAmount(0));

        // The choice stays the user's: kept when the page closes, and shown again with coin control.
        openPage();
        // The stored value is still the "at least" choice although the closed page was showing
        // "per kilobyte". Saving the button that was shown would lose the user's choice.
        QCOMPARE(QSettings().value("nCustomFeeRadio").toInt(), 1);
        QVERIFY(on<QRadioButton>("radioCustomPerKilobyte")->isChecked());
        // The label is looked up again because line points into the page that openPage()
        // destroyed.
        QVERIFY2(on<QLabel>("labelFeeMinimized")->text().endsWith("/KB"), qPrintable(on<QLabel>("labelFeeMinimized")->text()));
        QCOMPARE(CoinControlDialog::selection->nMinimumTotalFee, CAmount(0));
        options->setData(options->index(OptionsModel::OptCoinControl), true);
        QVERIFY(on<QRadioButton>("radioCustomAtLeast")->isChecked());
        QVERIFY2(!on<QLabel>("labelFeeMinimized")->text().endsWith("/KB"), qPrintable(on<QLabel>("labelFeeMinimized")->text()));
        QCOMPARE(CoinControlDialog::selection->nMinimumTotalFee, CAmount(100000));
    }

    // Each recipient of the confirmation and of the sent records reads its own outputs.
    void requestBesideAPlainRecipientKeepsEachAmount()
    {
        // The request pays 1, 0 and 2 coins through three outputs, two of them to the same
        // address, yet it is one recipient of 3 coins. The number of outputs therefore differs
        // from the number of rows, and amounts cannot be matched by row position alone.
        const QString first = newAddress(), second = newAddress(), plain = newAddress();
        payments::PaymentDetails details;
        details.set_network("regtest");
        details.set_time(GetTime());
        // One hour ahead, so the request does not expire while the test runs.
        details.set_expires(GetTime() + 3600);
        for (const auto& out : {std::make_pair(first, ZELLS_PER_COIN), std::make_pair(second, CAmount(0)),
                                std::make_pair(second, 2 * ZELLS_PER_COIN)}) {
            const CScript script = BuildScriptForDestination(CBase58Address(out.first.toStdString()).GetDestination());
            payments::Output* o = details.add_outputs();
            o->set_amount(out.second);
            o->set_script(std::string(script.begin(), script.end()));
        }
        payments::PaymentRequest request;
        request.set_serialized_payment_details(details.SerializeAsString());
        const std::string bytes = request.SerializeAsString();
        SendCoinsRecipient rcp;
        // The length is passed along because serialized data can contain zero bytes, at which a
        // plain C string would end.
        QVERIFY(rcp.paymentRequest.parse(QByteArray(bytes.data(), static_cast<int>(bytes.size()))));
        rcp.address = first;
        rcp.amount = 3 * ZELLS_PER_COIN;
        rcp.assetName = "VESK";
        QVERIFY(page->acceptPaymentRequest(rcp));
        SendCoinsEntry* plainRow = page->addEntry();
        QTRY_VERIFY(plainRow->isVisible());
        type(plainRow, plain, "5");
        // The fee is taken from this row's 5 coins, so its output is smaller than the amount
        // typed. That makes the amount sent distinguishable from the amount entered.
        Find<QCheckBox>(*plainRow, "checkboxSubtractFeeFromAmount")->click();

        sentRecipients.clear();
        QString question;
        QSignalSpy pageMessages(page.get(), &SendCoinsDialog::message);
        QSignalSpy modelMessages(walletModel.get(), &WalletModel::message);
        ModalScript script;
        script.then(ModalScript::answerBox("Confirm send coins", &question, "Yes"));
        clickSend();
        // Collects what the page, the model and the styled fields had to say, so that a wait that
        // runs out reports why no confirmation was answered.
        const auto said = [&] {
            QStringList texts;
            for (const QSignalSpy* spy : {&modelMessages, &pageMessages})
                for (const QList<QVariant>& m : *spy) texts << m.at(1).toString();
            // A row that does not validate stops the send without a word: its red fields say why.
            for (SendCoinsEntry* e : page->entryList())
                for (QWidget* w : e->findChildren<QWidget*>())
                    if (!w->styleSheet().isEmpty()) texts << e->objectName() + "/" + w->objectName() + ": " + w->styleSheet();
            return texts.join(" | ");
        };
        QVERIFY2(WaitFor([&] { return script.finished(); }, 30000), qPrintable(said()));
        QCOMPARE(script.unexpected, QStringList());
        // One record for the request and one for the plain row, although the transaction pays more
        // outputs than that.
        QCOMPARE(sentRecipients.size(), 2);

        const UniValue pool = node.call("getrawmempool");
        // The funding payment is already in a block, so the only entry is this send, and pool[0]
        // below can be taken without searching.
        QCOMPARE(pool.size(), size_t(1));
        CAmount paidToPlain = 0;
        const UniValue tx = node.call("getrawtransaction", RpcArgs({pool[0], 1}));
        for (const UniValue& out : tx["vout"].getValues()) {
            const UniValue& to = out["scriptPubKey"]["addresses"];
            // The plain address was created for this test alone, so an output with it as the sole
            // address is the plain row's. If none is found the amount stays 0 and fails the range
            // check.
            if (to.isArray() && to.size() == 1 && to[0].getValStr() == plain.toStdString()) paidToPlain = ZellsOf(out["value"]);
        }
        // Strictly below 5 coins shows that a fee was taken from this output; above 4 keeps that
        // fee under one coin.
        QVERIFY2(paidToPlain > 4 * ZELLS_PER_COIN && paidToPlain < 5 * ZELLS_PER_COIN, tx.write().c_str());
        QCOMPARE(sentRecipients[0].amount, 3 * ZELLS_PER_COIN);
        QCOMPARE(sentRecipients[1].amount, paidToPlain);
        const int unit = options->displayUnit();
        // The text after the amount is part of the match, so the figure is found where a recipient
        // is described and not in the total.
        for (const QString& shown : {PelorinUnits::formatHtmlWithUnit(unit, 3 * ZELLS_PER_COIN) + "</b> using",
                                     PelorinUnits::formatHtmlWithUnit(unit, paidToPlain) + "</b> using"})
            QVERIFY2(question.contains(shown), qPrintable(question));
        // The fee came out of the plain recipient's amount: the total is what was typed.
        QVERIFY2(question.contains("Total Amount = <b>" + PelorinUnits::formatHtmlWithUnit(unit, 8 * ZELLS_PER_COIN)),
                 qPrintable(question));
        // Puts the payment into a block, so it does not stay behind in the mempool for the tests
        // that follow.
        node.call("generate", RpcArgs({1}));
    }

    // The reset state of coin control mixes by default; a lite node has no mixing to offer.
    void liteModeNeverTicksTheHiddenMixingBox()
    {
        auto* mixing = on<QCheckBox>("checkUseQuelmix");
        // isVisibleTo asks whether the box would show if the page did, so the result depends on
        // the box being hidden and not on the state of the window.
        QVERIFY(!mixing->isVisibleTo(page.get()));
        QVERIFY(!mixing->isChecked());
        const QModelIndex coinControl = options->index(OptionsModel::OptCoinControl);
        // Switching coin control off and on again makes the page go through its reset state, after
        // which the box must still be unticked.
        options->setData(coinControl, false);
        options->setData(coinControl, true);
        QVERIFY(!mixing->isChecked());
        QVERIFY(!mixing->isVisibleTo(page.get()));

        type(entry(0), newAddress(), "1");
        QString question;
        ModalScript script;
        // The confirmation is opened only for its wording, so it is cancelled and the row cleared
        // by hand.
        script.then(ModalScript::answerBox("Confirm send coins", &question, "Cancel"));
        clickSend();
        QVERIFY(WaitFor([&] { return script.finished(); }, 30000));
        QVERIFY2(question.contains("using <b>any available funds (not anonymous)</b>"), qPrintable(question));
        QVERIFY(!question.contains("quelmix"));
        page->clear();
    }

    // A Return meant to close the confirmation answers its default, Cancel: nothing is paid.
    void returnOnTheConfirmationPaysNothing()
    {
        type(entry(0), newAddress(), "1");
        // The mempool is compared before and after as written JSON, so the check holds whatever
        // was waiting there to begin with.
        const UniValue before = node.call("getrawmempool");
        sentRecipients.clear();
        QString question;
        QStringList captions;
        ModalScript script;
        script.then(ModalScript::keyOnQuestion(Qt::Key_Return, &question, &captions, "send-confirmation-return"));
        clickSend();
        QVERIFY(WaitFor([&] { return script.finished(); }, 30000));
        QCOMPARE(script.unexpected, QStringList());
        QVERIFY2(question.contains("Total Amount = <b>"), qPrintable(question));
        QCOMPARE(captions, SpendQuestionCaptions("en"));
        QCOMPARE(sentRecipients.size(), 0);
        QCOMPARE(node.call("getrawmempool").write(), before.write());
        page->clear();
    }

    // "(read the tooltip)" must point at something.
    void feeOptionsCarryTheirTooltips()
    {
        const QString perKb = on<QWidget>("radioCustomPerKilobyte")->toolTip();
        // The line break tag is part of the compared text, so wrapping the tooltip differently
        // fails here as well as changing its figures.
        QVERIFY2(perKb.contains("then \"per kilobyte\" only pays 250 zells in fee,<br />while \"at least\" pays 1000 zells"),
                 qPrintable(perKb));
        QVERIFY(on<QWidget>("radioCustomAtLeast")->toolTip().contains("while \"total at least\" pays 1000 zells"));
        const QString minimum = on<QWidget>("checkBoxMinimumFee")->toolTip();
        QVERIFY2(minimum.startsWith("Paying only the minimum fee is just fine"), qPrintable(minimum));
        // The label that says "(read the tooltip)" must carry the same tooltip as the checkbox,
        // since a user may point at either.
        QCOMPARE(on<QLabel>("labelMinFeeWarning")->toolTip(), minimum);
        QCOMPARE(on<QLabel>("labelMinFeeWarning")->text(), QString("(read the tooltip)"));
    }

    void screenshot()
    {
        QTest::mouseClick(on<QPushButton>("buttonChooseFee"), Qt::LeftButton);
        type(entry(0), newAddress(), "1.5");
        // The path is relative to the test program and not to the working directory. mkpath also
        // succeeds when the directory is already there.
        const QString dir = QCoreApplication::applicationDirPath() + "/../gui-screens";
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(page->grab().save(dir + "/send-lite-fee.png"));
        page->clear();
    }
};

VESK_QT_TEST(SendPageNodeTests)
#include "sendpage_node_tests.moc"
