// A small set of helper threads kept for a writer's life: each round runs
// one task on the caller and on up to `helpers` of them at once and returns
// when all have returned. The helpers start with the first round that wants
// them; a helper the system refuses is done without (the others, and the
// caller, do its share). Rounds are run from one thread at a time.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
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
