/*
 * Shows the options model's rows in widgets through a data mapper and writes them back when OK
 * submits it. The constructor sets up ranges, lists and validators; withoutTray, where needed,
 * comes next, and attachModel then maps the widgets, loads the values and connects the restart
 * warnings last. Proxy edits run into one check that switches the OK button and shares the status
 * line with those warnings. The digits list depends on the unit and is rebuilt when the unit
 * changes.
 */
#include <qt/shell/optionsdialog.h>

#include <net/netbase.h>
#include <qt/base/guithemes.h>
#include <qt/base/optionsmodel.h>
#include <qt/base/pelorinunits.h>
#include <qt/base/qvalidatedlineedit.h>
#include <qt/base/qvaluecombobox.h>
#include <util/process.h>
#include <wallet/wallet.h>

#include <ui_optionsdialog.h>

#include <QApplication>
#include <QDataWidgetMapper>
#include <QDir>
#include <QIntValidator>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>


namespace {

const char* const TRANSLATIONS_URL = "https://translate.vesk.org/";

// A list left empty (the smallest unit offers no digits) has no value: the stored one stays.
class SkipEmptyValueDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The mapper calls this for a mapped widget on submit; widgets other than value lists take the
    // base class's path.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* combo = qobject_cast<QValueComboBox*>(editor)) {
            if (combo->value().isValid()) model->setData(index, combo->value(), Qt::EditRole);
            // Returns for an invalid value too: the base class would go on to write the editor's
            // own property over the stored one.
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }
};

// Gives the same "host:port" form that updateDefaultProxyNets builds from the node's endpoints, as
// the two are compared as text.
QString proxyText(const QLineEdit* host, const QLineEdit* port)
{
    return host->text() + ":" + port->text();
}

} // namespace

ProxyAddressValidator::ProxyAddressValidator(QObject* parent) : QValidator(parent) {}

QValidator::State ProxyAddressValidator::validate(QString& input, int&) const
{
    const CNetworkEndpoint endpoint = ParseEndpointNumeric(input.toStdString(), 9050);
    // There is no Intermediate answer, so a half-typed address counts as Invalid until it parses
    // to a usable endpoint.
    return endpoint.IsUsable() ? QValidator::Acceptable : QValidator::Invalid;
}

OptionsDialog::OptionsDialog(QWidget* parent, bool enableWallet) : QDialog(parent), ui(new Ui::OptionsDialog)
{
    ui->setupUi(this);

    // A spin box clamps what is loaded into it, so the ranges must be in place before attachModel
    // loads the stored values.
    ui->databaseCache->setRange(4, 16384);
    // With a core count of 8 this allows -8 to 16.
    ui->threadsScriptVerif->setRange(-GetProcessorCoreCount(), 16);

    // The validator stops 70000 from being typed, but an empty field or 0 passes as unfinished
    // input; updateProxyValidationState catches those.
    for (QLineEdit* port : {ui->proxyPort, ui->proxyPortTor}) port->setValidator(new QIntValidator(1, 65535, this));
    // The fields start disabled because toggled fires on a change only: loading "off" into a box
    // that is already off would not disable them.
    ui->proxyIp->setEnabled(false);
    ui->proxyPort->setEnabled(false);
    ui->proxyIpTor->setEnabled(false);
    ui->proxyPortTor->setEnabled(false);
    connect(ui->connectSocks, &QCheckBox::toggled, ui->proxyIp, &QWidget::setEnabled);
    connect(ui->connectSocks, &QCheckBox::toggled, ui->proxyPort, &QWidget::setEnabled);
    // Connected after the two setEnabled slots: slots run in the order of connection, so the check
    // sees the fields' new enabled state.
    connect(ui->connectSocks, &QCheckBox::toggled, this, &OptionsDialog::updateProxyValidationState);
    connect(ui->connectSocksTor, &QCheckBox::toggled, ui->proxyIpTor, &QWidget::setEnabled);
    connect(ui->connectSocksTor, &QCheckBox::toggled, ui->proxyPortTor, &QWidget::setEnabled);
    connect(ui->connectSocksTor, &QCheckBox::toggled, this, &OptionsDialog::updateProxyValidationState);

    // removeTab takes the page out of view without deleting it, so its widgets still exist when
    // bindWidgets maps them.
    if (!enableWallet) ui->tabWidget->removeTab(ui->tabWidget->indexOf(ui->tabWallet));

    // The prefix is for display; the value stored is the bare theme name.
    for (const QString& theme : GUIUtil::styledThemeNames()) ui->theme->addItem("VESK-" + theme, theme);

    ui->lang->addItem("(" + tr("default") + ")", QString());
    // An entry's name serves as locale name and as stored value: "de" is listed as "Deutsch (de)",
    // and a name with an underscore also shows its country.
    for (const QString& name : QDir(":translations").entryList()) {
        const QLocale locale(name);
        const QString label = name.contains("_")
                                  ? locale.nativeLanguageName() + " - " + locale.nativeCountryName() + " (" + name + ")"
                                  : locale.nativeLanguageName() + " (" + name + ")";
        ui->lang->addItem(label, name);
    }
    ui->thirdPartyTxUrls->setPlaceholderText("https://explorer.vesk.org/tx/%s");
    // The address stays out of the translatable text, so no catalogue can point it elsewhere.
    ui->label_3->setText(ui->label_3->text() + "\n" + TRANSLATIONS_URL);

    for (int unit : PelorinUnits::availableUnits()) ui->unit->addItem(PelorinUnits::name(unit), unit);
    // The chain's unit, as the mixing presets and the pages name the amounts.
    ui->label_2->setText(tr("Amount of %1 to keep anonymized").arg(PelorinUnits::name(PelorinUnits::VESK)));

    mapper = new QDataWidgetMapper(this);
    // The mapper's default would write a field when it loses focus, and Cancel could then no
    // longer drop the edits.
    mapper->setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
    // In vertical orientation the section given to addMapping is a model row, and the options are
    // rows.
    mapper->setOrientation(Qt::Vertical);
    mapper->setItemDelegate(new SkipEmptyValueDelegate(mapper));

    // Not installed with setValidator: a line edit refuses keystrokes its validator calls Invalid,
    // and the first character of an address would already be one.
    ui->proxyIp->setCheckingValidator(new ProxyAddressValidator(this));
    ui->proxyIpTor->setCheckingValidator(new ProxyAddressValidator(this));
    // On every edit, not only when the field is left: OK must not stay on for a bad host.
    connect(ui->proxyIp, &QLineEdit::textChanged, this, &OptionsDialog::updateProxyValidationState);
    connect(ui->proxyIpTor, &QLineEdit::textChanged, this, &OptionsDialog::updateProxyValidationState);
    connect(ui->proxyIp, &QValidatedLineEdit::validationDidChange, this, &OptionsDialog::updateProxyValidationState);
    connect(ui->proxyIpTor, &QValidatedLineEdit::validationDidChange, this,
            &OptionsDialog::updateProxyValidationState);
    connect(ui->proxyPort, &QLineEdit::textChanged, this, &OptionsDialog::updateProxyValidationState);
    connect(ui->proxyPortTor, &QLineEdit::textChanged, this, &OptionsDialog::updateProxyValidationState);

    ui->themeLabel->hide();
    ui->theme->hide();
}

OptionsDialog::~OptionsDialog()
{
    // Frees just the struct of pointers; the widgets are children of the dialog and go with it.
    delete ui;
}

void OptionsDialog::withoutTray()
{
    // bindWidgets reads this flag to leave the two boxes unmapped, so setting it after attachModel
    // would come too late.
    trayAvailable = false;
    const QString why = tr("This desktop has no system tray to bring a hidden window back from: the window "
                           "minimizes to the taskbar, and closing it exits the application.");
    for (QCheckBox* box : {ui->minimizeToTray, ui->minimizeOnClose}) {
        box->setChecked(false);
        box->setEnabled(false);
        box->setToolTip(why);
    }
    // No tray, no icon to hide: the stored choice stays as it is for a desktop with one.
    ui->hideTrayIcon->setEnabled(false);
    ui->hideTrayIcon->setToolTip(why);
    auto* note = new QLabel(why, ui->tabWindow);
    note->setObjectName("noTrayLabel");
    note->setWordWrap(true);
    ui->verticalLayout_Window->insertWidget(ui->verticalLayout_Window->indexOf(ui->minimizeOnClose) + 1, note);
}

// Meant to be called once, since each call connects the signals again. With a null model nothing
// is mapped or loaded, but the warnings are still connected.
void OptionsDialog::attachModel(OptionsModel* modelIn)
{
    model = modelIn;
    if (model) {
        const QString overridden = model->overriddenByCommandLine();
        ui->overriddenByCommandLineLabel->setText(overridden.isEmpty() ? tr("none") : overridden);

        // The model comes before the mappings, because replacing a mapper's model clears those it
        // has.
        mapper->setModel(model);
        bindWidgets();
        // Loads the mapped widgets from the first column; a widget mapped after this would stay
        // unfilled.
        mapper->toFirst();
        // The list offered depends on the stored unit; nothing is written until OK.
        fillDigits(ui->unit->value().toInt(),
                   model->data(model->index(OptionsModel::OptDigits), Qt::EditRole).toInt());
        // Needs the proxy fields filled, as it compares the node's proxies with the text they
        // show.
        updateDefaultProxyNets();
        // After loading: the proxy fields' checks clear the status line as they fill.
        if (model->isRestartNeeded()) showRestartWarning(true);
    }

    // After loading, so that loading itself warns of nothing.
    connect(ui->databaseCache, QOverload<int>::of(&QSpinBox::valueChanged), this, [this] { showRestartWarning(); });
    connect(ui->threadsScriptVerif, QOverload<int>::of(&QSpinBox::valueChanged), this, [this] { showRestartWarning(); });
    // clicked comes from the user's click and not from setChecked, so changes made by code do not
    // raise the warning.
    for (QCheckBox* box : {ui->showMasternodesTab, ui->spendZeroConfChange, ui->allowIncoming, ui->connectSocks,
                           ui->connectSocksTor}) {
        connect(box, &QCheckBox::clicked, this, [this] { showRestartWarning(); });
    }
    for (QValueComboBox* combo : {ui->digits, ui->theme, ui->lang}) {
        connect(combo, &QValueComboBox::valueChanged, this, [this] { showRestartWarning(); });
    }
    connect(ui->thirdPartyTxUrls, &QLineEdit::textChanged, this, [this] { showRestartWarning(); });
    // While loading, the digits came from the model; from here on a change of unit carries over
    // the list's current choice.
    connect(ui->unit, &QValueComboBox::valueChanged, this, &OptionsDialog::updateDigits);
}

void OptionsDialog::bindWidgets()
{
    // Host before port: OK writes in this order and both halves must reach the stored text.
    mapper->addMapping(ui->pelorinAtStartup, OptionsModel::OptStartOnLogin);
    mapper->addMapping(ui->threadsScriptVerif, OptionsModel::OptScriptThreads);
    mapper->addMapping(ui->databaseCache, OptionsModel::OptDatabaseCache);
    mapper->addMapping(ui->coinControlFeatures, OptionsModel::OptCoinControl);
    mapper->addMapping(ui->showMasternodesTab, OptionsModel::OptShowMasternodesTab);
    mapper->addMapping(ui->showAdvancedQXUI, OptionsModel::OptShowAdvancedQxUi);
    mapper->addMapping(ui->lowKeysWarning, OptionsModel::OptLowKeysWarning);
    mapper->addMapping(ui->quelmixMultiSession, OptionsModel::OptQuelmixMultiSession);
    mapper->addMapping(ui->spendZeroConfChange, OptionsModel::OptSpendZeroConfChange);
    mapper->addMapping(ui->quelmixRounds, OptionsModel::OptQuelmixRounds);
    mapper->addMapping(ui->quelmixAmount, OptionsModel::OptQuelmixAmount);
    mapper->addMapping(ui->mapPortUpnp, OptionsModel::OptUseUpnp);
    mapper->addMapping(ui->allowIncoming, OptionsModel::OptListen);
    mapper->addMapping(ui->connectSocks, OptionsModel::OptUseProxy);
    mapper->addMapping(ui->proxyIp, OptionsModel::OptProxyAddress);
    mapper->addMapping(ui->proxyPort, OptionsModel::OptProxyPort);
    mapper->addMapping(ui->connectSocksTor, OptionsModel::OptUseTorProxy);
    mapper->addMapping(ui->proxyIpTor, OptionsModel::OptTorProxyAddress);
    mapper->addMapping(ui->proxyPortTor, OptionsModel::OptTorProxyPort);
    mapper->addMapping(ui->hideTrayIcon, OptionsModel::OptHideTrayIcon);
    // Without a tray the two boxes read off: OK must not write that over the stored choice.
    if (trayAvailable) {
        mapper->addMapping(ui->minimizeToTray, OptionsModel::OptMinimizeToTray);
        mapper->addMapping(ui->minimizeOnClose, OptionsModel::OptMinimizeOnClose);
    }
    // For the unit that hides this list it is empty on OK, and SkipEmptyValueDelegate then leaves
    // the stored digits alone.
    mapper->addMapping(ui->digits, OptionsModel::OptDigits);
    // The list is hidden but still mapped, so OK writes back the theme that was loaded.
    mapper->addMapping(ui->theme, OptionsModel::OptTheme);
    mapper->addMapping(ui->lang, OptionsModel::OptLanguage);
    mapper->addMapping(ui->unit, OptionsModel::OptDisplayUnit);
    mapper->addMapping(ui->thirdPartyTxUrls, OptionsModel::OptThirdPartyTxUrls);
}

void OptionsDialog::setOkButtonState(bool fState)
{
    ui->okButton->setEnabled(fState);
}

// setupUi connects the on_<widget>_<signal> slots by their names: renaming the slot or the widget
// cuts the connection without a compile error.
void OptionsDialog::on_resetButton_clicked()
{
    if (!model) return;
    QMessageBox box(QMessageBox::Question, tr("Confirm options reset"),
                    tr("Client restart required to activate changes.") + "<br><br>" +
                        tr("Client will be shut down. Do you want to proceed?"),
                    QMessageBox::NoButton);
    QPushButton* yes = box.addButton(tr("Yes"), QMessageBox::YesRole);
    box.addButton(tr("Cancel"), QMessageBox::NoRole);
    box.exec();
    // Closing the box or pressing Escape does not count as Yes, so the settings stay.
    if (box.clickedButton() != yes) return;
    model->resetSettingsStore();
    // Edits still in the widgets are not submitted. Ending the event loop lets RunShell go on to
    // shut the node down.
    QApplication::quit();
}

void OptionsDialog::on_okButton_clicked()
{
    mapper->submit();
    if (model) model->noteOptionsApplied();
    // Comes after submit, so the new options are already written when the wallet is told. The
    // pointer may be null.
    if (pwalletMain) pwalletMain->MarkAllDirty();
    accept();
}

void OptionsDialog::on_cancelButton_clicked()
{
    // Nothing has to be undone: the mapper writes on submit alone.
    reject();
}

// Hiding the icon and minimizing to it exclude each other, so ticking one box unticks the other.
// The untick arrives at the other slot with state 0 and does nothing there, so the two do not call
// each other in a loop.
void OptionsDialog::on_hideTrayIcon_stateChanged(int fState)
{
    if (fState) ui->minimizeToTray->setChecked(false);
}

void OptionsDialog::on_minimizeToTray_stateChanged(int fState)
{
    // If both are stored as on, the mapping order loads minimizeToTray after hideTrayIcon, and
    // minimizeToTray stays ticked.
    if (fState) ui->hideTrayIcon->setChecked(false);
}

void OptionsDialog::showRestartWarning(bool fPersistent)
{
    ui->statusLabel->setStyleSheet("QLabel { color: red; }");
    if (fPersistent) {
        ui->statusLabel->setText(tr("Client restart required to activate changes."));
    } else {
        ui->statusLabel->setText(tr("This change would require a client restart."));
        // The timer is bound to the dialog, so it does not fire once the dialog is gone. The
        // persistent message starts no timer.
        QTimer::singleShot(10000, this, &OptionsDialog::clearStatusLabel);
    }
}

void OptionsDialog::clearStatusLabel()
{
    ui->statusLabel->clear();
}

bool OptionsDialog::proxyHostValid(QValidatedLineEdit* edit) const
{
    // A proxy switched off blocks nothing, whatever its field holds.
    return !edit->isEnabled() || edit->isValid();
}

void OptionsDialog::updateProxyValidationState()
{
    // An empty or non-numeric text converts to 0 and counts as bad; a disabled port is not judged.
    auto portValid = [](const QLineEdit* port) { return !port->isEnabled() || port->text().toInt() > 0; };
    // Both proxies are judged together: a bad Tor proxy keeps its message like a bad default one.
    const bool valid = proxyHostValid(ui->proxyIp) && proxyHostValid(ui->proxyIpTor) && portValid(ui->proxyPort) &&
                       portValid(ui->proxyPortTor);
    setOkButtonState(valid);
    if (valid) {
        // This also wipes a restart message. Clicking a proxy box still leaves one, because the
        // button emits toggled, which leads here, before clicked, which shows the warning.
        clearStatusLabel();
    } else {
        ui->statusLabel->setStyleSheet("QLabel { color: red; }");
        ui->statusLabel->setText(tr("The supplied proxy address is invalid."));
    }
}

void OptionsDialog::updateDefaultProxyNets()
{
    const QString shown = proxyText(ui->proxyIp, ui->proxyPort);
    CProxySetting proxy;
    const std::pair<NetworkClass, QCheckBox*> nets[] = {
        {NET_IPV4, ui->proxyReachIPv4}, {NET_IPV6, ui->proxyReachIPv6}, {NET_ONION, ui->proxyReachTor}};
    for (const auto& net : nets) {
        // A class without a proxy is shown unticked rather than with the previous class's answer.
        const bool has = GetNetworkProxy(net.first, proxy);
        const QString used = QString::fromStdString(proxy.endpoint.ToStringHost() + ":" + proxy.endpoint.ToStringPort());
        net.second->setChecked(has && used == shown);
    }
}

void OptionsDialog::fillDigits(int unit, int digits)
{
    // The list runs from 2 up to this: 2 to 8 for VESK, 2 to 5 for mVESK and just 2 for uVESK.
    const int shownMax = unit == PelorinUnits::VESK ? 8 : unit == PelorinUnits::mVESK ? 5 : 2;
    if (unit == PelorinUnits::zells) {
        // Emptied as well as hidden: without a value the list is skipped on OK.
        ui->digits->clear();
        ui->digits->hide();
        ui->digitsLabel->hide();
        return;
    }
    // An unknown unit leaves the list as it was.
    if (!PelorinUnits::valid(unit)) return;
    ui->digits->show();
    ui->digitsLabel->show();
    ui->digits->clear();
    // The values are strings, the same form that setValue is given below.
    for (int d = 2; d <= shownMax; ++d) ui->digits->addItem(QString::number(d), QString::number(d));
    // 0, as read from an empty list, and 1 are not on offer and become 2.
    int d = digits > 1 ? digits : 2;
    // Moving from VESK to mVESK shifts the point by three places, so 8 becomes 5 and 6 becomes 3;
    // 5 and below are on offer and stay. Going back does not add the three again: 5 stays 5.
    if (unit == PelorinUnits::mVESK && d > 5) d -= 3;
    if (unit == PelorinUnits::uVESK) d = 2;
    ui->digits->setValue(QString::number(d));
}

void OptionsDialog::updateDigits()
{
    // Both values are read before fillDigits clears the list. After a unit that emptied it the
    // digits read as 0, so the next unit starts at 2 and not at the stored number.
    fillDigits(ui->unit->value().toInt(), ui->digits->value().toInt());
}
