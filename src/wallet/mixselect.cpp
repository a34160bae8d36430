// The wallet's choice of inputs for mixing: denominated inputs for a session, inputs to open a
// queue with, the per-address tally of coins still to mix, and the collateral transaction.

#include <wallet/wallet.h>

#include <consensus/forkconsensus.h>
#include <key/base58.h>
#include <masternode/masternode.h>
#include <net/net.h>
#include <node/chainstate.h>
#include <primitives/coinvalue.h>
#include <quelmix/quelmix.h>
#include <script/interpreter.h>
#include <script/ismine.h>
#include <script/sign.h>
#include <script/standard.h>
#include <util/logging.h>
#include <util/random.h>
#include <wallet/mixsettings.h>
#include <wallet/walletlocks.h>

#include <algorithm>
#include <limits>
#include <map>
#include <set>

namespace {

CTxIn InputFor(const COutput& coin)
{
    CTxIn txin(coin.tx->GetHash(), static_cast<uint32_t>(coin.i), CScript(), CTxIn::SEQUENCE_FINAL);
    // Kept beside the input so that the session can sign it later.
    txin.scriptAux = coin.tx->tx.vout[coin.i].scriptPubKey;
    return txin;
}

} // namespace

std::vector<COutput> CWallet::CollectMixableCoins(bool fOnlyConfirmed, int nCoinKind) const
{
    std::vector<COutput> vCoins;
    CollectAvailableCoins(vCoins, fOnlyConfirmed, nullptr, false, nCoinKind);
    // A server counts an entry's and a collateral's inputs as a lock request does: a coin whose
    // value that leaves out would only be refused.
    vCoins.erase(std::remove_if(vCoins.begin(), vCoins.end(),
                                [](const COutput& coin) { return !CountsAsLockValue(coin.tx->tx.vout[coin.i]); }),
                 vCoins.end());
    return vCoins;
}

bool CWallet::SelectDenominatedInputs(int nDenomMask, CAmount nValueMin, CAmount nValueMax, std::vector<CTxIn>& vecTxInRet,
                                      std::vector<COutput>& vCoinsRet, CAmount& nValueRet, int nRoundsMin,
                                      int nRoundsMax) const
{
    vecTxInRet.clear();
    vCoinsRet.clear();
    nValueRet = 0;

    std::vector<COutput> vCoins = CollectMixableCoins(true, ONLY_DENOMINATED);
    for (size_t i = vCoins.size(); i > 1; i--) std::swap(vCoins[i - 1], vCoins[RandomIntBelow(static_cast<int>(i))]);

    std::vector<int> vecBits;
    if (!CQuelmix::DenominationBitsToIndexes(nDenomMask, vecBits)) return false;
    const std::vector<CAmount>& vecDenoms = StandardDenominations();

    MwcRandom rng(false);
    int nDenomResult = 0;
    for (const COutput& coin : vCoins) {
        const CAmount nValue = coin.Value();
        if (nValueRet + nValue > nValueMax) continue;
        const int nRounds = GetOutpointQuelmixRounds(coin.Outpoint());
        if (nRounds < nRoundsMin || nRounds >= nRoundsMax) continue;
        for (int nBit : vecBits) {
            if (nValue != vecDenoms[nBit]) continue;
            if (nValueRet >= nValueMin) {
                // Enough already: stop at a random point so the amount does not tell the wallet apart.
                // A maximum below 5 has no fifth to draw from.
                if (nValueMax / 5 > 0) nValueMax -= static_cast<CAmount>(rng.Next32()) % (nValueMax / 5);
                const size_t r = vCoins.empty() ? 0 : rng.Next32() % vCoins.size();
                if (vecTxInRet.size() > r) return true;
            }
            vecTxInRet.push_back(InputFor(coin));
            nValueRet += nValue;
            vCoinsRet.push_back(coin);
            nDenomResult |= 1 << nBit;
        }
    }
    return nValueRet >= nValueMin && nDenomResult == nDenomMask;
}

bool CWallet::SelectInputsForNewQueue(CAmount nValueMin, CAmount nValueMax, std::vector<CTxIn>& vecTxInRet,
                                      CAmount& nValueRet, int nRoundsMin, int nRoundsMax) const
{
    vecTxInRet.clear();
    nValueRet = 0;
    std::vector<COutput> vCoins =
        CollectMixableCoins(true, nRoundsMin < 0 ? ONLY_NONDENOMINATED_NOT1000IFMN : ONLY_DENOMINATED);
    std::stable_sort(vCoins.begin(), vCoins.end(),
                     [](const COutput& a, const COutput& b) { return a.SelectionPriority() < b.SelectionPriority(); });

    for (const COutput& coin : vCoins) {
        const CTxOut& out = coin.tx->tx.vout[coin.i];
        if (out.nValue < nValueMin / 10 || IsMixingCollateralAmount(out.nValue)) continue;
        if (fRunAsMasternode && out.nValue == MASTERNODE_COLLATERAL_AMOUNT) {
            int32_t nMonths = 0;
            try {
                nMonths = GetLockMonth(coin.tx->LockHeight(), out, coin.tx->tx.nVersion);
            } catch (const std::runtime_error&) {
            }
            if (nMonths > 0) continue;
        }
        if (nValueRet + out.nValue > nValueMax) continue;
        const int nRounds = GetOutpointQuelmixRounds(coin.Outpoint());
        if (nRounds < nRoundsMin || nRounds >= nRoundsMax) continue;
        vecTxInRet.push_back(InputFor(coin));
        nValueRet += out.nValue;
    }
    return nValueRet >= nValueMin;
}

bool CWallet::SelectCoinsGrouppedByAddresses(std::vector<CAddressTally>& vecTallyRet, bool fSkipDenominated,
                                             bool fMixableOnly, bool fSkipUnconfirmed) const
{
    WalletLocks walletLocks(*this);
    const int slot = fSkipDenominated ? 1 : 0;
    const bool fCacheable = fMixableOnly && fSkipUnconfirmed;
    if (fCacheable && fTallyCacheValid[slot]) {
        vecTallyRet = vecTallyCache[slot];
        LogPrintCategory("selectcoins",
                         fSkipDenominated ? "SelectCoinsGrouppedByAddresses - using cache for non-denom inputs %d\n"
                                          : "SelectCoinsGrouppedByAddresses - using cache for all inputs %d\n",
                         static_cast<int>(vecTallyRet.size()));
        return !vecTallyRet.empty();
    }

    const CAmount nSmallest = StandardDenominations().back();
    const int nRoundsWanted = g_quelmixSettings.nQuelmixRounds.load();
    std::map<CTxDestination, CAddressTally> mapTally;
    std::set<uint256> setTxHashes;
    for (const COutPoint& outpoint : setUnspentOutpoints) {
        if (!setTxHashes.insert(outpoint.hash).second) continue;
        const auto it = mapWallet.find(outpoint.hash);
        if (it == mapWallet.end()) continue;
        const CWalletTx& wtx = it->second;
        if (wtx.IsCoinbaseTx() && wtx.BlocksUntilMature() > 0) continue;
        if (fSkipUnconfirmed && !wtx.IsTrustedForSpend()) continue;

        for (unsigned int i = 0; i < wtx.tx.vout.size(); i++) {
            const CTxOut& out = wtx.tx.vout[i];
            if (IsTxOutLocked(wtx.LockHeight(), out, wtx.tx.nVersion) || !IsMixingPlainCoin(out)) continue;
            CTxDestination dest;
            if (!ExtractScriptDestination(out.scriptPubKey, dest)) continue;
            if ((IsMineDestination(*this, dest) & OWNERSHIP_SPENDABLE) == 0) continue;
            if (IsOutputSpent(outpoint.hash, i) || setFrozenCoins.count(COutPoint(outpoint.hash, i)) != 0) continue;
            if (fSkipDenominated && IsDenominatedAmount(out.nValue)) continue;
            if (fMixableOnly) {
                // Time-locked outputs, a masternode's collateral among them, are left out above.
                if (IsMixingCollateralAmount(out.nValue) || out.nValue <= nSmallest / 10) continue;
                if (GetRealOutpointQuelmixRounds(COutPoint(outpoint.hash, i), 0) >= nRoundsWanted) continue;
            }
            CAddressTally& tally = mapTally[dest];
            tally.txdest = dest;
            tally.nAmount += out.nValue;
            CTxIn txin(outpoint.hash, i, CScript(), CTxIn::SEQUENCE_FINAL);
            txin.scriptAux = out.scriptPubKey;
            tally.vecTxIn.push_back(txin);
        }
    }

    vecTallyRet.clear();
    for (const auto& item : mapTally) {
        if (fMixableOnly && item.second.nAmount < nSmallest) continue;
        vecTallyRet.push_back(item.second);
    }
    std::stable_sort(vecTallyRet.begin(), vecTallyRet.end(),
                     [](const CAddressTally& a, const CAddressTally& b) { return a.nAmount < b.nAmount; });

    if (fCacheable) {
        vecTallyCache[slot] = vecTallyRet;
        fTallyCacheValid[slot] = true;
    }
    if (IsLogCategoryEnabled("selectcoins")) {
        std::string strMessage = "SelectCoinsGrouppedByAddresses - vecTallyRet:\n";
        for (const CAddressTally& item : vecTallyRet) {
            strMessage += FormatToString("  %s %f\n", CBase58Address(item.txdest).ToString(),
                                         static_cast<float>(item.nAmount) / ZELLS_PER_COIN);
        }
        LogPrintCategory("selectcoins", "%s", strMessage);
    }
    return !vecTallyRet.empty();
}

bool CWallet::GetMixingCollateralInput(CTxIn& txinRet, CAmount& nValueRet) const
{
    for (const COutput& coin : CollectMixableCoins(true, ALL_COINS)) {
        if (!IsMixingCollateralAmount(coin.Value())) continue;
        txinRet = InputFor(coin);
        nValueRet = coin.Value();
        return true;
    }
    return false;
}

bool CWallet::HasMixingCollateral(bool fOnlyConfirmed) const
{
    return !CollectMixableCoins(fOnlyConfirmed, ONLY_MIXING_COLLATERAL).empty();
}

bool CWallet::BuildMixingCollateralTx(CMutableTransaction& txCollateral, std::string& strReason)
{
    txCollateral.vin.clear();
    txCollateral.vout.clear();
    CReserveKey reservekey(this);
    CTxIn txin;
    CAmount nValue = 0;
    if (!GetMixingCollateralInput(txin, nValue)) {
        strReason = "Quelmix requires a collateral transaction and could not locate an acceptable input!";
        return false;
    }
    CPubKey vchPubKey;
    if (!reservekey.GetReservedKey(vchPubKey, true)) {
        strReason = "Keypool ran out, please call keypoolrefill first";
        return false;
    }
    reservekey.KeepReserved();
    const CScript scriptChange = BuildScriptForDestination(vchPubKey.GetID());

    txCollateral.vin.push_back(txin);
    // One collateral stays behind as the fee a misbehaving participant forfeits.
    txCollateral.vout.emplace_back(nValue - MIXING_COLLATERAL, scriptChange, 0);
    if (!SignTransactionInput(*this, txin.scriptAux, txCollateral, 0, SIGHASH_ALL | SIGHASH_ANYONECANPAY)) {
        strReason = "Unable to sign collateral transaction!";
        return false;
    }
    return true;
}
