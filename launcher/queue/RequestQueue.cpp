/*
 * Runs posted commands one at a time on a worker thread that lives only while there is work. Post
 * appends and starts a worker when none is active; Work takes commands from the front until the
 * list is empty or Stop clears running_. The mutex guards the list and the flags, while the
 * owner's handlers run outside it.
 */
#include "launcher/queue/RequestQueue.h"

#include <utility>

namespace launcher {

bool RequestQueue::Start(Owner owner) {
    Stop();
    if (!owner.process) return false;
    std::lock_guard lock(mutex_);
    owner_ = std::move(owner);
    started_ = true;
    running_ = true;
    failed_ = false;
    workers_ = 0;
    return true;
}

bool RequestQueue::Post(std::u16string command) {
    std::lock_guard lock(mutex_);
    if (!started_) return false;
    commands_.push_back(std::move(command));
    if (active_ || !running_) return true;
    active_ = true;
    ++workers_;
    // The previous worker has cleared active_ but may still be inside its finished handler. Its
    // handle is set aside for Stop to join, because assigning to a std::thread that is still
    // joinable terminates the program.
    if (worker_.joinable()) ended_.push_back(std::move(worker_));
    worker_ = std::thread([this] { Work(); });
    return true;
}

void RequestQueue::Work() {
    bool anyFailed = false;
    for (;;) {
        std::u16string command;
        {
            std::lock_guard lock(mutex_);
            if (!running_ || commands_.empty()) {
                active_ = false;
                anyFailed = failed_;
                break;
            }
            command = std::move(commands_.front());
            commands_.pop_front();
        }
        const bool ok = owner_.process(command);
        {
            std::lock_guard lock(mutex_);
            if (!ok) failed_ = true;
        }
        if (owner_.pause) owner_.pause();
    }
    if (owner_.finished) owner_.finished(anyFailed);
}

void RequestQueue::Stop() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        running_ = false;
        if (worker_.joinable()) threads.push_back(std::move(worker_));
        for (std::thread& t : ended_) threads.push_back(std::move(t));
        ended_.clear();
    }
    // Joined without the mutex: a worker must lock it to see running_ cleared, so holding it here
    // would deadlock.
    for (std::thread& t : threads) t.join();
    std::lock_guard lock(mutex_);
    commands_.clear();
    started_ = false;
    active_ = false;
    owner_ = Owner{};
}

bool RequestQueue::Idle() const {
    std::lock_guard lock(mutex_);
    return commands_.empty() && !active_;
}

bool RequestQueue::AnyFailed() const {
    std::lock_guard lock(mutex_);
    return failed_;
}

int RequestQueue::WorkersStarted() const {
    std::lock_guard lock(mutex_);
    return workers_;
}

}  // namespace launcher
