#include <util/threadnames.h>



#include <thread>

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// ---- Threads and translation -----------------------------------------------------------

TEST(ThreadTest, NamesArePerThreadAndReachTheSystem)
{
    std::string before, after, systemName;
    std::thread t([&] {
        before = GetCurrentThreadName();
        SetCurrentThreadName("vesk-a-rather-long-name");
        after = GetCurrentThreadName();
        char buf[32] = {0};
        pthread_getname_np(pthread_self(), buf, sizeof(buf));
        systemName = buf;
    });
    t.join();
    EXPECT_EQ(before, "");
    EXPECT_EQ(after, "vesk-a-rather-long-name");
    EXPECT_EQ(systemName, "vesk-a-rather-l");
    std::string other = "unset";
    std::thread([&] { other = GetCurrentThreadName(); }).join();
    EXPECT_EQ(other, "");
}

TEST(ThreadTest, LowestPriorityLowersThisThreadOnly)
{
    const int mainNice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    int workerNice = 0;
    bool ok = false;
    std::thread([&] {
        ok = SetCurrentThreadPriority(THREAD_PRIORITY_LOWEST);
        workerNice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    }).join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(workerNice, 19);
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))), mainNice);
}

} // namespace
