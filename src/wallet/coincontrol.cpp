#include <wallet/coincontrol.h>

#include <primitives/moneystr.h>
#include <quelmix/quelmix.h>
#include <util/tinyformat.h>
#include <wallet/wallettx.h>

#include <algorithm>

const std::vector<CAmount>& StandardDenominations()
{
    return CQuelmix::GetStandardDenominations();
}

bool IsDenominatedAmount(CAmount nValue)
{
    const std::vector<CAmount>& denoms = StandardDenominations();
    return std::find(denoms.begin(), denoms.end(), nValue) != denoms.end();
}

bool IsMixingCollateralAmount(CAmount nValue)
{
    // One collateral up to four: what the mixing client pays a session with.
    return nValue >= MIXING_COLLATERAL && nValue <= 4 * MIXING_COLLATERAL;
}

CAmount COutput::Value() const
{
    return tx->tx.vout[i].nValue;
}

COutPoint COutput::Outpoint() const
{
    return COutPoint(tx->GetHash(), static_cast<uint32_t>(i));
}

int COutput::SelectionPriority() const
{
    const CAmount nValue = Value();
    if (IsDenominatedAmount(nValue)) return 10000;
    if (nValue < ZELLS_PER_COIN) return 20000;
    return -static_cast<int>(std::min<CAmount>(nValue / ZELLS_PER_COIN, 2000000000));
}

std::string COutput::ToString() const
{
    return FormatToString("COutput(%s, %d, %d) [%s]", tx->GetHash().ToString(), i, nDepth, FormatCoinAmount(Value()));
}
