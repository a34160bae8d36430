#ifndef VESK_QT_ASSETSDISTRIBUTE_H
#define VESK_QT_ASSETSDISTRIBUTE_H

#include <primitives/amount.h>

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <string>

class QStringListModel;
class WalletModel;
struct AssetIssuePlan;
struct AssetAddPlan;

namespace Ui {
class AssetsDistribute;
}

/**
 * The issue tab of the asset section: a new asset (first issue) or more of an asset whose admin
 * address the wallet holds (additional issue), checked, confirmed and sent through the wallet.
 */
class AssetsDistribute : public QWidget
{
    Q_OBJECT

public:
    /** parent is the owning AssetsPage, parent of the page's boxes; the page hands its wallet model on. */
    explicit AssetsDistribute(QWidget* parent);
    ~AssetsDistribute() override;

    void setWalletModel(WalletModel* walletModel);

public Q_SLOTS:
    /** Names of assets the wallet issued; new ones join the selector of the additional issue. */
    void updateAssetsInfo(QStringList listAsset);

private Q_SLOTS:
    void on_distributeComboBox_currentIndexChanged(int index);
    void on_distributeButton_clicked();
    void on_detectExistButton_clicked();
    void on_assetsCandyRatioSlider_valueChanged(int value);
    void on_firstAssetsEdit_textChanged(QString);
    void on_distributeCheckBox_clicked(bool checked);
    void on_totalAssetsEdit_textChanged(QString);
    void handlerExpireLineEditTextChange(QString text);
    void handlerAssetsNameComboBoxTextChange(QString text);

private:
    std::unique_ptr<Ui::AssetsDistribute> ui;
    QWidget* owner;
    WalletModel* model = nullptr;
    QString title;
    QStringListModel* completerModel;

    int displayUnit() const;
    void resetForm();
    void updatePlaceholderTexts();
    void setFirstIssueFieldsVisible(bool first);
    void updateCandyAmount();
    bool checkAssetNameExists(const std::string& name);
    bool hasEmptyRequiredField();
    bool issueAsset();
    bool addIssueAsset();
    void updateCurrentCanAdd();

    /** The first issue's checks under the chain and wallet locks: the refusal's text, empty when it may go. */
    QString checkIssue(AssetIssuePlan& plan);
    QString checkAddIssue(AssetAddPlan& plan);
    /** The amount in the smallest unit; on failure the refusal's text, never empty. */
    QString parseAssetAmount(const std::string& text, int decimals, CAmount& out, bool* decimalsMismatch);
    void warn(const QString& text);
    void inform(const QString& text);
    /** The question before a transaction: true for "Yes". */
    bool confirm(const QString& text);
};

#endif // VESK_QT_ASSETSDISTRIBUTE_H
