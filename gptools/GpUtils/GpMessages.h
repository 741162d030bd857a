// The message sink and the cancel checker that a tool's run is given, and
// their host implementations over the host's message list and tracker.
#pragma once

#include <exception>

#include "gptools/GpUtils/GpUtils.h"

namespace gputils {

// Levels: 0 informative, 1 error, 2 warning, 3 cancellation.
class Messages {
public:
    virtual ~Messages() = default;
    virtual void AddWarning(const str_t& text) = 0;
    virtual void AddMessage(const str_t& text) = 0;
    virtual void AddError(int code, const str_t& text) = 0;
    virtual void Post(int level, const str_t& text, int code) = 0;
    virtual str_t GetCodeText(int code) = 0;
    void PostCode(int level, int code) { Post(level, GetCodeText(code), code); }
};

// Host message type of a level: 0, 100, 50, 200; 101 for any other level.
int HostMessageType(int level);

class QoMessages : public Messages {
public:
    QoMessages(Ref<hostgp::Messages> messages, Ref<hostgp::Utilities> utilities)
        : m_messages(std::move(messages)), m_utilities(std::move(utilities)) {}
    ~QoMessages() override;
    void AddWarning(const str_t& text) override;
    void AddMessage(const str_t& text) override;
    void AddError(int code, const str_t& text) override;
    void Post(int level, const str_t& text, int code) override;
    str_t GetCodeText(int code) override;
    virtual void PostCoded(int level, int code);
    virtual void PostCoded1(int level, int code, const str_t& a1);
    virtual void PostCoded2(int level, int code, const str_t& a1, const str_t& a2);
    virtual void PostCoded3(int level, int code, const str_t& a1, const str_t& a2, const str_t& a3);

private:
    Ref<hostgp::Messages> m_messages;
    Ref<hostgp::Utilities> m_utilities;
};

class OperationCancelledException : public std::exception {
public:
    const char* what() const noexcept override { return "Operation was cancelled"; }
};

class CancelChecker {
public:
    virtual ~CancelChecker() = default;
    virtual bool IsCancelled() = 0;
    void Check() {
        if (IsCancelled()) throw OperationCancelledException();
    }
};

// A cancel asked for outside the host (a signal to a command-line run).
// Every checker answers it at once rather than at its next question to the
// host. RequestCancel is safe in a signal handler.
void RequestCancel();
void ClearCancelRequest();
bool CancelRequested();

// Asks the host at most once per 1000 ms (GetTickCount); the first call
// always asks; without a tracker the answer is always false, unless a
// cancel was requested.
class QoCancelChecker : public CancelChecker {
public:
    explicit QoCancelChecker(Ref<hostgp::TrackCancel> tracker) : m_tracker(std::move(tracker)) {}
    bool IsCancelled() override;
    const Ref<hostgp::TrackCancel>& Tracker() const { return m_tracker; }

private:
    Ref<hostgp::TrackCancel> m_tracker;
    std::uint32_t m_lastAsk = 0;
    bool m_cancelled = false;
};

}  // namespace gputils
