#include <net/connhelpers.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(CountingSemaphoreTest, WaitBlocksUntilPost)
{
    CCountingSemaphore sem(0);
    std::atomic<int> passed{0};
    std::thread waiter([&] {
        for (int i = 0; i < 3; ++i) {
            sem.Wait();
            passed++;
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(passed.load(), 0); // created with 0: the first Wait blocks
    sem.Post();
    sem.Post();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (passed.load() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(passed.load(), 2); // the third Wait is still waiting
    sem.Post();
    waiter.join();
    EXPECT_EQ(passed.load(), 3);
}

TEST(CountingSemaphoreTest, InterruptReleasesWaitersWithoutASlot)
{
    CCountingSemaphore sem(0);
    std::atomic<int> refused{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            if (!sem.Wait()) refused++;
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    sem.Interrupt();
    for (std::thread& t : waiters) t.join();
    EXPECT_EQ(refused.load(), 3);
    // Later waits return at once, and a slot given back after the stop is not handed out.
    sem.Post();
    EXPECT_FALSE(sem.Wait());
    CSlotGrant grant(sem);
    EXPECT_FALSE(grant.Held());
}

} // namespace
