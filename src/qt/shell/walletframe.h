#ifndef VESK_QT_WALLETFRAME_H
#define VESK_QT_WALLETFRAME_H

#include <qt/payment/sendcoinsrecipient.h>

#include <QFrame>
#include <QMap>
#include <QString>

class ClientModel;
class PlatformStyle;
class QStackedWidget;
class WalletModel;
class WalletView;

/**
 * The main window's wallets, one view per name; page commands go to all, wallet actions to the one
 * shown. It knows the window only as a widget, so the two do not include each other.
 */
class WalletFrame : public QFrame
{
    Q_OBJECT

public:
    WalletFrame(const PlatformStyle* platformStyle, QWidget* gui);

    void setClientModel(ClientModel* clientModel);
    bool addWalletView(const QString& name, WalletModel* walletModel);
    bool showWalletView(const QString& name);
    bool removeWalletView(const QString& name);
    void removeAllWalletViews();
    bool handlePaymentRequest(const SendCoinsRecipient& recipient);
    void setSyncWarningVisible(bool show);
    void reloadWalletData(const QString& name);
    void detachUpdater(const QString& name);

    WalletView* shownWalletView() const;
    WalletView* walletView(const QString& name) const { return mapWalletViews.value(name); }
    QStackedWidget* stack() const { return walletStack; }

Q_SIGNALS:
    void requestedSyncWarningInfo();
    /** The title of the page a command switched to, for the window's title label. */
    void pageTitleChanged(const QString& title);

public Q_SLOTS:
    void gotoOverviewPage();
    void gotoHistoryPage();
    void gotoLockedHistoryPage();
    void gotoAssetsPage();
    void gotoApplicationPage();
    void gotoCandyPage();
    void gotoMasternodePage();
    void gotoReceiveCoinsPage();
    void gotoSendCoinsPage(QString addr = QString());
    void gotoSignMessageTab(QString addr = QString());
    void gotoVerifyMessageTab(QString addr = QString());
    void encryptWallet(bool status);
    void backupWallet();
    void changePassphrase();
    void unlockWallet();
    void lockWallet();
    void usedSendingAddresses();
    void usedReceivingAddresses();
    void outOfSyncWarningClicked();

private:
    QStackedWidget* walletStack;
    QWidget* gui;
    ClientModel* clientModel = nullptr;
    QMap<QString, WalletView*> mapWalletViews;
    bool bOutOfSync = true;
    const PlatformStyle* platformStyle;

    void toEveryView(const QString& title, void (WalletView::*page)());
};

#endif // VESK_QT_WALLETFRAME_H
