// Jobs 0 .. count - 1 done on worker threads and taken in job order on the
// caller's thread; a job no worker has started when it is taken is done
// by the caller (so a loaded machine's late workers never make it wait
// for more than the job under way). Each worker, and the caller when it
// does a job, makes its job function once (state such as an open table or
// a sorter lives in it); at most `window` jobs are done or under way
// beyond the last one taken. A caller that helps does, while it waits for
// a job under way, the next job no worker has started (its result kept
// for its own Take). A job's exception (or its
// worker's set-up failure) passes on from Take of that job; no job starts
// after it. Destruction stops the workers and waits for them (a long job
// should watch a stop flag of its caller's).
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace geocode {

template <class Result>
class COrderedWork {
public:
    using Job = std::function<Result(std::size_t)>;

    COrderedWork(std::size_t count, unsigned workers, std::size_t window, std::function<Job()> makeJob,
                 bool callerHelps = false)
        : m_count(count),
          m_window(window ? window : 1),
          m_makeJob(std::move(makeJob)),
          m_callerHelps(callerHelps),
          m_slots(m_window) {
        for (unsigned i = 0; i < workers; ++i) m_threads.emplace_back([this] { Work(); });
    }
    ~COrderedWork() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        for (std::thread& t : m_threads) t.join();
    }
    COrderedWork(const COrderedWork&) = delete;
    COrderedWork& operator=(const COrderedWork&) = delete;

    // The result of job i; jobs are taken in order 0, 1, 2, ..., each once.
    Result Take(std::size_t i) { return *Take(i, {}); }
    // The same, asking proceed (when given) on this thread about every
    // 50 ms while it waits: false stops the workers and answers nothing.
    std::optional<Result> Take(std::size_t i, const std::function<bool()>& proceed) {
        std::unique_lock<std::mutex> lock(m_mutex);
        SSlot& slot = m_slots[i % m_window];
        if (!slot.ready && m_next == i) {
            // No worker has started it: done here rather than waited for.
            m_next = i + 1;
            lock.unlock();
            std::optional<Result> out;
            try {
                if (!m_callerJob) m_callerJob = m_makeJob();
                out.emplace(m_callerJob(i));
            } catch (...) {
                lock.lock();
                m_stop = true;
                m_taken = i + 1;
                lock.unlock();
                m_changed.notify_all();
                throw;
            }
            lock.lock();
            m_taken = i + 1;
            lock.unlock();
            m_changed.notify_all();
            return out;
        }
        while (!slot.ready) {
            if (m_callerHelps && !m_stop && m_next < m_count && m_next < m_taken + m_window) {
                const std::size_t j = m_next++;
                lock.unlock();
                std::optional<Result> result;
                std::exception_ptr error;
                try {
                    if (!m_callerJob) m_callerJob = m_makeJob();
                    result.emplace(m_callerJob(j));
                } catch (...) {
                    error = std::current_exception();
                }
                lock.lock();
                Store(j, std::move(result), error);
                lock.unlock();
                m_changed.notify_all();
                lock.lock();
                continue;
            }
            if (!proceed) {
                m_changed.wait(lock, [&] { return slot.ready; });
                break;
            }
            if (m_changed.wait_for(lock, std::chrono::milliseconds(50), [&] { return slot.ready; })) break;
            lock.unlock();
            const bool go = proceed();
            lock.lock();
            if (!go) {
                m_stop = true;
                lock.unlock();
                m_changed.notify_all();
                return std::nullopt;
            }
        }
        slot.ready = false;
        m_taken = i + 1;
        if (slot.error) std::rethrow_exception(slot.error);
        Result out = std::move(*slot.result);
        slot.result.reset();
        lock.unlock();
        m_changed.notify_all();
        return out;
    }

    // Workers worth starting for count jobs of which each worker should get
    // at least perWorker (0: do the jobs on the caller's thread).
    static unsigned WorkersFor(std::size_t count, std::size_t perWorker, unsigned most) {
        const unsigned cores = std::thread::hardware_concurrency();
        if (cores < 2 || perWorker == 0) return 0;
        const std::size_t n = std::min<std::size_t>({most, cores, count / perWorker});
        return n < 2 ? 0 : static_cast<unsigned>(n);
    }

private:
    struct SSlot {
        std::optional<Result> result;
        std::exception_ptr error;
        bool ready = false;
    };

    void Work() {
        // The job function is made before any job is claimed; a set-up
        // failure is the result of the first job claimed.
        Job job;
        std::exception_ptr setUpError;
        try {
            job = m_makeJob();
        } catch (...) {
            setUpError = std::current_exception();
        }
        for (;;) {
            std::size_t i;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stop || m_next >= m_count || m_next < m_taken + m_window; });
                if (m_stop || m_next >= m_count) return;
                i = m_next++;
            }
            std::optional<Result> result;
            std::exception_ptr error;
            try {
                if (setUpError) std::rethrow_exception(setUpError);
                result.emplace(job(i));
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                Store(i, std::move(result), error);
            }
            m_changed.notify_all();
            if (error) return;
        }
    }

    // Under the lock.
    void Store(std::size_t i, std::optional<Result> result, std::exception_ptr error) {
        SSlot& slot = m_slots[i % m_window];
        slot.result = std::move(result);
        slot.error = error;
        slot.ready = true;
        if (error) m_stop = true;
    }

    const std::size_t m_count;
    const std::size_t m_window;
    const std::function<Job()> m_makeJob;
    const bool m_callerHelps;
    Job m_callerJob;  // made on the caller's thread when it does a job itself
    std::vector<SSlot> m_slots;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_next = 0;   // the next job a worker starts
    std::size_t m_taken = 0;  // jobs taken by the caller
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

}  // namespace geocode
