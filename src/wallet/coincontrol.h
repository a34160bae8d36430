#ifndef VESK_WALLET_COINCONTROL_H
#define VESK_WALLET_COINCONTROL_H

// What a payment asks of the wallet's coin selection: the recipients, the user's choice of
// inputs and change, and the kinds of coin a selection may take.

#include <key/destination.h>
#include <primitives/amount.h>
#include <primitives/script.h>
#include <primitives/transaction.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class CWalletTx;

/** Which outputs a coin collection may take. Every kind but ONLY_1000 leaves out time-locked and frozen outputs. */
enum CoinKind : int {
    ALL_COINS = 1,
    /** Standard mixing denominations only. */
    ONLY_DENOMINATED = 2,
    /** On a masternode, no 1000-coin output locked more than 5 months. */
    ONLY_NOT1000IFMN = 3,
    /** Neither a denomination nor a collateral amount, and the masternode rule of kind 3. */
    ONLY_NONDENOMINATED_NOT1000IFMN = 4,
    /** Exactly 1000 coins locked more than 5 months (a masternode's collateral); locked and frozen ones included. */
    ONLY_1000 = 5,
    /** Mixing collateral amounts only. */
    ONLY_MIXING_COLLATERAL = 6,
};

/** The standard mixing denominations, largest first. */
const std::vector<CAmount>& StandardDenominations();
bool IsDenominatedAmount(CAmount nValue);
/** The amounts a mixing collateral may carry. */
bool IsMixingCollateralAmount(CAmount nValue);
/** Counts as a coin for mixing: no payload in its reserve, or a masternode-produced coinbase's mark. */
bool IsMixingPlainCoin(const CTxOut& out);

/** The wallet's mixable coins paying one destination. */
struct CAddressTally {
    CTxDestination txdest;
    CAmount nAmount = 0;
    std::vector<CTxIn> vecTxIn;
};

/** Spendable value a coin collection left out, for a refusal to name. */
struct CCoinsLeftOut {
    CAmount nAtChainLimit = 0; // unconfirmed, its chain in the pool at the pool's limit
    CAmount nNotLockValue = 0; // an instant-lock request would not count it
    CAmount nTooYoungForLock = 0; // too few confirmations for an instant-lock request's input
    CAmount nLockable = 0;        // what an instant-lock request could spend
};

/** One spendable output the wallet holds. */
class COutput
{
public:
    const CWalletTx* tx;
    int i;
    int nDepth;
    /** Ours to sign (or watched, when coin control allows watch-only outputs). */
    bool fSpendable;
    /** We know how to sign it, keys or not. */
    bool fSolvable;

    COutput(const CWalletTx* txIn, int iIn, int nDepthIn, bool fSpendableIn, bool fSolvableIn)
        : tx(txIn), i(iIn), nDepth(nDepthIn), fSpendable(fSpendableIn), fSolvable(fSolvableIn)
    {
    }

    CAmount Value() const;
    COutPoint Outpoint() const;
    /**
     * Order of preference among the mixing kinds: 10000 for a standard denomination, 20000 for
     * another value below one coin, else minus the value in whole coins (truncated).
     */
    int SelectionPriority() const;
    std::string ToString() const;
};
using CWalletOutput = COutput;

/** One output of a payment to make. */
/** Most months a payment may lock its output for. */
static constexpr int32_t MAX_LOCK_MONTHS = 120;

struct CTxRecipient {
    CScript scriptPubKey;
    /** Zells; asset units with fAsset. */
    CAmount nAmount = 0;
    /** Months the output stays locked; 0 for none. */
    int32_t nLockMonths = 0;
    /** The fee comes out of this recipient's amount. */
    bool fSubtractFeeFromAmount = false;
    bool fAsset = false;
    /** Carried in the output's reserve as a transfer payload; empty for none. */
    std::string strRemark;

    CTxRecipient() = default;
    CTxRecipient(const CScript& scriptIn, CAmount nAmountIn, bool fSubtractFee = false, int32_t nLockMonthsIn = 0,
                 const std::string& strRemarkIn = std::string())
        : scriptPubKey(scriptIn), nAmount(nAmountIn), nLockMonths(nLockMonthsIn), fSubtractFeeFromAmount(fSubtractFee),
          strRemark(strRemarkIn)
    {
    }
};
using CRecipient = CTxRecipient;

/** The user's choice of inputs and change for one payment; the send page keeps one for the whole process. */
class CCoinControl
{
public:
    /** Where change goes; none: a new key of the internal pool. */
    CTxDestination destChange = CNoDestination();
    /** Use the mixing rules for inputs. */
    bool fUseMixing = true;
    bool fUseInstantLock = false;
    /** The send page's two option flags the wallet does not read. */
    bool fOptionA = false;
    bool fOptionB = false;
    /** The fee is raised to at least this. */
    CAmount nMinimumTotalFee = 0;
    /** Inputs beyond the selected ones may be added. */
    bool fAllowOtherInputs = false;
    /** Watched outputs count as spendable. */
    bool fAllowWatchOnly = false;

    CCoinControl() = default;

    void SetNull() { *this = CCoinControl(); }
    bool HasSelected() const { return !setSelected.empty(); }
    bool IsSelected(const COutPoint& output) const { return setSelected.count(output) != 0; }
    void Select(const COutPoint& output) { setSelected.insert(output); }
    void UnSelect(const COutPoint& output) { setSelected.erase(output); }
    void UnSelectAll() { setSelected.clear(); }
    /** The selected outpoints in set order. */
    void ListSelected(std::vector<COutPoint>& vOutpoints) const { vOutpoints.assign(setSelected.begin(), setSelected.end()); }

private:
    std::set<COutPoint> setSelected;
};
using CCoinControlSettings = CCoinControl;
using CoinControlRecord = CCoinControl;
using CCoinControlSelection = CCoinControl;

#endif // VESK_WALLET_COINCONTROL_H
