#ifndef VESK_HTTP_HTTPSERVER_H
#define VESK_HTTP_HTTPSERVER_H

#include <http/httpaddress.h>

#include <semaphore.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct event;
struct event_base;
struct evhttp_request;
struct evkeyvalq;

constexpr int DEFAULT_HTTP_THREADS = 4;
constexpr int MAX_HTTP_THREADS = 64;
constexpr int DEFAULT_HTTP_WORKQUEUE = 16;
constexpr int MAX_HTTP_WORKQUEUE = 1024;
constexpr int DEFAULT_HTTP_SERVER_TIMEOUT = 30;
/** Open connections at once; beyond it new ones wait in the listen backlog. */
constexpr int DEFAULT_HTTP_MAX_CONNECTIONS = 64;
constexpr int MAX_HTTP_MAX_CONNECTIONS = 4096;
constexpr size_t MAX_HTTP_HEADERS_SIZE = 8192;
constexpr size_t MAX_HTTP_BODY_SIZE = 0x02000000;

enum class HTTPMethod { Other = 0, Get = 1, Post = 2, Head = 3, Put = 4 };

/**
 * One request for the time of its handling. It belongs to one thread at a time: the event
 * thread, then the worker that runs its handler. Every request is answered exactly once, and
 * the answer always leaves on the event thread, whichever thread wrote it.
 */
class HTTPRequest
{
public:
    explicit HTTPRequest(evhttp_request* req);
    /** Answers 500 "Unhandled request" when no reply was sent. */
    ~HTTPRequest();
    HTTPRequest(const HTTPRequest&) = delete;
    HTTPRequest& operator=(const HTTPRequest&) = delete;

    /** The whole body; removed from the request, so a second call gives the empty text. */
    std::string ConsumeBody();
    /** The first header of that name, compared without regard to case. */
    std::pair<bool, std::string> FindHeader(const std::string& name) const;
    std::string RequestUri() const;
    /** The all-zero endpoint when the connection is gone or its peer is not a numeric address. */
    CHTTPEndpoint PeerEndpoint() const;
    HTTPMethod Method() const;

    void AddReplyHeader(const std::string& name, const std::string& value);
    /** At most once per request. The body is copied here; evhttp gets it, with the headers, on the event thread. */
    void SendReply(int status, const std::string& body = "");
    /** The same without the copy. */
    void SendReply(int status, std::string&& body);
    /** The body head + text + tail, with the text sent from its own memory when it is large. */
    void SendFramedReply(int status, std::string&& head, std::string&& text, std::string&& tail);

private:
    evhttp_request* req;
    bool replySent;
    bool bodyConsumed;
    // Given to evhttp with the reply, on the event thread.
    std::vector<std::pair<std::string, std::string>> replyHeaders;
};

/** Runs on a worker with the request and the URI after the route's prefix; the result is the handler's own. */
typedef std::function<bool(HTTPRequest* req, const std::string& pathRest)> HTTPRequestHandler;

/** The request line and headers of a request, as far as a gate needs them. */
struct HTTPRequestHead {
    HTTPMethod method = HTTPMethod::Other;
    std::string uri;
    CHTTPEndpoint peer;
    std::vector<std::pair<std::string, std::string>> headers;
    /** Headers evhttp has parsed, looked at after `headers`; valid only while the gate runs. */
    const evkeyvalq* inputHeaders = nullptr;
    /** The first header of that name, compared without regard to case. */
    std::pair<bool, std::string> FindHeader(const std::string& name) const;
};

/** A gate's answer: status 0 lets the request through; any other is sent, after the pause, instead. */
struct HTTPRefusal {
    int status = 0;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    int64_t pauseMs = 0;
};

/**
 * Runs on the event thread as soon as a request's headers are in, before its body is read and
 * before it takes a place in the work queue. A refused request never reaches a worker, and its
 * pause is spent on a timer, not on a thread.
 */
typedef std::function<HTTPRefusal(const HTTPRequestHead& head)> HTTPRequestGate;

/** A one-shot event on the HTTP server's event base that runs a function on the event thread. */
class HTTPLoopEvent
{
public:
    HTTPLoopEvent(event_base* base, bool deleteAfterFire, const std::function<void()>& handler);
    /** Cancels the event when it has not fired. */
    ~HTTPLoopEvent();
    HTTPLoopEvent(const HTTPLoopEvent&) = delete;
    HTTPLoopEvent& operator=(const HTTPLoopEvent&) = delete;

    /** With no delay, fires at the loop's next turn; otherwise once after the delay. Any thread. */
    void Schedule(int64_t seconds = 0, int64_t microseconds = 0);

private:
    static void Fire(int, short, void* self);
    bool deleteAfterFire;
    std::function<void()> handler;
    event* ev;
};

/** An abstract work item of the queue. */
class HTTPClosure
{
public:
    virtual void Run() = 0;
    virtual ~HTTPClosure() {}
};

/** Bounded FIFO of owned items, served by a pool of threads running WorkerLoop. */
template <typename Item>
class WorkQueue
{
public:
    explicit WorkQueue(size_t maxDepthIn, std::chrono::microseconds pushWaitIn = PUSH_WAIT,
                       std::chrono::microseconds busyWaitIn = BUSY_WAIT)
        : maxDepth(maxDepthIn), pushWait(pushWaitIn), busyWait(busyWaitIn) {}
    /** Only after every worker has left WorkerLoop. Items never run are deleted here. */
    ~WorkQueue() {}

    /** False when the queue is full and stays so: no free worker made room within the push wait
     *  (PUSH_WAIT unless given), or every worker runs an item and none finished one within the
     *  busy wait (BUSY_WAIT unless given). After a busy wait that ran out, pushes into a full
     *  queue are refused at once until a worker takes an item again. The caller keeps the item
     *  when refused. */
    bool TryPush(std::unique_ptr<Item>& item)
    {
        std::unique_lock<std::mutex> lock(mutex, std::defer_lock);
        LockSoon(lock);
        if (items.size() >= maxDepth && running) {
            const bool allBusy = busyWorkers >= workerCount;
            if (!allBusy || !stalled) {
                // A burst of requests read in one pass can fill the queue before the free workers
                // have taken any, and with every worker busy the next item is usually microseconds
                // away: free workers are woken and the push waits a moment for room. Only workers
                // held up on long calls make a full queue refuse, and that without waiting again.
                while (!idle.empty()) WakeNewestIdle()->Wake();
                roomWanted = true;
                const bool made = room.wait_for(lock, allBusy ? busyWait : pushWait,
                                                [this] { return items.size() < maxDepth || !running; });
                roomWanted = false;
                if (!made && busyWorkers >= workerCount) stalled = true;
            }
        }
        if (items.size() >= maxDepth) return false;
        items.push_back(std::move(item));
        // The caller is the event thread, whose time every connection waits on: it wakes a worker
        // (a system call) only when none is on its way to the queue already; a woken worker that
        // finds more items wakes the next one itself. Busy workers look at the queue again when
        // they finish. The wake-up is given after the unlock, so the woken worker does not run
        // straight into the mutex still held here.
        Sleeper* wake = !idle.empty() && pendingWakes == 0 ? WakeNewestIdle() : nullptr;
        lock.unlock();
        if (wake) wake->Wake();
        return true;
    }

    void WorkerLoop()
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++workerCount;
        sleepers.push_back(std::make_unique<Sleeper>());
        Sleeper& self = *sleepers.back();
        while (running) {
            if (items.empty()) {
                // Asleep until an item comes: an idle server spends no time here. The worker
                // sleeps with the lock released: a condition variable gives its sleeper the lock
                // back marked as wanted by others, and the unlock before every request's handler
                // then made a system call to wake nobody.
                self.woken = false;
                idle.push_back(&self);
                while (!self.woken && running) {
                    lock.unlock();
                    self.Sleep();
                    LockSoon(lock);
                }
                if (self.woken) {
                    --pendingWakes;
                } else {
                    idle.erase(std::find(idle.begin(), idle.end(), &self));
                }
                continue;
            }
            std::unique_ptr<Item> item = std::move(items.front());
            items.pop_front();
            ++busyWorkers;
            stalled = false;
            if (roomWanted) room.notify_one();
            // Items left that no woken worker will take wake one more sleeper, on this worker's
            // time rather than the event thread's.
            Sleeper* wake = !idle.empty() && items.size() > size_t(pendingWakes) ? WakeNewestIdle() : nullptr;
            lock.unlock();
            if (wake) wake->Wake();
            item->Run();
            item.reset();
            LockSoon(lock);
            --busyWorkers;
        }
        --workerCount;
        cond.notify_all();
    }

    /** Workers leave at their next look at the queue; items still queued are not run. */
    void StopRunning()
    {
        std::unique_lock<std::mutex> lock(mutex);
        running = false;
        for (Sleeper* sleeper : idle) sleeper->Wake();
        cond.notify_all();
        room.notify_all();
    }

    void WaitForWorkers()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (workerCount > 0) cond.wait(lock);
    }

    size_t Depth()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return items.size();
    }

    /** Workers in WorkerLoop that run no item now. */
    int FreeWorkers()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return workerCount - busyWorkers;
    }

    /** For tests: a push waits for room now. */
    bool PushWaiting()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return roomWanted;
    }

    /** The longest a push into a full queue waits for a free worker to make room. */
    static constexpr std::chrono::microseconds PUSH_WAIT{2000};
    /** The longest a push into a full queue waits for a busy worker to finish its item: longer
     *  than a scheduler's time slice, so that workers on short calls that lost their cores for a
     *  moment on a busy machine are not taken for workers held up on long ones. */
    static constexpr std::chrono::microseconds BUSY_WAIT{10000};

private:
    /** One worker's place to sleep; owned by the queue, so a wake-up given after the unlock never
     *  reaches a worker that has left. */
    struct Sleeper {
        Sleeper() { sem_init(&wake, 0, 0); }
        ~Sleeper() { sem_destroy(&wake); }
        Sleeper(const Sleeper&) = delete;
        Sleeper& operator=(const Sleeper&) = delete;
        /** Counted: a wake-up given before the sleep ends it at once, and one too many only
         *  makes the worker look at the queue once more. */
        void Wake() { sem_post(&wake); }
        void Sleep()
        {
            while (sem_wait(&wake) != 0 && errno == EINTR) {
            }
        }
        sem_t wake;
        bool woken = false;
    };

    /** Takes the worker that went to sleep last off the idle list (its stack and caches are the
     *  warmest) and counts it on its way; the caller wakes it. Under the lock. */
    Sleeper* WakeNewestIdle()
    {
        Sleeper* sleeper = idle.back();
        idle.pop_back();
        sleeper->woken = true;
        ++pendingWakes;
        return sleeper;
    }

    /** Takes the lock, trying a moment before sleeping on it: it is held for a few instructions
     *  at a time, and a thread put to sleep on it costs the holder a wake-up at its unlock. */
    void LockSoon(std::unique_lock<std::mutex>& lock)
    {
        if (MultiCore()) {
            for (int i = 0; i < 100; ++i) {
                if (lock.try_lock()) return;
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            }
        }
        lock.lock();
    }

    /** Spinning only helps when another core can run the thread spun for. */
    static bool MultiCore()
    {
        static const bool multiCore = std::thread::hardware_concurrency() > 1;
        return multiCore;
    }

    std::mutex mutex;
    // Signalled when a worker leaves, for WaitForWorkers.
    std::condition_variable cond;
    std::vector<std::unique_ptr<Sleeper>> sleepers;
    // Workers asleep in WorkerLoop waiting for an item, the last to sleep at the back.
    std::vector<Sleeper*> idle;
    // Signalled when an item leaves the queue while a push waits for room.
    std::condition_variable room;
    bool roomWanted = false;
    // A push timed out waiting for busy workers, and none has taken an item since.
    bool stalled = false;
    std::deque<std::unique_ptr<Item>> items;
    bool running = true;
    const size_t maxDepth;
    const std::chrono::microseconds pushWait;
    const std::chrono::microseconds busyWait;
    int workerCount = 0;
    // Workers taken off the idle list and not yet back at the queue: on their way to it.
    int pendingWakes = 0;
    int busyWorkers = 0;
};

/** Allow-list, event base, HTTP server with its limits, bindings and work queue. Once, first. */
bool SetupHTTPServer();
/** Starts the event thread and the workers, after the routes are added. */
bool LaunchHTTPServer();
/** Stops listening, answers further requests 503 and lets the workers go. */
void HaltHTTPServer();
/** Waits for the workers and the event thread and frees everything; after HaltHTTPServer. */
void TearDownHTTPServer();

/** For tests: run on the event thread before it enters its loop; only before LaunchHTTPServer. */
void SetHTTPEventLoopEntryHook(const std::function<void()>& hook);

/** Only before LaunchHTTPServer. The gate, when given, screens each request of the route first. */
void AddHTTPRoute(const std::string& prefix, bool exactMatch, const HTTPRequestHandler& handler,
                  const HTTPRequestGate& gate = HTTPRequestGate());
/** Only after HaltHTTPServer. */
void RemoveHTTPRoute(const std::string& prefix, bool exactMatch);

/** Null while the server is not set up. */
event_base* EventBase();

/** Connections the server holds open now (event thread's count; for tests and diagnostics). */
int HTTPOpenConnections();

/** The local ports the server listens on (for callers that bound port numbers chosen elsewhere). */
std::vector<CHTTPEndpoint> HTTPListenEndpoints();

/** Start-up errors of the HTTP and RPC layers, shown to the user as errors by the notification hub. */
void ShowHTTPStartupError(const std::string& message);

#endif // VESK_HTTP_HTTPSERVER_H
