#ifndef VESK_QT_GUITHEMES_H
#define VESK_QT_GUITHEMES_H

#include <QString>

namespace GUIUtil {

/** The stored "theme", or "light" when none is stored; an unknown name is returned as it is. */
QString getThemeName();
/** The current theme's style sheet; empty for a theme without one. Stores "light" when no theme is stored. */
QString loadThemeStyleSheet();
/**
 * The resource path of a themed picture, folder "icons" or "images": the theme's (the current
 * one unless named), or the default theme's when that theme has no such picture (a theme may bring only a style sheet,
 * and a stored name may be unknown).
 */
QString themedResource(const QString& folder, const QString& name, const QString& theme = getThemeName());
/** The themes that have a style sheet, for the options dialog's list. */
QStringList styledThemeNames();
/**
 * From now on every line edit draws its placeholder lighter than its typed text, even where a style
 * sheet sets the text's colour (the toolkit then gives the placeholder that same colour).
 */
void lightenPlaceholderTexts();

} // namespace GUIUtil

#endif // VESK_QT_GUITHEMES_H
