/*
 * Keeps the warning texts that parts of the node set and merges them on request for the window,
 * the status bar or RPC. Each setter overwrites its text under one shared mutex, so passing an
 * empty string withdraws that warning; the flags are atomics read without the mutex. GetWarnings
 * goes through the sources in turn, a later one replacing the single status-bar text, while a
 * separate list gathers what the window shows together. RPC receives only the test-mode and fork
 * texts.
 */
#include <util/warnings.h>

#include <util/hookslot.h>
#include <util/translation.h>

#include <algorithm>
#include <cassert>

Mutex g_miscWarningMutex;
std::string g_miscWarning;
std::atomic<bool> fLargeForkWarning{false};
std::atomic<bool> fInvalidChainWarning{false};
std::atomic<bool> fTestSafeModeWarning{false};

namespace {
CHookSlot<AlertWarningSource> g_alertSource{"AlertWarnings", {RequiredHook<AlertWarningSource>("alerts")}};
std::string g_clockWaitWarning GUARDED_BY(g_miscWarningMutex);
std::string g_clockWaitWarningTranslated GUARDED_BY(g_miscWarningMutex);
std::string g_walletFileWarning GUARDED_BY(g_miscWarningMutex);
std::string g_walletKeysWarning GUARDED_BY(g_miscWarningMutex);
} // namespace

void SetMiscWarning(const std::string& strWarning)
{
    LockGuard<Mutex> lock(g_miscWarningMutex);
    g_miscWarning = strWarning;
}

std::string GetMiscWarning()
{
    LockGuard<Mutex> lock(g_miscWarningMutex);
    return g_miscWarning;
}

void SetClockWaitWarning(const std::string& strWarning, const std::string& strTranslated)
{
    LockGuard<Mutex> lock(g_miscWarningMutex);
    g_clockWaitWarning = strWarning;
    g_clockWaitWarningTranslated = strTranslated;
}

void SetWalletFileWarning(const std::string& strWarning)
{
    LockGuard<Mutex> lock(g_miscWarningMutex);
    g_walletFileWarning = strWarning;
}

void SetWalletKeysWarning(const std::string& strWarning)
{
    LockGuard<Mutex> lock(g_miscWarningMutex);
    g_walletKeysWarning = strWarning;
}

void SetAlertWarningSource(AlertWarningSource source)
{
    g_alertSource.Set(std::move(source));
}

std::string GetWarnings(const std::string& strFor)
{
    int nPriority = 0;
    std::string strStatusBar;
    std::string strRPC;
    std::string strGUI;
    // The window lists every warning in force, the most urgent first: one that outranks another
    // does not make the other's advice go away.
    std::vector<std::pair<int, std::string>> window;

    // Not added to the window list, so the GUI shows this text only while that list is empty.
    if (fTestSafeModeWarning) strStatusBar = strRPC = strGUI = "testsafemode enabled";

    std::string misc, clockWait, clockWaitTranslated, walletFile;
    {
        // The texts are copied inside this short scope so that the translator and the alert
        // source, called further down, run without this mutex held.
        LockGuard<Mutex> lock(g_miscWarningMutex);
        walletFile = g_walletFileWarning;
        misc = g_miscWarning;
        // With misc "A" and keys "B" the result is "A B"; if only one is set, it stands alone
        // without a stray space.
        if (!g_walletKeysWarning.empty()) misc = misc.empty() ? g_walletKeysWarning : misc + " " + g_walletKeysWarning;
        clockWait = g_clockWaitWarning;
        clockWaitTranslated = g_clockWaitWarningTranslated;
    }
    if (!misc.empty()) {
        nPriority = 1000;
        strStatusBar = strGUI = misc;
    }
    if (!clockWait.empty()) {
        nPriority = 1000;
        strStatusBar = clockWait;
        strGUI = clockWaitTranslated;
    }
    if (!walletFile.empty()) {
        // Keys lie in the clear until it goes: no passing warning takes its place.
        nPriority = 1000;
        strStatusBar = strGUI = walletFile;
    }
    // All three carry priority 1000, so the order here decides their order in the window; the
    // stable sort below preserves it.
    for (const std::string* text : {&walletFile, &clockWaitTranslated, &misc}) {
        if (!text->empty()) window.emplace_back(1000, *text);
    }

    // The two fork texts exclude each other: with both flags set, only this one is reported.
    if (fLargeForkWarning) {
        nPriority = 2000;
        strStatusBar = strRPC =
            "Warning: The network does not appear to fully agree! Some miners appear to be experiencing issues.";
        strGUI = TranslateText("Warning: The network does not appear to fully agree! Some miners appear to be experiencing issues.");
        window.emplace_back(nPriority, strGUI);
    } else if (fInvalidChainWarning) {
        nPriority = 2000;
        strStatusBar = strRPC =
            "Warning: We do not appear to fully agree with our peers! You may need to upgrade, or other nodes may need to upgrade.";
        strGUI = TranslateText(
            "Warning: We do not appear to fully agree with our peers! You may need to upgrade, or other nodes may need to upgrade.");
        window.emplace_back(nPriority, strGUI);
    }

    const AlertWarningSource source = g_alertSource.Get();
    const std::vector<std::pair<int, std::string>> alerts = source ? source() : std::vector<std::pair<int, std::string>>();
    const std::pair<int, std::string>* topAlert = nullptr;
    for (const auto& alert : alerts) {
        // The strict comparison keeps the first of equals: priorities 1500, 3000, 3000 select the
        // second alert.
        if (!topAlert || alert.first > topAlert->first) topAlert = &alert;
        // An alert has to exceed the current priority: at exactly 2000 it leaves a fork warning in
        // the status bar.
        if (alert.first > nPriority) {
            nPriority = alert.first;
            strStatusBar = strGUI = alert.second;
        }
    }
    // The top alert is listed even when outranked: one of priority 50 still appears in the window,
    // below a misc warning of 1000.
    if (topAlert) window.push_back(*topAlert);

    if (strFor == "gui") {
        if (window.empty()) return strGUI;
        std::stable_sort(window.begin(), window.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<std::string> shown;
        std::string strAll;
        for (const auto& [priority, text] : window) {
            // Because the list is already sorted, a repeated text keeps its most urgent place and
            // later copies are dropped.
            if (std::find(shown.begin(), shown.end(), text) != shown.end()) continue;
            shown.push_back(text);
            strAll += (strAll.empty() ? "" : "\n\n") + text;
        }
        return strAll;
    }
    if (strFor == "statusbar") return strStatusBar;
    if (strFor == "rpc") return strRPC;
    // Reached only with an unknown argument; the return below serves builds where assert is
    // disabled.
    assert(!"GetWarnings(): invalid parameter");
    return "error";
}
