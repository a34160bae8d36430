#include <node/alertnotify.h>

#include <util/args.h>
#include <util/process.h>

#include <boost/thread/thread.hpp>

void RunAlertNotifyCommand(const std::string& strMessage, bool fThread)
{
    const std::string strCmd = GetStringOption("-alertnotify", "");
    if (strCmd.empty()) return;
    // The message may carry peer-supplied text: it is substituted as literal text, never as shell syntax.
    const std::string command = SubstituteShellArgument(strCmd, "%s", strMessage);
    if (fThread) {
        boost::thread t(runCommand, command);
        t.detach();
    } else {
        runCommand(command);
    }
}
