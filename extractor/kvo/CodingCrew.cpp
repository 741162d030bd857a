/*
 * Runs rounds of one task on the calling thread and on parked helper threads. RunTask publishes
 * the task and a new round number under m_mutex and wakes the helpers; Serve loops in each helper,
 * and the last one to return lets the caller go.
 */
#include "extractor/kvo/CodingCrew.h"

#include <algorithm>
#include <system_error>

namespace dda {

CodingCrew::~CodingCrew() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads) t.join();
}

void CodingCrew::RunTask(std::size_t helpers, void* task, void (*call)(void*)) {
    helpers = std::min(helpers, m_wanted);
    while (m_threads.size() < helpers) {
        try {
            // A new helper waits for the rounds after this one's number.
            m_threads.emplace_back(&CodingCrew::Serve, this, m_threads.size(), m_round);
        } catch (const std::system_error&) {
            // Lowered for good: later rounds don't ask the system for more threads.
            m_wanted = m_threads.size();
            helpers = m_wanted;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_task = task;
        m_call = call;
        m_joined = helpers;
        m_running = helpers;
        ++m_round;
    }
    if (helpers > 0) m_wake.notify_all();
    call(task);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [this] { return m_running == 0; });
}

void CodingCrew::Serve(std::size_t index, std::uint64_t seen) {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stop || m_round != seen; });
        if (m_stop) return;
        seen = m_round;
        // Not counted in m_running either: with three threads and m_joined = 1, only index 0 runs
        // the task.
        if (index >= m_joined) continue;
        void* task = m_task;
        void (*call)(void*) = m_call;
        lock.unlock();
        call(task);
        lock.lock();
        if (--m_running == 0) m_done.notify_one();
    }
}

}  // namespace dda
