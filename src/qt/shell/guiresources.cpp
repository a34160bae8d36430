/*
 * Makes two compiled-in Qt resource bundles available, from global scope as Q_INIT_RESOURCE
 * requires.
 */
#include <qt/shell/guiresources.h>

#include <QtGlobal>

void RegisterGuiResources()
{
    Q_INIT_RESOURCE(vesk);
    Q_INIT_RESOURCE(vesk_locale);
}
