/*
 * Exercises how a wallet treats its unconfirmed transactions: giving them up, finding their
 * rivals, resending them on a timer, counting peers' requests for them, and offering them to the
 * memory pool after a restart, an import or a new tip. Tests record a transaction in the wallet
 * with Add, at a block height or at -1 for unconfirmed, and put it into the pool with a separate
 * Pool call, so the two states can differ. Results are read from the pool, the request count,
 * change notifications or the captured console log. The chain, the pool, the mocked clock and the
 * initial-download latch are process-wide, so a test has to set them before the wallet call that
 * depends on them.
 */
#include <wallet/wallet.h>

#include <consensus/forkconsensus.h>
#include <mempool/txmempool.h>
#include <node/chainstate.h>
#include <script/standard.h>
#include <test/fixtures/log_capture.h>
#include <test/fixtures/wallet_chain_fixture.h>
#include <util/time.h>
#include <wallet/walletlocks.h>
#include <wallet/walletrecords.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

class WalletRelayTest : public WalletChainTest
{
protected:
    // The lock object lives until the return, so the whole wallet call runs under it.
    bool Abandon(const uint256& hash)
    {
        WalletLocks walletLocks(*wallet);
        return wallet->AbandonWalletTransaction(hash);
    }
    bool Spent(const COutPoint& outpoint)
    {
        // Chain lock first, wallet lock second. Threads that took the two in opposite orders could
        // deadlock.
        LockGuard<RecursiveMutex> chainLock(g_chainLock);
        LockGuard<RecursiveMutex> lock(wallet->cs_wallet);
        return wallet->IsOutputSpent(outpoint.hash, outpoint.n);
    }
    std::vector<uint256> ResendBefore(int64_t nTime)
    {
        WalletLocks walletLocks(*wallet);
        return wallet->ResendTransactionsBefore(nTime, nullptr);
    }
    // The lookup result is dereferenced unchecked, so the hash must belong to a transaction in the
    // wallet. -1 means no count was started, 0 means counting has begun but no peer has asked yet.
    int Requests(const uint256& hash) { return wallet->GetRelayRequestCount(*wallet->LookupWalletTx(hash)); }
    /** A payment of a coin anyone can spend (the pool's checks pass without keys), made for nLockTime. */
    CTransaction Payment(CAmount nValue, uint32_t nLockTime = 0, const CScript& script = CScript())
    {
        CMutableTransaction m;
        m.nVersion = 103;
        // The coin is worth 0.01 more than the payment, which leaves the fee: 5 coins are paid
        // from a coin of 5.01. The sequence is one below final because an input at the final value
        // would switch nLockTime off.
        m.vin.push_back(FreeInput(AddCoin(nValue + COIN / 100), CTxIn::SEQUENCE_FINAL - 1));
        m.vout.emplace_back(nValue, script.empty() ? Mine() : script);
        // A height here keeps the transaction out until the next block is above it. With
        // TIP_HEIGHT + 1 the pool refuses it at tip TIP_HEIGHT and takes it at tip TIP_HEIGHT + 1.
        m.nLockTime = nLockTime;
        return CTransaction(m);
    }
    /** The tip the chain moved to, as the chain tells its listeners. */
    void NewTip(bool fInitialDownload = false)
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        wallet->UpdatedBlockTip(chainActive.Tip(), chainActive.Tip()->pprev, fInitialDownload);
    }
    size_t PoolSize() const { return wallet->ExternalKeyPoolSize() + wallet->InternalKeyPoolSize(); }
};

} // namespace

TEST_F(WalletRelayTest, AbandoningReleasesTheInputsOfATransactionAndOfEverythingThatSpendsIt)
{
    const CWalletTx* funding = Add(Tx({CTxOut(10 * COIN, Mine()), CTxOut(3 * COIN, Mine(2))}), 150);
    const COutPoint coin(funding->GetHash(), 0);
    // Builds a chain of spends, 10 to 9 to 8 to 7 coins, each taking the output of the one before.
    // Abandoning the parent must reach all three.
    const CTransaction parent = Tx({CTxOut(9 * COIN, Mine(2))}, {coin});
    const CTransaction child = Tx({CTxOut(8 * COIN, Mine(2))}, {COutPoint(parent.GetHash(), 0)});
    const CTransaction grandchild = Tx({CTxOut(7 * COIN, p2sh)}, {COutPoint(child.GetHash(), 0)});
    for (const CTransaction* tx : {&parent, &child, &grandchild}) Add(*tx, -1);
    // The control: it spends the other funding output and stays in the pool, so that output has to
    // remain spent throughout.
    const CTransaction pooled = Tx({CTxOut(2 * COIN, p2sh)}, {COutPoint(funding->GetHash(), 1)});
    Add(pooled, -1);
    Pool(pooled);
    ASSERT_TRUE(Spent(coin));

    // Only what neither a block nor the pool holds is the user's to give up.
    EXPECT_FALSE(Abandon(funding->GetHash())) << "confirmed";
    EXPECT_FALSE(Abandon(pooled.GetHash())) << "pooled";
    EXPECT_FALSE(Abandon(NumberedHash(77))) << "not in the wallet";
    EXPECT_FALSE(wallet->LookupWalletTx(pooled.GetHash())->IsAbandoned());

    std::vector<std::pair<uint256, ChangeType>> changes;
    // Connected after the refused attempts, so the list holds just what the successful call
    // reports.
    wallet->NotifyTransactionChanged.connect(
        [&](CWallet*, const uint256& hash, ChangeType status) { changes.emplace_back(hash, status); });
    EXPECT_TRUE(Abandon(parent.GetHash()));
    for (const CTransaction* tx : {&parent, &child, &grandchild}) {
        EXPECT_TRUE(wallet->LookupWalletTx(tx->GetHash())->IsAbandoned());
        // Searched rather than compared by position, since the order of the notifications is not
        // part of what is tested. The size check below adds that none is reported twice.
        EXPECT_NE(std::find(changes.begin(), changes.end(), std::make_pair(tx->GetHash(), CT_UPDATED)), changes.end());
    }
    EXPECT_EQ(changes.size(), 3u);
    EXPECT_FALSE(Spent(coin)) << "the abandoned parent's input is spendable again";
    EXPECT_TRUE(wallet->IsUnspentOutpoint(coin));
    EXPECT_TRUE(Spent(COutPoint(funding->GetHash(), 1))) << "the pooled spend still spends";
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        // An abandoned transaction has depth -1, while an unconfirmed one in the pool has 0. That
        // difference keeps its outputs from counting as money on the way.
        EXPECT_EQ(wallet->LookupWalletTx(parent.GetHash())->ChainDepth(false), -1) << "the core's depth of an abandoned one";
    }
    // Once more changes nothing and is no error.
    changes.clear();
    // The child was already abandoned along with its parent, so the call succeeds without a
    // notification.
    EXPECT_TRUE(Abandon(child.GetHash()));
    EXPECT_TRUE(changes.empty());

    // The coin selection sees the released output again: the whole 10 of it and nothing else.
    std::vector<COutput> coins;
    wallet->CollectAvailableCoins(coins);
    // The 3-coin output is taken by the pooled spend, and the 9 and 8 coins paid back to the
    // wallet belong to abandoned transactions, which leaves the 10.
    ASSERT_EQ(coins.size(), 1u);
    EXPECT_EQ(coins[0].Outpoint(), coin);
}

TEST_F(WalletRelayTest, ConflictsAreTheOtherWalletTransactionsSpendingAnInputInHashOrder)
{
    const CWalletTx* funding = Add(Tx({CTxOut(10 * COIN, Mine()), CTxOut(5 * COIN, Mine())}), 150);
    const COutPoint a(funding->GetHash(), 0), b(funding->GetHash(), 1);
    // Output a is spent by first and second, b by second and third. Second therefore conflicts
    // with both, but first and third share no input and must not list each other, although each
    // has second as a rival.
    const CTransaction first = Tx({CTxOut(9 * COIN, p2sh)}, {a});
    const CTransaction second = Tx({CTxOut(8 * COIN, p2sh)}, {a, b});
    const CTransaction third = Tx({CTxOut(4 * COIN, p2sh)}, {b});
    for (const CTransaction* tx : {&first, &second, &third}) Add(*tx, -1);
    const auto conflicts = [&](const CTransaction& tx) { return wallet->LookupWalletTx(tx.GetHash())->GetConflictingTxids(); };
    EXPECT_EQ(conflicts(first), std::set<uint256>({second.GetHash()}));
    EXPECT_EQ(conflicts(second), std::set<uint256>({first.GetHash(), third.GetHash()}));
    EXPECT_EQ(conflicts(third), std::set<uint256>({second.GetHash()}));
    // Being spent is not a conflict: nothing else spends an input of the funding transaction.
    EXPECT_TRUE(funding->GetConflictingTxids().empty());
    EXPECT_TRUE(CWalletTx(nullptr, first).GetConflictingTxids().empty()) << "an unbound copy knows no wallet";
}

TEST_F(WalletRelayTest, TheHistoryIsWalkedNewestFirstAcrossTransactionsAndMoves)
{
    const CWalletTx* t1 = Add(Tx({CTxOut(COIN, Mine())}), 150);
    CAccountingEntry move;
    move.strAccount = "a";
    // The position is taken between the two Add calls, which places the move between the two
    // transactions in the walk.
    move.nOrderPos = wallet->NextOrderPosition();
    wallet->AddAccountingEntry(move);
    const CWalletTx* t2 = Add(Tx({CTxOut(COIN, Mine())}), 151);
    std::vector<std::string> seen;
    const auto walk = [&](size_t nStopAfter) {
        seen.clear();
        LockGuard<RecursiveMutex> lock(wallet->cs_wallet);
        // Each step passes either a transaction or an accounting entry, the other being null, and
        // returning false ends the walk. With a limit of 2, the first step gives 1 < 2 and goes
        // on, the second gives 2 < 2 and stops before t1.
        wallet->WalkHistoryNewestFirst([&](const CWalletTx* wtx, const CAccountingEntry* entry) {
            seen.push_back(wtx ? wtx->GetHash().ToHex() : "move " + entry->strAccount);
            return seen.size() < nStopAfter;
        });
        return seen;
    };
    EXPECT_EQ(walk(10), (std::vector<std::string>{t2->GetHash().ToHex(), "move a", t1->GetHash().ToHex()}));
    EXPECT_EQ(walk(2), (std::vector<std::string>{t2->GetHash().ToHex(), "move a"}));
}

TEST_F(WalletRelayTest, OnlyTheWalletsOwnUnconfirmedTransactionsAreResentOldestFirst)
{
    const CWalletTx* funding = Add(Tx({CTxOut(10 * COIN, Mine()), CTxOut(5 * COIN, Mine()), CTxOut(5 * COIN, Mine())}), 150);
    const auto spend = [&](unsigned n, int64_t nReceived) {
        // The clock is set before Add because the record takes its receipt time from it.
        SetMockedTime(nReceived);
        const CTransaction tx = Tx({CTxOut(COIN * (n + 1), p2sh)}, {COutPoint(funding->GetHash(), n)});
        Add(tx, -1);
        Pool(tx);
        return tx.GetHash();
    };
    // Added out of time order, so a result in insertion order would fail the comparison below.
    const uint256 newer = spend(0, NOW + 20);
    const uint256 older = spend(1, NOW + 10);
    const uint256 late = spend(2, NOW + 40);
    // These are received at NOW + 30, within the later NOW + 40 limit, so their absence there
    // comes from what they are and not from their time.
    SetMockedTime(NOW + 30);
    const CTransaction receipt = Tx({CTxOut(COIN, Mine())});
    Add(receipt, -1);
    Pool(receipt);
    const CTransaction coinbase = Coinbase({CTxOut(COIN, Mine())});
    Add(coinbase, -1);
    Pool(coinbase);
    // Confirmed by the time of the resend: nothing to do for it.
    const CWalletTx* mined = Add(Tx({CTxOut(COIN, p2sh)}, {COutPoint(Add(Tx({CTxOut(2 * COIN, Mine())}), 160)->GetHash(), 0)}), 190);
    // Put into the pool although it is in a block, so its confirmation is what must keep it from
    // being resent.
    Pool(mined->tx);

    EXPECT_EQ(ResendBefore(NOW + 30), (std::vector<uint256>{older, newer})) << "received later, someone else's, coinbase or mined: not resent";
    // The limit is inclusive: the one received at exactly NOW + 40 now joins. NOW + 9 falls one
    // second short of the oldest, received at NOW + 10, and yields nothing.
    EXPECT_EQ(ResendBefore(NOW + 40), (std::vector<uint256>{older, newer, late}));
    EXPECT_TRUE(ResendBefore(NOW + 9).empty());
    EXPECT_EQ(Requests(older), 0) << "a resent transaction's requests are counted from then on";
    EXPECT_EQ(Requests(receipt.GetHash()), -1);

    // Given up by the user, it is not resent even when a peer brought it back into the pool.
    g_txMemPool.Clear();
    ASSERT_TRUE(Abandon(older));
    for (const uint256& hash : {newer, late, older}) Pool(wallet->LookupWalletTx(hash)->tx);
    EXPECT_EQ(ResendBefore(NOW + 40), (std::vector<uint256>{newer, late}));
}

TEST_F(WalletRelayTest, TheResendWaitsAtLeastFiveMinutesAtMostThirtyAndForANewerBlock)
{
    const CWalletTx* funding = Add(Tx({CTxOut(10 * COIN, Mine()), CTxOut(5 * COIN, Mine())}), 150);
    const auto spend = [&](unsigned n) {
        const CTransaction tx = Tx({CTxOut(COIN, p2sh)}, {COutPoint(funding->GetHash(), n)});
        Add(tx, -1);
        Pool(tx);
        return tx.GetHash();
    };
    // Observed through the request count, which a resend starts for each transaction it relays.
    const uint256 first = spend(0);
    const int64_t nBlock = NOW + 600;
    struct Step {
        const char* what;
        int64_t nNow, nBestBlockTime;
        bool fFirstResent;
    };
    int64_t t = NOW + 1000;
    const Step steps[] = {
        {"the first pass only starts the schedule", t, nBlock, false},
        {"under five minutes later", t + 299, nBlock, false},
        {"thirty minutes later, a block since the start", t + 1801, nBlock, true},
    };
    for (const Step& s : steps) {
        SetMockedTime(s.nNow);
        wallet->ResendWalletTransactions(s.nBestBlockTime, nullptr);
        // The count is -1 until a resend starts it at 0, and no peer request is simulated here, so
        // 0 shows that the resend took place.
        EXPECT_EQ(Requests(first) == 0, s.fFirstResent) << s.what;
    }
    // No block since that resend: a new transaction waits however long it takes.
    SetMockedTime(t + 1810);
    const uint256 second = spend(1);
    // Again 1801 seconds after the last resend, so the time condition is met. The block time NOW +
    // 600 lies before that resend at NOW + 2801, and this alone holds the new transaction back.
    SetMockedTime(t + 1801 + 1801);
    wallet->ResendWalletTransactions(nBlock, nullptr);
    EXPECT_EQ(Requests(second), -1) << "no newer block";
    // A further 1801 seconds outlasts any wait set by the previous call. The block time is now
    // 2801 seconds after the last resend.
    SetMockedTime(t + 1801 + 1801 + 1801);
    wallet->ResendWalletTransactions(t + 1801 + 1801 + 1000, nullptr);
    EXPECT_EQ(Requests(second), 0) << "a block newer than the last resend";

    // A wallet that does not broadcast never resends.
    auto quiet = std::make_unique<CWallet>();
    quiet->SetBroadcastTransactions(false);
    CWalletTx wtx(quiet.get(), Tx({CTxOut(COIN, p2sh)}, {COutPoint(funding->GetHash(), 0)}));
    // This wallet was never given the funding transaction and so cannot see the input as its own;
    // the flag marks the payment as sent by it.
    wtx.fFromMe = true;
    SetMockedTime(NOW);
    ASSERT_TRUE(quiet->AddToWallet(wtx));
    // The first pass would start the schedule and the second, 10000 seconds later with a newer
    // block, would be due. Two passes are needed, as a single one would not resend in any wallet.
    for (int64_t n : {NOW + 10000, NOW + 20000}) {
        SetMockedTime(n);
        quiet->ResendWalletTransactions(n - 1000, nullptr);
    }
    EXPECT_EQ(quiet->GetRelayRequestCount(*quiet->LookupWalletTx(wtx.GetHash())), -1);
}

TEST_F(WalletRelayTest, PeersRequestsAreCountedForSentTransactionsAndMinedBlocksOnly)
{
    const CWalletTx* funding = Add(Tx({CTxOut(10 * COIN, Mine())}), 150);
    const CTransaction sent = Tx({CTxOut(COIN, p2sh)}, {COutPoint(funding->GetHash(), 0)});
    Add(sent, -1);
    const CTransaction coinbase = Coinbase({CTxOut(COIN, Mine())});
    const CWalletTx* mined = Add(coinbase, 180);
    EXPECT_EQ(Requests(sent.GetHash()), -1);
    EXPECT_EQ(Requests(coinbase.GetHash()), -1);
    // Starts the count at 0; the three sightings below bring it to 3.
    wallet->StartRelayRequestCount(sent.GetHash());
    // Counting is started for the block hash, not for the coinbase, whose count is then looked up
    // through the block that holds it.
    wallet->MinedBlockFound(mined->hashBlock);
    for (int i = 0; i < 3; i++) wallet->InventorySeen(sent.GetHash());
    wallet->InventorySeen(mined->hashBlock);
    // No count was started for this hash, so the sighting must be ignored and not create one.
    wallet->InventorySeen(funding->GetHash());
    EXPECT_EQ(Requests(sent.GetHash()), 3);
    EXPECT_EQ(Requests(coinbase.GetHash()), 1) << "a coinbase counts its block's requests";
    EXPECT_EQ(Requests(funding->GetHash()), -1) << "a receipt is not counted";
}

TEST_F(WalletRelayTest, TheRestartOffersTheUnconfirmedOnesToThePoolAgain)
{
    const CTransaction waiting = Payment(5 * COIN);
    const CTransaction abandoned = Payment(6 * COIN);
    // Made at a height the chain has not reached again (a crash cost the node its last block).
    const CTransaction ahead = Payment(7 * COIN, TIP_HEIGHT + 1);
    Add(waiting, -1);
    Add(abandoned, -1);
    Add(ahead, -1);
    // Has to precede the offer, since a transaction in the pool can no longer be abandoned.
    ASSERT_TRUE(Abandon(abandoned.GetHash()));
    ASSERT_FALSE(g_txMemPool.HasTransaction(waiting.GetHash()));
    wallet->ResubmitUnconfirmedToMempool();
    EXPECT_TRUE(g_txMemPool.HasTransaction(waiting.GetHash()));
    EXPECT_FALSE(g_txMemPool.HasTransaction(abandoned.GetHash()));
    EXPECT_FALSE(g_txMemPool.HasTransaction(ahead.GetHash()));
    {
        // In the pool now, the wallet counts it unconfirmed but live again.
        LockGuard<RecursiveMutex> lock(g_chainLock);
        EXPECT_EQ(wallet->LookupWalletTx(waiting.GetHash())->ChainDepth(false), 0);
    }

    // A tip short of its height leaves it out; the first tip that makes it final takes it in.
    for (int nHeight : {TIP_HEIGHT, TIP_HEIGHT + 1}) {
        BuildChain(nHeight);
        NewTip();
        EXPECT_EQ(g_txMemPool.HasTransaction(ahead.GetHash()), nHeight == TIP_HEIGHT + 1) << nHeight;
    }
    EXPECT_FALSE(g_txMemPool.HasTransaction(abandoned.GetHash()));
}

TEST_F(WalletRelayTest, TheOfferWaitsForTheImportAndTheTipsOfferOnlyWhatTheyMadeFinal)
{
    const CTransaction waiting = Payment(5 * COIN);
    // Pays p2sh instead of the default Mine(), because the child below spends this output with
    // FreeInput, without the wallet's keys.
    const CTransaction ahead = Payment(7 * COIN, TIP_HEIGHT + 2, p2sh);
    CMutableTransaction m;
    m.nVersion = 103;
    m.vin.push_back(FreeInput(COutPoint(ahead.GetHash(), 0)));
    m.vout.emplace_back(6 * COIN, Mine());
    // Has no lock time of its own, but its input exists only once ahead is in the pool. Both must
    // enter at the same tip, parent first. It is a copy, so the change to m below does not touch
    // it.
    const CTransaction child(m);
    // Its coin is in no chain state: refused for a reason no tip changes.
    m.vin[0] = FreeInput(COutPoint(NumberedHash(99), 0));
    const CTransaction orphan(m);
    for (const CTransaction* tx : {&waiting, &ahead, &child, &orphan}) Add(*tx, -1);
    const auto pooled = [&]() {
        std::vector<bool> in;
        for (const CTransaction* tx : {&waiting, &ahead, &child, &orphan}) in.push_back(g_txMemPool.HasTransaction(tx->GetHash()));
        return in;
    };
    // Clears the flag on leaving the scope, so the end of the import below runs with it off.
    struct ImportGuard {
        ImportGuard() { g_fImportingAndConnecting = true; }
        ~ImportGuard() { g_fImportingAndConnecting = false; }
    };
    {
        // The blocks of the files are being connected: not one of them is the tip yet.
        ImportGuard importing;
        wallet->ResubmitUnconfirmedToMempool();
        NewTip();
        EXPECT_EQ(pooled(), std::vector<bool>({false, false, false, false})) << "during the import";
    }
    {
        CConsoleLogCapture log;
        wallet->BlockImportFinished();
        const std::string text = log.Finish();
        // All four are offered but just the first gets in. The one not yet final and its child are
        // left waiting without a log line; the orphan is the single refusal logged.
        EXPECT_EQ(pooled(), std::vector<bool>({true, false, false, false})) << "the end of the import";
        EXPECT_EQ(CountOccurrences(text, "not accepted"), 1u) << text;
        EXPECT_EQ(CountOccurrences(text, orphan.GetHash().ToString() + " not accepted"), 1u) << text;
        EXPECT_EQ(CountOccurrences(text, "offering 4 unconfirmed transactions"), 1u) << text;
    }
    for (int nHeight : {TIP_HEIGHT + 1, TIP_HEIGHT + 2, TIP_HEIGHT + 3}) {
        BuildChain(nHeight);
        // Capture starts after the chain is built, so the text holds what the tip notification
        // wrote. The orphan must not be tried again: a retry would log another refusal at every
        // new block.
        CConsoleLogCapture log;
        NewTip();
        const std::string text = log.Finish();
        const bool fFinal = nHeight >= TIP_HEIGHT + 2;
        EXPECT_EQ(pooled(), std::vector<bool>({true, fFinal, fFinal, false})) << nHeight;
        EXPECT_EQ(CountOccurrences(text, "not accepted"), 0u) << nHeight << ": only the waiting ones are offered\n" << text;
    }
}

TEST_F(WalletRelayTest, AnOldTipAloneDoesNotPutOffTheOfferOnlyAChainBehindTheWallet)
{
    const CTransaction waiting = Payment(5 * COIN);
    Add(waiting, -1);
    const CTransaction mined = Payment(6 * COIN);
    const CWalletTx* minedRecord = Add(mined, TIP_HEIGHT);
    const uint256 tip = minedRecord->hashBlock;
    // The block a chain one longer ends on: known ahead of the tip in one case, not yet in another.
    const uint256 next = NumberedHash(TIP_HEIGHT + 2);
    const uint256 unknown = NumberedHash(0x700000);
    const uint256 failed = NumberedHash(0x700001);
    const uint256 lessWork = NumberedHash(0x700002);
    const auto chainWithWork = [&](int nHeight) {
        BuildChain(nHeight);
        LockGuard<RecursiveMutex> lock(g_chainLock);
        // Height h gets work h + 1, so the tip at TIP_HEIGHT has TIP_HEIGHT + 1. The branch
        // entries below are given more or less than that on purpose.
        for (int h = 0; h <= nHeight; h++) chainActive[h]->nChainWork = arith_uint256(static_cast<uint64_t>(h + 1));
    };
    // Adds a child of the tip to the block index without making it part of the active chain, as
    // for a block whose header alone is known.
    const auto entry = [&](const uint256& hash, int nHeight, uint64_t nWork, uint32_t nStatus) {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        CBlockIndex* p = FindOrAddBlockIndex(hash);
        p->pprev = chainActive.Tip();
        p->nHeight = nHeight;
        p->nChainWork = arith_uint256(nWork);
        p->nStatus = nStatus;
    };
    const auto inBlock = [&](const CTransaction& tx, const uint256& hash) {
        CWalletTx wtx(wallet.get(), tx);
        wtx.hashBlock = hash;
        wtx.nIndex = 1;
        ASSERT_TRUE(wallet->AddToWallet(wtx));
    };
    // An hour beyond the age limit, which makes the tip look old enough for the node to count as
    // still in its initial download.
    const int64_t nAged = NOW + Params().TipAgeLimit() + 3600;
    struct Case {
        const char* what;
        uint256 bestBlock, minedBlock;
        bool fInitialDownload, fOfferedAtOnce;
    };
    const Case cases[] = {
        {"an old tip, the wallet at it", tip, tip, true, true},
        {"the wallet's best block ahead, its header known", next, tip, true, false},
        {"a transaction's block not known yet", tip, next, true, false},
        {"the wallet's best block on a failed branch", failed, tip, true, true},
        {"a taller branch with less work", lessWork, tip, true, true},
        {"out of the initial download, a block never seen", unknown, unknown, false, true},
    };
    for (const Case& c : cases) {
        chainWithWork(TIP_HEIGHT);
        // Entered just for the case where the header is known. The case after it depends on this
        // hash being absent from the index.
        if (c.bestBlock == next) entry(next, TIP_HEIGHT + 1, TIP_HEIGHT + 2, BLOCK_VALID_LINKED);
        // Has more work than the tip, but a failed block can never become the tip, so waiting for
        // it would be endless. The entry after it is four blocks taller still, yet its work of 1
        // is below the tip's.
        entry(failed, TIP_HEIGHT + 1, TIP_HEIGHT + 2, BLOCK_FAILED_SELF);
        entry(lessWork, TIP_HEIGHT + 5, 1, BLOCK_VALID_LINKED);
        inBlock(mined, c.minedBlock);
        ASSERT_TRUE(wallet->WriteBestBlockLocator(CBlockLocator({c.bestBlock})));
        g_txMemPool.Clear();
        // The latch stays set once the initial download has ended, so without this reset an old
        // tip would no longer count as being in it.
        fIbdLatchedOff = false;
        SetMockedTime(c.fInitialDownload ? nAged : NOW);
        ASSERT_EQ(InInitialBlockDownload(), c.fInitialDownload) << c.what;

        wallet->ResubmitUnconfirmedToMempool();
        EXPECT_EQ(g_txMemPool.HasTransaction(waiting.GetHash()), c.fOfferedAtOnce) << c.what;
        if (c.fOfferedAtOnce) continue;
        // A tip short of the wallet's block still waits; the one that reaches it offers.
        NewTip(true);
        EXPECT_FALSE(g_txMemPool.HasTransaction(waiting.GetHash())) << c.what;
        // The chain now ends on the block the wallet knew of, whether that was its best block or
        // the one holding the mined transaction.
        chainWithWork(TIP_HEIGHT + 1);
        NewTip(true);
        EXPECT_TRUE(g_txMemPool.HasTransaction(waiting.GetHash())) << c.what << ": the chain reached it";
        EXPECT_FALSE(g_txMemPool.HasTransaction(mined.GetHash())) << c.what << ": the mined one stays out";
    }
    // The clock and the latch outlast this test, so both are put back for whatever runs next.
    SetMockedTime(NOW);
    fIbdLatchedOff = false;
}

TEST_F(WalletRelayTest, InTheVposEraTheOfferWaitsForABlockTheChainRanksAboveItsTip)
{
    // The era fills no work: the wallet's blocks are weighed by height and nonce sum, as the
    // chain weighs its candidates.
    const int V = g_nStartVPOSHeight;
    // Final only far past every tip here: offered, it waits outside the pool, whose checks would
    // walk the ancestors this sparse chain leaves out.
    const CTransaction waiting = Payment(5 * COIN, V + 1000);
    Add(waiting, -1);
    const int64_t nAged = NOW + Params().TipAgeLimit() + 3600;
    struct Case {
        const char* what;
        int nTipHeight;
        int nBestHeight;     // the wallet's best block: a child of the tip at this height
        uint64_t nBestSum;   // its nonce sum; the tip's is its height past the era's start, plus one
        uint32_t nBestSequence;
        bool fOfferedAtOnce;
    };
    // A tip at V + 10 has the sum 11. A sum of 12 beats it and the offer waits; 5 loses. An equal
    // 11 is decided by sequence, where the tip's 1 came before 9, so the tip stays and the offer
    // goes out at once. A tip at V - 1 has sum 0, which the first VPOS block beats with 1.
    const Case cases[] = {
        {"the wallet's best block one ahead with the greater sum", V + 10, V + 11, 12, 9, false},
        {"the first VPOS block ahead of a work-era tip", V - 1, V, 1, 9, false},
        {"a taller branch with a smaller sum, come after the tip", V + 10, V + 12, 5, 9, true},
        {"a taller branch with an equal sum, come after the tip", V + 10, V + 12, 11, 9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuildChain(TIP_HEIGHT);
        JumpTip(c.nTipHeight);
        uint256 best;
        {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            // Covers the blocks JumpTip put above TIP_HEIGHT. Below V they carry work and no sum,
            // from V on a sum and no work, and all get sequence 1 so that a branch with 9 counts
            // as the later arrival.
            for (CBlockIndex* p = chainActive.Tip(); p && p->nHeight > TIP_HEIGHT; p = p->pprev) {
                p->nSequenceId = 1;
                p->nChainWork = arith_uint256(p->nHeight < V ? static_cast<uint64_t>(p->nHeight) : 0);
                p->nChainNonceSum = arith_uint256(p->nHeight < V ? 0 : static_cast<uint64_t>(p->nHeight - V + 1));
            }
            // The last two cases share height V + 12 and thus this hash; the fields that differ
            // between cases are written anew each time.
            best = NumberedHash(0x700000 + c.nBestHeight - V);
            CBlockIndex* p = FindOrAddBlockIndex(best);
            p->pprev = chainActive.Tip();
            p->nHeight = c.nBestHeight;
            p->nChainNonceSum = arith_uint256(c.nBestSum);
            p->nSequenceId = c.nBestSequence;
            p->nStatus = BLOCK_VALID_LINKED;
        }
        ASSERT_TRUE(wallet->WriteBestBlockLocator(CBlockLocator({best})));
        g_txMemPool.Clear();
        fIbdLatchedOff = false;
        SetMockedTime(nAged);
        ASSERT_TRUE(InInitialBlockDownload());
        {
            CConsoleLogCapture log;
            wallet->ResubmitUnconfirmedToMempool();
            const std::string text = log.Finish();
            // The log line is the evidence here, because the transaction is not final at any of
            // these tips and never shows up in the pool.
            EXPECT_EQ(CountOccurrences(text, "offering 1 unconfirmed transactions"), c.fOfferedAtOnce ? 1u : 0u) << text;
        }
        if (c.fOfferedAtOnce) continue;
        // The tip that reaches the wallet's block offers.
        {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            // The wallet's best block was made a child of the old tip, so this moves the chain
            // forward by that one entry. The lock is released before NewTip takes it again.
            chainActive.SetTipIndex(mapBlockIndex.at(best));
        }
        CConsoleLogCapture log;
        NewTip(true);
        const std::string text = log.Finish();
        EXPECT_EQ(CountOccurrences(text, "offering 1 unconfirmed transactions"), 1u) << "the chain reached it\n" << text;
    }
    SetMockedTime(NOW);
    fIbdLatchedOff = false;
}
