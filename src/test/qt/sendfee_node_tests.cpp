#include <qt/shell/guiresources.h>
#include <qt/models/clientmodel.h>
#include <qt/base/optionsmodel.h>
#include <qt/base/pelorinunits.h>
#include <qt/base/platformstyle.h>
#include <qt/wallet/sendcoinsdialog.h>
#include <qt/models/walletmodel.h>

#include <primitives/amount.h>
#include <wallet/fees.h>
#include <wallet/wallet.h>

#include <test/qt/guitestnode.h>
#include <test/qt/qttest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

namespace {
// The estimator answers once a fee range holds this many confirmed payments (its decayed count).
constexpr int PAYMENTS = 520;
constexpr CAmount COIN_VALUE = ZELLS_PER_COIN / 2;
constexpr CAmount FUNDING = 300 * ZELLS_PER_COIN;
constexpr CAmount PAYMENT_FEE = ZELLS_PER_COIN / 10000;

UniValue Outpoint(const std::string& txid, int vout)
{
    UniValue input(UniValue::VOBJ);
    input.pushKV("txid", txid);
    input.pushKV("vout", vout);
    return input;
}
} // namespace

/**
 * The send page's fee section once the node's own fee estimator has an answer: on the fork-era
 * chain, PAYMENTS young small payments of one fee rate, all confirmed in the next block.
 */
class SendFeeEstimateNodeTests : public QObject
{
    Q_OBJECT

    GuiTestNode node{"fork"};
    std::unique_ptr<PlatformStyle> platformStyle;
    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<ClientModel> clientModel;
    std::unique_ptr<WalletModel> walletModel;
    std::unique_ptr<SendCoinsDialog> page;

    UniValue rpc(const std::string& method, const UniValue& params = UniValue(UniValue::VARR))
    {
        return node.callOrWarn(method, params);
    }
    /** The output of the transaction paying that value; -1 when none does. */
    int OutputOf(const std::string& txid, CAmount value)
    {
        const UniValue tx = rpc("getrawtransaction", RpcArgs({txid, 1}));
        for (const UniValue& out : tx["vout"].getValues())
            if (ZellsOf(out["value"]) == value) return out["n"].get_int();
        qWarning("no output of %s in %s", qPrintable(CoinsText(value)), tx.write().c_str());
        return -1;
    }
    /** Signed by the wallet and sent; the txid, empty when a step failed. */
    std::string sendSigned(const UniValue& inputs, const UniValue& outputs)
    {
        const UniValue signedTx = rpc("signrawtransaction", RpcArgs({rpc("createrawtransaction", RpcArgs({inputs, outputs}))}));
        if (!signedTx["complete"].isTrue()) return std::string();
        const UniValue txid = rpc("sendrawtransaction", RpcArgs({signedTx["hex"]}));
        return txid.isStr() ? txid.get_str() : std::string();
    }
    template <class T>
    T* on(const char* name) const
    {
        return Find<T>(*page, name);
    }

private Q_SLOTS:
    void initTestCase()
    {
        RegisterGuiResources();
        for (const char* key : {"fFeeSectionMinimized", "nFeeRadio", "nSmartFeeSliderPosition", "nCustomFeeRadio"})
            QSettings().remove(key);
        // The fork-era chain: below its protocol height no block takes the wallet's transactions.
        QVERIFY2(node.start({"-checkblockindex=0"}), node.error().c_str());
        QVERIFY(pwalletMain);
        // The page is open before the estimator knows anything, as in a wallet started on a new chain.
        qRegisterMetaType<CAmount>("CAmount");
        platformStyle.reset(PlatformStyle::forPlatform("other"));
        options = std::make_unique<OptionsModel>();
        clientModel = std::make_unique<ClientModel>(options.get());
        walletModel = std::make_unique<WalletModel>(platformStyle.get(), pwalletMain, options.get());
        page = std::make_unique<SendCoinsDialog>(platformStyle.get());
        page->attachClientModel(clientModel.get());
        page->attachWalletModel(walletModel.get());
        page->resize(1000, 640);
        page->show();
        // The fee section starts collapsed: the note is shown within it, not on the screen.
        QVERIFY(!on<QLabel>("labelSmartFee2")->isHidden());
        QCOMPARE(on<QLabel>("labelFeeEstimation")->text(), QString());

        const std::string own = rpc("getnewaddress").get_str();
        const QString funding = node.payFromChainChange(QString::fromStdString(own), FUNDING);
        QVERIFY2(!funding.isEmpty(), node.error().c_str());

        // Coins of half a coin each, so that a payment spending one a block later has a low
        // priority and counts for its fee rate.
        UniValue inputs(UniValue::VARR);
        inputs.push_back(Outpoint(funding.toStdString(), OutputOf(funding.toStdString(), FUNDING)));
        UniValue outputs(UniValue::VOBJ);
        for (int i = 0; i < PAYMENTS; ++i) outputs.pushKV(rpc("getnewaddress").get_str(), CoinsText(COIN_VALUE).toStdString());
        outputs.pushKV(own, CoinsText(FUNDING - PAYMENTS * COIN_VALUE - ZELLS_PER_COIN / 100).toStdString());
        const std::string split = sendSigned(inputs, outputs);
        QVERIFY(!split.empty());
        QVERIFY(rpc("generate", RpcArgs({1})).isArray());
        QCOMPARE(rpc("getmempoolinfo")["size"].get_int(), 0);

        int sent = 0;
        const UniValue splitTx = rpc("getrawtransaction", RpcArgs({split, 1}));
        for (const UniValue& out : splitTx["vout"].getValues()) {
            if (ZellsOf(out["value"]) != COIN_VALUE) continue;
            UniValue in(UniValue::VARR);
            in.push_back(Outpoint(split, out["n"].get_int()));
            UniValue to(UniValue::VOBJ);
            to.pushKV(own, CoinsText(COIN_VALUE - PAYMENT_FEE).toStdString());
            QVERIFY(!sendSigned(in, to).empty());
            ++sent;
        }
        QCOMPARE(sent, PAYMENTS);
        QVERIFY(rpc("generate", RpcArgs({1})).isArray());
        QCOMPARE(rpc("getmempoolinfo")["size"].get_int(), 0);
    }

    void cleanupTestCase()
    {
        page.reset();
        walletModel.reset();
        clientModel.reset();
        options.reset();
        node.stop();
    }

    // The blocks alone refresh the label: nobody has touched the slider yet.
    void newBlockRefreshesTheEstimate()
    {
        const UniValue estimate = rpc("estimatesmartfee", RpcArgs({25}));
        const CAmount rate = ZellsOf(estimate["feerate"]);
        QVERIFY2(rate > 0, estimate.write().c_str());
        QTRY_VERIFY_WITH_TIMEOUT(on<QLabel>("labelSmartFee2")->isHidden(), 30000);
        QCOMPARE(on<QLabel>("labelFeeEstimation")->text(),
                 QString("Estimated to begin confirmation within %1 block(s).").arg(estimate["blocks"].get_int()));
        QCOMPARE(on<QLabel>("labelSmartFee")->text(),
                 PelorinUnits::formatWithUnit(options->displayUnit(), std::max(rate, CWallet::ComputeRequiredFee(1000))) +
                     "/KB");
        // The collapsed section shows the same figure.
        QCOMPARE(on<QLabel>("labelFeeMinimized")->text(), on<QLabel>("labelSmartFee")->text());
    }

    void sliderShowsTheEstimate()
    {
        QTest::mouseClick(on<QPushButton>("buttonChooseFee"), Qt::LeftButton);
        auto* slider = on<QSlider>("sliderSmartFee");
        const int unit = options->displayUnit();
        // Targets 1, 2 and 6; the answer may come from a later target than the one asked.
        for (int position : {24, 23, 19}) {
            slider->setValue(position);
            const int target = 25 - position;
            const UniValue estimate = rpc("estimatesmartfee", RpcArgs({target}));
            const CAmount rate = ZellsOf(estimate["feerate"]);
            QVERIFY2(rate > 0, estimate.write().c_str());
            const int blocks = estimate["blocks"].get_int();
            QVERIFY(blocks >= target);
            QCOMPARE(on<QLabel>("labelFeeEstimation")->text(),
                     QString("Estimated to begin confirmation within %1 block(s).").arg(blocks));
            QCOMPARE(on<QLabel>("labelSmartFee")->text(),
                     PelorinUnits::formatWithUnit(unit, std::max(rate, CWallet::ComputeRequiredFee(1000))) + "/KB");
            QVERIFY(!on<QLabel>("labelSmartFee2")->isVisibleTo(page.get()));
        }
        // The payments paid a ten-thousandth of a coin for some 205 bytes each.
        const CAmount rate = ZellsOf(rpc("estimatesmartfee", RpcArgs({1}))["feerate"]);
        QVERIFY2(rate > PAYMENT_FEE * 1000 / 210 && rate < PAYMENT_FEE * 1000 / 200, qPrintable(QString::number(rate)));

        const QString dir = QCoreApplication::applicationDirPath() + "/../gui-screens";
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(page->grab().save(dir + "/send-fee-estimate.png"));
    }
};

VESK_QT_TEST(SendFeeEstimateNodeTests)
#include "sendfee_node_tests.moc"
