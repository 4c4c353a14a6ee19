/*
 * Drives a background task queue with lambdas that leave a trace in captured locals, and checks
 * that trace against the token Enqueue returned. Before reading, a test waits on a promise, a
 * token or a thread join, since the work happens on another thread. A token that reads true stands
 * for a task that was dropped.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/TaskQueue.h"

namespace {

TEST(TaskQueue, RunsInOrderAndSurvivesAThrowingTask) {
    TaskQueue queue;
    std::mutex mutex;
    std::vector<int> ran;
    auto record = [&](int value) {
        return [&, value](CancelToken) {
            std::lock_guard<std::mutex> lock(mutex);
            ran.push_back(value);
        };
    };
    std::vector<CancelToken> tokens;
    tokens.push_back(queue.Enqueue(record(1)));
    tokens.push_back(queue.Enqueue([](CancelToken) { throw std::runtime_error("task failed"); }));
    tokens.push_back(queue.Enqueue(record(2)));
    tokens.push_back(queue.Enqueue(record(3)));
    std::promise<void> done;
    // Queued last as a marker: in a queue that keeps order, its promise is fulfilled after the
    // recording tasks, so ran can then be read without the mutex.
    queue.Enqueue([&](CancelToken) { done.set_value(); });
    done.get_future().wait();
    EXPECT_EQ((std::vector<int>{1, 2, 3}), ran);
    for (const CancelToken& token : tokens) EXPECT_FALSE(token->load());
    queue.Shutdown();
}

TEST(TaskQueue, ShutdownDiscardsWaitingTasksLetsTheRunningOneFinishAndRefusesNewOnes) {
    TaskQueue queue;
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> finished{0};
    std::atomic<int> waitingRan{0};

    const CancelToken running = queue.Enqueue([&, released](CancelToken) {
        started.set_value();
        released.wait();
        finished = 1;
    });
    // Without this wait the first task could still be queued when Shutdown starts and be discarded
    // with the other two.
    started.get_future().wait();
    const CancelToken waiting1 = queue.Enqueue([&](CancelToken) { ++waitingRan; });
    const CancelToken waiting2 = queue.Enqueue([&](CancelToken) { ++waitingRan; });

    std::thread stopper([&] { queue.Shutdown(); });
    // Shutdown marks the discarded tasks before it waits for the running one.
    while (!(waiting1->load() && waiting2->load())) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Releasing only after both tokens are set keeps the worker blocked until then, so neither
    // waiting task gets a chance to run.
    release.set_value();
    stopper.join();

    EXPECT_EQ(1, finished.load());
    EXPECT_FALSE(running->load());
    EXPECT_EQ(0, waitingRan.load());

    bool lateRan = false;
    const CancelToken late = queue.Enqueue([&](CancelToken) { lateRan = true; });
    EXPECT_TRUE(late->load());
    EXPECT_FALSE(lateRan);
    queue.Shutdown();  // a second call returns at once

    TaskQueue unused;
    unused.Shutdown();  // nothing to join
}

// Enqueue racing with Shutdown: every task either runs or has its token set, never both,
// and no worker is left running unjoined (that would end the process).
TEST(TaskQueue, EnqueueRacingShutdownRunsOrCancelsEachTask) {
    for (int round = 0; round < 200; ++round) {
        auto queue = std::make_unique<TaskQueue>();
        std::atomic<int> ran{0};
        std::vector<CancelToken> tokens(20);
        std::atomic<bool> go{false};
        std::thread producer([&] {
            while (!go.load()) {
            }
            for (auto& token : tokens) token = queue->Enqueue([&](CancelToken) { ++ran; });
        });
        go = true;
        // Shifts the moment of Shutdown: 0 yields in round 0, 20 in round 1, 980 in round 49, then
        // 0 again in round 50.
        for (int spin = 0; spin < round % 50 * 20; ++spin) std::this_thread::yield();
        queue->Shutdown();
        // The producer calls through queue and writes tokens, so it must end before the queue is
        // destroyed and the tokens are read.
        producer.join();
        queue.reset();
        int cancelled = 0;
        for (const auto& token : tokens) cancelled += token->load() ? 1 : 0;
        // One lost task would make the sum 19; one that both ran and was cancelled would make it
        // 21.
        ASSERT_EQ(20, ran.load() + cancelled) << "round " << round;
    }
}

TEST(TaskQueue, ProcessQueuesAreDistinctSingletons) {
    EXPECT_EQ(&GetReadQueue(), &GetReadQueue());
    EXPECT_NE(static_cast<void*>(&GetReadQueue()), static_cast<void*>(&GetWriteQueue()));
}

}  // namespace
