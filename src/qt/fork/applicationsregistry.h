#ifndef VESK_QT_APPLICATIONSREGISTRY_H
#define VESK_QT_APPLICATIONSREGISTRY_H

#include <node/chainstate.h>
#include <primitives/amount.h>

#include <QString>
#include <QWidget>

#include <memory>
#include <string>

class CAppData;
class CWallet;
class QLineEdit;
class WalletModel;

namespace Ui {
class ApplicationsRegistry;
}

/**
 * The form that registers an application on the chain: it checks the fields, shows what the
 * registration burns, and has the wallet build, sign and commit the transaction.
 */
class ApplicationsRegistry : public QWidget
{
    Q_OBJECT

public:
    /** The parent (the section page) is also the parent of every message box. */
    explicit ApplicationsRegistry(QWidget* parent);
    ~ApplicationsRegistry() override;

    void setWalletModel(WalletModel* model);

    /** Where the help line's link goes; fixed here so that no translation can send it elsewhere. */
    static const char* const HELP_URL;

private Q_SLOTS:
    void on_devTypeComboBox_currentIndexChanged(int index);
    void on_detectExistButton_clicked();
    void on_registerButton_clicked();

private:
    std::unique_ptr<Ui::ApplicationsRegistry> ui;
    QWidget* messageParent;
    WalletModel* walletModel = nullptr;

    /** What the chain, the pool and the wallet say of a registration; empty text when it may go on. */
    struct ChainCheck {
        QString refusal;
        QLineEdit* field = nullptr;
        CAmount burn = 0;
    };

    /** What one field must be; an empty reserved text lets reserved words through. */
    struct FieldRule {
        QLineEdit* edit;
        size_t maxBytes;
        bool url;
        QString reserved;
        QString tooLong;
    };

    bool isCompany() const;
    /** Why a URL field's text is refused. */
    QString invalidUrlText() const;
    /** The field's trimmed UTF-8 text into text when it keeps the rule; else its refusal is shown and the field marked. */
    bool keepsRule(const FieldRule& rule, std::string& text);
    FieldRule nameRule() const;
    /** Marks the field and tells the user when the name is taken (chain or pool). */
    bool checkAppNameExists(const std::string& name);
    /** The first empty required field is marked and named in a warning. */
    bool requiredFieldsFilled();
    /** The record the fields give, every rule but the chain's checked; false after the refusal's message. */
    bool readForm(CAppData& app);
    void resetForm();
    /** With the chain, instant-lock and wallet locks held; shows nothing. */
    ChainCheck checkAgainstChain(CWallet& wallet, const CAppData& app) const REQUIRES(g_chainLock);
    /** Locks only for the checks and for the build: never while a box waits for the user. */
    bool registerApplication(const CAppData& app);
    void refuse(const QString& text, QLineEdit* field = nullptr);
    void inform(const QString& text);
};

#endif // VESK_QT_APPLICATIONSREGISTRY_H
