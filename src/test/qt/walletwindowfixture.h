#ifndef VESK_TEST_QT_WALLETWINDOWFIXTURE_H
#define VESK_TEST_QT_WALLETWINDOWFIXTURE_H

#include <qt/models/clientmodel.h>
#include <qt/shell/guiresources.h>
#include <qt/shell/networkstyle.h>
#include <qt/base/optionsmodel.h>
#include <qt/shell/pelorinwindow.h>
#include <qt/base/platformstyle.h>
#include <qt/models/walletmodel.h>

#include <wallet/wallet.h>

#include <test/qt/guitestnode.h>

#include <QSettings>

#include <memory>

/**
 * The main window with the models the program gives it, on a started test node's wallet. The
 * window owns the wallet model, as in the program; teardown runs the program's shutdown order.
 */
struct WalletWindowFixture {
    std::unique_ptr<PlatformStyle> platformStyle;
    std::unique_ptr<NetworkStyle> networkStyle;
    OptionsModel* options = nullptr;
    ClientModel* clientModel = nullptr;
    std::unique_ptr<PelorinGUI> window;
    WalletModel* walletModel = nullptr;

    void setUp()
    {
        RegisterGuiResources();
        QSettings().remove("theme");
        qRegisterMetaType<CAmount>("CAmount");
        platformStyle.reset(PlatformStyle::forPlatform("other"));
        networkStyle.reset(NetworkStyle::forNetwork("regtest"));
        options = new OptionsModel;
        // After the options model, which writes its default: amounts with all eight decimals, as the commands give them.
        QSettings().setValue("digits", 8);
        clientModel = new ClientModel(options);
        window = std::make_unique<PelorinGUI>(platformStyle.get(), networkStyle.get());
        walletModel = new WalletModel(platformStyle.get(), pwalletMain, options, window.get());
    }

    void tearDown(GuiTestNode& node)
    {
        if (window) {
            window->attachClientModel(nullptr);
            window->detachUpdater(PelorinGUI::DEFAULT_WALLET);
            window->removeAllWalletViews();
        }
        // As the program does: the client model goes with the shutdown request, so its poll of the
        // node's traffic counters never runs while the node frees them.
        delete clientModel;
        clientModel = nullptr;
        node.stop();
        window.reset();
        walletModel = nullptr;
        delete options;
        options = nullptr;
    }
};

#endif // VESK_TEST_QT_WALLETWINDOWFIXTURE_H
