#ifndef VESK_QT_RPCCONSOLE_H
#define VESK_QT_RPCCONSOLE_H

#include <QString>
#include <QStringList>
#include <QWidget>

/** The arguments of a restart with a repair option: the program's own minus every repair option. */
QStringList RepairRestartArguments(const QStringList& programArguments, const QString& option);

/** The debug console; for now its wallet-repair actions, which restart the program. */
class RPCConsole : public QWidget
{
    Q_OBJECT

public:
    explicit RPCConsole(QWidget* parent = nullptr);

public Q_SLOTS:
    void walletSalvage();
    void walletRescan();
    void walletZaptxes1();
    void walletZaptxes2();
    void walletUpgrade();
    void walletReindex();
    /** Emits handleRestart with this program's arguments and the option. */
    void buildParameterlist(QString option);

Q_SIGNALS:
    void handleRestart(QStringList args);
};

#endif // VESK_QT_RPCCONSOLE_H
