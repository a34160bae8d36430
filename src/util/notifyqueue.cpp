#include <util/notifyqueue.h>

#include <util/logging.h>
#include <util/process.h>
#include <util/sync.h>

#include <condition_variable>
#include <deque>
#include <thread>

namespace {

class CNotifyWorker
{
public:
    ~CNotifyWorker() { Stop(); }

    bool Queue(const std::string& command) EXCLUDES(m_mutex)
    {
        {
            LockGuard<Mutex> lock(m_mutex);
            if (m_stopped) return false;
            if (m_queue.size() >= MAX_QUEUED_NOTIFY_COMMANDS) {
                LogPrintCategory(nullptr, "Notification queue full (%u commands waiting), command dropped\n",
                                 static_cast<unsigned int>(m_queue.size()));
                return false;
            }
            m_queue.push_back(command);
            if (!m_thread.joinable()) m_thread = std::thread(&CNotifyWorker::Run, this);
        }
        m_cv.notify_all();
        return true;
    }

    void Stop() EXCLUDES(m_mutex)
    {
        std::thread worker;
        {
            LockGuard<Mutex> lock(m_mutex);
            m_stopped = true;
            m_queue.clear();
            worker.swap(m_thread);
        }
        m_cv.notify_all();
        if (worker.joinable()) worker.join();
    }

    void WaitIdle() EXCLUDES(m_mutex)
    {
        UniqueLock lock(m_mutex);
        lock.Wait(m_idle, [this]() NO_THREAD_SAFETY_ANALYSIS { return m_queue.empty() && !m_running; });
    }

    void SetRunner(std::function<void(const std::string&)> runner) EXCLUDES(m_mutex)
    {
        Stop();
        LockGuard<Mutex> lock(m_mutex);
        m_runner = std::move(runner);
        m_stopped = false;
    }

private:
    void Run() EXCLUDES(m_mutex)
    {
        while (true) {
            std::string command;
            std::function<void(const std::string&)> runner;
            {
                UniqueLock lock(m_mutex);
                m_running = false;
                if (m_queue.empty()) m_idle.notify_all();
                lock.Wait(m_cv, [this]() NO_THREAD_SAFETY_ANALYSIS { return m_stopped || !m_queue.empty(); });
                if (m_stopped) return;
                command = std::move(m_queue.front());
                m_queue.pop_front();
                m_running = true;
                runner = m_runner;
            }
            // The command runs without the lock, so that events keep queuing meanwhile.
            if (runner) {
                runner(command);
            } else {
                runCommand(command);
            }
        }
    }

    Mutex m_mutex;
    std::condition_variable m_cv;
    std::condition_variable m_idle;
    std::deque<std::string> m_queue GUARDED_BY(m_mutex);
    bool m_stopped GUARDED_BY(m_mutex) = false;
    bool m_running GUARDED_BY(m_mutex) = false;
    std::function<void(const std::string&)> m_runner GUARDED_BY(m_mutex);
    std::thread m_thread GUARDED_BY(m_mutex);
};

CNotifyWorker& Worker()
{
    static CNotifyWorker worker;
    return worker;
}

} // namespace

bool QueueNotifyCommand(const std::string& command) { return Worker().Queue(command); }
void StopNotifyCommands() { Worker().Stop(); }
void WaitForNotifyCommands() { Worker().WaitIdle(); }
void SetNotifyCommandRunner(std::function<void(const std::string&)> runner) { Worker().SetRunner(std::move(runner)); }
