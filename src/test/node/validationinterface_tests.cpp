#include <node/validationinterface.h>

#include <consensus/validation.h>
#include <primitives/block.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>

#include <memory>

#include <gtest/gtest.h>

namespace {

/** Overrides one notification; every other one must reach the empty defaults. */
class CountingListener : public CValidationInterface
{
public:
    int inventorySeen = 0;
    void InventorySeen(const uint256&) override { inventorySeen++; }
};

} // namespace

TEST(ValidationInterfaceTest, DefaultsDoNothing)
{
    CountingListener listener;
    CValidationInterface& iface = listener;
    const uint256 hash = uint256S("01");

    iface.AcceptedBlockHeader(nullptr);
    iface.NotifyHeaderTip(nullptr, true);
    iface.UpdatedBlockTip(nullptr, nullptr, false);
    iface.ResendWalletTransactions(1234, nullptr);
    iface.MinedBlockFound(hash);
    EXPECT_FALSE(iface.TransactionUpdated(hash));
    std::shared_ptr<CReserveScript> script;
    iface.ProvideMiningScript(script);
    EXPECT_EQ(script, nullptr);

    // The two defaults every listener that does not care inherits.
    const CBlock block;
    CValidationState state;
    state.SetInvalid(100, false, REJECT_INVALID_DATA, "high-hash");
    iface.BlockValidated(block, state);
    iface.UpdatedBlockTip(nullptr, nullptr, true);
    EXPECT_EQ(FormatValidationState(state), "high-hash (code 16)");

    const CTransaction tx;
    iface.SyncTransaction(tx, nullptr);
    iface.SyncTransaction(tx, &block);
    iface.TransactionLocked(tx);

    iface.InventorySeen(hash);
    iface.InventorySeen(hash);
    EXPECT_EQ(listener.inventorySeen, 2);
}
