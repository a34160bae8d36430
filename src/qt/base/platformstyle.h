#ifndef VESK_QT_PLATFORMSTYLE_H
#define VESK_QT_PLATFORMSTYLE_H

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>

#include <string>

/** How buttons, icons and layouts look on one platform; immutable once made. */
class PlatformStyle
{
public:
    /** A new style owned by the caller, or null when no style has exactly this name. */
    static PlatformStyle* forPlatform(const QString& platformId);
    /** The style "-uiplatform" names (the default when absent), or "other" for a name no style has. */
    static PlatformStyle* fromOption(const std::string& defaultPlatform);

    PlatformStyle(const QString& name, bool buttonImages, bool iconTinting, bool extraSpacing);

    const QString& getName() const { return name; }
    bool getButtonImages() const { return buttonImages; }
    bool getIconTinting() const { return iconTinting; }
    bool getExtraSpacing() const { return extraSpacing; }
    QColor getTintColor() const { return tintColor; }
    QColor getTextColor() const { return textColor; }

    /** The file's icon, in the tint colour when this style tints icons. */
    QIcon tintedIcon(const QString& filename) const;
    QIcon tintedIcon(const QIcon& icon) const;

private:
    QString name;
    bool buttonImages;
    bool iconTinting;
    bool extraSpacing;
    QColor tintColor;
    QColor textColor;
};

/** Every pixel takes the colour's red, green and blue and keeps its own alpha. */
void tintImage(QImage& image, const QColor& colour);
QIcon tintIcon(const QString& filename, const QColor& colour);
QIcon tintIcon(const QIcon& icon, const QColor& colour);

#endif // VESK_QT_PLATFORMSTYLE_H
