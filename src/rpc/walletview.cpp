/*
 * Defines the three global hook slots through which RPC code asks for wallet data and signing;
 * every hook is registered as optional.
 */
#include <rpc/walletview.h>

CHookSlot<WalletAddressLookup> g_walletAddressLookup{"WalletAddressLookup", {OptionalHook<WalletAddressLookup>("lookup")}};
CHookSlot<WalletInfoLookup> g_walletInfoLookup{"WalletInfoLookup", {OptionalHook<WalletInfoLookup>("lookup")}};
CHookSlot<CWalletSigning> g_walletSigning{"WalletSigning", {
    OptionalHook("withWalletKeys", &CWalletSigning::withWalletKeys),
    OptionalHook("passphraseHelpNote", &CWalletSigning::passphraseHelpNote),
}};
