// The kernel's sleeping mutex as tests observe it: who holds it, and who waits for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "driver/platform/kernel_sync.h"
#include "host/mutex.h"

namespace {

TEST(Mutex, HeldFromLockToUnlockOnAnyThread)
{
    static struct mutex lock;
    static struct lock_class_key key;
    __mutex_init(&lock, "&lock", &key);
    EXPECT_FALSE(host::mutex_held(&lock));
    mutex_lock(&lock);
    EXPECT_TRUE(host::mutex_held(&lock));
    bool held_elsewhere = false;
    std::thread([&] { held_elsewhere = host::mutex_held(&lock); }).join();
    EXPECT_TRUE(held_elsewhere);
    mutex_unlock(&lock);
    EXPECT_FALSE(host::mutex_held(&lock));
}

// A task that finds the mutex held is counted as waiting until the holder lets go, and then
// holds it itself.
TEST(Mutex, ATaskThatFindsItHeldWaitsUntilItIsUnlocked)
{
    static struct mutex lock;
    static struct lock_class_key key;
    __mutex_init(&lock, "&lock", &key);
    mutex_lock(&lock);
    std::atomic<bool> entered{false};
    std::thread waiter([&] {
        mutex_lock(&lock);
        entered = true;
        mutex_unlock(&lock);
    });
    while (host::mutex_waiters() == 0)
        std::this_thread::yield();
    EXPECT_FALSE(entered);
    mutex_unlock(&lock);
    waiter.join();
    EXPECT_TRUE(entered);
    EXPECT_EQ(host::mutex_waiters(), 0u);
    EXPECT_FALSE(host::mutex_held(&lock));
}

// Tasks that keep taking it one after another never run inside it together, and each gets in.
TEST(Mutex, OneTaskAtATimeHoldsIt)
{
    static struct mutex lock;
    static struct lock_class_key key;
    __mutex_init(&lock, "&lock", &key);
    constexpr int tasks = 4;
    constexpr int rounds = 2000;
    int inside = 0;
    int most_inside = 0;
    long entries = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < tasks; t++) {
        threads.emplace_back([&] {
            for (int i = 0; i < rounds; i++) {
                mutex_lock(&lock);
                most_inside = std::max(most_inside, ++inside);
                entries++;
                --inside;
                mutex_unlock(&lock);
            }
        });
    }
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(most_inside, 1);
    EXPECT_EQ(entries, long{tasks} * rounds);
    EXPECT_EQ(host::mutex_waiters(), 0u);
}

TEST(MutexDeathTest, LockingItAgainFromItsHolderIsReported)
{
    static struct mutex lock;
    static struct lock_class_key key;
    __mutex_init(&lock, "pmd_lock", &key);
    EXPECT_DEATH(
        {
            mutex_lock(&lock);
            mutex_lock(&lock);
        },
        "BUG: recursive locking of mutex pmd_lock");
}

} // namespace
