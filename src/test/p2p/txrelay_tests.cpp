/*
 * Checks which outputs a relayed transaction may carry, depending on the message that brings it.
 * TxWithOutput wraps one reserve and one unlock height in a transaction, and the table sends it
 * through CheckSpecialTxOutputs twice, as a lock request and as a mixing broadcast, where an empty
 * string means accepted. The same output then goes to IsAppTxOut, so the refusals and the
 * application command are judged on the same bytes.
 */
#include <p2p/txrelay.h>

#include <net/protocol.h>
#include <primitives/transaction.h>
#include <test/fixtures/reserve_bytes.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using test_util::Reserve;

// Builds a transaction without inputs and with a single output, so the result can depend only on
// the reserve and the unlock height.
CTransaction TxWithOutput(const std::vector<unsigned char>& reserve, uint32_t nUnlockedHeight = 0)
{
    CMutableTransaction tx;
    tx.nVersion = 3;
    CTxOut out;
    out.nValue = 5;
    out.nUnlockedHeight = nUnlockedHeight;
    out.vReserve = reserve;
    tx.vout.push_back(out);
    return CTransaction(tx);
}

// What a lock request and a mixing broadcast may carry, by output: the reserve's command is read
// only from a header of 42 bytes that is not a "vpos" coinbase's.
TEST(TxRelayTest, SpecialTransactionsRefuseAppAssetAndLockedOutputs)
{
    const struct {
        const char* name;
        std::vector<unsigned char> reserve;
        uint32_t nUnlockedHeight;
        // Command 103 passes here although IsAppTxOut reports it as an application's; mixing
        // refuses it just like 100.
        const char* lockRequest; // CheckSpecialTxOutputs for "zx"
        const char* mixing;      // and for "mxtx"
        uint32_t app; // the command IsAppTxOut hands back, 0 for none
    } cases[] = {
        {"no payload", Reserve(4, nullptr, 0), 0, "", "", 0},
        {"transfer with remark", Reserve(50, nullptr, 300), 0, "", "", 0},
        {"register application", Reserve(50, nullptr, 100), 0,
         "zaplock tx is conflicted with app txout (beyond create extend txout)", "quelmix tx is conflicted with app txout", 100},
        {"create extend", Reserve(42, nullptr, 103), 0, "", "quelmix tx is conflicted with app txout", 103},
        {"command 104 is no application's", Reserve(50, nullptr, 104), 0, "", "", 0},
        {"header one byte short", Reserve(41, nullptr, 100), 0, "", "", 0},
        {"vpos coinbase", Reserve(50, "vpos", 100), 0, "", "", 0},
        {"issue asset", Reserve(50, nullptr, 200), 0, "zaplock tx is conflicted with asset txout",
         "quelmix tx is conflicted with asset txout", 0},
        {"locked output", Reserve(4, nullptr, 0), 1000, "zaplock tx is conflicted with locked txout",
         "quelmix tx is conflicted with locked txout", 0},
    };
    for (const auto& c : cases) {
        const CTransaction tx = TxWithOutput(c.reserve, c.nUnlockedHeight);
        EXPECT_EQ(CheckSpecialTxOutputs(NetMsgType::TXLOCKREQUEST, tx), c.lockRequest) << c.name;
        EXPECT_EQ(CheckSpecialTxOutputs(NetMsgType::MIXTX, tx), c.mixing) << c.name;
        // Starts at 0 so that the rows with app 0 also prove that a refused output reports no
        // command.
        uint32_t command = 0;
        EXPECT_EQ(IsAppTxOut(tx.vout[0], &command), c.app != 0) << c.name;
        EXPECT_EQ(command, c.app) << c.name;
    }
}

} // namespace
