#ifndef VESK_QT_OPTIONSMODEL_H
#define VESK_QT_OPTIONSMODEL_H

#include <QAbstractListModel>
#include <QNetworkProxy>
#include <QString>

/**
 * The GUI's options as one list model over the settings store. Start-up writes the missing keys
 * and soft-sets the node's options from the stored ones, so the command line and the
 * configuration file keep the last word; a change is stored at once.
 */
class OptionsModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit OptionsModel(QObject* parent = nullptr, bool resetSettings = false);

    enum OptionId {
        OptStartOnLogin,
        OptHideTrayIcon,
        OptMinimizeToTray,
        OptUseUpnp,
        OptMinimizeOnClose,
        OptUseProxy,
        OptProxyAddress,
        OptProxyPort,
        OptUseTorProxy,
        OptTorProxyAddress,
        OptTorProxyPort,
        OptDisplayUnit,
        OptThirdPartyTxUrls,
        OptDigits,
        OptTheme,
        OptLanguage,
        OptCoinControl,
        OptScriptThreads,
        OptDatabaseCache,
        OptSpendZeroConfChange,
        OptShowMasternodesTab,
        OptShowAdvancedQxUi,
        OptLowKeysWarning,
        OptQuelmixRounds,
        OptQuelmixAmount,
        OptQuelmixMultiSession,
        OptListen,
        OptCount
    };

    void initFromSettings(bool resetSettings);
    void resetSettingsStore();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    /** Also the status bar's unit control; a null value changes nothing. */
    void applyDisplayUnit(const QVariant& value);
    /** The node's IPv4 proxy as a SOCKS5 proxy for fetching payment requests; false for none. */
    bool currentProxy(QNetworkProxy& proxy) const;

    bool trayIconHidden() const { return fHideTrayIcon; }
    bool minimizesToTray() const { return fMinimizeToTray; }
    bool minimizesOnClose() const { return fMinimizeOnClose; }
    int displayUnit() const { return nDisplayUnit; }
    QString thirdPartyTxUrls() const { return strThirdPartyTxUrls; }
    bool coinControlFeatures() const { return fCoinControlFeatures; }
    bool advancedQxUiShown() const { return fShowAdvancedQXUI; }
    /** "-name=value " for each option given elsewhere that outranked its stored value. */
    const QString& overriddenByCommandLine() const { return strOverriddenByCommandLine; }

    bool isRestartNeeded() const;
    void setRestartNeeded(bool fRequired);

    bool settingsWereReset = false;

    /** The options dialog's OK wrote its values: views that cache what the options weigh weigh again. */
    void noteOptionsApplied() { Q_EMIT optionsApplied(); }

Q_SIGNALS:
    void optionsApplied();
    void displayUnitChanged(int unit);
    void quelmixRoundsChanged();
    void quelmixAmountChanged();
    void advancedQXUIChanged(bool);
    void coinControlFeaturesChanged(bool);
    void hideTrayIconChanged(bool);

private:
    void noteOverriddenOption(const std::string& option);

    bool fHideTrayIcon = false;
    bool fMinimizeToTray = false;
    bool fMinimizeOnClose = false;
    QString language;
    int nDisplayUnit = 0;
    QString strThirdPartyTxUrls;
    bool fCoinControlFeatures = false;
    bool fShowAdvancedQXUI = false;
    QString strOverriddenByCommandLine;
};

#endif // VESK_QT_OPTIONSMODEL_H
