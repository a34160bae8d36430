// The wallet's builders of application-layer transactions: asset and candy (commands 200..206)
// and applications (100..103). Both share one loop that settles the fee: outputs, coin (and
// asset) selection, the changes, inputs, the outputs the inputs decide, sorting, signing and
// pricing, repeated with the fee found until it suffices. Neither commits.

#include <wallet/walletapp.h>
#include <wallet/fees.h>
#include <wallet/wallet.h>
#include <wallet/walletlocks.h>

#include <app/codec.h>
#include <app/identifiers.h>
#include <appchain/appregistry.h>
#include <consensus/forkconsensus.h>
#include <consensus/subsidy.h>
#include <key/base58.h>
#include <masternode/sync.h>
#include <mempool/txmempool.h>
#include <node/chainstate.h>
#include <policy/policy.h>
#include <script/sign.h>
#include <script/standard.h>
#include <spork/spork.h>
#include <storage/coinentry.h>
#include <util/random.h>
#include <util/translation.h>
#include <zaplock/txlock.h>

#include <algorithm>

// The reference points into this body or at the static null id, so the body must outlive it. An
// issue falls to the default: AddAdminOutputs derives a new asset's id by hashing its issue
// record.
const uint256& CAssetTxBody::AssetId(uint32_t nAppCmd) const
{
    static const uint256 nullId;
    switch (nAppCmd) {
    case ADD_ASSET_CMD:
    case TRANSFER_ASSET_CMD:
    case DESTORY_ASSET_CMD: return common.assetId;
    case PUT_CANDY_CMD: return putCandy.assetId;
    case GET_CANDY_CMD: return claim.assetId;
    default: return nullId;
    }
}

namespace {

constexpr int32_t MAX_ASSET_LOCK_MONTHS = 120;

using SelectedSet = std::set<std::pair<const CWalletTx*, unsigned int>>;

// Fills one placeholder after translation. Only the first match is replaced: "a %s b %s" with "x"
// gives "a x b %s". A translated text that lacks the placeholder comes back unchanged.
std::string WithFirst(std::string text, const std::string& from, const std::string& to)
{
    const size_t pos = text.find(from);
    if (pos != std::string::npos) text.replace(pos, from.size(), to);
    return text;
}

const CTxOut& SpentOut(const std::pair<const CWalletTx*, unsigned int>& coin) { return coin.first->tx.vout[coin.second]; }

/** Inputs in the order of their outpoints' text form: the hash from its last byte, then the index. */
bool InputBefore(const CTxIn& a, const CTxIn& b)
{
    const unsigned char* pa = a.prevout.hash.begin();
    const unsigned char* pb = b.prevout.hash.begin();
    for (int i = 31; i >= 0; i--) {
        if (pa[i] != pb[i]) return pa[i] < pb[i];
    }
    return a.prevout.n < b.prevout.n;
}

// Order by value, then script length, then script bytes: of two outputs worth 5, a 23-byte script
// goes before a 25-byte one whatever the bytes are. Lock height and reserve are not compared, so
// outputs differing only there count as ties.
bool OutputBefore(const CTxOut& a, const CTxOut& b)
{
    if (a.nValue != b.nValue) return a.nValue < b.nValue;
    if (a.scriptPubKey.size() != b.scriptPubKey.size()) return a.scriptPubKey.size() < b.scriptPubKey.size();
    return std::lexicographical_compare(a.scriptPubKey.begin(), a.scriptPubKey.end(), b.scriptPubKey.begin(),
                                        b.scriptPubKey.end());
}

/** Everything the shared loop needs to know of one builder's call. */
struct ForkTxRequest {
    // Decides which body may be read: assetBody when true, appBody when false. The other pointer
    // stays null.
    bool fAssetBuilder = true;
    CAppHeader header;
    const CAssetTxBody* assetBody = nullptr;
    const CAppTxBody* appBody = nullptr;
    // This and the other pointers borrow the caller's arguments. They stay valid because the
    // builder runs to its end before the create call returns.
    const std::vector<CTxRecipient>* recipients = nullptr;
    const CBase58Address* coinSource = nullptr;
    const CBase58Address* assetSource = nullptr;
    const CCoinControl* coinControl = nullptr;
    bool fSign = true;
    int nCoinKind = ALL_COINS;
    bool fInstantLock = false;
    CAmount nCoinTotal = 0;
    CAmount nAssetTotal = 0;
    // The fee the first pass starts from. For applications it is also a floor under the fee
    // computed in each pass.
    CAmount nBaseFee = 0;
    CForkTxChainLimit* pChainLimit = nullptr;
};

// These commands move units the wallet already holds, so asset coins must be selected for them. An
// issue and an added supply select none, and a claim takes its units from the candy output it
// spends.
bool SpendsAsset(uint32_t nAppCmd)
{
    return nAppCmd == TRANSFER_ASSET_CMD || nAppCmd == DESTORY_ASSET_CMD || nAppCmd == PUT_CANDY_CMD;
}

// Builds one transaction for one request. Run fixes the height, version and lock time, then
// repeats Pass, which rebuilds the inputs and outputs from nothing for the current fee and either
// accepts that fee or raises it. The fee, change position and error text are references to the
// caller's variables, so they change as the passes go and keep their last values after a failure.
// The two bodies differ mainly in payloads, change addresses and error texts.
class ForkTxBuilder
{
public:
    ForkTxBuilder(CWallet& wallet, const ForkTxRequest& req, CWalletTx& wtxNew, CReserveKey& reservekey, CAmount& nFeeRet,
                  int& nChangePosRet, std::string& strFailReason)
        : m_wallet(wallet), m_req(req), m_wtx(wtxNew), m_reserve(reservekey), m_nFee(nFeeRet), m_nChangePos(nChangePosRet),
          m_error(strFailReason)
    {
    }

    bool Run()
    {
        m_wtx.BindWallet(&m_wallet);
        m_wtx.fTimeReceivedIsTxTime = 1;
        m_wtx.MarkDirty();
        // Held over all rounds, so the height, the coins selected and the keys used for signing
        // belong to one view of the wallet and chain.
        WalletLocks walletLocks(m_wallet);
        m_nHeight = chainActive.Height();
        m_tx.nVersion = m_nHeight < g_nStartVPOSHeight ? 102 : 103;
        // Now and then an earlier lock time, so that it does not tell when the transaction was made.
        m_tx.nLockTime = static_cast<uint32_t>(std::max(0, m_nHeight));
        if (RandomIntBelow(10) == 0) {
            // One time in ten the lock time moves back by 0 to 99 blocks, and it stops at zero: at
            // height 50 a draw of 80 gives 0, not a wrapped unsigned value.
            m_tx.nLockTime = static_cast<uint32_t>(std::max(0, static_cast<int>(m_tx.nLockTime) - RandomIntBelow(100)));
        }
        m_nFee = std::max<CAmount>(0, m_req.nBaseFee);
        // The fee only rises from one round to the next. With 1000 to send and a first fee of 0, a
        // pass that needs 250 makes the next one select for 1250; if an extra input then raises
        // the need to 400, the third selects for 1400. The bound ends a search that keeps adding
        // inputs.
        for (int nRound = 0; nRound < MAX_FEE_ROUNDS; nRound++) {
            bool fDone = false;
            if (!Pass(fDone)) return false;
            if (fDone) return true;
        }
        return Fail("Transaction fee could not be settled");
    }

private:
    bool Fail(const char* text)
    {
        m_error = TranslateText(text);
        return false;
    }

    // The height at which a locked output opens, counted from the next block; zero or fewer months
    // means no lock. At height 1000, below the VPOS start, 2 months give 1000 + 1 + 2 * 17280 =
    // 35561. The month's length in blocks depends on the height at building time, not on the
    // height at which the lock ends.
    int64_t UnlockHeight(int32_t nMonths) const
    {
        if (nMonths <= 0) return 0;
        const int64_t nBlocksPerMonth = m_nHeight < g_nStartVPOSHeight ? 17280 : 86400;
        return static_cast<int64_t>(m_nHeight) + 1 + nMonths * nBlocksPerMonth;
    }

    // The reserve bytes that tell what an output is for. Outputs without application meaning get
    // the default reserve, among them the plain coin outputs of an asset transaction. The
    // authorisation case dereferences coinSource, which CreateAppTransaction has checked for that
    // command.
    std::vector<unsigned char> RecipientPayload(const CTxRecipient& r) const
    {
        const CAppHeader& h = m_req.header;
        if (!m_req.fAssetBuilder) {
            const CAppTxBody& body = *m_req.appBody;
            if (h.nAppCmd == ADD_AUTH_CMD || h.nAppCmd == DELETE_AUTH_CMD) {
                return FillAuthData(m_req.coinSource->ToString(), h, body.auth);
            }
            if (h.nAppCmd == CREATE_EXTEND_TX_CMD) return FillExtendData(h, body.extend);
            return DefaultTxOutReserve();
        }
        if (!r.fAsset) return DefaultTxOutReserve();
        const CAssetTxBody& body = *m_req.assetBody;
        switch (h.nAppCmd) {
        case ADD_ASSET_CMD:
        case DESTORY_ASSET_CMD: return FillCommonData(h, body.common);
        // A transfer may have several recipients, so each output carries its own amount and
        // remark; only the asset id comes from the shared body. Using the body's amount here would
        // make the payload disagree with the output's value.
        case TRANSFER_ASSET_CMD: {
            CCommonData common;
            common.assetId = body.common.assetId;
            common.amount = r.nAmount;
            common.remarks = r.strRemark;
            return FillCommonData(h, common);
        }
        case PUT_CANDY_CMD: return FillPutCandyData(h, body.putCandy);
        case GET_CANDY_CMD: {
            CGetCandyData claim;
            claim.assetId = body.claim.assetId;
            claim.amount = r.nAmount;
            return FillGetCandyData(h, claim);
        }
        default: return DefaultTxOutReserve();
        }
    }

    /** The admin address the changes return to, from the confirmed asset or application record. */
    bool AdminAddress(std::string& admin)
    {
        if (m_req.fAssetBuilder) {
            CAssetId_AssetInfo_IndexValue info;
            if (!GetAssetInfoByAssetId(m_req.assetBody->AssetId(m_req.header.nAppCmd), info, false)) {
                return Fail("Cannot get asset info by asset id");
            }
            admin = info.adminAddress;
        } else {
            CAppId_AppInfo_IndexValue info;
            if (!GetAppInfoByAppId(m_req.header.appId, info, false)) return Fail("Cannot get app info by app id");
            admin = info.adminAddress;
        }
        return true;
    }

    /** Whether one of the coins pays the admin (examined in order); false with a reason when one has no address. */
    bool AnyPaysAdmin(const SelectedSet& coins, const std::string& admin, bool& fPays)
    {
        fPays = false;
        for (const auto& coin : coins) {
            CTxDestination dest;
            // A script without a readable address fails the build instead of being skipped, but
            // only if it is met before a match, since the search ends at the first coin that pays
            // the admin.
            if (!ExtractScriptDestination(SpentOut(coin).scriptPubKey, dest)) return Fail("Invalid vesk coins");
            if (CBase58Address(dest).ToString() == admin) {
                fPays = true;
                return true;
            }
        }
        return true;
    }

    // Takes a key from the pool for a change output. The flag records that an output of this pass
    // is meant to pay it, so whoever drops that output must clear the flag and return the key.
    bool ReservedChangeScript(CScript& script)
    {
        CPubKey key;
        if (!m_reserve.GetReservedKey(key, true)) return Fail("Keypool ran out, please call keypoolrefill first");
        script = BuildScriptForDestination(key.GetID());
        m_fReservedUsed = true;
        return true;
    }

    // Picks the coin change's address by priority: the coin control's destination, then the admin
    // if a selected coin came from the admin, then for an extension the user's own address, and
    // last a reserved key. Selection must already have filled m_coins.
    bool CoinChangeScript(CScript& script)
    {
        if (m_req.coinControl != nullptr && IsValidDestination(m_req.coinControl->destChange)) {
            script = BuildScriptForDestination(m_req.coinControl->destChange);
            return true;
        }
        const uint32_t cmd = m_req.header.nAppCmd;
        // An issue and a registration are excluded because their asset or application has no
        // record yet from which an admin could be looked up.
        const bool fToAdmin = m_req.fAssetBuilder ? cmd != ISSUE_ASSET_CMD && cmd >= ADD_ASSET_CMD && cmd <= GET_CANDY_CMD
                                                  : cmd != REGISTER_APP_CMD;
        if (fToAdmin) {
            std::string admin;
            bool fPays = false;
            if (!AdminAddress(admin) || !AnyPaysAdmin(m_coins, admin, fPays)) return false;
            if (fPays) {
                script = BuildScriptForDestination(CBase58Address(admin).GetDestination());
                return true;
            }
            // An extension's change goes back to the user's address that paid for it.
            if (!m_req.fAssetBuilder && cmd == CREATE_EXTEND_TX_CMD) {
                script = BuildScriptForDestination(m_req.coinSource->GetDestination());
                return true;
            }
        }
        return ReservedChangeScript(script);
    }

    // Follows the same priority as the coin change, but looks at the asset coins and has no case
    // for an extension. The loop does not stop at a match, so an unreadable script in any selected
    // asset coin fails the build.
    bool AssetChangeScript(CScript& script)
    {
        if (m_req.coinControl != nullptr && IsValidDestination(m_req.coinControl->destChange)) {
            script = BuildScriptForDestination(m_req.coinControl->destChange);
            return true;
        }
        std::string admin;
        if (!AdminAddress(admin)) return false;
        bool fPays = false;
        for (const auto& coin : m_assetCoins) {
            CTxDestination dest;
            if (!ExtractScriptDestination(SpentOut(coin).scriptPubKey, dest)) return Fail("Invalid asset coins");
            if (CBase58Address(dest).ToString() == admin) fPays = true;
        }
        if (fPays) {
            script = BuildScriptForDestination(CBase58Address(admin).GetDestination());
            return true;
        }
        return ReservedChangeScript(script);
    }

    // Turns a failed selection into the most fitting reason and returns false in every case. The
    // wallet's balance separates a real shortage from coins that exist but cannot be used now, for
    // which the advice is to wait and not to add funds.
    bool CoinSelectionFailed(CAmount nTarget, CAmount nFound)
    {
        const CBase58Address* source = m_req.coinSource;
        if (!m_req.fAssetBuilder) {
            // A restriction on the kind of coin is named first, since the balances compared
            // further down do not take the kind into account.
            if (m_req.nCoinKind == ONLY_NOT1000IFMN) {
                Fail("Unable to locate enough funds for this transaction that are not equal 1000 VESK.");
            } else if (m_req.nCoinKind == ONLY_NONDENOMINATED_NOT1000IFMN) {
                Fail("Unable to locate enough Quelmix non-denominated funds for this transaction that are not equal 1000 VESK.");
            } else if (m_req.nCoinKind == ONLY_DENOMINATED) {
                m_error = MixedFundsShortText();
            } else if (nFound < nTarget && source != nullptr) {
                // With a source address only that address's balance counts: the wallet may hold
                // plenty elsewhere and the user still has to fund this address.
                if (m_wallet.GetAvailableBalance(false, nullptr, source) < nTarget) {
                    m_error = WithFirst(TranslateText("Please transfer at least 0.01 VESK to address(%s)."), "%s", source->ToString());
                } else if (m_req.fInstantLock) {
                    // The number shown follows the block spacing at the current height: a ratio of
                    // 5 turns the 6 confirmations into 30.
                    const int64_t nConfirmations = 6 * GetBlockSpacingRatioAtHeight(m_nHeight);
                    m_error = WithFirst(TranslateText("Zaplock requires inputs with at least %d confirmations, you might need "
                                                      "to wait a few minutes and try again."),
                                        "%d", std::to_string(nConfirmations));
                } else {
                    CoinsAtChainLimit();
                }
                return false;
            } else if (nFound < nTarget) {
                if (m_wallet.GetAvailableBalance() >= nTarget) {
                    CoinsAtChainLimit();
                } else {
                    Fail("Insufficient funds.");
                }
            }
            if (m_error.empty()) Fail("Insufficient funds.");
            // Called for its message only: if the value found passes the instant lock's limit,
            // that reason replaces the one set above.
            InstantLockLimit(nFound);
            return false;
        }
        if (nFound < nTarget) {
            const bool fShort = m_wallet.GetAvailableBalance(false, nullptr, source) < nTarget;
            if (!fShort) return CoinsAtChainLimit();
            if (source == nullptr) return Fail("Please transfer at least 0.01 VESK to wallet.");
            m_error = WithFirst(TranslateText("Please transfer at least 0.01 VESK to address(%s)."), "%s", source->ToString());
            return false;
        }
        // A selection that found enough and still failed must not leave the caller without a reason.
        if (m_error.empty()) Fail("Insufficient funds.");
        return false;
    }

    // Reports coins held back by the limit on chained unconfirmed transactions. The count is
    // handed over only if the caller gave a place for it, and it comes from the latest coin
    // selection.
    bool CoinsAtChainLimit()
    {
        if (m_req.pChainLimit != nullptr) m_req.pChainLimit->nCoins = m_coinsLeftOut.nAtChainLimit;
        return Fail("Reach the current change limit,please try again later.");
    }

    /** False with the reason when the instant lock's limit on the inputs' value is passed. */
    bool InstantLockLimit(CAmount nValueIn)
    {
        if (!m_req.fInstantLock) return true;
        const int64_t nMaxCoins = g_sporkManager.GetSporkValue(SPORK_5_ZAPLOCK_MAX_VALUE);
        // The division comes first so that a huge spork value cannot overflow the multiplication;
        // a limit above all possible money is no limit. A value exactly equal to the limit still
        // passes.
        if (nMaxCoins > MAX_MONEY / ZELLS_PER_COIN || nValueIn <= nMaxCoins * ZELLS_PER_COIN) return true;
        m_error = WithFirst(TranslateText("Zaplock doesn't support sending high values of transaction inputs yet. Values of "
                                          "transaction inputs are currently limited to %1 VESK."),
                            "%1", std::to_string(nMaxCoins));
        return false;
    }

    // Adds the outputs that Pass left out because their recipient has an empty script, the mark
    // for the admin. It needs m_spent filled and sorted, since the first input's script becomes
    // the admin's, and it must run before the outputs are sorted.
    bool AddAdminOutputs()
    {
        const uint32_t cmd = m_req.header.nAppCmd;
        const bool fIssue = m_req.fAssetBuilder && cmd == ISSUE_ASSET_CMD;
        const bool fRegister = !m_req.fAssetBuilder && cmd == REGISTER_APP_CMD;
        if (!fIssue && !fRegister) return true;
        bool fSeen = false;
        for (const CTxRecipient& r : *m_req.recipients) {
            if (!r.scriptPubKey.empty()) continue;
            // A second marked recipient is refused, so an issue or a registration cannot end up
            // with two admin outputs.
            if (fSeen) return fIssue ? Fail("Issue asset need 1 admin only") : Fail("Register app need 1 admin only");
            fSeen = true;
            // Whoever pays for the issue or the registration becomes its admin.
            CTxOut admin(r.nAmount, m_spent.front(), 0);
            if (fIssue) {
                admin.vReserve = FillIssueData(m_req.header, m_req.assetBody->issue);
                m_tx.vout.push_back(admin);
                const CAssetData& record = m_req.assetBody->issue;
                // An issue can hand out candy in the same transaction. The asset has no confirmed
                // record yet, so its id is computed from the issue data, and the extra output gets
                // its own header with the candy command in place of the issue command.
                if (record.payCandy) {
                    CPutCandyData candy;
                    candy.assetId = HashAssetIssue(record, ID_HASH_TYPE, ID_HASH_VERSION);
                    candy.amount = record.candyAmount;
                    candy.expired = record.candyExpired;
                    candy.remarks = record.remarks;
                    CTxOut candyOut(record.candyAmount, BuildScriptForDestination(CBase58Address(g_strCandyAddress).GetDestination()), 0);
                    CAppHeader candyHeader = m_req.header;
                    candyHeader.nAppCmd = PUT_CANDY_CMD;
                    candyOut.vReserve = FillPutCandyData(candyHeader, candy);
                    m_tx.vout.push_back(candyOut);
                }
            } else {
                CTxDestination dest;
                if (!ExtractScriptDestination(admin.scriptPubKey, dest)) return Fail("Cannot get admin address");
                admin.vReserve = FillRegisterData(CBase58Address(dest).ToString(), m_req.header, m_req.appBody->app);
                m_tx.vout.push_back(admin);
            }
        }
        return true;
    }

    /** The candy input is the claim's own: no key of the wallet signs it. */
    size_t SignedInputs() const
    {
        const bool fClaim = m_req.fAssetBuilder && m_req.header.nAppCmd == GET_CANDY_CMD;
        // Relies on Pass appending the candy input after the sorted ones, so it is the last: with
        // two coins and the candy, inputs 0 and 1 are signed. Call it only once that input is in
        // place, or the subtraction drops a wallet input.
        return fClaim ? m_tx.vin.size() - 1 : m_tx.vin.size();
    }

    bool Sign()
    {
        // Signatures cover every input's outpoint and every output: the unsigned form serves them all.
        const CTransaction txUnsigned(m_tx);
        // The scripts are written into m_tx while each signature is made over the separate
        // unsigned copy, so an earlier input's signature does not affect a later one.
        for (size_t n = 0; n < SignedInputs(); n++) {
            const TransactionSignatureCreator creator(&m_wallet, &txUnsigned, static_cast<unsigned int>(n), SIGHASH_ALL);
            if (!ProduceScriptSignature(creator, m_spent[n], m_tx.vin[n].scriptSig)) return Fail("Signing transaction failed");
        }
        m_wtx.tx = CTransaction(m_tx);
        return true;
    }

    // One attempt at the current fee. False means the build failed and the reason is set; true
    // with fDone unset means the fee was raised and another pass is needed. Whatever the previous
    // pass left is cleared first, as a new fee can change the coins, the change and the order of
    // everything.
    bool Pass(bool& fDone)
    {
        const uint32_t cmd = m_req.header.nAppCmd;
        m_tx.vin.clear();
        m_tx.vout.clear();
        m_spent.clear();
        m_wtx.fFromMe = true;
        m_nChangePos = -1;
        m_fReservedUsed = false;
        CAmount nCoinTarget = m_req.nCoinTotal + m_nFee;
        // The admin of an issue or a registration is whoever pays: it needs an input before its fee is known.
        const bool fAdminFromInput = m_req.fAssetBuilder ? cmd == ISSUE_ASSET_CMD : cmd == REGISTER_APP_CMD;
        if (fAdminFromInput) nCoinTarget = std::max<CAmount>(nCoinTarget, 1);

        for (const CTxRecipient& r : *m_req.recipients) {
            // Admin recipients wait for AddAdminOutputs, because their script is known only once
            // the inputs are chosen. Their amount is already part of the totals.
            if (r.scriptPubKey.empty()) continue;
            CTxOut out(r.nAmount, r.scriptPubKey, m_req.fAssetBuilder ? UnlockHeight(r.nLockMonths) : 0);
            out.vReserve = RecipientPayload(r);
            // Asset outputs are exempt from the dust test: their value counts asset units, not
            // coins, so a coin threshold says nothing about them.
            const bool fDustTested = !m_req.fAssetBuilder || !IsAssetTxOut(out);
            if (fDustTested && out.nValue < GetDustThreshold(out)) return Fail("Transaction amount too small");
            m_tx.vout.push_back(out);
        }

        CAmount nValueIn = 0;
        // Coins are selected for the amount and the fee together, so a raised fee may bring in
        // more inputs and with them a larger transaction.
        if (!m_wallet.SelectCoinsForValue(nCoinTarget, m_coins, nValueIn, m_req.coinControl, m_req.nCoinKind, m_req.fInstantLock,
                                          m_req.coinSource, false, nullptr, &m_coinsLeftOut)) {
            return CoinSelectionFailed(nCoinTarget, nValueIn);
        }
        if (!InstantLockLimit(nValueIn)) return false;

        m_assetCoins.clear();
        CAmount nAssetIn = 0;
        const bool fSpendsAsset = m_req.fAssetBuilder && SpendsAsset(cmd);
        if (fSpendsAsset) {
            const uint256& assetId = m_req.assetBody->AssetId(cmd);
            CCoinsLeftOut leftOut;
            // A second selection, for the asset alone and from its own source address. It does not
            // ask for instant lock inputs, since the asset builder never sets that flag.
            if (!m_wallet.SelectCoinsForValue(m_req.nAssetTotal, m_assetCoins, nAssetIn, m_req.coinControl, m_req.nCoinKind, false,
                                              m_req.assetSource, true, &assetId, &leftOut)) {
                if (nAssetIn >= m_req.nAssetTotal) return Fail("Insufficient asset funds.");
                // As with coins, the balance tells a shortage from units that are there but at the
                // chain limit; only the second case fills the caller's count.
                const CAmount nAvailable = m_wallet.GetAvailableBalance(true, &assetId, m_req.assetSource);
                if (nAvailable < m_req.nAssetTotal) return Fail("Insufficient asset funds.");
                if (m_req.pChainLimit != nullptr) m_req.pChainLimit->nAsset = leftOut.nAtChainLimit;
                return Fail("Reach the current asset change limit,please try again later.");
            }
        }

        // The target already contains the fee, so this is what goes back to the wallet: inputs of
        // 1000 for a payment of 600 and a fee of 50 leave 350.
        const CAmount nChange = nValueIn - nCoinTarget;
        CTxOut changeOut;
        if (nChange > 0) {
            CScript script;
            if (!CoinChangeScript(script)) return false;
            changeOut = CTxOut(nChange, script, 0);
            // Adding the small remainder to m_nFee keeps the reported fee equal to what the
            // transaction really pays, and may by itself satisfy the fee check at the end of the
            // pass. Without a change output the reserved key is unused and goes back.
            if (changeOut.nValue < GetDustThreshold(changeOut)) {
                // Change too small to spend later goes to the fee.
                m_nFee += nChange;
                m_reserve.ReturnToPool();
                m_fReservedUsed = false;
            } else {
                m_nChangePos = RandomIntBelow(static_cast<int>(m_tx.vout.size()) + 1);
                m_tx.vout.insert(m_tx.vout.begin() + m_nChangePos, changeOut);
            }
        } else {
            m_reserve.ReturnToPool();
            m_fReservedUsed = false;
        }

        if (fSpendsAsset) {
            const CAmount nAssetChange = nAssetIn - m_req.nAssetTotal;
            if (nAssetChange > 0) {
                CScript script;
                if (!AssetChangeScript(script)) return false;
                CCommonData common;
                common.assetId = m_req.assetBody->AssetId(cmd);
                common.amount = nAssetChange;
                CAppHeader changeHeader = m_req.header;
                // The units left over return under the change command, so this output is not
                // marked as another transfer, destruction or candy. The payload's amount must
                // equal the output's value.
                changeHeader.nAppCmd = CHANGE_ASSET_CMD;
                CTxOut assetChange(nAssetChange, script, 0);
                assetChange.vReserve = FillCommonData(changeHeader, common);
                m_tx.vout.push_back(assetChange);
            } else if (!m_fReservedUsed) {
                // No asset change needs a key here, but the coin change may already pay the
                // reserved one; returning it then would let the pool hand out an address that is
                // in use.
                m_reserve.ReturnToPool();
            }
        }

        // Each input travels with the script it spends, so that sorting moves both. After the
        // split, m_spent[n] belongs to vin[n], and signing depends on that match.
        std::vector<std::pair<CTxIn, CScript>> inputs;
        for (const SelectedSet* set : {&m_coins, &m_assetCoins}) {
            for (const auto& coin : *set) {
                inputs.emplace_back(CTxIn(COutPoint(coin.first->GetHash(), coin.second), CScript(), WALLET_INPUT_SEQUENCE),
                                    SpentOut(coin).scriptPubKey);
            }
        }
        std::sort(inputs.begin(), inputs.end(), [](const auto& a, const auto& b) { return InputBefore(a.first, b.first); });
        for (const auto& input : inputs) {
            m_tx.vin.push_back(input.first);
            m_spent.push_back(input.second);
        }

        const bool fClaim = m_req.fAssetBuilder && cmd == GET_CANDY_CMD;
        if (fClaim) {
            const COutPoint& candyOut = m_req.assetBody->claim.candyOut;
            CCoinsEntry coins;
            // The candy output must exist and be unspent before its script is read by index. This
            // input goes in after the sort, at the end, where SignedInputs expects it.
            if (!GetUnspentCoins(candyOut, coins) || !coins.IsAvailable(candyOut.n)) return Fail("Get candy information failed");
            m_tx.vin.emplace_back(candyOut, CScript(), WALLET_INPUT_SEQUENCE);
            m_spent.push_back(coins.vout[candyOut.n].scriptPubKey);
        }

        if (!AddAdminOutputs()) return false;

        // Sorting decides the final places, so the position drawn for the change is no longer
        // valid and is looked up again. Outputs that compare equal keep the order in which they
        // were added.
        std::stable_sort(m_tx.vout.begin(), m_tx.vout.end(), OutputBefore);
        if (m_nChangePos != -1) {
            m_nChangePos = static_cast<int>(std::find(m_tx.vout.begin(), m_tx.vout.end(), changeOut) - m_tx.vout.begin());
        }

        // Each pass is measured with placeholder signatures of the largest size a real one has;
        // the real ones are made once, when the fee is settled.
        for (size_t n = 0; n < SignedInputs(); n++) {
            if (!ProduceScriptSignature(DummySignatureCreator(&m_wallet), m_spent[n], m_tx.vin[n].scriptSig)) {
                return Fail("Signing transaction failed");
            }
        }
        const size_t nBytes = CTransaction(m_tx).SerializedSize();
        // The placeholders serve only to measure the size. Removing them leaves the unsigned form,
        // from which the lock fee and the reserve's extra fee are computed and which the caller
        // receives if signing was not asked for.
        for (CTxIn& in : m_tx.vin) in.scriptSig.clear();
        m_wtx.tx = CTransaction(m_tx);
        if (nBytes >= MAX_STANDARD_TX_SIZE) return Fail("Transaction too large");

        CAmount nFeeNeeded = CWallet::ComputeMinimumFee(nBytes, nTxConfirmTarget.load(), g_txMemPool);
        // The floors apply to the fee for the size, each taking the larger value, and the coin
        // control's minimum leaves a zero fee at zero. The extra fee for the reserves is added
        // afterwards, so a floor cannot absorb it: a size fee of 200 with a floor of 500 and an
        // extra of 100 needs 600.
        if (!m_req.fAssetBuilder) nFeeNeeded = std::max(nFeeNeeded, m_req.nBaseFee);
        if (m_req.coinControl != nullptr && nFeeNeeded > 0) nFeeNeeded = std::max(nFeeNeeded, m_req.coinControl->nMinimumTotalFee);
        if (m_req.fInstantLock) nFeeNeeded = std::max(nFeeNeeded, CTxLockRequest(m_wtx.tx).RequiredFee());
        const CAmount nExtraFee = GetReserveExtraFee(m_wtx.tx);
        if (nExtraFee < 0) return Fail("Transaction reserver is too large");
        nFeeNeeded += nExtraFee;
        if (nFeeNeeded < g_minRelayFeeRate.FeeForSize(nBytes)) return Fail("Transaction too large for fee policy");
        // A fee above the need is accepted and not lowered, since a smaller one could change the
        // selection again. Real signatures are made only here, on the final inputs and outputs.
        if (m_nFee >= nFeeNeeded) {
            fDone = true;
            return !m_req.fSign || Sign();
        }
        m_nFee = nFeeNeeded;
        return true;
    }

    CWallet& m_wallet;
    const ForkTxRequest& m_req;
    CWalletTx& m_wtx;
    CReserveKey& m_reserve;
    CAmount& m_nFee;
    int& m_nChangePos;
    std::string& m_error;
    int m_nHeight = 0;
    // The working transaction, rebuilt in each pass; only its version and lock time last over all
    // rounds. Finished forms are copied from it into m_wtx.
    CMutableTransaction m_tx;
    SelectedSet m_coins;
    SelectedSet m_assetCoins;
    // What the latest coin selection had to leave out, kept as a member so that the failure texts
    // can report it.
    CCoinsLeftOut m_coinsLeftOut;
    /** The script each input spends, in input order. */
    std::vector<CScript> m_spent;
    /** Whether an output of this pass pays the reserved key. */
    bool m_fReservedUsed = false;
};

// Refuses to build until masternode sync has reached the list stage, and gives the caller a reason
// to show.
bool SyncPassedWaiting(std::string& strFailReason)
{
    if (g_masternodeSync.GetAssetID() >= MASTERNODE_SYNC_LIST) return true;
    strFailReason = TranslateText("Synchronizing block data");
    return false;
}

} // namespace

// Checks the recipients and adds up coins and asset units separately, then hands the request to
// the builder. On success wtxNew holds the transaction, signed if fSign is set, and committing it
// is left to the caller.
bool CWallet::CreateAssetTransaction(const CAppHeader& header, const CAssetTxBody& body, const std::vector<CTxRecipient>& vecSend,
                                     const CBase58Address* coinSource, const CBase58Address* assetSource, CWalletTx& wtxNew,
                                     CReserveKey& reservekey, CAmount& nFeeRet, int& nChangePosRet, std::string& strFailReason,
                                     const CCoinControl* coinControl, bool fSign, int nCoinKind, CForkTxChainLimit* pChainLimit)
{
    if (!SyncPassedWaiting(strFailReason)) return false;
    if (vecSend.empty()) {
        strFailReason = TranslateText("Transaction amounts must be positive");
        return false;
    }
    ForkTxRequest req;
    for (const CTxRecipient& r : vecSend) {
        CAmount& nTotal = r.fAsset ? req.nAssetTotal : req.nCoinTotal;
        // Each amount is checked before it is added, so the sum is formed only from values in
        // range. The total is checked as well, because several valid amounts can exceed the
        // maximum together.
        const bool fInRange = r.fAsset ? IsValidAssetAmount(r.nAmount) && IsValidAssetAmount(nTotal + r.nAmount)
                                       : IsValidCoinAmount(r.nAmount) && IsValidCoinAmount(nTotal + r.nAmount);
        if (r.nAmount < 0 || !fInRange) {
            strFailReason = TranslateText("Transaction amounts must be positive");
            return false;
        }
        nTotal += r.nAmount;
        if (r.nLockMonths < 0) {
            strFailReason = TranslateText("Invalid locked month (min: 0, max: 120)");
            return false;
        }
        // Only a transfer may lock its outputs. With another command even 1 month is refused here,
        // while a transfer passes on to the upper bound, where 120 months is accepted and 121 is
        // not.
        if (r.nLockMonths > 0 && header.nAppCmd != TRANSFER_ASSET_CMD) {
            strFailReason = TranslateText("Asset transfer transaction can use locked function only");
            return false;
        }
        if (r.nLockMonths > MAX_ASSET_LOCK_MONTHS) {
            strFailReason = TranslateText("Invalid locked month (min: 0, max: 120)");
            return false;
        }
    }
    req.fAssetBuilder = true;
    req.header = header;
    req.assetBody = &body;
    req.recipients = &vecSend;
    req.coinSource = coinSource;
    req.assetSource = assetSource;
    req.coinControl = coinControl;
    req.fSign = fSign;
    req.nCoinKind = nCoinKind;
    req.pChainLimit = pChainLimit;
    return ForkTxBuilder(*this, req, wtxNew, reservekey, nFeeRet, nChangePosRet, strFailReason).Run();
}

// The application counterpart: all recipients are paid in coins, so there is one total and no
// asset selection. The single address is both the source of the coins and the one named in an
// authorisation.
bool CWallet::CreateAppTransaction(const CAppHeader& header, const CAppTxBody& body, const std::vector<CTxRecipient>& vecSend,
                                   const CBase58Address* address, CWalletTx& wtxNew, CReserveKey& reservekey, CAmount& nFeeRet,
                                   int& nChangePosRet, std::string& strFailReason, const CCoinControl* coinControl, bool fSign,
                                   int nCoinKind, bool fInstantLock, CForkTxChainLimit* pChainLimit)
{
    if (!SyncPassedWaiting(strFailReason)) return false;
    ForkTxRequest req;
    // Priced on an empty transaction to get a starting fee before any input is known. Each pass
    // asks again with the real transaction, so a lock that costs more for its inputs still raises
    // the fee.
    if (fInstantLock) req.nBaseFee = CTxLockRequest(CTransaction(CMutableTransaction())).RequiredFee();
    if (vecSend.empty()) {
        strFailReason = TranslateText("Transaction amounts must be positive");
        return false;
    }
    for (const CTxRecipient& r : vecSend) {
        if (r.nAmount < 0 || !IsValidCoinAmount(r.nAmount) || !IsValidCoinAmount(req.nCoinTotal + r.nAmount)) {
            strFailReason = TranslateText("Transaction amounts must be positive");
            return false;
        }
        req.nCoinTotal += r.nAmount;
    }
    // The authorisation names its admin and an extension's change may go to its user: both need the address.
    const uint32_t cmd = header.nAppCmd;
    // The builder dereferences this address for these commands without a check of its own, so a
    // null pointer has to be stopped here. Other commands may pass null and then select coins
    // without a source address.
    if ((cmd == ADD_AUTH_CMD || cmd == DELETE_AUTH_CMD || cmd == CREATE_EXTEND_TX_CMD) && (address == nullptr || !address->IsValid())) {
        strFailReason = TranslateText("Invalid address of the application transaction");
        return false;
    }
    req.fAssetBuilder = false;
    req.header = header;
    req.appBody = &body;
    req.recipients = &vecSend;
    req.coinSource = address;
    req.coinControl = coinControl;
    req.fSign = fSign;
    req.nCoinKind = nCoinKind;
    req.fInstantLock = fInstantLock;
    req.pChainLimit = pChainLimit;
    return ForkTxBuilder(*this, req, wtxNew, reservekey, nFeeRet, nChangePosRet, strFailReason).Run();
}
