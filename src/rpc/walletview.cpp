#include <rpc/walletview.h>

CHookSlot<WalletAddressLookup> g_walletAddressLookup{"WalletAddressLookup", {OptionalHook<WalletAddressLookup>("lookup")}};
CHookSlot<WalletInfoLookup> g_walletInfoLookup{"WalletInfoLookup", {OptionalHook<WalletInfoLookup>("lookup")}};
