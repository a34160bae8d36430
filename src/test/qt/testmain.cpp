/*
 * Runs the registered Qt test classes in one process under a single QApplication. Classes enter a
 * shared registry by name before main looks at it; main then picks one or all of them, makes each
 * object just before its run and destroys it afterwards. The helpers switch debug messages, print
 * a stack on a fatal signal and feed options to the program's own parser.
 */
#include <test/qt/qttest.h>

#include <util/args.h>

#include <QApplication>
#include <QLoggingCategory>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <execinfo.h>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A static inside the function is built on first use, so a registration made while another file's
// globals are initialised already finds the map.
std::map<std::string, QObject* (*)()>& Registry()
{
    static std::map<std::string, QObject* (*)()> registry;
    return registry;
}

// The environment variable wins over a request to turn the messages off.
void ShowDebugMessages(bool on)
{
    on |= qEnvironmentVariableIsSet("VESK_QT_TEST_DEBUG");
    QLoggingCategory::setFilterRules(on ? "default.debug=true" : "default.debug=false");
}

/**
 * A crash's stack, unwound from the tables of every library (the sanitizer's own report has none
 * in a library built without frame pointers), with each frame's library and offset.
 */
void PrintFatalSignal(int sig, siginfo_t* info, void*)
{
    char line[96];
    const int n = std::snprintf(line, sizeof line, "fatal signal %d at address %p; the stack:\n", sig, info->si_addr);
    if (n > 0) (void)!write(STDERR_FILENO, line, static_cast<size_t>(n));
    void* frames[64];
    // Writes straight to the descriptor without calling malloc, which may be unusable after a
    // crash.
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    // With the default action back, the raised signal ends the process with its true signal status
    // instead of entering this handler again.
    signal(sig, SIG_DFL);
    raise(sig);
}

void InstallFatalSignalPrinter()
{
    // The first call loads the unwinder, which a signal handler must not have to do.
    void* warm[1];
    backtrace(warm, 1);
    struct sigaction act;
    std::memset(&act, 0, sizeof act);
    act.sa_sigaction = PrintFatalSignal;
    act.sa_flags = SA_SIGINFO;
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) sigaction(sig, &act, nullptr);
}

} // namespace

DebugMessagesOn::DebugMessagesOn() { ShowDebugMessages(true); }
DebugMessagesOn::~DebugMessagesOn() { ShowDebugMessages(false); }

bool RegisterQtTest(const char* name, QObject* (*make)())
{
    // False for a name already taken; the first entry stays.
    return Registry().emplace(name, make).second;
}

void SetTestCommandLine(const std::vector<std::string>& args)
{
    std::vector<const char*> argv{"prog"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    ParseCommandLineOptions(static_cast<int>(argv.size()), argv.data());
}

// test_vesk_qt [Class [QtTest arguments]]: one class, or every class in turn.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Vesk");
    QApplication::setApplicationName("Vesk-Qt-test");
    ShowDebugMessages(false);
    InstallFatalSignalPrinter();

    std::vector<std::string> chosen;
    int firstTestArg = 1;
    // A first argument starting with a dash is a QtTest option, so every class runs with it.
    if (argc > 1 && argv[1][0] != '-') {
        if (!Registry().count(argv[1])) {
            std::fprintf(stderr, "No test class %s\n", argv[1]);
            return 2;
        }
        chosen.push_back(argv[1]);
        firstTestArg = 2;
    } else {
        for (const auto& entry : Registry()) chosen.push_back(entry.first);
    }
    std::vector<char*> testArgs{argv[0]};
    for (int i = firstTestArg; i < argc; ++i) testArgs.push_back(argv[i]);

    int failed = 0;
    for (const std::string& name : chosen) {
        std::unique_ptr<QObject> test(Registry()[name]());
        // Counts failed classes, not failed checks.
        failed += QTest::qExec(test.get(), static_cast<int>(testArgs.size()), testArgs.data()) != 0;
    }
    return failed == 0 ? 0 : 1;
}
