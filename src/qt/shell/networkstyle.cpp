/*
 * Turns a network id into the application's name, icons, splash image and title suffix. forNetwork
 * looks the id up in a fixed table and passes the row to the constructor, which sets the
 * application name, runs the settings migration and then loads the images, recolouring them when
 * the row asks for it. A QApplication must exist first, since pixmaps are made and text is
 * translated.
 */
#include <qt/shell/networkstyle.h>

#include <qt/base/guithemes.h>
#include <qt/base/guiutil.h>

#include <QApplication>
#include <QColor>

#include <algorithm>

namespace {

struct NetworkStyleRow {
    const char* networkId;
    const char* appName;
    int hueShift;
    int saturationReduction;
    const char* titleAddText;
};

const NetworkStyleRow NETWORK_STYLES[] = {
    {"main", "Vesk-Qt", 0, 0, ""},
    // Both test networks share one settings store.
    {"test", "Vesk-Qt-testnet", 190, 20, QT_TRANSLATE_NOOP("SplashScreen", "[testnet]")},
    {"regtest", "Vesk-Qt-testnet", 160, 30, QT_TRANSLATE_NOOP("SplashScreen", "[regtest]")},
};

QPixmap shiftedPixmap(const QPixmap& pixmap, int hueShift, int saturationReduction)
{
    // A QPixmap gives no access to its pixels, so the work is done on a QImage copy.
    QImage image = pixmap.toImage();
    shiftImageColours(image, hueShift, saturationReduction);
    return QPixmap::fromImage(image);
}

} // namespace

NetworkStyle* NetworkStyle::forNetwork(const QString& networkId)
{
    for (const NetworkStyleRow& row : NETWORK_STYLES) {
        if (networkId == row.networkId) {
            return new NetworkStyle(row.appName, row.hueShift, row.saturationReduction, row.titleAddText);
        }
    }
    return nullptr;
}

NetworkStyle::NetworkStyle(const QString& appName_, int iconColorHueShift, int iconColorSaturationReduction,
                           const char* titleAddText_)
    : appName(appName_)
{
    titleAddText = *titleAddText_ ? QApplication::translate("SplashScreen", titleAddText_) : QString();
    // A default-constructed QSettings finds its store by the application name, so the name is set
    // before the settings migration.
    QApplication::setApplicationName(appName);
    GUIUtil::migrateGuiSettings();

    appIconPixmap = QPixmap(":/icons/pelorin");
    QPixmap splash(GUIUtil::themedResource("images", "splash"));
    // Recolouring takes both values non-zero; the main row has neither and keeps the images as
    // loaded.
    if (iconColorHueShift != 0 && iconColorSaturationReduction != 0) {
        appIconPixmap = shiftedPixmap(appIconPixmap, iconColorHueShift, iconColorSaturationReduction);
        splash = shiftedPixmap(splash, iconColorHueShift, iconColorSaturationReduction);
    }
    appIcon = QIcon(appIconPixmap);
    trayAndWindowIcon = QIcon(appIconPixmap.scaled(256, 256, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    splashImage = splash;
}

void shiftImageColours(QImage& image, int hueShift, int saturationReduction)
{
    if (image.isNull()) return;
    // With 32-bit pixels that are not premultiplied, a scan line can be read as QRgb with its true
    // colour values.
    if (image.format() != QImage::Format_ARGB32) image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            int h, s, l, a;
            // Hue 300 shifted by 190 is 490, which wraps to 130; adding 360 before the second
            // modulo keeps a negative shift within 0 to 359.
            QColor::fromRgba(line[x]).getHsl(&h, &s, &l, &a);
            // A grey pixel has hue -1; with its saturation 0 it stays grey whatever the hue.
            h = ((h + hueShift) % 360 + 360) % 360;
            s = std::max(0, s - saturationReduction);
            line[x] = QColor::fromHsl(h, s, l, a).rgba();
        }
    }
}
