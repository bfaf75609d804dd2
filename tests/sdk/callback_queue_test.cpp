/*
 * Checks the callback queue, which carries work from other threads to the thread that calls
 * updateCallbacks(), and the JavaBridge table that finds a native callback by its integer id.
 * Pushed work runs inside updateCallbacks(), so the lambdas can change plain locals without a
 * lock. The queue and the id counter are process-wide: the fixture empties the queue around each
 * test, but ids keep counting from test to test. The threaded tests join their producers and drain
 * once more before they check totals.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/android_log.h"
#include "sdk/callback_queue.h"
#include "sdk/java_bridge.h"

using namespace VornSDK;

namespace {

// Constant-initialised before any test runs: the counter's value at process start.
const int kIndexAtStart = JavaBridge::g_index;

class CallbackQueue : public ::testing::Test {
protected:
    // Clearing on both sides matters because queued lambdas capture a test's locals by reference;
    // one left behind would touch a dead stack frame in a later drain.
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() { clearCallbacks(); }
};

}  // namespace

TEST_F(CallbackQueue, RunsInArrivalOrderInOneDrain) {
    std::vector<int> ran;
    pushCallback([&] { ran.push_back(1); });
    pushCallback([&] { ran.push_back(2); });
    updateCallbacks();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    // Shows that the first drain emptied the queue: entries kept there would run again and make
    // the size 4.
    updateCallbacks();
    EXPECT_EQ(ran.size(), 2u);
}

TEST_F(CallbackQueue, PushedWhileDrainingWaitsForTheNextDrain) {
    std::vector<std::string> ran;
    pushCallback([&] {
        ran.push_back("first");
        // The inner lambda's reference reaches the test's own vector, so it stays valid after the
        // outer lambda is gone.
        pushCallback([&] { ran.push_back("queued from inside"); });
    });
    pushCallback([&] { ran.push_back("second"); });
    updateCallbacks();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    updateCallbacks();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "queued from inside"}));
}

// Java answers on its own threads while the game thread drains and registers; under
// ThreadSanitizer (the tsan preset) an unlocked queue or callback map is reported here.
TEST_F(CallbackQueue, PushesFromManyThreadsWhileTheGameThreadDrains) {
    constexpr int kThreads = 6;
    constexpr int kPerThread = 300;
    std::vector<int> lastSeen(kThreads, -1);
    int ran = 0;
    bool inOrder = true;
    // The one counter the producers write themselves, hence atomic; the plain variables above are
    // touched only while draining.
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                pushCallback([&, t, i] {
                    // Runs on the draining thread only.
                    if (i != lastSeen[t] + 1) inOrder = false;
                    lastSeen[t] = i;
                    ++ran;
                });
            // Counted after the thread's last push, so at 6 all 6 * 300 = 1800 entries have been
            // pushed, though some may still wait for the final drain.
            ++finished;
        });
    }
    while (finished < kThreads) updateCallbacks();
    for (auto& thread : threads) thread.join();
    updateCallbacks();
    EXPECT_EQ(ran, kThreads * kPerThread);
    EXPECT_TRUE(inOrder) << "one thread's pushes must run in the order it pushed them";
}

TEST_F(CallbackQueue, NativeCallbacksFromManyThreadsWhileRegistering) {
    int hits = 0;
    int id = JavaBridge::registerCallback([&](JNIEnv*, JsonString text) {
        if (text.json == "ping") ++hits;
    });
    constexpr int kThreads = 4;
    constexpr int kPerThread = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([id] {
            for (int i = 0; i < kPerThread; ++i) JavaBridge::queueNativeCallback(id, "ping");
        });
    // Meanwhile the game thread registers and drops other callbacks and drains.
    for (int i = 0; i < 200; ++i) {
        // Inserts and erases entries under other ids while four threads look up the first id,
        // which stays registered until all 800 pings have run.
        int other = JavaBridge::registerCallback([](JNIEnv*, JsonString) {});
        JavaBridge::unregisterCallback(other);
        updateCallbacks();
    }
    for (auto& thread : threads) thread.join();
    updateCallbacks();
    JavaBridge::unregisterCallback(id);
    EXPECT_EQ(hits, kThreads * kPerThread);
}

TEST_F(CallbackQueue, UnknownNativeIdWritesTheErrorLineAndQueuesNothing) {
    int ran = 0;
    // Registering and then dropping gives an id that was valid once and is certain to be missing
    // now.
    int id = JavaBridge::registerCallback([&](JNIEnv*, JsonString) { ++ran; });
    JavaBridge::unregisterCallback(id);
    vorn::android_log::clearRecordedLines();
    JavaBridge::queueNativeCallback(id, "{}");
    // Checked before draining: the lookup fails at queueing time, so no entry is left to fail
    // later.
    EXPECT_TRUE(g_callbackList.empty());
    updateCallbacks();
    EXPECT_EQ(ran, 0);
    auto lines = vorn::android_log::recordedLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "E/libvornsdk: [VORN] Native callback error: Can't find callback in map.");
}

TEST_F(CallbackQueue, NativeIdsCountUpFromZeroAndAreNeverReused) {
    EXPECT_EQ(kIndexAtStart, 0);
    // Earlier tests in the same process may have taken ids, so the rest is checked relative to the
    // current counter.
    int expected = JavaBridge::g_index;
    int first = JavaBridge::registerCallback([](JNIEnv*, JsonString) {});
    EXPECT_EQ(first, expected);
    int second = JavaBridge::registerCallback([](JNIEnv*, JsonString) {});
    EXPECT_EQ(second, first + 1);
    JavaBridge::unregisterCallback(first);
    JavaBridge::unregisterCallback(second);
    EXPECT_EQ(JavaBridge::registerCallback([](JNIEnv*, JsonString) {}), second + 1);
    // A registered callback stays until Java drops it: called twice, it runs twice.
    int ran = 0;
    int id = JavaBridge::registerCallback([&](JNIEnv*, JsonString) { ++ran; });
    JavaBridge::queueNativeCallback(id, "");
    JavaBridge::queueNativeCallback(id, "");
    updateCallbacks();
    EXPECT_EQ(ran, 2);
}
