// One thread kept for its owner's life that runs one job at a time beside
// the caller: a job per block on a fresh thread would pay for the thread
// and for what it sets up per thread (its random pool, its allocator's
// caches) on every block.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace dda {

class Worker {
public:
    Worker() = default;
    // Waits for the job running (its failure dropped) and stops the thread.
    ~Worker() {
        if (!m_thread.joinable()) return;
        {
            std::unique_lock<std::mutex> hold(m_mutex);
            m_done.wait(hold, [this] { return Idle(); });
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Runs job on the worker thread; the job started before is waited for
    // first (its failure raised).
    void Start(std::function<void()> job) {
        Wait();
        if (!m_thread.joinable()) m_thread = std::thread([this] { Serve(); });
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            m_job = std::move(job);
            m_pending = true;
        }
        m_wake.notify_one();
    }
    // Waits for the job started last and raises its failure; nothing to do
    // without one.
    void Wait() {
        std::exception_ptr failure;
        {
            std::unique_lock<std::mutex> hold(m_mutex);
            if (!m_pending) return;
            m_done.wait(hold, [this] { return Idle(); });
            m_pending = false;
            failure = std::exchange(m_failure, nullptr);
        }
        if (failure) std::rethrow_exception(failure);
    }

private:
    bool Idle() const { return !m_job && !m_busy; }

    void Serve() {
        std::unique_lock<std::mutex> hold(m_mutex);
        for (;;) {
            m_wake.wait(hold, [this] { return m_stop || m_job; });
            if (m_stop) return;
            std::function<void()> job = std::exchange(m_job, nullptr);
            m_busy = true;
            hold.unlock();
            std::exception_ptr failure;
            try {
                job();
            } catch (...) {
                failure = std::current_exception();
            }
            job = nullptr;  // what the job holds goes here, before the caller is told
            hold.lock();
            m_failure = std::move(failure);
            m_busy = false;
            m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    // Guarded by m_mutex.
    std::function<void()> m_job;  // started, not yet taken by the thread
    bool m_busy = false;          // the thread runs a job
    bool m_pending = false;       // a job started and not yet waited for
    bool m_stop = false;
    std::exception_ptr m_failure;
    std::thread m_thread;
};

}  // namespace dda
