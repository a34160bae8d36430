/*
 * Works out the fee for a wallet transaction of a given size from process-wide settings that start
 * at their defaults. ReadWalletFeeOptions replaces the settings from the start-up options, and
 * ComputeMinimumFee reads them on each call, so a change counts from the next fee computed. Each
 * setting is an atomic of its own: readers take no lock, but one running beside a writer can see
 * some settings new and others old.
 */
#include <wallet/fees.h>

#include <mempool/txmempool.h>
#include <policy/policy.h>
#include <primitives/moneystr.h>
#include <util/args.h>
#include <util/strencodings.h>
#include <util/translation.h>

#include <algorithm>

std::atomic<CFeePerKb> userFeeRate{CFeePerKb(DEFAULT_TRANSACTION_FEE)};
// A second name for userFeeRate, not a copy: a store through either is seen through both.
std::atomic<CFeePerKb>& g_payTxFeeRate = userFeeRate;
std::atomic<unsigned int> nTxConfirmTarget{DEFAULT_TX_CONFIRM_TARGET};
std::atomic<bool> fSendFreeTransactions{DEFAULT_SEND_FREE_TRANSACTIONS};
std::atomic<CFeePerKb> g_walletFallbackFeeRate{CFeePerKb(DEFAULT_FALLBACK_FEE)};
std::atomic<CFeePerKb> g_walletMinTxFeeRate{CFeePerKb(DEFAULT_TRANSACTION_MINFEE)};
std::atomic<CAmount> g_nMaxTxFeeLimit{DEFAULT_TRANSACTION_MAXFEE};

CAmount ComputeRequiredFee(size_t nTxBytes)
{
    return std::max(g_minRelayFeeRate.FeeForSize(nTxBytes), g_walletMinTxFeeRate.load().FeeForSize(nTxBytes));
}

CAmount ComputeMinimumFee(size_t nTxBytes, unsigned int nConfirmTarget, const CTxMemPool& pool)
{
    CAmount nFee = userFeeRate.load().FeeForSize(nTxBytes);
    // A fee of zero is what sends the search on to the next source, here and on the line below.
    if (nFee == 0) nFee = pool.SmartFeeEstimate(static_cast<int>(nConfirmTarget)).FeeForSize(nTxBytes);
    if (nFee == 0) nFee = g_walletFallbackFeeRate.load().FeeForSize(nTxBytes);
    nFee = std::max(nFee, ComputeRequiredFee(nTxBytes));
    // The cap comes last and so wins over the floor: a fee of 3000 with 5000 required and a limit
    // of 4000 gives 4000.
    return std::min(nFee, g_nMaxTxFeeLimit.load());
}

namespace {

// An absent option is a success that leaves amount as the caller set it, which is how the defaults
// survive.
bool ReadAmountOption(const char* name, CAmount& amount, std::string& error)
{
    const std::string option = std::string("-") + name;
    if (!HasOption(option)) return true;
    const std::string value = GetStringOption(option, "");
    CAmount parsed = 0;
    if (!ParseCoinAmount(value, parsed) || !IsValidCoinAmount(parsed)) {
        error = FormatToString(TranslateText("Invalid amount for -%s=<amount>: '%s'"), name, value);
        return false;
    }
    amount = parsed;
    return true;
}

} // namespace

// Whatever can fail is read into locals first, so a false return leaves the settings as they were.
bool ReadWalletFeeOptions(std::string& error)
{
    CAmount nPay = DEFAULT_TRANSACTION_FEE;
    CAmount nMin = DEFAULT_TRANSACTION_MINFEE;
    CAmount nFallback = DEFAULT_FALLBACK_FEE;
    CAmount nMax = DEFAULT_TRANSACTION_MAXFEE;
    if (!ReadAmountOption("paytxfee", nPay, error) || !ReadAmountOption("mintxfee", nMin, error) ||
        !ReadAmountOption("fallbackfee", nFallback, error) || !ReadAmountOption("maxtxfee", nMax, error)) {
        return false;
    }
    const int64_t nTarget = GetInt64Option("-txconfirmtarget", DEFAULT_TX_CONFIRM_TARGET);
    // Tested while still signed and 64 bits wide: -1 would become 4294967295 in the cast to
    // unsigned below.
    if (nTarget < 1 || nTarget > 1000) {
        error = FormatToString(TranslateText("Invalid value for -txconfirmtarget=<n>: '%d'"), nTarget);
        return false;
    }
    userFeeRate = CFeePerKb(nPay);
    g_walletMinTxFeeRate = CFeePerKb(nMin);
    g_walletFallbackFeeRate = CFeePerKb(nFallback);
    g_nMaxTxFeeLimit = nMax;
    nTxConfirmTarget = static_cast<unsigned int>(nTarget);
    fSendFreeTransactions = GetBoolOption("-sendfreetransactions", DEFAULT_SEND_FREE_TRANSACTIONS);
    return true;
}

void ResetWalletFeeSettings()
{
    userFeeRate = CFeePerKb(DEFAULT_TRANSACTION_FEE);
    nTxConfirmTarget = DEFAULT_TX_CONFIRM_TARGET;
    fSendFreeTransactions = DEFAULT_SEND_FREE_TRANSACTIONS;
    g_walletFallbackFeeRate = CFeePerKb(DEFAULT_FALLBACK_FEE);
    g_walletMinTxFeeRate = CFeePerKb(DEFAULT_TRANSACTION_MINFEE);
    g_nMaxTxFeeLimit = DEFAULT_TRANSACTION_MAXFEE;
}
