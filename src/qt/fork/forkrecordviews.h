#ifndef VESK_QT_FORKRECORDVIEWS_H
#define VESK_QT_FORKRECORDVIEWS_H

#include <qt/wallet/recordhistoryview.h>

#include <QList>
#include <QPair>

class QComboBox;
class QHBoxLayout;
class QLineEdit;

/** What the fork's record lists add to the frame: their bar's spacing, a stored type choice, immediate text filters. */
class ForkRecordView : public RecordHistoryView
{
    Q_OBJECT

public Q_SLOTS:
    void chooseType(int idx);
    void changedAssetsName(const QString& name);
    void changedPrefix(const QString& prefix);

protected:
    ForkRecordView(const PlatformStyle* platformStyle, SumKind sumKind, QWidget* parent);

    /** Extra or plain spacing: the fork's pages line their filters up with the columns. */
    QHBoxLayout* startBar();
    void finishBar(QHBoxLayout* bar);
    QComboBox* addTypeChoice(QHBoxLayout* bar, int width, const QList<QPair<QString, quint32>>& items,
                             const QString& key);
    /** The size a piece has on this platform style: one pixel less without the extra spacing. */
    int styled(int width) const { return extraSpacing ? width : width - 1; }

    QComboBox* typeChoice = nullptr;
    QLineEdit* assetsNameWidget = nullptr;
    QLineEdit* addressWidget = nullptr;

private:
    QString typeKey;
};

/** The wallet's time-locked outputs. */
class LockedTransactionView : public ForkRecordView
{
    Q_OBJECT

public:
    explicit LockedTransactionView(const PlatformStyle* platformStyle, QWidget* parent = nullptr);

    void setModel(WalletModel* model);

public Q_SLOTS:
    void changedAmount(const QString& amount);
    void exportClicked();

private:
    /** Width of the asset-name field and column: wider on a screen of 1280 pixels and more. */
    int assetsNameWidth;
};

/** The wallet's asset issues, first and additional. */
class AssetsDistributeRecordView : public ForkRecordView
{
    Q_OBJECT

public:
    explicit AssetsDistributeRecordView(const PlatformStyle* platformStyle, QWidget* parent = nullptr);

    void setModel(WalletModel* model);

public Q_SLOTS:
    void copyAssetID();
    void changedAssetsAmount(const QString& amount);
    void exportClicked();
};

/** The wallet's application registrations. */
class ApplicationsRegistRecordView : public ForkRecordView
{
    Q_OBJECT

public:
    explicit ApplicationsRegistRecordView(const PlatformStyle* platformStyle, QWidget* parent = nullptr);

    void setModel(WalletModel* model);

public Q_SLOTS:
    void copyAppName();
    void copyAppID();
    void changedApplicationName(const QString& name);
    void changedApplicationId(const QString& id);
    void changedAmount(const QString& amount);
    void exportClicked();

private:
    QLineEdit* applicationNameWidget;
    QLineEdit* applicationIdWidget;
    QLineEdit* managerAddressWidget;
};

/** The candy the wallet claimed. */
class CandyView : public ForkRecordView
{
    Q_OBJECT

public:
    explicit CandyView(const PlatformStyle* platformStyle, QWidget* parent = nullptr);

    void setModel(WalletModel* model);

public Q_SLOTS:
    void changedAmount(const QString& amount);
    void exportClicked();
};

#endif // VESK_QT_FORKRECORDVIEWS_H
