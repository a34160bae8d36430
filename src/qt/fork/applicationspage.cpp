/*
 * Hosts the registration form and the record tab, and passes the wallet model on to the form.
 */
#include <qt/fork/applicationspage.h>

#include <qt/fork/applicationsregistry.h>
#include <ui_applicationspage.h>

ApplicationsPage::ApplicationsPage(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::ApplicationsPage>())
{
    ui->setupUi(this);
    registryPage = new ApplicationsRegistry(this);
    ui->mainLayout->addWidget(registryPage);
    setMouseTracking(true);
}

// Defined here, where the Ui class is complete: unique_ptr cannot delete a type that is only
// declared.
ApplicationsPage::~ApplicationsPage() = default;

void ApplicationsPage::setWalletModel(WalletModel* model)
{
    walletModel = model;
    registryPage->setWalletModel(model);
}

void ApplicationsPage::setRecordLayout(QLayout* layout) { ui->tabRegistRecord->setLayout(layout); }
