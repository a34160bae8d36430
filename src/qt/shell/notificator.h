#ifndef VESK_QT_NOTIFICATOR_H
#define VESK_QT_NOTIFICATOR_H

#include <QIcon>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

class QWidget;

/**
 * Short desktop notices: a balloon on the tray icon when a tray that shows messages is there and
 * the icon is in it; otherwise a warning is a box that does not wait, a critical notice a box that
 * does, and information does not get through.
 */
class Notificator : public QObject
{
    Q_OBJECT

public:
    Notificator(const QString& programName, QSystemTrayIcon* trayIcon, QWidget* parent);

    enum Class { Information, Warning, Critical };
    enum Mode { None = 0, QSystemTray = 2 };

    Mode getMode() const { return mode; }
    /** Whether a notice reaches the user as a balloon, not as a box or not at all. */
    bool showsBalloons() const;
    /** Whether the desktop has a tray to show the icon in now: one may come or go while we run. */
    virtual bool trayAvailable() const;

public Q_SLOTS:
    void notify(Class cls, const QString& title, const QString& text, const QIcon& icon = QIcon(),
                int millisTimeout = 10000);

protected:
    /** Decided once, at construction; a tray that gains message support later is not used. */
    Notificator(const QString& programName, QSystemTrayIcon* trayIcon, QWidget* parent, bool traySupportsMessages);


    /** The balloon itself, apart so a test without a tray host can see what it would show. */
    virtual void showTrayMessage(const QString& title, const QString& text, QSystemTrayIcon::MessageIcon icon,
                                 int millisTimeout);

private:
    QWidget* parent;
    QString programName;
    Mode mode;
    QSystemTrayIcon* trayIcon;
};

#endif // VESK_QT_NOTIFICATOR_H
