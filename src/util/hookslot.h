#ifndef VESK_UTIL_HOOKSLOT_H
#define VESK_UTIL_HOOKSLOT_H

#include <util/sync.h>

#include <functional>
#include <utility>

/**
 * A table of answers that one subsystem installs and others call. Readers take a copy under the
 * lock and call it after the lock is gone: the answers take their owners' locks, and an owner
 * may install while others call.
 */
template <typename Hooks>
class CHookSlot
{
public:
    CHookSlot() = default;
    CHookSlot(const CHookSlot&) = delete;
    CHookSlot& operator=(const CHookSlot&) = delete;

    Hooks Get() const EXCLUDES(m_mutex)
    {
        LockGuard<Mutex> lock(m_mutex);
        return m_hooks;
    }

    /** One entry of the table, so a caller does not copy the whole table for one call. */
    template <typename F>
    F Get(F Hooks::*member) const EXCLUDES(m_mutex)
    {
        LockGuard<Mutex> lock(m_mutex);
        return m_hooks.*member;
    }

    void Set(const Hooks& hooks) EXCLUDES(m_mutex)
    {
        LockGuard<Mutex> lock(m_mutex);
        m_hooks = hooks;
    }

    void Set(Hooks&& hooks) EXCLUDES(m_mutex)
    {
        LockGuard<Mutex> lock(m_mutex);
        m_hooks = std::move(hooks);
    }

    /** Changes some entries and keeps the rest, in one step no other writer can split. */
    void Update(const std::function<void(Hooks&)>& update) EXCLUDES(m_mutex)
    {
        LockGuard<Mutex> lock(m_mutex);
        update(m_hooks);
    }

    void Reset() EXCLUDES(m_mutex) { Set(Hooks()); }

private:
    mutable Mutex m_mutex;
    Hooks m_hooks GUARDED_BY(m_mutex);
};

#endif // VESK_UTIL_HOOKSLOT_H
