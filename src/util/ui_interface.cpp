#include <util/ui_interface.h>

ClientNotifier g_clientNotifier;
