#ifndef VESK_QT_SESSIONEND_H
#define VESK_QT_SESSIONEND_H

#include <QObject>
#include <QString>
#include <QWidget>

class QSocketNotifier;

/**
 * Turns the end of the desktop session into an orderly node shutdown: the session manager's
 * commit request, SIGTERM and SIGINT (through a self-pipe, so the handler only writes a byte)
 * ask the node to stop, and while the node runs a logind delay lock holds a system shutdown
 * back until the program has let go of its data.
 */
class SessionEndMonitor : public QObject
{
    Q_OBJECT

public:
    /** One per process, a child of the application; later calls return the same monitor. */
    static SessionEndMonitor* install(QObject* application);
    static SessionEndMonitor* instance();
    ~SessionEndMonitor() override;

    /**
     * Takes the delay lock with the reason the system shows while it waits. Nothing to
     * register for (no window: handle 0) or no logind is a warning, not an error.
     */
    static void registerShutdownBlockReason(const QString& reason, WId mainWindowId);
    /** Lets the system go on; the program calls it once the node has shut down. */
    void releaseShutdownBlock();
    bool holdsShutdownBlock() const { return inhibitFd >= 0; }

    /** The node's start-up installs its own handlers; this puts the self-pipe back in front. */
    void installSignalHandlers();

Q_SIGNALS:
    /** The session or the system ends, or a termination signal came: the node was asked to stop. */
    void sessionEnding();

private Q_SLOTS:
    void readSignalPipe();
    void commitDataRequested();
    void systemPreparesForShutdown(bool starting);

private:
    explicit SessionEndMonitor(QObject* parent);
    QSocketNotifier* notifier = nullptr;
    int inhibitFd = -1;
};

#endif // VESK_QT_SESSIONEND_H
