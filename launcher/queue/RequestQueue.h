// The launcher's queue of open commands and its one worker thread.
//
// Post appends a command and starts the worker when none runs; the worker
// hands the commands to the handler oldest first, waits `pause` after each,
// and ends when the list is empty, then calls `finished` (on its thread).
// A failing command is counted and the queue goes on. A command posted just
// after the worker found the list empty starts a new worker: the worker's
// end and Post's check are made under the same lock. Idle() tells the
// finished notice's receiver whether the queue has really run empty (no
// command waits and no worker runs), so a late command is not dropped.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace launcher {

class RequestQueue {
public:
    struct Owner {
        // The whole request; false when it failed.
        std::function<bool(const std::u16string& command)> process;
        // The wait between two files (the window layer's clock in tests).
        std::function<void()> pause;
        // The worker found the list empty; anyFailed covers every command
        // since Start.
        std::function<void(bool anyFailed)> finished;
    };

    RequestQueue() = default;
    ~RequestQueue() { Stop(); }
    RequestQueue(const RequestQueue&) = delete;
    RequestQueue& operator=(const RequestQueue&) = delete;

    // Stops first; false without a process handler.
    bool Start(Owner owner);
    // False when not started. Otherwise appends the command; true.
    bool Post(std::u16string command);
    // Ends the worker after its current command and drops what waits.
    void Stop();

    bool Idle() const;
    bool AnyFailed() const;
    // Workers started since Start.
    int WorkersStarted() const;

private:
    void Work();

    mutable std::mutex mutex_;
    Owner owner_;
    bool started_ = false;
    bool running_ = false;  // cleared by Stop
    bool active_ = false;   // a worker is serving the list
    bool failed_ = false;
    int workers_ = 0;
    std::deque<std::u16string> commands_;
    std::thread worker_;
    // Workers that ended while a new one started: joined by Stop.
    std::vector<std::thread> ended_;
};

}  // namespace launcher
