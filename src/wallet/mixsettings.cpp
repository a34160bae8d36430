#include <wallet/mixsettings.h>

CQuelmixSettings g_quelmixSettings;
