#include <qt/shell/notificator.h>

#include <qt/base/guiutil.h>

#include <QMessageBox>
#include <QWidget>

Notificator::Notificator(const QString& programName_, QSystemTrayIcon* trayIcon_, QWidget* parent_)
    : Notificator(programName_, trayIcon_, parent_, QSystemTrayIcon::supportsMessages())
{
}

Notificator::Notificator(const QString& programName_, QSystemTrayIcon* trayIcon_, QWidget* parent_,
                         bool traySupportsMessages)
    : QObject(parent_), parent(parent_), programName(programName_), mode(None), trayIcon(trayIcon_)
{
    if (trayIcon && traySupportsMessages) mode = QSystemTray;
}

bool Notificator::trayAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool Notificator::showsBalloons() const
{
    // The platform may say it shows messages with no tray running, and a hidden icon (so it is at
    // start, before the window has its model) shows none: a balloon there is never seen.
    return mode == QSystemTray && trayIcon->isVisible() && trayAvailable();
}

void Notificator::notify(Class cls, const QString& title, const QString& text, const QIcon&, int millisTimeout)
{
    if (showsBalloons()) {
        QSystemTrayIcon::MessageIcon icon = QSystemTrayIcon::NoIcon;
        switch (cls) {
        case Information: icon = QSystemTrayIcon::Information; break;
        case Warning: icon = QSystemTrayIcon::Warning; break;
        case Critical: icon = QSystemTrayIcon::Critical; break;
        }
        showTrayMessage(title, text, icon, millisTimeout);
    } else if (cls == Critical) {
        // Without a balloon only what the user must not miss gets through.
        QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::NoButton, parent);
        box.setDefaultButton(box.addButton(tr("Yes"), QMessageBox::AcceptRole));
        box.exec();
    } else if (cls == Warning) {
        // A warning the tray cannot show is a box that does not hold up the caller.
        auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
        box->setTextFormat(Qt::PlainText);
        GUIUtil::captionStandardButtons(*box);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        box->show();
    }
}

void Notificator::showTrayMessage(const QString& title, const QString& text, QSystemTrayIcon::MessageIcon icon,
                                  int millisTimeout)
{
    trayIcon->showMessage(title, text, icon, millisTimeout);
}
