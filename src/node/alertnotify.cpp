#include <node/alertnotify.h>

#include <util/args.h>
#include <util/notifyqueue.h>
#include <util/process.h>
#include <util/strencodings.h>

std::string BuildAlertNotifyCommand(const std::string& commandLine, const std::string& strMessage)
{
    // The message may carry peer-supplied text: filtered, and substituted as literal text for
    // the quoting context the %s stands in, never as shell syntax.
    return SubstituteShellArgument(commandLine, "%s", FilterAllowedChars(strMessage, FILTER_GENERAL));
}

void RunAlertNotifyCommand(const std::string& strMessage, bool fThread)
{
    const std::string strCmd = GetStringOption("-alertnotify", "");
    if (strCmd.empty()) return;
    const std::string command = BuildAlertNotifyCommand(strCmd, strMessage);
    if (fThread) {
        QueueNotifyCommand(command);
    } else {
        runCommand(command);
    }
}
