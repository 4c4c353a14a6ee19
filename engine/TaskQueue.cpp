#include "engine/TaskQueue.h"

#include "engine/ContentHash.h"

#include <system_error>
#include <utility>

TaskQueue::~TaskQueue() {
    try {
        Shutdown();
    } catch (...) {
    }
}

CancelToken TaskQueue::Enqueue(TaskFunction fn) {
    CancelToken token = std::make_shared<std::atomic<bool>>(false);
    {
        // Starting the worker happens under the same lock as the stop check, so a task
        // queued while Shutdown runs can neither run nor start a worker nobody joins.
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_stopping) {
            token->exchange(true);
            lock.unlock();
            fn = nullptr;  // dropped outside the lock: its captures may do anything
            return token;
        }
        m_tasks.push_back(QueuedTask{std::move(fn), token});
        if (!m_workerStarted) {
            m_workerStarted = true;
            try {
                m_worker = std::thread([this] { RunWorker(); });
            } catch (...) {
                // The task stays queued; the next Enqueue tries again to start the worker.
                m_workerStarted = false;
                throw;
            }
        }
    }
    m_wake.notify_one();
    return token;
}

bool TaskQueue::HasWaitingTasks() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_tasks.empty();
}

void TaskQueue::RunWorker() {
    // The worker ends at shutdown: the hashing state its tasks made goes with it.
    struct ReleaseOnExit {
        ~ReleaseOnExit() { ReleaseThreadHashState(); }
    } release;
    for (;;) {
        QueuedTask task;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            if (m_tasks.empty()) return;  // stopping and nothing left
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        try {
            if (task.fn) task.fn(task.token);
        } catch (...) {
            // A task reports its own outcome; the worker must survive its failures.
        }
        try {
            task = QueuedTask();
        } catch (...) {
        }
    }
}

void TaskQueue::Shutdown() {
    std::deque<QueuedTask> discarded;
    std::thread worker;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping) return;
        m_stopping = true;
        discarded.swap(m_tasks);
        for (QueuedTask& task : discarded) task.token->exchange(true);
        worker = std::move(m_worker);
    }
    m_wake.notify_all();
    try {
        discarded.clear();
    } catch (...) {
    }
    if (!worker.joinable()) return;
    if (worker.get_id() == std::this_thread::get_id()) {
        // A task cannot wait for itself; let the thread end on its own and report the deadlock.
        worker.detach();
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    }
    worker.join();
}

TaskQueue& GetReadQueue() {
    static TaskQueue queue;
    return queue;
}

TaskQueue& GetWriteQueue() {
    static TaskQueue queue;
    return queue;
}
