// The wallet's payments: which outputs may be spent, which are picked, and the transaction
// that pays the recipients, built, signed, priced and handed to the pool and the peers.

#include <wallet/fees.h>
#include <wallet/wallet.h>
#include <wallet/walletlocks.h>

#include <app/codec.h>
#include <app/identifiers.h>
#include <app/payload.h>
#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <consensus/subsidy.h>
#include <consensus/validation.h>
#include <key/base58.h>
#include <masternode/masternode.h>
#include <masternode/sync.h>
#include <mempool/accept.h>
#include <mempool/txmempool.h>
#include <net/net.h>
#include <net/protocol.h>
#include <node/txverify.h>
#include <policy/policy.h>
#include <primitives/coinvalue.h>
#include <primitives/moneystr.h>
#include <script/ismine.h>
#include <script/sign.h>
#include <script/standard.h>
#include <spork/spork.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/tinyformat.h>
#include <util/translation.h>
#include <wallet/quelmixclient.h>
#include <wallet/walletdb.h>
#include <zaplock/txlock.h>
#include <zaplock/zaplock.h>

#include <algorithm>
#include <limits>
#include <list>

namespace {


bool PaysTo(const CTxOut& out, const CBase58Address* address)
{
    if (address == nullptr || !address->IsValid()) return true;
    CTxDestination dest;
    return ExtractScriptDestination(out.scriptPubKey, dest) && dest == address->GetDestination();
}

// An application's registration and authorisations (commands 100-103) are not spent before
// they are mined: the pool would refuse the spend of an unconfirmed one.
bool CarriesAppRegistration(const CTxOut& out)
{
    CAppHeader header;
    std::vector<unsigned char> body;
    return ParseReserve(out.vReserve, header, body) && header.nAppCmd >= 100 && header.nAppCmd <= 103;
}

int32_t LockMonthsOrZero(int32_t nTxHeight, const CTxOut& out, int32_t nTxVersion)
{
    try {
        return GetLockMonth(nTxHeight, out, nTxVersion);
    } catch (const std::runtime_error&) {
        return 0;
    }
}

bool IsLockedCollateral(int32_t nTxHeight, const CTxOut& out, int32_t nTxVersion)
{
    return out.nValue == MASTERNODE_COLLATERAL_AMOUNT && HasCollateralReserve(out) &&
           LockMonthsOrZero(nTxHeight, out, nTxVersion) > MASTERNODE_COLLATERAL_MIN_MONTHS_EXCLUSIVE;
}

bool PassesCoinKind(int nCoinKind, int32_t nTxHeight, const CTxOut& out, int32_t nTxVersion)
{
    const bool fMasternodeCollateral = fRunAsMasternode && IsLockedCollateral(nTxHeight, out, nTxVersion);
    switch (nCoinKind) {
    case ONLY_DENOMINATED: return IsDenominatedAmount(out.nValue);
    case ONLY_NOT1000IFMN: return !fMasternodeCollateral;
    case ONLY_NONDENOMINATED_NOT1000IFMN:
        return !IsDenominatedAmount(out.nValue) && !IsMixingCollateralAmount(out.nValue) && !fMasternodeCollateral;
    case ONLY_1000: return IsLockedCollateral(nTxHeight, out, nTxVersion);
    case ONLY_MIXING_COLLATERAL: return IsMixingCollateralAmount(out.nValue);
    default: return true;
    }
}

enum class PoolChainRoom { NOT_POOLED, FULL, ROOM };

// Whether one more unconfirmed descendant of the pooled transaction stays inside the pool's limits.
PoolChainRoom RoomInPoolChain(const uint256& hash)
{
    const CMempoolSettings limits = g_txMemPool.GetSettings();
    LockGuard<RecursiveMutex> lock(g_txMemPool.poolLock);
    const auto it = g_txMemPool.mapTx.find(hash);
    if (it == g_txMemPool.mapTx.end()) return PoolChainRoom::NOT_POOLED;
    const uint64_t nDescendantSize = static_cast<uint64_t>(limits.nDescendantSizeKB) * 1000;
    if (it->GetCountWithDescendants() + 1 > static_cast<uint64_t>(limits.nDescendantCount) ||
        it->GetSizeWithDescendants() > nDescendantSize) {
        return PoolChainRoom::FULL;
    }
    EntrySet ancestors;
    std::string error;
    if (!g_txMemPool.CollectAncestors(*it, ancestors, static_cast<uint64_t>(limits.nAncestorCount),
                                      static_cast<uint64_t>(limits.nAncestorSizeKB) * 1000,
                                      static_cast<uint64_t>(limits.nDescendantCount), nDescendantSize, error, false)) {
        return PoolChainRoom::FULL;
    }
    return ancestors.size() + 2 <= static_cast<uint64_t>(limits.nAncestorCount) ? PoolChainRoom::ROOM : PoolChainRoom::FULL;
}

/** The amount an output counts for in a selection: coins, or the asset's units with an asset. */
CAmount SelectionValue(const COutput& coin, bool fAsset)
{
    const CTxOut& out = coin.tx->tx.vout[coin.i];
    if (!fAsset) return out.nValue;
    uint256 assetId;
    CAmount nAmount = 0;
    return ReadAssetOutput(out, assetId, nAmount) ? nAmount : 0;
}

std::string ReplaceFirst(std::string text, const std::string& from, const std::string& to)
{
    const size_t pos = text.find(from);
    if (pos != std::string::npos) text.replace(pos, from.size(), to);
    return text;
}

std::string InsufficientFundsText() { return TranslateText("Insufficient funds."); }

} // namespace

bool IsInsufficientFundsRefusal(const std::string& strFailReason)
{
    const std::string strStart = InsufficientFundsText();
    return strFailReason.compare(0, strStart.size(), strStart) == 0;
}

std::string MixedFundsShortText()
{
    return WindowText("Unable to locate enough Quelmix denominated funds for this transaction.") + " " +
           WindowText("Quelmix uses exact denominated amounts to send funds, you might simply need to anonymize some "
                      "more coins.");
}

std::string CoinsShortText(const CCoinSendRefusal& refusal, const std::function<std::string(CAmount)>& amountText)
{
    const CCoinsLeftOut& leftOut = refusal.leftOut;
    std::string text = refusal.fMixedOnly ? MixedFundsShortText() : InsufficientFundsText();
    if (leftOut.nNotLockValue > 0) {
        text += " " + ReplaceFirst(TranslateText("%1 of the balance cannot pay with Zaplock: its outputs carry a payload "
                                                 "whose value an instant-lock request does not count."),
                                   "%1", amountText(leftOut.nNotLockValue));
    }
    if (leftOut.nTooYoungForLock > 0) {
        std::string young = TranslateText("%1 of the balance can pay with Zaplock; %2 cannot yet: Zaplock spends only "
                                          "outputs with at least %3 confirmations.");
        young = ReplaceFirst(young, "%1", amountText(leftOut.nLockable));
        young = ReplaceFirst(young, "%2", amountText(leftOut.nTooYoungForLock));
        text += " " + ReplaceFirst(young, "%3", std::to_string(refusal.nLockConfirmations));
    }
    if (leftOut.nAtChainLimit > 0) {
        text += " " + ReplaceFirst(TranslateText("%1 of the balance waits for a block: the unconfirmed transactions "
                                                 "paying it are at the pool's chain limit."),
                                   "%1", amountText(leftOut.nAtChainLimit));
    }
    return text;
}

void CWallet::CollectAvailableCoins(std::vector<COutput>& vCoins, bool fOnlyConfirmed, const CCoinControl* coinControl,
                                    bool fIncludeZeroValue, int nCoinKind, bool fInstantLock, bool fIncludeStillLocked,
                                    const CBase58Address* address, bool fAsset, const uint256* assetId,
                                    CCoinsLeftOut* pLeftOut) const
{
    vCoins.clear();
    if (pLeftOut != nullptr) *pLeftOut = CCoinsLeftOut();
    WalletLocks walletLocks(*this);
    const CBlockIndex* pTip = chainActive.Tip();
    const int nTipHeight = chainActive.Height();
    // A lock request's inputs must be this many blocks old (the tip's block counts one).
    const int nLockInputAge = static_cast<int>(GetBlockSpacingRatioAtHeight(nTipHeight)) * ZAPLOCK_CONFIRMATIONS - 1;
    const bool fKeepLocked = nCoinKind == ONLY_1000;
    const bool fOnlySelected = coinControl != nullptr && coinControl->HasSelected() && !coinControl->fAllowOtherInputs;

    for (const auto& item : mapWallet) {
        const uint256& hash = item.first;
        const CWalletTx& wtx = item.second;
        if (!IsFinalForNextBlock(wtx.tx, pTip)) continue;
        if (fOnlyConfirmed && !wtx.IsTrustedForSpend()) continue;
        if (wtx.IsCoinbaseTx() && wtx.BlocksUntilMature() > 0) continue;
        if (wtx.IsForbidden()) continue;
        const int nDepth = wtx.ChainDepth(true);
        if (nDepth < 0) continue;
        const PoolChainRoom room = nDepth == 0 ? RoomInPoolChain(hash) : PoolChainRoom::ROOM;
        if (room == PoolChainRoom::NOT_POOLED || (room == PoolChainRoom::FULL && pLeftOut == nullptr)) continue;
        const bool fTooYoungForLock = fInstantLock && wtx.ChainDepth(false) < nLockInputAge;
        if (fTooYoungForLock && pLeftOut == nullptr) continue;

        const int32_t nTxHeight = wtx.LockHeight();
        for (unsigned int i = 0; i < wtx.tx.vout.size(); i++) {
            const CTxOut& out = wtx.tx.vout[i];
            const COutPoint outpoint(hash, i);
            if (!fIncludeStillLocked && !fKeepLocked && IsTxOutLocked(nTxHeight, out, wtx.tx.nVersion)) continue;
            // Value that the input check or the pool's fee would not count is no coin of the wallet's.
            if (!fAsset && !IsSpendableCoin(out)) continue;
            if (nDepth == 0 && CarriesAppRegistration(out)) continue;
            const int nMine = IsMineOutput(out);
            if (nMine == 0 || IsOutputSpent(hash, i)) continue;
            if (!fKeepLocked && setFrozenCoins.count(outpoint) != 0) continue;
            if (out.nValue == 0 && !fIncludeZeroValue) continue;
            if (!PassesCoinKind(nCoinKind, nTxHeight, out, wtx.tx.nVersion)) continue;
            if (!PaysTo(out, address)) continue;
            CAmount nAssetAmount = 0;
            if (fAsset) {
                uint256 outAsset;
                if (!ReadAssetOutput(out, outAsset, nAssetAmount) || (assetId != nullptr && outAsset != *assetId)) continue;
            }
            if (fOnlySelected && !coinControl->IsSelected(outpoint)) continue;
            const bool fSpendable = (nMine & OWNERSHIP_SPENDABLE) != 0 ||
                                    (coinControl != nullptr && coinControl->fAllowWatchOnly && (nMine & 2) != 0);
            const bool fSolvable = (nMine & (OWNERSHIP_SPENDABLE | 2)) != 0;
            // Left out until more blocks come: only counted, so that a refusal can say so.
            if (fTooYoungForLock) {
                if (fSpendable) pLeftOut->nTooYoungForLock += out.nValue;
                continue;
            }
            if (fInstantLock && !CountsAsLockValue(out)) {
                // Every node would count nothing for it and refuse the request: only counted.
                if (fSpendable && pLeftOut != nullptr) pLeftOut->nNotLockValue += out.nValue;
                continue;
            }
            if (room == PoolChainRoom::FULL) {
                // Left out until a block takes the chain in: only counted, so that a refusal can say so.
                // An asset's refusal names its units, not the coins its outputs carry.
                if (fSpendable) pLeftOut->nAtChainLimit += fAsset ? nAssetAmount : out.nValue;
                continue;
            }
            if (fInstantLock && fSpendable && pLeftOut != nullptr) pLeftOut->nLockable += out.nValue;
            vCoins.emplace_back(&wtx, static_cast<int>(i), nDepth, fSpendable, fSolvable);
        }
    }
}

bool CWallet::SelectCoinsForValue(CAmount nTargetValue, std::set<std::pair<const CWalletTx*, unsigned int>>& setCoinsRet,
                                  CAmount& nValueRet, const CCoinControl* coinControl, int nCoinKind, bool fInstantLock,
                                  const CBase58Address* address, bool fAsset, const uint256* assetId,
                                  CCoinsLeftOut* pLeftOut) const
{
    setCoinsRet.clear();
    nValueRet = 0;
    std::vector<COutput> vCoins;
    CollectAvailableCoins(vCoins, true, coinControl, false, nCoinKind, fInstantLock, false, address, fAsset, assetId,
                          pLeftOut);

    // The user's own choice comes first; without other inputs allowed it is the whole choice.
    std::vector<std::pair<CAmount, const COutput*>> vFree;
    vFree.reserve(vCoins.size());
    for (const COutput& coin : vCoins) {
        if (!coin.fSpendable) continue;
        const CAmount nValue = SelectionValue(coin, fAsset);
        if (coinControl != nullptr && coinControl->IsSelected(coin.Outpoint())) {
            setCoinsRet.insert(std::make_pair(coin.tx, static_cast<unsigned int>(coin.i)));
            nValueRet += nValue;
        } else {
            vFree.emplace_back(nValue, &coin);
        }
    }
    if (coinControl != nullptr && coinControl->HasSelected() && !coinControl->fAllowOtherInputs) {
        return nValueRet >= nTargetValue;
    }
    if (nValueRet >= nTargetValue) return true;
    const CAmount nRemaining = nTargetValue - nValueRet;
    auto take = [&](const COutput* coin, CAmount nValue) {
        setCoinsRet.insert(std::make_pair(coin->tx, static_cast<unsigned int>(coin->i)));
        nValueRet += nValue;
    };

    // One output of exactly the value needs no change.
    for (const auto& free : vFree) {
        if (free.first == nRemaining) {
            take(free.second, free.first);
            return true;
        }
    }
    // Else the smallest single output that leaves a change worth keeping.
    const std::pair<CAmount, const COutput*>* best = nullptr;
    for (const auto& free : vFree) {
        if (free.first >= nRemaining + ZELLS_PER_CENT && (best == nullptr || free.first < best->first)) best = &free;
    }
    if (best != nullptr) {
        take(best->second, best->first);
        return true;
    }
    // Else the largest first until the value is reached; of equal values the mixing kinds
    // prefer what their priority puts first.
    const bool fMixingKind = nCoinKind == ONLY_DENOMINATED || nCoinKind == ONLY_MIXING_COLLATERAL;
    std::stable_sort(vFree.begin(), vFree.end(), [fMixingKind](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first > b.first;
        return fMixingKind && a.second->SelectionPriority() < b.second->SelectionPriority();
    });
    for (const auto& free : vFree) {
        if (nValueRet >= nTargetValue) break;
        take(free.second, free.first);
    }
    if (nValueRet >= nTargetValue) return true;
    setCoinsRet.clear();
    nValueRet = 0;
    return false;
}

bool CWallet::CreateTransaction(const std::vector<CTxRecipient>& vecSend, CWalletTx& wtxNew, CReserveKey& reservekey,
                                CAmount& nFeeRet, int& nChangePosInOut, std::string& strFailReason,
                                const CCoinControl* coinControl, bool fSign, int nCoinKind, bool fInstantLock,
                                size_t* pnBytesRet, CCoinSendRefusal* pRefusal)
{
    if (g_masternodeSync.GetAssetID() < MASTERNODE_SYNC_LIST) {
        strFailReason = TranslateText("Synchronizing block data");
        return false;
    }
    CAmount nValue = 0;
    unsigned int nSubtractFeeFromAmount = 0;
    for (const CTxRecipient& recipient : vecSend) {
        if (recipient.nAmount < 0 || !IsValidCoinAmount(recipient.nAmount) || recipient.fAsset) {
            strFailReason = TranslateText("Transaction amounts must be positive");
            return false;
        }
        if (recipient.nLockMonths < 0 || recipient.nLockMonths > MAX_LOCK_MONTHS) {
            strFailReason = TranslateText("Invalid locked month (min: 0, max: 120)");
            return false;
        }
        nValue += recipient.nAmount;
        if (!IsValidCoinAmount(nValue)) {
            strFailReason = TranslateText("Transaction amounts must be positive");
            return false;
        }
        if (recipient.fSubtractFeeFromAmount) nSubtractFeeFromAmount++;
    }
    if (vecSend.empty()) {
        strFailReason = TranslateText("Transaction amounts must be positive");
        return false;
    }

    wtxNew.fTimeReceivedIsTxTime = 1;
    wtxNew.BindWallet(this);
    const int nChangePosRequest = nChangePosInOut;

    WalletLocks walletLocks(*this);

    const int nHeight = chainActive.Height();
    CMutableTransaction txNew;
    txNew.nVersion = nHeight < g_nStartVPOSHeight ? 102 : 103;
    // Now and then a lower lock time, so that a transaction's lock time does not tell when it
    // was made (a delayed or sent-on one looks the same).
    txNew.nLockTime = static_cast<uint32_t>(std::max(0, nHeight));
    if (RandomIntBelow(10) == 0) {
        txNew.nLockTime = static_cast<uint32_t>(std::max(0, static_cast<int>(txNew.nLockTime) - RandomIntBelow(100)));
    }
    const int64_t nBlocksPerMonth = nHeight >= g_nStartVPOSHeight ? 86400 : 17280;

    nFeeRet = 0;
    std::vector<std::pair<const CWalletTx*, unsigned int>> vCoins;
    for (int nRound = 0;; nRound++) {
        if (nRound == MAX_FEE_ROUNDS) {
            strFailReason = TranslateText("Transaction fee could not be settled");
            return false;
        }
        txNew.vin.clear();
        txNew.vout.clear();
        wtxNew.fFromMe = true;
        nChangePosInOut = nChangePosRequest;
        const CAmount nValueToSelect = nValue + (nSubtractFeeFromAmount == 0 ? nFeeRet : 0);

        bool fFirst = true;
        for (const CTxRecipient& recipient : vecSend) {
            const int64_t nUnlock = recipient.nLockMonths > 0 ? nHeight + recipient.nLockMonths * nBlocksPerMonth + 1 : 0;
            CTxOut txout(recipient.nAmount, recipient.scriptPubKey, nUnlock);
            if (!recipient.strRemark.empty()) {
                txout.vReserve = FillTransferVeskData(CAppHeader(1, TransferAppId(), TRANSFER_VESK_CMD), recipient.strRemark);
            }
            if (recipient.fSubtractFeeFromAmount) {
                txout.nValue -= nFeeRet / nSubtractFeeFromAmount;
                // The first such recipient pays what does not divide evenly.
                if (fFirst) {
                    fFirst = false;
                    txout.nValue -= nFeeRet % nSubtractFeeFromAmount;
                }
            }
            if (txout.nValue < GetDustThreshold(txout)) {
                if (recipient.fSubtractFeeFromAmount && nFeeRet > 0) {
                    strFailReason = txout.nValue < 0
                                        ? TranslateText("The transaction amount is too small to pay the fee")
                                        : TranslateText("The transaction amount is too small to send after the fee has been deducted");
                } else {
                    strFailReason = TranslateText("Transaction amount too small");
                }
                return false;
            }
            txNew.vout.push_back(txout);
        }

        std::set<std::pair<const CWalletTx*, unsigned int>> setCoins;
        CAmount nValueIn = 0;
        CCoinsLeftOut leftOut;
        if (!SelectCoinsForValue(nValueToSelect, setCoins, nValueIn, coinControl, nCoinKind, fInstantLock, nullptr, false,
                                 nullptr, &leftOut)) {
            CCoinSendRefusal refusal;
            refusal.fShort = true;
            // A payment from mixed funds only lacks those, whatever else the balance holds.
            refusal.fMixedOnly = nCoinKind == ONLY_DENOMINATED;
            refusal.leftOut = leftOut;
            refusal.nLockConfirmations = static_cast<int>(GetBlockSpacingRatioAtHeight(nHeight)) * ZAPLOCK_CONFIRMATIONS;
            // The command's answer names the coin as it always has; a window words the amounts in its own unit.
            strFailReason = CoinsShortText(refusal, [](CAmount n) { return FormatCoinAmount(n) + " " + CURRENCY_TICKER; });
            if (pRefusal != nullptr) *pRefusal = refusal;
            return false;
        }
        if (fInstantLock) {
            const int64_t nMaxCoins = g_sporkManager.GetSporkValue(SPORK_5_ZAPLOCK_MAX_VALUE);
            if (nMaxCoins <= MAX_MONEY / ZELLS_PER_COIN && nValueIn > nMaxCoins * ZELLS_PER_COIN) {
                strFailReason = ReplaceFirst(TranslateText("Zaplock doesn't support sending high values of transaction "
                                                           "inputs yet. Values of transaction inputs are currently limited "
                                                           "to %1 VESK."),
                                             "%1", std::to_string(nMaxCoins));
                if (pRefusal != nullptr) pRefusal->nZaplockMaxCoins = nMaxCoins;
                return false;
            }
        }

        CAmount nChange = nValueIn - nValue - (nSubtractFeeFromAmount == 0 ? nFeeRet : 0);
        if (nCoinKind == ONLY_DENOMINATED) {
            // Mixed funds make no change: a change output would link the send to its inputs.
            nFeeRet += nChange;
            nChange = 0;
            wtxNew.mapValue["MX"] = "1";
            wtxNew.mapValue["DS"] = "1";
            // Denominations spent: the next denominating step decides afresh what to skip.
            g_quelmixClient.ClearSkippedDenominations();
        }
        if (nChange > 0) {
            CScript scriptChange;
            if (coinControl != nullptr && IsValidDestination(coinControl->destChange)) {
                scriptChange = BuildScriptForDestination(coinControl->destChange);
            } else {
                CPubKey vchPubKey;
                if (!reservekey.GetReservedKey(vchPubKey, true)) {
                    strFailReason = TranslateText("Keypool ran out, please call keypoolrefill first");
                    return false;
                }
                scriptChange = BuildScriptForDestination(vchPubKey.GetID());
            }
            CTxOut changeOut(nChange, scriptChange);
            if (changeOut.nValue < GetDustThreshold(changeOut)) {
                // Change too small to spend later goes to the fee.
                nChangePosInOut = -1;
                nFeeRet += nChange;
                reservekey.ReturnToPool();
            } else {
                if (nChangePosInOut == -1) {
                    nChangePosInOut = RandomIntBelow(static_cast<int>(txNew.vout.size()) + 1);
                } else if (nChangePosInOut < 0 || static_cast<size_t>(nChangePosInOut) > txNew.vout.size()) {
                    strFailReason = TranslateText("Change index out of range");
                    return false;
                }
                txNew.vout.insert(txNew.vout.begin() + nChangePosInOut, changeOut);
            }
        } else {
            reservekey.ReturnToPool();
            nChangePosInOut = -1;
        }

        vCoins.assign(setCoins.begin(), setCoins.end());
        for (const auto& coin : vCoins) {
            txNew.vin.emplace_back(coin.first->GetHash(), coin.second, CScript(), WALLET_INPUT_SEQUENCE);
        }

        // Each round is measured with placeholder signatures of the largest size a real one
        // has; the real ones are made once, when the fee is settled.
        double dPriorityInputs = 0;
        for (size_t nIn = 0; nIn < vCoins.size(); nIn++) {
            const CWalletTx& prev = *vCoins[nIn].first;
            const CTxOut& prevOut = prev.tx.vout[vCoins[nIn].second];
            if (!ProduceScriptSignature(DummySignatureCreator(this), prevOut.scriptPubKey, txNew.vin[nIn].scriptSig)) {
                strFailReason = TranslateText("Signing transaction failed");
                return false;
            }
            const int nAge = std::max(0, prev.ChainDepth(false));
            dPriorityInputs += static_cast<double>(prevOut.nValue) * nAge;
        }

        const CTransaction txSized(txNew);
        const size_t nBytes = txSized.SerializedSize();
        if (pnBytesRet) *pnBytesRet = nBytes;
        for (CTxIn& in : txNew.vin) in.scriptSig.clear();
        wtxNew.tx = CTransaction(txNew);

        if (nBytes >= MAX_STANDARD_TX_SIZE) {
            strFailReason = TranslateText("Transaction too large");
            return false;
        }

        const CAmount nExtraFee = GetReserveExtraFee(wtxNew.tx);
        if (nExtraFee < 0) {
            strFailReason = TranslateText("Transaction reserver is too large");
            return false;
        }

        // A small, old enough transaction may go without a fee when the user allows it.
        if (fSendFreeTransactions && nBytes <= MAX_FREE_TRANSACTION_CREATE_SIZE && !fInstantLock && nExtraFee == 0 &&
            (coinControl == nullptr || coinControl->nMinimumTotalFee == 0)) {
            const double dPriority = dPriorityInputs / std::max(1u, txSized.ModifiedSize(static_cast<unsigned int>(nBytes)));
            const double dPriorityNeeded =
                std::max(FREE_TRANSACTION_MIN_PRIORITY, g_txMemPool.SmartPriorityEstimate(static_cast<int>(nTxConfirmTarget.load())));
            if (dPriority >= dPriorityNeeded) break;
        }

        CAmount nFeeNeeded = ComputeMinimumFee(nBytes, nTxConfirmTarget.load(), g_txMemPool);
        if (coinControl != nullptr && coinControl->nMinimumTotalFee > nFeeNeeded) nFeeNeeded = coinControl->nMinimumTotalFee;
        if (fInstantLock) nFeeNeeded = std::max(nFeeNeeded, CTxLockRequest(wtxNew.tx).RequiredFee());
        nFeeNeeded += nExtraFee;
        // A fee the pool would not relay for this size will not get better on another round.
        if (nFeeNeeded < g_minRelayFeeRate.FeeForSize(nBytes)) {
            strFailReason = TranslateText("Transaction too large for fee policy");
            return false;
        }
        if (nFeeRet >= nFeeNeeded) break;
        nFeeRet = nFeeNeeded;
    }

    if (fSign) {
        // Signatures cover every input's outpoint and every output: the unsigned form serves them all.
        const CTransaction txUnsigned(txNew);
        for (size_t nIn = 0; nIn < vCoins.size(); nIn++) {
            const CScript& scriptPubKey = vCoins[nIn].first->tx.vout[vCoins[nIn].second].scriptPubKey;
            if (!ProduceScriptSignature(TransactionSignatureCreator(this, &txUnsigned, static_cast<unsigned int>(nIn), SIGHASH_ALL),
                                        scriptPubKey, txNew.vin[nIn].scriptSig)) {
                strFailReason = TranslateText("Signing transaction failed");
                return false;
            }
        }
        wtxNew.tx = CTransaction(txNew);
    }
    return true;
}

bool CWallet::CommitTransaction(CWalletTx& wtxNew, CReserveKey& reservekey, CConnman* connman, const std::string& strCommand,
                                std::string* pstrRefusal)
{
    const uint256 hash = wtxNew.GetHash();
    bool fNewToWallet = false;
    // -walletnotify waits for the commit to stand: a script told of a payment that is then
    // forgotten would find no such transaction.
    bool fNotifyHeld = false;
    const auto stands = [&] {
        if (fNotifyHeld) {
            LockGuard<RecursiveMutex> lock(cs_wallet);
            RunWalletNotify(hash);
        }
        return true;
    };
    {
        WalletLocks walletLocks(*this);
        LogPrintCategory(nullptr, "CommitTransaction:\n%s", wtxNew.tx.ToString());
        // The change key is used from now on, whatever the pool says.
        reservekey.KeepReserved();
        wtxNew.BindWallet(this);
        fNewToWallet = mapWallet.count(hash) == 0;
        if (!AddToWallet(wtxNew, false, &fNotifyHeld)) return false;
        StartRelayRequestCount(hash);
    }
    if (!GetBroadcastTransactions()) return stands();

    // The pool and the instant-lock manager take their locks after the chain lock; the wallet
    // lock is not held here, so a caller holding chain, manager and wallet in that order is
    // the only way it is held.
    const bool fLockRequest = strCommand == NetMsgType::TXLOCKREQUEST;
    if (fLockRequest && fNewToWallet && !g_txMemPool.HasTransaction(hash) && !CTxLockRequest(wtxNew.tx).IsValid()) {
        // Judged before the pool: taken and then withdrawn, the payment would have pushed out
        // what a full pool held and raised its minimum fee.
        LogPrintCategory(nullptr, "CommitTransaction(): Error: the instant-lock request was refused, txid=%s\n",
                         hash.ToString());
        ForgetRefusedTransaction(hash);
        if (pstrRefusal != nullptr) *pstrRefusal = LOCK_REQUEST_REFUSED;
        return false;
    }
    CValidationState state;
    bool fInputsMissing = false;
    const bool fAccepted = AcceptToMemoryPool(g_txMemPool, state, wtxNew.tx, false, &fInputsMissing, false, false);
    if (!fAccepted) {
        const std::string strRefusal = state.GetRejectCode() != 0
                                           ? FormatToString("code %u: %s", state.GetRejectCode(), state.GetRejectReason())
                                           : fInputsMissing ? std::string("missing inputs") : state.GetRejectReason();
        if (state.GetRejectCode() != REJECT_ALREADY_KNOWN) {
            LogPrintCategory(nullptr, "CommitTransaction(): Error: Transaction not valid (%s)\n", strRefusal);
            if (pstrRefusal != nullptr) *pstrRefusal = strRefusal;
            // Kept, the refused payment would hold its inputs, hide its change and be offered
            // again at the next start: the caller told of the refusal would pay twice.
            if (fNewToWallet) {
                ForgetRefusedTransaction(hash);
            } else {
                stands();
            }
            return false;
        }
        // The pool or the chain has it already: the payment is made, and it stays.
        LogPrintCategory(nullptr, "CommitTransaction(): already known (%s), txid=%s\n", strRefusal, hash.ToString());
        if (!g_txMemPool.HasTransaction(hash)) return stands();
    }
    if (fLockRequest) {
        if (connman == nullptr || !g_zaplock.ProcessTxLockRequest(CTxLockRequest(wtxNew.tx), *connman)) {
            LogPrintCategory(nullptr, "CommitTransaction(): Error: the instant-lock request was refused, txid=%s\n",
                             hash.ToString());
            // Never relayed, the payment is taken back: out of the pool (with what spends it)
            // and out of the wallet, so the refusal is true and a retry pays once. One the pool
            // had before this commit, or a block took meanwhile, is paid and answered as sent.
            WalletLocks walletLocks(*this);
            const auto it = mapWallet.find(hash);
            if (fAccepted && fNewToWallet && it != mapWallet.end() && !it->second.IsInMainChain()) {
                std::list<CTransaction> removed;
                g_txMemPool.RemoveTx(wtxNew.tx, removed, true);
                ForgetRefusedTransaction(hash);
                if (pstrRefusal != nullptr) *pstrRefusal = LOCK_REQUEST_REFUSED;
                return false;
            }
            if (!g_txMemPool.HasTransaction(hash)) return stands();
        }
    }
    if (connman != nullptr) connman->RelayTx(wtxNew.tx);
    return stands();
}

void CWallet::ReleaseInputs(const CTransaction& tx)
{
    // The wallet's to spend again unless something else still spends them.
    for (const CTxIn& txin : tx.vin) {
        const auto prev = mapWallet.find(txin.prevout.hash);
        if (prev == mapWallet.end() || txin.prevout.n >= prev->second.tx.vout.size()) continue;
        if (IsMineOutput(prev->second.tx.vout[txin.prevout.n]) != OWNERSHIP_NO &&
            !IsOutputSpent(txin.prevout.hash, txin.prevout.n)) {
            setUnspentOutpoints.insert(txin.prevout);
        }
    }
}

void CWallet::ForgetRefusedTransaction(const uint256& hash)
{
    WalletLocks walletLocks(*this);
    const auto it = mapWallet.find(hash);
    // Taken in by the pool after all (another path offered it meanwhile): the wallet keeps it.
    if (it == mapWallet.end() || g_txMemPool.HasTransaction(hash)) return;
    const CWalletTx& wtx = it->second;
    if (!FileWrite([&](CWalletDB& db) { return db.EraseWalletTx(hash); })) {
        LogError("%s: could not erase refused transaction %s", __func__, hash.ToString());
    }
    const auto ordered = mapTxOrdered.equal_range(wtx.nOrderPos);
    for (auto entry = ordered.first; entry != ordered.second; ++entry) {
        if (entry->second == &wtx) {
            mapTxOrdered.erase(entry);
            break;
        }
    }
    for (unsigned int i = 0; i < wtx.tx.vout.size(); i++) setUnspentOutpoints.erase(COutPoint(hash, i));
    for (const CTxIn& txin : wtx.tx.vin) {
        const auto spends = mapTxSpends.equal_range(txin.prevout);
        for (auto spend = spends.first; spend != spends.second; ++spend) {
            if (spend->second == hash) {
                mapTxSpends.erase(spend);
                break;
            }
        }
    }
    MarkInputsDirty(wtx.tx);
    const CTransaction tx = wtx.tx;
    mapWallet.erase(it);
    ReleaseInputs(tx);
    ClearTallies();
    {
        LockGuard<Mutex> lock(cs_requestCounts);
        mapRequestCount.erase(hash);
    }
    NotifyTransactionChanged(this, hash, CT_DELETED);
}

bool CWallet::FundRawTransaction(CMutableTransaction& tx, CAmount& nFeeRet, int& nChangePosRet, std::string& strFailReason,
                                 bool fIncludeWatching)
{
    nFeeRet = 0;
    nChangePosRet = -1;
    std::vector<CTxRecipient> vecSend;
    CCoinControl coinControl;
    coinControl.fAllowOtherInputs = true;
    coinControl.fAllowWatchOnly = fIncludeWatching;
    {
        LockGuard<RecursiveMutex> chainLock(g_chainLock);
        LockGuard<RecursiveMutex> lock(cs_wallet);
        const int32_t nHeight = chainActive.Height();
        for (const CTxOut& out : tx.vout) {
            // The builder locks by months: an unlock height the month count cannot express is
            // refused here rather than let the count's range error escape.
            int32_t nMonths = 0;
            if (out.nUnlockedHeight > nHeight) {
                try {
                    nMonths = GetLockMonth(nHeight, out, tx.nVersion);
                } catch (const std::runtime_error&) {
                    strFailReason = TranslateText("Invalid locked month (min: 0, max: 120)");
                    return false;
                }
            }
            vecSend.emplace_back(out.scriptPubKey, out.nValue, false, nMonths);
        }
        for (const CTxIn& txin : tx.vin) {
            const auto prev = mapWallet.find(txin.prevout.hash);
            if (prev == mapWallet.end() || txin.prevout.n >= prev->second.tx.vout.size()) {
                strFailReason = TranslateText("Transaction input is not an output of the wallet");
                return false;
            }
            coinControl.Select(txin.prevout);
        }
    }

    // The builder prices each output with the plain reserve; what the given outputs carry beyond
    // it (a remark, a payload) adds bytes and the reserve's own fee, priced on a second round.
    size_t nExtraBytes = 0;
    const size_t nPlainReserve = GetCompactSizeLength(DefaultTxOutReserve().size()) + DefaultTxOutReserve().size();
    for (const CTxOut& out : tx.vout) {
        const size_t nReserve = GetCompactSizeLength(out.vReserve.size()) + out.vReserve.size();
        if (nReserve > nPlainReserve) nExtraBytes += nReserve - nPlainReserve;
    }
    const CAmount nReserveFee = GetReserveExtraFee(CTransaction(tx));
    if (nReserveFee < 0) {
        strFailReason = TranslateText("Transaction reserver is too large");
        return false;
    }

    CReserveKey reserveKey(this);
    CWalletTx wtx;
    if (!CreateTransaction(vecSend, wtx, reserveKey, nFeeRet, nChangePosRet, strFailReason, &coinControl, false)) return false;
    if (nExtraBytes > 0 || nReserveFee > 0) {
        coinControl.nMinimumTotalFee = nFeeRet + ComputeMinimumFee(nExtraBytes, nTxConfirmTarget.load(), g_txMemPool) + nReserveFee;
        reserveKey.ReturnToPool();
        wtx = CWalletTx();
        nChangePosRet = -1;
        if (!CreateTransaction(vecSend, wtx, reserveKey, nFeeRet, nChangePosRet, strFailReason, &coinControl, false)) return false;
    }

    // The given outputs stay as they are (their unlock heights and reserves too); the change goes
    // where the builder put it among outputs of the same order.
    if (nChangePosRet != -1) {
        tx.vout.insert(tx.vout.begin() + nChangePosRet, wtx.tx.vout[nChangePosRet]);
        reserveKey.KeepReserved();
    }
    for (const CTxIn& txin : wtx.tx.vin) {
        if (!coinControl.IsSelected(txin.prevout)) tx.vin.emplace_back(txin.prevout, CScript(), txin.nSequence);
    }
    return true;
}
