/*
 * Sends signed and tampered pay-to-key-hash spends through the process-wide script-check queue,
 * runs single jobs in the calling thread, and compares verdicts and script errors. The suite
 * fixture starts the workers once. A test then builds a transaction with SignedSpend, turns its
 * inputs into jobs with Jobs, hands them to the queue through a control object and reads one
 * verdict from Wait. Jobs keep a pointer to their transaction, so it has to outlive them. The
 * tests without the fixture cover swapping and moving of jobs and the thread-count rule.
 */
#include <node/scriptcheck.h>

#include <policy/policy.h>
#include <primitives/transaction.h>
#include <script/interpreter.h>
#include <script/sigcache.h>
#include <script/standard.h>
#include <test/fixtures/key_fixture.h>
#include <test/fixtures/policy_fixture.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

// Gives the tests the queue's counters. Each read holds the queue's own mutex, so the value is
// consistent, but it can be out of date once the lock is released; the tests therefore poll it
// through WaitUntil.
template <>
struct ScriptCheckQueueTestAccess<InputScriptCheck> {
    static unsigned int IdleCount(ScriptCheckQueue<InputScriptCheck>& q)
    {
        boost::unique_lock<boost::mutex> lock(q.m_mutex);
        return q.m_idleCount;
    }
    static unsigned int TodoCount(ScriptCheckQueue<InputScriptCheck>& q)
    {
        boost::unique_lock<boost::mutex> lock(q.m_mutex);
        return q.m_todoCount;
    }
};
typedef ScriptCheckQueueTestAccess<InputScriptCheck> Access;

namespace {

using Bytes = std::vector<unsigned char>;

// Polls once a millisecond and gives up after 30 seconds. The condition is tested before the
// clock, so one that already holds returns true at once. The steady clock keeps the limit
// independent of changes to the system time.
bool WaitUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

constexpr int WORKERS = 4;
constexpr unsigned int FLAGS = STANDARD_SCRIPT_VERIFY_FLAGS;

/** Four script-check threads on the process-wide queue for the suite, interrupted as at shutdown. */
class ScriptCheckTest : public EllipticCurveTest
{
protected:
    static void SetUpTestSuite()
    {
        // The base set-up runs before the first thread starts and its tear-down after the last one
        // has been joined, so the workers do not outlive what the base provides.
        EllipticCurveTest::SetUpTestSuite();
        workers = std::make_unique<boost::thread_group>();
        for (int i = 0; i < WORKERS; i++) workers->create_thread(&ScriptCheckThreadMain);
    }
    static void TearDownTestSuite()
    {
        // The interrupt has to come before the join: the workers go back to waiting for more jobs
        // when the queue is empty, and join_all returns only once they have ended.
        workers->interrupt_all();
        workers->join_all();
        workers.reset();
        EllipticCurveTest::TearDownTestSuite();
    }
    // Runs before each test, so a test begins with the four workers idle and none still busy with
    // the previous one.
    void SetUp() override
    {
        // Proves the threads wait on g_scriptVerifyQueue and not on some other queue.
        ASSERT_TRUE(WaitUntil([] { return Access::IdleCount(g_scriptVerifyQueue) == unsigned(WORKERS); }));
    }

    // The first key owns the outputs being spent; the second receives the new output and serves as
    // the wrong key. scriptPubKey is initialised from key and so has to be declared after it.
    const CKey key = FixedKey(31);
    const CKey otherKey = FixedKey(32);
    const CScript scriptPubKey = BuildScriptForDestination(key.DerivePubKey().GetID());

    /** A transaction with n inputs, each spending a different pay-to-key-hash output of the key, all signed. */
    std::unique_ptr<CTransaction> SignedSpend(unsigned int n, const std::function<void(unsigned int, CScript&)>& tamper = {}) const
    {
        CMutableTransaction mtx;
        // The outpoints share one transaction id and differ in the index, 0 to n - 1.
        for (unsigned int i = 0; i < n; i++) mtx.vin.emplace_back(uint256::FromBytes(Bytes(32, 0x40)).value(), i);
        mtx.vout.emplace_back(1000 * n, BuildScriptForDestination(otherKey.DerivePubKey().GetID()));
        // Taken when the inputs and outputs are complete, because SIGHASH_ALL commits to them: one
        // added later would invalidate the signatures. Filling in the signature scripts afterwards
        // does no harm, since the hash does not cover them.
        const CTransaction unsigned_tx(mtx);
        for (unsigned int i = 0; i < n; i++) {
            const uint256 hash = ComputeSignatureHash(scriptPubKey, unsigned_tx, i, SIGHASH_ALL);
            Bytes sig;
            EXPECT_TRUE(key.SignDer(hash, sig));
            // The interpreter expects the hash type as one byte behind the DER signature.
            sig.push_back(SIGHASH_ALL);
            const CPubKey pub = key.DerivePubKey();
            // The script begins with a one-byte push whose value is the signature length, so s[0]
            // is that length and s[1] the first DER byte. The tampering cases below index into
            // this layout.
            mtx.vin[i].scriptSig = CScript() << sig << PubKeyBytes(pub);
            // Called for each input after signing, so the change is not covered by the signature;
            // the callback picks the input it wants by index.
            if (tamper) tamper(i, mtx.vin[i].scriptSig);
        }
        // On the heap, so the address the jobs store stays the same when the pointer is handed on.
        return std::make_unique<CTransaction>(mtx);
    }

    // Job i checks input i. The jobs are valid only as long as tx is.
    std::vector<InputScriptCheck> Jobs(const CTransaction& tx, bool fCacheStore = false) const
    {
        std::vector<InputScriptCheck> jobs;
        for (unsigned int i = 0; i < tx.vin.size(); i++) jobs.emplace_back(scriptPubKey, tx, i, FLAGS, fCacheStore);
        return jobs;
    }

    static inline std::unique_ptr<boost::thread_group> workers;
};

TEST_F(ScriptCheckTest, SignedSpendPassesOnTheWorkers)
{
    const auto tx = SignedSpend(300);
    {
        // The workers alone drain the queue before the master joins in.
        ScriptCheckQueueControl<InputScriptCheck> control(&g_scriptVerifyQueue);
        std::vector<InputScriptCheck> jobs = Jobs(*tx);
        control.Add(jobs);
        // Wait has not been called yet, so this thread has taken no job: the count can reach zero
        // only through the workers.
        ASSERT_TRUE(WaitUntil([] { return Access::TodoCount(g_scriptVerifyQueue) == 0; }));
        EXPECT_TRUE(control.Wait());
    }
    {
        // And with the master taking batches beside them.
        ScriptCheckQueueControl<InputScriptCheck> control(&g_scriptVerifyQueue);
        // Built anew, because Add swaps default jobs into the vector it is given.
        std::vector<InputScriptCheck> jobs = Jobs(*tx);
        control.Add(jobs);
        EXPECT_TRUE(control.Wait());
    }
    EXPECT_TRUE(g_scriptVerifyQueue.IsQuiet());

    InputScriptCheck job(scriptPubKey, *tx, 299, FLAGS, false);
    EXPECT_TRUE(job());
    EXPECT_EQ(job.GetScriptError(), SCRIPT_ERROR_NONE);
    // The error the run left travels with the job.
    InputScriptCheck other;
    // The fresh job brings SCRIPT_ERROR_UNKNOWN, the value of a job that has not run, and the two
    // errors change places.
    job.swap(other);
    EXPECT_EQ(other.GetScriptError(), SCRIPT_ERROR_NONE);
    EXPECT_EQ(job.GetScriptError(), SCRIPT_ERROR_UNKNOWN);
}

TEST_F(ScriptCheckTest, TamperedInputFailsTheBlockWithTheInterpretersError)
{
    // Has to stay below 299, since input bad + 1 of the 300 is checked as the intact neighbour.
    const unsigned int bad = 137;
    const CPubKey otherPub = otherKey.DerivePubKey();
    // The script bytes are s[0] push length, s[1] the DER tag 0x30, s[2] total length, s[3] 0x02,
    // s[4] length of r, and r from s[5]; s[10] is thus the sixth byte of r. A foreign public key
    // fails at the hash comparison, before the signature is looked at, and an empty script leaves
    // OP_DUP without an operand.
    const struct {
        const char* name;
        std::function<void(CScript&)> tamper;
        ScriptError expected;
    } cases[] = {
        {"signature bit flipped",
         [](CScript& s) {
             // Inside r, past the DER header: still well encoded, no longer valid.
             s[10] ^= 0x01;
         },
         SCRIPT_ERROR_EVAL_FALSE},
        {"broken DER header", [](CScript& s) { s[1] = 0x31; }, SCRIPT_ERROR_SIG_DER},
        {"someone else's key",
         [&otherPub](CScript& s) {
             // s[0] counts the signature with its hash type byte, so this range is exactly the
             // pushed data. It is copied out before s is replaced.
             const Bytes sig(s.begin() + 1, s.begin() + 1 + s[0]);
             s = CScript() << sig << PubKeyBytes(otherPub);
         },
         SCRIPT_ERROR_EQUALVERIFY},
        {"empty signature script", [](CScript& s) { s = CScript(); }, SCRIPT_ERROR_STACK_OPERATION},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tx = SignedSpend(300, [&](unsigned int i, CScript& s) {
            if (i == bad) c.tamper(s);
        });
        {
            ScriptCheckQueueControl<InputScriptCheck> control(&g_scriptVerifyQueue);
            std::vector<InputScriptCheck> jobs = Jobs(*tx);
            control.Add(jobs);
            EXPECT_FALSE(control.Wait());
        }
        EXPECT_TRUE(g_scriptVerifyQueue.IsQuiet());

        // Wait yields only a verdict for the whole block, so the error is read from a job run in
        // this thread.
        InputScriptCheck job(scriptPubKey, *tx, bad, FLAGS, false);
        EXPECT_FALSE(job());
        EXPECT_EQ(job.GetScriptError(), c.expected);
        // The same input is given straight to the interpreter, which shows that the job passes its
        // error on unchanged.
        ScriptError direct = SCRIPT_ERROR_UNKNOWN;
        EXPECT_FALSE(VerifyScript(tx->vin[bad].scriptSig, scriptPubKey, FLAGS, TransactionSignatureChecker(tx.get(), bad), &direct));
        EXPECT_EQ(job.GetScriptError(), direct);

        InputScriptCheck neighbour(scriptPubKey, *tx, bad + 1, FLAGS, false);
        EXPECT_TRUE(neighbour());
    }

    // A failure is collected by its master and does not stick to the next block.
    const auto good = SignedSpend(50);
    // The same queue has just seen four failed blocks, one for each case.
    ScriptCheckQueueControl<InputScriptCheck> control(&g_scriptVerifyQueue);
    std::vector<InputScriptCheck> jobs = Jobs(*good);
    control.Add(jobs);
    EXPECT_TRUE(control.Wait());
}

TEST_F(ScriptCheckTest, FlagsReachTheInterpreter)
{
    // A signature with high S passes without the low-S rule and fails with it.
    const auto tx = SignedSpend(1, [](unsigned int, CScript& s) {
        // Splits the script into its two pushes, the signature with hash type and the public key.
        CScript::const_iterator pc = s.begin();
        OpcodeType op;
        Bytes sig, pub;
        ASSERT_TRUE(s.ReadOpcode(pc, op, sig));
        ASSERT_TRUE(s.ReadOpcode(pc, op, pub));
        // s' = n - s, written back over the DER S value.
        static const unsigned char order[32] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                                0xff, 0xff, 0xff, 0xff, 0xfe, 0xba, 0xae, 0xdc, 0xe6, 0xaf, 0x48,
                                                0xa0, 0x3b, 0xbf, 0xd2, 0x5e, 0x8c, 0xd0, 0x36, 0x41, 0x41};
        // DER puts the length of r at byte 3 and r from byte 4, followed by 0x02, the length of S
        // and S. With a 32-byte r, the length of S is at sig[37] and S starts at sig[38].
        const size_t rLen = sig[3];
        const size_t sPos = 4 + rLen + 2;
        const size_t sLen = sig[4 + rLen + 1];
        // Right-aligned, so an S shorter than 32 bytes gets leading zeros. This relies on SignDer
        // giving a low S, which needs no 33rd byte.
        Bytes sv(32, 0);
        std::copy(sig.begin() + sPos, sig.begin() + sPos + sLen, sv.end() - sLen);
        int borrow = 0;
        Bytes high(32);
        // Subtracts from the last byte to the first, carrying the borrow. If the last byte of S is
        // 0x50, then 0x41 - 0x50 is -15, stored as 241 with a borrow of 1 for the next byte.
        for (int i = 31; i >= 0; i--) {
            int d = int(order[i]) - sv[size_t(i)] - borrow;
            borrow = d < 0;
            high[size_t(i)] = static_cast<unsigned char>(d + (borrow ? 256 : 0));
        }
        // n - s is above n/2, so its top bit is set and DER wants a zero byte in front.
        Bytes der{0x30, 0, 0x02, static_cast<unsigned char>(rLen)};
        der.insert(der.end(), sig.begin() + 4, sig.begin() + 4 + rLen);
        der.push_back(0x02);
        der.push_back(33);
        der.push_back(0x00);
        der.insert(der.end(), high.begin(), high.end());
        // Counts what follows the first two bytes, without the hash type, so it is set before that
        // byte is appended. With a 32-byte r, der has 71 bytes here and the length is 69.
        der[1] = static_cast<unsigned char>(der.size() - 2);
        der.push_back(sig.back());
        s = CScript() << der << pub;
    });
    // ECDSA accepts n - s wherever it accepts s, so one and the same transaction passes or fails
    // by the flag alone.
    const struct {
        unsigned int flags;
        bool ok;
        ScriptError error;
    } cases[] = {
        {FLAGS & ~unsigned(SCRIPT_VERIFY_LOW_S), true, SCRIPT_ERROR_NONE},
        {FLAGS, false, SCRIPT_ERROR_SIG_HIGH_S},
    };
    for (const auto& c : cases) {
        InputScriptCheck job(scriptPubKey, *tx, 0, c.flags, false);
        EXPECT_EQ(job(), c.ok);
        EXPECT_EQ(job.GetScriptError(), c.error);
    }
}

TEST_F(ScriptCheckTest, CacheStoreFlagReachesTheChecker)
{
    const auto tx = SignedSpend(1);
    CSignatureCache& cache = GetSignatureCache();
    // The cache is shared by the process; emptied first, its size counts only what this test
    // stores. The order of the three runs matters, as the last one consumes the entry the second
    // one left.
    cache.Clear();
    InputScriptCheck noStore(scriptPubKey, *tx, 0, FLAGS, false);
    EXPECT_TRUE(noStore());
    EXPECT_EQ(cache.Size(), 0u);
    InputScriptCheck store(scriptPubKey, *tx, 0, FLAGS, true);
    EXPECT_TRUE(store());
    EXPECT_EQ(cache.Size(), 1u);
    // Block connection's check uses the remembered signature once and forgets it.
    InputScriptCheck again(scriptPubKey, *tx, 0, FLAGS, false);
    EXPECT_TRUE(again());
    EXPECT_EQ(cache.Size(), 0u);
}

CScript LongScript()
{
    // Longer than the script's inline area, so its bytes live on the heap and a copy would move them.
    CScript s = CScript() << Bytes(65, 0x04) << OP_CHECKSIG;
    // One push byte, 65 data bytes and the opcode make 67.
    EXPECT_GT(s.size(), 28u);
    return s;
}

// These defaults are also what a swap with a fresh job, and Add, leave behind.
TEST(InputScriptCheckSwap, DefaultJob)
{
    const InputScriptCheck job;
    EXPECT_TRUE(job.GetScriptPubKey().empty());
    EXPECT_EQ(job.GetTransaction(), nullptr);
    EXPECT_EQ(job.GetInputIndex(), 0u);
    EXPECT_EQ(job.GetFlags(), 0u);
    EXPECT_FALSE(job.GetCacheStore());
    EXPECT_EQ(job.GetScriptError(), SCRIPT_ERROR_UNKNOWN);
}

TEST(InputScriptCheckSwap, SwapExchangesEveryFieldWithoutCopyingTheScript)
{
    const CTransaction tx;
    const CScript script = LongScript();
    // Index, flags and cache setting all differ from the defaults, so a field left out of the swap
    // would show. The job is not run, which is why an empty transaction will do.
    InputScriptCheck a(script, tx, 7, 0x123, true);
    InputScriptCheck b;
    // An equal address after the swap proves that the heap buffer changed owner; equal contents
    // alone would also fit a copy.
    const unsigned char* bytes = a.GetScriptPubKey().data();

    a.swap(b);
    EXPECT_EQ(b.GetScriptPubKey().data(), bytes);
    EXPECT_EQ(b.GetScriptPubKey(), script);
    EXPECT_EQ(b.GetTransaction(), &tx);
    EXPECT_EQ(b.GetInputIndex(), 7u);
    EXPECT_EQ(b.GetFlags(), 0x123u);
    EXPECT_TRUE(b.GetCacheStore());
    EXPECT_EQ(b.GetScriptError(), SCRIPT_ERROR_UNKNOWN);
    EXPECT_TRUE(a.GetScriptPubKey().empty());
    EXPECT_EQ(a.GetTransaction(), nullptr);
    EXPECT_EQ(a.GetInputIndex(), 0u);
    EXPECT_EQ(a.GetFlags(), 0u);
    EXPECT_FALSE(a.GetCacheStore());

    InputScriptCheck empty;
    std::swap(empty, b); // through the move operations
    EXPECT_EQ(empty.GetScriptPubKey().data(), bytes);
    EXPECT_EQ(empty.GetInputIndex(), 7u);
    EXPECT_TRUE(b.GetScriptPubKey().empty());
}

TEST(InputScriptCheckSwap, GrowingVectorAndQueueKeepTheScriptBytes)
{
    const CTransaction tx;
    const CScript script = LongScript();
    std::vector<InputScriptCheck> jobs;
    std::vector<const unsigned char*> bytes;
    // No capacity is reserved, so the vector reallocates several times on its way to 100 jobs.
    for (unsigned int i = 0; i < 100; i++) {
        jobs.emplace_back(script, tx, i, 0, false);
        bytes.push_back(jobs.back().GetScriptPubKey().data());
    }
    // Every reallocation moved the jobs; none copied a script.
    for (unsigned int i = 0; i < jobs.size(); i++) {
        EXPECT_EQ(jobs[i].GetScriptPubKey().data(), bytes[i]);
        EXPECT_EQ(jobs[i].GetInputIndex(), i);
    }

    // Add leaves default jobs behind; nothing is run, so no transaction is needed.
    ScriptCheckQueue<InputScriptCheck> queue(128);
    queue.Add(jobs);
    // The vector keeps its length; only the contents have been exchanged.
    ASSERT_EQ(jobs.size(), 100u);
    for (const InputScriptCheck& job : jobs) {
        EXPECT_TRUE(job.GetScriptPubKey().empty());
        EXPECT_EQ(job.GetTransaction(), nullptr);
    }
}

TEST(ScriptCheckThreadCount, ParRule)
{
    const int64_t min = std::numeric_limits<int64_t>::min();
    const int64_t max = std::numeric_limits<int64_t>::max();
    // Zero asks for one thread per core and a negative number leaves that many cores free: -2 on 8
    // cores gives 6, and -8 gives 0, raised to 1. A positive request ignores the cores, so 12 on 4
    // stays 12, up to the maximum. The int64_t limits catch narrowing: cut to 32 bits, min would
    // become 0 and give 8, max would become -1 and give 7.
    const struct {
        int64_t requested;
        int cores;
        int expected;
    } cases[] = {
        {0, 8, 8},     {0, 1, 1},    {0, 32, MAX_SCRIPTCHECK_THREADS}, {0, 0, 1},
        {-2, 8, 6},    {-7, 8, 1},   {-8, 8, 1},                       {-100, 8, 1},
        {min, 8, 1},   {1, 8, 1},    {3, 8, 3},                        {12, 4, 12},
        {16, 8, 16},   {17, 8, 16},  {max, 8, MAX_SCRIPTCHECK_THREADS},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ComputeScriptCheckThreadCount(c.requested, c.cores), c.expected)
            << "-par=" << c.requested << " with " << c.cores << " cores";
    }
}

} // namespace
