#include <node/alertnotify.h>

#include <util/notifyqueue.h>
#include <util/process.h>
#include <util/strencodings.h>
#include <util/sync.h>

std::string BuildAlertNotifyCommand(const std::string& commandLine, const std::string& strMessage)
{
    // The message may carry peer-supplied text: filtered, and substituted as literal text for
    // the quoting context the %s stands in, never as shell syntax.
    return SubstituteShellArgument(commandLine, "%s", FilterAllowedChars(strMessage, FILTER_GENERAL));
}

namespace {
Mutex g_alertNotifyMutex;
std::string g_alertNotifyCommand GUARDED_BY(g_alertNotifyMutex);
} // namespace

void SetAlertNotifyCommand(const std::string& commandLine)
{
    LockGuard<Mutex> lock(g_alertNotifyMutex);
    g_alertNotifyCommand = commandLine;
}

void RunAlertNotifyCommand(const std::string& strMessage, bool fThread)
{
    std::string strCmd;
    {
        LockGuard<Mutex> lock(g_alertNotifyMutex);
        strCmd = g_alertNotifyCommand;
    }
    if (strCmd.empty()) return;
    const std::string command = BuildAlertNotifyCommand(strCmd, strMessage);
    if (fThread) {
        QueueNotifyCommand(command);
    } else {
        runCommand(command);
    }
}
