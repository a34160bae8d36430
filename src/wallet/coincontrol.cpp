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
    // Two to four whole collaterals: one pays a session's fee and at least one is left over,
    // so a collateral output can pay for another session.
    return nValue > MIXING_COLLATERAL && nValue <= 4 * MIXING_COLLATERAL && nValue % MIXING_COLLATERAL == 0;
}

bool IsMixingPlainCoin(const CTxOut& out)
{
    // No payload, or the mark of a masternode-produced coinbase: applications and assets never mix.
    return out.vReserve.size() <= 4 || out.IsVposMarked();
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
