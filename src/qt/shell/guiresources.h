#ifndef VESK_QT_GUIRESOURCES_H
#define VESK_QT_GUIRESOURCES_H

/**
 * Registers the main bundle (style sheets, icons, images, animation frames) and then the locale
 * bundle (translations). The bundles sit in a static library, so their objects only reach the
 * program through this call; calling it again changes nothing.
 */
void RegisterGuiResources();

#endif // VESK_QT_GUIRESOURCES_H
