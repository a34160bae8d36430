#ifndef VESK_QT_NETWORKSTYLE_H
#define VESK_QT_NETWORKSTYLE_H

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

/**
 * Keeps the networks apart on screen and on disk: each has its application name (and with it
 * its settings store), its icon colours and its window-title suffix. Immutable once made.
 */
class NetworkStyle
{
public:
    /** A new style owned by the caller, or null when no network has exactly this id. */
    static NetworkStyle* forNetwork(const QString& networkId);

    /** Makes appName the application's name, so from here on the settings are this network's. */
    NetworkStyle(const QString& appName, int iconColorHueShift, int iconColorSaturationReduction,
                 const char* titleAddText);

    const QString& getAppName() const { return appName; }
    const QIcon& getAppIcon() const { return appIcon; }
    const QPixmap& getSplashImage() const { return splashImage; }
    const QIcon& getTrayAndWindowIcon() const { return trayAndWindowIcon; }
    const QPixmap& getAppIconPixmap() const { return appIconPixmap; }
    const QString& getTitleAddText() const { return titleAddText; }

private:
    QString appName;
    QIcon appIcon;
    QPixmap splashImage;
    QIcon trayAndWindowIcon;
    QPixmap appIconPixmap;
    QString titleAddText;
};

/** Turns every pixel's hue and lowers its saturation (not below 0); lightness and alpha stay. */
void shiftImageColours(QImage& image, int hueShift, int saturationReduction);

#endif // VESK_QT_NETWORKSTYLE_H
