#ifndef VESK_QT_SPLASHSCREEN_H
#define VESK_QT_SPLASHSCREEN_H

#include <boost/signals2/connection.hpp>

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <mutex>
#include <string>
#include <vector>

class CWallet;
class NetworkStyle;

/**
 * The window shown while the node starts: the fixed texts painted once into the theme's image,
 * the start-up messages along the bottom. Closing it asks the node to shut down.
 */
class SplashScreen : public QWidget
{
    Q_OBJECT

public:
    SplashScreen(Qt::WindowFlags f, const NetworkStyle* networkStyle);
    ~SplashScreen() override;

    /** The text shown at the bottom, for the window thread only. */
    const QString& message() const { return curMessage; }
    const QColor& messageColor() const { return curColor; }

    /** Adds the splash to the loaded wallet's progress reports; called on the thread that loaded it. */
    void connectWalletProgress(CWallet* wallet);

public Q_SLOTS:
    /** Start-up is over: hide and go. The main window is not used. */
    void slotFinish(QWidget* mainWin);
    void showMessage(const QString& message, int alignment, const QColor& color);
    /** A progress report: an empty title goes on with the last one; with none, nothing shows. */
    void showProgress(const QString& title, int percent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void subscribeToCoreSignals();
    void unsubscribeFromCoreSignals();

    QPixmap pixmap;
    QString curMessage;
    QColor curColor;
    int curAlignment = 0;
    QString progressTitle;

    // The wallet's connection is added on the core thread while the window thread may unsubscribe.
    std::mutex connectionsMutex;
    std::vector<boost::signals2::connection> connections;
};

/** Hub handlers: they only post to the splash, so they may run on any thread. */
void splashInitMessage(SplashScreen* splash, const std::string& message);
void splashShowProgress(SplashScreen* splash, const std::string& title, int percent);
void splashConnectWallet(SplashScreen* splash, CWallet* wallet);

#endif // VESK_QT_SPLASHSCREEN_H
