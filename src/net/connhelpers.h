#ifndef VESK_NET_CONNHELPERS_H
#define VESK_NET_CONNHELPERS_H

// Small pieces the connection manager is built from, and the values its units fix before the
// first call.

#include <util/sync.h>

#include <condition_variable>
#include <cstddef>

/** Bounds how many connections the connector threads hold at once. */
class CCountingSemaphore
{
public:
    explicit CCountingSemaphore(int initial) : value(initial) {}
    CCountingSemaphore(const CCountingSemaphore&) = delete;
    CCountingSemaphore& operator=(const CCountingSemaphore&) = delete;

    /** Takes a slot, waiting for one; false, with no slot taken, once Interrupt() has been called. */
    bool Wait() EXCLUDES(mutex)
    {
        UniqueLock lock(mutex);
        while (value < 1 && !interrupted) lock.Wait(condition);
        if (interrupted) return false;
        value--;
        return true;
    }
    /** Takes a slot only when one is free; never waits. */
    bool TryWait() EXCLUDES(mutex)
    {
        LockGuard<Mutex> lock(mutex);
        if (value < 1) return false;
        value--;
        return true;
    }
    /** Wakes one waiter, after the lock is released. */
    void Post() EXCLUDES(mutex)
    {
        {
            LockGuard<Mutex> lock(mutex);
            value++;
        }
        condition.notify_one();
    }
    /** Releases every waiter, now and later: a stop must not depend on how many slots exist. */
    void Interrupt() EXCLUDES(mutex)
    {
        {
            LockGuard<Mutex> lock(mutex);
            interrupted = true;
        }
        condition.notify_all();
    }

private:
    int value GUARDED_BY(mutex);
    bool interrupted GUARDED_BY(mutex) = false;
    Mutex mutex;
    std::condition_variable condition;
};

/** The connection manager's name for it: each count is one connection slot. */
typedef CCountingSemaphore CSlotSemaphore;

/** Holds at most one slot of a semaphore and gives it back when released or destroyed. */
class CSlotGrant
{
public:
    CSlotGrant() = default;
    /** Takes a slot, waiting for one unless fTry is set; Held() tells whether it got one (an
     * interrupted wait gets none). */
    CSlotGrant(CSlotSemaphore& semaphore, bool fTry = false) : m_semaphore(&semaphore)
    {
        if (fTry) {
            m_held = semaphore.TryWait();
        } else {
            m_held = semaphore.Wait();
        }
    }
    ~CSlotGrant() { Release(); }
    CSlotGrant(const CSlotGrant&) = delete;
    CSlotGrant& operator=(const CSlotGrant&) = delete;
    CSlotGrant(CSlotGrant&& other) noexcept { MoveFrom(other); }
    CSlotGrant& operator=(CSlotGrant&& other) noexcept
    {
        if (this != &other) MoveFrom(other);
        return *this;
    }

    void Release()
    {
        if (!m_held) return;
        m_semaphore->Post();
        m_held = false;
    }
    /** Takes over other's slot (its own goes back first); other is left holding nothing. */
    void MoveFrom(CSlotGrant& other)
    {
        Release();
        m_semaphore = other.m_semaphore;
        m_held = other.m_held;
        other.m_held = false;
    }
    bool Held() const { return m_held; }
    explicit operator bool() const { return m_held; }

private:
    CSlotSemaphore* m_semaphore = nullptr;
    bool m_held = false;
};

/** The received-bytes counter of every message command without one of its own. */
static constexpr const char* NET_MESSAGE_COMMAND_OTHER = "*other*";
/** Most entries of the process-wide map of already requested inventory. */
static constexpr size_t MAPASKFOR_MAX_SZ = 50000;
/** -torcontrol */
static constexpr const char* DEFAULT_TOR_CONTROL = "127.0.0.1:9051";
/** HMAC-SHA256 keys of the control protocol's cookie challenge: the server's proof, then ours. */
static constexpr const char* TOR_SAFE_SERVERKEY = "Tor safe cookie authentication server-to-controller hash";
static constexpr const char* TOR_SAFE_CLIENTKEY = "Tor safe cookie authentication controller-to-server hash";

#endif // VESK_NET_CONNHELPERS_H
