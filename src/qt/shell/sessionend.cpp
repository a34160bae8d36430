/*
 * Asks the node to stop when a termination signal arrives, the desktop session ends or logind
 * announces a shutdown. Each source ends in a slot that requests the shutdown, logs it and emits
 * sessionEnding. Signals reach their slot through a socket pair watched by the Qt event loop. The
 * monitor pointer and the descriptor pair are process-wide, so install() has to come before a
 * shutdown lock can be registered.
 */
#include <qt/shell/sessionend.h>

#include <util/logging.h>
#include <util/shutdown.h>

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QtGlobal>
#ifdef VESK_QT_DBUS
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#endif

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

SessionEndMonitor* g_monitor = nullptr;
// Written by the signal handler, hence a plain int.
int g_signalPipe[2] = {-1, -1};

extern "C" void HandleSessionSignal(int)
{
    RequestShutdown();
    // write() may change errno, and the interrupted code may be about to read its own value.
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a wake-up: losing this byte loses nothing.
    if (write(g_signalPipe[1], &byte, 1) < 0) {
    }
    errno = saved;
}

#ifdef VESK_QT_DBUS
const char* const LOGIND_SERVICE = "org.freedesktop.login1";
const char* const LOGIND_PATH = "/org/freedesktop/login1";
const char* const LOGIND_MANAGER = "org.freedesktop.login1.Manager";
#endif

} // namespace

// Later calls ignore their argument; the first application stays the parent and deletes the
// monitor.
SessionEndMonitor* SessionEndMonitor::install(QObject* application)
{
    if (g_monitor) return g_monitor;
    g_monitor = new SessionEndMonitor(application);
    return g_monitor;
}

SessionEndMonitor* SessionEndMonitor::instance() { return g_monitor; }

SessionEndMonitor::SessionEndMonitor(QObject* parent) : QObject(parent)
{
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) == 0) {
        // Neither end may block: the handler could otherwise hang on a full buffer, and the drain
        // loop in readSignalPipe ends only because an empty read fails.
        fcntl(g_signalPipe[1], F_SETFL, O_NONBLOCK);
        fcntl(g_signalPipe[0], F_SETFL, O_NONBLOCK);
        notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &SessionEndMonitor::readSignalPipe);
        installSignalHandlers();
    } else {
        qWarning("SessionEndMonitor: no signal pipe: %s", std::strerror(errno));
    }
    if (auto* gui = qobject_cast<QGuiApplication*>(parent)) {
        // Direct, so the shutdown is requested while the session manager is still waiting for the
        // signal to return.
        connect(gui, &QGuiApplication::commitDataRequest, this, &SessionEndMonitor::commitDataRequested,
                Qt::DirectConnection);
    }
#ifdef VESK_QT_DBUS
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected()) {
        bus.connect(LOGIND_SERVICE, LOGIND_PATH, LOGIND_MANAGER, "PrepareForShutdown", this,
                    SLOT(systemPreparesForShutdown(bool)));
    }
#endif
}

// The handlers go before the descriptors close, so a late signal cannot write to a closed or
// reused number.
SessionEndMonitor::~SessionEndMonitor()
{
    releaseShutdownBlock();
    if (g_signalPipe[0] >= 0) {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof(sa));
        sa.sa_handler = SIG_DFL;
        sigemptyset(&sa.sa_mask);
        // Whatever signal comes now has no pipe to write to.
        for (int sig : {SIGTERM, SIGINT}) {
            struct sigaction current;
            // A handler someone else installed since then stays. If SIGINT was taken over, only
            // SIGTERM returns to its default.
            if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler == HandleSessionSignal) {
                sigaction(sig, &sa, nullptr);
            }
        }
        close(g_signalPipe[0]);
        close(g_signalPipe[1]);
        g_signalPipe[0] = g_signalPipe[1] = -1;
    }
    if (g_monitor == this) g_monitor = nullptr;
}

// May be called again at any time to replace whatever handlers are set; without a pipe the present
// ones stay.
void SessionEndMonitor::installSignalHandlers()
{
    if (g_signalPipe[1] < 0) return;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof(sa));
    sa.sa_handler = HandleSessionSignal;
    sigemptyset(&sa.sa_mask);
    // System calls interrupted elsewhere in the process resume where they can, instead of failing
    // with EINTR.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

// Empties the pipe first, as unread bytes would wake the notifier again. Three signals before the
// loop runs leave three bytes but give one sessionEnding.
void SessionEndMonitor::readSignalPipe()
{
    char buffer[64];
    while (read(g_signalPipe[0], buffer, sizeof(buffer)) > 0) {
    }
    // The handler asked already; this is for the log and for a loop that sleeps in select.
    RequestShutdown();
    LogPrintCategory(nullptr, "GUI: termination signal, shutting down\n");
    Q_EMIT sessionEnding();
}

void SessionEndMonitor::commitDataRequested()
{
    RequestShutdown();
    LogPrintCategory(nullptr, "GUI: the desktop session ends, shutting down\n");
    Q_EMIT sessionEnding();
}

void SessionEndMonitor::systemPreparesForShutdown(bool starting)
{
    // logind sends true ahead of a shutdown and false afterwards; only the first concerns the
    // node.
    if (!starting) return;
    RequestShutdown();
    LogPrintCategory(nullptr, "GUI: the system shuts down, shutting down\n");
    Q_EMIT sessionEnding();
}

void SessionEndMonitor::registerShutdownBlockReason(const QString& reason, WId mainWindowId)
{
    SessionEndMonitor* monitor = g_monitor;
    if (!monitor || mainWindowId == 0) {
        qWarning("%s", qUtf8Printable("registerShutdownBlockReason: Failed to register: " + reason));
        return;
    }
#ifdef VESK_QT_DBUS
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        qWarning("%s", qUtf8Printable("registerShutdownBlockReason: no system bus, not registered: " + reason));
        return;
    }
    QDBusInterface manager(LOGIND_SERVICE, LOGIND_PATH, LOGIND_MANAGER, bus);
    // "delay": the system waits (up to logind's limit) for the lock to be let go of; "block" would
    // refuse the shutdown outright.
    const QDBusReply<QDBusUnixFileDescriptor> reply =
        manager.call("Inhibit", QStringLiteral("shutdown"), QStringLiteral("Vesk Core"), reason, QStringLiteral("delay"));
    if (!reply.isValid() || !reply.value().isValid()) {
        qWarning("%s", qUtf8Printable("registerShutdownBlockReason: Failed to register: " + reason + " (" + reply.error().message() + ")"));
        return;
    }
    // The old lock goes only once the new one is granted, so a failed call keeps it and a
    // successful one leaves no gap.
    monitor->releaseShutdownBlock();
    // The reply closes its own descriptor when destroyed. The lock lasts while a copy is open, so
    // the monitor keeps a duplicate.
    monitor->inhibitFd = dup(reply.value().fileDescriptor());
    qWarning("%s", qUtf8Printable("registerShutdownBlockReason: Successfully registered: " + reason));
#else
    qWarning("%s", qUtf8Printable("registerShutdownBlockReason: built without D-Bus, not registered: " + reason));
#endif
}

// Closing the descriptor is what ends the lock; the reset to -1 makes a second call harmless.
void SessionEndMonitor::releaseShutdownBlock()
{
    if (inhibitFd < 0) return;
    close(inhibitFd);
    inhibitFd = -1;
}
