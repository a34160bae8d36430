/*
 * Exercises the wallet's transaction side on an in-memory chain: the stored record, depth and
 * trust, balances, frozen outputs, sync notices and rescans. A fixture builds one wallet from a
 * fixed phrase and has helpers that put a transaction into the wallet, the pool or a new tip
 * entry; tests combine them because depth and balances depend on all three. A derived fixture adds
 * a block body per height and a reader that logs the heights it serves, so rescan tests can check
 * what was read. Chain height, pool, lock settings and lock query are globals, put back by the
 * test that changes them or by the teardown.
 */
#include <wallet/db.h>
#include <wallet/wallet.h>
#include <wallet/walletlocks.h>
#include <wallet/walletstartup.h>

#include <app/codec.h>
#include <app/identifiers.h>
#include <app/payload.h>
#include <app/records.h>
#include <key/base58.h>
#include <masternode/mnconf.h>
#include <mempool/txmempool.h>
#include <primitives/block.h>
#include <primitives/streams.h>
#include <test/fixtures/environment.h>
#include <test/fixtures/index_chain_fixture.h>
#include <test/fixtures/wallet_fixture.h>
#include <util/notifyqueue.h>
#include <zaplock/zaplock.h>

#include <gtest/gtest.h>

#include <boost/filesystem/fstream.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using test_wallet::Secure;
using test_wallet::PHRASE;

// Amounts are integer multiples of this, so 1.9 coins is written 19 * COIN / 10 and no comparison
// meets a rounding error.
constexpr CAmount COIN = ZELLS_PER_COIN;

/**
 * A wallet on the in-memory regtest chain of IndexChainTest (tip 199), with a few keys of its
 * own, an empty pool and the notifications recorded.
 */
class WalletTxTest : public IndexChainTest
{
protected:
    void SetUp() override
    {
        IndexChainTest::SetUp();
        // The command line is emptied before the settings are read, so a depth set by one test (as
        // with -zaplockdepth) cannot reach the next.
        SetCommandLine({});
        g_zaplock.ReadSettings();
        g_txMemPool.Clear();
        wallet = std::make_unique<CWallet>();
        std::string error;
        ASSERT_TRUE(wallet->GenerateNewHDChain(SecureString(), Secure(PHRASE), SecureString(), error)) << error;
        // The target has to be set before the top-up, which fills the pool up to it.
        wallet->SetKeyPoolTarget(4);
        ASSERT_TRUE(wallet->TopUpKeyPool());
        // The flag is true for i == 2 alone, so keys[0] and keys[1] are the first two of the
        // receiving chain. Only keys[0] gets a label below; tests that need keys[1] labelled do it
        // themselves.
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(wallet->TakeKeyFromPool(keys[i], i == 2));
        // The first key is the labelled receiving address; the third, of the internal chain, is change.
        ASSERT_TRUE(wallet->SetAddressBookEntry(keys[0].GetID(), "", "receive"));
        // Connected after the keys and the label are set up, so a test starts with changes empty
        // and can compare it with exact contents.
        wallet->NotifyTransactionChanged.connect([this](CWallet*, const uint256& hash, ChangeType status) {
            changes.emplace_back(hash, status);
        });
        // Notify commands are recorded here as text. The lock is needed because commands may
        // arrive from another thread than the test's.
        SetNotifyCommandRunner([this](const std::string& command) {
            LockGuard<Mutex> lock(commandsMutex);
            commands.push_back(command);
        });
    }
    void TearDown() override
    {
        // Wait before taking the runner away: it writes into this fixture, so a command still
        // queued must finish while commands and commandsMutex exist.
        WaitForNotifyCommands();
        SetNotifyCommandRunner(nullptr);
        SetFullLockQuery(nullptr);
        g_txMemPool.Clear();
        // The wallet goes while the base fixture's chain still stands; the base teardown comes
        // last.
        wallet.reset();
        SetCommandLine({});
        g_zaplock.ReadSettings();
        IndexChainTest::TearDown();
    }

    CScript Mine(int i = 0) const { return BuildScriptForDestination(keys[i].GetID()); }
    // A script that no key of the wallet controls; an output to it counts as money that has left.
    CScript Foreign() const { return p2sh; }

    /** A transaction spending the given outpoints (a new foreign one when none) with these outputs. */
    CTransaction Tx(const std::vector<CTxOut>& outs, const std::vector<COutPoint>& prevouts = {}, int32_t nVersion = 103)
    {
        CMutableTransaction m;
        m.nVersion = nVersion;
        // The counter gives each such call an outpoint of its own. Without it, two calls with
        // equal outputs would build the same transaction with the same hash, and the depth test's
        // six transactions would be one.
        if (prevouts.empty()) m.vin.emplace_back(NumberedHash(0x200000 + m_nextId++), 0);
        for (const COutPoint& p : prevouts) m.vin.emplace_back(p);
        m.vout = outs;
        return CTransaction(m);
    }
    CTransaction Coinbase(const std::vector<CTxOut>& outs)
    {
        CMutableTransaction m;
        // A single input whose prevout stays at its default, null, is what makes a transaction a
        // coinbase.
        m.vin.resize(1);
        // The counter keeps the hashes of coinbases with equal outputs apart.
        m.vin[0].scriptSig = CScript() << static_cast<int64_t>(m_nextId++) << OP_0;
        m.vout = outs;
        return CTransaction(m);
    }
    /** The wallet's record of the transaction in the active block at nHeight (-1: unconfirmed). */
    void AddAt(const CTransaction& tx, int nHeight, int nIndex = 0)
    {
        CWalletTx wtx(wallet.get(), tx);
        // Below zero, hashBlock stays unset and the record counts as unconfirmed. A real block
        // together with nIndex -1 makes a conflicted record, whose depth is the block's depth with
        // a minus sign.
        if (nHeight >= 0) {
            // The lock covers the chain lookup only and is released before AddToWallet is called.
            LockGuard<RecursiveMutex> lock(g_chainLock);
            wtx.hashBlock = chainActive[nHeight]->GetBlockHash();
            wtx.nIndex = nIndex;
        }
        // A failed ASSERT in a helper leaves the helper, not the test: the test is marked failed
        // but its next lines still run.
        ASSERT_TRUE(wallet->AddToWallet(wtx));
    }
    void Pool(const CTransaction& tx)
    {
        // Entered without the usual acceptance checks, so the inputs need not exist and entries
        // may even spend the same coin. The wallet is not told: a test that wants it to know a
        // pooled payment also calls AddAt(tx, -1) or SyncTransaction.
        ASSERT_TRUE(g_txMemPool.AddEntryUnchecked(
            tx.GetHash(), CTxPoolEntry(tx, 10000, NOW, 0.0, TIP_HEIGHT, true, 0, false, 1, CRelativeLockCache()), m_tip));
    }
    int Depth(const uint256& hash, bool fSwitch = true)
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        const CWalletTx* wtx = wallet->LookupWalletTx(hash);
        // -100 means that the wallet does not hold the transaction. It lies far below the depths
        // expected here (the lowest is -3), so a missing record cannot pass for a conflicted one.
        return wtx ? wtx->ChainDepth(fSwitch) : -100;
    }
    /** A block of the given transactions made the new tip, as an index entry. */
    CBlock ConnectTip(const std::vector<CTransaction>& vtx)
    {
        CBlock block;
        block.nTime = static_cast<uint32_t>(NOW);
        // A block's hash covers its header only and the merkle root is not filled in here, so the
        // nonce is what tells two blocks of equal time apart.
        block.nNonce = m_nextId++;
        block.vtx = vtx;
        LockGuard<RecursiveMutex> lock(g_chainLock);
        CBlockIndex* tip = chainActive.Tip();
        CBlockIndex* p = FindOrAddBlockIndex(block.GetHash());
        // Parent and height must be in place before SetSkipPointer, which works from them.
        p->pprev = tip;
        p->nHeight = tip->nHeight + 1;
        p->nTime = block.nTime;
        p->nBits = tip->nBits;
        p->SetSkipPointer();
        chainActive.SetTipIndex(p);
        // The height is kept apart from chainActive; both must move together, or rules that read
        // g_nChainHeight would still see the old tip.
        g_nChainHeight = p->nHeight;
        return block;
    }
    std::vector<std::string> Commands()
    {
        // Wait first and lock second: the runner needs commandsMutex to finish, so waiting with it
        // held would never end. The result is a copy, so callers read it without the lock.
        WaitForNotifyCommands();
        LockGuard<Mutex> lock(commandsMutex);
        return commands;
    }

    std::unique_ptr<CWallet> wallet;
    CPubKey keys[3];
    // One entry for each signal, in order. Tests compare the size as well, to show that a repeated
    // notice raised none.
    std::vector<std::pair<uint256, ChangeType>> changes;
    Mutex commandsMutex;
    std::vector<std::string> commands GUARDED_BY(commandsMutex);
};

// ---- the stored form -----------------------------------------------------------------------------

TEST_F(WalletTxTest, TheTxRecordKeepsItsLayoutAndItsExtraFieldsOnlyOnDisk)
{
    // The third CTxOut argument is the unlock height, read back below as nUnlockedHeight.
    CWalletTx wtx(wallet.get(), Tx({CTxOut(5 * COIN, Mine(), 300)}));
    wtx.hashBlock = NumberedHash(9);
    wtx.nIndex = 2;
    wtx.mapValue = {{"comment", "rent"}, {"to", "landlord"}};
    // Two entries with the same key, not in sorted order: this is a list, so both the duplicate
    // and the order have to survive.
    wtx.vOrderForm = {{"Message", "b"}, {"Message", "a"}};
    wtx.fTimeReceivedIsTxTime = 1;
    wtx.nTimeReceived = 1600000000;
    wtx.nTimeSmart = 1600000005;
    wtx.fFromMe = true;
    wtx.strFromAccount = "savings";
    wtx.nOrderPos = 41;

    CDataStream ss(SER_DISK, TX_PROTOCOL_VERSION);
    ss << wtx;

    // The same bytes built field by field: empty merkle branch and earlier-transactions list, the
    // three extra fields in the value map, and the spent flag 0 at the end.
    CDataStream expected(SER_DISK, TX_PROTOCOL_VERSION);
    // The extra numbers are stored as decimal text, so nOrderPos 41 becomes "41". A map is written
    // in key order, so the order of this initializer does not matter.
    const std::map<std::string, std::string> diskMap = {
        {"comment", "rent"}, {"to", "landlord"}, {"fromaccount", "savings"}, {"n", "41"}, {"timesmart", "1600000005"}};
    expected << wtx.tx << wtx.hashBlock << std::vector<uint256>() << int32_t(2);
    WriteCompactSize(expected, 0);
    expected << diskMap << wtx.vOrderForm << uint32_t(1) << uint32_t(1600000000) << true << char(0);
    // Comparing bytes catches what a round trip cannot: if writer and reader changed together, the
    // values below would still match while records already on disk no longer read back.
    EXPECT_EQ(ss.str(), expected.str());

    CWalletTx back;
    ss >> back;
    // Nothing left over means that the reader took exactly the bytes the writer made; in a file of
    // many records a difference would go unnoticed here and show up elsewhere.
    EXPECT_TRUE(ss.empty());
    EXPECT_EQ(back.GetHash(), wtx.GetHash());
    EXPECT_EQ(back.tx.vout[0].nUnlockedHeight, 300);
    EXPECT_EQ(back.hashBlock, wtx.hashBlock);
    EXPECT_EQ(back.nIndex, 2);
    // Equal to the two-entry map from before: the three extra keys went back into their own fields
    // and did not stay behind in the map.
    EXPECT_EQ(back.mapValue, wtx.mapValue);
    EXPECT_EQ(back.vOrderForm, wtx.vOrderForm);
    EXPECT_EQ(std::make_tuple(back.fTimeReceivedIsTxTime, back.nTimeReceived, back.nTimeSmart, back.fFromMe),
              std::make_tuple(1u, 1600000000u, 1600000005u, true));
    EXPECT_EQ(back.strFromAccount, "savings");
    EXPECT_EQ(back.nOrderPos, 41);
}

// Each case writes a whole record by hand, with the parts that today's writer leaves empty filled
// in, and checks that the reader steps over them and cleans the value map.
TEST_F(WalletTxTest, OlderTxRecordsAreReadWithTheirExtrasDropped)
{
    const CTransaction tx = Tx({CTxOut(COIN, Mine())});
    // A missing "n" gives -1 while one without digits gives 0, so absent and unreadable are
    // different results. 4294967297 is 2^32 + 1; cut to 32 bits it leaves 1.
    const struct {
        const char* name;
        std::map<std::string, std::string> map;
        int64_t nOrderPos;
        uint32_t nTimeSmart;
    } cases[] = {
        {"no extra fields", {{"comment", "x"}}, -1, 0},
        {"leading digits count", {{"n", "12abc"}, {"timesmart", "7z"}}, 12, 7},
        {"text without a number", {{"n", "abc"}}, 0, 0},
        {"old keys go", {{"version", "1"}, {"spent", "0"}, {"comment", "x"}}, -1, 0},
        {"smart time cut to 32 bits", {{"timesmart", "4294967297"}}, -1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDataStream ss(SER_DISK, TX_PROTOCOL_VERSION);
        // A branch and an earlier transaction, as older writers kept them.
        ss << tx << NumberedHash(3) << std::vector<uint256>{NumberedHash(4)} << int32_t(0);
        // One earlier transaction follows, with its own block hash, a branch of two hashes and an
        // index. If the reader misjudged the length of any of these, every later field would shift
        // and the checks on hashBlock and the empty stream would fail.
        WriteCompactSize(ss, 1);
        ss << tx << NumberedHash(5) << std::vector<uint256>{NumberedHash(6), NumberedHash(7)} << int32_t(3);
        // The last byte, the spent flag, is 1 here, where the current writer puts 0; it must be
        // consumed all the same.
        ss << c.map << std::vector<std::pair<std::string, std::string>>() << uint32_t(0) << uint32_t(5) << false << char(1);
        CWalletTx back;
        back.nOrderPos = 99; // a reused object starts over
        ss >> back;
        EXPECT_TRUE(ss.empty());
        EXPECT_EQ(back.GetHash(), tx.GetHash());
        EXPECT_EQ(back.hashBlock, NumberedHash(3));
        EXPECT_EQ(back.nOrderPos, c.nOrderPos);
        EXPECT_EQ(back.nTimeSmart, c.nTimeSmart);
        // None of the five keys may remain, whether the case had it or not; "comment" is an
        // ordinary key and stays where it was given.
        for (const char* key : {"fromaccount", "version", "spent", "n", "timesmart"}) EXPECT_EQ(back.mapValue.count(key), 0u) << key;
        EXPECT_EQ(back.mapValue.count("comment"), c.map.count("comment"));
    }
}

// ---- depth, maturity, forbidden ------------------------------------------------------------------

TEST_F(WalletTxTest, DepthFollowsTheChainThePoolAndInstantLocks)
{
    const CTransaction atTip = Tx({CTxOut(COIN, Mine())});
    const CTransaction conflicted = Tx({CTxOut(COIN, Mine())});
    const CTransaction pooled = Tx({CTxOut(COIN, Mine())});
    const CTransaction nowhere = Tx({CTxOut(COIN, Mine())});
    const CTransaction abandoned = Tx({CTxOut(COIN, Mine())});
    const CTransaction locked = Tx({CTxOut(COIN, Mine())});
    AddAt(atTip, TIP_HEIGHT);
    // Two blocks below the tip is the third block from the top, so the depth is 3, and index -1
    // turns it into -3.
    AddAt(conflicted, TIP_HEIGHT - 2, -1);
    Pool(pooled);
    AddAt(pooled, -1);
    AddAt(nowhere, -1);
    // AddAt cannot mark a record as abandoned, so this one is built by hand and marked before it
    // is added.
    CWalletTx wtxAbandoned(wallet.get(), abandoned);
    wtxAbandoned.SetAbandoned();
    ASSERT_TRUE(wallet->AddToWallet(wtxAbandoned));
    AddAt(locked, TIP_HEIGHT - 1);
    SetFullLockQuery([&](const uint256& hash) { return hash == locked.GetHash(); });

    // A full lock adds DEFAULT_ZAPLOCK_DEPTH to the 2 real confirmations, and only with the switch
    // on. An abandoned transaction and one merely missing from the pool both give -1, so depth
    // alone does not tell them apart.
    const struct {
        const char* name;
        uint256 hash;
        bool fSwitch;
        int depth;
    } cases[] = {
        {"in the tip block", atTip.GetHash(), true, 1},
        {"three deep, conflicted", conflicted.GetHash(), true, -3},
        {"unconfirmed in the pool", pooled.GetHash(), true, 0},
        {"unconfirmed, not in the pool", nowhere.GetHash(), true, -1},
        {"abandoned", abandoned.GetHash(), true, -1},
        {"fully locked at 2 with the switch", locked.GetHash(), true, 2 + DEFAULT_ZAPLOCK_DEPTH},
        {"fully locked at 2 without it", locked.GetHash(), false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Depth(c.hash, c.fSwitch), c.depth);
    }

    // The setting is capped: 70 is asked for and MAX_ZAPLOCK_DEPTH is what counts. A new command
    // line has no effect until ReadSettings runs again.
    SetCommandLine({"-zaplockdepth=70"});
    g_zaplock.ReadSettings();
    EXPECT_EQ(Depth(locked.GetHash()), 2 + MAX_ZAPLOCK_DEPTH);
    // Deeper than 5, a lock adds nothing.
    SetFullLockQuery([&](const uint256&) { return true; });
    // The query now answers true for every hash, yet a conflicted record keeps its -3: a lock does
    // not lift it.
    EXPECT_EQ(Depth(conflicted.GetHash()), -3);
}

TEST_F(WalletTxTest, CoinbasesMatureByTheirHeightAndOldTransactionsBecomeForbidden)
{
    const CTransaction coinbase = Coinbase({CTxOut(50 * COIN, Mine())});
    const CTransaction plain = Tx({CTxOut(COIN, Mine())});
    AddAt(coinbase, TIP_HEIGHT);
    AddAt(plain, TIP_HEIGHT);
    LockGuard<RecursiveMutex> lock(g_chainLock);
    // A copy, so that its height can be changed below without touching the wallet's own record.
    CWalletTx wtx = *wallet->LookupWalletTx(coinbase.GetHash());
    // AddAt sets only the block hash and the index; the height was filled in by the wallet.
    EXPECT_EQ(wtx.nHeight, TIP_HEIGHT);
    const struct {
        int64_t nHeight;
        int blocks;
    } maturity[] = {{TIP_HEIGHT, 100}, {g_nStartVPOSHeight, 100}, {g_nStartVPOSHeight + 1, 500}};
    // The record stays in the same block throughout and only nHeight changes, so the height alone
    // picks the rule: up to and including g_nStartVPOSHeight 100 blocks remain, from the next
    // height on 500.
    for (const auto& c : maturity) {
        wtx.nHeight = c.nHeight;
        EXPECT_EQ(wtx.BlocksUntilMature(), c.blocks) << c.nHeight;
    }
    // A transaction that is not a coinbase has nothing to wait for, even one block deep.
    EXPECT_EQ(wallet->LookupWalletTx(plain.GetHash())->BlocksUntilMature(), 0);

    // Both conditions must hold: a transaction height of at most 807084 and a chain height of at
    // least 943809. The second and third rows each move one of the two by a single block, and
    // either is enough to lift the ban.
    const struct {
        int64_t nTxHeight;
        int32_t nChainHeight;
        bool forbidden;
    } forbid[] = {{807084, 943809, true}, {807085, 943809, false}, {807084, 943808, false}, {0, 2000000, true}};
    for (const auto& c : forbid) {
        SCOPED_TRACE(c.nTxHeight);
        g_nChainHeight = c.nChainHeight;
        wtx.nHeight = c.nTxHeight;
        EXPECT_EQ(wtx.IsForbidden(), c.forbidden) << c.nChainHeight;
    }
    g_nChainHeight = TIP_HEIGHT;
}

TEST_F(WalletTxTest, TrustForSpendingNeedsAConfirmationOrTheWalletsOwnPooledSpend)
{
    // The regtest addresses are selected before g_strCandyAddress is decoded a few lines down.
    ASSERT_TRUE(SelectFixedAddresses("regtest"));
    // The spends below share these two outputs and so conflict with each other. That does no harm
    // here: Pool enters them unchecked, and trust is judged for each record by itself.
    const CTransaction funding = Tx({CTxOut(10 * COIN, Mine()), CTxOut(10 * COIN, Mine())});
    AddAt(funding, 150);
    // An unspent put-candy output of the chain state, to the candy address.
    CTxOut candy(COIN, BuildScriptForDestination(CBase58Address(g_strCandyAddress).GetDestination()));
    // The header is appended at the end, so whatever bytes the constructor left in the reserve are
    // dropped first.
    candy.vReserve.clear();
    AppendReserveHeader(CAppHeader(1, uint256(), PUT_CANDY_CMD), candy.vReserve);
    candy.vReserve.push_back(0);
    const COutPoint candyOut(AddChainTx({candy}).GetHash(), 0);
    // The payload stays the same and only the script changes, so this case fails on the address: a
    // candy payload alone does not excuse an input that is not the wallet's.
    CTxOut notCandy = candy;
    notCandy.scriptPubKey = Foreign();
    const COutPoint notCandyOut(AddChainTx({notCandy}).GetHash(), 0);

    // Enters the spend in both pool and wallet, since an unconfirmed spend is trusted only when
    // the pool holds it too. The change goes to the internal key.
    const auto pooled = [&](const std::vector<COutPoint>& prevouts) {
        const CTransaction tx = Tx({CTxOut(COIN, Foreign()), CTxOut(COIN, Mine(2))}, prevouts);
        Pool(tx);
        AddAt(tx, -1);
        return tx.GetHash();
    };
    const uint256 own = pooled({COutPoint(funding.GetHash(), 0)});
    const uint256 withCandy = pooled({COutPoint(funding.GetHash(), 1), candyOut});
    // One foreign input is enough to lose trust wherever it stands: here it comes first, in the
    // next case last.
    const uint256 withForeign = pooled({COutPoint(NumberedHash(3), 0), COutPoint(funding.GetHash(), 1)});
    const uint256 withOtherPayload = pooled({COutPoint(funding.GetHash(), 1), notCandyOut});
    const CTransaction received = Tx({CTxOut(COIN, Mine())});
    Pool(received);
    AddAt(received, -1);
    // The same kind of spend as own, but never put in the pool, so its depth is -1 instead of 0.
    const CTransaction outOfPool = Tx({CTxOut(COIN, Mine())}, {COutPoint(funding.GetHash(), 0)});
    AddAt(outOfPool, -1);
    CMutableTransaction later;
    later.nVersion = 103;
    // A lock time counts only if an input's sequence is not final, hence the sequence 0 below. The
    // record is added in the tip block and still must not be trusted: finality comes before depth.
    later.nLockTime = TIP_HEIGHT + 10;
    later.vin.emplace_back(COutPoint(funding.GetHash(), 1), CScript(), 0);
    later.vout.emplace_back(COIN, Mine());
    const CTransaction notFinal(later);
    AddAt(notFinal, TIP_HEIGHT);

    const struct {
        const char* name;
        uint256 hash;
        bool trusted;
    } cases[] = {
        {"confirmed", funding.GetHash(), true},
        {"own pooled spend", own, true},
        {"own spend with a candy claim", withCandy, true},
        {"own spend with a foreign input", withForeign, false},
        {"own spend with a payload that is not the candy's", withOtherPayload, false},
        {"someone else's pooled payment", received.GetHash(), false},
        {"own spend out of the pool", outOfPool.GetHash(), false},
        {"not final for the next block", notFinal.GetHash(), false},
    };
    const auto trusted = [&](const uint256& hash) {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        return wallet->LookupWalletTx(hash)->IsTrustedForSpend();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trusted(c.hash), c.trusted);
    }
    // With this setting off, unconfirmed change is no longer trusted, while confirmed coins are
    // unaffected.
    wallet->SetSpendZeroConfChange(false);
    EXPECT_FALSE(trusted(own));
    EXPECT_TRUE(trusted(funding.GetHash()));
}

// ---- balances ------------------------------------------------------------------------------------

TEST_F(WalletTxTest, EachBalanceIsTheSumOfItsOutputs)
{
    // Confirmed: 10 to the wallet. A 3-coin output is spent by the wallet's own pooled send of
    // 1 away with 1.9 change back.
    const CTransaction confirmed = Tx({CTxOut(10 * COIN, Mine()), CTxOut(4 * COIN, Foreign())});
    const CTransaction funding = Tx({CTxOut(3 * COIN, Mine(1))});
    const CTransaction send = Tx({CTxOut(COIN, Foreign()), CTxOut(19 * COIN / 10, Mine(2))}, {COutPoint(funding.GetHash(), 0)});
    const CTransaction foreignPooled = Tx({CTxOut(2 * COIN, Mine())});
    const CTransaction coinbase = Coinbase({CTxOut(50 * COIN, Mine())});
    // One month of a version-103 lock.
    const int64_t nUnlock = 170 + LOCK_MONTH_BLOCKS_NEW + 1;
    const CTransaction lock = Tx({CTxOut(7 * COIN, Mine(), nUnlock), CTxOut(COIN, Mine())});
    AddAt(confirmed, 150);
    AddAt(funding, 160);
    Pool(send);
    AddAt(send, -1);
    Pool(foreignPooled);
    AddAt(foreignPooled, -1);
    AddAt(coinbase, TIP_HEIGHT - 9);
    AddAt(lock, 170);
    {
        // Chain lock first, then wallet lock. The scope closes before any balance is asked for,
        // because the balances take locks of their own.
        LockGuard<RecursiveMutex> chainLock(g_chainLock);
        LockGuard<RecursiveMutex> lockWallet(wallet->cs_wallet);
        EXPECT_TRUE(wallet->IsOutputSpent(funding.GetHash(), 0));
        EXPECT_FALSE(wallet->IsOutputSpent(send.GetHash(), 1));
    }
    // False has two causes here: funding's output is spent, while output 0 of send is unspent but
    // pays the foreign script. Only the change at index 1 is the wallet's to spend.
    EXPECT_FALSE(wallet->IsUnspentOutpoint(COutPoint(funding.GetHash(), 0)));
    EXPECT_TRUE(wallet->IsUnspentOutpoint(COutPoint(send.GetHash(), 1)));
    EXPECT_FALSE(wallet->IsUnspentOutpoint(COutPoint(send.GetHash(), 0)));

    // 10 confirmed, 1.9 of trusted change, and the 1 coin beside the lock, which has no unlock
    // height: 12.9 in all.
    const CAmount available = 10 * COIN + 19 * COIN / 10 + COIN;
    const struct {
        const char* name;
        // The getters share one signature, so one loop can call them through member pointers:
        // asset mode, asset id, address filter, and a flag that is false to get the sums gathered
        // for the user interface.
        CAmount (CWallet::*balance)(bool, const uint256*, const CBase58Address*, bool) const;
        CAmount expected;
    } cases[] = {
        {"available", &CWallet::GetAvailableBalance, available},
        {"pending", &CWallet::GetPendingBalance, 2 * COIN},
        {"immature", &CWallet::GetImmatureTotal, 50 * COIN},
        {"locked", &CWallet::GetLockedBalance, 7 * COIN},
        {"watch-only", &CWallet::GetWatchOnlyBalance, 0},
        {"watch-only locked", &CWallet::GetWatchOnlyLockedBalance, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ((wallet.get()->*c.balance)(false, nullptr, nullptr, true), c.expected);
        // The balance check of the user interface has collected nothing yet.
        EXPECT_EQ((wallet.get()->*c.balance)(false, nullptr, nullptr, false), 0);
    }
    // Only the output paying the labelled address, and no asset in coin mode.
    const CBase58Address first{CTxDestination(keys[0].GetID())};
    // The 10 and the 1 pay keys[0]; the 1.9 of change pays keys[2] and drops out.
    EXPECT_EQ(wallet->GetAvailableBalance(false, nullptr, &first), 10 * COIN + COIN);
    EXPECT_EQ(wallet->GetAvailableBalance(true), 0);

    // At its unlock height the lock is over: the 7 coins move to available.
    g_nChainHeight = static_cast<int32_t>(nUnlock - 1);
    EXPECT_EQ(wallet->GetLockedBalance(), 7 * COIN);
    g_nChainHeight = static_cast<int32_t>(nUnlock);
    EXPECT_EQ(wallet->GetLockedBalance(), 0);
    EXPECT_EQ(wallet->GetAvailableBalance(), available + 7 * COIN);
    g_nChainHeight = TIP_HEIGHT;

    // Past the forbid height every transaction mined below the fork height counts nowhere; the
    // in-memory chain is short, so all of them are such.
    g_nChainHeight = g_nForbidStartHeight;
    EXPECT_EQ(wallet->GetAvailableBalance(), 0);
    EXPECT_EQ(wallet->GetImmatureTotal(), 0);
    // The height is global, so it is put back for whatever runs next.
    g_nChainHeight = TIP_HEIGHT;
}

TEST_F(WalletTxTest, OnlyASpendConflictedInTheChainOrAbandonedFreesItsInput)
{
    // Five equal outputs, one for each fate. Output n is spent by spends[n] and judged by
    // cases[n], so the three lists must keep the same order.
    const CTransaction funding = Tx(std::vector<CTxOut>(5, CTxOut(COIN, Mine())));
    AddAt(funding, 150);
    std::vector<CTransaction> spends;
    for (uint32_t n = 0; n < 5; n++) spends.push_back(Tx({CTxOut(COIN / 2, Foreign())}, {COutPoint(funding.GetHash(), n)}));
    AddAt(spends[0], TIP_HEIGHT);
    // The block a crash lost: the wallet still names it, the index does not know it.
    CWalletTx lost(wallet.get(), spends[1]);
    // AddAt could not build this record, as it takes the hash from a block of the chain. The spend
    // still counts: an unknown block is no proof that the coin is free.
    lost.hashBlock = NumberedHash(0x7e57);
    lost.nIndex = 1;
    ASSERT_TRUE(wallet->AddToWallet(lost));
    AddAt(spends[2], -1);
    // Index -1 marks the spend as conflicted, which gives output 3 back.
    AddAt(spends[3], TIP_HEIGHT - 2, -1);
    CWalletTx abandoned(wallet.get(), spends[4]);
    abandoned.SetAbandoned();
    ASSERT_TRUE(wallet->AddToWallet(abandoned));

    const struct {
        const char* name;
        bool fSpent;
    } cases[] = {
        {"spent in the tip block", true},
        {"spent in a block the chain does not hold", true},
        {"spent unconfirmed, out of the pool", true},
        {"spent by a conflicted transaction", false},
        {"spent by an abandoned transaction", false},
    };
    {
        // In the wallet's own order: the balance below takes the instant-lock manager's lock between the two.
        WalletLocks walletLocks(*wallet);
        for (uint32_t n = 0; n < 5; n++) {
            SCOPED_TRACE(cases[n].name);
            EXPECT_EQ(wallet->IsOutputSpent(funding.GetHash(), n), cases[n].fSpent);
        }
    }
    // Outputs 3 and 4 are free again, 1 coin each. The spends pay only the foreign script and add
    // nothing.
    EXPECT_EQ(wallet->GetAvailableBalance(), 2 * COIN);
}

TEST_F(WalletTxTest, LockedBalancesHoldWhatTheUnlockMakesAvailableAndRefuseOutOfRangeSums)
{
    const int64_t nUnlock = 150 + LOCK_MONTH_BLOCKS_NEW + 1;
    // A header of the given command, then body bytes.
    const auto payload = [](uint32_t command, size_t nBody) {
        // 42 bytes in all: the four letters, 34 zero bytes and the command. Command 300 is 0x012C,
        // so bytes 38 to 41 become 0x2C, 0x01, 0, 0. The resize at the end keeps these and adds
        // nBody bytes of 0x01; with nBody 0 the header stands alone.
        std::vector<unsigned char> v = {'v', 'e', 's', 'k'};
        v.resize(42, 0);
        // Little-endian, in the last four bytes of the header.
        v[38] = static_cast<unsigned char>(command);
        v[39] = static_cast<unsigned char>(command >> 8);
        v[40] = static_cast<unsigned char>(command >> 16);
        v[41] = static_cast<unsigned char>(command >> 24);
        v.resize(42 + nBody, 0x01);
        return v;
    };
    // The values are powers of two, so a wrong sum names the cases that caused it. The coin
    // outputs add up to 1 + 2 + 4 + 8 = 15; a result of 31 would mean that the last one was
    // counted as well.
    const struct {
        const char* what;
        std::vector<unsigned char> reserve;
        CAmount nValue;
        bool fCoin;
    } cases[] = {
        {"no payload", {}, 1 * COIN, true},
        {"a remark", payload(300, 0), 2 * COIN, true},
        // Header alone: the input check counts it whatever the command.
        {"the bare header, command 0", payload(0, 0), 4 * COIN, true},
        {"an application's header", payload(100, 0), 8 * COIN, true},
        {"command 0 with a body", payload(0, 3), 16 * COIN, false},
    };
    std::vector<CTxOut> outs;
    CAmount nCoin = 0;
    for (const auto& c : cases) {
        outs.emplace_back(c.nValue, Mine(), nUnlock);
        // Assigned even when empty, so the first case really has no reserve bytes, whatever the
        // constructor puts there.
        outs.back().vReserve = c.reserve;
        if (c.fCoin) nCoin += c.nValue;
    }
    AddAt(Tx(outs), 150);
    const CAmount nLocked = wallet->GetLockedBalance();
    EXPECT_EQ(nLocked, nCoin);
    // The outputs carry the same unlock height and no coin lies beside them, so nothing may show
    // as available yet.
    EXPECT_EQ(wallet->GetAvailableBalance(), 0);
    // Past the unlock the same coins are available, none locked: nothing appears or goes.
    const int nHeight = g_nChainHeight.load();
    g_nChainHeight = static_cast<int>(nUnlock) + 1;
    EXPECT_EQ(wallet->GetLockedBalance(), 0);
    EXPECT_EQ(wallet->GetAvailableBalance(), nLocked);
    g_nChainHeight = nHeight;

    // Alone this amount is within range; with the 15 coins already locked, the sum goes 14 coins
    // over MAX_MONEY. The call has to throw then, and not return a total.
    AddAt(Tx({CTxOut(MAX_MONEY - COIN, Mine(), nUnlock)}), 150);
    try {
        (void)wallet->GetLockedBalance();
        ADD_FAILURE() << "no throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "CWalletTx::GetLockedCredit() : vesk value out of range");
    }
}

TEST_F(WalletTxTest, ADerivedKeysChainTellsChangeAndTheAddressBookOnlyAnImportedKeys)
{
    // This key comes from neither of the wallet's derived chains, so nothing but the address book
    // can tell what it is for.
    CKey imported;
    imported.GenerateNew(true);
    ASSERT_TRUE(wallet->AddKeyPair(imported, imported.DerivePubKey()));
    const CKeyID importedId = imported.DerivePubKey().GetID();
    // The rows run in order and labels stay: importedId is tested without a label first, and the
    // last row then gives it one. Swapping those two would break the test.
    const struct {
        CKeyID id;
        const char* label; // null: no address-book entry
        bool fChange;
    } cases[] = {
        {keys[1].GetID(), nullptr, false},   // receiving chain, no label (a restore has none)
        {keys[2].GetID(), "labelled", true}, // change chain, labelled
        {importedId, nullptr, true},
        {importedId, "labelled", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(CBase58Address(c.id).ToString()) + (c.label ? " labelled" : ""));
        if (c.label) {
            ASSERT_TRUE(wallet->SetAddressBookEntry(c.id, c.label, "receive"));
        }
        EXPECT_EQ(wallet->IsChangeOutput(CTxOut(COIN, BuildScriptForDestination(c.id))), c.fChange);
    }
    EXPECT_FALSE(wallet->IsChangeOutput(CTxOut(COIN, Foreign()))) << "not the wallet's";
}

TEST_F(WalletTxTest, AmountsSplitAPaymentIntoSentReceivedChangeAndFee)
{
    // This label ties the second key to the account "rent", which is why the funding of 10 coins
    // counts as received by "rent" below.
    ASSERT_TRUE(wallet->SetAddressBookEntry(keys[1].GetID(), "rent", "receive"));
    const CTransaction funding = Tx({CTxOut(10 * COIN, Mine(1))});
    AddAt(funding, 150);
    // 3 away, 1 to the labelled second key, 5.9 change to the unlabelled third: 0.1 fee.
    CWalletTx sendIn(wallet.get(), Tx({CTxOut(3 * COIN, Foreign()), CTxOut(COIN, Mine(1)), CTxOut(59 * COIN / 10, Mine(2))},
                                      {COutPoint(funding.GetHash(), 0)}));
    sendIn.strFromAccount = "rent";
    ASSERT_TRUE(wallet->AddToWallet(sendIn));
    const CWalletTx& send = *wallet->LookupWalletTx(sendIn.GetHash());
    const CWalletTx& received = *wallet->LookupWalletTx(funding.GetHash());

    std::list<COutputEntry> listReceived, listSent;
    // -1 is no possible fee, so a call that left the value untouched would show.
    CAmount nFee = -1;
    std::string strAccount;
    send.GetAmounts(listReceived, listSent, nFee, strAccount, OWNERSHIP_FILTER_ALL);
    EXPECT_EQ(nFee, COIN / 10);
    EXPECT_EQ(strAccount, "rent");
    // The coin paid to the wallet's own second key appears in both lists, as sent and as received.
    // The 5.9 of change is in neither and is reported by GetCachedChange.
    ASSERT_EQ(listSent.size(), 2u);
    EXPECT_EQ(std::make_pair(listSent.front().amount, listSent.front().vout), std::make_pair(3 * COIN, 0));
    EXPECT_EQ(std::make_pair(listSent.back().amount, listSent.back().vout), std::make_pair(COIN, 1));
    ASSERT_EQ(listReceived.size(), 1u);
    EXPECT_EQ(listReceived.front().destination, CTxDestination(keys[1].GetID()));
    EXPECT_EQ(send.GetCachedChange(), 59 * COIN / 10);

    // Sent is 3 + 1 = 4 coins and belongs, with the fee, to the account named in strFromAccount;
    // received goes by the label of the paid address. So the empty account gets nothing from the
    // same transaction.
    const struct {
        const char* account;
        const CWalletTx* wtx;
        CAmount received, sent, fee;
    } cases[] = {
        {"rent", &send, COIN, 4 * COIN, COIN / 10},
        {"", &send, 0, 0, 0},
        {"rent", &received, 10 * COIN, 0, 0},
        {"other", &received, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.account);
        CAmount r = -1, s = -1, f = -1;
        wallet->AccountAmounts(*c.wtx, c.account, r, s, f, OWNERSHIP_FILTER_ALL);
        EXPECT_EQ(std::make_tuple(r, s, f), std::make_tuple(c.received, c.sent, c.fee));
    }
    // Nothing of the watch-only classes.
    send.GetAmounts(listReceived, listSent, nFee, strAccount, OWNERSHIP_FILTER_WATCH);
    EXPECT_TRUE(listReceived.empty() && listSent.empty());
    EXPECT_EQ(nFee, 0);
}

TEST_F(WalletTxTest, AssetBalancesCountOnlyThatAssetAtItsAmounts)
{
    const uint256 assetX = NumberedHash(0xa1), assetY = NumberedHash(0xa2);
    // The coin value is 0 and the asset amount sits in the reserve data, so a sum over the wrong
    // field shows up as 0 or as a mix of coin and asset.
    const auto transfer = [&](const uint256& asset, int64_t amount, int64_t nUnlock = 0, int i = 0) {
        CCommonData data;
        data.assetId = asset;
        data.amount = amount;
        CTxOut out(0, Mine(i), nUnlock);
        out.vReserve = FillCommonData(CAppHeader(1, uint256(), TRANSFER_ASSET_CMD), data);
        return out;
    };
    const int64_t nUnlock = 150 + LOCK_MONTH_BLOCKS_NEW + 1;
    AddAt(Tx({transfer(assetX, 500), transfer(assetY, 7), transfer(assetX, 30, nUnlock), CTxOut(COIN, Mine())}), 150);
    // Its input is not the wallet's, so in the pool it is pending and not available.
    const CTransaction pooled = Tx({transfer(assetX, 4, 0, 1)});
    Pool(pooled);
    AddAt(pooled, -1);

    CAmount available = -1, pending = -1, locked = -1;
    ASSERT_TRUE(wallet->GetAssetBalance(assetX, true, available, pending, locked));
    EXPECT_EQ(std::make_tuple(available, pending, locked), std::make_tuple(CAmount(500), CAmount(4), CAmount(30)));
    ASSERT_TRUE(wallet->GetAssetBalance(assetY, true, available, pending, locked));
    EXPECT_EQ(std::make_tuple(available, pending, locked), std::make_tuple(CAmount(7), CAmount(0), CAmount(0)));
    // A default-constructed id names no asset, and the call reports failure instead of returning
    // zeros as a result.
    EXPECT_FALSE(wallet->GetAssetBalance(uint256(), true, available, pending, locked));
    // The coin sums see only the coin output; asset mode without an asset sums nothing.
    EXPECT_EQ(wallet->GetAvailableBalance(), COIN);
    EXPECT_EQ(wallet->GetLockedBalance(), 0);
    EXPECT_EQ(wallet->GetAvailableBalance(true, nullptr), 0);
    // 500 only: the 30 still locked and the 4 pending stay out of the available sum.
    EXPECT_EQ(wallet->GetAvailableBalance(true, &assetX), 500);
}

// ---- frozen outputs ------------------------------------------------------------------------------

TEST_F(WalletTxTest, FrozenOutputsAreListedInOutpointOrderAndAllGoAtOnce)
{
    // Two outpoints share a hash and differ in the index, with the higher index frozen first, so
    // the expected order can come only from sorting.
    const COutPoint a(NumberedHash(2), 1), b(NumberedHash(2), 0), c(NumberedHash(1), 5);
    for (const COutPoint& p : {a, b, c}) wallet->FreezeCoin(p);
    wallet->UnfreezeCoin(c);
    EXPECT_TRUE(wallet->IsFrozenCoin(a.hash, a.n));
    EXPECT_FALSE(wallet->IsFrozenCoin(c.hash, c.n));
    // c is no longer frozen, so it can be in the result only because it was there before: the call
    // appends and does not clear.
    std::vector<COutPoint> listed = {c};
    wallet->ListFrozenCoins(listed);
    EXPECT_EQ(listed, (std::vector<COutPoint>{c, std::min(a, b), std::max(a, b)}));
    wallet->UnfreezeAllCoins();
    listed.clear();
    wallet->ListFrozenCoins(listed);
    EXPECT_TRUE(listed.empty());
}

TEST_F(WalletTxTest, MnconflockFreezesTheCollateralsOfMasternodeConf)
{
    ScopedTempDir dir;
    const std::string txid1(64, 'a'), txid2 = NumberedHash(5).ToString();
    {
        // The inner scope closes the stream, so the file is complete on disk before Load reads it.
        boost::filesystem::ofstream out(dir.Path() / "masternode.conf");
        out << "mn1 127.0.0.1:19994 key " << txid1 << " 1\n";
        out << "mn2 127.0.0.2:19994 key " << txid2 << " 0\n";
    }
    CMasternodeConfFile conf;
    std::string err;
    ASSERT_TRUE(conf.Load(dir.Path() / "masternode.conf", err)) << err;
    // The result is the number of collaterals frozen.
    EXPECT_EQ(FreezeMasternodeCollaterals(*wallet, conf.GetEntries()), 2);
    EXPECT_TRUE(wallet->IsFrozenCoin(uint256S(txid1), 1));
    EXPECT_TRUE(wallet->IsFrozenCoin(NumberedHash(5), 0));

    // Lines whose collateral does not parse freeze nothing.
    CMasternodeConfFile bad;
    // The first entry fails on its transaction id, the second on its negative output index.
    bad.AddEntry("x", "127.0.0.1:19994", "key", "nothex", "0");
    bad.AddEntry("y", "127.0.0.1:19994", "key", txid1, "-1");
    EXPECT_EQ(FreezeMasternodeCollaterals(*wallet, bad.GetEntries()), 0);
    std::vector<COutPoint> listed;
    wallet->ListFrozenCoins(listed);
    // The two from the good file are still frozen, and nothing was added.
    EXPECT_EQ(listed.size(), 2u);
}

// ---- the validation listener and -walletnotify ---------------------------------------------------

TEST_F(WalletTxTest, SyncTransactionAddsUpdatesAndNotifiesOnlyForTheWallet)
{
    // The placeholder occurs twice, and both have to be replaced by the hash.
    wallet->SetWalletNotifyCommand("echo %s >> notified; echo again %s");
    const CTransaction paying = Tx({CTxOut(5 * COIN, Mine())});
    const CTransaction foreign = Tx({CTxOut(5 * COIN, Foreign())});
    const std::string hex = paying.GetHash().ToString();

    // The pool comes first, so the depth is 0 once the wallet knows the payment; out of the pool
    // it would be -1.
    Pool(paying);
    wallet->SyncTransaction(paying, nullptr);
    EXPECT_EQ(changes, (std::vector<std::pair<uint256, ChangeType>>{{paying.GetHash(), CT_NEW}}));
    EXPECT_EQ(Commands(), std::vector<std::string>{"echo " + hex + " >> notified; echo again " + hex});
    EXPECT_EQ(Depth(paying.GetHash()), 0);
    // The same notice again changes nothing.
    wallet->SyncTransaction(paying, nullptr);
    EXPECT_EQ(changes.size(), 1u);

    // A mined transaction leaves the pool, and ConnectTip does not do that, so the test does.
    g_txMemPool.Clear();
    // The coinbase takes place 0, so the payment sits at 1, the nIndex expected below. The index
    // entry has to exist before the notice, or the wallet could find no depth for the block.
    const CBlock block = ConnectTip({Coinbase({CTxOut(COIN, Foreign())}), paying});
    wallet->SyncTransaction(paying, &block);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1], std::make_pair(paying.GetHash(), CT_UPDATED));
    EXPECT_EQ(Depth(paying.GetHash()), 1);
    EXPECT_EQ(wallet->LookupWalletTx(paying.GetHash())->nIndex, 1);
    // The confirmation ran the command a second time; the repeated notice in between did not.
    EXPECT_EQ(Commands().size(), 2u);

    wallet->SyncTransaction(foreign, nullptr);
    EXPECT_EQ(changes.size(), 2u);
    EXPECT_EQ(wallet->LookupWalletTx(foreign.GetHash()), nullptr);
    EXPECT_EQ(Commands().size(), 2u);

    // A payment out of the wallet's own coin is its business even with no output of its own.
    const CTransaction spend = Tx({CTxOut(4 * COIN, Foreign())}, {COutPoint(paying.GetHash(), 0)});
    wallet->SyncTransaction(spend, nullptr);
    EXPECT_NE(wallet->LookupWalletTx(spend.GetHash()), nullptr);

    EXPECT_TRUE(wallet->TransactionUpdated(paying.GetHash()));
    EXPECT_EQ(changes.back(), std::make_pair(paying.GetHash(), CT_UPDATED));
    // The wallet does not hold this one, so there is nothing to announce and the result is false.
    EXPECT_FALSE(wallet->TransactionUpdated(foreign.GetHash()));
}

TEST_F(WalletTxTest, ABlockTakenOffMakesItsTransactionUnconfirmedAgain)
{
    const CTransaction paying = Tx({CTxOut(5 * COIN, Mine())});
    const CBlock block = ConnectTip({Coinbase({CTxOut(COIN, Foreign())}), paying});
    wallet->SyncTransaction(paying, &block);
    EXPECT_EQ(Depth(paying.GetHash()), 1);
    // Without a block, the notice clears the record's block hash. The chain is not moved back
    // here, and the payment is in no pool, so the depth becomes -1 and not 0.
    wallet->SyncTransaction(paying, nullptr);
    EXPECT_TRUE(wallet->LookupWalletTx(paying.GetHash())->IsBlockHashUnset());
    EXPECT_EQ(Depth(paying.GetHash()), -1);
    EXPECT_EQ(changes.back(), std::make_pair(paying.GetHash(), CT_UPDATED));
}

// ---- rescan, best block, zap ---------------------------------------------------------------------

class WalletRescanTest : public WalletTxTest
{
protected:
    void SetUp() override
    {
        WalletTxTest::SetUp();
        // Blocks 190..199 each pay the wallet once; all other blocks hold only foreign coinbases.
        for (int h = 0; h <= TIP_HEIGHT; h++) {
            CBlock& block = blocks[h];
            // The nonce gives each body a hash of its own; otherwise the headers, all at their
            // defaults, would hash alike.
            block.nNonce = static_cast<uint32_t>(h);
            block.vtx.push_back(Coinbase({CTxOut(COIN, Foreign())}));
            // The amount carries the height: the payment in block 190 is one coin plus 190 units.
            if (h >= TIP_HEIGHT - 9) block.vtx.push_back(Tx({CTxOut(COIN + h, Mine())}));
        }
        wallet->ShowProgress.connect([this](const std::string& title, int percent) { progress.emplace_back(title, percent); });
    }
    WalletBlockReader Reader()
    {
        // The body is looked up and copied at each call, so a test may change blocks after making
        // the reader. The height is logged first, which makes read the exact order of requests,
        // repeats included.
        return [this](CBlock& block, const CBlockIndex* pindex) {
            read.push_back(pindex->nHeight);
            block = blocks[pindex->nHeight];
            return true;
        };
    }
    CBlockLocator LocatorAt(int nHeight)
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        // The first hash in the locator is that of the block at nHeight itself, which is what
        // tests compare as the wallet's position.
        return chainActive.MakeLocator(chainActive[nHeight]);
    }
    const CBlockIndex* Genesis()
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        return chainActive.AtHeight(0);
    }
    uint256 TipHash()
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        return chainActive.Tip()->GetBlockHash();
    }

    /** The first n keys of a chain of the wallet's words, in handing-out order. */
    static std::vector<CPubKey> ChainKeys(bool fInternal, size_t n)
    {
        // A second wallet from the same words derives the same keys, so a test can pay keys that
        // the restored wallet has not reached yet.
        CWallet source;
        std::string error;
        // EXPECT and not ASSERT, as gtest's fatal checks need a function that returns void.
        EXPECT_TRUE(source.GenerateNewHDChain(SecureString(), Secure(PHRASE), SecureString(), error)) << error;
        std::vector<CPubKey> keys(n);
        for (CPubKey& key : keys) EXPECT_TRUE(source.TakeKeyFromPool(key, fInternal));
        return keys;
    }
    const CBlockIndex* BlockAt(int nHeight)
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        return chainActive[nHeight];
    }
    static CScript Pay(const CPubKey& key) { return BuildScriptForDestination(key.GetID()); }
    /** Blocks that pay only these scripts, one payment a block, beside their foreign coinbases. */
    void PayOnly(const std::map<int, CScript>& payments)
    {
        for (int h = 0; h <= TIP_HEIGHT; h++) {
            // Cut back to the coinbase, which also drops the payments that SetUp put in blocks 190
            // to 199.
            blocks[h].vtx.resize(1);
            const auto payment = payments.find(h);
            if (payment != payments.end()) blocks[h].vtx.push_back(Tx({CTxOut(COIN + h, payment->second)}));
        }
    }

    std::map<int, CBlock> blocks;
    std::vector<int> read;
    std::vector<std::pair<std::string, int>> progress;
};

TEST_F(WalletRescanTest, AStartTenBlocksBehindAddsExactlyTheirTransactions)
{
    // With a first key time of 0 no block is skipped for its age, so the stored position alone
    // decides where the scan starts.
    wallet->SetFirstKeyTime(0);
    ASSERT_TRUE(wallet->WriteBestBlockLocator(LocatorAt(TIP_HEIGHT - 10)));
    const unsigned int nUpdates = g_walletDbUpdateCount;
    std::string error;
    ASSERT_TRUE(ScanWalletAtStartup(*wallet, 0, false, error, Reader())) << error;

    // The scan begins at the recorded block itself, 189, and not at the one after it.
    EXPECT_EQ(read.front(), TIP_HEIGHT - 10);
    EXPECT_EQ(read.back(), TIP_HEIGHT);
    std::set<uint256> expected;
    for (int h = TIP_HEIGHT - 9; h <= TIP_HEIGHT; h++) expected.insert(blocks[h].vtx[1].GetHash());
    std::set<uint256> held;
    for (const CWalletTx& wtx : wallet->WalletTxs()) held.insert(wtx.GetHash());
    // Comparing whole sets shows both that none is missing and that nothing foreign was added.
    EXPECT_EQ(held, expected);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), std::make_pair(std::string("Rescanning..."), 0));
    EXPECT_EQ(progress.back().second, 100);
    // On the way the percent rises, each step told once, on a network without a history estimate too.
    std::vector<int> between;
    for (const auto& report : progress)
        if (report.second > 0 && report.second < 100) between.push_back(report.second);
    EXPECT_GE(between.size(), 5u);
    // The search looks for a neighbour that is not larger than the one before it; reaching the end
    // means that the percents rise strictly.
    EXPECT_TRUE(std::adjacent_find(between.begin(), between.end(), std::greater_equal<int>()) == between.end());
    EXPECT_EQ(wallet->GetBestBlockLocator().vHave.front(), TipHash());
    // One update for the whole scan: the position is written once, not for every block.
    EXPECT_EQ(g_walletDbUpdateCount - nUpdates, 1u);

    // At the tip already: nothing to read, nothing written.
    read.clear();
    ASSERT_TRUE(ScanWalletAtStartup(*wallet, 0, false, error, Reader()));
    EXPECT_TRUE(read.empty());
    EXPECT_EQ(g_walletDbUpdateCount - nUpdates, 1u);
}

TEST_F(WalletRescanTest, AnUnreadableBlockStopsTheRescanAndKeepsThePosition)
{
    wallet->SetFirstKeyTime(0);
    const CBlockLocator before = LocatorAt(TIP_HEIGHT - 10);
    ASSERT_TRUE(wallet->WriteBestBlockLocator(before));
    const WalletBlockReader reader = Reader();
    // At 195 the condition is false before the inner reader is called, so that height is never
    // logged and the last one seen is 194.
    const WalletBlockReader failingAt195 = [&](CBlock& block, const CBlockIndex* pindex) {
        return pindex->nHeight != 195 && reader(block, pindex);
    };
    std::string error;
    EXPECT_FALSE(ScanWalletAtStartup(*wallet, 0, false, error, failingAt195));
    EXPECT_EQ(error, "The wallet's rescan cannot read block 195 from disk (pruned away or damaged); restart with -reindex "
                     "to get the blocks again");
    EXPECT_EQ(read.back(), 194) << "nothing after the unreadable block is read";
    // What was found before the failure is kept; only the position stays, so the next start walks
    // these blocks again.
    EXPECT_EQ(wallet->WalletTxCount(), 5u) << "blocks 190-194";
    EXPECT_EQ(wallet->GetBestBlockLocator().vHave, before.vHave) << "the position is not moved past block 195";

    // Once the block reads again, the next start goes on from the same place and finds the rest.
    read.clear();
    ASSERT_TRUE(ScanWalletAtStartup(*wallet, 0, false, error, Reader())) << error;
    EXPECT_EQ(read.front(), TIP_HEIGHT - 10);
    // The five held already are met again and not doubled; blocks 195 to 199 bring the other five.
    EXPECT_EQ(wallet->WalletTxCount(), 10u);
    EXPECT_EQ(wallet->GetBestBlockLocator().vHave.front(), TipHash());
}

TEST_F(WalletRescanTest, BlocksWellBeforeTheFirstKeyAreNotRead)
{
    int64_t nTime195;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        nTime195 = chainActive[195]->GetBlockTime();
    }
    // A block is read if its time plus the margin is not below the first key's time. Exactly at
    // the margin, block 195 is still read; one second more and the scan starts at 196.
    const struct {
        int64_t nFirstKeyTime;
        int firstRead;
    } cases[] = {{0, 0}, {nTime195 + RESCAN_KEY_TIME_MARGIN, 195}, {nTime195 + RESCAN_KEY_TIME_MARGIN + 1, 196}};
    // The wallet is not emptied between cases. The first finds all ten payments and the later ones
    // find none new, so that row must stay first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nFirstKeyTime);
        read.clear();
        wallet->SetFirstKeyTime(c.nFirstKeyTime);
        const int nFound = wallet->RescanBlocksForWalletTransactions(Genesis(), false, Reader());
        ASSERT_FALSE(read.empty());
        EXPECT_EQ(read.front(), c.firstRead);
        EXPECT_EQ(read.back(), TIP_HEIGHT);
        // Without the update flag a transaction held already is not counted again.
        EXPECT_EQ(nFound, c.nFirstKeyTime == 0 ? 10 : 0);
    }
}

TEST_F(WalletRescanTest, ZapModesDropTransactionsAndTheFirstKeepsTheirLabels)
{
    wallet->SetFirstKeyTime(0);
    // 4294967297 is 2^32 + 1: cut to 32 bits it would pass as mode 1, so the refusal shows that
    // the full value is checked.
    const struct {
        int64_t mode;
        bool ok;
        bool keepsComment;
    } cases[] = {{1, true, true}, {2, true, false}, {3, false, false}, {4294967297, false, false}, {-1, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const CTransaction& tx = blocks[TIP_HEIGHT].vtx[1];
        CWalletTx wtx(wallet.get(), tx);
        // The comment and the receive time are not in any block. If they are there after the
        // rescan, they were carried over from the dropped record; the block hash, not set here,
        // can come only from the rescan.
        wtx.mapValue["comment"] = "kept";
        wtx.nTimeReceived = 1234;
        ASSERT_TRUE(wallet->AddToWallet(wtx, true));
        std::string error;
        EXPECT_EQ(ScanWalletAtStartup(*wallet, c.mode, false, error, Reader()), c.ok);
        if (!c.ok) {
            EXPECT_EQ(error, "Invalid -zapwallettxes mode: " + std::to_string(c.mode) + " (must be 0, 1 or 2)");
            continue;
        }
        // The rescan from genesis finds all ten again.
        EXPECT_EQ(wallet->WalletTxCount(), 10u);
        const CWalletTx* back = wallet->LookupWalletTx(tx.GetHash());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->mapValue.count("comment"), c.keepsComment ? 1u : 0u);
        // Mode 2 builds the record anew, so 1234 must be gone; mode 1 puts the old time back.
        EXPECT_EQ(back->nTimeReceived == 1234u, c.keepsComment);
        EXPECT_EQ(back->hashBlock, blocks[TIP_HEIGHT].GetHash());
    }
}

TEST_F(WalletRescanTest, ARestoreFindsPaymentsPastItsPoolAndReadsAgainWhatNewKeysMayHaveBeenPaid)
{
    // Enough keys to name the next unused one on each chain after the rescan, ext 10 and int 7.
    const std::vector<CPubKey> external = ChainKeys(false, 14), internal = ChainKeys(true, 10);
    // Ext 9 is paid before a pool of 4 reaches it; each other payment is less than 4 past the last.
    const std::map<int, CScript> payments = {{180, Pay(external[9])}, {185, Pay(external[2])}, {186, Pay(internal[3])},
                                             {187, Pay(external[5])}, {190, Pay(internal[6])}};
    // The pool of 4 starts with ext 0 to 3. Ext 2 in block 185 moves it to 3..6, which takes in
    // ext 5; that one, in block 187, moves it to 6..9. Only now is ext 9 known, and its block,
    // 180, has already gone by.
    PayOnly(payments);
    // What ext 9 received is spent after the last block that derived keys, to a foreign address only.
    const CTransaction spend = Tx({CTxOut(COIN, Foreign())}, {COutPoint(blocks[180].vtx[1].GetHash(), 0)});
    blocks[195].vtx.push_back(spend);

    std::string error;
    CWallet restored;
    ASSERT_TRUE(restored.GenerateNewHDChain(SecureString(), Secure(PHRASE), SecureString(), error)) << error;
    restored.SetKeyPoolTarget(4);
    ASSERT_TRUE(restored.TopUpKeyPool());
    (void)restored.RescanBlocksForWalletTransactions(Genesis(), true, Reader());
    // The five payments and the spend of the one from block 180.
    EXPECT_EQ(restored.WalletTxCount(), payments.size() + 1);
    EXPECT_NE(restored.LookupWalletTx(spend.GetHash()), nullptr);
    // The first pass reads 200 blocks, 0 to 199, so what follows position TIP_HEIGHT + 1 in the
    // log was read a second time. Block 195 is there because its spend means something only once
    // the payment in 180 is held.
    EXPECT_EQ(std::vector<int>(read.begin() + TIP_HEIGHT + 1, read.end()), (std::vector<int>{180, 187, 190, 195}))
        << "read again: the blocks that pay keys derived on the way, and that spend what they paid";
    // Every key up to the highest paid is used; the pool holds the 4 after it on each chain.
    EXPECT_EQ(restored.ExternalKeyPoolSize(), 4u);
    EXPECT_EQ(restored.InternalKeyPoolSize(), 4u);
    CPubKey next;
    ASSERT_TRUE(restored.TakeKeyFromPool(next, false));
    EXPECT_EQ(next, external[10]);
    ASSERT_TRUE(restored.TakeKeyFromPool(next, true));
    EXPECT_EQ(next, internal[7]);

    // A wallet of its own randomness dates its new keys now: only the blocks within the margin
    // before that (a minute apart, from 80 on) are read again, to the tip.
    read.clear();
    CWallet fresh;
    ASSERT_TRUE(fresh.GenerateNewHDChain(SecureString(), SecureString(), SecureString(), error)) << error;
    fresh.SetKeyPoolTarget(2);
    ASSERT_TRUE(fresh.TopUpKeyPool());
    int64_t nIndex = -1;
    CKeyPoolEntry entry;
    // Reserving shows a pool key, and returning it leaves it in the pool, so block 150 can pay a
    // key that the wallet still has to mark as used.
    fresh.ReserveKeyFromKeyPool(nIndex, entry, false);
    fresh.ReturnKey(nIndex, false);
    blocks[150].vtx.push_back(Tx({CTxOut(COIN, Pay(entry.vchPubKey))}));
    fresh.SetFirstKeyTime(0);
    (void)fresh.RescanBlocksForWalletTransactions(Genesis(), true, Reader());
    EXPECT_EQ(fresh.WalletTxCount(), 1u);
    EXPECT_EQ(fresh.ExternalKeyPoolSize(), 2u);
    // 200 reads in the first pass and 120 in the second, from 80 to 199: 320 together.
    ASSERT_EQ(read.size(), static_cast<size_t>(TIP_HEIGHT + 1 + TIP_HEIGHT + 1 - 80));
    EXPECT_EQ(read[TIP_HEIGHT + 1], 80);
}

TEST_F(WalletRescanTest, ALockedRestoreDerivesPastItsPaidPoolKeysAtItsUnlockAndRescans)
{
    const std::vector<CPubKey> external = ChainKeys(false, 8);
    // Ext 2 takes the pool of 4 down to one key: ext 5 lies past it while the wallet is locked.
    PayOnly({{185, Pay(external[2])}, {187, Pay(external[5])}});
    std::string error;
    CWallet restored;
    ASSERT_TRUE(restored.GenerateNewHDChain(SecureString(), Secure(PHRASE), SecureString(), error)) << error;
    restored.SetKeyPoolTarget(4);
    const SecureString pass = Secure("lamp");
    ASSERT_TRUE(restored.EncryptWallet(pass));
    ASSERT_TRUE(restored.IsLocked(true));
    (void)restored.RescanBlocksForWalletTransactions(Genesis(), true, Reader());
    EXPECT_EQ(restored.WalletTxCount(), 1u);
    // Ext 2 uses up ext 0 to 2 and leaves ext 3. A locked wallet cannot derive more, so the
    // payment to ext 5 stays unseen.
    EXPECT_EQ(restored.ExternalKeyPoolSize(), 1u);
    // The position moves on: what only the unlock owes is not a later start's scan to walk.
    restored.ChainStateFlushed(LocatorAt(TIP_HEIGHT));
    EXPECT_EQ(restored.GetBestBlockLocator().vHave, LocatorAt(TIP_HEIGHT).vHave);

    // The unlock derives them and rescans from that block on the rescan thread; here that thread
    // reads no blocks (they are not on disk), passes over them and names them, so no start refuses.
    ASSERT_TRUE(restored.UnlockWithPassphrase(pass));
    // The pool is now ext 3 to 6 and includes ext 5, so the block that pays it can be recognized.
    EXPECT_EQ(restored.ExternalKeyPoolSize(), 4u);
    // Waits ten seconds at most. The rescan below must not run beside that thread, so the test
    // stops if it is still busy.
    for (int i = 0; i < 1000 && restored.IsKeyRescanRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(restored.IsKeyRescanRunning());
    read.clear();
    (void)restored.RescanBlocksForWalletTransactions(BlockAt(184), true, Reader());
    EXPECT_EQ(read.front(), 184);
    EXPECT_EQ(restored.WalletTxCount(), 2u);
    CPubKey next;
    ASSERT_TRUE(restored.TakeKeyFromPool(next, false));
    // Ext 5 counts as used now, so the next key handed out is ext 6.
    EXPECT_EQ(next, external[6]);
    restored.ChainStateFlushed(LocatorAt(TIP_HEIGHT));
    EXPECT_EQ(restored.GetBestBlockLocator().vHave, LocatorAt(TIP_HEIGHT).vHave) << "nothing owed any more";
}

TEST_F(WalletRescanTest, ChainStateFlushedWritesTheBestBlock)
{
    // This wallet owes no unread block, so the locator is stored as it is given, even one below
    // the tip.
    wallet->ChainStateFlushed(LocatorAt(120));
    LockGuard<RecursiveMutex> lock(g_chainLock);
    EXPECT_EQ(wallet->GetBestBlockLocator().vHave.front(), chainActive[120]->GetBlockHash());
}

TEST_F(WalletRescanTest, AFlushKeepsThePositionBeforeABlockNoRescanHasReadYet)
{
    wallet->SetFirstKeyTime(0);
    const CBlockLocator before = LocatorAt(150);
    ASSERT_TRUE(wallet->WriteBestBlockLocator(before));
    const WalletBlockReader reader = Reader();
    const WalletBlockReader failingAt195 = [&](CBlock& block, const CBlockIndex* pindex) {
        return pindex->nHeight != 195 && reader(block, pindex);
    };
    const auto at = [](int nHeight) {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        return chainActive[nHeight];
    };
    const CBlockIndex* pindexUnread = nullptr;
    (void)wallet->RescanBlocksForWalletTransactions(at(150), true, failingAt195, &pindexUnread);
    ASSERT_NE(pindexUnread, nullptr);
    EXPECT_EQ(pindexUnread->nHeight, 195);

    // Each step: a rescan from a height (none: only the flush), then a flush at the tip.
    const struct {
        int nFrom;
        bool fRead;
        bool fMoves;
    } steps[] = {{-1, true, false}, {196, true, false}, {190, false, false}, {195, true, true}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.nFrom);
        if (step.nFrom >= 0) (void)wallet->RescanBlocksForWalletTransactions(at(step.nFrom), true, step.fRead ? reader : failingAt195);
        wallet->ChainStateFlushed(LocatorAt(TIP_HEIGHT));
        EXPECT_EQ(wallet->GetBestBlockLocator().vHave, step.fMoves ? LocatorAt(TIP_HEIGHT).vHave : before.vHave);
    }
}

} // namespace
