#ifndef VESK_QT_ASSETSPAGE_H
#define VESK_QT_ASSETSPAGE_H

#include <QWidget>

#include <memory>

class AssetsDistribute;
class ClientModel;
class QLayout;
class WalletModel;

namespace Ui {
class AssetsPage;
}

/** The asset section: the issue page on one tab, the issue records the wallet view hands over on the other. */
class AssetsPage : public QWidget
{
    Q_OBJECT

public:
    AssetsPage();
    ~AssetsPage() override;

    void setClientModel(ClientModel* model);
    void setWalletModel(WalletModel* model);
    WalletModel* getWalletModel() const;
    /** The page takes the layout over. */
    void setRecordLayout(QLayout* layout);
    AssetsDistribute* getAssetsDistribute() const;

private:
    std::unique_ptr<Ui::AssetsPage> ui;
    ClientModel* clientModel = nullptr;
    WalletModel* walletModel = nullptr;
    AssetsDistribute* distribute;
};

#endif // VESK_QT_ASSETSPAGE_H
