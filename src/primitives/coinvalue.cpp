/*
 * Decides whether an output's value counts as coin, from its reserve's payload command or from the
 * kind of output it is.
 */
#include <primitives/coinvalue.h>

#include <primitives/reserve.h>

namespace {

bool IsCoinValuedCommand(uint32_t command)
{
    return (command >= REGISTER_APP_CMD && command <= CREATE_EXTEND_TX_CMD) || command == TRANSFER_VESK_CMD;
}

} // namespace

bool CountsAsCoinInput(const CTxOut& spent)
{
    uint32_t command = 0;
    // A reserve of exactly APP_HEADER_SIZE bytes counts here whatever its command, while
    // CountsAsLockValue still goes by the command.
    if (spent.vReserve.size() <= APP_HEADER_SIZE || !ReservePayloadCommand(spent.vReserve, command)) return true;
    return IsCoinValuedCommand(command);
}

bool CountsForPoolFee(const CTxOut& spent) { return !IsAssetTxOut(spent); }

bool CountsAsLockValue(const CTxOut& spent)
{
    uint32_t command = 0;
    return !ReservePayloadCommand(spent.vReserve, command) || IsCoinValuedCommand(command);
}

bool HasCollateralReserve(const CTxOut& out) { return out.IsPlainCoinOutput(); }

bool IsSpendableCoin(const CTxOut& out) { return CountsAsCoinInput(out) && CountsForPoolFee(out); }
