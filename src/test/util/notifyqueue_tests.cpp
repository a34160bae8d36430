#include <util/notifyqueue.h>

#include <test/fixtures/log_capture.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

class NotifyQueueTest : public ::testing::Test
{
protected:
    void TearDown() override { SetNotifyCommandRunner(nullptr); }
};

} // namespace

TEST_F(NotifyQueueTest, OneCommandAtATimeInOrder)
{
    std::mutex m;
    std::vector<std::string> ran;
    std::atomic<int> active{0};
    std::atomic<int> mostActive{0};
    SetNotifyCommandRunner([&](const std::string& command) {
        const int now = ++active;
        if (now > mostActive) mostActive = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        {
            std::lock_guard<std::mutex> lock(m);
            ran.push_back(command);
        }
        --active;
    });
    std::vector<std::string> expected;
    for (int i = 0; i < 20; i++) {
        expected.push_back("cmd " + std::to_string(i));
        ASSERT_TRUE(QueueNotifyCommand(expected.back()));
    }
    WaitForNotifyCommands();
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(ran, expected);
    EXPECT_EQ(mostActive, 1);
}

TEST_F(NotifyQueueTest, QueueIsBoundedAndStopRefusesMore)
{
    std::mutex m;
    std::condition_variable cv;
    bool started = false;
    bool release = false;
    std::atomic<size_t> ran{0};
    SetNotifyCommandRunner([&](const std::string&) {
        std::unique_lock<std::mutex> lock(m);
        started = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
        ++ran;
    });
    ASSERT_TRUE(QueueNotifyCommand("running"));
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return started; });
    }
    // The running command holds no place in the queue.
    for (size_t i = 0; i < MAX_QUEUED_NOTIFY_COMMANDS; i++) ASSERT_TRUE(QueueNotifyCommand("queued")) << i;
    {
        CConsoleLogCapture capture;
        EXPECT_FALSE(QueueNotifyCommand("one too many"));
        EXPECT_NE(capture.Finish().find("Notification queue full (64 commands waiting), command dropped"),
                  std::string::npos);
    }
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    WaitForNotifyCommands();
    EXPECT_EQ(ran, MAX_QUEUED_NOTIFY_COMMANDS + 1);

    StopNotifyCommands();
    EXPECT_FALSE(QueueNotifyCommand("after stop"));
    WaitForNotifyCommands();
    EXPECT_EQ(ran, MAX_QUEUED_NOTIFY_COMMANDS + 1);
}
