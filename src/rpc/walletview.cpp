#include <rpc/walletview.h>

CHookSlot<WalletAddressLookup> g_walletAddressLookup{"WalletAddressLookup", {OptionalHook<WalletAddressLookup>("lookup")}};
