// The kernel's sleeping mutex as tests observe it: who holds it, and who waits for it.
#include <gtest/gtest.h>

#include <thread>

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

} // namespace
