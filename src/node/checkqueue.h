#ifndef VESK_NODE_CHECKQUEUE_H
#define VESK_NODE_CHECKQUEUE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/locks.hpp>
#include <boost/thread/mutex.hpp>

template <typename T>
struct ScriptCheckQueueTestAccess;

/**
 * Work queue of checks shared by a fixed set of worker threads and one master at a time.
 * T is a job: `bool operator()()` runs it, `swap(T&)` moves it without copying.
 *
 * Workers call ProcessChecks(false) once and stay in it; the wait is a Boost interruption
 * point, which is how they leave at shutdown. The master adds its jobs, then calls
 * ProcessChecks(true): it takes batches like a worker until nothing is left to do and returns
 * whether every job finished since the previous master return succeeded.
 */
template <typename T>
class ScriptCheckQueue
{
    boost::mutex m_mutex;
    boost::condition_variable m_workerCondition;
    boost::condition_variable m_masterCondition;
    /** Taken from the back. */
    std::vector<T> m_queue;
    unsigned int m_idleCount = 0;
    /** Threads, workers and master, currently inside ProcessChecks. */
    unsigned int m_totalCount = 0;
    /** Cleared by the first failed job; reset when the master collects it. */
    bool m_allOk = true;
    /** Jobs added and not yet finished (a skipped job counts as finished). */
    unsigned int m_todoCount = 0;
    bool m_quit = false;
    const unsigned int m_batchSize;
    /** Sees each batch size as it is taken, under the lock. */
    std::function<void(unsigned int, bool)> m_batchObserver;

    friend struct ScriptCheckQueueTestAccess<T>;

public:
    explicit ScriptCheckQueue(unsigned int batchSize) : m_batchSize(batchSize) {}
    ScriptCheckQueue(const ScriptCheckQueue&) = delete;
    ScriptCheckQueue& operator=(const ScriptCheckQueue&) = delete;

    /** The jobs are swapped out of checks, which is left holding default jobs. */
    void Add(std::vector<T>& checks)
    {
        boost::unique_lock<boost::mutex> lock(m_mutex);
        for (T& check : checks) {
            m_queue.emplace_back();
            m_queue.back().swap(check);
        }
        m_todoCount += static_cast<unsigned int>(checks.size());
        // Wake no more sleepers than there are new jobs: block connection adds a few jobs per
        // transaction, and waking every worker each time makes them fight over the lock for them.
        const size_t nWake = std::min<size_t>(checks.size(), m_idleCount);
        for (size_t i = 0; i < nWake; i++) m_workerCondition.notify_one();
    }

    bool ProcessChecks(bool fMaster)
    {
        boost::condition_variable& cond = fMaster ? m_masterCondition : m_workerCondition;
        std::vector<T> batch;
        batch.reserve(m_batchSize);
        unsigned int nNow = 0;
        bool fOk = true;
        while (true) {
            {
                boost::unique_lock<boost::mutex> lock(m_mutex);
                if (nNow) {
                    m_allOk &= fOk;
                    m_todoCount -= nNow;
                    if (m_todoCount == 0 && !fMaster) m_masterCondition.notify_one();
                } else {
                    m_totalCount++;
                }
                while (m_queue.empty()) {
                    if ((fMaster || m_quit) && m_todoCount == 0) {
                        m_totalCount--;
                        const bool result = m_allOk;
                        if (fMaster) m_allOk = true;
                        return result;
                    }
                    m_idleCount++;
                    try {
                        cond.wait(lock);
                    } catch (...) {
                        m_idleCount--;
                        m_totalCount--;
                        throw;
                    }
                    m_idleCount--;
                }
                // Batches shrink as the queue drains so that all threads finish together; the
                // idle threads are counted because they are about to join in.
                nNow = std::max(1U, std::min(m_batchSize, static_cast<unsigned int>(m_queue.size()) / (m_totalCount + m_idleCount + 1)));
                if (m_batchObserver) m_batchObserver(nNow, fMaster);
                for (unsigned int i = 0; i < nNow; i++) {
                    batch.emplace_back();
                    m_queue.back().swap(batch.back());
                    m_queue.pop_back();
                }
                // Once any thread has seen a failure the rest is skipped.
                fOk = m_allOk;
            }
            for (T& check : batch) {
                if (fOk) fOk = check();
            }
            batch.clear();
        }
    }

    /** No thread is busy, nothing is pending and no failure is waiting to be collected. */
    bool IsQuiet()
    {
        boost::unique_lock<boost::mutex> lock(m_mutex);
        return m_totalCount == m_idleCount && m_todoCount == 0 && m_allOk;
    }
};

/**
 * The master's hold on a queue for one block. Without a queue (script checks off, or no
 * worker threads) Wait succeeds at once and the caller runs its checks inline.
 */
template <typename T>
class ScriptCheckQueueControl
{
    ScriptCheckQueue<T>* const m_queue;
    bool m_done = false;

public:
    explicit ScriptCheckQueueControl(ScriptCheckQueue<T>* queue) : m_queue(queue)
    {
        // Only one master at a time: an earlier round still in flight would mix its result
        // into this one, so this holds in release builds too.
        if (m_queue) {
            const bool isIdle = m_queue->IsQuiet();
            if (!isIdle) {
                std::fprintf(stderr, "checkqueue: Assertion `isIdle' failed.\n");
                std::abort();
            }
        }
    }
    ScriptCheckQueueControl(const ScriptCheckQueueControl&) = delete;
    ScriptCheckQueueControl& operator=(const ScriptCheckQueueControl&) = delete;

    bool Wait()
    {
        if (!m_queue) {
            m_done = true;
            return true;
        }
        const bool fRet = m_queue->ProcessChecks(true);
        m_done = true;
        return fRet;
    }

    void Add(std::vector<T>& checks)
    {
        if (m_queue) m_queue->Add(checks);
    }

    ~ScriptCheckQueueControl()
    {
        if (!m_done) Wait();
    }
};

#endif // VESK_NODE_CHECKQUEUE_H
