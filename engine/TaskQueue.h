// The two serial background queues (read and write), each with one worker thread that
// runs its tasks one at a time in the order queued.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/CancelToken.h"

// A task's token is shared by the requester, the task and the queue.
using TaskFunction = std::function<void(CancelToken)>;

struct QueuedTask {
    TaskFunction fn;
    CancelToken token;
};

class TaskQueue {
public:
    TaskQueue() = default;
    ~TaskQueue();
    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;

    // Queues fn and returns its token; after Shutdown the token is already set and fn never runs.
    // Throws std::system_error when the worker thread cannot be created (the task stays queued).
    CancelToken Enqueue(TaskFunction fn);
    // Some task waits to run (a long task that can stop and go on later may let it go first).
    bool HasWaitingTasks();
    // Discards waiting tasks (their tokens set), lets a running task finish and joins the worker.
    // A second call returns at once.
    void Shutdown();

private:
    void RunWorker();

    std::thread m_worker;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<QueuedTask> m_tasks;
    bool m_workerStarted = false;
    bool m_stopping = false;
};

TaskQueue& GetReadQueue();
TaskQueue& GetWriteQueue();
