/*
 * Keeps the GUI's options in the settings store and offers them as a list, one row per option,
 * read and written under the edit role. At the start initFromSettings adds defaults for missing
 * keys, copies some values into members and hands others to the program's options where those are
 * not set yet. After that setData takes the changes: some act at once, through a signal, a global
 * or a direct call, while others are stored with a flag that a restart is needed. That flag lives
 * in the store too, and the next initFromSettings clears it.
 */
#include <qt/base/optionsmodel.h>

#include <masternode/mnconf.h>
#include <net/netbase.h>
#include <net/upnp.h>
#include <qt/base/guiutil.h>
#include <util/args.h>
#include <wallet/mixsettings.h>

#include <QSettings>
#include <QStringList>

namespace {

struct ProxyText {
    QString host;
    QString port;
};

// At the last colon, so an IPv6 host keeps its own colons.
ProxyText SplitProxyText(const QString& text)
{
    const int colon = text.lastIndexOf(':');
    if (colon < 0) return {text, QString()};
    return {text.left(colon), text.mid(colon + 1)};
}

} // namespace

// The settings are read during construction, before a slot can be connected, so the tray signal
// sent on the way reaches nobody; the first state has to be asked for.
OptionsModel::OptionsModel(QObject* parent, bool resetSettings) : QAbstractListModel(parent)
{
    initFromSettings(resetSettings);
}

void OptionsModel::noteOverriddenOption(const std::string& option)
{
    // Adds the value in force, not the stored one, with a space after it to part the entries:
    // "-dbcache=300 " when that was given.
    strOverriddenByCommandLine += QString::fromStdString(option) + "=" +
                                  QString::fromStdString(GetStringOption(option, "")) + " ";
}

void OptionsModel::initFromSettings(bool resetSettings)
{
    // Has to come before the defaults are filled in, so that they land in the emptied store and no
    // old value survives.
    if (resetSettings) resetSettingsStore();
    settingsWereReset = resetSettings;

    QSettings settings;
    // This start has picked up whatever change asked for a restart, so the kept flag is taken
    // back.
    setRestartNeeded(false);

    // Writes only where the key is missing, so a user's choice is never replaced. The reads after
    // it can do without a default of their own.
    auto ensure = [&settings](const char* key, const QVariant& value) {
        if (!settings.contains(key)) settings.setValue(key, value);
    };
    // Options travel as text. One that already has a value keeps it and is noted as overriding;
    // the stored setting stays as it is.
    auto softSet = [this, &settings](const char* key, const std::string& option) {
        if (!SetOptionIfUnset(option, settings.value(key).toString().toStdString())) noteOverriddenOption(option);
    };
    auto softSetBool = [this, &settings](const char* key, const std::string& option) {
        if (!SetBoolOptionIfUnset(option, settings.value(key).toBool())) noteOverriddenOption(option);
    };
    // Both keys get their defaults even while the proxy is off, so the address and port rows have
    // something to show. An option that is set although the stored switch is off is noted as well,
    // because then a proxy is in use that the settings do not mention.
    auto proxy = [this, &settings, &ensure](const char* useKey, const char* addrKey, const std::string& option) {
        ensure(useKey, false);
        ensure(addrKey, "127.0.0.1:9050");
        if (settings.value(useKey).toBool()) {
            if (!SetOptionIfUnset(option, settings.value(addrKey).toString().toStdString()))
                noteOverriddenOption(option);
        } else if (!GetStringOption(option, "").empty()) {
            noteOverriddenOption(option);
        }
    };

    ensure("fHideTrayIcon", false);
    fHideTrayIcon = settings.value("fHideTrayIcon").toBool();
    Q_EMIT hideTrayIconChanged(fHideTrayIcon);
    ensure("fMinimizeToTray", false);
    // Minimizing to the tray needs an icon there. Only the member is held back; the stored wish
    // remains and counts again at a start where the icon is shown.
    fMinimizeToTray = settings.value("fMinimizeToTray").toBool() && !fHideTrayIcon;
    ensure("fMinimizeOnClose", false);
    fMinimizeOnClose = settings.value("fMinimizeOnClose").toBool();
    ensure("nDisplayUnit", 0);
    nDisplayUnit = settings.value("nDisplayUnit").toInt();
    ensure("strThirdPartyTxUrls", "");
    strThirdPartyTxUrls = settings.value("strThirdPartyTxUrls").toString();
    ensure("fCoinControlFeatures", false);
    fCoinControlFeatures = settings.value("fCoinControlFeatures").toBool();
    ensure("digits", "2");
    ensure("theme", "");
    // The default follows the number of masternode entries at this moment, where 0 reads as false
    // and any other count as true. The entries must be loaded before, and once the key exists
    // their number no longer matters.
    ensure("fShowMasternodesTab", masternodeConfFile.GetCount());
    ensure("fShowAdvancedQXUI", false);
    fShowAdvancedQXUI = settings.value("fShowAdvancedQXUI").toBool();
    ensure("fLowKeysWarning", true);

    ensure("nDatabaseCache", static_cast<qint64>(100));
    softSet("nDatabaseCache", "-dbcache");
    ensure("nThreadsScriptVerif", 0);
    softSet("nThreadsScriptVerif", "-par");
    ensure("bSpendZeroConfChange", true);
    softSetBool("bSpendZeroConfChange", "-spendzeroconfchange");

    ensure("nQuelmixRounds", DEFAULT_QUELMIX_ROUNDS);
    softSet("nQuelmixRounds", "-quelmixrounds");
    g_quelmixSettings.nQuelmixRounds = settings.value("nQuelmixRounds").toInt();
    // Where the key is missing, an amount kept under the other name is taken over before the
    // default is considered. This happens once, since the key exists afterwards.
    if (!settings.contains("nQuelmixAmount")) {
        settings.setValue("nQuelmixAmount", settings.contains("nAnonymizeVeskAmount")
                                                ? settings.value("nAnonymizeVeskAmount").toInt()
                                                : DEFAULT_QUELMIX_AMOUNT);
    }
    softSet("nQuelmixAmount", "-quelmixamount");
    g_quelmixSettings.nQuelmixAmount = settings.value("nQuelmixAmount").toInt();
    ensure("fQuelmixMultiSession", false);
    softSetBool("fQuelmixMultiSession", "-quelmixmultisession");
    g_quelmixSettings.fQuelmixMultiSession = settings.value("fQuelmixMultiSession").toBool();

    ensure("fUseUPnP", false);
    softSetBool("fUseUPnP", "-upnp");
    ensure("fListen", true);
    softSetBool("fListen", "-listen");

    proxy("fUseProxy", "addrProxy", "-proxy");
    proxy("fUseSeparateProxyTor", "addrSeparateProxyTor", "-onion");

    ensure("language", "");
    softSet("language", "-lang");
    language = settings.value("language").toString();
}

// Clearing takes out every key of the program, not only those of this model. Settings objects in
// one process share their data, so the one opened next in initFromSettings sees the empty store at
// once.
void OptionsModel::resetSettingsStore()
{
    QSettings settings;
    settings.clear();
    settingsWereReset = true;
    // The autostart entry belongs to the desktop and not to the store, so clearing does not reach
    // it.
    if (GUIUtil::isStartOnLoginEnabled()) GUIUtil::setStartOnLogin(false);
}

// A row's number is the option's Opt value, the same one that data and setData switch on.
int OptionsModel::rowCount(const QModelIndex&) const
{
    return OptCount;
}

// Rows with a member answer from it and the others straight from the store, so a stored change
// shows before the restart that puts it into force.
QVariant OptionsModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::EditRole) return QVariant();
    QSettings settings;
    switch (index.row()) {
    case OptStartOnLogin: return GUIUtil::isStartOnLoginEnabled();
    case OptHideTrayIcon: return fHideTrayIcon;
    case OptMinimizeToTray: return fMinimizeToTray;
    case OptUseUpnp: return settings.value("fUseUPnP");
    case OptMinimizeOnClose: return fMinimizeOnClose;
    case OptUseProxy: return settings.value("fUseProxy", false);
    case OptProxyAddress: return SplitProxyText(settings.value("addrProxy").toString()).host;
    case OptProxyPort: return SplitProxyText(settings.value("addrProxy").toString()).port;
    case OptUseTorProxy: return settings.value("fUseSeparateProxyTor", false);
    case OptTorProxyAddress: return SplitProxyText(settings.value("addrSeparateProxyTor").toString()).host;
    case OptTorProxyPort: return SplitProxyText(settings.value("addrSeparateProxyTor").toString()).port;
    case OptDisplayUnit: return nDisplayUnit;
    case OptThirdPartyTxUrls: return strThirdPartyTxUrls;
    case OptDigits: return settings.value("digits");
    case OptTheme: return settings.value("theme");
    case OptLanguage: return settings.value("language");
    case OptCoinControl: return fCoinControlFeatures;
    case OptScriptThreads: return settings.value("nThreadsScriptVerif");
    case OptDatabaseCache: return settings.value("nDatabaseCache");
    case OptSpendZeroConfChange: return settings.value("bSpendZeroConfChange");
    case OptShowMasternodesTab: return settings.value("fShowMasternodesTab");
    case OptShowAdvancedQxUi: return fShowAdvancedQXUI;
    case OptLowKeysWarning: return settings.value("fLowKeysWarning");
    case OptQuelmixRounds: return settings.value("nQuelmixRounds");
    case OptQuelmixAmount: return settings.value("nQuelmixAmount");
    case OptQuelmixMultiSession: return settings.value("fQuelmixMultiSession");
    case OptListen: return settings.value("fListen");
    default: return QVariant();
    }
}

// Only the autostart row can make this return false. The other rows report success even when the
// value was the same and nothing was written.
bool OptionsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    bool successful = true;
    if (role == Qt::EditRole) {
        QSettings settings;
        // Values read back from the file are texts ("0", "true"): compare them in the value's type.
        auto changed = [&settings, &value](const char* key) {
            QVariant stored = settings.value(key);
            // A stored text "100" equals the number 100 and counts as unchanged. A missing key, or
            // a text that does not convert, counts as changed.
            if (!stored.convert(value.userType())) return true;
            return stored != value;
        };
        // An unchanged value must not reach setRestartNeeded, or confirming the options without an
        // edit would ask for a restart.
        auto storeIfChanged = [&](const char* key) {
            if (!changed(key)) return;
            settings.setValue(key, value);
            setRestartNeeded(true);
        };
        // Host and port share one stored text; each row replaces only its own half.
        auto storeProxyPart = [&](const char* key, bool host) {
            const ProxyText old = SplitProxyText(settings.value(key).toString());
            const QString part = value.toString();
            // A missing key is written even when the new part equals the empty half that the split
            // gives.
            if (settings.contains(key) && (host ? old.host : old.port) == part) return;
            settings.setValue(key, host ? part + ":" + old.port : old.host + ":" + part);
            setRestartNeeded(true);
        };
        switch (index.row()) {
        case OptStartOnLogin:
            // Nothing goes into the store here; the desktop's entry is the only record, and
            // failing to write or remove it is passed on to the caller.
            successful = GUIUtil::setStartOnLogin(value.toBool());
            break;
        case OptHideTrayIcon:
            fHideTrayIcon = value.toBool();
            settings.setValue("fHideTrayIcon", fHideTrayIcon);
            Q_EMIT hideTrayIconChanged(fHideTrayIcon);
            break;
        case OptMinimizeToTray:
            fMinimizeToTray = value.toBool();
            settings.setValue("fMinimizeToTray", fMinimizeToTray);
            break;
        case OptUseUpnp:
            settings.setValue("fUseUPnP", value.toBool());
            // Takes effect in the running program, so no restart is asked for.
            ControlPortMapping(value.toBool());
            break;
        case OptMinimizeOnClose:
            fMinimizeOnClose = value.toBool();
            settings.setValue("fMinimizeOnClose", fMinimizeOnClose);
            break;
        case OptUseProxy:
            if (changed("fUseProxy")) {
                settings.setValue("fUseProxy", value.toBool());
                setRestartNeeded(true);
            }
            break;
        case OptProxyAddress: storeProxyPart("addrProxy", true); break;
        case OptProxyPort: storeProxyPart("addrProxy", false); break;
        case OptUseTorProxy:
            if (changed("fUseSeparateProxyTor")) {
                settings.setValue("fUseSeparateProxyTor", value.toBool());
                setRestartNeeded(true);
            }
            break;
        case OptTorProxyAddress: storeProxyPart("addrSeparateProxyTor", true); break;
        case OptTorProxyPort: storeProxyPart("addrSeparateProxyTor", false); break;
        case OptDisplayUnit:
            applyDisplayUnit(value);
            break;
        case OptThirdPartyTxUrls:
            // The member mirrors the stored text, so comparing with it is enough.
            if (strThirdPartyTxUrls != value.toString()) {
                strThirdPartyTxUrls = value.toString();
                settings.setValue("strThirdPartyTxUrls", strThirdPartyTxUrls);
                setRestartNeeded(true);
            }
            break;
        case OptDigits: storeIfChanged("digits"); break;
        case OptTheme: storeIfChanged("theme"); break;
        case OptLanguage: storeIfChanged("language"); break;
        case OptScriptThreads: storeIfChanged("nThreadsScriptVerif"); break;
        case OptDatabaseCache: storeIfChanged("nDatabaseCache"); break;
        case OptSpendZeroConfChange: storeIfChanged("bSpendZeroConfChange"); break;
        case OptShowMasternodesTab: storeIfChanged("fShowMasternodesTab"); break;
        case OptListen: storeIfChanged("fListen"); break;
        case OptCoinControl:
            fCoinControlFeatures = value.toBool();
            settings.setValue("fCoinControlFeatures", fCoinControlFeatures);
            // Sent on every write, even of the same value, and only after member and store hold
            // it.
            Q_EMIT coinControlFeaturesChanged(fCoinControlFeatures);
            break;
        case OptShowAdvancedQxUi:
            fShowAdvancedQXUI = value.toBool();
            settings.setValue("fShowAdvancedQXUI", fShowAdvancedQXUI);
            Q_EMIT advancedQXUIChanged(fShowAdvancedQXUI);
            break;
        case OptLowKeysWarning:
            settings.setValue("fLowKeysWarning", value);
            break;
        case OptQuelmixRounds:
            if (changed("nQuelmixRounds")) {
                // The running mixer settings and the store are both updated before the signal, so
                // a slot reads the new number from either. An unchanged number sends no
                // quelmixRoundsChanged.
                g_quelmixSettings.nQuelmixRounds = value.toInt();
                settings.setValue("nQuelmixRounds", value.toInt());
                Q_EMIT quelmixRoundsChanged();
            }
            break;
        case OptQuelmixAmount:
            if (changed("nQuelmixAmount")) {
                g_quelmixSettings.nQuelmixAmount = value.toInt();
                settings.setValue("nQuelmixAmount", value.toInt());
                Q_EMIT quelmixAmountChanged();
            }
            break;
        case OptQuelmixMultiSession:
            if (changed("fQuelmixMultiSession")) {
                g_quelmixSettings.fQuelmixMultiSession = value.toBool();
                settings.setValue("fQuelmixMultiSession", value.toBool());
            }
            break;
        default:
            break;
        }
    }
    // Goes out on every call, changed or not, so views read the row again.
    Q_EMIT dataChanged(index, index);
    return successful;
}

void OptionsModel::applyDisplayUnit(const QVariant& value)
{
    // A null value would convert to 0 and silently switch the unit, so it is left out.
    if (value.isNull()) return;
    nDisplayUnit = value.toInt();
    QSettings().setValue("nDisplayUnit", nDisplayUnit);
    Q_EMIT displayUnitChanged(nDisplayUnit);
}

// Asks the network code which proxy IPv4 connections use, not the stored rows. A proxy given as an
// option therefore counts, and a change still waiting for its restart does not. Without a proxy
// the argument is set to NoProxy, so it is filled in either case.
bool OptionsModel::currentProxy(QNetworkProxy& proxy) const
{
    CProxySetting setting;
    if (GetNetworkProxy(NET_IPV4, setting)) {
        proxy.setType(QNetworkProxy::Socks5Proxy);
        proxy.setHostName(QString::fromStdString(setting.endpoint.ToStringHost()));
        proxy.setPort(setting.endpoint.GetPortNumber());
        return true;
    }
    proxy.setType(QNetworkProxy::NoProxy);
    return false;
}

// Read from the store each time, so the answer is the same for every model object and outlasts the
// process until the next initFromSettings.
bool OptionsModel::isRestartNeeded() const
{
    return QSettings().value("fRestartRequired", false).toBool();
}

void OptionsModel::setRestartNeeded(bool fRequired)
{
    QSettings().setValue("fRestartRequired", fRequired);
}
