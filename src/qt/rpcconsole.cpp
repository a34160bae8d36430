/*
 * Restarts the program with a wallet-repair option: each slot picks its option by position,
 * buildParameterlist makes the new arguments and handleRestart hands them to whoever is connected.
 */
#include <qt/rpcconsole.h>

#include <qt/guivalues.h>

#include <QCoreApplication>

QStringList RepairRestartArguments(const QStringList& programArguments, const QString& option)
{
    QStringList args = programArguments;
    // The first argument is the program itself, not an option for the next run.
    if (!args.isEmpty()) args.removeFirst();
    // Only the exact forms: "-rescan=1" is the user's own choice and stays.
    for (const QString& repair : walletRepairOptions) args.removeAll(repair);
    args.append(option);
    return args;
}

RPCConsole::RPCConsole(QWidget* parent) : QWidget(parent) {}

// The positions in these six slots must follow the order of walletRepairOptions.
void RPCConsole::walletSalvage() { buildParameterlist(walletRepairOptions[0]); }
void RPCConsole::walletRescan() { buildParameterlist(walletRepairOptions[1]); }
void RPCConsole::walletZaptxes1() { buildParameterlist(walletRepairOptions[2]); }
void RPCConsole::walletZaptxes2() { buildParameterlist(walletRepairOptions[3]); }
void RPCConsole::walletUpgrade() { buildParameterlist(walletRepairOptions[4]); }
void RPCConsole::walletReindex() { buildParameterlist(walletRepairOptions[5]); }

void RPCConsole::buildParameterlist(QString option)
{
    Q_EMIT handleRestart(RepairRestartArguments(QCoreApplication::arguments(), option));
}
