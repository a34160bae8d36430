#ifndef VESK_QT_APPLICATIONSPAGE_H
#define VESK_QT_APPLICATIONSPAGE_H

#include <QWidget>

#include <memory>

class ApplicationsRegistry;
class QLayout;
class WalletModel;

namespace Ui {
class ApplicationsPage;
}

/** The application section: the registration form on one tab, the wallet's registrations on the other. */
class ApplicationsPage : public QWidget
{
    Q_OBJECT

public:
    explicit ApplicationsPage(QWidget* parent = nullptr);
    ~ApplicationsPage() override;

    void setWalletModel(WalletModel* model);
    WalletModel* getWalletModel() const { return walletModel; }
    /** The record tab's contents; the tab takes the layout and its widgets. */
    void setRecordLayout(QLayout* layout);
    ApplicationsRegistry* registry() const { return registryPage; }

private:
    std::unique_ptr<Ui::ApplicationsPage> ui;
    WalletModel* walletModel = nullptr;
    ApplicationsRegistry* registryPage;
};

#endif // VESK_QT_APPLICATIONSPAGE_H
