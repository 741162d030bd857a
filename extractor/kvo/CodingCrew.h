// A small set of helper threads kept for a writer's life: each round runs
// one task on the caller and on up to `helpers` of them at once and returns
// when all have returned. The helpers start with the first round that wants
// them; a helper the system refuses is done without (the others, and the
// caller, do its share). Rounds are run from one thread at a time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace dda {

class CodingCrew {
public:
    explicit CodingCrew(std::size_t helpers) : m_wanted(helpers) {}
    ~CodingCrew();
    CodingCrew(const CodingCrew&) = delete;
    CodingCrew& operator=(const CodingCrew&) = delete;

    // Runs task() on the caller and on min(helpers, the crew's size)
    // helpers; the task must not throw.
    template <class F>
    void Run(std::size_t helpers, F& task) {
        RunTask(helpers, &task, [](void* t) { (*static_cast<F*>(t))(); });
    }

    // Runs f(i) for every i in [0, count), on the caller and up to count - 1
    // helpers; once every call has returned, raises the first failure in
    // the order of i.
    template <class F>
    void ForEach(std::size_t count, F&& f) {
        std::vector<std::exception_ptr> failures(count);
        std::atomic<std::size_t> next{0};
        auto task = [&] {
            for (std::size_t i; (i = next.fetch_add(1)) < count;) {
                try {
                    f(i);
                } catch (...) {
                    failures[i] = std::current_exception();
                }
            }
        };
        Run(count > 0 ? count - 1 : 0, task);
        for (const std::exception_ptr& e : failures)
            if (e) std::rethrow_exception(e);
    }

    // Helper threads running (started so far).
    std::size_t Size() const { return m_threads.size(); }

private:
    void RunTask(std::size_t helpers, void* task, void (*call)(void*));
    void Serve(std::size_t index, std::uint64_t seen);

    std::size_t m_wanted;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    // Guarded by m_mutex.
    void* m_task = nullptr;
    void (*m_call)(void*) = nullptr;
    std::uint64_t m_round = 0;
    std::size_t m_joined = 0;   // helpers taking part in this round
    std::size_t m_running = 0;  // of those, not yet returned
    bool m_stop = false;
};

}  // namespace dda
