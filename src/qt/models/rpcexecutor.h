#ifndef VESK_QT_RPCEXECUTOR_H
#define VESK_QT_RPCEXECUTOR_H

#include <rpc/server.h>

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

/** Kinds of console rows; a plain int on the signals. */
enum ConsoleMessageCategory {
    CategoryRequest = 2,
    CategoryReply = 3,
    CategoryError = 4,
};

/** HTML class and icon resource name of a row's category ("misc" for any other value). */
QString categoryStyleClass(int category);

/** Splits a line as a shell would (quotes, backslashes); false when it ends inside quotes or after a backslash. */
bool tokenizeConsoleLine(std::vector<std::string>& words, const std::string& line);

/** Whether the line's command carries a secret in its arguments (a passphrase, a key). */
bool IsSecretConsoleCommand(const QString& line);

/** The line as it may be shown or kept: a secret command's arguments become "(…)". */
QString ConsoleEchoText(const QString& line);

/** Runs console lines on the node's command table; lives on the console's worker thread. */
class RPCExecutor : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void request(const QString& command);

Q_SIGNALS:
    void reply(int category, const QString& command);
};

/** A run-later call on the event loop of the thread that made it. */
class QtRPCTimerBase : public QObject, public RPCTimerBase
{
    Q_OBJECT

public:
    QtRPCTimerBase(const std::function<void()>& func, int64_t millis);

private Q_SLOTS:
    void timeout();

private:
    QTimer timer;
    std::function<void()> func;
};

class QtRPCTimerInterface : public RPCTimerInterface
{
public:
    const char* GetName() override { return "Qt"; }
    /** Throws an error object for a delay the toolkit's 32-bit timer cannot hold, rather than wrap it. */
    RPCTimerBase* CreateTimer(const std::function<void()>& func, int64_t millis) override;
};

#endif // VESK_QT_RPCEXECUTOR_H
