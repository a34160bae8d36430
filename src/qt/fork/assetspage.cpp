#include <qt/fork/assetspage.h>

#include <qt/fork/assetsdistribute.h>

#include "ui_assetspage.h"

AssetsPage::AssetsPage() : QWidget(nullptr), ui(new Ui::AssetsPage)
{
    ui->setupUi(this);
    // The form sits in a scroll area: it is taller than the window's smallest height, which it
    // would otherwise raise.
    distribute = new AssetsDistribute(this);
    ui->mainLayout->addWidget(distribute);
    setMouseTracking(true);
}

AssetsPage::~AssetsPage() = default;

void AssetsPage::setClientModel(ClientModel* model) { clientModel = model; }

void AssetsPage::setWalletModel(WalletModel* model)
{
    walletModel = model;
    distribute->setWalletModel(model);
}

WalletModel* AssetsPage::getWalletModel() const { return walletModel; }

void AssetsPage::setRecordLayout(QLayout* layout) { ui->tabDistributeRecord->setLayout(layout); }

AssetsDistribute* AssetsPage::getAssetsDistribute() const { return distribute; }
