/*
 * Builds the look of buttons, icons and spacing from a small table of named rows, and recolours
 * icons for styles that tint. A style is found by name, directly or through the "-uiplatform"
 * option, and its constructor then reads the application palette to fix the text and tint colours.
 * The tintedIcon methods hand the icon on uncoloured unless the style tints; both tintIcon
 * functions end in tintImage, which recolours an image in place.
 */
#include <qt/base/platformstyle.h>

#include <util/args.h>

#include <QApplication>
#include <QPalette>
#include <QPixmap>

#include <cstdlib>

namespace {

struct PlatformStyleRow {
    const char* name;
    bool buttonImages;
    bool iconTinting;
    bool extraSpacing;
};

const PlatformStyleRow PLATFORM_STYLES[] = {
    {"macosx", false, false, true},
    {"windows", true, false, false},
    {"other", true, false, false},
};

} // namespace

PlatformStyle* PlatformStyle::forPlatform(const QString& platformId)
{
    for (const PlatformStyleRow& row : PLATFORM_STYLES) {
        if (platformId == row.name) return new PlatformStyle(row.name, row.buttonImages, row.iconTinting, row.extraSpacing);
    }
    return nullptr;
}

// An unknown name falls back to the "other" row, so that row must stay in the table: without it
// this could return null.
PlatformStyle* PlatformStyle::fromOption(const std::string& defaultPlatform)
{
    PlatformStyle* style = forPlatform(QString::fromStdString(GetStringOption("-uiplatform", defaultPlatform)));
    return style ? style : forPlatform("other");
}

PlatformStyle::PlatformStyle(const QString& name_, bool buttonImages_, bool iconTinting_, bool extraSpacing_)
    : name(name_), buttonImages(buttonImages_), iconTinting(iconTinting_), extraSpacing(extraSpacing_),
      tintColor(0, 0, 0), textColor(0, 0, 0)
{
    // The colours are copied here, so a later palette change does not reach a style already made.
    const QPalette palette = QApplication::palette();
    if (iconTinting) {
        // The highlight colour nearer the text's lightness: icons should read like the text beside them.
        const QColor highlight = palette.color(QPalette::Highlight);
        const QColor highlightedText = palette.color(QPalette::HighlightedText);
        const int text = palette.color(QPalette::WindowText).lightness();
        // With text lightness 0, highlight 120 and highlighted text 255 the distances are 120 and
        // 255, so the highlight wins. A tie takes the highlighted text.
        tintColor = std::abs(highlight.lightness() - text) < std::abs(highlightedText.lightness() - text) ? highlight
                                                                                                          : highlightedText;
    }
    textColor = palette.color(QPalette::WindowText);
}

QIcon PlatformStyle::tintedIcon(const QString& filename) const
{
    return iconTinting ? tintIcon(filename, tintColor) : QIcon(filename);
}

QIcon PlatformStyle::tintedIcon(const QIcon& icon) const
{
    return iconTinting ? tintIcon(icon, tintColor) : icon;
}

void tintImage(QImage& image, const QColor& colour)
{
    // This format stores each pixel as one QRgb, which the cast of the scan line below relies on.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = image.height() - 1; y >= 0; --y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = image.width() - 1; x >= 0; --x) {
            line[x] = qRgba(colour.red(), colour.green(), colour.blue(), qAlpha(line[x]));
        }
    }
}

QIcon tintIcon(const QString& filename, const QColor& colour)
{
    QImage image(filename);
    tintImage(image, colour);
    return QIcon(QPixmap::fromImage(image));
}

QIcon tintIcon(const QIcon& icon, const QColor& colour)
{
    QIcon tinted;
    // Each size is tinted by itself, so none is scaled from another. An icon that reports no sizes
    // gives an empty icon.
    for (const QSize& size : icon.availableSizes(QIcon::Normal, QIcon::Off)) {
        QImage image = icon.pixmap(size, QIcon::Normal, QIcon::Off).toImage();
        tintImage(image, colour);
        tinted.addPixmap(QPixmap::fromImage(image), QIcon::Normal, QIcon::Off);
    }
    return tinted;
}
