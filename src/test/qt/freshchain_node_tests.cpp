/*
 * Starts one regtest node, mines spendable coins, and drives the asset issue page and the send
 * dialog with simulated typing and clicks, then compares the message that comes back. The node,
 * the wallet model and the issue page are built once and shared by the tests, so each test first
 * puts the masternode sync into the state it needs. Issue refusals are read from a modal box,
 * while send refusals are read from the wallet model's message signal.
 */
#include <qt/base/optionsmodel.h>
#include <qt/base/pelorinamountfield.h>
#include <qt/base/platformstyle.h>
#include <qt/base/qvalidatedlineedit.h>
#include <qt/fork/assetsdistribute.h>
#include <qt/models/walletmodel.h>
#include <qt/shell/guiresources.h>
#include <qt/wallet/sendcoinsdialog.h>
#include <qt/wallet/sendcoinsentry.h>

#include <consensus/forkconsensus.h>
#include <masternode/sync.h>
#include <wallet/wallet.h>

#include <test/qt/guitestnode.h>
#include <test/qt/qttest.h>
#include <test/qt/walletdialogs.h>

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

/**
 * A lone regtest node on a chain of its own, far below the fork layer's first block: what the
 * refusals tell a user who cannot know why the node says no.
 */
class FreshChainNodeTests : public QObject
{
    Q_OBJECT

    GuiTestNode node;
    std::unique_ptr<PlatformStyle> platformStyle;
    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<WalletModel> walletModel;
    std::unique_ptr<QWidget> owner;
    // Owned by `owner` as its Qt parent, so it is deleted with that widget and must not be deleted
    // separately.
    AssetsDistribute* issuePage = nullptr;

    void resetSync()
    {
        node.call("mnsync", RpcArgs({"reset"}));
        QVERIFY(g_masternodeSync.GetAssetID() < MASTERNODE_SYNC_LIST);
    }
    /** Presses "Distribute" on a valid first issue: the text of the warning it gives. */
    QString pressDistribute()
    {
        const struct {
            const char* name;
            const char* text;
        } fields[] = {{"assetsNameEdit", "Early"}, {"assetsShortNameEdit", "ear"}, {"assetsUnitEdit", "pc"},
                      {"totalAssetsEdit", "1000"}, {"firstAssetsEdit", "500"},   {"decimalEdit", "4"},
                      {"assetsDescEdit", "An early asset."}};
        for (const auto& field : fields) {
            QLineEdit* edit = Find<QLineEdit>(*issuePage, field.name);
            // The page keeps its text between tests and typed keys are added to it: without this a
            // second press would send "EarlyEarly".
            edit->clear();
            QTest::keyClicks(edit, field.text);
        }
        QString text;
        // The script has to be in place before the click, because a modal box holds the click
        // handler until something answers it.
        ModalScript script;
        script.then(ModalScript::answerBox("Assets distribute", &text));
        QTest::mouseClick(Find<QPushButton>(*issuePage, "distributeButton"), Qt::LeftButton);
        // QVERIFY cannot be used in a function that returns a value, so a missing or extra box is
        // reported through the returned text, which the callers print on failure.
        if (!script.finished() || !script.unexpected.isEmpty()) return "unexpected: " + script.unexpected.join('\n');
        return text;
    }

private Q_SLOTS:
    void initTestCase()
    {
        RegisterGuiResources();
        QVERIFY2(node.start(), node.error().c_str());
        QVERIFY(pwalletMain);
        QVERIFY(node.call("generate", RpcArgs({101})).isArray());
        // Mined coins count as available only once they have matured, and the wallet may take in
        // the blocks after the call returns, hence the polling.
        QVERIFY(WaitFor([] { return pwalletMain->GetAvailableBalance() > 0; }, 30000));

        qRegisterMetaType<CAmount>("CAmount");
        platformStyle.reset(PlatformStyle::forPlatform("other"));
        options = std::make_unique<OptionsModel>();
        walletModel = std::make_unique<WalletModel>(platformStyle.get(), pwalletMain, options.get());
        owner = std::make_unique<QWidget>();
        issuePage = new AssetsDistribute(owner.get());
        issuePage->setWalletModel(walletModel.get());
        issuePage->resize(900, 600);
        issuePage->show();
    }

    void cleanupTestCase()
    {
        // Teardown runs from user to used: the page goes before the wallet model, the model before
        // its options, and the node stops last because the model was built on its wallet.
        owner.reset();
        walletModel.reset();
        options.reset();
        node.stop();
    }

    void issueSaysWhatItWaitsFor()
    {
        resetSync();
        const QString waiting = pressDistribute();
        QVERIFY2(waiting.startsWith("Synchronizing block data"), qPrintable(waiting));
        QVERIFY2(waiting.contains("\"mnsync next\""), qPrintable(waiting));
    }

    // The burn is no amount at all below the fork layer's first block.
    void issueBelowTheForkLayerNamesItsHeight()
    {
        // With the sync far enough, the sync refusal no longer hides the one about the height.
        QVERIFY(node.syncToTheMasternodeList());
        const int height = node.call("getblockcount").get_int();
        const QString below = pressDistribute();
        QVERIFY2(below.contains(QString("block %1").arg(height)), qPrintable(below));
        QVERIFY2(below.contains(QString("block %1 on").arg(g_nForbidStartHeight)), qPrintable(below));
        // The refusal must come before anything is sent, so the mempool stays empty.
        QCOMPARE(node.call("getrawmempool").size(), size_t(0));
    }

    // One box, with the reason: no bare "Transaction creation failed!" after the wallet's own.
    void sendSaysWhatItWaitsFor()
    {
        resetSync();
        SendCoinsDialog page(platformStyle.get());
        page.attachWalletModel(walletModel.get());
        page.show();
        // `value(0)` gives null on an empty list, which the next check reports instead of
        // crashing.
        SendCoinsEntry* row = page.entryList().value(0);
        QVERIFY(row);
        QTest::keyClicks(Find<QValidatedLineEdit>(*row, "payTo"),
                         QString::fromStdString(node.call("getnewaddress").get_str()));
        QTest::keyClicks(Find<PelorinAmountField>(*row, "payAmount")->findChild<QAbstractSpinBox*>(), "1");
        // The spies start after the page is set up, so they count just what the click causes.
        QSignalSpy modelMessages(walletModel.get(), &WalletModel::message);
        QSignalSpy pageMessages(&page, &SendCoinsDialog::message);
        // A script without steps: a box that opens during the click is recorded as unexpected.
        ModalScript none;
        QTest::mouseClick(Find<QPushButton>(page, "sendButton"), Qt::LeftButton);
        QCOMPARE(none.unexpected, QStringList());
        QCOMPARE(modelMessages.count(), 1);
        const QString text = modelMessages.at(0).at(1).toString();
        QVERIFY2(text.startsWith("Synchronizing block data") && text.contains("\"mnsync next\""), qPrintable(text));
        QCOMPARE(pageMessages.count(), 0);
        QVERIFY(node.syncToTheMasternodeList());
    }
};

VESK_QT_TEST(FreshChainNodeTests)
#include "freshchain_node_tests.moc"
