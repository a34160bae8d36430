/*
 * Calls the listener interface directly on an object first, then through the global signals hub
 * that passes each call on to the registered listeners. The listeners only count or log what
 * reaches them, so a counter and a shared list of strings show who was called and in what order.
 * The hub holds listeners by address and outlives the test, so it is emptied before the listeners
 * register and again before they go out of scope.
 */
#include <node/validationinterface.h>

#include <consensus/validation.h>
#include <primitives/block.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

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
    // Calling through the base type shows that InventorySeen is dispatched to the override and the
    // rest to the inherited defaults.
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
    state.SetInvalid(100, REJECT_INVALID_DATA, "high-hash");
    iface.BlockValidated(block, state);
    iface.UpdatedBlockTip(nullptr, nullptr, true);
    // The state still holds its reason after BlockValidated. The reject code prints in decimal, as
    // 16, and the 100 does not appear.
    EXPECT_EQ(FormatValidationState(state), "high-hash (code 16)");

    const CTransaction tx;
    iface.SyncTransaction(tx, nullptr);
    iface.SyncTransaction(tx, &block);
    iface.TransactionLocked(tx);

    iface.InventorySeen(hash);
    iface.InventorySeen(hash);
    EXPECT_EQ(listener.inventorySeen, 2);
}

namespace {

/** Records the order of the calls it gets, under a name. */
class RecordingListener : public CValidationInterface
{
public:
    RecordingListener(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    // A null block is logged as ":pool", any other as ":block".
    void SyncTransaction(const CTransaction&, const CBlock* block) override { m_log.push_back(m_name + (block ? ":block" : ":pool")); }
    // Only "second" answers true, so the listeners disagree and the test can tell whose answer the
    // hub returns.
    bool TransactionUpdated(const uint256&) override
    {
        m_log.push_back(m_name + ":updated");
        return m_name == "second";
    }

private:
    // Shared by the listeners of a test, so their entries interleave in call order. The vector
    // must outlive them.
    std::vector<std::string>& m_log;
    std::string m_name;
};

} // namespace

TEST(ValidationSignalsTest, RegistrationOrderAndRemoval)
{
    UnregisterAllValidationInterfaces();
    ValidationSignals& hub = GetValidationSignals();
    EXPECT_FALSE(static_cast<bool>(hub.TransactionUpdated(uint256()))); // nobody listens: no answer

    std::vector<std::string> log;
    RecordingListener first(log, "first");
    RecordingListener second(log, "second");
    CountingListener other;
    RegisterValidationInterface(&first);
    RegisterValidationInterface(&other);
    RegisterValidationInterface(&second);
    // A repeated registration adds a second set of connections at the end. "first" is therefore
    // called before and after "second", and its false is the last answer even though "second" said
    // true.
    RegisterValidationInterface(&first);

    const CTransaction tx;
    const CBlock block;
    hub.SyncTransaction(tx, &block);
    EXPECT_EQ(log, (std::vector<std::string>{"first:block", "second:block", "first:block"}));
    log.clear();
    // The last listener's answer is the signal's.
    const boost::optional<bool> answer = hub.TransactionUpdated(uint256());
    ASSERT_TRUE(static_cast<bool>(answer));
    EXPECT_FALSE(*answer);
    EXPECT_EQ(log, (std::vector<std::string>{"first:updated", "second:updated", "first:updated"}));
    hub.InventorySeen(uint256());
    EXPECT_EQ(other.inventorySeen, 1);

    // Unregistering takes exactly that listener's methods, both registrations of them.
    log.clear();
    UnregisterValidationInterface(&first);
    hub.SyncTransaction(tx, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"second:pool"}));
    hub.InventorySeen(uint256());
    // The count going from 1 to 2 shows that the listener registered between the others kept its
    // connection.
    EXPECT_EQ(other.inventorySeen, 2);
    UnregisterValidationInterface(&first); // no longer registered: ignored

    log.clear();
    UnregisterAllValidationInterfaces();
    hub.SyncTransaction(tx, nullptr);
    hub.InventorySeen(uint256());
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(other.inventorySeen, 2);
}
