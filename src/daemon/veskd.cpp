#include <consensus/chainparams.h>
#include <node/init.h>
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

#include <boost/thread/thread.hpp>

namespace {

std::string ConsoleCaption(const std::string& caption, unsigned int style)
{
    if (!caption.empty()) return caption;
    style &= ~static_cast<unsigned int>(ClientNotifier::SECURE);
    if (style & ClientNotifier::ICON_ERROR) return TranslateText("Error");
    if (style & ClientNotifier::ICON_WARNING) return TranslateText("Warning");
    return TranslateText("Information");
}

// Neither handler may wait for anyone: a daemon has nobody to answer.
bool ConsoleMessage(const std::string& message, const std::string& caption, unsigned int style)
{
    const std::string line = FormatToString("%s: %s\n", ConsoleCaption(caption, style), message);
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
    return HasOption("-?") || HasOption("-h") || HasOption("-help");
}

bool DataDirectoryUsable()
{
    if (!GetDataDirectory(false).empty()) return true;
    std::fprintf(stderr, "Error: Specified data directory \"%s\" does not exist.\n", GetStringOption("-datadir", "").c_str());
    return false;
}

bool HasPaymentUri(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (strncasecmp(argv[i], "vesk:", 5) == 0) return true;
    }
    return false;
}

bool AppInit(int argc, char* argv[], boost::thread_group& threadGroup, CScheduler& scheduler)
{
    ParseCommandLineOptions(argc, argv);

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

    if (!DataDirectoryUsable()) return false;
    try {
        ReadConfigurationFile();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Error reading configuration file: %s\n", e.what());
        return false;
    }
    // The file may name another data directory.
    if (!DataDirectoryUsable()) return false;

    try {
        SelectChainParams(ChainNameFromOptions());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Error: %s\n", e.what());
        return false;
    }
    // The masternode configuration file is read here once the masternode list exists.

    if (HasPaymentUri(argc, argv)) {
        std::fprintf(stderr, "Error: veskd does not take payment URIs (vesk:...); open them with vesk-qt.\n");
        return false;
    }

    std::string optionError;
    if (!CheckIntegerOptions(NodeIntegerOptions(), optionError)) {
        std::fprintf(stderr, "Error: %s\n", optionError.c_str());
        return false;
    }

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
        while (!IsShutdownRequested()) SleepMilliseconds(200);
    }
    // Also after a failed start: some threads may already run.
    InterruptNode(threadGroup);
    threadGroup.join_all();
    Shutdown();
    return fRet;
}

} // namespace

int main(int argc, char* argv[])
{
    PrepareRuntimeEnvironment();
    InitProcessUtilities();

    g_clientNotifier.ShowMessageBox.connect(&ConsoleMessage);
    g_clientNotifier.AskQuestion.connect(&ConsoleQuestion);
    g_clientNotifier.ShowInitMessage.connect(&ConsoleInitMessage);

    boost::thread_group threadGroup;
    CScheduler scheduler;

    return AppInit(argc, argv, threadGroup, scheduler) ? EXIT_SUCCESS : EXIT_FAILURE;
}
