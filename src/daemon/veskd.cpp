#include <consensus/chainparams.h>
#include <masternode/mnconf.h>
#include <init/init.h>
#include <init/optionlimits.h>
#include <init/options.h>
#include <util/args.h>
#include <util/chainparamsbase.h>
#include <util/clientversion.h>
#include <util/config.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/process.h>
#include <util/scheduler.h>
#include <util/shutdown.h>
#include <util/time.h>
#include <util/tinyformat.h>
#include <util/translation.h>
#include <util/ui_interface.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/path.hpp>
#include <boost/thread/thread.hpp>

namespace {

// Neither handler may wait for anyone: a daemon has nobody to answer.
bool ConsoleMessage(const std::string& message, const std::string& caption, unsigned int style)
{
    const std::string line = NotifierMessageLine(message, caption, style) + "\n";
    LogPrintCategory(nullptr, "%s", line);
    std::fputs(line.c_str(), stderr);
    return false;
}

bool ConsoleQuestion(const std::string& /*message*/, const std::string& nonInteractiveMessage, const std::string& caption,
                     unsigned int style)
{
    return ConsoleMessage(nonInteractiveMessage, caption, style);
}

void ConsoleInitMessage(const std::string& message)
{
    LogPrintCategory(nullptr, "init message: %s\n", message);
}

bool HelpRequested()
{
    // -help-debug alone asks for help too: it must never start a node.
    return HasOption("-?") || HasOption("-h") || HasOption("-help") || HasOption("-help-debug");
}

/** One line on stderr; the start-up then ends with status 1. */
bool StartupFailure(const std::string& message)
{
    std::fprintf(stderr, "Error: %s\n", message.c_str());
    return false;
}

bool DataDirectoryUsable()
{
    if (HasOption("-datadir") && GetStringOption("-datadir", "").empty()) {
        // Taken as it stands, the empty path would be the working directory.
        return StartupFailure("-datadir needs a directory: -datadir=<dir>");
    }
    try {
        if (!GetDataDirectory(false).empty()) return true;
    } catch (const std::exception& e) {
        return StartupFailure(FormatToString("Cannot use the data directory: %s", e.what()));
    }
    const std::string given = GetStringOption("-datadir", "");
    return StartupFailure(FormatToString("Specified data directory \"%s\" %s.", given, UnusableDataDirectoryReason(given)));
}

/** The selected chain's folder exists (it is made here) and can be written to. */
bool ChainDataDirectoryUsable()
{
    boost::filesystem::path dir;
    try {
        dir = GetDataDirectory(true);
    } catch (const std::exception& e) {
        return StartupFailure(FormatToString("Cannot use the data directory: %s", e.what()));
    }
    if (dir.empty() || access(dir.string().c_str(), W_OK | X_OK) != 0) {
        return StartupFailure(FormatToString("Cannot write to the data directory \"%s\".", dir.string()));
    }
    return true;
}

bool AppInit(int argc, char* argv[], boost::thread_group& threadGroup, CScheduler& scheduler)
{
    const int firstNonOption = ParseCommandLineOptions(argc, argv);

    if (HelpRequested() || HasOption("-version")) {
        std::string text = "Vesk Core version " + GetFullVersionString() + " | build info: " + GetBuildInfo() + "\n";
        if (HasOption("-version")) {
            text += BuildLicenseText();
        } else {
            text += "\nUsage:\n  veskd [options]\n\n" + BuildOptionsHelpText(HelpMessageMode::DAEMON);
        }
        std::fputs(text.c_str(), stdout);
        std::exit(EXIT_SUCCESS);
    }

    if (firstNonOption < argc) {
        // Parsing stops at the first word that is no option, and every option after it would be lost.
        if (strncasecmp(argv[firstNonOption], "vesk:", 5) == 0)
            return StartupFailure("veskd does not take payment URIs (vesk:...); open them with vesk-qt.");
        return StartupFailure(FormatToString("Command line contains unexpected token '%s', see veskd -h for a list of options.",
                                             argv[firstNonOption]));
    }
    const std::vector<std::string> commandLineNames = GivenOptionNames();
    std::string optionError;
    if (!CheckKnownOptions(commandLineNames, {}, optionError)) return StartupFailure(optionError);

    if (!DataDirectoryUsable()) return false;
    std::vector<std::string> configNames;
    try {
        ReadConfigurationFile(&configNames);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Error reading configuration file: %s\n", e.what());
        return false;
    }
    if (!CheckKnownOptions({}, configNames, optionError)) return StartupFailure(optionError);
    // The file may name another data directory.
    if (!DataDirectoryUsable()) return false;

    try {
        SelectChainParams(ChainNameFromOptions());
    } catch (const std::exception& e) {
        return StartupFailure(e.what());
    }
    if (!ChainDataDirectoryUsable()) return false;
    std::string strMnConfError;
    if (!masternodeConfFile.Load(strMnConfError)) {
        std::fprintf(stderr, "Error reading masternode configuration file: %s\n", strMnConfError.c_str());
        return false;
    }

    if (!CheckIntegerOptions(NodeIntegerOptions(), optionError)) return StartupFailure(optionError);
    std::vector<std::string> rangeWarnings;
    if (!CheckOptionRanges(GetProcessorCoreCount(), optionError, rangeWarnings)) return StartupFailure(optionError);
    ShowOptionRangeWarnings(rangeWarnings);

    SetBoolOptionIfUnset("-server", true);
    ConfigureLogging();
    InitParameterInteraction();

    bool fRet = false;
    try {
        fRet = AppInit2(threadGroup, scheduler, false);
    } catch (const std::exception& e) {
        ReportExceptionAndContinue(&e, "AppInit()");
    } catch (...) {
        ReportExceptionAndContinue(nullptr, "AppInit()");
    }

    if (fRet) {
        WaitForShutdown();
    } else if (IsShutdownRequested() && !IsShutdownAfterFailure()) {
        // Otherwise a Ctrl-C during a long start-up looks like a start that failed for no reason.
        const std::string line = "Start-up interrupted: a stop was asked for (Ctrl-C or a signal) before the node had "
                                 "started; it stops now.\n";
        LogPrintCategory(nullptr, "%s", line);
        std::fputs(line.c_str(), stderr);
    }
    // Also after a failed start: some threads may already run.
    InterruptNode(threadGroup);
    threadGroup.join_all();
    Shutdown();
    // A stop that a failure asked for (a fatal error, a thread that died) is no success.
    return fRet && !IsShutdownAfterFailure();
}

} // namespace

int main(int argc, char* argv[])
{
    // Before anything else: a closed terminal during start-up would otherwise end the process.
    InstallSignalHandlers();
    // Whatever the user's umask, the data directory's files and folders (wallet, cookie, log,
    // databases) are the owner's alone.
    umask(077);
    PrepareRuntimeEnvironment();
    InitProcessUtilities();

    g_clientNotifier.ShowMessageBox.connect(&ConsoleMessage);
    g_clientNotifier.AskQuestion.connect(&ConsoleQuestion);
    g_clientNotifier.ShowInitMessage.connect(&ConsoleInitMessage);

    boost::thread_group threadGroup;
    CScheduler scheduler;

    return AppInit(argc, argv, threadGroup, scheduler) ? EXIT_SUCCESS : EXIT_FAILURE;
}
