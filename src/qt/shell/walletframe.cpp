#include <qt/shell/walletframe.h>

#include <qt/models/walletmodel.h>
#include <qt/shell/walletview.h>

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

WalletFrame::WalletFrame(const PlatformStyle* platformStyleIn, QWidget* guiIn)
    : QFrame(guiIn), gui(guiIn), platformStyle(platformStyleIn)
{
    QVBoxLayout* layout = new QVBoxLayout(this);
    setContentsMargins(0, 0, 0, 0);
    walletStack = new QStackedWidget(this);
    walletStack->setMouseTracking(true);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(walletStack);

    QLabel* noWallet = new QLabel(tr("No wallet has been loaded."));
    noWallet->setAlignment(Qt::AlignCenter);
    walletStack->addWidget(noWallet);
    setMouseTracking(true);
}

void WalletFrame::setClientModel(ClientModel* model)
{
    clientModel = model;
    // The views are told as well: a view keeping a model that goes reads freed memory.
    for (WalletView* view : mapWalletViews) view->setClientModel(model);
}

bool WalletFrame::addWalletView(const QString& name, WalletModel* walletModel)
{
    if (!gui || !clientModel || !walletModel || mapWalletViews.count(name) > 0) return false;

    WalletView* view = new WalletView(platformStyle, this);
    view->setMainWindow(gui);
    view->setClientModel(clientModel);
    view->setWalletModel(walletModel);
    view->setSyncWarningVisible(bOutOfSync);
    view->setMouseTracking(true);
    walletModel->setWalletView(view);

    view->gotoOverviewPage();
    walletStack->addWidget(view);
    mapWalletViews[name] = view;

    connect(view, SIGNAL(showNormalIfMinimized()), gui, SLOT(showNormalIfMinimized()));
    connect(view, &WalletView::outOfSyncWarningClicked, this, &WalletFrame::outOfSyncWarningClicked);
    return true;
}

bool WalletFrame::showWalletView(const QString& name)
{
    WalletView* view = mapWalletViews.value(name);
    if (!view) return false;
    walletStack->setCurrentWidget(view);
    view->updateEncryptionStatus();
    return true;
}

bool WalletFrame::removeWalletView(const QString& name)
{
    WalletView* view = mapWalletViews.take(name);
    if (!view) return false;
    walletStack->removeWidget(view);
    return true;
}

void WalletFrame::removeAllWalletViews()
{
    for (WalletView* view : mapWalletViews) walletStack->removeWidget(view);
    mapWalletViews.clear();
}

bool WalletFrame::handlePaymentRequest(const SendCoinsRecipient& recipient)
{
    WalletView* view = shownWalletView();
    return view && view->handlePaymentRequest(recipient);
}

void WalletFrame::setSyncWarningVisible(bool show)
{
    bOutOfSync = show;
    for (WalletView* view : mapWalletViews) view->setSyncWarningVisible(show);
}

void WalletFrame::reloadWalletData(const QString& name)
{
    if (WalletView* view = mapWalletViews.value(name)) view->reloadWalletData();
}

void WalletFrame::detachUpdater(const QString& name)
{
    if (WalletView* view = mapWalletViews.value(name)) view->detachUpdater();
}

WalletView* WalletFrame::shownWalletView() const { return qobject_cast<WalletView*>(walletStack->currentWidget()); }

void WalletFrame::toEveryView(const QString& title, void (WalletView::*page)())
{
    for (WalletView* view : mapWalletViews) {
        Q_EMIT pageTitleChanged(title);
        (view->*page)();
    }
}

void WalletFrame::gotoOverviewPage() { toEveryView(tr("Overview"), &WalletView::gotoOverviewPage); }
void WalletFrame::gotoHistoryPage() { toEveryView(tr("Transactions"), &WalletView::gotoHistoryPage); }
void WalletFrame::gotoLockedHistoryPage() { toEveryView(tr("Locked"), &WalletView::gotoLockedHistoryPage); }
void WalletFrame::gotoAssetsPage() { toEveryView(tr("Assets"), &WalletView::gotoAssetsPage); }
void WalletFrame::gotoApplicationPage() { toEveryView(tr("Applications"), &WalletView::gotoApplicationPage); }
void WalletFrame::gotoCandyPage() { toEveryView(tr("Candy"), &WalletView::gotoCandyPage); }
void WalletFrame::gotoMasternodePage() { toEveryView(tr("Masternodes"), &WalletView::gotoMasternodePage); }
void WalletFrame::gotoReceiveCoinsPage() { toEveryView(tr("Receive"), &WalletView::gotoReceiveCoinsPage); }

void WalletFrame::gotoSendCoinsPage(QString addr)
{
    for (WalletView* view : mapWalletViews) {
        Q_EMIT pageTitleChanged(tr("Send"));
        view->gotoSendCoinsPage(addr);
    }
}

void WalletFrame::gotoSignMessageTab(QString addr)
{
    if (WalletView* view = shownWalletView()) view->gotoSignMessageTab(addr);
}

void WalletFrame::gotoVerifyMessageTab(QString addr)
{
    if (WalletView* view = shownWalletView()) view->gotoVerifyMessageTab(addr);
}

void WalletFrame::encryptWallet(bool status)
{
    if (WalletView* view = shownWalletView()) view->encryptWallet(status);
}

void WalletFrame::backupWallet()
{
    if (WalletView* view = shownWalletView()) view->backupWallet();
}

void WalletFrame::changePassphrase()
{
    if (WalletView* view = shownWalletView()) view->changePassphrase();
}

void WalletFrame::unlockWallet()
{
    if (WalletView* view = shownWalletView()) view->unlockWallet(false);
}

void WalletFrame::lockWallet()
{
    if (WalletView* view = shownWalletView()) view->lockWallet();
}

void WalletFrame::usedSendingAddresses()
{
    if (WalletView* view = shownWalletView()) view->usedSendingAddresses();
}

void WalletFrame::usedReceivingAddresses()
{
    if (WalletView* view = shownWalletView()) view->usedReceivingAddresses();
}

void WalletFrame::outOfSyncWarningClicked() { Q_EMIT requestedSyncWarningInfo(); }
